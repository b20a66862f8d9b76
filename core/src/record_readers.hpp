#pragma once
// The readers of the small records, written once over either source (JsonTextIn, JsonValueIn).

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

template <typename In>
JsonResult<Ok> read_custom_field(In& in, CustomField& out) {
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
JsonResult<Ok> read_totp_config(In& in, TotpConfig& out) {
  return read_record(in, kTotpConfigFields, [&](std::size_t member, In& value) -> JsonResult<Ok> {
    switch (member) {
      case kSecret:
        return b64_field::deserialize(value, out.secret);
      case kAlgorithm: {
        auto algorithm = read_variant(value, kTotpAlgorithmNames);
        if (!algorithm) return fail(std::move(algorithm).error());
        out.algorithm = static_cast<TotpAlgorithm>(*algorithm);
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
JsonResult<Ok> read_vault_meta(In& in, VaultMeta& out) {
  return read_record(in, kVaultMetaFields,
                     [&](std::size_t, In& value) { return value.text(out.name); });
}

template <typename In>
JsonResult<Ok> read_kdf_params(In& in, KdfParams& out) {
  return read_record(in, kKdfParamsFields, [&](std::size_t member, In& value) {
    switch (member) {
      case kMCostKib:
        return read_integer(value, out.m_cost_kib);
      case kTCost:
        return read_integer(value, out.t_cost);
      case kPCost:
        return read_integer(value, out.p_cost);
      default:
        return b64_field::deserialize(value, out.salt);
    }
  });
}

// A new record read by read(In&, T&), straight into the result.
template <typename T, typename In, typename F>
JsonResult<T> read_new(In& in, F&& read) {
  JsonResult<T> record{T{}};
  LARKSPIRE_TRY(read(in, *record));
  return record;
}

}  // namespace larkspire::core::records

// Defines the public readers of a record from the template records::read_<name>: over either
// source, and as a new record from a JsonReader or a dynamic value.
#define LARKSPIRE_DEFINE_RECORD_READERS(Type, name)                        \
  JsonResult<Ok> read_##name(JsonTextIn& in, Type& out) {                  \
    return records::read_##name(in, out);                                  \
  }                                                                        \
  JsonResult<Ok> read_##name(JsonValueIn& in, Type& out) {                 \
    return records::read_##name(in, out);                                  \
  }                                                                        \
  JsonResult<Type> deserialize_##name(JsonReader& reader) {                \
    JsonTextIn in(reader);                                                 \
    return records::read_new<Type>(in, records::read_##name<JsonTextIn>);  \
  }                                                                        \
  JsonResult<Type> deserialize_##name(const nlohmann::json& value) {       \
    JsonValueIn in(value);                                                 \
    return records::read_new<Type>(in, records::read_##name<JsonValueIn>); \
  }
