#include "commands/backup.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "app/setup.h"
#include "lib/clock.h"
#include "lib/schema.h"
#include "support/sandbox.h"

namespace voded {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using testing::SandboxedTest;

constexpr int64_t kHourMs = 3'600'000;

class BackupTest : public SandboxedTest {
 protected:
  fs::path backups() const { return dir / "backups"; }

  // A file in `backups` whose last write lies `age_ms` before the test clock.
  fs::path put(const std::string& name, int64_t age_ms) {
    fs::path p = backups() / name;
    std::ofstream(p) << "x";
    set_age(p, age_ms);
    return p;
  }

  void set_age(const fs::path& p, int64_t age_ms) {
    auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(now_ms() - age_ms));
    fs::last_write_time(p, std::chrono::file_clock::from_sys(when));
  }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(backups())) out.insert(e.path().filename().string());
    return out;
  }

  // Backups written by the program itself.
  std::vector<std::string> made() const {
    std::vector<std::string> out;
    for (const std::string& n : names()) {
      if (n.rfind("brenvo-tasks-", 0) == 0) out.push_back(n);
    }
    return out;
  }

  void clear_backups() {
    for (const auto& e : fs::directory_iterator(backups())) fs::remove_all(e.path());
  }

  std::string manual_backup() {
    EnvGuard env("BRENVO_DATA_DIR", dir.c_str());
    return ok("backup_create").get<std::string>();
  }
};

TEST_F(BackupTest, StartWithAnExistingDatabaseCopiesItBeforeTheSchemaIsBroughtUpToDate) {
  // The first start of a new data folder has nothing to copy.
  EXPECT_TRUE(names().empty());

  // A file one schema version behind: the copy must show the file as it was found.
  db().exec_script("ALTER TABLE voded DROP COLUMN pinned");
  db().exec_script("PRAGMA user_version = 9");
  db().exec("INSERT INTO settings (key, value) VALUES ('theme', 'dark')");
  open();

  ASSERT_EQ(made(), (std::vector<std::string>{"brenvo-tasks-20250301-130000-000000000.db"}));
  Db copy = open_database_file(backups() / made()[0]);
  EXPECT_EQ(copy.query_int64("PRAGMA user_version"), 9);
  EXPECT_EQ(copy.query_text("SELECT value FROM settings WHERE key = 'theme'"), "dark");
  EXPECT_EQ(db().query_int64("PRAGMA user_version"), 10);
}

TEST_F(BackupTest, DailyCheckCountsOnlyBackupsYoungerThanADay) {
  struct Case {
    const char* name;
    int64_t age_ms;
    bool backup_made;
  };
  const Case cases[] = {
      {"old.db", 24 * kHourMs, false},  // exactly a day old still counts as fresh
      {"old.db", 24 * kHourMs + 1000, true},
      {"someone-elses.db", 0, false},  // any *.db counts, whoever wrote it
      {"fresh.DB", 0, true},           // the extension is compared case-sensitively
      {"fresh.bak", 0, true},
      {".db", 0, true},  // a leading dot is no extension
      {"fresh.db.tmp", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" aged ") + std::to_string(c.age_ms));
    clear_backups();
    put(c.name, c.age_ms);
    open();
    EXPECT_EQ(made().size(), c.backup_made ? 1u : 0u);
    // Files that are not backups are never touched.
    EXPECT_TRUE(fs::exists(backups() / c.name));
  }
}

TEST_F(BackupTest, MissingBackupsFolderIsMadeBeforeTheDailyCheckLooksIntoIt) {
  fs::remove_all(backups());
  open();
  EXPECT_EQ(made().size(), 1u);
}

TEST_F(BackupTest, BrokenLinkDoesNotCountAsFresh) {
  fs::create_symlink(dir / "nowhere.db", backups() / "link.db");
  open();
  EXPECT_EQ(made().size(), 1u);
}

