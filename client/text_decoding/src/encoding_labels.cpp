#include <algorithm>
#include <array>

#include "larkspire/client/text_decoding.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::client {

namespace {

struct Label {
  std::string_view label;
  Encoding encoding;
};

// Every label of the WHATWG Encoding Standard, sorted for binary search.
constexpr std::array kLabels = {
    Label{"866", Encoding::Ibm866},
    Label{"ansi_x3.4-1968", Encoding::Windows1252},
    Label{"arabic", Encoding::Iso8859_6},
    Label{"ascii", Encoding::Windows1252},
    Label{"asmo-708", Encoding::Iso8859_6},
    Label{"big5", Encoding::Big5},
    Label{"big5-hkscs", Encoding::Big5},
    Label{"chinese", Encoding::Gbk},
    Label{"cn-big5", Encoding::Big5},
    Label{"cp1250", Encoding::Windows1250},
    Label{"cp1251", Encoding::Windows1251},
    Label{"cp1252", Encoding::Windows1252},
    Label{"cp1253", Encoding::Windows1253},
    Label{"cp1254", Encoding::Windows1254},
    Label{"cp1255", Encoding::Windows1255},
    Label{"cp1256", Encoding::Windows1256},
    Label{"cp1257", Encoding::Windows1257},
    Label{"cp1258", Encoding::Windows1258},
    Label{"cp819", Encoding::Windows1252},
    Label{"cp866", Encoding::Ibm866},
    Label{"csbig5", Encoding::Big5},
    Label{"cseuckr", Encoding::EucKr},
    Label{"cseucpkdfmtjapanese", Encoding::EucJp},
    Label{"csgb2312", Encoding::Gbk},
    Label{"csibm866", Encoding::Ibm866},
    Label{"csiso2022jp", Encoding::Iso2022Jp},
    Label{"csiso2022kr", Encoding::Replacement},
    Label{"csiso58gb231280", Encoding::Gbk},
    Label{"csiso88596e", Encoding::Iso8859_6},
    Label{"csiso88596i", Encoding::Iso8859_6},
    Label{"csiso88598e", Encoding::Iso8859_8},
    Label{"csiso88598i", Encoding::Iso8859_8I},
    Label{"csisolatin1", Encoding::Windows1252},
    Label{"csisolatin2", Encoding::Iso8859_2},
    Label{"csisolatin3", Encoding::Iso8859_3},
    Label{"csisolatin4", Encoding::Iso8859_4},
    Label{"csisolatin5", Encoding::Windows1254},
    Label{"csisolatin6", Encoding::Iso8859_10},
    Label{"csisolatin9", Encoding::Iso8859_15},
    Label{"csisolatinarabic", Encoding::Iso8859_6},
    Label{"csisolatincyrillic", Encoding::Iso8859_5},
    Label{"csisolatingreek", Encoding::Iso8859_7},
    Label{"csisolatinhebrew", Encoding::Iso8859_8},
    Label{"cskoi8r", Encoding::Koi8R},
    Label{"csksc56011987", Encoding::EucKr},
    Label{"csmacintosh", Encoding::Macintosh},
    Label{"csshiftjis", Encoding::ShiftJis},
    Label{"csunicode", Encoding::Utf16Le},
    Label{"cyrillic", Encoding::Iso8859_5},
    Label{"dos-874", Encoding::Windows874},
    Label{"ecma-114", Encoding::Iso8859_6},
    Label{"ecma-118", Encoding::Iso8859_7},
    Label{"elot_928", Encoding::Iso8859_7},
    Label{"euc-jp", Encoding::EucJp},
    Label{"euc-kr", Encoding::EucKr},
    Label{"gb18030", Encoding::Gb18030},
    Label{"gb2312", Encoding::Gbk},
    Label{"gb_2312", Encoding::Gbk},
    Label{"gb_2312-80", Encoding::Gbk},
    Label{"gbk", Encoding::Gbk},
    Label{"greek", Encoding::Iso8859_7},
    Label{"greek8", Encoding::Iso8859_7},
    Label{"hebrew", Encoding::Iso8859_8},
    Label{"hz-gb-2312", Encoding::Replacement},
    Label{"ibm819", Encoding::Windows1252},
    Label{"ibm866", Encoding::Ibm866},
    Label{"iso-10646-ucs-2", Encoding::Utf16Le},
    Label{"iso-2022-cn", Encoding::Replacement},
    Label{"iso-2022-cn-ext", Encoding::Replacement},
    Label{"iso-2022-jp", Encoding::Iso2022Jp},
    Label{"iso-2022-kr", Encoding::Replacement},
    Label{"iso-8859-1", Encoding::Windows1252},
    Label{"iso-8859-10", Encoding::Iso8859_10},
    Label{"iso-8859-11", Encoding::Windows874},
    Label{"iso-8859-13", Encoding::Iso8859_13},
    Label{"iso-8859-14", Encoding::Iso8859_14},
    Label{"iso-8859-15", Encoding::Iso8859_15},
    Label{"iso-8859-16", Encoding::Iso8859_16},
    Label{"iso-8859-2", Encoding::Iso8859_2},
    Label{"iso-8859-3", Encoding::Iso8859_3},
    Label{"iso-8859-4", Encoding::Iso8859_4},
    Label{"iso-8859-5", Encoding::Iso8859_5},
    Label{"iso-8859-6", Encoding::Iso8859_6},
    Label{"iso-8859-6-e", Encoding::Iso8859_6},
    Label{"iso-8859-6-i", Encoding::Iso8859_6},
    Label{"iso-8859-7", Encoding::Iso8859_7},
    Label{"iso-8859-8", Encoding::Iso8859_8},
    Label{"iso-8859-8-e", Encoding::Iso8859_8},
    Label{"iso-8859-8-i", Encoding::Iso8859_8I},
    Label{"iso-8859-9", Encoding::Windows1254},
    Label{"iso-ir-100", Encoding::Windows1252},
    Label{"iso-ir-101", Encoding::Iso8859_2},
    Label{"iso-ir-109", Encoding::Iso8859_3},
    Label{"iso-ir-110", Encoding::Iso8859_4},
    Label{"iso-ir-126", Encoding::Iso8859_7},
    Label{"iso-ir-127", Encoding::Iso8859_6},
    Label{"iso-ir-138", Encoding::Iso8859_8},
    Label{"iso-ir-144", Encoding::Iso8859_5},
    Label{"iso-ir-148", Encoding::Windows1254},
    Label{"iso-ir-149", Encoding::EucKr},
    Label{"iso-ir-157", Encoding::Iso8859_10},
    Label{"iso-ir-58", Encoding::Gbk},
    Label{"iso8859-1", Encoding::Windows1252},
    Label{"iso8859-10", Encoding::Iso8859_10},
    Label{"iso8859-11", Encoding::Windows874},
    Label{"iso8859-13", Encoding::Iso8859_13},
    Label{"iso8859-14", Encoding::Iso8859_14},
    Label{"iso8859-15", Encoding::Iso8859_15},
    Label{"iso8859-2", Encoding::Iso8859_2},
    Label{"iso8859-3", Encoding::Iso8859_3},
    Label{"iso8859-4", Encoding::Iso8859_4},
    Label{"iso8859-5", Encoding::Iso8859_5},
    Label{"iso8859-6", Encoding::Iso8859_6},
    Label{"iso8859-7", Encoding::Iso8859_7},
    Label{"iso8859-8", Encoding::Iso8859_8},
    Label{"iso8859-9", Encoding::Windows1254},
    Label{"iso88591", Encoding::Windows1252},
    Label{"iso885910", Encoding::Iso8859_10},
    Label{"iso885911", Encoding::Windows874},
    Label{"iso885913", Encoding::Iso8859_13},
    Label{"iso885914", Encoding::Iso8859_14},
    Label{"iso885915", Encoding::Iso8859_15},
    Label{"iso88592", Encoding::Iso8859_2},
    Label{"iso88593", Encoding::Iso8859_3},
    Label{"iso88594", Encoding::Iso8859_4},
    Label{"iso88595", Encoding::Iso8859_5},
    Label{"iso88596", Encoding::Iso8859_6},
    Label{"iso88597", Encoding::Iso8859_7},
    Label{"iso88598", Encoding::Iso8859_8},
    Label{"iso88599", Encoding::Windows1254},
    Label{"iso_8859-1", Encoding::Windows1252},
    Label{"iso_8859-15", Encoding::Iso8859_15},
    Label{"iso_8859-1:1987", Encoding::Windows1252},
    Label{"iso_8859-2", Encoding::Iso8859_2},
    Label{"iso_8859-2:1987", Encoding::Iso8859_2},
    Label{"iso_8859-3", Encoding::Iso8859_3},
    Label{"iso_8859-3:1988", Encoding::Iso8859_3},
    Label{"iso_8859-4", Encoding::Iso8859_4},
    Label{"iso_8859-4:1988", Encoding::Iso8859_4},
    Label{"iso_8859-5", Encoding::Iso8859_5},
    Label{"iso_8859-5:1988", Encoding::Iso8859_5},
    Label{"iso_8859-6", Encoding::Iso8859_6},
    Label{"iso_8859-6:1987", Encoding::Iso8859_6},
    Label{"iso_8859-7", Encoding::Iso8859_7},
    Label{"iso_8859-7:1987", Encoding::Iso8859_7},
    Label{"iso_8859-8", Encoding::Iso8859_8},
    Label{"iso_8859-8:1988", Encoding::Iso8859_8},
    Label{"iso_8859-9", Encoding::Windows1254},
    Label{"iso_8859-9:1989", Encoding::Windows1254},
    Label{"koi", Encoding::Koi8R},
    Label{"koi8", Encoding::Koi8R},
    Label{"koi8-r", Encoding::Koi8R},
    Label{"koi8-ru", Encoding::Koi8U},
    Label{"koi8-u", Encoding::Koi8U},
    Label{"koi8_r", Encoding::Koi8R},
    Label{"korean", Encoding::EucKr},
    Label{"ks_c_5601-1987", Encoding::EucKr},
    Label{"ks_c_5601-1989", Encoding::EucKr},
    Label{"ksc5601", Encoding::EucKr},
    Label{"ksc_5601", Encoding::EucKr},
    Label{"l1", Encoding::Windows1252},
    Label{"l2", Encoding::Iso8859_2},
    Label{"l3", Encoding::Iso8859_3},
    Label{"l4", Encoding::Iso8859_4},
    Label{"l5", Encoding::Windows1254},
    Label{"l6", Encoding::Iso8859_10},
    Label{"l9", Encoding::Iso8859_15},
    Label{"latin1", Encoding::Windows1252},
    Label{"latin2", Encoding::Iso8859_2},
    Label{"latin3", Encoding::Iso8859_3},
    Label{"latin4", Encoding::Iso8859_4},
    Label{"latin5", Encoding::Windows1254},
    Label{"latin6", Encoding::Iso8859_10},
    Label{"logical", Encoding::Iso8859_8I},
    Label{"mac", Encoding::Macintosh},
    Label{"macintosh", Encoding::Macintosh},
    Label{"ms932", Encoding::ShiftJis},
    Label{"ms_kanji", Encoding::ShiftJis},
    Label{"replacement", Encoding::Replacement},
    Label{"shift-jis", Encoding::ShiftJis},
    Label{"shift_jis", Encoding::ShiftJis},
    Label{"sjis", Encoding::ShiftJis},
    Label{"sun_eu_greek", Encoding::Iso8859_7},
    Label{"tis-620", Encoding::Windows874},
    Label{"ucs-2", Encoding::Utf16Le},
    Label{"unicode", Encoding::Utf16Le},
    Label{"unicode-1-1-utf-8", Encoding::Utf8},
    Label{"unicode11utf8", Encoding::Utf8},
    Label{"unicode20utf8", Encoding::Utf8},
    Label{"unicodefeff", Encoding::Utf16Le},
    Label{"unicodefffe", Encoding::Utf16Be},
    Label{"us-ascii", Encoding::Windows1252},
    Label{"utf-16", Encoding::Utf16Le},
    Label{"utf-16be", Encoding::Utf16Be},
    Label{"utf-16le", Encoding::Utf16Le},
    Label{"utf-8", Encoding::Utf8},
    Label{"utf8", Encoding::Utf8},
    Label{"visual", Encoding::Iso8859_8},
    Label{"windows-1250", Encoding::Windows1250},
    Label{"windows-1251", Encoding::Windows1251},
    Label{"windows-1252", Encoding::Windows1252},
    Label{"windows-1253", Encoding::Windows1253},
    Label{"windows-1254", Encoding::Windows1254},
    Label{"windows-1255", Encoding::Windows1255},
    Label{"windows-1256", Encoding::Windows1256},
    Label{"windows-1257", Encoding::Windows1257},
    Label{"windows-1258", Encoding::Windows1258},
    Label{"windows-31j", Encoding::ShiftJis},
    Label{"windows-874", Encoding::Windows874},
    Label{"windows-949", Encoding::EucKr},
    Label{"x-cp1250", Encoding::Windows1250},
    Label{"x-cp1251", Encoding::Windows1251},
    Label{"x-cp1252", Encoding::Windows1252},
    Label{"x-cp1253", Encoding::Windows1253},
    Label{"x-cp1254", Encoding::Windows1254},
    Label{"x-cp1255", Encoding::Windows1255},
    Label{"x-cp1256", Encoding::Windows1256},
    Label{"x-cp1257", Encoding::Windows1257},
    Label{"x-cp1258", Encoding::Windows1258},
    Label{"x-euc-jp", Encoding::EucJp},
    Label{"x-gbk", Encoding::Gbk},
    Label{"x-mac-cyrillic", Encoding::XMacCyrillic},
    Label{"x-mac-roman", Encoding::Macintosh},
    Label{"x-mac-ukrainian", Encoding::XMacCyrillic},
    Label{"x-sjis", Encoding::ShiftJis},
    Label{"x-unicode20utf8", Encoding::Utf8},
    Label{"x-user-defined", Encoding::XUserDefined},
    Label{"x-x-big5", Encoding::Big5},
};

constexpr bool is_sorted_by_label() {
  for (std::size_t i = 1; i < kLabels.size(); ++i) {
    if (!(kLabels[i - 1].label < kLabels[i].label)) return false;
  }
  return true;
}
static_assert(is_sorted_by_label());

bool is_ascii_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return "UTF-8";
    case Encoding::Ibm866:
      return "IBM866";
    case Encoding::Iso8859_2:
      return "ISO-8859-2";
    case Encoding::Iso8859_3:
      return "ISO-8859-3";
    case Encoding::Iso8859_4:
      return "ISO-8859-4";
    case Encoding::Iso8859_5:
      return "ISO-8859-5";
    case Encoding::Iso8859_6:
      return "ISO-8859-6";
    case Encoding::Iso8859_7:
      return "ISO-8859-7";
    case Encoding::Iso8859_8:
      return "ISO-8859-8";
    case Encoding::Iso8859_8I:
      return "ISO-8859-8-I";
    case Encoding::Iso8859_10:
      return "ISO-8859-10";
    case Encoding::Iso8859_13:
      return "ISO-8859-13";
    case Encoding::Iso8859_14:
      return "ISO-8859-14";
    case Encoding::Iso8859_15:
      return "ISO-8859-15";
    case Encoding::Iso8859_16:
      return "ISO-8859-16";
    case Encoding::Koi8R:
      return "KOI8-R";
    case Encoding::Koi8U:
      return "KOI8-U";
    case Encoding::Macintosh:
      return "macintosh";
    case Encoding::Windows874:
      return "windows-874";
    case Encoding::Windows1250:
      return "windows-1250";
    case Encoding::Windows1251:
      return "windows-1251";
    case Encoding::Windows1252:
      return "windows-1252";
    case Encoding::Windows1253:
      return "windows-1253";
    case Encoding::Windows1254:
      return "windows-1254";
    case Encoding::Windows1255:
      return "windows-1255";
    case Encoding::Windows1256:
      return "windows-1256";
    case Encoding::Windows1257:
      return "windows-1257";
    case Encoding::Windows1258:
      return "windows-1258";
    case Encoding::XMacCyrillic:
      return "x-mac-cyrillic";
    case Encoding::Gbk:
      return "GBK";
    case Encoding::Gb18030:
      return "gb18030";
    case Encoding::Big5:
      return "Big5";
    case Encoding::EucJp:
      return "EUC-JP";
    case Encoding::Iso2022Jp:
      return "ISO-2022-JP";
    case Encoding::ShiftJis:
      return "Shift_JIS";
    case Encoding::EucKr:
      return "EUC-KR";
    case Encoding::Replacement:
      return "replacement";
    case Encoding::Utf16Be:
      return "UTF-16BE";
    case Encoding::Utf16Le:
      return "UTF-16LE";
    case Encoding::XUserDefined:
      return "x-user-defined";
  }
  return "UTF-8";
}

std::optional<Encoding> encoding_for_label(std::string_view label) {
  while (!label.empty() && is_ascii_white_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_white_space(label.back())) label.remove_suffix(1);
  std::string key = core::to_lower_ascii(label);
  auto it =
      std::lower_bound(kLabels.begin(), kLabels.end(), std::string_view(key),
                       [](const Label& entry, std::string_view k) { return entry.label < k; });
  if (it == kLabels.end() || it->label != key) return std::nullopt;
  return it->encoding;
}

}  // namespace larkspire::client
