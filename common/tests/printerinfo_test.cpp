// Printer, port and driver information, and the printer-data and registry
// settings built on it, against an installed printer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/cvcommon.h"
#include "common/printerinfo.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// Serves twice in PerUserValues: as the text stored under CVRestrictedUserGuid and as the folder
// name expected below Software\Corvane. The braces belong to the name. sizeof counts the
// terminator, so 38 characters are stored as 78 bytes.
constexpr char16_t kGuid[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";

// All tests share one installed printer, but each opens its own handle with full access and starts
// on port USB001. The fixture itself deletes no printer data and no registry keys, so a test that
// needs a value to be absent has to delete it first.
class PrinterInfoTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. An installation problem is not asserted here; it stays as
  // text in printer_.error, and SetUp turns it into a failure of each test.
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "printerinfo";
    // The string resources are a module with version information.
    setup.componentValues = {{u"Component_R_B", u"cvxtest_commonver.dll"}};
    setup.modules = {"cvxtest_commonver"};
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }

  // The order matters: the system root must be that of the sample printer before the printer is
  // opened, and SetPort works on the opened handle. A fatal failure here skips the test body but
  // not TearDown, which is why TearDown checks the handle for null.
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    h_ = Open(PRINTER_ALL_ACCESS);
    ASSERT_NE(h_, nullptr);
    SetPort(u"USB001");
  }
  void TearDown() override {
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ResetBase();
    cvx::testing::SetSystemRoot(TempRoot());
  }

  // Gives null when the printer can't be opened with the requested rights, so callers must check
  // the result. The caller closes the handle; only h_ is closed by TearDown. The name is a local
  // string because OpenPrinterW wants a writable pointer.
  HANDLE Open(ACCESS_MASK access) {
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    return OpenPrinterW(name.data(), &h, &defaults) ? h : nullptr;
  }
  // Reads the whole level 2 structure, replaces one pointer in it and writes everything back, so
  // the other printer settings keep their values. A failed assertion leaves only this helper; the
  // calling test goes on.
  void SetPort(const std::u16string& port) {
    PRINTER_INFO_2W* info = nullptr;
    ASSERT_TRUE(CCVCommon::BGetPrinterInfo2(h_, nullptr, nullptr, &info));
    std::u16string p = port;
    // From here info points into p, so p has to live until SetPrinterW returns. LocalFree later
    // releases only the block that BGetPrinterInfo2 gave out; the port text belongs to the string.
    info->pPortName = p.data();
    ASSERT_TRUE(SetPrinterW(h_, 2, reinterpret_cast<BYTE*>(info), 0)) << GetLastError();
    LocalFree(info);
  }
  void SetText(const char16_t* name, const std::u16string& text) {
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(name), REG_SZ, (BYTE*)text.c_str(),
                              DWORD((text.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  // Turns a failed read into the text "<missing>", so a test can check for absence with a plain
  // comparison and still tell it from a value that exists but is empty. The buffer from
  // BReadPrinterData must be released with LocalFree after the copy.
  std::u16string Text(const char16_t* name) {
    BYTE* data = nullptr;
    if (!BReadPrinterData(h_, name, &data)) return u"<missing>";
    std::u16string s(reinterpret_cast<const char16_t*>(data));
    LocalFree(data);
    return s;
  }
  // A key of a port monitor with REG_SZ values.
  static void AddMonitorPort(const std::u16string& monitor, const std::u16string& port,
                             const std::vector<std::pair<std::u16string, std::u16string>>& values) {
    std::u16string path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + monitor + u"\\Ports\\" + port;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] : values) {
      // An empty value is still written, as a terminator of two bytes. The address tests rely on
      // this: a value that exists but is empty is a different case from one that was not created.
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, (const BYTE*)value.c_str(), DWORD((value.size() + 1) * 2));
    }
    RegCloseKey(key);
  }

  static inline InstalledPrinter printer_;
  HANDLE h_ = nullptr;
};

