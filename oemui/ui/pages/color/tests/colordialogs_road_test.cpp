// The colour dialogs on the printing preferences' road: opened from the
// Color page of the sample printer's sheet, set as a person would, kept with
// the sheet's OK and printed with the printer's defaults; the job header
// carries the adjustments.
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
#include "tools/cvx/print.h"

namespace {

// The "@PJL SET NAME = VALUE" lines of a stream, values trimmed.
std::map<std::string, std::string> RoadPjl(const std::string& stream) {
  std::map<std::string, std::string> set;
  const std::string prefix = "@PJL SET ";
  for (size_t at = stream.find(prefix); at != std::string::npos; at = stream.find(prefix, at + 1)) {
    const size_t end = stream.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = stream.substr(at + prefix.size(), end - at - prefix.size());
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
      while (!s.empty() && s.front() == ' ') s.erase(s.begin());
      return s;
    };
    set[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return set;
}

class ColorDialogRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "colordlgroad" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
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
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // The sheet on its Color page; `act` works there, then OK keeps the
  // sheet's DEVMODE as the printer's defaults.
  void OnColorPage(const std::function<void(HWND page)>& act) {
    cvx::testing::PushModalScript([&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color")));
      act((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    LONG size = DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<BYTE> out((size_t)size);
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                  DM_IN_PROMPT | DM_OUT_BUFFER),
              IDOK);
    PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(out.data())};
    EXPECT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
  }
  // The job header of the sample document printed with the printer's defaults.
  std::map<std::string, std::string> Printed() {
    cvx::tool::PrintRequest request;
    request.printer = "CVX Office";
    request.files = {cvtest::SourceDir() + "/models/documents/shapes.emf"};
    request.outputFile = root_ + "/job" + std::to_string(++jobs_) + ".prn";
    cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    EXPECT_EQ(result.error, "");
    std::ifstream in(result.output.empty() ? request.outputFile : result.output, std::ios::binary);
    return RoadPjl(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  static std::string Picture(const std::string& name) {
    const std::string dir = cvtest::BuildLibDir() + "/../pictures/color";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  std::string root_;
  int jobs_ = 0;
};

TEST_F(ColorDialogRoad, AdvancedSettingsFromThePageArePrinted) {
  EXPECT_EQ(Printed()["REDBRIGHTNESS"], "0");
  bool opened = false;
  OnColorPage([&](HWND page) {
    HWND button = GetDlgItem(page, 741);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(IsWindowVisible(button) && IsWindowEnabled(button));
    cvx::testing::PushModalScript([&](HWND dlg) {
      opened = true;
      // the sample's inks range -10..10
      WCHAR sz[16] = {};
      GetWindowTextW(GetDlgItem(dlg, 762), sz, 16);
      EXPECT_EQ(std::u16string(sz), u"10");
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, 796, u"-5"));  // cyan
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, 797, u"7"));   // magenta
      cvx::testing::SaveWindowPicture(dlg, Picture("advanced_color_from_page.png"));
      cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK));
      cvx::testing::PumpMessages();
    });
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, 741, u""));
  });
  EXPECT_TRUE(opened);
  auto header = Printed();
  EXPECT_EQ(header["REDBRIGHTNESS"], "-5");
  EXPECT_EQ(header["GREENBRIGHTNESS"], "7");
  EXPECT_EQ(header["BLUEBRIGHTNESS"], "0");
}

}  // namespace
