/*
 * Tests wrapping a 32-byte vault key to an X25519 public key. wrap_key draws an ephemeral private
 * key and a nonce, then derives a wrap key with hkdf32 over the shared secret, salted with both
 * public keys. Its output is the ephemeral public key followed by a sealed blob of the vault key.
 * The layout test rebuilds that output by hand from the recorded randomness. The other tests check
 * that only the recipient can unwrap, that both sides derive one key, that low-order points are
 * refused, and the order in which unwrap_key reports bad input.
 */
#include <gtest/gtest.h>

#include "crypto_test_support.hpp"
#include "x25519.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

const Bytes kWrapLabel = bytes_of(WRAP_LABEL);

// Builds a fixed key pair from a seed: byte 0 is the seed and byte i is i*seed cut to eight bits.
// For example, seed 9 gives byte 30 = 270 mod 256 = 14. The public key is computed from that
// private key.
UnlockedKeys member(std::uint8_t seed) {
  UnlockedKeys keys;
  keys.private_key.bytes()[0] = seed;
  for (std::size_t i = 1; i < 32; ++i)
    keys.private_key.bytes()[i] = static_cast<std::uint8_t>(i * seed);
  keys.public_key = detail::x25519_public_key(keys.private_key);
  return keys;
}

const Key32 kWrappingVaultKey =
    key_from_hex("f0e1d2c3b4a5968778695a4b3c2d1e0ff0e1d2c3b4a5968778695a4b3c2d1e0f");

// Low-order points: u = 0 and u = 1.
const char* const kLowOrder[] = {
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0100000000000000000000000000000000000000000000000000000000000000",
};

TEST(KeyWrap, LayoutWithFixedRandomness) {
  const UnlockedKeys recipient = member(3);
  // RecordingRandom captures each draw wrap_key makes, so the expected bytes can be recomputed
  // from the same randomness.
  RecordingRandom random;
  auto wrapped = wrap_key(recipient.public_key, kWrappingVaultKey);
  ASSERT_TRUE(wrapped);
  ASSERT_EQ(random.draws().size(), 2u);  // the ephemeral private key, then the nonce
  const Bytes& ephemeral = random.draws()[0];
  const Bytes& nonce = random.draws()[1];

  Bytes ephemeral_public(32), shared(32);
  ASSERT_EQ(crypto_scalarmult_base(ephemeral_public.data(), ephemeral.data()), 0);
  // Recomputes the shared secret from the sender's side, using the recorded ephemeral scalar and
  // the recipient's public key.
  ASSERT_EQ(crypto_scalarmult(shared.data(), ephemeral.data(), recipient.public_key.data()), 0);
  const Bytes wrap =
      hkdf32(concat(ephemeral_public, recipient.public_key.bytes()), shared, WRAP_LABEL);

  // 105 = 32 ephemeral public bytes + 41 bytes of sealed-blob overhead + the 32-byte key.
  ASSERT_EQ(wrapped->size(), kWrappedKeySize);
  EXPECT_EQ(kWrappedKeySize, 105u);
  EXPECT_EQ(
      to_hex(*wrapped),
      to_hex(concat(ephemeral_public,
                    expected_blob(wrap, nonce, kWrappingVaultKey.bytes(), kWrapLabel))));
}

TEST(KeyWrap, RecipientUnwrapsOthersCannot) {
  const UnlockedKeys alice = member(3), bob = member(5);
  auto wrapped = wrap_key(alice.public_key, kWrappingVaultKey);
  ASSERT_TRUE(wrapped);
  auto unwrapped = unwrap_key(alice, *wrapped);
  ASSERT_TRUE(unwrapped);
  EXPECT_EQ(*unwrapped, kWrappingVaultKey);

  // Bob's key pair yields a different shared secret, so the tag check fails and the error is a
  // plain decrypt failure, not a malformed one.
  auto refused = unwrap_key(bob, *wrapped);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CoreError::decrypt());
}

