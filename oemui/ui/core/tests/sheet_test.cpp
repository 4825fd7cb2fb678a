// The plug-in loaded by the UI core on the installed sample printer: the
// printing-preferences sheet with the plug-in's pages and items, the
// right-to-left templates, and the install-time pass with its printer-data
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/core/coreutil.h"
#include "platform/base/paths.h"
#include "platform/spooler/printerprops.h"
#include "platform/testing.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? (char)c : '?');
  return s;
}

// What a modal script saw of the printing-preferences sheet.
struct SheetView {
  std::vector<std::u16string> titles;
  std::vector<std::u16string> rows;  // the item page's visible rows
  std::vector<LONG_PTR> exStyles;    // of each page's dialog
};

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "sheet" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    setup.removedFeatures = removed_;
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences, looks at every page and presses OK.
  SheetView ShowDocumentSheet(const std::string& png = "") {
    SheetView view;
    cvx::testing::PushModalScript([&](HWND sheet) {
      auto pages = cvx::testing::SheetPages(sheet);
      for (int i = 0; i < (int)pages.size(); i++) {
        view.titles.push_back(pages[i].title);
        if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        view.exStyles.push_back(page ? GetWindowLongPtrW(page, GWL_EXSTYLE) : 0);
        for (const auto& row : cvx::testing::OptItemRows(page)) view.rows.push_back(row.name);
      }
      // the first page of the plug-in for the picture
      for (int i = 0; i < (int)pages.size(); i++)
        if (pages[i].title == u"Features" && cvx::testing::SelectSheetPage(sheet, i)) break;
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::u16string name = u"CVX Office";
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<BYTE> out(size > 0 ? (size_t)size : 1);
    LONG rc = DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                  DM_IN_PROMPT | DM_OUT_BUFFER);
    EXPECT_EQ(rc, IDOK);
    return view;
  }

  void SetInstallationComplete(DWORD dw) {
    std::u16string value = u"InstallationComplete";
    ASSERT_EQ(SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw),
              (DWORD)ERROR_SUCCESS);
  }

  // A printer-data value: its type and bytes; type 0 when missing.
  std::pair<DWORD, std::vector<BYTE>> Data(const std::u16string& value) {
    std::u16string v = value;
    DWORD type = 0, need = 0;
    GetPrinterDataW(printer_, v.data(), &type, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    if (need == 0 || GetPrinterDataW(printer_, v.data(), &type, b.data(), need, &need) != ERROR_SUCCESS) return {0, {}};
    return {type, b};
  }

  static std::vector<BYTE> Dword(DWORD dw) { return {BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24)}; }
  static std::vector<BYTE> Text(const std::u16string& s) {
    std::vector<BYTE> b;
    for (char16_t c : s) b.insert(b.end(), {BYTE(c), BYTE(c >> 8)});
    b.insert(b.end(), {0, 0});
    return b;
  }
  std::u16string DriverDir() {
    DWORD need = 0;
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    GetPrinterDriverW(printer_, nullptr, 2, b.data(), need, &need);
    std::u16string path = reinterpret_cast<DRIVER_INFO_2W*>(b.data())->pDriverPath;
    return path.substr(0, path.find_last_of(u'\\'));
  }

  // Copies of the recording extension module in the driver folder under
  // the given names, listed for the sheet events by an extension-module
  // file (`events`: its event entries) that the driver's key names; the
  // log the modules write, from a clean start.
  std::string InstallExtensionModules(const std::vector<const char*>& copies, const std::string& events) {
    const std::string native = cvx::base::NativePath(DriverDir());
    for (const char* copy : copies)
      fs::copy_file(cvtest::BuildLibDir() + "/cvxtest_extension.so", native + "/" + copy,
                    fs::copy_options::overwrite_existing);
    {
      std::ofstream dem(native + "/cvxext.dem");
      dem << "<extensions><events>\n" << events << "</events></extensions>\n";
    }
    // the driver's key names the file
    std::u16string key =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\version-3\\";
    DWORD need = 0;
    GetPrinterDriverW(printer_, nullptr, 1, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    EXPECT_TRUE(GetPrinterDriverW(printer_, nullptr, 1, b.data(), need, &need));
    key += reinterpret_cast<DRIVER_INFO_1W*>(b.data())->pName;
    HKEY hKey = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    std::u16string file = u"cvxext.dem";
    RegSetValueExW(hKey, u"DEMFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                   (DWORD)(file.size() * sizeof(char16_t)));  // as the copy-file event stores it, no terminator
    RegCloseKey(hKey);
    std::string log = cvx::testing::SystemRoot() + "/extension.log";
    fs::remove(log);
    setenv("CVX_EXTENSION_LOG", log.c_str(), 1);
    return log;
  }
  static std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  HANDLE printer_ = nullptr;
  std::vector<std::string> removed_;  // features taken out of the description
};

// The sample without its simplified UI: the full sheet.
class FullSheetTest : public SheetTest {
 protected:
  FullSheetTest() { removed_ = cvxtest::FullSheetRemovedFeatures(); }
};

// The sample: simplified UI and simplified document UI, a colour model, the
// package's own print processor, printing shortcuts in its helper document;
// no job retention, no output accessory, no services DLL. The plug-in's pages
// follow the tree page: the simplified sheet has three places, Printing
// Shortcuts, Features and Color, so Finishing (its place comes after them)
// is not shown.
TEST_F(SheetTest, DocumentSheetShowsThePagesOfTheSampleAndThePluginItems) {
  SetInstallationComplete(0);
  std::string png = cvtest::BuildLibDir() + "/../pictures/cvxui_document_sheet.png";
  SheetView view = ShowDocumentSheet(png);
  ASSERT_GE(view.titles.size(), 3u);
  std::vector<std::u16string> plugin(view.titles.end() - 3, view.titles.end());
  EXPECT_EQ(plugin, (std::vector<std::u16string>{u"Printing Shortcuts", u"Features", u"Color"}));
  auto has = [&](const std::u16string& row) { return std::find(view.rows.begin(), view.rows.end(), row) != view.rows.end(); };
  // the items the pages present are hidden: with the simplified UI the
  // copies too
  EXPECT_FALSE(has(u"Copy Count"));
  // the system items the plug-in's own replace are hidden
  EXPECT_FALSE(has(u"Orientation"));
  EXPECT_FALSE(has(u"Print on Both Sides"));
  EXPECT_TRUE(fs::exists(png));
}

// Arabic and Hebrew user interfaces: every page is made from its
// right-to-left template.
TEST_F(SheetTest, RightToLeftLanguageTakesTheRightToLeftTemplates) {
  SetInstallationComplete(0);
  for (LANGID lang : {0x0401, 0x040D}) {
    cvx::testing::SetUiLanguage(lang);
    SheetView view = ShowDocumentSheet();
    ASSERT_EQ(view.exStyles.size(), view.titles.size());
    for (size_t i = view.titles.size() - 3; i < view.titles.size(); i++)
      EXPECT_TRUE(view.exStyles[i] & WS_EX_LAYOUTRTL) << Utf8(view.titles[i]) << " language " << lang;
  }
  cvx::testing::SetUiLanguage(0x0409);
  SheetView view = ShowDocumentSheet();
  for (size_t i = view.titles.size() - 3; i < view.titles.size(); i++)
    EXPECT_FALSE(view.exStyles[i] & WS_EX_LAYOUTRTL) << Utf8(view.titles[i]);
}

// The values the set-up writes only while "InstallationComplete" reads 1,
// with their types and bytes (the sample: MARLOWSupported, the regional pen
// query "Digits_2", the API override "1.0", the PDL "PDL_CVGL2", index 5).
TEST_F(SheetTest, InstallTimePassWritesItsValuesAndALaterOpeningDoesNot) {
  const std::u16string dir = DriverDir();
  const std::vector<std::pair<std::u16string, std::pair<DWORD, std::vector<BYTE>>>> expected = {
      {u"ConvertTicketModule", {REG_SZ, Text(dir + u"\\cvxconv32.DLL")}},
      {u"ConvertTicketModule32", {REG_SZ, Text(dir + u"\\cvxconv32.DLL")}},
      {u"PCFModule32", {REG_SZ, Text(dir + u"\\cvxcfg32.DLL")}},
      {u"CVConvertAPIVersionOverride", {REG_SZ, Text(u"1.0")}},
      {u"CVRegionalPenErrorRecovery", {REG_DWORD, Dword(1)}},
      {u"CVSupportRegionalPenQuery", {REG_DWORD, Dword(1)}},
      {u"CVDynCtrDigits", {REG_DWORD, Dword(2)}},
      {u"CVPrintingLanguage", {REG_DWORD, Dword(5)}},
  };
  // the pass through the printer event, as the spooler raises it
  HMODULE core = LoadLibraryW((dir + u"\\unidrvui.dll").c_str());
  ASSERT_NE(core, nullptr);
  auto event = reinterpret_cast<BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM)>(GetProcAddress(core, "DrvPrinterEvent"));
  ASSERT_NE(event, nullptr);
  int sheets = 0;
  cvx::testing::SetModalScript([&](HWND sheet) {
    sheets++;
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  std::u16string name = u"CVX Office";
  EXPECT_TRUE(event(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  cvx::testing::ClearModalScripts();
  FreeLibrary(core);
  EXPECT_EQ(sheets, 2) << "the printer and the document sheets are opened once each";
  for (const auto& [value, data] : expected) EXPECT_EQ(Data(value), data) << Utf8(value);
  EXPECT_EQ(Data(u"InstallationComplete"), std::make_pair((DWORD)REG_DWORD, Dword(0)));
  EXPECT_EQ(Data(u"DefaultPaper").first, (DWORD)REG_DWORD);

  // after installation the values are not written again
  for (const auto& [value, data] : expected) {
    std::u16string v = value;
    DeletePrinterDataW(printer_, v.data());
  }
  ShowDocumentSheet();
  for (const auto& [value, data] : expected) EXPECT_EQ(Data(value).first, 0u) << Utf8(value) << " was written again";
  // "CVMinimumResolution" is refreshed at every opening
  EXPECT_EQ(Data(u"CVMinimumResolution"), std::make_pair((DWORD)REG_SZ, Text(u"300dpi")));
}

// The extension-module file lists two modules for DocPropSheetInit: both
// are called in document order and stay loaded until DocPropSheetDestroy.
TEST_F(SheetTest, ExtensionModulesOfTheSheetEventsStayLoadedWhileTheSheetIsOpen) {
  SetInstallationComplete(0);
  const std::u16string dir = DriverDir();
  std::string log = InstallExtensionModules({"ext_a.so", "ext_b.so"},
                                            "  <event><name>DocPropSheetInit</name><module><file>ext_a.dll</file></module></event>\n"
                                            "  <event><name>DocPropSheetInit</name><module><file>ext_b.dll</file></module></event>\n"
                                            "  <event><name>DocPropSheetDestroy</name></event>\n");

  bool loadedWhileOpen = false;
  cvx::testing::PushModalScript([&](HWND sheet) {
    loadedWhileOpen = GetModuleHandleW((dir + u"\\ext_a.dll").c_str()) != nullptr &&
                      GetModuleHandleW((dir + u"\\ext_b.dll").c_str()) != nullptr;
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  std::u16string name = u"CVX Office";
  LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
  std::vector<BYTE> out((size_t)std::max<LONG>(size, 1));
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  unsetenv("CVX_EXTENSION_LOG");
  EXPECT_TRUE(loadedWhileOpen);
  EXPECT_EQ(GetModuleHandleW((dir + u"\\ext_a.dll").c_str()), nullptr);
  EXPECT_EQ(GetModuleHandleW((dir + u"\\ext_b.dll").c_str()), nullptr);
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"DocPropSheetInit ext_a.so", "DocPropSheetInit ext_b.so"}));
}

// Printer properties: the plug-in adds its About page, and, once the printer
// is installed, the items of the rolls it is set up with ("InstalledRolls":
// two rolls, their name, type, width and custom width); a printer set up
// without rolls has none of them (they stood there for two rolls).
TEST_F(SheetTest, DeviceSheetHasTheAboutPageAndTheItemsOfTheInstalledRolls) {
  SetInstallationComplete(0);
  for (const char* installed : {"2Rolls", "None"}) {
    SCOPED_TRACE(installed);
    ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"InstalledRolls", installed}}), DWORD(ERROR_SUCCESS));
    std::vector<std::u16string> titles, rows;
    cvx::testing::PushModalScript([&](HWND sheet) {
      auto pages = cvx::testing::SheetPages(sheet);
      for (int i = 0; i < (int)pages.size(); i++) {
        titles.push_back(pages[i].title);
        if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        for (const auto& row : cvx::testing::OptItemRows(page)) rows.push_back(row.name);
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    PrinterProperties(nullptr, printer_);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), u"About");
    const bool rolls = std::string(installed) != "None";
    for (const char16_t* row : {u"Roll 1", u"Roll 2", u"Custom Width"})
      EXPECT_EQ(std::find(rows.begin(), rows.end(), std::u16string(row)) != rows.end(), rolls) << Utf8(row);
  }
}

}  // namespace

