// Start-up's storage steps on a real data folder: folders, schema scripts, versions, device id.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "app/setup.h"
#include "lib/app_error.h"
#include "lib/data_dir.h"
#include "lib/schema.h"
#include "shell/shell_hooks.h"
#include "support/sandbox.h"

namespace voded {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using testing::FakeApp;

// Gives each test a data folder of its own on the real file system. The helpers build database
// files of a chosen schema version or run the storage steps of start-up on that folder.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("voded-storage-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
  }
  // States and connections are locals of the test bodies, so they are destroyed before this
  // removes the folder.
  void TearDown() override { fs::remove_all(dir); }

  fs::path db_file() const { return dir / kDatabaseFileName; }

  // A database file brought to `version` by the scripts up to it, as an older program left it.
  void make_database_at(int64_t version) {
    // Stops at the first script above the wanted version, which relies on migrations() being in
    // ascending order. The scripts run without the rest of start-up, so the file has no device id
    // yet; the tests on newer files and on unreadable ids depend on that.
    Db db = open_database_file(db_file());
    for (const Migration& m : migrations()) {
      if (m.version > version) break;
      db.exec_script(m.script);
    }
    db.exec_script("PRAGMA user_version = " + std::to_string(version));
  }

  static int64_t user_version(Db& db) { return db.query_int64("PRAGMA user_version"); }

  // Takes the folder directly, so these tests do not depend on the environment variable that
  // setup_app goes by. Errors from either step reach the caller unchanged.
  std::shared_ptr<AppState> open() {
    create_data_folders(dir);
    return open_storage(dir);
  }

  fs::path dir;
};

// The full schema after every script: column name, declared type, NOT NULL, default, key position.
struct Column {
  const char* name;
  const char* type;
  // False for a key such as id, because SQLite does not report NOT NULL for a TEXT primary key
  // unless the column declares it.
  bool not_null;
  // The default as SQL text, so a string keeps its quotes, as in "'active'". A null pointer means
  // the column has no default.
  const char* dflt;
  // Position within the primary key counted from 1, or 0 outside it: task_tags has the composite
  // key task_id = 1, tag_id = 2.
  int pk;
};

