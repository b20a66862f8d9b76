// Smoke test of the Windows libraries' prefix (scripts/windows-libs --check): one static program
// linking all of them, run under Wine. Known answers come from the RFCs named, or from Debian's
// Linux libargon2 for the same inputs.
#include <argon2.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uidna.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string to_hex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string to_hex(const Bytes& bytes) { return to_hex(bytes.data(), bytes.size()); }

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class Sodium : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(Sodium, XChaCha20Poly1305RoundTripAndTamperedCiphertextRefused) {
  // Key and nonce sizes come from libsodium's constants, so the buffers always match what the
  // XChaCha20-Poly1305 calls read.
  Bytes key(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
  Bytes nonce(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  randombytes_buf(nonce.data(), nonce.size());
  const Bytes message = text("vault item"), ad = text("header");

  // The sealed output is the message followed by the authentication tag, so its size is the
  // message size plus ABYTES; the null argument is the unused secret nonce.
  Bytes sealed(message.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long sealed_size = 0;
  ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &sealed_size, message.data(),
                                                       message.size(), ad.data(), ad.size(),
                                                       nullptr, nonce.data(), key.data()),
            0);
  // The reported length must fill the buffer exactly, which shows that the tag was appended and
  // nothing more.
  ASSERT_EQ(sealed_size, sealed.size());

  Bytes opened(message.size());
  unsigned long long opened_size = 0;
  ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), &opened_size, nullptr,
                                                       sealed.data(), sealed.size(), ad.data(),
                                                       ad.size(), nonce.data(), key.data()),
            0);
  EXPECT_EQ(opened, message);

  // Flipping a single bit of the ciphertext must make authentication fail, so decrypt has to
  // return nonzero instead of opening the altered text.
  sealed[0] ^= 1;
  EXPECT_NE(crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), &opened_size, nullptr,
                                                       sealed.data(), sealed.size(), ad.data(),
                                                       ad.size(), nonce.data(), key.data()),
            0);
}

