#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/tools_cs_aot.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

constexpr std::array<std::string_view, 11> Numbers{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// By a digit's position from the right.
constexpr std::array<std::string_view, 10> Units{"", "十", "百", "千", "万", "十", "百", "千", "亿", "十"};

bool IsRegionCode(std::string_view twoDigits) {
  constexpr std::string_view Codes =
      "11x22x35x44x53x12x23x36x45x54x13x31x37x46x61x14x32x41x50x62x15x33x42x51x63x21x34x43x52x64x65x71x81x82x91";
  return ToolsCSAOT::Contains(Codes, twoDigits);
}

bool IsCalendarDate(int yyyyMMdd) {
  const auto date = std::chrono::year(yyyyMMdd / 10'000) / (yyyyMMdd / 100 % 100) / (yyyyMMdd % 100);
  return date.ok() && date.year() != std::chrono::year(0);
}

// ISO 7064 MOD 11-2.
char CheckCharacterOf(std::string_view digits) {
  constexpr std::array Weights{7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (std::size_t i = 0; i < Weights.size(); ++i) sum += Weights[i] * (digits[i] - '0');
  return "10x98765432"[sum % 11];
}

}  // namespace

std::int32_t ToolsCSAOT::ToIntegger(float f) {
  using Limits = std::numeric_limits<std::int32_t>;
  return std::isnan(f) ? 0 : static_cast<std::int32_t>(std::clamp<double>(f, Limits::min(), Limits::max()));
}

std::int32_t ToolsCSAOT::GetOrderByOrder(std::int32_t order) {
  const std::int32_t tens = order <= 9 ? 0 : order / 10;
  return (9 - tens) * 10 + order % 10;
}

double ToolsCSAOT::PosToAngle(float x1, float x2, float y1, float y2) {
  const float dx = x1 - x2;
  const float dy = y1 - y2;
  const double length = std::sqrt(double{dx * dx + dy * dy});
  // Rounding lifts the sine of many a vertical segment above 1. Clamping lets not-a-number through.
  const double sine = std::clamp(std::abs(dy) / length, 0.0, 1.0);
  return std::nearbyint(static_cast<float>(std::asin(sine) / std::numbers::pi * 180));
}

std::string ToolsCSAOT::ParseNumbers(std::uint32_t n) {
  if (n == 0) return std::string(Numbers[0]);
  const std::string digits = std::to_string(n);
  std::string text;
  int pendingZeros = 0;  // A run of zeros is one 零, and only if a digit follows before the next 万 or 亿.
  for (std::size_t index = 0; index < digits.size(); ++index) {
    const int digit = digits[index] - '0';
    const std::size_t position = digits.size() - 1 - index;
    if (digit != 0) {
      const bool isLeadingTen = index == 0 && digit == 1 && position % 4 == 1;
      if (pendingZeros > 0) text += Numbers[0];
      if (!isLeadingTen) text += Numbers[digit];
    } else if (const bool endsGroup = position == 8 || (position == 4 && pendingZeros < 3); !endsGroup) {
      ++pendingZeros;  // Also the last of a 万 group that is all zeros, whose unit is not written.
      continue;
    }
    text += Units[position];
    pendingZeros = 0;
  }
  return text;
}

bool ToolsCSAOT::CheckIDCard18(std::string_view Id) {
  if (Id.size() != 18) return false;
  const std::string_view digits = Id.substr(0, 17);
  const char check = Id.back() == 'X' ? 'x' : Id.back();
  return ParseDigits<std::int64_t>(digits) && IsRegionCode(digits.substr(0, 2)) &&
         IsCalendarDate(*ParseDigits<int>(digits.substr(6, 8))) && check == CheckCharacterOf(digits);
}

}  // namespace Assets::AOTScript
