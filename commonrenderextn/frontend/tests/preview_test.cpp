// Preview page files: their names, the object-mode page surface written as
// a bottom-up BMP, bitmap-mode bands appended to one top-down BMP, grey
// pages, page numbers per document and failed writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/preview.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

using namespace fetest;

namespace {

// A reader of BMP files as the format defines them: a 14-byte file header
// ("BM", file size, two reserved words, pixel offset) and a 40-byte
// information header, little-endian; rows padded to whole DWORDs, bottom row
// first unless the height is negative.
struct BmpFile {
  std::string bytes;
  bool ok = false;
  uint32_t U(size_t at, int n) const {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | (uint8_t)bytes[at + i];
    return v;
  }
  explicit BmpFile(const std::string& path) {
    bytes = cvxtest::ReadAll(path);
    ok = bytes.size() >= 54 && bytes[0] == 'B' && bytes[1] == 'M';
  }
  uint32_t FileSize() const { return U(2, 4); }
  uint32_t Offset() const { return U(10, 4); }
  uint32_t InfoSize() const { return U(14, 4); }
  int32_t Width() const { return (int32_t)U(18, 4); }
  int32_t Height() const { return (int32_t)U(22, 4); }
  uint32_t Planes() const { return U(26, 2); }
  uint32_t BitCount() const { return U(28, 2); }
  uint32_t Compression() const { return U(30, 4); }
  uint32_t ImageSize() const { return U(34, 4); }
  // Blue, green, red of the pixel at x, counting rows from the top.
  std::string Pixel(int x, int yFromTop) const {
    int rows = std::abs(Height());
    size_t stride = ((size_t)Width() * BitCount() + 31) / 32 * 4;
    int fileRow = Height() < 0 ? yFromTop : rows - 1 - yFromTop;
    size_t at = Offset() + (size_t)fileRow * stride + (size_t)x * 3;
    return at + 3 <= bytes.size() ? bytes.substr(at, 3) : std::string();
  }
};

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

class PreviewTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    cvxtest::SystemFolderTest::SetUp();
    SetEnvironmentVariableW(u"TMP", u"C:\\Temp");
  }
  void TearDown() override {
    for (HDEV h : devices_) cvx::testing::FreeEngineDevice(h);
    SetEnvironmentVariableW(u"TMP", nullptr);
    cvxtest::SystemFolderTest::TearDown();
  }
  std::string PageFile(const char* name) const {
    return cvx::base::NativePath(std::u16string(u"C:\\Temp\\") + std::u16string(name, name + strlen(name)));
  }
  bool Exists(const char* name) const { return std::filesystem::exists(PageFile(name)); }
  // The device's surfaces carry red in the first byte of a pixel.
  HDEV Device(FakeDevice& dev) {
    HDEV h = cvx::testing::MakeEngineDevice(reinterpret_cast<DHPDEV>(&dev.devobj), PAL_RGB);
    devices_.push_back(h);
    dev.surface.hdev = h;
    return h;
  }
  static HDEV Associate(FakeDevice& dev, void* self) { return static_cast<PreviewTest*>(self)->Device(dev); }
  std::vector<HDEV> devices_;
};

struct PreviewHooks : HookTable {
  using HookTable::HookTable;
  BOOL StartDoc(SURFOBJ* pso, DWORD job) {
    WCHAR doc[] = u"preview";
    return reinterpret_cast<PFN_DrvStartDoc>(fn[INDEX_DrvStartDoc])(pso, doc, job);
  }
  BOOL StartPage(SURFOBJ* pso) { return reinterpret_cast<PFN_DrvStartPage>(fn[INDEX_DrvStartPage])(pso); }
  BOOL SendPage(SURFOBJ* pso) { return reinterpret_cast<PFN_DrvSendPage>(fn[INDEX_DrvSendPage])(pso); }
  BOOL EndDoc(SURFOBJ* pso) { return reinterpret_cast<PFN_DrvEndDoc>(fn[INDEX_DrvEndDoc])(pso, 0); }
  BOOL StartBanding(SURFOBJ* pso, POINTL* pt) {
    return reinterpret_cast<PFN_DrvStartBanding>(fn[INDEX_DrvStartBanding])(pso, pt);
  }
  BOOL NextBand(SURFOBJ* pso, POINTL* pt) { return reinterpret_cast<PFN_DrvNextBand>(fn[INDEX_DrvNextBand])(pso, pt); }
};

