#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/base/bytes.h"
#include "platform/base/error.h"

namespace Ovra::Fuzz {

// Each fuzzer defines this. It may refuse the input with InvalidDataError; any other error is a finding.
void Try(ByteView input);

inline void Require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "Broken: %s\n", promise);
  std::abort();
}

}  // namespace Ovra::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) try {
  Ovra::Fuzz::Try({data, size});
  return 0;
} catch (const Ovra::InvalidDataError&) {
  return 0;
}
