#include <algorithm>

#include "fuzz_target.h"
#include "net/socket.h"
#include "platform/base/format.h"

using Assets::AOTScript::SOCKET;

namespace {

// The packets, and the error if there is one, of a stream that arrives in pieces of that size.
std::string Transcript(Ovra::ByteView stream, std::size_t pieceSize) {
  std::string transcript;
  const auto note = [&](const SOCKET::NetPacket& packet) {
    transcript += Ovra::Format("{}:{}:{}", packet.msgID, packet.body.size(), Ovra::AsText(packet.body));
    return true;
  };
  try {
    SOCKET::ParseState state;
    for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
      SOCKET::ParseReceivedBytes(state, stream.subspan(at, std::min(pieceSize, stream.size() - at)), note);
    }
  } catch (const Ovra::InvalidDataError& error) {
    transcript += error.what();
  }
  return transcript;
}

}  // namespace

void Ovra::Fuzz::Try(ByteView input) {
  if (input.empty()) return;
  const ByteView stream = input.subspan(1);
  Require(Transcript(stream, input.front() + 1) == Transcript(stream, input.size()), "Cuts change nothing.");
}