// Columns stand in the table's own order, since they are compared by position. A column added by
// ALTER TABLE goes to the end, so a new script's column belongs after the existing ones.
const std::map<std::string, std::vector<Column>> kSchema = {
    {"meta", {{"key", "TEXT", false, nullptr, 1}, {"value", "TEXT", true, nullptr, 0}}},
    {"groups",
     {{"id", "TEXT", false, nullptr, 1}, {"name", "TEXT", true, nullptr, 0}, {"color", "TEXT", true, "'#6D5DF6'", 0},
      {"sort_order", "INTEGER", true, "0", 0}, {"created_hlc", "TEXT", true, nullptr, 0},
      {"updated_hlc", "TEXT", true, nullptr, 0}, {"deleted_hlc", "TEXT", false, nullptr, 0}}},
    {"tags",
     {{"id", "TEXT", false, nullptr, 1}, {"name", "TEXT", true, nullptr, 0}, {"color", "TEXT", true, "'#6D5DF6'", 0},
      {"created_hlc", "TEXT", true, nullptr, 0}, {"updated_hlc", "TEXT", true, nullptr, 0},
      {"deleted_hlc", "TEXT", false, nullptr, 0}}},
    {"voded",
     {{"id", "TEXT", false, nullptr, 1}, {"title", "TEXT", true, nullptr, 0}, {"group_id", "TEXT", false, nullptr, 0},
      {"priority", "INTEGER", true, "2", 0}, {"due_date", "TEXT", false, nullptr, 0},
      {"content_html", "TEXT", true, "''", 0}, {"content_text", "TEXT", true, "''", 0},
      {"status", "TEXT", true, "'active'", 0}, {"created_at", "TEXT", true, nullptr, 0},
      {"completed_at", "TEXT", false, nullptr, 0}, {"created_hlc", "TEXT", true, nullptr, 0},
      {"updated_hlc", "TEXT", true, nullptr, 0}, {"deleted_hlc", "TEXT", false, nullptr, 0},
      {"rev", "TEXT", true, "'{}'", 0}, {"planned_minutes", "INTEGER", false, nullptr, 0},
      {"pinned", "INTEGER", true, "0", 0}}},
    {"task_tags",
     {{"task_id", "TEXT", true, nullptr, 1}, {"tag_id", "TEXT", true, nullptr, 2}, {"hlc", "TEXT", true, nullptr, 0},
      {"deleted_hlc", "TEXT", false, nullptr, 0}}},
    {"comments",
     {{"id", "TEXT", false, nullptr, 1}, {"task_id", "TEXT", true, nullptr, 0},
      {"author_id", "TEXT", true, "'local'", 0}, {"body", "TEXT", true, nullptr, 0},
      {"created_at", "TEXT", true, nullptr, 0}, {"updated_hlc", "TEXT", true, nullptr, 0},
      {"deleted_hlc", "TEXT", false, nullptr, 0}}},
    {"task_events",
     {{"id", "TEXT", false, nullptr, 1}, {"task_id", "TEXT", true, nullptr, 0}, {"type", "TEXT", true, nullptr, 0},
      {"field", "TEXT", false, nullptr, 0}, {"old_value", "TEXT", false, nullptr, 0},
      {"new_value", "TEXT", false, nullptr, 0}, {"actor_id", "TEXT", true, "'local'", 0},
      {"at", "TEXT", true, nullptr, 0}}},
    {"media",
     {{"sha256", "TEXT", false, nullptr, 1}, {"ext", "TEXT", true, nullptr, 0}, {"mime", "TEXT", true, nullptr, 0},
      {"size", "INTEGER", true, nullptr, 0}, {"created_hlc", "TEXT", true, nullptr, 0},
      {"deleted_hlc", "TEXT", false, nullptr, 0}}},
    {"settings", {{"key", "TEXT", false, nullptr, 1}, {"value", "TEXT", true, nullptr, 0}}},
    {"sync_state",
     {{"device_id", "TEXT", false, nullptr, 1}, {"device_name", "TEXT", false, nullptr, 0},
      {"account_email", "TEXT", false, nullptr, 0}, {"folder_id", "TEXT", false, nullptr, 0},
      {"last_sync_at", "TEXT", false, nullptr, 0}, {"last_error", "TEXT", false, nullptr, 0}}},
    {"time_entries",
     {{"id", "TEXT", false, nullptr, 1}, {"task_id", "TEXT", true, nullptr, 0}, {"minutes", "INTEGER", true, nullptr, 0},
      {"entry_date", "TEXT", true, nullptr, 0}, {"created_at", "TEXT", true, nullptr, 0},
      {"created_hlc", "TEXT", true, nullptr, 0}, {"deleted_hlc", "TEXT", false, nullptr, 0},
      {"updated_hlc", "TEXT", false, nullptr, 0}}},
    {"checklist_items",
     {{"id", "TEXT", false, nullptr, 1}, {"task_id", "TEXT", true, nullptr, 0}, {"text", "TEXT", true, nullptr, 0},
      {"done", "INTEGER", true, "0", 0}, {"sort_order", "INTEGER", true, "0", 0},
      {"created_hlc", "TEXT", true, nullptr, 0}, {"updated_hlc", "TEXT", true, nullptr, 0},
      {"deleted_hlc", "TEXT", false, nullptr, 0}, {"weight", "INTEGER", true, "1", 0}}},
    {"recurrences",
     {{"id", "TEXT", false, nullptr, 1}, {"task_id", "TEXT", true, nullptr, 0}, {"rule", "TEXT", true, nullptr, 0},
      {"next_date", "TEXT", true, nullptr, 0}, {"created_hlc", "TEXT", true, nullptr, 0},
      {"updated_hlc", "TEXT", true, nullptr, 0}}},
    {"task_open_history",
     {{"task_id", "TEXT", false, nullptr, 1}, {"opened_at", "TEXT", true, nullptr, 0},
      {"changed", "INTEGER", true, "0", 0}, {"baseline", "TEXT", true, nullptr, 0}}},
};

