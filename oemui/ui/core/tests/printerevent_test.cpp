// Printer events and the printer upgrade on the installed sample printer,
// raised through the UI core as the spooler raises them: the installation
// defaults captured with nobody at the sheets, the serial number, the
// removal of a connection's settings, the print processor, the copy-file
// description of the bidirectional component and the upgrade's re-capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "platform/base/paths.h"
#include "platform/spooler/driverui.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

namespace fs = std::filesystem;

std::string Ascii(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? (char)c : '?');
  return s;
}

class PrinterEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "printerevent" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxcopyevt"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    driver_ = installed.driverName;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    std::u16string core = DriverDir() + u"\\unidrvui.dll";
    core_ = LoadLibraryW(core.c_str());
    ASSERT_NE(core_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::UseHostClock();
    cvx::testing::SetOsVersion(cvx::testing::OsVersion{});
    if (core_ != nullptr) FreeLibrary(core_);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  BOOL Event(INT iEvent) {
    auto event = reinterpret_cast<BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM)>(GetProcAddress(core_, "DrvPrinterEvent"));
    return event != nullptr && event(name_.data(), iEvent, 0, 0);
  }
  BOOL Upgrade(DWORD level, const std::u16string& driver) {
    auto upgrade = reinterpret_cast<BOOL(WINAPI*)(DWORD, LPBYTE)>(GetProcAddress(core_, "DrvUpgradePrinter"));
    std::u16string dir = DriverDir(), newName = driver;
    DRIVER_UPGRADE_INFO_2 info{};
    info.pPrinterName = name_.data();
    info.pOldDriverDirectory = dir.data();
    info.pName = newName.data();
    return upgrade != nullptr && upgrade(level, reinterpret_cast<LPBYTE>(&info));
  }

  // A printer-data value: its type and bytes; type 0 when missing.
  std::pair<DWORD, std::vector<BYTE>> Data(const std::u16string& value, const std::u16string& key = u"") {
    DWORD type = 0, need = 0;
    if (key.empty()) {
      std::u16string v = value;
      GetPrinterDataW(printer_, v.data(), &type, nullptr, 0, &need);
      std::vector<BYTE> b(need);
      if (GetPrinterDataW(printer_, v.data(), &type, b.data(), need, &need) != ERROR_SUCCESS) return {0, {}};
      return {type, b};
    }
    GetPrinterDataExW(printer_, key.c_str(), value.c_str(), &type, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    if (GetPrinterDataExW(printer_, key.c_str(), value.c_str(), &type, b.data(), need, &need) != ERROR_SUCCESS)
      return {0, {}};
    return {type, b};
  }
  std::u16string Text(const std::u16string& value, const std::u16string& key = u"") {
    auto [type, b] = Data(value, key);
    if (type != REG_SZ) return u"<missing>";
    std::u16string text(reinterpret_cast<const char16_t*>(b.data()), b.size() / 2);
    return text.substr(0, text.find(u'\0'));
  }
  void SetDword(const std::u16string& value, DWORD dw) {
    std::u16string v = value;
    ASSERT_EQ(SetPrinterDataW(printer_, v.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw),
              (DWORD)ERROR_SUCCESS);
  }
  void SetRaw(const std::u16string& value, DWORD type, const void* pb, DWORD cb) {
    std::u16string v = value;
    ASSERT_EQ(SetPrinterDataW(printer_, v.data(), type, (LPBYTE)pb, cb), (DWORD)ERROR_SUCCESS);
  }
  void Delete(const std::u16string& value) {
    std::u16string v = value;
    DeletePrinterDataW(printer_, v.data());
  }
  static std::vector<BYTE> Dword(DWORD dw) { return {BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24)}; }

  std::u16string DriverDir() {
    DWORD need = 0;
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    GetPrinterDriverW(printer_, nullptr, 2, b.data(), need, &need);
    std::u16string path = reinterpret_cast<DRIVER_INFO_2W*>(b.data())->pDriverPath;
    return path.substr(0, path.find_last_of(u'\\'));
  }
  // The paper of the printer's global default DEVMODE; 0 when it has none.
  SHORT GlobalDefaultPaper() {
    DWORD need = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &need);
    std::vector<BYTE> b(need ? need : 1);
    if (need == 0 || !GetPrinterW(printer_, 8, b.data(), need, &need)) return 0;
    const DEVMODEW* pdm = reinterpret_cast<PRINTER_INFO_8W*>(b.data())->pDevMode;
    return pdm != nullptr ? pdm->dmPaperSize : 0;
  }
  std::u16string Processor() {
    DWORD need = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    GetPrinterW(printer_, 2, b.data(), need, &need);
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(b.data());
    return p->pPrintProcessor != nullptr ? p->pPrintProcessor : u"";
  }
  void SetProcessor(const std::u16string& processor) {
    DWORD need = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    GetPrinterW(printer_, 2, b.data(), need, &need);
    std::u16string copy = processor;
    reinterpret_cast<PRINTER_INFO_2W*>(b.data())->pPrintProcessor = copy.data();
    ASSERT_TRUE(SetPrinterW(printer_, 2, b.data(), 0));
  }

  std::u16string name_ = u"CVX Office";
  std::u16string driver_;
  HANDLE printer_ = nullptr;
  HMODULE core_ = nullptr;
};

