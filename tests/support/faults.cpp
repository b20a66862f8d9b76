#include "support/faults.hpp"

#include <unicode/ucnv.h>

#include "support/wire_formats.hpp"

namespace larkspire::testing {
namespace {

std::string byte_order_mark(const std::optional<std::string>& encoding) {
  if (encoding && equals_ignoring_case(*encoding, "UTF-16LE")) return "\xFF\xFE";
  if (encoding && equals_ignoring_case(*encoding, "UTF-16BE")) return "\xFE\xFF";
  return "\xEF\xBB\xBF";
}

std::optional<std::string> encode_utf8_as(const std::string& text, const std::string& encoding) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = ucnv_convert(encoding.c_str(), "UTF-8", nullptr, 0, text.data(),
                                static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  status = U_ZERO_ERROR;
  ucnv_convert(encoding.c_str(), "UTF-8", out.data(), needed, text.data(),
               static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace

bool path_pattern_matches(std::string_view pattern, std::string_view path) {
  while (true) {
    std::size_t p = pattern.find('/');
    std::size_t q = path.find('/');
    std::string_view pattern_segment = pattern.substr(0, p);
    std::string_view path_segment = path.substr(0, q);
    if (pattern_segment != "*" && pattern_segment != path_segment) return false;
    if (p == std::string_view::npos || q == std::string_view::npos) {
      return p == std::string_view::npos && q == std::string_view::npos;
    }
    pattern.remove_prefix(p + 1);
    path.remove_prefix(q + 1);
  }
}

void FaultTable::add(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultTable::take(std::string_view method, std::string_view path) {
  std::lock_guard lock(mutex_);
  for (auto fault = faults_.begin(); fault != faults_.end(); ++fault) {
    if ((fault->method != "*" && fault->method != method) ||
        !path_pattern_matches(fault->path, path)) {
      continue;
    }
    if (fault->skip > 0) {
      --fault->skip;
      return std::nullopt;
    }
    Fault taken = *fault;
    if (!fault->persistent) faults_.erase(fault);
    return taken;
  }
  return std::nullopt;
}

void shape_answer(HttpAnswer& answer, const Fault& fault) {
  if (fault.encode_as) {
    std::optional<std::string> encoded = encode_utf8_as(answer.body, *fault.encode_as);
    if (!encoded) {
      answer = error_answer({500, "fault names an unknown encoding: " + *fault.encode_as});
      return;
    }
    answer.body = std::move(*encoded);
  }
  if (fault.bom) answer.body = byte_order_mark(fault.encode_as) + answer.body;
  if (fault.content_type) answer.content_type = *fault.content_type;
  if (fault.charset) {
    answer.content_type =
        answer.content_type.value_or("application/json") + "; charset=" + *fault.charset;
  }
  if (fault.no_content_type) answer.content_type.reset();
}

}  // namespace larkspire::testing
