// The UI base's shared helpers: paper labels and the diagonal angle, duplex
// for a binding edge, watermark defaults by language, the empty watermark's
// name, string tests, the directory check, hyperlink labels and the
// tree-view inserter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/devmode.h"
#include "common/tests/testsupport.h"
#include "common/uibase.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/paths.h"
#include "platform/base/wstring.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/commctrl.h"
#include "platform/user/winuser.h"

using namespace cvtest;

namespace {

// Letter, A4 and A5 in tenths of a millimetre.
const WORD kIds[] = {1, 9, 11};
const POINT kSizes[] = {{2159, 2794}, {2100, 2970}, {1480, 2100}};
// The count covers both arrays, which are matched by index; a new paper needs an entry in each and
// a higher count here.
const CVPAPERTABLE kTable = {3, kIds, kSizes};

// Sets up a UI base over a public DEVMODE and a private one kept as raw bytes. The tests change
// settings by writing at byte offsets into image_, and base_ sees them through param_, so no call
// is needed to pass a change on.
class UiBaseLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sized before its address goes into param_; resizing it later could leave pOEMDM pointing at
    // freed memory.
    image_.assign(8120, 0);
    std::memset(&dm_, 0, sizeof(dm_));
    dm_.dmSize = sizeof(dm_);
    dm_.dmPaperSize = 9;
    param_.pPublicDM = &dm_;
    param_.pOEMDM = image_.data();
    base_.m_pOEMUIParam = &param_;
    PutSh(image_.data(), 48, 1);     // portrait
    PutSh(image_.data(), 1824, 100);  // scale
    PutDw(image_.data(), 5256, 1);    // metric
    PutDw(image_.data(), 20, 1);      // PCL5
    label_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(label_);
    cvx::testing::ResetBase();
  }
  // The same bytes that PutSh and PutDw write, seen as the struct.
  PRIVATEDEVMODE* Pdm() { return reinterpret_cast<PRIVATEDEVMODE*>(image_.data()); }
  std::u16string Label() {
    WCHAR sz[256] = {};
    GetWindowTextW(label_, sz, 256);
    return sz;
  }
  std::vector<BYTE> image_;
  DEVMODEW dm_;
  OEMCUIPPARAM param_{};
  CCVUIBase base_;
  HWND label_ = nullptr;
};

// The angle is the arc tangent of height over width, cut to whole degrees: Letter portrait is 2794
// / 2159, 52.3 degrees, giving 52, and A4 portrait is 54.7, giving 54. Landscape swaps the sides,
// so A4 gives 35.
TEST_F(UiBaseLabelTest, DiagonalAngleOfThePaper) {
  struct Case {
    SHORT paper;
    SHORT orientation;
    int angle;
  };
  const Case cases[] = {{1, 1, 52}, {9, 1, 54}, {9, 2, 35}, {11, 1, 54}};
  for (const Case& c : cases) {
    dm_.dmPaperSize = c.paper;
    PutSh(image_.data(), 48, c.orientation);
    EXPECT_EQ(base_.IGetDiagonalAngle(&kTable), c.angle) << c.paper << " " << c.orientation;
  }
  // A paper not in the table falls back to the default paper (Letter);
  // without that either, 52.
  dm_.dmPaperSize = 70;
  PutSh(image_.data(), 48, 2);
  EXPECT_EQ(base_.IGetDiagonalAngle(&kTable), 37);
  // With neither paper in the table the orientation no longer matters: still landscape, the answer
  // is the fixed 52.
  base_.m_iDefaultPaper = 999;
  EXPECT_EQ(base_.IGetDiagonalAngle(&kTable), 52);
  // The fit-to paper when the job is fitted to another size.
  base_.m_iDefaultPaper = 1;
  // Offset 1812 turns fitting on and 1816 names the target paper. A4 portrait then gives 54,
  // although dmPaperSize is still the unknown 70.
  PutDw(image_.data(), 1812, 1);
  PutSh(image_.data(), 1816, 9);
  PutSh(image_.data(), 48, 1);
  EXPECT_EQ(base_.IGetDiagonalAngle(&kTable), 54);
}

