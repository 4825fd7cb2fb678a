// Printer connections on the client's side: the copy-file event module the
// printer's data names is called, the files it describes are copied, and
// the connection is recorded for the user and removed again.
#include <cstring>

#include "platform/base/module.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "testsupport/system_folder.h"

namespace spooler_test {
namespace {

// Adds and deletes printer connections and checks the calls made into a copy-file module, the
// files that reach the disk and the key recorded under HKEY_CURRENT_USER. SetUp copies the test
// module into the driver folder and loads it there, so that calls_ shows what the spooler asks of
// that same module. Describe stores a copy-file description in the sample printer's data, where
// AddPrinterConnectionW finds it. Descriptions and source files must therefore be in place before
// a test connects, and calls_ is cleared to look at a later step alone.
class ConnectionsTest : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    std::string lib = cvxtest::BuildLibDir();
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
    std::u16string drivers = dir;                                    // ...\spool\drivers\x64
    spoolDrivers_ = drivers.substr(0, drivers.rfind(u'\\'));         // ...\spool\drivers
    // The file has to be in place before LoadLibraryW, which asks for it by its .dll name although
    // it is stored as .so.
    fs::copy_file(lib + "/cvxtest_copyevt.so", Native(drivers + u"\\3") + "/copyevt_test.so");
    module_ = LoadLibraryW((drivers + u"\\3\\copyevt_test.dll").c_str());
    ASSERT_NE(module_, nullptr) << cvx::base::LastModuleError();
    calls_ = reinterpret_cast<std::vector<std::string>* (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "CopyEvt_Calls")))();
    calls_->clear();
  }
  void TearDown() override {
    // gtest runs TearDown even when an ASSERT has ended SetUp early, so the module may still be
    // null.
    if (module_) FreeLibrary(module_);
    SpoolerTest::TearDown();
  }
  std::string Native(const std::u16string& windows) { return cvx::base::NativePath(windows); }
  // A copy-file description of the sample printer.
  void Describe(const std::u16string& key, const std::u16string& directory, const std::u16string& module,
                const std::vector<std::u16string>& files) {
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    std::u16string k = u"CopyFiles\\" + key, list;
    // REG_MULTI_SZ data ends each name with a null and the list with one more: "B.DAT" alone gives
    // 5 + 1 + 1 = 7 units, 14 bytes. The list's size thus already counts its nulls, while the
    // plain strings above add one for theirs.
    for (const auto& f : files) list += f + u'\0';
    list += u'\0';
    auto sz = [&](const char16_t* name, const std::u16string& v) {
      ASSERT_EQ(SetPrinterDataExW(h, k.c_str(), name, REG_SZ, (LPBYTE)v.c_str(), (DWORD)(v.size() + 1) * 2),
                (DWORD)ERROR_SUCCESS);
    };
    sz(u"Directory", directory);
    sz(u"Module", module);
    ASSERT_EQ(SetPrinterDataExW(h, k.c_str(), u"FILES", REG_MULTI_SZ, (LPBYTE)list.data(), (DWORD)list.size() * 2),
              (DWORD)ERROR_SUCCESS);
  }
  // Any failure to open the key counts as absent, not only a missing key.
  static bool UserKeyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  std::u16string spoolDrivers_;
  HMODULE module_ = nullptr;
  // Belongs to the loaded module, so it must not be used once TearDown has freed that.
  std::vector<std::string>* calls_ = nullptr;
};

// A relative path that leads to the copy SetUp made.
const char16_t kModule[] = u"spool\\drivers\\x64\\3\\copyevt_test.dll";

TEST_F(ConnectionsTest, AConnectionRunsTheCopyFileEventsAndIsRecordedForTheUser) {
  // The description names MOVE as the folder, yet the file is later looked for under CLIENT,
  // because the module changes the target when asked for the paths.
  Describe(u"MOVE", u"MOVE", kModule, {u"PART.DAT"});
  fs::create_directories(Native(spoolDrivers_ + u"\\MOVE"));
  WriteAll(Native(spoolDrivers_ + u"\\MOVE") + "/PART.DAT", "part");
  std::u16string name = u"\\\\localhost\\CVX Office";
  ASSERT_TRUE(AddPrinterConnectionW(name.data())) << GetLastError();
  // The module is asked for the paths first and told of the event afterwards. The last number is
  // the event: 3 on connecting, 4 on deleting.
  EXPECT_EQ(*calls_, (std::vector<std::string>{
                         "GenerateCopyFilePaths CVX Office MOVE level 1 flags 1 client yes",
                         "SpoolerCopyFileEvent CVX Office CopyFiles\\MOVE 3",
                     }));
  // the module moved the target: the file is there
  EXPECT_EQ(ReadAll(Native(spoolDrivers_ + u"\\CLIENT") + "/PART.DAT"), "part");
  // The key's name is the connection's name with each backslash turned into a comma.
  EXPECT_TRUE(UserKeyExists(u"Printers\\Connections\\,,localhost,CVX Office"));

  calls_->clear();
  ASSERT_TRUE(DeletePrinterConnectionW(name.data()));
  EXPECT_EQ(*calls_, std::vector<std::string>{"SpoolerCopyFileEvent CVX Office CopyFiles\\MOVE 4"});
  EXPECT_FALSE(UserKeyExists(u"Printers\\Connections\\,,localhost,CVX Office"));
  EXPECT_FALSE(DeletePrinterConnectionW(name.data()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
}

TEST_F(ConnectionsTest, PlacesOutsideTheSpoolFolderAreNeverUsed) {
  // a module path that climbs out, and a target folder the module moves out
  Describe(u"CLIMB", u"CLIMB", u"spool\\..\\..\\copyevt_test.dll", {u"A.DAT"});
  // The module's path is sound here, so the module is called. What must be refused is the target
  // it answers with, and the second file name, which climbs out by itself.
  Describe(u"ESCAPE", u"ESCAPE", kModule, {u"B.DAT", u"..\\C.DAT"});
  fs::create_directories(Native(spoolDrivers_ + u"\\ESCAPE"));
  WriteAll(Native(spoolDrivers_ + u"\\ESCAPE") + "/B.DAT", "b");
  std::u16string name = u"\\\\localhost\\CVX Office";
  // Refused descriptions do not make the connection itself fail.
  ASSERT_TRUE(AddPrinterConnectionW(name.data())) << GetLastError();
  // only the sound description reached the module, and nothing was copied out
  EXPECT_EQ(*calls_, (std::vector<std::string>{
                         "GenerateCopyFilePaths CVX Office ESCAPE level 1 flags 1 client yes",
                         "SpoolerCopyFileEvent CVX Office CopyFiles\\ESCAPE 3",
                     }));
  EXPECT_FALSE(fs::exists(Native(u"C:\\Windows\\Escaped")));
  ASSERT_TRUE(DeletePrinterConnectionW(name.data()));
}

TEST_F(ConnectionsTest, ConnectionsToOtherServersOrUnknownPrintersAreRefused) {
  // In turn: another server, an unknown printer, a name without a server and a server without a
  // printer.
  for (const char16_t* name : {u"\\\\elsewhere\\CVX Office", u"\\\\localhost\\No Such Printer", u"CVX Office",
                               u"\\\\localhost\\"}) {
    std::u16string n = name;
    // Cleared so that the error left by the previous name cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(AddPrinterConnectionW(n.data()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
  }
  EXPECT_TRUE(calls_->empty());
}

}  // namespace
}  // namespace spooler_test
