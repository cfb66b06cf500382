/*
 * Answers DNS questions over UDP from tables that the test fills, and points this process's
 * resolver at itself through a configuration file. One thread receives and parses the datagrams,
 * records each question and replies if answering is on; otherwise the replies wait until the test
 * calls Answer. The mutex guards the tables and the recorded questions, which both the test and
 * the serving thread use.
 */
#include "support/name_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/io/name_lookup.h"
#include "support/loopback.h"

namespace Ovra::Testing {
namespace {

constexpr int NameServerPort = 53;
constexpr std::size_t HeaderSize = 12;
constexpr const char* SystemConfiguration = "/etc/resolv.conf";

// The configuration of the latest server, which the resolver reads.
std::atomic<const std::string*> latest = nullptr;

// Name servers listen on a port that nobody can choose: an address of its own keeps each apart from the others, in this
// process and in others.
sockaddr_in AddressOfItsOwn() {
  static std::atomic<std::uint32_t> made = 0;
  // Gives 1 to 0xFFFE, so the low half is never all zeros or all ones. Process 1000 gets 4001 for
  // its first server, which is 127.53.15.161. The numbers repeat after four, so a fifth server can
  // bind only once the first is gone.
  const auto number = (static_cast<std::uint32_t>(getpid()) * 4 + made++ % 4) % 0xFFFE + 1;
  return {.sin_family = AF_INET, .sin_port = htons(NameServerPort), .sin_addr = {htonl(0x7F350000 | number)}};
}

std::string Text(const sockaddr_in& address) {
  const std::uint32_t host = ntohl(address.sin_addr.s_addr);
  return Format("{}.{}.{}.{}", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF);
}

// High byte first, as DNS wants it: 300 becomes 0x01 0x2C.
std::string Big16(std::size_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

// Each label follows its length, and a zero ends the name: "a.bc" becomes 1, a, 2, b, c, 0.
std::string WireName(const std::string& name) {
  std::string wire;
  for (std::size_t begin = 0; begin < name.size();) {
    const std::size_t end = std::min(name.find('.', begin), name.size());
    wire += static_cast<char>(end - begin) + name.substr(begin, end - begin);
    begin = end + 1;
  }
  return wire + '\0';
}

// Owner, type, class 1 (Internet), a lifetime of 60 seconds, then the data after its size. The
// lifetime needs an explicit length because its text begins with zero bytes.
std::string Record(const std::string& name, NameServer::Type type, const std::string& data) {
  return WireName(name) + Big16(static_cast<std::uint16_t>(type)) + Big16(1) + std::string("\0\0\0\x3C", 4) +
         Big16(data.size()) + data;
}

}  // namespace

NameServer::NameServer() : _descriptor(Checked(socket(AF_INET, SOCK_DGRAM, 0))), _address(AddressOfItsOwn()) {
  // Bound before the resolver learns the address, so that early questions queue in the socket
  // until the thread runs.
  Checked(bind(_descriptor, reinterpret_cast<const sockaddr*>(&_address), sizeof _address));
  _configuration = (_folder.Path() / "resolv.conf").string();
  PutFile(_configuration, Format("nameserver {}\n", Text(_address)));
  latest = &_configuration;
  Detail::NameLookUp::SetConfigurationPath(_configuration);
  _thread = std::jthread([this](const std::stop_token& stop) { Serve(stop); });
}

NameServer::~NameServer() {
  const std::string* own = &_configuration;
  if (latest.compare_exchange_strong(own, nullptr)) {  // Unless a later server has taken over.
    Detail::NameLookUp::SetConfigurationPath(SystemConfiguration);
  }
  _thread.request_stop();
  // The thread blocks in recvfrom without a timeout. This empty datagram wakes it, is dropped as
  // too short, and lets the loop see the stop requested just before. The descriptor is closed only
  // after the join, when nobody reads from it.
  Checked(sendto(_descriptor, "", 0, 0, reinterpret_cast<const sockaddr*>(&_address), sizeof _address));
  _thread.join();
  close(_descriptor);
}

void NameServer::Answer(bool answers) {
  Lock lock(_mutex);
  _answers = answers;
  if (answers) {
    // Questions stay recorded after their reply, since they are also counted, so each further call
    // with true answers them all again.
    for (const auto& [question, asker] : _questions) Reply(question, asker);
  }
}

void NameServer::SetAddresses(const std::string& name, std::vector<std::string> addresses) {
  Lock lock(_mutex);
  // Serve lowers the names it receives, so the keys must be in lower case too. An empty list means
  // that the name has no address at all.
  _addresses[ToLower(name)] = std::move(addresses);
}

void NameServer::SetAlias(const std::string& name, const std::string& target) {
  Lock lock(_mutex);
  // Aliases may form a chain but not a circle, because Reply follows them until a name has none.
  _aliases[ToLower(name)] = ToLower(target);
}

void NameServer::Drop(Type type) {
  Lock lock(_mutex);
  _dropped.insert(type);
}

int NameServer::Questions() const {
  Lock lock(_mutex);
  return static_cast<int>(_questions.size());
}

int NameServer::Questions(Type type) const {
  Lock lock(_mutex);
  // Dropped types count as well: a question is recorded before Reply decides to stay silent.
  return static_cast<int>(std::ranges::count(_questions, type, [](const auto& entry) { return entry.first.type; }));
}

void NameServer::Serve(const std::stop_token& stop) {
  std::string datagram(512, '\0');
  while (!stop.stop_requested()) {
    sockaddr_in asker{};
    socklen_t size = sizeof asker;
    const ssize_t received =
        recvfrom(_descriptor, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&asker), &size);
    // Skips failed receives, the empty datagram of the destructor and anything without a byte
    // beyond the header.
    if (received <= static_cast<ssize_t>(HeaderSize)) continue;
    Question question{.datagram = datagram.substr(0, received)};
    std::size_t at = HeaderSize;
    // Hops from length to length until the zero that ends the name. For "a.bc" the lengths stand
    // at 12 and 14, and the zero at 17, where `at` stays.
    for (std::size_t length = 0; at < question.datagram.size() && (length = question.datagram[at]) != 0;
         at += length + 1) {
      question.name += (question.name.empty() ? "" : ".") + ToLower(question.datagram.substr(at + 1, length));
    }
    if (at + 5 > question.datagram.size()) continue;
    question.type = static_cast<Type>(static_cast<std::uint8_t>(question.datagram[at + 1]) << 8 |
                                      static_cast<std::uint8_t>(question.datagram[at + 2]));
    // Cuts off any additional records, so that Reply can append its answers right behind the
    // question.
    question.datagram.resize(at + 5);  // The header, the name, its type and its class.
    Lock lock(_mutex);
    // The datagram includes the question's identifier, so a resend matches, while a new lookup of
    // the same name with another identifier counts separately. A resend is still answered below.
    const bool isRepeated =
        std::ranges::any_of(_questions, [&](const auto& entry) { return entry.first.datagram == question.datagram; });
    if (!isRepeated) _questions.emplace_back(question, asker);
    if (_answers) Reply(question, asker);
  }
}

void NameServer::Reply(const Question& question, const sockaddr_in& asker) const {
  if (_dropped.contains(question.type)) return;
  std::string answers;
  int count = 0;
  std::string name = question.name;
  // Each alias adds a CNAME record, and the addresses then belong to the last name of the chain.
  for (auto alias = _aliases.find(name); alias != _aliases.end(); alias = _aliases.find(name)) {
    answers += Record(name, Type::CNAME, WireName(alias->second)), ++count;
    name = alias->second;
  }
  const auto addresses = _addresses.find(name);
  for (const std::string& text :
       addresses != _addresses.end() ? addresses->second : std::vector<std::string>{"127.0.0.1"}) {
    std::array<char, sizeof(in6_addr)> address{};
    const bool isV4 = inet_pton(AF_INET, text.c_str(), address.data()) == 1;
    if (!isV4 && inet_pton(AF_INET6, text.c_str(), address.data()) != 1) continue;
    // Addresses of the other family are left out. By default an AAAA question thus gets a valid
    // reply with no records.
    if ((isV4 ? Type::A : Type::AAAA) != question.type) continue;
    answers += Record(name, question.type, std::string(address.data(), isV4 ? 4 : 16)), ++count;
  }
  std::string reply = question.datagram;
  reply[2] = '\x81', reply[3] = '\x80';  // An answer, with recursion, and no error.
  // Bytes 6 to 11 count the answers, authorities and additional records; the last two are zero.
  // One alias with one matching address gives 2 answers.
  reply.replace(6, 6, Big16(count) + std::string(4, '\0'));
  reply += answers;
  Checked(sendto(_descriptor, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&asker), sizeof asker));
}

}  // namespace Ovra::Testing
