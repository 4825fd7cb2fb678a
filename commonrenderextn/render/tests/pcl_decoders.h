// Decoders for the tests, written from the public definitions of the PCL
// formats (never from our encoders): the row compression methods and a
// reader that splits a PCL stream into its commands and their data.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <stdexcept>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <map>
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

// The ink of a raster job (the PCL that follows the PJL header's ENTER
// LANGUAGE, its rows in CVA2): the pixels that are not paper white, and
// those of them whose red, green and blue differ (printed in colour, not in
// a gray).
struct RasterInk {
  size_t inked = 0;
  size_t coloured = 0;
};
inline RasterInk RasterInkOf(const std::string& stream) {
  RasterInk ink;
  const size_t lang = stream.find("@PJL ENTER LANGUAGE");
  if (lang == std::string::npos) return ink;
  long width = 0;
  std::vector<Cva2Decoder> side;  // the side being read (none before its raster starts)
  for (const PclItem& it : ParsePcl(stream.substr(stream.find('\n', lang) + 1))) {
    if (it.key == "*rS") width = it.Num();
    if (it.key == "*rA" && width > 0) side.assign(1, Cva2Decoder(size_t(width)));
    if (it.key != "*bW" || side.empty()) continue;
    side[0].Decode(it.data);
    for (const Pixel& p : side[0].row) {
      if (p == Pixel{0xFF, 0xFF, 0xFF}) continue;
      ++ink.inked;
      if (p[0] != p[1] || p[1] != p[2]) ++ink.coloured;
    }
  }
  return ink;
}

// The sheet sides of a raster job, each side's rows rebuilt in full (its
// width from the raster's width command, a side from each raster start).
struct RasterSide {
  long width = 0;
  std::vector<Row> rows;
  bool Inked(long x, long y) const {
    const Pixel& p = rows[size_t(y)][size_t(x)];
    return p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF;
  }
};
inline std::vector<RasterSide> RasterSidesOf(const std::string& stream) {
  std::vector<RasterSide> sides;
  size_t lang = stream.find("@PJL ENTER LANGUAGE");
  if (lang == std::string::npos) return sides;
  size_t start = stream.find('\n', lang) + 1;
  while (start < stream.size() && stream[start] == '\0') ++start;
  long width = 0;
  std::unique_ptr<Cva2Decoder> decoder;
  for (const PclItem& it : ParsePcl(stream.substr(start))) {
    if (it.key == "*rS") width = it.Num();
    if (it.key == "*rA" && width > 0) {
      sides.push_back({width, {}});
      decoder = std::make_unique<Cva2Decoder>(size_t(width));
    }
    if (it.key == "*bW" && decoder) {
      decoder->Decode(it.data);
      sides.back().rows.push_back(decoder->row);
    }
  }
  return sides;
}

// A sheet side against a plain one of the same size: the plain side's inked
// pixels, how many of them the other side has inked at the place swapped
// left and right, and how many at the same place.
struct MirrorCount {
  size_t ink = 0, swapped = 0, inPlace = 0;
};
inline MirrorCount CountMirrored(const RasterSide& plain, const RasterSide& other) {
  MirrorCount n;
  if (plain.width != other.width || plain.rows.size() != other.rows.size()) return n;
  for (long y = 0; y < long(plain.rows.size()); ++y)
    for (long x = 0; x < plain.width; ++x) {
      if (!plain.Inked(x, y)) continue;
      ++n.ink;
      n.swapped += other.Inked(plain.width - 1 - x, y);
      n.inPlace += other.Inked(x, y);
    }
  return n;
}
// Checks that `mirrored` is the inked `plain` side swapped left and right.
inline void ExpectMirroredSheet(const RasterSide& plain, const RasterSide& mirrored) {
  ASSERT_EQ(plain.width, mirrored.width);
  ASSERT_EQ(plain.rows.size(), mirrored.rows.size());
  const MirrorCount n = CountMirrored(plain, mirrored);
  ASSERT_GT(n.ink, 10000u) << "the page has ink";
  EXPECT_GT(n.swapped, n.ink * 99 / 100) << "the ink lies where the plain sheet has it, left and right swapped";
  EXPECT_LT(n.inPlace, n.ink * 3 / 4) << "the sheet is not the plain one";
}

// The ink of a one-sided raster stream: its inked pixels and their centre.
struct PageInk {
  double n = 0, x = 0, y = 0;
  long width = 0, height = 0;
};

inline PageInk InkOf(const std::string& stream) {
  PageInk k;
  const std::vector<RasterSide> sides = RasterSidesOf(stream);
  EXPECT_EQ(sides.size(), 1u);
  if (sides.empty()) return k;
  const RasterSide& side = sides[0];
  k.width = side.width;
  k.height = (long)side.rows.size();
  for (long y = 0; y < k.height; ++y)
    for (long x = 0; x < k.width; ++x)
      if (side.Inked(x, y)) {
        k.n += 1;
        k.x += (double)x;
        k.y += (double)y;
      }
  if (k.n > 0) {
    k.x /= k.n;
    k.y /= k.n;
  }
  return k;
}

