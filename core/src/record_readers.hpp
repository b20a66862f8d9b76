#pragma once
// The readers of the small records, written once over either source (JsonTextIn, JsonValueIn).
// item_json.hpp declares them; record_read.cpp instantiates them for both sources.

#include "larkspire/core/base64.hpp"
#include "larkspire/core/item.hpp"
#include "larkspire/core/json_record.hpp"

namespace larkspire::core::records {

inline constexpr std::string_view kTotpAlgorithmNames[] = {"SHA1", "SHA256", "SHA512"};

enum CustomFieldMember : std::size_t { kLabel, kValue, kHidden };
inline constexpr RecordField kCustomFieldMembers[] = {{"label", true}, {"value", true}, {"hidden"}};
inline constexpr RecordFields kCustomFieldFields{"struct CustomField", kCustomFieldMembers};

enum TotpConfigMember : std::size_t { kSecret, kAlgorithm, kDigits, kPeriod };
inline constexpr RecordField kTotpConfigMembers[] = {
    {"secret", true}, {"algorithm"}, {"digits"}, {"period"}};
inline constexpr RecordFields kTotpConfigFields{"struct TotpConfig", kTotpConfigMembers};

inline constexpr RecordField kVaultMetaMembers[] = {{"name", true}};
inline constexpr RecordFields kVaultMetaFields{"struct VaultMeta", kVaultMetaMembers};

enum KdfParamsMember : std::size_t { kMCostKib, kTCost, kPCost, kSalt };
inline constexpr RecordField kKdfParamsMembers[] = {
    {"m_cost_kib", true}, {"t_cost", true}, {"p_cost", true}, {"salt", true}};
inline constexpr RecordFields kKdfParamsFields{"struct KdfParams", kKdfParamsMembers};

}  // namespace larkspire::core::records

namespace larkspire::core {

template <typename In>
JsonResult<Ok> deserialize_custom_field(In& in, CustomField& out) {
  using namespace records;
  return read_record(in, kCustomFieldFields, [&](std::size_t member, In& value) {
    switch (member) {
      case kLabel:
        return value.text(out.label);
      case kValue:
        return value.text(out.value);
      default:
        return value.boolean(out.hidden);
    }
  });
}

template <typename In>
JsonResult<Ok> deserialize_totp_config(In& in, TotpConfig& out) {
  using namespace records;
  return read_record(in, kTotpConfigFields, [&](std::size_t member, In& value) -> JsonResult<Ok> {
    switch (member) {
      case kSecret:
        return b64_field::deserialize(value, out.secret);
      case kAlgorithm: {
        const std::size_t algorithm = LARKSPIRE_TRY(read_variant(value, kTotpAlgorithmNames));
        out.algorithm = static_cast<TotpAlgorithm>(algorithm);
        return Ok{};
      }
      case kDigits:
        return read_integer(value, out.digits);
      default:
        return read_integer(value, out.period);
    }
  });
}

template <typename In>
JsonResult<Ok> deserialize_vault_meta(In& in, VaultMeta& out) {
  using namespace records;
  return read_record(in, kVaultMetaFields,
                     [&](std::size_t, In& value) { return value.text(out.name); });
}

// One member of KdfParams, replacing what an earlier occurrence left.
template <typename In>
JsonResult<Ok> read_kdf_params_member(std::size_t member, In& value, KdfParams& out) {
  using namespace records;
  switch (member) {
    case kMCostKib:
      return read_integer(value, out.m_cost_kib);
    case kTCost:
      return read_integer(value, out.t_cost);
    case kPCost:
      return read_integer(value, out.p_cost);
    default:
      out.salt.clear();
      return b64_field::deserialize(value, out.salt);
  }
}

template <typename In>
JsonResult<Ok> deserialize_kdf_params(In& in, KdfParams& out) {
  return read_record(in, records::kKdfParamsFields, [&](std::size_t member, In& value) {
    return read_kdf_params_member(member, value, out);
  });
}

// A new record read by read(In&, T&) from what In reads (a JsonReader or a dynamic value),
// straight into the result, which is built in place and returned as it stands.
template <typename In, typename T, typename Source>
JsonResult<T> read_new(Source& source, JsonResult<Ok> (*read)(In&, T&)) {
  In in(source);
  JsonResult<T> record(std::in_place);
  auto read_whole = read(in, *record);
  if (!read_whole) record = std::move(read_whole).pass_error();
  return record;
}

}  // namespace larkspire::core
