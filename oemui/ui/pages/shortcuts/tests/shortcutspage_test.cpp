// The simplified Printing Shortcuts page on the sample printer's printing
// preferences, driven as a person drives it: the list of shortcuts with
// their pictures, picking one, OK and a job printed with the DEVMODE the
// sheet gives back (its job header read back), custom shortcuts saved,
// listed by the next sheet, replaced and deleted, and the "Customized
// Settings" entry after a change on another page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "platform/base/paths.h"
#include "oemui/ui/pages/shortcuts/customshortcuts.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/print_job.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;

std::string Narrow(const std::u16string& w) { return std::string(w.begin(), w.end()); }

constexpr int kList = 956, kSaveAs = 644, kDelete = 676, kReset = 1027, kNameEdit = 494;

// What a script saw of the page before OK.
struct PageView {
  bool shown = false;
  std::vector<std::u16string> entries;
  int selected = -1;
  std::map<int, bool> enabled;
  std::vector<std::u16string> boxes;  // message boxes: their text
};

class ShortcutsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "shortcutspage" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    printer_ = cvxtest::OpenInstalledPrinter();
    ASSERT_NE(printer_, nullptr);
    // the printer's quick sets, the predefined shortcuts among them
    ASSERT_TRUE(cvtest::RunPrinterInstallPass(printer_, u"CVX Office"));
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetMessageBoxHandler(nullptr);
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  static std::vector<std::u16string> Entries(HWND page, int* selected) {
    std::vector<std::u16string> out;
    HWND list = GetDlgItem(page, kList);
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR sz[256] = {};
      SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)sz);
      out.push_back(sz);
    }
    *selected = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
    return out;
  }

  // Opens the printing preferences, lets `before` work on the sheet's first
  // page, shows the Printing Shortcuts page, lets `act` work on it, records
  // it and presses `button`. After OK the sheet's DEVMODE becomes the
  // printer's default.
  PageView UsePage(const std::function<void(HWND page)>& act, const std::string& png = "", int button = PSBTN_OK,
                   const std::function<void(HWND sheet)>& before = nullptr) {
    PageView view;
    cvx::testing::TakeMessageBoxes();
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (before) before(sheet);
      if (cvx::testing::SelectSheetPage(sheet, std::u16string(u"Printing Shortcuts"))) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        view.shown = page != nullptr && GetDlgItem(page, kList) != nullptr;
        if (view.shown) {
          act(page);
          view.entries = Entries(page, &view.selected);
          for (int id : {kSaveAs, kDelete, kReset}) view.enabled[id] = IsWindowEnabled(GetDlgItem(page, id)) != FALSE;
        }
      }
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
      }
      cvx::testing::PressSheetButton(sheet, button);
    });
    // the sheet opens on the settings kept last, as an application hands them over
    std::vector<BYTE> out;
    const LONG rc = cvxtest::PromptPreferences(printer_, u"CVX Office", kept_, &out);
    EXPECT_GT(rc, 0);
    if (button == PSBTN_OK && rc == IDOK) {
      kept_ = out;
      EXPECT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
    }
    for (const auto& b : cvx::testing::TakeMessageBoxes()) view.boxes.push_back(b.text);
    return view;
  }

  static void Pick(HWND page, const std::u16string& name) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kList, name)) << Narrow(name);
  }
  // Save As with a name typed into the name dialog (OK), or the dialog
  // cancelled when `name` is empty.
  static void SaveAs(HWND page, const std::u16string& name) {
    cvx::testing::PushModalScript([name](HWND dialog) {
      if (name.empty() || !cvx::testing::SetDialogControl(dialog, kNameEdit, name)) {
        cvx::testing::SetDialogControl(dialog, IDCANCEL, u"");
        return;
      }
      EXPECT_TRUE(cvx::testing::SetDialogControl(dialog, IDOK, u""));
    });
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kSaveAs, u""));
  }

  std::map<std::string, std::string> PrintedHeader() {
    const std::string stream = cvxtest::PrintedStream("CVX Office", {cvxtest::SampleDocument()},
                                                      root_ + "/job" + std::to_string(++jobs_) + ".prn");
    return cvxtest::PjlSettings(stream);
  }

  // The stored value of a custom shortcut in printer data; empty when none.
  std::vector<BYTE> StoredValue(const std::u16string& name) {
    DWORD type = 0, cb = 0;
    if (GetPrinterDataExW(printer_, CV_CUSTOM_SHORTCUT_KEY, name.c_str(), &type, nullptr, 0, &cb) != ERROR_MORE_DATA)
      return {};
    std::vector<BYTE> data(cb);
    EXPECT_EQ(GetPrinterDataExW(printer_, CV_CUSTOM_SHORTCUT_KEY, name.c_str(), &type, data.data(), cb, &cb),
              (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    return data;
  }

  // The public part of the printer's default DEVMODE.
  DEVMODEW DefaultDevmode() {
    DWORD cb = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &cb);
    std::vector<BYTE> buf(cb ? cb : 1);
    DEVMODEW dm{};
    if (cb != 0 && GetPrinterW(printer_, 8, buf.data(), cb, &cb)) {
      const DEVMODEW* p = reinterpret_cast<PRINTER_INFO_8W*>(buf.data())->pDevMode;
      if (p != nullptr) dm = *p;
    }
    return dm;
  }

  HANDLE printer_ = nullptr;
  std::string root_;
  std::vector<BYTE> kept_;
  int jobs_ = 0;
};