// A 24-bit engine bitmap of one colour (red, green, blue in pixel order).
struct Swatch {
  Swatch(HDEV hdev, LONG w, LONG h, BYTE r, BYTE g, BYTE b) {
    hsurf = (HSURF)EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    EngAssociateSurface(hsurf, hdev, 0);
    pso = EngLockSurface(hsurf);
    for (LONG y = 0; y < h; ++y) {
      BYTE* row = static_cast<BYTE*>(pso->pvScan0) + (ptrdiff_t)y * pso->lDelta;
      for (LONG x = 0; x < w; ++x) {
        row[3 * x] = r;
        row[3 * x + 1] = g;
        row[3 * x + 2] = b;
      }
    }
  }
  ~Swatch() {
    EngUnlockSurface(pso);
    EngDeleteSurface(hsurf);
  }
  HSURF hsurf = nullptr;
  SURFOBJ* pso = nullptr;
};

}  // namespace

TEST(PreviewNames, JobAndPageNumbers) {
  struct Case {
    DWORD job, page;
    const char16_t* name;
  } cases[] = {{7, 1, u"[j0007]-[p01].bmp"}, {12345, 123, u"[j12345]-[p123].bmp"}, {0, 0, u"[j0000]-[p00].bmp"}};
  for (const Case& c : cases) {
    WCHAR sz[50];
    ASSERT_TRUE(BFormatPreviewFileName(c.job, c.page, sz, 50));
    EXPECT_EQ(std::u16string(sz), c.name);
  }
  WCHAR small[17];
  EXPECT_FALSE(BFormatPreviewFileName(7, 1, small, 17));  // no room for the NUL
}

// Object mode: a 100 x 50 page with a red pixel in the top row, third column.
TEST_F(PreviewTest, ObjectModePageFileByteForByte) {
  Plugin plugin;
  FakeDevice dev;
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  HDEV hdev = Device(dev);
  RENDERSTATE* st = static_cast<COemPdev*>(dev.devobj.pdevOEM)->PState();
  st->iPreviewResolution = st->iCaptureResX;  // one page pixel per device pixel
  st->dwJobId = 7;
  dev.surface.sizlBitmap = SIZEL{100, 50};
  Swatch red(hdev, 1, 1, 0xFF, 0, 0);

  // file header, information header, the four fill bytes
  const std::string head = std::string("\x42\x4D\xD2\x3A\x00\x00\x00\x00\x00\x00\x3A\x00\x00\x00", 14) +
                           std::string("\x28\x00\x00\x00\x64\x00\x00\x00\x32\x00\x00\x00\x01\x00\x18\x00", 16) +
                           std::string("\x00\x00\x00\x00\x98\x3A\x00\x00", 8) + std::string(16, '\0') +
                           std::string("\xFF\xFF\xFF\x00", 4);
  struct Case {
    BOOL grey;
    const char* file;
    std::string pixel;
  } cases[] = {{FALSE, "[j0007]-[p01].bmp", std::string("\x00\x00\xFF", 3)},
               {TRUE, "[j0007]-[p02].bmp", std::string("\x4D\x4D\x4D", 3)}};
  CPreviewCapture capture;
  ASSERT_TRUE(capture.BStartDoc(&dev.surface, st, u"preview", 7));
  for (const Case& c : cases) {
    ASSERT_TRUE(capture.BStartPage(&dev.surface, st));
    RECTL to{2, 0, 3, 1};
    POINTL from{0, 0};
    ASSERT_TRUE(capture.VEngBitBlt(&dev.surface, red.pso, nullptr, nullptr, nullptr, &to, &from, nullptr, nullptr,
                                   nullptr, 0xCCCC));
    ASSERT_TRUE(capture.BSendPage(&dev.surface, st, c.grey));
    EXPECT_EQ(capture.PPageSurface(), nullptr);
    // 50 rows of 300 bytes, bottom row first: the red pixel is in the last row
    std::string expected = head + std::string(15000, '\xFF');
    expected.replace(58 + 49 * 300 + 6, 3, c.pixel);
    std::string file = cvxtest::ReadAll(PageFile(c.file));
    ASSERT_EQ(file.size(), 15058u) << c.file;
    EXPECT_EQ(Hex(file.substr(0, 58)), Hex(head));
    EXPECT_TRUE(file == expected) << c.file;
    BmpFile bmp(PageFile(c.file));
    EXPECT_EQ(Hex(bmp.Pixel(2, 0)), Hex(c.pixel));
    EXPECT_EQ(Hex(bmp.Pixel(3, 0)), "FF FF FF");
  }
  EXPECT_TRUE(capture.BEndDoc());
  plugin.Disable(dev);
}

