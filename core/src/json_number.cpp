// Numbers: integers within the 64-bit ranges are kept exact; anything with a fraction, an
// exponent or beyond those ranges becomes a correctly rounded double.

#include <charconv>
#include <limits>
#include <system_error>

#include "larkspire/core/json_reader.hpp"

namespace larkspire::core {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether a number that does not fit a double is too large (rather than too small): the power
// of ten of its first significant digit. Overflow needs about +308, underflow about -324, so
// the sign decides.
bool magnitude_above_one(std::string_view number) {
  bool significant = false;
  std::size_t at = number[0] == '-' ? 1 : 0;
  std::int64_t integer_digits = 0;
  for (; at < number.size() && is_digit(number[at]); ++at) {
    // Leading zeros of the integer part are not counted, so "007" has one integer digit.
    if (significant || number[at] != '0') {
      significant = true;
      ++integer_digits;
    }
  }
  // The power of ten of the first significant digit: "123.4" gives 2.
  std::int64_t power = significant ? integer_digits - 1 : 0;
  if (at < number.size() && number[at] == '.') {
    for (++at; at < number.size() && is_digit(number[at]); ++at) {
      // Each fraction digit up to and including the first nonzero lowers the power: "0.005" goes
      // to -1, -2, then -3 at the '5'.
      if (!significant) {
        --power;
        significant = number[at] != '0';
      }
    }
  }
  if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
    ++at;
    const bool negative = number[at] == '-';
    if (number[at] == '-' || number[at] == '+') ++at;
    std::int64_t exponent = 0;
    for (; at < number.size(); ++at) {
      // Growth stops near a billion, so a very long exponent cannot overflow; such a value is far
      // outside the double range either way.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[at] - '0');
    }
    power += negative ? -exponent : exponent;
  }
  return power >= 0;
}

}  // namespace

JsonResult<JsonNumber> JsonReader::read_number() {
  const std::size_t begin = pos_;
  std::size_t at = pos_;
  const bool negative = text_[at] == '-';
  if (negative) ++at;
  if (at == end_) return fail(error_at(end_, "EOF while parsing a value"));
  if (!is_digit(text_[at])) return fail(error_at(at + 1, "invalid number"));

  std::uint64_t magnitude = 0;
  bool fits = true;
  // A leading zero may not be followed by another digit, so "01" is rejected at the '1'.
  if (text_[at] == '0') {
    ++at;
    if (at < end_ && is_digit(text_[at])) return fail(error_at(at + 1, "invalid number"));
  } else {
    for (; at < end_ && is_digit(text_[at]); ++at) {
      const auto digit = static_cast<std::uint64_t>(text_[at] - '0');
      // This test means magnitude * 10 + digit would exceed UINT64_MAX; after that the digits are
      // still consumed but magnitude is frozen, and the value goes to read_float.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
      if (fits) magnitude = magnitude * 10 + digit;
    }
  }

  bool integer = true;
  // A point or an exponent must be followed by at least one digit, so "1." and "1e+" fail.
  const auto digits_after = [&](std::size_t& index) -> JsonResult<Ok> {
    if (index == end_) return fail(error_at(end_, "EOF while parsing a value"));
    if (!is_digit(text_[index])) return fail(error_at(index + 1, "invalid number"));
    while (index < end_ && is_digit(text_[index])) ++index;
    return Ok{};
  };
  if (at < end_ && text_[at] == '.') {
    integer = false;
    ++at;
    LARKSPIRE_TRY(digits_after(at));
  }
  if (at < end_ && (text_[at] == 'e' || text_[at] == 'E')) {
    integer = false;
    ++at;
    if (at < end_ && (text_[at] == '+' || text_[at] == '-')) ++at;
    LARKSPIRE_TRY(digits_after(at));
  }
  // Both land just after the number, so errors reported from here, such as out of range, point at
  // its last character.
  pos_ = at;
  mark_ = at;

  constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
  // Nonnegative integers, with "-0" treated as an unsigned 0.
  if (integer && fits && (!negative || magnitude == 0)) {
    return JsonNumber{JsonNumber::Kind::Unsigned, magnitude, 0, 0};
  }
  // The limit is 2^63, so -9223372036854775808 still fits while -9223372036854775809 goes to
  // read_float.
  if (integer && fits && magnitude <= kNegativeLimit) {
    const auto value = static_cast<std::int64_t>(0 - magnitude);  // wraps to INT64_MIN at the limit
    return JsonNumber{JsonNumber::Kind::Negative, 0, value, 0};
  }
  return read_float(begin);
}

JsonResult<JsonNumber> JsonReader::read_float(std::size_t begin) {
  // The whole number text, already checked by read_number, including its sign.
  const std::string_view number = text_.substr(begin, pos_ - begin);
  double value = 0;
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
  // Out of range can mean overflow or underflow; only overflow is an error.
  if (parsed.ec == std::errc::result_out_of_range) {
    if (magnitude_above_one(number)) return fail(error_at(mark_, "number out of range"));
    // Underflow keeps the sign: "-1e-400" reads as -0.0.
    value = number[0] == '-' ? -0.0 : 0.0;
  }
  return JsonNumber{JsonNumber::Kind::Float, 0, 0, value};
}

}  // namespace larkspire::core