const std::vector<std::u16string> kPredefined = {u"General Everyday Printing", u"Two-sided (Duplex) Printing",
                                                 u"Photo Printing", u"Envelopes", u"Fast Draft Printing"};

// The list holds the helper document's shortcuts in its order. A shortcut
// picked and kept with OK is the one the next sheet selects, with the
// settings matching it: Save As, Delete and Reset stay disabled.
TEST_F(ShortcutsPageTest, ListsThePredefinedShortcutsAndKeepsThePickedOne) {
  for (const std::u16string& name : kPredefined) {
    SCOPED_TRACE(Narrow(name));
    UsePage([&](HWND page) { Pick(page, name); });
    PageView view = UsePage([](HWND) {}, "", PSBTN_CANCEL);
    ASSERT_TRUE(view.shown);
    EXPECT_EQ(view.entries, kPredefined);
    ASSERT_GE(view.selected, 0);
    EXPECT_EQ(view.entries[(size_t)view.selected], name);
    EXPECT_FALSE(view.enabled[kSaveAs]);
    EXPECT_FALSE(view.enabled[kDelete]);
    EXPECT_FALSE(view.enabled[kReset]);
  }
}

// Each shortcut picked on the page and kept with OK reaches the printer:
// the job header of the next job carries the duplex, binding, paper type and
// print quality the shortcut names, and the DEVMODE its paper type and size.
TEST_F(ShortcutsPageTest, PickedShortcutsReachThePrintedJob) {
  struct Case {
    const char16_t* shortcut;
    const char* duplex;
    const char* binding;  // null: none sent
    const char* quality;  // null: the printer's normal quality, none sent
    const char* media;    // the job header's paper type
    short mediaType;      // the public DEVMODE's paper type
    short paper;          // and paper size
  };
  const Case cases[] = {
      {u"Two-sided (Duplex) Printing", "ON", "LONGEDGE", nullptr, "PLAIN", DMMEDIA_STANDARD, DMPAPER_LETTER},
      {u"Photo Printing", "OFF", nullptr, "BEST", "GLOSSY", 3, DMPAPER_LETTER},
      {u"Fast Draft Printing", "OFF", nullptr, "FASTDRAFT", "PLAIN", DMMEDIA_STANDARD, DMPAPER_LETTER},
      {u"Envelopes", "OFF", nullptr, nullptr, "PLAIN", DMMEDIA_STANDARD, DMPAPER_ENV_10},
      {u"General Everyday Printing", "OFF", nullptr, nullptr, "PLAIN", DMMEDIA_STANDARD, DMPAPER_LETTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.shortcut));
    UsePage([&](HWND page) { Pick(page, c.shortcut); });
    std::map<std::string, std::string> header = PrintedHeader();
    EXPECT_EQ(header["DUPLEX"], c.duplex);
    if (c.binding != nullptr) EXPECT_EQ(header["BINDING"], c.binding);
    else EXPECT_EQ(header.count("BINDING"), 0u);
    if (c.quality != nullptr) EXPECT_EQ(header["PRINTQUALITY"], c.quality);
    else EXPECT_EQ(header.count("PRINTQUALITY"), 0u);
    EXPECT_EQ(header["MEDIATYPE"], c.media);
    const DEVMODEW dm = DefaultDevmode();
    EXPECT_EQ((short)dm.dmMediaType, c.mediaType);
    EXPECT_EQ(dm.dmPaperSize, c.paper);
  }
}

