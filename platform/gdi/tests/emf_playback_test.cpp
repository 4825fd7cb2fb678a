// Metafiles as applications and hostile files write them: damaged records
// are left out while the page goes on, short colour tables and every text
// record play, text of the compatible mode stays upright, and clips far
// larger than the device or made of thousands of rectangles keep drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/emfplay.h"
#include "platform/gdi/wingdi.h"
#include "platform/gfx/metafile.h"
#include "testsupport/canvas.h"
#include "testsupport/emf_builder.h"

namespace {

using cvxtest::Canvas;
using Bytes = std::vector<uint8_t>;

constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr uint32_t kNullPen = 0x80000000 | NULL_PEN;

void Put(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  memcpy(&b[at], &v, 4);
}

// A BITMAPINFOHEADER of w x h pixels at `at` (offsets in a record body).
void PutHeader(Bytes& b, size_t at, uint32_t size, int32_t w, int32_t h, uint16_t bits, uint32_t compression) {
  Put(b, at, size);
  Put(b, at + 4, (uint32_t)w);
  Put(b, at + 8, (uint32_t)h);
  Put(b, at + 12, 1u | ((uint32_t)bits << 16));
  Put(b, at + 16, compression);
}

// Plays `bytes` into a canvas of w x h with the picture's frame filling it.
void Play(Canvas& c, const Bytes& bytes) {
  HENHMETAFILE emf = SetEnhMetaFileBits((UINT)bytes.size(), bytes.data());
  ASSERT_NE(emf, nullptr);
  RECT frame{0, 0, c.w, c.h};
  EXPECT_TRUE(PlayEnhMetaFile(c.dc, emf, &frame));
  DeleteEnhMetaFile(emf);
}

HFONT Font() {
  LOGFONTW lf{};
  lf.lfHeight = -20;
  lf.lfWeight = 400;
  const char16_t* face = u"DejaVu Sans";
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// Records of the bodies below are written as the record header (8 bytes)
// and this body; offsets inside a record count from the record's start.

// EMR_STRETCHDIBITS of 1 x 1 at 32 bits whose 44-byte header claims bit
// masks: they would lie past its header.
Bytes MasksPastTheHeader() {
  Bytes b(72 + 4 + 44, 0);
  Put(b, 32, 1), Put(b, 36, 1);                 // source 1 x 1
  Put(b, 40, 84), Put(b, 44, 44);               // header at 84, 44 bytes
  Put(b, 48, 80), Put(b, 52, 4);                // bits at 80, 4 bytes
  Put(b, 60, SRCCOPY), Put(b, 64, 1), Put(b, 68, 1);
  PutHeader(b, 76, 44, 1, 1, 32, BI_BITFIELDS);
  return b;
}

// EMR_SETDIBITSTODEVICE of a 2 x 2 24-bit bitmap (rows of 8 bytes) with the
// scan range start .. start + lines and `bitsBytes` bytes of bits.
Bytes ScanRange(uint32_t start, uint32_t lines, uint32_t bitsBytes) {
  Bytes b(68 + 40 + bitsBytes, 0);
  Put(b, 32, 2), Put(b, 36, 2);                 // source 2 x 2
  Put(b, 40, 76), Put(b, 44, 40);               // header
  Put(b, 48, 116), Put(b, 52, bitsBytes);       // bits
  Put(b, 56, DIB_RGB_COLORS), Put(b, 60, start), Put(b, 64, lines);
  PutHeader(b, 68, 40, 2, 2, 24, BI_RGB);
  return b;
}

// EMR_POLYPOLYGON16 of two polygons of 3 points each but 5 points.
Bytes PolyCounts() {
  Bytes b(24 + 2 * 4 + 5 * 4, 0);
  Put(b, 16, 2), Put(b, 20, 5), Put(b, 24, 3), Put(b, 28, 3);
  return b;
}

// EMR_EXTSELECTCLIPRGN (RGN_COPY) of one rectangle whose region header
// names region type `type` (only rectangles, type 1, exist).
Bytes ClipRegionOfType(uint32_t type) {
  Bytes b(8 + 32 + 16, 0);
  Put(b, 0, 48), Put(b, 4, RGN_COPY);
  Put(b, 8, 32), Put(b, 12, type), Put(b, 16, 1), Put(b, 20, 16);
  Put(b, 40, 0), Put(b, 44, 0), Put(b, 48, 50), Put(b, 52, 50);
  return b;
}

TEST(EmfPlayback, DamagedRecordsAreLeftOutCountedAndRefusedBeforeQueuing) {
  Bytes bezier(20 + 16, 0);
  Put(bezier, 16, 4000);  // the record holds 4 points
  struct {
    const char* name;
    Bytes body;
    uint32_t type;
    const char* reason;
  } cases[] = {
      {"point count past the record", bezier, U_EMR_POLYBEZIER16, "run past its size"},
      {"bit masks past a short header", MasksPastTheHeader(), U_EMR_STRETCHDIBITS, "colour masks"},
      {"scan range past the bitmap", ScanRange(0, 1000, 16), U_EMR_SETDIBITSTODEVICE, "scan range"},
      {"scan range past the bits", ScanRange(0, 2, 8), U_EMR_SETDIBITSTODEVICE, "bits run past"},
      {"start past the bitmap", ScanRange(1, 0xFFFFFFFF, 16), U_EMR_SETDIBITSTODEVICE, "scan range"},
      {"polygon counts not the point count", PolyCounts(), U_EMR_POLYPOLYGON16, "do not add up"},
      {"clip region of another kind", ClipRegionOfType(2), U_EMR_EXTSELECTCLIPRGN, "clip region is damaged"},
  };
  for (auto& k : cases) {
    cvxtest::EmfBuilder b(50, 50);
    b.Raw(k.type, k.body);
    b.Select(b.Brush(0, 255, 0));
    b.Rectangle(0, 0, 20, 20);
    Bytes bytes = b.Finish();
    Canvas c(50, 50);
    Play(c, bytes);
    auto stats = cvx::gdi::LastPlayStats();
    EXPECT_EQ(stats.damaged, 1u) << k.name;
    EXPECT_NE(stats.firstDamage.find(k.reason), std::string::npos) << k.name << ": " << stats.firstDamage;
    EXPECT_TRUE(stats.error.empty()) << k.name;
    EXPECT_EQ(GetPixel(c.dc, 5, 5), kGreen) << k.name;  // the page went on
    // the check before a file is queued refuses it, saying which record
    std::string why;
    EXPECT_FALSE(cvx::gfx::MetaReader::Check(bytes.data(), bytes.size(), &why)) << k.name;
    EXPECT_NE(why.find("record 1 (type " + std::to_string(k.type) + ")"), std::string::npos) << why;
  }
}

// A picture kept as a PNG or JPEG image (what documents made for printers
// that take such images hold): the file is accepted, the record is left out
// and counted as skipped, the rest of the page plays.
TEST(EmfPlayback, ABitmapRecordHoldingAnImageFileIsSkippedAndTheRestPlays) {
  const std::pair<const char*, uint32_t> kinds[] = {{"PNG", 5}, {"JPEG", 4}};
  for (const auto& [kind, compression] : kinds) {
    // EMR_STRETCHDIBITS of 2 x 2 whose bits are 16 bytes of an image file.
    Bytes body(72 + 40 + 16, 0);
    Put(body, 32, 2), Put(body, 36, 2);              // source 2 x 2
    Put(body, 40, 80), Put(body, 44, 40);            // header at 80, 40 bytes
    Put(body, 48, 120), Put(body, 52, 16);           // image at 120, 16 bytes
    Put(body, 60, SRCCOPY), Put(body, 64, 2), Put(body, 68, 2);
    PutHeader(body, 72, 40, 2, 2, 0, compression);
    Put(body, 72 + 20, 16);                          // biSizeImage
    body[112] = 0x89, body[113] = 'P', body[114] = 'N', body[115] = 'G';
    cvxtest::EmfBuilder b(50, 50);
    b.Raw(U_EMR_STRETCHDIBITS, body);
    b.Select(b.Brush(0, 255, 0));
    b.Rectangle(0, 0, 20, 20);
    Bytes bytes = b.Finish();
    std::string why;
    EXPECT_TRUE(cvx::gfx::MetaReader::Check(bytes.data(), bytes.size(), &why)) << kind << ": " << why;
    Canvas c(50, 50);
    Play(c, bytes);
    auto stats = cvx::gdi::LastPlayStats();
    EXPECT_EQ(stats.skipped, 1u) << kind;
    EXPECT_EQ(stats.damaged, 0u) << kind << ": " << stats.firstDamage;
    EXPECT_TRUE(stats.error.empty()) << kind;
    EXPECT_EQ(GetPixel(c.dc, 5, 5), kGreen) << kind;
  }
}

TEST(EmfPlayback, ShortColourTablePlaysWithTheEntriesPresent) {
  // 2 x 1 pixels at 8 bits, biClrUsed 0, but only two entries in the
  // record: red and blue. Pixel 0 is entry 0, pixel 1 entry 1.
  Bytes b(72 + 40 + 8 + 4, 0);
  Put(b, 32, 2), Put(b, 36, 1);                 // source 2 x 1
  Put(b, 40, 80), Put(b, 44, 48);               // header and table
  Put(b, 48, 128), Put(b, 52, 4);               // bits
  Put(b, 56, DIB_RGB_COLORS), Put(b, 60, SRCCOPY), Put(b, 64, 40), Put(b, 68, 20);
  PutHeader(b, 72, 40, 2, 1, 8, BI_RGB);
  Put(b, 112, 0x00FF0000);                      // RGBQUAD red (blue, green, red, 0)
  Put(b, 116, 0x000000FF);                      // RGBQUAD blue
  Put(b, 120, 0x0100);                          // indices 0, 1
  cvxtest::EmfBuilder e(40, 20);
  e.Raw(U_EMR_STRETCHDIBITS, b);
  Canvas c(40, 20);
  Play(c, e.Finish());
  EXPECT_EQ(cvx::gdi::LastPlayStats().damaged, 0u);
  EXPECT_EQ(GetPixel(c.dc, 10, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 30, 10), RGB(0, 0, 255));
}

// EMR_EXTTEXTOUTA/W body: bounds, graphics mode, scales, then the text at
// 28: reference point, count, string offset, options, rectangle, dx offset;
// the string at record offset 76, the advances after it.
Bytes ExtText(int mode, int x, int y, const Bytes& chars, size_t unit, const std::vector<int32_t>& dx) {
  size_t count = chars.size() / unit, strBytes = (chars.size() + 3) / 4 * 4;
  Bytes b(68 + strBytes + 4 * count, 0);
  Put(b, 16, (uint32_t)mode);
  Put(b, 28, (uint32_t)x), Put(b, 32, (uint32_t)y), Put(b, 36, (uint32_t)count), Put(b, 40, 76);
  Put(b, 64, (uint32_t)(76 + strBytes));
  memcpy(&b[68], chars.data(), chars.size());
  for (size_t i = 0; i < count; ++i) Put(b, 68 + strBytes + 4 * i, (uint32_t)dx[i]);
  return b;
}

TEST(EmfPlayback, TextRecordsDrawAsTheSameCallsMadeDirectly) {
  const std::vector<int32_t> dx = {16, 16, 16};
  // EMR_SMALLTEXTOUT: reference point, count, options (no rectangle, one
  // byte per character), graphics mode, scales, then the characters.
  Bytes small(28 + 4, 0);
  Put(small, 0, 10), Put(small, 4, 40), Put(small, 8, 2), Put(small, 12, 0x100 | 0x200), Put(small, 16, GM_COMPATIBLE);
  small[28] = 'H', small[29] = 'i';
  Bytes utf16 = {'H', 0, 'i', 0};
  // Window ext 200 x 100, viewport ext 200 x -100, viewport org (0, 100):
  // y runs up the page, as charting applications write it.
  auto yUp = [](cvxtest::EmfBuilder& b) {
    b.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    b.Add(U_EMRSETWINDOWEXTEX_set(sizel_set(200, 100)));
    b.Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(200, -100)));
    b.Add(U_EMRSETVIEWPORTORGEX_set(pointl_set(0, 100)));
  };
  struct {
    const char* name;
    uint32_t type;
    Bytes body;
    bool flipY;
    std::u16string direct;  // drawn at (10, 40) in MM_TEXT
    bool withDx;
  } cases[] = {
      {"ANSI bytes 0x80-0x9F are Windows-1252", U_EMR_EXTTEXTOUTA,
       ExtText(GM_COMPATIBLE, 10, 40, {0x80, 0x93, 0x97}, 1, dx), false, u"\u20AC\u201C\u2014", true},
      {"small text out", U_EMR_SMALLTEXTOUT, small, false, u"Hi", false},
      {"compatible mode with y up: upright", U_EMR_EXTTEXTOUTW, ExtText(GM_COMPATIBLE, 10, 60, utf16, 2, dx), true,
       u"Hi", true},
  };
  for (auto& k : cases) {
    cvxtest::EmfBuilder b(200, 100);
    b.Select(b.Font(-20, "DejaVu Sans"));
    b.BkMode(U_TRANSPARENT);
    if (k.flipY) yUp(b);
    b.Raw(k.type, k.body);
    Canvas played(200, 100), direct(200, 100);
    Play(played, b.Finish());
    EXPECT_EQ(cvx::gdi::LastPlayStats().skipped, 0u) << k.name;
    HFONT f = Font();
    SelectObject(direct.dc, f);
    SetBkMode(direct.dc, TRANSPARENT);
    ExtTextOutW(direct.dc, 10, 40, 0, nullptr, (LPCWSTR)k.direct.data(), (UINT)k.direct.size(),
                k.withDx ? dx.data() : nullptr);
    EXPECT_GT(direct.NonWhite(), 0) << k.name;
    EXPECT_EQ(played.Differences(direct), 0) << k.name;
    EXPECT_EQ(played.Ink(200, 100).top, direct.Ink(200, 100).top) << k.name;
    DeleteObject(f);
  }
}

