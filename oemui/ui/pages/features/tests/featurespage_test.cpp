// The Features page on the sample printer's own (simplified) document sheet,
// driven as a person drives it: the page as it opens, a choice made in its
// lists, OK, and a job printed with the DEVMODE the sheet gives back, whose
// PJL job header is read back.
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
#include "oemui/ui/pages/features/featurestabs.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/png_reader.h"
#include "testsupport/program.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kFtPrinter = u"CVX Office";
const std::u16string kFtPort = u"C:\\Out\\features.prn";

std::u16string FtWindowText(HWND hwnd) {
  WCHAR sz[512] = {};
  GetWindowTextW(hwnd, sz, 512);
  return sz;
}

std::u16string FtComboSelection(HWND combo) {
  LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return {};
  WCHAR sz[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, (WPARAM)sel, reinterpret_cast<LPARAM>(sz));
  return sz;
}

std::vector<std::u16string> FtComboEntries(HWND combo) {
  std::vector<std::u16string> entries;
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    WCHAR sz[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    entries.push_back(sz);
  }
  return entries;
}

// What a script saw of the Features page.
struct FtView {
  bool found = false;
  std::vector<std::u16string> titles;
  std::map<int, std::u16string> text;      // captions by id
  std::map<int, std::u16string> selected;  // combo selections by id
  std::map<int, std::vector<std::u16string>> entries;
  std::map<int, bool> visible, enabled;
  LONG_PTR exStyle = 0;
  bool applyEnabled = false;
};

constexpr int kFtQuality = 382, kFtType = 435, kFtSource = 433, kFtSize = 439, kFtBorderless = 460, kFtPicMend = 961,
              kFtPicMendLabel = 962, kFtServices = 678;

class FeaturesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "featurespage" + std::to_string(++n);
    setup.port = kFtPort;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    setup.removedFeatures = removed_;
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kFtPrinter));
    std::u16string name = kFtPrinter;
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

  // Opens the printing preferences on the Features page (with the DEVMODE
  // given, as an application hands it over), records the page, lets `act`
  // work on it, writes its picture and presses the button; the DEVMODE the
  // sheet gives back (empty after Cancel).
  std::vector<uint8_t> OnPage(FtView* view, const std::function<void(HWND)>& act, const std::string& png = "",
                              const std::vector<uint8_t>& in = {}, int button = PSBTN_OK) {
    auto record = [view](HWND page) {
      for (int id : {932, 423, 434, 432, 437, 933, 952, 934, 460, 536, 538, 500, 499, 677, 678, 409, 729, 995, 962,
                     949, 269, 276, 266, 426, 1000})
        if (HWND h = GetDlgItem(page, id)) view->text[id] = FtWindowText(h);
      for (int id : {kFtQuality, kFtType, kFtSource, kFtSize, kFtPicMend, 918, 390, 261, 389}) {
        view->selected[id] = FtComboSelection(GetDlgItem(page, id));
        view->entries[id] = FtComboEntries(GetDlgItem(page, id));
      }
      for (int id : {kFtBorderless, kFtPicMend, kFtPicMendLabel, kFtServices, 547, 549, 574, 564, 567, 542}) {
        HWND h = GetDlgItem(page, id);
        view->visible[id] = h != nullptr && (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
        view->enabled[id] = h != nullptr && IsWindowEnabled(h);
      }
    };
    cvx::testing::PushModalScript([&](HWND sheet) {
      for (const auto& page : cvx::testing::SheetPages(sheet)) view->titles.push_back(page.title);
      if (cvx::testing::SelectSheetPage(sheet, u"Features")) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        view->found = page != nullptr;
        if (page != nullptr) {
          view->exStyle = GetWindowLongPtrW(page, GWL_EXSTYLE);
          if (act) act(page);
          record(page);
          view->applyEnabled = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
        }
      }
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
      }
      cvx::testing::PressSheetButton(sheet, button);
    });
    std::u16string name = kFtPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<uint8_t> out(size > 0 ? (size_t)size : 1);
    std::vector<uint8_t> copy = in;
    LONG rc = DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                  copy.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(copy.data()),
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (copy.empty() ? 0 : DM_IN_BUFFER));
    if (button != PSBTN_OK) return {};
    EXPECT_EQ(rc, IDOK);
    return out;
  }

  // The sample document printed with the DEVMODE: the printer stream, and
  // its job header's settings.
  std::string PrintedStream(const std::vector<uint8_t>& dm) {
    const DWORD job = cvtest::PrintEmfJob(kFtPrinter, u"Features", {cvxtest::SampleDocument("shapes.emf")}, dm);
    EXPECT_NE(job, 0u);
    std::ifstream in(cvx::base::NativePath(kFtPort), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::map<std::string, std::string> PrintedHeader(const std::vector<uint8_t>& dm) {
    return cvxtest::PjlSettings(PrintedStream(dm));
  }
  static std::string Picture(const std::string& name) { return cvtest::BuildLibDir() + "/../pictures/" + name; }

  HANDLE printer_ = nullptr;
  std::string root_;  // the system folder
  std::vector<std::string> removed_;  // features taken out of the sample's description
};

// The sample without the size tree pop-up: the size list is the printer's
// whole form list.
class FeaturesPagePlainSizesTest : public FeaturesPageTest {
 protected:
  FeaturesPagePlainSizesTest() { removed_ = {"CVPaperSizeTreeviewPopup", "CVQKDPaperSizeTreeview"}; }
};

// The page as it opens on the sample's simplified sheet: its own controls
// in place of the placeholder, the captions from the strings or their
// English fallbacks, the lists filled from the printer's options with the
// current choices selected, and the resolution labels hidden (the
// simplified UI keeps them off).
TEST_F(FeaturesPageTest, OpensWithItsControlsFilledFromTheOptions) {
  FtView view;
  OnPage(&view, nullptr, Picture("cvxui_features_page.png"), {}, PSBTN_CANCEL);
  ASSERT_TRUE(view.found);
  EXPECT_EQ(view.titles, (std::vector<std::u16string>{u"Advanced", u"Printing Shortcuts", u"Features", u"Color"}));
  EXPECT_EQ(view.text.count(1000), 0u) << "the placeholder's line is still there";
  EXPECT_EQ(view.exStyle & WS_EX_LAYOUTRTL, 0);
  const std::map<int, std::u16string> captions = {
      {932, u"Basic options"},  {423, u"P&rint Quality:"}, {434, u"Paper type:"},
      {432, u"Pap&er Source:"}, {437, u"Size:"},           {933, u"Resizing Options"},
      {460, u"Borderless"},     {677, u"Factory Defaults"}, {409, u"&Help"},
      {962, u"PicMend:"},       {949, u"Two-sided printing:"}};
  for (const auto& [id, text] : captions) EXPECT_EQ(view.text[id], text) << id;
  // the sample's quality groups (its description hides Photo on plain
  // paper), paper types and Photo Repair choices
  EXPECT_EQ(view.entries[kFtQuality],
            (std::vector<std::u16string>{u"Draft", u"Normal", u"Best", u"Maximum dpi", u"Custom"}));
  EXPECT_EQ(view.selected[kFtQuality], u"Normal");
  EXPECT_EQ(view.selected[kFtType], u"Plain Paper");
  EXPECT_EQ(view.entries[kFtPicMend], (std::vector<std::u16string>{u"Off", u"On"}));
  EXPECT_EQ(view.selected[kFtPicMend], u"Off");
  EXPECT_FALSE(view.selected[kFtSize].empty());
  EXPECT_EQ(view.selected[kFtSource], u"Automatically Select");
  // the paper-saving lists carry the strings in their order
  ASSERT_GE(view.entries[390].size(), 1u);
  EXPECT_EQ(view.entries[390][0], u"1 page per sheet");
  // two-sided printing: off, turned over by hand (a text of its own, not
  // an empty row), the duplex unit
  ASSERT_EQ(view.entries[918].size(), 3u);
  EXPECT_EQ(view.entries[918][0], u"Off");
  EXPECT_NE(view.entries[918][1], u"");
  EXPECT_NE(view.entries[918][1], u"Automatic");
  EXPECT_EQ(view.entries[918][2], u"Automatic");
  for (int id : {547, 549, 574, 564, 567, 542}) EXPECT_FALSE(view.visible[id]) << id;
  // no toolbox registered for the sample: no Printer services button
  EXPECT_FALSE(view.visible[kFtServices]);
  EXPECT_FALSE(view.enabled[kFtServices]);
  EXPECT_TRUE(fs::exists(Picture("cvxui_features_page.png")));
}

// Two-sided printing locked by the administrator's configuration is greyed
// whole on the page: the list that turns it on or off, its label and the
// flip of the pages, as the page opens and when it is shown again (which
// sets the flip anew).
TEST_F(FeaturesPageTest, LockedTwoSidedPrintingIsGreyedWhole) {
  std::u16string lock = u"Lock";
  ASSERT_EQ(SetPrinterDataExW(printer_, u"PCFLockData\\Printing", u"Duplex", REG_SZ,
                              reinterpret_cast<BYTE*>(lock.data()), DWORD((lock.size() + 1) * sizeof(WCHAR))),
            (DWORD)ERROR_SUCCESS);
  DWORD one = 1;
  std::u16string exist = u"PCFExist";
  ASSERT_EQ(SetPrinterDataW(printer_, exist.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one),
            (DWORD)ERROR_SUCCESS);
  std::map<int, bool> opened, later;
  auto enabled = [](HWND page, std::map<int, bool>* out) {
    for (int id : {949, 918, 269}) (*out)[id] = IsWindowEnabled(GetDlgItem(page, id)) != FALSE;
  };
  FtView view;
  OnPage(&view, [&](HWND page) {
    enabled(page, &opened);
    // the page left and shown again sets its controls anew
    HWND sheet = GetParent(page);
    EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Color"));
    EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Features"));
    enabled((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), &later);
  }, Picture("features-duplex-locked.png"));
  for (int id : {949, 918, 269}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(opened[id]);
    EXPECT_FALSE(later[id]);
  }
}

TEST_F(FeaturesPageTest, RightToLeftLanguagesGetTheMirroredTemplate) {
  cvx::testing::SetUiLanguage(0x040D);
  FtView view;
  OnPage(&view, nullptr, Picture("cvxui_features_page_rtl.png"), {}, PSBTN_CANCEL);
  ASSERT_TRUE(view.found);
  EXPECT_NE(view.exStyle & WS_EX_LAYOUTRTL, 0);
  EXPECT_EQ(view.selected[kFtQuality], u"Normal");
  EXPECT_TRUE(fs::exists(Picture("cvxui_features_page_rtl.png")));
}

// A paper type chosen in its list runs the type's macros: the sample's
// glossy photo paper selects the Photo quality group and the "Best" print
// quality, which the job header carries as "@PJL SET PRINTQUALITY=BEST";
// plain paper leaves the header without a quality line (Normal has no
// command).
TEST_F(FeaturesPageTest, PaperTypeChoiceRunsItsRulesAndReachesThePrinter) {
  FtView plain;
  const std::vector<uint8_t> dmPlain = OnPage(&plain, nullptr);
  ASSERT_TRUE(plain.found);
  EXPECT_EQ(PrintedHeader(dmPlain).count("PRINTQUALITY"), 0u);

  FtView view;
  const std::vector<uint8_t> dm =
      OnPage(&view, [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtType, u"Photo Paper, Glossy")); });
  ASSERT_TRUE(view.found);
  EXPECT_EQ(view.selected[kFtType], u"Photo Paper, Glossy");
  EXPECT_EQ(view.selected[kFtQuality], u"Photo");
  EXPECT_TRUE(view.applyEnabled);
  EXPECT_EQ(PrintedHeader(dm)["PRINTQUALITY"], "BEST");

  // the sheet opens again on the stored choice
  FtView again;
  OnPage(&again, nullptr, "", dm, PSBTN_CANCEL);
  EXPECT_EQ(again.selected[kFtType], u"Photo Paper, Glossy");
  EXPECT_EQ(again.selected[kFtQuality], u"Photo");
}

