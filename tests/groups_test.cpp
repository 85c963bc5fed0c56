/*
 * Runs the group commands by name through the sandbox helpers ok, err and call, then reads the
 * groups, voded and task_events tables to see what was really stored. ValidateColorTest is the
 * exception: it calls the colour check directly, with no database. Within a test the commands
 * share state through the database, and the ids that create returns link one call to the next.
 * Many checks compare hlc stamps: an equal stamp shows that a row was left alone or written in the
 * same change, a greater one that it was written again.
 */
#include "commands/groups.h"

#include "commands/labels.h"

#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

// Both texts are compared whole with what the commands answer, so a change of wording there must
// be made here too.
constexpr const char* kNameError = "Название группы должно быть от 1 до 50 символов";
constexpr const char* kColorError = "Цвет должен быть в формате #RRGGBB";

// Repeats the whole string, so n counts characters even when one takes several bytes: repeat("я",
// 50) is 50 characters but 100 bytes of UTF-8.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ValidateColorTest, AcceptsOnlyHashAndSixHexDigitsKeepingCase) {
  struct Case {
    const char* input;
    const char* accepted;  // nullptr: refused
  };
  // Several refused inputs are seven characters long, so a length check alone would let them in:
  // "1234567" lacks the hash, "#12345G" has a letter beyond F, and "#12 456" has a blank inside,
  // where trimming does not reach.
  const Case cases[] = {
      {"#6D5DF6", "#6D5DF6"},
      {"#aBcDeF", "#aBcDeF"},
      {"  #00ff00\t", "#00ff00"},
      {"\u00A0#123456\u3000", "#123456"},  // Unicode white space is trimmed too
      {"#abc", nullptr},
      {"1234567", nullptr},
      {"#12345G", nullptr},
      {"#1234567", nullptr},
      {"#12 456", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"#\uFF11\uFF12\uFF13", nullptr},  // full-width digits are no ASCII hex digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.accepted) {
      EXPECT_EQ(validate_color(c.input), c.accepted);
    } else {
      // ADD_FAILURE is needed because a call that returns normally would otherwise pass unnoticed.
      try {
        validate_color(c.input);
        ADD_FAILURE() << "accepted";
      } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), kColorError);
      }
    }
  }
}

class GroupsTest : public SandboxedTest {
 protected:
  // Goes through the command instead of inserting a row, so the id, place and stamps are those the
  // command gives.
  std::string create(const std::string& name) { return ok("group_create", {{"name", name}})["id"]; }

  // Reads the row itself, which also works for a deleted group that groups_list leaves out.
  int64_t sort_order(const std::string& id) {
    return db().query_int64("SELECT sort_order FROM groups WHERE id = ?1", id);
  }

  // A bare task row in the given group; deleted tasks go to the trash.
  void insert_task(const std::string& id, const std::string& group_id, bool deleted = false) {
    // The fixed stamps 'h0' and 'hd' make it plain afterwards whether a command has touched the
    // row.
    db().exec(
        "INSERT INTO voded (id, title, group_id, created_at, created_hlc, updated_hlc, deleted_hlc, rev) "
        "VALUES (?1, 'task', ?2, '2025-01-01T00:00:00.000Z', 'h0', 'h0', ?3, '{\"title\":\"h0\"}')",
        id, group_id, deleted ? std::optional<std::string>("hd") : std::nullopt);
  }
};

TEST_F(GroupsTest, CreateTrimsNameAndAnswersTheNewGroup) {
  Json g = ok("group_create", {{"name", "  Работа  "}, {"color", " #aBc123 "}});
  EXPECT_EQ(g["name"], "Работа");
  EXPECT_EQ(g["color"], "#aBc123");
  EXPECT_EQ(g["sortOrder"], 1);
  // The id and the three fields checked above are the whole answer; a further field fails here.
  // The list must then show the group in exactly the same form.
  EXPECT_EQ(g.size(), 4u);
  EXPECT_EQ(ok("groups_list"), Json::array({g}));
  auto st = db().query("SELECT created_hlc, updated_hlc, deleted_hlc FROM groups WHERE id = ?1",
                       g["id"].get<std::string>());
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text("created_hlc"), st.text("updated_hlc"));
  EXPECT_TRUE(st.is_null("deleted_hlc"));
}

TEST_F(GroupsTest, CreateColourDefaultsOnlyWhenAbsentOrNull) {
  EXPECT_EQ(ok("group_create", {{"name", "a"}})["color"], "#6D5DF6");
  EXPECT_EQ(ok("group_create", {{"name", "b"}, {"color", nullptr}})["color"], "#6D5DF6");
  // An empty colour counts as given, so it is checked and refused instead of replaced by the
  // default. The count of 2 shows that the refused group left no row.
  EXPECT_EQ(err("group_create", {{"name", "c"}, {"color", ""}}), kColorError);
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM groups"), 2);
}

