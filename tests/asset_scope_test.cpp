// The asset protocol: which stored files pages may load, how its URLs carry a path, and how the
// embedded front end is found and unpacked.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "host/asset_scope.h"
#include "host/web_assets.h"

namespace {

namespace fs = std::filesystem;
using platform::AssetScope;

// Builds a real folder tree per test, because the scope's answers depend on what lies on disk:
// files, nested folders and links. Tests allow data/media in some spelling and ask for paths
// around it.
class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generator is seeded once per process and moves on with each test, so two tests in one
    // run do not share a folder.
    static std::mt19937_64 rng{std::random_device{}()};
    root = fs::temp_directory_path() / ("voded-scope-" + std::to_string(rng()));
    fs::create_directories(root / "data" / "media" / "nested");
    fs::create_directories(root / "data" / "media2");
    fs::create_directories(root / "data" / "fonts");
    touch(root / "data" / "media" / "a.png");
    touch(root / "data" / "media" / "nested" / "b.png");
    touch(root / "data" / "media2" / "c.png");
    touch(root / "data" / "brenvo-voded.db");
    touch(root / "outside.png");
    // Two links lead out of media, one to a file and one to a folder; alias.png stays inside, and
    // linked-data gives the whole data folder a second name. Their targets are made above, so none
    // of them dangles.
    fs::create_symlink(root / "outside.png", root / "data" / "media" / "escape.png");
    fs::create_symlink(root / "data" / "fonts", root / "data" / "media" / "fonts-link");
    fs::create_symlink(root / "data" / "media" / "a.png", root / "data" / "media" / "alias.png");
    fs::create_symlink(root / "data", root / "linked-data");
  }
  // remove_all deletes a link itself and does not follow it, so the links in the tree cannot lead
  // the clean-up elsewhere.
  void TearDown() override { fs::remove_all(root); }

  // The temporary stream is flushed and closed at the end of the statement. It does not create
  // folders, so SetUp makes these first.
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  fs::path root;
};

// The answer must rest on where a path ends up, not on how it is spelled:
// media/nested/../../brenvo-voded.db begins with the allowed folder's text but names
// data/brenvo-voded.db, one level above it.
TEST_F(AssetScopeTest, OnlyFilesInsideAnAllowedFolderAreServed) {
  AssetScope scope;
  scope.allow(root / "data" / "media", true);
  const fs::path media = root / "data" / "media";
  struct Case {
    fs::path requested;
    bool allowed;
  } cases[] = {
      {media / "a.png", true},
      {media / "nested" / "b.png", true},
      {media / "alias.png", true},                            // a link that stays inside
      {media / "nested" / ".." / "a.png", true},               // ".." that stays inside
      {media / ".." / "brenvo-voded.db", false},               // ".." out of the folder
      {media / "nested" / ".." / ".." / "brenvo-voded.db", false},
      {media / "escape.png", false},                           // a link out of the folder
      {media / "fonts-link", false},                           // a folder, and outside once resolved
      {root / "data" / "media2" / "c.png", false},             // sibling sharing the name as prefix
      {root / "outside.png", false},
      {media, false},                                          // the folder itself is no file
      {media / "missing.png", false},
      {fs::path("data/media/a.png"), false},                   // relative paths mean nothing here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scope.resolve(c.requested).has_value(), c.allowed) << c.requested;
  }
}

// The folder is allowed under its linked name and the file requested under its real one, so
// comparing the two texts would find no match. The result is the canonical path, whichever
// spelling was used.
TEST_F(AssetScopeTest, FolderReachedThroughALinkServesTheSameFiles) {
  AssetScope scope;
  scope.allow(root / "linked-data" / "media", true);
  std::optional<fs::path> p = scope.resolve(root / "data" / "media" / "a.png");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, fs::canonical(root / "data" / "media" / "a.png"));
  EXPECT_FALSE(scope.resolve(root / "linked-data" / "media2" / "c.png"));
}

// With false as the second argument a.png is still served, while nested/b.png, one folder deeper,
// is refused.
TEST_F(AssetScopeTest, NonRecursiveEntryServesDirectChildrenOnly) {
  AssetScope scope;
  scope.allow(root / "data" / "media", false);
  EXPECT_TRUE(scope.resolve(root / "data" / "media" / "a.png"));
  EXPECT_FALSE(scope.resolve(root / "data" / "media" / "nested" / "b.png"));
}

