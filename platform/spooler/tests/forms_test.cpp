// Forms: the built-in list in paper-number order, and user forms.
#include "platform/spooler/tests/spooler_fixture.h"

namespace spooler_test {
namespace {

// Checks the printer's form list through the public form calls. Forms reads the whole list and
// Form builds a record to add or change. The built-in forms come first, at positions fixed by
// paper number, and added forms follow them, which is why the second test can find its own by
// index. That test also restarts the spooler midway, so what it reads afterwards comes from stored
// forms.
class FormsTest : public SpoolerTest {
 protected:
  // Asks for the size with no buffer, which must fail, then fetches the list. The returned records
  // are copies, but their names still point into storage, so the caller must keep it alive and
  // unresized while using them.
  std::vector<FORM_INFO_1W> Forms(HANDLE h, std::vector<BYTE>* storage) {
    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
    storage->resize(needed);
    EXPECT_TRUE(EnumFormsW(h, 1, storage->data(), needed, &needed, &count));
    auto* f = reinterpret_cast<FORM_INFO_1W*>(storage->data());
    return std::vector<FORM_INFO_1W>(f, f + count);
  }
  // The imageable area covers the whole sheet, so a form built here can only be refused for its
  // name, size or flags. The name is not copied, which is fine for the literals passed in.
  FORM_INFO_1W Form(const char16_t* name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
    return FORM_INFO_1W{flags, const_cast<LPWSTR>(name), SIZEL{cx, cy}, RECTL{0, 0, cx, cy}};
  }
};

TEST_F(FormsTest, BuiltInFormsComeInPaperNumberOrderWithTheirSizes) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::vector<BYTE> storage;
  auto forms = Forms(h, &storage);
  ASSERT_EQ(forms.size(), 118u);
  // Form n is paper number n + 1; sizes in thousandths of a millimetre
  // (1 inch = 25400).
  struct Expected {
    int paper;
    const char16_t* name;
    LONG cx, cy;
  } expected[] = {
      {DMPAPER_LETTER, u"Letter", 215900, 279400},  {DMPAPER_TABLOID, u"Tabloid", 279400, 431800},
      {DMPAPER_LEGAL, u"Legal", 215900, 355600},    {DMPAPER_EXECUTIVE, u"Executive", 184150, 266700},
      {DMPAPER_A3, u"A3", 297000, 420000},          {DMPAPER_A4, u"A4", 210000, 297000},
      {DMPAPER_A5, u"A5", 148000, 210000},          {DMPAPER_B5, u"B5 (JIS)", 182000, 257000},
      {DMPAPER_ENV_10, u"Envelope #10", 104775, 241300}, {27, u"Envelope DL", 110000, 220000},
      {66, u"A2", 420000, 594000},                  {70, u"A6", 105000, 148000},
  };
  for (const auto& e : expected) {
    // Paper numbers start at 1 and the vector at 0: DMPAPER_A4 is 9, so A4 is forms[8].
    const FORM_INFO_1W& f = forms[e.paper - 1];
    EXPECT_EQ(std::u16string(f.pName), e.name);
    EXPECT_EQ(f.Size.cx, e.cx) << cvx::spooler::Narrow(e.name);
    EXPECT_EQ(f.Size.cy, e.cy) << cvx::spooler::Narrow(e.name);
    EXPECT_EQ(f.Flags, DWORD(FORM_BUILTIN));
    EXPECT_EQ(f.ImageableArea.right, e.cx);
  }
  DWORD needed = 0;
  std::vector<BYTE> one(200);
  // The lower-case name must find "A4", as form names are matched without regard to case.
  ASSERT_TRUE(GetFormW(h, const_cast<LPWSTR>(u"a4"), 1, one.data(), 200, &needed));
  EXPECT_EQ(reinterpret_cast<FORM_INFO_1W*>(one.data())->Size.cy, 297000);
}

TEST_F(FormsTest, UserFormsAreAddedChangedAndDeleted) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  FORM_INFO_1W poster = Form(u"Poster", 500000, 700000);
  FORM_INFO_1W banner = Form(u"Banner", 210000, 900000, FORM_PRINTER);
  ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&poster))) << GetLastError();
  ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&banner)));
  struct Bad {
    FORM_INFO_1W form;
    DWORD error;
  } bad[] = {
      {Form(u"poster", 1000, 1000), ERROR_FILE_EXISTS},
      {Form(u"A4", 1000, 1000), ERROR_FILE_EXISTS},
      {Form(u"", 1000, 1000), ERROR_INVALID_FORM_NAME},
      {Form(u"Zero", 0, 1000), ERROR_INVALID_FORM_SIZE},
      {FORM_INFO_1W{FORM_USER, const_cast<LPWSTR>(u"Area"), {1000, 1000}, {0, 0, 2000, 1000}}, ERROR_INVALID_FORM_SIZE},
      {Form(u"Builtin flag", 1000, 1000, FORM_BUILTIN), ERROR_INVALID_PARAMETER},
  };
  for (auto& b : bad) {
    EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&b.form)));
    EXPECT_EQ(GetLastError(), b.error) << cvx::spooler::Narrow(b.form.pName);
  }
  FORM_INFO_1W bigger = Form(u"Poster", 600000, 800000);
  // Changing a form keeps its place in the list: Poster is still ahead of Banner below.
  ASSERT_TRUE(SetFormW(h, const_cast<LPWSTR>(u"Poster"), 1, reinterpret_cast<LPBYTE>(&bigger)));
  EXPECT_FALSE(DeleteFormW(h, const_cast<LPWSTR>(u"Letter")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  Restart(root_);
  h = Open(PRINTER_ACCESS_USE);
  std::vector<BYTE> storage;
  auto forms = Forms(h, &storage);
  // The 118 built-in forms plus Poster and Banner; none of the refused forms left an entry.
  ASSERT_EQ(forms.size(), 120u);
  EXPECT_EQ(std::u16string(forms[118].pName), u"Poster");
  EXPECT_EQ(forms[118].Size.cx, 600000);
  EXPECT_EQ(forms[118].Flags, DWORD(FORM_USER));
  EXPECT_EQ(forms[119].Flags, DWORD(FORM_PRINTER));
  ASSERT_TRUE(DeleteFormW(h, const_cast<LPWSTR>(u"POSTER")));
  // The name is gone after the first delete, whatever its case, and an unknown name gives a
  // different error from a built-in form.
  EXPECT_FALSE(DeleteFormW(h, const_cast<LPWSTR>(u"Poster")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FORM_NAME));
  // A standard user cannot change the forms.
  cvx::testing::SetRegistryStandardUser(true);
  // Poster was deleted above, so its name is free and the refusal can't be for a duplicate. The
  // handle was opened before the switch, so the user's rights count at the time of the call.
  EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&poster)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace spooler_test
