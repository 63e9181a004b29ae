// Arithmetic for the command handlers that never has undefined behaviour: scripts hand any 32-bit
// value to any operator.
#pragma once
#include <cmath>
#include <cstdint>
#include <string_view>

// Sums, differences and products of the variable commands are computed in 64 bits and clamped
// to this bound, not to the 32-bit range.
constexpr int32_t kWideResultBound = 2000000000;
constexpr int32_t kSixDigitBound = 999999;

// Pi to ten places, as the scripts' trigonometry and the picture rotation use it.
constexpr double kPi = 3.1415926535;

// A 64-bit sum or product brought back into int, saturated at the ends of its range.
inline int SaturateInt(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

inline int32_t ClampWideResult(int64_t value) {
  if (value > kWideResultBound) return kWideResultBound;
  if (value < -kWideResultBound) return -kWideResultBound;
  return static_cast<int32_t>(value);
}

inline int32_t ApplySixDigitLimit(int32_t value, bool limit) {
  if (!limit) return value;
  if (value > kSixDigitBound) return kSixDigitBound;
  if (value < -kSixDigitBound) return -kSixDigitBound;
  return value;
}

// 32-bit two's-complement wrapping.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Truncating division and remainder; the caller decides what a zero divisor means. INT_MIN / -1
// wraps to INT_MIN and INT_MIN % -1 is 0.
inline int32_t WrapDiv(int32_t a, int32_t b) {
  if (b == -1) return WrapSub(0, a);
  return a / b;
}
inline int32_t WrapRem(int32_t a, int32_t b) {
  if (b == -1) return 0;
  return a % b;
}
// |x| with INT_MIN staying INT_MIN.
inline int32_t WrapAbs(int32_t x) { return x < 0 ? WrapSub(0, x) : x; }

// A real number truncated toward zero into the 64-bit range; NaN gives 0.
inline int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}
// A real number truncated toward zero and clamped to the 32-bit range; NaN gives 0.
inline int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The optionally signed decimal number at the start of a text, after leading white space, up to
// the first character that is not a digit; 0 when there is none. Saturates at the 32-bit bounds.
inline int32_t ParseDecimalPrefix(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}