TEST_F(Sodium, X25519MatchesRfc7748AndRefusesALowOrderPoint) {
  const Bytes alice = from_hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const Bytes bob_public =
      from_hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  Bytes out(crypto_scalarmult_BYTES);

  // The base-point product gives Alice's public key, and the product with Bob's public key gives
  // the shared secret; both are compared with the RFC 7748 answers.
  ASSERT_EQ(crypto_scalarmult_base(out.data(), alice.data()), 0);
  EXPECT_EQ(to_hex(out), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  ASSERT_EQ(crypto_scalarmult(out.data(), alice.data(), bob_public.data()), 0);
  EXPECT_EQ(to_hex(out), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

  // An all-zero point has low order and would give an all-zero shared secret, which
  // crypto_scalarmult refuses with a nonzero return.
  const Bytes zero_point(crypto_scalarmult_BYTES, 0);
  EXPECT_NE(crypto_scalarmult(out.data(), alice.data(), zero_point.data()), 0);
}

// Four lanes computed on the calling thread, as the program derives keys; libsodium is linked
// into the same program (its own Argon2 core must not clash).
TEST(Argon2, Argon2idWithFourLanesGivesTheReferenceTags) {
  struct Case {
    const char* name;
    Bytes password, salt, secret, ad;
    std::uint32_t memory_kib;
    const char* tag;
  };
  // The second case asks for 64 * 1024 KiB, that is 64 MiB, with no secret and no associated data,
  // and the empty braces leave both vectors empty.
  const Case cases[] = {
      {"RFC 9106 5.3", Bytes(32, 1), Bytes(16, 2), Bytes(8, 3), Bytes(12, 4), 32,
       "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659"},
      {"64 MiB, Linux libargon2", text("correct horse battery staple"),
       text("larkspire salt 32 bytes long...."), {}, {}, 64 * 1024,
       "b28ec07c55e2fb63f9f8cc4cd8cc3793bc36c904ffe1c363fc64c638821cc2fb"},
  };
  // This is a plain TEST outside the Sodium fixture, so it initialises libsodium itself and still
  // works when it runs alone.
  ASSERT_GE(sodium_init(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These are copies because argon2_context takes non-const byte pointers, and the cases are
    // const.
    Bytes password = c.password, salt = c.salt, secret = c.secret, ad = c.ad;
    Bytes tag(32);
    argon2_context context{};
    context.out = tag.data();
    context.outlen = static_cast<std::uint32_t>(tag.size());
    context.pwd = password.data();
    context.pwdlen = static_cast<std::uint32_t>(password.size());
    context.salt = salt.data();
    context.saltlen = static_cast<std::uint32_t>(salt.size());
    // An empty vector is passed as a null pointer with length zero rather than as the data pointer
    // of an empty vector.
    context.secret = secret.empty() ? nullptr : secret.data();
    context.secretlen = static_cast<std::uint32_t>(secret.size());
    context.ad = ad.empty() ? nullptr : ad.data();
    context.adlen = static_cast<std::uint32_t>(ad.size());
    // Three passes over four lanes, with threads set to 1, so all four lanes are computed on the
    // calling thread.
    context.t_cost = 3;
    context.m_cost = c.memory_kib;
    context.lanes = 4;
    context.threads = 1;
    context.version = ARGON2_VERSION_13;
    context.flags = ARGON2_DEFAULT_FLAGS;
    // argon2_ctx writes the 32-byte tag into tag, and the tag is compared in lowercase hex.
    ASSERT_EQ(argon2_ctx(&context, Argon2_id), ARGON2_OK);
    EXPECT_EQ(to_hex(tag), c.tag);
  }
  // Checks that argon2_error_message resolves to libargon2's message table in this combined
  // program.
  EXPECT_STREQ(argon2_error_message(ARGON2_MEMORY_ALLOCATION_ERROR), "Memory allocation error");
}

// Computes an HMAC through OpenSSL's EVP_MAC interface and returns "failed" on any failing step,
// so a test shows a plain mismatch instead of crashing.
std::string hmac_sha256(const Bytes& key, const Bytes& data) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  // A writable array is needed because OSSL_PARAM_construct_utf8_string takes a non-const char
  // pointer; the length 0 makes OpenSSL measure the string.
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
  unsigned char out[32];
  std::size_t size = 0;
  // The && chain stops at the first step that fails, and size receives the true MAC length, which
  // is 32 for SHA-256.
  const bool ok = ctx && EVP_MAC_init(ctx, key.data(), key.size(), params) &&
                  EVP_MAC_update(ctx, data.data(), data.size()) &&
                  EVP_MAC_final(ctx, out, &size, sizeof out);
  // OpenSSL's free functions accept null, so this cleanup also runs when the fetch or the context
  // creation failed.
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return ok ? to_hex(out, size) : "failed";
}

TEST(Libcrypto, HmacSha256MatchesRfc4231) {
  EXPECT_EQ(hmac_sha256(Bytes(20, 0x0b), text("Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hmac_sha256(text("Jefe"), text("what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // This 131-byte key is longer than SHA-256's 64-byte block, so HMAC must hash the key first,
  // which the other two cases never exercise.
  EXPECT_EQ(hmac_sha256(Bytes(131, 0xaa),
                        text("Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// The salt and info parameters are added only when they are non-empty, so the second RFC case
// really runs without them.
std::string hkdf_sha256(Bytes ikm, Bytes salt, Bytes info, std::size_t length) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  char digest[] = "SHA256";
  std::vector<OSSL_PARAM> params = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), ikm.size())};
  if (!salt.empty())
    params.push_back(
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()));
  if (!info.empty())
    params.push_back(
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()));
  // OpenSSL reads the parameter array up to this terminator, so it must come last, after the
  // optional entries.
  params.push_back(OSSL_PARAM_construct_end());
  Bytes out(length);
  // The derived length is whatever the caller asks for; 42 bytes give the 84 hex digits of the
  // expected answers.
  const bool ok = ctx && EVP_KDF_derive(ctx, out.data(), out.size(), params.data()) > 0;
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  return ok ? to_hex(out) : "failed";
}

TEST(Libcrypto, HkdfSha256MatchesRfc5869) {
  EXPECT_EQ(hkdf_sha256(Bytes(22, 0x0b), from_hex("000102030405060708090a0b0c"),
                        from_hex("f0f1f2f3f4f5f6f7f8f9"), 42),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  // With no salt, HKDF uses a zero-filled salt as long as the hash output, as RFC 5869 defines.
  EXPECT_EQ(hkdf_sha256(Bytes(22, 0x0b), {}, {}, 42),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

// OpenSSL's mingw default is C:\usr\local\ssl, a folder any user may create and fill with a
// configuration that loads code.
TEST(Libcrypto, ConfigurationAndModulesAreLookedForWhereOnlyAdministratorsWrite) {
  EXPECT_STREQ(OpenSSL_version(OPENSSL_DIR), "OPENSSLDIR: \"C:/Program Files/Common Files/SSL\"");
  EXPECT_STREQ(OPENSSL_info(OPENSSL_INFO_MODULES_DIR), "C:/Program Files/OpenSSL/lib/ossl-modules");
}

TEST(Sqlite, FileDatabaseInsertAndSelect) {
  // The file name is fixed and removed first, because CREATE TABLE would fail on a database left
  // over from an earlier run.
  const auto path = std::filesystem::temp_directory_path() / "larkspire-smoke.sqlite3";
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO items(name) VALUES (?)", -1, &insert, nullptr),
            SQLITE_OK);
  // A non-ASCII UTF-8 name checks that text is stored and returned byte for byte.
  const std::string name = "Bücher Σας";
  // SQLITE_TRANSIENT makes SQLite copy the text before this call returns.
  sqlite3_bind_text(insert, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(db);

  // Reopening read-only in a new connection proves that the row reached the file.
  ASSERT_EQ(sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, name FROM items", -1, &select, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  // The first row inserted into an INTEGER PRIMARY KEY table gets id 1.
  EXPECT_EQ(sqlite3_column_int(select, 0), 1);
  EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)), name);
  EXPECT_EQ(sqlite3_step(select), SQLITE_DONE);
  sqlite3_finalize(select);
  sqlite3_close(db);
  std::filesystem::remove(path);
}

// Lower-cases in the root locale; the buffer has three times the input length because lower-casing
// can lengthen text, as İ becoming i plus a combining dot.
std::u16string lower_root(const std::u16string& in) {
  std::u16string out(in.size() * 3, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t size = u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(),
                                    static_cast<int32_t>(in.size()), "", &status);
  if (U_FAILURE(status)) return u"failed";
  out.resize(size);
  return out;
}

// The buffer has twice the byte count; windows-1252 gives one UTF-16 unit per byte, so it never
// fills.
std::u16string from_windows_1252(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-1252", &status);
  std::u16string out(bytes.size() * 2, u'\0');
  const int32_t size = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                     bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return u"failed";
  out.resize(size);
  return out;
}

TEST(Icu, WhiteSpaceLowerCasingWithFinalSigmaAndIdna) {
  // u_isUWhiteSpace tests the Unicode White_Space property, which zero width space and the byte
  // order mark lack.
  for (UChar32 c : {0x20, 0x09, 0xA0, 0x2028, 0x3000}) EXPECT_TRUE(u_isUWhiteSpace(c)) << c;
  for (UChar32 c : {0x41, 0x200B, 0xFEFF}) EXPECT_FALSE(u_isUWhiteSpace(c)) << c;

  // Only the final capital sigma becomes the final form ς; the others become σ.
  EXPECT_EQ(lower_root(u"ΣΑΣ"), u"σας");
  EXPECT_EQ(lower_root(u"İSTANBUL"), u"i\u0307stanbul");

  UErrorCode status = U_ZERO_ERROR;
  // Nontransitional processing keeps ß and encodes it, where transitional processing would map it
  // to "ss".
  UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  char ascii[64];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  // A length of -1 means the input is null-terminated; the result may lack a terminator, so the
  // string is built from size.
  const int32_t size = uidna_nameToASCII_UTF8(idna, "Bücher.Straße.example", -1, ascii,
                                              sizeof ascii, &info, &status);
  uidna_close(idna);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  EXPECT_EQ(info.errors, 0u);
  EXPECT_EQ(std::string(ascii, size), "xn--bcher-kva.xn--strae-oqa.example");
}

TEST(Icu, Windows1252ConverterGivesUtf16) {
  // The literal is split so that the hex escape \x9F cannot absorb the a as another digit; 0x80 to
  // 0x9F is where windows-1252 differs from Latin-1.
  EXPECT_EQ(from_windows_1252("\x80\xC0\x9F" "a"), u"\u20AC\u00C0\u0178a");
}

// The check plants a converter of the same name in a folder and names it in ICU_DATA: the
// linked data must be what is used, never files found on disk.
TEST(Icu, DataFilesOnDiskAreNeverRead) {
  // Skipped unless ICU_DATA is set, since without it no folder has been planted.
  if (!std::getenv("ICU_DATA")) GTEST_SKIP() << "ICU_DATA names no planted folder";
  // The expected answer is what the linked data gives, so a converter read from the planted folder
  // would make this fail.
  EXPECT_EQ(from_windows_1252("\xC0"), u"\u00C0");
}

TEST(Curl, VersionInfoShowsSchannelAndNoCompression) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos)
      << info->ssl_version;
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);
  // A null libz_version means curl was built without zlib.
  EXPECT_EQ(info->libz_version, nullptr);
  bool https = false;
  // The protocols list ends with a null pointer.
  for (const char* const* p = info->protocols; *p; ++p) https = https || std::string(*p) == "https";
  EXPECT_TRUE(https);
}

}  // namespace
