/*
 * Tests seal and open_sealed. A blob is one version byte, a 24-byte nonce drawn from the random
 * source, and the AEAD output of the plaintext with its tag, with the associated data bound in.
 * Opening checks the length, then the version, then the tag. Any change to nonce, ciphertext, tag,
 * key or associated data gives a decrypt error.
 */
#include <gtest/gtest.h>

#include "crypto_test_support.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

const Key32 kKey = key_from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

TEST(SealedBlob, LayoutIsVersionNonceAndAeadOutput) {
  const Bytes ad = bytes_of("context");
  // Sizes 0 and 1 cover the edges. expected_blob rebuilds the bytes from the recorded nonce, so
  // the layout is checked byte for byte.
  for (std::size_t size : {0, 1, 32, 1000}) {
    SCOPED_TRACE(size);
    const Bytes plaintext(size, 0xa7);
    RecordingRandom random;
    SealedBlob blob = seal(kKey, plaintext, ad);
    ASSERT_EQ(random.draws().size(), 1u);
    const Bytes& nonce = random.draws()[0];
    ASSERT_EQ(nonce.size(), 24u);
    EXPECT_EQ(blob.size(), size + kSealedBlobOverhead);
    EXPECT_EQ(to_hex(blob), to_hex(expected_blob(kKey.bytes(), nonce, plaintext, ad)));
  }
}

TEST(SealedBlob, OpensWhatItSealedWithFreshNonces) {
  const Bytes plaintext = bytes_of("attack at dawn");
  const Bytes ad = bytes_of("ad");
  SealedBlob first = seal(kKey, plaintext, ad);
  SealedBlob second = seal(kKey, plaintext, ad);
  // Equal inputs give different blobs only because each seal draws a new nonce.
  EXPECT_NE(first, second);
  for (const SealedBlob& blob : {first, second}) {
    auto opened = open_sealed(kKey, blob, ad);
    ASSERT_TRUE(opened);
    EXPECT_EQ(to_bytes(*opened), plaintext);
  }
}

TEST(SealedBlob, SmallestBlobOpensToNothing) {
  SealedBlob blob = seal(kKey, {}, {});
  // 41 = 1 version byte + 24 nonce bytes + 16 tag bytes, the fixed overhead with nothing inside.
  ASSERT_EQ(blob.size(), 41u);
  auto opened = open_sealed(kKey, blob, {});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST(SealedBlob, MalformedBlobs) {
  const SealedBlob good = seal(kKey, bytes_of("x"), {});
  Bytes version_two = good;
  version_two[0] = 2;
  Bytes version_zero = good;
  version_zero[0] = 0;
  // 40 bytes is one short of the 41-byte minimum, so the length error wins even with a bad version
  // byte.
  Bytes short_bad_version(good.begin(), good.begin() + 40);
  short_bad_version[0] = 2;
  const std::pair<Bytes, const char*> cases[] = {
      {{}, "sealed blob too short"},
      {Bytes(good.begin(), good.begin() + 40), "sealed blob too short"},
      {short_bad_version, "sealed blob too short"},  // length first, whatever byte 0 holds
      {version_two, "unknown sealed blob version"},
      {version_zero, "unknown sealed blob version"},
  };
  for (const auto& [blob, text] : cases) {
    SCOPED_TRACE(::testing::Message() << blob.size() << " bytes: " << text);
    auto opened = open_sealed(kKey, blob, {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), CoreError::malformed(text));
    EXPECT_EQ(core_error_text(opened.error()), std::string("malformed data: ") + text);
  }
}

TEST(SealedBlob, AnyChangeFailsDecryption) {
  const Bytes ad = bytes_of("vault");
  const SealedBlob good = seal(kKey, bytes_of("secret"), ad);
  // Every bit after the version byte: nonce, ciphertext and tag.
  for (std::size_t bit = 8; bit < good.size() * 8; ++bit) {
    SCOPED_TRACE(bit);
    Bytes changed = good;
    // Bit n flips bit n%8 of byte n/8; for example, bit 13 flips bit 5 of byte 1, the first nonce
    // byte.
    changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    auto opened = open_sealed(kKey, changed, ad);
    ASSERT_FALSE(opened);
    ASSERT_EQ(opened.error(), CoreError::decrypt());
  }
  Key32 other_key = kKey;
  // Flipping the lowest bit of the last key byte is enough to make a different key.
  other_key.data()[31] ^= 1;
  // Associated data must match byte for byte: a changed case, an empty value and one extra byte
  // all fail.
  const std::pair<const Key32*, Bytes> wrong[] = {
      {&other_key, ad}, {&kKey, bytes_of("vaulT")}, {&kKey, {}}, {&kKey, bytes_of("vault!")}};
  for (const auto& [key, associated] : wrong) {
    SCOPED_TRACE(to_hex(associated));
    auto opened = open_sealed(*key, good, associated);
    ASSERT_FALSE(opened);
    EXPECT_EQ(core_error_text(opened.error()), "decryption failed");
  }
  // A blob cut short but still long enough is a failed tag, too.
  auto cut = open_sealed(kKey, std::span(good).first(good.size() - 1), ad);
  // "secret" seals to 6 + 41 = 47 bytes, so the 46-byte cut passes the length check and fails only
  // on the tag.
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), CoreError::decrypt());
}

}  // namespace
}  // namespace larkspire::core
