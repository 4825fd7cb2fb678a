// The stored watermarks: the 1568-byte pool value, the pool in the printer's
// data and in a restricted user's own key, the built-in set, the
// re-localised no-watermark entry and the removal of older drivers' values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/pages/layout/watermarkdlg.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

// ---- expected pool bytes, made from the stored layout: each string as
// UTF-16LE units and three zero bytes, then the 23 bytes of numbers.
struct Expected {
  std::vector<BYTE> b;
  void Str(const std::u16string& s) {
    for (char16_t c : s) b.insert(b.end(), {BYTE(c), BYTE(c >> 8)});
    b.insert(b.end(), {0, 0, 0});
  }
  void Numbers(WORD angle, WORD size, BYTE mode, BYTE shade, BYTE style, WORD colour) {
    b.insert(b.end(), {BYTE(angle), BYTE(angle >> 8), 0, 0, BYTE(size), BYTE(size >> 8), 0, 0, mode, shade, style,
                       0xC0, 0xC0, 0xC0, 0x00, BYTE(colour), BYTE(colour >> 8), 0, 0, 0xC0, 0xC0, 0xC0, 0x00});
  }
  std::vector<BYTE> Padded() const {
    std::vector<BYTE> v = b;
    v.resize(1568, 0);
    return v;
  }
};

CCVWatermarkRecord Record(const std::u16string& name, const std::u16string& message, const std::u16string& font,
                          DWORD angle, DWORD size, DWORD mode, LONG shade, LONG style, DWORD colour) {
  CCVWatermarkRecord r{};
  lstrcpynW(r.szName, name.c_str(), 256);
  lstrcpynW(r.szMessage, message.c_str(), 256);
  lstrcpynW(r.szFont, font.c_str(), 256);
  r.dwAngle = angle;
  r.dwSize = size;
  r.dwAngleMode = mode;
  r.lShade = shade;
  r.lStyle = style;
  r.dwColor = colour;
  return r;
}

std::vector<BYTE> Serialize(const CCVWatermarkRecord& r) {
  BYTE* pb = nullptr;
  EXPECT_TRUE(BSerializeWatermark(&r, &pb));
  if (pb == nullptr) return {};
  std::vector<BYTE> v(pb, pb + 1568);
  EXPECT_EQ(LocalSize(pb), 1568u);
  LocalFree(pb);
  return v;
}

TEST(WatermarkPoolValue, BytesFollowTheStoredLayout) {
  struct Case {
    const char* what;
    CCVWatermarkRecord rec;
    Expected want;
  } cases[3];
  cases[0].what = "short strings";
  cases[0].rec = Record(u"AB", u"x", u"", 52, 90, 2, 3, 1, 5);
  cases[0].want.Str(u"AB");
  cases[0].want.Str(u"x");
  cases[0].want.Str(u"");
  cases[0].want.Numbers(52, 90, 2, 3, 1, 5);
  cases[1].what = "empty record";
  cases[1].rec = Record(u"", u"", u"", 0, 0, 0, 0, 0, 0);
  cases[1].want.b.assign(9, 0);
  cases[1].want.Numbers(0, 0, 0, 0, 0, 0);
  cases[2].what = "three strings of 255 units";
  std::u16string longest(255, u'\u6F22');
  cases[2].rec = Record(longest, longest, longest, 360, 999, 1, 8, 3, 6);
  for (int i = 0; i < 3; i++) cases[2].want.Str(longest);
  cases[2].want.Numbers(360, 999, 1, 8, 3, 6);
  for (const Case& c : cases) {
    std::vector<BYTE> got = Serialize(c.rec);
    EXPECT_EQ(got, c.want.Padded()) << c.what;
  }
  // the numbers of the longest value end at byte 1562
  EXPECT_EQ(cases[2].want.b.size(), 1562u);
  EXPECT_EQ(cases[1].want.b.size(), 9u + 23u);
}