// Without the simplified UI every vendor page the sample offers is shown,
// in the sheet's order, after the core's page of items.
TEST_F(FullSheetTest, TheFullSheetShowsTheVendorPages) {
  SetInstallationComplete(0);
  SheetView view = ShowDocumentSheet();
  EXPECT_EQ(view.titles, (std::vector<std::u16string>{u"Advanced", u"Printing Shortcuts", u"Paper/Quality", u"Effects",
                                                      u"Finishing", u"Color"}));
}

// A page the sheet refuses to add has no handle, so it cannot be the start
// page: the first opening's start page, Printing Shortcuts, is asked for by
// its handle while it is added, and the Advanced page is asked for in its
// place when it is refused (never a start page of handle 0). An extension
// module opening with the sheet stands between the plug-in and the sheet.
TEST_F(FullSheetTest, ARefusedPageIsNeverTheStartPage) {
  for (const char* refused : {"", "Printing Shortcuts"}) {
    SCOPED_TRACE(refused);
    SetInstallationComplete(0);
    // each opening is a first one: the printer's defaults keep theirs
    std::string log = InstallExtensionModules({"ext_a.so"},
                                              "  <event><name>DocPropSheetInit</name><module><file>ext_a.dll</file>"
                                              "</module></event>\n");
    setenv("CVX_EXTENSION_REFUSE_PAGE", refused, 1);
    SheetView view = ShowDocumentSheet();
    unsetenv("CVX_EXTENSION_REFUSE_PAGE");
    unsetenv("CVX_EXTENSION_LOG");
    const bool fRefused = *refused != 0;
    EXPECT_EQ(std::find(view.titles.begin(), view.titles.end(), u"Printing Shortcuts") != view.titles.end(), !fRefused);
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"DocPropSheetInit ext_a.so", fRefused
                                                                                      ? "SetStartPage 0 10000 ext_a.so"
                                                                                      : "SetStartPage page 0 ext_a.so"}));
  }
}

