#include <gtest/gtest.h>

#include "crypto_test_support.hpp"
#include "x25519.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

const Bytes kPrivkeyLabel = bytes_of(PRIVKEY_LABEL);

TEST(AccountKeys, LayoutWithFixedRandomness) {
  const KdfParams params = cheap_kdf();
  auto derived = derive_keys("master", params);
  ASSERT_TRUE(derived);

  RecordingRandom random;
  auto created = create_account_keys("master", params);
  ASSERT_TRUE(created);
  ASSERT_EQ(random.draws().size(), 2u);  // the private key, then the nonce
  const Bytes& private_key = random.draws()[0];
  const Bytes& nonce = random.draws()[1];

  Bytes public_key(32);
  ASSERT_EQ(crypto_scalarmult_base(public_key.data(), private_key.data()), 0);
  EXPECT_EQ(to_bytes(created->keys.private_key.bytes()), private_key);  // as drawn, unclamped
  EXPECT_EQ(to_bytes(created->keys.public_key.bytes()), public_key);
  EXPECT_EQ(created->keys.auth_key, derived->auth_key());
  EXPECT_EQ(created->kdf, params);
  EXPECT_EQ(to_bytes(created->auth_key), to_bytes(derived->auth_key().bytes()));
  EXPECT_EQ(created->public_key, public_key);
  EXPECT_EQ(
      to_hex(created->encrypted_private_key),
      to_hex(expected_blob(derived->encryption_key().bytes(), nonce, private_key, kPrivkeyLabel)));
}

// Signing in again with the password opens the same key pair.
void expect_unlocks(const NewAccountKeys& created, std::string_view password) {
  auto derived = derive_keys(password, created.kdf);
  ASSERT_TRUE(derived);
  auto unlocked = unlock_private_key(DerivedKeys(*derived), created.encrypted_private_key);
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(unlocked->private_key, created.keys.private_key);
  EXPECT_EQ(unlocked->public_key, created.keys.public_key);
  EXPECT_EQ(unlocked->auth_key, created.keys.auth_key);
}

TEST(AccountKeys, RoundTripAndWrongPassword) {
  auto created = create_account_keys("master", cheap_kdf());
  ASSERT_TRUE(created);
  ASSERT_EQ(created->encrypted_private_key.size(), 73u);
  expect_unlocks(*created, "master");

  auto other = derive_keys("Master", created->kdf);
  ASSERT_TRUE(other);
  auto refused = unlock_private_key(DerivedKeys(*other), created->encrypted_private_key);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CoreError::decrypt());
}

TEST(AccountKeys, KdfFailureIsReturned) {
  auto created = create_account_keys("master", KdfParams{8, 1, 1, bytes_of("short")});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), CoreError::kdf("salt is too short"));
}

// The real parameters once: 64 MiB, 3 passes, 4 lanes and a fresh 16-byte salt.
TEST(AccountKeys, DefaultParameters) {
  auto created = create_account_keys_default("correct horse battery staple");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->kdf.m_cost_kib, 65536u);
  EXPECT_EQ(created->kdf.t_cost, 3u);
  EXPECT_EQ(created->kdf.p_cost, 4u);
  EXPECT_EQ(created->kdf.salt.size(), 16u);
  EXPECT_EQ(created->encrypted_private_key.size(), 73u);
  expect_unlocks(*created, "correct horse battery staple");
}

// After success only the auth half of the argument is left; after any failure nothing is.
TEST(AccountKeys, UnlockWipesItsArgument) {
  const KdfParams params = cheap_kdf();
  auto created = create_account_keys("master", params);
  ASSERT_TRUE(created);
  auto derived = derive_keys("master", params);
  ASSERT_TRUE(derived);
  const Key32 encryption_key = derived->encryption_key();

  SealedBlob bad_version = created->encrypted_private_key;
  bad_version[0] = 7;
  SealedBlob tampered = created->encrypted_private_key;
  tampered.back() ^= 0x80;
  const std::pair<SealedBlob, CoreError> failures[] = {
      {Bytes(40, 1), CoreError::malformed("sealed blob too short")},
      {bad_version, CoreError::malformed("unknown sealed blob version")},
      {tampered, CoreError::decrypt()},
      {seal(encryption_key, Bytes(31, 9), kPrivkeyLabel),
       CoreError::malformed("private key has wrong length")},
      {seal(encryption_key, Bytes(33, 9), kPrivkeyLabel),
       CoreError::malformed("private key has wrong length")},
      {seal(encryption_key, Bytes(32, 9), bytes_of(WRAP_LABEL)), CoreError::decrypt()},
  };
  for (const auto& [blob, error] : failures) {
    SCOPED_TRACE(core_error_debug(error));
    DerivedKeys argument = *derived;
    auto unlocked = unlock_private_key(std::move(argument), blob);
    ASSERT_FALSE(unlocked);
    EXPECT_EQ(unlocked.error(), error);
    EXPECT_EQ(to_bytes(argument.bytes()), Bytes(64, 0));
  }

  DerivedKeys argument = *derived;
  auto unlocked = unlock_private_key(std::move(argument), created->encrypted_private_key);
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(to_bytes(argument.bytes().first<32>()), to_bytes(derived->auth_key().bytes()));
  EXPECT_EQ(to_bytes(argument.bytes().last<32>()), Bytes(32, 0));
  // The caller's own copy is untouched.
  EXPECT_EQ(derived->encryption_key(), encryption_key);
}

}  // namespace
}  // namespace larkspire::core