// A change on another page after a shortcut was picked: the page shows and
// selects "Customized Settings" at the top of its list and offers Save As;
// picking a shortcut again takes the entry away and the settings follow
// the shortcut.
TEST_F(ShortcutsPageTest, ChangeOnAnotherPageShowsCustomizedSettings) {
  UsePage([](HWND page) { Pick(page, u"Two-sided (Duplex) Printing"); });
  PageView changed = UsePage([](HWND) {}, "", PSBTN_OK, [](HWND sheet) {
    // grayscale on the Color page
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color")));
    HWND color = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(cvx::testing::SetDialogControl(color, 422, u""));
  });
  ASSERT_TRUE(changed.shown);
  ASSERT_EQ(changed.entries.size(), kPredefined.size() + 1);
  EXPECT_EQ(changed.entries[0], u"Customized Settings");
  EXPECT_EQ(changed.selected, 0);
  EXPECT_TRUE(changed.enabled[kSaveAs]);
  EXPECT_FALSE(changed.enabled[kDelete]);
  EXPECT_EQ(PrintedHeader()["RENDERMODE"], "GRAYSCALE");
  // kept with OK, the next sheet shows it again
  PageView again = UsePage([](HWND) {}, "", PSBTN_CANCEL);
  ASSERT_FALSE(again.entries.empty());
  EXPECT_EQ(again.entries[0], u"Customized Settings");
  EXPECT_EQ(again.selected, 0);
  // picking a shortcut takes it away
  PageView picked = UsePage([](HWND page) { Pick(page, u"Photo Printing"); });
  EXPECT_EQ(picked.entries, kPredefined);
  EXPECT_EQ(picked.entries[(size_t)picked.selected], u"Photo Printing");
  EXPECT_EQ(PrintedHeader()["PRINTQUALITY"], "BEST");
}