// The page surface must exist and fit the preview's pixel budget.
TEST_F(PreviewTest, ObjectModePageOutsideTheBudgetIsRefused) {
  Plugin plugin;
  FakeDevice dev;
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  Device(dev);
  RENDERSTATE* st = static_cast<COemPdev*>(dev.devobj.pdevOEM)->PState();
  struct Case {
    LONG captureRes, previewRes, maxMPixels;
    SIZEL surface;
    BOOL ok;
  } cases[] = {
      {600, 600, 1, {1024, 1024}, TRUE},         // exactly one megapixel
      {600, 600, 1, {1025, 1024}, FALSE},        // one column more
      {600, 600, 25, {70000, 70000}, FALSE},     // 4.9 gigapixels: no 32-bit wrap lets it through
      {600, 60000, 25, {70000, 700}, FALSE},     // a resolution that multiplies the page
      {0, 96, 25, {100, 100}, FALSE},            // no device resolution
      {600, 0, 25, {100, 100}, FALSE},           // no preview resolution
  };
  for (const Case& c : cases) {
    st->iCaptureResX = c.captureRes;
    st->iPreviewResolution = c.previewRes;
    st->iPreviewMaxMPixels = c.maxMPixels;
    dev.surface.sizlBitmap = c.surface;
    CPreviewCapture capture;
    ASSERT_TRUE(capture.BStartDoc(&dev.surface, st, u"preview", 7));
    EXPECT_EQ(capture.BStartPage(&dev.surface, st), c.ok) << c.surface.cx << " x " << c.surface.cy;
    EXPECT_EQ(capture.PPageSurface() != nullptr, c.ok != FALSE);
  }
  plugin.Disable(dev);
}

// A stored form at 100 %: the page is the form less the core's margins,
// whatever the caller's surface.
TEST_F(PreviewTest, ObjectModeStoredFormPageSize) {
  Plugin plugin;
  FakeDevice dev;  // Letter at 600 dpi: 5100 x 6600 device pixels
  dev.Private().sPaperSize = 5000;
  dev.Pack();
  dev.SetCoreMargins(100, 100, 100, 100);
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  Device(dev);
  RENDERSTATE* st = static_cast<COemPdev*>(dev.devobj.pdevOEM)->PState();
  st->iPreviewResolution = 60;
  dev.surface.sizlBitmap = SIZEL{1000, 1000};
  CPreviewCapture capture;
  ASSERT_TRUE(capture.BStartDoc(&dev.surface, st, u"preview", 7));
  // the form (Letter, 2159 x 2794 tenths of a millimetre: 5100 x 6600
  // pixels at 600 dpi) less what the device cannot print, at a tenth of the
  // resolution: with the PDEV's printable area 4900 x 6400 on a 5100 x 6600
  // sheet, (5100 + 4900 - 5100) x 60 / 600 = 490 by (6600 + 6400 - 6600) x
  // 60 / 600 = 640
  GDIINFO& g = static_cast<COemPdev*>(dev.devobj.pdevOEM)->pSettings->gdiInfo;
  g.szlPhysSize = SIZEL{5100, 6600};
  g.ulHorzRes = 4900;
  g.ulVertRes = 6400;
  ASSERT_TRUE(capture.BStartPage(&dev.surface, st));
  EXPECT_EQ(capture.PPageSurface()->sizlBitmap.cx, 490);
  EXPECT_EQ(capture.PPageSurface()->sizlBitmap.cy, 640);
  capture.BEndDoc();
  plugin.Disable(dev);
}

