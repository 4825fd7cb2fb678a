// The Paper/Quality page on a document sheet that is not simplified (the
// sample printer without its simplified-UI features): its controls as the
// page opens, a paper picked as a person picks it, OK, and the job printed
// with the sheet's DEVMODE, whose PJL header names the paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/device/alertmanager.h"
#include "oemui/ui/pages/paperquality/custompaperdlg.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/user/commctrl.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/png_reader.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kPQPrinter = u"CVX Office";
const std::u16string kPQPort = u"C:\\Out\\paperquality.prn";

std::u16string WindowText(HWND hwnd) {
  WCHAR sz[512] = {};
  GetWindowTextW(hwnd, sz, 512);
  return sz;
}

std::u16string PQPageComboSelection(HWND combo) {
  LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return {};
  WCHAR sz[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, (WPARAM)sel, reinterpret_cast<LPARAM>(sz));
  return sz;
}

std::vector<std::u16string> PQPageComboEntries(HWND combo) {
  std::vector<std::u16string> entries;
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    WCHAR sz[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    entries.push_back(sz);
  }
  return entries;
}

bool Has(const std::vector<std::u16string>& list, const std::u16string& s) {
  for (const auto& e : list)
    if (e == s) return true;
  return false;
}

// The numbers of the PJL paper lines PAPERLENGTH and PAPERWIDTH; -1 when a
// line is missing.
std::pair<long, long> PjlPaper(const std::string& stream) {
  return {cvxtest::PjlNumber(stream, "PAPERLENGTH"), cvxtest::PjlNumber(stream, "PAPERWIDTH")};
}

// What a script saw of the Paper/Quality page.
struct PageView {
  bool found = false;
  std::vector<std::u16string> titles;
  std::u16string sizeCaption, sourceCaption, typeCaption, qualityGroup, optionsGroup;
  std::u16string sizeShown;
  std::vector<std::u16string> sizes, sources, types;
  LONG_PTR exStyle = 0;
};

class PaperQualityPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "paperquality" + std::to_string(++n);
    setup.port = kPQPort;
    setup.model = model_;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender", "cvxpgexc"};
    setup.modules.insert(setup.modules.end(), extraModules_.begin(), extraModules_.end());
    setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    setup.removedFeatures.insert(setup.removedFeatures.end(), extraRemoved_.begin(), extraRemoved_.end());
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kPQPrinter));
    std::u16string name = kPQPrinter;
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

  // The page's picture, written as `name`, with the place of control `id`
  // on it in *place.
  cvxtest::PngPicture PictureWithControl(const char* name, int id, RECT* place) {
    PageView view;
    RECT sheet{};
    const std::string png = Picture(name);
    OnPage(
        &view,
        [&](HWND page) {
          GetWindowRect(GetDlgItem(page, id), place);
          GetWindowRect(GetAncestor(page, GA_ROOT), &sheet);
        },
        png);
    EXPECT_TRUE(view.found);
    OffsetRect(place, -sheet.left, -sheet.top);
    cvxtest::PngPicture picture;
    std::string why;
    EXPECT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
    return picture;
  }

  // Opens the printing preferences on the Paper/Quality page, lets `act`
  // work on the page, writes its picture and presses OK; the DEVMODE the
  // sheet gives back.
  std::vector<uint8_t> OnPage(PageView* view, const std::function<void(HWND)>& act, const std::string& png,
                              std::vector<uint8_t> in = {}) {
    cvx::testing::PushModalScript([&](HWND sheet) {
      sheet_ = sheet;
      for (const auto& page : cvx::testing::SheetPages(sheet)) view->titles.push_back(page.title);
      if (cvx::testing::SelectSheetPage(sheet, u"Paper/Quality")) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        view->found = page != nullptr;
        if (page != nullptr) {
          view->exStyle = GetWindowLongPtrW(page, GWL_EXSTYLE);
          view->sizeCaption = WindowText(GetDlgItem(page, 437));
          view->sourceCaption = WindowText(GetDlgItem(page, 432));
          view->typeCaption = WindowText(GetDlgItem(page, 434));
          view->qualityGroup = WindowText(GetDlgItem(page, 443));
          view->optionsGroup = WindowText(GetDlgItem(page, 429));
          view->sizeShown = PQPageComboSelection(GetDlgItem(page, 439));
          view->sizes = PQPageComboEntries(GetDlgItem(page, 439));
          view->sources = PQPageComboEntries(GetDlgItem(page, 433));
          view->types = PQPageComboEntries(GetDlgItem(page, 435));
          if (act) act(page);
          if (!png.empty()) {
            fs::create_directories(fs::path(png).parent_path());
            EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
          }
        }
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::u16string name = kPQPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<uint8_t> out(size > 0 ? (size_t)size : 1);
    LONG rc = DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                  in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()),
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER));
    EXPECT_EQ(rc, IDOK);
    return out;
  }

  // The sheet's Apply button can be pressed: some page said it changed.
  bool ApplyEnabled() const { return IsWindowEnabled(GetDlgItem(sheet_, ID_APPLY_NOW)) != FALSE; }

  HWND sheet_ = nullptr;

  // Where the pictures go; the folder is made here, since this fixture's
  // test may be the first of a fresh build to write one.
  static std::string Picture(const std::string& name) {
    const std::string folder = cvtest::BuildLibDir() + "/../pictures/";
    fs::create_directories(folder);
    return folder + name;
  }

  HANDLE printer_ = nullptr;
  // More features taken out of the sample's description for a fixture.
  std::vector<std::string> extraRemoved_;
  // More modules installed with the driver for a fixture.
  std::vector<std::string> extraModules_;
  // The sample model the printer is made from.
  std::string model_ = "office";
};

// Without the simplified UI the sheet has the Paper/Quality page; it opens
// with its captions and its three paper lists filled from the printer's
// options, the document's paper shown.
TEST_F(PaperQualityPageTest, PageShowsItsCaptionsAndThePaperLists) {
  PageView view;
  OnPage(&view, nullptr, Picture("cvxui_paperquality_page.png"));
  ASSERT_TRUE(view.found) << "pages: " << view.titles.size();
  EXPECT_FALSE(view.exStyle & WS_EX_LAYOUTRTL);
  EXPECT_EQ(view.sizeCaption, u"Page si&ze:");
  EXPECT_EQ(view.sourceCaption, u"Paper &Source:");
  EXPECT_EQ(view.typeCaption, u"Paper &Type:");
  EXPECT_EQ(view.qualityGroup, u"Print Quality");
  EXPECT_EQ(view.optionsGroup, u"Paper Options");
  // the sample's papers, its default Letter selected
  EXPECT_TRUE(Has(view.sizes, u"Letter"));
  EXPECT_TRUE(Has(view.sizes, u"A4"));
  EXPECT_EQ(view.sizeShown, u"Letter");
  EXPECT_FALSE(view.sources.empty());
  EXPECT_FALSE(view.types.empty());
  EXPECT_TRUE(fs::exists(Picture("cvxui_paperquality_page.png")));
}

// Before system version 6 the page carries the title bar's help button.
TEST_F(PaperQualityPageTest, OlderSystemsGetTheContextHelpButton) {
  const cvx::testing::OsVersion saved = cvx::testing::GetOsVersion();
  const std::pair<DWORD, bool> cases[] = {{5, true}, {6, false}};
  for (const auto& [major, help] : cases) {
    cvx::testing::SetOsVersion(major, 1, 2600);
    PageView view;
    OnPage(&view, nullptr, "");
    ASSERT_TRUE(view.found);
    EXPECT_EQ((view.exStyle & WS_EX_CONTEXTHELP) != 0, help) << "version " << major;
  }
  cvx::testing::SetOsVersion(saved);
}

