#include "larkspire/core/item.hpp"

namespace larkspire::core {

const char* item_kind_text(const ItemData& data) {
  static constexpr const char* kTexts[] = {"login", "rdp", "api_key", "note"};
  return kTexts[data.index()];
}

const char* totp_algorithm_text(TotpAlgorithm algorithm) {
  switch (algorithm) {
    case TotpAlgorithm::SHA1: return "SHA1";
    case TotpAlgorithm::SHA256: return "SHA256";
    case TotpAlgorithm::SHA512: return "SHA512";
  }
  return "SHA1";
}

}  // namespace larkspire::core