TEST(WatermarkPoolValue, AnyTextOfUpTo255UnitsReadsBackWithTheFieldsAfterIt) {
  const std::u16string texts[] = {u"Confidential", u"\u6A5F\u5BC6", u"Mixed \u00E9\u00E8 \u4E2D\u6587 text",
                                  std::u16string(255, u'Z'), std::u16string(255, u'\u30A2'), u""};
  for (const auto& t : texts) {
    CCVWatermarkRecord r = Record(t, std::u16string(t.rbegin(), t.rend()), u"Arial", 45, 120, 2, 7, 2, 4);
    r.dwFlags = WMREC_SHARED;
    std::vector<BYTE> v = Serialize(r);
    CCVWatermarkRecord back{};
    back.dwFlags = WMREC_USERPOOL;
    ASSERT_TRUE(BParseWatermark(v.data(), (DWORD)v.size(), &back));
    EXPECT_EQ(std::u16string(back.szName), t);
    EXPECT_EQ(std::u16string(back.szMessage), std::u16string(t.rbegin(), t.rend()));
    EXPECT_EQ(std::u16string(back.szFont), u"Arial");
    EXPECT_EQ(back.dwAngle, 45u);
    EXPECT_EQ(back.dwSize, 120u);
    EXPECT_EQ(back.dwAngleMode, 2u);
    EXPECT_EQ(back.lShade, 7);
    EXPECT_EQ(back.lStyle, 2);
    EXPECT_EQ(back.dwColor, 4u);
    EXPECT_EQ(back.dwFlags, WMREC_USERPOOL);  // flags are not stored
  }
}

// A damaged value (short, or a string without its end) reads no byte past
// its data and keeps no more than 255 units of a string.
TEST(WatermarkPoolValue, DamagedValuesReadSafely) {
  std::vector<BYTE> noEnd(2000, 0x41);  // one string of 1000 'AA' units
  CCVWatermarkRecord r{};
  ASSERT_TRUE(BParseWatermark(noEnd.data(), 1568, &r));
  EXPECT_LE(std::u16string(r.szName).size(), 255u);
  EXPECT_EQ(r.szName[255], 0);
  std::vector<BYTE> shortValue = {'H', 0, 'i', 0, 0, 0, 0};
  CCVWatermarkRecord s{};
  ASSERT_TRUE(BParseWatermark(shortValue.data(), (DWORD)shortValue.size(), &s));
  EXPECT_EQ(std::u16string(s.szName), u"Hi");
  EXPECT_EQ(std::u16string(s.szMessage), u"");
  EXPECT_EQ(s.dwSize, 0u);
  EXPECT_FALSE(BParseWatermark(nullptr, 1568, &s));
  EXPECT_FALSE(BParseWatermark(shortValue.data(), 7, nullptr));
}

// ---- the pool on an installed printer

class WatermarkPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "wmpool" + std::to_string(++n);
    setup.modules = {"cvxstrings"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &admin_, &all));
    param_.hPrinter = admin_;
    param_.pPrinterName = name_.data();
    param_.pPublicDM = &public_;
    param_.pOEMDM = &private_;
  }
  void TearDown() override {
    cvx::testing::SetRegistryStandardUser(false);
    if (user_ != nullptr) ClosePrinter(user_);
    if (admin_ != nullptr) ClosePrinter(admin_);
  }

  // An editor object as the Effects page sets it up.
  void Prepare(CCVWatermarkDlg& wm) {
    ASSERT_TRUE(wm.BLoadStringResourceModule(name_.c_str()));
    lstrcpynW(wm.m_szNoneName, u" [none]", 16);
    wm.m_pOEMUIParam = &param_;
  }

  // A restricted user: the printer's data refuses the user's writes, the
  // user has a per-user key of its own.
  void BecomeRestricted() {
    ASSERT_TRUE(CCVUIBase::BEnsureRestrictedUserGuid(name_.c_str()));
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &user_, &use));
    cvx::testing::SetRegistryStandardUser(true);
    param_.hPrinter = user_;
  }

  // A restricted user's pool of U1, U2 and U3 read into `wm`, and the
  // watermark `name` deleted there as the editor deletes it (not saved yet).
  void DeleteFromThreeUserWatermarks(CCVWatermarkDlg& wm, const std::u16string& name) {
    PutPrinterValue(0, Named(u" [none]"));
    BecomeRestricted();
    for (int i = 0; i < 3; i++) PutUserValue(i, Named(u"U" + Num(i + 1)));
    Prepare(wm);
    ASSERT_TRUE(wm.BReadWatermarkPool(&param_, TRUE));
    CCVWatermarkRecord* record = wm.PFindWatermark(name.c_str());
    ASSERT_NE(record, nullptr);
    CVWMNAMEENTRY* gone = CCVWatermarkDlg::PAllocNameEntry(&wm.m_pDeletedHead, &wm.m_pDeletedTail);
    lstrcpynW(gone->szName, name.c_str(), 256);
    wm.VUnlinkWatermark(record);
  }

  std::u16string UserPoolKey() {
    WCHAR guid[260] = {};
    EXPECT_TRUE(CCVCommon::BGetUserGuid(admin_, guid));
    return std::u16string(u"Software\\Corvane\\") + guid + u"\\CVPresetRoot\\WatermarkPoolData";
  }

  void PutPrinterValue(int index, const CCVWatermarkRecord& r) {
    std::vector<BYTE> v = Serialize(r);
    std::u16string name = u"WatermarkPool:" + Num(index);
    ASSERT_EQ(SetPrinterDataExW(admin_, u"CVPresetRoot\\WatermarkPoolData", name.c_str(), REG_BINARY, v.data(),
                                (DWORD)v.size()),
              (DWORD)ERROR_SUCCESS);
  }
  void PutUserValue(int index, const CCVWatermarkRecord& r) {
    std::vector<BYTE> v = Serialize(r);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, UserPoolKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    std::u16string name = u"WatermarkPool:" + Num(index);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_BINARY, v.data(), (DWORD)v.size()), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The names stored in a pool, by index, decoded from the value bytes.
  std::vector<std::u16string> PrinterPoolNames() {
    std::vector<std::u16string> names;
    for (int i = 0;; i++) {
      std::u16string name = u"WatermarkPool:" + Num(i);
      std::vector<BYTE> v(1568);
      DWORD type = 0, need = 0;
      if (GetPrinterDataExW(admin_, u"CVPresetRoot\\WatermarkPoolData", name.c_str(), &type, v.data(), 1568,
                            &need) != ERROR_SUCCESS)
        break;
      EXPECT_EQ(type, (DWORD)REG_BINARY);
      EXPECT_EQ(need, 1568u);
      names.push_back(cvtest::Text(v, 0, 256));
    }
    return names;
  }
  std::vector<std::u16string> UserPoolNames() {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UserPoolKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (int i = 0;; i++) {
      std::u16string name = u"WatermarkPool:" + Num(i);
      std::vector<BYTE> v(1568);
      DWORD type = 0, cb = 1568;
      if (RegQueryValueExW(key, name.c_str(), nullptr, &type, v.data(), &cb) != ERROR_SUCCESS) break;
      names.push_back(cvtest::Text(v, 0, 256));
    }
    RegCloseKey(key);
    return names;
  }
  static std::vector<std::u16string> ListNames(const CCVWatermarkDlg& wm, DWORD flag = 0) {
    std::vector<std::u16string> names;
    for (CCVWatermarkRecord* r = wm.m_pHead; r != nullptr; r = r->pNext)
      if (flag == 0 || (r->dwFlags & flag)) names.emplace_back(r->szName);
    return names;
  }
  static std::u16string Num(int i) {
    std::string s = std::to_string(i);
    return std::u16string(s.begin(), s.end());
  }
  static void Append(CCVWatermarkDlg& wm, const CCVWatermarkRecord& fields, DWORD flags) {
    CCVWatermarkRecord* r = CCVWatermarkDlg::PAllocWatermark(&wm.m_pHead, &wm.m_pTail);
    ASSERT_NE(r, nullptr);
    CCVWatermarkRecord* next = r->pNext;
    CCVWatermarkRecord* prev = r->pPrev;
    *r = fields;
    r->pNext = next;
    r->pPrev = prev;
    r->dwFlags = flags;
  }
  static CCVWatermarkRecord Named(const std::u16string& name) {
    return Record(name, name, u"Arial", 30, 60, 2, 4, 0, 0);
  }

  std::u16string name_ = u"CVX Office";
  HANDLE admin_ = nullptr;
  HANDLE user_ = nullptr;
  DEVMODEW public_{};
  PRIVATEDEVMODE private_{};
  OEMCUIPPARAM param_{};
};