// A right-to-left UI language opens the page from its right-to-left
// template. The logo the page paints stands on its holder in both
// directions: on the right of a mirrored page, not under the Help button
// that takes the left.
TEST_F(PaperQualityPageTest, RightToLeftLanguageTakesTheRightToLeftTemplate) {
  const struct {
    LANGID language;
    const char* png;
  } cases[] = {{0x0409, "cvxui_paperquality_page_logo.png"}, {0x040D, "cvxui_paperquality_page_rtl.png"}};
  int inkOf[2] = {};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].png);
    cvx::testing::SetUiLanguage(cases[i].language);
    PageView view;
    RECT holder{}, sheet{};
    OnPage(
        &view,
        [&](HWND page) {
          GetWindowRect(GetDlgItem(page, 111), &holder);
          GetWindowRect(GetAncestor(page, GA_ROOT), &sheet);
        },
        Picture(cases[i].png));
    ASSERT_TRUE(view.found);
    EXPECT_EQ((view.exStyle & WS_EX_LAYOUTRTL) != 0, i == 1);
    EXPECT_FALSE(view.sizes.empty());
    cvxtest::PngPicture picture;
    std::string why;
    ASSERT_TRUE(cvxtest::ReadPng(Picture(cases[i].png), &picture, &why)) << why;
    // the logo's ink (0x1F3A70) at the holder's lower left corner
    const int left = holder.left - sheet.left, bottom = holder.bottom - sheet.top;
    for (int y = std::max(0, bottom - 40); y < bottom; ++y)
      for (int x = left; x < left + 80 && x < picture.width; ++x) {
        const auto& v = picture.at(x, y);
        inkOf[i] += v[0] == 0x1F && v[1] == 0x3A && v[2] == 0x70;
      }
  }
  EXPECT_GT(inkOf[0], 50);
  EXPECT_EQ(inkOf[1], inkOf[0]);
}

// The paper's size stands in its dimensions control as text on the page's
// face: the control's owner draws only the text, and the rest of it shows
// the face around it, not a blank box.
TEST_F(PaperQualityPageTest, SizeDimensionsStandOnThePageFace) {
  RECT box{};
  const cvxtest::PngPicture picture = PictureWithControl("cvxui_paperquality_page_dimensions.png", 440, &box);
  ASSERT_GT(picture.width, 0);
  const int left = box.left, right = box.right, y = (box.top + box.bottom) / 2;
  const auto face = picture.at(left - 2, y);
  EXPECT_EQ(picture.at(left + 2, y), face);
  EXPECT_EQ(picture.at(left + (right - left) / 4, y), face);
  // the text, right-aligned in the control
  int text = 0;
  for (int x = left + (right - left) / 2; x < right; ++x) text += picture.at(x, y)[0] < 128;
  EXPECT_GT(text, 3);
}

// The "Paper Options" frame runs unbroken down both its sides: the labels
// and boxes inside it leave its etched lines alone.
TEST_F(PaperQualityPageTest, PaperOptionsFrameIsUnbrokenAlongItsSides) {
  RECT group{};
  const cvxtest::PngPicture picture = PictureWithControl("cvxui_paperquality_page_options_frame.png", 429, &group);
  ASSERT_GT(picture.width, 0);
  // an etched frame: its dark line is the outer one at the left and the
  // inner one at the right, from below the caption to the bottom edge
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const std::array<uint8_t, 3> dark{GetRValue(shadow), GetGValue(shadow), GetBValue(shadow)};
  int broken = 0;
  for (int y = group.top + 20; y < group.bottom - 2; ++y)
    for (int x : {int(group.left), int(group.right) - 2})
      if (picture.at(x, y) != dark) ++broken;
  EXPECT_EQ(broken, 0) << "pixels of the frame's sides drawn over";
}

// A4 picked in the size list and OK: the DEVMODE names A4 and the job
// printed with it carries A4's size in its PJL paper lines. The sample's A4
// is 9921 x 14031 master units of 1/1200 inch; the lines give 1/720 inch,
// length rounded up by 2 and width by 1: 14031 / 1200 x 720 + 2 = 8420.6
// and 9921 / 1200 x 720 + 1 = 5953.6, truncated.
TEST_F(PaperQualityPageTest, PaperPickedOnThePageReachesThePrintedJob) {
  PageView view;
  std::u16string picked;
  std::vector<uint8_t> dm = OnPage(
      &view,
      [&](HWND page) {
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, 439, u"A4"));
        picked = PQPageComboSelection(GetDlgItem(page, 439));
      },
      "");
  ASSERT_TRUE(view.found);
  EXPECT_EQ(picked, u"A4");
  ASSERT_GE(dm.size(), sizeof(DEVMODEW));
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(dm.data())->dmPaperSize, DMPAPER_A4);

  const DWORD job = cvtest::PrintEmfJob(kPQPrinter, u"Paper", {cvxtest::SampleDocument("shapes.emf")}, dm);
  ASSERT_NE(job, 0u);
  std::ifstream in(cvx::base::NativePath(kPQPort), std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(PjlPaper(stream), std::make_pair(8420L, 5953L)) << stream.substr(0, 600);
}

// A size of the user's own, made in the Custom Paper Size dialog that the
// page's Custom button opens, saved and taken with OK, is the paper the job
// prints on: 8 x 10 inches are 9600 x 12000 master units of 1/1200 inch,
// in the PJL paper lines' 1/720 inch rounded up by 1 and 2: 5761 and 7202.
// Kept as the printer's defaults, the sheet opens on it again.
// A width beyond the printer's largest is brought back to it in the dialog.
// The printer as installed for users: the driver's UI module is the filter
// in front of the system's UI core.
class PaperQualityFilteredTest : public PaperQualityPageTest {
 protected:
  PaperQualityFilteredTest() { extraModules_ = {"cvxfilter"}; }
};

TEST_F(PaperQualityFilteredTest, ACustomSizeMadeInItsDialogIsThePaperOfTheJob) {
  const auto click = [](HWND dlg, int id) {
    EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, id))) << id;
    cvx::testing::PumpMessages();
  };
  const auto type = [](HWND dlg, int id, const std::u16string& text) {
    EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, id))) << id;
    cvx::testing::PumpMessages();
    SendDlgItemMessageW(dlg, id, EM_SETSEL, 0, -1);
    EXPECT_TRUE(cvx::testing::TypeText(text));
    cvx::testing::PumpMessages();
  };
  PageView view;
  std::u16string shown, widthAfterTooWide;
  bool ran = false;
  std::vector<uint8_t> dm = OnPage(
      &view,
      [&](HWND page) {
        cvx::testing::PushModalScript([&](HWND dlg) {
          ran = true;
          type(dlg, IDC_TXT_PAPER_NAME, u"Flyer");
          click(dlg, IDC_RB_INCHES);
          type(dlg, IDC_TXT_WIDTH, u"90");
          click(dlg, IDC_TXT_LENGTH);
          widthAfterTooWide = WindowText(GetDlgItem(dlg, IDC_TXT_WIDTH));
          type(dlg, IDC_TXT_WIDTH, u"8");
          type(dlg, IDC_TXT_LENGTH, u"10");
          click(dlg, IDC_TXT_PAPER_NAME);
          click(dlg, IDC_BTN_SAVE);
          EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture("paperquality/custom_size_dialog.png")));
          click(dlg, IDOK);
        });
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 492, u""));
        shown = PQPageComboSelection(GetDlgItem(page, 439));
      },
      Picture("paperquality/custom_size_chosen.png"));
  ASSERT_TRUE(view.found);
  EXPECT_TRUE(ran) << "the Custom button opened no dialog";
  EXPECT_EQ(widthAfterTooWide, u"8.50") << "the printer's widest";
  EXPECT_EQ(shown, u"Flyer");
  // a program hands the DEVMODE to the driver without a sheet and prints
  // with what comes back, as with what the sheet gave
  std::u16string name = kPQPrinter;
  std::vector<uint8_t> passed(dm.size());
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(passed.data()),
                                reinterpret_cast<DEVMODEW*>(dm.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  for (const auto& [what, devmode] : {std::pair{"from the sheet", dm}, std::pair{"through the driver", passed}}) {
    SCOPED_TRACE(what);
    const DWORD job = cvtest::PrintEmfJob(kPQPrinter, u"Paper", {cvxtest::SampleDocument("shapes.emf")}, devmode);
    ASSERT_NE(job, 0u);
    std::ifstream in(cvx::base::NativePath(kPQPort), std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(PjlPaper(stream), std::make_pair(7202L, 5761L)) << stream.substr(0, 600);
  }
  // kept as the printer's defaults, the size is the one the sheet opens
  // on again and the one a job printed with the defaults prints on
  PRINTER_INFO_8W defaults{reinterpret_cast<DEVMODEW*>(dm.data())};
  ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&defaults), 0));
  PageView again;
  OnPage(&again, nullptr, Picture("paperquality/custom_size_reopened.png"));
  ASSERT_TRUE(again.found);
  EXPECT_EQ(again.sizeShown, u"Flyer");
  // (a program's job on the defaults: the DEVMODE the driver gives it)
  std::vector<uint8_t> current(dm.size());
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(current.data()), nullptr,
                                DM_OUT_BUFFER),
            IDOK);
  ASSERT_NE(cvtest::PrintEmfJob(kPQPrinter, u"Paper", {cvxtest::SampleDocument("shapes.emf")}, current), 0u);
  std::ifstream in(cvx::base::NativePath(kPQPort), std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(PjlPaper(stream), std::make_pair(7202L, 5761L)) << stream.substr(0, 600);
}