// The values must have the exact form that expect_full_schema builds: table name, then the columns
// in key order, separated by commas without blanks.
const std::map<std::string, std::string> kIndexes = {
    {"idx_voded_status_due", "voded(status,due_date)"},     {"idx_voded_group", "voded(group_id)"},
    {"idx_voded_priority", "voded(priority)"},              {"idx_task_tags_tag", "task_tags(tag_id)"},
    {"idx_comments_task", "comments(task_id)"},             {"idx_task_events_task", "task_events(task_id)"},
    {"idx_time_entries_task", "time_entries(task_id)"},     {"idx_time_entries_date", "time_entries(entry_date)"},
    {"idx_checklist_task", "checklist_items(task_id)"},     {"idx_recurrences_next", "recurrences(next_date)"},
    {"idx_task_open_history_opened", "task_open_history(opened_at)"},
};

// Compares in both directions: a table, column or index that is missing fails, and so does an
// extra one. A new schema script therefore needs its changes entered in kSchema and kIndexes.
void expect_full_schema(Db& db) {
  std::set<std::string> tables;
  for (Stmt st = db.query("SELECT name FROM sqlite_master WHERE type = 'table'"); st.step();) tables.insert(st.text(0));
  std::set<std::string> wanted;
  for (const auto& [name, _] : kSchema) wanted.insert(name);
  EXPECT_EQ(tables, wanted);

  for (const auto& [table, columns] : kSchema) {
    Stmt st = db.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)", table);
    std::size_t i = 0;
    for (; st.step(); ++i) {
      // Guards the index on the next line. A failed ASSERT returns from this helper only, so the
      // calling test carries on after it.
      ASSERT_LT(i, columns.size()) << table << " has more columns than expected";
      const Column& c = columns[i];
      SCOPED_TRACE(table + "." + c.name);
      EXPECT_EQ(st.text("name"), c.name);
      EXPECT_EQ(st.text("type"), c.type);
      EXPECT_EQ(st.int64("notnull") != 0, c.not_null);
      EXPECT_EQ(st.opt_text("dflt_value"), c.dflt ? std::optional<std::string>(c.dflt) : std::nullopt);
      EXPECT_EQ(st.int64("pk"), c.pk);
    }
    // Catches the opposite case: if the table has fewer columns than listed, the loop ends early
    // and i stays below the expected count.
    EXPECT_EQ(i, columns.size()) << table;
  }

  std::map<std::string, std::string> indexes;
  // The name filter leaves out the indexes SQLite makes itself for primary keys, whose names begin
  // with sqlite_autoindex_.
  for (Stmt st = db.query("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'");
       st.step();) {
    std::string cols;
    // The order by seqno matters for an index on several columns: it gives "status,due_date" and
    // not the reverse.
    for (Stmt c = db.query("SELECT name FROM pragma_index_info(?1) ORDER BY seqno", st.text(0)); c.step();) {
      cols += (cols.empty() ? "" : ",") + c.text(0);
    }
    indexes[st.text(0)] = st.text(1) + "(" + cols + ")";
  }
  EXPECT_EQ(indexes, kIndexes);
}

