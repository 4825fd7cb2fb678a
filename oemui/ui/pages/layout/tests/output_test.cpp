// The Output page on the full sheet of the sample printer with a finisher
// installed: a person chooses the bin, stapling, punching and folding, sets
// image shift and the fold switches in their dialogs and presses OK; the
// DEVMODE the sheet gives back is stored as the printer's defaults and a
// document printed with it. The test printer's description gives the
// finishing options job-header commands, which are read back from the
// printer stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/render/tests/plotter.h"
#include "oemui/ui/pages/layout/foldingadjustdlg.h"
#include "oemui/ui/pages/layout/imageshiftdlg.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/captions.h"
#include "testsupport/emf_builder.h"
#include "testsupport/pjl.h"
#include "testsupport/png_reader.h"
#include "testsupport/sample_printer.h"
#include "tools/cvx/print.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOpBin = 354, kOpStaple = 445, kOpPunch = 518, kOpFold = 521, kOpFoldAdjust = 676, kOpShiftBox = 544,
              kOpShiftButton = 675, kOpFaceDown = 816, kOpFaceUp = 817, kOpBinGroup = 352, kOpStapleLabel = 534,
              kOpPunchLabel = 532, kOpFoldLabel = 530, kOpOutputGroup = 527;

// A job-header command for one option of the description.
std::pair<std::string, std::string> OpCommand(const std::string& option, const std::string& pjl) {
  const std::string open = option.substr(0, option.size() - 2);  // without " }"
  return {option, open + " *Command: CmdSelect { *Order: JOB_SETUP.40 *Cmd: \"@PJL SET " + pjl + "<0A>\" } }"};
}

// The finisher and the three-hole punch installed; commands for the
// staples, punches, folds, the delivery side and folding inward.
std::vector<std::pair<std::string, std::string>> OpFinisherEdits(const std::string& accessory = "MultiFunctionFinisher") {
  return {
      {"*Name: \"Accessory Output Bins\"\n    *Installable?: TRUE\n    *DefaultOption: NONE",
       "*Name: \"Accessory Output Bins\"\n    *Installable?: TRUE\n    *DefaultOption: " + accessory},
      {"*Name: \"Punch Unit\"\n    *Installable?: TRUE\n    *DefaultOption: NotInstalled",
       "*Name: \"Punch Unit\"\n    *Installable?: TRUE\n    *DefaultOption: CV3HolePunch"},
      OpCommand("*Option: 2parallel { *Name: \"Two Staples, Parallel\" }", "STAPLE=2PARALLEL"),
      OpCommand("*Option: Left { *Name: \"Left\" }", "PUNCH=LEFT"),
      OpCommand("*Option: LetterFold { *Name: \"Letter Fold\" }", "FOLD=LETTER"),
      OpCommand("*Option: FaceUp { *Name: \"Face Up\" }", "OUTPUTFACE=UP"),
      {"*Name: \"Fold Inward\"\n    *DefaultOption: FALSE\n    *Option: FALSE { *Name: \"Off\" }\n"
       "    *Option: TRUE { *Name: \"On\" }",
       "*Name: \"Fold Inward\"\n    *DefaultOption: FALSE\n    *Option: FALSE { *Name: \"Off\" }\n"
       "    *Option: TRUE { *Name: \"On\" *Command: CmdSelect { *Order: JOB_SETUP.41 *Cmd: \"@PJL SET "
       "FOLDINWARD=ON<0A>\" } }"},
  };
}

std::string OpUtf8(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? (char)c : '?');
  return s;
}

// The folder of the page's pictures, made when missing (a test may write a
// dialog's picture before any picture of the page).
std::string OpPictures() {
  const std::string dir = cvtest::BuildLibDir() + "/../pictures/output/";
  fs::create_directories(dir);
  return dir;
}