// Leaving the paper alone prints the sample's Letter: 13200 / 1200 x 720 + 2
// and 10200 / 1200 x 720 + 1.
TEST_F(PaperQualityPageTest, PaperLeftAlonePrintsTheDefaultPaper) {
  PageView view;
  std::vector<uint8_t> dm = OnPage(&view, nullptr, "");
  ASSERT_TRUE(view.found);
  const DWORD job = cvtest::PrintEmfJob(kPQPrinter, u"Paper", {cvxtest::SampleDocument("shapes.emf")}, dm);
  ASSERT_NE(job, 0u);
  std::ifstream in(cvx::base::NativePath(kPQPort), std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(PjlPaper(stream), std::make_pair(7922L, 6121L));
}

// A printer without the standard/custom choice shows the quality list
// and, under it, the economode and gloss boxes.
class PaperQualityListTest : public PaperQualityPageTest {
 protected:
  PaperQualityListTest() { extraRemoved_ = {"CVQKDPQSettings"}; }
};

// The page's plain check boxes: checking one marks the sheet changed and
// taking the tick away again unmarks it; kept with OK, the sheet opened
// again on that DEVMODE shows it ticked.
TEST_F(PaperQualityListTest, CheckBoxesMarkTheSheetAndComeBackTicked) {
  struct Box {
    int id;
    const char* feature;
  };
  const Box boxes[] = {{384, "Economode"}, {392, "PrintFinish"}, {720, "CVQuietPrinting"}, {976, "OHTInterleave"}};
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.feature);
    PageView view;
    bool before = true, afterTick = false, afterUntick = true;
    std::vector<uint8_t> dm = OnPage(
        &view,
        [&](HWND page) {
          before = ApplyEnabled();
          ASSERT_EQ(SendMessageW(GetDlgItem(page, box.id), BM_GETCHECK, 0, 0), BST_UNCHECKED);
          ASSERT_TRUE(cvx::testing::SetDialogControl(page, box.id, u"1"));
          afterTick = ApplyEnabled();
          ASSERT_TRUE(cvx::testing::SetDialogControl(page, box.id, u"0"));
          afterUntick = ApplyEnabled();
          ASSERT_TRUE(cvx::testing::SetDialogControl(page, box.id, u"1"));
        },
        "");
    ASSERT_TRUE(view.found);
    EXPECT_FALSE(before);
    EXPECT_TRUE(afterTick);
    EXPECT_FALSE(afterUntick);
    LRESULT shown = BST_UNCHECKED;
    PageView again;
    OnPage(&again, [&](HWND page) { shown = SendMessageW(GetDlgItem(page, box.id), BM_GETCHECK, 0, 0); }, "", dm);
    EXPECT_EQ(shown, BST_CHECKED);
  }
}

// A click on the sketch turns the page over: the landscape-shaped sketch
// window takes the portrait one's place, and the sheet opened again on the
// DEVMODE kept with OK shows the turned page.
TEST_F(PaperQualityPageTest, ClickOnTheSketchTurnsThePage) {
  PageView view;
  bool portraitBefore = false, landscapeAfter = false, portraitAfter = true;
  std::vector<uint8_t> dm = OnPage(
      &view,
      [&](HWND page) {
        UpdateWindow(page);
        portraitBefore = IsWindowVisible(GetDlgItem(page, 442)) != FALSE;
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 442, u""));
        UpdateWindow(page);
        landscapeAfter = IsWindowVisible(GetDlgItem(page, 441)) != FALSE;
        portraitAfter = IsWindowVisible(GetDlgItem(page, 442)) != FALSE;
      },
      Picture("cvxui_paperquality_page_landscape.png"));
  ASSERT_TRUE(view.found);
  EXPECT_TRUE(portraitBefore);
  EXPECT_TRUE(landscapeAfter);
  EXPECT_FALSE(portraitAfter);
  bool landscapeAgain = false;
  PageView again;
  OnPage(
      &again,
      [&](HWND page) {
        UpdateWindow(page);
        landscapeAgain = IsWindowVisible(GetDlgItem(page, 441)) && !IsWindowVisible(GetDlgItem(page, 442));
      },
      "", dm);
  EXPECT_TRUE(landscapeAgain);
}

// The extended-margins box reaches the printer as the PJL margins line.
TEST_F(PaperQualityPageTest, ExtendedMarginsBoxReachesThePjlMarginsLine) {
  const std::pair<const char16_t*, const char*> cases[] = {{u"1", "@PJL SET MARGINS = EXTENDED \n"},
                                                           {u"0", "@PJL SET MARGINS = NORMAL \n"}};
  for (const auto& [value, line] : cases) {
    PageView view;
    std::vector<uint8_t> dm =
        OnPage(&view,
               [&](HWND page) {
                 // the box is offered for the sizes the helper document lists
                 // for extended margins (Letter has the Margins button)
                 ASSERT_TRUE(cvx::testing::SetDialogControl(page, 439, u"A4"));
                 ASSERT_TRUE(IsWindowVisible(GetDlgItem(page, 677)));
                 EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 675)));
                 ASSERT_TRUE(cvx::testing::SetDialogControl(page, 677, value));
               },
               "");
    ASSERT_TRUE(view.found);
    std::filesystem::remove(cvx::base::NativePath(kPQPort));
    ASSERT_NE(cvtest::PrintEmfJob(kPQPrinter, u"Margins", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    std::ifstream in(cvx::base::NativePath(kPQPort), std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(stream.find(line), std::string::npos) << line;
  }
}

// F1 on a control, and a right click inside a group box over a disabled
// control, open the control's topic of the compiled help.
TEST_F(PaperQualityPageTest, HelpOpensTheTopicOfTheControl) {
  struct Case {
    int id;
    bool contextMenu;
    const char16_t* topic;
  };
  const Case cases[] = {
      {439, false, u"::/15776.html"},  // paper size
      {433, false, u"::/14025.html"},  // paper source, not a large-format printer
      {409, false, u"::/15054.html"},  // the Help button
      {462, true, u"::/15305.html"},   // borderless auto fit, disabled inside its group box while
                                       // borderless printing is off
  };
  PageView view;
  std::vector<std::u16string> opened;
  OnPage(
      &view,
      [&](HWND page) {
        for (const Case& c : cases) {
          HWND control = GetDlgItem(page, c.id);
          cvx::testing::TakeShellCalls();
          if (c.contextMenu) {
            ASSERT_FALSE(IsWindowEnabled(control));
            RECT rc{};
            GetWindowRect(control, &rc);
            SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page),
                         MAKELPARAM(rc.left + 3, (rc.top + rc.bottom) / 2));
          } else {
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = c.id;
            info.hItemHandle = control;
            SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
          }
          std::u16string file;
          for (const auto& call : cvx::testing::TakeShellCalls())
            if (call.function == "HtmlHelpW" && !call.args.empty()) file = call.args[0];
          opened.push_back(file);
        }
      },
      "");
  ASSERT_TRUE(view.found);
  ASSERT_EQ(opened.size(), std::size(cases));
  for (size_t i = 0; i < opened.size(); i++) {
    const std::u16string topic = cases[i].topic;
    EXPECT_TRUE(opened[i].size() >= topic.size() && opened[i].compare(opened[i].size() - topic.size(), topic.size(), topic) == 0)
        << "control " << cases[i].id;
  }
}