TEST_F(StorageTest, FreshFolderGetsItsFoldersAndAVersionTenDatabaseWithoutABackup) {
  auto state = open();
  for (const char* sub : kDataSubfolders) EXPECT_TRUE(fs::is_directory(dir / sub)) << sub;
  EXPECT_TRUE(fs::is_empty(dir / "backups"));
  auto db = state->lock();
  EXPECT_EQ(user_version(db.conn()), 10);
  EXPECT_EQ(db.conn().query_text("PRAGMA journal_mode"), "wal");
  // Foreign keys and the busy timeout belong to the connection and not to the file, so they have
  // to be checked on the connection that start-up opened.
  EXPECT_EQ(db.conn().query_int64("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(db.conn().query_int64("PRAGMA busy_timeout"), 5000);
  // key is the primary key of meta, so a count of 2 means that both rows exist.
  EXPECT_EQ(db.conn().query_int64("SELECT count(*) FROM meta WHERE key IN ('created_at', 'device_id')"), 2);
  expect_full_schema(db.conn());
}

TEST_F(StorageTest, OlderFilesAreBroughtUpToTheSameSchema) {
  // 0 stands for no database file at all, and 10 is the current version, where no script is left
  // to run. The others start part of the way through the scripts.
  for (int64_t from : {0, 1, 5, 9, 10}) {
    SCOPED_TRACE(from);
    // State and lock of the previous round are gone by now, as both are local to the loop body, so
    // its database is no longer open when the folder is removed.
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (from > 0) make_database_at(from);
    auto state = open();
    auto db = state->lock();
    EXPECT_EQ(user_version(db.conn()), 10);
    expect_full_schema(db.conn());
  }
}

TEST_F(StorageTest, NewerSchemaIsRefusedAndItsContentLeftAlone) {
  make_database_at(10);
  // Turns the version, the schema and the meta rows into one string for a before-and-after
  // comparison. It opens a connection of its own and closes it on return, so nothing is held open
  // while start-up runs.
  auto contents = [&] {
    Db db = open_database_file(db_file());
    std::string all = std::to_string(user_version(db));
    for (Stmt st = db.query("SELECT name, sql FROM sqlite_master ORDER BY name"); st.step();) {
      all += "|" + st.text(0) + ":" + st.opt_text(1).value_or("");
    }
    for (Stmt st = db.query("SELECT key, value FROM meta ORDER BY key"); st.step();) all += "|" + st.text(0) + "=" + st.text(1);
    return all;
  };
  {
    Db db = open_database_file(db_file());
    // One above the newest script, so no script could account for this version.
    db.exec_script("PRAGMA user_version = 11");
  }
  const std::string before = contents();
  try {
    open();
    FAIL() << "a version-11 file was opened";
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), AppError::Kind::UnknownSchema);
    EXPECT_STREQ(e.what(), "неизвестная версия схемы: 11");
  }
  EXPECT_EQ(contents(), before);
  // Confirms that the file had no device id beforehand. Together with the equality above, it shows
  // that the refused start did not store one.
  EXPECT_EQ(before.find("|device_id="), std::string::npos);
}

TEST_F(StorageTest, ScriptThatFailsHalfWayLeavesThePreviousVersion) {
  make_database_at(2);
  {
    // A column that script 3 is about to add makes its ALTER TABLE fail.
    Db db = open_database_file(db_file());
    db.exec_script("CREATE TABLE time_entries (id TEXT PRIMARY KEY)");
    db.exec_script("ALTER TABLE voded ADD COLUMN planned_minutes INTEGER");
    db.exec_script("ALTER TABLE voded DROP COLUMN planned_minutes");
    db.exec_script("DROP TABLE time_entries");
    // After this block voded already has planned_minutes, but time_entries does not exist. That is
    // why finding no time_entries after the failed start shows that the script left nothing
    // behind.
    db.exec_script("ALTER TABLE voded ADD COLUMN planned_minutes INTEGER");
  }
  EXPECT_THROW(open(), AppError);
  Db db = open_database_file(db_file());
  // The version must agree with the schema that is really there, or the next start would skip
  // script 3.
  EXPECT_EQ(user_version(db), 2);
  // Nothing of the failed script stayed behind.
  EXPECT_EQ(db.query_int64("SELECT count(*) FROM sqlite_master WHERE name = 'time_entries'"), 0);
}