// The stored value of a custom shortcut saved from the two-sided shortcut:
// its name, the shortcut it was made from, its three items (none of them
// with extra entries) and the custom-shortcut picture of that shortcut.
std::vector<BYTE> ExpectedTwoSidedRecord(const std::u16string& name) {
  std::vector<BYTE> b;
  auto text = [&](const std::u16string& s) {
    for (char16_t c : s) b.insert(b.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
    b.insert(b.end(), {0, 0, 0});
  };
  auto number = [&](unsigned v) { b.insert(b.end(), {BYTE(v & 0xFF), BYTE(v >> 8), 0, 0}); };
  text(name);
  text(u"Two-sided (Duplex) Printing");
  number(3);
  number(0);
  number(351);
  for (const char16_t* keyword : {u"Duplex", u"MediaType", u"PrintQuality"}) {
    text(keyword);
    number(0);  // a drop-down
    number(0);  // no extra entries
  }
  b.resize(1036 + 3 * 520, 0);
  return b;
}

// Save As keeps the settings as a custom shortcut listed right after the
// shortcut it was made from; the next sheet lists and selects it, and its
// settings print; saving under its name again replaces it in place;
// Delete removes the entry, the stored value and its quick set.
TEST_F(ShortcutsPageTest, CustomShortcutIsSavedListedReplacedAndDeleted) {
  UsePage([](HWND page) { Pick(page, u"Two-sided (Duplex) Printing"); });
  auto grayscale = [](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color")));
    HWND color = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(cvx::testing::SetDialogControl(color, 422, u""));
  };
  PageView saved = UsePage([](HWND page) { SaveAs(page, u"Two-sided in Gray"); }, "", PSBTN_OK, grayscale);
  const std::vector<std::u16string> withMine = {u"General Everyday Printing", u"Two-sided (Duplex) Printing",
                                                u"Two-sided in Gray", u"Photo Printing", u"Envelopes",
                                                u"Fast Draft Printing"};
  EXPECT_EQ(saved.entries, withMine);
  EXPECT_EQ(saved.selected, 2);
  EXPECT_FALSE(saved.enabled[kSaveAs]);
  EXPECT_TRUE(saved.enabled[kDelete]);
  EXPECT_EQ(StoredValue(u"Two-sided in Gray"), ExpectedTwoSidedRecord(u"Two-sided in Gray"));

  // the next sheet: listed and selected; another shortcut, then it again
  PageView next = UsePage([](HWND) {}, "", PSBTN_CANCEL);
  EXPECT_EQ(next.entries, withMine);
  EXPECT_EQ(next.selected, 2);
  UsePage([](HWND page) { Pick(page, u"Photo Printing"); });
  EXPECT_EQ(PrintedHeader()["RENDERMODE"], "COLOR");
  UsePage([](HWND page) { Pick(page, u"Two-sided in Gray"); });
  std::map<std::string, std::string> header = PrintedHeader();
  EXPECT_EQ(header["RENDERMODE"], "GRAYSCALE");
  EXPECT_EQ(header["DUPLEX"], "ON");

  // saved again under its name: the replace question, one entry
  cvx::testing::SetMessageBoxHandler([](const cvx::testing::MessageBoxRecord& box) {
    return box.text.find(u"already exists") != std::u16string::npos ? IDYES : IDOK;
  });
  PageView replaced = UsePage([](HWND page) { SaveAs(page, u"Two-sided in Gray"); }, "", PSBTN_OK, [](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color")));
    HWND color = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(cvx::testing::SetDialogControl(color, 915, u""));  // back to colour
  });
  cvx::testing::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(replaced.boxes.size(), 1u);
  EXPECT_EQ(replaced.boxes[0],
            u"A Printing Shortcut with that name already exists. Do you want to replace it with the current settings?");
  EXPECT_EQ(replaced.entries, withMine);
  EXPECT_EQ(PrintedHeader()["RENDERMODE"], "COLOR");

  // deleted: asked first, then gone from the list, the store and the quick sets
  PageView deleted = UsePage([](HWND page) {
    Pick(page, u"Two-sided in Gray");
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kDelete, u""));
  });
  ASSERT_EQ(deleted.boxes.size(), 1u);
  EXPECT_EQ(deleted.boxes[0], u"Are you sure you want to delete the selected item?");
  EXPECT_EQ(deleted.entries, kPredefined);
  EXPECT_TRUE(StoredValue(u"Two-sided in Gray").empty());
  PageView after = UsePage([](HWND) {}, "", PSBTN_CANCEL);
  EXPECT_EQ(after.entries, kPredefined);
}

// Names the page refuses: blanks only (the name dialog's OK stays
// disabled), a predefined shortcut's name in any case, "Customized
// Settings"; a name of 300 characters is kept as its first 81. Nothing
// refused is stored.
TEST_F(ShortcutsPageTest, NamesOfBlanksOrPredefinedShortcutsAreRefusedAndLongNamesCut) {
  UsePage([](HWND page) { Pick(page, u"Photo Printing"); });
  auto changeColour = [](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color")));
    HWND color = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(cvx::testing::SetDialogControl(color, 422, u""));
  };
  // blanks: OK cannot be pressed, the dialog is closed instead
  bool okEnabled = true;
  UsePage(
      [&](HWND page) {
        cvx::testing::PushModalScript([&](HWND dialog) {
          cvx::testing::SetDialogControl(dialog, kNameEdit, u"    ");
          okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
          cvx::testing::SetDialogControl(dialog, IDCANCEL, u"");
        });
        cvx::testing::SetDialogControl(page, kSaveAs, u"");
      },
      "", PSBTN_CANCEL, changeColour);
  EXPECT_FALSE(okEnabled);
  for (const char16_t* name : {u"PHOTO PRINTING", u"Customized Settings"}) {
    SCOPED_TRACE(Narrow(name));
    PageView refused = UsePage([&](HWND page) { SaveAs(page, name); }, "", PSBTN_CANCEL, changeColour);
    ASSERT_EQ(refused.boxes.size(), 1u);
    EXPECT_EQ(refused.boxes[0],
              u"A Print Task Quick Set with that name already exists and cannot be replaced.  Please use another name.");
    EXPECT_TRUE(StoredValue(name).empty());
    EXPECT_EQ(refused.entries.size(), kPredefined.size() + 1);  // the customized entry stays
  }
  const std::u16string longName(300, u'x');
  PageView kept = UsePage([&](HWND page) { SaveAs(page, longName); }, "", PSBTN_OK, changeColour);
  const std::u16string cut(81, u'x');
  EXPECT_NE(std::find(kept.entries.begin(), kept.entries.end(), cut), kept.entries.end());
  EXPECT_FALSE(StoredValue(cut).empty());
}