// The special-pages settings open the printer's page-exceptions module
// with the page's record; the sheet is marked changed only when the module
// says the special pages changed.
TEST_F(PaperQualityPageTest, SpecialPagesSettingsCallThePrintersModule) {
  const std::u16string dir = [&] {
    DWORD need = 0;
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    GetPrinterDriverW(printer_, nullptr, 2, b.data(), need, &need);
    std::u16string path = reinterpret_cast<DRIVER_INFO_2W*>(b.data())->pDriverPath;
    return path.substr(0, path.find_last_of(u'\\'));
  }();
  const std::string log = cvx::base::NativePath(dir + u"\\cvxpgexc.log");
  const std::pair<int, bool> cases[] = {{IDNO, false}, {IDYES, true}};
  for (const auto& [answer, marked] : cases) {
    std::filesystem::remove(log);
    PageView view;
    bool applyAfter = !marked;
    OnPage(
        &view,
        [&](HWND page) {
          cvx::testing::PushMessageBoxAnswer(answer);
          SendMessageW(page, WM_COMMAND, MAKEWPARAM(493, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 493)));
          applyAfter = ApplyEnabled();
        },
        "");
    ASSERT_TRUE(view.found);
    EXPECT_EQ(applyAfter, marked) << answer;
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    // one-sided, one page per sheet, no booklet, the full variant of the
    // sample (it has the simple one too), the page's own window, the string
    // module in the driver folder
    EXPECT_NE(line.find(" twosided=0 manual=0 nup=0 booklet=0 one=1 lowend=1 page=1 "), std::string::npos) << line;
    EXPECT_NE(line.find("cvxstrings.DLL"), std::string::npos) << line;
    EXPECT_NE(line.find(answer == IDYES ? "answer=IDYES" : "answer=IDNO"), std::string::npos) << line;
  }
}

// On a large-format printer the page names the paper the document's size,
// shows its orientation group, and its landscape radio turns the page.
TEST_F(PaperQualityPageTest, LargeFormatPrinterShowsTheOrientationGroup) {
  std::vector<uint8_t> wide = cvtest::DevmodeWithOptions(kPQPrinter, "CVPrinterClass=CVWidebed\n");
  ASSERT_FALSE(wide.empty());
  PageView view;
  std::u16string orientation, portrait, landscape, preview;
  bool landscapeShown = false;
  OnPage(
      &view,
      [&](HWND page) {
        orientation = WindowText(GetDlgItem(page, 540));
        portrait = WindowText(GetDlgItem(page, 536));
        landscape = WindowText(GetDlgItem(page, 538));
        preview = WindowText(GetDlgItem(page, 729));
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 538, u""));
        UpdateWindow(page);
        landscapeShown = IsWindowVisible(GetDlgItem(page, 441)) && !IsWindowVisible(GetDlgItem(page, 442));
      },
      Picture("cvxui_paperquality_page_largeformat.png"), wide);
  ASSERT_TRUE(view.found);
  EXPECT_EQ(view.sizeCaption, u"Document Si&ze:");
  EXPECT_EQ(orientation, u"Orientation");
  EXPECT_EQ(portrait, u"Portra&it");
  EXPECT_EQ(landscape, u"Lands&cape");
  EXPECT_EQ(preview, u"Show previe&w before printing");
  EXPECT_TRUE(landscapeShown);
}

// The tooltips of a large-format printer: one on the size list's drop-down,
// one on the type list's, shown for 13568 ms (the low 16 bits of 800000);
// an office printer gets none.
TEST_F(PaperQualityPageTest, LargeFormatPrinterGetsTheListTooltips) {
  const std::pair<std::string, LRESULT> cases[] = {{"CVPrinterClass=CVWidebed\n", 2}, {"", 0}};
  for (const auto& [options, tools] : cases) {
    std::vector<uint8_t> dm = options.empty() ? std::vector<uint8_t>{} : cvtest::DevmodeWithOptions(kPQPrinter, options);
    PageView view;
    LRESULT count = -1, delay = -1;
    OnPage(
        &view,
        [&](HWND page) {
          const auto* pParams = reinterpret_cast<const CVPAGEPARAMS*>(GetWindowLongPtrW(page, DWLP_USER));
          ASSERT_NE(pParams, nullptr);
          HWND tip = static_cast<const CCVPaperQualityTab*>(pParams->apv[0])->m_hwndTooltip;
          count = tip != nullptr ? SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0) : 0;
          delay = tip != nullptr ? SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0) : 0;
        },
        "", dm);
    ASSERT_TRUE(view.found);
    EXPECT_EQ(count, tools) << options;
    if (tools > 0) {
      EXPECT_EQ(delay, 13568);
    }
  }
}

// A link of the alert area starts the alert's command line.
TEST_F(PaperQualityPageTest, AlertLinkStartsItsCommandLine) {
  PageView view;
  std::vector<std::u16string> started;
  OnPage(
      &view,
      [&](HWND page) {
        cvx::testing::TakeShellCalls();
        const std::u16string command = u"C:\\Tools\\cvxtool.exe /status";
        SendMessageW(page, 0x7400, 0, reinterpret_cast<LPARAM>(command.c_str()));
        for (const auto& call : cvx::testing::TakeShellCalls())
          if (call.function == "CreateProcessW" && call.args.size() > 1) started.push_back(call.args[1]);
      },
      "");
  ASSERT_TRUE(view.found);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], u"C:\\Tools\\cvxtool.exe /status");
}

// The printer of the raster model, which mirrors its pages, with the full sheet.
class PaperQualityRasterTest : public PaperQualityPageTest {
 protected:
  PaperQualityRasterTest() { model_ = "raster"; }
};

// The picture state the page hands to the sketch when it paints: the
// margins of "CVPrintWithMargins" and the mirror of "CVMirrorPrint". (The
// sample's rules keep an office printer's margins at Standard when a sheet
// opens on the oversize or clipping choices, so those two are not shown.)
TEST_F(PaperQualityRasterTest, SketchStateFollowsTheMarginAndMirrorOptions) {
  struct Case {
    const char* options;
    BOOL margins;
    int kind;
    BOOL borderless;
  };
  const Case cases[] = {
      {"CVPrintWithMargins=Standard\nCVMirrorPrint=TRUE\n", TRUE, 0, FALSE},
      // no margins: borderless by the borderless method, which has an option
      {"CVPrintWithMargins=NoMargins\nCVMirrorPrint=TRUE\n", FALSE, 3, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::vector<uint8_t> dm = cvtest::DevmodeWithOptions(kPQPrinter, c.options);
    ASSERT_FALSE(dm.empty());
    PageView view;
    CVSKETCHSTATE state{};
    OnPage(
        &view,
        [&](HWND page) {
          InvalidateRect(page, nullptr, TRUE);
          UpdateWindow(page);
          const auto* pParams = reinterpret_cast<const CVPAGEPARAMS*>(GetWindowLongPtrW(page, DWLP_USER));
          ASSERT_NE(pParams, nullptr);
          state = static_cast<const CCVPaperQualityTab*>(pParams->apv[0])->m_SketchState;
        },
        "", dm);
    ASSERT_TRUE(view.found);
    EXPECT_EQ(state.bPrintWithMargins, c.margins);
    EXPECT_EQ(state.nMarginKind, c.kind);
    EXPECT_EQ(state.bBorderless, c.borderless);
    EXPECT_EQ(state.bMirror, TRUE);
    EXPECT_EQ(state.nOrientation, 1);
    EXPECT_NE(state.hwndPortrait, nullptr);
  }
}

}  // namespace

// ---- the print-quality group

