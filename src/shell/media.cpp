/*
 * Stores images that pages hand over as raw bytes and opens stored ones again in the desktop's own
 * program. The type is judged from the leading bytes alone: they run through an ordered signature
 * table, and just five image types out of it are let through to the disk. The SHA-256 of the
 * content then names the file, keys the database row and forms the link given back to the page.
 * Opening goes the other way: the link is taken apart, each piece is checked, and the file name is
 * put together from them. Both directions must agree on the link's shape and on the five
 * extensions.
 */
#include "shell/media.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/files.h"
#include "lib/text.h"
#include "platform/platform.h"
#include "shell/digest.h"

namespace voded {

namespace fs = std::filesystem;

namespace {

// Links are built with this prefix in store_media and refused without it in cmd_open_media, so
// changing it cuts off the links that pages already hold.
constexpr std::string_view kScheme = "brenvo-media://";

// The bytes `sig` stand at `offset`.
bool has(std::string_view b, std::size_t offset, std::string_view sig) {
  // The length test has to come first: string_view::compare throws when the offset lies beyond the
  // end. With it, short input is simply no match; has(b, 8, "WEBP") needs at least 12 bytes.
  return b.size() >= offset + sig.size() && b.compare(offset, sig.size(), sig) == 0;
}
bool starts(std::string_view b, std::string_view sig) { return has(b, 0, sig); }

// Needed for every signature with a zero byte in it. A plain literal turns into a view that ends
// at its first zero, so one that begins with zero would become an empty signature, which matches
// any input.
template <std::size_t N>
constexpr std::string_view bin(const char (&s)[N]) {
  // N counts the terminating zero as well: "PK\x03\x04" has N = 5 and gives a view of 4 bytes.
  return std::string_view(s, N - 1);  // literal with embedded zero bytes
}

// ISO base media files: "ftyp" at byte 4 and the major brand after it.
bool ftyp_brand(std::string_view b, std::initializer_list<std::string_view> brands) {
  // The four bytes before "ftyp" hold the box size and are not looked at. A brand may be given
  // shorter than its four bytes and then works as a prefix: "3gp" takes in both "3gp4" and "3gp5".
  if (!has(b, 4, "ftyp")) return false;
  for (std::string_view brand : brands) {
    if (has(b, 8, brand)) return true;
  }
  return false;
}

// A ZIP local header has 30 fixed bytes, then the entry's name, so this looks at the first entry
// only. "mimetypeapplication/epub+zip" is the name "mimetype" run together with its content, which
// matches when that entry is stored uncompressed and without an extra field. An archive that
// begins with another entry falls through to the plain ZIP signature.
bool zip_entry(std::string_view b, std::string_view name) { return starts(b, bin("PK\x03\x04")) && has(b, 30, name); }

// Only the input is lowered, so `word` must be given in lower case or it never matches.
bool ascii_ci_prefix(std::string_view b, std::size_t at, std::string_view word) {
  // Keeps b[at + i] in range below; input that ends inside the word is no match.
  if (b.size() < at + word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(b[at + i]) != word[i]) return false;
  }
  return true;
}

bool html(std::string_view b) {
  // Leading white space is skipped, so `i` may reach the end of the input; the prefix test then
  // fails for every tag.
  std::size_t i = 0;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r')) ++i;
  // Lower case throughout, as ascii_ci_prefix requires.
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font",
                               "<table", "<a", "<style", "<title", "<b", "<body", "<br", "<p", "<!--"}) {
    if (ascii_ci_prefix(b, i, tag)) {
      const std::size_t end = i + tag.size();
      // A tag name has to end here, with a space or ">". "<body>" therefore fails at "<b", where
      // "o" follows, and matches later at "<body", while "<abbr>" matches nothing. A comment
      // opener needs nothing after it.
      if (tag == "<!--" || (end < b.size() && (b[end] == ' ' || b[end] == '>'))) return true;
    }
  }
  return false;
}

// One row of the table below. `match` is a plain function pointer, so a row can take a lambda
// without captures or a named function such as html.
struct Signature {
  const char* mime;
  bool (*match)(std::string_view);
};

