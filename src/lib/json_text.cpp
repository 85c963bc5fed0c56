#include "lib/json_text.h"

#include <array>
#include <charconv>
#include <cstring>

#include "lib/dispatch.h"
#include "lib/text.h"

namespace voded {

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;

// Whether any of the eight bytes of w is not plain: a control character, the quotation mark, the
// backslash or a byte of a multi-byte sequence. Bytes with the high bit clear cannot borrow into
// a false "below 0x20", and any high bit is reported anyway.
inline bool has_non_plain(uint64_t w) {
  auto has_zero = [](uint64_t x) { return ((x - kEveryByte) & ~x & (kEveryByte * 0x80)) != 0; };
  const uint64_t below_space = (w - kEveryByte * 0x20) & ~w & (kEveryByte * 0x80);
  return (w & (kEveryByte * 0x80)) != 0 || below_space != 0 || has_zero(w ^ (kEveryByte * '"')) ||
         has_zero(w ^ (kEveryByte * '\\'));
}

}  // namespace

void append_json_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\f': out += "\\f"; break;
    case '\r': out += "\\r"; break;
    default: {
      const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u, sizeof u);
    }
  }
}

namespace {

// What a byte asks of the writer.
enum ByteKind : unsigned char { kPlain, kEscaped, kTwoByteLead, kOtherNonAscii };

constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c == '"' || c == '\\') {
      kinds[c] = kEscaped;
    } else if (c < 0x80) {
      kinds[c] = kPlain;
    } else if (c >= 0xC2 && c <= 0xDF) {
      kinds[c] = kTwoByteLead;
    } else {
      kinds[c] = kOtherNonAscii;
    }
  }
  return kinds;
}();

}  // namespace

// One pass checks the UTF-8 and finds the bytes to escape; runs of plain ASCII go eight bytes at
// a time, two-byte letters (Cyrillic) take one look each. The texts of a long list are most of
// its answer.
void append_json_string(std::string& out, std::string_view s) {
  const std::size_t start = out.size();
  out.reserve(start + s.size() + 2);
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  const auto* run = p;  // start of the bytes not yet copied
  while (p < end) {
    switch (kByteKinds[*p]) {
      case kPlain:
        ++p;
        while (end - p >= 8) {
          uint64_t w;
          std::memcpy(&w, p, sizeof w);
          if (has_non_plain(w)) break;
          p += 8;
        }
        continue;
      case kTwoByteLead:
        if (end - p >= 2 && (p[1] & 0xC0) == 0x80) {
          p += 2;
          continue;
        }
        break;
      case kEscaped:
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        append_json_escape(out, *p);
        run = ++p;
        continue;
      case kOtherNonAscii:
        if (const std::size_t n = utf8_sequence_length(p, end)) {
          p += n;
          continue;
        }
        break;
    }
    // The JSON library's own replacement of invalid UTF-8 is subtle (how many U+FFFD a broken
    // sequence becomes); such rare texts go through it, so both paths agree byte for byte.
    out.resize(start);
    out += to_json_text(Json(std::string(s)));
    return;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
  out += '"';
}

void append_json_int(std::string& out, int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

}  // namespace voded
