#pragma once
// The bare synchronisation that Client::sync is measured against: libcurl fetches the same
// answers from the same server, nlohmann's parser reads them, and every vault and item row goes
// into a store of the same schema in one SQLite transaction.

#include <cstddef>
#include <string>

struct sqlite3;

namespace larkspire::bench {

struct BareSyncResult {
  std::size_t answer_bytes = 0;  // the bodies of all answers
  std::size_t items = 0;
};

// An empty database at `path` with the store's own tables, opened for the bare loop.
sqlite3* open_bare_store(const std::string& path);

// GET /v1/vaults, then one item pull per vault from cursor 0; dies on any failure.
BareSyncResult bare_sync(const std::string& server, const std::string& token, sqlite3* db);

}  // namespace larkspire::bench
