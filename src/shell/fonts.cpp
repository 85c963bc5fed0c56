#include "shell/fonts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/files.h"
#include "lib/text.h"
#include "shell/digest.h"
#include "shell/settings.h"

namespace voded {

namespace fs = std::filesystem;

namespace {

// Position is value here: the encoder indexes this string and the decode table is built from it,
// so the order must not change.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// This marker and the two below lie above 63, so they can't be mistaken for a 6-bit value.
constexpr uint8_t kNotBase64 = 0xFF;
constexpr uint8_t kSkip = 0xFE;  // ASCII white space
constexpr uint8_t kPad = 0xFD;

// Has an entry for each possible byte, so the decoder can index it without a range check.
constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kNotBase64;
  for (uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) t[c] = kSkip;
  t['='] = kPad;
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = make_decode_table();

fs::path fonts_dir(const AppState& state) { return state.data_path / "fonts"; }

// Drops control characters, including 0x7F to 0x9F, and the punctuation that Windows forbids in
// file names.
bool is_dropped_from_stem(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  switch (cp) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return false;
  }
}

// Keeps the characters that may stand in a file name, at most `limit` of them.
std::string keep_name_characters(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t kept = 0;
  // The limit counts characters, not bytes: 80 Cyrillic letters pass and take 160 bytes.
  for (std::size_t i = 0; i < text.size() && kept < limit;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text is shortened, so the loop below never reads past
    // it.
    len = std::min(len, text.size() - i);
    // The mask strips the length bits of the lead byte. For C3 A9, len is 2 and the mask 0x1F,
    // leaving 3; the next byte then gives 3 * 64 + 0x29 = 0xE9.
    char32_t cp = len == 1 ? lead : lead & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!is_dropped_from_stem(cp)) {
      out.append(text.substr(i, len));
      ++kept;
    }
    i += len;
  }
  return out;
}

std::string errno_text(int err) { return std::generic_category().message(err); }

// The whole file, refusing one that grew beyond `limit` since its size was looked at.
std::string read_file_bytes(const fs::path& path, std::size_t expected, std::size_t limit) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a link, even one put there
  // after the caller looked.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw CommandError("Не удалось прочитать файл шрифта: " + errno_text(errno));
  std::string out;
  // Only a reservation; the loop reads to the end of the file whatever size was expected.
  out.reserve(expected);
  std::array<char, 1 << 16> buf;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is tried again.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      throw CommandError("Не удалось прочитать файл шрифта: " + errno_text(err));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
    // Checked after each chunk, so a growing file can overshoot the limit by one buffer at most.
    if (out.size() > limit) {
      ::close(fd);
      throw CommandError("Файл шрифта больше 20 МБ");
    }
  }
  ::close(fd);
  return out;
}

}  // namespace

FontSettings font_settings_from(const Settings& s) {
  return FontSettings{s.font_family, s.font_color, s.font_size, s.font_file};
}

