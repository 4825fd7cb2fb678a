// The spooler's driver events reaching a UI plug-in through the universal
// driver's UI core: printer initialisation and deletion, driver
// installation, driver replacement, and what happens when an event fails,
// throws or hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/module.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/unidrv/testplugin/testui.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;

class DriverEventsTest : public cvxtest::SamplePrinterTest {
 protected:
  std::vector<std::string> PackageModules() override {
    fs::create_directories(root_ + "/modules");
    std::string core = root_ + "/modules/unidrvui.so";
    std::string plugin = root_ + "/modules/cvxui.so";
    fs::copy_file(CVX_UNIDRVUI_MODULE, core);
    fs::copy_file(CVX_TESTUI_MODULE, plugin);
    return {core, plugin};
  }
  void SetUp() override {
    SamplePrinterTest::SetUp();
    if (HasFatalFailure()) return;
    std::u16string name = cvxtest::kSamplePrinter;
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    DWORD need = 0;
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
    driverInfo_.resize(need);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, driverInfo_.data(), need, &need));
    ClosePrinter(h);
    std::u16string config = Driver()->pConfigFile;
    plugin_ = LoadLibraryW((config.substr(0, config.find_last_of(u'\\') + 1) + u"cvxui.dll").c_str());
    ASSERT_NE(plugin_, nullptr) << cvx::base::LastModuleError();
    state_ = reinterpret_cast<PFN_TestUi_State>(
        reinterpret_cast<void (*)()>(GetProcAddress(plugin_, "TestUi_State")))();
    state_->Reset();
    cvx::testing::ClearDebugOutput();
  }
  void TearDown() override {
    cvx::testing::SetDriverEventBound(120000);
    if (state_) state_->Reset();
    if (plugin_) FreeLibrary(plugin_);
    SamplePrinterTest::TearDown();
  }
  DRIVER_INFO_3W* Driver() { return reinterpret_cast<DRIVER_INFO_3W*>(driverInfo_.data()); }

  // A second printer of the sample driver.
  HANDLE AddSecond(std::u16string name = u"Second") {
    std::u16string port = u"C:\\Out\\second.prn", driver = Driver()->pName, processor = u"winprint",
                   datatype = u"RAW";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pPrintProcessor = processor.data();
    info.pDatatype = datatype.data();
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  }
  static bool Exists(std::u16string name) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
  }
  static bool DebugSays(const std::string& text) {
    for (const auto& line : cvx::testing::DebugOutput()) {
      std::string narrow;
      for (char16_t c : line) narrow.push_back(c < 0x80 ? (char)c : '?');
      if (narrow.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<BYTE> driverInfo_;
  HMODULE plugin_ = nullptr;
  TestUiState* state_ = nullptr;
};

TEST_F(DriverEventsTest, AddingAndDeletingAPrinterRaiseItsEventsOnce) {
  HANDLE h = AddSecond();
  ASSERT_NE(h, nullptr) << GetLastError();
  // once, with the printer's name, when the plug-in can already open it
  EXPECT_EQ(state_->events, std::vector<std::string>{"PrinterEvent 3 Second exists=1"});
  // an event answered in time has let the driver's module go when the call returns
  EXPECT_EQ(GetModuleHandleW(u"unidrvui.dll"), nullptr);
  // the spooler's published values are there before the driver is called
  WCHAR value[64] = {};
  DWORD type = 0, need = 0;
  ASSERT_EQ(GetPrinterDataExW(h, u"DsSpooler", u"driverName", &type, (LPBYTE)value, sizeof value, &need),
            (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(value), std::u16string(Driver()->pName));
  state_->events.clear();
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  // the driver hears of the deletion while the printer is still there
  EXPECT_EQ(state_->events, std::vector<std::string>{"PrinterEvent 4 Second exists=1"});
  EXPECT_FALSE(Exists(u"Second"));
}

TEST_F(DriverEventsTest, AFailingInitializationLeavesNoPrinter) {
  struct Case {
    const char* what;
    std::function<HRESULT(TestUiState&, const std::string&)> hook;
  } cases[] = {
      {"fails", [](TestUiState&, const std::string& e) { return e.rfind("PrinterEvent 3", 0) == 0 ? E_FAIL : S_OK; }},
      {"throws",
       [](TestUiState&, const std::string& e) -> HRESULT {
         if (e.rfind("PrinterEvent 3", 0) == 0) throw std::runtime_error("plug-in fault");
         return S_OK;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state_->onEvent = c.hook;
    SetLastError(0);
    HANDLE h = AddSecond();
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_FALSE(Exists(u"Second"));
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Second", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    // the same name can be added once the driver agrees
    state_->onEvent = nullptr;
    h = AddSecond();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
  }
}

TEST_F(DriverEventsTest, AHangingInitializationIsReportedAndThePrinterStays) {
  cvx::testing::SetDriverEventBound(200);
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  state_->onEvent = [released](TestUiState&, const std::string& e) {
    if (e.rfind("PrinterEvent 3", 0) == 0) released.wait();
    return S_OK;
  };
  HANDLE h = AddSecond();
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_TRUE(Exists(u"Second"));
  EXPECT_TRUE(DebugSays("did not return within 200 ms"));
  release->set_value();
  // the event ends on its own thread, and says so
  for (int i = 0; i < 500 && !DebugSays("has returned after all, succeeded"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(DebugSays("has returned after all, succeeded"));
  ClosePrinter(h);
}

TEST_F(DriverEventsTest, ADriverIsInitialisedAndAReplacementUpgradesThePrinter) {
  // the same files under a second name
  std::u16string newName = u"CVX Office Next";
  DRIVER_INFO_3W info = *Driver();
  info.pName = newName.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  EXPECT_EQ(state_->events, std::vector<std::string>{"DriverEvent 1 3 CVX Office Next"});
  HKEY key = nullptr;
  std::u16string path =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\" + newName;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);

  state_->events.clear();
  std::u16string name = cvxtest::kSamplePrinter;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
  DWORD need = 0;
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  p2->pDriverName = newName.data();
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
  // level 2 with the new driver's name, while the old name is still published
  std::string oldName;
  for (const WCHAR* c = Driver()->pName; *c; ++c) oldName.push_back((char)*c);
  EXPECT_EQ(state_->events,
            std::vector<std::string>{"UpgradePrinter 2 CVX Office CVX Office Next published=" + oldName});
  WCHAR value[64] = {};
  DWORD type = 0;
  ASSERT_EQ(GetPrinterDataExW(h, u"DsSpooler", u"driverName", &type, (LPBYTE)value, sizeof value, &need),
            (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(value), newName);
  ClosePrinter(h);
}

TEST_F(DriverEventsTest, AFailingDriverInitializationKeepsWhatWasInstalled) {
  state_->onEvent = [](TestUiState&, const std::string& e) { return e.rfind("DriverEvent 1", 0) == 0 ? E_FAIL : S_OK; };
  std::u16string newName = u"CVX Refused";
  DRIVER_INFO_3W info = *Driver();
  info.pName = newName.data();
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)));
  DWORD need = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &need, &count);
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 1, buf.data(), need, &need, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_1W*>(buf.data())->pName), std::u16string(Driver()->pName));
}

// A document of `pages` pages on an application's printer DC; the job id
// StartDoc gave.
int PrintPages(const std::u16string& printer, int pages) {
  HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
  EXPECT_NE(dc, nullptr);
  if (!dc) return 0;
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"two pages";
  int job = StartDocW(dc, &doc);
  EXPECT_GT(job, 0);
  for (int page = 0; page < pages; ++page) {
    EXPECT_GT(StartPage(dc), 0);
    Rectangle(dc, 100, 100, 400, 300);
    EXPECT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  return job;
}

class DocumentEventsTest : public DriverEventsTest {
 protected:
  void SetUp() override {
    DriverEventsTest::SetUp();
    if (HasFatalFailure()) return;
    // the jobs wait in the queue: only the application's side is looked at
    std::u16string name = cvxtest::kSamplePrinter;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
    ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
    ClosePrinter(h);
  }
};

TEST_F(DocumentEventsTest, APrinterDcRaisesTheEventsInOrderWithTheJobId) {
  int job = PrintPages(cvxtest::kSamplePrinter, 2);
  std::string j = "DocumentEvent 13 job=" + std::to_string(job);
  EXPECT_EQ(state_->events,
            (std::vector<std::string>{"DocumentEvent 14", "DocumentEvent 1", "DocumentEvent 2", "DocumentEvent 5", j,
                                      "DocumentEvent 6", "DocumentEvent 7", "DocumentEvent 6", "DocumentEvent 7",
                                      "DocumentEvent 8", "DocumentEvent 12", "DocumentEvent 10"}));
}

TEST_F(DocumentEventsTest, TheDriversFilterIsHonouredForTheEventsItKnows) {
  // everything the package's plug-in asks for but STARTPAGE, and a code
  // the system does not know
  state_->filter = {13, 5, 1, 2, 3, 4, 7, 99};
  int job = PrintPages(cvxtest::kSamplePrinter, 2);
  EXPECT_EQ(state_->events,
            (std::vector<std::string>{"DocumentEvent 14", "DocumentEvent 1", "DocumentEvent 2", "DocumentEvent 5",
                                      "DocumentEvent 13 job=" + std::to_string(job), "DocumentEvent 7",
                                      "DocumentEvent 7"}));
}

// A DC's events all reach the one plug-in object the core made for the
// first, with the printer's description and settings (made for every event,
// they cost a long job most of its time, two events a page): a document of
// six pages makes no more objects than one of two, and every object made
// goes, also when the plug-in's filter leaves DELETEDC out (which it then
// does not hear of).
TEST_F(DocumentEventsTest, ADcsEventsReachOnePluginObjectThatGoesWithTheDc) {
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "every event");
    if (filtered) state_->filter = {13, 5, 1, 2, 6, 7};
    int made[2];
    for (int pages : {2, 6}) {
      state_->events.clear();
      const int created = state_->created, destroyed = state_->destroyed;
      PrintPages(cvxtest::kSamplePrinter, pages);
      made[pages / 6] = state_->created - created;
      EXPECT_EQ(state_->destroyed - destroyed, state_->created - created);
      EXPECT_EQ(std::count(state_->events.begin(), state_->events.end(), "DocumentEvent 6"), pages);
      EXPECT_EQ(std::count(state_->events.begin(), state_->events.end(), "DocumentEvent 10"), filtered ? 0 : 1);
    }
    EXPECT_EQ(made[1], made[0]);
  }
}

// A DC the driver refuses at CREATEDCPRE never hears DELETEDC: the session
// the core kept for it from the filter goes when the core unloads with the
// DC's events, and the plug-in object with it.
TEST_F(DocumentEventsTest, ADcRefusedAtItsCreationLeavesNoPluginObjectOnceTheCoreUnloads) {
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "every event");
    if (filtered) state_->filter = {13, 5, 1, 2, 6, 7};
    state_->onEvent = [](TestUiState&, const std::string& e) { return e == "DocumentEvent 1" ? E_FAIL : S_OK; };
    const int created = state_->created, destroyed = state_->destroyed;
    EXPECT_EQ(CreateDCW(nullptr, cvxtest::kSamplePrinter, nullptr, nullptr), nullptr);
    state_->onEvent = nullptr;
    ASSERT_EQ(GetModuleHandleW(u"unidrvui.dll"), nullptr);  // nothing else holds the core
    EXPECT_GT(state_->created, created);
    EXPECT_EQ(state_->destroyed - destroyed, state_->created - created);
    EXPECT_EQ(std::count(state_->events.begin(), state_->events.end(), "DocumentEvent 10"), 0);
  }
}