namespace {

// A control's rectangle in its dialog's client coordinates.
RECT PQTestClientRect(HWND page, int id) {
  RECT rc{};
  GetWindowRect(GetDlgItem(page, id), &rc);
  MapWindowPoints(nullptr, page, reinterpret_cast<LPPOINT>(&rc), 2);
  return rc;
}

std::string PQTestPrinted(const std::u16string& port) {
  std::ifstream in(cvx::base::NativePath(port), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The options a DEVMODE carries off their defaults, the "Feature=Option"
// entries of the core's part, each framed by line ends ("\n" alone when
// there are none).
std::string PQTestCoreOptions(const std::vector<uint8_t>& dm) {
  size_t offset = 0, size = 0;
  if (!cvx::unidrv::FindCoreDevmodePart(dm.data(), dm.size(), &offset, &size)) return "\n";
  CORE_DMPART_HEADER head{};
  std::memcpy(&head, dm.data() + offset, sizeof head);
  if (head.cbOptions > size - sizeof head) return "\n";
  return "\n" + std::string(reinterpret_cast<const char*>(dm.data() + offset + sizeof head), head.cbOptions) + "\n";
}

}  // namespace

// The sample offers the standard/custom choice: the two radios, the slider
// with one stop per "StandardPrintQuality" option (Fast, Normal, Best) at
// the current Normal, the list hidden; Custom Options hands the quality to the
// Settings button and takes it from the slider.
TEST_F(PaperQualityPageTest, StandardAndCustomChoiceWithItsSlider) {
  PageView view;
  struct {
    bool listShown = true, standardChecked = false, settingsEnabled = true;
    LRESULT low = -1, high = -1, pos = -1;
    std::u16string standard, custom, speed, quality, rendering, renderDpi, renderValue;
    bool settingsAfterCustom = false, sliderAfterCustom = true;
  } seen;
  OnPage(
      &view,
      [&](HWND page) {
        seen.listShown = IsWindowVisible(GetDlgItem(page, 382));
        seen.standardChecked = SendMessageW(GetDlgItem(page, 713), BM_GETCHECK, 0, 0) == BST_CHECKED;
        seen.settingsEnabled = IsWindowEnabled(GetDlgItem(page, 414));
        HWND slider = GetDlgItem(page, 953);
        seen.low = SendMessageW(slider, TBM_GETRANGEMIN, 0, 0);
        seen.high = SendMessageW(slider, TBM_GETRANGEMAX, 0, 0);
        seen.pos = SendMessageW(slider, TBM_GETPOS, 0, 0);
        seen.standard = WindowText(GetDlgItem(page, 713));
        seen.custom = WindowText(GetDlgItem(page, 715));
        seen.speed = WindowText(GetDlgItem(page, -1));
        seen.quality = WindowText(GetDlgItem(page, 995));
        seen.rendering = WindowText(GetDlgItem(page, 1077));
        seen.renderDpi = WindowText(GetDlgItem(page, 547));
        seen.renderValue = WindowText(GetDlgItem(page, 574));
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 715, u""));
        seen.settingsAfterCustom = IsWindowEnabled(GetDlgItem(page, 414));
        seen.sliderAfterCustom = IsWindowEnabled(slider);
      },
      Picture("cvxui_paperquality_quality_custom.png"));
  ASSERT_TRUE(view.found);
  EXPECT_FALSE(seen.listShown);
  EXPECT_TRUE(seen.standardChecked);
  EXPECT_FALSE(seen.settingsEnabled);
  EXPECT_EQ(seen.low, 0);
  EXPECT_EQ(seen.high, 2);
  EXPECT_EQ(seen.pos, 1);
  EXPECT_EQ(seen.standard, u"Sta&ndard Options");
  EXPECT_EQ(seen.custom, u"&Custom Options");
  EXPECT_EQ(seen.speed, u"Speed");
  EXPECT_EQ(seen.quality, u"Quality");
  // the rendering resolution names the current "DeviceResolution"
  EXPECT_EQ(seen.rendering, u"Rendering Resolution (ppi): 600 dpi");
  // the sample has "PQDPI": the resolution pairs are filled
  EXPECT_EQ(seen.renderDpi, u"Black render dpi");
  EXPECT_EQ(seen.renderValue.substr(0, 1), u":");
  EXPECT_TRUE(seen.settingsAfterCustom);
  EXPECT_FALSE(seen.sliderAfterCustom);
}

// The slider's thumb stands where the quality that prints puts it. Moved
// and taken with OK, the sheet opens again with the thumb at that stop. A
// quality group the settings carry without the slider's stop (a printing
// shortcut, a print ticket or an imported configuration sets the group
// alone) opens the page at the stop whose slider macro gives that group,
// and opening the page keeps the group: on plain paper Best is the
// Quality end; on glossy photo paper the slider runs from Best at the
// Speed end to the maximum resolution. The DEVMODE of the second opening
// prints the quality's PJL line (Normal has none), and its standard quality
// names what prints, whichever stop gives it: the standard quality's rule
// turns maximum detail on for Fast on this printer's language, and only
// for Fast.
TEST_F(PaperQualityPageTest, SliderThumbShowsTheQualityThatPrints) {
  constexpr DWORD kGlossy = 3;  // the sample's "Photo Paper, Glossy"
  struct Case {
    const char* name;
    std::string options;  // the settings the sheet first opens on
    DWORD mediaType;       // the DEVMODE's paper type (its public field names it)
    const char16_t* move;  // the stop the slider is moved to, then OK
    LRESULT thumb;         // where the thumb stands on the next opening
    const char* line;
    const char* standard;  // the stored "StandardPrintQuality" (Normal, the default, is not stored)
    bool maxDetail;        // "CVMaximumDetail" stored on
  };
  const Case cases[] = {
      {"moved to Quality", "", 0, u"2", 2, "@PJL SET PRINTQUALITY=BEST\n", "Best", false},
      {"moved to Speed", "", 0, u"0", 0, "@PJL SET PRINTQUALITY=DRAFT\n", "Fast", true},
      {"group alone, plain paper", "PrintQualityGroup=PQGroup_3\nPrintQuality=Best\n", 0, nullptr, 2,
       "@PJL SET PRINTQUALITY=BEST\n", "Best", false},
      {"group alone, glossy paper", "PrintQualityGroup=PQGroup_3\nPrintQuality=Best\n", kGlossy, nullptr, 0,
       "@PJL SET PRINTQUALITY=BEST\n", "Best", false},
      {"moved to Speed, glossy paper", "", kGlossy, u"0", 0, "@PJL SET PRINTQUALITY=BEST\n", "Best", false},
      {"moved to Quality, glossy paper", "", kGlossy, u"2", 2, "@PJL SET PRINTQUALITY=MAXDPI\n", "Best", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> dm = c.options.empty() && c.mediaType == 0 ? std::vector<uint8_t>{}
                                                                     : cvtest::DevmodeWithOptions(kPQPrinter, c.options);
    if (c.mediaType != 0) {
      ASSERT_GE(dm.size(), sizeof(DEVMODEW));
      reinterpret_cast<DEVMODEW*>(dm.data())->dmMediaType = c.mediaType;
      reinterpret_cast<DEVMODEW*>(dm.data())->dmFields |= DM_MEDIATYPE;
    }
    PageView view;
    if (c.move != nullptr) {
      dm = OnPage(&view, [&](HWND page) { ASSERT_TRUE(cvx::testing::SetDialogControl(page, 953, c.move)); }, "", dm);
      ASSERT_TRUE(view.found);
    }
    LRESULT thumb = -1;
    PageView again;
    dm = OnPage(&again, [&](HWND page) { thumb = SendMessageW(GetDlgItem(page, 953), TBM_GETPOS, 0, 0);  }, "", dm);
    ASSERT_TRUE(again.found);
    EXPECT_EQ(thumb, c.thumb);
    const std::string options = PQTestCoreOptions(dm);
    EXPECT_NE(options.find(std::string("\nStandardPrintQuality=") + c.standard + "\n"), std::string::npos) << options;
    EXPECT_EQ(options.find("\nCVMaximumDetail=Enabled\n") != std::string::npos, c.maxDetail) << options;
    std::filesystem::remove(cvx::base::NativePath(kPQPort));
    ASSERT_NE(cvtest::PrintEmfJob(kPQPrinter, u"Slider", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    const std::string stream = PQTestPrinted(kPQPort);
    EXPECT_NE(stream.find(c.line), std::string::npos) << stream.substr(0, 800);
    EXPECT_EQ(stream.find("@PJL SET PRINTQUALITY="), stream.find(c.line)) << "one quality line";
  }
}

// Borderless printing set on Letter switches to its borderless twin, which
// prints to the sheet's edges: the raster the printer gets grows to the
// whole sheet (its margins are gone); cleared, the bordered Letter again.
TEST_F(PaperQualityRasterTest, BorderlessPrintingTakesThePapersBorderlessTwin) {
  auto printed = [&](const std::vector<uint8_t>& dm) {
    std::filesystem::remove(cvx::base::NativePath(kPQPort));
    EXPECT_NE(cvtest::PrintEmfJob(kPQPrinter, u"Borderless", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    const std::vector<pcltest::RasterSide> sides = pcltest::RasterSidesOf(PQTestPrinted(kPQPort));
    EXPECT_EQ(sides.size(), 1u);
    return sides.empty() ? pcltest::RasterSide{} : sides[0];
  };
  PageView view;
  std::u16string size;
  std::vector<uint8_t> dm = OnPage(&view, [&](HWND page) { size = WindowText(GetDlgItem(page, 439)); }, "");
  ASSERT_TRUE(view.found);
  ASSERT_EQ(size, u"Letter");
  const pcltest::RasterSide bordered = printed(dm);
  ASSERT_GT(bordered.width, 0);
  bool checked = false;
  dm = OnPage(
      &view,
      [&](HWND page) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 460, u"1"));
        size = WindowText(GetDlgItem(page, 439));
        checked = SendDlgItemMessageW(page, 460, BM_GETCHECK, 0, 0) == BST_CHECKED;
      },
      "", dm);
  EXPECT_EQ(size, u"Letter (Borderless)");
  EXPECT_TRUE(checked);
  const pcltest::RasterSide borderless = printed(dm);
  EXPECT_GT(borderless.width, bordered.width);
  EXPECT_GT(borderless.rows.size(), bordered.rows.size());
  dm = OnPage(
      &view,
      [&](HWND page) {
        EXPECT_EQ(SendDlgItemMessageW(page, 460, BM_GETCHECK, 0, 0), BST_CHECKED) << "kept";
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 460, u"0"));
        size = WindowText(GetDlgItem(page, 439));
      },
      "", dm);
  EXPECT_EQ(size, u"Letter");
  const pcltest::RasterSide again = printed(dm);
  EXPECT_EQ(again.width, bordered.width);
  EXPECT_EQ(again.rows.size(), bordered.rows.size());
}