// The class comes from the port name alone; no port is registered with a monitor here. LPT ports
// give their own number, so LPT3: is 3, while a file path (8) differs from FILE: (6). Names of
// network ports fall through to 0.
TEST_F(PrinterInfoTest, PortClasses) {
  struct Case {
    const char16_t* port;
    int type;
  } cases[] = {{u"USB001", 4}, {u"DOT4_001", 5}, {u"C:\\out.prn", 8}, {u"LPT1:", 1}, {u"LPT3:", 3},
               {u"FILE:", 6},  {u"10.0.0.5:9100", 0}, {u"IP_10.0.0.5", 0}};
  for (const Case& c : cases) {
    SetPort(c.port);
    EXPECT_EQ(CCVCommon::IGetPortType(h_), c.type) << cvx::base::WideToUtf8(c.port);
  }
  // A null handle gives the same 0 as a network port, so 0 alone does not prove that a port was
  // read.
  EXPECT_EQ(CCVCommon::IGetPortType(nullptr), 0);
}

TEST_F(PrinterInfoTest, PortAddressesComeFromThePortMonitors) {
  // These ports fix the order of the sources. A filled IPV6AddressEx wins over IPAddress, as for
  // IP_V6; an empty one is passed over, as for IP_10.0.0.5. HostName is used when IPAddress is
  // empty, and when all are empty, as for EMPTY, there is no answer.
  AddMonitorPort(u"Standard TCP/IP Port", u"IP_10.0.0.5", {{u"IPV6AddressEx", u""}, {u"IPAddress", u"10.0.0.5"}});
  AddMonitorPort(u"Standard TCP/IP Port", u"IP_V6", {{u"IPV6AddressEx", u"fe80::1"}, {u"IPAddress", u"10.0.0.6"}});
  AddMonitorPort(u"Standard TCP/IP Port", u"NAMED", {{u"IPAddress", u""}, {u"HostName", u"printer.example"}});
  AddMonitorPort(u"Standard TCP/IP Port", u"COM5:", {{u"IPAddress", u"10.0.0.7"}});
  // COM1: has an address here just like COM5:, yet the table below expects 0 for it and 1 for
  // COM5:. The port name therefore counts too, not only what the monitor has stored.
  AddMonitorPort(u"Standard TCP/IP Port", u"COM1:", {{u"IPAddress", u"10.0.0.8"}});
  AddMonitorPort(u"Standard TCP/IP Port", u"EMPTY", {{u"IPAddress", u""}, {u"HostName", u""}});
  struct Case {
    const char16_t* port;
    int answer;
    const char16_t* address;
  } cases[] = {
      {u"IP_10.0.0.5", 1, u"10.0.0.5"},   {u"IP_V6", 1, u"fe80::1"},   {u"NAMED", 1, u"printer.example"},
      {u"COM5:", 1, u"10.0.0.7"},         {u"COM1:", 0, u""},          {u"USB001", 0, u""},
      {u"EMPTY", 0, u""},                 {u"IP_UNKNOWN", 0, u""},
      {u"1394_1", 0, u""},  // no IEEE 1394 device on this machine
  };
  for (const Case& c : cases) {
    // A new zeroed buffer for each port keeps an address from an earlier pass out of the
    // comparison, which matters for the cases that expect an empty text.
    WCHAR address[CV_PORT_ADDRESS_CCH] = {};
    EXPECT_EQ(CCVCommon::IGetPortIPAddress(c.port, address), c.answer) << cvx::base::WideToUtf8(c.port);
    EXPECT_EQ(std::u16string(address), c.address);
  }
}

