// Modules the spooler loads: a printer driver's UI module answers
// DocumentPropertiesW and DeviceCapabilitiesW; an installed print processor
// answers its datatypes and capabilities.
#include <cstring>

#include "platform/spooler/tests/spooler_fixture.h"
#include "testsupport/system_folder.h"

namespace spooler_test {
namespace {

// Tests modules that the spooler loads from its own directories. A test module is copied into the
// driver or print processor directory, made known to the spooler, and then reached only through
// the public printing calls, so the answers show whether the call got to the module. The first
// test depends on AddUiPrinter for a driver and printer of its own. The second needs only the
// copied print processor and switches the printer opened by default over to it.
class DriverUiTest : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    lib_ = cvxtest::BuildLibDir();
    // A fatal failure in SetUp keeps the test body from running, so a missing module shows up here
    // and not as a failed copy later.
    ASSERT_TRUE(fs::exists(lib_ + "/cvxtest_driverui.so"));
  }
  std::u16string DriverDir() {
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    // The buffer size is given in bytes, not characters, so it is sizeof dir rather than MAX_PATH.
    EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
    return dir;
  }
  // A driver whose config file is the test UI module, and a printer using it.
  void AddUiPrinter() {
    std::u16string dir = DriverDir() + u"\\3";
    // The module goes in as testui.so while the driver record below names testui.dll. The two base
    // names must stay the same for the module to be found. The folder "3" matches cVersion.
    fs::copy_file(lib_ + "/cvxtest_driverui.so", Native(dir) + "/testui.so");
    std::u16string name = u"Test UI Driver", path = dir + u"\\unidrv.dll", data = dir + u"\\cvxoffice.gpd",
                   config = dir + u"\\testui.dll";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    // The record holds bare pointers into the local strings, which must stay alive and unchanged
    // until the call returns.
    info.pName = name.data();
    info.pDriverPath = path.data();
    info.pDataFile = data.data();
    info.pConfigFile = config.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    std::u16string printer = u"UI Printer", port = u"LPT1:";
    PRINTER_INFO_2W p{};
    p.pPrinterName = printer.data();
    p.pDriverName = name.data();
    p.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
  }
  std::string lib_;
};

TEST_F(DriverUiTest, DocumentPropertiesAndCapabilitiesGoToTheDriversUiModule) {
  AddUiPrinter();
  std::u16string name = u"UI Printer";
  // With mode 0 the call returns the bytes needed for a whole DEVMODE, not IDOK: the public
  // structure plus 8 private bytes.
  LONG size = DocumentPropertiesW(nullptr, nullptr, name.data(), nullptr, nullptr, 0);
  ASSERT_EQ(size, LONG(sizeof(DEVMODEW) + 8));
  std::vector<BYTE> out(size);
  DEVMODEW in{};
  in.dmSize = sizeof in;
  in.dmFields = DM_PAPERSIZE;
  in.dmPaperSize = DMPAPER_A5;
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  // The input has no private part and marks only the paper size as set, so the 8 private bytes
  // checked below must come from the module.
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, name.data(), dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A5);
  EXPECT_EQ(dm->dmDriverExtra, 8);
  EXPECT_EQ(memcmp(out.data() + sizeof(DEVMODEW), "TESTPRIV", 8), 0);
  // The printer's default DEVMODE is the driver's, private part included;
  // the driver asking for the printer's record meanwhile does not loop.
  HANDLE h = Open(PRINTER_ACCESS_USE, name);
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> record(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, record.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(info->pDevMode->dmDriverExtra, 8);
  // A5 was merged only into the caller's output buffer above, so the printer's default still reads
  // A4.
  EXPECT_EQ(info->pDevMode->dmPaperSize, DMPAPER_A4);
  WORD papers[4] = {};
  EXPECT_EQ(DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(papers), nullptr), 2);
  EXPECT_EQ(papers[1], DMPAPER_A5);
  // The sample printer's driver has no UI module yet: it answers from its description.
  EXPECT_GT(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERS, nullptr, nullptr), 2);
}

TEST_F(DriverUiTest, InstalledPrintProcessorAnswersItsDatatypesAndCapabilities) {
  WCHAR dir[MAX_PATH];
  DWORD needed = 0, count = 0;
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  fs::create_directories(Native(dir));
  fs::copy_file(lib_ + "/cvxtest_printproc.so", Native(dir) + "/testproc.so");
  std::vector<BYTE> buf(512);
  ASSERT_TRUE(EnumPrintProcessorsW(nullptr, nullptr, 1, buf.data(), 512, &needed, &count));
  // The second entry is the copied module, named after its file without the extension.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTPROCESSOR_INFO_1W*>(buf.data())[1].pName), u"testproc");
  ASSERT_TRUE(EnumPrintProcessorDatatypesW(nullptr, const_cast<LPWSTR>(u"testproc"), 1, buf.data(), 512, &needed,
                                           &count));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(reinterpret_cast<DATATYPES_INFO_1W*>(buf.data())[1].pName), u"NT EMF 1.008");

  HANDLE h = Open(PRINTER_ALL_ACCESS);
  needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> record(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, record.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
  std::u16string processor = u"testproc", text = u"TEXT";
  info->pPrintProcessor = processor.data();
  info->pDatatype = text.data();
  // Only the datatype differs between this refused call and the accepted one below, so the refusal
  // is due to TEXT and not to the processor or the rest of the record.
  EXPECT_FALSE(SetPrinterW(h, 2, record.data(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATATYPE));
  std::u16string raw = u"RAW";
  info->pDatatype = raw.data();
  ASSERT_TRUE(SetPrinterW(h, 2, record.data(), 0)) << GetLastError();
  PRINTPROCESSOR_CAPS_1 caps{};
  DWORD type = 0;
  // The value name ends in the datatype asked about. This must follow the successful SetPrinterW,
  // which makes testproc the printer's processor.
  ASSERT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), &type, reinterpret_cast<BYTE*>(&caps),
                            sizeof caps, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(caps.dwNumberOfCopies, 42u);
}

}  // namespace
}  // namespace spooler_test
