// The administrator's configuration: its vocabulary, its import from the
// configuration library at installation and upgrade with the status it
// leaves, its application to the printer's defaults with the locks, the
// export after a change, and a process's own configuration reported to its
// ticket manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/device/preconfig.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

namespace fs = std::filesystem;

std::string Ascii(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? (char)c : '?');
  return s;
}

// ---- the vocabulary

PRIVATEDEVMODE Record() {
  PRIVATEDEVMODE dm{};
  dm.dwColorMode = 2;
  dm.dwPagesPerSheet = 1;
  dm.sScaling = 100;
  dm.flScalingFactor = 1.0f;
  return dm;
}

TEST(PreConfigItems, WatermarkNameTakesEffectOnlyWhileTheWatermarkIsOn) {
  const struct {
    const char16_t* firstPage;
    int result;
    const char16_t* name;
  } cases[] = {{u"NoPages", -1, u""}, {u"AllPages", 0, u"SAMPLE"}, {u"FirstPageOnly", 0, u"SAMPLE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Ascii(c.firstPage));
    PRIVATEDEVMODE dm = Record();
    dm.dwWatermarkOn = 1;
    EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"WMFirstPageOnly", c.firstPage), 0);
    EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"Watermarks", u"SAMPLE"), c.result);
    EXPECT_EQ(std::u16string(dm.szWatermarkName), c.name);
    EXPECT_EQ(std::u16string(dm.szWatermarkText), c.name);
  }
}

TEST(PreConfigItems, DevModeItemsLandInTheirFields) {
  PRIVATEDEVMODE dm = Record();
  dm.dwColorMode = 1;
  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"WMColor", u"Red"), 0);
  EXPECT_EQ(dm.dwWatermarkColorChoice, 0u) << "a monochrome record keeps gray";
  dm.dwColorMode = 2;
  cvxpcf::IWriteDevModeItem(&dm, u"wmcolor", u"magenta");
  EXPECT_EQ(dm.dwWatermarkColorChoice, 6u) << "names and values compare without case";

  cvxpcf::IWriteDevModeItem(&dm, u"Orientation", u"RotatedLandscape");
  EXPECT_EQ(dm.sOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm.dwRotated180, 1u);

  cvxpcf::IWriteDevModeItem(&dm, u"WMFontEscapement", u"Vertical");
  EXPECT_EQ(dm.dwWatermarkDirection, 2u);
  EXPECT_EQ(dm.dwWatermarkAngle, 90u);

  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"Collate", u"maybe"), -1);
  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"NotAnItem", u"1"), -1);
  // Duplex turns two-sided printing on (the long edge unless an edge was
  // chosen) or off; any other value is not understood.
  dm.sDuplex = DMDUP_SIMPLEX;
  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"Duplex", u"TRUE"), 0);
  EXPECT_EQ(dm.sDuplex, DMDUP_VERTICAL);
  dm.sDuplex = DMDUP_HORIZONTAL;
  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"Duplex", u"true"), 0);
  EXPECT_EQ(dm.sDuplex, DMDUP_HORIZONTAL);
  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"Duplex", u"FALSE"), 0);
  EXPECT_EQ(dm.sDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"Duplex", u"sometimes"), -1);

  // Out-of-range numbers are clamped to the field, not wrapped.
  cvxpcf::IWriteDevModeItem(&dm, u"ScaleChoice", u"99999999999");
  EXPECT_EQ(dm.sScaling, 32767);

  PRIVATEDEVMODE booklet = Record();
  booklet.dwBackCover = 1;
  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&booklet, u"BookletPrintingChoice", u"ON"), 0);
  EXPECT_EQ(booklet.sBooklet, 1);
  EXPECT_EQ(booklet.dwPagesPerSheet, 2u);
  EXPECT_EQ(booklet.sDuplex, DMDUP_HORIZONTAL);
  EXPECT_EQ(booklet.dwBackCover, 0u);
  EXPECT_EQ(booklet.dwFitToOtherSize, 1u);
  EXPECT_EQ(booklet.dwScalePage, 1u);
}