// Without the size tree pop-up the size list holds every form of the
// printer. A4 picked there and OK: the DEVMODE names A4 and the printed job
// carries A4 in its PJL paper lines. The sample's A4 is 9921 x 14031 master
// units of 1/1200 inch; the lines give 1/720 inch, the length rounded up by
// 2 and the width by 1: 14031 / 1200 x 720 + 2 = 8420.6 and
// 9921 / 1200 x 720 + 1 = 5953.6, truncated. The sheet opens again on A4.
TEST_F(FeaturesPagePlainSizesTest, PaperSizePickedReachesThePrintedJob) {
  FtView view;
  const std::vector<uint8_t> dm =
      OnPage(&view, [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtSize, u"A4")); });
  ASSERT_TRUE(view.found);
  EXPECT_EQ(view.selected[kFtSize], u"A4");
  ASSERT_GE(dm.size(), sizeof(DEVMODEW));
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(dm.data())->dmPaperSize, DMPAPER_A4);
  auto header = PrintedHeader(dm);
  EXPECT_EQ(header["PAPERLENGTH"], "8420");
  EXPECT_EQ(header["PAPERWIDTH"], "5953");

  FtView again;
  OnPage(&again, nullptr, "", dm, PSBTN_CANCEL);
  EXPECT_EQ(again.selected[kFtSize], u"A4");
}

