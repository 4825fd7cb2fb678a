/*
 * Gives the test program a temporary system folder, installs sample printers into subfolders of it
 * and runs a printer's install event. A global test environment creates the folder before the
 * first test and removes it after the last; the other helpers build their paths from its root.
 * Installing a printer leaves the system root switched to that printer's folder, so the caller has
 * to switch it back.
 */
#include "common/tests/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/spooler/driverui.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace cvtest {
namespace {

// Empty until RootEnvironment::SetUp has run, so static initialisers must not use TempRoot().
std::string g_root;

class RootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<cvxtest::TempFolder>("cvxcommon");
    ASSERT_FALSE(folder_->path().empty());
    g_root = folder_->path();
    cvx::testing::SetSystemRoot(g_root);
    // The Windows folder exists on every system (profile files live there).
    std::filesystem::create_directories(cvx::base::NativePath(u"C:\\Windows"));
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<cvxtest::TempFolder> folder_;
};

// Registered during static initialisation, before the tests start. GoogleTest owns the object and
// deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RootEnvironment);

}  // namespace

std::string TempRoot() { return g_root; }
std::string SourceDir() { return cvxtest::SourceDir(); }
std::string BuildLibDir() { return cvxtest::BuildLibDir(); }

InstalledPrinter InstallSamplePrinter(const SamplePrinter& setup) {
  namespace fs = std::filesystem;
  InstalledPrinter result;
  result.root = g_root + "/" + setup.folder;
  std::error_code ec;
  fs::create_directories(result.root, ec);
  // Has to come before NativePath below, so that the Windows folder is created under this
  // printer's root.
  cvx::testing::SetSystemRoot(result.root);
  fs::create_directories(cvx::base::NativePath(u"C:\\Windows"), ec);
  cvxtest::SamplePrinterSetup install;
  install.model = setup.model;
  install.printerName = setup.printerName;
  install.port = setup.port;
  install.componentValues = setup.componentValues;
  install.removedFeatures = setup.removedFeatures;
  install.descriptionEdits = setup.descriptionEdits;
  for (const auto& m : setup.modules) install.modules.push_back(BuildLibDir() + "/" + m + ".so");
  result.error = cvxtest::InstallSamplePrinter(install, g_root + "/" + setup.folder + "-scratch", &result.driverName);
  return result;
}

}  // namespace cvtest

namespace cvtest {

bool RunPrinterInstallPass(HANDLE hPrinter, const std::u16string& printerName) {
  DWORD need = 0;
  // The first call only asks for the size; the second fills the buffer.
  GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &need);
  std::vector<BYTE> b(need);
  if (need == 0 || !GetPrinterDriverW(hPrinter, nullptr, 2, b.data(), need, &need)) return false;
  std::u16string path = reinterpret_cast<DRIVER_INFO_2W*>(b.data())->pDriverPath;
  // The UI core is taken from the folder of the printer's own driver.
  std::u16string core = path.substr(0, path.find_last_of(u'\\')) + u"\\unidrvui.dll";
  HMODULE hCore = LoadLibraryW(core.c_str());
  if (hCore == nullptr) return false;
  auto event = reinterpret_cast<BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM)>(GetProcAddress(hCore, "DrvPrinterEvent"));
  bool ok = false;
  if (event != nullptr) {
    DWORD one = 1;
    std::u16string value = u"InstallationComplete";
    SetPrinterDataW(hPrinter, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one);
    // The event opens its sheets inside the call, so the script that presses OK must be in place
    // before it.
    cvx::testing::SetModalScript([](HWND sheet) { cvx::testing::PressSheetButton(sheet, PSBTN_OK); });
    std::u16string name = printerName;
    ok = event(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0) != FALSE;
    cvx::testing::ClearModalScripts();
  }
  FreeLibrary(hCore);
  return ok;
}

}  // namespace cvtest