// The install-time list: " [none]" and the three built-ins with the English
// sizes, saved as the pool's values 0..3 (with a value the printer already
// had merged after them).
TEST_F(WatermarkPoolTest, DefaultListIsBuiltMergedAndSaved) {
  PutPrinterValue(0, Named(u"Company"));
  CCVWatermarkDlg wm;
  Prepare(wm);
  lstrcpynW(private_.szWatermarkName, u"Draft", 256);
  lstrcpynW(private_.szWatermarkText, u"DRAFT COPY", 256);
  lstrcpynW(private_.szWatermarkFont, u"Arial", 256);
  private_.dwWatermarkDirection = 0;
  private_.dwWatermarkSize = 150;
  private_.dwWatermarkShade = 5;
  wm.m_lDiagonalAngle = 37;
  ASSERT_TRUE(wm.BBuildDefaultList(&param_, FALSE));
  EXPECT_EQ(ListNames(wm), (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"SAMPLE", u"Company"}));
  struct Want {
    DWORD size;
    LONG style;
  };
  const Want want[] = {{80, 0}, {90, 1}, {220, 1}, {140, 1}};
  CCVWatermarkRecord* r = wm.m_pHead;
  for (const Want& w : want) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dwFlags, WMREC_USERPOOL);
    if (lstrcmpW(r->szName, u"Draft") == 0) {
      // the document's watermark of that name took over its settings, angle
      // following the diagonal
      EXPECT_EQ(std::u16string(r->szMessage), u"DRAFT COPY");
      EXPECT_EQ(r->dwSize, 150u);
      EXPECT_EQ(r->dwAngle, 37u);
      EXPECT_EQ(r->lShade, 5);
    } else {
      EXPECT_EQ(r->lShade, 1);
      EXPECT_EQ(r->lStyle, w.style);
      EXPECT_EQ(r->dwSize, w.size);
      EXPECT_EQ(r->dwAngle, 52u);
    }
    r = r->pNext;
  }
  EXPECT_EQ(private_.dwWatermarkAngle, 37u);
  EXPECT_EQ(PrinterPoolNames(),
            (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"SAMPLE", u"Company"}));
  // a restricted user builds nothing
  CCVWatermarkDlg other;
  Prepare(other);
  EXPECT_FALSE(other.BBuildDefaultList(&param_, TRUE));
  EXPECT_EQ(other.m_pHead, nullptr);
}

// A printer pool of 40 values: the first 31 are read; a restricted user's
// own pool is then not looked at.
TEST_F(WatermarkPoolTest, ReadingStopsAt31PrinterValues) {
  for (int i = 0; i < 40; i++) PutPrinterValue(i, Named(u"P" + Num(i)));
  BecomeRestricted();
  PutUserValue(0, Named(u"Mine"));
  CCVWatermarkDlg wm;
  Prepare(wm);
  ASSERT_TRUE(wm.BReadWatermarkPool(&param_, TRUE));
  std::vector<std::u16string> names = ListNames(wm);
  ASSERT_EQ(names.size(), 31u);
  EXPECT_EQ(names.front(), u"P0");
  EXPECT_EQ(names.back(), u"P30");
  EXPECT_EQ(ListNames(wm, WMREC_SHARED).size(), 31u);
}

// A restricted user with 25 printer values and 10 of its own: the first 6
// of its own are listed (one hidden by a printer namesake); its save writes
// back all of its own but the deleted one, never the printer's.
TEST_F(WatermarkPoolTest, RestrictedUserKeepsOwnValuesAndNeverWritesSharedOnes) {
  PutPrinterValue(0, Named(u" [none]"));
  for (int i = 1; i < 25; i++) PutPrinterValue(i, Named(u"P" + Num(i)));
  BecomeRestricted();
  PutUserValue(0, Named(u"P3"));  // named like a printer watermark
  for (int i = 1; i < 10; i++) PutUserValue(i, Named(u"U" + Num(i)));
  CCVWatermarkDlg wm;
  Prepare(wm);
  ASSERT_TRUE(wm.BReadWatermarkPool(&param_, TRUE));
  std::vector<std::u16string> names = ListNames(wm);
  ASSERT_EQ(names.size(), 31u);
  EXPECT_EQ(std::vector<std::u16string>(names.begin() + 25, names.end()),
            (std::vector<std::u16string>{u"P3", u"U1", u"U2", u"U3", u"U4", u"U5"}));
  EXPECT_EQ(ListNames(wm, WMREC_SHADOWED), (std::vector<std::u16string>{u"P3"}));
  EXPECT_EQ(wm.ICountDuplicateEntries(), 1);
  // the no-watermark record of the printer pool is the user's; the others are shared
  EXPECT_EQ(wm.m_pHead->dwFlags, WMREC_USERPOOL);
  EXPECT_EQ(ListNames(wm, WMREC_SHARED).size(), 24u);
  // the user deletes U2 in the editor and creates "New"
  CCVWatermarkRecord* u2 = wm.PFindWatermark(u"U2");
  ASSERT_NE(u2, nullptr);
  CVWMNAMEENTRY* gone = CCVWatermarkDlg::PAllocNameEntry(&wm.m_pDeletedHead, &wm.m_pDeletedTail);
  lstrcpynW(gone->szName, u"U2", 256);
  wm.VUnlinkWatermark(u2);
  Append(wm, Named(u"New"), WMREC_USERPOOL);
  ASSERT_TRUE(CCVWatermarkDlg::BSaveWatermarkPool(&wm, &param_));
  EXPECT_EQ(UserPoolNames(), (std::vector<std::u16string>{u"P3", u"U1", u"U3", u"U4", u"U5", u"New", u"U6", u"U7",
                                                          u"U8", u"U9"}));
  EXPECT_EQ(wm.m_pDeletedHead, nullptr);
  // the printer's pool is untouched
  EXPECT_EQ(PrinterPoolNames().size(), 25u);
}

