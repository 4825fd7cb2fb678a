// The Job Storage page on the full sheet of the sample printer with its job
// storage installed: a person chooses how the printer keeps the job, types
// a PIN and names and presses OK; the sheet opened again on the DEVMODE it
// gave back shows what was kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/captions.h"
#include "testsupport/pjl.h"
#include "testsupport/sample_printer.h"
#include "tools/cvx/print.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOff = 319, kProof = 320, kPrivate = 321, kQuickCopy = 322, kStored = 323, kRequirePin = 330,
              kUserName = 332, kJobName = 334, kPin = 336, kUserCustom = 479, kJobCustom = 481,
              kIfExists = 705;

// The description with job storage installed.
const std::pair<std::string, std::string> kJobStorageInstalled{
    "*Name: \"Job Storage\"\n    *Installable?: TRUE\n    *DefaultOption: NOTINSTALLED",
    "*Name: \"Job Storage\"\n    *Installable?: TRUE\n    *DefaultOption: INSTALLED"};

// ... and with the printer's hard disk, which keeps jobs in every mode.
const std::pair<std::string, std::string> kHardDiskInstalled{
    "*Name: \"Printer Hard Disk\"\n    *Installable?: TRUE\n    *DefaultOption: NOTINSTALLED",
    "*Name: \"Printer Hard Disk\"\n    *Installable?: TRUE\n    *DefaultOption: INSTALLED"};

