/*
 * Hands things to the desktop through platform::App and brings clipboard text back. The two
 * opening commands compare their argument with a fixed list before the App is called, and a
 * refusal or a failed platform call leaves as a CommandError. No state is kept between calls, so
 * they may come in any order.
 */
#include "shell/links.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/text.h"
#include "platform/platform.h"

namespace voded {

namespace fs = std::filesystem;

namespace {

bool has_white_space(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    // U8_NEXT moves i on and gives a negative c for an ill-formed sequence, which is passed over.
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && u_isUWhiteSpace(c)) return true;
  }
  return false;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

Json cmd_open_external(Call& c) {
  const std::string url = trim_ws(c.text(arg::url));
  // Only web links: a file:, javascript: or custom-scheme URL from a page must never reach the
  // desktop's opener.
  if (!starts_with(url, "https://") && !starts_with(url, "http://")) {
    throw CommandError("Можно открывать только http(s)-ссылки");
  }
  if (has_white_space(url)) throw CommandError("Некорректная ссылка");
  platform::Status s = c.app().open_url(url);
  if (!s.ok()) throw CommandError(s.error);
  return nullptr;
}

Json cmd_open_data_subdir(Call& c) {
  std::string_view sub = c.text(arg::subdir);
  while (!sub.empty() && (sub.front() == '/' || sub.front() == '\\')) sub.remove_prefix(1);
  while (!sub.empty() && (sub.back() == '/' || sub.back() == '\\')) sub.remove_suffix(1);
  // Whole names only: "/logs/" has become "logs" and passes, while "logs/x" and ".." are refused.
  // An empty rest means the data folder itself.
  if (!sub.empty() && sub != "logs" && sub != "media" && sub != "backups" && sub != "exports") {
    throw CommandError("Неизвестная папка данных");
  }
  const fs::path path = sub.empty() ? c.state().data_path : c.state().data_path / std::string(sub);
  std::error_code ec;
  // Links are not followed, so a dangling link counts as present and is not made again.
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) {
    // The folder was deleted behind our back: make it again rather than open nothing.
    std::error_code made;
    fs::create_directories(path, made);
    if (made) throw CommandError(made.message());
  }
  platform::Status s = c.app().open_path(path.string());
  if (!s.ok()) throw CommandError(s.error);
  return nullptr;
}

Json cmd_clipboard_read(Call& c) {
  platform::Result<platform::ClipboardText> r = c.app().clipboard_read_text();
  if (!r.ok()) throw CommandError("Не удалось открыть буфер: " + r.error);
  if (!r.value->text) throw CommandError("В буфере нет текста: " + r.value->none_reason);
  // nlohmann::json throws when it serialises ill-formed UTF-8, so the text is made valid first.
  return to_valid_utf8(*r.value->text);
}

Json cmd_clipboard_write(Call& c) {
  platform::Status s = c.app().clipboard_write_text(c.text(arg::text));
  if (!s.ok()) throw CommandError("Не удалось открыть буфер: " + s.error);
  return nullptr;
}

}  // namespace voded