// A save whose write fails says so and removes nothing: the user deleted U1,
// so U2 and U3 move up a place; the first write fails, and the pool keeps all
// three (the save before the mend went on: U3 over U2, the last value
// removed, U2 lost and the deleted U1 kept, and it reported success).
TEST_F(WatermarkPoolTest, ASaveWhoseWriteFailsLosesNoWatermark) {
  CCVWatermarkDlg wm;
  ASSERT_NO_FATAL_FAILURE(DeleteFromThreeUserWatermarks(wm, u"U1"));
  cvx::testing::InjectFailure("RegSetValueExW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CCVWatermarkDlg::BSaveWatermarkPool(&wm, &param_));
  cvx::testing::ClearInjectedFailures();
  EXPECT_EQ(UserPoolNames(), (std::vector<std::u16string>{u"U1", u"U2", u"U3"}));
  // the next save goes through
  EXPECT_TRUE(CCVWatermarkDlg::BSaveWatermarkPool(&wm, &param_));
  EXPECT_EQ(UserPoolNames(), (std::vector<std::u16string>{u"U2", u"U3"}));
}

// A value of a user's pool whose name is too long to be listed is passed
// over when the pool is read, without losing the values after it, and the
// next save leaves the pool holding the user's watermarks alone.
TEST_F(WatermarkPoolTest, AUserValueThatCannotBeReadIsPassedOver) {
  PutPrinterValue(0, Named(u" [none]"));
  BecomeRestricted();
  PutUserValue(0, Named(u"U1"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, UserPoolKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::u16string longName(300, u'x');
  std::vector<BYTE> v = Serialize(Named(u"Long"));
  ASSERT_EQ(RegSetValueExW(key, longName.c_str(), 0, REG_BINARY, v.data(), (DWORD)v.size()), ERROR_SUCCESS);
  RegCloseKey(key);
  PutUserValue(1, Named(u"U2"));
  CCVWatermarkDlg wm;
  Prepare(wm);
  ASSERT_TRUE(wm.BReadWatermarkPool(&param_, TRUE));
  EXPECT_EQ(ListNames(wm, WMREC_USERPOOL), (std::vector<std::u16string>{u" [none]", u"U1", u"U2"}));
  ASSERT_TRUE(CCVWatermarkDlg::BSaveWatermarkPool(&wm, &param_));
  EXPECT_EQ(UserPoolNames(), (std::vector<std::u16string>{u"U1", u"U2"}));
}

// A user's pool that cannot be listed past its first value (its key deleted
// meanwhile) is not saved over: the save says so and the stored pool keeps
// every watermark (the listing asked for the next value for ever, and a
// save that ended wrote the pool without the values it had not seen).
TEST_F(WatermarkPoolTest, AUserPoolThatCannotBeListedIsNotSavedOver) {
  CCVWatermarkDlg wm;
  ASSERT_NO_FATAL_FAILURE(DeleteFromThreeUserWatermarks(wm, u"U2"));
  cvx::testing::InjectFailure("RegEnumValueW", ERROR_KEY_DELETED, 1 << 16, 1);
  EXPECT_FALSE(CCVWatermarkDlg::BSaveWatermarkPool(&wm, &param_));
  cvx::testing::ClearInjectedFailures();
  EXPECT_EQ(UserPoolNames(), (std::vector<std::u16string>{u"U1", u"U2", u"U3"}));
}

// Without the restricted-user GUID a restricted user's pool is neither read
// nor written.
TEST_F(WatermarkPoolTest, RestrictedUserWithoutGuidHasNoOwnPool) {
  PutPrinterValue(0, Named(u"Shared"));
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(name_.data(), &user_, &use));
  cvx::testing::SetRegistryStandardUser(true);
  param_.hPrinter = user_;
  CCVWatermarkDlg wm;
  Prepare(wm);
  ASSERT_TRUE(wm.BReadWatermarkPool(&param_, TRUE));
  EXPECT_EQ(ListNames(wm), (std::vector<std::u16string>{u"Shared"}));
  EXPECT_TRUE(CCVWatermarkDlg::BSaveWatermarkPool(&wm, &param_));
  EXPECT_EQ(PrinterPoolNames(), (std::vector<std::u16string>{u"Shared"}));
}

// Value 0 stored under " [none]" of another language comes back named in
// the current language with its stored settings; stored in the current
// language (any case) it keeps its name.
TEST_F(WatermarkPoolTest, StoredNoWatermarkNameIsRelocalised) {
  struct Case {
    std::u16string stored;
    BOOL result;
    std::u16string name;
  } cases[] = {{u" [nichts]", TRUE, u" [none]"}, {u" [NONE]", FALSE, u" [NONE]"}};
  for (const Case& c : cases) {
    DeletePrinterKeyW(admin_, u"CVPresetRoot\\WatermarkPoolData");
    PutPrinterValue(0, Record(c.stored, c.stored, u"Courier New", 10, 33, 1, 6, 2, 3));
    PutPrinterValue(1, Named(u"Other"));
    CCVWatermarkDlg wm;
    Prepare(wm);
    ASSERT_TRUE(wm.BReadWatermarkPool(&param_, FALSE));
    EXPECT_EQ(wm.BReadPoolWatermark(admin_, name_.c_str(), &private_, &public_), c.result);
    EXPECT_EQ(std::u16string(wm.m_pHead->szName), c.name);
    EXPECT_EQ(std::u16string(wm.m_pHead->szMessage), c.name);
    EXPECT_EQ(wm.m_pHead->dwSize, 33u);
    EXPECT_EQ(wm.m_pHead->lShade, 6);
    EXPECT_FALSE(wm.BReadPoolWatermark(admin_, name_.c_str(), &private_, nullptr));  // no public DEVMODE
  }
}

TEST_F(WatermarkPoolTest, BuiltInsOverwriteTheFirstFourRecordsOnly) {
  CCVWatermarkDlg wm;
  Prepare(wm);
  wm.m_lDiagonalAngle = 41;
  for (int i = 0; i < 2; i++) Append(wm, Named(u"X" + Num(i)), WMREC_SHARED);
  EXPECT_FALSE(wm.VBuildBuiltInWatermarks());
  EXPECT_EQ(ListNames(wm), (std::vector<std::u16string>{u" [none]", u"Confidential"}));
  EXPECT_EQ(wm.m_pHead->pNext->dwSize, 90u);
  EXPECT_EQ(wm.m_pHead->pNext->dwAngle, 41u);
  EXPECT_EQ(wm.m_pHead->pNext->dwFlags, WMREC_SHARED);  // flags are kept
  // the no-watermark record is there once
  wm.VEnsureNoneWatermark();
  EXPECT_EQ(wm.ICountWatermarks(), 2);
}

// Older drivers' values: "CVWMREGDATA" holding 3 takes "CVWATERMARKDATA0..2"
// and itself; without it nothing goes.
TEST_F(WatermarkPoolTest, LegacyValuesAreDeleted) {
  auto put = [&](const std::u16string& name, DWORD value) {
    std::u16string n = name;
    SetPrinterDataW(admin_, n.data(), REG_BINARY, reinterpret_cast<BYTE*>(&value), 4);
  };
  auto has = [&](const std::u16string& name) {
    std::u16string n = name;
    DWORD type = 0, need = 0;
    return GetPrinterDataW(admin_, n.data(), &type, nullptr, 0, &need) != ERROR_FILE_NOT_FOUND;
  };
  for (int i = 0; i < 4; i++) put(u"CVWATERMARKDATA" + Num(i), 7);
  VRemoveLegacyWatermarkData(&param_);
  EXPECT_TRUE(has(u"CVWATERMARKDATA0"));
  put(u"CVWMREGDATA", 3);
  VRemoveLegacyWatermarkData(&param_);
  EXPECT_FALSE(has(u"CVWATERMARKDATA0"));
  EXPECT_FALSE(has(u"CVWATERMARKDATA2"));
  EXPECT_TRUE(has(u"CVWATERMARKDATA3"));
  EXPECT_FALSE(has(u"CVWMREGDATA"));
}

}  // namespace
