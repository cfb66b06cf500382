#pragma once

#include <stop_token>
#include <string_view>

#include "net/http_data_version.h"
#include "platform/async/task.h"

namespace Assets::AOTScript {

// Asks the login server which versions the client should use.
class VersionCheckService {
 public:
  VersionCheckService() = delete;

  // Every failure comes out of the task: those of `ParseAnswer`, and an InvalidOperationError if the request fails.
  // Main thread only, though the token may be cancelled from any.
  static Ovra::Task<HttpDataVersion> RequestAsync(std::stop_token cancellationToken);

  // The record of an answer that reports success and a positive resource version. Throws JsonError for one that is
  // malformed or whose code or version is no integer, and InvalidOperationError for any other. A member that does not
  // fit its field leaves the field at its default. Any thread.
  static HttpDataVersion ParseAnswer(std::string_view text);
};

}  // namespace Assets::AOTScript
