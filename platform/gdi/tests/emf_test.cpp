// Enhanced metafiles: playback gives the pixels of the same calls made
// directly; damaged files stop with an error; recorded metafiles play back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/error.h"
#include "platform/gdi/emfplay.h"
#include "platform/gdi/wingdi.h"
#include "testsupport/canvas.h"
#include "testsupport/emf_builder.h"

namespace {

using cvxtest::Canvas;

// Its 16 characters fix the length of the advance arrays: text output reads one advance per
// character, so `dx` must be sized from this string.
const std::u16string kText = u"Quarterly report";

// Builds 24-bit rows in blue, green, red order, each padded to a multiple of 4 bytes as DIBs
// require. The only size used here, 8 x 5, needs 24 bytes a row and no padding, 120 in all. At
// that size no two pixels share a colour and no channel wraps, so a shifted or flipped bitmap
// shows up in a pixel comparison.
std::vector<uint8_t> Image(int w, int h) {
  size_t stride = ((size_t)w * 3 + 3) / 4 * 4;
  std::vector<uint8_t> px(stride * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[y * stride + x * 3];
      p[0] = (uint8_t)(x * 30);
      p[1] = (uint8_t)(y * 40);
      p[2] = (uint8_t)(200 - x * 10);
    }
  return px;
}

// The text advances as the application would ask for them.
std::vector<INT> Advances(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<INT> cum(kText.size());
  SIZE sz;
  // With no fit count asked for, the extent limit of 0 is ignored and `cum` receives the running
  // width after each character.
  GetTextExtentExPointW(dc, kText.data(), (int)kText.size(), 0, nullptr, cum.data(), &sz);
  // The caller deletes the font afterwards, so it must not stay selected in the DC.
  SelectObject(dc, old);
  std::vector<INT> dx(kText.size());
  // Differences turn running widths into single advances: 14, 25, 31 would become 14, 11, 6.
  for (size_t i = 0; i < dx.size(); ++i) dx[i] = cum[i] - (i ? cum[i - 1] : 0);
  return dx;
}

// Must describe the same font as the builder's Font(-20, "DejaVu Sans") in SamplePicture, or the
// text of the two pictures differs. The zeroed LOGFONTW supplies the terminator of the face name.
// The caller deletes the result.
HFONT TestFont() {
  LOGFONTW lf{};
  lf.lfHeight = -20;
  lf.lfWeight = 400;
  const char16_t* face = u"DejaVu Sans";
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// rectangle, a line of text, a Bezier and a bitmap
std::vector<uint8_t> SamplePicture(const std::vector<INT>& dx, cvxtest::EmfBuilder* extra = nullptr) {
  cvxtest::EmfBuilder b(200, 100);
  (void)extra;
  b.Select(b.Pen(U_PS_SOLID, 1, 200, 0, 0));
  b.Select(b.Brush(0, 0, 200));
  b.Rectangle(10, 10, 60, 50);
  b.Select(b.Font(-20, "DejaVu Sans"));
  b.TextColor(0, 100, 0);
  b.BkMode(U_TRANSPARENT);
  b.Text(70, 15, kText, std::vector<uint32_t>(dx.begin(), dx.end()));
  b.Bezier16({{10, 90}, {40, 60}, {80, 120}, {190, 80}});
  b.StretchDib(120, 45, 64, 40, 8, 5, Image(8, 5));
  return b.Finish();
}

// The reference for SamplePicture: same shapes, coordinates, colours and order. A change to one
// needs the same change in the other, since the comparison allows no differing pixel.
void DrawDirectly(HDC dc, const std::vector<INT>& dx) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
  HFONT font = TestFont();
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  Rectangle(dc, 10, 10, 60, 50);
  SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 100, 0));
  SetBkMode(dc, TRANSPARENT);
  ExtTextOutW(dc, 70, 15, 0, nullptr, kText.data(), (UINT)kText.size(), dx.data());
  POINT bz[4] = {{10, 90}, {40, 60}, {80, 120}, {190, 80}};
  PolyBezier(dc, bz, 4);
  BITMAPINFO bi{};
  // The positive height makes the rows bottom-up, so the first row Image writes is the lowest one
  // drawn. An image size of 0 is allowed for BI_RGB.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 5, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  auto px = Image(8, 5);
  StretchDIBits(dc, 120, 45, 64, 40, 0, 0, 8, 5, px.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
  // Stock objects take the place of the created ones first, because a GDI object must not be
  // deleted while a DC has it selected.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
}