// Order matters: the first match decides, so a Windows executable that happens to carry "WEBP" at
// byte 8 is an executable, and a Canon raw file is not taken for the TIFF it is built on.
const std::array kSignatures = std::to_array<Signature>({
    // executables, libraries, object code
    {"application/wasm", [](std::string_view b) { return starts(b, bin("\x00\x61\x73\x6D")); }},
    {"application/vnd.microsoft.portable-executable", [](std::string_view b) { return starts(b, "MZ"); }},
    {"application/x-executable", [](std::string_view b) { return starts(b, "\x7F" "ELF"); }},
    {"application/java", [](std::string_view b) { return starts(b, "\xCA\xFE\xBA\xBE"); }},
    {"application/x-llvm", [](std::string_view b) { return starts(b, "BC"); }},
    {"application/x-mach-binary",
     [](std::string_view b) {
       // Two magic numbers, each in both byte orders: the third sequence is the first one
       // reversed, the fourth is the second.
       return starts(b, "\xFE\xED\xFA\xCE") || starts(b, "\xFE\xED\xFA\xCF") || starts(b, "\xCE\xFA\xED\xFE") ||
              starts(b, "\xCF\xFA\xED\xFE");
     }},
    {"application/vnd.android.dex", [](std::string_view b) { return starts(b, "dex\n"); }},
    {"application/vnd.android.dey", [](std::string_view b) { return starts(b, "dey\n"); }},
    {"application/x-coff",
     [](std::string_view b) { return starts(b, "\x64\x86") || starts(b, "\x4C\x01") || starts(b, bin("\x00\x02")); }},
    // certificates
    {"application/x-x509-ca-cert", [](std::string_view b) { return starts(b, "\x30\x82"); }},
    {"application/x-x509-ca-cert", [](std::string_view b) { return starts(b, "-----BEGIN "); }},
    // e-books
    {"application/epub+zip", [](std::string_view b) { return zip_entry(b, "mimetypeapplication/epub+zip"); }},
    {"application/x-mobipocket-ebook", [](std::string_view b) { return has(b, 60, "BOOKMOBI"); }},
    // images
    {"image/jpeg", [](std::string_view b) { return starts(b, "\xFF\xD8\xFF"); }},
    {"image/jp2", [](std::string_view b) { return starts(b, bin("\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A")); }},
    {"image/png", [](std::string_view b) { return starts(b, "\x89PNG"); }},
    {"image/gif", [](std::string_view b) { return starts(b, "GIF"); }},
    {"image/webp", [](std::string_view b) { return has(b, 8, "WEBP"); }},
    {"image/x-canon-cr2",
     [](std::string_view b) { return (starts(b, bin("II*\x00")) || starts(b, bin("MM\x00*"))) && has(b, 8, "CR"); }},
    {"image/tiff", [](std::string_view b) { return starts(b, bin("II*\x00")) || starts(b, bin("MM\x00*")); }},
    {"image/bmp", [](std::string_view b) { return starts(b, "BM"); }},
    {"image/vnd.ms-photo", [](std::string_view b) { return starts(b, "II\xBC"); }},
    {"image/vnd.adobe.photoshop", [](std::string_view b) { return starts(b, "8BPS"); }},
    {"image/vnd.microsoft.icon", [](std::string_view b) { return starts(b, bin("\x00\x00\x01\x00")); }},
    {"image/heif", [](std::string_view b) { return ftyp_brand(b, {"heic", "heix", "hevc", "hevx", "mif1", "msf1"}); }},
    {"image/avif", [](std::string_view b) { return ftyp_brand(b, {"avif", "avis"}); }},
    {"image/jxl",
     [](std::string_view b) { return starts(b, "\xFF\x0A") || starts(b, bin("\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A")); }},
    {"image/vnd.djvu", [](std::string_view b) { return starts(b, "AT&TFORM") && (has(b, 12, "DJVU") || has(b, 12, "DJVM")); }},
    {"image/x-olympus-orf", [](std::string_view b) { return starts(b, "IIRO") || starts(b, "IIRS") || starts(b, "MMOR"); }},
    {"image/x-panasonic-rw2", [](std::string_view b) { return starts(b, bin("IIU\x00")); }},
    // video
    {"video/x-m4v", [](std::string_view b) { return ftyp_brand(b, {"M4V"}); }},
    {"video/quicktime", [](std::string_view b) { return ftyp_brand(b, {"qt  "}) || has(b, 4, "moov"); }},
    {"video/3gpp", [](std::string_view b) { return ftyp_brand(b, {"3gp"}); }},
    {"video/mp4",
     [](std::string_view b) {
       // Only the major brand is compared, with case and trailing spaces significant. A file whose
       // major brand is not listed here goes on down the table, even if it names one of these as a
       // compatible brand.
       return ftyp_brand(b, {"avc1", "dash", "iso2", "iso3", "iso4", "iso5", "iso6", "isom", "mmp4", "mp41", "mp42",
                             "mp4v", "mp71", "MSNV", "NDAS", "NDSC", "NSDC", "NSDH", "NDSM", "NDSP", "NDSS", "NDXC",
                             "NDXH", "NDXM", "NDXP", "NDXS", "F4V ", "F4P "});
     }},
    {"video/webm", [](std::string_view b) { return starts(b, "\x1A\x45\xDF\xA3") && b.substr(0, 64).find("webm") != std::string_view::npos; }},
    {"video/x-matroska", [](std::string_view b) { return starts(b, "\x1A\x45\xDF\xA3"); }},
    {"video/x-msvideo", [](std::string_view b) { return starts(b, "RIFF") && has(b, 8, "AVI "); }},
    {"video/x-ms-wmv", [](std::string_view b) { return starts(b, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"); }},
    {"video/mpeg", [](std::string_view b) { return starts(b, bin("\x00\x00\x01\xBA")) || starts(b, bin("\x00\x00\x01\xB3")); }},
    {"video/x-flv", [](std::string_view b) { return starts(b, "FLV\x01"); }},
    // audio
    {"audio/midi", [](std::string_view b) { return starts(b, "MThd"); }},
    {"audio/mpeg",
     [](std::string_view b) {
       // A leading "ID3" tag is enough by itself; what follows the tag is not examined.
       return starts(b, "ID3") || starts(b, "\xFF\xFB") || starts(b, "\xFF\xF3") || starts(b, "\xFF\xF2");
     }},
    {"audio/m4a", [](std::string_view b) { return ftyp_brand(b, {"M4A "}); }},
    {"audio/ogg", [](std::string_view b) { return starts(b, "OggS"); }},
    {"audio/x-flac", [](std::string_view b) { return starts(b, "fLaC"); }},
    {"audio/x-wav", [](std::string_view b) { return starts(b, "RIFF") && has(b, 8, "WAVE"); }},
    {"audio/amr", [](std::string_view b) { return starts(b, "#!AMR\n"); }},
    {"audio/aac", [](std::string_view b) { return starts(b, "\xFF\xF1") || starts(b, "\xFF\xF9"); }},
    {"audio/x-aiff", [](std::string_view b) { return starts(b, "FORM") && has(b, 8, "AIFF"); }},
    {"audio/x-dsf", [](std::string_view b) { return starts(b, "DSD "); }},
    {"audio/x-ape", [](std::string_view b) { return starts(b, "MAC "); }},
    // fonts
    {"application/font-woff", [](std::string_view b) { return starts(b, "wOFF"); }},
    {"application/font-woff", [](std::string_view b) { return starts(b, "wOF2"); }},
    {"application/font-sfnt", [](std::string_view b) { return starts(b, bin("\x00\x01\x00\x00\x00")); }},
    {"application/font-sfnt", [](std::string_view b) { return starts(b, "OTTO"); }},
    {"application/vnd.ms-fontobject", [](std::string_view b) { return b.size() > 35 && has(b, 34, "LP"); }},
    // documents
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     [](std::string_view b) { return zip_entry(b, "word/"); }},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     [](std::string_view b) { return zip_entry(b, "xl/"); }},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     [](std::string_view b) { return zip_entry(b, "ppt/"); }},
    {"application/vnd.oasis.opendocument.text",
     [](std::string_view b) { return zip_entry(b, "mimetypeapplication/vnd.oasis.opendocument.text"); }},
    {"application/vnd.oasis.opendocument.spreadsheet",
     [](std::string_view b) { return zip_entry(b, "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"); }},
    {"application/vnd.oasis.opendocument.presentation",
     [](std::string_view b) { return zip_entry(b, "mimetypeapplication/vnd.oasis.opendocument.presentation"); }},
    {"application/x-ole-storage", [](std::string_view b) { return starts(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }},
    {"application/rtf", [](std::string_view b) { return starts(b, "{\\rtf"); }},
    {"application/pdf", [](std::string_view b) { return starts(b, "%PDF"); }},
    {"application/postscript", [](std::string_view b) { return starts(b, "%!"); }},
    // archives and other binary formats
    {"application/zip",
     [](std::string_view b) {
       // The general case for ZIP. It has to stay below the e-book and office rows, whose files
       // begin with the same four bytes and would otherwise all end here.
       return starts(b, bin("PK\x03\x04")) || starts(b, bin("PK\x05\x06")) || starts(b, bin("PK\x07\x08"));
     }},
    {"application/x-tar", [](std::string_view b) { return has(b, 257, "ustar"); }},
    {"application/vnd.rar", [](std::string_view b) { return starts(b, "Rar!\x1A\x07"); }},
    {"application/gzip", [](std::string_view b) { return starts(b, "\x1F\x8B\x08"); }},
    {"application/x-bzip2", [](std::string_view b) { return starts(b, "BZh"); }},
    {"application/x-7z-compressed", [](std::string_view b) { return starts(b, "7z\xBC\xAF\x27\x1C"); }},
    {"application/x-xz", [](std::string_view b) { return starts(b, bin("\xFD" "7zXZ\x00")); }},
    {"application/zstd", [](std::string_view b) { return starts(b, "\x28\xB5\x2F\xFD"); }},
    {"application/x-lz4", [](std::string_view b) { return starts(b, "\x04\x22\x4D\x18"); }},
    {"application/x-lzip", [](std::string_view b) { return starts(b, "LZIP"); }},
    {"application/x-compress", [](std::string_view b) { return starts(b, "\x1F\xA0") || starts(b, "\x1F\x9D"); }},
    {"application/x-shockwave-flash",
     [](std::string_view b) { return (starts(b, "CWS") || starts(b, "FWS") || starts(b, "ZWS")); }},
    {"application/vnd.sqlite3", [](std::string_view b) { return starts(b, bin("SQLite format 3\x00")); }},
    {"application/x-nintendo-nes-rom", [](std::string_view b) { return starts(b, "NES\x1A"); }},
    {"application/x-google-chrome-extension", [](std::string_view b) { return starts(b, "Cr24"); }},
    {"application/vnd.ms-cab-compressed", [](std::string_view b) { return starts(b, "MSCF") || starts(b, "ISc("); }},
    {"application/vnd.debian.binary-package", [](std::string_view b) { return starts(b, "!<arch>\ndebian"); }},
    {"application/x-unix-archive", [](std::string_view b) { return starts(b, "!<arch>"); }},
    {"application/x-rpm", [](std::string_view b) { return starts(b, "\xED\xAB\xEE\xDB"); }},
    {"application/dicom", [](std::string_view b) { return has(b, 128, "DICM"); }},
    // text
    {"text/html", html},
    {"text/xml", [](std::string_view b) { return starts(b, "<?xml "); }},
    {"text/x-shellscript", [](std::string_view b) { return starts(b, "#!"); }},
});

// Only forms the path; store_media creates the folder before its first write.
fs::path media_dir(const AppState& state) { return state.data_path / "media"; }

// The reply a page gets for a stored image; the key names are part of what the pages rely on.
Json stored_media_json(const StoredMedia& m) {
  return Json{{"sha256", m.sha256}, {"ext", m.ext}, {"mime", m.mime}, {"url", m.url}};
}

// The MIME type of the first matching signature in a fixed table of common file types
// (executables, certificates and e-books come before the images); none when nothing matches.
std::optional<std::string> sniff_mime(std::string_view bytes) {
  // Goes through the table in its written order and stops at the first hit, so a row's position is
  // part of its meaning.
  for (const Signature& s : kSignatures) {
    if (s.match(bytes)) return s.mime;
  }
  return std::nullopt;
}

// The extension of an image type we store: png, jpg, gif, webp or bmp; none for every other type.
std::optional<std::string> media_ext_for_mime(std::string_view mime) {
  // This list decides what can be stored. cmd_open_media repeats the five extensions, so a new
  // format has to be added in both places, or its links will be refused.
  if (mime == "image/png") return "png";
  if (mime == "image/jpeg") return "jpg";
  if (mime == "image/gif") return "gif";
  if (mime == "image/webp") return "webp";
  if (mime == "image/bmp") return "bmp";
  return std::nullopt;
}

}  // namespace

