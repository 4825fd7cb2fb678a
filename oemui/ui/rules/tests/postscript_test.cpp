// The paper item of a PostScript printer: a small PostScript description
// (the sample printers speak other languages) whose paper list holds
// printer papers, a form the user stored and the custom page size. The
// constraint mark of a stored form reads the other way round in the paper
// lists the pages draw, and choosing the custom page size reads the paper
// sizes again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "testsupport/sample_printer.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

using rulestest::Option;
using rulestest::RulesSheet;

constexpr int kLetter = 0, kA4 = 1, kLabel = 2, kCustom = 3;

class PostScriptPaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "postscript" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    // a user of its own: the form store reads a user's lists once per process
    std::u16string guid = u"{5C1F0000-0000-4000-8000-0000000000" + std::u16string(1, char16_t(u'0' + n / 10)) +
                          std::u16string(1, char16_t(u'0' + n % 10)) + u"}";
    ASSERT_EQ(cvxtest::SetRestrictedUserGuid(printer_, guid), DWORD(ERROR_SUCCESS));
    // the user's forms: a label, and one named like the custom page size
    for (const char16_t* form : {u"My Label", u"PostScript Custom Page Size"}) {
      FORM_INFO_1W info{FORM_USER, const_cast<LPWSTR>(form), {100000, 50000}, {0, 0, 100000, 50000}};
      ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&info)));
    }
    sheet_ = std::make_unique<RulesSheet>(std::vector<rulestest::FeatureSpec>{
        {"CVPDLType", {{u"PDL_PS", u""}}, 0, 0},
        {"PageSize",
         {{u"Letter", u"Letter"},
          {u"A4", u"A4"},
          {u"Label", u"My Label"},
          {u"CustomPageSize", u"PostScript Custom Page Size"}},
         DMPUB_FORMNAME,
         kLetter},
        {"MediaType", {{u"PLAIN", u"Plain Paper"}}, DMPUB_MEDIATYPE, 0}});
    sheet_->Printer(printer_, u"CVX Office");
    sheet_->work_.dwPDLType = CV_PDL_PS;
    sheet_->pub_.dmPaperSize = DMPAPER_LETTER;
    sheet_->pub_.dmFields = DM_PAPERSIZE;
  }
  void TearDown() override {
    if (icon_ != nullptr) DestroyIcon(icon_);
    if (resources_ != nullptr) FreeLibrary(resources_);
    sheet_.reset();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  void Mark(int option, bool on) {
    OPTPARAM& o = sheet_->Item("PageSize").pOptType->pOptParam[option];
    o.Flags = on ? (o.Flags | OPTPF_OVERLAY_WARNING_ICON) : (o.Flags & ~DWORD(OPTPF_OVERLAY_WARNING_ICON));
  }
  // The paper list entry of an option drawn the way the pages draw it (the
  // plug-in's constraint icon in front of the text): whether the icon shows;
  // *decided gets the drawing's answer (the icon was decided on).
  bool DrawnWithIcon(int option, BOOL* decided = nullptr) {
    if (icon_ == nullptr) {
      const std::string lib = cvtest::BuildLibDir() + "/cvxuires.so";
      const std::u16string path(lib.begin(), lib.end());
      resources_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      icon_ = LoadIconW(reinterpret_cast<HINSTANCE>(resources_), MAKEINTRESOURCEW(225));
      EXPECT_NE(icon_, nullptr);
      sheet_->context.m_hConstraintIcon = icon_;
    }
    HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0, 0,
                                 300, 200, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(combo, nullptr);
    const OPTTYPE* type = sheet_->Item("PageSize").pOptType;
    for (int i = 0; i < type->Count; ++i)
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type->pOptParam[i].pData));
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 300;
    bmi.bmiHeader.biHeight = -40;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_COMBOBOX;
    draw.itemID = UINT(option);
    draw.hwndItem = combo;
    draw.hDC = dc;
    draw.rcItem = RECT{0, 0, 300, 40};
    const BOOL f = sheet_->context.BDrawMediaComboItem(nullptr, DMPUB_FORMNAME, &draw, combo);
    if (decided != nullptr) *decided = f;
    GdiFlush();
    // The icon stands left of the text (which begins at 27 pixels or more):
    // anything but the window colour there is the icon.
    const DWORD window = GetSysColor(COLOR_WINDOW);
    const auto* px = static_cast<const DWORD*>(bits);
    bool icon = false;
    for (int y = 4; y < 36 && !icon; ++y)
      for (int x = 2; x < 26 && !icon; ++x) {
        const DWORD p = px[y * 300 + x] & 0xFFFFFF;
        const DWORD bgr = ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF);
        icon = p != bgr;
      }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyWindow(combo);
    return icon;
  }

  HANDLE printer_ = nullptr;
  HMODULE resources_ = nullptr;
  HICON icon_ = nullptr;
  std::unique_ptr<RulesSheet> sheet_;
};

