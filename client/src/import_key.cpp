#include <functional>

#include "larkspire/client/import.hpp"
#include "larkspire/core/json_writer.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::client {
namespace {

using core::to_lower_unicode;

struct Detail {
  std::string operator()(const core::LoginData& login) const {
    return to_lower_unicode(login.username);
  }
  std::string operator()(const core::RdpData& rdp) const {
    return to_lower_unicode(rdp.host) + ":" + std::to_string(rdp.port) + "/" +
           to_lower_unicode(rdp.username);
  }
  std::string operator()(const core::ApiKeyData& api_key) const {
    return api_key.endpoint.value_or("");
  }
  std::string operator()(const core::NoteData&) const { return {}; }
};

}  // namespace

ImportKey import_key(const core::Item& item) {
  return ImportKey{core::item_kind_text(item.data), to_lower_unicode(core::trim_unicode(item.name)),
                   std::visit(Detail{}, item.data)};
}

std::size_t ImportKeyHash::operator()(const ImportKey& key) const {
  std::hash<std::string> hash;
  std::size_t h = hash(key.kind);
  for (const std::string* part : {&key.name, &key.detail}) {
    h ^= hash(*part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

std::string import_report_json(const ImportReport& report) {
  core::JsonWriter out;
  out.begin_object();
  out.integer_member("imported", report.imported);
  out.key("skipped");
  out.begin_array();
  for (const std::string& name : report.skipped) out.string(name);
  out.end_array();
  out.end_object();
  return out.take();
}

}  // namespace larkspire::client
