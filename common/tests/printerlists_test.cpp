// Printer-data lists and settings writers: the tray and media lists, the
// installation date, the restricted-user GUID, per-user, per-printer and
// default-user settings, the key-tree deletion, the toolbox check and the
// configuration identifier.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "common/uibase.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// One record of a list, read by its public layout: UTF-16 name up to a zero
// unit, one pad byte, a little-endian DWORD.
struct ListRecord {
  std::u16string name;
  DWORD id = 0;
  // Where the record starts in the list. The tests use it to show that records follow each other
  // without gaps.
  size_t offset = 0;
};
// Walks the records one after another, since their length depends on the name and can't be
// computed from the index. It may return fewer than count records when the list ends early, so
// callers check the size before they use an index.
std::vector<ListRecord> DecodeList(const std::vector<BYTE>& list, DWORD count) {
  std::vector<ListRecord> records;
  size_t off = 0;
  // Seven bytes is the smallest record, one with an empty name: two for the terminator, one for
  // the pad and four for the id.
  for (DWORD i = 0; i < count && off + 7 <= list.size(); i++) {
    ListRecord r;
    r.offset = off;
    while (off + 2 <= list.size() && (list[off] | list[off + 1]) != 0) {
      // Units are put together from single bytes because a record has an odd length. The second
      // record of three trays starts at offset 19, where a 16-bit read would not be aligned.
      r.name.push_back(char16_t(list[off] | list[off + 1] << 8));
      off += 2;
    }
    off += 2;
    EXPECT_EQ(list[off], 0) << "pad byte of record " << i;
    off += 1;
    r.id = Dw(list.data(), off);
    off += 4;
    records.push_back(r);
  }
  return records;
}

TEST(InfoListTest, ThreeTraysGiveTheFixedSizeListWithRecordsBackToBack) {
  WCHAR names[3][24] = {};
  const std::u16string texts[] = {u"Tray 1", u"Tray 2", u"Tray 3"};
  // copy writes no terminator; the zeroed array supplies it. Each name sits in its own field of 24
  // units, the width passed to BBuildInfoList.
  for (int i = 0; i < 3; i++) texts[i].copy(names[i], texts[i].size());
  const DWORD ids[] = {15, 7, 4};
  BYTE* list = nullptr;
  DWORD cb = 0;
  ASSERT_TRUE(BBuildInfoList(&names[0][0], 24, ids, 3, CV_TRAYINFO_RECORD_CB, CV_TRAYNAME_MAX_CCH, &list, &cb));
  // The size is fixed by the count and not by the names: one record more than there are trays, so
  // (3 + 1) * 52 = 208.
  ASSERT_EQ(cb, 208u);
  // "Tray 1" takes 12 bytes, then come two for the terminator, one pad byte and the id 15 as 0F 00
  // 00 00, 19 in all. This is why the next records are expected at 19 and 38.
  const std::vector<BYTE> first = {0x54, 0x00, 0x72, 0x00, 0x61, 0x00, 0x79, 0x00, 0x20, 0x00,
                                   0x31, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<BYTE>(list, list + 19), first);
  std::vector<BYTE> bytes(list, list + cb);
  auto records = DecodeList(bytes, 3);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].offset, 19u);
  EXPECT_EQ(records[1].name, u"Tray 2");
  EXPECT_EQ(records[1].id, 7u);
  EXPECT_EQ(records[2].offset, 38u);
  EXPECT_EQ(records[2].name, u"Tray 3");
  EXPECT_EQ(records[2].id, 4u);
  // The three records end at 3 * 19 = 57. The rest of the 208 bytes must be zero, so no leftover
  // memory gets into the stored value.
  for (DWORD i = 57; i < cb; i++) ASSERT_EQ(bytes[i], 0) << i;
  LocalFree(list);
}

