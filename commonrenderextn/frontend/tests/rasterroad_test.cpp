// A page printed on the sample printer's PCL3 raster road through the render
// core: the core draws the page band by band, the bitmap renderer replays
// each band into the raster renderer, and the job carries one raster block
// of CVA2 rows per page. The rows, decoded with a decoder written from the
// stream definition, are the page as the platform draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "commonrenderextn/frontend/tests/renderjob.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "platform/base/paths.h"
#include "platform/ddi/rendercore.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"

namespace {

using namespace pcltest;

// The page of the test: an image of blocks of saturated colours, far
// enough apart that no lossy merge may join them, blitted at a known place.
constexpr int kImageX = 120, kImageY = 1000, kImageW = 640, kImageH = 300;
const Pixel kPalette[6] = {{0xFF, 0, 0}, {0, 0, 0xFF}, {0, 0xA0, 0}, {0, 0, 0}, {0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF}};

constexpr int kBlock = 40;
Pixel ImagePixel(int x, int y) { return kPalette[(x / kBlock + y / kBlock * 4) % 6]; }
// Distance of a page position from the nearest block or image edge (the
// platform may place a blit's edges a pixel off when it plays the page).
int EdgeDistance(int x, int y) {
  auto d = [](int v, int origin, int size) {
    const int i = v - origin;
    if (i < 0) return -i;
    if (i >= size) return i - size + 1;
    return std::min(i % kBlock, kBlock - 1 - i % kBlock);
  };
  const int inX = x >= kImageX && x < kImageX + kImageW, inY = y >= kImageY && y < kImageY + kImageH;
  if (inX && inY) return std::min(d(x, kImageX, kImageW), d(y, kImageY, kImageH));
  return std::max(inX ? 0 : d(x, kImageX, kImageW), inY ? 0 : d(y, kImageY, kImageH));
}

void DrawPage(HDC dc) {
  std::vector<BYTE> bits(size_t(kImageW) * 3 * kImageH);  // top-down rows, blue, green, red
  for (int y = 0; y < kImageH; ++y)
    for (int x = 0; x < kImageW; ++x) {
      const Pixel p = ImagePixel(x, y);
      BYTE* o = &bits[(size_t(y) * kImageW + size_t(x)) * 3];
      o[0] = p[2], o[1] = p[1], o[2] = p[0];
    }
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kImageW, -kImageH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBitsToDevice(dc, kImageX, kImageY, kImageW, kImageH, 0, 0, 0, kImageH, bits.data(), &bi, DIB_RGB_COLORS);
}

// The page printed on the raster road of the sample printer, installed
// into a system folder of `folder`, with the core's options `options` added
// to the road's own (and the public colour field `colour`, when not 0): the
// printer stream, and the DC's page size.
void PrintRasterPage(const std::string& folder, const std::string& options, SHORT colour, std::string* stream,
                     int* cx, int* cy) {
  const std::u16string port = u"C:\\Out\\raster.prn";
  ASSERT_EQ(cvtest::InstallRenderPrinter(folder, port), "");
  std::u16string name = u"CVX Office";
  std::vector<uint8_t> dm = cvtest::DevmodeWithOptions(
      name, "CVRenderExtension=RENDER_PCL3\nCVSendJobAsBitmap=VelvetMode24bpp\nCVCompressionMethod=COMPRESSION_CVA2" +
                options);
  ASSERT_FALSE(dm.empty());
  if (colour != 0) reinterpret_cast<DEVMODEW*>(dm.data())->dmColor = colour;

  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  *cx = GetDeviceCaps(dc, HORZRES), *cy = GetDeviceCaps(dc, VERTRES);
  DOCINFOW di{sizeof(DOCINFOW), u"Raster", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  DrawPage(dc);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  std::vector<uint8_t> jobDm = dm;
  ASSERT_EQ(cvtest::DespoolFirstPage(name, job, di.lpszDocName, reinterpret_cast<DEVMODEW*>(jobDm.data())), "");
  *stream = cvtest::ReadPortOutput(port);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
}

}  // namespace

TEST(RasterRoad, PagePrintedThroughTheRenderCoreDecodesToThePageAsDrawn) {
  std::string stream;
  int cx = 0, cy = 0;
  PrintRasterPage("rasterroad", "", 0, &stream, &cx, &cy);
  ASSERT_FALSE(stream.empty());

  // The universal exit that starts the PJL header comes first; the job's
  // padding opens the page data behind the header.
  EXPECT_EQ(stream.substr(0, 9), "\x1B%-12345X");
  const std::optional<std::string> body = cvxtest::LanguageBody(stream);
  ASSERT_TRUE(body) << "no language entry and job end";
  ASSERT_GE(body->size(), 32768u);
  EXPECT_EQ(body->substr(0, 32768), std::string(32768, '\0'));
  EXPECT_EQ(body->compare(32768, 3, "\x1B&u"), 0) << "the page's unit of measure follows the padding";
  const std::vector<PclItem> items = ParsePcl(*body);
  long width = 0, res = 0;
  size_t blocks = 0, formFeeds = 0;
  std::vector<Row> rows;
  std::unique_ptr<Cva2Decoder> dec;
  for (const PclItem& it : items) {
    if (it.key == "*rS") width = it.Num();
    if (it.key == "*gW") {
      ASSERT_EQ(it.data.size(), 12u);
      res = it.data[4] << 8 | it.data[5];
    }
    if (it.key == "*rA") {
      ++blocks;
      dec = std::make_unique<Cva2Decoder>(size_t(width));
    }
    if (it.key == "*bW" && dec) {
      dec->Decode(it.data);
      rows.push_back(dec->row);
    }
    if (it.key.empty()) formFeeds += size_t(std::count(it.data.begin(), it.data.end(), 0x0C));
  }
  EXPECT_EQ(blocks, 1u);
  EXPECT_EQ(formFeeds, 1u);
  ASSERT_GT(width, 0);
  ASSERT_GT(res, 0);
  // The raster is at the DC's resolution: every row is the page as drawn,
  // the image where it was put and white around it (pixels next to an edge
  // aside).
  ASSERT_EQ(width, cx);
  ASSERT_GE(rows.size(), size_t(cy));
  const Pixel white = {0xFF, 0xFF, 0xFF};
  size_t differing = 0, checked = 0;
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      if (EdgeDistance(x, y) < 3) continue;
      const bool inside = x >= kImageX && x < kImageX + kImageW && y >= kImageY && y < kImageY + kImageH;
      const Pixel want = inside ? ImagePixel(x - kImageX, y - kImageY) : white;
      ++checked;
      if (rows[size_t(y)][size_t(x)] != want && differing++ == 0) ADD_FAILURE() << "first difference at " << x << "," << y;
    }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(checked, size_t(cx) * size_t(cy) * 9 / 10);
  // Red stays red and blue stays blue.
  EXPECT_EQ(rows[kImageY + 5][kImageX + 5], kPalette[0]);
  EXPECT_EQ(rows[kImageY + 5][kImageX + kBlock + 5], kPalette[1]);
}

