/*
 * Decodes a PNG file into RGB triples in three passes. The chunk walk gathers the header fields
 * and the compressed data, zlib inflates that data in one go, and the row loop undoes the filters
 * and widens grey to RGB. The picture passed in is left untouched until the inflated size has been
 * confirmed.
 */
#include "testsupport/png_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace cvxtest {
namespace {

uint32_t Be32(const std::string& s, size_t at) {
  // The uint8_t step keeps bytes from 0x80 up from being sign-extended where char is signed.
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint32_t(uint8_t(s[at + 3]));
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a, then b, then c. For a=10, b=20, c=15 the estimate p is 15, the distances are 5,
  // 5 and 0, and c is chosen.
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool ReadPng(const std::string& path, PngPicture* out, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return *why = path + ": no PNG signature", false;
  uint32_t width = 0, height = 0;
  int depth = 0, colour = -1, interlace = 0;
  std::string data;
  // A chunk takes 12 bytes besides its data: length, type and checksum. The loop condition
  // guarantees those 12, so the subtraction below cannot wrap.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Be32(file, at);
    if (length > file.size() - at - 12) return *why = path + ": a chunk runs past the end", false;
    const std::string type = file.substr(at + 4, 4);
    if (type == "IHDR" && length >= 13) {
      width = Be32(file, at + 8);
      height = Be32(file, at + 12);
      depth = uint8_t(file[at + 16]);
      colour = uint8_t(file[at + 17]);
      interlace = uint8_t(file[at + 20]);
    } else if (type == "IDAT") {
      // The image data may be split over several chunks at arbitrary points; joined, they form one
      // zlib stream.
      data.append(file, at + 8, length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  // Palette pictures (type 3) get 0 channels and are refused below.
  const int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
  if (depth != 8 || channels == 0 || interlace != 0 || width == 0 || height == 0 || width > 20000 || height > 20000)
    return *why = path + ": not an 8-bit, non-interlaced grey or RGB picture", false;
  const size_t stride = size_t(width) * size_t(channels);
  // One filter byte precedes each row: an RGB picture 3 wide has a stride of 9 and takes 10 bytes
  // a row.
  std::vector<uint8_t> raw((stride + 1) * height);
  uLongf size = uLongf(raw.size());
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())) != Z_OK ||
      size != raw.size())
    return *why = path + ": its image data does not inflate to the picture's size", false;
  // The row above the first one counts as zeros, as the filters require.
  std::vector<uint8_t> previous(stride, 0), row(stride);
  out->width = int(width);
  out->height = int(height);
  out->px.assign(size_t(width) * height, {0, 0, 0});
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* line = &raw[y * (stride + 1) + 1];
    for (size_t i = 0; i < stride; ++i) {
      // a is the same channel of the pixel to the left, b the byte above, c the one above a; left
      // of the first pixel counts as 0.
      const int a = i >= size_t(channels) ? row[i - channels] : 0, b = previous[i],
                c = i >= size_t(channels) ? previous[i - channels] : 0;
      int v = line[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += Paeth(a, b, c); break;
        default: return *why = path + ": unknown row filter " + std::to_string(filter), false;
      }
      // The sum is kept modulo 256, as PNG filters define it: 200 + 100 gives 44.
      row[i] = uint8_t(v);
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &row[size_t(x) * channels];
      // Alpha, the second or fourth channel, is dropped.
      out->px[size_t(y) * width + x] = channels < 3 ? std::array<uint8_t, 3>{p[0], p[0], p[0]}
                                                    : std::array<uint8_t, 3>{p[0], p[1], p[2]};
    }
    previous = row;
  }
  return true;
}

}  // namespace cvxtest
