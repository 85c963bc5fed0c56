// The embedded front end as the custom scheme serves it, and the asset-protocol URLs of stored
// files. No desktop needed: the GTK layer only wires these into its scheme handlers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace platform {

// The scheme and origin of the program's own pages, and of the asset protocol.
inline constexpr const char* kAppScheme = "voded";
inline constexpr const char* kAppOrigin = "voded://localhost";
inline constexpr const char* kAssetScheme = "asset";
inline constexpr const char* kAssetOrigin = "asset://localhost";

// The asset's own bytes; nothing when its stored bytes are not a valid Brotli stream of its size.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);
// Every asset's own bytes, unpacked once: the pages of all windows load the same few files, and a
// page load should not wait for Brotli each time. An asset whose bytes do not unpack is left out,
// so it is served as missing.
class UnpackedAssets {
 public:
  struct File {
    std::string_view path;
    std::string bytes;
  };
  explicit UnpackedAssets(const std::vector<EmbeddedAsset>& assets);
  // The file under this path ("/index.html"); the query and fragment of a URL path are ignored.
  const File* find(std::string_view path) const;

 private:
  std::vector<File> files_;
};

// Content type by file extension; module scripts must be text/javascript or WebKit refuses them.
std::string mime_type_for(std::string_view path);

// "asset://localhost/" and the whole path percent-encoded as one segment, separators included.
std::string asset_url(std::string_view file_path);
// The file path of an asset-protocol URL path ("/%2Fhome%2F..."); nothing when it is malformed.
std::optional<std::string> asset_path_from_url_path(std::string_view url_path);

}  // namespace platform
