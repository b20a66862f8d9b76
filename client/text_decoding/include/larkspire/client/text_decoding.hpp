#pragma once
// Answer bodies to text, as browsers do it (the WHATWG Encoding Standard): the charset of the
// Content-Type names the encoding, a byte order mark overrides it, bad bytes become U+FFFD, and
// decoding never fails. Output is UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace larkspire::client {

// The standard's encodings, in its order.
enum class Encoding {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The encoding's name as the standard writes it, e.g. "windows-1252".
std::string_view encoding_name(Encoding encoding);

// The encoding of a label after trimming ASCII white space, letter case ignored; none for a
// label the standard does not list.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The charset parameter of a Content-Type value parsed as a MIME type; none when the value has
// characters other than visible ASCII, spaces and tabs, does not parse, or has no charset.
std::optional<std::string> charset_parameter(std::string_view content_type);

// Decodes with `encoding`, unless a byte order mark (UTF-8, UTF-16LE, UTF-16BE) says otherwise;
// the mark is dropped.
std::string decode_text(std::string_view bytes, Encoding encoding);

// The encoding named by the Content-Type's charset, UTF-8 when there is none or it is unknown.
Encoding encoding_for_content_type(std::optional<std::string_view> content_type);

}  // namespace larkspire::client