// EMR_EXTSELECTCLIPRGN of rectangles (region data after the size and mode).
Bytes ClipRegion(const std::vector<RECT>& rs) {
  Bytes b(8 + 32 + 16 * rs.size(), 0);
  Put(b, 0, (uint32_t)(32 + 16 * rs.size()));
  Put(b, 4, RGN_COPY);
  Put(b, 8, 32), Put(b, 12, RDH_RECTANGLES), Put(b, 16, (uint32_t)rs.size()), Put(b, 20, (uint32_t)(16 * rs.size()));
  if (!rs.empty()) memcpy(&b[40], rs.data(), 16 * rs.size());
  return b;
}

TEST(EmfPlayback, ClipsBeyondTheDeviceKeepDrawing) {
  const LONG inf = 4194304;
  Bytes huge(16);
  LONG hv[4] = {-inf, -inf, inf, inf};
  memcpy(huge.data(), hv, 16);
  struct {
    const char* name;
    std::function<void(cvxtest::EmfBuilder&)> clip;
  } cases[] = {
      {"clip rectangle", [&](cvxtest::EmfBuilder& b) { b.Raw(U_EMR_INTERSECTCLIPRECT, huge); }},
      {"clip region", [&](cvxtest::EmfBuilder& b) { b.Raw(U_EMR_EXTSELECTCLIPRGN, ClipRegion({{-inf, -inf, inf, inf}})); }},
      {"clip path",
       [&](cvxtest::EmfBuilder& b) {
         b.Raw(U_EMR_BEGINPATH, {});
         b.Rectangle(-inf, -inf, inf, inf);
         b.Raw(U_EMR_ENDPATH, {});
         Bytes mode(4);
         Put(mode, 0, RGN_COPY);
         b.Raw(U_EMR_SELECTCLIPPATH, mode);
       }},
  };
  for (auto& k : cases) {
    // played at twice its size: the clip goes through the playback transform
    cvxtest::EmfBuilder b(100, 50);
    k.clip(b);
    b.Select(b.Brush(0, 255, 0));
    b.Rectangle(0, 0, 50, 25);
    Canvas c(200, 100);
    Play(c, b.Finish());
    EXPECT_EQ(GetPixel(c.dc, 50, 25), kGreen) << k.name;
    EXPECT_EQ(GetPixel(c.dc, 150, 75), RGB(255, 255, 255)) << k.name;
  }
}

