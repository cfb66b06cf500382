#pragma once

#include <netinet/in.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/mutex.h"
#include "support/temp_folder.h"

namespace Ovra::Testing {

// A name server on a loopback address of its own, which this process asks in place of the system's from the next
// question on, until it is gone. It holds every question until `Answer`. Unless told otherwise, it says that each name
// is 127.0.0.1 and has no IPv6 address. Names in the system's hosts file, such as localhost, never reach it.
class NameServer {
 public:
  enum class Type : std::uint16_t { A = 1, CNAME = 5, AAAA = 28 };

  NameServer();
  NameServer(const NameServer&) = delete;
  NameServer& operator=(const NameServer&) = delete;
  ~NameServer();

  // Answers the questions that it holds, and from then on every question at once. With false, it holds them again.
  void Answer(bool answers = true);

  // From now on `name` has these addresses, IPv4 and IPv6 ones in this order.
  void SetAddresses(const std::string& name, std::vector<std::string> addresses);

  // From now on `name` is another name for `target`, and its answers carry both.
  void SetAlias(const std::string& name, const std::string& target);

  // Never answers questions of this type from now on, as many a router does with IPv6 ones.
  void Drop(Type type);

  // Of the resolver file that names it.
  const std::string& ConfigurationPath() const { return _configuration; }

  // The questions that have come, each once however often it was sent again.
  int Questions() const;
  int Questions(Type type) const;

 private:
  struct Question {
    std::string datagram;
    std::string name;  // Dotted, in lower case.
    Type type;
  };

  void Serve(const std::stop_token& stop);
  void Reply(const Question& question, const sockaddr_in& asker) const OVRA_REQUIRES(_mutex);

  const int _descriptor;
  const sockaddr_in _address;
  TempFolder _folder;
  std::string _configuration;
  mutable Mutex _mutex;
  bool _answers OVRA_GUARDED_BY(_mutex) = false;
  std::set<Type> _dropped OVRA_GUARDED_BY(_mutex);
  std::map<std::string, std::vector<std::string>> _addresses OVRA_GUARDED_BY(_mutex);
  std::map<std::string, std::string> _aliases OVRA_GUARDED_BY(_mutex);
  std::vector<std::pair<Question, sockaddr_in>> _questions OVRA_GUARDED_BY(_mutex);  // With who asked.
  std::jthread _thread;
};

}  // namespace Ovra::Testing