// The page's ink turned about the middle of the printed area (the turn is
// 179.9 degrees, so a pixel may stray a few rows or columns).
inline void ExpectTurned(const PageInk& turned, const PageInk& plain) {
  EXPECT_EQ(turned.width, plain.width);
  EXPECT_EQ(turned.height, plain.height);
  EXPECT_NEAR(turned.n, plain.n, plain.n * 0.05);
  EXPECT_NEAR(turned.x, plain.width - 1 - plain.x, 8.0);
  EXPECT_NEAR(turned.y, plain.height - 1 - plain.y, 8.0);
}

inline void ExpectUnturned(const PageInk& again, const PageInk& plain) {
  EXPECT_EQ(again.n, plain.n);
  EXPECT_NEAR(again.x, plain.x, 0.01);
  EXPECT_NEAR(again.y, plain.y, 0.01);
}

// ---- commands as the stream reader gives them, and downloaded bitmap fonts

// A PCL escape token of streamtest::Decode ("ESC*c65E", "ESC(3X",
// "ESC(s18W[04 00 ...]"): the parameterised character with the group
// character when there is one, each value field (as written, its value and
// upper-case letter) and the data bytes.
struct EscapeToken {
  struct Field {
    std::string text;
    double value = 0;
    char letter = 0;
  };
  std::string prefix;  // "*c", "(s", "("
  std::vector<Field> fields;
  Bytes data;
};

inline EscapeToken ParseEscapeToken(const std::string& token) {
  EscapeToken e;
  if (token.rfind("ESC", 0) != 0 || token.size() < 5) return e;
  const size_t open = token.find('[');
  const std::string text = token.substr(3, open == std::string::npos ? std::string::npos : open - 3);
  size_t i = 1;
  e.prefix = text.substr(0, 1);
  if (text.size() > 1 && text[1] >= 0x60 && text[1] <= 0x7E) e.prefix += text[i++];
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && (std::isdigit((unsigned char)text[j]) || text[j] == '+' || text[j] == '-' || text[j] == '.'))
      ++j;
    if (j >= text.size()) break;
    const std::string number = text.substr(i, j - i);
    e.fields.push_back({number, std::strtod(number.c_str(), nullptr), char(std::toupper((unsigned char)text[j]))});
    i = j + 1;
  }
  if (open != std::string::npos)
    for (size_t k = open + 1; k + 1 < token.size(); k += 3) e.data.push_back(BYTE(std::stoi(token.substr(k, 2), nullptr, 16)));
  return e;
}

