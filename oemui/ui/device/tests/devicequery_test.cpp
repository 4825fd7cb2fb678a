// The device-answer store and the device query: answers converted into
// the store's registry forms, the slots an update prepares, the query of
// the built-in table against the simulated printer (batches, memory retry,
// console language), and a device that answers nothing.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/net_printer.h"

namespace device_query_test {
namespace {

constexpr const char16_t* kPrinter = u"CVX Net";
constexpr const char16_t* kPort = u"127.0.0.1:9100";
constexpr const char16_t* kGuid = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

constexpr const char* kDevice =
    "model = CVX Office 5000\n"
    "serial = SN0001\n"
    "memory_kb = 262144\n"
    "duplex = 1\n"
    "disk = 1\n"
    "tray1 = 100, MP TRAY\n"
    "tray2 = 500, CASSETTE\n"
    "tray3 = 500, LOWER CASSETTE\n"
    "bin1 = Top Bin\n"
    "media13 = Letterhead Plus\n"
    "phd2.model = STAPLER/STACKER\n"
    "phd2.options = 2/3 HOLE PUNCH | POST INSERTER\n"
    "phd1.memory = 01 04\n"
    "roll1 = 2, 32766, Acme, Bond, 7, 21600\n"
    "console_language = 3\n";

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}
std::string Utf16(const std::u16string& t) {
  return std::string(reinterpret_cast<const char*>(t.c_str()), (t.size() + 1) * sizeof(char16_t));
}
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

struct Stored {
  DWORD type = REG_NONE;
  std::string bytes;
  bool operator==(const Stored& o) const { return type == o.type && bytes == o.bytes; }
};
std::ostream& operator<<(std::ostream& os, const Stored& s) {
  os << "type " << s.type << " bytes";
  for (unsigned char c : s.bytes) os << ' ' << std::hex << int(c) << std::dec;
  return os;
}

class DeviceQueryTest : public cvxtest::NetPrinterTest {
 protected:
  std::string DeviceState() const override { return kDevice; }
  DWORD ComModel() const override { return COINIT_MULTITHREADED; }
  void SetUp() override {
    NetPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(cvxtest::SetRestrictedUserGuid(printer_, kGuid), DWORD(ERROR_SUCCESS));
    config_.BSetPrinterHandle(printer_);
  }
  // Read straight from the user's registry, not through the driver's reader.
  Stored Read(const std::u16string& name) {
    Stored s;
    std::u16string key = std::u16string(u"Software\\Corvane\\") + kGuid + u"\\CVBIDIInfo";
    BYTE buf[2048];
    DWORD cb = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &s.type, buf, &cb) !=
        ERROR_SUCCESS)
      return Stored{};
    s.bytes.assign(reinterpret_cast<char*>(buf), cb);
    return s;
  }
  static Stored Text(const std::u16string& t) { return Stored{REG_SZ, Utf16(t)}; }
  static Stored Number(DWORD v) { return Stored{REG_DWORD, Dword(v)}; }

  CCVBidiAutoConfig config_;
};

// ---- storing one answer