TEST_F(StorageTest, StoredListModeTodayBecomesTodayAndEarlierOnce) {
  make_database_at(7);
  {
    Db db = open_database_file(db_file());
    db.exec("INSERT INTO settings (key, value) VALUES ('list_mode', 'today')");
    // Only the exact text "today" is converted; "TODAY" differs in case and must come through as
    // it is.
    db.exec("INSERT INTO settings (key, value) VALUES ('list_modes', ?1)", R"(["today","noDue","TODAY"])");
  }
  {
    auto state = open();
    auto db = state->lock();
    EXPECT_EQ(db.conn().query_text("SELECT value FROM settings WHERE key = 'list_mode'"), "todayAndEarlier");
    EXPECT_EQ(db.conn().query_text("SELECT value FROM settings WHERE key = 'list_modes'"),
              R"(["todayAndEarlier","noDue","TODAY"])");
    // Puts the old value back after the conversion. The scope then closes the database, so the
    // next open() is a real second start on a version 10 file.
    db.conn().exec("UPDATE settings SET value = 'today' WHERE key = 'list_mode'");
  }
  auto state = open();  // version 10 now: nothing rewrites the value again
  auto db = state->lock();
  EXPECT_EQ(db.conn().query_text("SELECT value FROM settings WHERE key = 'list_mode'"), "today");
}

TEST_F(StorageTest, DeviceIdIsStableAndRemadeWhenItsRowIsGone) {
  std::string first, second;
  {
    auto state = open();
    // The lock is a temporary that is released at the end of the statement, so the later calls to
    // lock() in this test do not meet one still held.
    first = state->lock()->clock.device_id;
  }
  {
    auto state = open();
    EXPECT_EQ(state->lock()->clock.device_id, first);
    // The running state keeps its id in memory; the missing row is noticed at the next start.
    state->lock().conn().exec("DELETE FROM meta WHERE key = 'device_id'");
  }
  auto state = open();
  second = state->lock()->clock.device_id;
  EXPECT_NE(second, first);
  EXPECT_EQ(state->lock().conn().query_text("SELECT value FROM meta WHERE key = 'device_id'"), second);
  // A stamp ends with the device id, which begins at offset 23. The comparison shows that new
  // stamps carry the replacement id and not the deleted one.
  EXPECT_EQ(state->lock().stamp().substr(23), second);
}

TEST_F(StorageTest, UnreadableDeviceIdIsReplacedAndAFailedInsertCarriesTheEnginesTextAlone) {
  make_database_at(10);
  {
    // A value that is no text cannot be read, and its row keeps the new id from being stored.
    Db db = open_database_file(db_file());
    // X'05' is a blob, and SQLite does not convert blobs in a TEXT column. Reading it as text
    // fails, so a new id is made, but its insert meets the existing key and fails in turn.
    db.exec("INSERT INTO meta (key, value) VALUES ('device_id', X'05')");
  }
  try {
    open();
    FAIL() << "start-up went on without a device id";
  } catch (const AppError& e) {
    FAIL() << "the insert failure carries a prefix: " << e.what();
  } catch (const DbError& e) {
    // The database error arrives as it is, without the prefix that an AppError puts in front of
    // the engine's text.
    EXPECT_STREQ(e.what(), "UNIQUE constraint failed: meta.key");
  }
}

TEST_F(StorageTest, DatabaseThatCannotBeOpenedIsADatabaseError) {
  // open_storage is called directly below, because the failure wanted here is that of opening the
  // file and not of making folders.
  fs::create_directories(db_file());  // a folder where the file should be
  try {
    open_storage(dir);
    FAIL();
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), AppError::Kind::Db);
    // rfind with position 0 tests for a prefix. The engine's own text follows it and is left open.
    EXPECT_EQ(std::string(e.what()).rfind("ошибка базы данных: ", 0), 0u) << e.what();
  }
}

TEST_F(StorageTest, DataFolderComesFromTheVariableUnlessBlankOrInvalid) {
  // The default folder lies beside the running executable, which here is the test program itself.
  fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  struct Case {
    const char* value;
    fs::path want;
  } cases[] = {
      {nullptr, exe_dir / "BrenvoVodedData"},
      {"", exe_dir / "BrenvoVodedData"},
      {"  \t ", exe_dir / "BrenvoVodedData"},
      {"/tmp/x\xFF", exe_dir / "BrenvoVodedData"},
      {" /tmp/with blanks ", " /tmp/with blanks "},
      {"relative/dir", "relative/dir"},
  };
  for (const Case& c : cases) {
    EnvGuard env(kDataDirVariable, c.value);
    EXPECT_EQ(resolve_data_dir(), c.want) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(StorageTest, FolderThatCannotBeMadeIsAnAppDirError) {
  // A regular file in the place of a parent folder makes the creation fail whatever rights the
  // test runs with.
  std::ofstream(dir / "file") << "x";
  try {
    create_data_folders(dir / "file" / "data");
    FAIL();
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), AppError::Kind::AppDir);
    EXPECT_EQ(std::string(e.what()).rfind("не удалось определить папку приложения: ", 0), 0u);
  }
}