// The page picture's watermark: text and font, then the section's shade,
// colour choice (not its colour value), style, size and angle; angle mode 0
// follows the diagonal of the paper printed on (A4 portrait: 54 degrees).
TEST_F(UiBaseLabelTest, WatermarkPreviewFromTheWatermarkSection) {
  struct Case {
    DWORD mode;
    int angle;
    BOOL own;
  };
  // Modes 1 and 2 take the section's own 30 degrees and set bOwnAngle. Mode 0 ignores the 30 and
  // uses the paper in the fixture's DEVMODE, not anything in the section.
  const Case cases[] = {{0, 54, FALSE}, {1, 30, TRUE}, {2, 30, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A section separate from the fixture's image, which shows that the watermark fields are read
    // from the argument. make_unique sets its fields to zero first.
    auto section = std::make_unique<PRIVATEDEVMODE>();
    lstrcpynW(section->szWatermarkText, u"Draft copy", 256);
    lstrcpynW(section->szWatermarkFont, u"DejaVu Sans", 256);
    section->dwWatermarkShade = 3;
    section->dwWatermarkColor = 0xC0C0C0;
    section->dwWatermarkColorChoice = 5;
    section->dwWatermarkStyle = 2;
    section->dwWatermarkSize = 72;
    section->dwWatermarkAngle = 30;
    section->dwWatermarkDirection = c.mode;
    CVWATERMARKPREVIEW out{};
    base_.VFillWatermarkPreview(&out, &kTable, *section);
    EXPECT_EQ(std::u16string(out.szText), u"Draft copy");
    EXPECT_EQ(std::u16string(out.szFont), u"DejaVu Sans");
    EXPECT_EQ(out.nShade, 3);
    EXPECT_EQ(out.nColor, 5);
    EXPECT_EQ(out.nStyle, 2);
    EXPECT_EQ(out.nSize, 72);
    EXPECT_EQ(out.nAngle, c.angle);
    EXPECT_EQ(out.nLength, 10);
    EXPECT_EQ(out.bOwnAngle, c.own);
  }
  // the longest text the section holds, 255 characters, comes whole
  auto section = std::make_unique<PRIVATEDEVMODE>();
  // Fills 255 units and leaves the last one at the zero it was created with, which ends the text.
  for (int i = 0; i < 255; ++i) section->szWatermarkText[i] = u'x';
  CVWATERMARKPREVIEW out{};
  base_.VFillWatermarkPreview(&out, &kTable, *section);
  EXPECT_EQ(out.nLength, 255);
  base_.VFillWatermarkPreview(nullptr, &kTable, *section);  // no record: nothing happens
}

TEST_F(UiBaseLabelTest, PrintedOnAndDocumentSizeLabels) {
  struct Case {
    SHORT scale;
    DWORD metric;
    DWORD transverse;
    int mode;
    std::u16string text;
  };
  // Sizes are tenths of a millimetre, so inches are the value over 254: 2100 / 254 = 8.27 and 2970
  // / 254 = 11.69. A scale of 50 halves both sides, the transverse flag swaps them, and mode 1
  // adds the margin note.
  const Case cases[] = {
      {100, 1, 0, 0, u"Printed on: 210 \u00D7 297 mm"},
      {50, 1, 0, 0, u"Printed on: 105 \u00D7 148 mm"},
      {100, 1, 1, 0, u"Printed on: 297 \u00D7 210 mm"},
      {100, 0, 0, 0, u"Printed on: 8.27 \u00D7 11.69 inches"},
      {100, 1, 0, 1, u"Printed on: 210 \u00D7 297 mm+Margin"},
  };
  for (const Case& c : cases) {
    PutSh(image_.data(), 1824, c.scale);
    PutDw(image_.data(), 5256, c.metric);
    PutDw(image_.data(), 1860, c.transverse);
    // Put there before each call so that a label left alone cannot pass with the text of the
    // previous case.
    SetWindowTextW(label_, u"unchanged");
    base_.VSetPrintedOnText(Pdm(), &kTable, label_, c.mode);
    EXPECT_EQ(Label(), c.text) << cvx::base::WideToUtf8(c.text);
  }
  // Letter in inches: trailing zeros go.
  dm_.dmPaperSize = 1;
  PutSh(image_.data(), 1824, 100);
  PutDw(image_.data(), 5256, 0);
  PutDw(image_.data(), 1860, 0);
  base_.VSetPrintedOnText(Pdm(), &kTable, label_, 0);
  EXPECT_EQ(Label(), u"Printed on: 8.5 \u00D7 11 inches");
  ASSERT_TRUE(base_.BSetDocumentSizeText(Pdm(), &kTable, label_));
  EXPECT_EQ(Label(), u"Document Size 8.5 \u00D7 11 inches");
  PutDw(image_.data(), 5256, 1);
  PutSh(image_.data(), 48, 2);
  // Letter is 215.9 by 279.4 mm, shown as 216 and 279 in whole millimetres; here the long side
  // comes first.
  PutDw(image_.data(), 20, 5);  // landscape on a CV-GL/2 printer: the other way round
  ASSERT_TRUE(base_.BSetDocumentSizeText(Pdm(), &kTable, label_));
  EXPECT_EQ(Label(), u"Document Size 279 \u00D7 216 mm");
  // No dimensions: the label stays.
  base_.m_iDefaultPaper = 999;
  dm_.dmPaperSize = 70;
  SetWindowTextW(label_, u"unchanged");
  base_.VSetPrintedOnText(Pdm(), &kTable, label_, 0);
  EXPECT_FALSE(base_.BSetDocumentSizeText(Pdm(), &kTable, label_));
  EXPECT_EQ(Label(), u"unchanged");
}

TEST(UiBaseTest, DuplexForTheBindingEdge) {
  struct Case {
    int nup, orientation, flip;
    BOOL booklet;
    int duplex;
  };
  // Result 2 is DMDUP_VERTICAL (long edge), 3 is DMDUP_HORIZONTAL (short edge). One portrait page
  // gives 2; two pages per sheet, an orientation other than 1 or a nonzero flip each turn that
  // into 3. Two such changes cancel out, as in {2, 1, 1} and {1, 2, 1}, which give 2 again.
  const Case cases[] = {{1, 1, 0, FALSE, 2}, {2, 1, 0, FALSE, 3}, {2, 1, 1, FALSE, 2}, {1, 2, 0, FALSE, 3},
                        {4, 2, 0, FALSE, 2}, {1, 2, 1, FALSE, 2}, {1, 1, 0, TRUE, 2},  {1, 1, 1, TRUE, 3},
                        {1, 3, 0, FALSE, 3}, {1, 1, 2, FALSE, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(CCVUIBase::IGetDuplexForBinding(c.nup, c.orientation, c.flip, c.booklet), c.duplex)
        << c.nup << " " << c.orientation << " " << c.flip << " " << c.booklet;
  }
}

// The sizes follow the user's locale, not the UI language. Kinds 0 to 2 have a size for each
// locale, while kind 3, outside that range, gives 80 whatever the locale.
TEST(UiBaseTest, WatermarkFontSizesByLanguage) {
  struct Case {
    LCID locale;
    int sizes[3];
  };
  const Case cases[] = {{0x0407, {90, 140, 110}}, {0x0816, {90, 100, 100}}, {0x042A, {80, 80, 80}},
                        {0x0409, {90, 220, 140}}, {0x0411, {72, 72, 72}}};
  for (const Case& c : cases) {
    cvx::testing::SetUserLocale(c.locale);
    for (int kind = 0; kind < 3; kind++) {
      EXPECT_EQ(CCVUIBase::IGetDefaultWatermarkFontSize(kind), c.sizes[kind]) << std::hex << c.locale;
    }
    EXPECT_EQ(CCVUIBase::IGetDefaultWatermarkFontSize(3), 80);
  }
  cvx::testing::SetUserLocale(0x0411);
  WCHAR face[256];
  CCVUIBase base;
  base.VGetDefaultWatermarkFont(face);
  EXPECT_EQ(std::u16string(face), u"MS UI Gothic");
  cvx::testing::SetUserLocale(0x0409);
  base.VGetDefaultWatermarkFont(face);
  EXPECT_EQ(std::u16string(face), u"Arial");  // no string module: no string 881
  // There is no fixture here to undo the locale change, so the test resets the platform state
  // itself.
  cvx::testing::ResetBase();
}

TEST(UiBaseTest, EmptyWatermarkNamesOfOlderSettingsAreLocalized) {
  struct Case {
    std::u16string name;
    BOOL localized;
  };
  const Case cases[] = {{u" [NONE]", TRUE},
                        {u"[none]", FALSE},
                        {u"[\u00C8\u00E1\u00C7]", TRUE},
                        {u" [\u00ED\u00E5\u00F2]", TRUE},
                        {u" [ei mit\u00C4\u00C4n]", TRUE},
                        {u"Draft", FALSE}};
  std::vector<BYTE> image(8120, 0);
  auto* pdm = reinterpret_cast<PRIVATEDEVMODE*>(image.data());
  CCVUIBase base;  // no string module: the name and text become empty
  for (const Case& c : cases) {
    // The name starts at byte 236 and the text at 748, which is 512 bytes or 256 UTF-16 units
    // later. Both are written again for each case because a match replaces both.
    PutStr(image.data(), 236, c.name);
    PutStr(image.data(), 748, u"text");
    EXPECT_EQ(base.BLocalizeNoWatermarkName(pdm), c.localized) << cvx::base::WideToUtf8(c.name);
    EXPECT_EQ(Str(image.data(), 236, 256), c.localized ? u"" : c.name);
    EXPECT_EQ(Str(image.data(), 748, 256), c.localized ? u"" : u"text");
  }
}

TEST(UiBaseTest, StringTestsAndNumbers) {
  struct Case {
    const char16_t* text;
    BOOL digits, alnum, decimal;
  };
  // An empty string passes the three tests, so a caller that needs a value has to check for
  // emptiness itself. The decimal test accepts one point at most.
  const Case cases[] = {{u"", TRUE, TRUE, TRUE},       {u"123", TRUE, TRUE, TRUE},   {u"12.5", FALSE, FALSE, TRUE},
                        {u"1.2.3", FALSE, FALSE, FALSE}, {u"ab12", FALSE, TRUE, FALSE}, {u"a b", FALSE, FALSE, FALSE}};
  for (const Case& c : cases) {
    EXPECT_EQ(CCVUIBase::BIsDigitString(c.text), c.digits) << cvx::base::WideToUtf8(c.text);
    EXPECT_EQ(CCVUIBase::BIsAlphanumericString(c.text), c.alnum) << cvx::base::WideToUtf8(c.text);
    EXPECT_EQ(CCVUIBase::BIsDecimalString(c.text), c.decimal) << cvx::base::WideToUtf8(c.text);
  }
  // A character that is no hex digit gives 0, the same as '0', so the result cannot be used to
  // detect bad input.
  const std::pair<WCHAR, int> hex[] = {{u'0', 0}, {u'9', 9}, {u'A', 10}, {u'f', 15}, {u'g', 0}, {u' ', 0}};
  for (auto [ch, value] : hex) EXPECT_EQ(CCVUIBase::IHexDigitValue(ch), value) << char(ch);
  const std::pair<float, std::u16string> numbers[] = {{8.27f, u"8.27"}, {8.5f, u"8.5"}, {11.0f, u"11"}, {0.0f, u"0"}};
  for (const auto& [f, text] : numbers) {
    LPWSTR psz = nullptr;
    // The text is rounded to two decimals and loses trailing zeros, and the point with them: 8.5
    // stays "8.5" and 11.0 becomes "11". The caller frees it with LocalFree.
    ASSERT_TRUE(CCVUIBase::BFormatNumber(f, &psz));
    EXPECT_EQ(std::u16string(psz), text);
    LocalFree(psz);
  }
}

// The current directory belongs to the whole process, so a check that moved it would break
// relative paths elsewhere. It is compared before and after an existing, a missing and a null
// path.
TEST(UiBaseTest, DirectoryCheckLeavesTheCurrentDirectory) {
  WCHAR before[MAX_PATH], after[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  std::u16string root = cvx::base::Utf8ToWide(TempRoot());
  EXPECT_TRUE(CCVUIBase::BDirectoryExists(root.c_str()));
  EXPECT_FALSE(CCVUIBase::BDirectoryExists((root + u"/missing").c_str()));
  EXPECT_FALSE(CCVUIBase::BDirectoryExists(nullptr));
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::u16string(before), std::u16string(after));
}

TEST(UiBaseTest, HyperlinkLabelsPassMessagesOn) {
  HWND dialog = CreateWindowExW(0, u"Static", u"d", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND label = CreateWindowExW(0, u"Static", u"8.5 x 11", WS_CHILD, 0, 0, 50, 10, dialog,
                               reinterpret_cast<HMENU>(INT_PTR(IDC_PREVIEW_DIMENSIONS)), nullptr, nullptr);
  // Finds the label through its control id, which a child window gets in place of a menu handle,
  // and replaces its window procedure.
  CCVUIBase::VSubclassDimensionsLabel(dialog);
  EXPECT_EQ(GetWindowLongPtrW(label, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(LHyperlinkStaticProc));
  // Both messages now reach the hyperlink procedure first. The new text can be read back only if
  // that procedure hands on what it does not handle itself.
  SendMessageW(label, WM_MOUSEMOVE, 0, 0);
  SetWindowTextW(label, u"moved");
  WCHAR sz[32] = {};
  GetWindowTextW(label, sz, 32);
  EXPECT_EQ(std::u16string(sz), u"moved");
  // Destroys the child label as well.
  DestroyWindow(dialog);
}

// The caller gives only a level, so the order of calls decides the parent: A1x at level 3 goes
// under A1, and B1 goes under B because B is by then the last item at level 1.
TEST(UiBaseTest, TreeItemsGoUnderTheLastItemOfTheLevelAbove) {
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  HTREEITEM a = CCVUIBase::HInsertTreeItem(tree, u"A", 1);
  HTREEITEM a1 = CCVUIBase::HInsertTreeItem(tree, u"A1", 2);
  HTREEITEM a1x = CCVUIBase::HInsertTreeItem(tree, u"A1x", 3);
  HTREEITEM b = CCVUIBase::HInsertTreeItem(tree, u"B", 1);
  HTREEITEM b1 = CCVUIBase::HInsertTreeItem(tree, u"B1", 2);
  auto parent = [&](HTREEITEM h) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(h)));
  };
  EXPECT_EQ(parent(a), nullptr);
  EXPECT_EQ(parent(a1), a);
  EXPECT_EQ(parent(a1x), a1);
  EXPECT_EQ(parent(b), nullptr);
  EXPECT_EQ(parent(b1), b);
  DestroyWindow(tree);
}

}  // namespace

