/*
 * Checks the tag commands against a real storage in the sandbox: creating, renaming, recolouring,
 * listing and deleting tags, and replacing the set of tags on a task. Tests send commands by name
 * through ok, err or call, then read the tables with SQL for what the answers do not show: stamps,
 * tombstones, the map in rev and the history. Tasks are inserted by SQL, while tags come from
 * tag_create. Generated ids and stamps are read back and compared with each other, not with fixed
 * text. Failure tests snapshot the state first and expect it unchanged.
 */
#include "commands/tags.h"

#include <algorithm>

#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

constexpr const char* kNameError = "Название тега должно быть от 1 до 40 символов";
constexpr const char* kUniqueError = "UNIQUE constraint failed: tags.name";
// The Unicode minus sign U+2212, not the ASCII hyphen; history texts put it before the removed
// names.
constexpr const char* kMinus = "\u2212";

// Tag ids are generated, so a test cannot know their order. Expected link rows start with the tag
// id, and sorting them matches the ORDER BY tag_id in link_rows.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class TagsTest : public SandboxedTest {
 protected:
  std::string tag(const std::string& name) { return ok("tag_create", {{"name", name}})["id"]; }

  // The map in rev starts with a title entry, so a test can see that setting tags adds its own
  // entry and leaves the other alone. The stamp 'h0' marks a task no command has touched.
  void insert_task(const std::string& id, bool deleted = false) {
    db().exec(
        "INSERT INTO voded (id, title, created_at, created_hlc, updated_hlc, deleted_hlc, rev) "
        "VALUES (?1, 'task', '2025-01-01T00:00:00.000Z', 'h0', 'h0', ?2, '{\"title\":\"h0\"}')",
        id, deleted ? std::optional<std::string>("hd") : std::nullopt);
  }

  // Keeps the order of the answer, unlike task_tags below, because the order of the list is itself
  // under test.
  std::vector<std::string> names(const Json& tags) {
    std::vector<std::string> out;
    for (const Json& t : tags) out.push_back(t["name"]);
    return out;
  }

  std::vector<std::string> task_tags(const std::string& task) {
    std::vector<std::string> ids;
    for (const Json& id : ok("task_tags", {{"id", task}})) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Every task_tags row of the task as "tag_id hlc deleted_hlc", for comparing whole states.
  std::vector<std::string> link_rows(const std::string& task) {
    auto st = db().query(
        "SELECT tag_id || ' ' || hlc || ' ' || COALESCE(deleted_hlc, '-') AS r FROM task_tags "
        "WHERE task_id = ?1 ORDER BY tag_id",
        task);
    std::vector<std::string> rows;
    while (st.step()) rows.push_back(st.text("r"));
    return rows;
  }

  std::vector<std::string> history(const std::string& task) { return testing::history_rows(db(), task); }

  std::string task_col(const std::string& task, const std::string& col) {
    // A column name cannot be bound as a parameter, so it is joined into the statement; pass
    // literal column names.
    return db().query_text("SELECT " + col + " FROM voded WHERE id = ?1", task);
  }
};

TEST_F(TagsTest, CreateChecksNameAndColourLikeGroups) {
  Json t = ok("tag_create", {{"name", "  срочно "}});
  // The id is compared with itself, so this pins the other two values, the default colour among
  // them, and that the answer has no further keys.
  EXPECT_EQ(t, (Json{{"id", t["id"]}, {"name", "срочно"}, {"color", "#6D5DF6"}}));
  // The colour is trimmed like the name, but its letter case is kept.
  EXPECT_EQ(ok("tag_create", {{"name", "b"}, {"color", " #aaBB00 "}})["color"], "#aaBB00");
  std::string forty(40, 'x');
  EXPECT_TRUE(call("tag_create", {{"name", forty}}).ok);
  EXPECT_EQ(err("tag_create", {{"name", forty + "y"}}), kNameError);
  // Both fields are bad here; the answer shows that the name is checked before the colour.
  EXPECT_EQ(err("tag_create", {{"name", " "}, {"color", "bad"}}), kNameError);
  EXPECT_EQ(err("tag_create", {{"name", "c"}, {"color", "#ABC"}}), "Цвет должен быть в формате #RRGGBB");
  // Three creations succeeded: the trimmed name, "b" and the forty-character one. The refused ones
  // left no row.
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM tags"), 3);
}

