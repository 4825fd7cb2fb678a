// The About page of the sample printer's properties: the driver's heading,
// its files with their versions and the configuration status that the
// printer's data records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/pages/layout/abouttab.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/png_reader.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAbHeading = 168, kAbFiles = 166, kAbStatus = 170;

std::string AbUtf8(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? (char)c : '?');
  return s;
}

std::vector<std::u16string> AbLines(HWND list) {
  std::vector<std::u16string> lines;
  const int n = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; i++) {
    WCHAR sz[512] = {};
    SendMessageW(list, LB_GETTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    lines.push_back(sz);
  }
  return lines;
}

class AboutPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "about" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    // a printer whose installation is done, configured by no one so far
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"NotifyDate"));
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PCFStatus"));
    SetDword(u"InstallationComplete", 1);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  void SetDword(const std::u16string& name, DWORD dw) {
    std::u16string n = name;
    ASSERT_EQ(SetPrinterDataW(printer_, n.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw),
              (DWORD)ERROR_SUCCESS);
  }
  void SetText(const std::u16string& name, const std::u16string& text) {
    std::u16string n = name;
    ASSERT_EQ(SetPrinterDataW(printer_, n.data(), REG_SZ, (LPBYTE)text.c_str(), DWORD((text.size() + 1) * 2)),
              (DWORD)ERROR_SUCCESS);
  }
  // Opens the printer's properties on the About page.
  void OnAboutPage(const std::function<void(HWND page)>& act, const std::string& png = "") {
    bool shown = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (cvx::testing::SelectSheetPage(sheet, std::u16string(u"About"))) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        shown = page != nullptr;
        if (page != nullptr) act(page);
        if (!png.empty()) {
          fs::create_directories(fs::path(png).parent_path());
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
        }
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    });
    PrinterProperties(nullptr, printer_);
    EXPECT_TRUE(shown) << "no About page";
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
};

std::string AbPictures() { return cvtest::BuildLibDir() + "/../pictures/about/"; }

// The heading names the driver and its version; the files follow in the
// driver's order, named in capitals, each with its version.
TEST_F(AboutPageTest, ShowsTheDriverAndItsFiles) {
  DRIVER_INFO_3W* info = nullptr;
  std::vector<BYTE> buffer;
  DWORD cb = 0;
  GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &cb);
  buffer.resize(cb);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buffer.data(), cb, &cb));
  info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  const std::u16string driver = info->pName;
  OnAboutPage(
      [&](HWND page) {
        WCHAR sz[256] = {};
        GetDlgItemTextW(page, kAbHeading, sz, 256);
        const std::u16string heading = sz;
        EXPECT_EQ(heading.rfind(driver + u"  (", 0), 0u) << AbUtf8(heading);
        EXPECT_EQ(heading.back(), u')');
        const auto files = AbLines(GetDlgItem(page, kAbFiles));
        ASSERT_GE(files.size(), 3u);
        auto upperName = [](LPCWSTR path) {
          std::u16string p = path;
          p = p.substr(p.find_last_of(u'\\') + 1);
          for (char16_t& c : p)
            if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
          return p;
        };
        // data, driver, configuration and help file (the sample has none),
        // then the dependent files
        std::vector<LPCWSTR> order;
        for (LPCWSTR p : {info->pDataFile, info->pDriverPath, info->pConfigFile, info->pHelpFile})
          if (p != nullptr && p[0] != 0) order.push_back(p);
        for (LPCWSTR p = info->pDependentFiles; p != nullptr && *p != 0; p += std::char_traits<char16_t>::length(p) + 1)
          order.push_back(p);
        ASSERT_GE(files.size(), order.size());
        for (size_t i = 0; i < order.size(); i++) {
          SCOPED_TRACE(AbUtf8(files[i]));
          std::u16string name = upperName(order[i]);
          if (name.size() < 12) name.append(12 - name.size(), u' ');
          EXPECT_EQ(files[i].rfind(name + u"\t\t", 0), 0u);
        }
        // the description has no version resource: its last-write date,
        // month.day.year
        const std::u16string dataText = files[0].substr(files[0].find(u"\t\t") + 2);
        int month = 0, day = 0, year = 0;
        EXPECT_EQ(std::sscanf(AbUtf8(dataText).c_str(), "%d.%d.%d", &month, &day, &year), 3) << AbUtf8(dataText);
        EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 2024) << AbUtf8(dataText);
        EXPECT_EQ(SendDlgItemMessageW(page, kAbFiles, LB_GETCURSEL, 0, 0), 0);
      },
      AbPictures() + "about.png");
}