// Works in the order check, file, row. Nothing touches the disk until the type is accepted, and a
// failed write throws before the database is reached, so no row is added for a file that could not
// be written. If the insert fails, the file stays, and a later attempt with the same bytes finds
// it and uses it again.
StoredMedia store_media(AppState& state, std::string_view bytes) {
  if (bytes.empty()) throw CommandError("Пустой файл");
  if (bytes.size() > kMaxMediaBytes) throw CommandError("Файл больше 20 МБ");
  // The content decides, whatever the page believes it sent. Bytes that begin with "MZ" and carry
  // "WEBP" at offset 8 are recognised as an executable and refused by the extension check below,
  // not as an unknown type.
  std::optional<std::string> mime = sniff_mime(bytes);
  if (!mime) throw CommandError("Не удалось определить тип файла");
  std::optional<std::string> ext = media_ext_for_mime(*mime);
  if (!ext) throw CommandError("Поддерживаются только PNG, JPEG, GIF, WebP и BMP");

  // The link is left empty here because it is made from the digest, which is a field of this same
  // object.
  StoredMedia m{sha256_hex(bytes), *ext, *mime, ""};
  m.url = std::string(kScheme) + m.sha256 + "/" + m.ext;

  const fs::path dir = media_dir(state);
  std::error_code ec;
  // A folder that already exists is no error, so this can run on each store.
  fs::create_directories(dir, ec);
  if (ec) throw CommandError(ec.message());
  const fs::path path = dir / (m.sha256 + "." + m.ext);
  // The name is the content's digest: a file already there holds these very bytes.
  if (!fs::is_regular_file(path, ec)) {
    try {
      // Whatever the write throws is turned into a CommandError, the one kind of error this
      // function raises itself.
      write_file_whole(path, bytes);
    } catch (const std::exception& e) {
      throw CommandError(e.what());
    }
  }

  // Taken only now, so that hashing and writing up to the full size limit are over before the
  // database is locked.
  auto db = state.lock();
  const std::string stamp = db.stamp();
  // There is one row per digest. Storing the same bytes again adds none: it clears deleted_hlc,
  // which brings back an image marked as deleted, and leaves the first created_hlc in place, so
  // the new stamp goes unused then.
  db.conn().exec(
      "INSERT INTO media (sha256, ext, mime, size, created_hlc, deleted_hlc)\n"
      "             VALUES (?1, ?2, ?3, ?4, ?5, NULL)\n"
      "             ON CONFLICT(sha256) DO UPDATE SET deleted_hlc = NULL",
      m.sha256, m.ext, m.mime, static_cast<int64_t>(bytes.size()), stamp);
  return m;
}