TEST_F(StorageTest, SetupPutsSharedStateInPlaceAndAllowsTheMediaFolder) {
  EnvGuard env(kDataDirVariable, dir.c_str());
  FakeApp app;
  setup_app(app);
  ASSERT_FALSE(app.calls.empty());
  EXPECT_EQ(app.calls.front(), "allow_asset_directory " + (dir / "media").string() + "/**");
  EXPECT_NE(app.try_state<AppState>(), nullptr);
  EXPECT_NE(app.try_state<PanelState>(), nullptr);
  EXPECT_NE(app.try_state<CloseGuard>(), nullptr);
  EXPECT_EQ(app.try_state<AppState>()->data_dir, dir.string());
}

TEST_F(StorageTest, StartRemovesWhatInterruptedWritesLeftAndNothingElse) {
  const std::string id = "01937a4e-5b6c-7d8e-9f01-23456789abcd";
  // Two shapes count as leftovers. A backup has a nine-digit last group and ends in ".db.part" or
  // ".db.part-journal"; any other file is a dot, the final name, a dot, a lower-case id and
  // ".tmp".
  const std::vector<fs::path> leftovers = {
      "backups/brenvo-tasks-20250301-130000-123456789.db.part",
      "backups/brenvo-tasks-20250301-130000-123456789.db.part-journal",
      "fonts/.My Font.ttf." + id + ".tmp",
      "media/." + std::string(64, 'a') + ".png." + id + ".tmp",
      "exports/.voded-20250301-130000.txt." + id + ".tmp",
  };
  // Most of these miss a leftover's shape by one detail, such as four digits instead of nine, no
  // leading dot or an upper-case id. The last two have the right shape but lie in logs or in the
  // data folder itself, where nothing is cleaned.
  const std::vector<fs::path> foreign = {
      "backups/brenvo-tasks-20250301-130000-123456789.db",  // a finished backup
      "backups/brenvo-tasks-20250301-130000-1234.db.part",
      "backups/other.db.part",
      "backups/brenvo-tasks-20250301-130000-123456789.db.part-wal",
      "fonts/.My Font.ttf.tmp",
      "fonts/My Font.ttf." + id + ".tmp",
      "fonts/.My Font.ttf." + std::string("01937A4E-5B6C-7D8E-9F01-23456789ABCD") + ".tmp",
      "logs/.x." + id + ".tmp",  // nothing of ours writes there
      "." + std::string("brenvo-voded.db.") + id + ".tmp",
  };
  // The folders must exist first, because an ofstream does not create missing parents and would
  // fail without a word.
  create_data_folders(dir);
  for (const fs::path& p : leftovers) std::ofstream(dir / p) << "x";
  for (const fs::path& p : foreign) std::ofstream(dir / p) << "x";
  // A folder named like a leftover is not a file any writer of ours made.
  fs::create_directory(dir / "media" / ("..png." + id + ".tmp"));

  EnvGuard env(kDataDirVariable, dir.c_str());
  // The command runner may run beside the program: its start leaves them all.
  FakeApp runner;
  // Has to come before setup_app, which deletes the very files that this check expects to find.
  setup_storage(runner);
  for (const fs::path& p : leftovers) EXPECT_TRUE(fs::exists(dir / p)) << p;

  FakeApp app;
  setup_app(app);
  for (const fs::path& p : leftovers) EXPECT_FALSE(fs::exists(dir / p)) << p;
  for (const fs::path& p : foreign) EXPECT_TRUE(fs::exists(dir / p)) << p;
  EXPECT_TRUE(fs::is_directory(dir / "media" / ("..png." + id + ".tmp")));
}