// With the tree pop-up the list holds the recent sizes and "More...";
// "More..." opens the size tree, and Cancel there leaves the size as it was.
TEST_F(FeaturesPageTest, SizeTreeCancelledKeepsTheSize) {
  FtView view;
  bool opened = false;
  const std::vector<uint8_t> dm = OnPage(&view, [&](HWND page) {
    EXPECT_EQ(FtComboEntries(GetDlgItem(page, kFtSize)), (std::vector<std::u16string>{u"Letter", u"More...", u"Custom"}));
    cvx::testing::PushModalScript([&](HWND popup) {
      opened = true;
      SendMessageW(popup, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(popup, IDCANCEL)));
    });
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtSize, u"More..."));
  });
  ASSERT_TRUE(view.found);
  EXPECT_TRUE(opened);
  EXPECT_EQ(view.selected[kFtSize], u"Letter");
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(dm.data())->dmPaperSize, DMPAPER_LETTER);
}

// The quality groups "Best" and "Maximum dpi" (PQGroup_3, PQGroup_4) turn
// Photo Repair off and disable it; another group gives it back. The choice
// is kept in the DEVMODE.
TEST_F(FeaturesPageTest, QualityGroupDecidesWhetherPhotoRepairIsOffered) {
  struct Case {
    const char16_t* quality;
    bool picMendOffered;
  };
  const Case cases[] = {{u"Best", false}, {u"Maximum dpi", false}, {u"Draft", true}};
  for (const Case& c : cases) {
    FtView view;
    const std::vector<uint8_t> dm = OnPage(&view, [&](HWND page) {
      EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtPicMend, u"On"));
      EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtQuality, c.quality));
    });
    ASSERT_TRUE(view.found);
    EXPECT_EQ(view.selected[kFtQuality], c.quality);
    const std::string name(c.quality, c.quality + std::char_traits<char16_t>::length(c.quality));
    EXPECT_EQ(view.enabled[kFtPicMend], c.picMendOffered) << name;
    EXPECT_EQ(view.enabled[kFtPicMendLabel], c.picMendOffered) << name;
    EXPECT_EQ(view.selected[kFtPicMend], c.picMendOffered ? u"On" : u"Off") << name;
    FtView again;
    OnPage(&again, nullptr, "", dm, PSBTN_CANCEL);
    EXPECT_EQ(again.selected[kFtQuality], c.quality);
    EXPECT_EQ(again.selected[kFtPicMend], c.picMendOffered ? u"On" : u"Off") << name;
  }
}