Json cmd_media_store(Call& c) {
  // Kept in a named variable because store_media gets only a view into these bytes. An empty
  // vector gives an empty view, which store_media refuses.
  const std::vector<uint8_t> data = c.bytes(arg::data);
  return stored_media_json(
      store_media(c.state(), std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
}

// Works from the link and the folder alone. The database is not asked, so an image marked as
// deleted still opens as long as its file is there.
Json cmd_open_media(Call& c) {
  const std::string& url = c.text(arg::url);
  // A link shorter than the prefix compares unequal here instead of throwing, so the substr below
  // always starts within the text.
  if (url.compare(0, kScheme.size(), kScheme) != 0) throw CommandError("Некорректная ссылка на изображение");
  const std::string_view rest = std::string_view(url).substr(kScheme.size());
  // The first slash divides the rest: "<64 digits>/png" gives the digest and "png". Any further
  // slash stays in the extension and makes it fail its check.
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) throw CommandError("Некорректная ссылка на изображение");
  const std::string_view sha = rest.substr(0, slash);
  const std::string_view ext = rest.substr(slash + 1);
  // Both pieces become part of a path. With exactly 64 hexadecimal digits, this one can hold no
  // separator and no dots, so it cannot point outside the media folder.
  if (sha.size() != 64 || !std::all_of(sha.begin(), sha.end(), is_ascii_hex_digit)) {
    throw CommandError("Некорректный идентификатор изображения");
  }
  // Compared whole and with case, so "PNG" or "png?x" is refused. Must list what
  // media_ext_for_mime can return.
  if (ext != "png" && ext != "jpg" && ext != "gif" && ext != "webp" && ext != "bmp") {
    throw CommandError("Некорректный формат изображения");
  }
  const fs::path path = media_dir(c.state()) / (std::string(sha) + "." + std::string(ext));
  std::error_code ec;
  // The overload with an error code answers false for a missing or unreadable path, so both end in
  // this message instead of a filesystem exception.
  if (!fs::is_regular_file(path, ec)) throw CommandError("Файл изображения не найден");
  platform::Status s = c.app().open_path(path.string());
  if (!s.ok()) throw CommandError(s.error);
  return nullptr;
}

}  // namespace voded
