#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mutex.h"

namespace Ovra::Detail {

// A host name being looked up, for the sockets and the web thread. Any thread.
//
// All look-ups share one thread, which never blocks in one: quitting stops it at once, and what it had not answered
// then fails. A look-up joins the question for its name and type that is in flight to the current name servers, so
// however often callers retry, each name has at most one question of each type in flight to them, and that gives up on
// its own after a while. An answer is kept, and serves every look-up of its name, for a minute or until the name
// servers change.
//
// The platform names the name servers: on Android its connectivity service, which tells of each change of the default
// network through Java; elsewhere the resolver file, whose status each look-up checks. A look-up after a change asks
// the new name servers, also for a name whose question to the old ones is still in flight, and the old ones' answers
// go.
class NameLookUp {
 public:
  enum class Families {
    IPv4,  // Asks for nothing else.
    Any,   // Once one type has answered, the other has a short delay to follow, and then the answer goes without it.
  };

  // Gets the numeric addresses of the name, best first; or a SocketError, and none.
  using Completion = std::function<void(const std::exception_ptr& error, const std::vector<std::string>& addresses)>;

  // The completion runs once, on the look-up thread and never inside this call, unless it is claimed first. Throws
  // InvalidOperationError while the application quits.
  static std::shared_ptr<NameLookUp> Start(std::string name, Families families, Completion completion);

  // Blocks until the answer is there, for no longer than `patience`. Throws as `Start` does, and SocketError for a name
  // that has no address or no answer in time.
  static std::vector<std::string> Wait(std::string name, Families families, std::chrono::milliseconds patience);

  // Whether `host`, brackets or not, is an address, and no name to look up.
  static bool IsAddress(std::string_view host);

  // Where the resolver file is, by default the system's. The next look-up asks the name servers that it names. Not on
  // Android, where the connectivity service names them.
  static void SetConfigurationPath(std::string path);

  // Counts the changes of the name servers' configuration, which it checks as a look-up does: each drops what was kept
  // from the configuration before, so that whoever keeps more of a network, as connections to its hosts, drops that
  // too once the count has risen.
  static std::uint64_t ConfigurationChanges();

  // The completion, if it has not begun to run; else null. Whoever claims it runs it or drops it. Dropping the look-up
  // also drops the completion: either way the look-up holds nothing of its caller from then on.
  Completion Claim();

 private:
  explicit NameLookUp(Completion completion) : _completion(std::move(completion)) {}

  Mutex _mutex;
  Completion _completion OVRA_GUARDED_BY(_mutex);
};

}  // namespace Ovra::Detail
