// The font installer dialog on the installed sample printer: which fonts a
// folder offers for the printer's language and under which names, moving
// fonts between the lists, and the font file written on OK (read back by
// its directory of names).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/fontinstaller.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/tests/pfm_builder.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/system_folder.h"

namespace {

using pfmtest::Bytes;
using pfmtest::MakePfm;
using pfmtest::PfmShape;

// Creates the folder on each call, so a caller can save straight to the returned path. An existing
// folder is no error for create_directories.
std::string PicturePath(const std::string& name) {
  std::string dir = cvxtest::BuildDir() + "/pictures/core";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// The marks follow the face in a fixed order: size, italic, weight. In the first case 12v gives "
// 12pt", 1s gives "-It" and 3B gives "-Bd". A fractional size is rounded, so 10.6v is shown as
// 11pt, and a negative weight gives "-Lt". Zero style and weight add nothing, and a string with
// none of these fields leaves the bare face name.
TEST(FontDisplayName, StyleMarksComeFromTheSelectionString) {
  const struct {
    const char* data;
    const char* name;
  } cases[] = {
      {"\x1B(s1p12v1s3B", "Face 12pt-It-Bd"},
      {"\x1B(s0p10.6v0s-3b4099T", "Face 11pt-Lt"},
      {"\x1B(s1p12V0S0B", "Face 12pt"},  // upper case where there is no lower case
      {"\x1B(s1p0v1s0b", "Face-It"},     // size 0: no size mark
      {"\x1B(10U", "Face"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFontDisplayName("Face", c.data), c.name) << c.data;
}

// Each test gets its own installed printer, plug-in object and owner window, and drives the real
// dialog through scripts. In the dialog, 457 is the folder edit, 465 lists the fonts on offer and
// 466 the installed ones; button 449 moves the selection from 465 to 466, and 459 moves it back.
class FontInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, because gtest builds a new fixture for every test: the count gives the printers
    // separate folders, "fontinst1", "fontinst2" and so on.
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "fontinst" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    ui_ = new CCVOemUI();
    // the dialog template comes from the installed plug-in's resources
    LPWSTR pszPlugin = nullptr;
    ASSERT_TRUE(CCVCommon::BGetDriverFilePath(printer_, &pszPlugin, u"cvxui.dll"));
    // Mapped as data only: the resources can be read, but the DLL's entry point does not run.
    resources_ = LoadLibraryExW(pszPlugin, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    LocalFree(pszPlugin);
    ASSERT_NE(resources_, nullptr);
    // The plug-in module is shared state outside the fixture, so the old value is kept for
    // TearDown to put back.
    previous_ = HGetPluginModule();
    VSetPluginModule(resources_);
    sheet_.Printer(printer_, name_);
    // Borrowed from sheet_, which the fixture owns; TearDown clears this pointer before releasing
    // the object.
    ui_->m_UIContext.m_pOEMUIParam = sheet_.Param();
    ui_->m_UIContext.VLoadStringModule(printer_);
    // Set by hand to fix the printer's language for the tests; it decides which fonts of a folder
    // are offered.
    ui_->m_UIContext.m_dwPDLType = CV_PDL_PCL5;
    param_.cbSize = sizeof param_;
    param_.hPrinter = printer_;
    param_.dwFlags = FG_CANCHANGE;
    owner_ = CreateWindowExW(0, u"STATIC", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  // Also runs after an ASSERT has ended SetUp early, so each handle is checked before it is
  // released.
  void TearDown() override {
    // Drops scripts that a failed test left unused, so they cannot run on a dialog of the next
    // test.
    cvx::testing::ClearModalScripts();
    if (owner_ != nullptr) DestroyWindow(owner_);
    if (ui_ != nullptr) {
      ui_->m_UIContext.m_pOEMUIParam = nullptr;
      ui_->Release();
    }
    if (printer_ != nullptr) ClosePrinter(printer_);
    if (resources_ != nullptr) {
      // The old module goes back before the library is freed, so the shared value does not name an
      // unloaded module.
      VSetPluginModule(previous_);
      FreeLibrary(resources_);
    }
  }
  // A folder of metrics files, in the Windows form the dialog is given.
  std::u16string Folder(const std::string& leaf, const std::vector<std::pair<std::string, Bytes>>& files) {
    // The directory C under the system root stands for drive C:, which is why WindowsPath can turn
    // this path into one the dialog accepts.
    std::string dir = cvx::base::SystemRoot() + "/C/fonts/" + leaf;
    std::filesystem::create_directories(dir);
    for (auto& [name, bytes] : files) {
      std::ofstream out(dir + "/" + name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    return cvx::base::WindowsPath(dir);
  }
  // Returns the rows in the order shown, which need not be the order in the font file. A missing
  // control gives a count of 0, and so no rows.
  static std::vector<std::u16string> ListRows(HWND dlg, int id) {
    std::vector<std::u16string> rows;
    HWND list = GetDlgItem(dlg, id);
    LRESULT c = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < c; ++i) {
      WCHAR sz[128] = {};
      SendMessageW(list, LB_GETTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
      rows.push_back(sz);
    }
    return rows;
  }
  // Types the folder into the edit and presses Enter there.
  static void TypeFolder(HWND dlg, const std::u16string& folder) {
    HWND edit = GetDlgItem(dlg, 457);
    cvx::testing::ClickWindow(edit);
    cvx::testing::PumpMessages();
    // The key press goes to the window with the focus, so Enter loads the folder only if the click
    // has put it in the edit.
    EXPECT_EQ(GetFocus(), edit);
    SetWindowTextW(edit, folder.c_str());
    cvx::testing::PressKey(VK_RETURN);
    // The key has to be handled here, before the caller looks at the lists.
    cvx::testing::PumpMessages();
  }
  static void SelectRow(HWND dlg, int id, const std::u16string& text) {
    HWND list = GetDlgItem(dlg, id);
    // Starting at -1 searches the whole list from the top. The match is exact in length but
    // ignores case.
    LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(text.c_str()));
    // A failed ASSERT leaves only this helper; the calling script carries on.
    ASSERT_GE(at, 0) << "no row";
    SendMessageW(list, LB_SETSEL, TRUE, at);
    // LB_SETSEL does not notify the parent, so the selection change is sent by hand; the dialog
    // would otherwise not learn of it and update its buttons.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  static void SelectAll(HWND dlg, int id) {
    // With LB_SETSEL, index -1 means every row of a multiple-selection list.
    SendMessageW(GetDlgItem(dlg, id), LB_SETSEL, TRUE, -1);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
  }
  // Reads the names back from the font file through the printer, not from the dialog, so it shows
  // what was really written. The order is that of the file's directory, and the result is empty
  // when nothing is installed.
  std::vector<std::u16string> InstalledNames() {
    std::u16string path;
    std::vector<std::u16string> names;
    cvxui::IReadFontFileNames(printer_, &path, &names);
    return names;
  }
  // Does not return until the dialog is closed, so the script that closes it must be set before
  // the call. S_OK comes back after Cancel as well as after OK.
  HRESULT Run() { return ui_->FontInstallerDlgProc(owner_, 0, 0, reinterpret_cast<LPARAM>(&param_)); }

  std::string root_;
  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  CCVOemUI* ui_ = nullptr;
  // Option 0 is FALSE and option 1 is TRUE. Tests that never call Select still get the dialog.
  rulestest::RulesSheet sheet_{{{"CVFontInstaller", {{u"FALSE", u""}, {u"TRUE", u""}}, 0, 1}}};
  OEMFONTINSTPARAM param_{};
  HWND owner_ = nullptr;
  HMODULE resources_ = nullptr, previous_ = nullptr;
};

TEST_F(FontInstallerTest, OnlyWhenTheDescriptionAsksAndTheCallerMayChange) {
  // Counts the dialogs opened, since S_OK alone does not tell whether one was shown.
  int shown = 0;
  cvx::testing::SetModalScript([&](HWND dlg) {
    ++shown;
    EndDialog(dlg, IDCANCEL);
  });
  sheet_.Select("CVFontInstaller", 0);
  EXPECT_EQ(Run(), E_NOTIMPL);
  EXPECT_EQ(ui_->UpdateExternalFonts(printer_, nullptr, nullptr), E_NOTIMPL);
  sheet_.Select("CVFontInstaller", 1);
  EXPECT_EQ(ui_->UpdateExternalFonts(printer_, nullptr, nullptr), S_OK);
  // With this extra bit the call still succeeds, but no dialog opens: the count stays 0 until the
  // flag is taken away again.
  param_.dwFlags = FG_CANCHANGE | 1;
  EXPECT_EQ(Run(), S_OK);
  EXPECT_EQ(shown, 0);
  param_.dwFlags = FG_CANCHANGE;
  EXPECT_EQ(Run(), S_OK);
  EXPECT_EQ(shown, 1);
}

TEST_F(FontInstallerTest, AFolderOffersTheFontsOfThePrintersLanguageAndOkInstallsThem) {
  PfmShape alpha, twin, xl, gamma, height;
  alpha.face = "Alpha";
  alpha.selection = "\x1B(s1p12v0s3B";
  // Face, 12v and 3B make the listed name "Alpha 12pt-Bd", the one the twin's bare face name
  // collides with.
  twin.face = "ALPHA 12pt-Bd";  // the same listed name but for case: only the first
  twin.selection = "\x1B(10U";
  xl.face = "Beta";
  xl.selection = "!XL font";  // a PCL XL font: not for this printer
  gamma.face = "Gamma";
  // Names two languages. The PCL part after the XL one makes the font usable here and supplies the
  // 10pt; style 0 and weight 0 add no marks.
  gamma.selection = "!X~XL~\x1B(s1p10v0s0b";
  height.face = "Delta";
  // With #HEIGHT at the end the font is listed as plain "Delta", although the string carries a
  // size, a style and a weight.
  height.selection = "\x1B(s1p12v1s3B#HEIGHT";
  std::u16string folder = Folder("fonts1", {{"a.pfm", MakePfm(alpha)},
                                            {"b.PFM", MakePfm(twin)},
                                            {"c.pfm", MakePfm(xl)},
                                            {"d.pfm", MakePfm(gamma)},
                                            {"e.pfm", MakePfm(height)},
                                            {"notes.txt", Bytes{1, 2, 3}}});
  cvx::testing::PushModalScript([&](HWND dlg) {
    EXPECT_TRUE(ListRows(dlg, 465).empty());
    // Nothing is selected yet, so there is nothing to add.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 449)));
    TypeFolder(dlg, folder);
    // Five metrics files give three rows, sorted by name: the twin and the XL font are left out.
    EXPECT_EQ(ListRows(dlg, 465), (std::vector<std::u16string>{u"Alpha 12pt-Bd", u"Delta", u"Gamma 10pt"}));
    SelectAll(dlg, 465);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 449)));
    cvx::testing::SaveWindowPicture(dlg, PicturePath("fontinstaller-candidates.png"));
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(449, BN_CLICKED), 0);
    EXPECT_TRUE(ListRows(dlg, 465).empty());
    EXPECT_EQ(ListRows(dlg, 466), (std::vector<std::u16string>{u"Alpha 12pt-Bd", u"Delta", u"Gamma 10pt"}));
    // Enter in a dialog's edit also arrives as IDOK, and there it means loading the folder. Moving
    // the focus to the list makes the next IDOK close the dialog.
    SetFocus(GetDlgItem(dlg, 466));
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(Run(), S_OK);
  // in the order the folder listed them
  EXPECT_EQ(InstalledNames(), (std::vector<std::u16string>{u"Alpha 12pt-Bd", u"Gamma 10pt", u"Delta"}));

  // the second time the installed fonts are listed; removing one and
  // adding it back before OK leaves the file as it was
  std::u16string path;
  std::vector<std::u16string> names;
  cvxui::IReadFontFileNames(printer_, &path, &names);
  std::string native = cvx::base::NativePath(path);
  std::ifstream in(native, std::ios::binary);
  Bytes before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  cvx::testing::PushModalScript([&](HWND dlg) {
    EXPECT_EQ(ListRows(dlg, 466), (std::vector<std::u16string>{u"Alpha 12pt-Bd", u"Delta", u"Gamma 10pt"}));
    cvx::testing::SaveWindowPicture(dlg, PicturePath("fontinstaller-installed.png"));
    SelectRow(dlg, 466, u"Delta");
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(459, BN_CLICKED), 0);
    // No folder was typed this time: a font taken out of the installed list is offered again at
    // once.
    EXPECT_EQ(ListRows(dlg, 465), std::vector<std::u16string>{u"Delta"});
    SelectRow(dlg, 465, u"Delta");
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(449, BN_CLICKED), 0);
    SetFocus(GetDlgItem(dlg, 466));
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(Run(), S_OK);
  std::ifstream again(native, std::ios::binary);
  Bytes after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // Compares whole files and not just names, so a change in the data or the order would show too.
  EXPECT_EQ(after, before);

  // removing one for good rewrites the file without it
  cvx::testing::PushModalScript([&](HWND dlg) {
    SelectRow(dlg, 466, u"Gamma 10pt");
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(459, BN_CLICKED), 0);
    SetFocus(GetDlgItem(dlg, 466));
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(Run(), S_OK);
  EXPECT_EQ(InstalledNames(), (std::vector<std::u16string>{u"Alpha 12pt-Bd", u"Delta"}));
}

TEST_F(FontInstallerTest, AMissingOrEmptyFolderIsSaidAndChangesNothing) {
  std::u16string empty = Folder("nofonts", {{"readme.txt", Bytes{1}}});
  // Empties the record of message boxes, so the count below covers this test alone.
  cvx::testing::TakeMessageBoxes();
  cvx::testing::PushModalScript([&](HWND dlg) {
    TypeFolder(dlg, empty);
    EXPECT_TRUE(ListRows(dlg, 465).empty());
    TypeFolder(dlg, u"C:\\no\\such\\folder");
    // the edit shows the folder in use again
    WCHAR sz[261] = {};
    GetDlgItemTextW(dlg, 457, sz, 261);
    EXPECT_EQ(std::u16string(sz), empty);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  EXPECT_EQ(Run(), S_OK);
  auto boxes = cvx::testing::TakeMessageBoxes();
  // One box for each folder typed, in that order. ASSERT, because the lines below index both.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, (UINT)MB_ICONINFORMATION);
  EXPECT_EQ(boxes[1].type & MB_ICONMASK, (UINT)MB_ICONERROR);
  EXPECT_NE(boxes[1].text.find(u"C:\\no\\such\\folder"), std::u16string::npos);
  EXPECT_TRUE(InstalledNames().empty());
}

}  // namespace
