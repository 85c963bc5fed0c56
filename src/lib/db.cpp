#include "lib/db.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace voded {

// Idle prepared statements by their text (the text as the engine keeps it, which is the text the
// caller gave for a single statement without a trailing semicolon). A statement on loan is not in the map, so no two users
// ever share one; when it comes back while another of the same text is already idle, it is
// finalised instead.
class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  ~StatementCache() { clear(); }

  sqlite3_stmt* take(std::string_view sql) {
    auto it = idle_.find(sql);
    if (it == idle_.end() || it->second == nullptr) return nullptr;
    return std::exchange(it->second, nullptr);
  }

  void give_back(sqlite3_stmt* stmt) {
    // Whatever the last user left (a statement mid-step, an open read, bound values) ends here.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto [it, fresh] = idle_.try_emplace(std::string(sqlite3_sql(stmt)), stmt);
    if (fresh) return;
    if (it->second == nullptr) {
      it->second = stmt;
    } else {
      sqlite3_finalize(stmt);
    }
  }

  void clear() {
    for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
    idle_.clear();
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> idle_;
};

namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace

std::string db_error_text(sqlite3* db, int rc) {
  if (db != nullptr && sqlite3_errcode(db) == rc) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr));
  if (stmt_ == nullptr) throw DbError("statement is empty");
}

Stmt::Stmt(Stmt&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), cache_(std::exchange(other.cache_, nullptr)) {}

Stmt::~Stmt() {
  if (stmt_ != nullptr && cache_ != nullptr) {
    cache_->give_back(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

void Stmt::check(int rc) const {
  if (rc != SQLITE_OK) throw DbError(db_error_text(db_, rc));
}

Stmt& Stmt::bind(int index, std::nullptr_t) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}

Stmt& Stmt::bind(int index, int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Stmt& Stmt::bind(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Stmt& Stmt::bind(int index, std::string_view value) {
  check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string text = db_error_text(db_, rc);
  sqlite3_reset(stmt_);
  throw DbError(text);
}

int64_t Stmt::run() {
  while (step()) {
  }
  return sqlite3_changes64(db_);
}

void Stmt::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Stmt::column_index(std::string_view name) const {
  int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) {
    if (name == sqlite3_column_name(stmt_, i)) return i;
  }
  throw DbError("Invalid column name: " + std::string(name));
}

bool Stmt::is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

DbError column_type_error(int type, int index, std::string_view name) {
  return DbError(std::string("Invalid column type ") + storage_class_name(type) +
                 " at index: " + std::to_string(index) + ", name: " + std::string(name));
}

void Stmt::check_type(int index, int wanted) const {
  int type = sqlite3_column_type(stmt_, index);
  if (type != wanted) throw column_type_error(type, index, sqlite3_column_name(stmt_, index));
}

std::string Stmt::text(int index) const {
  check_type(index, SQLITE_TEXT);
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::string_view Stmt::text_view(int index) const {
  check_type(index, SQLITE_TEXT);
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))};
}

std::optional<std::string_view> Stmt::opt_text_view(int index) const {
  if (is_null(index)) return std::nullopt;
  return text_view(index);
}

std::optional<std::string> Stmt::opt_text(int index) const {
  if (is_null(index)) return std::nullopt;
  return text(index);
}

int64_t Stmt::int64(int index) const {
  check_type(index, SQLITE_INTEGER);
  return sqlite3_column_int64(stmt_, index);
}

std::optional<int64_t> Stmt::opt_int64(int index) const {
  if (is_null(index)) return std::nullopt;
  return int64(index);
}

Db::Db(const std::string& path, int flags) {
  // Nothing reads the engine's memory statistics, and keeping them takes a process-wide mutex on
  // every allocation, several per row of a long list. A sort holds up to 8 MiB (2,048 pages of
  // 4 KiB) in memory before it spills into temporary files, whatever the page cache's size: the
  // list of all 10,000 tasks sorts in memory. Set once, before the engine's first use.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK &&
                                 sqlite3_config(SQLITE_CONFIG_PMASZ, 2048) == SQLITE_OK;
  (void)configured;
  int rc = sqlite3_open_v2(path.c_str(), &h_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = h_ ? sqlite3_errmsg(h_) : sqlite3_errstr(rc);
    sqlite3_close_v2(h_);
    h_ = nullptr;
    throw DbError(text);
  }
  sqlite3_extended_result_codes(h_, 0);
  cache_ = std::make_unique<StatementCache>();
}

Db::Db(Db&& other) noexcept : h_(std::exchange(other.h_, nullptr)), cache_(std::move(other.cache_)) {}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    close();
    h_ = std::exchange(other.h_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Db::Db() = default;

Db::~Db() { close(); }

void Db::close() {
  // The cached statements are finalised before the connection closes, so it closes at once.
  cache_.reset();
  sqlite3_close_v2(h_);
  h_ = nullptr;
}

Stmt Db::cached(std::string_view sql) {
  if (sqlite3_stmt* idle = cache_->take(sql)) return Stmt(h_, idle, cache_.get());
  Stmt fresh(h_, sql);
  sqlite3_stmt* raw = std::exchange(fresh.stmt_, nullptr);
  return Stmt(h_, raw, cache_.get());
}

std::string Db::write_mark() {
  return std::to_string(sqlite3_total_changes64(h_)) + ":" + std::to_string(query_int64("PRAGMA data_version")) + ":" +
         std::to_string(query_int64("PRAGMA schema_version"));
}

int64_t Db::changes() const { return sqlite3_changes64(h_); }

void Db::exec_script(std::string_view sql) {
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(h_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw DbError(message);
  }
}

Transaction::Transaction(Db& db) : db_(db) { db_.exec_script("BEGIN DEFERRED"); }

Transaction::~Transaction() {
  if (open_ && !sqlite3_get_autocommit(db_.raw())) sqlite3_exec(db_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  db_.exec_script("COMMIT");
  open_ = false;
}

}  // namespace voded