TEST(KeyWrap, SenderAndRecipientDeriveTheSameWrapKey) {
  const UnlockedKeys ephemeral = member(7), recipient = member(9);
  // Each side pairs its own private key with the other's public key. The last two arguments are
  // the salt's public keys, always given ephemeral first, then recipient.
  auto sender = derive_wrap_key(ephemeral.private_key, recipient.public_key, ephemeral.public_key,
                                recipient.public_key);
  auto receiver = derive_wrap_key(recipient.private_key, ephemeral.public_key, ephemeral.public_key,
                                  recipient.public_key);
  ASSERT_TRUE(sender);
  ASSERT_TRUE(receiver);
  EXPECT_EQ(*sender, *receiver);
  // The salt binds both public keys.
  auto swapped = derive_wrap_key(recipient.private_key, ephemeral.public_key, recipient.public_key,
                                 ephemeral.public_key);
  ASSERT_TRUE(swapped);
  EXPECT_FALSE(*swapped == *sender);
}

TEST(KeyWrap, LowOrderRecipientIsRefused) {
  for (const char* point : kLowOrder) {
    SCOPED_TRACE(point);
    auto wrapped = wrap_key(key_from_hex(point), kWrappingVaultKey);
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error(), CoreError::malformed("low-order public key"));
  }
}

TEST(KeyWrap, MalformedWrappedKeysInOrder) {
  const UnlockedKeys own = member(3);
  const WrappedKey good = *wrap_key(own.public_key, kWrappingVaultKey);
  // The first 32 bytes are the ephemeral public key. Pairing it with the recipient's private key
  // rebuilds the wrap key, which the cases below then seal with directly.
  const Bytes ephemeral_public(good.begin(), good.begin() + 32);
  const Key32 wrap = *derive_wrap_key(own.private_key, *Key32::from_bytes(ephemeral_public),
                                      *Key32::from_bytes(ephemeral_public), own.public_key);
  auto with_sealed = [&](const Bytes& sealed) { return concat(ephemeral_public, sealed); };
  // The u = 0 prefix is refused as low-order even at 32 and 72 bytes, where genuine bytes give
  // "sealed blob too short". So the low-order check runs before the sealed blob's length is
  // checked.
  auto low_order_prefixed = [&](std::size_t size) {
    Bytes bytes = from_hex(kLowOrder[0]);
    bytes.resize(size, 0x01);
    return bytes;
  };
  Bytes bad_version = good;
  // Byte 32 is the sealed blob's version byte, right after the ephemeral key.
  bad_version[32] = 2;
  Bytes tampered = good;
  // The nonce takes bytes 33 to 56, so byte 60 lies in the encrypted key and only the tag check
  // can catch the change.
  tampered[60] ^= 0x10;

  // The checks run in this order: total length under 32, then low-order key, then sealed blob
  // under 41 bytes (72 is 32 + 40), then version, then tag. After those comes the opened length,
  // which must be exactly 32. A blob sealed under another label fails the tag.
  const std::pair<Bytes, CoreError> cases[] = {
      {{}, CoreError::malformed("wrapped key too short")},
      {Bytes(good.begin(), good.begin() + 31), CoreError::malformed("wrapped key too short")},
      {Bytes(good.begin(), good.begin() + 32), CoreError::malformed("sealed blob too short")},
      {Bytes(good.begin(), good.begin() + 72), CoreError::malformed("sealed blob too short")},
      {low_order_prefixed(32), CoreError::malformed("low-order public key")},
      {low_order_prefixed(72), CoreError::malformed("low-order public key")},
      {low_order_prefixed(105), CoreError::malformed("low-order public key")},
      {bad_version, CoreError::malformed("unknown sealed blob version")},
      {tampered, CoreError::decrypt()},
      {with_sealed(seal(wrap, Bytes(31, 4), kWrapLabel)),
       CoreError::malformed("wrapped key has wrong length")},
      {with_sealed(seal(wrap, Bytes(33, 4), kWrapLabel)),
       CoreError::malformed("wrapped key has wrong length")},
      {with_sealed(seal(wrap, Bytes(32, 4), bytes_of(PRIVKEY_LABEL))), CoreError::decrypt()},
  };
  for (const auto& [wrapped, error] : cases) {
    SCOPED_TRACE(::testing::Message() << wrapped.size() << " bytes: " << core_error_debug(error));
    auto unwrapped = unwrap_key(own, wrapped);
    ASSERT_FALSE(unwrapped);
    EXPECT_EQ(unwrapped.error(), error);
  }
  // A correctly sealed 32-byte key under the derived wrap key does open.
  auto opened = unwrap_key(own, with_sealed(seal(wrap, Bytes(32, 4), kWrapLabel)));
  ASSERT_TRUE(opened);
  EXPECT_EQ(to_bytes(opened->bytes()), Bytes(32, 4));
}

}  // namespace
}  // namespace larkspire::core