// The Resolution button tells, in a box owned by the page, the three
// resolutions of the print quality chosen, as the printer's helper
// document names them for each quality group.
TEST_F(FeaturesPageTest, ResolutionButtonTellsTheResolutionsOfTheQualityChosen) {
  struct Case {
    const char16_t* quality;  // null: as the page opens (Normal)
    const char16_t* render;
    const char16_t* input;
    const char16_t* output;
  };
  const Case cases[] = {
      {nullptr, u"600 x 600", u"300 x 300", u"600 x 600"},
      {u"Draft", u"300 x 300", u"300 x 300", u"600 x 600"},
      {u"Best", u"600 x 600", u"600 x 600", u"1200 x 1200"},
      {u"Maximum dpi", u"1200 x 1200", u"1200 x 1200", u"4800 x 1200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality != nullptr ? std::string(c.quality, c.quality + std::char_traits<char16_t>::length(c.quality))
                                      : std::string("as opened"));
    cvx::testing::TakeMessageBoxes();
    HWND owner = nullptr;
    FtView view;
    OnPage(&view, [&](HWND page) {
      owner = page;
      if (c.quality != nullptr) {
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtQuality, c.quality));
      }
      EXPECT_TRUE(cvx::testing::SetDialogControl(page, 995, u""));
    }, "", {}, PSBTN_CANCEL);
    ASSERT_TRUE(view.found);
    EXPECT_EQ(view.text[995], u"Resolution");
    const auto boxes = cvx::testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].caption, u"Resolution");
    EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
    EXPECT_EQ(boxes[0].text, u"Black render dpi:\t\t" + std::u16string(c.render) + u"\nColor input dpi:\t\t" +
                                 c.input + u"\nColor output:\t\t" + c.output + u"\n");
  }
}

// Apply follows the change check: a page left alone keeps Apply off, a
// changed choice turns it on, and changing it back turns it off again.
TEST_F(FeaturesPageTest, ApplyFollowsTheChangeCheck) {
  FtView untouched, changed, back;
  OnPage(&untouched, nullptr, "", {}, PSBTN_CANCEL);
  OnPage(&changed, [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtPicMend, u"On")); }, "", {},
         PSBTN_CANCEL);
  OnPage(&back, [](HWND page) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtPicMend, u"On"));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtPicMend, u"Off"));
  }, "", {}, PSBTN_CANCEL);
  EXPECT_FALSE(untouched.applyEnabled);
  EXPECT_TRUE(changed.applyEnabled);
  EXPECT_FALSE(back.applyEnabled);
}

// F1 on a control opens its topic of the compiled help; OK's topic comes
// without the table, a group box has none, and the Help button opens the
// page's own topic.
TEST_F(FeaturesPageTest, HelpOpensTheTopicOfTheControl) {
  struct Case {
    int id;
    const char16_t* topic;  // null: no help opens
  };
  const Case cases[] = {
      {kFtSize, u"::/15284.html"},  {kFtSource, u"::/14025.html"}, {kFtBorderless, u"::/15306.html"},
      {kFtPicMend, u"::/15637.html"}, {536, u"::/15420.html"},     {409, u"::/15054.html"},
      {932, nullptr},               {918, u"::/15636.html"},
  };
  std::vector<std::u16string> opened;
  std::u16string button;
  FtView view;
  OnPage(&view, [&](HWND page) {
    for (const Case& c : cases) {
      cvx::testing::TakeShellCalls();
      HELPINFO info{};
      info.cbSize = sizeof info;
      info.iContextType = HELPINFO_WINDOW;
      info.iCtrlId = c.id;
      info.hItemHandle = GetDlgItem(page, c.id);
      SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      std::u16string file;
      for (const auto& call : cvx::testing::TakeShellCalls())
        if (call.function == "HtmlHelpW" && !call.args.empty()) file = call.args[0];
      opened.push_back(file);
    }
    cvx::testing::TakeShellCalls();
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, 409, u""));
    for (const auto& call : cvx::testing::TakeShellCalls())
      if (call.function == "HtmlHelpW" && !call.args.empty()) button = call.args[0];
  }, "", {}, PSBTN_CANCEL);
  ASSERT_TRUE(view.found);
  ASSERT_EQ(opened.size(), std::size(cases));
  auto endsWith = [](const std::u16string& s, const std::u16string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  for (size_t i = 0; i < opened.size(); i++) {
    if (cases[i].topic == nullptr) EXPECT_TRUE(opened[i].empty()) << cases[i].id;
    else EXPECT_TRUE(endsWith(opened[i], cases[i].topic)) << cases[i].id << " opened " << std::string(opened[i].begin(), opened[i].end());
  }
  EXPECT_TRUE(endsWith(button, u"::/15400.html")) << std::string(button.begin(), button.end());
}

