#include "bytes.hpp"
#include "larkspire/core/crypto.hpp"
#include "larkspire/core/random.hpp"
#include "x25519.hpp"

namespace larkspire::core {
namespace {

constexpr std::size_t kDefaultSaltSize = 16;
constexpr std::uint32_t kDefaultMemoryKib = 65536;
constexpr std::uint32_t kDefaultPasses = 3;
constexpr std::uint32_t kDefaultLanes = 4;

std::vector<std::uint8_t> to_vector(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace

CoreResult<NewAccountKeys> create_account_keys(std::string_view password, KdfParams params) {
  auto derived = LARKSPIRE_TRY(derive_keys(password, params));

  NewAccountKeys result;
  result.keys.private_key = random_key();
  result.keys.public_key = detail::x25519_public_key(result.keys.private_key);
  result.keys.auth_key = derived.auth_key();
  result.encrypted_private_key = seal(derived.encryption_key(), result.keys.private_key.bytes(),
                                      detail::text_bytes(PRIVKEY_LABEL));
  result.kdf = std::move(params);
  result.auth_key =
      SecretBytes(result.keys.auth_key.bytes().begin(), result.keys.auth_key.bytes().end());
  result.public_key = to_vector(result.keys.public_key.bytes());
  return result;
}

CoreResult<NewAccountKeys> create_account_keys_default(std::string_view password) {
  KdfParams params;
  params.m_cost_kib = kDefaultMemoryKib;
  params.t_cost = kDefaultPasses;
  params.p_cost = kDefaultLanes;
  params.salt.resize(kDefaultSaltSize);
  random_bytes(params.salt);
  return create_account_keys(password, std::move(params));
}

CoreResult<UnlockedKeys> unlock_private_key(DerivedKeys&& keys,
                                            std::span<const std::uint8_t> sealed_private_key) {
  auto plaintext =
      open_sealed(keys.encryption_key(), sealed_private_key, detail::text_bytes(PRIVKEY_LABEL));
  if (!plaintext || plaintext->size() != Key32::kSize) {
    wipe_bytes(keys.bytes().data(), keys.bytes().size());
    if (!plaintext) return fail(std::move(plaintext).error());
    return fail(CoreError::malformed("private key has wrong length"));
  }

  UnlockedKeys unlocked;
  unlocked.private_key =
      Key32(std::span<const std::uint8_t, Key32::kSize>(plaintext->data(), Key32::kSize));
  unlocked.public_key = detail::x25519_public_key(unlocked.private_key);
  unlocked.auth_key = keys.auth_key();
  auto encryption_half = keys.bytes().last<Key32::kSize>();
  wipe_bytes(encryption_half.data(), encryption_half.size());
  return unlocked;
}

}  // namespace larkspire::core