TEST(EmfPlayback, ClipRegionOfThousandsOfRectangles) {
  // 3,900 one-pixel rectangles on a grid of two pixels, played at twice the
  // picture's size: each one clips to a 2 x 2 square of the device.
  std::vector<RECT> rs;
  for (LONG j = 0; j < 39; ++j)
    for (LONG i = 0; i < 100; ++i) rs.push_back({2 * i, 2 * j, 2 * i + 1, 2 * j + 1});
  cvxtest::EmfBuilder b(200, 100);
  b.Raw(U_EMR_EXTSELECTCLIPRGN, ClipRegion(rs));
  b.Select(kNullPen);
  b.Select(b.Brush(0, 255, 0));
  b.Rectangle(0, 0, 200, 100);
  Canvas c(400, 200);
  Play(c, b.Finish());
  EXPECT_EQ(c.Count(kGreen, {0, 0, 400, 200}), 3900 * 4);
  for (POINT p : {POINT{0, 0}, POINT{1, 1}, POINT{396, 152}, POINT{397, 153}})
    EXPECT_EQ(GetPixel(c.dc, p.x, p.y), kGreen) << p.x << "," << p.y;
  for (POINT p : {POINT{2, 0}, POINT{0, 2}, POINT{3, 3}, POINT{396, 156}})
    EXPECT_EQ(GetPixel(c.dc, p.x, p.y), RGB(255, 255, 255)) << p.x << "," << p.y;
}

}  // namespace

