// Published test vectors for the primitives, reached through the core's own seams.

#include <gtest/gtest.h>

#include "argon2_fill/argon2_fill.h"
#include "argon2id.hpp"
#include "crypto_test_support.hpp"
#include "hkdf.hpp"
#include "x25519.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

// Each build of the block filling that this CPU runs, made the one in use for the scope.
class ForcedFill {
 public:
  // Nonzero from larkspire_argon2_fill_force means the build at index is now the one in use;
  // builds this CPU cannot run leave forced_ false.
  explicit ForcedFill(std::size_t index) { forced_ = larkspire_argon2_fill_force(index) != 0; }
  // Passes the count, one past the last index, when the scope ends; the in-use test below expects
  // the fastest runnable build when nothing is forced.
  ~ForcedFill() { larkspire_argon2_fill_force(larkspire_argon2_fill_count()); }
  bool forced() const { return forced_; }

 private:
  bool forced_;
};

// Runs check once under each build the CPU supports and skips the others, first confirming that
// the forced build is the one reported in use. ran counts the builds actually exercised, and at
// least one must be, so a CPU that runs none fails instead of passing without checks.
template <typename F>
void for_each_fill(F&& check) {
  std::size_t ran = 0;
  for (std::size_t index = 0; index < larkspire_argon2_fill_count(); ++index) {
    SCOPED_TRACE(larkspire_argon2_fill_name(index));
    ForcedFill fill(index);
    EXPECT_EQ(fill.forced(), larkspire_argon2_fill_runs_here(index) != 0);
    if (!fill.forced()) continue;
    ASSERT_EQ(larkspire_argon2_fill_in_use(), index);
    check();
    ++ran;
  }
  // The last build runs on every CPU.
  EXPECT_TRUE(larkspire_argon2_fill_runs_here(larkspire_argon2_fill_count() - 1));
  EXPECT_GE(ran, 1u);
}

// Without a forced build, the fastest one this CPU runs is in use.
TEST(CryptoVectors, Argon2FillInUseIsTheFastestThatRuns) {
  // Builds are ordered fastest first, so the first index this CPU runs is the fastest; the loop
  // always stops, because the last build runs everywhere.
  std::size_t fastest = 0;
  while (!larkspire_argon2_fill_runs_here(fastest)) ++fastest;
  EXPECT_EQ(larkspire_argon2_fill_in_use(), fastest);
  // The index equal to the count is out of range and must report that it does not run.
  EXPECT_FALSE(larkspire_argon2_fill_runs_here(larkspire_argon2_fill_count()));
}

// Reference Argon2id vectors (version 0x13, 32-byte tag, no secret, no associated data), with
// every build of the block filling.
TEST(CryptoVectors, Argon2id) {
  struct Case {
    std::uint32_t t_cost, m_cost_kib, p_cost;
    const char* password;
    const char* salt;
    const char* tag;
  };
  // Memory is in KiB, so 1u << 16 is 64 MiB and 1u << 8 is 256 KiB. Each row varies one input from
  // an earlier row, including one two-lane case.
  const Case cases[] = {
      {2, 1u << 16, 1, "password", "somesalt",
       "09316115d5cf24ed5a15a31a3ba326e5cf32edc24702987c02b6566f61913cf7"},
      {2, 1u << 8, 1, "password", "somesalt",
       "9dfeb910e80bad0311fee20f9c0e2b12c17987b4cac90c2ef54d5b3021c68bfe"},
      {2, 1u << 8, 2, "password", "somesalt",
       "6d093c501fd5999645e0ea3bf620d7b8be7fd2db59c20d9fff9539da2bf57037"},
      {1, 1u << 16, 1, "password", "somesalt",
       "f6a5adc1ba723dddef9b5ac1d464e180fcd9dffc9d1cbf76cca2fed795d9ca98"},
      {2, 1u << 16, 1, "differentpassword", "somesalt",
       "0b84d652cf6b0c4beaef0dfe278ba6a80df6696281d7e0d2891b817d8c458fde"},
      {2, 1u << 16, 1, "password", "diffsalt",
       "bdf32b05ccc42eb15d58fd19b1f856b113da1e9a5874fdcc544308565aa8141c"},
  };
  for_each_fill([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "t=" << c.t_cost << " m=" << c.m_cost_kib
                                        << " p=" << c.p_cost << " " << c.password << "/"
                                        << c.salt);
      // KdfParams takes memory, then passes, then lanes, then the salt, which is not the Case
      // field order.
      KdfParams params{c.m_cost_kib, c.t_cost, c.p_cost, bytes_of(c.salt)};
      auto tag = detail::argon2id(c.password, params);
      ASSERT_TRUE(tag) << core_error_text(tag.error());
      EXPECT_EQ(to_hex(tag->bytes()), c.tag);
    }
  });
}

