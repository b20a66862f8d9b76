#include "pagehost/win32/system_clipboard.hpp"

#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>

#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::testing {
namespace {

using desktop::platform::win32::to_utf8;
using nlohmann::json;

std::string format_name(UINT format) {
  if (format == CF_UNICODETEXT) return "CF_UNICODETEXT";
  wchar_t name[256];
  const int length = GetClipboardFormatNameW(format, name, 256);
  return length > 0 ? to_utf8(std::wstring_view(name, length)) : std::to_string(format);
}

std::size_t data_size(UINT format) {
  HANDLE data = GetClipboardData(format);
  return data != nullptr ? GlobalSize(data) : 0;
}

json clipboard_text() {
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return nullptr;
  const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
  if (units == nullptr) return nullptr;
  json text = to_utf8(units);
  GlobalUnlock(data);
  return text;
}

// Another program, or the clearing thread, may hold it open for a moment.
bool open_clipboard() {
  for (int tries = 0; tries < 50; ++tries) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}

}  // namespace

desktop::CommandReply read_system_clipboard() {
  if (!open_clipboard()) return desktop::error_reply("the clipboard is in use");
  json formats = json::array();
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    formats.push_back(
        {{"format", format}, {"name", format_name(format)}, {"size", data_size(format)}});
  }
  json text = clipboard_text();
  CloseClipboard();
  const json answer = {
      {"text", text}, {"formats", formats}, {"sequence", GetClipboardSequenceNumber()}};
  return desktop::CommandReply(core::SecretString(answer.dump()));
}

}  // namespace larkspire::testing