TEST(Emf, PlaybackGivesThePixelsOfTheDirectCalls) {
  Canvas direct(200, 100), played(200, 100);
  HFONT font = TestFont();
  // Measured once and given to both pictures, so text spacing cannot be a source of differences.
  auto dx = Advances(direct.dc, font);
  DeleteObject(font);
  DrawDirectly(direct.dc, dx);
  auto bytes = SamplePicture(dx);
  HENHMETAFILE emf = SetEnhMetaFileBits((UINT)bytes.size(), bytes.data());
  ASSERT_NE(emf, nullptr);
  // The same size as the picture, so playback runs at scale 1 and an exact pixel match can be
  // asked for.
  RECT frame{0, 0, 200, 100};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &frame)) << cvx::gdi::LastPlayStats().error;
  EXPECT_EQ(cvx::gdi::LastPlayStats().skipped, 0u);
  EXPECT_GT(direct.NonWhite(), 2000);  // something was drawn
  EXPECT_EQ(played.Differences(direct), 0);
  // the text really is there: green pixels right of the rectangle
  int green = 0;
  // Two pictures both lacking the text would still compare equal, so its colour is counted
  // separately. The area starts right of the rectangle, which ends at x 60, and stops above the
  // bitmap, which starts at y 45.
  for (int y = 10; y < 40; ++y)
    for (int x = 70; x < 200; ++x) green += GetPixel(played.dc, x, y) == RGB(0, 100, 0);
  EXPECT_GT(green, 50);
  ENHMETAHEADER hdr{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof(hdr), &hdr), (UINT)sizeof(hdr));
  EXPECT_EQ(hdr.dSignature, ENHMETA_SIGNATURE);
  EXPECT_EQ(hdr.nBytes, bytes.size());
  DeleteEnhMetaFile(emf);
}

TEST(Emf, PlaybackScalesTheFrameOntoTheRectangle) {
  Canvas c(400, 200);
  cvxtest::EmfBuilder b(200, 100);
  b.Select(b.Pen(U_PS_NULL, 1, 0, 0, 0));
  b.Select(b.Brush(255, 0, 0));
  // Without a pen a rectangle fills one pixel less to the right and bottom, hence 101 x 51 for 100
  // x 50 pixels. Doubled by playback, they cover 0..199 x 0..99 of the canvas: (199, 99) is the
  // last red pixel and (201, 101) lies outside.
  b.Rectangle(0, 0, 101, 51);  // pixels 0..99 x 0..49 of the picture
  auto bytes = b.Finish();
  HENHMETAFILE emf = SetEnhMetaFileBits((UINT)bytes.size(), bytes.data());
  RECT target{0, 0, 400, 200};
  ASSERT_TRUE(PlayEnhMetaFile(c.dc, emf, &target));
  EXPECT_EQ(GetPixel(c.dc, 199, 99), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 201, 101), RGB(255, 255, 255));
  DeleteEnhMetaFile(emf);
}

TEST(Emf, DamagedFilesStopPlaybackWithAnError) {
  std::vector<INT> dx(kText.size(), 10);
  auto good = SamplePicture(dx);
  // locate the Bezier record
  size_t bezier = 0;
  // Steps from record to record: the type is at offset 0, the size of the whole record at offset
  // 4, and adding that size leads to the next.
  for (size_t off = 0; off + 8 <= good.size();) {
    uint32_t type, n;
    memcpy(&type, &good[off], 4);
    memcpy(&n, &good[off + 4], 4);
    if (type == U_EMR_POLYBEZIER16) bezier = off;
    off += n;
  }
  // Offset 0 is the file header, so 0 can only mean that no Bezier record was found.
  ASSERT_NE(bezier, 0u);
  // Cuts 4 bytes into the record's body: type and size can still be read, but the size reaches
  // beyond the data left.
  auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + (long)(bezier + 12));
  auto pastEnd = good;
  uint32_t huge = 0x7FFFFFF0;
  // Here the data is complete and only the size field lies, so the following record cannot be
  // located.
  memcpy(&pastEnd[bezier + 4], &huge, 4);
  struct {
    const char* name;
    std::vector<uint8_t>* bytes;
    const char* reason;
  } cases[] = {{"truncated", &truncated, "past the end"},
               {"size past the end", &pastEnd, "past the end"}};
  for (auto& k : cases) {
    Canvas c(200, 100);
    HENHMETAFILE emf = SetEnhMetaFileBits((UINT)k.bytes->size(), k.bytes->data());
    // Both files keep an intact header and so get a handle; the damage comes to light only during
    // playback.
    ASSERT_NE(emf, nullptr) << k.name;
    RECT frame{0, 0, 200, 100};
    // Cleared so that the code checked below must have been set by this playback and not by an
    // earlier call.
    SetLastError(0);
    EXPECT_FALSE(PlayEnhMetaFile(c.dc, emf, &frame)) << k.name;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA) << k.name;
    EXPECT_NE(cvx::gdi::LastPlayStats().error.find(k.reason), std::string::npos)
        << k.name << ": " << cvx::gdi::LastPlayStats().error;
    DeleteEnhMetaFile(emf);
  }
  // not a metafile at all: refused before any handle is made
  std::vector<uint8_t> junk(200, 0x41);
  // The second case has a plausible size but a null pointer, which must be refused without being
  // read.
  struct {
    const char* name;
    UINT size;
    const BYTE* data;
  } refused[] = {{"junk", (UINT)junk.size(), junk.data()}, {"no bytes behind a size", 200, nullptr}};
  for (auto& k : refused) {
    SetLastError(0);
    EXPECT_EQ(SetEnhMetaFileBits(k.size, k.data), nullptr) << k.name;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA) << k.name;
  }
}

