// Save As: the depth chosen for a sheet's colours and the bitmap file's
// bytes, read back with a decoder written from the BMP format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/windows.h"
#include "printpreviewer/previewer.h"
#include "testsupport/system_folder.h"

namespace {

// A 24-bit top-row-last DIB of the given pixels (BGR), rows given top first.
struct Dib {
  BITMAPINFOHEADER header{};
  std::vector<BYTE> bits;
  Dib(int width, const std::vector<std::vector<DWORD>>& rgbRowsTopFirst) {
    const int height = static_cast<int>(rgbRowsTopFirst.size());
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    bits.assign(stride * static_cast<size_t>(height), 0xEE);  // padding bytes that are not zero
    for (int r = 0; r < height; ++r)
      for (int x = 0; x < width; ++x) {
        const DWORD rgb = rgbRowsTopFirst[static_cast<size_t>(r)][static_cast<size_t>(x)];
        BYTE* p = &bits[stride * static_cast<size_t>(height - 1 - r) + static_cast<size_t>(x) * 3];
        p[0] = static_cast<BYTE>(rgb);        // blue
        p[1] = static_cast<BYTE>(rgb >> 8);   // green
        p[2] = static_cast<BYTE>(rgb >> 16);  // red
      }
  }
};

uint32_t U32(const std::vector<BYTE>& f, size_t at) {
  uint32_t v;
  memcpy(&v, &f[at], 4);
  return v;
}
uint16_t U16(const std::vector<BYTE>& f, size_t at) { return static_cast<uint16_t>(f[at] | f[at + 1] << 8); }

// The pixels of a written file as 0xRRGGBB, rows top first.
std::vector<std::vector<DWORD>> Decode(const std::vector<BYTE>& f) {
  const int width = static_cast<int>(U32(f, 18)), height = static_cast<int>(U32(f, 22));
  const int depth = U16(f, 28);
  const size_t off = U32(f, 10);
  const size_t stride = ((static_cast<size_t>(width) * depth + 31) / 32) * 4;
  auto paletteAt = [&](int i) {
    const BYTE* q = &f[54 + static_cast<size_t>(i) * 4];
    return DWORD(q[2]) << 16 | DWORD(q[1]) << 8 | q[0];
  };
  std::vector<std::vector<DWORD>> rows(static_cast<size_t>(height), std::vector<DWORD>(static_cast<size_t>(width)));
  for (int r = 0; r < height; ++r) {
    const BYTE* row = &f[off + stride * static_cast<size_t>(height - 1 - r)];
    for (int x = 0; x < width; ++x) {
      DWORD v = 0;
      if (depth == 24) v = DWORD(row[x * 3 + 2]) << 16 | DWORD(row[x * 3 + 1]) << 8 | row[x * 3];
      else if (depth == 8) v = paletteAt(row[x]);
      else if (depth == 4) v = paletteAt(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
      else v = paletteAt((row[x / 8] >> (7 - x % 8)) & 1);
      rows[static_cast<size_t>(r)][static_cast<size_t>(x)] = v;
    }
  }
  return rows;
}

class SaveBitmapTest : public cvxtest::SystemFolderTest {
 protected:
  std::vector<BYTE> Write(const Dib& dib) {
    const std::u16string path = u"C:\\sheet.bmp";
    EXPECT_EQ(cvx::preview::DWWriteBitmapFile(path.c_str(), dib.header, dib.bits.data()), 0u);
    native_ = cvx::base::NativePath(path);
    std::ifstream in(native_, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string native_;
};

// `extra` colours besides black and white, each used once, in a row of
// width extra + 2.
std::vector<std::vector<DWORD>> Colours(int extra) {
  std::vector<DWORD> row = {0x000000, 0xFFFFFF};
  for (int i = 0; i < extra; ++i) row.push_back(0x102030u + static_cast<DWORD>(i));
  return {row, row};
}

TEST_F(SaveBitmapTest, TheSmallestDepthThatHoldsTheColoursIsWritten) {
  struct Case {
    int extra;
    int depth;
    uint32_t offBits;
  };
  const std::vector<Case> cases = {{0, 1, 62}, {14, 4, 118}, {15, 8, 1078}, {254, 8, 1078}, {255, 24, 54}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.extra) + " further colours");
    const auto pixels = Colours(c.extra);
    const Dib dib(static_cast<int>(pixels[0].size()), pixels);
    const auto f = Write(dib);
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(U32(f, 2), f.size()) << "bfSize is the file's length";
    EXPECT_EQ(U32(f, 6), 0u);
    EXPECT_EQ(U32(f, 10), c.offBits);
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(U16(f, 26), 1);
    EXPECT_EQ(U16(f, 28), c.depth);
    EXPECT_EQ(U32(f, 30), 0u) << "BI_RGB";
    EXPECT_EQ(U32(f, 34), 0u);
    EXPECT_EQ(U32(f, 46), 0u);
    if (c.depth <= 8) {
      // Black and white come first, then the colours in the order met.
      EXPECT_EQ(U32(f, 54), 0x00000000u);
      EXPECT_EQ(U32(f, 58), 0x00FFFFFFu);
      if (c.extra) {
        EXPECT_EQ(U32(f, 62), 0x00102030u) << "{blue, green, red, 0} of 0x102030";
      }
    }
    EXPECT_EQ(Decode(f), pixels);
  }
}

TEST_F(SaveBitmapTest, RowsOfOnePixelKeepTheirPadding) {
  const std::vector<std::vector<DWORD>> pixels = {{0xFFFFFF}, {0x000000}, {0xFFFFFF}};
  const auto f = Write(Dib(1, pixels));
  EXPECT_EQ(U16(f, 28), 1);
  EXPECT_EQ(f.size(), 62u + 3 * 4) << "each 1-bit row is 4 bytes";
  EXPECT_EQ(Decode(f), pixels);
  // A colour among them: the 24-bit source rows of width 1 carry 1 padding
  // byte each, which must not be taken for a pixel.
  const std::vector<std::vector<DWORD>> coloured = {{0x336699}, {0x000000}, {0x336699}};
  EXPECT_EQ(Decode(Write(Dib(1, coloured))), coloured);
}

TEST_F(SaveBitmapTest, AStandardReaderOpensTheFile) {
  // Pillow reads the file and prints its pixels as (r, g, b) row by row.
  const char* python = "/usr/bin/python3";
  if (system((std::string(python) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "Pillow is not installed (scripts/setup.sh installs python3-pil)";
  const std::vector<std::vector<DWORD>> pixels = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}};
  Write(Dib(3, pixels));
  const std::string out = native_ + ".txt";
  const std::string script = "from PIL import Image; im = Image.open('" + native_ +
                             "'); print(im.format, im.size); print(list(im.convert('RGB').getdata()))";
  ASSERT_EQ(system((std::string(python) + " -c \"" + script + "\" > '" + out + "'").c_str()), 0);
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "BMP (3, 2)\n"
            "[(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (128, 128, 128)]\n");
}

TEST_F(SaveBitmapTest, AFileThatCannotBeCreatedGivesTheSystemsError) {
  const Dib dib(1, {{0}});
  EXPECT_EQ(cvx::preview::DWWriteBitmapFile(u"C:\\no such folder\\sheet.bmp", dib.header, dib.bits.data()),
            static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
