// Decoders for the tests, written from the public definitions of the PCL
// formats (never from our encoders): the row compression methods and a
// reader that splits a PCL stream into its commands and their data.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <stdexcept>
#include <cstdlib>
#include <string>
#include <vector>

#include "commonrenderextn/render/tests/streamdecoder.h"
#include "platform/base/wintypes.h"

namespace pcltest {

using Bytes = std::vector<BYTE>;

// ---- decoders written from the public definitions of the PCL methods

// Method 1: pairs of (repeat count - 1, byte).
inline Bytes DecodeRunLength(const Bytes& in) {
  Bytes out;
  for (size_t i = 0; i + 1 < in.size(); i += 2) out.insert(out.end(), size_t(in[i]) + 1, in[i + 1]);
  return out;
}

// Method 2: control byte c (signed): 0..127 copy c + 1 bytes; -127..-1 repeat
// the next byte 1 - c times; -128 does nothing. A short row is zero-filled.
inline Bytes DecodePackBits(const Bytes& in, size_t n) {
  Bytes out;
  for (size_t i = 0; i < in.size();) {
    const int c = static_cast<signed char>(in[i++]);
    if (c >= 0) {
      out.insert(out.end(), in.begin() + i, in.begin() + i + c + 1);
      i += c + 1;
    } else if (c != -128) {
      out.insert(out.end(), size_t(1 - c), in[i++]);
    }
  }
  out.resize(n, 0);
  return out;
}

// Method 3: command byte: bits 7-5 count - 1, bits 4-0 offset from the end of
// the previous replacement (31: further offset bytes follow, each 255 meaning
// another follows); then count replacement bytes. The rest is the seed row.
inline Bytes DecodeDeltaRow(const Bytes& in, const Bytes& seed) {
  Bytes out = seed;
  size_t pos = 0;
  for (size_t i = 0; i < in.size();) {
    const BYTE cmd = in[i++];
    const size_t count = (cmd >> 5) + 1;
    size_t offset = cmd & 31;
    if (offset == 31) {
      BYTE b;
      do {
        b = in[i++];
        offset += b;
      } while (b == 255);
    }
    pos += offset;
    for (size_t k = 0; k < count; ++k) out[pos++] = in[i++];
  }
  return out;
}

// Decoder written from the method-10 stream format.
inline std::vector<DWORD> DecodeMethod10(const Bytes& in, std::vector<DWORD> row) {
  const size_t w = row.size();
  const std::vector<DWORD> seed = row;
  DWORD cache = 0xFFFFFE;
  size_t x = 0, i = 0;
  auto ext = [&]() {
    size_t v = 0;
    BYTE b;
    do {
      b = in.at(i++);
      v += b;
    } while (b == 255);
    return v;
  };
  auto pixel = [&](size_t at) -> DWORD {
    const BYTE b0 = in.at(i++);
    if (b0 & 0x80) {
      const int word = b0 << 8 | in.at(i++);
      auto sx = [](int v) { return v >= 16 ? v - 32 : v; };
      const int dr = sx((word >> 10) & 31), dg = sx((word >> 5) & 31), db = 2 * sx(word & 31);
      const DWORD s = seed[at];
      return DWORD((int((s >> 16) & 0xFF) + dr) << 16 | (int((s >> 8) & 0xFF) + dg) << 8 | (int(s & 0xFF) + db));
    }
    const BYTE b1 = in.at(i++), b2 = in.at(i++);
    return (DWORD(b0) << 16 | DWORD(b1) << 8 | b2) << 1;
  };
  while (i < in.size()) {
    const BYTE cmd = in[i++];
    size_t seedCount = (cmd >> 3) & 3;
    if (seedCount == 3) seedCount += ext();
    x += seedCount;
    const int src = (cmd >> 5) & 3;
    DWORD first;
    switch (src) {
      case 0: first = pixel(x); cache = first; break;
      case 1: first = row.at(x - 1); break;
      case 2: first = seed.at(x + 1); break;
      default: first = cache; break;
    }
    if (cmd & 0x80) {
      size_t len = (cmd & 7) + 2;
      if ((cmd & 7) == 7) len += ext();
      for (size_t k = 0; k < len; ++k) row.at(x++) = first;
    } else {
      size_t len = (cmd & 7) + 1;
      row.at(x++) = first;
      for (size_t k = 1; k < len; ++k, ++x) row.at(x) = pixel(x);
      if ((cmd & 7) == 7) {
        BYTE more;
        do {
          more = in.at(i++);
          for (size_t k = 0; k < more; ++k, ++x) row.at(x) = pixel(x);
        } while (more == 255);
      }
    }
  }
  EXPECT_LE(x, w);
  return row;
}

// One PCL command of a stream: key = parameter character, group character
// (if any) and the upper-case terminator ("*bW", "*rA", "%A", "&uD"); the
// value as written; the data bytes of the commands that carry data. Bytes
// outside escape sequences become items with an empty key.
struct PclItem {
  std::string key;
  std::string value;
  Bytes data;
  long Num() const { return std::strtol(value.c_str(), nullptr, 10); }
};

// Commands whose value counts the data bytes that follow them: those of the
// stream reader, and the configure-raster-data block of the raster road.
inline bool CarriesData(const std::string& key) {
  if (key.size() != 3) return false;
  return streamtest::CarriesData(key[0], key[1], key[2]) || key == "*gW";
}

inline std::vector<PclItem> ParsePcl(const std::string& s) {
  std::vector<PclItem> items;
  size_t i = 0;
  auto text = [&](char c) {
    if (items.empty() || !items.back().key.empty()) items.push_back(PclItem{});
    items.back().data.push_back(BYTE(c));
  };
  while (i < s.size()) {
    if (s[i] != 0x1B) {
      text(s[i++]);
      continue;
    }
    ++i;
    if (i >= s.size()) break;
    const unsigned char c1 = s[i++];
    if (c1 < 0x21 || c1 > 0x2F) {  // two-character escape
      items.push_back(PclItem{std::string(1, char(c1)), "", {}});
      continue;
    }
    std::string prefix(1, char(c1));
    if (i < s.size() && s[i] >= 0x60 && s[i] <= 0x7E) prefix += s[i++];
    for (;;) {
      std::string value;
      while (i < s.size() && (std::isdigit((unsigned char)s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        value += s[i++];
      if (i >= s.size()) return items;
      const char term = s[i++];
      PclItem item{prefix + char(std::toupper((unsigned char)term)), value, {}};
      if (CarriesData(item.key)) {
        const size_t n = size_t(std::max(0L, item.Num()));
        item.data.assign(s.begin() + long(std::min(i, s.size())), s.begin() + long(std::min(i + n, s.size())));
        i += n;
      }
      items.push_back(item);
      if (term >= 0x40 && term <= 0x5E) break;  // upper case ends the sequence
      if (i < s.size() && s[i] == 0x1B) break;   // a new escape ends an open one
    }
  }
  return items;
}

using Pixel = std::array<BYTE, 3>;  // R, G, B as the printer receives them
using Row = std::vector<Pixel>;

// CVA2 rows decoded from the stream definition: a command byte (bit 7 run,
// bits 6-5 source new/west/north-east/cache, bits 4-3 seed count with 3 =
// extension follows, bits 2-0 length - 2 for runs, length - 1 for literals
// with 7 = more follows); extension values as bytes of 255 ended by a
// smaller byte; pixels as R, G, B; a literal's further counts after its
// eighth pixel and after every 255 more. The row is rebuilt in the seed row.
struct Cva2Decoder {
  explicit Cva2Decoder(size_t w) : row(w, Pixel{0xFF, 0xFF, 0xFF}) {}
  void Decode(const Bytes& in) {
    size_t i = 0, x = 0;
    auto byte = [&]() -> BYTE {
      if (i >= in.size()) throw std::runtime_error("stream cut short");
      return in[i++];
    };
    auto ext = [&]() {
      size_t v = 0;
      BYTE b;
      do v += (b = byte());
      while (b == 255);
      return v;
    };
    auto pixel = [&]() { Pixel p; p[0] = byte(), p[1] = byte(), p[2] = byte(); return p; };
    const size_t w = row.size();
    while (i < in.size() && x < w) {
      const BYTE cmd = byte();
      size_t seed = (cmd >> 3) & 3;
      if (seed == 3) seed += ext();
      x += seed;
      if (x >= w) break;
      Pixel first;
      switch ((cmd >> 5) & 3) {
        case 0: first = pixel(); break;
        case 1: first = row.at(x - 1); break;
        case 2: first = row.at(x + 1); break;
        default: first = cache; break;
      }
      if (cmd & 0x80) {
        size_t len = (cmd & 7) + 2;
        if ((cmd & 7) == 7) len += ext();
        for (size_t k = 0; k < len && x < w; ++k) row[x++] = first;
        cache = first;
      } else {
        row[x++] = first;
        cache = first;
        for (size_t k = 1; k < size_t(cmd & 7) + 1 && x < w; ++k) row[x++] = cache = pixel();
        if ((cmd & 7) == 7) {
          BYTE more;
          do {
            more = byte();
            for (size_t k = 0; k < more && x < w; ++k) row[x++] = cache = pixel();
          } while (more == 255);
        }
      }
    }
  }
  Row row;
  Pixel cache = {0xFF, 0xFF, 0xFF};
};

inline std::string Esc(const std::string& text) { return "\x1b" + text; }

}  // namespace pcltest
