#pragma once
// A thin layer over the SQLite C API: prepared statements that finalise themselves, batches, and
// strict column readers with the store's error texts.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/client/store_error.hpp"
#include "larkspire/core/uuid.hpp"

namespace larkspire::client::sqlite {

// The connection's current error as a StoreError.
StoreError error_from(sqlite3* db, int code);

class Statement {
 public:
  // Prepares the first statement of sql; `tail` receives what follows it.
  static StoreResult<Statement> prepare(sqlite3* db, std::string_view sql,
                                        std::string_view* tail = nullptr);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  bool empty() const { return stmt_ == nullptr; }  // only white space or comments was prepared

  StoreResult<core::Ok> bind_text(int index, std::string_view text);
  StoreResult<core::Ok> bind_uuid(int index, const core::Uuid& id);
  StoreResult<core::Ok> bind_blob(int index, std::span<const std::uint8_t> bytes);
  StoreResult<core::Ok> bind_int64(int index, std::int64_t value);
  StoreResult<core::Ok> bind_null(int index);

  // True when a row is ready, false when the statement is done.
  StoreResult<bool> step();
  // Steps a statement that changes rows once.
  StoreResult<core::Ok> run();
  // Makes it ready to run again with every parameter unbound, for a statement run once per row
  // within one call.
  void reset();

  // Column readers: strict about storage classes; index from 0.
  StoreResult<std::string> text(int index);
  StoreResult<core::Uuid> uuid(int index);
  StoreResult<std::vector<std::uint8_t>> blob(int index);
  StoreResult<std::int64_t> int64(int index);
  StoreResult<std::int32_t> int32(int index);

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  StoreResult<core::Ok> check_bind(int code);
  StoreResult<core::Ok> expect_type(int index, int type);

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// Runs every statement of sql in turn, stopping at the first failure.
StoreResult<core::Ok> run_batch(sqlite3* db, std::string_view sql);

// A BEGIN DEFERRED transaction, rolled back on the way out unless committed.
class Transaction {
 public:
  static StoreResult<Transaction> begin(sqlite3* db);
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  StoreResult<core::Ok> commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace larkspire::client::sqlite