TEST_F(PrinterInfoTest, AnIeee1394DeviceThatCannotBeAskedGivesNoAnswer) {
  std::u16string device =
      u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\dev1";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (device + u"\\#\\Device Parameters").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The port name is stored in two parts, the base "1394_" as text and the number 2 as a DWORD.
  // Together they make 1394_2, the one name that the lookup below may match.
  const char16_t base[] = u"1394_";
  DWORD number = 2;
  RegSetValueExW(key, u"Base Name", 0, REG_SZ, (const BYTE*)base, sizeof(base));
  RegSetValueExW(key, u"Port Number", 0, REG_DWORD, (const BYTE*)&number, 4);
  RegCloseKey(key);
  // The link belongs to the "#" key, one level above Device Parameters. That key already exists as
  // the parent of the first one, so the call only opens it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (device + u"\\#").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const char16_t link[] = u"\\\\?\\SBP2#1394_printer#1";
  RegSetValueExW(key, u"SymbolicLink", 0, REG_SZ, (const BYTE*)link, sizeof(link));
  RegCloseKey(key);

  WCHAR path[260];
  // The lookup needs both parts to fit: 1394_1 has the right base but another number, and 1394_x
  // has no number at all. Only 1394_2 leads to the stored symbolic link.
  EXPECT_FALSE(CCVCommon::BGet1394DevicePath(u"1394_1", path));
  ASSERT_TRUE(CCVCommon::BGet1394DevicePath(u"1394_2", path));
  EXPECT_EQ(std::u16string(path), link);
  EXPECT_FALSE(CCVCommon::BGet1394DevicePath(u"1394_x", path));
  // The device is listed but does not answer: keep what was stored (7).
  WCHAR address[CV_PORT_ADDRESS_CCH] = u"";
  EXPECT_EQ(CCVCommon::IGetPortIPAddress(u"1394_2", address), 7);
  EXPECT_EQ(std::u16string(address), u"");
}

TEST_F(PrinterInfoTest, EmbeddedWebServerAddress) {
  AddMonitorPort(u"Standard TCP/IP Port", u"IP_10.0.0.9", {{u"IPAddress", u"10.0.0.9"}});
  SetPort(u"IP_10.0.0.9");
  EXPECT_TRUE(CCVCommon::BUpdateEWSAddress(h_));
  // The stored text is the address, a comma and a flag. A port with a network address gets flag 0,
  // and BIsEWSReachable reads this same value back.
  EXPECT_EQ(Text(u"CVEWSIPAddress"), u"10.0.0.9,0");
  EXPECT_TRUE(CCVCommon::BIsEWSReachable(h_));

  SetPort(u"USB001");
  // Returns TRUE here as well, although the port has no address and the old value is removed. The
  // result tells that the update worked, not that an address is present.
  EXPECT_TRUE(CCVCommon::BUpdateEWSAddress(h_));
  EXPECT_EQ(Text(u"CVEWSIPAddress"), u"<missing>");
  EXPECT_FALSE(CCVCommon::BIsEWSReachable(h_));

  // Flag 1: a local printer offers the pages from Windows XP on.
  SetText(u"CVEWSIPAddress", u"10.0.0.9,1");
  cvx::testing::SetOsVersion(5, 0, 2195);
  EXPECT_FALSE(CCVCommon::BIsEWSReachable(h_));
  cvx::testing::SetOsVersion(5, 1, 2600);
  EXPECT_TRUE(CCVCommon::BIsEWSReachable(h_));
  // The version stays at 5.1 for the last two cases, where flag 1 was just accepted. The FALSE
  // answers therefore come from the text itself: first no flag at all, then the flag 2.
  SetText(u"CVEWSIPAddress", u"10.0.0.9");
  EXPECT_FALSE(CCVCommon::BIsEWSReachable(h_));
  SetText(u"CVEWSIPAddress", u"10.0.0.9,2");
  EXPECT_FALSE(CCVCommon::BIsEWSReachable(h_));
}

TEST_F(PrinterInfoTest, WriteAccessReopensWithFullRights) {
  HANDLE user = Open(PRINTER_ACCESS_USE);
  ASSERT_NE(user, nullptr);
  HANDLE out = nullptr;
  BOOL opened = FALSE;
  // The result is reversed from what the name suggests: FALSE means that out can be written to,
  // TRUE that only the handle passed in is left. opened tells separately whether out is a new
  // handle.
  EXPECT_FALSE(CCVCommon::BOpenPrinterForWrite(user, u"CVX Office", nullptr, &out, &opened));  // writable
  EXPECT_TRUE(opened);
  EXPECT_NE(out, user);
  // Only a handle that was newly opened may be closed by the caller. In the next case out is h_
  // itself, and closing it would take the handle away from the rest of the test and from TearDown.
  if (opened) ClosePrinter(out);
  EXPECT_FALSE(CCVCommon::BOpenPrinterForWrite(h_, u"CVX Office", nullptr, &out, &opened));
  EXPECT_FALSE(opened);
  EXPECT_EQ(out, h_);
  // A standard user can not reopen with full rights.
  cvx::testing::SetRegistryStandardUser(true);
  EXPECT_TRUE(CCVCommon::BOpenPrinterForWrite(user, u"CVX Office", nullptr, &out, &opened));
  EXPECT_EQ(out, user);
  cvx::testing::SetRegistryStandardUser(false);
  ClosePrinter(user);
}