TEST_F(PostScriptPaperTest, AStoredFormIsKnownByItsNameButNeverTheCustomPageSize) {
  CCVUIContext& c = sheet_->context;
  EXPECT_FALSE(c.BIsStoredFormAt(kLetter));
  EXPECT_FALSE(c.BIsStoredFormAt(kA4));
  EXPECT_TRUE(c.BIsStoredFormAt(kLabel));
  EXPECT_FALSE(c.BIsStoredFormAt(kCustom));  // a user's form of that name does not make it one
  EXPECT_FALSE(c.BIsStoredFormAt(4));
  EXPECT_FALSE(c.BIsStoredFormAt(-1));
}

// The core's mark on a stored form reads the other way round: a stored
// form shows the icon while it is unmarked. Printer papers and the custom
// page size show it when marked.
TEST_F(PostScriptPaperTest, TheMarkOfAStoredFormIsInvertedInThePaperList) {
  struct Case {
    int option;
    bool marked;
    bool icon;
  } cases[] = {
      {kA4, false, false},   {kA4, true, true},         {kLabel, false, true},
      {kLabel, true, false}, {kCustom, true, true},     {kCustom, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << c.option << (c.marked ? " marked" : ""));
    Mark(c.option, c.marked);
    BOOL decided = FALSE;
    EXPECT_EQ(DrawnWithIcon(c.option, &decided), c.icon);
    EXPECT_TRUE(decided);
  }
  // Another language's paper list draws no mark at all.
  sheet_->work_.dwPDLType = CV_PDL_PCL3;
  Mark(kA4, true);
  BOOL decided = TRUE;
  EXPECT_FALSE(DrawnWithIcon(kA4, &decided));
  EXPECT_FALSE(decided);
}

// Choosing the custom page size reads the printer's paper sizes (and their
// ids) again into the sheet's lists; any other paper leaves them.
TEST_F(PostScriptPaperTest, TheCustomPageSizeReadsThePaperSizesAgain) {
  CVSHEETINFO info{};
  lstrcpynW(info.szPortName, u"FILE:", 256);
  auto stale = [&] {
    if (info.pPaperSizes != nullptr) LocalFree(info.pPaperSizes);
    info.pPaperSizes = static_cast<POINT*>(LocalAlloc(LPTR, sizeof(POINT)));
    info.pPaperSizes[0] = POINT{1, 1};
  };
  std::u16string name = u"CVX Office";
  const DWORD count = DWORD(DeviceCapabilitiesW(name.c_str(), u"FILE:", DC_PAPERSIZE, nullptr, &sheet_->pub_));
  ASSERT_GT(count, 0u);
  std::vector<POINT> sizes(count);
  DeviceCapabilitiesW(name.c_str(), u"FILE:", DC_PAPERSIZE, reinterpret_cast<LPWSTR>(sizes.data()), &sheet_->pub_);

  stale();
  sheet_->Select("PageSize", kA4);
  sheet_->context.VRefreshPostScriptPaperSizes(&info);
  EXPECT_EQ(info.pPaperSizes[0].x, 1);

  sheet_->Select("PageSize", kCustom);
  sheet_->context.VRefreshPostScriptPaperSizes(&info);
  // the sizes with their ids, as many of each
  ASSERT_NE(info.pPaperSizes, nullptr);
  ASSERT_NE(info.pwPaperIds, nullptr);
  ASSERT_EQ(info.cPapers, count);
  for (DWORD i = 0; i < count; ++i) {
    EXPECT_EQ(info.pPaperSizes[i].x, sizes[i].x) << i;
    EXPECT_EQ(info.pPaperSizes[i].y, sizes[i].y) << i;
  }
  LocalFree(info.pPaperSizes);
  LocalFree(info.pwPaperIds);
}

}  // namespace
