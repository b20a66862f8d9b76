// Sealed blobs, wrapped keys and sealed items as another member or the server may send them.
// The first byte picks what to open; arbitrary bytes do not get past the authentication, so the
// other half of the modes seals the input first, to reach what lies behind it.

#include <sodium.h>

#include <array>

#include "fuzz_support.hpp"
#include "larkspire/core/crypto.hpp"
#include "larkspire/core/item_json.hpp"

namespace {

using namespace larkspire::core;

Key32 fixed_key(std::uint8_t fill) {
  std::array<std::uint8_t, 32> bytes;
  bytes.fill(fill);
  return Key32(std::span<const std::uint8_t, 32>(bytes));
}

UnlockedKeys own_keys() {
  UnlockedKeys keys;
  keys.private_key = fixed_key(0x42);
  crypto_scalarmult_base(keys.public_key.data(), keys.private_key.data());
  keys.auth_key = fixed_key(0x24);
  return keys;
}

const Uuid kVault(std::array<std::uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                               16});
const Uuid kItem(std::array<std::uint8_t, 16>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                              1});

std::vector<std::uint8_t> item_binding() {
  std::vector<std::uint8_t> ad(kVault.bytes().begin(), kVault.bytes().end());
  ad.insert(ad.end(), kItem.bytes().begin(), kItem.bytes().end());
  return ad;
}

bool opening_error(const CoreError& error) {
  return (error.kind == CoreErrorKind::Malformed && !error.detail.empty()) ||
         error.kind == CoreErrorKind::Decrypt;
}

// A blob with one byte changed never opens.
void check_tampered(const Key32& key, SealedBlob blob, std::span<const std::uint8_t> ad,
                    std::uint8_t where, std::uint8_t flip) {
  if (flip == 0) flip = 1;
  blob[where % blob.size()] ^= flip;
  auto opened = open_sealed(key, blob, ad);
  LARKSPIRE_FUZZ_CHECK(!opened && opening_error(opened.error()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Key32 key = fixed_key(0x17);
  static const UnlockedKeys own = own_keys();
  static const std::vector<std::uint8_t> ad = item_binding();
  larkspire::fuzz::FuzzInput input(data, size);
  const std::uint8_t mode = input.byte() % 6;
  const std::uint8_t where = input.byte();
  const std::uint8_t flip = input.byte();
  const std::string_view rest = input.rest();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(rest.data()),
                                            rest.size());
  switch (mode) {
    case 0: {
      auto opened = open_sealed(key, bytes, ad);
      LARKSPIRE_FUZZ_CHECK(!opened && opening_error(opened.error()));
      break;
    }
    case 1: {
      auto unwrapped = unwrap_key(own, bytes);
      LARKSPIRE_FUZZ_CHECK(!unwrapped && opening_error(unwrapped.error()));
      break;
    }
    case 2: {
      auto item = decrypt_item(key, kVault, kItem, bytes);
      LARKSPIRE_FUZZ_CHECK(!item && opening_error(item.error()));
      break;
    }
    case 3: {
      // The input as an item's plaintext: opening reads it exactly as the text reader does.
      const SealedBlob blob = seal(key, bytes, ad);
      auto opened = open_sealed(key, blob, ad);
      LARKSPIRE_FUZZ_CHECK(opened &&
                           std::equal(opened->begin(), opened->end(), bytes.begin(), bytes.end()));
      auto item = decrypt_item(key, kVault, kItem, blob);
      auto expected = item_from_json(rest);
      LARKSPIRE_FUZZ_CHECK(item.has_value() == expected.has_value());
      if (item) {
        LARKSPIRE_FUZZ_CHECK(*item == *expected);
        auto sealed = encrypt_item(key, kVault, kItem, *item);
        LARKSPIRE_FUZZ_CHECK(sealed.has_value());
        auto again = decrypt_item(key, kVault, kItem, *sealed);
        LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == *item);
        // Bound to its place: another item id does not open it.
        LARKSPIRE_FUZZ_CHECK(!decrypt_item(key, kVault, kVault, *sealed));
      } else {
        LARKSPIRE_FUZZ_CHECK(item.error().kind == CoreErrorKind::Json &&
                             item.error().json == expected.error());
      }
      check_tampered(key, blob, ad, where, flip);
      break;
    }
    case 4: {
      const std::span<const std::uint8_t> vault_ad(kVault.bytes());
      const SealedBlob blob = seal(key, bytes, vault_ad);
      auto meta = decrypt_vault_meta(key, kVault, blob);
      auto expected = vault_meta_from_json(rest);
      LARKSPIRE_FUZZ_CHECK(meta.has_value() == expected.has_value());
      if (meta) LARKSPIRE_FUZZ_CHECK(*meta == *expected);
      break;
    }
    case 5: {
      // The first 32 bytes as a vault key wrapped for us.
      if (bytes.size() < 32) break;
      const Key32 vault_key(bytes.first<32>());
      auto wrapped = wrap_key(own.public_key, vault_key);
      LARKSPIRE_FUZZ_CHECK(wrapped.has_value() && wrapped->size() == kWrappedKeySize);
      auto unwrapped = unwrap_key(own, *wrapped);
      LARKSPIRE_FUZZ_CHECK(unwrapped.has_value() && *unwrapped == vault_key);
      WrappedKey tampered = *wrapped;
      tampered[where % tampered.size()] ^= (flip == 0 ? 1 : flip);
      auto refused = unwrap_key(own, tampered);
      LARKSPIRE_FUZZ_CHECK(!refused && opening_error(refused.error()));
      break;
    }
  }
  return 0;
}
