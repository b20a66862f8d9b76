/*
 * Encrypts and authenticates bytes under a 32-byte key with XChaCha20-Poly1305. The result is a
 * blob made of a version byte, a random nonce, and the ciphertext with its tag. seal allocates the
 * blob and passes it to detail::seal_into, which can also write into a slice of a larger buffer.
 * open_sealed checks the layout and then decrypts. The associated data is authenticated but never
 * stored, so opening needs the same bytes that sealing used.
 */
#include "sealed_blob.hpp"

#include <sodium.h>

#include "internal_fault.hpp"
#include "larkspire/core/random.hpp"
#include "sodium_ready.hpp"

namespace larkspire::core {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// The header is one version byte followed by the 24-byte nonce. The static_assert ties the header
// plus the 16-byte tag to kSealedBlobOverhead, so changing either one breaks the build instead of
// the format.
constexpr std::size_t kHeaderSize = 1 + kNonceSize;
static_assert(kHeaderSize + crypto_aead_xchacha20poly1305_ietf_ABYTES == kSealedBlobOverhead);

}  // namespace

void detail::seal_into(const Key32& key, std::span<const std::uint8_t> plaintext,
                       std::span<const std::uint8_t> associated_data, std::span<std::uint8_t> out) {
  if (out.size() != plaintext.size() + kSealedBlobOverhead) internal_fault();
  ensure_sodium();
  out[0] = kVersion;
  // Every seal draws a fresh random nonce, so sealing the same plaintext twice gives different
  // blobs.
  random_bytes(out.subspan(1, kNonceSize));
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kHeaderSize, &written,
                                                 plaintext.data(), plaintext.size(),
                                                 associated_data.data(), associated_data.size(),
                                                 nullptr, out.data() + 1, key.data()) != 0) {
    internal_fault();
  }
}

SealedBlob seal(const Key32& key, std::span<const std::uint8_t> plaintext,
                std::span<const std::uint8_t> associated_data) {
  SealedBlob blob(plaintext.size() + kSealedBlobOverhead);
  detail::seal_into(key, plaintext, associated_data, blob);
  return blob;
}

CoreResult<SecretBytes> open_sealed(const Key32& key, std::span<const std::uint8_t> blob,
                                    std::span<const std::uint8_t> associated_data) {
  // This check runs before blob[0] is read, so an empty blob is reported as malformed and is never
  // read out of range.
  if (blob.size() < kSealedBlobOverhead) return fail(CoreError::malformed("sealed blob too short"));
  if (blob[0] != kVersion) return fail(CoreError::malformed("unknown sealed blob version"));
  detail::ensure_sodium();
  SecretBytes plaintext(blob.size() - kSealedBlobOverhead);
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          plaintext.data(), nullptr, nullptr, blob.data() + kHeaderSize, blob.size() - kHeaderSize,
          associated_data.data(), associated_data.size(), blob.data() + 1, key.data()) != 0) {
    // A wrong key, different associated data and any changed byte all fail in the same way here.
    return fail(CoreError::decrypt());
  }
  return plaintext;
}

}  // namespace larkspire::core