TEST_F(AssetScopeTest, EmptyScopeServesNothing) {
  AssetScope scope;
  EXPECT_FALSE(scope.resolve(root / "data" / "media" / "a.png"));
}

// The samples hold characters with a meaning of their own in URLs: space, percent, hash, question
// mark, plus and ampersand, besides non-ASCII letters. Left raw, the # in a#b?c.png would start a
// fragment and cut the path short.
TEST(AssetUrlTest, PathsSurviveTheRoundTripAsOneSegment) {
  for (std::string path : {"/home/u/BrenvoVodedData/media/ab12.png", "/tmp/with space/файл.png",
                           "/tmp/100%/a#b?c.png", "/tmp/plus+and&amp.png"}) {
    std::string url = platform::asset_url(path);
    ASSERT_EQ(url.rfind("asset://localhost/", 0), 0u) << url;
    // Cuts off scheme and host but keeps the slash after them, since asset_path_from_url_path
    // expects it. The search below starts at 1 to skip that slash; one found later would be a
    // separator of the path left unencoded.
    std::string rest = url.substr(std::string("asset://localhost").size());
    EXPECT_EQ(rest.find('/', 1), std::string::npos) << "separators must be encoded: " << url;
    EXPECT_EQ(platform::asset_path_from_url_path(rest), path);
  }
}

// Covers a missing leading slash, an empty path, escapes cut short (% and %2), digits that are not
// hex, and %00, whose zero byte would end the path early in C file calls.
TEST(AssetUrlTest, MalformedUrlPathsAreRefused) {
  for (std::string bad : {"", "no-slash", "/", "/%", "/%2", "/%zz", "/%2Ftmp%00.png"}) {
    EXPECT_FALSE(platform::asset_path_from_url_path(bad)) << bad;
  }
}

// Packs data for the tests below. `size` goes in as the buffer's capacity and comes back as the
// number of bytes written, so the resize must follow the call. The check is an EXPECT because
// ASSERT macros cannot be used in a function that returns a value.
std::string brotli(const std::string& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssetTest, FoundByPathIgnoringQueryAndUnpackedWhole) {
  const std::string page = "<!doctype html><title>Brenvo Voded</title>";
  const std::string packed = brotli(page);
  // Half of a valid stream: the decoder runs out of input before the end.
  const std::string broken = packed.substr(0, packed.size() / 2);
  // The entries point into `packed` and `broken` without owning them, so both strings must outlive
  // the list. The last entry holds a sound stream but declares 43 bytes where the page has 42,
  // which must count as a failure too.
  std::vector<platform::EmbeddedAsset> assets = {
      {"/index.html", reinterpret_cast<const unsigned char*>(packed.data()), packed.size(), page.size()},
      {"/broken.js", reinterpret_cast<const unsigned char*>(broken.data()), broken.size(), page.size()},
      {"/wrong-size.css", reinterpret_cast<const unsigned char*>(packed.data()), packed.size(), page.size() + 1},
  };
  EXPECT_EQ(platform::decompress_asset(assets[0]), page);
  EXPECT_FALSE(platform::decompress_asset(assets[1]));
  EXPECT_FALSE(platform::decompress_asset(assets[2]));

  // Unpacked once for serving, found by path with the query ignored; what does not unpack is missing.
  platform::UnpackedAssets unpacked(assets);
  const platform::UnpackedAssets::File* f = unpacked.find("/index.html?view=task&id=42");
  // ASSERT, not EXPECT, since the next lines dereference the pointer.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->path, "/index.html");
  EXPECT_EQ(f->bytes, page);
  for (const char* missing : {"/missing.html", "/INDEX.html", "/broken.js", "/wrong-size.css"}) {
    EXPECT_EQ(unpacked.find(missing), nullptr) << missing;
  }
}

// The extension is matched without regard to case, and only in the last path segment: the dot in
// /dir.v2/noext belongs to a folder, so that path gets the fallback type.
TEST(EmbeddedAssetTest, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/assets/index-1a2b.js", "text/javascript"},  // module scripts are refused under any other type
      {"/assets/index-1a2b.CSS", "text/css"},
      {"/index.html", "text/html"},
      {"/favicon.svg", "image/svg+xml"},
      {"/media/ab.JPG", "image/jpeg"},
      {"/dir.v2/noext", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::mime_type_for(c.path), c.type) << c.path;
}

}  // namespace