class JobStoragePageTest : public ::testing::Test {
 protected:
  void Install(std::vector<std::pair<std::string, std::string>> edits = {}) {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "jobstorage" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    edits.push_back(kJobStorageInstalled);
    setup.descriptionEdits = edits;
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    printer_ = cvxtest::OpenInstalledPrinter(name_);
    ASSERT_NE(printer_, nullptr);
  }
  void SetUp() override {
    cvx::testing::SetEnvironmentValue(u"NWUSERNAME", std::nullopt);
    cvx::testing::SetUserName(u"ada.lovelace-analytical");
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    cvx::testing::TakeMessageBoxes();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the preferences on the Job Storage page (with the DEVMODE the last
  // sheet gave back), lets `act` work on it and presses OK, or Cancel when
  // `act` answers false; IDOK or IDCANCEL.
  LONG OnJobStoragePage(const std::function<bool(HWND sheet, HWND page)>& act, const std::string& png = "") {
    bool shown = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (!cvx::testing::SelectSheetPage(sheet, std::u16string(u"Job Storage"))) {
        cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
        return;
      }
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      shown = page != nullptr;
      bool ok = page != nullptr && act(sheet, page);
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
        for (const std::string& cut : cvxtest::CutCaptions(sheet)) ADD_FAILURE() << png << ": " << cut;
      }
      cvx::testing::PressSheetButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
    });
    std::vector<BYTE> out;
    const LONG rc = cvxtest::PromptPreferences(printer_, name_, devmode_, &out);
    EXPECT_GT(rc, 0);
    EXPECT_TRUE(shown) << "the sheet has no Job Storage page";
    if (rc == IDOK) devmode_ = out;
    return rc;
  }

  static void Click(HWND page, int id) {
    HWND h = GetDlgItem(page, id);
    ASSERT_NE(h, nullptr) << id;
    ASSERT_TRUE(IsWindowVisible(h) && IsWindowEnabled(h)) << id;
    ASSERT_TRUE(cvx::testing::ClickWindow(h)) << id;
    cvx::testing::PumpMessages();
  }
  // Clicks into the field, selects its text and types over it, then moves
  // on to `next`.
  static void Type(HWND page, int id, const std::u16string& text, int next) {
    HWND h = GetDlgItem(page, id);
    ASSERT_NE(h, nullptr) << id;
    ASSERT_TRUE(cvx::testing::ClickWindow(h)) << id;
    cvx::testing::PumpMessages();
    SendMessageW(h, EM_SETSEL, 0, -1);
    ASSERT_TRUE(cvx::testing::TypeText(text));
    cvx::testing::PumpMessages();
    if (next != 0) Click(page, next);
  }
  static bool Checked(HWND page, int id) { return SendDlgItemMessageW(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
  static std::u16string Text(HWND page, int id) {
    WCHAR sz[300] = {};
    GetDlgItemTextW(page, id, sz, 300);
    return sz;
  }

  // The sample document printed with what the last sheet kept, made the
  // printer's defaults; the printer stream.
  std::string PrintedWithTheKeptSettings() {
    EXPECT_TRUE(cvxtest::SetDefaultDevmode(printer_, devmode_));
    cvx::tool::PrintRequest request;
    request.printer = "CVX Office";
    request.files = {cvtest::SourceDir() + "/models/documents/shapes.emf"};
    request.outputFile = root_ + "/kept.prn";
    const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    EXPECT_EQ(result.error, "");
    std::ifstream in(request.outputFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::u16string name_ = u"CVX Office";
  std::string root_;
  HANDLE printer_ = nullptr;
  std::vector<BYTE> devmode_;
};

std::string JobStoragePictures() { return cvtest::BuildLibDir() + "/../pictures/jobstorage/"; }

// A stored job with a PIN: a PIN of three digits keeps the sheet open with
// the PIN box; four digits pass, and the sheet opened again shows the
// stored job, its PIN (as password characters) and the names. A job printed
// with these settings is filed by the printer as a stored private job under
// the PIN and the names typed, the PIN in its own line and in no other.
TEST_F(JobStoragePageTest, AStoredJobWithItsPinAndNamesIsKept) {
  Install({kHardDiskInstalled});
  int attempts = 0;
  LONG rc = OnJobStoragePage(
      [&](HWND sheet, HWND page) {
        // off: both names automatic, the groups greyed
        EXPECT_TRUE(Checked(page, kOff));
        EXPECT_FALSE(Enabled(page, kUserName));
        EXPECT_EQ(Text(page, kUserName), u"ADA.LOVELACE-ANA");
        EXPECT_EQ(Text(page, kJobName), u"<Automatic>");
        Click(page, kStored);
        EXPECT_TRUE(Enabled(page, kUserName));
        EXPECT_FALSE(Enabled(page, kPin)) << "no PIN asked for yet";
        Click(page, kRequirePin);
        EXPECT_TRUE(Enabled(page, kPin));
        Type(page, kPin, u"123", kUserCustom);
        Type(page, kUserName, u"Grace", kJobCustom);
        Type(page, kJobName, u"Q3 report", 0);
        cvx::testing::TakeMessageBoxes();
        // the sheet stays open on the PIN box
        cvx::testing::PressSheetButton(sheet, PSBTN_OK);
        attempts++;
        auto boxes = cvx::testing::TakeMessageBoxes();
        EXPECT_EQ(boxes.size(), 1u);
        if (!boxes.empty()) {
          EXPECT_EQ(boxes[0].caption, u"For Your Information");
          EXPECT_EQ(boxes[0].text.find(u"exactly four digits") != std::u16string::npos, true);
        }
        EXPECT_TRUE(IsWindow(page));
        Type(page, kPin, u"0427", 0);
        return true;
      },
      JobStoragePictures() + "jobstorage.png");
  ASSERT_EQ(rc, IDOK);
  EXPECT_EQ(attempts, 1);
  OnJobStoragePage([&](HWND, HWND page) {
    EXPECT_TRUE(Checked(page, kStored));
    EXPECT_TRUE(Checked(page, kRequirePin));
    EXPECT_EQ(Text(page, kPin), u"0427");
    EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(page, kPin), GWL_STYLE) & ES_PASSWORD, ES_PASSWORD);
    EXPECT_TRUE(Checked(page, kUserCustom));
    EXPECT_EQ(Text(page, kUserName), u"Grace");
    EXPECT_TRUE(Checked(page, kJobCustom));
    EXPECT_EQ(Text(page, kJobName), u"Q3 report");
    return false;
  });
  const std::string stream = PrintedWithTheKeptSettings();
  std::map<std::string, std::string> pjl = cvxtest::PjlSettings(stream);
  EXPECT_EQ(pjl["HOLD"], "STORE");
  EXPECT_EQ(pjl["HOLDTYPE"], "PRIVATE");
  EXPECT_EQ(pjl["HOLDKEY"], "\"0427\"");
  EXPECT_EQ(pjl["USERNAME"], "\"Grace\"");
  EXPECT_EQ(pjl["JOBNAME"], "\"Q3 report\"");
  for (const std::string& line : cvxtest::PjlLines(stream))
    if (line.rfind("@PJL SET HOLDKEY=", 0) != 0) {
      EXPECT_EQ(line.find("0427"), std::string::npos) << line;
    }
}

// Names the printer's panel cannot show: with 8-bit PJL a name with 'é' is
// kept as the automatic name; with UTF-8 it is kept as typed.
TEST_F(JobStoragePageTest, NamesFollowWhatThePanelCanShow) {
  struct Case {
    const char* encoding;
    std::u16string kept;
  } cases[] = {
      {"8bitEncoding", u"ADA.LOVELACE-ANA"},
      {"UTF8", u"Ren\u00e9e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    devmode_.clear();
    Install({kHardDiskInstalled, {"*DefaultOption: UTF8", std::string("*DefaultOption: ") + c.encoding}});
    ASSERT_EQ(OnJobStoragePage([&](HWND, HWND page) {
                Click(page, kProof);
                Click(page, kUserCustom);
                Type(page, kUserName, u"Ren\u00e9e", kJobName);
                return true;
              }),
              IDOK);
    OnJobStoragePage([&](HWND, HWND page) {
      EXPECT_TRUE(Checked(page, kProof));
      EXPECT_EQ(Text(page, kUserName), c.kept);
      return false;
    });
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
}

// Without the hard disk the sample keeps its jobs in the first four modes
// only: the Stored Job radio is gone; the if-exists choice is offered with
// the printer's name-override firmware.
TEST_F(JobStoragePageTest, ModesThePrinterLacksAreRemoved) {
  Install();
  cvx::testing::SetUiLanguage(0x0401);
  OnJobStoragePage(
      [&](HWND, HWND page) {
        EXPECT_NE(GetWindowLongPtrW(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
        EXPECT_EQ(GetDlgItem(page, kStored), nullptr);
        for (int id : {kOff, kProof, kPrivate, kQuickCopy}) EXPECT_NE(GetDlgItem(page, id), nullptr) << id;
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, kIfExists)));
        return false;
      },
      JobStoragePictures() + "jobstorage-rtl.png");
}

}  // namespace
