// User fonts: a family name, a text colour, a size, or a font file of the user's own kept in the
// data folder's `fonts` folder under a name derived from its content. Every change is announced to
// all pages with "font-changed".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/call.h"
#include "platform/platform.h"

namespace voded {

struct AppState;
struct Settings;

struct FontSettings {
  std::string family;
  std::string color;
  int64_t size = 13;
  std::string file;
};

FontSettings font_settings_from(const Settings& s);
Json font_settings_json(const FontSettings& f);

// Largest font file we take or hand back, and the largest base64 text of an upload: the base64
// characters of exactly 20 MiB plus a little room for white space.
inline constexpr std::size_t kMaxFontBytes = 20971520;
inline constexpr std::size_t kMaxFontUploadText = 27962044;

// Standard base64 with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);
// Standard base64; ASCII white space anywhere is skipped, "=" only closes the last group, and the
// spare low bits of a short last group are ignored. None for any other text.
std::optional<std::string> base64_decode(std::string_view text);

Json cmd_settings_set_font(Call& c);
Json cmd_settings_set_font_file(Call& c);
Json cmd_font_file_read(Call& c);

}  // namespace voded