// The installation of the printer raised the event with nobody at the
// sheets: the defaults are captured all the same, and a later event with a
// fixed clock and a device status string stamps the date and the serial
// number without touching the captured defaults.
TEST_F(PrinterEventTest, InitialisationCapturesTheDefaultsWithNobodyAtTheSheets) {
  EXPECT_EQ(Data(u"InstallationComplete"), std::make_pair((DWORD)REG_DWORD, Dword(0)));
  EXPECT_EQ(Data(u"DefaultPaper"), std::make_pair((DWORD)REG_DWORD, Dword(DMPAPER_LETTER)));
  EXPECT_EQ(GlobalDefaultPaper(), DMPAPER_LETTER);
  EXPECT_TRUE(cvxui::IsWellFormedGuidText(Text(CV_USER_GUID_VALUE, CV_PRESET_ROOT_KEY)))
      << Ascii(Text(CV_USER_GUID_VALUE, CV_PRESET_ROOT_KEY));
  EXPECT_EQ(Data(u"CVTrayCount").first, (DWORD)REG_DWORD);
  EXPECT_EQ(Data(u"CVMediaCount").first, (DWORD)REG_DWORD);
  EXPECT_EQ(Processor(), u"cvxprocessor");
  const std::u16string guid = Text(CV_USER_GUID_VALUE, CV_PRESET_ROOT_KEY);

  const char status[] = "MFG:X;SN:CN1234;VSTATUS:00008001";
  SetRaw(u"CVSTSSTR", REG_BINARY, status, sizeof status);
  cvx::testing::SetFixedTime(SYSTEMTIME{2009, 1, 6, 3, 4, 5, 6, 0});
  Delete(u"DefaultPaper");
  EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE));
  EXPECT_EQ(Text(u"InstallDate"), u"01/03/2009:04:05:06");
  EXPECT_EQ(Text(u"SerialNumber"), u"CN1234");
  EXPECT_EQ(Data(u"InstallationComplete"), std::make_pair((DWORD)REG_DWORD, Dword(0)));
  EXPECT_EQ(Data(u"DefaultPaper"), std::make_pair((DWORD)REG_DWORD, Dword(DMPAPER_LETTER)));
  EXPECT_EQ(Text(CV_USER_GUID_VALUE, CV_PRESET_ROOT_KEY), guid) << "the GUID is made once";
}

