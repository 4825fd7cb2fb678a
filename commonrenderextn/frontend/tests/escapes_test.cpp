// The private escapes on the escape hook: buffer checks, the job settings,
// page geometry, pass and cell records, and the start-of-document record.
// Records are read back with little decoders of their published layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/escaperecords.h"
#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "commonrenderextn/frontend/tests/renderjob.h"
#include "platform/testing.h"

using namespace fetest;

namespace {

using Bytes = std::vector<uint8_t>;

using cvtest::F32;
using cvtest::I32;
using cvtest::Text;
void Put32(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}
// True when every byte of [from, to) still holds the fill byte.
bool Untouched(const Bytes& b, size_t from, size_t to, uint8_t fill = 0xAA) {
  for (size_t i = from; i < to; ++i)
    if (b[i] != fill) return false;
  return true;
}

class EscapeTest : public ::testing::Test {
 protected:
  void Enable() {
    dev_.Pack();
    ASSERT_EQ(plugin_.Enable(dev_), S_OK);
    escape_ = HookTable(plugin_.obj).Get<PFN_DrvEscape>(INDEX_DrvEscape);
    ASSERT_NE(escape_, nullptr);
  }
  void TearDown() override {
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
  }
  ULONG Out(ULONG code, Bytes& out) { return escape_(&dev_.surface, code, 0, nullptr, (ULONG)out.size(), out.data()); }
  ULONG In(ULONG code, Bytes& in) { return escape_(&dev_.surface, code, (ULONG)in.size(), in.data(), 0, nullptr); }
  RENDERSTATE* State() { return static_cast<COemPdev*>(dev_.devobj.pdevOEM)->PState(); }

  Plugin plugin_;
  FakeDevice dev_{kLetter, 600};
  PFN_DrvEscape escape_ = nullptr;
};

}  // namespace

