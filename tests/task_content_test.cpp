/*
 * Runs task_update_content on one seeded row and reads the row back to see what was stored. The
 * seed has recognisable old content and stamps, so a save shows as a change and a refusal as their
 * survival. Accepted saves are checked for cleaned HTML, matching plain text and a new revision
 * stamp. Refused ones are followed by expect_untouched().
 */
#include "commands/task_content.h"

#include <string>

#include <nlohmann/json.hpp>

#include "lib/text.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

// ---- the command -----------------------------------------------------------------------------

class TaskContentTest : public SandboxedTest {
 protected:
  // The base SetUp must come first, since db() needs the opened storage. The seeded rev has an
  // entry for the title only, which lets a test see that a content save adds its own entry and
  // keeps the others.
  void SetUp() override {
    SandboxedTest::SetUp();
    db().exec(
        "INSERT INTO voded (id, title, status, created_at, created_hlc, updated_hlc, rev, content_html, "
        "content_text) VALUES (?1, 'Title', 'active', '2025-02-01T00:00:00.000Z', 'c-hlc', 'u-hlc', "
        "'{\"title\":\"t-hlc\"}', '<p>old</p>', 'old')",
        kId);
  }

  struct Row {
    std::string html, text, updated_hlc, rev, title, status, created_at;
  };
  Row row() {
    Stmt st = db().query(
        "SELECT content_html, content_text, updated_hlc, rev, title, status, created_at FROM voded WHERE id = ?1", kId);
    EXPECT_TRUE(st.step());
    return {st.text("content_html"), st.text("content_text"), st.text("updated_hlc"), st.text("rev"),
            st.text("title"),        st.text("status"),       st.text("created_at")};
  }
  // rev is not compared, so this also serves the test that plants a broken rev before the call.
  void expect_untouched() {
    Row r = row();
    EXPECT_EQ(r.html, "<p>old</p>");
    EXPECT_EQ(r.text, "old");
    EXPECT_EQ(r.updated_hlc, "u-hlc");
  }

  static constexpr const char* kId = "task-1";
};

TEST_F(TaskContentTest, StoresSanitisedHtmlAndStampsRevision) {
  // Success is answered with JSON null. The event handler and the whole script element are
  // dropped, and the derived text is "a", not "as": it comes from the cleaned HTML.
  EXPECT_EQ(ok("task_update_content", {{"id", kId}, {"contentHtml", "<p onclick=\"x\">a</p><script>s</script>"},
                                       {"contentText", nullptr}}),
            nullptr);
  Row r = row();
  EXPECT_EQ(r.html, "<p>a</p>");
  EXPECT_EQ(r.text, "a");
  EXPECT_NE(r.updated_hlc, "u-hlc");
  nlohmann::json rev = nlohmann::json::parse(r.rev);
  // The field's entry in rev is the same stamp as the row's updated_hlc, while the title keeps the
  // stamp it had.
  EXPECT_EQ(rev["contentHtml"], r.updated_hlc);
  EXPECT_EQ(rev["title"], "t-hlc");
  EXPECT_EQ(r.title, "Title");
  EXPECT_EQ(r.status, "active");
  EXPECT_EQ(r.created_at, "2025-02-01T00:00:00.000Z");
  // A content save leaves no row in the task's history.
  EXPECT_EQ(db().query_int64("SELECT count(*) FROM task_events"), 0);
}

TEST_F(TaskContentTest, ChoosesGivenOrDerivedText) {
  // Text that is missing, null or only white space, U+3000 included, is derived from the HTML,
  // where each paragraph becomes a line. Other text is stored exactly as sent.
  struct Case {
    const char* name;
    Json args;
    std::string stored;
  } cases[] = {
      {"missing", {{"contentHtml", "<p>a</p><p>b</p>"}}, "a\nb"},
      {"null", {{"contentHtml", "<p>a</p>"}, {"contentText", nullptr}}, "a"},
      {"blank", {{"contentHtml", "<p>a</p>"}, {"contentText", " \u3000\n"}}, "a"},
      {"empty", {{"contentHtml", "<p>a</p>"}, {"contentText", ""}}, "a"},
      {"given, untrimmed", {{"contentHtml", "<p>a</p>"}, {"contentText", " x "}}, " x "},
      {"given, not checked against the HTML", {{"contentHtml", "<p>a</p>"}, {"contentText", "<b>z</b>"}}, "<b>z</b>"},
  };
  for (Case& c : cases) {
    c.args["id"] = kId;
    ok("task_update_content", c.args);
    EXPECT_EQ(row().text, c.stored) << c.name;
  }
}