Json font_settings_json(const FontSettings& f) {
  return Json{{"fontFamily", f.family}, {"fontColor", f.color}, {"fontSize", f.size}, {"fontFile", f.file}};
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, read out as four 6-bit indexes: "Man" is 0x4D616E and becomes
    // "TWFu".
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(kAlphabet[(v >> 6) & 0x3F]);
    out.push_back(kAlphabet[v & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits and show as padding: "M" becomes "TQ==", "Ma" becomes
    // "TWE=".
    const uint32_t v = (uint32_t{p[i]} << 16) | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

// White space may stand anywhere, but padding is required and any other foreign character refuses
// the whole text. Empty text decodes to an empty string, not to nothing.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint8_t group[4];
  int filled = 0;
  bool closed = false;  // a group with padding was the last one; only white space may follow
  for (unsigned char ch : text) {
    const uint8_t v = kDecode[ch];
    if (v == kSkip) continue;
    if (v == kNotBase64 || closed) return std::nullopt;
    // Padding is stored in the group like a value; where it may stand is judged once all four
    // places are filled.
    group[filled++] = v;
    if (filled < 4) continue;
    filled = 0;
    // One byte needs two characters, so padding can't come earlier than the third place.
    if (group[0] == kPad || group[1] == kPad) return std::nullopt;
    const uint32_t hi = (uint32_t{group[0]} << 18) | (uint32_t{group[1]} << 12);
    if (group[2] == kPad) {
      // Refuses data after padding within a group, such as "TQ=A".
      if (group[3] != kPad) return std::nullopt;
      out.push_back(static_cast<char>(hi >> 16));
      closed = true;
    } else if (group[3] == kPad) {
      // For "TWE=" the values 19, 22 and 4 give 0x4D6100, whose top two bytes are "Ma".
      const uint32_t v3 = hi | (uint32_t{group[2]} << 6);
      out.push_back(static_cast<char>(v3 >> 16));
      out.push_back(static_cast<char>((v3 >> 8) & 0xFF));
      closed = true;
    } else {
      const uint32_t v4 = hi | (uint32_t{group[2]} << 6) | group[3];
      out.push_back(static_cast<char>(v4 >> 16));
      out.push_back(static_cast<char>((v4 >> 8) & 0xFF));
      out.push_back(static_cast<char>(v4 & 0xFF));
    }
  }
  // An unfinished group, such as "TWE" without its "=", is refused.
  if (filled != 0) return std::nullopt;
  return out;
}

namespace {

// "ttf", "otf", "woff" or "woff2" from the file's first four bytes; none for anything else.
std::optional<std::string> font_extension_for(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::string_view sig = bytes.substr(0, 4);
  // The length is given explicitly because the signature starts with a NUL, where a plain literal
  // would end.
  if (sig == std::string_view("\x00\x01\x00\x00", 4) || sig == "true") return "ttf";
  if (sig == "OTTO") return "otf";
  if (sig == "wOFF") return "woff";
  if (sig == "wOF2") return "woff2";
  return std::nullopt;
}

// The stem under which an uploaded file is stored, from the name the user picked.
std::string font_upload_stem(std::string_view name) {
  std::string_view n = name;
  if (std::size_t slash = n.find_last_of("/\\"); slash != std::string_view::npos) n = n.substr(slash + 1);
  if (std::size_t dot = n.rfind('.'); dot != std::string_view::npos) n = n.substr(0, dot);
  std::string stem = trim_ws(keep_name_characters(trim_ws(n), 80));
  while (!stem.empty() && stem.back() == '.') stem.pop_back();
  // Removing dots can expose a space: "a ." becomes "a " and then "a".
  stem = trim_ws(stem);
  // A name such as ".ttf" leaves nothing, so a fixed stem stands in.
  if (stem.empty() || stem == "." || stem == "..") return "font";
  return stem;
}

// Sends "font-changed" with the values to every window.
platform::Status emit_font_changed(platform::App& app, const FontSettings& f) {
  return app.emit(platform::kAllWindows, "font-changed", font_settings_json(f));
}

// Deletes a font file that no setting names any more; every failure is ignored.
void remove_replaced_font_file(AppState& state, std::string_view name) {
  const std::string file = validate_font_file_name(name);
  if (file.empty()) return;
  // unlink, not remove: a folder that happens to carry the name is left alone.
  ::unlink((fonts_dir(state) / file).c_str());
}

// Stores family, colour, size and file, each made usable first; throws DbError.
void set_font_settings(platform::App& app, AppState& state, std::string_view family_in, std::string_view color_in,
                       int64_t size_in, std::string_view file_in) {
  std::string family = sanitize_font_family(family_in);
  std::string file = validate_font_file_name(file_in);
  if (!file.empty()) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link counts as no font file even when its
    // target is one.
    const fs::file_status st = fs::symlink_status(fonts_dir(state) / file, ec);
    // A font file and a family are never stored together: the file wins when it is really there.
    if (!ec && fs::is_regular_file(st)) {
      family.clear();
    } else {
      file.clear();
    }
  }
  // A colour that can't be normalized is stored as empty rather than refused.
  const std::string color = normalize_font_color(color_in).value_or("");
  // Out-of-range sizes are pulled to the nearest end: 3 becomes 9 and 40 becomes 20.
  const int64_t size = std::clamp<int64_t>(size_in, 9, 20);
  // Must be read before the writes below, which overwrite the only record of the old name.
  const std::string previous = load_settings(state).font_file;

  write_setting(state, "font_family", family);
  write_setting(state, "font_color", color);
  write_setting(state, "font_size", std::to_string(size));
  write_setting(state, "font_file", file);

  // Comes after the writes, so if one of them throws, the old file is still on disk. Choosing the
  // same file again must not delete it.
  if (!previous.empty() && previous != file) remove_replaced_font_file(state, previous);
  (void)emit_font_changed(app, FontSettings{family, color, size, file});  // the change is stored: a lost event is ignored
}

}  // namespace

Json cmd_settings_set_font(Call& c) {
  set_font_settings(c.app(), c.state(), c.text(arg::family), c.text(arg::color), c.int64(arg::size), c.text(arg::file));
  return nullptr;
}

Json cmd_settings_set_font_file(Call& c) {
  const std::string& name = c.text(arg::name);
  const std::string& data = c.text(arg::data);
  if (is_blank(data)) throw CommandError("Файл шрифта пуст");
  // Checks the encoded length first, so oversized text is never decoded; the exact limit on the
  // bytes follows after decoding.
  if (data.size() > kMaxFontUploadText) throw CommandError("Файл шрифта больше 20 МБ");
  std::optional<std::string> bytes = base64_decode(data);
  if (!bytes) throw CommandError("Некорректные данные шрифта");
  if (bytes->size() > kMaxFontBytes) throw CommandError("Файл шрифта больше 20 МБ");
  std::optional<std::string> ext = font_extension_for(*bytes);
  if (!ext) throw CommandError("Поддерживаются только шрифты TTF, OTF, WOFF и WOFF2");

  // The extension follows the bytes, not the uploaded name: TrueType data sent as "My Font.otf" is
  // stored as "My Font-", eight hex digits and ".ttf". Different contents under one name thus
  // normally get separate files.
  const std::string file = font_upload_stem(name) + "-" + sha256_hex(*bytes).substr(0, 8) + "." + *ext;
  AppState& state = c.state();
  const std::string previous = load_settings(state).font_file;

  const fs::path dir = fonts_dir(state);
  std::error_code ec;
  // A folder that already exists is not an error here.
  fs::create_directories(dir, ec);
  if (ec) throw CommandError("Не удалось создать папку шрифтов: " + ec.message());
  const fs::path path = dir / file;
  try {
    // The file is written before any setting names it, so a failure here leaves the stored choice
    // as it was.
    write_file_whole(path, *bytes);
  } catch (const std::exception& e) {
    throw CommandError(std::string("Не удалось сохранить файл шрифта: ") + e.what());
  }

  // The same name as the current font means the same bytes: that file stays whatever happens.
  auto drop_new_file = [&] {
    if (file != previous) ::unlink(path.c_str());
  };
  try {
    write_setting(state, "font_file", file);
  } catch (...) {
    drop_new_file();
    throw;
  }
  try {
    // The family is cleared because an uploaded file replaces it.
    write_setting(state, "font_family", "");
  } catch (...) {
    // font_file already names the new file, which is about to go: point it back at the font the
    // user had, so the setting never names a file that is not there.
    try {
      // A failure of this write is swallowed, so the caller gets the exception that started the
      // rollback.
      write_setting(state, "font_file", previous);
    } catch (...) {
    }
    drop_new_file();
    throw;
  }

  if (!previous.empty() && previous != file) remove_replaced_font_file(state, previous);
  // Loaded afresh because the colour and size, untouched by this command, must go into the event
  // and the answer too.
  const FontSettings now = font_settings_from(load_settings(state));
  (void)emit_font_changed(c.app(), now);  // the change is stored: a lost event is ignored
  return font_settings_json(now);
}

Json cmd_font_file_read(Call& c) {
  const std::string name = validate_font_file_name(c.text(arg::name));
  if (name.empty()) throw CommandError("Некорректное имя файла шрифта");
  const fs::path path = fonts_dir(c.state()) / name;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  // Only a plain file: a link could lead out of the folder, and a pipe or device would block the
  // main thread on the read.
  if (ec || !fs::is_regular_file(st)) throw CommandError("Файл шрифта не найден");
  // Refuses an oversized file before it is opened; the limit is applied again during the read in
  // case the file grows in between.
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw CommandError("Не удалось прочитать файл шрифта: " + ec.message());
  if (size > kMaxFontBytes) throw CommandError("Файл шрифта больше 20 МБ");
  const std::string bytes = read_file_bytes(path, static_cast<std::size_t>(size), kMaxFontBytes);
  // The signature is checked on the bytes actually read, so a file whose contents no longer start
  // like a font is not handed out.
  if (!font_extension_for(bytes)) throw CommandError("Некорректный формат файла шрифта");
  return base64_encode(bytes);
}

}  // namespace voded
