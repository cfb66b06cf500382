#pragma once

#include <netinet/in.h>

#include <map>
#include <thread>

#include "platform/base/mutex.h"
#include "support/temp_folder.h"

namespace Ovra::Testing {

// A name server on a loopback address of its own, which this process asks in place of the system's from the next
// look-up on that finds none in flight, until it is gone. It holds every question until `Answer`, and then says that
// each name is 127.0.0.1. Names in the system's hosts file, such as localhost, never reach it.
class NameServer {
 public:
  NameServer();
  NameServer(const NameServer&) = delete;
  NameServer& operator=(const NameServer&) = delete;
  ~NameServer();

  // Answers the questions that it holds, and from then on every question at once. With false, it holds them again.
  void Answer(bool answers = true);

  // The questions that have come, each once however often it was sent again.
  int Questions() const;

 private:
  void Serve(const std::stop_token& stop);
  void Reply(const std::string& question, const sockaddr_in& asker) const;

  const int _descriptor;
  const sockaddr_in _address;
  TempFolder _folder;
  const char* _configuration = nullptr;
  mutable Mutex _mutex;
  bool _answers OVRA_GUARDED_BY(_mutex) = false;
  std::map<std::string, sockaddr_in> _questions OVRA_GUARDED_BY(_mutex);  // Whole, with who asked.
  std::jthread _thread;
};

}  // namespace Ovra::Testing