// A borderless page prints one page a side on one side of the sheet:
// turning Borderless Printing on after two-sided printing and two pages per
// sheet were chosen (four pages: a one-sheet job prints one-sided anyway) on the Finishing page prints each page on a side of its
// own, one-sided (the job header's DUPLEX), and the Finishing page then
// shows both choices off.
TEST_F(PaperQualityRasterTest, BorderlessPrintingPrintsOnePageASideOnOneSide) {
  constexpr int kDuplexBox = 264, kPagesCombo = 390;
  auto printed = [&](const std::vector<uint8_t>& dm) {
    std::filesystem::remove(cvx::base::NativePath(kPQPort));
    const std::vector<uint8_t> page = cvxtest::SampleDocument("shapes.emf");
    EXPECT_NE(cvtest::PrintEmfJob(kPQPrinter, u"Borderless", {page, page, page, page}, dm), 0u);
    return PQTestPrinted(kPQPort);
  };
  auto finishing = [&](HWND page) {
    HWND sheet = GetAncestor(page, GA_ROOT);
    EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Finishing")));
    return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
  };
  PageView view;
  std::vector<uint8_t> dm = OnPage(
      &view,
      [&](HWND page) {
        HWND fin = finishing(page);
        ASSERT_TRUE(cvx::testing::SetDialogControl(fin, kDuplexBox, u"1"));
        const std::vector<std::u16string> counts = PQPageComboEntries(GetDlgItem(fin, kPagesCombo));
        ASSERT_GE(counts.size(), 2u);
        ASSERT_TRUE(cvx::testing::SetDialogControl(fin, kPagesCombo, counts[1]));
      },
      "");
  ASSERT_TRUE(view.found);
  std::string stream = printed(dm);
  ASSERT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "ON");
  ASSERT_EQ(pcltest::RasterSidesOf(stream).size(), 2u) << "two pages a side";
  dm = OnPage(
      &view,
      [&](HWND page) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 460, u"1"));
        EXPECT_EQ(WindowText(GetDlgItem(page, 439)), u"Letter (Borderless)");
      },
      "", dm);
  stream = printed(dm);
  EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "OFF");
  EXPECT_EQ(pcltest::RasterSidesOf(stream).size(), 4u) << "a side for each page";
  bool duplex = true;
  LRESULT count = -1;
  OnPage(
      &view,
      [&](HWND page) {
        HWND fin = finishing(page);
        duplex = SendDlgItemMessageW(fin, kDuplexBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
        count = SendDlgItemMessageW(fin, kPagesCombo, CB_GETCURSEL, 0, 0);
      },
      "", dm);
  EXPECT_FALSE(duplex);
  EXPECT_EQ(count, 0) << "one page per sheet";
}

// The list holds the quality groups the media allows (plain paper hides
// Photo) at the current Normal; the boxes below it stack from the list
// down: the optimize-for pair 10 pixels under the list's row (its height
// + 6.5), two radio rows of their height + 4, then economode and gloss.
TEST_F(PaperQualityListTest, QualityListAndTheBoxesStackedUnderIt) {
  PageView view;
  std::vector<std::u16string> groups;
  std::u16string shown;
  RECT list{}, drawing{}, econo{}, gloss{};
  bool sliderShown = true;
  OnPage(
      &view,
      [&](HWND page) {
        groups = PQPageComboEntries(GetDlgItem(page, 382));
        shown = PQPageComboSelection(GetDlgItem(page, 382));
        list = PQTestClientRect(page, 382);
        drawing = PQTestClientRect(page, 711);
        econo = PQTestClientRect(page, 384);
        gloss = PQTestClientRect(page, 392);
        sliderShown = IsWindowVisible(GetDlgItem(page, 953));
      },
      Picture("cvxui_paperquality_quality_list.png"));
  ASSERT_TRUE(view.found);
  EXPECT_EQ(groups, (std::vector<std::u16string>{u"Draft", u"Normal", u"Best", u"Maximum dpi", u"Custom"}));
  EXPECT_EQ(shown, u"Normal");
  EXPECT_FALSE(sliderShown);
  const float radio = (float)(drawing.bottom - drawing.top);
  const float optimize = (float)list.top + (float)(list.bottom - list.top) + 6.5f + 10.0f;
  EXPECT_EQ(drawing.top, (LONG)optimize);
  const float econoRow = optimize + 2 * (radio + 4.0f);
  EXPECT_EQ(econo.top, (LONG)econoRow);
  EXPECT_EQ(gloss.top, (LONG)(econoRow + (float)(econo.bottom - econo.top) + 4.0f));
}

// A quality picked in the list reaches the job: the group's macro selects
// its print quality, whose command the PJL header carries.
TEST_F(PaperQualityListTest, QualityPickedInTheListReachesThePjlHeader) {
  const std::pair<const char16_t*, const char*> cases[] = {{u"Best", "@PJL SET PRINTQUALITY=BEST\n"},
                                                           {u"Draft", "@PJL SET PRINTQUALITY=DRAFT\n"}};
  for (const auto& [group, line] : cases) {
    PageView view;
    std::vector<uint8_t> dm =
        OnPage(&view, [&](HWND page) { ASSERT_TRUE(cvx::testing::SetDialogControl(page, 382, group)); }, "");
    ASSERT_TRUE(view.found);
    std::filesystem::remove(cvx::base::NativePath(kPQPort));
    ASSERT_NE(cvtest::PrintEmfJob(kPQPrinter, u"Quality", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    const std::string stream = PQTestPrinted(kPQPort);
    EXPECT_NE(stream.find(line), std::string::npos) << line << "\n" << stream.substr(0, 800);
    EXPECT_EQ(stream.find("@PJL SET PRINTQUALITY="), stream.find(line)) << "one quality line";
  }
}

// ---- the margins and layout dialog

namespace {

// Pixels of a window's client area in one colour.
int PQTestCountColour(HWND hwnd, COLORREF colour) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  HDC dc = GetDC(hwnd);
  int n = 0;
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < rc.right; ++x) n += GetPixel(dc, x, y) == colour;
  ReleaseDC(hwnd, dc);
  return n;
}

// Pixels of a window's leftmost two columns that differ from its top-left
// pixel (the background): a picture cut at the left edge leaves ink there.
int PQTestLeftColumnInk(HWND hwnd) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  HDC dc = GetDC(hwnd);
  const COLORREF background = GetPixel(dc, 0, 0);
  int n = 0;
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < 2; ++x) n += GetPixel(dc, x, y) != background;
  ReleaseDC(hwnd, dc);
  return n;
}

}  // namespace

