#include <algorithm>
#include <array>

#include "bytes.hpp"
#include "hkdf.hpp"
#include "larkspire/core/crypto.hpp"
#include "sealed_blob.hpp"
#include "x25519.hpp"

namespace larkspire::core {
namespace {

constexpr std::size_t kPublicSize = Key32::kSize;

}  // namespace

CoreResult<Key32> derive_wrap_key(const Key32& private_key, const Key32& other_public,
                                  const Key32& ephemeral_public, const Key32& recipient_public) {
  Key32 shared;
  if (!detail::x25519_shared(private_key, other_public, shared)) {
    return fail(CoreError::malformed("low-order public key"));
  }
  std::array<std::uint8_t, 2 * kPublicSize> salt;
  std::copy(ephemeral_public.bytes().begin(), ephemeral_public.bytes().end(), salt.begin());
  std::copy(recipient_public.bytes().begin(), recipient_public.bytes().end(),
            salt.begin() + kPublicSize);
  Key32 wrap;
  if (!detail::hkdf(salt, shared.bytes(), detail::text_bytes(WRAP_LABEL), wrap.bytes())) {
    return fail(CoreError::kdf("key expansion failed"));
  }
  return wrap;
}

CoreResult<WrappedKey> wrap_key(const Key32& recipient_public, const Key32& key) {
  Key32 ephemeral = random_key();
  Key32 ephemeral_public = detail::x25519_public_key(ephemeral);
  auto wrap = LARKSPIRE_TRY(
      derive_wrap_key(ephemeral, recipient_public, ephemeral_public, recipient_public));

  WrappedKey wrapped(kWrappedKeySize);
  std::copy(ephemeral_public.bytes().begin(), ephemeral_public.bytes().end(), wrapped.begin());
  detail::seal_into(wrap, key.bytes(), detail::text_bytes(WRAP_LABEL),
                    std::span(wrapped).subspan(kPublicSize));
  return wrapped;
}

CoreResult<Key32> unwrap_key(const UnlockedKeys& own, std::span<const std::uint8_t> wrapped) {
  if (wrapped.size() < kPublicSize) return fail(CoreError::malformed("wrapped key too short"));
  Key32 ephemeral_public(wrapped.first<kPublicSize>());
  auto wrap = LARKSPIRE_TRY(
      derive_wrap_key(own.private_key, ephemeral_public, ephemeral_public, own.public_key));

  auto plaintext = LARKSPIRE_TRY(
      open_sealed(wrap, wrapped.subspan(kPublicSize), detail::text_bytes(WRAP_LABEL)));
  if (plaintext.size() != Key32::kSize) {
    return fail(CoreError::malformed("wrapped key has wrong length"));
  }
  return Key32(std::span<const std::uint8_t, Key32::kSize>(plaintext.data(), Key32::kSize));
}

}  // namespace larkspire::core