TEST(InfoListTest, FullLengthNamesStayInsideTheList) {
  // Names that fill their whole field (no terminator) are cut to the
  // record's limit; a list whose records cannot all fit is refused.
  struct Case {
    DWORD count;
    DWORD cchField, cbRecord, cchMax;
    BOOL built;
  };
  // The limit lies between 52 and 53 trays. A name cut to 23 units makes a record of 53 bytes, one
  // more than the 52 reckoned for it. 52 records need 2756 bytes and exactly fill 53 * 52; 53
  // records need 2809, but 54 * 52 is only 2808.
  const Case cases[] = {{1, 24, CV_TRAYINFO_RECORD_CB, CV_TRAYNAME_MAX_CCH, TRUE},
                        {52, 24, CV_TRAYINFO_RECORD_CB, CV_TRAYNAME_MAX_CCH, TRUE},
                        {53, 24, CV_TRAYINFO_RECORD_CB, CV_TRAYNAME_MAX_CCH, FALSE},
                        {3, 64, CV_MEDIAINFO_RECORD_CB, CV_MEDIANAME_MAX_CCH, TRUE}};
  for (const Case& c : cases) {
    std::vector<WCHAR> names(size_t(c.count) * c.cchField, u'N');
    // The id has four different bytes, so a swapped byte order or a read that is off by one would
    // show. The names leave no zero unit in any field, which forces the cut at the limit.
    std::vector<DWORD> ids(c.count, 0x01020304);
    BYTE* list = nullptr;
    DWORD cb = 0;
    EXPECT_EQ(BBuildInfoList(names.data(), c.cchField, ids.data(), c.count, c.cbRecord, c.cchMax, &list, &cb),
              c.built)
        << c.count;
    // A refused list must leave the pointer null, so there is nothing to free in this case.
    if (!c.built) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_EQ(cb, (c.count + 1) * c.cbRecord);
    auto records = DecodeList(std::vector<BYTE>(list, list + cb), c.count);
    ASSERT_EQ(records.size(), c.count);
    EXPECT_EQ(records.back().name.size(), c.cchMax);
    EXPECT_EQ(records.back().id, 0x01020304u);
    LocalFree(list);
  }
}

TEST(ConfigIdTest, HashOfTheComputerNameAndGuids) {
  struct Case {
    const char16_t* computer;  // null: GetComputerNameW fails
    std::u16string id;
  };
  // With a fixed computer name and no GUIDs the result can be foretold, so the exact text is
  // compared. A failing GetComputerNameW still gives an identifier, just a different one.
  const Case cases[] = {{nullptr, u"CV7l4m0e"}, {u"HOST", u"CViu12m3"}};
  for (const Case& c : cases) {
    cvx::testing::ResetBase();
    if (c.computer == nullptr) {
      cvx::testing::InjectFailure("GetComputerNameW", ERROR_NOT_ENOUGH_MEMORY);
    } else {
      cvx::testing::SetComputerName(c.computer);
    }
    cvx::testing::InjectFailure("CoCreateGuid", ERROR_NOT_ENOUGH_MEMORY, 10);
    WCHAR sz[CV_CONFIGID_CCH];
    CCVUIBase::VMakeConfigId(sz);
    EXPECT_EQ(std::u16string(sz), c.id);
  }
  // Removes the injected failures. With real GUIDs two calls in a row must differ, even on the
  // same computer, and only the form can be checked: "CV" and six characters out of a set of 32.
  cvx::testing::ResetBase();
  WCHAR a[CV_CONFIGID_CCH], b[CV_CONFIGID_CCH];
  CCVUIBase::VMakeConfigId(a);
  CCVUIBase::VMakeConfigId(b);
  EXPECT_NE(std::u16string(a), std::u16string(b));
  for (const WCHAR* id : {a, b}) {
    EXPECT_TRUE(std::regex_match(cvx::base::WideToUtf8(id), std::regex("CV[0-9a-v]{6}"))) << cvx::base::WideToUtf8(id);
  }
}