TEST(Emf, UnknownRecordsAreSkippedAndCounted) {
  cvxtest::EmfBuilder b(50, 50);
  b.Raw(200, {1, 2, 3, 4});
  b.Raw(U_EMR_GLSRECORD, {0, 0, 0, 0});
  b.Select(b.Brush(0, 255, 0));
  b.Rectangle(0, 0, 20, 20);
  auto bytes = b.Finish();
  Canvas c(50, 50);
  HENHMETAFILE emf = SetEnhMetaFileBits((UINT)bytes.size(), bytes.data());
  RECT frame{0, 0, 50, 50};
  ASSERT_TRUE(PlayEnhMetaFile(c.dc, emf, &frame));
  EXPECT_EQ(cvx::gdi::LastPlayStats().skipped, 2u);
  // The rectangle comes after both unknown records, so its colour shows that playback went on past
  // them.
  EXPECT_EQ(GetPixel(c.dc, 5, 5), RGB(0, 255, 0));
  DeleteEnhMetaFile(emf);
}

TEST(Emf, RecordsCannotReachThePlayersSavedStates) {
  cvxtest::EmfBuilder b(20, 20);
  // The parameter is a little-endian signed 32-bit number: FB FF FF FF is 0xFFFFFFFB, or -5.
  // Negative values count back from the current state, positive ones name a saved level.
  b.Raw(U_EMR_RESTOREDC, {0xFB, 0xFF, 0xFF, 0xFF});  // RestoreDC(-5)
  b.Raw(U_EMR_RESTOREDC, {1, 0, 0, 0});              // RestoreDC(1)
  auto bytes = b.Finish();
  Canvas c(20, 20);
  SetTextColor(c.dc, RGB(1, 2, 3));
  // The caller's own state is level 1, exactly the level the second record asks for. If that
  // record were obeyed, this saved state would be used up and the RestoreDC below would fail.
  ASSERT_EQ(SaveDC(c.dc), 1);
  SetTextColor(c.dc, RGB(4, 5, 6));
  HENHMETAFILE emf = SetEnhMetaFileBits((UINT)bytes.size(), bytes.data());
  RECT frame{0, 0, 20, 20};
  EXPECT_TRUE(PlayEnhMetaFile(c.dc, emf, &frame));
  EXPECT_EQ(GetTextColor(c.dc), RGB(4, 5, 6));  // the player's state is back
  EXPECT_TRUE(RestoreDC(c.dc, -1));             // and its saved state is still there
  EXPECT_EQ(GetTextColor(c.dc), RGB(1, 2, 3));
  DeleteEnhMetaFile(emf);
}

TEST(Emf, RecordedMetafilePlaysBackAsDrawn) {
  Canvas direct(120, 80), played(120, 80);
  // Run once on a canvas and once on the recording DC, so both get identical calls. It selects
  // stock objects before deleting its own, which leaves either DC without dangling selections.
  auto draw = [](HDC dc) {
    HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
    HPEN p = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    SelectObject(dc, b);
    SelectObject(dc, p);
    Ellipse(dc, 5, 5, 60, 40);
    MoveToEx(dc, 0, 70, nullptr);
    LineTo(dc, 110, 60);
    POINT poly[3] = {{70, 10}, {110, 20}, {80, 50}};
    Polygon(dc, poly, 3);
    SetTextColor(dc, RGB(0, 128, 0));
    TextOutW(dc, 10, 45, u"Ab", 2);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(b);
    DeleteObject(p);
  };
  draw(direct.dc);
  // a metafile on the memory DC's own device: the frame is its pixels
  HDC ref = CreateCompatibleDC(nullptr);
  int mmW = GetDeviceCaps(ref, HORZSIZE), pxW = GetDeviceCaps(ref, HORZRES);
  int mmH = GetDeviceCaps(ref, VERTSIZE), pxH = GetDeviceCaps(ref, VERTRES);
  // Frames are in hundredths of a millimetre, so pixels are multiplied by 100 * mm / pixels of the
  // device and rounded. On a device 320 mm and 1280 pixels wide, 120 pixels would give 3000.
  RECT frame{0, 0, (LONG)(120 * 100.0 * mmW / pxW + 0.5), (LONG)(80 * 100.0 * mmH / pxH + 0.5)};
  HDC meta = CreateEnhMetaFileW(ref, nullptr, &frame, nullptr);
  ASSERT_NE(meta, nullptr);
  draw(meta);
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  ASSERT_NE(emf, nullptr);
  RECT target{0, 0, 120, 80};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &target)) << cvx::gdi::LastPlayStats().error;
  EXPECT_EQ(cvx::gdi::LastPlayStats().skipped, 0u);
  EXPECT_GT(direct.NonWhite(), 500);
  EXPECT_LE(played.Differences(direct), 40);  // scaling of the frame may move an edge pixel
  DeleteEnhMetaFile(emf);
  DeleteDC(ref);
}