namespace {

TEST(EmfPlayback, StretchModesCombineThePixelsOfAShrinkingPicture) {
  // 4 x 2 pixels in columns of black and white, played at half size: each
  // device pixel covers two black and two white source pixels
  Bytes px(12 * 2, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 1; x < 4; x += 2) memset(&px[y * 12 + x * 3], 255, 3);
  const COLORREF kPicked = CLR_INVALID;
  struct {
    uint32_t mode;
    COLORREF want;
  } cases[] = {
      {HALFTONE, RGB(128, 128, 128)},   // the rounded mean of 0, 0, 255 and 255
      {COLORONCOLOR, kPicked},          // one of them, not mixed
      {BLACKONWHITE, RGB(0, 0, 0)},     // ANDed: black survives
      {WHITEONBLACK, RGB(255, 255, 255)},  // ORed: white survives
  };
  for (const auto& k : cases) {
    cvxtest::EmfBuilder b(4, 2);
    b.Add(U_EMRSETSTRETCHBLTMODE_set(k.mode));
    b.StretchDib(0, 0, 4, 2, 4, 2, px);
    Canvas c(2, 1);
    Play(c, b.Finish());
    for (int x = 0; x < 2; ++x) {
      SCOPED_TRACE(testing::Message() << "mode " << k.mode << " pixel " << x);
      COLORREF got = GetPixel(c.dc, x, 0);
      if (k.want == kPicked)
        EXPECT_TRUE(got == RGB(0, 0, 0) || got == RGB(255, 255, 255));
      else
        EXPECT_EQ(got, k.want);
    }
  }
}

TEST(EmfPlayback, CoordinatesNearThe32BitLimitsLoseNoDrawingThatFits) {
  const int lo = -2147483600, hi = 2147483600;
  HBRUSH green = CreateSolidBrush(kGreen), blue = CreateSolidBrush(RGB(0, 0, 255));
  auto draw = [&](HDC dc) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, blue);
    // the lower half of an ellipse centred on (0, 0): its width overflows a LONG
    Pie(dc, lo, lo, hi, hi, lo, 0, hi, 0);
    SelectObject(dc, green);
    Rectangle(dc, 10, 10, 30, 30);
    PatBlt(dc, hi, hi, 100, 100, PATCOPY);  // its far edges lie past the limit
  };
  Canvas c(60, 60);
  draw(c.dc);
  EXPECT_EQ(GetPixel(c.dc, 20, 20), kGreen);
  EXPECT_EQ(GetPixel(c.dc, 50, 50), RGB(0, 0, 255));
  // a source rectangle far past its bitmap: nothing to copy, in either mode
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const uint8_t red[4] = {0, 0, 255, 0};
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    SetStretchBltMode(c.dc, mode);
    StretchDIBits(c.dc, 0, 0, 60, 60, hi, 0, hi, 1, red, &bi, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(c.Count(RGB(255, 0, 0), {0, 0, 60, 60}), 0) << mode;
  }
  // rectangles reaching from one end of the range to the other: their width
  // does not wrap, and the part on the device is filled
  const RECT all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  SetBkColor(c.dc, RGB(0, 0, 255));
  ExtTextOutW(c.dc, 0, 0, ETO_OPAQUE, &all, u"", 0, nullptr);
  EXPECT_EQ(c.Count(RGB(0, 0, 255), {0, 0, 60, 60}), 3600);
  FillRect(c.dc, &all, green);
  EXPECT_EQ(c.Count(kGreen, {0, 0, 60, 60}), 3600);
  // recorded: the bounds and the frame (hundredths of a millimetre) do not wrap
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(rec, nullptr);
  draw(rec);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER h{};
  ASSERT_GT(GetEnhMetaFileHeader(emf, sizeof(h), &h), 0u);
  EXPECT_LE(h.rclBounds.left, 10);
  EXPECT_GE(h.rclBounds.right, 30);
  EXPECT_LT(h.rclFrame.left, 0);
  EXPECT_GT(h.rclFrame.right, 0);
  DeleteEnhMetaFile(emf);
  DeleteObject(green);
  DeleteObject(blue);
}

}  // namespace