TEST_F(PrinterInfoTest, DriverFilesAndPrintProcessor) {
  LPWSTR path = nullptr;
  ASSERT_TRUE(CCVCommon::BGetDriverFilePath(h_, &path, u"cvxstrings.DLL"));
  std::u16string file = path;
  LocalFree(path);
  // Without a file name the function gives the bare driver directory, with no backslash at the
  // end. The full path is that directory, one backslash and the name, with its case kept.
  ASSERT_TRUE(CCVCommon::BGetDriverFilePath(h_, &path, nullptr));
  std::u16string dir = path;
  LocalFree(path);
  EXPECT_EQ(file, dir + u"\\cvxstrings.DLL");
  // A name of 250 characters is refused. path still holds the pointer freed above, so the check
  // for null shows that the function overwrites it on failure and leaves nothing to free.
  EXPECT_FALSE(CCVCommon::BGetDriverFilePath(h_, &path, std::u16string(250, u'x').c_str()));
  EXPECT_EQ(path, nullptr);

  EXPECT_TRUE(CCVCommon::BIsDependentFile(h_, u"cvxoffice.ini"));
  EXPECT_FALSE(CCVCommon::BIsDependentFile(h_, u"cvxsvc.dll"));

  CCVCommon common;
  LPWSTR key = nullptr;
  // Despite its name, the function gives the path of the driver's registry key, which the caller
  // frees. It needs an object because the environment name, "Windows x64", stays behind in a
  // string member that is read back below.
  ASSERT_TRUE(common.BGetDriverDirectory(h_, printer_.driverName.c_str(), &key));
  EXPECT_EQ(std::u16string(key),
            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\version-3\\" +
                printer_.driverName);
  LocalFree(key);
  EXPECT_EQ(std::u16string(common.PszGetStringMember()), u"Windows x64");

  PRINTPROCESSOR_CAPS_1 caps = {};
  ASSERT_TRUE(CCVCommon::BGetPrintProcCaps(h_, &caps));
  EXPECT_EQ(caps.dwNupOptions, 0x812Bu);
  EXPECT_TRUE(CCVCommon::BCanPrintProcReverse(h_));

  LPWSTR object = CCVCommon::PBuildPerVersionObjectName(h_);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(std::u16string(object), u"A583A43E_6FD9_4DBF_97D6_B23A5DBBDFBBk4m_0");  // no cvxui installed
  LocalFree(object);
}

TEST(PrinterInfoPlainTest, ClusterAndLocale) {
  EXPECT_FALSE(BIsClusterPrintServer(u"\\\\server\\printer"));  // no cluster API here
  EXPECT_FALSE(BIsClusterPrintServer(u"printer"));
  EXPECT_FALSE(BIsClusterPrintServer(u"\\\\server"));
  // The answer does not simply follow the local units: 0x080A for Mexico gives FALSE, while 0x0407
  // for Germany gives TRUE.
  cvx::testing::SetUserLocale(0x080A);  // Mexico, country 52
  EXPECT_FALSE(BIsMetricLocale());
  cvx::testing::SetUserLocale(0x0407);
  EXPECT_TRUE(BIsMetricLocale());
  // Sets US English again, because this test has no fixture whose TearDown could do it.
  cvx::testing::SetUserLocale(0x0409);
}

// ---- settings

