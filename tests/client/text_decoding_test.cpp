#include "larkspire/client/text_decoding.hpp"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>

namespace larkspire::client {
namespace {

TEST(EncodingLabels, MapToTheirEncodings) {
  struct Case {
    const char* label;
    std::optional<Encoding> encoding;
  } cases[] = {
      {"utf-8", Encoding::Utf8},
      {" UTF8\t", Encoding::Utf8},
      {"unicode-1-1-utf-8", Encoding::Utf8},
      {"x-unicode20utf8", Encoding::Utf8},
      {"latin1", Encoding::Windows1252},
      {"ISO-8859-1", Encoding::Windows1252},
      {"us-ascii", Encoding::Windows1252},
      {"ascii", Encoding::Windows1252},
      {"iso-8859-9", Encoding::Windows1254},
      {"tis-620", Encoding::Windows874},
      {"iso-8859-8-i", Encoding::Iso8859_8I},
      {"visual", Encoding::Iso8859_8},
      {"koi8-ru", Encoding::Koi8U},
      {"mac", Encoding::Macintosh},
      {"x-mac-ukrainian", Encoding::XMacCyrillic},
      {"gb2312", Encoding::Gbk},
      {"GB18030", Encoding::Gb18030},
      {"big5-hkscs", Encoding::Big5},
      {"x-sjis", Encoding::ShiftJis},
      {"windows-949", Encoding::EucKr},
      {"csiso2022jp", Encoding::Iso2022Jp},
      {"cseucpkdfmtjapanese", Encoding::EucJp},
      {"iso-2022-kr", Encoding::Replacement},
      {"hz-gb-2312", Encoding::Replacement},
      {"replacement", Encoding::Replacement},
      {"utf-16", Encoding::Utf16Le},
      {"ucs-2", Encoding::Utf16Le},
      {"unicodefffe", Encoding::Utf16Be},
      {"utf-16be", Encoding::Utf16Be},
      {"x-user-defined", Encoding::XUserDefined},
      {"\x0Clatin2\r\n", Encoding::Iso8859_2},
      {"utf-7", std::nullopt},
      {"utf-32", std::nullopt},
      {"iso-8859-1 x", std::nullopt},
      {"\vutf-8", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(encoding_for_label(c.label), c.encoding);
  }
  EXPECT_EQ(encoding_name(Encoding::ShiftJis), "Shift_JIS");
  EXPECT_EQ(encoding_name(Encoding::Windows1252), "windows-1252");
}

TEST(ContentTypeCharset, ParsedAsAMimeType) {
  struct Case {
    const char* content_type;
    std::optional<std::string> charset;
  } cases[] = {
      {"application/json; charset=utf-16le", "utf-16le"},
      {"application/json;charset=UTF-8", "UTF-8"},
      {"text/plain; CHARSET=koi8-r", "koi8-r"},
      {"  text/html ;charset=\"ISO-8859-1\"  ", "ISO-8859-1"},
      {"text/plain; charset=\"a\\\"b\"tail; charset=latin1", "a\"b"},
      {"text/plain; foo=bar; charset=latin1", "latin1"},
      {"text/plain; charset=utf-8; charset=latin1", "utf-8"},
      {"text/plain; charset= ; charset=latin1", "latin1"},
      {"text/plain; charset =latin1", std::nullopt},
      {"text/plain; charset=", std::nullopt},
      {"text/plain;charset", std::nullopt},
      {"text/plain", std::nullopt},
      {"charset=latin1", std::nullopt},
      {"text /plain; charset=latin1", std::nullopt},
      {"text/ plain; charset=latin1", std::nullopt},
      {"/plain; charset=latin1", std::nullopt},
      {"text/plain; charset=latin1\x01", std::nullopt},
      {"text/plain; charset=latin1 \xC3\xA9", std::nullopt},
      {"text/plain;\tcharset=latin1", "latin1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_type);
    EXPECT_EQ(charset_parameter(c.content_type), c.charset);
  }
  EXPECT_EQ(encoding_for_content_type(std::nullopt), Encoding::Utf8);
  EXPECT_EQ(encoding_for_content_type("text/plain; charset=bogus"), Encoding::Utf8);
  EXPECT_EQ(encoding_for_content_type("text/plain; charset=iso-8859-1"), Encoding::Windows1252);
}

TEST(DecodeText, BytesToText) {
  struct Case {
    std::string bytes;
    Encoding encoding;
    std::string text;
  } cases[] = {
      {"plain {\"a\":1}", Encoding::Utf8, "plain {\"a\":1}"},
      {"\xC3\xA9\xF0\x9F\x98\x80", Encoding::Utf8, "\xC3\xA9\xF0\x9F\x98\x80"},
      // Maximal subparts: one U+FFFD each, the ending byte read again.
      {"\xC0\x80", Encoding::Utf8, "\uFFFD\uFFFD"},
      {"\xE0\x80\x80", Encoding::Utf8, "\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", Encoding::Utf8, "\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", Encoding::Utf8, "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x82", Encoding::Utf8, "\uFFFD"},
      {"\xE2\x82x", Encoding::Utf8, "\uFFFDx"},
      {"\xF0\x9F\x98"
       "A",
       Encoding::Utf8,
       "\uFFFD"
       "A"},
      {"a\xFF\x80z", Encoding::Utf8, "a\uFFFD\uFFFDz"},
      {std::string("A\0\x3D\xD8\x00\xDE", 6), Encoding::Utf16Le, "A\xF0\x9F\x98\x80"},
      {std::string("\0A\xD8\x3D\xDE\x00", 6), Encoding::Utf16Be, "A\xF0\x9F\x98\x80"},
      {std::string("\x00\xDC"
                   "A\0",
                   4),
       Encoding::Utf16Le,
       "\uFFFD"
       "A"},
      {std::string("\x3D\xD8"
                   "A\0",
                   4),
       Encoding::Utf16Le,
       "\uFFFD"
       "A"},
      {std::string("A\0B", 3), Encoding::Utf16Le, "A\uFFFD"},
      {"\x3D\xD8"
       "B",
       Encoding::Utf16Le, "\uFFFD"},
      {"\x80\x81\xE9\x9F", Encoding::Windows1252, "\u20AC\u0081\u00E9\u0178"},
      {"\xAE\xBE", Encoding::Koi8U, "\u045E\u040E"},
      {"\xCA", Encoding::Windows1255, "\u05BA"},
      {"\xDB", Encoding::Windows874, "\uFFFD"},
      {"\xA4", Encoding::Iso8859_15, "\u20AC"},
      {"\xA1", Encoding::Iso8859_8I, "\uFFFD"},
      {"a\x80\xFF", Encoding::XUserDefined, "a\uF780\uF7FF"},
      {"anything", Encoding::Replacement, "\uFFFD"},
      {"", Encoding::Replacement, ""},
      {"\x93\xFA\x96\x7B", Encoding::ShiftJis, "\u65E5\u672C"},
      {"\xC6\xFC\xCB\xDC", Encoding::EucJp, "\u65E5\u672C"},
      {"\x1B$BF|K\\\x1B(B!", Encoding::Iso2022Jp, "\u65E5\u672C!"},
      {"\xD6\xD0\xCE\xC4", Encoding::Gb18030, "\u4E2D\u6587"},
      {"\xD6\xD0\x81\x30\x81\x30", Encoding::Gbk, "\u4E2D\u0080"},
      {"\xA4\xA4\xA4\xE5", Encoding::Big5, "\u4E2D\u6587"},
      {"\xC7\xD1\xB1\xB9", Encoding::EucKr, "\uD55C\uAD6D"},
      {"ok\xB0", Encoding::EucKr, "ok\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(encoding_name(c.encoding)) + " " + std::to_string(&c - cases));
    EXPECT_EQ(decode_text(c.bytes, c.encoding), c.text);
  }
}

TEST(DecodeText, ByteOrderMarkOverridesTheLabel) {
  struct Case {
    std::string bytes;
    Encoding label;
    std::string text;
  } cases[] = {
      {"\xEF\xBB\xBF\xC3\xA9", Encoding::Windows1252, "\u00E9"},
      {std::string("\xFF\xFE{\0}\0", 6), Encoding::Utf8, "{}"},
      {std::string("\xFE\xFF\0{\0}", 6), Encoding::Windows1252, "{}"},
      {std::string("\xFF\xFE"
                   "A\0",
                   4),
       Encoding::Replacement, "A"},
      {"\xEF\xBB\xBF", Encoding::Utf16Le, ""},
      // Only at the very start, and only once.
      {"x\xEF\xBB\xBF", Encoding::Utf8, "x\uFEFF"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", Encoding::Utf8, "\uFEFF"},
      {"\xEF\xBB", Encoding::Windows1252, "\u00EF\u00BB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    EXPECT_EQ(decode_text(c.bytes, c.label), c.text);
  }
}

// The single-byte tables agree with ICU's converters except where the WHATWG indexes differ
// on purpose.
TEST(DecodeText, SingleByteTablesAgreeWithIcu) {
  struct Table {
    Encoding encoding;
    const char* icu_name;
    std::vector<int> differs;  // bytes where the standard's index is not ICU's
  } tables[] = {
      {Encoding::Ibm866, "ibm-866", {}},
      {Encoding::Iso8859_2, "ISO-8859-2", {}},
      {Encoding::Iso8859_3, "ISO-8859-3", {}},
      {Encoding::Iso8859_4, "ISO-8859-4", {}},
      {Encoding::Iso8859_5, "ISO-8859-5", {}},
      {Encoding::Iso8859_6, "ISO-8859-6", {}},
      {Encoding::Iso8859_7, "ISO-8859-7", {}},
      {Encoding::Iso8859_8, "ISO-8859-8", {}},
      {Encoding::Iso8859_10, "ISO-8859-10", {}},
      {Encoding::Iso8859_13, "ISO-8859-13", {}},
      {Encoding::Iso8859_14, "ISO-8859-14", {}},
      {Encoding::Iso8859_15, "ISO-8859-15", {}},
      {Encoding::Koi8R, "KOI8-R", {}},
      {Encoding::Koi8U, "KOI8-U", {0xAE, 0xBE}},
      {Encoding::Macintosh, "macintosh", {}},
      {Encoding::Windows874, "windows-874", {0xDB, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD, 0xFE, 0xFF}},
      {Encoding::Windows1250, "windows-1250", {}},
      {Encoding::Windows1251, "windows-1251", {}},
      {Encoding::Windows1252, "windows-1252", {}},
      {Encoding::Windows1253, "windows-1253", {0xAA}},
      {Encoding::Windows1254, "windows-1254", {}},
      {Encoding::Windows1255, "windows-1255", {0xCA}},
      {Encoding::Windows1256, "windows-1256", {}},
      {Encoding::Windows1257, "windows-1257", {}},
      {Encoding::Windows1258, "windows-1258", {}},
      {Encoding::XMacCyrillic, "x-mac-cyrillic", {}},
  };
  for (const auto& table : tables) {
    SCOPED_TRACE(table.icu_name);
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(table.icu_name, &error),
                                                                 ucnv_close);
    ASSERT_TRUE(U_SUCCESS(error));
    int differences = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      char input = static_cast<char>(byte);
      UChar unit[4];
      error = U_ZERO_ERROR;
      int32_t length = ucnv_toUChars(converter.get(), unit, 4, &input, 1, &error);
      std::string expected;
      if (U_SUCCESS(error) && length == 1 && unit[0] != 0x1A) {
        char32_t cp = unit[0];
        if (cp < 0x800) {
          expected += static_cast<char>(0xC0 | (cp >> 6));
          expected += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          expected += static_cast<char>(0xE0 | (cp >> 12));
          expected += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          expected += static_cast<char>(0x80 | (cp & 0x3F));
        }
      } else {
        expected = "\uFFFD";
      }
      if (decode_text(std::string(1, input), table.encoding) != expected) {
        ++differences;
        EXPECT_NE(std::find(table.differs.begin(), table.differs.end(), byte), table.differs.end())
            << "byte " << byte;
      }
    }
    EXPECT_EQ(differences, static_cast<int>(table.differs.size()));
  }
}

}  // namespace
}  // namespace larkspire::client