TEST(PreConfigItems, ValueTablesBothWays) {
  std::u16string v;
  EXPECT_TRUE(cvxpcf::BExportPrintingValue(u"InputBin", u"Tray4", &v));
  EXPECT_EQ(v, u"Tray4_500") << "the first row of a shared keyword wins";
  EXPECT_TRUE(cvxpcf::BExportPrintingValue(u"PaperSize", u"B4", &v));
  EXPECT_EQ(v, u"B4_JIS");
  EXPECT_FALSE(cvxpcf::BExportPrintingValue(u"MediaType", u"CV_PREM_INKJET_PAPER", &v)) << "no way back";
  EXPECT_TRUE(cvxpcf::BMapPrintingValue(u"OutputBin", u"Mailbox2", &v));
  EXPECT_EQ(v, u"OutputBin2");
  EXPECT_FALSE(cvxpcf::BMapPrintingValue(u"PaperSize", u"A4", &v));

  std::u16string option = u"DeviceVal";
  cvxpcf::BMapPhysicalValue(u"JobRetention", u"Enabled", &option);
  EXPECT_EQ(option, u"Installed");
  option = u"DeviceVal";
  cvxpcf::BMapPhysicalValue(u"Memory", u"64", &option);
  EXPECT_EQ(option, u"DeviceVal") << "no table: the caller takes the value";
  EXPECT_FALSE(cvxpcf::BExportPhysicalValue(u"AccessoryOutputBins", u"500Stapler", &v));

  // Every row that installs "500Stapler", in row order, then none.
  int row = 0;
  std::vector<std::u16string> keys;
  while (cvxpcf::BFindAccessoryValue(u"500Stapler", &row, &v)) keys.push_back(v);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"ACC-04", u"ACC-05", u"ACC-16", u"ACC-21"}));
}

