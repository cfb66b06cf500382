#include "support/name_server.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <string_view>

#include "platform/base/format.h"
#include "support/loopback.h"

namespace {

std::atomic<const char*> systemConfiguration = nullptr;

}  // namespace

// The resolver reads its servers from here.
extern "C" FILE* fopen(const char* path, const char* mode) {
  const char* replacement = systemConfiguration;
  if (replacement && std::string_view(path) == "/etc/resolv.conf") path = replacement;
  return reinterpret_cast<decltype(&fopen)>(dlsym(RTLD_NEXT, "fopen"))(path, mode);
}

namespace Ovra::Testing {
namespace {

constexpr int NameServerPort = 53;
constexpr std::size_t HeaderSize = 12;

// Name servers listen on a port that nobody can choose: an address of its own keeps each apart from the others, in this
// process and in others.
sockaddr_in AddressOfItsOwn() {
  static std::atomic<std::uint32_t> made = 0;
  const auto number = (static_cast<std::uint32_t>(getpid()) * 4 + made++ % 4) % 0xFFFE + 1;
  return {.sin_family = AF_INET, .sin_port = htons(NameServerPort), .sin_addr = {htonl(0x7F350000 | number)}};
}

// A look-up may be reading a path as the server that named it goes, so none is ever freed.
const char* KeptForever(const std::string& path) {
  static Mutex mutex;
  static auto& kept = *new std::deque<std::string>;  // Grows without moving what it holds.
  Lock lock(mutex);
  return kept.emplace_back(path).c_str();
}

std::string Text(const sockaddr_in& address) {
  const std::uint32_t host = ntohl(address.sin_addr.s_addr);
  return Format("{}.{}.{}.{}", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF);
}

}  // namespace

NameServer::NameServer() : _descriptor(Checked(socket(AF_INET, SOCK_DGRAM, 0))), _address(AddressOfItsOwn()) {
  Checked(bind(_descriptor, reinterpret_cast<const sockaddr*>(&_address), sizeof _address));
  const std::string configuration = (_folder.Path() / "resolv.conf").string();
  PutFile(configuration, Format("nameserver {}\n", Text(_address)));
  _configuration = KeptForever(configuration);
  systemConfiguration = _configuration;
  _thread = std::jthread([this](const std::stop_token& stop) { Serve(stop); });
}

NameServer::~NameServer() {
  const char* own = _configuration;
  systemConfiguration.compare_exchange_strong(own, nullptr);  // Unless a later server has taken over.
  _thread.request_stop();
  Checked(sendto(_descriptor, "", 0, 0, reinterpret_cast<const sockaddr*>(&_address), sizeof _address));
  _thread.join();
  close(_descriptor);
}

void NameServer::Answer(bool answers) {
  Lock lock(_mutex);
  _answers = answers;
  if (answers) {
    for (const auto& [question, asker] : _questions) Reply(question, asker);
  }
}

int NameServer::Questions() const {
  Lock lock(_mutex);
  return static_cast<int>(_questions.size());
}

void NameServer::Serve(const std::stop_token& stop) {
  std::string datagram(512, '\0');
  while (!stop.stop_requested()) {
    sockaddr_in asker{};
    socklen_t size = sizeof asker;
    const ssize_t received =
        recvfrom(_descriptor, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&asker), &size);
    if (received <= static_cast<ssize_t>(HeaderSize)) continue;
    const std::string question = datagram.substr(0, received);
    Lock lock(_mutex);
    _questions.emplace(question, asker);
    if (_answers) Reply(question, asker);
  }
}

// 127.0.0.1 for a question of type A, and no address of any other type.
void NameServer::Reply(const std::string& question, const sockaddr_in& asker) const {
  const std::size_t end = question.find('\0', HeaderSize) + 5;  // The name, its type and its class.
  const bool isA = question[end - 4] == 0 && question[end - 3] == 1;
  std::string reply = question.substr(0, end);
  reply[2] = '\x81', reply[3] = '\x80';                                // An answer, with recursion, and no error.
  reply.replace(6, 6, std::string{0, isA ? '\1' : '\0', 0, 0, 0, 0});  // One record, or none.
  if (isA) reply += std::string("\xC0\x0C\0\1\0\1\0\0\0\x3C\0\4\x7F\0\0\1", 16);
  Checked(sendto(_descriptor, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&asker), sizeof asker));
}

}  // namespace Ovra::Testing