// Settings whose colour mode is monochrome (as the raster printer's draft
// quality group sets it, the public colour field with it), though their
// grey word was left at colour: the
// job header announces grayscale and the raster is in greys, as announced.
TEST(RasterRoad, AMonochromeColourModePrintsTheRasterInGrey) {
  std::string stream;
  int cx = 0, cy = 0;
  PrintRasterPage("rastermono", "\nColorMode=Mono", DMCOLOR_MONOCHROME, &stream, &cx, &cy);
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "GRAYSCALE");
  const RasterInk ink = RasterInkOf(stream);
  EXPECT_GT(ink.inked, 0u);
  EXPECT_EQ(ink.coloured, 0u);
}

// The raster model names its own page-description language: the job
// settings the render plug-in answers the print processor (escape 3880)
// carry PDL type 4 (PCL3) at offset 0, not the vector model's 5.
TEST(RasterRoad, RasterModelAnswersItsOwnLanguage) {
  ASSERT_EQ(cvtest::InstallRasterPrinter("rasterpdl", u"C:\\Out\\rasterpdl.prn"), "");
  cvx::ddi::InstallRenderCore();
  HDC dc = CreateDCW(nullptr, cvtest::kRasterPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  std::vector<char> out(4460, 0);
  EXPECT_EQ(ExtEscape(dc, 3880, 0, nullptr, int(out.size()), out.data()), 1);
  int32_t pdl = -1;
  memcpy(&pdl, out.data(), 4);
  EXPECT_EQ(pdl, 4);
  DeleteDC(dc);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
}