TEST_F(GroupsTest, NameLimitsCountCharactersOfTheTrimmedName) {
  // The name sent is 52 characters and 102 bytes long. It passes only if the blanks are trimmed
  // first and the limit then counts characters, not bytes.
  EXPECT_TRUE(call("group_create", {{"name", " " + repeat("я", 50) + " "}}).ok);
  EXPECT_EQ(err("group_create", {{"name", repeat("я", 51)}}), kNameError);
  EXPECT_EQ(err("group_create", {{"name", " \t\u2003 "}}), kNameError);
  // A bad name is reported before a bad colour.
  EXPECT_EQ(err("group_create", {{"name", ""}, {"color", "red"}}), kNameError);
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM groups"), 1);
}

TEST_F(GroupsTest, NewGroupsGoAfterTheLargestLiveSortOrder) {
  // The declarators are initialised from left to right, so a, b and c get the places 1, 2 and 3.
  std::string a = create("a"), b = create("b"), c = create("c");
  EXPECT_EQ(sort_order(a), 1);
  EXPECT_EQ(sort_order(c), 3);
  // Reordering counts from 0, while the first group ever created got 1. The largest place is now
  // 2, so the next new group gets 3.
  ok("groups_reorder", {{"ids", {c, a, b}}});
  EXPECT_EQ(sort_order(c), 0);
  EXPECT_EQ(sort_order(a), 1);
  EXPECT_EQ(sort_order(b), 2);
  EXPECT_EQ(ok("group_create", {{"name", "d"}})["sortOrder"], 3);
  // A deleted group with a larger place does not raise the next one.
  db().exec("UPDATE groups SET sort_order = 100 WHERE id = ?1", b);
  ok("group_delete", {{"id", b}});
  // The live places are 0 for c, 1 for a and 3 for d, which gives 4; counting the deleted b would
  // give 101.
  EXPECT_EQ(ok("group_create", {{"name", "e"}})["sortOrder"], 4);
}

TEST_F(GroupsTest, ReorderUsesListPositions) {
  std::string a = create("a"), b = create("b"), c = create("c");
  std::string before = db().query_text("SELECT updated_hlc FROM groups WHERE id = ?1", c);
  // An unknown id uses up its place; a repeated id ends with its later place; unlisted groups keep theirs.
  ok("groups_reorder", {{"ids", {a, "missing", b, a}}});
  // The list gives a place 0, "missing" 1, b 2 and then a again 3. The unlisted c still has 3 from
  // its creation, so two groups may share a place.
  EXPECT_EQ(sort_order(a), 3);
  EXPECT_EQ(sort_order(b), 2);
  EXPECT_EQ(sort_order(c), 3);
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM groups WHERE id = ?1", c), before);
  // One reorder writes one stamp to the rows it changes, while the stamp of the unlisted c stays
  // as it was.
  EXPECT_EQ(db().query_int64("SELECT COUNT(DISTINCT updated_hlc) FROM groups WHERE id IN (?1, ?2)", a, b), 1);
  EXPECT_EQ(ok("groups_reorder", {{"ids", Json::array()}}), nullptr);
  EXPECT_EQ(sort_order(a), 3);
}

TEST_F(GroupsTest, ListOrdersBySortOrderThenNameBytesAndSkipsDeleted) {
  for (const char* name : {"ёлка", "beta", "Beta", "alpha", "gone"}) create(name);
  // With equal places only the name can decide the order.
  db().exec("UPDATE groups SET sort_order = 5");
  ok("group_delete", {{"id", db().query_text("SELECT id FROM groups WHERE name = 'gone'")}});
  std::vector<std::string> names;
  for (const Json& g : ok("groups_list")) names.push_back(g["name"]);
  // Bytes decide, not the alphabet: "B" is 0x42, "a" is 0x61, and "ё" starts with 0xD1 in UTF-8.
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "alpha", "beta", "ёлка"}));
}

TEST_F(GroupsTest, DeleteMovesLiveTasksToNoGroupWithoutHistory) {
  std::string g = create("g");
  insert_task("t1", g);
  insert_task("t2", g);
  insert_task("t3", g, /*deleted=*/true);
  ok("group_delete", {{"id", g}});

  // The tombstone's stamp is the yardstick for the rest: the group's own update and both live
  // tasks must carry the same one.
  std::string deleted = db().query_text("SELECT deleted_hlc FROM groups WHERE id = ?1", g);
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM groups WHERE id = ?1", g), deleted);
  for (const char* t : {"t1", "t2"}) {
    SCOPED_TRACE(t);
    auto st = db().query("SELECT group_id, updated_hlc, rev FROM voded WHERE id = ?1", t);
    ASSERT_TRUE(st.step());
    EXPECT_TRUE(st.is_null("group_id"));
    EXPECT_EQ(st.text("updated_hlc"), deleted);
    // The move changes the row's stamp but not rev, which still has the title at h0.
    EXPECT_EQ(st.text("rev"), "{\"title\":\"h0\"}");
  }
  // A task in the trash keeps both its group and its old stamp.
  EXPECT_EQ(db().query_text("SELECT group_id FROM voded WHERE id = 't3'"), g);
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM voded WHERE id = 't3'"), "h0");
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_events"), 0);
  EXPECT_EQ(ok("groups_list"), Json::array());

  // Deleting again stamps the tombstone anew.
  ok("group_delete", {{"id", g}});
  // Stamps are compared as text, so a later one must sort after an earlier one.
  EXPECT_GT(db().query_text("SELECT deleted_hlc FROM groups WHERE id = ?1", g), deleted);
}