// Factory defaults asks first, with the page as the box's owner: Cancel
// keeps the glossy photo paper chosen before (the job still prints at
// "Best"); OK applies the factory quick set and leaves the lists showing the
// options it holds.
TEST_F(FeaturesPageTest, FactoryDefaultsAskFirst) {
  ASSERT_TRUE(cvtest::RunPrinterInstallPass(printer_, kFtPrinter));
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    cvx::testing::TakeMessageBoxes();
    cvx::testing::PushMessageBoxAnswer(answer);
    FtView view;
    const std::vector<uint8_t> dm = OnPage(&view, [](HWND page) {
      EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtType, u"Photo Paper, Glossy"));
      EXPECT_TRUE(cvx::testing::SetDialogControl(page, 677, u""));
    });
    ASSERT_TRUE(view.found);
    const auto boxes = cvx::testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Factory Defaults");
    EXPECT_EQ(boxes[0].text,
              u"The settings of this document go back to the printer's factory defaults. \n \n Do you want to continue?");
    if (answer == IDCANCEL) {
      EXPECT_EQ(view.selected[kFtType], u"Photo Paper, Glossy");
      EXPECT_EQ(PrintedHeader(dm)["PRINTQUALITY"], "BEST");
    }
    // the lists show what the options hold, whatever the quick set did
    FtView again;
    OnPage(&again, nullptr, "", dm, PSBTN_CANCEL);
    EXPECT_EQ(again.selected[kFtType], view.selected[kFtType]);
    EXPECT_EQ(again.selected[kFtQuality], view.selected[kFtQuality]);
  }
}