// A damaged stored value: the page leaves that shortcut out of its list,
// shows the others, and the value stays stored as it was.
TEST_F(ShortcutsPageTest, DamagedStoredShortcutIsLeftOutAndKept) {
  UsePage([](HWND page) { Pick(page, u"Envelopes"); });
  PageView saved = UsePage([](HWND page) { SaveAs(page, u"Thick Envelopes"); }, "", PSBTN_OK, [](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color")));
    HWND color = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(cvx::testing::SetDialogControl(color, 422, u""));
  });
  ASSERT_EQ(saved.entries.size(), kPredefined.size() + 1);
  std::vector<BYTE> value = StoredValue(u"Thick Envelopes");
  ASSERT_FALSE(value.empty());
  value.resize(value.size() / 2);  // cut in the middle
  ASSERT_EQ(SetPrinterDataExW(printer_, CV_CUSTOM_SHORTCUT_KEY, u"Thick Envelopes", REG_BINARY, value.data(),
                              (DWORD)value.size()),
            (DWORD)ERROR_SUCCESS);
  PageView view = UsePage([](HWND) {}, "", PSBTN_CANCEL);
  // (the envelope in gray follows none of the shortcuts listed: the list
  // may show "Customized Settings" above them)
  std::vector<std::u16string> listed = view.entries;
  std::erase(listed, std::u16string(u"Customized Settings"));
  EXPECT_EQ(listed, kPredefined);
  EXPECT_EQ(StoredValue(u"Thick Envelopes"), value);
}

// The page as it shows, left to right and in a right-to-left UI language
// (the twin template): written as pictures into the build folder.
TEST_F(ShortcutsPageTest, PagePicturesLeftToRightAndRightToLeft) {
  const std::string dir = cvtest::BuildLibDir() + "/..";
  for (LANGID language : {LANGID(0x0409), LANGID(0x040D)}) {
    cvx::testing::SetUiLanguage(language);
    const std::string png =
        dir + (language == 0x0409 ? "/cvxui_shortcuts_page.png" : "/cvxui_shortcuts_page_rtl.png");
    fs::remove(png);
    PageView view = UsePage([](HWND page) { Pick(page, u"Photo Printing"); }, png, PSBTN_CANCEL);
    EXPECT_TRUE(view.shown);
    EXPECT_TRUE(fs::exists(png)) << png;
    EXPECT_EQ(view.entries, kPredefined);
  }
}