TEST(EmfPlayback, ShapeRecordsCoverTheSamePixelsAsDirectCalls) {
  struct {
    const char* name;
    std::function<char*()> record;
    std::function<void(HDC)> direct;
  } cases[] = {
      {"rectangle", [] { return U_EMRRECTANGLE_set(rectl_set(pointl_set(10, 12), pointl_set(61, 47))); },
       [](HDC dc) { Rectangle(dc, 10, 12, 61, 47); }},
      {"rounded rectangle",
       [] { return U_EMRROUNDRECT_set(rectl_set(pointl_set(10, 12), pointl_set(61, 47)), sizel_set(12, 9)); },
       [](HDC dc) { RoundRect(dc, 10, 12, 61, 47, 12, 9); }},
      {"ellipse", [] { return U_EMRELLIPSE_set(rectl_set(pointl_set(10, 12), pointl_set(61, 47))); },
       [](HDC dc) { Ellipse(dc, 10, 12, 61, 47); }},
  };
  for (auto& k : cases) {
    for (bool withPen : {true, false}) {
      cvxtest::EmfBuilder b(100, 60);
      if (withPen) b.Select(b.Pen(U_PS_SOLID, 1, 0, 0, 0));
      else b.Add(selectobject_set(kNullPen, nullptr));
      b.Select(b.Brush(0, 255, 0));
      b.Add(k.record());
      Canvas played(100, 60), direct(100, 60);
      Play(played, b.Finish());
      SelectObject(direct.dc, GetStockObject(withPen ? BLACK_PEN : NULL_PEN));
      HBRUSH br = CreateSolidBrush(kGreen);
      SelectObject(direct.dc, br);
      k.direct(direct.dc);
      RECT ink = direct.Ink(100, 60);
      EXPECT_EQ(played.Differences(direct), 0) << k.name << (withPen ? " with pen" : " without pen");
      RECT playedInk = played.Ink(100, 60);
      EXPECT_EQ(playedInk.right, ink.right) << k.name;
      EXPECT_EQ(playedInk.bottom, ink.bottom) << k.name;
      DeleteObject(br);
    }
  }
}

