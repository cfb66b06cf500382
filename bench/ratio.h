#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace Ovra::Bench {

double Seconds(auto work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints "name ratio target". Each call of `round` measures the baseline and the subject back to back, so that both
// meet the same machine, and returns their ratio. The median counts, after one round to warm up.
void Report(const char* name, double target, int rounds, auto round) {
  round();
  std::vector<double> ratios(rounds);
  std::ranges::generate(ratios, round);
  std::ranges::sort(ratios);
  std::printf("%s %.2f %g\n", name, ratios[ratios.size() / 2], target);
}

}  // namespace Ovra::Bench