// Definitions the page cannot use as they stand, added to the installed
// helper document: a shortcut of sixteen items (more than the page has
// places for) and one naming a feature the printer lacks. Both are listed;
// picking either applies what its quick set holds (the known feature of the
// second prints), and the other shortcuts stay as they were.
TEST_F(ShortcutsPageTest, UnusableDefinitionsAreListedAndApplyWhatThePrinterHas) {
  // the helper document in the driver's folder
  DWORD cb = 0;
  GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &cb);
  std::vector<BYTE> info(cb ? cb : 1);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, info.data(), cb, &cb));
  const fs::path folder =
      fs::path(cvx::base::NativePath(reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pDriverPath)).parent_path();
  const fs::path xml = folder / "cvxoffice.xml";
  ASSERT_TRUE(fs::exists(xml)) << xml;
  std::string text;
  {
    std::ifstream in(xml, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string sixteen = "<DocSetting><name>Sixteen Features</name>";
  for (int i = 0; i < 16; ++i)
    sixteen += "<DocFeature><name>MediaType</name><select_option>PLAIN</select_option>"
               "<DocOption><name>PLAIN</name></DocOption></DocFeature>";
  sixteen += "</DocSetting>";
  const std::string unknown =
      "<DocSetting><name>Unknown Feature</name>"
      "<DocFeature><name>NoSuchFeature</name><select_option>Whatever</select_option>"
      "<DocOption><name>Whatever</name></DocOption></DocFeature>"
      "<DocFeature><name>Duplex</name><select_option>VERTICAL</select_option>"
      "<DocOption><name>VERTICAL</name></DocOption></DocFeature></DocSetting>";
  const size_t at = text.find("</DocUISettings>");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, sixteen + unknown);
  {
    std::ofstream out(xml, std::ios::binary | std::ios::trunc);
    out << text;
  }
  ASSERT_TRUE(cvtest::RunPrinterInstallPass(printer_, u"CVX Office"));

  std::vector<std::u16string> all = kPredefined;
  all.push_back(u"Sixteen Features");
  all.push_back(u"Unknown Feature");
  PageView unknownPicked = UsePage([](HWND page) { Pick(page, u"Unknown Feature"); });
  EXPECT_EQ(unknownPicked.entries, all);
  std::map<std::string, std::string> header = PrintedHeader();
  EXPECT_EQ(header["DUPLEX"], "ON");
  PageView sixteenPicked = UsePage([](HWND page) { Pick(page, u"Sixteen Features"); });
  EXPECT_EQ(sixteenPicked.entries[(size_t)sixteenPicked.selected], u"Sixteen Features");
  EXPECT_EQ(PrintedHeader()["DUPLEX"], "OFF");
  UsePage([](HWND page) { Pick(page, u"Photo Printing"); });
  EXPECT_EQ(PrintedHeader()["PRINTQUALITY"], "BEST");
}

}  // namespace

namespace {

// The plain page's shortcut drop-down takes typing in its edit field, yet
// names no shortcut that way: leaving it puts back the name of the shortcut
// in effect and keeps the focus there, and the settings stay the
// shortcut's (the next job two-sided).
TEST(PlainShortcutsPage, TextTypedOverTheShortcutIsPutBackOnLeaving) {
  cvtest::SamplePrinter setup;
  setup.folder = "plainshortcuts";
  setup.model = "workgroup";
  setup.printerName = u"CVX Workgroup";
  setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
  auto installed = cvtest::InstallSamplePrinter(setup);
  ASSERT_EQ(installed.error, "");
  HANDLE printer = cvxtest::OpenInstalledPrinter(u"CVX Workgroup");
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(cvtest::RunPrinterInstallPass(printer, u"CVX Workgroup"));
  constexpr int kShortcutBox = 572, kHelp = 409;
  std::u16string typed, left;
  bool focusKept = false;
  cvx::testing::PushModalScript([&](HWND sheet) {
    if (cvx::testing::SelectSheetPage(sheet, std::u16string(u"Printing Shortcuts"))) {
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      HWND box = GetDlgItem(page, kShortcutBox);
      if (box != nullptr && cvx::testing::SetDialogControl(page, kShortcutBox, u"Two-sided (Duplex) Printing")) {
        SetFocus(box);
        SetWindowTextW(box, u"Posters for the fair");
        WCHAR sz[256] = {};
        GetWindowTextW(box, sz, 256);
        typed = sz;
        SetFocus(GetDlgItem(page, kHelp));
        cvx::testing::PumpMessages();
        GetWindowTextW(box, sz, 256);
        left = sz;
        focusKept = GetFocus() == box || GetParent(GetFocus()) == box;
      }
    }
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  std::vector<BYTE> out;
  ASSERT_EQ(cvxtest::PromptPreferences(printer, u"CVX Workgroup", {}, &out), IDOK);
  EXPECT_TRUE(cvxtest::SetDefaultDevmode(printer, out));
  EXPECT_EQ(typed, u"Posters for the fair");
  EXPECT_EQ(left, u"Two-sided (Duplex) Printing");
  EXPECT_TRUE(focusKept);
  const std::string stream =
      cvxtest::PrintedStream("CVX Workgroup", {cvxtest::SampleDocument(), cvxtest::SampleDocument()},
                             installed.root + "/typed.prn");
  EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "ON");
  cvx::testing::ClearModalScripts();
  ClosePrinter(printer);
}

}  // namespace