TEST_F(PrinterInfoTest, PerUserValues) {
  // Without the user GUID there is no per-user root.
  BYTE* data = nullptr;
  DWORD cb = 0;
  // Another test run may have left a GUID in the printer data, so it is removed before the case
  // that needs it to be missing.
  DeletePrinterDataExW(h_, u"CVPresetRoot", u"CVRestrictedUserGuid");
  EXPECT_FALSE(CCVCommon::BReadUserPresetBinary(h_, nullptr, u"CVPreset", &data, &cb));
  ASSERT_EQ(SetPrinterDataExW(h_, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)kGuid, sizeof(kGuid)),
            DWORD(ERROR_SUCCESS));

  // A missing key is created with the one byte 0x01.
  ASSERT_TRUE(CCVCommon::BReadUserPresetBinary(h_, u"Sub", u"CVPreset", &data, &cb));
  EXPECT_EQ(cb, 1u);
  EXPECT_EQ(data[0], 0x01);
  LocalFree(data);
  HKEY key = nullptr;
  // The read itself made this key. The steps below depend on it: Sub now exists under the user's
  // root, while CVBIDIInfo was not created there.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(u"Software\\Corvane\\") + kGuid + u"\\Sub").c_str(), 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // The per-user setting falls back to printer data of the same name when
  // its key does not open.
  const BYTE value[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"CVDeviceValue"), REG_BINARY, (BYTE*)value, 5),
            DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(CCVCommon::BReadUserPrinterSetting(h_, u"CVBIDIInfo", u"CVDeviceValue", &data, &cb));
  EXPECT_EQ(cb, 5u);
  EXPECT_EQ(std::vector<BYTE>(data, data + cb), std::vector<BYTE>(value, value + 5));
  LocalFree(data);
  // The printer still has CVDeviceValue, but it is not consulted. Sub opens, so the missing value
  // counts as missing; only a key that does not open leads to the fallback.
  EXPECT_FALSE(CCVCommon::BReadUserPrinterSetting(h_, u"Sub", u"CVDeviceValue", &data, &cb));  // key opens

  const BYTE bin[] = {9, 8};
  EXPECT_TRUE(CCVCommon::BWriteUserBinary(u"CVTest", u"Bin", bin, 2));
  // A key name of 250 characters no longer fits once the fixed start of the path is added, and the
  // write is refused.
  EXPECT_FALSE(CCVCommon::BWriteUserBinary(std::u16string(250, u'k').c_str(), u"Bin", bin, 2));
}

TEST_F(PrinterInfoTest, PerProcessFlagsAreExactlyTrue) {
  auto pdm = std::make_unique<PRIVATEDEVMODE>();
  std::memset(pdm.get(), 0, sizeof(PRIVATEDEVMODE));
  CCVCommon::VWriteTagBlock(pdm.get());  // marker GUID all zero: the process id names the key
  WCHAR path[260];
  ASSERT_TRUE(CCVCommon::BBuildProcessKeyPath(pdm.get(), path, 260));
  EXPECT_EQ(std::u16string(path),
            u"Software\\Corvane\\CVProcID" + cvx::base::Utf8ToWide(std::to_string(GetCurrentProcessId())));

  // Creates the key if needed and writes the flag as text below HKEY_CURRENT_USER, the root for
  // the paths that BBuildProcessKeyPath gives. The tests differ only in the spelling of the text.
  auto setFlag = [&](const char16_t* keyPath, const char16_t* name, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text.c_str(), DWORD((text.size() + 1) * 2));
    RegCloseKey(key);
  };
  setFlag(path, u"ProcessingMarlow", u"TRUE");
  // Lower case on purpose: "true" does not count as set, only "TRUE" does.
  setFlag(path, u"ProcessingConvertDevmode", u"true");
  EXPECT_TRUE(CCVCommon::BIsProcessingMarlow(pdm.get()));
  // A null DEVMODE is allowed and falls back to the key named by the process id, where the flag
  // was set above.
  EXPECT_TRUE(CCVCommon::BIsProcessingMarlow(nullptr));
  EXPECT_FALSE(CCVCommon::BIsProcessingConvertDevmode(pdm.get()));

  // A marked DEVMODE names its own key.
  const GUID marker = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  pdm->TagBlock.guidMarker = marker;
  ASSERT_TRUE(CCVCommon::BBuildProcessKeyPath(pdm.get(), path, 260));
  // The last eight bytes of the GUID are split two and six, so 1 to 8 appear as 0102-030405060708.
  // The flags written above lie under the process id key, so with the marker in place they are no
  // longer seen.
  EXPECT_EQ(std::u16string(path), u"Software\\Corvane\\CVProcID{12345678-9ABC-DEF0-0102-030405060708}");
  EXPECT_FALSE(CCVCommon::BIsProcessingMarlow(pdm.get()));
}