TEST(PreConfigItems, DuplexFlip) {
  const struct {
    DWORD nup;
    int orientation, duplex, flip;
  } cases[] = {
      {1, DMORIENT_PORTRAIT, DMDUP_VERTICAL, 0},  {1, DMORIENT_LANDSCAPE, DMDUP_VERTICAL, 1},
      {2, DMORIENT_PORTRAIT, DMDUP_VERTICAL, 1},  {4, DMORIENT_LANDSCAPE, DMDUP_VERTICAL, 0},
      {1, DMORIENT_PORTRAIT, DMDUP_HORIZONTAL, 1}, {2, DMORIENT_LANDSCAPE, DMDUP_HORIZONTAL, 1},
      {3, DMORIENT_LANDSCAPE, DMDUP_HORIZONTAL, 0}, {1, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cvxpcf::IComputeDuplexFlip(c.nup, c.orientation, c.duplex), c.flip)
        << c.nup << " " << c.orientation << " " << c.duplex;
}

TEST(PreConfigItems, ConfigurationNameFromThePrinterName) {
  const struct {
    const char16_t* printer;
    const char16_t* name;
  } cases[] = {{u"\\\\server\\Office", u"Office"},
               {u"\\\\server\\Office,extra", u"Office"},
               {u"CVX Raster", u"CVX Raster"}};
  for (const auto& c : cases) {
    std::u16string name;
    EXPECT_TRUE(cvxpcf::BBuildConfigFileList(c.printer, &name));
    EXPECT_EQ(name, c.name) << Ascii(c.printer);
  }
  std::u16string name;
  EXPECT_FALSE(cvxpcf::BBuildConfigFileList(u"", &name));
}

// ---- the installed printer

constexpr char kConfiguration[] =
    "# the administrator's choices\n"
    "[Printing]\n"
    "PaperSize = A4\n"
    "Duplex = TRUE ; Lock\n"
    "Finishing\n"
    "  Stapling = 1parallel ; Lock\n"
    "    Punching = Left\n"
    "[Physical]\n"
    "Memory = 64\n";

class PreConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "preconfig" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxcfg32", "cvxticket"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    DWORD need = 0;
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, b.data(), need, &need));
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(b.data());
    std::u16string path = info->pDriverPath;
    dir_ = path.substr(0, path.find_last_of(u'\\'));
    for (LPCWSTR p = info->pDependentFiles; p && *p; p += lstrlenW(p) + 1) dependent_.push_back(p);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  std::string Native(const std::u16string& file) { return cvx::base::NativePath(dir_ + u"\\" + file); }
  void WriteFile(const std::u16string& file, const std::string& text) {
    std::ofstream(Native(file), std::ios::binary) << text;
  }
  std::string ReadFile(const std::u16string& file) {
    std::ifstream in(Native(file), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The driver added again with these files besides its own (and without
  // the library when `library` is false): the printer is upgraded to it.
  void Reinstall(const std::vector<std::u16string>& extra, bool library = true) {
    DWORD need = 0;
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, b.data(), need, &need));
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(b.data());
    std::u16string list;
    for (const auto& f : dependent_) {
      if (!library && f.find(u"cvxcfg32") != std::u16string::npos) continue;
      list += f + u'\0';
    }
    for (const auto& f : extra) list += dir_ + u"\\" + f + u'\0';
    list += u'\0';
    info->pDependentFiles = list.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, b.data()));
  }

  std::u16string Text(const std::u16string& value, const std::u16string& key = u"") {
    std::u16string text;
    return cvxpcf::ReadPrinterText(printer_, key.empty() ? nullptr : key.c_str(), value.c_str(), &text) ? text
                                                                                                        : u"<missing>";
  }
  long Dword(const std::u16string& value) {
    DWORD dw = 0;
    return BReadPrinterDataDword(printer_, value.c_str(), &dw) ? (long)dw : -1;
  }
  void ForgetImport() {
    for (LPCWSTR v : {u"PCFStatus", u"PCFExist", u"Stale"}) DeletePrinterDataW(printer_, const_cast<LPWSTR>(v));
    for (LPCWSTR k : {cvxpcf::kPhysicalKey, cvxpcf::kDevModeItemsKey, cvxpcf::kOptItemsKey, cvxpcf::kLockPhysicalKey,
                      cvxpcf::kLockPrintingKey})
      DeletePrinterKeyW(printer_, k);
  }
  // The printing preferences opened, `item` set to `option` on the page of
  // items (when given), OK pressed; the DEVMODE they give back.
  std::vector<BYTE> Preferences(const std::u16string& item = u"", const std::u16string& option = u"",
                                const std::string& png = "") {
    cvx::testing::PushModalScript([&](HWND sheet) {
      auto pages = cvx::testing::SheetPages(sheet);
      for (int i = 0; i < (int)pages.size() && !item.empty(); i++) {
        if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        if (page != nullptr && !cvx::testing::OptItemRows(page).empty()) {
          rows_ = cvx::testing::OptItemRows(page);
          if (!option.empty()) {
            EXPECT_TRUE(cvx::testing::ChooseOptItem(page, item, option)) << Ascii(item);
          }
          if (!png.empty()) {
            // the item picked in the tree, as a person looking at it would
            for (const auto& row : rows_)
              if (row.name == item) cvx::testing::ChooseOptItem(page, item, row.value);
            EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
          }
          break;
        }
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    // The sheet starts from the printer's defaults, as an application's does.
    DWORD need = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &need);
    std::vector<BYTE> defaults(need ? need : 1);
    DEVMODEW* in = nullptr;
    if (need && GetPrinterW(printer_, 8, defaults.data(), need, &need))
      in = reinterpret_cast<PRINTER_INFO_8W*>(defaults.data())->pDevMode;
    LONG size = DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0);
    std::vector<BYTE> out(size > 0 ? (size_t)size : 1);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<DEVMODEW*>(out.data()), in,
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (in != nullptr ? DM_IN_BUFFER : 0)),
              IDOK);
    cvx::testing::ClearModalScripts();
    return out;
  }
  void SetDword(LPCWSTR value, DWORD dw) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(value), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw),
              (DWORD)ERROR_SUCCESS);
  }
  // The private part of the printer's default DEVMODE.
  PRIVATEDEVMODE DefaultPrivate() {
    DWORD need = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &need);
    std::vector<BYTE> b(need ? need : 1);
    PRIVATEDEVMODE out{};
    if (need == 0 || !GetPrinterW(printer_, 8, b.data(), need, &need)) return out;
    const DEVMODEW* pdm = reinterpret_cast<PRINTER_INFO_8W*>(b.data())->pDevMode;
    size_t offset = 0, size = 0;
    const size_t total = (size_t)pdm->dmSize + pdm->dmDriverExtra;
    if (!cvx::unidrv::FindPluginDevmodePart(reinterpret_cast<const BYTE*>(pdm), total, &offset, &size)) return out;
    PRIVATEDEVMODE* pPrivate = cvxui::UnpackPrivate(reinterpret_cast<const BYTE*>(pdm) + offset);
    if (pPrivate != nullptr) {
      out = *pPrivate;
      LocalFree(pPrivate);
    }
    return out;
  }
  SHORT DefaultPaper() {
    DWORD need = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &need);
    std::vector<BYTE> b(need ? need : 1);
    if (need == 0 || !GetPrinterW(printer_, 8, b.data(), need, &need)) return 0;
    const DEVMODEW* pdm = reinterpret_cast<PRINTER_INFO_8W*>(b.data())->pDevMode;
    return pdm != nullptr ? pdm->dmPaperSize : 0;
  }

  std::vector<cvx::testing::OptItemRow> rows_;  // the page of items the sheet showed
  std::u16string name_ = u"CVX Office";
  std::u16string dir_;
  std::vector<std::u16string> dependent_;
  HANDLE printer_ = nullptr;
};

