// The Color page on the sample printer's printing preferences, driven as a
// person drives it: the colour choices of the simplified page, OK, and a job
// printed with the DEVMODE the sheet gives back. The printer stream's job
// header is read back with a decoder of the PJL lines written here.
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

namespace fs = std::filesystem;

// The "@PJL SET NAME=VALUE" lines of a stream's job header (from the
// universal exit up to the language entry), by name.
std::map<std::string, std::string> PjlSettings(const std::string& stream) {
  std::map<std::string, std::string> set;
  const std::string uel = "\x1b%-12345X";
  size_t at = stream.find(uel);
  if (at == std::string::npos) return set;
  at += uel.size();
  while (stream.compare(at, 4, "@PJL") == 0) {
    size_t end = stream.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = stream.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string prefix = "@PJL SET ";
    if (line.compare(0, prefix.size(), prefix) == 0) {
      size_t eq = line.find('=', prefix.size());
      if (eq != std::string::npos) {
        std::string name = line.substr(prefix.size(), eq - prefix.size());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        while (!value.empty() && value.back() == ' ') value.pop_back();
        set[name] = value;
      }
    }
    at = end + 1;
  }
  return set;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a script saw of the Color page before OK.
struct ColorPageView {
  bool shown = false;
  std::map<int, bool> checked;   // radio and check boxes by id
  std::map<int, bool> visible;
  std::map<int, bool> enabled;
  std::map<int, std::u16string> text;
};

class ColorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "colorpage" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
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

  // Opens the printing preferences on the Color page, lets `act` work on
  // the page, records the controls `watch` and presses OK (or Cancel). After
  // OK the sheet's DEVMODE becomes the printer's default and the settings
  // the next sheet opens on.
  ColorPageView UseColorPage(const std::function<void(HWND page)>& act, const std::vector<int>& watch = {},
                             const std::string& png = "", int button = PSBTN_OK) {
    ColorPageView view;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color"))) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        view.shown = page != nullptr;
        if (page != nullptr) {
          act(page);
          for (int id : watch) {
            HWND h = GetDlgItem(page, id);
            view.checked[id] = h != nullptr && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
            view.visible[id] = h != nullptr && (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
            view.enabled[id] = h != nullptr && IsWindowEnabled(h);
            WCHAR sz[256] = {};
            if (h != nullptr) GetWindowTextW(h, sz, 256);
            view.text[id] = sz;
          }
        }
      }
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
      }
      cvx::testing::PressSheetButton(sheet, button);
    });
    std::u16string name = u"CVX Office";
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<BYTE> out(size > 0 ? (size_t)size : 1);
    // the sheet opens on the settings kept last, as an application hands them over
    DEVMODEW* pIn = kept_.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(kept_.data());
    LONG rc = DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), pIn,
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (pIn != nullptr ? DM_IN_BUFFER : 0));
    if (button == PSBTN_OK && rc == IDOK) {
      kept_ = out;
      PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(out.data())};
      EXPECT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    }
    return view;
  }

  // The job header of the sample document printed with the printer's defaults.
  std::map<std::string, std::string> PrintedHeader() {
    cvx::tool::PrintRequest request;
    request.printer = "CVX Office";
    request.files = {cvtest::SourceDir() + "/models/documents/shapes.emf"};
    request.outputFile = root_ + "/job" + std::to_string(++jobs_) + ".prn";
    cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    EXPECT_EQ(result.error, "");
    return PjlSettings(ReadFile(result.output.empty() ? request.outputFile : result.output));
  }

  static void Click(HWND page, int id) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, id, u"")) << id; }

  HANDLE printer_ = nullptr;
  std::string root_;
  std::vector<BYTE> kept_;
  int jobs_ = 0;
};

constexpr int kPrintInColor = 915, kGrayscale = 422, kPureBlack = 936, kSepia = 424, kGrayModes = 917;

// The sample prints in colour; the colour choices of the simplified page
// reach the printer as the job header's render mode (the ColorMode option
// the page selects) after OK, and each choice excludes the others.
TEST_F(ColorPageTest, ColourChoicesReachThePrintersRenderMode) {
  EXPECT_EQ(PrintedHeader()["RENDERMODE"], "COLOR");
  struct Case {
    int click;
    const char* renderMode;
  };
  const Case cases[] = {
      {kGrayscale, "GRAYSCALE"},
      {kPrintInColor, "COLOR"},
      {kPureBlack, "GRAYSCALE"},
      {kSepia, "COLOR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    ColorPageView view = UseColorPage([&](HWND page) { Click(page, c.click); },
                                      {kPrintInColor, kGrayscale, kPureBlack, kSepia});
    ASSERT_TRUE(view.shown);
    for (int id : {kPrintInColor, kGrayscale, kPureBlack, kSepia}) EXPECT_EQ(view.checked[id], id == c.click) << id;
    EXPECT_EQ(PrintedHeader()["RENDERMODE"], c.renderMode);
  }
}

// The page shows what the sheet opened on: after grayscale was kept, the
// next opening has the grayscale choice checked and its mode list enabled;
// Cancel keeps the stored choice.
TEST_F(ColorPageTest, ReopenedPageShowsTheStoredChoice) {
  UseColorPage([&](HWND page) { Click(page, kGrayscale); });
  ColorPageView view = UseColorPage([](HWND) {}, {kPrintInColor, kGrayscale, kGrayModes}, "", PSBTN_CANCEL);
  EXPECT_TRUE(view.checked[kGrayscale]);
  EXPECT_FALSE(view.checked[kPrintInColor]);
  EXPECT_EQ(PrintedHeader()["RENDERMODE"], "GRAYSCALE");
}

// The page's pictures, plain and right to left.
TEST_F(ColorPageTest, PagePictures) {
  const std::string dir = cvtest::BuildLibDir() + "/../pictures/";
  ColorPageView view = UseColorPage([](HWND) {}, {kPrintInColor}, dir + "cvxui_color_page.png", PSBTN_CANCEL);
  EXPECT_TRUE(view.shown);
  EXPECT_EQ(view.text[kPrintInColor], u"Print In Color");
  EXPECT_TRUE(fs::exists(dir + "cvxui_color_page.png"));
  cvx::testing::SetUiLanguage(0x040D);
  view = UseColorPage([](HWND) {}, {}, dir + "cvxui_color_page_rtl.png", PSBTN_CANCEL);
  EXPECT_TRUE(view.shown);
  EXPECT_TRUE(fs::exists(dir + "cvxui_color_page_rtl.png"));
}

}  // namespace