// A custom size handed to the sheet (the user's size, 200 by 300 mm) keeps
// its width and length while the user goes through every page and when OK
// keeps the settings: in the public DEVMODE and in the driver's part, whose
// paper length and width (tenths of a millimetre) follow the paper number.
TEST_F(FullSheetTest, ACustomSizeKeepsItsWidthAndLengthThroughThePagesAndOK) {
  SetInstallationComplete(0);
  std::u16string name = u"CVX Office";
  LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
  ASSERT_GT(size, 0);
  std::vector<BYTE> in((size_t)size), out((size_t)size);
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(in.data()), nullptr,
                                DM_OUT_BUFFER),
            IDOK);
  auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
  pub->dmPaperSize = DMPAPER_USER;
  pub->dmPaperWidth = 2000;
  pub->dmPaperLength = 3000;
  pub->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  pub->dmFields &= ~DM_FORMNAME;
  std::vector<std::u16string> visited;
  cvx::testing::PushModalScript([&](HWND sheet) {
    auto pages = cvx::testing::SheetPages(sheet);
    // each page in turn, and back to the first: every change of page
    for (int i = 0; i < (int)pages.size(); i++)
      if (cvx::testing::SelectSheetPage(sheet, i)) visited.push_back(pages[i].title);
    cvx::testing::SelectSheetPage(sheet, 0);
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  EXPECT_GE(visited.size(), 5u);
  const auto* result = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(result->dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(result->dmPaperWidth, 2000);
  EXPECT_EQ(result->dmPaperLength, 3000);
  size_t offset = 0, cb = 0;
  ASSERT_TRUE(cvx::unidrv::FindPluginDevmodePart(out.data(), out.size(), &offset, &cb));
  PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(out.data() + offset);
  ASSERT_NE(pdm, nullptr);
  const BYTE* image = reinterpret_cast<const BYTE*>(pdm);
  EXPECT_EQ(cvtest::Sh(image, 108), DMPAPER_USER);
  EXPECT_EQ(cvtest::Sh(image, 110), 3000);
  EXPECT_EQ(cvtest::Sh(image, 112), 2000);
  LocalFree(pdm);
}
