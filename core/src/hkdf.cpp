#include "hkdf.hpp"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace larkspire::core::detail {
namespace {

// Fetched once: the lookup takes locks, the algorithm object is shared between threads.
EVP_KDF* hkdf_algorithm() {
  static EVP_KDF* const algorithm = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  return algorithm;
}

void* unconst(const std::uint8_t* p) {
  return const_cast<std::uint8_t*>(p);
}

bool run_hkdf(int mode, std::span<const std::uint8_t> salt, std::span<const std::uint8_t> key,
              std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
  EVP_KDF* algorithm = hkdf_algorithm();
  if (algorithm == nullptr) return false;
  EVP_KDF_CTX* context = EVP_KDF_CTX_new(algorithm);
  if (context == nullptr) return false;

  char digest[] = "SHA256";
  OSSL_PARAM params[6];
  OSSL_PARAM* p = params;
  *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  *p++ = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, unconst(key.data()), key.size());
  if (mode != EVP_KDF_HKDF_MODE_EXPAND_ONLY) {
    // RFC 5869: no salt means HashLen zero bytes. Said explicitly, as OpenSSL's empty HMAC key
    // handling is not something to lean on.
    static constexpr std::uint8_t kZeroSalt[32] = {};
    if (salt.empty()) salt = kZeroSalt;
    *p++ =
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, unconst(salt.data()), salt.size());
  }
  if (!info.empty()) {
    *p++ =
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, unconst(info.data()), info.size());
  }
  *p = OSSL_PARAM_construct_end();

  // The context keeps copies of the inputs and cleanses them when freed.
  bool ok = EVP_KDF_derive(context, out.data(), out.size(), params) == 1;
  EVP_KDF_CTX_free(context);
  return ok;
}

}  // namespace

bool hkdf_extract(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                  Key32& prk) {
  return run_hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, salt, ikm, {}, prk.bytes());
}

bool hkdf_expand(const Key32& prk, std::span<const std::uint8_t> info,
                 std::span<std::uint8_t> out) {
  return run_hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, {}, prk.bytes(), info, out);
}

bool hkdf(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
          std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
  return run_hkdf(EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND, salt, ikm, info, out);
}

}  // namespace larkspire::core::detail
