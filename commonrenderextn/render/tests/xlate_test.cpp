// The translation layer's image descriptions, brushes, clip fills, blits and
// strip merging, driven with engine objects into the vector renderer; the
// printer stream is read back with the PCL reader of pcl_decoders.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/render/bitmaprenderer.h"
#include "commonrenderextn/render/rasterjob.h"
#include "commonrenderextn/render/scalingrenderer.h"
#include "commonrenderextn/render/stripmerger.h"
#include "commonrenderextn/render/tests/capture_buffer.h"
#include "commonrenderextn/render/tests/job_settings.h"
#include "commonrenderextn/render/tests/listed_clip.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/vectorrenderer.h"
#include "commonrenderextn/render/xlate_blit.h"
#include "commonrenderextn/render/xlate_brush.h"
#include "commonrenderextn/render/xlate_images.h"
#include "platform/testing.h"
#include "platform/windows.h"

// This and the comparison below stand outside the unnamed namespace because RECTL is a global
// type: the test macros and std::vector's comparison find them by argument-dependent lookup, which
// searches the type's own namespace.
static std::ostream& operator<<(std::ostream& os, const RECTL& r) {
  return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
static bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

using pcltest::ParsePcl;
using pcltest::PclItem;

// A bitmap surface over memory the test owns (top-down rows).
struct Surface {
  // The record points into bits_, so that vector must not be resized later and a Surface should be
  // passed by reference. The tests spoil single fields of `so` afterwards to produce surfaces that
  // must be refused.
  Surface(LONG cx, LONG cy, ULONG format, LONG stride = 0) {
    const int bits = format == BMF_1BPP ? 1 : format == BMF_4BPP ? 4 : format == BMF_8BPP ? 8
                   : format == BMF_16BPP ? 16 : format == BMF_24BPP ? 24 : 32;
    // Rows are padded to whole 32-bit words: 4 pixels of 24 bits are 96 bits, or 12 bytes, and 16
    // pixels of 1 bit still take 4 bytes.
    if (stride == 0) stride = LONG((cx * bits + 31) / 32 * 4);
    bits_.assign(size_t(stride) * size_t(cy), 0);
    so.sizlBitmap = SIZEL{cx, cy};
    so.cjBits = ULONG(bits_.size());
    // For top-down rows the first scan line is also the start of the memory, so both pointers
    // agree and lDelta is positive.
    so.pvBits = so.pvScan0 = bits_.data();
    so.lDelta = stride;
    so.iBitmapFormat = format;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
  }
  BYTE* Row(LONG y) { return bits_.data() + size_t(y) * size_t(so.lDelta); }
  void Fill24(DWORD bgrColour) {  // 0x00BBGGRR as blue, green, red bytes
    for (LONG y = 0; y < so.sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so.sizlBitmap.cx; ++x) {
        BYTE* p = Row(y) + 3 * x;
        // The value has red in its lowest byte while the surface stores blue first, so 0x0000FF
        // (red) is written as 00 00 FF. Padding at the end of a row stays zero.
        p[0] = BYTE(bgrColour >> 16), p[1] = BYTE(bgrColour >> 8), p[2] = BYTE(bgrColour);
      }
  }
  std::vector<BYTE> bits_;
  SURFOBJ so = {};
};

// A table translation of indexed colours.
struct Xlate {
  // The XLATEOBJ points into this object's own table, which therefore has to live as long as the
  // translation is used. An empty list gives a null table with a count of zero, as the trivial
  // translation needs.
  explicit Xlate(std::vector<ULONG> entries, FLONG fl = XO_TABLE) : table(std::move(entries)) {
    xo.flXlate = fl;
    xo.cEntries = ULONG(table.size());
    xo.pulXlate = table.empty() ? nullptr : table.data();
  }
  std::vector<ULONG> table;
  XLATEOBJ xo = {};
};

using Settings = JobSettings;

// The vector renderer, recording the slots the translation layer calls
// before they reach it.
class CRecordingVectorRenderer : public CVectorRenderer {
 public:
  using CVectorRenderer::CVectorRenderer;
  struct Band {
    DWORD cx, cy;
    RECTL dest, clip;
  };
  // The call is logged before it can be declined, so a refused fill still leaves its begin line.
  // The base class fills the first batch through the virtual VFillRects, which lands in the
  // override below; inBegin keeps that inner call out of the log, so 40 rectangles read as "rects
  // 32" and then "rects 8".
  int IBeginFillRects(BRUSHINFO* b, DWORD c, RECTL* r) override {
    log.push_back("begin pass " + std::to_string(b->dwPass) + " rects " + std::to_string(c));
    if (declineFills) return 0;
    inBegin = true;  // the renderer fills the first batch itself
    const int r2 = CVectorRenderer::IBeginFillRects(b, c, r);
    inBegin = false;
    return r2;
  }
  void VFillRects(DWORD c, RECTL* r) override {
    if (!inBegin) log.push_back("fill rects " + std::to_string(c));
    CVectorRenderer::VFillRects(c, r);
  }
  // The base class's answer is passed on unchanged, since it decides whether the caller runs
  // another pass.
  BOOL BEndFillRects() override {
    log.push_back("end");
    return CVectorRenderer::BEndFillRects();
  }
  int IBeginImage(IMAGEDESC* s, IMAGEDESC* m, IMAGEINFO* i) override {
    char text[64];
    // Pass and raster operation are written down before the base class gets the record, so the log
    // shows what the translation layer asked for.
    snprintf(text, sizeof text, "image pass %u rop %04X", unsigned(i->brush.dwPass), unsigned(i->brush.dwRop4));
    log.push_back(text);
    return CVectorRenderer::IBeginImage(s, m, i);
  }
  void VDrawImageBand(IMAGEBAND* b) override {
    // The sizes and rectangles are copied, because the tests compare them after the blit has
    // returned.
    bands.push_back(Band{b->dwWidth, b->dwHeight, b->rclDest, b->rclClip});
    CVectorRenderer::VDrawImageBand(b);
  }
  std::vector<std::string> log;
  std::vector<Band> bands;
  // Makes the rectangle begin slot answer 0 without reaching the vector renderer, which stands for
  // a renderer that refuses the fill.
  bool declineFills = false;
  bool inBegin = false;
};

// A vector renderer on a started page of 4760 x 6814 pixels, its stream
// captured.
struct Page {
  // Output and page rectangle are set before the page begins. The final Take() throws away what
  // starting the page wrote, so a test sees just the commands of its own drawing.
  Page() : renderer(&s.settings) {
    renderer.VSetOutput(&out);
    const RECTL page = {0, 0, 4760, 6814};
    renderer.VSetPageRect(&page);
    renderer.BBeginPage(1);
    out.Take();
  }
  // Taking the stream also empties it: a second call returns only what was written since the
  // first. Some tests rely on this to tell held-back output from sent output.
  std::vector<PclItem> Items() { return ParsePcl(out.Take()); }
  // The member order matters: the settings and the capture buffer are built before the renderer
  // that points to them and destroyed after it.
  Settings s;
  CCaptureBuffer out{0x10000};
  CRecordingVectorRenderer renderer;
};

// Values come back in stream order, duplicates included, so the size of the result counts how
// often a command was sent.
std::vector<std::string> Keys(const std::vector<PclItem>& items, const std::string& key) {
  std::vector<std::string> v;
  for (const PclItem& i : items)
    if (i.key == key) v.push_back(i.value);
  return v;
}

// ---------------------------------------------------------------- image descriptions

TEST(ImageDesc, SurfaceTypePaletteAndConverter) {
  Surface mono(16, 2, BMF_1BPP), four(4, 2, BMF_4BPP), eight(4, 2, BMF_8BPP), rgb(4, 2, BMF_24BPP);
  Xlate identity({}, XO_TRIVIAL), short16(std::vector<ULONG>(15, 0)), full16(std::vector<ULONG>(16, 0x0000FF));
  Xlate keepsRed({0}), movesRed({0});
  // A 24-bit translation is not a table: the engine answers from the fields.
  keepsRed.xo.flXlate = XO_TRIVIAL;
  ULONG swapTable[256];
  // Entry 0xFF becomes 0xFF0000, so the red value moves to another byte. This is what tells a
  // translation that swaps the byte order from one that keeps it.
  for (ULONG i = 0; i < 256; ++i) swapTable[i] = i << 16;
  movesRed.xo.flXlate = XO_TABLE;
  movesRed.xo.cEntries = 256;
  movesRed.xo.pulXlate = swapTable;
  struct Case {
    const char* name;
    SURFOBJ* pso;
    XLATEOBJ* pxlo;
    BOOL ok;
    BYTE type;
    std::vector<DWORD> palette;
    bool converter;
  } cases[] = {
      {"1 bpp without translation reads black and white", &mono.so, nullptr, TRUE, 1, {0, 0xFFFFFF}, true},
      {"4 bpp with a trivial translation is refused", &four.so, &identity.xo, FALSE, 2, {}, false},
      {"4 bpp with 15 table entries is refused", &four.so, &short16.xo, FALSE, 2, {}, false},
      {"4 bpp with 16 entries takes them", &four.so, &full16.xo, TRUE, 2, std::vector<DWORD>(16, 0x0000FF), true},
      {"8 bpp with 16 entries is refused", &eight.so, &full16.xo, FALSE, 3, {}, false},
      {"24 bit whose translation keeps 0xFF is red first", &rgb.so, &keepsRed.xo, TRUE, 128, {}, true},
      {"24 bit whose translation moves 0xFF stays blue first", &rgb.so, &movesRed.xo, TRUE, 5, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IMAGEDESC d;
    VInitImageDesc(&d);
    const RECTL r = {0, 0, 4, 2};
    // The description is built for blue-first 24-bit pixels. A source of that type (5) needs no
    // converter, whereas red-first (128) and indexed sources do.
    EXPECT_EQ(BBuildImageDesc(c.pso, c.pxlo, &r, nullptr, PIXTYPE_24BPP, &d), c.ok);
    if (c.ok) {
      // Type, palette and converter are compared for accepted surfaces only; the type column of a
      // refused row is not checked.
      EXPECT_EQ(d.bPixelType, c.type);
      EXPECT_NE(d.pSource, nullptr);
      EXPECT_EQ(std::vector<DWORD>(d.pPalette, d.pPalette + d.cPalette), c.palette);
      EXPECT_EQ(d.pConversion != nullptr, c.converter);
    } else {
      // A refused surface must leave the description empty, so that VFreeImageDesc below can be
      // called after either outcome.
      EXPECT_EQ(d.pSource, nullptr);
      EXPECT_EQ(d.cPalette, 0u);
    }
    VFreeImageDesc(&d);
  }
}

TEST(ImageDesc, ColourTableForcesAConverterAndBadSurfacesAreRefused) {
  Surface rgb(4, 2, BMF_24BPP);
  CColorContext plain;
  IMAGEDESC d;
  VInitImageDesc(&d);
  // Passing a colour context is not enough to bring in a converter: this one holds no colour table
  // and the pixel types agree, so the pixels can pass as they are.
  ASSERT_TRUE(BBuildImageDesc(&rgb.so, nullptr, nullptr, &plain, PIXTYPE_24BPP, &d));
  EXPECT_EQ(d.pConversion, nullptr) << "same type, no colour table";
  VFreeImageDesc(&d);

  Surface lying(100, 100, BMF_24BPP);
  // A row of 100 pixels takes 300 bytes, so the surface claims 30,000 bytes while the size field
  // admits 1000. Reading it by its dimensions would run past the stated memory.
  lying.so.cjBits = 1000;  // far less than the rows claim
  Surface device(4, 4, BMF_24BPP);
  device.so.iType = STYPE_DEVICE;
  Surface noBits(4, 4, BMF_24BPP);
  noBits.so.pvBits = nullptr;
  // Each of the three surfaces is spoilt in a single field, so each has one reason to be refused;
  // the null pointer is the fourth case. The same description is used throughout and must stay
  // empty after each refusal.
  for (SURFOBJ* pso : {&lying.so, &device.so, &noBits.so, static_cast<SURFOBJ*>(nullptr)}) {
    EXPECT_FALSE(BBuildImageDesc(pso, nullptr, nullptr, nullptr, PIXTYPE_24BPP, &d));
    EXPECT_EQ(d.pSource, nullptr);
  }
  // Setting a palette of zero entries succeeds and leaves no palette behind, even on a description
  // that has just been through failed builds.
  EXPECT_TRUE(BSetImagePalette(&d, 0, IMAGEPAL_NEW));
  EXPECT_EQ(d.pPalette, nullptr);
}

TEST(ImageDesc, FittingAddsAStretchOnlyWhenTheSizeDiffers) {
  Surface rgb(100, 50, BMF_24BPP);
  IMAGEDESC d;
  VInitImageDesc(&d);
  ASSERT_TRUE(BBuildImageDesc(&rgb.so, nullptr, nullptr, nullptr, PIXTYPE_24BPP, &d));
  // Keeping the first source's address shows whether fitting wrapped it or left it alone.
  CImageSource* base = d.pSource;
  SIZEL same = {100, 50}, twice = {200, 100}, empty = {0, 10};
  EXPECT_TRUE(BFitImageDesc(&same, &d, 1, 1));
  EXPECT_EQ(d.pSource, base);
  EXPECT_EQ(d.pUnstretched, nullptr);
  // A width of zero is refused without touching the description, so the following call still
  // starts from the unstretched source.
  EXPECT_FALSE(BFitImageDesc(&empty, &d, 1, 1));
  EXPECT_TRUE(BFitImageDesc(&twice, &d, 1, 1));
  // After stretching, the original source remains reachable through pUnstretched, pSource is the
  // stretch on top of it, and rclSource is counted in stretched pixels. Code that reads the source
  // must use that new rectangle.
  EXPECT_EQ(d.pUnstretched, base);
  EXPECT_EQ(d.rclSource, (RECTL{0, 0, 200, 100}));
  ASSERT_TRUE(d.pSource->BBegin(&d.rclSource));
  EXPECT_EQ(d.pSource->IDeliveredWidth(), 200);
  // Freeing releases the stretched and the original source together and clears both pointers, so
  // neither may be used afterwards.
  VFreeImageDesc(&d);
  EXPECT_EQ(d.pSource, nullptr);
  EXPECT_EQ(d.pUnstretched, nullptr);
}

// A device-format bitmap the engine keeps (a hand-over too large to keep
// whole) is read through EngCopyBits: every orientation delivers the rows a
// bitmap of the same pixels delivers, also from the middle of a byte.
struct KeptHandOver {
  // The blit hook is a plain function pointer without a context argument, so its findings travel
  // to the test through these statics.
  static inline bool engineKept = false;
  static inline std::vector<std::vector<BYTE>> copied, whole;
  // Each orientation's rows of the rectangle, as the description delivers them.
  static void ReadEveryWay(SURFOBJ* pso, const RECTL& rect, BYTE wanted, std::vector<std::vector<BYTE>>* out) {
    // Five ways of reading: neither flag, each flag alone, a quarter turn, and a quarter turn with
    // both flags set.
    const ORIENTATION ways[] = {{FALSE, FALSE, 0, nullptr},
                                {FALSE, TRUE, 0, nullptr},
                                {TRUE, FALSE, 0, nullptr},
                                {FALSE, FALSE, 90, nullptr},
                                {TRUE, TRUE, 90, nullptr}};
    for (const ORIENTATION& way : ways) {
      IMAGEDESC d;
      VInitImageDesc(&d);
      std::vector<BYTE> rows;
      // If a description cannot be built or begun, `rows` stays empty but is still appended. The
      // two result lists thus stay aligned, and the test catches the empty entry.
      if (BBuildImageDesc(pso, nullptr, &rect, nullptr, wanted, &d)) {
        ORIENTATION o = way;
        // The orientation needs the converter of the description just built, hence the copy of the
        // constant entry. It has to be set before BBegin, which starts the reading in that
        // orientation.
        o.pConverter = PConverterOf(&d);
        d.pSource->VSetOrientation(&o);
        if (d.pSource->BBegin(&rect)) {
          // The row size is asked for after BBegin, since a quarter turn swaps the sides and with
          // them the length of a delivered row.
          const LONGLONG cb = IImageSourceRowBytes(d.pSource, PConverterOf(&d));
          for (CRowIterator it(d.pSource); !it.BDone(); it.VNextRow())
            rows.insert(rows.end(), it.PRow()->apbPlanes[0], it.PRow()->apbPlanes[0] + cb);
        }
      }
      VFreeImageDesc(&d);
      out->push_back(rows);
    }
  }
  static BOOL APIENTRY BitBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ* msk, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                              BRUSHOBJ*, POINTL*, ROP4) {
    // Holds when neither picture nor mask arrives as an ordinary bitmap, the situation this test
    // is about. Otherwise the comparison below would pass without exercising the copy through the
    // engine.
    engineKept = src->iType != STYPE_BITMAP && msk->iType != STYPE_BITMAP;
    for (SURFOBJ* pso : {src, msk}) {
      // the same pixels in a bitmap, copied out at once
      HSURF h = (HSURF)EngCreateBitmap(pso->sizlBitmap, 0, pso->iBitmapFormat, BMF_TOPDOWN, nullptr);
      // Associated with the same device but with no hooks, so drawing into this bitmap is done by
      // the engine and does not come back to the driver's functions.
      EngAssociateSurface(h, pso->hdev, 0);
      SURFOBJ* bitmap = EngLockSurface(h);
      RECTL all = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
      POINTL origin = {0, 0};
      EXPECT_TRUE(EngCopyBits(bitmap, pso, nullptr, nullptr, &all, &origin));
      const BYTE wanted = pso == msk ? PIXTYPE_1BPP : PIXTYPE_24BPP;
      // The second rectangle starts at column 5, in the middle of a byte of the 1-bit mask, and
      // stops short of the right and bottom edges. Reading it correctly needs bit shifts as well
      // as offsets.
      for (const RECTL& r : {all, RECTL{5, 3, all.right - 9, all.bottom - 2}}) {
        ReadEveryWay(pso, r, wanted, &copied);
        ReadEveryWay(bitmap, r, wanted, &whole);
      }
      // Two rectangles in five ways make 10 readings per surface, 20 for picture and mask. The
      // grey readings of the picture add 5, which gives the 25 entries the test expects.
      if (pso == src) ReadEveryWay(pso, all, PIXTYPE_GREY8, &copied), ReadEveryWay(bitmap, all, PIXTYPE_GREY8, &whole);
      // The surface has to be unlocked before it is deleted, and both happen inside the loop so
      // that the picture's copy is gone before the mask's is made.
      EngUnlockSurface(bitmap);
      EngDeleteSurface(h);
    }
    return TRUE;
  }
};

TEST(ImageDesc, ABitmapTheEngineKeepsIsReadAsItsOwnPixels) {
  // Nothing reads this variable through the handles; its address merely serves as a distinct,
  // non-null value for the device and the surface.
  int token = 0;
  HDEV hdev = cvx::testing::MakeEngineDevice(reinterpret_cast<DHPDEV>(&token), PAL_RGB, KeptHandOver::BitBlt);
  HSURF hs = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(&token), SIZEL{1500, 1100}, BMF_24BPP);
  // BitBlt is the one hooked function, so the engine carries out the stretch itself and hands the
  // result to the hook as picture and mask surfaces.
  ASSERT_TRUE(EngAssociateSurface(hs, hdev, HOOK_BITBLT));
  SURFOBJ* so = EngLockSurface(hs);
  // a picture of 13 x 9 pixels, each its own colour, stretched past the
  // page's corner through a mask of its own (the hand-over's mask rows differ)
  HSURF hp = (HSURF)EngCreateBitmap(SIZEL{13, 9}, 0, BMF_32BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* picture = EngLockSurface(hp);
  // Multiplying by an odd number keeps distinct values distinct in the low 24 bits too, so the 117
  // pixels have 117 different colours and a misplaced pixel cannot go unnoticed.
  for (ULONG i = 0; i < picture->cjBits / 4; ++i) static_cast<DWORD*>(picture->pvBits)[i] = 0x9E3779B9u * (i + 1);
  HSURF hm = (HSURF)EngCreateBitmap(SIZEL{13, 9}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* mask = EngLockSurface(hm);
  for (ULONG i = 0; i < mask->cjBits; ++i) static_cast<BYTE*>(mask->pvBits)[i] = BYTE(0xB5 ^ (i * 37));
  // The target is 1600 x 1180 pixels on a surface of 1500 x 1100, so it crosses the right and
  // bottom edges.
  RECTL dest = {20, 10, 1620, 1190}, from = {0, 0, 13, 9};
  POINTL maskAt = {0, 0};
  // The statics outlive a test run; without clearing them a repeated run would add its readings to
  // the old ones and miss the count of 25.
  KeptHandOver::copied.clear();
  KeptHandOver::whole.clear();
  ASSERT_TRUE(EngStretchBlt(so, picture, mask, nullptr, nullptr, nullptr, nullptr, &dest, &from, &maskAt,
                            COLORONCOLOR));
  EXPECT_TRUE(KeptHandOver::engineKept);
  ASSERT_EQ(KeptHandOver::copied.size(), 25u);
  ASSERT_EQ(KeptHandOver::whole.size(), 25u);
  for (size_t i = 0; i < 25; ++i) {
    SCOPED_TRACE("reading " + std::to_string(i));
    // Two failed readings would compare equal, so the reference reading is first required to hold
    // data.
    EXPECT_FALSE(KeptHandOver::whole[i].empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch down to the number of the reading, where
    // EXPECT_EQ would print the pixel bytes.
    EXPECT_TRUE(KeptHandOver::copied[i] == KeptHandOver::whole[i]);
  }
  EngUnlockSurface(mask);
  EngDeleteSurface(hm);
  EngUnlockSurface(picture);
  EngDeleteSurface(hp);
  EngUnlockSurface(so);
  EngDeleteSurface(hs);
  // The device goes last, after the surface that is associated with it.
  cvx::testing::FreeEngineDevice(hdev);
}

// ---------------------------------------------------------------- brushes

TEST(Brush, ChannelsSnapToTheFiveLevelsHalfwayDown) {
  // Each pair sits on a boundary between the levels 0, 84, 180, 210 and 255. Midway goes down: 42
  // is halfway between 0 and 84 and gives 0, 43 gives 84; 132 gives 84, 133 gives 180.
  const std::pair<DWORD, DWORD> cases[] = {{42, 0}, {43, 84}, {132, 84}, {133, 180}, {195, 180},
                                           {196, 210}, {232, 210}, {233, 255}, {255, 255}, {0, 0}};
  for (auto [in, out] : cases) {
    EXPECT_EQ(DWSnapColorToLevels(in), out) << in;
    // The three channels are snapped independently: the tested value sits in the blue byte while
    // green is 0x80 = 128, which goes to 84 whatever its neighbour does.
    EXPECT_EQ(DWSnapColorToLevels(in << 16 | 0x8000), out << 16 | 84u << 8) << in;
  }
}

TEST(Brush, BrushInfoFromSolidPatternAndMissingBrushes) {
  // The blocks are DWORD arrays so that the pattern header placed over them is properly aligned.
  DWORD patternBlock[16] = {};
  auto* unusable = reinterpret_cast<REALIZEDPATTERN*>(patternBlock);
  // Pixel type 0 marks a pattern that the renderer has refused. The brush step reads this mark and
  // returns FALSE.
  unusable->dwPixelType = 0;
  DWORD usableBlock[16] = {};
  reinterpret_cast<REALIZEDPATTERN*>(usableBlock)->dwPixelType = PIXTYPE_RGB24;
  // A BRUSHOBJ either carries a colour or, with BRUSH_NOT_SOLID in the colour field, points to the
  // block made when the pattern was realised.
  BRUSHOBJ solid = {0x00FF0000, nullptr, 0}, pattern = {BRUSH_NOT_SOLID, usableBlock, 0},
           refused = {BRUSH_NOT_SOLID, unusable, 0};
  const POINTL org = {7, 9};
  CColorContext context;  // no colour table, mode 0: colours pass unchanged
  struct Case {
    const char* name;
    BRUSHOBJ* pbo;
    DWORD options;
    BOOL ok;
    DWORD colour;
    void* pattern;
    POINTL origin;
    DWORD fill;
  } cases[] = {
      {"solid blue keeps its colour", &solid, 0, TRUE, 0x00FF0000, nullptr, {0, 0}, 1},
      {"pattern takes the block and the origin", &pattern, 1, TRUE, 0, usableBlock, {7, 9}, 0},
      {"no brush paints nothing", nullptr, 2, TRUE, 0, nullptr, {0, 0}, 1},
      {"a pattern the renderer cannot take", &refused, 0, FALSE, 0, nullptr, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BRUSHINFO b = {};
    // The brush origin is passed in each case, yet just the pattern case stores it: solid and
    // missing brushes keep 0,0. The expected fill mode also differs, 0 for a pattern and 1 for the
    // other accepted brushes.
    ASSERT_EQ(BRealizeBrushColor(&b, nullptr, c.pbo, &org, 0xAACC, c.options, &context), c.ok);
    // After a refusal the contents of the brush record are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(b.dwColor, c.colour);
    EXPECT_EQ(b.pPattern, c.pattern);
    EXPECT_EQ(b.xOrigin, c.origin.x);
    EXPECT_EQ(b.yOrigin, c.origin.y);
    EXPECT_EQ(b.dwRop4, 0xAACCu);
    EXPECT_EQ(b.pColorContext, &context);
    EXPECT_EQ(b.dwFillMode, c.fill);
  }
}

// A view into the vector's memory, valid as long as the vector is neither changed nor destroyed.
const REALIZEDPATTERN* Block(const std::vector<BYTE>& v) { return reinterpret_cast<const REALIZEDPATTERN*>(v.data()); }

TEST(Brush, CrossHatchRealisesAsSixteenSquareWithItsLinesAsMask) {
  Page page;
  Surface gdiPattern(8, 8, BMF_1BPP);  // GDI's own hatch surface is not used
  // With index 0 as white and index 1 as red, the background is white and the lines take the
  // colour of index 1.
  Xlate colours({0xFFFFFF, 0x0000FF});  // index 0 white, index 1 red
  std::vector<BYTE> block;
  // The hatch number selects a built-in pattern. The surface passed along is all zeros, so lines
  // in the result cannot have come from it.
  ASSERT_TRUE(BBuildRealizedPattern(&page.renderer, nullptr, &gdiPattern.so, nullptr, &colours.xo, HS_CROSS, &block));
  const REALIZEDPATTERN* p = Block(block);
  EXPECT_EQ(p->cx, 16u);
  EXPECT_EQ(p->cy, 16u);
  EXPECT_EQ(p->dwPixelType, PIXTYPE_RGB24);
  EXPECT_EQ(p->fMask, 1u);
  EXPECT_EQ(p->dwPaletteCode, 2u);
  // 16 pixels of 3 bytes make rows of 48 bytes, and 16 mask bits make 2. The mask starts behind
  // the 768 bytes of pixels, and with the 44-byte header the block has 50 * 16 + 44 = 844 bytes.
  EXPECT_EQ(p->cbStride, 48u);
  EXPECT_EQ(p->cbMaskOffset, 48u * 16);
  EXPECT_EQ(p->cbMaskStride, 2u);
  EXPECT_EQ(block.size(), (48u + 2u) * 16 + 44);
  const BYTE* rows = p->PbRows();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The lines are two pixels thick: columns 14 and 15, rows 7 and 8.
      const bool line = x == 14 || x == 15 || y == 7 || y == 8;
      const BYTE* px = rows + y * 48 + 3 * x;
      // Mask bits run from the highest bit down: for x = 14 the second byte of the row is shifted
      // right by 7 - 6 = 1.
      const bool maskBit = (rows[48 * 16 + y * 2 + x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(maskBit, line) << x << "," << y;
      // red first: lines red (FF 00 00), the rest white
      ASSERT_EQ(px[0], 0xFF);
      // Red and white both have FF in their first byte, so the third byte is the one that
      // separates line from background.
      ASSERT_EQ(px[2], line ? 0x00 : 0xFF) << x << "," << y;
    }
  BRUSHOBJ bo = {BRUSH_NOT_SOLID, block.data(), 0};
  BRUSHINFO b = {};
  EXPECT_TRUE(BRealizeBrushColor(&b, &page.renderer, &bo, nullptr, 0xCCCC, 0, nullptr));
  // A second pattern is realised into a vector of its own, so p still points to the first block.
  // Ids advance even for identical input.
  EXPECT_EQ(p->dwId + 1, [&] {
    std::vector<BYTE> next;
    BBuildRealizedPattern(&page.renderer, nullptr, &gdiPattern.so, nullptr, &colours.xo, HS_CROSS, &next);
    return Block(next)->dwId;
  }()) << "every realisation takes the next id";
}

TEST(Brush, PatternSizesAndTwoColourSnapping) {
  Page page;
  struct Case {
    const char* name;
    LONG size;
    std::vector<ULONG> colours;
    DWORD cx;
    DWORD type;
    DWORD first, second;  // pixel 0 (index 0) and pixel 1 (index 1), 0x00BBGGRR
  } cases[] = {
      {"8 x 8 is delivered as 16 x 16", 8, {0x000000, 0xFFFFFF}, 16, PIXTYPE_RGB24, 0x000000, 0xFFFFFF},
      {"12 x 12 stays and the vector renderer refuses it", 12, {0x000000, 0xFFFFFF}, 12, 0, 0, 0},
      {"both colours snap to black: the colours stay", 8, {0x202020, 0x282828}, 16, PIXTYPE_RGB24, 0x202020, 0x282828},
      {"32 and 192 become black and grey 180", 8, {0x202020, 0xC0C0C0}, 16, PIXTYPE_RGB24, 0x000000, 0xB4B4B4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(c.size, c.size, BMF_1BPP);
    // One byte per row sets the first eight pixels. The 12-pixel surface keeps zeros in the rest,
    // which does not matter, as its pixels are never delivered.
    for (LONG y = 0; y < c.size; ++y) s.Row(y)[0] = 0x55;  // 0 1 0 1 ...
    Xlate colours(c.colours);
    std::vector<BYTE> block;
    // 7 lies beyond GDI's hatch styles 0 to 5, so the surface itself is used. The call succeeds
    // even for the size the renderer refuses; the refusal is recorded in the block and takes
    // effect when the brush is used.
    ASSERT_TRUE(BBuildRealizedPattern(&page.renderer, nullptr, &s.so, nullptr, &colours.xo, 7, &block));
    const REALIZEDPATTERN* p = Block(block);
    EXPECT_EQ(p->cx, c.cx);
    EXPECT_EQ(p->dwPixelType, c.type);
    EXPECT_EQ(p->fMask, 0u);
    // The refused pattern keeps its size in the header, but both strides are zero. Code that finds
    // type 0 must therefore not go looking for rows.
    if (c.type == 0) {
      // a refused pattern carries no pixels: the header alone
      EXPECT_EQ(block.size(), 44u);
      EXPECT_EQ(p->cy, 12u);
      EXPECT_EQ(p->cbStride, 0u);
      EXPECT_EQ(p->cbMaskStride, 0u);
      BRUSHOBJ bo = {BRUSH_NOT_SOLID, block.data(), 0};
      BRUSHINFO b = {};
      EXPECT_FALSE(BRealizeBrushColor(&b, &page.renderer, &bo, nullptr, 0xCCCC, 0, nullptr));
      continue;
    }
    // 8 x 8 stretched to 16 x 16: each source pixel covers two
    const BYTE* px = p->PbRows();
    auto colour = [](const BYTE* q) { return DWORD(q[0]) | DWORD(q[1]) << 8 | DWORD(q[2]) << 16; };
    // Snapping is given up when it would make both colours equal: 32 and 40 both go to 0 and the
    // pattern would vanish, so they stay. 32 and 192 go to 0 and 180 (0xB4), which still differ.
    EXPECT_EQ(colour(px), c.first);
    // Doubling moves source pixel 1 to column 2 of the delivered row, 6 bytes in.
    EXPECT_EQ(colour(px + 3 * 2), c.second);
  }
}

// The raster renderer takes no pattern: a brush realised for it is the
// header alone, whatever the pattern's size, and fills with it are declined.
TEST(Brush, RasterRendererRefusesPatternsWithoutCopyingThem) {
  CRasterRenderer raster(nullptr);
  for (LONG size : {8L, 16L, 64L}) {
    SCOPED_TRACE(size);
    Surface s(size, size, BMF_1BPP);
    Xlate colours({0x000000, 0xFFFFFF});
    std::vector<BYTE> block;
    ASSERT_TRUE(BBuildRealizedPattern(&raster, nullptr, &s.so, nullptr, &colours.xo, 7, &block));
    // 44 bytes is the header by itself. The same figure for 8, 16 and 64 pixels shows that no
    // pixels were copied for a renderer that would not use them.
    ASSERT_EQ(block.size(), 44u);
    const REALIZEDPATTERN* p = Block(block);
    EXPECT_EQ(p->dwPixelType, 0u);
    EXPECT_EQ(p->cbStride, 0u);
    BRUSHOBJ bo = {BRUSH_NOT_SOLID, block.data(), 0};
    BRUSHINFO b = {};
    EXPECT_FALSE(BRealizeBrushColor(&b, &raster, &bo, nullptr, 0xCCCC, 0, nullptr));
  }
}

// ---------------------------------------------------------------- clip fills

TEST(ClipFill, EveryBatchOfEveryPassReachesTheRenderer) {
  std::vector<RECTL> rects;
  // Columns 5 wide and 10 apart leave gaps, so no two rectangles touch. Forty of them overflow one
  // batch of 32 and leave 8 for the second.
  for (LONG i = 0; i < 40; ++i) rects.push_back({i * 10, 0, i * 10 + 5, 10});
  struct Case {
    const char* name;
    DWORD rop4;
    std::vector<std::string> log;
  } cases[] = {
      {"one pass", 0xCCCC, {"begin pass 1 rects 32", "fill rects 8", "end"}},
      {"two ROP3 bytes: two passes",
       0xAACC,
       {"begin pass 1 rects 32", "fill rects 8", "end", "begin pass 2 rects 32", "fill rects 8", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    CListedClip clip({0, 0, 1000, 10}, rects);
    BRUSHINFO b = {};
    b.dwColor = 0x0000FF;
    b.dwRop4 = c.rop4;
    b.dwFillMode = 1;
    // The walker receives the address of the brush's pass counter. It starts at 0 and the first
    // begin call must see 1; two different bytes in the ROP4, as in 0xAACC, lead to a second pass
    // in which the full list is sent again.
    EXPECT_TRUE(BEnumClipRects(&page.renderer, &clip, &b.dwPass));
    EXPECT_EQ(page.renderer.log, c.log);
    // the rectangles went out as one rectangle group per batch
    EXPECT_FALSE(page.out.Take().empty());
  }
  Page page;
  CListedClip none({0, 0, 1000, 10}, {});
  BRUSHINFO b = {};
  // An empty clip counts as success without opening a fill, in the same way as an empty path.
  EXPECT_TRUE(BEnumClipRects(&page.renderer, &none, &b.dwPass)) << "empty clip";
  EXPECT_TRUE(page.renderer.log.empty());
  CListedClip some({0, 0, 1000, 10}, rects);
  page.renderer.declineFills = true;
  // If the renderer declines the first batch, the call returns FALSE. A missing renderer gives the
  // same answer.
  EXPECT_FALSE(BEnumClipRects(&page.renderer, &some, &b.dwPass));
  EXPECT_FALSE(BEnumClipRects(nullptr, &some, &b.dwPass));
}

// ---------------------------------------------------------------- blits

TEST(Blit, PrepareWorksOutRectanglesAndMirrors) {
  Surface src(100, 10, BMF_24BPP), mask(100, 10, BMF_1BPP);
  struct Case {
    const char* name;
    POINTL ptSrc;
    RECTL* prclSrc;
    RECTL dest;
    SURFOBJ* psoMask;
    POINTL ptMask;
    BOOL ok;
    RECTL src, dst, msk;
    BOOL mirrorX;
  };
  // The second rectangle starts 50 columns left of the surface. Its 150 columns go to 300 target
  // pixels, two for each column, so cutting off 50 columns moves the left target edge from 0 to
  // 100.
  RECTL wide = {0, 0, 100, 10}, stretched = {-50, 0, 100, 10};
  // Cutting the source cuts the matching part of the target. From (-10, 0) the 50 columns lose 10,
  // so the target starts at 210. When mirrored, the lost columns belong at the right, so 200 to
  // 250 ends at 240. The mask start moves by the same 10, from 20 to 30. A mask start of 60 plus
  // 50 columns exceeds the mask's 100 and is refused.
  const Case cases[] = {
      {"copy from (-10, 0) lands where columns 0..39 belong", {-10, 0}, nullptr, {200, 100, 250, 110}, nullptr, {},
       TRUE, {0, 0, 40, 10}, {210, 100, 250, 110}, {}, FALSE},
      {"right-to-left target mirrors and is normalised", {0, 0}, nullptr, {250, 100, 200, 110}, nullptr, {}, TRUE,
       {0, 0, 50, 10}, {200, 100, 250, 110}, {}, TRUE},
      {"mirrored and clipped: the cut part is at the right", {-10, 0}, nullptr, {250, 100, 200, 110}, nullptr, {},
       TRUE, {0, 0, 40, 10}, {200, 100, 240, 110}, {}, TRUE},
      {"stretch clipped in proportion", {}, &stretched, {0, 0, 300, 20}, nullptr, {}, TRUE, {0, 0, 100, 10},
       {100, 0, 300, 20}, {}, FALSE},
      {"stretch of the whole source", {}, &wide, {0, 0, 300, 20}, nullptr, {}, TRUE, {0, 0, 100, 10},
       {0, 0, 300, 20}, {}, FALSE},
      {"source wholly right of the surface", {100, 0}, nullptr, {0, 0, 10, 10}, nullptr, {}, FALSE, {}, {}, {}, FALSE},
      {"empty target", {0, 0}, nullptr, {5, 5, 5, 9}, nullptr, {}, FALSE, {}, {}, {}, FALSE},
      {"mask moves with the clipped source", {-10, 0}, nullptr, {200, 100, 250, 110}, &mask.so, {20, 0}, TRUE,
       {0, 0, 40, 10}, {210, 100, 250, 110}, {30, 0, 70, 10}, FALSE},
      {"mask too small", {0, 0}, nullptr, {0, 0, 50, 10}, &mask.so, {60, 0}, FALSE, {}, {}, {}, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IMAGEINFO info;
    VInitImageInfo(&info);
    RECTL s = {}, m = {};
    // The source is given either as a point, with the size taken from the target, or as a
    // rectangle for a stretch. The other argument is null, and a mask point goes only with a mask.
    EXPECT_EQ(BPrepareBlt(&info, &s, &m, &src.so, c.psoMask, c.prclSrc ? nullptr : &c.ptSrc, c.prclSrc, &c.dest,
                          c.psoMask ? &c.ptMask : nullptr),
              c.ok);
    // On a refusal the output rectangles are not meaningful, so nothing more is compared.
    if (!c.ok) continue;
    EXPECT_EQ(s, c.src);
    EXPECT_EQ(info.rclDest, c.dst);
    EXPECT_EQ(info.fMirrorX, c.mirrorX);
    if (c.psoMask) {
      EXPECT_EQ(m, c.msk);
    }
  }
}

TEST(Blit, MonoMappingFollowsTheTranslation) {
  Page page;
  Xlate blackWhite({0, 0xFFFFFF}), whiteBlack({0xFFFFFF, 0}), red({0x0000FF, 0x0000FF});
  const RECTL src = {0, 0, 8, 8};
  struct Case {
    XLATEOBJ* pxlo;
    ULONG format;
    DWORD mono;
  } cases[] = {{nullptr, BMF_1BPP, 0}, {&blackWhite.xo, BMF_1BPP, 0}, {&whiteBlack.xo, BMF_1BPP, 1},
               {&red.xo, BMF_1BPP, 2}, {nullptr, BMF_24BPP, 2}};
  for (const Case& c : cases) {
    IMAGEINFO info;
    VInitImageInfo(&info);
    // dwMono is 0 when index 0 is black and index 1 white, also when there is no translation, 1
    // when they are swapped, and 2 when the image is not plain black and white: here two red
    // entries or a 24-bit source.
    ASSERT_TRUE(BBeginImageBlt(&info, &page.renderer, nullptr, nullptr, 0xCCCC, nullptr, &src, c.pxlo, c.format, FALSE));
    EXPECT_EQ(info.dwMono, c.mono);
  }
}

// Runs the blit steps of a DrvCopyBits-style call (ROP4 0xCCCC) into the page.
BOOL CopyBits(Page& page, Surface& src, CClipEnumerator* clip, const RECTL& dest, POINTL from = {0, 0},
              XLATEOBJ* pxlo = nullptr, DWORD rop4 = 0xCCCC) {
  IMAGEINFO info;
  VInitImageInfo(&info);
  RECTL s = {};
  // The three steps have to run in this order: preparing fills in the rectangles, beginning
  // settles raster operation and mono mapping from them, and the blit draws. If the first fails,
  // no renderer slot has been called.
  if (!BPrepareBlt(&info, &s, nullptr, &src.so, nullptr, &from, nullptr, &dest, nullptr)) return FALSE;
  // Without a clip of its own the call uses the renderer's enumerator. Its bounds come from the
  // prepared target, which is already normalised and cut to the source, so this cannot move above
  // BPrepareBlt.
  if (clip == nullptr) {
    page.renderer.clip.VSetBounds(&info.rclDest, nullptr);
    clip = &page.renderer.clip;
  }
  if (!BBeginImageBlt(&info, &page.renderer, nullptr, nullptr, rop4, nullptr, &s, pxlo, src.so.iBitmapFormat, FALSE))
    return FALSE;
  // The target is not passed again: the blit takes it from `info`, as BPrepareBlt left it.
  return BBlitSurface(&page.renderer, &src.so, nullptr, clip, pxlo, &info, &s, nullptr);
}

TEST(Blit, ClipRectanglesCutTheImageIntoBands) {
  Surface src(4, 2, BMF_8BPP);
  std::vector<ULONG> palette(256, 0xFFFFFF);
  palette[1] = 0x0000FF;  // red
  Xlate colours(palette);
  // The first row uses index 1 and the second stays at index 0, so the two rows can be told apart
  // in the stream.
  std::memset(src.Row(0), 1, 4);
  const RECTL page = {0, 0, 4760, 6814};
  struct Case {
    const char* name;
    std::vector<RECTL> rects;
    std::vector<RECTL> dests, clips;
  } cases[] = {
      {"wholly inside one rectangle: the page is the clip", {{0, 0, 200, 200}}, {{100, 100, 104, 102}}, {page}},
      // each piece maps back onto its rectangle exactly: no clipping needed
      {"cut in two", {{0, 0, 102, 200}, {102, 0, 200, 200}}, {{100, 100, 102, 102}, {102, 100, 104, 102}},
       {page, page}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    CListedClip clip({100, 100, 104, 102}, c.rects);
    // Clip pieces become image bands: the target's columns 100 to 104, cut at 102, give two bands
    // of two columns each.
    ASSERT_TRUE(CopyBits(p, src, &clip, {100, 100, 104, 102}, {0, 0}, &colours.xo));
    EXPECT_EQ(p.renderer.pStrips, nullptr) << "a complex clip starts no merger";
    ASSERT_EQ(p.renderer.bands.size(), c.dests.size());
    for (size_t i = 0; i < c.dests.size(); ++i) {
      EXPECT_EQ(p.renderer.bands[i].dest, c.dests[i]);
      EXPECT_EQ(p.renderer.bands[i].clip, c.clips[i]);
    }
    // The stream: the palette entry of index 1 is red, the first row reads
    // index 1 four times.
    const std::vector<PclItem> items = p.Items();
    // Each piece is sent as a raster image of its own, so the start commands must match the number
    // of bands.
    EXPECT_EQ(Keys(items, "*rA").size(), c.dests.size());
    bool redEntry = false;
    // A palette entry is sent as its red, green and blue components followed by the index they are
    // assigned to, so the index is looked for three commands after the first component.
    for (size_t i = 0; i + 3 < items.size(); ++i)
      if (items[i].key == "*vA" && items[i + 3].key == "*vI" && items[i + 3].Num() == 1)
        redEntry = items[i].Num() == 255 && items[i + 1].Num() == 0 && items[i + 2].Num() == 0;
    EXPECT_TRUE(redEntry);
    std::vector<pcltest::Bytes> rows;
    long method = 0;
    // Delta rows describe changes to the row before, so the decoder keeps that row and goes back
    // to zeros whenever a new raster image starts.
    pcltest::Bytes seed(4, 0);
    for (const PclItem& i : items) {
      // The compression method stays in force until it is changed, so it is remembered across rows
      // and not read anew for each.
      if (i.key == "*bM") method = i.Num();
      if (i.key == "*rA") seed.assign(4, 0);
      if (i.key != "*bW" && i.key != "*bV") continue;
      pcltest::Bytes row = method == 3 ? pcltest::DecodeDeltaRow(i.data, seed)
                         : method == 2 ? pcltest::DecodePackBits(i.data, 4)
                                       : i.data;
      seed = row;
      rows.push_back(row);
    }
    ASSERT_FALSE(rows.empty());
    // Row contents are compared for the uncut image only; with two pieces a row holds just part of
    // the four pixels.
    if (c.dests.size() == 1) {
      EXPECT_EQ(rows[0], (pcltest::Bytes{1, 1, 1, 1}));
      EXPECT_EQ(rows[1], (pcltest::Bytes{0, 0, 0, 0}));
    }
  }
}

TEST(Blit, MaskedCopyIsDrawnAsTwoSetsOfPassesClippedToTheMask) {
  // The printer takes no mask rows: the vector renderer clears the masked
  // flag and the blit comes back clipped to the mask's runs.
  Page p;
  Surface src(8, 2, BMF_24BPP), mask(8, 2, BMF_1BPP);
  src.Fill24(0x0000FF);
  // 0xF0 sets the first four of eight pixels, counted from the highest bit.
  mask.Row(0)[0] = 0xF0;  // left half of both rows set
  mask.Row(1)[0] = 0xF0;
  IMAGEINFO info;
  VInitImageInfo(&info);
  RECTL rs = {}, rm = {};
  const POINTL from = {0, 0}, fromMask = {0, 0};
  const RECTL dest = {10, 10, 18, 12};
  ASSERT_TRUE(BPrepareBlt(&info, &rs, &rm, &src.so, &mask.so, &from, nullptr, &dest, &fromMask));
  p.renderer.clip.VSetBounds(&info.rclDest, nullptr);
  // In a ROP4 the low byte applies where the mask is 1 and the high byte where it is 0. 0xAACC
  // therefore copies the source under set mask bits and leaves the destination alone elsewhere.
  ASSERT_TRUE(BBeginImageBlt(&info, &p.renderer, nullptr, nullptr, 0xAACC, nullptr, &rs, nullptr, BMF_24BPP, TRUE));
  EXPECT_FALSE(info.fMasked) << "no native masking";
  ASSERT_TRUE(BBlitSurface(&p.renderer, &src.so, &mask.so, &p.renderer.clip, nullptr, &info, &rs, &rm));
  // The ROP4 is taken apart into two images with equal bytes, AAAA and CCCC. Each counts its own
  // passes, which is why both say pass 1.
  EXPECT_EQ(p.renderer.log, (std::vector<std::string>{"image pass 1 rop AAAA", "image pass 1 rop CCCC"}));
  ASSERT_EQ(p.renderer.bands.size(), 2u);
  EXPECT_EQ(p.renderer.bands[0].dest, (RECTL{14, 10, 18, 12})) << "mask 0: the right half";
  EXPECT_EQ(p.renderer.bands[1].dest, (RECTL{10, 10, 14, 12})) << "mask 1: the left half";

  // The stream: two raster images of 4 x 2 pixels at the page offset
  // (100, 100): the right half with the destination left alone (170), then
  // the left half copied (204).
  const std::vector<std::string> t = streamtest::Decode(p.out.Take(), streamtest::Mode::GL);
  // Gives the index of the first such token at or behind `from`, or the list's size if there is
  // none. A "less than" check against a found position thus also proves that the token exists.
  const auto at = [&](const std::string& token, size_t from) {
    return size_t(std::find(t.begin() + long(std::min(from, t.size())), t.end(), token) - t.begin());
  };
  const size_t first = at("ESC*r1A", 0), second = at("ESC*r1A", first + 1);
  // If the first image were missing, the second search would also end at the list's size, so this
  // one check covers both.
  ASSERT_LT(second, t.size()) << streamtest::Join(t);
  // The raster operation may be set by either of two commands, and whichever comes first has to
  // precede the image. 170 is 0xAA.
  EXPECT_LT(std::min(at("MC1,170", 0), at("ESC*l170O", 0)), first) << streamtest::Join(t);
  // Target column 14 and row 10 plus the page offset of 100 give 114,110. The second image starts
  // at column 10 and so at 110,110.
  EXPECT_LT(at("ESC*p114x110Y", 0), first) << streamtest::Join(t);
  EXPECT_LT(at("ESC*r4s2T", 0), first) << streamtest::Join(t);
  EXPECT_LT(at("ESC*l204O", first), second) << streamtest::Join(t);
  EXPECT_LT(at("ESC*p110x110Y", first), second) << streamtest::Join(t);
  EXPECT_EQ(at("ESC*r1A", second + 1), t.size()) << "two images only";
}

TEST(Blit, RedAndBlueReachTheRasterRendererInPlace) {
  // A page of 4 x 2 pixels as GDI draws it, left half pure red, right half
  // pure blue: copied in object mode (a surface of blue, green, red bytes)
  // or replayed by the bitmap renderer in bitmap mode (the core's band, red
  // first), straight into the raster renderer or through the scaling
  // renderer at twice the resolution. The printer's rows decode (CVA2) to
  // red FF 00 00 and blue 00 00 FF in place.
  struct Case {
    const char* name;
    bool bitmapMode;
    LONG factor;
  } cases[] = {
      {"object mode", false, 1},
      {"object mode, scaled", false, 2},
      {"bitmap mode", true, 1},
      {"bitmap mode, scaled", true, 2},
  };
  const pcltest::Pixel red = {0xFF, 0, 0}, blue = {0, 0, 0xFF};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG f = c.factor;
    CCaptureBuffer out;
    CRasterRenderer raster(nullptr);
    raster.VSetOutput(&out);
    RASTEROPTIONS o;
    o.wResolution = 300;
    o.lReplication = f;
    // Paper width and replication follow the factor, so the scaled cases describe the same picture
    // on a device with twice the pixels.
    o.cxPaper = 4 * f;
    o.cyPaper = 100;
    raster.Job().VApplyOptions(o);
    raster.VSetBandCount(1);
    const RECTL device = {0, 0, 4 * f, 2 * f};
    raster.VSetPageRect(&device);
    // The scaler is built in each case but bypassed for factor 1, where the drawing goes straight
    // to the raster renderer.
    CScalingForwardRenderer scaler(f, 300 / f);
    scaler.VSetTarget(&raster);
    CRenderer& r = f == 1 ? static_cast<CRenderer&>(raster) : scaler;
    const RECTL page = {0, 0, 4, 2};
    Surface src(4, 2, BMF_24BPP);
    for (LONG y = 0; y < 2; ++y) {
      // Both arrays show the same picture, two red pixels and two blue ones; they differ only in
      // byte order. Feeding one of them to the other path would swap the colours.
      const BYTE blueFirst[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0};
      const BYTE redFirst[12] = {0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF};
      std::memcpy(src.Row(y), c.bitmapMode ? redFirst : blueFirst, 12);
    }
    if (c.bitmapMode) {
      CBitmapBandRenderer bitmap(nullptr, PIXTYPE_RGB24);
      bitmap.VSetPageRect(&page);
      bitmap.VTakeBandSurface(&src.so);
      // The bitmap renderer replays the surface it was given as its band, so no blit record is
      // prepared here; page rectangle and band surface must be set first.
      ASSERT_TRUE(bitmap.BRenderBand(&r, nullptr));
    } else {
      IMAGEINFO info;
      VInitImageInfo(&info);
      RECTL rs = {};
      const POINTL from = {0, 0};
      ASSERT_TRUE(BPrepareBlt(&info, &rs, nullptr, &src.so, nullptr, &from, nullptr, &page, nullptr));
      r.clip.VSetBounds(&info.rclDest, nullptr);
      ASSERT_TRUE(BBeginImageBlt(&info, &r, nullptr, nullptr, 0xCCCC, nullptr, &rs, nullptr, BMF_24BPP, FALSE));
      // This renderer does not ask for strips to be merged, so the image is drawn at once and
      // nothing has to be flushed before the page ends.
      EXPECT_FALSE(info.fMergeStrips);
      ASSERT_TRUE(BBlitSurface(&r, &src.so, nullptr, &r.clip, nullptr, &info, &rs, nullptr));
    }
    ASSERT_TRUE(raster.BEndPage(1, TRUE));
    // One decoder reads the whole page in stream order, as it carries state from row to row. Its
    // width is that of the device row, 4 or 8 pixels.
    pcltest::Cva2Decoder dec(size_t(4 * f));
    std::vector<pcltest::Row> rows;
    for (const PclItem& it : ParsePcl(out.Take()))
      if (it.key == "*bW") {
        dec.Decode(it.data);
        rows.push_back(dec.row);
      }
    // Left half red and right half blue in device pixels: 2 + 2 for factor 1 and 4 + 4 for factor
    // 2, where the number of rows doubles as well.
    pcltest::Row want(size_t(2 * f), red);
    want.insert(want.end(), size_t(2 * f), blue);
    ASSERT_EQ(rows.size(), size_t(2 * f));
    for (const pcltest::Row& row : rows) EXPECT_EQ(row, want);
  }
}

// ---------------------------------------------------------------- strip merging

TEST(StripMerge, StripsBelowEachOtherBecomeOneImage) {
  struct Case {
    const char* name;
    int strips;
    LONG gapAfterFirst;
    // Fourteen strips of 20 rows fill 280 of the 291 reserved; a fifteenth would need 300, so it
    // opens an image of its own. With the gap, the first strip stays alone and the next two join
    // to 40 rows.
    std::vector<std::string> heights;  // source heights of the images sent
  } cases[] = {
      {"ten strips of 2400 x 20: one image", 10, 0, {"200"}},
      {"fifteen: the last does not fit the 291 rows reserved", 15, 0, {"280", "20"}},
      {"a one-row gap starts a new image", 3, 1, {"20", "40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    Surface strip(2400, 20, BMF_24BPP);
    LONG top = 0;
    for (int i = 0; i < c.strips; ++i) {
      // The same surface is repainted for each strip while earlier ones are still waiting, so the
      // colours checked below come out right only if the merger holds a copy of the pixels.
      strip.Fill24(i % 2 ? 0x0000FF : 0xFF0000);
      ASSERT_TRUE(CopyBits(page, strip, nullptr, {0, top, 2400, top + 20}));
      // The gap is added once, after the first strip. The later strips touch again, so they can
      // still be merged with each other.
      top += 20 + (i == 0 ? c.gapAfterFirst : 0);
    }
    EXPECT_NE(page.renderer.pStrips, nullptr) << "the last image is pending";
    // Sends the pending image and removes the merger. Without this call the last image would be
    // missing from the stream.
    VEndDrawContext(&page.renderer);
    EXPECT_EQ(page.renderer.pStrips, nullptr);
    const std::vector<PclItem> items = page.Items();
    EXPECT_EQ(Keys(items, "*rA").size(), c.heights.size());
    std::vector<std::string> heights;
    for (const PclItem& i : items)
      if (i.key == "*rA") heights.push_back("?");
    // each image announces its source size before it starts
    std::vector<std::string> sent;
    std::string lastT;
    for (const PclItem& i : items) {
      if (i.key == "*rT") lastT = i.value;
      // The height announced last before a raster start belongs to that image, so the heights are
      // paired with the images by their order in the stream.
      if (i.key == "*rA") sent.push_back(lastT);
    }
    EXPECT_EQ(sent, c.heights);
    if (c.strips != 10) continue;
    // The merged rows carry each strip's pixels in place: even strips
    // bytes FF 00 00, odd strips 00 00 FF.
    std::vector<DWORD> printer(2400, 0);
    std::vector<DWORD> firsts;
    for (const PclItem& i : items) {
      if (i.key != "*bW") continue;
      // The rows are coded as differences from the row before, so each decoded row becomes the
      // reference for the next one.
      printer = pcltest::DecodeMethod10(i.data, printer);
      ASSERT_TRUE(std::all_of(printer.begin(), printer.end(), [&](DWORD v) { return v == printer[0]; }));
      firsts.push_back(printer[0]);
    }
    ASSERT_EQ(firsts.size(), 200u);
    // Masking with 0xFEFEFE leaves the lowest bit of each channel out of the comparison. Row r
    // lies in strip r / 20: row 19 still belongs to strip 0 and row 20 to strip 1, where the
    // colour changes.
    for (size_t r = 0; r < 200; ++r) ASSERT_EQ(firsts[r] & 0xFEFEFEu, (r / 20) % 2 ? 0xFE0000u : 0x0000FEu) << "row " << r;
  }
}

TEST(StripMerge, LargeFirstStripsMirroredStripsAndOtherDrawingEndTheMerger) {
  {
    Page page;
    Surface big(400, 300, BMF_24BPP);  // 360,000 bytes
    ASSERT_TRUE(CopyBits(page, big, nullptr, {0, 0, 400, 300}));
    // A first strip of this size starts no merger; it is drawn straight away, so its raster start
    // is already in the stream.
    EXPECT_EQ(page.renderer.pStrips, nullptr);
    EXPECT_EQ(Keys(page.Items(), "*rA").size(), 1u);
  }
  {
    Page page;
    Surface strip(100, 10, BMF_24BPP);
    ASSERT_TRUE(CopyBits(page, strip, nullptr, {0, 0, 100, 10}));
    ASSERT_NE(page.renderer.pStrips, nullptr);
    // The stream is emptied by this check, so the two images counted after the mirrored copy were
    // both sent during that copy.
    EXPECT_TRUE(Keys(page.Items(), "*rA").empty()) << "held back";
    ASSERT_TRUE(CopyBits(page, strip, nullptr, {100, 20, 0, 30}));  // right to left
    // A mirrored strip cannot be joined to the pending one. It ends the merger, is drawn directly
    // and does not become the start of a new merger.
    EXPECT_EQ(page.renderer.pStrips, nullptr);
    EXPECT_EQ(Keys(page.Items(), "*rA").size(), 2u) << "the pending image, then the mirrored one";
    ASSERT_TRUE(CopyBits(page, strip, nullptr, {0, 40, 100, 50}));
    // a fill between strips draws the pending image first
    VEndDrawContext(&page.renderer);
    BRUSHINFO b = {};
    b.dwRop4 = 0xCCCC;
    page.renderer.clip.VSetBounds(&page.renderer.clip.RclBounds(), nullptr);
    EXPECT_TRUE(BEnumClipRects(&page.renderer, &page.renderer.clip, &b.dwPass));
    // The single raster image is the strip copied last. The fill goes out as rectangles and adds
    // no raster start.
    EXPECT_EQ(Keys(page.Items(), "*rA").size(), 1u);
  }
  {
    Page page;
    Surface a(4, 10, BMF_8BPP), b(4, 10, BMF_8BPP);
    std::vector<ULONG> pa(256, 0), pb(256, 0);
    // The palettes differ in an entry that no pixel uses, since both surfaces hold index 0
    // throughout. That is enough to keep them apart, so the comparison covers the palettes and not
    // the visible colours.
    pb[3] = 0x123456;
    Xlate xa(pa), xb(pb);
    ASSERT_TRUE(CopyBits(page, a, nullptr, {0, 0, 4, 10}, {0, 0}, &xa.xo));
    ASSERT_TRUE(CopyBits(page, b, nullptr, {0, 10, 4, 20}, {0, 0}, &xb.xo));
    VEndDrawContext(&page.renderer);
    EXPECT_EQ(Keys(page.Items(), "*rA").size(), 2u) << "different palettes are not merged";
  }
}

// ---------------------------------------------------------------- pattern download

TEST(PatternDownload, RedFirstPatternTakesTheKeyColourInItsOwnByteOrder) {
  CCaptureBuffer out;
  CPageDevice dev;
  dev.VSetOutput(&out);
  dev.BWrite("", 0, OUTLANG_PCL);
  // The key colour has three different components, so a wrong byte order would show in the
  // downloaded pixels.
  dev.VSetKeyColor(0x040305);  // red 5, green 3, blue 4
  out.Take();
  // 2 x 1 pattern, red first: pixel 0 red (drawn), pixel 1 green (not drawn)
  std::vector<DWORD> words(16, 0);
  // The DWORD vector gives the header its alignment and leaves room behind it for the 8 bytes of
  // pixels and the 4 bytes of mask.
  auto* p = reinterpret_cast<REALIZEDPATTERN*>(words.data());
  *p = REALIZEDPATTERN{2, 1, 77, 1, PIXTYPE_RGB24, 0, 0xFFFF, 8, 8, 4};
  BYTE* rows = reinterpret_cast<BYTE*>(p + 1);
  const BYTE px[6] = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00};
  std::memcpy(rows, px, 6);
  // The mask row lies 8 bytes behind the first pixel row, as the header states. 0x80 sets its
  // highest bit, which marks pixel 0 as drawn and pixel 1 as not drawn.
  rows[8] = 0x80;
  ASSERT_NE(dev.PDownloadBrushPattern(p, 1, 24), nullptr);
  const std::vector<PclItem> items = ParsePcl(out.Take());
  ASSERT_FALSE(items.empty());
  // This refers to data inside `items`, which therefore has to stay in scope until the comparison
  // is done.
  const pcltest::Bytes& data = items.back().data;
  ASSERT_EQ(items.back().key, "*cW");
  ASSERT_GE(data.size(), 18u);
  // The pixels follow 12 bytes of pattern header. Pixel 0 stays red, while pixel 1 loses its green
  // and carries the key colour as 05 03 04, red first like the pattern around it.
  EXPECT_EQ(pcltest::Bytes(data.begin() + 12, data.begin() + 18),
            (pcltest::Bytes{0xFF, 0x00, 0x00, 0x05, 0x03, 0x04}));
}

}  // namespace