namespace {

// Draws into a 120 by 120 memory bitmap filled with blue. A pixel that is still blue afterwards
// was left alone, and a red one came from the picture.
class TransparentDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = GetDC(nullptr);
    dest_ = CreateCompatibleDC(screen_);
    // Made compatible with the screen, not with dest_: a new memory DC holds a monochrome bitmap,
    // and one made to match it could not keep the colours.
    target_ = CreateCompatibleBitmap(screen_, 120, 120);
    SelectObject(dest_, target_);
    RECT all{0, 0, 120, 120};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(dest_, &all, blue);
    DeleteObject(blue);
  }
  void TearDown() override {
    // The DC goes first because a bitmap cannot be deleted while it is selected into one.
    DeleteDC(dest_);
    DeleteObject(target_);
    ReleaseDC(nullptr, screen_);
  }
  // A bitmap of the given size: red, with its top-left pixel (and, when
  // `border`, a frame of 2 pixels) magenta.
  HBITMAP Picture(int cx, int cy, bool border) {
    HBITMAP bmp = CreateCompatibleBitmap(screen_, cx, cy);
    HDC dc = CreateCompatibleDC(screen_);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, cx, cy};
    HBRUSH magenta = CreateSolidBrush(kMagenta);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &all, border ? magenta : red);
    if (border) {
      // Right and bottom edges are exclusive, so an 8 by 8 picture is red from 2 to 5 and magenta
      // around that.
      RECT inner{2, 2, cx - 2, cy - 2};
      FillRect(dc, &inner, red);
    }
    SetPixel(dc, 0, 0, kMagenta);
    DeleteObject(magenta);
    DeleteObject(red);
    // Takes the picture out of the DC so that it can be selected elsewhere. The caller owns it and
    // deletes it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
  }
  // A COLORREF is laid out as 0x00BBGGRR, so blue is in the high colour byte and red in the low
  // one.
  static constexpr COLORREF kBlue = 0x00FF0000;
  static constexpr COLORREF kRed = 0x000000FF;
  static constexpr COLORREF kMagenta = 0x00FF00FF;
  HDC screen_ = nullptr;
  HDC dest_ = nullptr;
  HBITMAP target_ = nullptr;
};

