// Stored images: pictures pasted or dropped into task content, kept in the data folder's `media`
// folder under the SHA-256 of their bytes and referenced from task HTML as
// "brenvo-media://<sha256>/<ext>".
#pragma once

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

// Writes the image into `media` unless it is there already and records it; throws CommandError
// for refused data, DbError for a failed insert.
StoredMedia store_media(AppState& state, std::string_view bytes);

Json cmd_media_store(Call& c);
Json cmd_open_media(Call& c);

}  // namespace voded
