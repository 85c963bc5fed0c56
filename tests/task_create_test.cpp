/*
 * Creates tasks through task_create and voded_create_many and compares the answers with the rows,
 * links and history left in the database. A single creation either writes everything or nothing,
 * so the refusal tests end by counting the tables. A batch is read completely before its first
 * task is made, then creates its tasks one by one, and a later failure keeps the earlier ones. The
 * batch fixture derives from the single one and shares its helpers.
 */
#include "commands/task_create.h"
#include "domain/content_html.h"

#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

constexpr const char* kTitleError = "Название задачи должно быть от 1 до 500 символов";

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The input is plain text, so "&lt;" is escaped once more. A line break ends a line and does not
// open an empty one after it: "a\n" is one line, while "a\n\nb" is three with an empty one in the
// middle, hence two <br>. A carriage return disappears only directly before a line feed.
TEST(ParagraphHtmlTest, LinesBecomeOneEscapedParagraph) {
  struct Case {
    const char* content;
    const char* html;
  };
  const Case cases[] = {
      {"a", "<p>a</p>"},
      {"a\nb", "<p>a<br>b</p>"},
      {"a\r\nb", "<p>a<br>b</p>"},
      {"a\n", "<p>a</p>"},
      {"a\r\n", "<p>a</p>"},
      {"a\n\nb", "<p>a<br><br>b</p>"},
      {"\na", "<p><br>a</p>"},
      {"a\rb", "<p>a\rb</p>"},  // a carriage return alone is no line break
      {"x < y & \"z\" > w", "<p>x &lt; y &amp; &quot;z&quot; &gt; w</p>"},
      {"&lt;", "<p>&amp;lt;</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(paragraph_html(c.content), c.html) << c.content;
}

class TaskCreateTest : public SandboxedTest {
 protected:
  // The table name is joined into the statement because SQL parameters can stand for values but
  // not for names.
  int64_t count(const char* table) { return db().query_int64(std::string("SELECT COUNT(*) FROM ") + table); }

  // Goes through the command rather than insert_tag, so the tag has a generated id, which is
  // returned.
  std::string tag(const std::string& name, const std::string& color = "#112233") {
    return ok("tag_create", {{"name", name}, {"color", color}})["id"];
  }

  std::vector<std::string> history(const std::string& task) { return testing::history_rows(db(), task); }
};

TEST_F(TaskCreateTest, WritesTheRowHistoryAndRevisionMapAndAnswersTheTask) {
  // The title is 500 two-byte letters between white space, one piece of it U+3000. It passes only
  // if it is trimmed first and then counted in characters.
  Json t = ok("task_create", {{"title", "  " + repeat("я", 500) + "\u3000"},
                              {"content", "Купить\nмолоко"},
                              {"priority", 4},
                              {"dueDate", "2025-03-05"}});
  std::string id = t["id"];
  auto st = db().query("SELECT * FROM voded WHERE id = ?1", id);
  ASSERT_TRUE(st.step());
  // This one stamp is expected in created_hlc, in updated_hlc and in each entry of the revision
  // map.
  std::string stamp = st.text("created_hlc");
  EXPECT_EQ(st.text("updated_hlc"), stamp);
  EXPECT_EQ(st.text("title"), repeat("я", 500));
  EXPECT_EQ(st.int64("priority"), 4);
  EXPECT_EQ(st.text("due_date"), "2025-03-05");
  EXPECT_TRUE(st.is_null("group_id"));
  EXPECT_EQ(st.text("content_html"), "<p>Купить<br>молоко</p>");
  EXPECT_EQ(st.text("content_text"), "Купить\nмолоко");
  EXPECT_EQ(st.text("status"), "active");
  EXPECT_EQ(st.text("created_at"), "2025-03-01T10:00:00.000Z");
  EXPECT_EQ(st.int64("pinned"), 0);
  EXPECT_TRUE(st.is_null("completed_at"));
  EXPECT_TRUE(st.is_null("deleted_hlc"));
  EXPECT_TRUE(st.is_null("planned_minutes"));
  std::string rev = st.text("rev");
  const std::string q = "\"" + stamp + "\"";
  // The map is compared as text, so the order of its keys matters too. groupId has an entry
  // although the group is NULL, and there is no "tags" entry because no tag was linked.
  EXPECT_EQ(rev, "{\"contentHtml\":" + q + ",\"dueDate\":" + q + ",\"groupId\":" + q + ",\"pinned\":" + q +
                     ",\"priority\":" + q + ",\"status\":" + q + ",\"title\":" + q + "}");
  EXPECT_EQ(history(id), std::vector<std::string>{"created|-|-|-"});
  EXPECT_EQ(count("task_tags"), 0);

  Json expected = {{"id", id},
                   {"title", repeat("я", 500)},
                   {"groupId", nullptr},
                   {"priority", 4},
                   {"dueDate", "2025-03-05"},
                   {"contentHtml", "<p>Купить<br>молоко</p>"},
                   {"contentText", "Купить\nмолоко"},
                   {"status", "active"},
                   {"createdAt", "2025-03-01T10:00:00.000Z"},
                   {"completedAt", nullptr},
                   {"rev", rev},
                   {"pinned", false},
                   {"tags", Json::array()},
                   {"tagCount", 0},
                   {"plannedMinutes", nullptr},
                   {"spentMinutes", 0},
                   {"spentTodayMinutes", 0},
                   {"dueMoves", 0},
                   {"checklistTotal", 0},
                   {"checklistDone", 0},
                   {"checklistTotalWeight", 0},
                   {"checklistDoneWeight", 0}};
  // Comparing the complete answer also catches a field that is missing or added, and shows that
  // unset values are sent as null rather than left out.
  EXPECT_EQ(to_json_text(t), to_json_text(expected));
}

TEST_F(TaskCreateTest, PriorityIsClampedAndDefaults) {
  // Values are drawn into 1 to 5, so -7 becomes 1 and 9 becomes 5. A null counts as not given and
  // yields 2.
  const std::pair<Json, int> cases[] = {{0, 1}, {-7, 1}, {1, 1}, {3, 3}, {5, 5}, {9, 5}, {nullptr, 2}};
  for (const auto& [given, stored] : cases) {
    Json t = ok("task_create", {{"title", "t"}, {"priority", given}});
    EXPECT_EQ(t["priority"], stored) << given;
    // The row is read as well, since the answer alone would not show that the clamped value was
    // stored.
    EXPECT_EQ(db().query_int64("SELECT priority FROM voded WHERE id = ?1", t["id"].get<std::string>()), stored);
  }
  EXPECT_EQ(ok("task_create", {{"title", "t"}})["priority"], 2);
}

TEST_F(TaskCreateTest, RefusalsComeInCheckOrderAndWriteNothing) {
  // Deleting the tag first gives an id that once existed, which must be refused just like an
  // unknown one.
  std::string gone = tag("gone");
  ok("tag_delete", {{"id", gone}});
  const std::string too_long(kContentLimit + 1, 'x');
  struct Case {
    Json args;
    std::string error;
  };
  // Arguments with more than one fault show the order of the checks by the error that wins: title,
  // due date, content, tags. The group comes last, because only the foreign key finds it missing
  // when the row is written. An empty due date is refused, not read as "no date", and 2025-02-30
  // has the right shape but is no day.
  const Case cases[] = {
      {{{"title", " \t "}}, kTitleError},
      {{{"title", repeat("я", 501)}}, kTitleError},
      {{{"title", ""}, {"dueDate", "bad"}, {"content", too_long}}, kTitleError},
      {{{"title", "t"}, {"dueDate", ""}}, "Некорректная дата: "},
      {{{"title", "t"}, {"dueDate", "2025-02-30"}, {"content", too_long}}, "Некорректная дата: 2025-02-30"},
      {{{"title", "t"}, {"content", too_long}, {"tagIds", {gone}}}, "Содержание слишком большое"},
      {{{"title", "t"}, {"tagIds", {gone}}, {"groupId", "no-such-group"}}, "Тег не найден"},
      {{{"title", "t"}, {"tagIds", {"no-such-tag"}}}, "Тег не найден"},
      {{{"title", "t"}, {"groupId", "no-such-group"}}, "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    // The trace is cut to 80 bytes because some cases carry more than kContentLimit characters of
    // content.
    SCOPED_TRACE(to_json_text(c.args).substr(0, 80));
    EXPECT_EQ(err("task_create", c.args), c.error);
  }
  // The counts cover the foreign key case as well, which fails during the write and not in a check
  // before it.
  EXPECT_EQ(count("voded"), 0);
  EXPECT_EQ(count("task_events"), 0);
  EXPECT_EQ(count("task_tags"), 0);
}

TEST_F(TaskCreateTest, ArgumentsAreReadInTableOrder) {
  // Both content and priority have the wrong type, and the error names content, so it is read
  // first.
  std::string e = err("task_create", {{"title", "t"}, {"content", 5}, {"priority", "high"}});
  EXPECT_EQ(e, "invalid args `content` for command `task_create`: invalid type: integer `5`, expected a string");
}

TEST_F(TaskCreateTest, ContentLimitCountsCharactersOfTheUntrimmedText) {
  // 900,000 Cyrillic letters are 1.8 million bytes and well within the limit.
  EXPECT_TRUE(call("task_create", {{"title", "t"}, {"content", repeat("я", 900'000)}}).ok);
  // kContentLimit - 1 letters and two spaces make kContentLimit + 1 characters. Trimmed, the text
  // would fit, so the refusal shows that the spaces count.
  EXPECT_EQ(err("task_create", {{"title", "t"}, {"content", repeat("я", kContentLimit - 1) + "  "}}),
            "Содержание слишком большое");
  EXPECT_EQ(count("voded"), 1);
}

TEST_F(TaskCreateTest, ContentWhoseHtmlWouldPassTheLimitIsRefusedNotBlanked) {
  // Within the limit as text, but the paragraph HTML is longer, and the sanitiser blanks such
  // input: storing it would leave the card empty. "<p>" and "</p>" add seven characters.
  EXPECT_EQ(err("task_create", {{"title", "t"}, {"content", std::string(kContentLimit / 5, '&')}}),
            "Содержание слишком большое");
  // kContentLimit - 6 letters plus the seven characters of the tags is one too many.
  EXPECT_EQ(err("task_create", {{"title", "t"}, {"content", repeat("я", kContentLimit - 6)}}),
            "Содержание слишком большое");
  EXPECT_EQ(count("voded"), 0);
  // One letter fewer lands exactly on the limit and is accepted.
  Json t = ok("task_create", {{"title", "t"}, {"content", repeat("я", kContentLimit - 7)}});
  // size() counts bytes: two for each Cyrillic letter and one for each of the seven characters of
  // the tags.
  EXPECT_EQ(t["contentHtml"].get<std::string>().size(), 2 * (kContentLimit - 7) + 7);

  // The paragraph is within the limit, its stored form (each no-break space written "&nbsp;")
  // is not, and the card could never save it again.
  EXPECT_EQ(err("task_create", {{"title", "t"}, {"content", repeat("\u00A0", 200'000) + "x"}}),
            "Содержание слишком большое");
  EXPECT_EQ(count("voded"), 1);
}

TEST_F(TaskCreateTest, ContentIsEscapedAndBlankContentGivesNoHtml) {
  Json t = ok("task_create", {{"title", "t"}, {"content", "a < b && c"}});
  EXPECT_EQ(t["contentHtml"], "<p>a &lt; b &amp;&amp; c</p>");
  EXPECT_EQ(t["contentText"], "a < b && c");

  // Blank content keeps its text exactly as sent, and only the HTML is left empty instead of
  // becoming a paragraph of line breaks.
  Json blank = ok("task_create", {{"title", "t"}, {"content", " \n\t\r\n "}});
  EXPECT_EQ(blank["contentHtml"], "");
  EXPECT_EQ(blank["contentText"], " \n\t\r\n ");
  EXPECT_EQ(ok("task_create", {{"title", "t"}})["contentText"], "");
}

TEST_F(TaskCreateTest, TagsAreLinkedLoggedAndChippedByNameBytes) {
  // The names are chosen so that byte order differs from alphabetical order, and b is sent twice
  // to show that a repeated tag is linked once.
  std::string b = tag("b"), c = tag("C", "#C0C0C0"), a = tag("a"), d = tag("d");
  Json t = ok("task_create", {{"title", "t"}, {"tagIds", {b, c, b, a, d}}});
  std::string id = t["id"];
  EXPECT_EQ(t["tagCount"], 4);
  // The answer shows three tags out of four, sorted by the bytes of their names: "C" is 0x43 and
  // precedes "a", 0x61. d is left out here, yet tagCount still includes it.
  EXPECT_EQ(t["tags"], (Json{{{"name", "C"}, {"color", "#C0C0C0"}},
                             {{"name", "a"}, {"color", "#112233"}},
                             {{"name", "b"}, {"color", "#112233"}}}));
  // The history keeps the order of the arguments, not the sorted one, with the second b dropped.
  EXPECT_EQ(history(id), (std::vector<std::string>{"created|-|-|-", "tags|теги|-|+b, C, a, d"}));
  std::string stamp = db().query_text("SELECT created_hlc FROM voded WHERE id = ?1", id);
  // The links carry the creation stamp of the task, not stamps of their own.
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_tags WHERE task_id = ?1 AND hlc = ?2 AND deleted_hlc IS NULL",
                             id, stamp),
            4);
  // With tags linked, the revision map gains the entry that a task without tags does not have.
  EXPECT_NE(t["rev"].get<std::string>().find("\"tags\":\"" + stamp + "\""), std::string::npos);
  // The tags read back the same set.
  EXPECT_EQ(ok("task_tags", {{"id", id}}).size(), 4u);
}

// The trigger is temporary, so it belongs to this connection and is not written to the database
// file. Its WHEN clause lets the "created" history row pass and stops the "tags" row, which puts
// the failure after the earlier writes. The last creation has no tags and so does not set it off.
TEST_F(TaskCreateTest, FailureAfterTheRowIsWrittenLeavesNoneOfTheTask) {
  std::string a = tag("a");
  // The tag history row is the last write of a creation: everything before it must go too.
  db().exec("CREATE TEMP TRIGGER no_tag_history BEFORE INSERT ON task_events WHEN NEW.type = 'tags' "
            "BEGIN SELECT RAISE(ABORT, 'history is full'); END");
  EXPECT_EQ(err("task_create", {{"title", "t"}, {"tagIds", {a}}}), "history is full");
  EXPECT_EQ(count("voded"), 0);
  EXPECT_EQ(count("task_events"), 0);
  EXPECT_EQ(count("task_tags"), 0);
  // The connection is left without an open transaction.
  EXPECT_EQ(ok("task_create", {{"title", "t"}})["title"], "t");
}

TEST_F(TaskCreateTest, GroupIdIsStoredAsSentAndADeletedGroupStillCounts) {
  // Deleting a group leaves its row in place, which satisfies the foreign key. A deleted tag, by
  // contrast, is refused as not found.
  std::string g = ok("group_create", {{"name", "g"}})["id"];
  ok("group_delete", {{"id", g}});
  Json t = ok("task_create", {{"title", "t"}, {"groupId", g}});
  EXPECT_EQ(t["groupId"], g);
}

class TaskCreateManyTest : public TaskCreateTest {
 protected:
  // The numbered titles let a test check that the answers keep the order of the items.
  static Json items(std::size_t n) {
    Json out = Json::array();
    for (std::size_t i = 0; i < n; ++i) out.push_back({{"title", "task " + std::to_string(i)}});
    return out;
  }
};

TEST_F(TaskCreateManyTest, CreatesUpTo500TasksInItemOrder) {
  // 500 is the largest batch accepted. With no tags, each task leaves exactly one history row.
  Json made = ok("voded_create_many", {{"items", items(500)}});
  ASSERT_EQ(made.size(), 500u);
  EXPECT_EQ(made[0]["title"], "task 0");
  EXPECT_EQ(made[499]["title"], "task 499");
  EXPECT_EQ(count("voded"), 500);
  EXPECT_EQ(count("task_events"), 500);
  // Each task has its own stamp.
  EXPECT_EQ(db().query_int64("SELECT COUNT(DISTINCT created_hlc) FROM voded"), 500);
}

TEST_F(TaskCreateManyTest, BatchSizeLimits) {
  // One item over the maximum and an empty list are both refused before a task is made.
  EXPECT_EQ(err("voded_create_many", {{"items", items(501)}}), "За один раз можно добавить не больше 500 задач");
  EXPECT_EQ(err("voded_create_many", {{"items", Json::array()}}), "Список задач пуст");
  EXPECT_EQ(count("voded"), 0);
}

TEST_F(TaskCreateManyTest, FailingItemKeepsTheTasksBeforeIt) {
  // The third title is blank. The two tasks before it are already committed and stay, and the
  // fourth is never reached.
  Json list = {{{"title", "one"}}, {{"title", "two"}}, {{"title", "  "}}, {{"title", "four"}}};
  EXPECT_EQ(err("voded_create_many", {{"items", list}}), kTitleError);
  EXPECT_EQ(count("voded"), 2);
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM voded WHERE title IN ('one', 'two')"), 2);

  // A database failure rolls back only its own task.
  Json fk = {{{"title", "five"}}, {{"title", "six"}, {"groupId", "no-such-group"}}};
  // "five" stays and brings the count from two to three. "six" breaks the foreign key and takes
  // its own history row with it, so there are three of those too.
  EXPECT_EQ(err("voded_create_many", {{"items", fk}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("voded"), 3);
  EXPECT_EQ(count("task_events"), 3);
}

TEST_F(TaskCreateManyTest, ItemsMayBeObjectsOrFourValueArrays) {
  std::string g = ok("group_create", {{"name", "g"}})["id"];
  // An item written as an array has its values in the order title, dueDate, groupId, priority. The
  // first item is an object with an extra "content" key, which is ignored, so its text stays
  // empty.
  Json list = {{{"title", " a "}, {"dueDate", "2025-03-02"}, {"groupId", g}, {"priority", 9}, {"content", "ignored"}},
               {"b", nullptr, nullptr, nullptr},
               {"c", "2025-04-01", g, 0}};
  Json made = ok("voded_create_many", {{"items", list}});
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0]["title"], "a");
  EXPECT_EQ(made[0]["dueDate"], "2025-03-02");
  EXPECT_EQ(made[0]["groupId"], g);
  // Batch items follow the same priority rule as single tasks: 9 becomes 5, null becomes 2 and 0
  // becomes 1.
  EXPECT_EQ(made[0]["priority"], 5);
  EXPECT_EQ(made[0]["contentText"], "");
  EXPECT_EQ(made[1]["dueDate"], nullptr);
  EXPECT_EQ(made[1]["priority"], 2);
  EXPECT_EQ(made[2]["groupId"], g);
  EXPECT_EQ(made[2]["priority"], 1);
}

// A wrong type or a missing title is found while the list is read, before the first creation. A
// blank title is well formed and fails only when its turn comes, after earlier tasks were made.
TEST_F(TaskCreateManyTest, MalformedItemsAreArgumentErrorsAndMakeNothing) {
  const std::string prefix = "invalid args `items` for command `voded_create_many`: ";
  // 2147483648 is one more than a 32-bit signed integer can have, so it is reported as a bad
  // value, while 1.5 is a bad type. An array item must have exactly four values, even if the last
  // ones are null.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "invalid type: map, expected a sequence"},
      {Json::array({"title"}), "invalid type: string \"title\", expected struct BatchTaskInput"},
      {Json::array({{{"dueDate", "2025-03-01"}}}), "missing field `title`"},
      {Json::array({{{"title", nullptr}}}), "invalid type: null, expected a string"},
      {Json::array({{{"title", 7}}}), "invalid type: integer `7`, expected a string"},
      {Json::array({{{"title", "t"}, {"dueDate", true}}}), "invalid type: boolean `true`, expected a string"},
      {Json::array({{{"title", "t"}, {"priority", 1.5}}}), "invalid type: floating point `1.5`, expected i32"},
      {Json::array({{{"title", "t"}, {"priority", 2147483648LL}}}),
       "invalid value: integer `2147483648`, expected i32"},
      {Json::array({Json::array({"t", nullptr, nullptr})}),
       "invalid length 3, expected struct BatchTaskInput with 4 elements"},
  };
  for (const auto& [list, reason] : cases) {
    // The bad item comes last: nothing before it may have been made.
    Json all = Json::array({{{"title", "fine"}}});
    // A case that is not an array cannot follow the good item, so it takes the place of the whole
    // argument.
    if (list.is_array()) {
      for (const Json& item : list) all.push_back(item);
    } else {
      all = list;
    }
    EXPECT_EQ(err("voded_create_many", {{"items", all}}), prefix + reason);
  }
  // Leaving out the key is reported with the same prefix as a malformed list.
  EXPECT_EQ(err("voded_create_many", Json::object()),
            prefix + "command voded_create_many missing required key items");
  EXPECT_EQ(count("voded"), 0);
}

}  // namespace
}  // namespace voded