TEST_F(TagsTest, NamesAreUniqueInAsciiCaseOnlyDeletedTagsIncluded) {
  std::string work = tag("Work");
  ok("tag_delete", {{"id", work}});
  EXPECT_EQ(err("tag_create", {{"name", "wORK"}}), kUniqueError);
  // NOCASE folds ASCII letters only: Cyrillic case variants are different names.
  tag("Дом");
  tag("дом");
  std::string home = tag("home");
  // Trimmed first, the name then collides with the deleted "Work", whose row still holds it.
  EXPECT_EQ(err("tag_rename", {{"id", home}, {"name", " WORK "}}), kUniqueError);
  // A tag may change the case of its own name, since uniqueness compares it with other rows.
  EXPECT_EQ(ok("tag_rename", {{"id", home}, {"name", "Home"}}), nullptr);
  EXPECT_EQ(names(ok("tags_list")), (std::vector<std::string>{"Home", "Дом", "дом"}));
  // The three listed tags plus the deleted "Work".
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM tags"), 4);
}

TEST_F(TagsTest, ListOrdersAsciiWithoutCaseAndOtherCharactersByBytes) {
  for (const char* n : {"beta", "Яблоко", "Alpha", "яблоко", "Gamma"}) tag(n);
  // Plain byte order would put "Gamma" before "beta". Cyrillic follows Latin because its UTF-8
  // bytes are above the ASCII range, and "Я" (D0 AF) sorts before "я" (D1 8F).
  EXPECT_EQ(names(ok("tags_list")), (std::vector<std::string>{"Alpha", "beta", "Gamma", "Яблоко", "яблоко"}));
}

TEST_F(TagsTest, ChangesToUnknownOrDeletedTagsChangeNothing) {
  std::string t = tag("t");
  ok("tag_delete", {{"id", t}});
  std::string before = db().query_text("SELECT name || color || updated_hlc FROM tags WHERE id = ?1", t);
  for (const std::string& id : {t, std::string("missing")}) {
    // A missing target is not an error: the answer is null, the same as for a successful rename.
    EXPECT_EQ(ok("tag_rename", {{"id", id}, {"name", "n"}}), nullptr);
    EXPECT_EQ(ok("tag_set_color", {{"id", id}, {"color", "#000000"}}), nullptr);
  }
  EXPECT_EQ(db().query_text("SELECT name || color || updated_hlc FROM tags WHERE id = ?1", t), before);
}

TEST_F(TagsTest, DeleteTombstonesEveryLinkButLeavesTasksAlone) {
  std::string x = tag("x"), y = tag("y");
  insert_task("t1");
  insert_task("t2");
  ok("task_set_tags", {{"id", "t1"}, {"tagIds", {x, y}}});
  ok("task_set_tags", {{"id", "t2"}, {"tagIds", {x}}});
  ok("task_set_tags", {{"id", "t2"}, {"tagIds", Json::array()}});  // t2's link to x is a tombstone already
  std::string t1_updated = task_col("t1", "updated_hlc"), t1_rev = task_col("t1", "rev");
  std::string x_hlc = db().query_text("SELECT hlc FROM task_tags WHERE task_id = 't1' AND tag_id = ?1", x);

  ok("tag_delete", {{"id", x}});
  std::string stamp = db().query_text("SELECT deleted_hlc FROM tags WHERE id = ?1", x);
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM tags WHERE id = ?1", x), stamp);
  // One stamp serves both links because a single task_set_tags call wrote them. Deleting the tag
  // fills deleted_hlc with the tag's own stamp and leaves hlc as it was.
  EXPECT_EQ(link_rows("t1"), sorted({x + " " + x_hlc + " " + stamp, y + " " + x_hlc + " -"}));
  // The link removed earlier is stamped again, so its older tombstone time is replaced. No tag
  // filter is needed, as t2 has one link row.
  EXPECT_EQ(db().query_text("SELECT deleted_hlc FROM task_tags WHERE task_id = 't2'"), stamp);
  EXPECT_EQ(task_tags("t1"), std::vector<std::string>{y});
  EXPECT_EQ(task_col("t1", "updated_hlc"), t1_updated);
  EXPECT_EQ(task_col("t1", "rev"), t1_rev);
  EXPECT_EQ(names(ok("tags_list")), std::vector<std::string>{"y"});
}