// The Margins/Layout button opens the dialog on the options; the margin set
// and layout chosen there, OK in the dialog and on the sheet, reach the
// job's PJL margin lines ("ManualOn" enlargement prints AUTOFIT).
TEST_F(PaperQualityPageTest, MarginsDialogChoicesReachThePjlMarginLines) {
  struct Case {
    std::vector<int> clicks;
    std::vector<const char*> lines;
    const char* png;
  } cases[] = {
      {{672, 915}, {"@PJL SET MARGINS = EXTENDED \n", "@PJL SET MARGINLAYOUT = OVERSIZE \n"}, "margins_oversize"},
      {{891, 1020, 1048},
       {"@PJL SET MARGINS = SMALL \n", "@PJL SET BORDERLESSMETHOD = AUTOFIT \n"},
       "margins_borderless"},
  };
  for (const Case& c : cases) {
    PageView view;
    std::u16string caption, usage, openedOn;
    int appSky = 0, leftEdgeInk = -1;
    std::vector<uint8_t> dm = OnPage(
        &view,
        [&](HWND page) {
          cvx::testing::PushModalScript([&](HWND dlg) {
            caption = WindowText(dlg);
            openedOn = SendMessageW(GetDlgItem(dlg, 1017), BM_GETCHECK, 0, 0) == BST_CHECKED ? u"standard" : u"?";
            for (int id : c.clicks) EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, id, u"")) << id;
            usage = WindowText(GetDlgItem(dlg, 894));
            RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            // the application view shows the printed image (its sky) over
            // the application's window; the roll in the sketch window
            // keeps a free column at its left edge
            appSky = PQTestCountColour(GetDlgItem(dlg, 1007), RGB(156, 200, 240));
            for (int id : {442, 441})
              if (IsWindowVisible(GetDlgItem(dlg, id))) leftEdgeInk = PQTestLeftColumnInk(GetDlgItem(dlg, id));
            const std::string png = Picture(std::string("paperquality/") + c.png + ".png");
            std::filesystem::create_directories(std::filesystem::path(png).parent_path());
            EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, png));
            EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK)));
          });
          ASSERT_TRUE(cvx::testing::SetDialogControl(page, 675, u""));
        },
        "");
    ASSERT_TRUE(view.found);
    EXPECT_EQ(caption, u"Layout And Margins options");
    EXPECT_EQ(openedOn, u"standard");
    EXPECT_FALSE(usage.empty());
    EXPECT_GT(appSky, 1000) << c.png;
    EXPECT_EQ(leftEdgeInk, 0) << c.png;
    std::filesystem::remove(cvx::base::NativePath(kPQPort));
    ASSERT_NE(cvtest::PrintEmfJob(kPQPrinter, u"Margins", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    const std::string stream = PQTestPrinted(kPQPort);
    for (const char* line : c.lines) EXPECT_NE(stream.find(line), std::string::npos) << line << "\n" << stream.substr(0, 900);
  }
}

// Cancel writes nothing: the job keeps the normal margins and standard
// layout. (A right-to-left language: the dialog's mirrored template.)
TEST_F(PaperQualityPageTest, MarginsDialogCancelKeepsTheOptions) {
  cvx::testing::SetUiLanguage(0x040D);
  PageView view;
  LONG_PTR exStyle = 0;
  std::vector<uint8_t> dm = OnPage(
      &view,
      [&](HWND page) {
        cvx::testing::PushModalScript([&](HWND dlg) {
          exStyle = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
          EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, 891, u""));
          EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, 1020, u""));
          std::filesystem::create_directories(std::filesystem::path(Picture("paperquality/margins_rtl.png")).parent_path());
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture("paperquality/margins_rtl.png")));
          EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, IDCANCEL)));
        });
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 675, u""));
      },
      "");
  ASSERT_TRUE(view.found);
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
  std::filesystem::remove(cvx::base::NativePath(kPQPort));
  ASSERT_NE(cvtest::PrintEmfJob(kPQPrinter, u"Margins", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
  const std::string stream = PQTestPrinted(kPQPort);
  EXPECT_NE(stream.find("@PJL SET MARGINS = NORMAL \n"), std::string::npos);
  EXPECT_NE(stream.find("@PJL SET MARGINLAYOUT = STANDARD \n"), std::string::npos);
}

// ---- the colour-management program and its notice

namespace {

void PQTestSetRunCD(const WCHAR* key, const std::u16string& value) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(h, u"RunCD", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(h);
}

}  // namespace

// The command line names the program, the printer, the user's locale and
// "add_paper", each quoted; the program may have registered itself in the
// 32-bit view only; without it, or with a quote in its path, nothing is
// built to start.
TEST_F(PaperQualityPageTest, ColourProgramCommandLine) {
  rulestest::RulesSheet rules({});
  rules.Printer(printer_, kPQPrinter);
  CCVPaperQualityTab page;
  CVPAGEPARAMS params{};
  params.apv[0] = &page;
  params.apv[1] = &rules.context;
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, CV_CHROMA_KEY);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, CV_CHROMA_KEY_WOW);
  EXPECT_FALSE(page.BBuildColorCenterCommand(&params, nullptr));

  PQTestSetRunCD(CV_CHROMA_KEY_WOW, u"C:\\Chroma\\cd.exe");
  EXPECT_TRUE(page.BBuildColorCenterCommand(&params, nullptr));
  EXPECT_EQ(std::u16string(page.m_szColorCommand),
            u"\"C:\\Chroma\\cd.exe\" \"CVX Office\" \"en-US\" \"add_paper\"");

  PQTestSetRunCD(CV_CHROMA_KEY, u"C:\\Chroma\\cd.exe\" \"--erase-all");
  EXPECT_FALSE(page.BBuildColorCenterCommand(&params, nullptr));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, CV_CHROMA_KEY);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, CV_CHROMA_KEY_WOW);
}

// The notice tells what will happen; Continue and Cancel end it with their
// ids. (Plain and right-to-left pictures.)
TEST_F(PaperQualityPageTest, AddCustomPaperNoticeContinuesOrCancels) {
  HMODULE ui = LoadLibraryExW(cvx::base::Utf8ToWide(cvtest::BuildLibDir() + "/cvxui.so").c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(ui, nullptr);
  rulestest::RulesSheet rules({});
  CCVPaperQualityTab page;
  int rulesObject = 0;  // only its presence counts
  CVPAGEPARAMS params{};
  params.apv[0] = &page;
  params.apv[1] = &rules.context;
  params.apv[4] = &rulesObject;
  const struct {
    BOOL rtl;
    int button;
    const char* png;
  } cases[] = {{FALSE, IDOK, "paperquality/add_custom_paper.png"},
               {TRUE, IDCANCEL, "paperquality/add_custom_paper_rtl.png"}};
  for (const auto& c : cases) {
    rules.context.m_fRightToLeft = c.rtl;
    std::u16string caption, first, second, ok;
    LONG_PTR exStyle = 0;
    cvx::testing::PushModalScript([&](HWND dlg) {
      caption = WindowText(dlg);
      first = WindowText(GetDlgItem(dlg, 927));
      second = WindowText(GetDlgItem(dlg, 922));
      ok = WindowText(GetDlgItem(dlg, IDOK));
      exStyle = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
      std::filesystem::create_directories(std::filesystem::path(Picture(c.png)).parent_path());
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture(c.png)));
      EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, c.button)));
    });
    EXPECT_EQ(page.m_AddCustomMediaDlg.IShowModal(nullptr, ui, &params), c.button);
    EXPECT_EQ(caption, u"Add Custom Paper");
    EXPECT_EQ(first, u"You are about to create a new custom paper.");
    EXPECT_NE(second.find(u"CV Utility"), std::u16string::npos);
    EXPECT_EQ(ok, u"C&ontinue");
    EXPECT_EQ((exStyle & WS_EX_LAYOUTRTL) != 0, c.rtl != FALSE);
  }
  params.apv[4] = nullptr;
  EXPECT_EQ(page.m_AddCustomMediaDlg.IShowModal(nullptr, ui, &params), -1);
  FreeLibrary(ui);
}

// A printer that takes custom paper types (the sample's description says
// it takes none).
class PaperQualityCustomMediaTest : public PaperQualityPageTest {
 protected:
  PaperQualityCustomMediaTest() { extraRemoved_ = {"CVNoCustomMediaSupport"}; }
};

