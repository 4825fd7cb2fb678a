// The custom print-quality options dialog, opened from the Paper/Quality
// page's "Settings..." button on the sample printer, whose description
// prints each of the dialog's options as a PJL line: what the dialog shows,
// OK keeping the choices (read back from the printed job's PJL header),
// Cancel putting them back, and the dialog's pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kCpqtPrinter = u"CVX Office";
const std::u16string kCpqtPort = u"C:\\Out\\custompq.prn";
constexpr int kCpqtSettings = 414, kCpqtQuality = 996, kCpqtMaxDetail = 904, kCpqtPhoto = 976, kCpqtEconomode = 1075,
              kCpqtMorePasses = 999, kCpqtGloss = 998, kCpqtGlossLabel = 1000;

std::u16string CpqtText(HWND hwnd) {
  WCHAR sz[512] = {};
  GetWindowTextW(hwnd, sz, 512);
  return sz;
}

class CustomPQDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "custompq" + std::to_string(++n);
    setup.port = kCpqtPort;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender", "cvxpgexc"};
    setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kCpqtPrinter));
    std::u16string name = kCpqtPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    DWORD zero = 0;
    std::u16string value = u"InstallationComplete";
    SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), sizeof zero);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences on the Paper/Quality page (on the custom
  // print-quality options, whose settings the button opens), presses
  // "Settings...", lets `act` work on the dialog (it ends the dialog),
  // then presses the sheet's OK; the DEVMODE the sheet gives back.
  std::vector<uint8_t> InDialog(const std::function<void(HWND)>& act, std::vector<uint8_t> in = {}) {
    opened_ = false;
    if (in.empty()) in = cvtest::DevmodeWithOptions(kCpqtPrinter, "CVQKDPQSettings=CustomOptions\n");
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (cvx::testing::SelectSheetPage(sheet, u"Paper/Quality")) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        page_ = page;
        cvx::testing::PushModalScript([&](HWND dlg) {
          opened_ = true;
          act(dlg);
        });
        if (page != nullptr) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kCpqtSettings, u"")); }
        applyAfter_ = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::u16string name = kCpqtPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<uint8_t> out(size > 0 ? (size_t)size : 1);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                  in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()),
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER)),
              IDOK);
    EXPECT_TRUE(opened_);
    return out;
  }

  // The PJL settings of a job printed with that DEVMODE.
  std::map<std::string, std::string> Printed(const std::vector<uint8_t>& dm) {
    fs::remove(cvx::base::NativePath(kCpqtPort));
    EXPECT_NE(cvtest::PrintEmfJob(kCpqtPrinter, u"Quality", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    std::ifstream in(cvx::base::NativePath(kCpqtPort), std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lines_ = cvxtest::PjlLines(stream);
    return cvxtest::PjlSettings(stream);
  }
  // How many job-control lines of the job printed last set `variable`.
  size_t Lines(const std::string& variable) const {
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const std::string& l) { return l.rfind("@PJL SET " + variable + "=", 0) == 0; });
  }
  std::vector<std::string> lines_;  // the job-control lines of the job printed last

  static std::string Picture(const std::string& name) { return cvtest::BuildLibDir() + "/../pictures/features/" + name; }

  HANDLE printer_ = nullptr;
  HWND page_ = nullptr;  // the Paper/Quality page the dialog was opened from
  bool opened_ = false;
  bool applyAfter_ = false;
};

// The dialog opens with its captions, the quality levels the media allows
// (plain paper: no "Photo") and the boxes of the printer's options, the
// gloss enhancer's among them.
TEST_F(CustomPQDialogTest, OpensWithItsCaptionsAndTheQualityLevels) {
  std::u16string caption, group, photo;
  std::vector<std::u16string> levels;
  bool glossShown = false, economodeShown = false;
  InDialog([&](HWND dlg) {
    caption = CpqtText(dlg);
    group = CpqtText(GetDlgItem(dlg, 1990));
    photo = CpqtText(GetDlgItem(dlg, kCpqtPhoto));
    HWND combo = GetDlgItem(dlg, kCpqtQuality);
    for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; i++) {
      WCHAR sz[256] = {};
      SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
      levels.push_back(sz);
    }
    glossShown = IsWindowVisible(GetDlgItem(dlg, kCpqtGloss)) && IsWindowVisible(GetDlgItem(dlg, kCpqtGlossLabel));
    economodeShown = IsWindowVisible(GetDlgItem(dlg, kCpqtEconomode)) != FALSE;
    fs::create_directories(fs::path(Picture("x")).parent_path());
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture("cvxui_custompq_dialog.png")));
    EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, IDCANCEL, u""));
  });
  EXPECT_EQ(caption, u"Custom Print Quality Options");
  EXPECT_EQ(group, u"Options");
  EXPECT_EQ(photo, u"Max. resolution &for photo papers");
  EXPECT_EQ(levels, (std::vector<std::u16string>{u"Draft", u"Normal", u"Best", u"Maximum dpi", u"Custom"}));
  EXPECT_TRUE(glossShown);
  EXPECT_TRUE(economodeShown);
}

