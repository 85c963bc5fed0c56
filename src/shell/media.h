// Stored images: pictures pasted or dropped into task content, kept in the data folder's `media`
// folder under the SHA-256 of their bytes and referenced from task HTML as
// "brenvo-media://<sha256>/<ext>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/call.h"

namespace voded {

struct AppState;

inline constexpr std::size_t kMaxMediaBytes = 20971520;

struct StoredMedia {
  std::string sha256;
  std::string ext;
  std::string mime;
  std::string url;
};

Json stored_media_json(const StoredMedia& m);

// The MIME type of the first matching signature in a fixed table of common file types
// (executables, certificates and e-books come before the images); none when nothing matches.
std::optional<std::string> sniff_mime(std::string_view bytes);
// The extension of an image type we store: png, jpg, gif, webp or bmp; none for every other type.
std::optional<std::string> media_ext_for_mime(std::string_view mime);

// Writes the image into `media` unless it is there already and records it; throws CommandError
// for refused data, DbError for a failed insert.
StoredMedia store_media(AppState& state, std::string_view bytes);

Json cmd_media_store(Call& c);
Json cmd_open_media(Call& c);

}  // namespace voded