TEST_F(DeviceQueryTest, AnswersAreStoredInTheirRegistryForms) {
  struct Case {
    const char16_t* name;
    BYTE type;
    std::string data;
    DWORD before;  // REG_NONE, or the type of the value stored first
    BOOL result;
    Stored after;
  } cases[] = {
      // Roman-8 prefix and printable text: the text after the prefix
      {u"A1", 4, Bytes({0x01, 0x15, 'A', 'B'}), REG_NONE, TRUE, Text(u"AB")},
      {u"A2", 0, Bytes({0x01, 0x0B, 'C'}), REG_NONE, TRUE, Text(u"C")},
      // the prefix with a byte that is not printable: raw bytes, or, over a
      // text already stored, every byte widened
      {u"A3", 4, Bytes({0x01, 0x15, 'A', 0x07}), REG_NONE, TRUE, Stored{REG_BINARY, Bytes({0x01, 0x15, 'A', 0x07})}},
      {u"A4", 4, Bytes({0x01, 0x15, 'A', 0x07}), REG_SZ, TRUE, Text(u"\x01\x15" u"A\x07")},
      // 16-bit text: length / 2 - 1 units
      {u"A5", 4, Bytes({0x02, 0x4E, 'A', 0, 'B', 0}), REG_NONE, TRUE, Text(u"AB")},
      {u"A6", 4, Bytes({0x02, 0x4E, 'A', 0, 'B'}), REG_NONE, TRUE, Text(u"A")},
      // UTF-8 text; bytes that are no UTF-8 store nothing
      {u"A7", 5, Bytes({0xFD, 0xE8, 0xC3, 0xA9}), REG_NONE, TRUE, Text(u"\u00E9")},
      {u"A8", 4, Bytes({0xFD, 0xE8, 0xFF, 0xFE}), REG_NONE, FALSE, Stored{}},
      // the media mask stays binary even when it reads as text
      {u"MEDIA-NAMES-AVAILABLE", 4, "AB", REG_NONE, TRUE, Stored{REG_BINARY, "AB"}},
      // plain text, up to its first zero; an empty string
      {u"A9", 4, "abc", REG_NONE, TRUE, Text(u"abc")},
      {u"A10", 4, Bytes({'A', 'B', 0}), REG_NONE, TRUE, Text(u"AB")},
      {u"A11", 4, "", REG_NONE, TRUE, Text(u"")},
      // numbers: exactly four bytes, else nothing
      {u"N1", 2, Dword(262144), REG_NONE, TRUE, Number(262144)},
      {u"N2", 8, Dword(7), REG_NONE, TRUE, Number(7)},
      {u"N3", 1, Bytes({5, 0}), REG_NONE, TRUE, Stored{}},
      // a type the store does not take
      {u"T1", 9, "x", REG_NONE, TRUE, Stored{}},
  };
  for (const Case& c : cases) {
    if (c.before == REG_SZ) config_.BWriteTextPlaceholder(c.name);
    EXPECT_EQ(CCVBidiAutoConfig::BStoreDeviceValue(c.name, printer_, reinterpret_cast<const BYTE*>(c.data.data()),
                                                   DWORD(c.data.size()), c.type),
              c.result)
        << std::string(c.name, c.name + lstrlenW(c.name)).c_str();
    EXPECT_EQ(Read(c.name), c.after) << std::string(c.name, c.name + lstrlenW(c.name)).c_str();
  }
  // A number of two bytes leaves the placeholder.
  config_.BWriteNumber(u"hrMemorySize", CV_BIDI_NUMBER_PLACEHOLDER);
  CCVBidiAutoConfig::BStoreDeviceValue(u"hrMemorySize", printer_, reinterpret_cast<const BYTE*>("\1\2"), 2, 2);
  EXPECT_EQ(Read(u"hrMemorySize"), Number(6400));
  // Without the user guid nothing can be stored.
  DeletePrinterDataExW(printer_, u"CVPresetRoot", u"CVRestrictedUserGuid");
  EXPECT_FALSE(CCVBidiAutoConfig::BStoreDeviceValue(u"A9", printer_, reinterpret_cast<const BYTE*>("x"), 1, 4));
}

