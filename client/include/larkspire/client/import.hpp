#pragma once
// Import documents: a JSON list of items, or an envelope {"format": "larkspire-import",
// "items": [...]}. Parsing needs no client; the import itself runs under the client.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/client/client_error.hpp"
#include "larkspire/core/item.hpp"

namespace larkspire::client {

// The items of the document in document order, or BadImport naming the first fault.
ClientResult<std::vector<core::Item>> parse_import(std::string_view document);
// One element of the item list; position counts from 1.
ClientResult<core::Item> import_element(std::size_t position, const nlohmann::json& element);

// What makes two items the same for an import: kind, trimmed lower-cased name, and a detail
// by kind (login: lower-cased username; rdp: "host:port/username" lower-cased; api_key: the
// endpoint as stored; note: nothing).
struct ImportKey {
  std::string kind;
  std::string name;
  std::string detail;
  bool operator==(const ImportKey&) const = default;
};

struct ImportKeyHash {
  std::size_t operator()(const ImportKey& key) const;
};

ImportKey import_key(const core::Item& item);

struct ImportReport {
  std::uint64_t imported = 0;
  std::vector<std::string> skipped;  // names as the document wrote them, in document order
  bool operator==(const ImportReport&) const = default;
};

// {"imported":N,"skipped":[...]}
std::string import_report_json(const ImportReport& report);

}  // namespace larkspire::client