// An upgrade to a driver that ships a configuration imports it, and the
// defaults captured with it carry its paper; items nested in lists are
// stored under their own names, locks only for the section's own items.
TEST_F(PreConfigTest, UpgradeImportsTheConfigurationAndTheDefaultsCarryIt) {
  EXPECT_EQ(Dword(u"PCFStatus"), 0) << "installed without a configuration";
  EXPECT_EQ(DefaultPaper(), DMPAPER_LETTER);
  WriteFile(u"admin.cfg", kConfiguration);
  Reinstall({u"admin.cfg"});

  EXPECT_EQ(Text(u"PCFExist"), u"True");
  EXPECT_EQ(Text(u"Stale"), u"True");
  EXPECT_EQ(Text(u"PaperSize", cvxpcf::kOptItemsKey), u"A4");
  EXPECT_EQ(Text(u"Duplex", cvxpcf::kDevModeItemsKey), u"TRUE");
  EXPECT_EQ(Text(u"Stapling", cvxpcf::kOptItemsKey), u"1parallel");
  EXPECT_EQ(Text(u"Punching", cvxpcf::kOptItemsKey), u"Left");
  EXPECT_EQ(Text(u"Memory", cvxpcf::kPhysicalKey), u"64");
  EXPECT_EQ(Text(u"Duplex", cvxpcf::kLockPrintingKey), u"Lock");
  EXPECT_EQ(Text(u"Stapling", cvxpcf::kLockPrintingKey), u"<missing>") << "a nested item's lock";
  EXPECT_EQ(DefaultPaper(), DMPAPER_A4);
  EXPECT_EQ(Dword(u"PCFStatus"), 3) << "settled by the application at the capture";

  // Another configuration in its place: what it no longer holds is gone,
  // locks included; its paper, already in effect, still counts as applied
  // (it was taken out of the store, which left the status "not applied").
  WriteFile(u"admin.cfg", "[Printing]\nPaperSize = A4\n[Physical]\n");
  Reinstall({u"admin.cfg"});
  EXPECT_EQ(Text(u"Duplex", cvxpcf::kDevModeItemsKey), u"<missing>");
  EXPECT_EQ(Text(u"Duplex", cvxpcf::kLockPrintingKey), u"<missing>");
  EXPECT_EQ(Text(u"Stapling", cvxpcf::kOptItemsKey), u"<missing>");
  EXPECT_EQ(Text(u"Memory", cvxpcf::kPhysicalKey), u"<missing>");
  EXPECT_EQ(DefaultPaper(), DMPAPER_A4);
  EXPECT_EQ(Dword(u"PCFStatus"), 3);
}

