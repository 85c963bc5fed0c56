// A thin RAII layer over the SQLite C API: one connection, prepared statements with positional
// binding, columns read by name with a check of their storage class, and a deferred transaction
// that rolls back unless committed. Every failure throws DbError carrying its display text.
// Fixed statements of the busy paths come from the connection's statement cache (Db::cached).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The engine's handles; only db.cpp and code that calls the engine itself include sqlite3.h.
struct sqlite3;
struct sqlite3_stmt;

namespace voded {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a failed call: the engine's own message, as the pages show it unchanged.
std::string db_error_text(sqlite3* db, int rc);

inline constexpr const char* kNoRowsText = "Query returned no rows";

// The failure of reading the column `index` named `name` that holds a value of the engine's
// storage class `type` other than the one asked for.
DbError column_type_error(int type, int index, std::string_view name);

class StatementCache;

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  // A statement taken from `cache`: on destruction it is reset, its bindings cleared, and it goes
  // back to the cache instead of being finalised.
  Stmt(sqlite3* db, sqlite3_stmt* stmt, StatementCache* cache) : db_(db), stmt_(stmt), cache_(cache) {}
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  Stmt(const Stmt&) = delete;
  ~Stmt();

  Stmt& bind(int index, std::nullptr_t);
  Stmt& bind(int index, int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Stmt& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  Stmt& bind(int index, double value);
  Stmt& bind(int index, std::string_view value);
  Stmt& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  template <class T>
  Stmt& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }
  // Binds ?1, ?2, ... in order.
  template <class... A>
  Stmt& bind_all(const A&... args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  // Advances to the next row; false once the statement is done.
  bool step();
  // Runs to the end and answers the number of rows changed.
  int64_t run();
  void reset();

  // Columns of the current row. A value of another storage class than asked for is an error,
  // as is NULL where a value is required.
  int column_index(std::string_view name) const;
  bool is_null(int index) const;
  bool is_null(std::string_view name) const { return is_null(column_index(name)); }
  std::string text(int index) const;
  std::string text(std::string_view name) const { return text(column_index(name)); }
  std::optional<std::string> opt_text(int index) const;
  // The same texts without a copy; valid until the statement steps or resets.
  std::string_view text_view(int index) const;
  std::optional<std::string_view> opt_text_view(int index) const;
  std::optional<std::string> opt_text(std::string_view name) const { return opt_text(column_index(name)); }
  int64_t int64(int index) const;
  int64_t int64(std::string_view name) const { return int64(column_index(name)); }
  std::optional<int64_t> opt_int64(int index) const;
  std::optional<int64_t> opt_int64(std::string_view name) const { return opt_int64(column_index(name)); }

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Db;
  void check(int rc) const;
  void check_type(int index, int wanted) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  StatementCache* cache_ = nullptr;
};

class Db {
 public:
  Db();
  // Opens with the given flags (SQLITE_OPEN_*); throws DbError with the engine's text.
  Db(const std::string& path, int flags);
  Db(Db&& other) noexcept;
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  ~Db();

  explicit operator bool() const { return h_ != nullptr; }
  sqlite3* raw() const { return h_; }
  // Changes whenever a row of the file may have changed: a write through this connection (counted
  // even when it is rolled back), a change of the schema, or a commit by any other connection to
  // the same file.
  std::string write_mark();

  // Runs a script of several statements one after the other.
  void exec_script(std::string_view sql);
  Stmt prepare(std::string_view sql) { return Stmt(h_, sql); }

  template <class... A>
  Stmt query(std::string_view sql, const A&... args) {
    Stmt st(h_, sql);
    st.bind_all(args...);
    return st;
  }

  // The statement of this fixed text from the connection's cache, prepared on first use. It comes
  // reset and without bindings whatever its previous user left; while one user holds it, a second
  // request for the same text gets a statement of its own. Only for texts that do not vary from
  // call to call: every distinct text stays prepared for the life of the connection.
  Stmt cached(std::string_view sql);
  template <class... A>
  Stmt cached_query(std::string_view sql, const A&... args) {
    Stmt st = cached(sql);
    st.bind_all(args...);
    return st;
  }
  template <class... A>
  int64_t cached_exec(std::string_view sql, const A&... args) {
    return cached_query(sql, args...).run();
  }
  // Runs one statement and answers the number of rows it changed.
  template <class... A>
  int64_t exec(std::string_view sql, const A&... args) {
    return query(sql, args...).run();
  }
  // First column of the first row; no row is the binding's "Query returned no rows".
  template <class... A>
  std::string query_text(std::string_view sql, const A&... args) {
    Stmt st = query(sql, args...);
    if (!st.step()) throw DbError(kNoRowsText);
    return st.text(0);
  }
  template <class... A>
  int64_t query_int64(std::string_view sql, const A&... args) {
    Stmt st = query(sql, args...);
    if (!st.step()) throw DbError(kNoRowsText);
    return st.int64(0);
  }

  int64_t changes() const;

 private:
  void close();
  sqlite3* h_ = nullptr;
  // Owned apart from the Db so that statements out on loan keep a stable address to return to
  // when the Db itself is moved.
  std::unique_ptr<StatementCache> cache_;
};

// BEGIN DEFERRED on construction; rolled back on scope exit unless commit() ran.
class Transaction {
 public:
  explicit Transaction(Db& db);
  Transaction(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Db& db_;
  bool open_ = true;
};

}  // namespace voded