// Through the plug-in's hooks: each preview document numbers its pages from
// 1, nothing reaches the core, and a page file that cannot be written is
// removed while the pages after it keep their numbers.
TEST_F(PreviewTest, ObjectModeDocumentsThroughTheHooks) {
  Plugin plugin;
  FakeDevice dev;
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  Device(dev);
  PreviewHooks h(plugin.obj);
  RENDERSTATE* st = static_cast<COemPdev*>(dev.devobj.pdevOEM)->PState();
  st->bRealPass = 0;  // the print processor's preview pass
  st->iPreviewResolution = 60;
  dev.surface.sizlBitmap = SIZEL{600, 300};

  ASSERT_TRUE(h.StartDoc(&dev.surface, 7));
  ASSERT_NE(st->pPreviewCapture, nullptr);
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(h.StartPage(&dev.surface));
    ASSERT_TRUE(h.SendPage(&dev.surface));
  }
  ASSERT_TRUE(h.EndDoc(&dev.surface));
  EXPECT_EQ(st->pPreviewCapture, nullptr);
  BmpFile first(PageFile("[j0007]-[p02].bmp"));
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.Width(), 60);  // 600 device pixels at 600 dpi, previewed at 60
  EXPECT_EQ(first.Height(), 30);

  // the second job starts at page 1 again; its second page cannot be written
  ASSERT_TRUE(h.StartDoc(&dev.surface, 8));
  ASSERT_TRUE(h.StartPage(&dev.surface));
  ASSERT_TRUE(h.SendPage(&dev.surface));
  ASSERT_TRUE(h.StartPage(&dev.surface));
  cvx::testing::InjectFailure("WriteFile", ERROR_DISK_FULL, 1, 1);
  EXPECT_FALSE(h.SendPage(&dev.surface));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  ASSERT_TRUE(h.StartPage(&dev.surface));
  ASSERT_TRUE(h.SendPage(&dev.surface));
  ASSERT_TRUE(h.EndDoc(&dev.surface));
  EXPECT_TRUE(Exists("[j0008]-[p01].bmp"));
  EXPECT_FALSE(Exists("[j0008]-[p02].bmp"));
  EXPECT_TRUE(Exists("[j0008]-[p03].bmp"));
  EXPECT_TRUE(CoreCalls().empty()) << CoreCalls().front();
  plugin.Disable(dev);
}

namespace {

// Every band of a page in its own colour (red, green, blue in pixel order).
constexpr BYTE kRed[3] = {0xC0, 0x40, 0x10};
constexpr BYTE kGreen[3] = {0x20, 0x90, 0xE0};
constexpr BYTE kBlue[3] = {0x30, 0x70, 0x05};

// A bitmap-mode preview job on a page 100 pixels wide and 260 high at 96 dpi,
// which the core draws in bands of 100 rows.
struct BandedJob {
  BandedJob(HDEV (*device)(FakeDevice&, void*), void* ctx, bool grey) : dev(Paper{DMPAPER_USER, 265, 688}, 96) {
    plugin.helper.options["CVSendJobAsBitmap"] = "BitmapMode";
    if (grey) {
      dev.Private().dwColorMode = 1;
      dev.Pack();
    }
    enabled = plugin.Enable(dev) == S_OK;
    if (!enabled) return;
    HDEV hdev = device(dev, ctx);
    hooks = std::make_unique<PreviewHooks>(plugin.obj);
    state = static_cast<COemPdev*>(dev.devobj.pdevOEM)->PState();
    state->bRealPass = 0;  // the print processor's preview pass
    hband = (HSURF)EngCreateBitmap(SIZEL{100, 100}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    EngAssociateSurface(hband, hdev, 0);
    band = EngLockSurface(hband);
  }
  ~BandedJob() {
    if (band) EngUnlockSurface(band);
    if (hband) EngDeleteSurface(hband);
    if (enabled) plugin.Disable(dev);
  }
  // One page: the answers of DrvNextBand, band by band.
  std::vector<BOOL> Page() {
    std::vector<BOOL> answers;
    if (!hooks->StartPage(band)) return answers;
    POINTL pt{0, 0};
    if (!hooks->StartBanding(band, &pt)) return answers;
    for (int b = 0; !(pt.x == -1 && pt.y == -1) && b < 10; ++b) {
      for (LONG y = 0; y < 100; ++y) {
        BYTE* row = static_cast<BYTE*>(band->pvScan0) + (ptrdiff_t)y * band->lDelta;
        for (LONG x = 0; x < 100; ++x) {
          row[3 * x] = kRed[b % 3];
          row[3 * x + 1] = kGreen[b % 3];
          row[3 * x + 2] = kBlue[b % 3];
        }
      }
      answers.push_back(hooks->NextBand(band, &pt));
    }
    hooks->SendPage(band);
    return answers;
  }

  Plugin plugin;
  FakeDevice dev;
  bool enabled = false;
  std::unique_ptr<PreviewHooks> hooks;
  RENDERSTATE* state = nullptr;
  HSURF hband = nullptr;
  SURFOBJ* band = nullptr;
};

}  // namespace

TEST_F(PreviewTest, BitmapModeBandsMakeOneTopDownFile) {
  struct Case {
    LONG previewRes, bandingPixels;
    bool grey, display;
    LONG width, height;
    std::vector<int> rowsOfBand;  // scaled rows of each band
  } cases[] = {
      {96, 4096000, false, true, 100, 260, {100, 100, 60}},
      {96, 50, false, true, 100, 260, {100, 100, 60}},  // wider than the chunk limit: a row at a time
      {48, 4096000, false, true, 50, 130, {50, 50, 30}},
      {96, 4096000, true, true, 100, 260, {100, 100, 60}},
      {48, 4096000, false, false, 100, 260, {100, 100, 60}},  // no display: the bands as drawn
  };
  DWORD job = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previewRes << " dpi, " << c.bandingPixels << " pixels" << (c.display ? "" : ", no display"));
    BandedJob run(&PreviewTest::Associate, this, c.grey);
    ASSERT_TRUE(run.enabled);
    ASSERT_EQ(run.state->iRenderMode, 2);
    run.state->iPreviewResolution = c.previewRes;
    run.state->iBandingMaxPixels = c.bandingPixels;
    if (!c.display) cvx::testing::InjectFailure("CreateDCW", ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_TRUE(run.hooks->StartDoc(run.band, ++job));
    EXPECT_EQ(run.Page(), (std::vector<BOOL>{TRUE, TRUE, TRUE}));
    ASSERT_TRUE(run.hooks->EndDoc(run.band));
    // the core starts the bands and sends the page; no document of its own
    EXPECT_EQ(CoreCalls(), (std::vector<std::string>{"StartBanding", "SendPage", "SendPage"}));

    char name[32];
    snprintf(name, sizeof name, "[j%04u]-[p01].bmp", (unsigned)job);
    BmpFile bmp(PageFile(name));
    ASSERT_TRUE(bmp.ok) << name;
    size_t stride = ((size_t)c.width * 3 + 3) / 4 * 4;
    EXPECT_EQ(bmp.Offset(), 54u);
    EXPECT_EQ(bmp.InfoSize(), 40u);
    EXPECT_EQ(bmp.Width(), c.width);
    EXPECT_EQ(bmp.Height(), -c.height);
    EXPECT_EQ(bmp.Planes(), 1u);
    EXPECT_EQ(bmp.BitCount(), 24u);
    EXPECT_EQ(bmp.Compression(), 0u);
    EXPECT_EQ(bmp.ImageSize(), stride * (size_t)c.height);
    EXPECT_EQ(bmp.FileSize(), 54 + stride * (size_t)c.height);
    EXPECT_EQ(bmp.bytes.size(), bmp.FileSize());
    // the bands top to bottom, blue first (grey: all three the same)
    int top = 0;
    for (int b = 0; b < 3; ++b) {
      std::string want{(char)kBlue[b], (char)kGreen[b], (char)kRed[b]};
      if (c.grey) want = std::string(3, (char)((77 * kRed[b] + 151 * kGreen[b] + 28 * kBlue[b] + 128) / 256));
      for (int y : {top, top + c.rowsOfBand[b] - 1})
        for (int x : {0, c.width / 2, c.width - 1})
          EXPECT_EQ(Hex(bmp.Pixel(x, y)), Hex(want)) << b << " " << x << "," << y;
      top += c.rowsOfBand[b];
    }
  }
}

