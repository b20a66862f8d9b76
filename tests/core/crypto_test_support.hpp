#pragma once
// Helpers for the cryptography tests: hex, a recording fixed random source, and HMAC-based HKDF
// computed with libsodium, independently of the code under test.

#include <sodium.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/crypto.hpp"
#include "larkspire/core/random.hpp"

namespace larkspire::core::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes from_hex(std::string_view hex) {
  if (hex.empty()) return {};
  Bytes out(hex.size() / 2);
  size_t written = 0;
  if (sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), " \n", &written, nullptr) !=
      0) {
    throw std::invalid_argument("bad hex");
  }
  out.resize(written);
  return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
  out.pop_back();
  return out;
}

inline Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes concat(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  Bytes out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

inline Key32 key_from_hex(std::string_view hex) {
  return *Key32::from_bytes(from_hex(hex));
}

// Replaces the system generator with a deterministic stream and keeps every draw.
class RecordingRandom {
 public:
  explicit RecordingRandom(std::uint8_t seed = 1)
      : next_(seed), scope_([this](std::span<std::uint8_t> out) {
          for (auto& b : out) b = static_cast<std::uint8_t>(next_ = next_ * 73 + 41);
          draws_.emplace_back(out.begin(), out.end());
        }) {}

  const std::vector<Bytes>& draws() const { return draws_; }

 private:
  std::uint8_t next_;
  std::vector<Bytes> draws_;
  ScopedRandomSource scope_;
};

inline Bytes hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  crypto_auth_hmacsha256_state state;
  Bytes mac(crypto_auth_hmacsha256_BYTES);
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, data.data(), data.size());
  crypto_auth_hmacsha256_final(&state, mac.data());
  return mac;
}

// HKDF-SHA-256 for a 32-byte output: one HMAC to extract, one block of expansion.
inline Bytes hkdf32(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                    std::string_view info) {
  Bytes prk = hmac_sha256(salt, ikm);
  Bytes block = bytes_of(info);
  block.push_back(0x01);
  return hmac_sha256(prk, block);
}

// The blob libsodium makes for these inputs: version, nonce, AEAD output.
inline Bytes expected_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                           std::span<const std::uint8_t> plaintext,
                           std::span<const std::uint8_t> ad) {
  Bytes out(1 + nonce.size() + plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  out[0] = 0x01;
  std::copy(nonce.begin(), nonce.end(), out.begin() + 1);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + 1 + nonce.size(), &written,
                                             plaintext.data(), plaintext.size(), ad.data(),
                                             ad.size(), nullptr, nonce.data(), key.data());
  return out;
}

// Cheap parameters for tests: 8 KiB, one pass, one lane.
inline KdfParams cheap_kdf(std::string_view salt = "saltsalt") {
  return KdfParams{8, 1, 1, bytes_of(salt)};
}

inline Bytes to_bytes(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace larkspire::core::testing