// OK keeps what was chosen in the dialog: the printed job carries the
// switched options and the dialog opened again on the sheet's DEVMODE shows
// the quality level; Cancel after the same choices keeps what was there.
TEST_F(CustomPQDialogTest, OkKeepsTheChoicesAndCancelPutsThemBack) {
  struct Case {
    int button;
    const char16_t* quality;
    const char* on;
    bool apply;
  };
  const Case cases[] = {{IDOK, u"Best", "ON", true}, {IDCANCEL, u"Normal", "OFF", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    std::vector<uint8_t> dm = InDialog([&](HWND dlg) {
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, kCpqtQuality, u"Best"));
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, kCpqtEconomode, u"1"));
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, kCpqtMaxDetail, u"1"));
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, kCpqtPhoto, u"1"));
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, c.button, u""));
    });
    EXPECT_EQ(applyAfter_, c.apply);
    auto pjl = Printed(dm);
    EXPECT_EQ(pjl["ECONOMODE"], c.on);
    // one economy line (the dialog's came after the page's own "off")
    EXPECT_EQ(Lines("ECONOMODE"), 1u);
    EXPECT_EQ(pjl["MAXDETAIL"], c.on);
    EXPECT_EQ(pjl["PHOTORES"], c.on);
    std::u16string shown;
    InDialog(
        [&](HWND dlg) {
          HWND combo = GetDlgItem(dlg, kCpqtQuality);
          WCHAR sz[256] = {};
          SendMessageW(combo, CB_GETLBTEXT, (WPARAM)SendMessageW(combo, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(sz));
          shown = sz;
          EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, IDCANCEL, u""));
        },
        dm);
    EXPECT_EQ(shown, c.quality);
  }
}

// Each change in the dialog renews the Paper/Quality page's rendering
// resolution text, "Rendering Resolution (ppi):" and the current
// resolution's name, through the page's own print-quality group.
TEST_F(CustomPQDialogTest, ChangesRenewThePagesRenderingResolutionText) {
  for (int button : {kCpqtEconomode, kCpqtMorePasses, kCpqtPhoto, kCpqtMaxDetail}) {
    SCOPED_TRACE(button);
    std::u16string before, after;
    bool enabled = false;
    InDialog([&](HWND dlg) {
      HWND text = page_ != nullptr ? GetDlgItem(page_, 1077) : nullptr;
      EXPECT_NE(text, nullptr);
      SetWindowTextW(text, u"-");
      before = CpqtText(text);
      enabled = IsWindowEnabled(GetDlgItem(dlg, button)) != FALSE;
      if (enabled) {
        EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, button, u"1"));
      }
      after = CpqtText(text);
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, IDCANCEL, u""));
    });
    EXPECT_EQ(before, u"-");
    if (enabled) {
      EXPECT_EQ(after, u"Rendering Resolution (ppi): 600 dpi");
    }
  }
}

// A right-to-left UI language gets the mirrored template.
TEST_F(CustomPQDialogTest, RightToLeftLanguageTakesTheMirroredTemplate) {
  cvx::testing::SetUiLanguage(0x040D);
  LONG_PTR ex = 0;
  InDialog([&](HWND dlg) {
    ex = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
    fs::create_directories(fs::path(Picture("x")).parent_path());
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture("cvxui_custompq_dialog_rtl.png")));
    EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, IDCANCEL, u""));
  });
  EXPECT_NE(ex & WS_EX_LAYOUTRTL, 0);
}

}  // namespace
