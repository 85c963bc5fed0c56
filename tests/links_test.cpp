/*
 * Runs the link, data-folder and clipboard commands against a simulated app and checks both the
 * answer and what reached the desktop. The table tests clear app->opened, call the command through
 * ok or err, and compare the list of opened targets afterwards. Failures are injected with
 * app->fail under the platform call's name, and their text is expected back from the command.
 */
#include "shell/links.h"

#include <filesystem>

#include "support/sandbox.h"

namespace voded {
namespace {

namespace fs = std::filesystem;

class LinksTest : public testing::SandboxedTest {};

TEST_F(LinksTest, OpenExternalOpensOnlyWebLinks) {
  // One of opened and error is null, and that picks the branch below. Surrounding white space is
  // dropped, U+00A0 included; the scheme must then match in lower case, and white space left
  // inside is a separate error.
  struct Case {
    const char* url;
    const char* opened;  // handed to the opener, or
    const char* error;   // refused with this text
  } cases[] = {
      {"  https://example.com/a?b=1  ", "https://example.com/a?b=1", nullptr},
      {"\u00A0http://example.com\n", "http://example.com", nullptr},
      {"HTTPS://example.com", nullptr, "Можно открывать только http(s)-ссылки"},
      {"ftp://example.com/file", nullptr, "Можно открывать только http(s)-ссылки"},
      {"mailto:a@example.com", nullptr, "Можно открывать только http(s)-ссылки"},
      {"file:///etc/passwd", nullptr, "Можно открывать только http(s)-ссылки"},
      {"javascript:alert(1)", nullptr, "Можно открывать только http(s)-ссылки"},
      {"https//example.com", nullptr, "Можно открывать только http(s)-ссылки"},
      {"https://exa mple.com", nullptr, "Некорректная ссылка"},
      {"https://example.com/\ta", nullptr, "Некорректная ссылка"},
      {"https://example.com/\u3000a", nullptr, "Некорректная ссылка"},
      {"https://example.com/\u2028a", nullptr, "Некорректная ссылка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The app lives through the whole loop, so a link accepted by an earlier case would otherwise
    // spoil the empty check of a refused one.
    app->opened.clear();
    if (c.opened) {
      EXPECT_EQ(ok("open_external", {{"url", c.url}}), nullptr);
      EXPECT_EQ(app->opened, std::vector<std::string>{c.opened});
    } else {
      EXPECT_EQ(err("open_external", {{"url", c.url}}), c.error);
      EXPECT_TRUE(app->opened.empty());
    }
  }
}

TEST_F(LinksTest, OpenExternalAnswersTheOpenersFailure) {
  app->fail("open_url", "no browser");
  EXPECT_EQ(err("open_external", {{"url", "https://example.com"}}), "no browser");
}

TEST_F(LinksTest, OpenDataSubdirOpensOnlyTheKnownFolders) {
  // Slashes and backslashes are stripped from both ends and the rest must match exactly:
  // "//exports\\" becomes "exports" and "/" becomes the data folder itself. Case is not folded,
  // spaces are not trimmed, and "logs/x" fails on its inner separator.
  struct Case {
    const char* subdir;
    const char* opened;  // relative to the data folder, "." for the folder itself; null: refused
  } cases[] = {
      {"/logs/", "logs"},   {"\\media\\", "media"}, {"backups", "backups"}, {"//exports\\", "exports"},
      {"", "."},            {"/", "."},             {"Logs", nullptr},      {" logs", nullptr},
      {"../logs", nullptr}, {"logs/x", nullptr},    {"fonts", nullptr},     {"..", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subdir);
    app->opened.clear();
    if (c.opened) {
      EXPECT_EQ(ok("open_data_subdir", {{"subdir", c.subdir}}), nullptr);
      // The "." is a mark of this table; joined to the path it would give a different string from
      // the plain data folder.
      const fs::path want = std::string(c.opened) == "." ? state->data_path : state->data_path / c.opened;
      EXPECT_EQ(app->opened, std::vector<std::string>{want.string()});
    } else {
      EXPECT_EQ(err("open_data_subdir", {{"subdir", c.subdir}}), "Неизвестная папка данных");
      EXPECT_TRUE(app->opened.empty());
    }
  }
}

TEST_F(LinksTest, DeletedFolderIsMadeAgainAndStaysWhenTheOpenerFails) {
  fs::remove_all(dir / "exports");
  ok("open_data_subdir", {{"subdir", "exports"}});
  EXPECT_TRUE(fs::is_directory(dir / "exports"));

  // The folder is created before the opener is called, so it exists even though the command fails.
  fs::remove_all(dir / "logs");
  app->fail("open_path", "no file manager");
  EXPECT_EQ(err("open_data_subdir", {{"subdir", "logs"}}), "no file manager");
  EXPECT_TRUE(fs::is_directory(dir / "logs"));
}

TEST_F(LinksTest, ClipboardCarriesPlainText) {
  app->clipboard = "old";
  // Empty text is a real value: it replaces "old" and is read back as "", unlike the nullopt case
  // below.
  EXPECT_EQ(ok("clipboard_write", {{"text", ""}}), nullptr);
  EXPECT_EQ(app->clipboard, "");
  EXPECT_EQ(ok("clipboard_read"), "");

  ok("clipboard_write", {{"text", "Купить молоко\n2 л"}});
  EXPECT_EQ(ok("clipboard_read"), "Купить молоко\n2 л");

  // Whatever another program left there reaches the page as valid UTF-8.
  app->clipboard = "a\xFF" "b";
  // The byte 0xFF cannot occur in UTF-8 and becomes one U+FFFD, with its neighbours kept. The
  // literal above is split because "\xFFb" would read the b as a further hex digit.
  EXPECT_EQ(ok("clipboard_read"), "a\uFFFDb");
}

TEST_F(LinksTest, ClipboardWithoutTextIsAnErrorNotAnEmptyText) {
  app->clipboard = std::nullopt;
  EXPECT_EQ(err("clipboard_read"), "В буфере нет текста: буфер обмена пуст");
}

TEST_F(LinksTest, ClipboardFailuresAreReported) {
  // Reading and writing put the same prefix before the platform's own text.
  app->fail("clipboard_read_text", "no display");
  app->fail("clipboard_write_text", "no display");
  EXPECT_EQ(err("clipboard_read"), "Не удалось открыть буфер: no display");
  EXPECT_EQ(err("clipboard_write", {{"text", "x"}}), "Не удалось открыть буфер: no display");
}

}  // namespace
}  // namespace voded