// The layout sketch draws the page mirrored only when mirror printing is
// on (on the raster printer, which mirrors its pages): on a freshly installed printer (mirror off by default) the page looks
// as with mirror set off in the printer's defaults, the sketch's "E" at the sheet's top left; with
// mirror on only the sketch changes and its "E" (blue ink) is at the top
// right.
TEST_F(FeaturesPageTest, SketchIsMirroredOnlyWhenMirrorPrintingIsOn) {
  struct Case {
    const char* name;
    const char* options;  // empty: the printer's own defaults
  } cases[] = {{"fresh", ""}, {"off", "CVMirrorPrint=FALSE"}, {"on", "CVMirrorPrint=TRUE"}};
  std::map<std::string, cvxtest::PngPicture> pages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cvx = cvxtest::BuildProgram("cvx");
    if (*c.options) {  // kept as the printer's defaults
      const cvxtest::ProgramRun set =
          cvxtest::RunProgram({cvx, "--root", root_, "prefs", "CVX Raster", "--set", c.options}, root_);
      ASSERT_EQ(set.status, 0) << set.err;
    }
    const std::string png = Picture(std::string("cvxui_features_mirror_") + c.name + ".png");
    fs::create_directories(fs::path(png).parent_path());
    const cvxtest::ProgramRun shown = cvxtest::RunProgram(
        {cvx, "--root", root_, "prefs", "CVX Raster", "--page", "Features", "--png", png}, root_);
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::string why;
    ASSERT_TRUE(cvxtest::ReadPng(png, &pages[c.name], &why)) << why;
  }
  const cvxtest::PngPicture &fresh = pages["fresh"], &off = pages["off"], &on = pages["on"];
  ASSERT_GT(off.width, 0);
  EXPECT_TRUE(fresh.width == off.width && fresh.height == off.height && fresh.px == off.px);
  ASSERT_TRUE(on.width == off.width && on.height == off.height);
  // where mirroring changes the page: the sketch
  int left = on.width, right = -1, top = on.height, bottom = -1;
  for (int y = 0; y < on.height; ++y)
    for (int x = 0; x < on.width; ++x)
      if (on.at(x, y) != off.at(x, y))
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GE(right, 0) << "mirror on draws the same page";
  EXPECT_LT(right - left, on.width / 4);
  EXPECT_LT(bottom - top, on.height / 4);
  // blue ink in the upper half of that area, left or right of its middle
  auto blue = [&](const cvxtest::PngPicture& p, bool leftHalf) {
    const int mid = (left + right) / 2, from = leftHalf ? left : mid + 1, to = leftHalf ? mid : right;
    int n = 0;
    for (int y = top; y <= (top + bottom) / 2; ++y)
      for (int x = from; x <= to; ++x) {
        const auto& px = p.at(x, y);
        n += px[2] > 150 && px[0] < 80 && px[1] < 80;
      }
    return n;
  };
  EXPECT_GT(blue(off, true), 20);
  EXPECT_EQ(blue(off, false), 0);
  EXPECT_GT(blue(on, false), 20);
  EXPECT_EQ(blue(on, true), 0);
}

// Factory Defaults takes every setting of the page back to the printer's
// own: kept with OK as the printer's defaults, `cvx print` then prints
// exactly what it printed on the freshly installed printer, while the
// settings chosen before printed otherwise.
TEST_F(FeaturesPageTest, FactoryDefaultsPrintAsAFreshPrinter) {
  ASSERT_TRUE(cvtest::RunPrinterInstallPass(printer_, kFtPrinter));
  int jobs = 0;
  auto cvxPrint = [&]() {
    const std::string out = root_ + "/cvxprint" + std::to_string(++jobs) + ".prn";
    const cvxtest::ProgramRun run =
        cvxtest::RunProgram({cvxtest::BuildProgram("cvx"), "--root", root_, "print", "CVX Office",
                             cvtest::SourceDir() + "/models/documents/shapes.emf", "-o", out},
                            root_);
    EXPECT_EQ(run.status, 0) << run.err;
    std::ifstream in(out, std::ios::binary);
    return cvxtest::WithoutJobStamps(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  };
  const std::string fresh = cvxPrint();
  ASSERT_FALSE(fresh.empty());

  FtView chosen;
  const std::vector<uint8_t> dmChosen = OnPage(&chosen, [](HWND page) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtType, u"Photo Paper, Glossy"));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kFtQuality, u"Best"));
  });
  ASSERT_TRUE(chosen.found);
  ASSERT_TRUE(cvxtest::SetDefaultDevmode(printer_, dmChosen));
  EXPECT_TRUE(cvxPrint() != fresh);

  cvx::testing::TakeMessageBoxes();
  cvx::testing::PushMessageBoxAnswer(IDOK);
  FtView reset;
  const std::vector<uint8_t> dmReset = OnPage(
      &reset, [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, 677, u"")); },
      Picture("cvxui_features_factory_defaults.png"), dmChosen);
  ASSERT_TRUE(reset.found);
  EXPECT_EQ(cvx::testing::TakeMessageBoxes().size(), 1u);
  EXPECT_EQ(reset.selected[kFtType], u"Plain Paper");
  EXPECT_EQ(reset.selected[kFtQuality], u"Normal");
  ASSERT_TRUE(cvxtest::SetDefaultDevmode(printer_, dmReset));
  EXPECT_TRUE(cvxPrint() == fresh);
}

}  // namespace
