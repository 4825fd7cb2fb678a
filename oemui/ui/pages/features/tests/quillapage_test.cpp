// The Settings Information page on a sample printer whose jobs go to the
// proofing application (PostScript with print proofing on): the sheet shows
// only this page, with its texts in full, its link that opens the product's
// web page (hand cursor, underlined under the pointer, purple once followed),
// and nothing it could change.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kQpPrinter = u"CVX Office";
constexpr int kQpTitle = 1022, kQpIntro = 986, kQpGuide = 987, kQpLink = 988;

std::u16string QpText(HWND hwnd) {
  WCHAR sz[1024] = {};
  GetWindowTextW(hwnd, sz, 1024);
  return sz;
}

class QuillaPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "quilla" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    setup.descriptionEdits = {{"*DefaultOption: PDL_CVGL2", "*DefaultOption: PDL_PS"}};
    ASSERT_EQ(cvtest::InstallSamplePrinter(setup).error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kQpPrinter));
    std::u16string name = kQpPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    DWORD one = 1;
    std::u16string value = u"CVPrintProof";
    ASSERT_EQ(SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one),
              (DWORD)ERROR_SUCCESS);
    cvx::testing::ResetShell();
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    cvx::testing::ResetShell();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences, lets `act` work on the shown page and
  // presses OK.
  void OnPage(const std::function<void(HWND sheet, HWND page)>& act) {
    bool ran = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      ran = true;
      for (const auto& p : cvx::testing::SheetPages(sheet)) titles_.push_back(p.title);
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      EXPECT_NE(page, nullptr);
      if (page != nullptr) act(sheet, page);
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::u16string name = kQpPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> out((size_t)size);
    // the page reports no change of its own: what the sheet answers is the
    // other pages' business
    DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                        DM_IN_PROMPT | DM_OUT_BUFFER);
    EXPECT_TRUE(ran);
  }

  // The text colour the page gives its link.
  static COLORREF LinkColour(HWND page) {
    HDC hdc = CreateCompatibleDC(nullptr);
    SendMessageW(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, kQpLink)));
    const COLORREF c = GetTextColor(hdc);
    DeleteDC(hdc);
    return c;
  }

  static std::string Picture(const std::string& name) { return cvtest::BuildLibDir() + "/../pictures/features/" + name; }

  HANDLE printer_ = nullptr;
  std::vector<std::u16string> titles_;
};

// The page stands alone (beside the core's own page) under its title and
// shows its three texts whole, the guide longer than a short text buffer;
// the sheet is not marked changed.
TEST_F(QuillaPageTest, StandsAloneWithItsTextsAndChangesNothing) {
  std::u16string title, intro, guide;
  bool applyEnabled = true;
  OnPage([&](HWND sheet, HWND page) {
    title = QpText(GetDlgItem(page, kQpTitle));
    intro = QpText(GetDlgItem(page, kQpIntro));
    guide = QpText(GetDlgItem(page, kQpGuide));
    UpdateWindow(page);
    fs::create_directories(fs::path(Picture("x")).parent_path());
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_settings_information_page.png")));
    applyEnabled = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
  });
  EXPECT_EQ(titles_, (std::vector<std::u16string>{u"Advanced", u"Settings Information"}));
  EXPECT_EQ(title, u"CV Print Preview");
  EXPECT_EQ(intro, u"There are no user-changeable settings available here.");
  const std::u16string expectedGuide =
      u"To change settings, return to the Print dialog and click 'OK' or 'Print' to send your print job to CV "
      u"Folioworks. CV Folioworks will then allow you to modify printer settings and immediately view how they will "
      u"effect your print job; all before actually sending your job to the printer.";
  EXPECT_GT(expectedGuide.size(), 256u);
  EXPECT_EQ(guide, expectedGuide);
  EXPECT_FALSE(applyEnabled);
}

// The link: the hand cursor over it, underlined while the pointer is on it
// and plain again when it leaves (to the left as well), a click opens the
// product page; from then on it is purple, in a later sheet too.
TEST_F(QuillaPageTest, LinkOpensTheProductPageAndTurnsPurple) {
  COLORREF before = 0, after = 0, later = 0;
  bool handCursor = false, captured = false, underlined = false, plainAgain = false, released = false;
  OnPage([&](HWND, HWND page) {
    HWND link = GetDlgItem(page, kQpLink);
    before = LinkColour(page);
    SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    handCursor = GetCursor() == LoadCursorW(nullptr, IDC_HAND);
    const auto normal = SendMessageW(link, WM_GETFONT, 0, 0);
    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    captured = GetCapture() == link;
    const auto hover = SendMessageW(link, WM_GETFONT, 0, 0);
    LOGFONTW lf{};
    underlined = hover != normal && GetObjectW(reinterpret_cast<HFONT>(hover), sizeof lf, &lf) == sizeof lf &&
                 lf.lfUnderline != 0;
    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(-4, 5));
    plainAgain = SendMessageW(link, WM_GETFONT, 0, 0) == normal;
    released = GetCapture() != link;
    EXPECT_TRUE(cvx::testing::ClickWindow(link));
    cvx::testing::PumpMessages();
    after = LinkColour(page);
  });
  OnPage([&](HWND, HWND page) { later = LinkColour(page); });
  EXPECT_EQ(before, RGB(0, 0, 192));
  EXPECT_TRUE(handCursor);
  EXPECT_TRUE(captured);
  EXPECT_TRUE(underlined);
  EXPECT_TRUE(plainAgain);
  EXPECT_TRUE(released);
  std::vector<cvx::testing::ShellCall> opened;
  for (const auto& c : cvx::testing::ShellCalls())
    if (c.function == "ShellExecuteW") opened.push_back(c);
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_GE(opened[0].args.size(), 2u);
  EXPECT_EQ(opened[0].args[0], u"open");
  EXPECT_EQ(opened[0].args[1].rfind(u"https://", 0), 0u);
  EXPECT_EQ(opened[0].number, (uint64_t)SW_SHOWNORMAL);
  EXPECT_EQ(after, RGB(128, 0, 128));
  EXPECT_EQ(later, RGB(128, 0, 128));
}

// A right-to-left UI language gets the mirrored template.
TEST_F(QuillaPageTest, RightToLeftLanguageTakesTheMirroredTemplate) {
  cvx::testing::SetUiLanguage(0x040D);
  LONG_PTR ex = 0;
  OnPage([&](HWND sheet, HWND page) {
    ex = GetWindowLongPtrW(page, GWL_EXSTYLE);
    UpdateWindow(page);
    fs::create_directories(fs::path(Picture("x")).parent_path());
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_settings_information_page_rtl.png")));
  });
  EXPECT_NE(ex & WS_EX_LAYOUTRTL, 0);
}

}  // namespace
