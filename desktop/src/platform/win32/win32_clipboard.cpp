#include "larkspire/desktop/platform/win32/win32_clipboard.hpp"

#include <array>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

// The text as UTF-16 little-endian with one zero unit appended.
core::SecretBytes unicode_text_bytes(std::string_view text) {
  core::SecretBytes bytes;
  bytes.reserve(2 * text.size() + 2);  // no reallocation leaves a copy behind
  auto put = [&](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for_each_utf16_unit(text, put);
  put(0);
  return bytes;
}

// Places the bytes under the format in a block of their own. Only while the clipboard is open.
CopyOutcome set_clipboard_data(ClipboardCalls& calls, std::uint32_t format,
                               const std::uint8_t* data, std::size_t size) {
  GlobalBlock block = calls.allocate(size);
  if (block == nullptr) return CopyOutcome::kOutOfMemory;
  if (!calls.fill(block, data, size)) {
    calls.free(block);
    return CopyOutcome::kOutOfMemory;
  }
  if (calls.set_data(format, block)) return CopyOutcome::kCopied;
  calls.free(block);
  return CopyOutcome::kRefused;
}

struct Marker {
  std::u16string_view name;
  std::size_t size;  // bytes of value 0
};

constexpr std::array<Marker, 3> kMarkers{{
    {kExcludeFromMonitorFormat, 1},
    {kCanIncludeInHistoryFormat, 4},
    {kCanUploadToCloudFormat, 4},
}};

CopyOutcome place_secret_markers(ClipboardCalls& calls) {
  constexpr std::array<std::uint8_t, 4> kZeros{};
  for (const Marker& marker : kMarkers) {
    const std::uint32_t format = calls.register_format(marker.name);
    const CopyOutcome placed = set_clipboard_data(calls, format, kZeros.data(), marker.size);
    if (placed != CopyOutcome::kCopied) return placed;
  }
  return CopyOutcome::kCopied;
}

}  // namespace

CopyOutcome Win32Clipboard::copy(std::string_view text, bool secret) {
  if (!calls_.open(calls_.owner_window())) return CopyOutcome::kBusy;
  calls_.empty();
  CopyOutcome outcome;
  {
    const core::SecretBytes bytes = unicode_text_bytes(text);
    outcome = set_clipboard_data(calls_, kUnicodeTextFormat, bytes.data(), bytes.size());
  }
  if (outcome == CopyOutcome::kCopied && secret) outcome = place_secret_markers(calls_);
  // A secret never stays without its markers or its clearing.
  if (outcome != CopyOutcome::kCopied && secret) calls_.empty();
  calls_.close();
  return outcome;
}

ClearOutcome Win32Clipboard::clear_if_unchanged(ChangeToken since) {
  // Anything written since the copy changed the number: the clipboard is left alone.
  if (calls_.sequence_number() != since) return ClearOutcome::kChanged;
  if (!calls_.open(calls_.owner_window())) return ClearOutcome::kBusy;
  calls_.empty();
  calls_.close();
  return ClearOutcome::kCleared;
}

}  // namespace larkspire::desktop::platform::win32