// The logo the page paints at the foot of its holder shows in the page's
// picture: the holder lets it through, and the lists above leave it whole.
TEST_F(AboutPageTest, TheLogoShowsAtTheFootOfItsHolder) {
  const std::string png = AbPictures() + "about-logo.png";
  RECT holder{}, sheet{};
  OnAboutPage(
      [&](HWND page) {
        GetWindowRect(GetDlgItem(page, 172), &holder);
        GetWindowRect(GetAncestor(page, GA_ROOT), &sheet);
      },
      png);
  cvxtest::PngPicture picture;
  std::string why;
  ASSERT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
  // the logo (64 x 28, its ink 0x1F3A70) stands on the holder's lower left
  // corner, whole: its disc's top row and its lines' ends
  const int left = holder.left - sheet.left, bottom = holder.bottom - sheet.top;
  auto inked = [&](int x, int y) {
    const auto& v = picture.at(x, y);
    return v[0] == 0x1F && v[1] == 0x3A && v[2] == 0x70;
  };
  EXPECT_TRUE(inked(left + 14, bottom - 27));
  EXPECT_TRUE(inked(left + 61, bottom - 19));
  int ink = 0;
  for (int y = bottom - 28; y < bottom; ++y)
    for (int x = left; x < left + 64; ++x) {
      ink += inked(x, y);
    }
  EXPECT_GT(ink, 400);
}

// The configuration status as the printer's data records it.
TEST_F(AboutPageTest, ConfigurationStatusFollowsThePrinterData) {
  // noon UTC is the same day in every zone within twelve hours; the short
  // date of the English locale is month/day/year with two-digit parts
  SetText(u"InstallDate", u"03/05/2024:12:00:00");
  SetDword(u"ACXStatus", 3);
  OnAboutPage([](HWND page) {
    EXPECT_EQ(AbLines(GetDlgItem(page, kAbStatus)),
              (std::vector<std::u16string>{u"Auto-Configured 03/05/2024", u"Last configured 03/05/2024",
                                           u"Auto-Configured"}));
  });
  SetDword(u"ACXStatus", 1);
  SetDword(u"PCFStatus", 3);
  SetDword(u"PrnPropChng", 1);
  OnAboutPage([](HWND page) {
    EXPECT_EQ(AbLines(GetDlgItem(page, kAbStatus)),
              (std::vector<std::u16string>{u"Auto-Configuration Not Attempted", u"Administrator Preferences 03/05/2024",
                                           u"Last configured 03/05/2024", u"Administrator-Configured"}));
  });
  SetText(u"NotifyDate", u"04/06/2024:12:00:00");
  OnAboutPage(
      [](HWND page) {
        const auto lines = AbLines(GetDlgItem(page, kAbStatus));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], u"Last configured 04/06/2024");
        EXPECT_EQ(lines.back(), u"User-Configured");
      },
      AbPictures() + "about-status.png");
}

// A stored UTC time shows as the local date; a file without a version
// resource shows its last-write date in UTC.
TEST_F(AboutPageTest, DatesAreLocalAndFileDatesUtc) {
  TIME_ZONE_INFORMATION zone{};
  zone.Bias = -60;  // one hour east of UTC
  cvx::testing::SetTimeZone(zone);
  CCVAboutTab page;
  std::u16string text;
  ASSERT_TRUE(page.BFormatLocalTime(u"12/31/2023:23:30:00", &text));
  EXPECT_EQ(text, u"01/01/2024");
  ASSERT_TRUE(page.BFormatLocalTime(u"12/31/2023:22:30:00", &text));
  EXPECT_EQ(text, u"12/31/2023");
  cvx::testing::UseHostTimeZone();

  const std::u16string path = u"C:\\plain.txt";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SYSTEMTIME st{};
  st.wYear = 2024;
  st.wMonth = 5;
  st.wDay = 3;
  st.wHour = 23;
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
  BOOL fHasVersion = TRUE;
  ASSERT_TRUE(CCVAboutTab::BGetFileVersionAndDate(path.c_str(), &text, &fHasVersion));
  EXPECT_FALSE(fHasVersion);
  EXPECT_EQ(text, u"5.3.2024");
  EXPECT_FALSE(CCVAboutTab::BGetFileVersionAndDate(u"C:\\missing.dll", &text, &fHasVersion));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(CCVAboutTab::SFormatVersion(0x0001000200030004ull), u"1.2.3.4");
}

// The right-to-left template.
TEST_F(AboutPageTest, RightToLeftTemplate) {
  cvx::testing::SetUiLanguage(0x0401);  // Arabic
  OnAboutPage(
      [](HWND page) { EXPECT_NE(GetWindowLongPtrW(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0); },
      AbPictures() + "about-rtl.png");
}

}  // namespace