// One sample printer serves all tests, and each opens it with full access. Values written by one
// test stay for the next as far as this fixture goes, so tests delete or overwrite what they rely
// on, the user GUID above all.
class PrinterListsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "lists";
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &h_, &all));
  }
  void TearDown() override {
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ResetBase();
    cvx::testing::SetSystemRoot(TempRoot());
  }
  // Reads a value of the printer, from the given key or, with a null key, from the plain printer
  // data. It asks for the size first and expects ERROR_MORE_DATA; any other answer gives an empty
  // vector and leaves type as it was.
  std::vector<BYTE> Data(LPCWSTR key, LPCWSTR value, DWORD* type = nullptr) {
    DWORD t = 0, cb = 0;
    DWORD rc = key ? GetPrinterDataExW(h_, key, value, &t, nullptr, 0, &cb)
                   : GetPrinterDataW(h_, const_cast<LPWSTR>(value), &t, nullptr, 0, &cb);
    if (rc != ERROR_MORE_DATA) return {};
    std::vector<BYTE> data(cb);
    rc = key ? GetPrinterDataExW(h_, key, value, &t, data.data(), cb, &cb)
             : GetPrinterDataW(h_, const_cast<LPWSTR>(value), &t, data.data(), cb, &cb);
    if (type != nullptr) *type = t;
    return rc == ERROR_SUCCESS ? data : std::vector<BYTE>{};
  }
  // Sets the name of the folder that the per-user settings use below Software\Corvane. The text
  // needs no GUID form, so the tests pass short names such as guid-1.
  void SetGuid(const std::u16string& guid) {
    SetPrinterDataExW(h_, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE, REG_SZ,
                      reinterpret_cast<BYTE*>(const_cast<char16_t*>(guid.c_str())), DWORD(2 * guid.size() + 2));
  }
  static InstalledPrinter printer_;
  std::u16string name_ = u"CVX Office";
  HANDLE h_ = nullptr;
};
InstalledPrinter PrinterListsTest::printer_;

TEST_F(PrinterListsTest, TrayAndMediaListsFollowTheDeviceCapabilities) {
  struct Case {
    WORD idsCap, namesCap;
    size_t cchName, cbId;
    const char16_t *countValue, *listValue;
    DWORD cbRecord;
    // The save functions return nothing, so success can only be seen in what they leave in the
    // printer data.
    void (*save)(LPCWSTR);
  };
  // Trays and media types differ in their layout: tray names have 24 units and ids of two bytes,
  // media names 64 units and ids of four. Both are stored as the same kind of list, with 52 or 132
  // bytes reckoned per record.
  const Case cases[] = {
      {DC_BINS, DC_BINNAMES, 24, 2, u"CVTrayCount", u"CVTRAYINFOREGDATA", 52, CCVUIBase::BSaveTrayInfo},
      {DC_MEDIATYPES, DC_MEDIATYPENAMES, 64, 4, u"CVMediaCount", u"CVMEDIAINFOREGDATA", 132,
       CCVUIBase::BSaveMediaInfo},
  };
  for (const Case& c : cases) {
    int n = DeviceCapabilitiesW(name_.c_str(), u"LPT1:", c.idsCap, nullptr, nullptr);
    ASSERT_GT(n, 0);
    std::vector<BYTE> ids(size_t(n) * c.cbId);
    std::vector<WCHAR> names(size_t(n) * c.cchName);
    ASSERT_EQ(DeviceCapabilitiesW(name_.c_str(), u"LPT1:", c.idsCap, reinterpret_cast<LPWSTR>(ids.data()), nullptr), n);
    ASSERT_EQ(DeviceCapabilitiesW(name_.c_str(), u"LPT1:", c.namesCap, names.data(), nullptr), n);
    c.save(name_.c_str());
    std::vector<BYTE> count = Data(nullptr, c.countValue);
    ASSERT_EQ(count.size(), 4u);
    ASSERT_EQ(Dw(count.data(), 0), DWORD(n));
    DWORD type = 0;
    std::vector<BYTE> list = Data(nullptr, c.listValue, &type);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    // The same rule as for a list built by hand: space for one record more than the printer
    // reports.
    ASSERT_EQ(list.size(), size_t(n + 1) * c.cbRecord);
    auto records = DecodeList(list, DWORD(n));
    ASSERT_EQ(records.size(), size_t(n));
    for (int i = 0; i < n; i++) {
      std::u16string name(names.data() + size_t(i) * c.cchName);
      // One leading space of a tray name is not carried into the list, so it is taken off the
      // expected name too. Media names are compared as they are.
      if (c.idsCap == DC_BINNAMES && !name.empty() && name[0] == u' ') name.erase(0, 1);
      EXPECT_EQ(records[i].name, name) << i;
      // Tray ids come as two bytes and are widened, since each record in the list stores a DWORD.
      DWORD id = c.cbId == 2 ? DWORD(ids[2 * i] | ids[2 * i + 1] << 8) : Dw(ids.data(), 4 * size_t(i));
      EXPECT_EQ(records[i].id, id) << i;
    }
  }
}