// One lane against libsodium's own Argon2id, an implementation apart from the reference code,
// at memory sizes that are not powers of two and over several passes.
TEST(CryptoVectors, Argon2idOneLaneMatchesLibsodium) {
  // libsodium must be initialised before crypto_pwhash_argon2id; a negative return means it could
  // not be.
  ASSERT_GE(sodium_init(), 0);
  const Bytes salt = from_hex("000102030405060708090a0b0c0d0e0f");
  struct Case {
    std::uint32_t t_cost, m_cost_kib;
  };
  // Each case pairs a pass count with a memory size in KiB, giving one cheap run and two with
  // several passes.
  const Case cases[] = {{1, 8}, {3, 1000}, {4, 4099}};
  for_each_fill([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "t=" << c.t_cost << " m=" << c.m_cost_kib);
      // The password includes the memory size, so each case hashes a different input.
      const std::string password = "pass " + std::to_string(c.m_cost_kib);
      std::uint8_t expected[32];
      // libsodium takes memory in bytes, so the KiB count is widened to size_t before multiplying
      // by 1024. crypto_pwhash_argon2id reads a fixed 16-byte salt, which is why the salt above
      // has exactly 16 bytes.
      ASSERT_EQ(crypto_pwhash_argon2id(expected, sizeof expected, password.data(), password.size(),
                                       salt.data(), c.t_cost, std::size_t{c.m_cost_kib} * 1024,
                                       crypto_pwhash_argon2id_ALG_ARGON2ID13),
                0);
      auto tag = detail::argon2id(password, KdfParams{c.m_cost_kib, c.t_cost, 1, salt});
      ASSERT_TRUE(tag) << core_error_text(tag.error());
      EXPECT_EQ(to_hex(tag->bytes()), to_hex(expected));
    }
  });
}

// draft-irtf-cfrg-xchacha, A.3.1: sealed with the draft's nonce, the blob is the version byte,
// the nonce, then the draft's ciphertext and tag.
TEST(CryptoVectors, XChaCha20Poly1305) {
  const Key32 key =
      key_from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const Bytes nonce = from_hex("404142434445464748494a4b4c4d4e4f5051525354555657");
  const Bytes aad = from_hex("50515253c0c1c2c3c4c5c6c7");
  const Bytes plaintext = bytes_of(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.");
  const std::string ciphertext =
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb"
      "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452"
      "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
      "21f9664c97637da9768812f615c68b13b52e";
  const std::string tag = "c0875924c1c7987947deafd8780acf49";

  // Every random draw must be nonce-sized and receives the vector's nonce, which makes seal
  // deterministic enough to compare byte for byte.
  ScopedRandomSource fixed([&](std::span<std::uint8_t> out) {
    ASSERT_EQ(out.size(), nonce.size());
    std::copy(nonce.begin(), nonce.end(), out.begin());
  });
  SealedBlob blob = seal(key, plaintext, aad);
  // The hex concatenation pins the layout exactly: any other header or tag position changes the
  // string.
  EXPECT_EQ(to_hex(blob), "01" + to_hex(nonce) + ciphertext + tag);

  // Opening with the same key and associated data must give back exactly the plaintext.
  auto opened = open_sealed(key, blob, aad);
  ASSERT_TRUE(opened);
  EXPECT_EQ(to_bytes(*opened), plaintext);
}

// RFC 5869, test cases 1 to 3 (HMAC-SHA-256).
TEST(CryptoVectors, Hkdf) {
  struct Case {
    const char *ikm, *salt, *info, *prk, *okm;
  };
  const Case cases[] = {
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c",
       "f0f1f2f3f4f5f6f7f8f9", "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
       "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
       "404142434445464748494a4b4c4d4e4f",
       "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"
       "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"
       "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
       "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecf"
       "d0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeef"
       "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
       "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
       "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
       "cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "",
       "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prk);
    // from_hex returns an empty vector for the empty salt and info of the third case.
    const Bytes ikm = from_hex(c.ikm), salt = from_hex(c.salt), info = from_hex(c.info);
    Key32 prk;
    ASSERT_TRUE(detail::hkdf_extract(salt, ikm, prk));
    EXPECT_EQ(to_hex(prk.bytes()), c.prk);

    // The output length is half the expected hex's character count, so the 84 hex characters of
    // the first case ask hkdf_expand for 42 bytes.
    Bytes okm(std::string_view(c.okm).size() / 2);
    ASSERT_TRUE(detail::hkdf_expand(prk, info, okm));
    EXPECT_EQ(to_hex(okm), c.okm);

    Bytes whole(okm.size());
    // The one-call hkdf must give the same bytes as extract followed by expand.
    ASSERT_TRUE(detail::hkdf(salt, ikm, info, whole));
    EXPECT_EQ(whole, okm);
  }
  // No salt is the same as 32 zero bytes (test case 3 again).
  Key32 prk;
  // cases[2] is the third case, whose salt is empty.
  ASSERT_TRUE(detail::hkdf_extract(Bytes(32, 0), from_hex(cases[2].ikm), prk));
  EXPECT_EQ(to_hex(prk.bytes()), cases[2].prk);
}

// RFC 7748, sections 5.2 and 6.1.
TEST(CryptoVectors, X25519) {
  struct Case {
    const char *scalar, *u, *result;
  };
  const Case cases[] = {
      {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
       "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
       "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
      // Alice's private key with Bob's public key, and the reverse.
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scalar);
    Key32 shared;
    // x25519_shared takes the scalar first and the u-coordinate second, and reports failure
    // through its return value.
    ASSERT_TRUE(detail::x25519_shared(key_from_hex(c.scalar), key_from_hex(c.u), shared));
    EXPECT_EQ(to_hex(shared.bytes()), c.result);
  }
  // The public key of the third row's scalar must equal the fourth row's u, and the reverse, tying
  // key generation to the shared-secret rows above.
  EXPECT_EQ(to_hex(detail::x25519_public_key(key_from_hex(cases[2].scalar)).bytes()),
            "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(to_hex(detail::x25519_public_key(key_from_hex(cases[3].scalar)).bytes()),
            "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
}

}  // namespace
}  // namespace larkspire::core