TEST_F(TransparentDrawTest, TheTopLeftColourIsTransparentAndLargePicturesShrink) {
  HBITMAP framed = Picture(8, 8, true);
  HBITMAP mask = CCVUIBase::HCreateMaskBitmap(dest_, framed);
  ASSERT_NE(mask, nullptr);
  BITMAP bm{};
  ASSERT_NE(GetObjectW(mask, sizeof(bm), &bm), 0);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidth, 8);
  DeleteObject(mask);
  CCVUIBase::VDrawTransparent(dest_, framed, 10, 10);
  // With the picture at (10, 10), target pixel (11, 16) is picture pixel (1, 6), which lies in the
  // frame and stays blue. Target (13, 13) is picture pixel (3, 3), inside the red area.
  EXPECT_EQ(GetPixel(dest_, 10, 10), kBlue);
  EXPECT_EQ(GetPixel(dest_, 11, 16), kBlue);
  EXPECT_EQ(GetPixel(dest_, 13, 13), kRed);
  DeleteObject(framed);

  struct Case {
    int cx, cy;
    POINT inside, outside;
  };
  // At 48 by 48 the first picture covers (40, 40) but not (52, 52), which its full 64 would have
  // covered. The second must still reach x = 60, so a width of 64 alone does not cause shrinking.
  const Case cases[] = {{64, 64, {40, 40}, {52, 52}},   // stretched to 48 x 48
                        {64, 32, {60, 20}, {20, 40}}};  // drawn at its own size
  for (const Case& c : cases) {
    // Painted blue again for each case; otherwise red from the previous picture could remain at
    // the outside point.
    RECT all{0, 0, 120, 120};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(dest_, &all, blue);
    DeleteObject(blue);
    HBITMAP picture = Picture(c.cx, c.cy, false);
    CCVUIBase::VDrawTransparent(dest_, picture, 0, 0);
    EXPECT_EQ(GetPixel(dest_, c.inside.x, c.inside.y), kRed) << c.cx << "x" << c.cy;
    EXPECT_EQ(GetPixel(dest_, c.outside.x, c.outside.y), kBlue) << c.cx << "x" << c.cy;
    DeleteObject(picture);
  }
}

TEST_F(TransparentDrawTest, NoModuleOrDeviceContextIsInvalidData) {
  // A successful call need not clear the last error, so it is set to 0 before each call to show
  // what that call leaves.
  SetLastError(0);
  CCVUIBase::VDrawBitmapInItem(nullptr, dest_, 369, 1000, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  SetLastError(0);
  // The module is null here too, yet no error is set: id 0 means there is nothing to draw, so a
  // missing module does not matter.
  CCVCommon::VDrawTransparentBitmap(nullptr, dest_, 0, 1000, nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "bitmap id 0 draws nothing";
}

}  // namespace
