/*
 * Serves two separate jobs that share the query stripping. The UnpackedAssets constructor runs
 * each embedded asset through decompress_asset and keeps the results in files_, which no method
 * changes afterwards, so find only scans memory. For stored files, asset_url percent-encodes a
 * non-empty path into a URL and asset_path_from_url_path turns that URL's path part back into the
 * same bytes. mime_type_for goes by the extension alone, without looking at the content.
 */
#include "host/web_assets.h"

#include <brotli/decode.h>

#include "platform/ascii.h"

namespace platform {

namespace {

std::string_view strip_query(std::string_view path) {
  size_t cut = path.find_first_of("?#");
  return cut == std::string_view::npos ? path : path.substr(0, cut);
}

std::string lower_ext(std::string_view path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension, so
  // mime_type_for falls back to its default.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return ascii_lowered(path.substr(dot + 1));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  size_t out_size = out.size();
  // An empty file still has a (tiny) stream; the decoder wants a non-null buffer.
  uint8_t dummy = 0;
  uint8_t* dest = out.empty() ? &dummy : reinterpret_cast<uint8_t*>(out.data());
  // out_size goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // that ends short of asset.size is refused as well as one that overruns it.
  if (BrotliDecoderDecompress(asset.brotli_size, asset.brotli, &out_size, dest) != BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != asset.size) {
    return std::nullopt;
  }
  return out;
}

UnpackedAssets::UnpackedAssets(const std::vector<EmbeddedAsset>& assets) {
  files_.reserve(assets.size());
  for (const EmbeddedAsset& a : assets) {
    if (std::optional<std::string> bytes = decompress_asset(a)) files_.push_back({a.path, std::move(*bytes)});
  }
}

// The returned pointer leads into files_, so it must not outlive this object.
const UnpackedAssets::File* UnpackedAssets::find(std::string_view path) const {
  path = strip_query(path);
  for (const File& f : files_) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

std::string mime_type_for(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"},       {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},         {"json", "application/json"}, {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},      {"avif", "image/avif"},
      {"bmp", "image/bmp"},        {"ico", "image/x-icon"},     {"woff", "font/woff"},
      {"woff2", "font/woff2"},     {"ttf", "font/ttf"},         {"otf", "font/otf"},
      {"txt", "text/plain"},       {"wasm", "application/wasm"},
  };
  std::string ext = lower_ext(strip_query(path));
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

std::string asset_url(std::string_view file_path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string url = std::string(kAssetOrigin) + "/";
  // The unsigned type keeps the shifted index within 0 to 15 for bytes above 127: 0xC3 becomes
  // "%C3", and a slash, 0x2F, becomes "%2F".
  for (unsigned char c : file_path) {
    if (is_ascii_alnum(static_cast<char>(c)) || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::optional<std::string> asset_path_from_url_path(std::string_view url_path) {
  // Cut before decoding, so an encoded "%3F" stays part of the file name.
  url_path = strip_query(url_path);
  if (url_path.empty() || url_path.front() != '/') return std::nullopt;
  url_path.remove_prefix(1);
  std::string out;
  for (size_t i = 0; i < url_path.size(); ++i) {
    char c = url_path[i];
    if (c == '%') {
      // Both digits must be there: for "%4", i is 0 and the size 2, so it is refused before the
      // second digit is read.
      if (i + 2 >= url_path.size()) return std::nullopt;
      int hi = hex_value(url_path[i + 1]), lo = hex_value(url_path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  // A NUL would cut the path short at the file system: refuse it outright.
  if (out.empty() || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace platform
