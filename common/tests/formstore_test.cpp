// The custom-forms store: stored records, legacy records, identifiers, the
// per-user and per-printer places, and the user GUID that gates it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// Checks a store, shared by the whole process, that numbers paper forms by position: the printer's
// own forms from 0 and stored forms from 5000. Stored forms are 32-byte records, kept in the
// user's registry key or in the printer's data depending on their flags, and a user GUID in the
// printer data must be present before the store answers or writes. Because lists are cached per
// user, the fixture gives each test a fresh GUID. Tests then change forms through the store or
// write raw values, and compare both the lists and the stored bytes.
class FormStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "formstore";
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }

  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &defaults));
    // Lists are read once per user and process: every test is a new user.
    static int s_user = 0;
    // The number added has 12 digits, as the last group of a GUID needs: the first test gets
    // 100000000001.
    guid_ = u"{00000000-0000-4000-8000-" + cvx::base::Utf8ToWide(std::to_string(100000000000 + ++s_user)) + u"}";
    // Oversize papers belong to the printer, not the user, so a new GUID does not hide those left
    // by an earlier test. They would take identifier 5000 and shift the user's forms.
    DeletePrinterKeyW(h_, u"CVPresetRoot\\CVOversizePapers");
    SetGuid(guid_);
    store_ = CCVFormStore::PGetInstance();
    ASSERT_NE(store_, nullptr);
  }
  void TearDown() override {
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::SetSystemRoot(TempRoot());
  }

  void SetGuid(const std::u16string& guid) {
    // The GUID is written through the printer handle, which is why SetUp asks for
    // PRINTER_ALL_ACCESS. The size is in bytes and includes the terminator.
    ASSERT_EQ(SetPrinterDataExW(h_, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid.c_str(),
                                DWORD((guid.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  // Built from guid_, so it keeps naming the test's first user even after SetGuid has switched the
  // printer to another one.
  std::u16string FormsKey() const { return u"Software\\Corvane\\" + guid_ + u"\\CVCUSTOMForms"; }
  // Writes a stored value of the user by hand.
  void PutValue(const std::u16string& name, const std::vector<DWORD>& words) {
    // This goes around the store: write before the user's first lookup, or call VReloadForms
    // afterwards, or the cached list will not show the value. Words are stored low byte first.
    std::vector<BYTE> bytes;
    for (DWORD w : words)
      for (int i = 0; i < 4; i++) bytes.push_back(BYTE(w >> (8 * i)));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FormsKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_BINARY, bytes.data(), DWORD(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // A missing key, a missing value and a value over 64 bytes all come back empty; tests read empty
  // as "not stored".
  std::vector<BYTE> GetValue(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, FormsKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    BYTE data[64];
    DWORD type = 0, cb = sizeof(data);
    LONG result = RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &cb);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::vector<BYTE>(data, data + cb) : std::vector<BYTE>();
  }
  static std::vector<BYTE> Record(std::vector<DWORD> words) {
    std::vector<BYTE> bytes;
    for (DWORD w : words)
      for (int i = 0; i < 4; i++) bytes.push_back(BYTE(w >> (8 * i)));
    return bytes;
  }
  // List 0 holds the printer's forms and list 1 the stored ones.
  SHORT PrinterForms() { return store_->SGetFormCount(0, h_); }
  // Only the pointer to the name is kept, so the caller's string must outlive the returned struct.
  // The imageable area is the whole sheet.
  FORM_INFO_1W Form(const char16_t* name, LONG cx, LONG cy) {
    return FORM_INFO_1W{FORM_USER, const_cast<LPWSTR>(name), {cx, cy}, {0, 0, cx, cy}};
  }

  static inline InstalledPrinter printer_;
  HANDLE h_ = nullptr;
  std::u16string guid_;
  CCVFormStore* store_ = nullptr;
};

TEST_F(FormStoreTest, LegacyRecordsLoadAndAreWrittenBackAs32Bytes) {
  // {Flags, pointer slot, cx, cy, left, top, right, bottom, form flags | reserved << 16}
  PutValue(u"Legacy", {2, 0xDEADBEEF, 210000, 297000, 1000, 2000, 209000, 296000, 0x0001});
  // Eight words make the current 32-byte record. In the last word, bit 1 marks a user's custom
  // form and bit 2 a borderless one, so 3 is both.
  PutValue(u"Current", {0, 100000, 150000, 0, 0, 100000, 150000, 0x0003});
  PutValue(u"Odd", {1, 2, 3});  // neither size: a form of zeros
  CVFORMENTRY form;
  // This first lookup loads the list. Identifiers follow the order in which the values were
  // written: 5000, 5001, 5002.
  ASSERT_TRUE(store_->BGetForm(5000, h_, &form));
  EXPECT_EQ(std::u16string(form.szName), u"Legacy");
  EXPECT_EQ(form.Flags, 2u);
  EXPECT_EQ(form.Size.cx, 210000);
  EXPECT_EQ(form.Size.cy, 297000);
  EXPECT_EQ(form.ImageableArea.left, 1000);
  EXPECT_EQ(form.ImageableArea.bottom, 296000);
  EXPECT_EQ(form.wFormFlags, 1);
  ASSERT_TRUE(store_->BGetForm(5001, h_, &form));
  EXPECT_EQ(form.Size.cy, 150000);
  EXPECT_TRUE(store_->BIsBorderlessForm(5001, h_));
  ASSERT_TRUE(store_->BGetForm(5002, h_, &form));
  EXPECT_EQ(form.Size.cx, 0);
  EXPECT_EQ(store_->SGetFormCount(1, h_), 3);

  // No save was called: loading alone rewrote the record. Dropping the pointer slot turns nine
  // words (36 bytes) into eight (32), while the current record keeps its bytes.
  EXPECT_EQ(GetValue(u"Legacy"), Record({2, 210000, 297000, 1000, 2000, 209000, 296000, 0x0001}));
  EXPECT_EQ(GetValue(u"Current"), Record({0, 100000, 150000, 0, 0, 100000, 150000, 0x0003}));
}

TEST_F(FormStoreTest, IdentifiersAndLookups) {
  PutValue(u"Poster Size A", {0, 600000, 900000, 0, 0, 600000, 900000, 1});
  SHORT printerForms = PrinterForms();
  ASSERT_GT(printerForms, 0);
  CVFORMENTRY form;
  EXPECT_TRUE(store_->BGetForm(0, h_, &form));  // the spooler's first form
  // Identifiers start at 0, so the count itself is the first one with no printer form. From there
  // up to 4999 nothing answers.
  EXPECT_FALSE(store_->BGetForm(printerForms, h_, &form));
  EXPECT_FALSE(store_->BGetForm(4999, h_, &form));
  EXPECT_TRUE(store_->BGetForm(5000, h_, &form));
  EXPECT_FALSE(store_->BGetForm(5001, h_, &form));
  // As a SHORT this is -32768; negative identifiers must be turned down, not used as an index.
  EXPECT_FALSE(store_->BGetForm(SHORT(0x8000), h_, &form));
  EXPECT_FALSE(store_->BIsUserCustomForm(5001, h_));
  EXPECT_FALSE(store_->BIsBorderlessForm(SHORT(-1), h_));
  EXPECT_TRUE(store_->BIsUserCustomForm(5000, h_));

  SHORT id = 0;
  // The search ignores case and covers both lists. The identifier it returns is the index for a
  // printer form and 5000 plus the index for a stored one.
  ASSERT_TRUE(store_->BFindFormByName(u"poster size a", h_, &form, &id));
  EXPECT_EQ(id, 5000);
  ASSERT_TRUE(store_->BFindFormByName(u"A4", h_, &form, &id));
  EXPECT_LT(id, printerForms);
  EXPECT_EQ(store_->SFindFormIndex(u"A4", 0, h_), id);
  EXPECT_EQ(store_->SFindFormIndex(u"A4", 1, h_), -1);
  // There is no form list 2 to search, so the answer is -1 even for a name the printer has.
  EXPECT_EQ(store_->SFindFormIndex(u"A4", 2, h_), -1);
}

TEST_F(FormStoreTest, NamesCompareOnTheirFirst31Characters) {
  std::u16string first = u"0123456789012345678901234567890-first";
  std::u16string second = u"0123456789012345678901234567890-second";
  FORM_INFO_1W a = Form(first.c_str(), 1000, 1000), b = Form(second.c_str(), 2000, 2000);
  store_->VSaveStoredForm(&a, h_, CV_FORMFLAG_USER_CUSTOM);
  store_->VSaveStoredForm(&b, h_, CV_FORMFLAG_USER_CUSTOM);
  // The digits before the dash are exactly 31 characters, so both names compare equal and a search
  // for either stops at the first form. Saving still kept two entries, and the second can be
  // reached only by its identifier.
  EXPECT_EQ(store_->SFindFormIndex(first.c_str(), 1, h_), 0);
  EXPECT_EQ(store_->SFindFormIndex(second.c_str(), 1, h_), 0);
  CVFORMENTRY form;
  ASSERT_TRUE(store_->BGetForm(5001, h_, &form));
  EXPECT_EQ(std::u16string(form.szName), second);  // per-user forms keep their whole name
}

TEST_F(FormStoreTest, DeletingMovesLaterFormsDown) {
  for (const char16_t* name : {u"Zero", u"One", u"Two"}) {
    FORM_INFO_1W f = Form(name, 1000, 2000);
    store_->VSaveStoredForm(&f, h_, CV_FORMFLAG_USER_CUSTOM);
  }
  ASSERT_EQ(store_->SGetFormCount(1, h_), 3);
  // Identifiers are positions, so one kept across a delete names another form: "One" moves from
  // 5001 to 5000, "Two" from 5002 to 5001, and 5002 becomes invalid.
  EXPECT_TRUE(store_->BDeleteStoredForm(5000, h_));
  CVFORMENTRY form;
  ASSERT_TRUE(store_->BGetForm(5000, h_, &form));
  EXPECT_EQ(std::u16string(form.szName), u"One");
  EXPECT_FALSE(store_->BGetForm(5002, h_, &form));
  EXPECT_TRUE(GetValue(u"Zero").empty());
  EXPECT_EQ(GetValue(u"One").size(), 32u);
  EXPECT_FALSE(store_->BDeleteStoredForm(5002, h_));
  // Identifier 0 is one of the printer's own forms, which this call does not delete.
  EXPECT_FALSE(store_->BDeleteStoredForm(0, h_));
}

TEST_F(FormStoreTest, CustomFormsGoToTheUserAndOversizePapersToThePrinter) {
  FORM_INFO_1W poster = Form(u"Poster", 600000, 900000);
  store_->VSaveStoredForm(&poster, h_, 1);
  // The twin has the same name, so the registry holds one value with the later flags, 3. The list
  // keeps both forms at 5000 and 5001, which puts the oversize paper saved next at 5002.
  store_->VSaveStoredForm(&poster, h_, 3);  // its borderless twin
  FORM_INFO_1W oversize = Form(u"Oversize: A0", 841000, 1189000);
  oversize.Flags = 0;
  store_->VSaveStoredForm(&oversize, h_, 2);

  EXPECT_EQ(GetValue(u"Poster"), Record({0, 600000, 900000, 0, 0, 600000, 900000, 3}));
  BYTE data[64];
  DWORD type = 0, cb = 0;
  ASSERT_EQ(GetPrinterDataExW(h_, u"CVPresetRoot\\CVOversizePapers", u"Oversize: A0", &type, data, sizeof(data), &cb),
            DWORD(ERROR_SUCCESS));
  // The record has the same eight-word layout as in the user's key. Flag 2 without 1 means
  // borderless but not the user's own, and it sends the form to the printer's data.
  EXPECT_EQ(std::vector<BYTE>(data, data + cb), Record({0, 841000, 1189000, 0, 0, 841000, 1189000, 2}));
  EXPECT_TRUE(store_->BIsBorderlessForm(5002, h_));
  EXPECT_FALSE(store_->BIsUserCustomForm(5002, h_));
  EXPECT_FALSE(store_->BDeleteStoredForm(5002, h_));  // an oversize paper is not deleted this way

  // A new user (another process, in effect) sees oversize papers first.
  SetGuid(guid_ + u"-2");
  CVFORMENTRY form;
  ASSERT_TRUE(store_->BGetForm(5000, h_, &form));
  EXPECT_EQ(std::u16string(form.szName), u"Oversize: A0");
  // Only the oversize paper is counted: the posters belong to the first user's key and are not
  // visible under the new GUID.
  EXPECT_EQ(store_->SGetFormCount(1, h_), 1);
}

TEST_F(FormStoreTest, PrinterFormsInMemory) {
  SHORT count = PrinterForms();
  FORM_INFO_1W f = Form(u"Added Form", 5000, 6000);
  store_->VAddPrinterForm(&f, h_, 0);
  EXPECT_EQ(PrinterForms(), count + 1);
  // A new form goes to the end, so its index is the old count and the existing identifiers do not
  // move.
  EXPECT_EQ(store_->SFindFormIndex(u"Added Form", 0, h_), count);
  store_->VRemovePrinterForm(u"Added Form", h_);
  EXPECT_EQ(PrinterForms(), count);
}

TEST_F(FormStoreTest, WithoutTheUserGuidNothingIsWritten) {
  DeletePrinterDataExW(h_, u"CVPresetRoot", u"CVRestrictedUserGuid");
  FORM_INFO_1W f = Form(u"Nowhere", 1000, 1000);
  store_->VSaveStoredForm(&f, h_, 1);
  store_->VAddPrinterForm(&f, h_, 0);
  CVFORMENTRY form;
  // A value no lookup here would give; finding it unchanged shows that a failed search leaves the
  // output alone.
  SHORT id = 7;
  // Even the printer's own forms are withheld without the GUID, not just the stored ones.
  EXPECT_FALSE(store_->BGetForm(0, h_, &form));
  EXPECT_FALSE(store_->BFindFormByName(u"Nowhere", h_, &form, &id));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(store_->SFindFormIndex(u"Nowhere", 1, h_), -1);
  EXPECT_EQ(store_->SGetFormCount(2, h_), 0);
  EXPECT_FALSE(store_->BIsBorderlessForm(5000, h_));
  EXPECT_FALSE(store_->BIsUserCustomForm(5000, h_));
  EXPECT_FALSE(store_->BDeleteStoredForm(5000, h_));
  EXPECT_TRUE(GetValue(u"Nowhere").empty());
  HKEY key = nullptr;
  // Opening does not create a key, so this shows that the save above left not even an empty one
  // for the user.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, FormsKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
}

// Forms read on one thread stay whole while another thread saves and deletes:
// the store hands out copies made under its lock.
TEST_F(FormStoreTest, ReadersSeeWholeFormsWhileOthersChangeTheList) {
  for (int i = 0; i < 4; i++) {
    std::u16string name = u"Keep" + cvx::base::Utf8ToWide(std::to_string(i));
    FORM_INFO_1W f = Form(name.c_str(), 1000 * (i + 1), 1000 * (i + 1));
    store_->VSaveStoredForm(&f, h_, 1);
  }
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done) {
      // The range runs past the four kept forms and the one that comes and goes, so some
      // identifiers are missing at times; that is normal and is skipped, not counted as bad.
      for (SHORT id = 5000; id < 5010; id++) {
        CVFORMENTRY form;
        if (!store_->BGetForm(id, h_, &form)) continue;
        // Every form was saved with cx == cy and a name that fits its size.
        if (form.Size.cx != form.Size.cy || form.szName[0] == 0) bad++;
      }
    }
  });
  // No ASSERT may be used between starting the thread and joining it: an early return would
  // destroy a running std::thread, which ends the process.
  for (int round = 0; round < 12; round++) {
    FORM_INFO_1W f = Form(u"Churn", 7000, 7000);
    store_->VSaveStoredForm(&f, h_, 1);
    // The last position is the form just saved: with four kept forms the count is 5, giving 5004.
    // This thread alone changes the list, so the count still holds when the delete runs.
    store_->BDeleteStoredForm(static_cast<SHORT>(5000 + store_->SGetFormCount(1, h_) - 1), h_);
  }
  done = true;
  // The reader uses h_ and the locals captured by reference, so it must finish before the test
  // returns and TearDown closes the printer.
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(store_->SGetFormCount(1, h_), 4);
}

}  // namespace

TEST_F(FormStoreTest, ReloadReplacesTheUsersFormsWhereverTheyStand) {
  FORM_INFO_1W poster = Form(u"Poster", 600000, 900000);
  store_->VSaveStoredForm(&poster, h_, 1);
  FORM_INFO_1W oversize = Form(u"Oversize: A0", 841000, 1189000);
  oversize.Flags = 0;
  store_->VSaveStoredForm(&oversize, h_, 2);  // now after the user's form
  // another process of the user adds a form
  PutValue(u"Banner", {0, 300000, 1200000, 0, 0, 300000, 1200000, 1});
  // The cached list is Poster, then Oversize, and knows nothing of Banner. The reload must drop
  // the user's old entries even though they stand before the oversize paper, or Poster would
  // appear twice.
  store_->VReloadForms(h_);
  ASSERT_EQ(store_->SGetFormCount(1, h_), 3);
  std::vector<std::u16string> names;
  for (SHORT id = 5000; id < 5003; ++id) {
    CVFORMENTRY form;
    ASSERT_TRUE(store_->BGetForm(id, h_, &form));
    names.push_back(form.szName);
  }
  EXPECT_EQ(names[0], u"Oversize: A0");
  // The two user forms are counted, not placed, because the test makes no demand on the order
  // between them.
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Poster"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Banner"), 1);
}
