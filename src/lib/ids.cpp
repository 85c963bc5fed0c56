/*
 * Starts from 16 random bytes and overwrites the first six with the clock, so ids from different
 * milliseconds sort as text by time.
 */
#include "lib/ids.h"

#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>

#include "lib/clock.h"

namespace voded {

std::string new_id() {
  uint8_t b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("random source failed");
  uint64_t ms = static_cast<uint64_t>(now_ms());
  // Most significant byte first; the text order depends on it.
  for (int i = 0; i < 6; ++i) b[i] = static_cast<uint8_t>(ms >> (8 * (5 - i)));
  b[6] = static_cast<uint8_t>(0x70 | (b[6] & 0x0F));  // version 7
  b[8] = static_cast<uint8_t>(0x80 | (b[8] & 0x3F));  // RFC 9562 variant
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Gives groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0x0F];
  }
  return out;
}

}  // namespace voded
