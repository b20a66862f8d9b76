#include "support/bare_sync.hpp"

#include <curl/curl.h>
#include <sodium.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "larkspire/client/curl_memory.hpp"
#include "larkspire/client/store.hpp"
#include "support/bench_check.hpp"

namespace larkspire::bench {
namespace {

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// curl set up as the client sets it up, whichever of the two loops runs first.
CURL* new_easy() {
  client::curl_global_setup();
  return curl_easy_init();
}

class BareHttp {
 public:
  explicit BareHttp(const std::string& token) : easy_(new_easy()) {
    require(easy_ != nullptr, "curl_easy_init failed");
    headers_ = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &append_body);
  }
  ~BareHttp() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(easy_);
  }
  BareHttp(const BareHttp&) = delete;
  BareHttp& operator=(const BareHttp&) = delete;

  nlohmann::json get(const std::string& url, std::size_t& answer_bytes) {
    std::string body;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body);
    long status = 0;
    require(curl_easy_perform(easy_) == CURLE_OK, "the bare fetch failed");
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    require(status == 200, "the bare fetch was refused");
    answer_bytes += body.size();
    return nlohmann::json::parse(body);
  }

 private:
  CURL* easy_;
  curl_slist* headers_ = nullptr;
};

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  require(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK,
          std::string("cannot prepare ") + sql);
  return statement;
}

void run(sqlite3* db, const char* sql) {
  require(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK,
          std::string("cannot run ") + sql);
}

// Binds the decoded bytes of a Base64 text.
void bind_base64(sqlite3_stmt* statement, int index, const std::string& text,
                 std::vector<unsigned char>& buffer) {
  buffer.resize(text.size() / 4 * 3);
  std::size_t size = 0;
  require(sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &size,
                            nullptr, sodium_base64_VARIANT_ORIGINAL) == 0,
          "a blob is not Base64");
  sqlite3_bind_blob(statement, index, buffer.data(), static_cast<int>(size), SQLITE_TRANSIENT);
}

const std::string& text_of(const nlohmann::json& object, const char* name) {
  return object.at(name).get_ref<const std::string&>();
}

void step_and_reset(sqlite3_stmt* statement) {
  require(sqlite3_step(statement) == SQLITE_DONE, "a bare insert failed");
  sqlite3_reset(statement);
}

}  // namespace

sqlite3* open_bare_store(const std::string& path) {
  // The store makes its tables, so that both loops write rows of the same schema.
  require(client::Store::open(path).has_value(), "cannot create the store " + path);
  sqlite3* db = nullptr;
  require(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
          "cannot open the store " + path);
  return db;
}

BareSyncResult bare_sync(const std::string& server, const std::string& token, sqlite3* db) {
  require(sodium_init() >= 0, "sodium_init failed");
  BareSyncResult result;
  BareHttp http(token);
  std::vector<unsigned char> buffer;

  nlohmann::json vaults = http.get(server + "/v1/vaults", result.answer_bytes).at("vaults");
  run(db, "BEGIN");
  sqlite3_stmt* vault_insert = prepare(
      db,
      "INSERT INTO vaults (id, meta, wrapped_key, role, key_version) VALUES (?1, ?2, ?3, ?4, ?5)");
  sqlite3_stmt* item_insert =
      prepare(db, "INSERT INTO items (vault_id, id, revision, blob) VALUES (?1, ?2, ?3, ?4)");
  sqlite3_stmt* cursor_update = prepare(db, "UPDATE vaults SET cursor = ?2 WHERE id = ?1");
  for (const nlohmann::json& vault : vaults) {
    const std::string& id = text_of(vault, "id");
    sqlite3_bind_text(vault_insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    bind_base64(vault_insert, 2, text_of(vault, "meta"), buffer);
    bind_base64(vault_insert, 3, text_of(vault, "wrapped_key"), buffer);
    const std::string& role = text_of(vault, "role");
    sqlite3_bind_text(vault_insert, 4, role.data(), static_cast<int>(role.size()), SQLITE_STATIC);
    sqlite3_bind_int(vault_insert, 5, vault.at("key_version").get<int>());
    step_and_reset(vault_insert);

    nlohmann::json page =
        http.get(server + "/v1/vaults/" + id + "/items?since=0", result.answer_bytes);
    for (const nlohmann::json& item : page.at("items")) {
      const std::string& item_id = text_of(item, "id");
      sqlite3_bind_text(item_insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      sqlite3_bind_text(item_insert, 2, item_id.data(), static_cast<int>(item_id.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int64(item_insert, 3, item.at("revision").get<std::int64_t>());
      bind_base64(item_insert, 4, text_of(item, "blob"), buffer);
      step_and_reset(item_insert);
      ++result.items;
    }
    sqlite3_bind_text(cursor_update, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    sqlite3_bind_int64(cursor_update, 2, page.at("seq").get<std::int64_t>());
    step_and_reset(cursor_update);
  }
  sqlite3_finalize(vault_insert);
  sqlite3_finalize(item_insert);
  sqlite3_finalize(cursor_update);
  run(db, "COMMIT");
  return result;
}

}  // namespace larkspire::bench