// A large-format printer that can start the colour-management program
// offers "Add Custom Paper..." in its paper-type list; choosing it shows
// the notice, Continue starts the program's command line, and the list then
// offers to refresh the custom papers. In a right-to-left language the
// notice is mirrored, its picture box on the right, and the picture in it
// reads as in any other language (its wordmark not written backwards).
TEST_F(PaperQualityCustomMediaTest, AddCustomPaperEntryStartsTheColourProgram) {
  PQTestSetRunCD(CV_CHROMA_KEY, u"C:\\Chroma\\cd.exe");
  std::vector<uint8_t> wide =
      cvtest::DevmodeWithOptions(kPQPrinter, "CVPrinterClass=CVWidebed\nCVMediaTypeTreeviewPopup=INSTALLED\n");
  ASSERT_FALSE(wide.empty());
  const struct {
    LANGID language;
    const char* png;
  } cases[] = {{0x0409, "cvxui_add_custom_paper_notice.png"}, {0x040D, "cvxui_add_custom_paper_notice_rtl.png"}};
  std::vector<COLORREF> logoOf[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].png);
    cvx::testing::SetUiLanguage(cases[i].language);
    PageView view;
    std::vector<std::u16string> before, after, started;
    std::u16string notice;
    LONG_PTR exStyle = 0;
    bool logoRight = false;
    OnPage(
        &view,
        [&](HWND page) {
          before = PQPageComboEntries(GetDlgItem(page, 435));
          cvx::testing::PushModalScript([&](HWND dlg) {
            notice = WindowText(dlg);
            exStyle = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
            // the notice's picture box shows the picture of the plug-in's
            // resource module
            EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture(cases[i].png)));
            HWND logo = GetDlgItem(dlg, 111);
            RECT rc{}, box{}, frame{};
            GetClientRect(logo, &rc);
            GetWindowRect(logo, &box);
            GetWindowRect(dlg, &frame);
            logoRight = box.left - frame.left > frame.right - box.right;
            HDC dc = GetDC(logo);
            for (int y = 0; y < rc.bottom; ++y)
              for (int x = 0; x < rc.right; ++x) logoOf[i].push_back(GetPixel(dc, x, y));
            ReleaseDC(logo, dc);
            EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK)));
          });
          cvx::testing::TakeShellCalls();
          ASSERT_TRUE(cvx::testing::SetDialogControl(page, 435, u"Add Custom Paper..."));
          for (const auto& call : cvx::testing::TakeShellCalls())
            if (call.function == "CreateProcessW" && call.args.size() > 1) started.push_back(call.args[1]);
          after = PQPageComboEntries(GetDlgItem(page, 435));
        },
        "", wide);
    ASSERT_TRUE(view.found);
    EXPECT_TRUE(Has(before, u"Add Custom Paper..."));
    EXPECT_EQ(notice, u"Add Custom Paper");
    EXPECT_EQ((exStyle & WS_EX_LAYOUTRTL) != 0, i == 1);
    EXPECT_EQ(logoRight, i == 1);
    EXPECT_GT(std::count_if(logoOf[i].begin(), logoOf[i].end(), [](COLORREF c) { return c != RGB(255, 255, 255); }),
              200);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], u"\"C:\\Chroma\\cd.exe\" \"CVX Office\" \"en-US\" \"add_paper\"");
    EXPECT_TRUE(Has(after, u"Refresh Custom Paper List"));
  }
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, CV_CHROMA_KEY);
  EXPECT_TRUE(logoOf[0] == logoOf[1]);
}

// ---- what the printer reports as loaded

namespace {

void PQTestDeviceText(HANDLE printer, const std::u16string& name, const std::u16string& value) {
  std::u16string n = name;
  SetPrinterDataW(printer, n.data(), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.c_str())),
                  DWORD((value.size() + 1) * sizeof(char16_t)));
}

void PQTestDeviceWord(HANDLE printer, const std::u16string& name, DWORD value) {
  std::u16string n = name;
  SetPrinterDataW(printer, n.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
}

}  // namespace

// One line per input: the media name (or, unknown, its type), then the
// width after the joiner; an input whose name, type and width are unknown
// reads "Unknown", one whose name and width are unloaded "Unloaded". The
// printer's tray choice is the first input with a known media name; an
// answer that is not current, or an input whose name and type are both
// unknown, makes the report unusable.
TEST_F(PaperQualityPageTest, LoadedPaperLinesAndTheReportsUse) {
  rulestest::RulesSheet rules({{"InstalledRolls", rulestest::Options({u"Sheet_Roll1_Roll2"})},
                               {"CVBidiInputBin", {{u"Auto", u"Automatic"}, {u"Sheet", u"Sheet"}, {u"Roll1", u"Roll 1"},
                                                   {u"Roll2", u"Roll 2"}}}});
  // the display names of the tray choice are the inputs' captions
  rules.Printer(printer_, kPQPrinter);
  CCVPaperQualityTab page;
  CVPAGEPARAMS params{};
  params.apv[0] = &page;
  params.apv[1] = &rules.context;
  PQTestDeviceWord(printer_, u"ACXStatus", 3);
  PQTestDeviceText(printer_, u"SheetName", u"Unloaded");
  PQTestDeviceText(printer_, u"SheetType", u"Unknown");
  PQTestDeviceText(printer_, u"SheetWidth", u"Unloaded");
  PQTestDeviceText(printer_, u"Roll1Name", u"Unknown");
  PQTestDeviceText(printer_, u"Roll1Type", u"Heavyweight Coated");
  PQTestDeviceText(printer_, u"Roll1Width", u"36");
  PQTestDeviceText(printer_, u"Roll2Name", u"Unknown");
  PQTestDeviceText(printer_, u"Roll2Type", u"Unknown");
  PQTestDeviceText(printer_, u"Roll2Width", u"Unknown");
  const struct {
    const char16_t* caption;
    const char16_t* prefix;
    const char16_t* line;
  } cases[] = {
      {u"Sheet", u"Sheet", u"Sheet: Unloaded\n"},
      {u"Roll 1", u"Roll1", u"Roll 1: Heavyweight Coated, 36\n"},
      {u"Roll 2", u"Roll2", u"Roll 2: Unknown\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page.SLoadedLine(&params, rules.context, c.caption, c.prefix, false, nullptr), std::u16string(c.line));
  // Roll 2 reports neither name nor type; the sheet's unloaded media has
  // no known type either
  EXPECT_FALSE(page.BIsDeviceReportUsable(&params));
  EXPECT_FALSE(page.BSyncBidiInputBin(&params));
  PQTestDeviceText(printer_, u"SheetType", u"Plain");
  PQTestDeviceText(printer_, u"Roll2Type", u"Bond");
  EXPECT_TRUE(page.BIsDeviceReportUsable(&params));
  // no input has a known name: nothing chosen, the scan ends well
  EXPECT_TRUE(page.BSyncBidiInputBin(&params));
  PQTestDeviceText(printer_, u"Roll1Name", u"Glossy Photo");
  EXPECT_TRUE(page.BSyncBidiInputBin(&params));
  EXPECT_EQ(rules.Current("CVBidiInputBin"), u"Roll1");
  // answers of an earlier query are not used
  PQTestDeviceWord(printer_, u"ACXStatus", 2);
  EXPECT_FALSE(page.BIsDeviceReportUsable(&params));
}

// The paper type a roll holds is marked "(loaded on printer)" in the type
// names; a second roll with the same type finds no unmarked name to mark.
TEST_F(PaperQualityPageTest, PaperTypesLoadedInTheRollsAreMarked) {
  rulestest::RulesSheet rules({{"CVPrinterClass", rulestest::Options({u"CVWidebed"})},
                               {"InstalledRolls", rulestest::Options({u"2Rolls"})},
                               {"MediaType", {{u"PLAIN", u"Plain Paper"}, {u"GLOSSY", u"Glossy Photo"}}}});
  rules.Printer(printer_, kPQPrinter);
  rules.Param()->hOEMHeap = GetProcessHeap();
  CCVPaperQualityTab page;
  CVPAGEPARAMS params{};
  params.apv[0] = &page;
  params.apv[1] = &rules.context;
  PQTestDeviceText(printer_, u"Roll1Type", u"glossy photo");
  PQTestDeviceText(printer_, u"Roll2Type", u"Glossy Photo");
  page.VAppendLoadedMediaTypes(&params);
  const OPTITEM& item = rules.Item("MediaType");
  EXPECT_EQ(std::u16string(item.pOptType->pOptParam[0].pData), u"Plain Paper");
  EXPECT_EQ(std::u16string(item.pOptType->pOptParam[1].pData), u"glossy photo (loaded on printer)");
}