TEST_F(EscapeTest, ShortOrMissingBuffersAnswerZeroAndWriteNothing) {
  Enable();
  const struct {
    ULONG code;
    size_t in, out;
  } cases[] = {
      {3880, 0, 4459}, {3881, 0, 23}, {3900, 0, 1675}, {3900, 0, 0}, {3882, 55, 0}, {3882, 57, 0}, {3883, 435, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Bytes in(c.in, 0xAA), out(c.out, 0xAA);
    SetLastError(0);
    EXPECT_EQ(escape_(&dev_.surface, c.code, (ULONG)c.in, c.in ? in.data() : nullptr, (ULONG)c.out,
                      c.out ? out.data() : nullptr),
              0u);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_TRUE(Untouched(out, 0, out.size()));
  }
  // a private escape with no output buffer at all
  EXPECT_EQ(escape_(&dev_.surface, 3881, 0, nullptr, 48, nullptr), 0u);
  // no PDEV behind the surface
  SURFOBJ bare{};
  Bytes out(48, 0xAA);
  SetLastError(0);
  EXPECT_EQ(escape_(&bare, 3881, 0, nullptr, 48, out.data()), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  // nothing of this reached the core
  EXPECT_TRUE(CoreCalls().empty());
}

TEST_F(EscapeTest, OtherEscapesGoToTheCoreWithTheirArguments) {
  Enable();
  for (ULONG code : {3884u, 3885u, 3887u, 3901u, 256u}) {
    Bytes out(100, 0);
    EXPECT_EQ(escape_(&dev_.surface, code, 0, nullptr, 100, out.data()), 7u);
  }
  EXPECT_EQ(CoreCalls(),
            (std::vector<std::string>{"Escape 3884", "Escape 3885", "Escape 3887", "Escape 3901", "Escape 256"}));
}

TEST_F(EscapeTest, PageGeometryWritesExactlyTheFirst24Bytes) {
  const struct {
    short duplex;
    const char* autoScaling;
    LONG margins[4];  // left, top, right, bottom
    int32_t expect[6];
  } cases[] = {
      // Letter at 600 dpi is 5100 x 6600 pixels; margins 50, 60, 70, 80
      {DMDUP_SIMPLEX, nullptr, {50, 60, 70, 80}, {4980, 6460, 50, 60, 50, 60}},
      // two-sided with automatic scaling: the larger margin on both sides
      {DMDUP_VERTICAL, "TRUE", {50, 60, 70, 80}, {4960, 6440, 70, 80, 50, 60}},
      // a damaged GDIINFO: a negative left margin is the smaller one
      {DMDUP_VERTICAL, "TRUE", {-50, 60, 70, 80}, {4960, 6440, 70, 80, -50, 60}},
      // both margins negative: none at all, the printable area is the page
      {DMDUP_VERTICAL, "TRUE", {-50, -60, -10, -20}, {5100, 6600, 0, 0, -50, -60}},
      // margins larger than half the page leave nothing to print on
      {DMDUP_VERTICAL, "TRUE", {3000, 60, 3000, 80}, {0, 6440, 2550, 80, 3000, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duplex << " " << c.margins[0] << "," << c.margins[1]);
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    dev_.Public().dmDuplex = c.duplex;
    dev_.Private().sDuplex = c.duplex;
    plugin_.helper.options.clear();
    if (c.autoScaling) plugin_.helper.options["CVAutoDuplexScaling"] = c.autoScaling;
    dev_.SetCoreMargins(c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
    Enable();
    Bytes out(48, 0xAA);
    ASSERT_EQ(Out(3881, out), 1u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(I32(out, 4 * i), c.expect[i]) << i;
    EXPECT_TRUE(Untouched(out, 24, 48));
  }
}

TEST_F(EscapeTest, JobSettingsFixedFieldsAndTheRangesLeftAlone) {
  PRIVATEDEVMODE& p = dev_.Private();
  p.dwPDLType = CV_PDL_CVGL2;
  p.dwNupBorders = 1;
  p.sNupPageOrder = 3;
  p.dwRotated180 = 1;
  p.sBooklet = 2;
  p.dwFitToOtherSize = 1;
  p.sFitPaperSize = DMPAPER_A4;
  p.dwScalePage = 0;
  p.sScaling = 80;
  p.dwWatermarkOn = 1;
  lstrcpynW(p.szWatermarkName, u"Draft", 256);
  for (int i = 0; i < 256; ++i) p.szWatermarkText[i] = u'x';  // no terminator
  p.dwWatermarkStyle = 7;                                      // not a style: regular
  p.dwWatermarkColor = 0x00112233;
  p.dwDifferentFirstPage = 1;
  p.sFirstPageSource = 260;
  p.aSourceMedia[0] = CVSOURCEMEDIA{261, 5};
  p.sPaperSource = 7;
  p.sMediaType = 1;
  p.sManualFeedBin = 4;
  p.adwPosterCells[24] = 1;
  lstrcpynW(p.szText8072, u"2,5-7", 10);
  p.adwValues8092[2] = CV_SPECIAL_PAGE_MEDIA;
  lstrcpynW(dev_.Public().dmFormName, u"A4 Sheet", CCHFORMNAME);

  const struct {
    const char* name;
    std::map<std::string, std::string> options;
    bool printingPass;  // asked after the pass record of a pass that prints
    DWORD pdl;
    int32_t fit, target, scalePage, percent, mode;
  } cases[] = {
      // object mode: the plug-in scales the page itself, so the print
      // processor plays it at its size, with preview or without (a
      // previewed job prints as the same job without preview) ...
      {"object", {}, false, CV_PDL_CVGL2, 0, DMPAPER_A4, 1, 100, 0},
      {"preview", {{"CVPrintPreview", "TRUE"}}, true, CV_PDL_CVGL2, 0, DMPAPER_A4, 1, 100, 0},
      // ... but for the preview's own pass the print processor lays a page
      // fitted to another paper onto that paper (the preview's picture
      // does not see the plot's page set-up)
      {"preview", {{"CVPrintPreview", "TRUE"}}, false, CV_PDL_CVGL2, 1, DMPAPER_A4, 0, 100, 0},
      // bitmap mode keeps the DEVMODE's scaling; PostScript always 100 %
      {"bitmap", {{"CVSendJobAsBitmap", "BitmapMode"}}, false, CV_PDL_PS, 1, DMPAPER_A4, 0, 100, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.printingPass ? ", printing pass" : ""));
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    plugin_.helper.options = c.options;
    plugin_.helper.options["ActualCustomRange"] = "215900_355600";
    p.dwPDLType = c.pdl;
    Enable();
    if (c.printingPass) {
      Bytes pass(56, 0);
      Put32(pass, 4, 1);  // preview on
      Put32(pass, 8, 1);  // a pass that prints
      ASSERT_EQ(In(3882, pass), 1u);
    }
    Bytes out(4460, 0xAA);
    ASSERT_EQ(Out(3880, out), 1u);
    EXPECT_EQ(I32(out, 0), (int32_t)c.pdl);
    EXPECT_EQ(I32(out, 4), 1);
    EXPECT_EQ(I32(out, 8), 3);
    EXPECT_EQ(I32(out, 12), 1);
    EXPECT_EQ(I32(out, 16), 2);
    EXPECT_EQ(I32(out, 20), c.fit);
    EXPECT_EQ(I32(out, 24), c.target);
    EXPECT_EQ(I32(out, 28), c.scalePage);
    EXPECT_EQ(I32(out, 32), c.percent);
    EXPECT_EQ(I32(out, 36), 215900);
    EXPECT_EQ(I32(out, 40), 355600);
    EXPECT_EQ(I32(out, 44), 1);
    EXPECT_EQ(Text(out, 56, 256), u"Draft");
    EXPECT_EQ(Text(out, 568, 256), std::u16string(255, u'x'));  // cut to 255 and terminated
    EXPECT_EQ(I32(out, 1608), 0);
    EXPECT_EQ(I32(out, 1612), 0x00112233);
    EXPECT_EQ(I32(out, 1624), 1);
    EXPECT_EQ(I32(out, 1628), 260);
    EXPECT_EQ(I32(out, 1704), 4);
    EXPECT_EQ(I32(out, 1744), -1);
    EXPECT_EQ(I32(out, 1752), c.name == std::string("preview") ? 1 : 0);
    EXPECT_EQ(I32(out, 1764 + 4 * 24), 1);
    EXPECT_EQ(I32(out, 1900), 261);
    EXPECT_EQ(I32(out, 1904), 5);
    EXPECT_EQ(I32(out, 1920), 0);  // a different last paper, but booklet is on
    EXPECT_EQ(Text(out, 2368, 100), u"A4 Sheet");
    EXPECT_EQ(I32(out, 4392), 80);
    EXPECT_EQ(I32(out, 4404), 96);
    EXPECT_EQ(I32(out, 4408), 25);
    EXPECT_EQ(I32(out, 4416), c.mode);
    EXPECT_EQ(Text(out, 4420, 10), u"2,5-7");
    EXPECT_EQ(I32(out, 4448), (int32_t)CV_SPECIAL_PAGE_MEDIA);
    // the slots this answer does not fill
    const std::pair<size_t, size_t> left[] = {{52, 56},     {1724, 1728}, {1736, 1744}, {1748, 1752}, {1864, 1868},
                                              {1872, 1900}, {1948, 1956}, {1960, 1964}, {1968, 2368}, {2568, 4304}};
    for (auto [from, to] : left) EXPECT_TRUE(Untouched(out, from, to)) << from;
  }
}

TEST_F(EscapeTest, CellRecordKeepsTheCellsOfThePagesPerSheet) {
  const struct {
    DWORD code;
    int cells;
  } cases[] = {{3, 4}, {7, 16}, {2, 2}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    dev_.Private().dwPagesPerSheet = c.code;
    Enable();
    Bytes in(436, 0);
    for (int h = 0; h < 13; ++h) Put32(in, 4 * h, 100 + h);
    float scale = 0.5f;
    memcpy(&in[32], &scale, 4);
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 5; ++k) Put32(in, 52 + 24 * i + 4 * k, 1000 * (i + 1) + k);
      Put32(in, 72 + 24 * i, 0x00770002);
    }
    ASSERT_EQ(In(3883, in), 1u);
    Bytes kept(State()->abCellInfo, State()->abCellInfo + 436);
    for (int h : {0, 1, 2, 3, 5, 9}) EXPECT_EQ(I32(kept, 4 * h), 100 + h) << h;
    EXPECT_FLOAT_EQ(F32(kept, 32), 0.5f);
    for (int h : {4, 6, 7, 10, 11, 12}) EXPECT_EQ(I32(kept, 4 * h), 0) << h;
    for (int i = 0; i < 16; ++i) {
      bool copied = i < c.cells;
      EXPECT_EQ(I32(kept, 52 + 24 * i), copied ? 1000 * (i + 1) : 0) << i;
      EXPECT_EQ(I32(kept, 52 + 24 * i + 16), copied ? 1000 * (i + 1) + 4 : 0) << i;
      EXPECT_EQ(I32(kept, 72 + 24 * i), copied ? 2 : 0) << i;  // the 16-bit orientation only
    }
  }
}

TEST_F(EscapeTest, PassRecordValuesAreKeptAndEchoed) {
  Enable();
  Bytes in(56, 0);
  Put32(in, 4, 1);    // preview on
  Put32(in, 8, 0);    // preview-only pass
  Put32(in, 12, 150);
  in[32] = 2;         // landscape sheet
  Put32(in, 52, 1);   // multi-page job
  ASSERT_EQ(In(3882, in), 1u);
  EXPECT_EQ(State()->bPreview, 1);
  EXPECT_EQ(State()->bRealPass, 0);
  EXPECT_EQ(State()->iPreviewResolution, 150);
  EXPECT_EQ(State()->sDialogOrientation, 2);
  // an orientation that is none keeps the one held, and so does a preview
  // resolution that is none
  in[32] = 9;
  Put32(in, 52, 0);
  Put32(in, 12, 0);
  ASSERT_EQ(In(3882, in), 1u);
  EXPECT_EQ(State()->sDialogOrientation, 2);
  EXPECT_EQ(State()->iPreviewResolution, 150);
  Put32(in, 12, -300);
  ASSERT_EQ(In(3882, in), 1u);
  EXPECT_EQ(State()->iPreviewResolution, 150);
  Put32(in, 52, 1);
  ASSERT_EQ(In(3882, in), 1u);
  Bytes out(4460, 0);
  ASSERT_EQ(Out(3880, out), 1u);
  EXPECT_EQ(I32(out, 1940), 1);
}

// The paper name of the job settings comes from the printer's forms: a
// standard paper id counts the forms from 1 (9, A4, is the printer's form
// at index 8, which the spooler names "A4"); an id the printer has no form
// for gives the public DEVMODE's form name.
TEST_F(EscapeTest, JobSettingsNameTheTargetPaperFromThePrintersForms) {
  ASSERT_EQ(cvtest::InstallRenderPrinter("escapeforms", u"C:\\Out\\escapeforms.prn"), "");
  std::u16string name = u"CVX Office";
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  lstrcpynW(dev_.Public().dmFormName, u"Public Name", CCHFORMNAME);
  dev_.devobj.hPrinter = printer;
  const struct {
    SHORT target;
    const char16_t* expected;
  } cases[] = {{DMPAPER_A4, u"A4"}, {DMPAPER_LETTER, u"Letter"}, {4000, u"Public Name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    dev_.Private().sFitPaperSize = c.target;
    Enable();
    Bytes out(4460, 0xAA);
    ASSERT_EQ(Out(3880, out), 1u);
    EXPECT_EQ(Text(out, 2368, 100), c.expected);
  }
  plugin_.Disable(dev_);
  dev_.devobj.hPrinter = nullptr;
  ClosePrinter(printer);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
}