TEST_F(TaskContentTest, EnforcesLimitOnHtmlAndText) {
  std::string at_limit;
  // The letter takes two bytes in UTF-8, so this string is at the limit in characters and at twice
  // the limit in bytes. A limit counted in bytes would refuse the last save below.
  for (std::size_t i = 0; i < kContentLimit; ++i) at_limit += "ж";

  // One trailing space is enough to pass the limit, so the HTML is not trimmed before it is
  // counted.
  EXPECT_EQ(err("task_update_content", {{"id", kId}, {"contentHtml", at_limit + " "}}), "Содержание слишком большое");
  expect_untouched();
  EXPECT_EQ(err("task_update_content", {{"id", kId}, {"contentHtml", "<p>a</p>"}, {"contentText", at_limit + "x"}}),
            "Содержание слишком большое");
  expect_untouched();

  ok("task_update_content", {{"id", kId}, {"contentHtml", at_limit}, {"contentText", at_limit}});
  Row r = row();
  EXPECT_EQ(r.html, at_limit);
  EXPECT_EQ(r.text, at_limit);
}

// `piece` repeated after `out` as long as the whole stays within `bytes`.
std::string repeated(const std::string& piece, std::size_t bytes, std::string out = "") {
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

// Within the limit as sent, over it once cleaned (escaping, end tags): stored, such content could
// never be saved again, since the card sends back what it was given. Refused, nothing changes.
TEST_F(TaskContentTest, RefusesContentWhoseCleanedFormPassesTheLimit) {
  // In the second body two characters, "x>", become the five of "x&gt;". A no-break space is two
  // bytes, so the third body has 2 * kContentLimit bytes but kContentLimit characters, and each of
  // them grows to the six of "&nbsp;".
  const struct {
    const char* name;
    std::string html;
  } bodies[] = {
      {"links gain end tags", repeated("<a href=x>", kContentLimit)},
      {"brackets become references", repeated("x>", kContentLimit)},
      {"no-break spaces become references", repeated("\u00A0", 2 * kContentLimit)},
  };
  for (const auto& b : bodies) {
    EXPECT_EQ(err("task_update_content", {{"id", kId}, {"contentHtml", b.html}}), "Содержание слишком большое")
        << b.name;
    expect_untouched();
  }
}

// Whatever is stored can be sent back and stored again unchanged, as the card does on every save.
TEST_F(TaskContentTest, StoredContentSavesAgainUnchanged) {
  // The b elements are left open and have different ids, because HTML parsers limit how many
  // identical formatting elements they reopen. All 240 therefore stay distinct.
  std::string b240 = "<p>";
  for (int i = 0; i < 240; ++i) b240 += "<b id=" + std::to_string(i) + ">";
  // These inputs strain a round trip: deep nesting, unclosed links, HTML inside an svg title, and
  // references to control characters and noncharacters. The last one ends in a reference to U+0003
  // padded with 45 zeros and lacking its semicolon.
  const std::string bodies[] = {
      repeated("<div>", kContentLimit, "<!-->"),
      repeated("<div>x</div>", kContentLimit, b240),
      repeated("<a href=x>", 600'000),
      repeated("<ul><li><p>a &amp; b</p></li></ul>", kContentLimit, "<svg><title>"),
      "<p>a&#1;b&#x0D;c&#x7f;d&#x81;e&#xFDD0;f\rg</p><p title=\"&#x0D;&#2;\">&#x" + std::string(45, '0') + "3<b>c;x</b></p>",
  };
  for (const std::string& body : bodies) {
    ok("task_update_content", {{"id", kId}, {"contentHtml", body}});
    const Row first = row();
    EXPECT_LE(char_count(first.html), kContentLimit);
    // The second save sends what the first one stored, not the original body. Cleaning may change
    // the body once, but must leave its own result alone.
    ok("task_update_content", {{"id", kId}, {"contentHtml", first.html}});
    EXPECT_EQ(row().html, first.html);
    EXPECT_EQ(row().text, first.text);
  }
}

TEST_F(TaskContentTest, SavesTaskInTrash) {
  // A task in the trash accepts new content and stays in the trash.
  db().exec("UPDATE voded SET deleted_hlc = 'd-hlc' WHERE id = ?1", kId);
  ok("task_update_content", {{"id", kId}, {"contentHtml", "<p>trashed</p>"}});
  EXPECT_EQ(row().text, "trashed");
  EXPECT_EQ(db().query_text("SELECT deleted_hlc FROM voded WHERE id = ?1", kId), "d-hlc");
}

TEST_F(TaskContentTest, ReportsMissingTaskAndBrokenRevision) {
  EXPECT_EQ(err("task_update_content", {{"id", "nope"}, {"contentHtml", "<p>a</p>"}}), "Query returned no rows");

  // "[1]" is valid JSON but not the object a revision map has to be. rfind from position 0 tests
  // for the prefix alone, since details follow it.
  db().exec("UPDATE voded SET rev = '[1]' WHERE id = ?1", kId);
  std::string e = err("task_update_content", {{"id", kId}, {"contentHtml", "<p>a</p>"}});
  EXPECT_EQ(e.rfind("битая версия поля: ", 0), 0u) << e;
  expect_untouched();
}

}  // namespace
}  // namespace voded