// A pattern brush recorded into a metafile keeps its colour table as given:
// WORD palette indices for DIB_PAL_COLORS, three masks after a plain header
// with BI_BITFIELDS; the bits follow it.
TEST(Emf, RecordedPatternBrushesKeepTheirColourTables) {
  // `cbBmi` is the 40-byte header plus `table`; `cbBits` is 8 rows, each padded to 4 bytes. One
  // bit per pixel gives 8 * 4 = 32, sixteen bits give 8 * 16 = 128.
  struct Case {
    WORD bitCount;
    DWORD compression;
    UINT usage;
    size_t table;  // bytes after the 40-byte header
    uint32_t cbBmi, cbBits;
  } cases[] = {
      {1, BI_RGB, DIB_PAL_COLORS, 4, 44, 32},       // two indices; rows of 4 bytes
      {1, BI_RGB, DIB_RGB_COLORS, 8, 48, 32},       // two RGBQUADs
      {16, BI_BITFIELDS, DIB_RGB_COLORS, 12, 52, 128},  // three masks; rows of 16 bytes
  };
  for (const Case& k : cases) {
    // A packed DIB has header, table and bits back to back with no offsets stored, so a wrong
    // table size would also misplace the bits.
    std::vector<uint8_t> packed(40 + k.table + k.cbBits, 0);
    BITMAPINFOHEADER h{40, 8, 8, 1, k.bitCount, k.compression, 0, 0, 0, 0, 0};
    memcpy(packed.data(), &h, 40);
    if (k.compression == BI_BITFIELDS) {
      uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
      memcpy(&packed[40], masks, 12);
    } else if (k.usage == DIB_PAL_COLORS) {
      // Palette indices are 2 bytes each, so this table takes 4 bytes where two RGBQUADs take 8.
      WORD idx[2] = {0, 19};
      memcpy(&packed[40], idx, 4);
    } else {
      uint32_t colors[2] = {0x000000, 0xFFFFFF};
      memcpy(&packed[40], colors, 8);
    }
    HBRUSH brush = CreateDIBPatternBrushPt(packed.data(), k.usage);
    ASSERT_NE(brush, nullptr) << k.bitCount;
    HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(meta, nullptr);
    SelectObject(meta, brush);
    PatBlt(meta, 0, 0, 16, 16, PATCOPY);
    SelectObject(meta, GetStockObject(WHITE_BRUSH));
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    DeleteObject(brush);
    // The first call, without a buffer, returns only the size needed; the second fills the vector.
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, (UINT)bytes.size(), bytes.data());
    DeleteEnhMetaFile(emf);
    // EMR_CREATEDIBPATTERNBRUSHPT: type, size, ihBrush, iUsage, offBmi, cbBmi, offBits, cbBits
    bool found = false;
    for (size_t at = 0; at + 8 <= bytes.size();) {
      uint32_t type, size;
      memcpy(&type, &bytes[at], 4);
      memcpy(&size, &bytes[at + 4], 4);
      // A size below the 8-byte record header would stall the walk or break its steps; 0 would
      // loop forever.
      if (size < 8) break;
      // 32 bytes are the record header and the six 4-byte fields copied into `f`, where f[0] is
      // ihBrush and f[5] is cbBits.
      if (type == 94 && size >= 32) {
        uint32_t f[6];
        memcpy(f, &bytes[at + 8], 24);
        EXPECT_EQ(f[1], k.usage);
        EXPECT_EQ(f[3], k.cbBmi) << "bit count " << k.bitCount << ", usage " << k.usage;
        // Offsets count from the record's start, and the bits follow the table directly: with
        // offBmi 32 and cbBmi 44, offBits is 76, and 32 bytes of bits need a record of at least
        // 108.
        EXPECT_EQ(f[4], f[2] + k.cbBmi);
        EXPECT_EQ(f[5], k.cbBits);
        EXPECT_GE(size, f[4] + f[5]);
        found = true;
      }
      at += size;
    }
    // Without this, a metafile holding no brush record would pass, as none of the checks in the
    // loop would run.
    EXPECT_TRUE(found);
  }
}

}  // namespace