// The serial number comes from the "SN:" field of the status string, up to
// the next ";"; an empty stored number stops the refresh and a status
// without the field leaves the stored one.
TEST_F(PrinterEventTest, SerialNumberFromTheStatusString) {
  const struct {
    const char* status;  // null: no status string
    const char16_t* stored;  // null: no stored number
    const char16_t* expected;
  } cases[] = {
      {"MFG:X;SN:CN1234;VSTATUS:00008001", nullptr, u"CN1234"},
      {"SN:AB7", u"OLD", u"AB7"},
      {"MFG:X;SN:LAST", nullptr, u"LAST"},
      {"MFG:X;VSTATUS:1", u"KEPT", u"KEPT"},
      {"MFG:X;SN:NEW;", u"", u""},
      {"MFG:X;SN:;", nullptr, u"<missing>"},
      {nullptr, nullptr, u"<missing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status != nullptr ? c.status : "(none)");
    Delete(u"CVSTSSTR");
    Delete(u"SerialNumber");
    if (c.status != nullptr) SetRaw(u"CVSTSSTR", REG_BINARY, c.status, (DWORD)strlen(c.status));
    if (c.stored != nullptr) {
      std::u16string s = c.stored;
      SetRaw(u"SerialNumber", REG_SZ, s.c_str(), (DWORD)(s.size() * 2 + (s.empty() ? 0 : 2)));
    }
    CCVOemUI::VRefreshSerialNumber(name_.c_str());
    EXPECT_EQ(Text(u"SerialNumber"), c.expected);
  }
}

// Removing a connection deletes the user's tree of that printer only; an
// empty or odd stored GUID deletes nothing (it would name the root of all
// printers' settings, or another key).
TEST_F(PrinterEventTest, RemovingAConnectionDeletesOnlyThatPrintersUserTree) {
  auto makeKey = [](const std::u16string& path) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
  };
  auto exists = [](const std::u16string& path) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  };
  auto storeGuid = [&](const std::u16string& guid) {
    std::u16string data = guid;
    data.push_back(0);
    ASSERT_EQ(SetPrinterDataExW(printer_, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE, REG_SZ,
                                reinterpret_cast<LPBYTE>(data.data()), (DWORD)(data.size() * 2)),
              (DWORD)ERROR_SUCCESS);
  };
  const std::u16string root = CV_USER_ROOT_KEY;
  const std::u16string other = root + u"0badc0de-1111-2222-3333-444455556666\\Presets";
  makeKey(other);
  for (const std::u16string bad : {u"", u"..\\Other", u"Presets", u"1234-5678"}) {
    storeGuid(bad);
    EXPECT_TRUE(Event(PRINTER_EVENT_DELETE_CONNECTION));
    EXPECT_TRUE(exists(other)) << Ascii(bad);
  }
  const std::u16string mine = u"9160d209-70fa-46af-53b5-8f0ae1e8a5dc";
  makeKey(root + mine + u"\\Presets\\One");
  storeGuid(mine);
  EXPECT_TRUE(Event(PRINTER_EVENT_DELETE_CONNECTION));
  EXPECT_FALSE(exists(root + mine));
  EXPECT_TRUE(exists(other));
}

// The print processor becomes the package's own unless the printer has it
// already in another letter case.
TEST_F(PrinterEventTest, PrintProcessorIsRegisteredUnlessAlreadyTheSameInAnyCase) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"winprint", u"cvxprocessor"},
      {u"CVXProcessor", u"CVXProcessor"},
  };
  for (const auto& [before, after] : cases) {
    SetProcessor(before);
    EXPECT_TRUE(Upgrade(1, driver_));
    EXPECT_EQ(Processor(), after) << Ascii(before);
  }
}

// The upgrade puts back an "InstallationComplete" left at 1 and captures the
// defaults again only at level 2 for the same driver name.
TEST_F(PrinterEventTest, UpgradeResetsAnInterruptedPassAndRecapturesForTheSameDriver) {
  const struct {
    DWORD level;
    bool sameName;
    bool recaptured;
  } cases[] = {{1, true, false}, {2, false, false}, {2, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.sameName ? " same" : " other"));
    SetDword(u"InstallationComplete", 1);
    Delete(u"DefaultPaper");
    EXPECT_TRUE(Upgrade(c.level, c.sameName ? driver_ : driver_ + u" v2"));
    EXPECT_EQ(Data(u"InstallationComplete"), std::make_pair((DWORD)REG_DWORD, Dword(0)));
    EXPECT_EQ(Data(u"DefaultPaper").first, c.recaptured ? (DWORD)REG_DWORD : 0u);
  }
}

