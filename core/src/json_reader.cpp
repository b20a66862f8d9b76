// The reader's structure: white space, literals, containers, depth and error positions.
// Strings are in json_string.cpp, numbers in json_number.cpp.
//
// Where an error is placed (the position names the last character the reader examined):
// - a character that cannot stand where it stands: that character ("expected value",
//   "expected ident", "invalid number", "expected `,` or `]`", "trailing comma", ...);
// - input that ends too early: the last character of the input, or column 0 on an empty input;
// - "recursion limit exceeded": the opening bracket one level too deep;
// - "number out of range": the number's last character.
// A line feed belongs to the line it ends.

#include "larkspire/core/json_reader.hpp"

#include <algorithm>
#include <cstring>

namespace larkspire::core {

namespace {

// The line and column of the byte before `mark`, counted from the start of `text`.
JsonPosition position_before(std::string_view text, std::size_t mark) {
  if (mark == 0) return {1, 0};
  const std::size_t at = mark - 1;
  const std::string_view before = text.substr(0, at);
  const std::size_t line_feed = before.rfind('\n');
  const std::size_t line_start = line_feed == std::string_view::npos ? 0 : line_feed + 1;
  const auto lines = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
  return {lines + 1, at - line_start + 1};
}

}  // namespace

JsonReader::JsonReader(std::string_view text) : text_(text), end_(text.size()) {}

JsonReader JsonReader::reread(JsonSpan span) const {
  JsonReader reader(text_);
  reader.pos_ = span.begin;
  reader.end_ = span.end;
  reader.mark_ = span.begin;
  reader.pinned_ = pinned_ != kNoPin ? pinned_ : mark_;
  return reader;
}

JsonError JsonReader::error(std::string message) const {
  const std::size_t mark = pinned_ != kNoPin ? pinned_ : mark_;
  return {std::move(message), position_before(text_, mark)};
}

JsonError JsonReader::error_at(std::size_t mark, const char* message) const {
  const std::size_t placed = pinned_ != kNoPin ? pinned_ : mark;
  return {message, position_before(text_, placed)};
}

JsonError JsonReader::peek_error() {
  if (pos_ == end_) {
    mark_ = end_;
    return error_at(end_, "EOF while parsing a value");
  }
  mark_ = pos_ + 1;
  return error_at(mark_, "expected value");
}

JsonResult<Ok> JsonReader::read_literal(std::string_view word) {
  for (std::size_t k = 0; k < word.size(); ++k) {
    const std::size_t at = pos_ + k;
    if (at == end_) return fail(error_at(end_, "EOF while parsing a value"));
    if (text_[at] != word[k]) return fail(error_at(at + 1, "expected ident"));
  }
  pos_ += word.size();
  mark_ = pos_;
  return Ok{};
}

JsonResult<Ok> JsonReader::read_null() {
  return read_literal("null");
}

JsonResult<bool> JsonReader::read_bool() {
  // The whole word at once where it stands complete; else letter by letter, to place the fault.
  if (end_ - pos_ >= 5 && std::memcmp(text_.data() + pos_, "false", 5) == 0) {
    pos_ += 5;
    mark_ = pos_;
    return false;
  }
  if (end_ - pos_ >= 4 && std::memcmp(text_.data() + pos_, "true", 4) == 0) {
    pos_ += 4;
    mark_ = pos_;
    return true;
  }
  const bool value = pos_ < end_ && text_[pos_] == 't';
  LARKSPIRE_TRY(read_literal(value ? "true" : "false"));
  return value;
}

JsonResult<Ok> JsonReader::open_container() {
  mark_ = pos_ + 1;
  if (depth_ == kMaxDepth) return fail(error_at(mark_, "recursion limit exceeded"));
  ++depth_;
  ++pos_;
  first_ = true;
  return Ok{};
}

void JsonReader::close_container() {
  ++pos_;
  mark_ = pos_;
  --depth_;
  // The container was a value of the one around it, which therefore has had an element.
  first_ = false;
}

JsonResult<Ok> JsonReader::begin_array() {
  return open_container();
}
JsonResult<Ok> JsonReader::begin_object() {
  return open_container();
}

JsonResult<bool> JsonReader::next_element_in_full() {
  skip_white_space();
  if (pos_ == end_) return fail(error_at(end_, "EOF while parsing a list"));
  mark_ = pos_ + 1;
  if (text_[pos_] == ']') {
    close_container();
    return false;
  }
  if (first_) {
    // Whatever stands here is the first element; reading it reports what is wrong with it.
    first_ = false;
    return true;
  }
  if (text_[pos_] != ',') return fail(error_at(mark_, "expected `,` or `]`"));
  ++pos_;
  skip_white_space();
  if (pos_ == end_) return fail(error_at(end_, "EOF while parsing a value"));
  mark_ = pos_ + 1;
  if (text_[pos_] == ']') return fail(error_at(mark_, "trailing comma"));
  return true;
}

JsonResult<bool> JsonReader::next_member_in_full(std::string_view& name) {
  skip_white_space();
  if (pos_ == end_) return fail(error_at(end_, "EOF while parsing an object"));
  mark_ = pos_ + 1;
  if (text_[pos_] == '}') {
    close_container();
    return false;
  }
  if (!first_) {
    if (text_[pos_] != ',') return fail(error_at(mark_, "expected `,` or `}`"));
    ++pos_;
    skip_white_space();
    if (pos_ == end_) return fail(error_at(end_, "EOF while parsing a value"));
    mark_ = pos_ + 1;
    if (text_[pos_] == '}') return fail(error_at(mark_, "trailing comma"));
  }
  first_ = false;
  if (text_[pos_] != '"') return fail(error_at(mark_, "expected `\"`"));
  auto read = LARKSPIRE_TRY(read_string(name_scratch_));
  name = read;
  skip_white_space();
  if (pos_ == end_) return fail(error_at(end_, "EOF while parsing an object"));
  mark_ = pos_ + 1;
  if (text_[pos_] != ':') return fail(error_at(mark_, "expected `:`"));
  ++pos_;
  return true;
}

JsonResult<Ok> JsonReader::skip_value() {
  auto type = LARKSPIRE_TRY(peek());
  switch (type) {
    case JsonType::Null:
      return read_null();
    case JsonType::Boolean: {
      LARKSPIRE_TRY(read_bool());
      return Ok{};
    }
    case JsonType::Number: {
      LARKSPIRE_TRY(read_number());
      return Ok{};
    }
    case JsonType::String: {
      LARKSPIRE_TRY(read_raw_string());
      return Ok{};
    }
    case JsonType::Array: {
      LARKSPIRE_TRY(begin_array());
      for (;;) {
        auto more = LARKSPIRE_TRY(next_element());
        if (!more) return Ok{};
        LARKSPIRE_TRY(skip_value());
      }
    }
    case JsonType::Object: {
      LARKSPIRE_TRY(begin_object());
      std::string_view name;
      for (;;) {
        auto more = LARKSPIRE_TRY(next_member(name));
        if (!more) return Ok{};
        LARKSPIRE_TRY(skip_value());
      }
    }
  }
  return Ok{};
}

JsonResult<JsonSpan> JsonReader::skip_value_span() {
  LARKSPIRE_TRY(peek());
  const std::size_t begin = pos_;
  LARKSPIRE_TRY(skip_value());
  return JsonSpan{begin, pos_};
}

JsonResult<Ok> JsonReader::finish() {
  skip_white_space();
  if (pos_ == end_) return Ok{};
  mark_ = pos_ + 1;
  return fail(error_at(mark_, "trailing characters"));
}

}  // namespace larkspire::core