TEST_F(StorageTest, SetupFailsWithTheShellTextWhenTheAssetScopeRefuses) {
  EnvGuard env(kDataDirVariable, dir.c_str());
  FakeApp app;
  app.fail("allow_asset_directory", "scope refused");
  try {
    setup_app(app);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "scope refused");
  }
  // The shared state is not registered when the media folder is refused, so a failed start leaves
  // no AppState behind for commands to use.
  EXPECT_EQ(app.try_state<AppState>(), nullptr);
}

// ---- the connection's statement cache ----------------------------------------------------------

class StatementCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.exec_script("CREATE TABLE t (n INTEGER NOT NULL UNIQUE); INSERT INTO t VALUES (1), (2), (3)");
  }
  // A ":memory:" database belongs to its one connection and vanishes with it, so each test gets a
  // fresh table.
  Db db{":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE};
  // The tests share this one text because the cache finds a statement by its SQL.
  static constexpr std::string_view kAbove = "SELECT n FROM t WHERE n > ?1 ORDER BY n";
};

TEST_F(StatementCacheTest, ReusesTheStatementAndHandsItOutFreshAfterAnyUse) {
  sqlite3_stmt* first = nullptr;
  {
    Stmt st = db.cached_query(kAbove, int64_t{1});
    first = st.raw();
    ASSERT_TRUE(st.step());
    // The scope ends with a row still current and 1 still bound. Destroying the Stmt gives the
    // statement back to the cache in that state, and the cache has to clean it.
    EXPECT_EQ(st.int64(0), 2);  // left mid-step, with a binding
  }
  Stmt again = db.cached(kAbove);
  EXPECT_EQ(again.raw(), first);
  // No binding left over (NULL matches nothing), and the read starts from the first row.
  EXPECT_FALSE(again.step());
  // SQLite refuses to bind on a statement that has been stepped and not reset since.
  again.reset();
  again.bind(1, int64_t{0});
  ASSERT_TRUE(again.step());
  EXPECT_EQ(again.int64(0), 1);
}

TEST_F(StatementCacheTest, SecondUserOfTheSameTextGetsAStatementOfItsOwn) {
  Stmt outer = db.cached_query(kAbove, int64_t{0});
  Stmt inner = db.cached_query(kAbove, int64_t{2});
  // The outer statement is still in use, so handing it out twice would let the inner binding and
  // steps disturb the outer read.
  EXPECT_NE(outer.raw(), inner.raw());
  ASSERT_TRUE(outer.step());
  ASSERT_TRUE(inner.step());
  EXPECT_EQ(outer.int64(0), 1);
  EXPECT_EQ(inner.int64(0), 3);
  // The outer read goes on from its own row: 2 follows 1, although the inner one has already
  // reached 3.
  ASSERT_TRUE(outer.step());
  EXPECT_EQ(outer.int64(0), 2);
}

TEST_F(StatementCacheTest, FailedRunAndOpenReadLeaveTheConnectionUsable) {
  constexpr std::string_view kInsert = "INSERT INTO t VALUES (?1)";
  EXPECT_THROW(db.cached_exec(kInsert, int64_t{1}), DbError);  // UNIQUE fails
  // Runs the same text again right after its failure: the earlier error must not stick to the
  // statement. The result is the number of rows inserted.
  EXPECT_EQ(db.cached_exec(kInsert, int64_t{4}), 1);
  {
    Stmt reading = db.cached(kAbove);
    reading.bind(1, int64_t{0});
    // Stops on the first of four rows, so the read is unfinished when the scope ends.
    ASSERT_TRUE(reading.step());
  }
  // A statement given back mid-read holds no read transaction: a write transaction commits.
  Transaction tx(db);
  db.cached_exec(kInsert, int64_t{5});
  tx.commit();
  // Three rows from SetUp plus 4 and 5; the refused duplicate 1 added none.
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM t"), 5);
  // A moved connection keeps its cache and closes cleanly with statements cached.
  Db moved = std::move(db);
  EXPECT_EQ(moved.cached_query("SELECT COUNT(*) FROM t").step(), true);
}

}  // namespace
}  // namespace voded
