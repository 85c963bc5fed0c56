/*
 * Stores images through media_store, or directly through store_media, and opens them again by
 * their URL. A stored image ends up in two places, a file in the media folder named by digest and
 * extension and a row in the media table, and the tests compare both. The file is written before
 * the row, which decides what remains when either step fails. The type is taken from the leading
 * bytes, and a refused input must add no row.
 */
#include "shell/media.h"

#include <filesystem>
#include <fstream>

#include "shell/digest.h"
#include "support/sandbox.h"

namespace voded {
namespace {

namespace fs = std::filesystem;

// The length, 12, is also the size that the stored row has to report.
const std::string kPng("\x89PNG\r\n\x1a\nIHDR", 12);
// Digest of kPng, written out so that names, rows and URLs are compared with a fixed value. It has
// to change together with kPng.
const std::string kPngSha = "559f777dcb48901fad778a8998dc4b03ecd717a5d7b6309be091b6f440d63062";

// The command takes bytes as a JSON array of numbers. Reading them as unsigned char keeps 0x89 as
// 137; a signed char would send -119.
Json byte_array(std::string_view bytes) {
  Json arr = Json::array();
  for (unsigned char b : bytes) arr.push_back(b);
  return arr;
}

class MediaTest : public testing::SandboxedTest {
 protected:
  fs::path media() { return dir / "media"; }
  Json store(std::string_view bytes) { return ok("media_store", {{"data", byte_array(bytes)}}); }
  std::string store_err(std::string_view bytes) { return err("media_store", {{"data", byte_array(bytes)}}); }
  // Binary mode keeps the "\r\n" inside kPng untouched. A file that cannot be opened reads as an
  // empty string, so the comparison with kPng fails.
  std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Rows with a tombstone are counted too.
  int64_t media_rows() { return db().query_int64("SELECT count(*) FROM media"); }
  std::string open_err(const std::string& url) { return err("open_media", {{"url", url}}); }
};

TEST_F(MediaTest, StoresTheImageUnderItsDigestAndRecordsIt) {
  Json answer = store(kPng);
  // Comparing the text and not the parsed object also fixes the order of the keys.
  EXPECT_EQ(to_json_text(answer), R"({"sha256":")" + kPngSha + R"(","ext":"png","mime":"image/png","url":"brenvo-media://)" +
                                      kPngSha + R"(/png"})");
  EXPECT_EQ(contents(media() / (kPngSha + ".png")), kPng);

  Stmt row = db().query("SELECT ext, mime, size, created_hlc, deleted_hlc FROM media WHERE sha256 = ?1", kPngSha);
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.text("ext"), "png");
  EXPECT_EQ(row.text("mime"), "image/png");
  EXPECT_EQ(row.int64("size"), 12);
  // The stamp starts with the clock's Unix milliseconds, padded with zeros to 15 digits.
  EXPECT_EQ(row.text("created_hlc").substr(0, 15), "001740823200000");
  EXPECT_TRUE(row.is_null("deleted_hlc"));
}

TEST_F(MediaTest, TypeComesFromTheContent) {
  // The length is given because the literal holds zero bytes; without it the string would end
  // after "RIFF\x10", 5 bytes instead of 16.
  const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
  // One of ext and error is null. "WEBP" at offset 8 is enough without RIFF, but not behind a
  // signature known as another type, as the MZ case shows. Eleven bytes are too short for that
  // mark. A recognised but unsupported type and an unrecognised one get different texts.
  struct Case {
    const char* label;
    std::string bytes;
    const char* ext;    // stored with this extension, or
    const char* error;  // refused with this text
  } cases[] = {
      {"png", kPng, "png", nullptr},
      {"jpeg", "\xFF\xD8\xFF\xE0JFIF", "jpg", nullptr},
      {"gif", "GIF89a....", "gif", nullptr},
      {"webp", webp, "webp", nullptr},
      {"webp without RIFF", std::string("xxxxxxxxWEBP", 12), "webp", nullptr},
      {"bmp", std::string("BM\x36\0\0\0", 6), "bmp", nullptr},
      {"text that begins with BM", "BM is a text file", "bmp", nullptr},
      {"tiff", std::string("II*\0\x08\0\0\0", 8), nullptr, "Поддерживаются только PNG, JPEG, GIF, WebP и BMP"},
      {"pdf", "%PDF-1.7\n", nullptr, "Поддерживаются только PNG, JPEG, GIF, WebP и BMP"},
      {"executable carrying WEBP", std::string("MZ\x90\0\0\0\0\0WEBP", 12), nullptr,
       "Поддерживаются только PNG, JPEG, GIF, WebP и BMP"},
      {"zip", std::string("PK\x03\x04\x14\0", 6), nullptr, "Поддерживаются только PNG, JPEG, GIF, WebP и BMP"},
      {"WEBP one byte short", std::string("xxxxxxxxWEB", 11), nullptr, "Не удалось определить тип файла"},
      {"plain words", "hello world", nullptr, "Не удалось определить тип файла"},
      {"empty", "", nullptr, "Пустой файл"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.ext) {
      Json answer = store(c.bytes);
      EXPECT_EQ(answer["ext"], c.ext);
      EXPECT_TRUE(fs::is_regular_file(media() / (sha256_hex(c.bytes) + "." + c.ext)));
    } else {
      // Earlier cases have already stored images, so the count is compared with its value just
      // before the call and not with zero.
      const int64_t rows = media_rows();
      EXPECT_EQ(store_err(c.bytes), c.error);
      EXPECT_EQ(media_rows(), rows);
    }
  }
}

