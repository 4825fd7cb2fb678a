// The administrator's configuration: its vocabulary, its import from the
// configuration library at installation and upgrade with the status it
// leaves, its application to the printer's defaults with the locks, the
// export after a change, and a process's own configuration reported to its
// ticket manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/preconfig.h"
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
  EXPECT_EQ(cvxpcf::IWriteDevModeItem(&dm, u"Duplex", u"TRUE"), 0);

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
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxcfg32"};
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
  SHORT DefaultPaper() {
    DWORD need = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &need);
    std::vector<BYTE> b(need ? need : 1);
    if (need == 0 || !GetPrinterW(printer_, 8, b.data(), need, &need)) return 0;
    const DEVMODEW* pdm = reinterpret_cast<PRINTER_INFO_8W*>(b.data())->pDevMode;
    return pdm != nullptr ? pdm->dmPaperSize : 0;
  }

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

}  // namespace