TEST_F(PrinterListsTest, InstallDateIsTheUtcTimeMonthFirst) {
  SYSTEMTIME st{};
  st.wYear = 2026;
  st.wMonth = 12;
  st.wDay = 14;
  st.wHour = 15;
  st.wMinute = 51;
  st.wSecond = 7;
  cvx::testing::SetFixedTime(st);
  EXPECT_TRUE(CCVUIBase::BStampInstallDate(name_.c_str()));
  DWORD type = 0;
  std::vector<BYTE> data = Data(nullptr, u"InstallDate", &type);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // 19 characters and the terminator make 20 units, or 40 bytes. The second 7 has to appear as 07,
  // which keeps this length the same for every time of day.
  ASSERT_EQ(data.size(), 40u);
  EXPECT_EQ(Str(data.data(), 0, 20), u"12/14/2026:15:51:07");
  EXPECT_FALSE(CCVUIBase::BStampInstallDate(u"No Such Printer"));
}

TEST_F(PrinterListsTest, RestrictedUserGuidIsMadeOnceInItsTextForm) {
  DeletePrinterDataExW(h_, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE);
  EXPECT_TRUE(CCVUIBase::BEnsureRestrictedUserGuid(name_.c_str()));
  std::vector<BYTE> data = Data(CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE);
  std::u16string text = Str(data.data(), 0, data.size() / 2);
  // The stored size is four bytes more than the text, not the two of a single terminator: 36
  // characters give 76 bytes. The first group may be shorter than eight digits, so the expected
  // size is worked out from the text.
  EXPECT_EQ(data.size(), 2 * text.size() + 4);
  EXPECT_TRUE(std::regex_match(cvx::base::WideToUtf8(text),
                               std::regex("[0-9a-f]{1,8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
      << cvx::base::WideToUtf8(text);
  // FALSE here means that a GUID was already present, not that something went wrong. It must stay
  // as it is, because per-user settings are stored under its name and would no longer be found
  // under a new one.
  EXPECT_FALSE(CCVUIBase::BEnsureRestrictedUserGuid(name_.c_str()));
  EXPECT_EQ(Data(CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE), data);
}

TEST_F(PrinterListsTest, SettingsGoPerUserOrToPrinterData) {
  const DWORD value = 0x11223344;
  const BYTE* pb = reinterpret_cast<const BYTE*>(&value);
  DeletePrinterDataExW(h_, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE);
  // Without the GUID there is no folder for per-user values, so the write fails. The flag does not
  // make it fall back to the printer data.
  EXPECT_FALSE(CCVUIBase::BWriteSetting(h_, TRUE, u"Sub", u"PerUser", pb, 4, REG_DWORD));
  EXPECT_FALSE(CCVUIBase::BWriteSetting(nullptr, FALSE, nullptr, u"Plain", pb, 4, REG_DWORD));
  SetGuid(u"guid-1");
  EXPECT_TRUE(CCVUIBase::BWriteSetting(h_, TRUE, u"Sub", u"PerUser", pb, 4, REG_DWORD));
  EXPECT_TRUE(CCVUIBase::BWriteSetting(h_, TRUE, nullptr, u"AtRoot", pb, 4, REG_DWORD));
  for (const char16_t* key : {u"Software\\Corvane\\guid-1\\Sub", u"Software\\Corvane\\guid-1"}) {
    DWORD read = 0, cb = 4;
    // The first key is the one with a subkey, the second the GUID folder itself, where a null
    // subkey puts the value.
    const char16_t* name = std::u16string(key).find(u"Sub") != std::u16string::npos ? u"PerUser" : u"AtRoot";
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &read, &cb), ERROR_SUCCESS);
    EXPECT_EQ(read, value);
  }
  // With the flag off the same arguments lead to the printer: a key name selects printer data
  // under that key, and null the plain printer data.
  EXPECT_TRUE(CCVUIBase::BWriteSetting(h_, FALSE, u"Keyed", u"InKey", pb, 4, REG_DWORD));
  EXPECT_TRUE(CCVUIBase::BWriteSetting(h_, FALSE, nullptr, u"Plain", pb, 4, REG_DWORD));
  EXPECT_EQ(Data(u"Keyed", u"InKey"), std::vector<BYTE>(pb, pb + 4));
  EXPECT_EQ(Data(nullptr, u"Plain"), std::vector<BYTE>(pb, pb + 4));
}

TEST_F(PrinterListsTest, DefaultUserSettingOrThePrintersValueAlwaysWithItsSize) {
  SetGuid(u"guid-2");
  const BYTE fromPrinter[] = {1, 2, 3, 4, 5};
  SetPrinterDataW(h_, const_cast<LPWSTR>(u"Shared"), REG_BINARY, const_cast<BYTE*>(fromPrinter), 5);
  BYTE* data = nullptr;
  // 99 matches none of the real sizes, so a size that the function did not set would be noticed.
  DWORD cb = 99;
  // No key of the default user: the printer's value.
  ASSERT_TRUE(CCVUIBase::BReadDefaultUserSetting(h_, u"Sub", u"Shared", &data, &cb));
  EXPECT_EQ(cb, 5u);
  EXPECT_EQ(std::vector<BYTE>(data, data + 5), std::vector<BYTE>(fromPrinter, fromPrinter + 5));
  LocalFree(data);
  // The default user's key wins once it exists.
  const BYTE fromUser[] = {9, 8, 7};
  ASSERT_TRUE(CCVUIBase::BWriteRegistryValue(HKEY_USERS, u".DEFAULT\\Software\\Corvane\\guid-2\\Sub", u"Shared",
                                             REG_BINARY, fromUser, 3));
  // The printer still holds its five bytes under the same name. Getting three bytes back proves
  // that the default user's key is asked first.
  ASSERT_TRUE(CCVUIBase::BReadDefaultUserSetting(h_, u"Sub", u"Shared", &data, &cb));
  EXPECT_EQ(cb, 3u);
  EXPECT_EQ(std::vector<BYTE>(data, data + 3), std::vector<BYTE>(fromUser, fromUser + 3));
  LocalFree(data);
  cb = 99;
  // When neither place has the value, the size becomes 0 and the pointer null. The pointer still
  // held the freed buffer from above, so callers can rely on both being set on failure.
  EXPECT_FALSE(CCVUIBase::BReadDefaultUserSetting(h_, u"Sub", u"Missing", &data, &cb));
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(data, nullptr);
  cb = 99;
  EXPECT_FALSE(CCVUIBase::BReadDefaultUserSetting(nullptr, u"Sub", u"Shared", &data, &cb));
  EXPECT_EQ(cb, 0u);
}

TEST_F(PrinterListsTest, UserKeyTreeIsDeletedWithEverythingBelow) {
  const BYTE one[] = {1};
  // The tree has a key with two children and a sibling without any. RegDeleteKeyW refuses a key
  // that still has subkeys, so the deletion has to work from the bottom up.
  for (const char16_t* key : {u"Software\\CvxTree\\a\\b", u"Software\\CvxTree\\a\\c", u"Software\\CvxTree\\d"}) {
    ASSERT_TRUE(CCVUIBase::BWriteRegistryValue(HKEY_CURRENT_USER, key, u"v", REG_BINARY, one, 1));
  }
  CCVUIBase::VDeleteUserKeyTree(u"Software\\CvxTree");
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\CvxTree", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  // The parent must survive: only the named key and what lies below it may go.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &h), ERROR_SUCCESS);
  RegCloseKey(h);
}

TEST_F(PrinterListsTest, ToolboxIsFoundInEitherRegistryView) {
  const std::u16string key = u"SOFTWARE\\Corvane\\CVIM Printing System Config\\" + printer_.driverName;
  // Has to come before the key is written, to show that the later TRUE is due to the value in the
  // 32-bit view.
  EXPECT_FALSE(CCVCommon::BGetToolboxPath(h_));
  HKEY hKey = nullptr;
  // KEY_WOW64_32KEY puts the key into the 32-bit view of the registry. A lookup that tried only
  // the 64-bit view would not find it there.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                            &hKey, nullptr),
            ERROR_SUCCESS);
  const std::u16string path = u"C:\\Tools\\toolbox.exe";
  ASSERT_EQ(RegSetValueExW(hKey, u"ToolboxPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           DWORD(2 * path.size() + 2)),
            ERROR_SUCCESS);
  RegCloseKey(hKey);
  EXPECT_TRUE(CCVCommon::BGetToolboxPath(h_));
  // The delete must name the same view, or it would look for the key on the 64-bit side. The
  // fixture does not clean the registry, so the test does it here.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
}

}  // namespace