// A band that cannot be written fails, its page file goes, and the next page
// and the next job keep their numbers.
TEST_F(PreviewTest, BitmapModeFailedBandRemovesThePage) {
  BandedJob run(&PreviewTest::Associate, this, false);
  ASSERT_TRUE(run.enabled);
  ASSERT_TRUE(run.hooks->StartDoc(run.band, 9));
  // band 1 writes its rows and the headers; the rows of band 2 fail
  cvx::testing::InjectFailure("WriteFile", ERROR_DISK_FULL, 1, 2);
  EXPECT_EQ(run.Page(), (std::vector<BOOL>{TRUE, FALSE, FALSE}));
  EXPECT_FALSE(Exists("[j0009]-[p01].bmp"));
  EXPECT_EQ(run.Page(), (std::vector<BOOL>{TRUE, TRUE, TRUE}));
  ASSERT_TRUE(run.hooks->EndDoc(run.band));
  EXPECT_EQ(BmpFile(PageFile("[j0009]-[p02].bmp")).Height(), -260);

  ASSERT_TRUE(run.hooks->StartDoc(run.band, 10));
  EXPECT_EQ(run.Page(), (std::vector<BOOL>{TRUE, TRUE, TRUE}));
  ASSERT_TRUE(run.hooks->EndDoc(run.band));
  EXPECT_EQ(BmpFile(PageFile("[j0010]-[p01].bmp")).Height(), -260);
  EXPECT_FALSE(Exists("[j0010]-[p02].bmp"));
}