TEST_F(TagsTest, FailuresAfterTheFirstWriteRollBackTheSetButNotTheTagDeletion) {
  std::string x = tag("x"), y = tag("y");
  insert_task("t");
  ok("task_set_tags", {{"id", "t"}, {"tagIds", {x}}});
  const std::vector<std::string> links = link_rows("t");
  const std::string updated = task_col("t", "updated_hlc"), rev = task_col("t", "rev");

  // task_set_tags writes in one transaction: its history row failing undoes the links and the map.
  db().exec("CREATE TEMP TRIGGER no_history BEFORE INSERT ON task_events "
            "BEGIN SELECT RAISE(ABORT, 'history is full'); END");
  // The request would tombstone x and link y, so a partial write would show in the link rows
  // compared next.
  EXPECT_EQ(err("task_set_tags", {{"id", "t"}, {"tagIds", {y}}}), "history is full");
  EXPECT_EQ(link_rows("t"), links);
  EXPECT_EQ(task_col("t", "updated_hlc"), updated);
  EXPECT_EQ(task_col("t", "rev"), rev);

  // tag_delete runs its two statements on their own: the tag stays deleted, its links as they were.
  db().exec("CREATE TEMP TRIGGER no_unlink BEFORE UPDATE ON task_tags BEGIN SELECT RAISE(ABORT, 'links locked'); END");
  // The first trigger is still in place, yet the error comes from the second, so the deletion has
  // not tried to write history before reaching the links.
  EXPECT_EQ(err("tag_delete", {{"id", x}}), "links locked");
  EXPECT_EQ(names(ok("tags_list")), std::vector<std::string>{"y"});
  EXPECT_EQ(link_rows("t"), links);
}

TEST_F(TagsTest, TaskTagsReadsLiveLinksByTaskIdAlone) {
  std::string a = tag("a");
  insert_task("gone", /*deleted=*/true);
  // A task in the trash still accepts tags.
  ok("task_set_tags", {{"id", "gone"}, {"tagIds", {a}}});
  EXPECT_EQ(task_tags("gone"), std::vector<std::string>{a});
  // Reading an unknown task gives an empty list, whereas setting tags on one fails.
  EXPECT_EQ(ok("task_tags", {{"id", "no-such-task"}}), Json::array());
}

TEST_F(TagsTest, SetTagsReplacesTheSetAndLogsAddedThenRemoved) {
  std::string x = tag("X"), y = tag("Y"), z = tag("Z");
  insert_task("t");
  ok("task_set_tags", {{"id", "t"}, {"tagIds", {x, z}}});
  std::string first = task_col("t", "updated_hlc");

  ok("task_set_tags", {{"id", "t"}, {"tagIds", {y, z}}});
  std::string s = task_col("t", "updated_hlc");
  // Stamps are compared as text, and a later one must sort higher even though this test never
  // moves the clock.
  EXPECT_GT(s, first);
  // X keeps its old hlc and gains a tombstone, Y is new, and Z, present in both sets, is stamped
  // anew.
  EXPECT_EQ(link_rows("t"), sorted({x + " " + first + " " + s, y + " " + s + " -", z + " " + s + " -"}));
  EXPECT_EQ(task_col("t", "rev"), "{\"tags\":\"" + s + "\",\"title\":\"h0\"}");
  // Z was kept, so the second row names just the added Y and the removed X.
  EXPECT_EQ(history("t"), (std::vector<std::string>{"tags|теги|-|+X, Z",
                                                     "tags|теги|-|+Y, " + std::string(kMinus) + "X"}));

  // Linking X again revives its tombstone in place.
  ok("task_set_tags", {{"id", "t"}, {"tagIds", {x, y, z}}});
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_tags WHERE task_id = 't'"), 3);
  EXPECT_EQ(task_tags("t"), sorted({x, y, z}));
  EXPECT_EQ(history("t").back(), "tags|теги|-|+X");
}

