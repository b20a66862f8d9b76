// The CJK encodings go through ICU's converters, which follow the vendors' tables rather than
// the WHATWG indexes: rare code points and the exact number of U+FFFD for a bad sequence can
// differ from a browser's. ASCII and the common repertoire decode the same.

#include "icu_decoder.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <memory>

#include "larkspire/core/unicode.hpp"

namespace larkspire::client {

namespace {

const char* icu_converter_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Gbk:  // GBK is decoded as gb18030, its superset
    case Encoding::Gb18030:
      return "gb18030";
    case Encoding::Big5:
      return "Big5-HKSCS";
    case Encoding::EucJp:
      return "EUC-JP";
    case Encoding::Iso2022Jp:
      return "ISO-2022-JP";
    case Encoding::ShiftJis:
      return "windows-31j";
    case Encoding::EucKr:
      return "windows-949";
    default:
      return nullptr;
  }
}

// Every unmappable or illegal sequence becomes one U+FFFD (ICU's own substitute can be U+001A).
void substitute_replacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                            UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close and clone carry no error
  static const UChar kReplacement[] = {0xFFFD};
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, kReplacement, 1, 0, error);
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

}  // namespace

void decode_with_icu(std::string_view bytes, Encoding encoding, std::string& out) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(
      ucnv_open(icu_converter_name(encoding), &error));
  if (U_FAILURE(error) || !converter) {
    // The converter data ships with ICU; without it nothing can be read but ASCII.
    for (char c : bytes) {
      if (static_cast<unsigned char>(c) < 0x80) {
        out += c;
      } else {
        core::append_utf8(out, 0xFFFD);
      }
    }
    return;
  }
  ucnv_setToUCallBack(converter.get(), substitute_replacement, nullptr, nullptr, nullptr, &error);

  core::Utf16ToUtf8 appender(out);
  UChar buffer[1024];
  const char* source = bytes.data();
  const char* source_end = bytes.data() + bytes.size();
  for (;;) {
    UChar* target = buffer;
    error = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, buffer + std::size(buffer), &source, source_end,
                   nullptr, true, &error);
    for (UChar* unit = buffer; unit != target; ++unit) appender.add(*unit);
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
  }
  appender.finish();
}

}  // namespace larkspire::client