TEST_F(PrinterInfoTest, SerialNumberAndDriverVersion) {
  HKEY key = nullptr;
  std::u16string config = u"SOFTWARE\\Corvane\\CVIM Printing System Config\\CVX Office";
  // Both places are emptied first. That way the key found below, and the values in it, can only
  // come from the call under test.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, config.c_str());
  DeletePrinterDataW(h_, const_cast<LPWSTR>(u"SerialNumber"));

  // A network port: no serial-number job, but the driver name and version.
  SetPort(u"10.0.0.5:9100");
  const LPCWSTR options[] = {u"SerialNumber", u"driverdata"};
  EXPECT_TRUE(CCVCommon::BRefreshSerialNumber(h_, options, 2));
  EXPECT_EQ(Text(u"SerialNumber"), u"<missing>");
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, config.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  WCHAR text[64] = {};
  DWORD type = 0, cb = sizeof(text);
  EXPECT_EQ(RegQueryValueExW(key, u"DriverName", nullptr, &type, (BYTE*)text, &cb), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"CVX Office");
  // cb is both input and output. After the first query it holds 22, the bytes of "CVX Office" with
  // its terminator, but the version text needs 28. Without the reset the second query would fail
  // for lack of space.
  cb = sizeof(text);
  EXPECT_EQ(RegQueryValueExW(key, u"DriverVersion", nullptr, &type, (BYTE*)text, &cb), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"5.2.3790.1830");
  RegCloseKey(key);

  // A USB port gets the (empty) serial-number job.
  SetPort(u"USB001");
  const LPCWSTR serialOnly[] = {u"SerialNumber"};
  EXPECT_TRUE(CCVCommon::BRefreshSerialNumber(h_, serialOnly, 1));
  // "<unavailable>" is text really stored in the printer data, unlike "<missing>", which is made
  // up by the Text helper when there is no value.
  EXPECT_EQ(Text(u"SerialNumber"), u"<unavailable>");
}

TEST_F(PrinterInfoTest, ToolboxSettingsGoFromTheRegistryToPrinterData) {
  HKEY key = nullptr;
  std::u16string toolbox = u"SOFTWARE\\Corvane\\Lumagraph\\DQXToolBox\\" + printer_.driverName;
  std::u16string config = u"SOFTWARE\\Corvane\\CVIM Printing System Config\\" + printer_.driverName;
  DeletePrinterDataW(h_, const_cast<LPWSTR>(u"DefaultIniFile"));
  EXPECT_FALSE(CCVCommon::BSyncToolboxSettings(h_));  // nothing to copy
  // The two settings come from different registry keys, each ending in the driver name, and both
  // land in the printer data under their own value names. std::tuple turns the literals into
  // pointers, so both entries have the same type although the texts differ in length.
  for (auto [path, name, value] : {std::tuple{toolbox, u"DefaultIniFile", u"C:\\Tools\\box.ini"},
                                   std::tuple{config, u"ToolboxPath", u"C:\\Tools\\box.exe"}}) {
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string v = value;
    RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)v.c_str(), DWORD((v.size() + 1) * 2));
    RegCloseKey(key);
  }
  EXPECT_TRUE(CCVCommon::BSyncToolboxSettings(h_));
  EXPECT_EQ(Text(u"DefaultIniFile"), u"C:\\Tools\\box.ini");
  EXPECT_EQ(Text(u"ToolboxPath"), u"C:\\Tools\\box.exe");
}

TEST_F(PrinterInfoTest, BorderlessMarker) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\CV Unidrv\\Borderless Forms", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t data[] = u"Borderless";
  RegSetValueExW(key, u"Poster", 0, REG_SZ, (const BYTE*)data, sizeof(data));
  RegCloseKey(key);
  // The form name is looked up as the name of a value, whose data is the word "Borderless". Letter
  // has no such value, and that gives FALSE.
  EXPECT_TRUE(CCVCommon::BQueryMakerRegValue(u"Poster"));
  EXPECT_FALSE(CCVCommon::BQueryMakerRegValue(u"Letter"));
}

}  // namespace