TEST_F(TagsTest, SetTagsHistoryCases) {
  std::string a = tag("a"), b = tag("b");
  insert_task("t");
  // Empty set on a task without tags: no history row, but the task and its map are stamped.
  ok("task_set_tags", {{"id", "t"}, {"tagIds", Json::array()}});
  EXPECT_TRUE(history("t").empty());
  std::string s1 = task_col("t", "updated_hlc");
  EXPECT_NE(s1, "h0");
  EXPECT_EQ(task_col("t", "rev"), "{\"tags\":\"" + s1 + "\",\"title\":\"h0\"}");

  // A repeated id makes one link and one name.
  ok("task_set_tags", {{"id", "t"}, {"tagIds", {b, a, b}}});
  // Names follow the order of the request, with the second "b" dropped.
  EXPECT_EQ(history("t"), std::vector<std::string>{"tags|теги|-|+b, a"});
  EXPECT_EQ(task_tags("t").size(), 2u);

  // The same set again: no row, but the links are stamped anew.
  ok("task_set_tags", {{"id", "t"}, {"tagIds", {a, b}}});
  std::string s3 = task_col("t", "updated_hlc");
  EXPECT_EQ(history("t").size(), 1u);
  // The count of 2 means both links carry the stamp of this last call, although neither changed.
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_tags WHERE task_id = 't' AND hlc = ?1", s3), 2);

  // Removing all leaves only the minus part.
  ok("task_set_tags", {{"id", "t"}, {"tagIds", Json::array()}});
  std::string last = history("t").back();
  // The order of removed names is not fixed, so both are accepted.
  EXPECT_TRUE(last == "tags|теги|-|" + std::string(kMinus) + "a, b" || last == "tags|теги|-|" + std::string(kMinus) + "b, a")
      << last;
}

TEST_F(TagsTest, SetTagsFailuresWriteNothing) {
  std::string a = tag("a"), gone = tag("gone");
  ok("tag_delete", {{"id", gone}});
  insert_task("t");
  ok("task_set_tags", {{"id", "t"}, {"tagIds", {a}}});
  std::vector<std::string> links = link_rows("t");
  std::string updated = task_col("t", "updated_hlc"), rev = task_col("t", "rev");

  // One deleted tag refuses the whole set, even beside a live one, and gives the same error as an
  // id that never existed.
  EXPECT_EQ(err("task_set_tags", {{"id", "t"}, {"tagIds", {a, gone}}}), "Тег не найден");
  EXPECT_EQ(err("task_set_tags", {{"id", "t"}, {"tagIds", {"no-such-tag"}}}), "Тег не найден");
  // Tag ids are checked before the task is looked up.
  EXPECT_EQ(err("task_set_tags", {{"id", "nope"}, {"tagIds", {gone}}}), "Тег не найден");
  EXPECT_EQ(err("task_set_tags", {{"id", "nope"}, {"tagIds", {a}}}), "Query returned no rows");
  EXPECT_EQ(link_rows("t"), links);
  EXPECT_EQ(task_col("t", "updated_hlc"), updated);
  EXPECT_EQ(task_col("t", "rev"), rev);
  // The one row comes from the successful call at the start.
  EXPECT_EQ(history("t").size(), 1u);
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_tags WHERE task_id = 'nope'"), 0);

  // A stored map that cannot be read stops the change before any link moves.
  db().exec("UPDATE voded SET rev = 'not json' WHERE id = 't'");
  // The empty set has no tag ids to check, so the call gets as far as the map. Finding the prefix
  // at position 0 is a starts-with test; the rest of the message is left open.
  EXPECT_EQ(err("task_set_tags", {{"id", "t"}, {"tagIds", Json::array()}}).rfind("битая версия поля: ", 0), 0u);
  EXPECT_EQ(link_rows("t"), links);
  EXPECT_EQ(task_col("t", "updated_hlc"), updated);
}

}  // namespace
}  // namespace voded
