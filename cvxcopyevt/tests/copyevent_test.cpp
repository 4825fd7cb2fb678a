// The copy-file event DLL on a printer connection: the component
// registrations in order, the component installer, and the extension-module
// list recorded in the driver's key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace fs = std::filesystem;

namespace {

// Calls the DLL's GenerateCopyFilePaths against a sample printer and checks what it leaves behind:
// captured process launches, one printer data value and one registry value. SetUp opens the
// printer, finds the driver's version folder, loads the module and empties the launch record. A
// test then arranges the dependent files and, where wanted, the component installer, makes the
// call, and reads the results through Launches, InstallerMark and RecordedList. Launches takes the
// record as it reads it, so a second call sees only what was launched in between.
typedef DWORD(WINAPI* PFN_GenerateCopyFilePaths)(LPCWSTR, LPCWSTR, LPBYTE, DWORD, LPWSTR, LPDWORD, LPWSTR, LPDWORD,
                                                 DWORD);
typedef BOOL(WINAPI* PFN_SpoolerCopyFileEvent)(LPWSTR, LPWSTR, DWORD);

class CopyEventTest : public cvxtest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so its failure has to
    // be tested here before the printer is used.
    if (HasFatalFailure()) return;
    // Full access, because a test writes printer data through this handle.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    WCHAR dir[MAX_PATH] = {};
    DWORD need = 0;
    // The size passed is in bytes, which is what the API counts, not characters.
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &need));
    // The "3" folder goes with "Version-3" in DriverKey; both name the same driver version.
    versionDir_ = std::u16string(dir) + u"\\3";
    module_ = LoadLibraryW(cvx::base::WindowsPath(CVX_COPYEVT_MODULE).c_str());
    ASSERT_NE(module_, nullptr) << cvx::base::LastModuleError();
    generate_ = reinterpret_cast<PFN_GenerateCopyFilePaths>(GetProcAddress(module_, "GenerateCopyFilePaths"));
    ASSERT_NE(generate_, nullptr);
    cvx::testing::ResetShell();
    cvx::testing::TakeShellCalls();
  }
  // Runs even when an assertion ended SetUp early, hence the null checks. generate_ points into
  // the module and is dead once the module is freed.
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    if (printer_) ClosePrinter(printer_);
    SamplePrinterTest::TearDown();
  }

  // The driver again, with these files added to its dependent files.
  void AddDependentFiles(const std::vector<std::u16string>& names) {
    DWORD need = 0;
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), need, &need));
    // A shallow copy: its strings still lie in buf, so buf has to live until AddPrinterDriverW
    // returns.
    DRIVER_INFO_3W info = *reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    std::u16string list;
    // Walks a multi-string: each step skips one string and its null, and an empty string ends the
    // list. A null list adds nothing.
    for (const WCHAR* f = info.pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1)
      list += std::u16string(f) + u'\0';
    for (const auto& n : names) {
      std::u16string path = versionDir_ + u"\\" + n;
      cvxtest::WriteAll(cvx::base::NativePath(path), "list");
      list += path + u'\0';
    }
    // The second null in a row closes the multi-string. From here on the string must not grow,
    // since pDependentFiles points into its buffer.
    list += u'\0';
    info.pDependentFiles = list.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  }
  void InstallComponentInstaller() {
    // copy_file throws when the target exists, so this works once per test.
    fs::copy_file(CVX_IOINST_MODULE, cvx::base::NativePath(versionDir_ + u"\\cvxioinst.dll"));
  }

  // Both path buffers and their counts go in with known contents and must come back untouched,
  // whatever the flags; only the return code is left to the caller.
  DWORD Generate(DWORD flags) {
    WCHAR source[MAX_PATH] = u"C:\\source", target[MAX_PATH] = u"C:\\target";
    DWORD cchSource = MAX_PATH, cchTarget = MAX_PATH;
    DWORD rc = generate_(name_.c_str(), u"C:\\dir", nullptr, 1, source, &cchSource, target, &cchTarget, flags);
    EXPECT_EQ(std::u16string(source), u"C:\\source");
    EXPECT_EQ(std::u16string(target), u"C:\\target");
    EXPECT_EQ(cchSource, (DWORD)MAX_PATH);
    EXPECT_EQ(cchTarget, (DWORD)MAX_PATH);
    return rc;
  }

  std::u16string DriverKey() {
    return u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\" + driver_;
  }
  // "DEMFileName" under the driver's key, or "<none>".
  std::u16string RecordedList() {
    WCHAR value[MAX_PATH] = {};
    // cb goes in as the buffer's size in bytes and comes back as the size of the stored value.
    DWORD cb = sizeof value, type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<none>";
    LONG rc = RegQueryValueExW(key, u"DEMFileName", nullptr, &type, reinterpret_cast<LPBYTE>(value), &cb);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return u"<none>";
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(cb % 2, 0u);
    // Index of the last stored character: "WIDGETS.DEM" with its null takes 24 bytes, so value[11]
    // must be null.
    EXPECT_EQ(value[cb / 2 - 1], 0) << "stored with its terminating null";
    return value;
  }
  DWORD InstallerMark() {
    // A value that can't be read gives 0, so 0 stands for "no mark".
    DWORD value = 0, type = 0, need = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(u"AutoConfigComponents"), &type, reinterpret_cast<LPBYTE>(&value),
                        sizeof value, &need) != ERROR_SUCCESS)
      return 0;
    return value;
  }
  std::vector<std::u16string> Launches() {
    std::vector<std::u16string> out;
    for (const auto& c : cvx::testing::TakeShellCalls()) {
      EXPECT_EQ(c.function, "CreateProcessW");
      // The argument positions checked below are those of a CreateProcessW record, so another kind
      // of call fails the test and is skipped.
      if (c.function != "CreateProcessW") continue;
      EXPECT_EQ(c.args.at(0), u"") << "no application name";
      EXPECT_EQ(c.number, (uint64_t)CREATE_NO_WINDOW);
      out.push_back(c.args.at(1));
    }
    return out;
  }

  std::u16string name_ = cvxtest::kSamplePrinter;
  std::u16string versionDir_;
  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
  PFN_GenerateCopyFilePaths generate_ = nullptr;
};

