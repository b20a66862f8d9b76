#include "sqlite_statement.hpp"

#include "utf8_check.hpp"

namespace larkspire::client::sqlite {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

StoreError row_error(std::string message) {
  return StoreError{0, std::move(message)};
}

StoreError conversion_error(int index, const std::string& cause) {
  return row_error("Conversion error from type Text at index: " + std::to_string(index) + ", " +
                   cause);
}

}  // namespace

StoreError error_from(sqlite3* db, int code) {
  return StoreError{code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

StoreResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql,
                                          std::string_view* tail) {
  sqlite3_stmt* stmt = nullptr;
  const char* rest = nullptr;
  int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &stmt, &rest);
  if (code != SQLITE_OK) {
    StoreError error = error_from(db, code);
    int offset = sqlite3_error_offset(db);
    if ((code & 0xff) == SQLITE_ERROR && offset >= 0) {
      error.message += " in " + std::string(sql) + " at offset " + std::to_string(offset);
    }
    return core::fail(std::move(error));
  }
  if (tail != nullptr) *tail = sql.substr(static_cast<std::size_t>(rest - sql.data()));
  return Statement(db, stmt);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

StoreResult<core::Ok> Statement::check_bind(int code) {
  if (code != SQLITE_OK) return core::fail(error_from(db_, code));
  return core::Ok{};
}

StoreResult<core::Ok> Statement::bind_text(int index, std::string_view text) {
  return check_bind(
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

StoreResult<core::Ok> Statement::bind_uuid(int index, const core::Uuid& id) {
  return bind_text(index, id.to_string());
}

StoreResult<core::Ok> Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // A null pointer would bind NULL instead of an empty blob.
  static const std::uint8_t kEmpty = 0;
  const void* data = bytes.empty() ? &kEmpty : bytes.data();
  return check_bind(sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
}

StoreResult<core::Ok> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

StoreResult<core::Ok> Statement::bind_null(int index) {
  return check_bind(sqlite3_bind_null(stmt_, index));
}

StoreResult<bool> Statement::step() {
  int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return core::fail(error_from(db_, code));
}

StoreResult<core::Ok> Statement::run() {
  LARKSPIRE_TRY(step());
  return core::Ok{};
}

void Statement::reset() {
  // The code repeats the last step's failure, which run() has already reported.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

StoreResult<core::Ok> Statement::expect_type(int index, int type) {
  int found = sqlite3_column_type(stmt_, index);
  if (found == type) return core::Ok{};
  const char* name = sqlite3_column_name(stmt_, index);
  return core::fail(row_error("Invalid column type " + std::string(storage_class_name(found)) +
                              " at index: " + std::to_string(index) +
                              ", name: " + (name != nullptr ? name : "")));
}

StoreResult<std::string> Statement::text(int index) {
  LARKSPIRE_TRY(expect_type(index, SQLITE_TEXT));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  std::string value(data != nullptr ? data : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
  if (auto checked = check_utf8(value); !checked) {
    return core::fail(conversion_error(index, checked.error()));
  }
  return value;
}

StoreResult<core::Uuid> Statement::uuid(int index) {
  auto value = LARKSPIRE_TRY(text(index));
  auto id = core::parse_uuid(value);
  if (!id) return core::fail(conversion_error(index, id.error()));
  return *id;
}

StoreResult<std::vector<std::uint8_t>> Statement::blob(int index) {
  LARKSPIRE_TRY(expect_type(index, SQLITE_BLOB));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
  if (data == nullptr) return std::vector<std::uint8_t>{};
  return std::vector<std::uint8_t>(data, data + size);
}

StoreResult<std::int64_t> Statement::int64(int index) {
  LARKSPIRE_TRY(expect_type(index, SQLITE_INTEGER));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

StoreResult<std::int32_t> Statement::int32(int index) {
  auto value = LARKSPIRE_TRY(int64(index));
  if (value < INT32_MIN || value > INT32_MAX) {
    return core::fail(row_error("Integer " + std::to_string(value) + " out of range at index " +
                                std::to_string(index)));
  }
  return static_cast<std::int32_t>(value);
}

StoreResult<core::Ok> run_batch(sqlite3* db, std::string_view sql) {
  while (!sql.empty()) {
    std::string_view tail;
    auto statement = LARKSPIRE_TRY(Statement::prepare(db, sql, &tail));
    if (!statement.empty()) {
      for (;;) {
        auto stepped = LARKSPIRE_TRY(statement.step());
        if (!stepped) break;
      }
    }
    if (tail.size() == sql.size()) break;  // nothing more could be prepared
    sql = tail;
  }
  return core::Ok{};
}

StoreResult<Transaction> Transaction::begin(sqlite3* db) {
  LARKSPIRE_TRY(run_batch(db, "BEGIN DEFERRED"));
  return Transaction(db);
}

Transaction::~Transaction() {
  // A failed ROLLBACK is ignored: the caller reports the first failure.
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) (void)run_batch(db_, "ROLLBACK");
}

StoreResult<core::Ok> Transaction::commit() {
  auto ok = run_batch(db_, "COMMIT");
  if (ok) db_ = nullptr;
  return ok;
}

}  // namespace larkspire::client::sqlite