TEST_F(GroupsTest, ReorderAndDeleteRollBackWholeOnFailure) {
  std::string a = create("a"), b = create("b");
  insert_task("t1", a);
  const std::string task_stamp = db().query_text("SELECT updated_hlc FROM voded WHERE id = 't1'");
  // The second group's update fails: the first one's must not stay behind.
  db().exec("CREATE TEMP TRIGGER lock_b BEFORE UPDATE ON groups WHEN OLD.name = 'b' "
            "BEGIN SELECT RAISE(ABORT, 'group b is locked'); END");
  // RAISE(ABORT) undoes only the statement that failed, so the update of a, already done, goes
  // away only if the command rolls back its whole transaction.
  EXPECT_EQ(err("groups_reorder", {{"ids", {a, b}}}), "group b is locked");
  // The list would have put a at 0; the 1 from its creation shows that nothing stayed behind.
  EXPECT_EQ(sort_order(a), 1);

  // The tombstone fails after the tasks were moved to no group: they keep their group.
  db().exec("CREATE TEMP TRIGGER lock_a BEFORE UPDATE OF deleted_hlc ON groups WHEN OLD.name = 'a' "
            "BEGIN SELECT RAISE(ABORT, 'group a is locked'); END");
  // The trigger fires only when deleted_hlc is updated, so other updates of the group do not set
  // it off. lock_b is still there but concerns b alone.
  EXPECT_EQ(err("group_delete", {{"id", a}}), "group a is locked");
  EXPECT_EQ(db().query_text("SELECT group_id FROM voded WHERE id = 't1'"), a);
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM voded WHERE id = 't1'"), task_stamp);
  EXPECT_EQ(ok("groups_list").size(), 2u);
}

TEST_F(GroupsTest, ChangesToUnknownOrDeletedGroupsAreNoErrorAndChangeNothing) {
  std::string g = create("g");
  ok("group_delete", {{"id", g}});
  // Joining the three columns lets one comparison cover them all.
  std::string before = db().query_text("SELECT name || color || updated_hlc FROM groups WHERE id = ?1", g);
  for (const std::string& id : {g, std::string("missing")}) {
    EXPECT_EQ(ok("group_rename", {{"id", id}, {"name", "new"}}), nullptr);
    EXPECT_EQ(ok("group_set_color", {{"id", id}, {"color", "#000000"}}), nullptr);
  }
  // Only the unknown id is deleted here: deleting g again would give it a new stamp and spoil the
  // comparison below.
  EXPECT_EQ(ok("group_delete", {{"id", "missing"}}), nullptr);
  EXPECT_EQ(db().query_text("SELECT name || color || updated_hlc FROM groups WHERE id = ?1", g), before);
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM groups"), 1);
}

TEST_F(GroupsTest, RenameAndColourStoreCheckedValuesAndRestamp) {
  std::string g = create("g");
  std::string stamp = db().query_text("SELECT updated_hlc FROM groups WHERE id = ?1", g);
  // Refused values must leave the stamp alone as well as the name and colour.
  EXPECT_EQ(err("group_rename", {{"id", g}, {"name", "   "}}), kNameError);
  EXPECT_EQ(err("group_set_color", {{"id", g}, {"color", "#12345"}}), kColorError);
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM groups WHERE id = ?1", g), stamp);

  ok("group_rename", {{"id", g}, {"name", " Дом "}});
  ok("group_set_color", {{"id", g}, {"color", " #FfEe00 "}});
  EXPECT_EQ(ok("groups_list")[0]["name"], "Дом");
  EXPECT_EQ(ok("groups_list")[0]["color"], "#FfEe00");
  std::string after = db().query_text("SELECT updated_hlc FROM groups WHERE id = ?1", g);
  EXPECT_GT(after, stamp);
  // The same value again still writes a new stamp.
  ok("group_set_color", {{"id", g}, {"color", "#FfEe00"}});
  EXPECT_GT(db().query_text("SELECT updated_hlc FROM groups WHERE id = ?1", g), after);
}

TEST_F(GroupsTest, ColourIsRequiredWhenSettingIt) {
  // Unlike in group_create, a null colour does not mean the default here. It is refused as a bad
  // argument, and "x" need not name a group.
  std::string e = err("group_set_color", {{"id", "x"}, {"color", nullptr}});
  EXPECT_NE(e.find("invalid args `color` for command `group_set_color`"), std::string::npos) << e;
}

}  // namespace
}  // namespace voded