// The copy-file description of the bidirectional component is written on a
// 32-bit system for a local printer whose driver has the copy-file event
// DLL, never on a 64-bit one.
TEST_F(PrinterEventTest, BidiCopyFilesOnlyOffA64BitSystem) {
  // the copy-file event DLL under the name the spooler's driver store gives it
  WCHAR szDir[MAX_PATH] = {};
  DWORD cb = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDir), sizeof szDir, &cb));
  std::ofstream(cvx::base::NativePath(std::u16string(szDir) + u"\\3\\cvxcopyevt.DLL")) << "dll";
  for (bool is64 : {true, false}) {
    SCOPED_TRACE(is64 ? "x64" : "x86");
    cvx::testing::OsVersion os;
    os.is64Bit = is64;
    cvx::testing::SetOsVersion(os);
    CCVOemUI plugin;
    plugin.VInstallBidiComponentFiles(name_.c_str());
    if (is64) {
      EXPECT_EQ(Data(u"Directory", u"CopyFiles\\BIDI").first, 0u);
      continue;
    }
    EXPECT_EQ(Text(u"Directory", u"CopyFiles\\BIDI"), u"BIDI");
    const std::u16string files = u"CVXBIDI.DLL";
    std::vector<BYTE> multi;
    for (char16_t ch : files) multi.insert(multi.end(), {BYTE(ch), BYTE(ch >> 8)});
    multi.insert(multi.end(), {0, 0, 0, 0});
    EXPECT_EQ(Data(u"FILES", u"CopyFiles\\BIDI"), std::make_pair((DWORD)REG_MULTI_SZ, multi));
    std::u16string module = Text(u"Module", u"CopyFiles\\BIDI");
    EXPECT_EQ(module.rfind(u"spool\\drivers\\", 0), 0u) << Ascii(module);
    std::u16string tail = module.substr(module.size() - 17);
    CharLowerW(tail.data());
    EXPECT_EQ(tail, u"\\3\\cvxcopyevt.dll") << Ascii(module);
  }
}

// Deleting the printer deletes the configuration file its registry names.
TEST_F(PrinterEventTest, DeletionRemovesTheExportedConfigurationFile) {
  std::string file = cvx::testing::SystemRoot() + "/exported.cfg";
  std::ofstream(file) << "x";
  std::u16string wide = cvx::base::WindowsPath(file);
  std::string ansi(wide.begin(), wide.end());
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name_;
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(h, u"ConfigFile", 0, REG_BINARY, reinterpret_cast<const BYTE*>(ansi.c_str()),
                 (DWORD)ansi.size() + 1);
  RegCloseKey(h);
  CCVOemUI::VDeleteExportedConfigFile(printer_);
  EXPECT_FALSE(fs::exists(file));
}

// An earlier process of this one's id ended while it held the switch that
// silences the sheet events, and a ticket manager's configuration for it
// was left as well. The next initialisation in this process removes that
// key before it sets a switch of its own, so neither outlives the event.
TEST_F(PrinterEventTest, InitialisationRemovesAStaleProcessKey) {
  WCHAR path[260] = {};
  ASSERT_TRUE(CCVCommon::BBuildProcessKeyPath(nullptr, path, 260));
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::u16string(path) + u"\\MarlowDriverData\\Physical").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueExW(h, u"DisableDPSExtension", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  const std::u16string yes = u"TRUE";
  RegSetValueExW(h, u"ProcessingMarlow", 0, REG_SZ, reinterpret_cast<const BYTE*>(yes.c_str()),
                 DWORD((yes.size() + 1) * 2));
  RegCloseKey(h);
  ASSERT_TRUE(CCVOemUI::BIsExtensionDisabledForProcess(nullptr));
  ASSERT_TRUE(CCVCommon::BIsProcessingMarlow(nullptr));
  EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE));
  EXPECT_FALSE(CCVOemUI::BIsExtensionDisabledForProcess(nullptr));
  EXPECT_FALSE(CCVCommon::BIsProcessingMarlow(nullptr));
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &h), ERROR_SUCCESS);
}

}  // namespace