TEST_F(BackupTest, ManualBackupCountsAsFreshForTheNextStart) {
  // File times are real, so this test runs its clock on real time.
  using namespace std::chrono;
  clock.set(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  manual_backup();

  clock.advance(23 * kHourMs);
  open();
  EXPECT_EQ(made().size(), 1u);

  clock.advance(2 * kHourMs);
  open();
  EXPECT_EQ(made().size(), 2u);
}

TEST_F(BackupTest, ManualBackupKeepsTheNewestSevenByTimeWhateverTheirNames) {
  // Names sort the other way round from their ages.
  for (int i = 0; i < 7; ++i) put("backup-" + std::to_string(i) + ".db", (i + 1) * kHourMs);
  put("ancient.DB", 1000 * kHourMs);
  put("ancient.bak", 1000 * kHourMs);

  std::string path = manual_backup();
  EXPECT_EQ(path, (backups() / "brenvo-tasks-20250301-130000-000000000.db").string());
  EXPECT_TRUE(fs::exists(path));

  std::set<std::string> expected{"ancient.DB", "ancient.bak", "brenvo-tasks-20250301-130000-000000000.db"};
  for (int i = 0; i < 6; ++i) expected.insert("backup-" + std::to_string(i) + ".db");
  EXPECT_EQ(names(), expected);
}

TEST_F(BackupTest, EntryWhoseAgeCannotBeReadIsDeletedFirst) {
  for (int i = 0; i < 6; ++i) put("backup-" + std::to_string(i) + ".db", (i + 1) * kHourMs);
  fs::create_symlink(dir / "nowhere.db", backups() / "link.db");
  // A folder named like a backup counts, but is never deleted.
  fs::create_directory(backups() / "folder.db");
  set_age(backups() / "folder.db", 500 * kHourMs);

  manual_backup();
  std::set<std::string> after = names();
  EXPECT_EQ(after.count("link.db"), 0u);
  EXPECT_EQ(after.count("folder.db"), 1u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(after.count("backup-" + std::to_string(i) + ".db"), 1u) << i;
  EXPECT_EQ(made().size(), 1u);
}

TEST_F(BackupTest, BackupsWithinOneSecondGetDifferentNames) {
  manual_backup();
  clock.advance(1);
  manual_backup();
  // The name carries the nanoseconds themselves, so one millisecond holds many backups.
  clock.advance_ns(1);
  manual_backup();
  EXPECT_EQ(made(), (std::vector<std::string>{"brenvo-tasks-20250301-130000-000000000.db",
                                              "brenvo-tasks-20250301-130000-001000000.db",
                                              "brenvo-tasks-20250301-130000-001000001.db"}));
}

TEST_F(BackupTest, ManualBackupFindsTheDataFolderAgain) {
  fs::path other = dir / "elsewhere";
  EnvGuard env("BRENVO_DATA_DIR", other.c_str());
  std::string path = ok("backup_create").get<std::string>();
  EXPECT_EQ(fs::path(path).parent_path(), other / "backups");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(names().empty());
}

TEST_F(BackupTest, FailedCopyIsReportedAndPrunesNothing) {
  // With the clock standing still the next backup takes the name of this one, which the engine
  // refuses to overwrite.
  set_age(manual_backup(), 100 * kHourMs);
  for (int i = 0; i < 8; ++i) put("backup-" + std::to_string(i) + ".db", (i + 1) * kHourMs);
  std::set<std::string> before = names();

  EnvGuard env("BRENVO_DATA_DIR", dir.c_str());
  EXPECT_EQ(err("backup_create"), "output file already exists");
  EXPECT_EQ(names(), before);
}

TEST_F(BackupTest, UnusableBackupsFolderIsReported) {
  fs::remove_all(backups());
  std::ofstream(backups()) << "not a folder";
  EnvGuard env("BRENVO_DATA_DIR", dir.c_str());
  EXPECT_EQ(err("backup_create"), std::make_error_code(std::errc::not_a_directory).message());

  // At start-up the same folder ends the start with the system's text.
  state.reset();
  try {
    state = open_storage(dir);
    FAIL() << "start-up went on without its backup";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), std::make_error_code(std::errc::not_a_directory).message());
  }
}

}  // namespace
}  // namespace voded

namespace voded {
namespace {

class BackupCopyTest : public testing::SandboxedTest {};

TEST_F(BackupCopyTest, CopyAppearsUnderItsNameOnlyWhenComplete) {
  namespace fs = std::filesystem;
  db().exec("INSERT INTO settings (key, value) VALUES ('theme', 'dark')");
  testing::EnvGuard env("BRENVO_DATA_DIR", dir.c_str());
  fs::path made = ok("backup_create").get<std::string>();
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(dir / "backups")) entries.push_back(e.path().filename().string());
  // The copy was made under a name that is no backup's and renamed once complete: nothing else is left.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(fs::path(entries[0]), made.filename());
  Db copy(made.string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(copy.query_text("SELECT value FROM settings WHERE key = 'theme'"), "dark");
}

}  // namespace
}  // namespace voded