TEST_F(DocumentEventsTest, ARefusedStartDocFailsTheDocumentOnly) {
  state_->onEvent = [](TestUiState&, const std::string& e) { return e == "DocumentEvent 5" ? E_FAIL : S_OK; };
  HDC dc = CreateDCW(nullptr, cvxtest::kSamplePrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"refused";
  EXPECT_LE(StartDocW(dc, &doc), 0);
  state_->onEvent = nullptr;
  EXPECT_GT(StartDocW(dc, &doc), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  auto has = [&](const char* e) {
    return std::find(state_->events.begin(), state_->events.end(), e) != state_->events.end();
  };
  EXPECT_TRUE(has("DocumentEvent 9"));   // ABORTDOC
  EXPECT_TRUE(has("DocumentEvent 10"));  // DELETEDC
}

TEST_F(DriverEventsTest, ANewPrinterGetsTheFormToTrayTableInItsBinaryLayout) {
  HANDLE h = AddSecond();
  ASSERT_NE(h, nullptr);
  DWORD type = 0, need = 0;
  ASSERT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"TrayFormTable"), &type, nullptr, 0, &need), (DWORD)ERROR_MORE_DATA);
  EXPECT_EQ(type, (DWORD)REG_BINARY);
  std::vector<BYTE> table(need);
  ASSERT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"TrayFormTable"), &type, table.data(), need, &need),
            (DWORD)ERROR_SUCCESS);
  // records of: tray name, NUL, form name, NUL (UTF-16 little-endian), 4 bytes
  std::vector<std::u16string> trays, forms;
  size_t at = 0;
  auto text = [&](std::u16string* out) {
    for (; at + 1 < table.size(); at += 2) {
      char16_t c = (char16_t)(table[at] | table[at + 1] << 8);
      if (!c) {
        at += 2;
        return true;
      }
      out->push_back(c);
    }
    return false;
  };
  while (at < table.size()) {
    std::u16string tray, form;
    ASSERT_TRUE(text(&tray) && text(&form));
    ASSERT_LE(at + 4, table.size());
    EXPECT_EQ(std::vector<BYTE>(table.begin() + at, table.begin() + at + 4), std::vector<BYTE>(4, 0));
    at += 4;
    trays.push_back(tray);
    forms.push_back(form);
  }
  EXPECT_EQ(at, table.size());
  // the printer's sources but the automatic one, as DeviceCapabilities names them
  std::u16string name = u"Second";
  int n = DeviceCapabilitiesW(name.c_str(), nullptr, DC_BINS, nullptr, nullptr);
  ASSERT_GT(n, 1);
  std::vector<WORD> ids(n);
  std::vector<WCHAR> names(n * 24);
  DeviceCapabilitiesW(name.c_str(), nullptr, DC_BINS, (LPWSTR)ids.data(), nullptr);
  DeviceCapabilitiesW(name.c_str(), nullptr, DC_BINNAMES, names.data(), nullptr);
  std::vector<std::u16string> expected;
  for (int i = 0; i < n; ++i)
    if (ids[i] != 15) expected.push_back(std::u16string(&names[i * 24]));  // 15: the automatic source
  EXPECT_EQ(trays, expected);
  // each holding the default paper
  DEVMODEW dm{};
  std::vector<BYTE> buf(DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0));
  ASSERT_GT(DocumentPropertiesW(nullptr, h, name.data(), (PDEVMODEW)buf.data(), nullptr, DM_OUT_BUFFER), 0);
  memcpy(&dm, buf.data(), sizeof dm);
  int papers = DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
  ASSERT_GT(papers, 0);
  std::vector<WORD> paperIds(papers);
  std::vector<WCHAR> paperNames(papers * 64);
  DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, (LPWSTR)paperIds.data(), nullptr);
  DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERNAMES, paperNames.data(), nullptr);
  std::u16string defaultPaper;
  for (int i = 0; i < papers; ++i)
    if (paperIds[i] == (WORD)dm.dmPaperSize) defaultPaper = &paperNames[i * 64];
  ASSERT_FALSE(defaultPaper.empty());
  for (const auto& form : forms) EXPECT_EQ(form, defaultPaper);
  EXPECT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
}

}  // namespace