// A downloaded character: its bitmap rows, top first, one bit a dot (1 =
// ink), and where it sits relative to the cursor (the reference point).
struct SoftGlyph {
  int left = 0, top = 0;  // reference point to the bitmap's left edge and top row (up is positive)
  int width = 0, height = 0, deltaX = 0;
  std::vector<Bytes> rows;
  bool complete = false;
  bool Ink(int x, int y) const { return (rows[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1; }
};

struct SoftFont {
  int xRes = 300, yRes = 300;  // dots per inch of the glyph bitmaps
  std::map<int, SoftGlyph> glyphs;
};

// Bitmap soft fonts as a printer keeps them, read from the public definition
// of PCL font and character download:
// - ESC*c#D sets the font ID that the next header and characters are for;
//   ESC)s#W carries a font header (descriptor size, big-endian, in bytes 0-1,
//   format in byte 2; format 20 gives the X and Y resolution in bytes 64-67,
//   format 0 is 300 dpi); a header replaces the font and all its characters;
// - ESC*c#E sets the character code; ESC(s#W carries its data: format 4,
//   a continuation byte (0 = first block), then for a first block the
//   descriptor size, class (1 = raw rows, 2 = compressed rows),
//   orientation, a reserved byte, left offset, top offset, width, height
//   and delta X (16-bit big-endian, offsets and delta X signed) and the
//   rows from byte 2 + descriptor size; a continuation block has rows from
//   byte 2. Class 1 rows are (width + 7) / 8 bytes; a class 2 row is a
//   repeat count (the row is used count + 1 times) and alternating run
//   lengths of white and black dots that add up to the width;
// - ESC(#X selects a soft font by ID; bytes outside escapes, and the data of
//   ESC&p#X, print characters of the selected font.
class SoftFontReader {
 public:
  struct Printed {
    int font = -1, code = 0;
    const SoftFont* pFont = nullptr;
    const SoftGlyph* pGlyph = nullptr;  // null when the font lacks the character
  };

  // Takes one token; returns the characters it prints. Faults (a character
  // without its font, a print of a character never downloaded) go to errors.
  std::vector<Printed> Feed(const std::string& token) {
    ++index_;
    std::vector<Printed> out;
    if (token.rfind("TXT[", 0) == 0) {
      for (size_t k = 4; k + 1 < token.size(); k += 3) {
        const int b = std::stoi(token.substr(k, 2), nullptr, 16);
        if (b < 32) Error("control code " + std::to_string(b) + " among the printed characters");
        else Print(b, &out);
      }
      return out;
    }
    if (token.rfind("ESC", 0) != 0) return out;
    const EscapeToken e = ParseEscapeToken(token);
    for (const EscapeToken::Field& f : e.fields) {
      const int v = int(f.value);
      if (e.prefix == "*c" && f.letter == 'D') fontId_ = v;
      else if (e.prefix == "*c" && f.letter == 'E') code_ = v, pending_ = nullptr;
      else if (e.prefix == "(" && f.letter == 'X') selected_ = v;
      else if (e.prefix == ")s" && f.letter == 'W') Header(e.data);
      else if (e.prefix == "(s" && f.letter == 'W') Character(e.data);
      else if (e.prefix == "&p" && f.letter == 'X')
        for (BYTE b : e.data) Print(b, &out);
    }
    return out;
  }

  std::map<int, SoftFont> fonts;
  std::vector<std::string> errors;
  size_t headers = 0, characters = 0, prints = 0;

 private:
  void Error(const std::string& what) { errors.push_back("command " + std::to_string(index_) + ": " + what); }
  static int U16(const Bytes& d, size_t at) { return d[at] << 8 | d[at + 1]; }
  static int S16(const Bytes& d, size_t at) { return int(int16_t(uint16_t(U16(d, at)))); }

  void Header(const Bytes& d) {
    if (d.size() < 3) return Error("font header too short");
    const int size = U16(d, 0), format = d[2];
    SoftFont f;
    if (format == 20) {
      if (size < 68 || d.size() < 68) return Error("resolution-specified header too short");
      f.xRes = U16(d, 64), f.yRes = U16(d, 66);
    } else if (format != 0) {
      return Error("font header format " + std::to_string(format));
    }
    fonts[fontId_] = f;
    pending_ = nullptr;
    ++headers;
  }

  void Character(const Bytes& d) {
    const auto font = fonts.find(fontId_);
    if (font == fonts.end()) return Error("character " + std::to_string(code_) + " for font " + std::to_string(fontId_) + " without a header");
    if (d.size() < 2 || d[0] != 4) return Error("character data not in format 4");
    size_t at = 2;
    if (d[1] == 0) {
      if (d.size() < 16 || d[2] < 14) return Error("character descriptor too short");
      SoftGlyph g;
      cls_ = d[3];
      if (cls_ != 1 && cls_ != 2) return Error("character class " + std::to_string(cls_));
      g.left = S16(d, 6), g.top = S16(d, 8), g.width = U16(d, 10), g.height = U16(d, 12), g.deltaX = S16(d, 14);
      if (g.width <= 0 || g.height <= 0) return Error("empty character");
      font->second.glyphs[code_] = g;
      pending_ = &font->second.glyphs[code_];
      raw_.clear();
      at = 2 + d[2];
      ++characters;
    } else if (pending_ == nullptr) {
      return Error("continuation block without its first block");
    }
    raw_.insert(raw_.end(), d.begin() + long(std::min(at, d.size())), d.end());
    Rows();
  }

  // The rows received so far of the character in progress.
  void Rows() {
    SoftGlyph& g = *pending_;
    const size_t cb = size_t(g.width + 7) / 8;
    g.rows.clear();
    if (cls_ == 1) {
      for (size_t at = 0; at + cb <= raw_.size() && g.rows.size() < size_t(g.height); at += cb)
        g.rows.emplace_back(raw_.begin() + long(at), raw_.begin() + long(at + cb));
    } else {
      for (size_t at = 0; at < raw_.size() && g.rows.size() < size_t(g.height);) {
        const int repeat = raw_[at++];
        Bytes row(cb, 0);
        int x = 0;
        bool black = false;
        while (x < g.width && at < raw_.size()) {
          const int run = raw_[at++];
          if (black)
            for (int k = x; k < x + run && k < g.width; ++k) row[size_t(k / 8)] |= BYTE(0x80 >> (k % 8));
          x += run;
          black = !black;
        }
        if (x < g.width) break;  // the row continues in the next block
        if (x > g.width) Error("compressed row longer than the character");
        for (int k = 0; k <= repeat && g.rows.size() < size_t(g.height); ++k) g.rows.push_back(row);
      }
    }
    g.complete = g.rows.size() == size_t(g.height);
  }

  void Print(int code, std::vector<Printed>* out) {
    ++prints;
    Printed p{selected_, code, nullptr, nullptr};
    const auto font = fonts.find(selected_);
    if (font == fonts.end()) {
      Error("character " + std::to_string(code) + " printed in font " + std::to_string(selected_) + ", which has no header");
    } else {
      p.pFont = &font->second;
      const auto g = font->second.glyphs.find(code);
      if (g == font->second.glyphs.end() || !g->second.complete)
        Error("character " + std::to_string(code) + " printed in font " + std::to_string(selected_) + " without its glyph");
      else
        p.pGlyph = &g->second;
    }
    out->push_back(p);
  }

  size_t index_ = 0;
  int fontId_ = 0, code_ = 0, selected_ = -1, cls_ = 1;
  SoftGlyph* pending_ = nullptr;
  Bytes raw_;
};

inline std::string Esc(const std::string& text) { return "\x1b" + text; }
// Bytes written as numbers.
inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

}  // namespace pcltest