// Compared as a whole vector: a missing, extra or moved launch fails the test.
const std::vector<std::u16string> kRegistrations = {
    u"regsvr32 /s cvxbmiapi.dll", u"regsvr32 /s cvxbprops.dll", u"regsvr32 /s cvxbidips.dll",
    u"regsvr32 /s cvxbidi.dll",   u"regsvr32 /s cvxbpro.dll",
};

TEST_F(CopyEventTest, ClientConnectionRegistersInstallsAndRecordsTheList) {
  // Of the three, notes.demx has a longer extension and is passed over, widgets.dem is recorded in
  // capitals without its folder, and other.DEM after it adds nothing.
  AddDependentFiles({u"notes.demx", u"widgets.dem", u"other.DEM"});
  InstallComponentInstaller();
  EXPECT_EQ(Generate(1), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(Launches(), kRegistrations);
  EXPECT_EQ(InstallerMark(), 5u);
  EXPECT_EQ(RecordedList(), u"WIDGETS.DEM");
}

// The same results reached the way a client gets them: the spooler's
// AddPrinterConnectionW finds a "CopyFiles" key of the printer naming this
// DLL as its module (below System32, as an installation registers it),
// loads it from the driver folder and calls GenerateCopyFilePaths with the
// client spooler's flag.
TEST_F(CopyEventTest, AConnectionThroughTheSpoolerRunsTheEvent) {
  AddDependentFiles({u"notes.demx", u"widgets.dem"});
  InstallComponentInstaller();
  fs::copy_file(CVX_COPYEVT_MODULE, cvx::base::NativePath(versionDir_ + u"\\cvxcopyevt.so"));
  // FILES carries both of its closing nulls inside the string, so its byte count below needs no
  // extra character, unlike Module and Directory.
  const std::u16string key = u"CopyFiles\\BIDI", module = u"spool\\drivers\\x64\\3\\cvxcopyevt.dll",
                       dir = u"BIDI", files = std::u16string(u"CVXBIDI.DLL") + u'\0' + u'\0';
  ASSERT_EQ(SetPrinterDataExW(printer_, key.c_str(), u"Module", REG_SZ, (LPBYTE)module.c_str(),
                              (DWORD)(module.size() + 1) * 2),
            (DWORD)ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataExW(printer_, key.c_str(), u"Directory", REG_SZ, (LPBYTE)dir.c_str(),
                              (DWORD)(dir.size() + 1) * 2),
            (DWORD)ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataExW(printer_, key.c_str(), u"FILES", REG_MULTI_SZ, (LPBYTE)files.data(),
                              (DWORD)files.size() * 2),
            (DWORD)ERROR_SUCCESS);
  std::u16string connection = u"\\\\localhost\\" + name_;
  ASSERT_TRUE(AddPrinterConnectionW(connection.data())) << GetLastError();
  EXPECT_EQ(Launches(), kRegistrations);
  EXPECT_EQ(InstallerMark(), 5u);
  EXPECT_EQ(RecordedList(), u"WIDGETS.DEM");
  EXPECT_TRUE(DeletePrinterConnectionW(connection.data())) << GetLastError();
  // The earlier Launches call emptied the record, so this one covers the removal alone.
  EXPECT_EQ(Launches(), std::vector<std::u16string>{}) << "removing the connection registers nothing";
}

TEST_F(CopyEventTest, OnlyTheClientSpoolersCallActs) {
  AddDependentFiles({u"widgets.dem"});
  InstallComponentInstaller();
  // 3 has the lowest bit set and still must do nothing: the flag counts as a whole value, not as a
  // bit.
  for (DWORD flags : {0u, 2u, 3u}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(Generate(flags), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(Launches(), std::vector<std::u16string>{});
    EXPECT_EQ(InstallerMark(), 0u);
    EXPECT_EQ(RecordedList(), u"<none>");
  }
}

TEST_F(CopyEventTest, WithoutTheInstallerOrAListTheRestStillRuns) {
  // No component installer: the registrations and the list still happen.
  AddDependentFiles({u"widgets.dem"});
  EXPECT_EQ(Generate(1), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(Launches(), kRegistrations);
  EXPECT_EQ(InstallerMark(), 0u);
  EXPECT_EQ(RecordedList(), u"WIDGETS.DEM");
}

TEST_F(CopyEventTest, ADriverWithoutAListLeavesTheValueAsItWas) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, DriverKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::u16string old = u"OLD.DEM";
  // 16 bytes: the seven characters of "OLD.DEM" and the null, two bytes each.
  RegSetValueExW(key, u"DEMFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(old.c_str()), 16);
  RegCloseKey(key);
  // notes.demx is no match, so the call finds no list and must neither clear nor replace the old
  // value.
  AddDependentFiles({u"notes.demx"});
  EXPECT_EQ(Generate(1), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(Launches(), kRegistrations);
  EXPECT_EQ(RecordedList(), u"OLD.DEM");
}

TEST_F(CopyEventTest, AnUnknownPrinterEndsAtOnceAndTheEventAlwaysSucceeds) {
  WCHAR dir[MAX_PATH] = u"x";
  DWORD cch = MAX_PATH;
  // An unknown printer still reports success; the empty launch record is what shows that nothing
  // was done.
  EXPECT_EQ(generate_(u"No Such Printer", nullptr, nullptr, 1, dir, &cch, dir, &cch, 1), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(Launches(), std::vector<std::u16string>{});
  auto event = reinterpret_cast<PFN_SpoolerCopyFileEvent>(GetProcAddress(module_, "SpoolerCopyFileEvent"));
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(event(name_.data(), nullptr, 1));
}

}  // namespace