// The status each way the import can end.
TEST_F(PreConfigTest, StatusOfEveryEnding) {
  CCVOemUI plugin;
  const std::string kEmpty = "[Printing]\n[Physical]\n";
  const std::string library = ReadFile(u"cvxcfg32.so");
  const std::string strings = ReadFile(u"cvxstrings.so");
  const std::string garbage = "not a module";
  const struct {
    const char* what;
    bool library;
    const char* cfg;       // null: none listed
    const std::string* module;  // a file put in place of the library; null: the real one
    long status;
    BOOL result;
    const char16_t* stale;
    const char16_t* exist;
  } cases[] = {
      {"no library", false, kConfiguration, nullptr, 0, FALSE, u"<missing>", u"<missing>"},
      {"no configuration file", true, nullptr, nullptr, 0, FALSE, u"<missing>", u"<missing>"},
      {"a library that does not load", true, kConfiguration, &garbage, 1, FALSE, u"<missing>", u"<missing>"},
      {"a library without the calls", true, kConfiguration, &strings, -1, FALSE, u"<missing>", u"<missing>"},
      {"a damaged configuration", true, "[Printing\nPaperSize = A4\n", nullptr, 2, TRUE, u"<missing>", u"<missing>"},
      {"an item before any section", true, "PaperSize = A4\n", nullptr, 2, TRUE, u"<missing>", u"<missing>"},
      {"both sections empty", true, kEmpty.c_str(), nullptr, 1, TRUE, u"True", u"True"},
      {"a configuration", true, kConfiguration, nullptr, -1, TRUE, u"True", u"True"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(u"cvxcfg32.so", c.module != nullptr ? *c.module : library);
    if (c.cfg != nullptr) WriteFile(u"admin.cfg", c.cfg);
    Reinstall(c.cfg != nullptr ? std::vector<std::u16string>{u"admin.cfg"} : std::vector<std::u16string>{}, c.library);
    ForgetImport();
    EXPECT_EQ(plugin.BImportPreConfiguration(name_.c_str(), 0, FALSE), c.result);
    EXPECT_EQ(Dword(u"PCFStatus"), c.status);
    EXPECT_EQ(Text(u"Stale"), c.stale);
    EXPECT_EQ(Text(u"PCFExist"), c.exist);
  }
  WriteFile(u"cvxcfg32.so", library);
}

// A library that lacks one of its calls is not used at all.
TEST_F(PreConfigTest, ALibraryMissingACallIsNotUsed) {
  CVPCFENTRYPOINTS table{};
  HMODULE h = LoadLibraryW((dir_ + u"\\cvxcfg32.dll").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(cvxpcf::BResolvePreConfigEntryPoints(&table, h));
  EXPECT_NE(table.pfnEndConfig, nullptr);
  FreeLibrary(h);
  h = LoadLibraryW((dir_ + u"\\cvxstrings.dll").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(cvxpcf::BResolvePreConfigEntryPoints(&table, h));
  EXPECT_EQ(table.pfnStartConfig, nullptr) << "the table is cleared";
  FreeLibrary(h);
}

// The printer's installable options from the physical section, applied by
// the printer properties the upgrade opens: a table value becomes its
// option keyword, and a memory size in megabytes picks the largest option
// (16MB up to 256MB on the sample) that does not exceed it, the smallest
// below the range and the largest above it.
TEST_F(PreConfigTest, PhysicalItemsSetTheInstallableOptions) {
  const struct {
    const char* memory;
    const char* expected;
  } cases[] = {{"40", "Memory=32MB"}, {"8", "Memory=16MB"}, {"64", "Memory=64MB"}, {"512", "Memory=256MB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memory);
    WriteFile(u"admin.cfg", std::string("[Printing]\n[Physical]\nMemory = ") + c.memory +
                                "\nJobRetention = Enabled\n");
    Reinstall({u"admin.cfg"});
    DWORD type = 0, need = 0;
    GetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrinterProperties"), &type, nullptr, 0, &need);
    std::vector<BYTE> b(need + 2, 0);
    ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrinterProperties"), &type, b.data(), need, &need),
              (DWORD)ERROR_SUCCESS);
    std::vector<std::string> settings;
    for (const char16_t* p = reinterpret_cast<const char16_t*>(b.data()); *p; p += std::char_traits<char16_t>::length(p) + 1)
      settings.push_back(Ascii(p));
    EXPECT_NE(std::find(settings.begin(), settings.end(), c.expected), settings.end());
    EXPECT_NE(std::find(settings.begin(), settings.end(), "JobRetention=INSTALLED"), settings.end());
    EXPECT_EQ(Dword(u"PrnPropChng"), 1);
  }
}

// A change accepted on the sheet goes back into the configuration file,
// only where every process may export; the rest of the file stays as the
// administrator wrote it.
TEST_F(PreConfigTest, AnAcceptedChangeIsWrittenBackToTheConfiguration) {
  const std::string configuration =
      "# kept as written\n"
      "[Printing]\n"
      "CVQuietPrinting = FALSE ; Lock = False\n"
      "PaperSize = A4\n"
      "[Physical]\n";
  WriteFile(u"admin.cfg", configuration);
  Reinstall({u"admin.cfg"});
  ASSERT_EQ(Text(u"Stale"), u"True");

  // An application's print dialog: nothing is exported.
  Preferences(u"Quiet Printing", u"On");
  EXPECT_EQ(ReadFile(u"admin.cfg"), configuration);
  EXPECT_EQ(Text(u"Stale"), u"True");

  SetDword(u"AlwaysExport", 1);
  Preferences(u"Quiet Printing", u"On");
  EXPECT_EQ(ReadFile(u"admin.cfg"),
            "# kept as written\n"
            "[Printing]\n"
            "CVQuietPrinting = TRUE ; Lock = False\n"
            "PaperSize = A4\n"
            "[Physical]\n");
  EXPECT_EQ(Text(u"Stale"), u"False");
}

// After a change on the sheet the print quality goes back as the helper
// document's export macro names the quality group in effect: a configured
// quality the import macro does not know gave the normal group.
TEST_F(PreConfigTest, TheQualityGroupInEffectIsExportedAsThePrintQuality) {
  WriteFile(u"admin.cfg", "[Printing]\nPrintQuality = Finest\nCVQuietPrinting = FALSE\n[Physical]\n");
  Reinstall({u"admin.cfg"});
  SetDword(u"AlwaysExport", 1);
  Preferences(u"Quiet Printing", u"On");
  EXPECT_EQ(ReadFile(u"admin.cfg"), "[Printing]\nPrintQuality = Normal\nCVQuietPrinting = TRUE\n[Physical]\n");
}

// A locked setting is greyed on the sheet and points its help at the
// locked-setting topic; an unlocked one stays as it was. The page is drawn
// into build/pictures/preconfig_locked_item.png.
TEST_F(PreConfigTest, LockedSettingsAreGreyed) {
  WriteFile(u"admin.cfg",
            "[Printing]\nCVQuietPrinting = TRUE ; Lock\nCVConsumerCustomPaper = Custom\nTextAsBlack = TRUE ; Lock\n");
  Reinstall({u"admin.cfg"});
  const std::string png = cvtest::BuildLibDir() + "/../pictures/preconfig_locked_item.png";
  fs::create_directories(fs::path(png).parent_path());
  std::vector<BYTE> dm = Preferences(u"Quiet Printing", u"", png);
  EXPECT_TRUE(fs::exists(png));
  std::map<std::u16string, bool> disabled;
  for (const auto& row : rows_) disabled[row.name] = row.disabled;
  ASSERT_TRUE(disabled.count(u"Quiet Printing"));
  EXPECT_TRUE(disabled[u"Quiet Printing"]);
  EXPECT_FALSE(disabled[u"Custom Paper"]);
  // the configuration locks the hidden item of printing all text black,
  // which the item shown stands for
  ASSERT_TRUE(disabled.count(u"Print All Text as Black"));
  EXPECT_TRUE(disabled[u"Print All Text as Black"]);
  for (const auto& row : rows_)
    if (row.name == u"Quiet Printing" || row.name == u"Print All Text as Black") {
      EXPECT_EQ(row.value, u"On");
    }
}

// The watermark pool entry as the watermark store reads it: name, the name
// again as the text, font (each UTF-16 with its terminator and one more zero
// byte), angle and size (16 bits in 4-byte slots), direction, shade and
// style (a byte each), light gray, the colour choice (a slot), light gray;
// zeros up to 1568 bytes.
std::vector<BYTE> PoolEntry(const PRIVATEDEVMODE& dm) {
  std::vector<BYTE> b;
  auto text = [&](const char16_t* s) {
    for (; *s; s++) b.insert(b.end(), {BYTE(*s), BYTE(*s >> 8)});
    b.insert(b.end(), {0, 0, 0});
  };
  auto slot = [&](DWORD v) { b.insert(b.end(), {BYTE(v), BYTE(v >> 8), 0, 0}); };
  auto gray = [&] { b.insert(b.end(), {0xC0, 0xC0, 0xC0, 0x00}); };
  text(dm.szWatermarkName);
  text(dm.szWatermarkName);
  text(dm.szWatermarkFont);
  slot(dm.dwWatermarkAngle);
  slot(dm.dwWatermarkSize);
  b.insert(b.end(), {BYTE(dm.dwWatermarkDirection), BYTE(dm.dwWatermarkShade), BYTE(dm.dwWatermarkStyle)});
  gray();
  slot(dm.dwWatermarkColorChoice);
  gray();
  b.resize(1568, 0);
  return b;
}

// A configured watermark of any text, with a TrueType font, becomes the
// printer's default watermark and an entry of its watermark pool (the stock
// names localized, case ignored).
TEST_F(PreConfigTest, ConfiguredWatermarkBecomesTheDefaultAndAPoolEntry) {
  std::u16string face;
  HDC hdc = GetDC(nullptr);
  EnumFontsW(
      hdc, nullptr,
      [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM l) -> int {
        auto* f = reinterpret_cast<std::u16string*>(l);
        if (type == TRUETYPE_FONTTYPE && f->empty()) *f = lf->lfFaceName;
        return 1;
      },
      reinterpret_cast<LPARAM>(&face));
  ReleaseDC(nullptr, hdc);
  ASSERT_FALSE(face.empty());
  const struct {
    const char* watermark;
    std::u16string font;
    const char16_t* name;
    const char16_t* pool;
    std::u16string expectedFont;
  } cases[] = {
      {"Company Secret", face, u"Company Secret", u"WatermarkPool:4", face},
      {"confidential", face, u"Confidential", u"WatermarkPool:1", face},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.watermark);
    std::string font;
    for (char16_t ch : c.font) font.push_back((char)ch);
    WriteFile(u"admin.cfg", std::string("[Printing]\nWMFirstPageOnly = AllPages\nWatermarks = ") + c.watermark +
                                "\nWMFont = " + font + "\n[Physical]\n");
    ForgetImport();
    DeletePrinterKeyW(printer_, u"CVPresetRoot\\WatermarkPoolData");
    Reinstall({u"admin.cfg"});
    const PRIVATEDEVMODE dm = DefaultPrivate();
    EXPECT_EQ(std::u16string(dm.szWatermarkName), c.name);
    EXPECT_EQ(std::u16string(dm.szWatermarkText), c.name);
    EXPECT_EQ(std::u16string(dm.szWatermarkFont), c.expectedFont);
    EXPECT_EQ(dm.dwWatermarkOn, 1u);
    std::vector<BYTE> entry(2000);
    DWORD type = 0, need = 0;
    ASSERT_EQ(GetPrinterDataExW(printer_, u"CVPresetRoot\\WatermarkPoolData", c.pool, &type, entry.data(),
                                (DWORD)entry.size(), &need),
              (DWORD)ERROR_SUCCESS);
    entry.resize(need);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(entry, PoolEntry(dm));
  }
}

// A driver that ships an export file and no configuration imports nothing;
// the printer gets a copy of the export file of its own, recorded for it,
// and the sheets write into that copy, never into the shipped file.
TEST_F(PreConfigTest, ExportOnlyModeWritesIntoThePrintersOwnCopy) {
  const std::string shipped = "[Printing]\nCVQuietPrinting = FALSE\n[Physical]\n";
  WriteFile(u"admin.exp", shipped);
  Reinstall({u"admin.exp"});
  ForgetImport();
  CCVOemUI plugin;
  EXPECT_FALSE(plugin.BImportPreConfiguration(name_.c_str(), 0, FALSE));
  EXPECT_EQ(Dword(u"PCFStatus"), 0);
  EXPECT_TRUE(plugin.BExportConfigFile(name_.c_str()));
  EXPECT_EQ(Text(u"PCFExportOnly"), u"True");

  HKEY h = nullptr;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name_;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &h), ERROR_SUCCESS);
  char path[261] = {};
  DWORD type = 0, cb = 260;
  ASSERT_EQ(RegQueryValueExW(h, u"ConfigFile", nullptr, &type, reinterpret_cast<LPBYTE>(path), &cb), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(type, (DWORD)REG_BINARY);
  ASSERT_GT(cb, 4u);
  EXPECT_NE(path[cb - 1], 0) << "the path is kept without a terminator";
  std::string copy(path, cb);
  EXPECT_EQ(copy.substr(copy.size() - 4), ".cfg");
  std::u16string wide(copy.begin(), copy.end());
  auto readCopy = [&] {
    std::ifstream in(cvx::base::NativePath(wide), std::ios::binary);
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
  };
  EXPECT_EQ(readCopy(), shipped);

  SetDword(u"AlwaysExport", 1);
  Preferences(u"Quiet Printing", u"On");
  EXPECT_EQ(readCopy(), "[Printing]\nCVQuietPrinting = TRUE\n[Physical]\n");
  EXPECT_EQ(ReadFile(u"admin.exp"), shipped);
}

// A process that hands the driver its own configuration gets it instead
// of the printer's, and its ticket manager hears of every item: applied (0)
// or not (-1). A ticket type other than exactly "2" applies the items
// without telling anyone.
TEST_F(PreConfigTest, AProcessesOwnConfigurationIsAppliedAndReported) {
  WriteFile(u"admin.cfg", "[Printing]\nPaperSize = A5\n[Physical]\n");
  Reinstall({u"admin.cfg"});
  WCHAR szKey[300] = {};
  ASSERT_TRUE(CCVCommon::BBuildProcessKeyPath(nullptr, szKey, 300));
  const std::u16string key = szKey;
  auto set = [&](const std::u16string& sub, LPCWSTR name, const std::u16string& value) {
    HKEY h = nullptr;
    std::u16string path = sub.empty() ? key : key + u"\\" + sub;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), (DWORD)((value.size() + 1) * 2));
    RegCloseKey(h);
  };
  const struct {
    const char16_t* ticketType;
    const char* log;
  } cases[] = {
      {u"2",
       "item DuplexEdge = LongEdge 0\n"
       "item NotAnItem = 1 -1\n"
       "item PaperSize = A4 0\n"
       "end C:\\Tickets\\job1.xml\n"},
      {u"2 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Ascii(c.ticketType));
    set(u"", u"ProcessingMarlow", u"TRUE");
    set(u"", u"TicketType", c.ticketType);
    set(u"", u"TicketManager", dir_ + u"\\cvxticket.dll");
    set(u"", u"PrinterName", name_);
    set(u"", u"TicketPath", u"C:\\Tickets\\job1.xml");
    set(cvxpcf::kProcessDevModeItemsKey, u"DuplexEdge", u"LongEdge");
    set(cvxpcf::kProcessDevModeItemsKey, u"NotAnItem", u"1");
    set(cvxpcf::kProcessOptItemsKey, u"PaperSize", u"A4");
    fs::remove(Native(u"cvxticket.log"));
    std::vector<BYTE> dm = Preferences();
    const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    EXPECT_EQ(pub->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(pub->dmDuplex, DMDUP_VERTICAL);
    EXPECT_EQ(ReadFile(u"cvxticket.log"), c.log);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace
