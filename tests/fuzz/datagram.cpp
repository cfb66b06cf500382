/*
 * Decodes the input as a packet and requires that encoding it again gives the start of the input,
 * with the flag left out of the comparison.
 */
#include "fuzz_target.h"
#include "net/net_constants.h"
#include "net/packet_codec.h"

using namespace Assets::AOTScript;

void Ovra::Fuzz::Try(ByteView input) {
  const auto packet = PacketCodec::Decode(input);
  if (!packet) return;
  const Bytes again = PacketCodec::Encode(packet->Type, packet->Payload, packet->Incode);
  const auto afterFlag = [](ByteView datagram) { return AsText(datagram).substr(NetConstants::FlagLength); };
  Require(afterFlag(input).starts_with(afterFlag(again)), "A packet encodes to the datagram that it came from.");
}