class OutputPageTest : public ::testing::Test {
 protected:
  void Install(const std::vector<std::pair<std::string, std::string>>& edits = OpFinisherEdits()) {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "output" + std::to_string(++n);
    setup.model = model_;
    setup.printerName = name_;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    if (model_ == "office") setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    setup.descriptionEdits = edits;
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    DWORD dw = 0;
    std::u16string value = u"InstallationComplete";
    ASSERT_EQ(SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw),
              (DWORD)ERROR_SUCCESS);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences on the given page, lets `act` work on
  // it, writes its picture when asked and presses OK (or Cancel); the
  // DEVMODE the sheet gives back becomes the printer's defaults.
  void OnPage(const std::u16string& title, const std::function<void(HWND page)>& act, const std::string& png = "",
              bool ok = true) {
    bool shown = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (!cvx::testing::SelectSheetPage(sheet, title)) {
        cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
        return;
      }
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      shown = page != nullptr;
      if (page != nullptr) act(page);
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
        for (const std::string& cut : cvxtest::CutCaptions(sheet)) ADD_FAILURE() << png << ": " << cut;
      }
      cvx::testing::PressSheetButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
    });
    LONG size = DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<BYTE> out((size_t)size);
    DEVMODEW* in = devmode_.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode_.data());
    LONG rc = DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<DEVMODEW*>(out.data()), in,
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (in != nullptr ? DM_IN_BUFFER : 0));
    ASSERT_TRUE(shown) << "the sheet has no page " << OpUtf8(title);
    ASSERT_EQ(rc, ok ? IDOK : IDCANCEL);
    if (!ok) return;
    PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(out.data())};
    ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    devmode_ = out;
  }
  void OnOutputPage(const std::function<void(HWND page)>& act, const std::string& png = "", bool ok = true) {
    OnPage(u"Output", act, png, ok);
  }

  // The job header of one page printed with the printer's defaults.
  std::map<std::string, std::string> PrintedHeader() {
    cvx::tool::PrintRequest request;
    request.printer = OpUtf8(name_);
    request.files.push_back(cvtest::SourceDir() + "/models/documents/shapes.emf");
    request.outputFile = root_ + "/job" + std::to_string(++jobs_) + ".prn";
    cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    EXPECT_EQ(result.error, "");
    std::ifstream in(request.outputFile, std::ios::binary);
    return cvxtest::PjlSettings(std::string(std::istreambuf_iterator<char>(in), {}));
  }

  // The box of the ink of each sheet side (pixels at 300 dots per inch
  // from the sheet's top left corner) of two pages, each a black block
  // one inch from the page's top and left edges, printed with the
  // printer's defaults; the plot of the vector printer drawn back.
  struct SideBox {
    long left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  };
  std::vector<SideBox> PrintedBlocks() {
    const std::string doc = root_ + "/block.emf";
    {
      cvxtest::EmfBuilder b(850, 1100);
      b.Select(b.Brush(0, 0, 0));
      b.Rectangle(100, 100, 300, 250);
      const std::vector<uint8_t> bytes = b.Finish();
      std::ofstream(doc, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    cvx::tool::PrintRequest request;
    request.printer = OpUtf8(name_);
    request.files = {doc, doc};
    request.options = {{"Resolution", "300dpi"}};
    request.outputFile = root_ + "/job" + std::to_string(++jobs_) + ".prn";
    cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    EXPECT_EQ(result.error, "");
    std::ifstream in(request.outputFile, std::ios::binary);
    const std::string stream(std::istreambuf_iterator<char>(in), {});
    const std::optional<std::string> body = cvxtest::LanguageBody(stream);
    std::vector<SideBox> boxes;
    if (!body) {
      ADD_FAILURE() << "no job in the stream";
      return boxes;
    }
    const streamtest::VectorJob job = streamtest::ReadVectorJob(*body);
    EXPECT_EQ(job.error, "");
    for (const auto& side : job.sides) {
      streamtest::Plotter plotter(2550, 3300, 300);
      plotter.Draw(side);
      const pagetest::Image& page = plotter.Page();
      SideBox box;
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
          const pcltest::Pixel& p = page.at(x, y);
          if (p[0] > 64 || p[1] > 64 || p[2] > 64) continue;  // the block's black only
          box.left = std::min<long>(box.left, x);
          box.right = std::max<long>(box.right, x);
          box.top = std::min<long>(box.top, y);
          box.bottom = std::max<long>(box.bottom, y);
        }
      boxes.push_back(box);
    }
    return boxes;
  }

  // A person's actions on a dialog's controls.
  static void Click(HWND dlg, int id) {
    HWND h = GetDlgItem(dlg, id);
    ASSERT_NE(h, nullptr) << id;
    ASSERT_TRUE(IsWindowVisible(h) && IsWindowEnabled(h)) << id;
    ASSERT_TRUE(cvx::testing::ClickWindow(h)) << id;
    cvx::testing::PumpMessages();
  }
  // Picks the entry with this text in a combo.
  static void Choose(HWND dlg, int id, const std::u16string& text) {
    HWND h = GetDlgItem(dlg, id);
    ASSERT_NE(h, nullptr) << id;
    ASSERT_TRUE(IsWindowVisible(h) && IsWindowEnabled(h)) << id;
    const LRESULT at = SendMessageW(h, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(text.c_str()));
    ASSERT_NE(at, CB_ERR) << OpUtf8(text);
    SendMessageW(h, CB_SETCURSEL, (WPARAM)at, 0);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(h));
  }
  // Types into an edit: focus, the text, then the focus moves on.
  static void Type(HWND dlg, int id, const std::u16string& text) {
    HWND h = GetDlgItem(dlg, id);
    ASSERT_NE(h, nullptr) << id;
    ASSERT_TRUE(IsWindowEnabled(h)) << id;
    SetFocus(h);
    SendMessageW(h, EM_SETSEL, 0, -1);
    ASSERT_TRUE(cvx::testing::TypeText(text));
    cvx::testing::PumpMessages();
  }
  static std::u16string Text(HWND dlg, int id) {
    WCHAR sz[256] = {};
    GetDlgItemTextW(dlg, id, sz, 256);
    return sz;
  }
  static std::u16string ComboText(HWND dlg, int id) {
    HWND h = GetDlgItem(dlg, id);
    const LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR) return u"";
    WCHAR sz[256] = {};
    SendMessageW(h, CB_GETLBTEXT, (WPARAM)sel, reinterpret_cast<LPARAM>(sz));
    return sz;
  }
  static bool Checked(HWND dlg, int id) { return SendDlgItemMessageW(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  static bool Shown(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }
  static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
  static int Top(HWND dlg, int id) {
    RECT rc{};
    GetWindowRect(GetDlgItem(dlg, id), &rc);
    POINT pt{rc.left, rc.top};
    ScreenToClient(dlg, &pt);
    return pt.y;
  }

  // Presses a page button that opens a modal dialog; `act` works on the
  // dialog and ends it.
  static void InDialog(HWND page, int button, const std::function<void(HWND dlg)>& act) {
    bool ran = false;
    cvx::testing::PushModalScript([&](HWND dlg) {
      ran = true;
      act(dlg);
    });
    Click(page, button);
    EXPECT_TRUE(ran) << "no dialog opened from " << button;
  }

  std::u16string name_ = u"CVX Office";
  std::string model_ = "office";  // or a sample the build derives, with its printer's name in name_
  HANDLE printer_ = nullptr;
  std::string root_;
  int jobs_ = 0;
  std::vector<BYTE> devmode_;
};

// Each choice on the page reaches the job header; a punch or a fold takes
// the first output bin.
TEST_F(OutputPageTest, ChoicesReachTheJobHeader) {
  Install();
  auto header = PrintedHeader();
  EXPECT_EQ(header["OUTBIN"], "AUTO");
  for (const char* name : {"STAPLE", "PUNCH", "FOLD", "OUTPUTFACE"}) EXPECT_EQ(header.count(name), 0u) << name;
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    std::map<std::string, std::string> expected;
    std::vector<std::string> absent;
  } cases[] = {
      {"top bin", [](HWND p) { Choose(p, kOpBin, u"Top Bin"); }, {{"OUTBIN", "UPPER"}}, {"STAPLE"}},
      {"stapled into the stacker",
       [](HWND p) {
         Choose(p, kOpBin, u"Stacker");
         Choose(p, kOpStaple, u"Two Staples, Parallel");
       },
       {{"OUTBIN", "STACKER"}, {"STAPLE", "2PARALLEL"}},
       {"FOLD"}},
      {"punched: the first bin",
       [](HWND p) {
         Choose(p, kOpStaple, u"None");
         Choose(p, kOpBin, u"Top Bin");
         Choose(p, kOpPunch, u"Left");
         EXPECT_EQ(ComboText(p, kOpBin), u"Automatically Select");
       },
       {{"PUNCH", "LEFT"}, {"OUTBIN", "AUTO"}},
       {"STAPLE"}},
      {"folded: the first bin",
       [](HWND p) {
         Choose(p, kOpPunch, u"None");
         Choose(p, kOpBin, u"Stacker");
         Choose(p, kOpFold, u"Letter Fold");
         EXPECT_EQ(ComboText(p, kOpBin), u"Automatically Select");
       },
       {{"FOLD", "LETTER"}, {"OUTBIN", "AUTO"}},
       {"PUNCH"}},
      {"face up",
       [](HWND p) {
         Choose(p, kOpFold, u"None");
         Click(p, kOpFaceUp);
       },
       {{"OUTPUTFACE", "UP"}},
       {"FOLD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnOutputPage(c.act);
    header = PrintedHeader();
    for (const auto& [name, value] : c.expected) EXPECT_EQ(header[name], value) << name;
    for (const std::string& name : c.absent) EXPECT_EQ(header.count(name), 0u) << name;
  }
  // the next sheet shows what was stored
  OnOutputPage([](HWND p) {
    EXPECT_TRUE(Checked(p, kOpFaceUp));
    EXPECT_FALSE(Checked(p, kOpFaceDown));
    EXPECT_EQ(ComboText(p, kOpFold), u"None");
  });
  // Cancel stores nothing
  OnOutputPage([](HWND p) { Choose(p, kOpBin, u"Top Bin"); }, "", false);
  EXPECT_EQ(PrintedHeader()["OUTBIN"], "AUTO");
}

// Folding and stapling or punching exclude each other on the page.
TEST_F(OutputPageTest, FoldingExcludesStaplingAndPunching) {
  Install();
  OnOutputPage(
      [](HWND p) {
        for (int id : {kOpStaple, kOpPunch, kOpFold, kOpStapleLabel, kOpPunchLabel, kOpFoldLabel})
          EXPECT_TRUE(Shown(p, id) && Enabled(p, id)) << id;
        EXPECT_TRUE(Shown(p, kOpFoldAdjust));
        EXPECT_FALSE(Enabled(p, kOpFoldAdjust)) << "no fold chosen";
        Choose(p, kOpFold, u"Letter Fold");
        for (int id : {kOpStaple, kOpPunch, kOpStapleLabel, kOpPunchLabel}) EXPECT_FALSE(Enabled(p, id)) << id;
        EXPECT_TRUE(Enabled(p, kOpFoldAdjust));
        Choose(p, kOpFold, u"None");
        for (int id : {kOpStaple, kOpPunch}) EXPECT_TRUE(Enabled(p, id)) << id;
        Choose(p, kOpStaple, u"Two Staples, Parallel");
        EXPECT_FALSE(Enabled(p, kOpFold));
        Choose(p, kOpStaple, u"None");
        EXPECT_TRUE(Enabled(p, kOpFold));
        Choose(p, kOpPunch, u"Left");
        EXPECT_FALSE(Enabled(p, kOpFold));
      },
      OpPictures() + "output.png");
}

// Settings the sheet opens on with a fold beside a staple (a DEVMODE of an
// application without the driver's part takes the description's defaults,
// here both) show as the page keeps the two apart: the staple stays and can
// be changed, the fold goes; OK prints the staple without the fold.
TEST_F(OutputPageTest, AFoldBesideAStapleGoesWhenThePageOpens) {
  auto edits = OpFinisherEdits();
  edits.push_back({"*Name: \"Staple\"\n    *DefaultOption: None", "*Name: \"Staple\"\n    *DefaultOption: 2parallel"});
  edits.push_back({"*Name: \"Fold\"\n    *DefaultOption: None", "*Name: \"Fold\"\n    *DefaultOption: LetterFold"});
  Install(edits);
  LONG size = DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0);
  ASSERT_GT(size, 0);
  devmode_.assign((size_t)size, 0);
  ASSERT_GT(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<DEVMODEW*>(devmode_.data()), nullptr,
                                DM_OUT_BUFFER),
            0);
  auto* pub = reinterpret_cast<DEVMODEW*>(devmode_.data());
  devmode_.resize(pub->dmSize);
  reinterpret_cast<DEVMODEW*>(devmode_.data())->dmDriverExtra = 0;
  OnOutputPage([](HWND p) {
    EXPECT_EQ(ComboText(p, kOpStaple), u"Two Staples, Parallel");
    EXPECT_EQ(ComboText(p, kOpFold), u"None");
    EXPECT_TRUE(Enabled(p, kOpStaple));
    EXPECT_FALSE(Enabled(p, kOpFold));
  });
  auto header = PrintedHeader();
  EXPECT_EQ(header["STAPLE"], "2PARALLEL");
  EXPECT_EQ(header.count("FOLD"), 0u);
}