TEST_F(DeviceQueryTest, TheTableHasItsRowsAndIdentifiers) {
  int cRows = 0;
  const CVDEVICEVALUE* rows = CCVBidiAutoConfig::PGetDeviceValueTable(&cRows);
  ASSERT_EQ(cRows, 115);
  struct Case {
    int row;
    const char16_t* name;
    const char16_t* oid;
  } cases[] = {
      {0, u"MODEL_NAME", u"1.3.6.1.4.1.32473.2.3.9.4.2.1.1.3.2.0"},
      {2, u"prtMediaPathType2", u"1.3.6.1.2.1.43.13.4.1.9.1.2"},
      {10, u"hrMemorySize", u"1.3.6.1.2.1.25.2.2.0"},
      {17, u"PHD2-NUMBER-OF-OPTIONS", u"1.3.6.1.4.1.32473.2.3.9.4.2.1.1.4.5.2.5.0"},
      {31, u"PHD1-DEVICE-MEMORY", u"1.3.6.1.4.1.32473.2.3.9.4.2.1.4.1.7.3.1.4.0"},
      {55, u"MEDIA13-NAME", u"1.3.6.1.4.1.32473.2.3.9.4.2.1.4.1.8.3.13.1.0"},
      {113, u"prtConsoleLocalization", u"1.3.6.1.2.1.43.5.1.1.10.1"},
      {114, u"MEDIA-NAMES-AVAILABLE", u"1.3.6.1.4.1.32473.2.3.9.4.2.1.4.1.8.1.1.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(rows[c.row].pszName), c.name) << c.row;
    WCHAR oid[256];
    CCVBidiAutoConfig::VBuildOidText(&rows[c.row], oid, 256);
    EXPECT_EQ(std::u16string(oid), c.oid) << c.row;
  }
}

// ---- the query of the table

TEST_F(DeviceQueryTest, TheTableQueryStoresAnswersAndKeepsPlaceholdersForTheRest) {
  ASSERT_TRUE(config_.BPrepareAnswerSlots());
  ASSERT_TRUE(config_.BQueryDeviceTable());
  struct Case {
    const char16_t* name;
    Stored value;
  } cases[] = {
      {u"MODEL_NAME", Text(u"CVX Office 5000")},
      {u"SERIAL_NUMBER", Text(u"SN0001")},
      {u"hrMemorySize", Number(262144)},
      {u"prtMediaPathType2", Number(3)},
      {u"hrDiskStorageMedia2", Number(3)},
      {u"hrDiskStorageMedia3", Number(6400)},
      {u"prtInputMaxCapacity2", Number(500)},
      {u"prtInputMaxCapacity4", Number(6400)},
      {u"prtInputModel3", Text(u"LOWER CASSETTE")},
      {u"prtInputModel4", Text(u" ")},
      {u"prtOutputName1", Text(u"Top Bin")},
      {u"prtOutputName2", Text(u" ")},
      {u"PHD1-MODEL", Text(u" ")},
      {u"PHD2-MODEL", Text(u"STAPLER/STACKER")},
      {u"PHD1-DEVICE-MEMORY", Stored{REG_BINARY, Bytes({0x01, 0x04})}},
      {u"PHD2-DEVICE-MEMORY", Stored{REG_BINARY, Bytes({0x00})}},
      {u"PHD2-NUMBER-OF-OPTIONS", Number(2)},
      {u"PHD3-NUMBER-OF-OPTIONS", Number(0)},
      {u"PHD2-OPTIONS-MODEL-1", Text(u"2/3 HOLE PUNCH")},
      {u"PHD2-OPTIONS-MODEL-2", Text(u"POST INSERTER")},
      {u"PHD2-OPTIONS-MODEL-3", Stored{}},
      {u"MEDIA13-NAME", Text(u"Letterhead Plus")},
      {u"MEDIA14-NAME", Text(u"")},
      // bit 12 (medium 13), first byte most significant
      {u"MEDIA-NAMES-AVAILABLE", Stored{REG_BINARY, Bytes({0x00, 0x00, 0x10, 0x00})}},
      {u"TRAY1-INSTALLED", Number(2)},
      {u"TRAY1-MEDIA-SIZE-LOADED", Number(32766)},
      {u"TRAY1-MEDIA-VENDOR", Text(u"Acme")},
      {u"TRAY1-MEDIA-NAME", Text(u"Bond")},
      {u"TRAY1-CUSTOM-MEDIA-WIDTH", Number(21600)},
      {u"TRAY2-INSTALLED", Number(0)},
      // asked while the device was switched to language 1
      {u"prtConsoleLocalization", Number(1)},
      // rows no preparation writes are not asked
      {u"HELD-JOB-ENABLE", Stored{}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(c.name), c.value) << std::string(c.name, c.name + lstrlenW(c.name)).c_str();
  // The console language went to 1 for the query and back to 3 after it.
  EXPECT_EQ(device_.SetLog(),
            "SET 1.3.6.1.2.1.43.5.1.1.10.1 int 1\n"
            "SET 1.3.6.1.2.1.43.5.1.1.10.1 int 3\n");
}

TEST_F(DeviceQueryTest, AConsoleAlreadyInLanguageOneIsNotWritten) {
  device_.SetState(std::string(kDevice) + "console_language = 1\n");
  ASSERT_TRUE(config_.BPrepareAnswerSlots());
  ASSERT_TRUE(config_.BQueryDeviceTable());
  EXPECT_EQ(device_.SetLog(), "");
  EXPECT_EQ(Read(u"MODEL_NAME"), Text(u"CVX Office 5000"));
}

TEST_F(DeviceQueryTest, AMemoryRefusedWithItsInstanceIsAskedWithoutIt) {
  device_.SetState(std::string(kDevice) +
                   "oid.1.3.6.1.2.1.25.2.2.0 = none\n"
                   "oid.1.3.6.1.2.1.25.2.2 = int:131072\n");
  ASSERT_TRUE(config_.BPrepareAnswerSlots());
  ASSERT_TRUE(config_.BQueryDeviceTable());
  EXPECT_EQ(Read(u"hrMemorySize"), Number(131072));
}

TEST_F(DeviceQueryTest, ADeviceThatAnswersNothingLeavesEveryPlaceholder) {
  device_.SetState("silent = 1\n");
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(config_.BPrepareAnswerSlots());
  EXPECT_TRUE(config_.BQueryDeviceTable());
  // Two sessions (option counts, table) of one 300 ms time-out each; a
  // generous bound against a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(Read(u"MODEL_NAME"), Text(u" "));
  EXPECT_EQ(Read(u"hrMemorySize"), Number(6400));
  EXPECT_EQ(Read(u"prtInputMaxCapacity1"), Number(6400));
  EXPECT_EQ(Read(u"PHD1-DEVICE-MEMORY"), (Stored{REG_BINARY, Bytes({0})}));
  EXPECT_EQ(Read(u"MEDIA13-NAME"), Text(u""));
  EXPECT_EQ(Read(u"TRAY1-INSTALLED"), Number(0));
  EXPECT_EQ(device_.SetLog(), "");
}

TEST_F(DeviceQueryTest, ADeviceThatStopsHalfWayKeepsTheLaterPlaceholders) {
  // Requests: the option counts' session (its check, one batch), the
  // table's session (its check, the console language read and set), then
  // the table in batches of 20; the device goes silent after the first
  // batch, which holds the model name but not the inputs or bins.
  device_.SetState(std::string(kDevice) + "silent_after = 6\n");
  ASSERT_TRUE(config_.BPrepareAnswerSlots());
  EXPECT_TRUE(config_.BQueryDeviceTable());
  EXPECT_EQ(Read(u"MODEL_NAME"), Text(u"CVX Office 5000"));
  EXPECT_EQ(Read(u"prtInputModel3"), Text(u" "));
  EXPECT_EQ(Read(u"prtOutputName1"), Text(u" "));
}

// ---- list mode: the identifiers of the helper document

// The helper document's list is asked in one request, as the table is in
// batches: a device that answers the probe, the session's check and one
// more request gives every value of the list.
TEST_F(DeviceQueryTest, AnUpdateAsksTheHelperDocumentsListInOneRequest) {
  CCVXmlRules rules;
  ASSERT_TRUE(rules.BOpen(xmltest::WriteHelperDocument(Native("scratch"), "helper.xml",
                                                       "<PmlOIDs>"
                                                       "<pmldata><pmlname>SERIAL_NUMBER</pmlname><oidvalue>1.1.3.3.0</oidvalue></pmldata>"
                                                       "<pmldata><pmlname>MODEL_NAME</pmlname><oidvalue>1.1.3.2.0</oidvalue></pmldata>"
                                                       "<pmldata><pmlname>hrMemorySize</pmlname><oidvalue>1.3.6.1.2.1.25.2.2.0</oidvalue></pmldata>"
                                                       "<pmldata><pmlname>prtMediaPathType2</pmlname><oidvalue>1.3.6.1.2.1.43.13.4.1.9.1.2</oidvalue></pmldata>"
                                                       "<pmldata><pmlname>Bogus</pmlname><oidvalue>x.y</oidvalue></pmldata>"
                                                       "</PmlOIDs>")
                             .c_str()));
  config_.BSetRulesObject(&rules);
  device_.SetState(std::string(kDevice) + "oid.1.3.6.1.2.1.43.13.4.1.9.1.2 = none\nsilent_after = 3\n");
  EXPECT_TRUE(config_.BUpdateFromDevice(TRUE));
  EXPECT_EQ(config_.m_dwStatus, 3u);
  EXPECT_EQ(Read(u"MODEL_NAME"), Text(u"CVX Office 5000"));
  EXPECT_EQ(Read(u"SERIAL_NUMBER"), Text(u"SN0001"));
  EXPECT_EQ(Read(u"hrMemorySize"), Number(262144));
  // prepared as text, unanswered: back to the number placeholder
  EXPECT_EQ(Read(u"prtMediaPathType2"), Number(6400));
  EXPECT_EQ(Read(u"Bogus"), Text(u" "));
  // only what the list names is prepared; no console switch in list mode
  EXPECT_EQ(Read(u"prtInputModel1"), Stored{});
  EXPECT_EQ(device_.SetLog(), "");
  EXPECT_EQ(Read(u"DevSetUpdate"), Number(1));
  EXPECT_EQ(Read(u"ACXStatus"), Number(3));
}

}  // namespace
}  // namespace device_query_test
