/*
 * Drives the font commands through the sandbox and checks their three visible results together:
 * the files in the fonts folder, the stored settings and the events sent to pages. An upload is
 * decoded, recognised by its first bytes, saved under a name made from its content, and then put
 * in place of the previous font. Setting a font by name and reading a file back go through the
 * same folder. Several tests plant files, links or failing triggers directly, bypassing the
 * commands, to reach states that an upload would not produce.
 */
#include "shell/fonts.h"

#include <filesystem>
#include <fstream>

#include "shell/digest.h"
#include "shell/settings.h"
#include "support/sandbox.h"

namespace voded {
namespace {

namespace fs = std::filesystem;

// The length is given because the signature holds zero bytes, and a plain C string would end at
// the first of them.
const std::string kTtf("\x00\x01\x00\x00", 4);

std::string ttf(const std::string& tail) { return kTtf + tail; }

class FontsTest : public testing::SandboxedTest {
 protected:
  fs::path fonts() { return dir / "fonts"; }
  // Writes straight into the folder with no checks and no settings change, so tests can plant
  // files that an upload would refuse. The temporary stream closes at the end of the statement, so
  // the bytes are on disk when put() returns.
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(fonts() / name, std::ios::binary) << bytes;
  }
  std::string contents(const std::string& name) {
    std::ifstream in(fonts() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> font_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fonts())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  Json upload(const std::string& name, const std::string& bytes) {
    return ok("settings_set_font_file", {{"name", name}, {"data", base64_encode(bytes)}});
  }
  // Takes the data as already encoded text, unlike upload(), which encodes for the caller. This
  // lets tests send broken base64.
  std::string upload_err(const std::string& data) {
    return err("settings_set_font_file", {{"name", "x.ttf"}, {"data", data}});
  }
  std::optional<std::string> stored(const std::string& key) { return read_setting(db(), key); }
  // The first eight hex digits of the SHA-256 of the content, which is the suffix a stored file
  // name carries.
  static std::string hex8(const std::string& bytes) { return sha256_hex(bytes).substr(0, 8); }
  // Makes every write of one settings key fail with the text.
  void fail_setting(const std::string& key, const std::string& text) {
    // Two triggers cover both ways a setting can be written, as a new row or over an existing one.
    // Their names follow the pattern fail_INSERT_key and fail_UPDATE_key, which a later test
    // relies on to drop them. The text is placed between single quotes in the SQL, so it must not
    // contain one.
    for (const char* op : {"INSERT", "UPDATE"}) {
      db().exec_script(std::string("CREATE TRIGGER fail_") + op + "_" + key + " BEFORE " + op +
                       " ON settings WHEN NEW.key = '" + key + "' BEGIN SELECT RAISE(ABORT, '" + text + "'); END");
    }
  }
  Json font_json(const std::string& family, const std::string& color, int64_t size, const std::string& file) {
    return font_settings_json(FontSettings{family, color, size, file});
  }
};

TEST_F(FontsTest, UploadWithLineBreaksIsStoredUnderItsContentNameAndAnnounced) {
  // A family is stored first, so that the upload clearing it to an empty string can be seen.
  upsert_setting(db(), "font_family", "Arial");
  std::string glyphs;
  for (int i = 0; i < 30; ++i) glyphs += "glyphs";
  const std::string bytes = ttf(glyphs);
  std::string b64 = base64_encode(bytes);
  std::string wrapped;
  // The font is 4 + 180 = 184 bytes, which gives 248 base64 characters. Cut every 76 characters,
  // that makes four lines, the last with 20, each followed by a line break the decoder has to
  // skip.
  for (std::size_t i = 0; i < b64.size(); i += 76) wrapped += b64.substr(i, 76) + "\r\n";

  Json answer = ok("settings_set_font_file", {{"name", "My Font.ttf"}, {"data", wrapped}});

  EXPECT_EQ(answer, font_json("", "", 13, "My Font-f832096f.ttf"));
  EXPECT_EQ(contents("My Font-f832096f.ttf"), bytes);
  EXPECT_EQ(stored("font_file"), "My Font-f832096f.ttf");
  EXPECT_EQ(stored("font_family"), "");
  ASSERT_EQ(app->event_names(), std::vector<std::string>{"font-changed -> *"});
  // The event carries the same JSON as the answer, so a page that listens needs no second request.
  EXPECT_EQ(app->events[0].payload, answer);
}

TEST_F(FontsTest, StoredNameComesFromTheCleanedStemAndTheSignature) {
  std::string ya100;
  for (int i = 0; i < 100; ++i) ya100 += "я";
  std::string ya80;
  // The stem is limited to 80 characters, not bytes: each of these letters takes two bytes in
  // UTF-8, so the kept part is 160 bytes long and no letter is cut in half.
  for (int i = 0; i < 80; ++i) ya80 += "я";
  // The extension follows the signature and not the given name: plain.woff2 with TrueType bytes is
  // stored as ttf. The stem is the last path part, with either slash as separator, without its
  // extension, forbidden characters or outer spaces and dots. If nothing remains, as for ***.otf,
  // it becomes "font".
  struct Case {
    std::string name;
    std::string bytes;
    std::string stem, ext;
  } cases[] = {
      {"x.ttf", "wOF2-data", "x", "woff2"},
      {"plain.woff2", ttf("a"), "plain", "ttf"},
      {"mac.ttf", "true-data", "mac", "ttf"},
      {"web", "wOFF-data", "web", "woff"},
      {".ttf", ttf("b"), "font", "ttf"},
      {"***.otf", "OTTO-data", "font", "otf"},
      {"C:\\Users\\x\\Fonts\\My Font.otf", "OTTO-1", "My Font", "otf"},
      {"/home/u/a.b.ttf", ttf("c"), "a.b", "ttf"},
      {"  Font. .ttf", ttf("d"), "Font", "ttf"},
      {"a\"b|c?.ttf", ttf("e"), "abc", "ttf"},
      {ya100 + ".ttf", ttf("f"), ya80, "ttf"},
  };
  for (const Case& c : cases) {
    Json answer = upload(c.name, c.bytes);
    const std::string want = c.stem + "-" + hex8(c.bytes) + "." + c.ext;
    EXPECT_EQ(answer["fontFile"], want) << c.name;
    // A stored name must pass the name check unchanged; otherwise the setting would point to a
    // file that later commands could not find under that name.
    EXPECT_EQ(validate_font_file_name(want), want) << c.name;
    EXPECT_EQ(contents(want), c.bytes) << c.name;
  }
}

TEST_F(FontsTest, RefusedUploadsChangeNothing) {
  upsert_setting(db(), "font_family", "Arial");
  // The cases follow three stages: nothing left after white space, text that is not strict base64,
  // and data that decodes but has no known signature. Three bytes of the TrueType signature encode
  // to valid base64, yet are too short to be recognised. A no-break space alone counts as empty,
  // but between characters it is an error.
  struct Case {
    std::string data;
    const char* error;
  } cases[] = {
      {"", "Файл шрифта пуст"},
      {" \r\n\t\u00A0", "Файл шрифта пуст"},
      {"AA==AAEAAAAA", "Некорректные данные шрифта"},   // padding before the last group
      {"AAEAAA=", "Некорректные данные шрифта"},        // not a multiple of four
      {"AAEAAAA", "Некорректные данные шрифта"},
      {"AAEA=AAA", "Некорректные данные шрифта"},
      {"AAEA\u00A0AAA=", "Некорректные данные шрифта"},  // white space beyond ASCII is no gap
      {"AAEAA-==", "Некорректные данные шрифта"},        // URL-safe alphabet
      {"A===", "Некорректные данные шрифта"},
      {base64_encode(kTtf.substr(0, 3)), "Поддерживаются только шрифты TTF, OTF, WOFF и WOFF2"},
      {base64_encode("%PDF-1.7"), "Поддерживаются только шрифты TTF, OTF, WOFF и WOFF2"},
  };
  for (const Case& c : cases) EXPECT_EQ(upload_err(c.data), c.error) << c.data;
  // Refusal must come before any write, so the folder, both settings and the event list are all as
  // they were.
  EXPECT_TRUE(font_files().empty());
  EXPECT_EQ(stored("font_family"), "Arial");
  EXPECT_EQ(stored("font_file"), std::nullopt);
  EXPECT_TRUE(app->events.empty());
}

TEST_F(FontsTest, UploadSizeLimits) {
  // 20 MiB exactly, with as much white space as the text limit leaves room for.
  const std::string big = ttf(std::string(kMaxFontBytes - 4, 'z'));
  std::string b64 = base64_encode(big);
  // 20 MiB is 20971520 bytes, or 6990506 groups of three and two bytes over. That makes 6990507
  // groups of four characters, which is 27962028.
  ASSERT_EQ(b64.size(), 27962028u);
  // The 16 line breaks are spread over the text and bring it to exactly the longest length
  // accepted.
  for (int i = 1; i <= 16; ++i) b64.insert(b64.size() * i / 17, "\n");
  EXPECT_EQ(ok("settings_set_font_file", {{"name", "big.ttf"}, {"data", b64}})["fontFile"],
            "big-" + hex8(big) + ".ttf");

  // One more space would not change the decoded font, but the limit on the text counts it, so it
  // is refused by length.
  EXPECT_EQ(upload_err(b64 + " "), "Файл шрифта больше 20 МБ");
  // Within the text limit, but four full groups decode to one byte more than 20 MiB.
  EXPECT_EQ(upload_err("AAEA" + std::string(27962028 - 4, 'A')), "Файл шрифта больше 20 МБ");
}

// Equal content under an equal name gives the same file name, so the second upload replaces a file
// with itself. Deleting the previous font must not remove it in that case.
TEST_F(FontsTest, SameUploadTwiceKeepsTheOneFile) {
  Json first = upload("Same.ttf", ttf("same"));
  Json second = upload("Same.ttf", ttf("same"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(font_files(), std::vector<std::string>{first["fontFile"].get<std::string>()});
}

TEST_F(FontsTest, NewUploadDeletesTheFileItReplaces) {
  const std::string a = upload("A.ttf", ttf("a"))["fontFile"];
  const std::string b = upload("B.otf", "OTTO")["fontFile"];
  EXPECT_EQ(font_files(), std::vector<std::string>{b});
  EXPECT_EQ(stored("font_file"), b);
  EXPECT_NE(a, b);
}

TEST_F(FontsTest, FailedSettingsWriteDropsTheNewFileAndKeepsTheCurrentFont) {
  // Either write may fail, and both must leave the old font in force. In particular, a failure on
  // font_family must also undo a font_file value written in the same upload.
  for (const char* key : {"font_file", "font_family"}) {
    SCOPED_TRACE(key);
    for (const auto& e : fs::directory_iterator(fonts())) fs::remove(e.path());
    // The triggers of the previous round have to go before the next upload, which would otherwise
    // fail while setting up the current font.
    db().exec_script("DROP TRIGGER IF EXISTS fail_INSERT_font_file; DROP TRIGGER IF EXISTS fail_UPDATE_font_file;"
                     "DROP TRIGGER IF EXISTS fail_INSERT_font_family; DROP TRIGGER IF EXISTS fail_UPDATE_font_family;");
    const std::string current = upload("Old.ttf", ttf("old"))["fontFile"];
    fail_setting(key, "диск полон");
    // The upload of the old font announced itself, so its event is cleared before checking that
    // the failed one sends none.
    app->events.clear();

    EXPECT_EQ(upload_err(base64_encode(ttf("new"))), "диск полон");
    EXPECT_EQ(font_files(), std::vector<std::string>{current});
    EXPECT_EQ(stored("font_file"), current);
    EXPECT_TRUE(app->events.empty());
  }
}

TEST_F(FontsTest, FolderOrFileThatCannotBeWrittenIsReported) {
  fs::remove_all(fonts());
  std::ofstream(fonts()) << "a file where the folder belongs";
  // rfind() with position 0 tests for a prefix; the rest of the message is the system's own text
  // and varies.
  EXPECT_EQ(upload_err(base64_encode(ttf("x"))).rfind("Не удалось создать папку шрифтов: ", 0), 0u);

  fs::remove(fonts());
  // A folder that is not empty occupies the exact name this upload would get, so the file cannot
  // be put there, while the fonts folder itself is usable.
  fs::create_directories(fonts() / ("x-" + hex8(ttf("x")) + ".ttf") / "inside");
  EXPECT_EQ(upload_err(base64_encode(ttf("x"))).rfind("Не удалось сохранить файл шрифта: ", 0), 0u);
  EXPECT_EQ(stored("font_file"), std::nullopt);
  EXPECT_TRUE(app->events.empty());
}

TEST_F(FontsTest, SetFontKeepsAFileOnlyWhenAPlainFileIsThere) {
  put("Real.ttf", ttf("r"));
  fs::create_directories(fonts() / "Folder.ttf");
  put("outside.ttf", ttf("o"));
  fs::create_symlink(fonts() / "outside.ttf", fonts() / "Link.ttf");
  // A usable file wins over the family, which is then stored empty. Otherwise the file is stored
  // empty and the family is kept, and the command still succeeds. A path is cut to its last part
  // and the extension is lowered, so C:\x\Real.TTF finds Real.ttf. Folders and symbolic links do
  // not count as files even though their names are valid.
  struct Case {
    const char* file;
    const char* family;
    const char* file_stored;
  } cases[] = {
      {"Real.ttf", "", "Real.ttf"},
      {"C:\\x\\Real.TTF", "", "Real.ttf"},
      {"Missing.ttf", "Georgia", ""},
      {"Folder.ttf", "Georgia", ""},
      {"Link.ttf", "Georgia", ""},
      {"Real.exe", "Georgia", ""},
      {"", "Georgia", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    app->events.clear();
    EXPECT_EQ(ok("settings_set_font", {{"family", "Georgia"}, {"color", ""}, {"size", 13}, {"file", c.file}}), nullptr);
    EXPECT_EQ(stored("font_family"), c.family);
    EXPECT_EQ(stored("font_file"), c.file_stored);
    ASSERT_EQ(app->events.size(), 1u);
    EXPECT_EQ(app->events[0].payload, font_json(c.family, "", 13, c.file_stored));
  }
  // Refusing the link must not touch the file it points to.
  EXPECT_TRUE(fs::exists(fonts() / "outside.ttf"));
}

TEST_F(FontsTest, SetFontStoresUsableValues) {
  // Unfit values are adjusted and not refused. Sizes are held between 9 and 20, so 40 becomes 20
  // and 3 becomes 9. A colour must have six hex digits and is trimmed and lowered; red and #abc
  // become empty. Quotes and semicolons are dropped from the family name.
  struct Case {
    const char* family;
    const char* color;
    int64_t size;
    Json want;
  } cases[] = {
      {"Georgia", "red", 40, font_json("Georgia", "", 20, "")},
      {"  Times \"New\"; Roman ", " #ABCDEF ", 3, font_json("Times New Roman", "#abcdef", 9, "")},
      {"", "#abc", 14, font_json("", "", 14, "")},
  };
  for (const Case& c : cases) {
    ok("settings_set_font", {{"family", c.family}, {"color", c.color}, {"size", c.size}, {"file", ""}});
    EXPECT_EQ(app->events.back().payload, c.want) << c.family;
    // Reading the settings back has to give what the event announced, so pages and the next start
    // see the same font.
    EXPECT_EQ(font_settings_json(font_settings_from(load_settings(*state))), c.want) << c.family;
  }
  EXPECT_EQ(stored("font_size"), "14");
}

TEST_F(FontsTest, SetFontDeletesTheFileItNoLongerNames) {
  const std::string current = upload("Cur.ttf", ttf("cur"))["fontFile"];
  // Naming the current file again must keep it, even though a family is sent with it.
  ok("settings_set_font", {{"family", "Georgia"}, {"color", ""}, {"size", 13}, {"file", current}});
  EXPECT_EQ(font_files(), std::vector<std::string>{current});

  ok("settings_set_font", {{"family", "Georgia"}, {"color", ""}, {"size", 13}, {"file", ""}});
  EXPECT_TRUE(font_files().empty());
  EXPECT_EQ(stored("font_file"), "");
  EXPECT_EQ(stored("font_family"), "Georgia");
}

// The writes are not one transaction, unlike those of an upload: family and colour come before
// size and stay stored when size fails. The file setting comes later and is not reached, so the
// font file must still be there too.
TEST_F(FontsTest, SetFontStopsAtTheFirstFailedWrite) {
  const std::string current = upload("Cur.ttf", ttf("cur"))["fontFile"];
  fail_setting("font_size", "database is locked");
  app->events.clear();
  EXPECT_EQ(err("settings_set_font", {{"family", "Georgia"}, {"color", "#112233"}, {"size", 15}, {"file", ""}}),
            "database is locked");
  EXPECT_EQ(stored("font_family"), "Georgia");
  EXPECT_EQ(stored("font_color"), "#112233");
  EXPECT_EQ(stored("font_file"), current);
  EXPECT_EQ(font_files(), std::vector<std::string>{current});
  EXPECT_TRUE(app->events.empty());
}

TEST_F(FontsTest, EventThatCannotBeSentFailsNothing) {
  // Every attempt to send an event now fails, yet both commands have to succeed and keep what they
  // stored.
  app->fail("emit", "no page");
  Json answer = upload("Quiet.ttf", ttf("q"));
  EXPECT_EQ(stored("font_file"), answer["fontFile"]);
  EXPECT_EQ(ok("settings_set_font", {{"family", "Georgia"}, {"color", ""}, {"size", 12}, {"file", ""}}), nullptr);
  EXPECT_EQ(stored("font_size"), "12");
}

TEST_F(FontsTest, ReadAnswersTheFileAsBase64) {
  // Six, five and four bytes leave no, two and one bytes in the last group, so the answers end
  // with zero, one and two padding signs.
  struct Case {
    std::string bytes;
    const char* b64;
  } cases[] = {
      {ttf("ab"), "AAEAAGFi"},
      {ttf("a"), "AAEAAGE="},
      {kTtf, "AAEAAA=="},
  };
  for (const Case& c : cases) {
    put("v.ttf", c.bytes);
    EXPECT_EQ(ok("font_file_read", {{"name", "v.ttf"}}), c.b64);
  }
  // Only the last part of a path counts, so the name stays inside the fonts folder.
  put("x.ttf", ttf("x"));
  EXPECT_EQ(ok("font_file_read", {{"name", "..\\..\\x.ttf"}}), base64_encode(ttf("x")));

  // Bytes above 0x7F show that the file passes through as binary, with no text conversion on the
  // way.
  const std::string bytes = ttf(std::string(1000, '\xA7'));
  const std::string name = upload("Round.ttf", bytes)["fontFile"];
  EXPECT_EQ(base64_decode(ok("font_file_read", {{"name", name}}).get<std::string>()), bytes);
}

TEST_F(FontsTest, ReadRefusals) {
  fs::create_directories(fonts() / "Dir.ttf");
  put("outside.ttf", ttf("o"));
  fs::create_symlink(fonts() / "outside.ttf", fonts() / "Link.ttf");
  put("Pdf.ttf", "%PDF-1.7");
  put("Short.ttf", kTtf.substr(0, 3));
  {
    // The inner block closes the stream, so the signature is on disk before the file is resized.
    // With a valid signature in place, size is the one reason left to refuse it.
    std::ofstream(fonts() / "Big.ttf", std::ios::binary) << kTtf;
  }
  fs::resize_file(fonts() / "Big.ttf", kMaxFontBytes + 1);
  // A bad name is refused before the disk is looked at, and a folder or link answers the same as a
  // missing file. For ..\.. the last part is "..", which is no font name.
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"font.exe", "Некорректное имя файла шрифта"},
      {"", "Некорректное имя файла шрифта"},
      {"..\\..", "Некорректное имя файла шрифта"},
      {"Missing.ttf", "Файл шрифта не найден"},
      {"Dir.ttf", "Файл шрифта не найден"},
      {"Link.ttf", "Файл шрифта не найден"},
      {"Pdf.ttf", "Некорректный формат файла шрифта"},
      {"Short.ttf", "Некорректный формат файла шрифта"},
      {"Big.ttf", "Файл шрифта больше 20 МБ"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("font_file_read", {{"name", c.name}}), c.error) << c.name;
}

}  // namespace
}  // namespace voded