// The rows of the "Output Features" group stack up into the places of the
// ones the printer lacks.
TEST_F(OutputPageTest, RowsMoveUpIntoThePlacesOfMissingOnes) {
  struct Case {
    const char* name;
    std::string accessory;
    bool staple, fold, binGroup;
  } cases[] = {
      {"finisher", "MultiFunctionFinisher", true, true, true},
      {"mailbox without a stapler", "MBM7Mailbox", false, false, true},
      {"500-sheet stapler", "500Stapler", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install(OpFinisherEdits(c.accessory));
    OnOutputPage([&](HWND p) {
      EXPECT_TRUE(Shown(p, kOpOutputGroup));
      EXPECT_EQ(Shown(p, kOpStaple), c.staple);
      EXPECT_EQ(Shown(p, kOpFold), c.fold);
      EXPECT_EQ(Shown(p, kOpBinGroup), c.binGroup);
      EXPECT_TRUE(Shown(p, kOpPunch));
      // the template places the staple label at 16 dialog units, the punch
      // label at 42; without staples the punch row takes the staple's place
      const int stapleTop = Top(p, kOpStapleLabel);
      if (c.staple) EXPECT_GT(Top(p, kOpPunchLabel), stapleTop);
      else EXPECT_EQ(Top(p, kOpPunchLabel), stapleTop);
      EXPECT_GT(Top(p, kOpShiftBox), Top(p, kOpPunch));
    });
    ClosePrinter(printer_);
    printer_ = nullptr;
    devmode_.clear();
  }
}

// The delivery side that the bin's name fixes.
TEST_F(OutputPageTest, ABinNamedForItsSideFixesTheRadios) {
  auto edits = OpFinisherEdits();
  edits.push_back({"*Option: Left { *Name: \"Left Bin\"", "*Option: Left_FaceUp { *Name: \"Left Bin\""});
  Install(edits);
  OnOutputPage([](HWND p) {
    EXPECT_TRUE(Checked(p, kOpFaceDown));
    EXPECT_TRUE(Enabled(p, kOpFaceDown) && Enabled(p, kOpFaceUp));
    Choose(p, kOpBin, u"Left Bin");
    EXPECT_TRUE(Checked(p, kOpFaceUp));
    EXPECT_FALSE(Checked(p, kOpFaceDown));
    EXPECT_FALSE(Enabled(p, kOpFaceDown) || Enabled(p, kOpFaceUp));
  });
  EXPECT_EQ(PrintedHeader()["OUTPUTFACE"], "UP");
}

// A click on the picture turns the page round (the focus goes to the
// picture of that orientation); the sheet keeps the new orientation, as the
// Finishing page shows at the next opening.
TEST_F(OutputPageTest, AClickOnThePictureTurnsThePage) {
  Install();
  constexpr int kPortraitPicture = 442, kLandscapePicture = 441, kLandscapeRadio = 538;
  OnOutputPage([&](HWND p) {
    Click(p, kPortraitPicture);
    EXPECT_EQ(GetFocus(), GetDlgItem(p, kLandscapePicture)) << "one page a side, landscape";
  });
  OnPage(u"Finishing", [&](HWND p) { EXPECT_TRUE(Checked(p, kLandscapeRadio)); });
  // and back
  OnOutputPage([&](HWND p) {
    Click(p, kPortraitPicture);
    EXPECT_EQ(GetFocus(), GetDlgItem(p, kPortraitPicture)) << "one page a side, portrait";
  });
  OnPage(u"Finishing", [&](HWND p) { EXPECT_FALSE(Checked(p, kLandscapeRadio)); });
}

// An administrator's lock of the output bin (compared without regard to
// case) greys the bin; the rest of the page stays usable.
TEST_F(OutputPageTest, ALockedOutputBinIsGreyed) {
  Install();
  DWORD one = 1;
  std::u16string exists = u"PCFExist";
  ASSERT_EQ(SetPrinterDataW(printer_, exists.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one),
            (DWORD)ERROR_SUCCESS);
  std::u16string lock = u"lOcK";
  ASSERT_EQ(SetPrinterDataExW(printer_, u"PCFLockData\\Printing", u"OutputBin", REG_SZ,
                              reinterpret_cast<BYTE*>(lock.data()), DWORD((lock.size() + 1) * sizeof(WCHAR))),
            (DWORD)ERROR_SUCCESS);
  OnOutputPage([](HWND p) {
    EXPECT_TRUE(Shown(p, kOpBin));
    EXPECT_FALSE(Enabled(p, kOpBin));
    EXPECT_FALSE(Enabled(p, kOpBinGroup));
    EXPECT_TRUE(Enabled(p, kOpStaple));
  });
}

// ---- the Image Shift dialog

TEST(ImageShiftTextTest, ValidTextsAndLimits) {
  struct Case {
    const char16_t* text;
    bool inches;
    bool valid;
  } cases[] = {
      {u"", false, true},       {u"250", false, true},  {u"-250", false, true}, {u"251", false, false},
      {u"1-2", false, false},   {u"1..2", false, false}, {u"+5", false, false},  {u"-.5", false, true},
      {u".", false, true},      {u"9.9", true, true},    {u"9.91", true, false}, {u"-9.9", true, true},
      {u"12", true, false},     {u"a", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CCVImageShiftDlg::BIsValidShiftText(c.text, c.inches) != FALSE, c.valid)
        << OpUtf8(c.text) << (c.inches ? " in" : " mm");
  // the back side's text of a mirrored front value
  EXPECT_EQ(CCVImageShiftDlg::SNegatedText(12.0f), u"-12");
  EXPECT_EQ(CCVImageShiftDlg::SNegatedText(-7.0f), u"7");
  EXPECT_EQ(CCVImageShiftDlg::SNegatedText(0.25f), u"-0.25");
}

// Front and back shifts set in the dialog are kept in whole millimetres and
// shown again at the next opening; the back side mirrors the front while
// two-sided printing is on.
TEST_F(OutputPageTest, ImageShiftValuesAreKeptAndMirrored) {
  Install();
  constexpr int kFront = CCVImageShiftDlg::IDC_CHK_FRONT_SHIFT, kBack = CCVImageShiftDlg::IDC_CHK_BACK_SHIFT,
                kFrontH = CCVImageShiftDlg::IDC_LB_HZ_FRONT, kFrontV = CCVImageShiftDlg::IDC_LB_VL_FRONT,
                kBackH = CCVImageShiftDlg::IDC_LB_HZ_BACK, kBackV = CCVImageShiftDlg::IDC_LB_VL_BACK,
                kMirror = CCVImageShiftDlg::IDC_CHK_MIRROR_FRONT, kInches = CCVImageShiftDlg::IDC_CHK_USE_INCHES;
  // one-sided: no back side
  OnOutputPage([&](HWND p) {
    InDialog(p, kOpShiftButton, [&](HWND d) {
      EXPECT_FALSE(Enabled(d, kBack));
      EXPECT_FALSE(Enabled(d, kMirror));
      EXPECT_EQ(Text(d, kBackH), u"");
      Click(d, kFront);
      Type(d, kFrontH, u"2.1");
      Type(d, kFrontV, u"-2.5");
      Type(d, kFrontH, u"251");
      EXPECT_EQ(Text(d, kFrontH), u"") << "beyond 250 mm";
      Type(d, kFrontH, u"12");
      Click(d, IDOK);
    });
  });
  OnOutputPage([&](HWND p) {
    InDialog(p, kOpShiftButton, [&](HWND d) {
      EXPECT_TRUE(Checked(d, kFront));
      EXPECT_EQ(Text(d, kFrontH), u"12");
      EXPECT_EQ(Text(d, kFrontV), u"-02") << "-2.5 mm is kept as -2, shown with two digits";
      Click(d, kInches);
      EXPECT_EQ(Text(d, kFrontH), u"0.47");
      Click(d, kInches);
      EXPECT_EQ(Text(d, kFrontH), u"12");
      Click(d, IDCANCEL);
    });
  });
  // two-sided, chosen on the Finishing page
  OnPage(u"Finishing", [](HWND p) { Click(p, 264); });
  OnOutputPage(
      [&](HWND p) {
        InDialog(p, kOpShiftButton, [&](HWND d) {
          EXPECT_TRUE(Enabled(d, kBack));
          Click(d, kBack);
          Click(d, kMirror);
          EXPECT_EQ(Text(d, kBackH), u"-12");
          EXPECT_EQ(Text(d, kBackV), u"-02") << "the vertical shift is copied";
          Type(d, kFrontH, u"7");
          SetFocus(GetDlgItem(d, kFrontV));
          cvx::testing::PumpMessages();
          EXPECT_EQ(Text(d, kBackH), u"-7");
          fs::create_directories(OpPictures());
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(d, OpPictures() + "imageshift.png"));
          for (const std::string& cut : cvxtest::CutCaptions(d)) ADD_FAILURE() << "imageshift.png: " << cut;
          Click(d, IDOK);
        });
      });
  OnOutputPage([&](HWND p) {
    InDialog(p, kOpShiftButton, [&](HWND d) {
      EXPECT_TRUE(Checked(d, kBack));
      EXPECT_TRUE(Checked(d, kMirror));
      EXPECT_EQ(Text(d, kBackH), u"-07");
      EXPECT_EQ(Text(d, kFrontH), u"07");
      Click(d, IDCANCEL);
    });
  });
}

// The Image Shift dialog paints its picture over the client area of its
// sunken frame: the frame's border stays whole around it (shadow along the
// top and left, highlight along the bottom and right) and the picture's
// sheets show inside.
TEST_F(OutputPageTest, TheImageShiftPictureLeavesItsFrameWhole) {
  Install();
  OnOutputPage(
      [&](HWND p) {
        InDialog(p, kOpShiftButton, [&](HWND d) {
          const std::string png = OpPictures() + "imageshift-frame.png";
          ASSERT_TRUE(cvx::testing::SaveWindowPicture(d, png));
          RECT place{}, window{};
          GetWindowRect(GetDlgItem(d, CCVImageShiftDlg::IDC_IMAGE_SHIFT), &place);
          GetWindowRect(d, &window);
          OffsetRect(&place, -window.left, -window.top);
          cvxtest::PngPicture picture;
          std::string why;
          ASSERT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
          auto rgb = [&](LONG x, LONG y) {
            const auto& v = picture.at((int)x, (int)y);
            return RGB(v[0], v[1], v[2]);
          };
          const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
          int wrong = 0;
          for (LONG x = place.left + 1; x < place.right - 1; ++x)
            wrong += (rgb(x, place.top) != shadow) + (rgb(x, place.bottom - 1) != light);
          for (LONG y = place.top + 1; y < place.bottom - 1; ++y)
            wrong += (rgb(place.left, y) != shadow) + (rgb(place.right - 1, y) != light);
          EXPECT_EQ(wrong, 0) << "border pixels covered, " << png;
          int inked = 0;
          for (LONG y = place.top + 1; y < place.bottom - 1; ++y)
            for (LONG x = place.left + 1; x < place.right - 1; ++x) inked += rgb(x, y) != GetSysColor(COLOR_3DFACE);
          EXPECT_GT(inked, 1000) << "the picture is missing, " << png;
          Click(d, IDCANCEL);
        });
      },
      "", false);
}

// The shifts set in the dialog move the printed page on the sheet: the
// front of a two-sided job 12 mm to the right and 5 mm down, its back (the
// front mirrored) 12 mm to the left and 5 mm down; the block keeps its size.
TEST_F(OutputPageTest, ImageShiftMovesThePrintedPageOnFrontAndBack) {
  Install();
  constexpr int kFront = CCVImageShiftDlg::IDC_CHK_FRONT_SHIFT, kBack = CCVImageShiftDlg::IDC_CHK_BACK_SHIFT,
                kFrontH = CCVImageShiftDlg::IDC_LB_HZ_FRONT, kFrontV = CCVImageShiftDlg::IDC_LB_VL_FRONT,
                kMirror = CCVImageShiftDlg::IDC_CHK_MIRROR_FRONT;
  OnPage(u"Finishing", [](HWND p) { Click(p, 264); });  // two-sided
  const std::vector<SideBox> before = PrintedBlocks();
  ASSERT_EQ(before.size(), 2u);
  OnOutputPage([&](HWND p) {
    InDialog(p, kOpShiftButton, [&](HWND d) {
      Click(d, kFront);
      Type(d, kFrontH, u"12");
      Type(d, kFrontV, u"5");
      Click(d, kBack);
      Click(d, kMirror);
      Click(d, IDOK);
    });
  });
  const std::vector<SideBox> after = PrintedBlocks();
  ASSERT_EQ(after.size(), 2u);
  const double mm = 300 / 25.4;  // pixels at 300 dots per inch
  const struct {
    const char* side;
    double right, down;
  } sides[] = {{"front", 12, 5}, {"back", -12, 5}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(sides[i].side);
    ASSERT_GE(before[i].right, before[i].left) << "the block is printed";
    EXPECT_NEAR(after[i].left - before[i].left, sides[i].right * mm, 3);
    EXPECT_NEAR(after[i].top - before[i].top, sides[i].down * mm, 3);
    EXPECT_NEAR(after[i].right - after[i].left, before[i].right - before[i].left, 2);
    EXPECT_NEAR(after[i].bottom - after[i].top, before[i].bottom - before[i].top, 2);
  }
}

// ---- the Folding Adjustments dialog

TEST(FoldingFineTuneTest, ValidTextsAndPictures) {
  struct Case {
    const char16_t* text;
    bool inches;
    bool valid;
  } cases[] = {
      {u"3", false, true},      {u"-3", false, true},    {u"3.5", false, false}, {u"--1", false, false},
      {u"1.2.3", false, false}, {u"1-", false, false},   {u"", false, true},     {u"0.12", true, true},
      {u"0.13", true, false},   {u"-0.12", true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CCVFoldingAdjustDlg::BIsValidFineTune(c.text, c.inches) != FALSE, c.valid) << OpUtf8(c.text);
  struct Picture {
    const char16_t* fold;
    bool landscape;
    int focus;
    bool inward, reverse;
    UINT left, right;
  } pictures[] = {
      {u"LetterFold", false, 0, false, false, 411, 406}, {u"LetterFold", false, 0, true, true, 410, 408},
      {u"LetterFold", true, 1, false, true, 397, 401},   {u"Z_Fold", false, 2, true, false, 449, 450},
      {u"HalfFold", false, 0, true, false, 438, 434},    {u"HalfFoldNarrow", true, 2, false, false, 411, 406},
      {u"TriFoldInward", false, 0, true, true, 411, 406},
  };
  for (const Picture& c : pictures) {
    UINT left = 0, right = 0;
    CCVFoldingAdjustDlg::VChooseFoldPictures(c.fold, c.landscape, c.focus, c.inward, c.reverse, &left, &right);
    EXPECT_EQ(left, c.left) << OpUtf8(c.fold) << " focus " << c.focus;
    EXPECT_EQ(right, c.right) << OpUtf8(c.fold) << " focus " << c.focus;
  }
}

// The fine-tunes of the fold positions are kept with OK, to the tenth of a
// millimetre whichever unit they were typed in: the dialog opened again
// shows them, and the job header carries them; Cancel keeps what was
// there. (They were read and dropped: every opening showed 0.00 and the
// printer never got them.)
TEST_F(OutputPageTest, FoldFineTunesAreKeptAndReachTheJobHeader) {
  model_ = "workgroup";
  name_ = u"CVX Workgroup";
  Install({});
  constexpr int kFold1 = CCVFoldingAdjustDlg::IDC_EDIT_FOLD1, kFold2 = CCVFoldingAdjustDlg::IDC_EDIT_FOLD2,
                kUseInches = CCVFoldingAdjustDlg::IDC_CHK_USE_INCHES;
  // a value typed, and kept as the edit is left
  auto enter = [](HWND d, int id, const std::u16string& text) {
    Type(d, id, text);
    SetFocus(GetDlgItem(d, id == kFold1 ? kFold2 : kFold1));
    cvx::testing::PumpMessages();
  };
  OnOutputPage([&](HWND p) {
    Choose(p, kOpFold, u"Letter Fold");
    InDialog(p, kOpFoldAdjust, [&](HWND d) {
      EXPECT_EQ(Text(d, kFold1), u"0.00");
      enter(d, kFold1, u"1.5");
      enter(d, kFold2, u"-0.5");
      Click(d, IDOK);
    });
  });
  auto header = PrintedHeader();
  EXPECT_EQ(header["FOLDFINETUNE1"], "1.5");
  EXPECT_EQ(header["FOLDFINETUNE2"], "-0.5");
  OnOutputPage([&](HWND p) {
    InDialog(p, kOpFoldAdjust, [&](HWND d) {
      EXPECT_EQ(Text(d, kFold1), u"1.50");
      EXPECT_EQ(Text(d, kFold2), u"-0.50");
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(d, OpPictures() + "folding-finetune.png"));
      enter(d, kFold1, u"3");
      Click(d, IDCANCEL);
    });
  });
  EXPECT_EQ(PrintedHeader()["FOLDFINETUNE1"], "1.5");
  // in inches: 0.04 in is 1.016 mm, -0.12 in is -3.048 mm, kept as -3.0
  OnOutputPage([&](HWND p) {
    InDialog(p, kOpFoldAdjust, [&](HWND d) {
      Click(d, kUseInches);
      enter(d, kFold1, u"0.04");
      enter(d, kFold2, u"-0.12");
      Click(d, IDOK);
    });
  });
  header = PrintedHeader();
  EXPECT_EQ(header["FOLDFINETUNE1"], "1.0");
  EXPECT_EQ(header["FOLDFINETUNE2"], "-3.0");
}

// The fold switches reach the printer after OK; Cancel keeps them.
TEST_F(OutputPageTest, FoldSwitchesReachTheJobHeader) {
  Install();
  constexpr int kInward = CCVFoldingAdjustDlg::IDC_CHK_FOLD_INWARD,
                kOpening = CCVFoldingAdjustDlg::IDC_CHK_REVERSE_OPENING,
                kStack = CCVFoldingAdjustDlg::IDC_CHK_REVERSE_STACK_ORDER,
                kFold2 = CCVFoldingAdjustDlg::IDC_EDIT_FOLD2, kFold1 = CCVFoldingAdjustDlg::IDC_EDIT_FOLD1;
  OnOutputPage([&](HWND p) {
    Choose(p, kOpFold, u"Letter Fold");
    InDialog(p, kOpFoldAdjust, [&](HWND d) {
      EXPECT_FALSE(Enabled(d, kStack)) << "a letter fold";
      EXPECT_TRUE(Enabled(d, kOpening));
      EXPECT_TRUE(Enabled(d, kFold2));
      EXPECT_EQ(Text(d, kFold1), u"0.00");
      // the values are millimetres, and their unit says so until "Use inches"
      constexpr int kMm1 = CCVFoldingAdjustDlg::IDC_STA_FOLD1_MM2, kIn1 = CCVFoldingAdjustDlg::IDC_STA_FOLD1_INCHES,
                    kUseInches = CCVFoldingAdjustDlg::IDC_CHK_USE_INCHES;
      EXPECT_TRUE(Shown(d, kMm1));
      EXPECT_FALSE(Shown(d, kIn1));
      Click(d, kUseInches);
      EXPECT_TRUE(Shown(d, kIn1));
      EXPECT_FALSE(Shown(d, kMm1));
      Click(d, kUseInches);
      EXPECT_TRUE(Shown(d, kMm1));
      Type(d, kFold1, u"3.5");
      SetFocus(GetDlgItem(d, kFold2));
      cvx::testing::PumpMessages();
      EXPECT_EQ(Text(d, kFold1), u"0.00") << "beyond 3 mm";
      Click(d, kInward);
      Click(d, IDCANCEL);
    });
  });
  EXPECT_EQ(PrintedHeader().count("FOLDINWARD"), 0u);
  OnOutputPage([&](HWND p) {
    InDialog(p, kOpFoldAdjust, [&](HWND d) {
      EXPECT_FALSE(Checked(d, kInward));
      Click(d, kInward);
      fs::create_directories(OpPictures());
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(d, OpPictures() + "folding.png"));
      for (const std::string& cut : cvxtest::CutCaptions(d)) ADD_FAILURE() << "folding.png: " << cut;
      Click(d, IDOK);
    });
  });
  auto header = PrintedHeader();
  EXPECT_EQ(header["FOLDINWARD"], "ON");
  EXPECT_EQ(header["FOLD"], "LETTER");
  // a half fold has no second fold and no reverse opening
  OnOutputPage([&](HWND p) {
    Choose(p, kOpFold, u"Half Fold");
    InDialog(p, kOpFoldAdjust, [&](HWND d) {
      EXPECT_TRUE(Checked(d, kInward));
      EXPECT_FALSE(Enabled(d, kFold2));
      EXPECT_FALSE(Enabled(d, kOpening));
      EXPECT_TRUE(Enabled(d, kStack));
      Click(d, IDCANCEL);
    });
  });
}

// The page and its dialogs in a right-to-left language.
TEST_F(OutputPageTest, RightToLeftTemplates) {
  Install();
  cvx::testing::SetUiLanguage(0x040D);  // Hebrew
  OnOutputPage(
      [&](HWND p) {
        EXPECT_NE(GetWindowLongPtrW(p, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
        Choose(p, kOpFold, u"Letter Fold");
        InDialog(p, kOpFoldAdjust, [&](HWND d) {
          EXPECT_NE(GetWindowLongPtrW(d, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(d, OpPictures() + "folding-rtl.png"));
          for (const std::string& cut : cvxtest::CutCaptions(d)) ADD_FAILURE() << "folding-rtl.png: " << cut;
          Click(d, IDCANCEL);
        });
        InDialog(p, kOpShiftButton, [&](HWND d) {
          EXPECT_NE(GetWindowLongPtrW(d, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(d, OpPictures() + "imageshift-rtl.png"));
          for (const std::string& cut : cvxtest::CutCaptions(d)) ADD_FAILURE() << "imageshift-rtl.png: " << cut;
          Click(d, IDCANCEL);
        });
      },
      OpPictures() + "output-rtl.png");
}

}  // namespace
