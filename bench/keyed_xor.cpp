// Bytes per second of scrambling 1 MiB with a key of seven characters, over copying it.

#include "core/keyed_xor.h"

#include <cstring>

#include "core/app_const.h"
#include "platform/base/bytes.h"
#include "ratio.h"

namespace {

using namespace Assets::AOTScript;
using namespace Ovra;

double SecondsOfMany(auto work) {
  return Bench::Seconds([&] {
    for (int i = 0; i < 200; ++i) work();
  });
}

}  // namespace

int main() {
  AppConst::publicKey.Set("seven77");
  const Bytes source(1 << 20, 0x5A);
  Bytes target(source.size());
  auto* volatile const copy = &std::memcpy;  // Hidden from the optimiser, which would drop all copies but the last.

  Bench::Report("keyed_xor", 0.6, 21, [&] {
    return SecondsOfMany([&] { copy(target.data(), source.data(), source.size()); }) /
           SecondsOfMany([&] { ApplyKeyedXor(target, 0x1234); });
  });
}