TEST(EmfPlayback, CosmeticLinesThroughPixelCornersAreOnePixelWide) {
  // Played at 1.5 times the picture's size, the lines' ends and the
  // horizontal and vertical lines themselves fall on pixel corners.
  struct {
    const char* name;
    int x0, y0, x1, y1;
  } cases[] = {
      {"horizontal", 3, 7, 40, 7},
      {"vertical", 7, 3, 7, 40},
      {"diagonal", 3, 3, 40, 40},
      {"steep", 5, 1, 21, 41},
  };
  for (auto& k : cases) {
    cvxtest::EmfBuilder b(60, 60);
    b.Select(b.Pen(U_PS_SOLID, 0, 0, 0, 0));
    b.Add(U_EMRMOVETOEX_set(pointl_set(k.x0, k.y0)));
    b.Add(U_EMRLINETO_set(pointl_set(k.x1, k.y1)));
    Canvas c(90, 90);
    Play(c, b.Finish());
    int maxPerRow = 0, maxPerCol = 0, rows = 0, cols = 0;
    for (int y = 0; y < 90; ++y) {
      int n = 0;
      for (int x = 0; x < 90; ++x) n += c.Bits(x, y) != RGB(255, 255, 255);
      maxPerRow = std::max(maxPerRow, n), rows += n > 0;
    }
    for (int x = 0; x < 90; ++x) {
      int n = 0;
      for (int y = 0; y < 90; ++y) n += c.Bits(x, y) != RGB(255, 255, 255);
      maxPerCol = std::max(maxPerCol, n), cols += n > 0;
    }
    // one pixel across the line's direction, and no gap along it
    int dx = std::abs(k.x1 - k.x0) * 3 / 2, dy = std::abs(k.y1 - k.y0) * 3 / 2;
    if (dx >= dy) {
      EXPECT_EQ(maxPerCol, 1) << k.name;
      EXPECT_NEAR(cols, dx, 1) << k.name;
    }
    if (dy >= dx) {
      EXPECT_EQ(maxPerRow, 1) << k.name;
      EXPECT_NEAR(rows, dy, 1) << k.name;
    }
  }
}