TEST_F(MediaTest, TwentyMebibytesIsTheLimit) {
  // The padding brings the image to exactly kMaxMediaBytes, which is still accepted; one more byte
  // is refused.
  std::string big = kPng + std::string(kMaxMediaBytes - kPng.size(), '\0');
  EXPECT_EQ(store_media(*state, big).ext, "png");
  big.push_back('\0');
  // EXPECT_THROW checks the type but cannot see the message, so the inner handler compares the
  // text and throws the same exception on.
  EXPECT_THROW(
      {
        try {
          store_media(*state, big);
        } catch (const CommandError& e) {
          EXPECT_STREQ(e.what(), "Файл больше 20 МБ");
          throw;
        }
      },
      CommandError);
  EXPECT_EQ(media_rows(), 1);
}

TEST_F(MediaTest, StoringAgainKeepsOneFileAndRowAndClearsItsTombstone) {
  Json first = store(kPng);
  const std::string created = db().query_text("SELECT created_hlc FROM media");
  // Marks the row as deleted, so that the second store has something to clear. The clock then
  // moves on a minute, so a creation stamp written anew would differ from the first.
  db().exec("UPDATE media SET deleted_hlc = 'x' WHERE sha256 = ?1", kPngSha);
  clock.advance(60000);

  EXPECT_EQ(store(kPng), first);
  EXPECT_EQ(media_rows(), 1);
  EXPECT_EQ(db().query_int64("SELECT count(*) FROM media WHERE deleted_hlc IS NULL"), 1);
  EXPECT_EQ(db().query_text("SELECT created_hlc FROM media"), created);
  // Counts directory entries, so a leftover temporary file would be noticed as well as a second
  // image.
  EXPECT_EQ(std::distance(fs::directory_iterator(media()), fs::directory_iterator()), 1);
}

TEST_F(MediaTest, MissingMediaFolderIsMadeAgain) {
  fs::remove_all(media());
  store(kPng);
  EXPECT_EQ(contents(media() / (kPngSha + ".png")), kPng);
}

TEST_F(MediaTest, FailedWriteLeavesNoRow) {
  // A folder standing at the file's place is no stored file, and the write onto it fails.
  fs::create_directories(media() / (kPngSha + ".png") / "inside");
  EXPECT_FALSE(store_err(kPng).empty());
  // The row comes after the file, so a failed write cannot leave a row that points to nothing.
  EXPECT_EQ(media_rows(), 0);
}

TEST_F(MediaTest, FailedInsertKeepsTheWrittenFile) {
  // The trigger lets the file be written and then refuses the row. The file stays, and the
  // database's text is the answer.
  db().exec_script("CREATE TRIGGER no_media BEFORE INSERT ON media BEGIN SELECT RAISE(ABORT, 'database is full'); END");
  EXPECT_EQ(store_err(kPng), "database is full");
  EXPECT_EQ(contents(media() / (kPngSha + ".png")), kPng);
  EXPECT_EQ(media_rows(), 0);
}

TEST_F(MediaTest, OpenMediaHandsTheStoredFileToTheOpener) {
  const std::string url = store(kPng)["url"];
  EXPECT_EQ(ok("open_media", {{"url", url}}), nullptr);

  // The identifier keeps its letter case on the way to the file name.
  const std::string upper(64, 'A');
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // opened. It has no row in the table: opening depends on the file alone.
  std::ofstream(media() / (upper + ".gif")) << "GIF89a";
  ok("open_media", {{"url", "brenvo-media://" + upper + "/gif"}});
  EXPECT_EQ(app->opened, (std::vector<std::string>{(media() / (kPngSha + ".png")).string(),
                                                   (media() / (upper + ".gif")).string()}));
}

TEST_F(MediaTest, OpenMediaRefusals) {
  store(kPng);
  const std::string hex = kPngSha;
  // The link's shape is checked first, then the identifier, the extension and last the file. The
  // identifiers cut or lengthened by one digit have 63 and 65 characters; the one ending in g has
  // 64 but is not hexadecimal. The jpg link is well formed, but the image was stored as png.
  struct Case {
    std::string url;
    const char* error;
  } cases[] = {
      {"https://x/" + hex + "/png", "Некорректная ссылка на изображение"},
      {"BRENVO-MEDIA://" + hex + "/png", "Некорректная ссылка на изображение"},
      {"brenvo-media://" + hex, "Некорректная ссылка на изображение"},
      {"brenvo-media://" + hex.substr(1) + "/png", "Некорректный идентификатор изображения"},
      {"brenvo-media://" + hex + "0/png", "Некорректный идентификатор изображения"},
      {"brenvo-media://" + hex.substr(1) + "g/png", "Некорректный идентификатор изображения"},
      {"brenvo-media://../../" + hex.substr(6) + "/png", "Некорректный идентификатор изображения"},
      {"brenvo-media://" + hex + "/PNG", "Некорректный формат изображения"},
      {"brenvo-media://" + hex + "/svg", "Некорректный формат изображения"},
      {"brenvo-media://" + hex + "/png/", "Некорректный формат изображения"},
      {"brenvo-media://" + hex + "/jpg", "Файл изображения не найден"},
  };
  for (const Case& c : cases) EXPECT_EQ(open_err(c.url), c.error) << c.url;
  // The list is not cleared between cases, so one check covers the whole table.
  EXPECT_TRUE(app->opened.empty());
}

TEST_F(MediaTest, OpenerFailureIsTheAnswer) {
  const std::string url = store(kPng)["url"];
  app->fail("open_path", "no application for image/png");
  EXPECT_EQ(open_err(url), "no application for image/png");
}

}  // namespace
}  // namespace voded
