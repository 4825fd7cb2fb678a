// Resources: lookups and their language rules, strings, dialog and menu
// templates, pictures, blobs, enumeration, and the section reader's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/base/resource_internal.h"
#include "platform/base/resource_table.h"
#include "platform/base/tests/module_test_support.h"
#include "platform/testing.h"

namespace {

using namespace cvx::modtest;
using Bytes = std::vector<BYTE>;

// Both modules are loaded as data files, so no DllMain runs. res_ carries strings in three
// languages along with dialogs, menus and pictures; german_ has no dialogs and strings in one
// language, which makes the fallback and the missing type testable.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res_ = LoadLibraryExW(LibPathW("cvxtest_res.so").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    german_ = LoadLibraryExW(LibPathW("cvxtest_dllmain.so").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(res_, nullptr) << cvx::base::LastModuleError();
    ASSERT_NE(german_, nullptr) << cvx::base::LastModuleError();
  }
  void TearDown() override {
    FreeLibrary(res_);
    FreeLibrary(german_);
    cvx::testing::ResetBase();
  }
  // A negative or zero result becomes an empty string, so a missing string and an empty one look
  // alike here; tests that must tell them apart call LoadStringW directly.
  std::u16string String(HMODULE module, UINT id) {
    WCHAR buf[128] = {};
    int n = LoadStringW(module, id, buf, 128);
    return std::u16string(buf, size_t(n > 0 ? n : 0));
  }
  // Follows the usual chain of find, load and lock, and copies the bytes, so the result outlives
  // the module. A resource that is not found gives an empty vector.
  Bytes Data(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC r = FindResourceW(module, name, type);
    if (!r) return {};
    auto* p = static_cast<const BYTE*>(LockResource(LoadResource(module, r)));
    return Bytes(p, p + SizeofResource(module, r));
  }
  HMODULE res_ = nullptr;
  HMODULE german_ = nullptr;
};

TEST_F(ResourceTest, ExactLanguageIsRefusedWhileTheNeutralLookupFallsBack) {
  // The module has string blocks in 0x0407 only.
  SetLastError(0);
  // 0x0C07 and 0x0407 share the primary language 0x07, yet an explicit language must match
  // exactly.
  EXPECT_EQ(FindResourceExW(german_, RT_STRING, MAKEINTRESOURCEW(1), 0x0C07), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));
  HRSRC german = FindResourceExW(german_, RT_STRING, MAKEINTRESOURCEW(1), 0x0407);
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(FindResourceW(german_, MAKEINTRESOURCEW(1), RT_STRING), german);
  EXPECT_EQ(FindResourceExW(german_, RT_STRING, MAKEINTRESOURCEW(1), LANG_NEUTRAL), german);
  // Strings are stored in blocks of 16: id 17 is entry 1 of block 17 / 16 + 1 = 2, so this reads a
  // second block.
  EXPECT_EQ(String(german_, 17), u"Block zwei");
}

// The primary language is the low 10 bits, so 0x0807 and 0x0407 both give 0x07 and the first finds
// the German text. 0x0411 gives 0x11, which the module lacks, and falls back to 0x0409.
TEST_F(ResourceTest, StringsFollowTheUiLanguage) {
  struct Case {
    LANGID ui;
    const char16_t* text;
  } cases[] = {
      {0x0409, u"Hello"}, {0x0407, u"Hallo"},   {0x0807, u"Hallo"},  // same primary language
      {0x040C, u"Bonjour"}, {0x0C0C, u"Bonjour"}, {0x0411, u"Hello"},  // none: English
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui);
    cvx::testing::SetUiLanguage(c.ui);
    EXPECT_EQ(String(res_, 1), c.text);
  }
  // An exact language other than neutral does not fall back.
  EXPECT_NE(FindResourceExW(res_, RT_STRING, MAKEINTRESOURCEW(1), 0x040C), nullptr);
  SetLastError(0);
  EXPECT_EQ(FindResourceExW(res_, RT_STRING, MAKEINTRESOURCEW(1), 0x0807), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));
}

TEST_F(ResourceTest, LoadStringCopiesCutsAndHandsOutPointers) {
  WCHAR buf[3] = {u'x', u'x', u'x'};
  EXPECT_EQ(LoadStringW(res_, 1, buf, 3), 2);
  EXPECT_EQ(std::u16string(buf), u"He");
  LPCWSTR text = nullptr;
  // With a size of 0 the call stores a pointer to the text in the place passed as the buffer.
  // Stored strings carry a length and no terminator, so the string below is built from the
  // returned 17.
  EXPECT_EQ(LoadStringW(res_, 15, reinterpret_cast<LPWSTR>(&text), 0), 17);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 17), u"Last of block one");
  EXPECT_EQ(String(res_, 874), u" [none]");
  char narrow[16];
  EXPECT_EQ(LoadStringA(res_, 2, narrow, 16), 5);
  EXPECT_STREQ(narrow, "World");
  // An empty entry of a block, and a block that does not exist.
  EXPECT_EQ(LoadStringW(res_, 3, buf, 3), 0);
  SetLastError(0);
  EXPECT_EQ(LoadStringW(res_, 5000, buf, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(ResourceTest, LookupsByIdNameAndTypeAndTheirErrors) {
  HMODULE plain = LoadLibraryW(LibPathW("cvxtest_plain.so").c_str());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Data(res_, MAKEINTRESOURCEW(397), MAKEINTRESOURCEW(275)), (Bytes{0, 0, 0, 0x1B, 'E'}));
  const char stream[] = "@PJL ENTER LANGUAGE=PCL\r\n\x1b%-12345X";
  EXPECT_EQ(Data(res_, MAKEINTRESOURCEW(403), u"#275"), Bytes(stream, stream + sizeof stream - 1));
  EXPECT_EQ(Data(res_, u"idf_align", u"CvxData"), (Bytes{'a', 'l', 'i', 'g', 'n'}));
  EXPECT_NE(FindResourceW(res_, u"#117", RT_DIALOG), nullptr);
  struct Case {
    HMODULE module;
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  } cases[] = {
      {res_, MAKEINTRESOURCEW(999), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {res_, u"NoSuchName", u"CVXDATA", ERROR_RESOURCE_NAME_NOT_FOUND},
      {german_, MAKEINTRESOURCEW(1), RT_DIALOG, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {plain, MAKEINTRESOURCEW(1), RT_STRING, ERROR_RESOURCE_DATA_NOT_FOUND},
      {nullptr, MAKEINTRESOURCEW(1), RT_STRING, ERROR_RESOURCE_DATA_NOT_FOUND},  // the test program
      {reinterpret_cast<HMODULE>(0x12340000), MAKEINTRESOURCEW(1), RT_STRING, ERROR_INVALID_HANDLE},
  };
  // The error tells how far the lookup came: a handle that is no module, a module without
  // resources, a type it lacks, or a name missing within a type. A null handle stands for the
  // program itself.
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  int bogus = 0;
  EXPECT_EQ(LoadResource(res_, reinterpret_cast<HRSRC>(&bogus)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SizeofResource(res_, reinterpret_cast<HRSRC>(&bogus)), 0u);
  FreeLibrary(plain);
}

TEST_F(ResourceTest, ANormalLoadReadsTheResourcesInsideTheModuleImage) {
  HMODULE loaded = LoadLibraryW(LibPathW("cvxtest_res.so").c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, res_) << "a data-file load is a handle of its own";
  LPCWSTR text = nullptr;
  // The pointer form is used because it exposes where the text lives: its address must belong to
  // the loaded module, and so lie inside the image and not in a separate copy.
  ASSERT_EQ(LoadStringW(loaded, 1, reinterpret_cast<LPWSTR>(&text), 0), 5);
  HMODULE owner = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 text, &owner));
  EXPECT_EQ(owner, loaded);
  // The same bytes as the data-file load reads from the file.
  EXPECT_EQ(Data(loaded, MAKEINTRESOURCEW(192), RT_BITMAP), Data(res_, MAKEINTRESOURCEW(192), RT_BITMAP));
  EXPECT_TRUE(FreeLibrary(loaded));
}

TEST_F(ResourceTest, DialogTemplateReadsBackEveryControl) {
  cvx::base::DialogTemplate dlg;
  ASSERT_TRUE(cvx::base::LoadDialogTemplate(res_, MAKEINTRESOURCEW(117), &dlg));
  EXPECT_TRUE(dlg.extended);
  EXPECT_EQ(dlg.style, 0x40C00440u);  // WS_CHILD | WS_CAPTION | DS_CONTROL | DS_SETFONT
  EXPECT_EQ(dlg.exStyle, 0x00010000u);
  EXPECT_EQ(dlg.cx, 252);
  EXPECT_EQ(dlg.cy, 218);
  EXPECT_EQ(dlg.typeface, u"MS Shell Dlg");
  EXPECT_EQ(dlg.pointSize, 8);
  struct Expected {
    DWORD id;
    const char16_t* cls;
    DWORD style, exStyle;
    SHORT x, y, cx, cy;
  } expected[] = {
      {677, u"Button", 0x50010000, 0, 76, 275, 107, 14},
      {1012, u"Button", 0x50010003, 0, 7, 20, 120, 10},
      {1013, u"ComboBox", 0x50210003, 0, 7, 34, 120, 80},
      {0xFFFFFFFF, u"Static", 0x50020000, 0, 7, 50, 60, 8},
      {1020, u"msctls_trackbar32", 0x50010000, 0x00020000, 7, 62, 100, 15},
      {1021, u"Static", 0x50000003, 0, 200, 7, 0, 0},
  };
  ASSERT_EQ(dlg.items.size(), std::size(expected));
  for (size_t i = 0; i < dlg.items.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& item = dlg.items[i];
    const Expected& e = expected[i];
    EXPECT_EQ(item.id, e.id);
    EXPECT_EQ(item.className, e.cls);
    EXPECT_EQ(item.style, e.style);
    EXPECT_EQ(item.exStyle, e.exStyle);
    EXPECT_EQ(std::vector<SHORT>({item.x, item.y, item.cx, item.cy}), std::vector<SHORT>({e.x, e.y, e.cx, e.cy}));
  }
  // The last control has an ordinal in place of a title text: a static whose style ends in 3 shows
  // an icon, here number 224, and its stored size is 0 by 0.
  EXPECT_EQ(dlg.items[5].title.ordinal, 224);
  // The stored form starts with the extended header.
  Bytes raw = Data(res_, MAKEINTRESOURCEW(117), RT_DIALOG);
  // These 26 bytes are little-endian fields: version 1 and 0xFFFF, help id, ex-style, style, then
  // 6 controls, x and y of 0, and a size of 252 (0xFC) by 218 (0xDA).
  const Bytes head = {0x01, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x40, 0x04, 0xC0, 0x40,
                      0x06, 0x00, 0, 0, 0, 0, 0xFC, 0x00, 0xDA, 0x00};
  ASSERT_GE(raw.size(), head.size());
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + head.size()), head);
  // The right-to-left twin and a dialog named by a string.
  cvx::base::DialogTemplate rtl;
  ASSERT_TRUE(cvx::base::LoadDialogTemplate(res_, MAKEINTRESOURCEW(1092), &rtl));
  // This is the 0x00010000 of the first dialog plus 0x00400000, the right-to-left layout bit; the
  // controls themselves are stored unchanged.
  EXPECT_EQ(rtl.exStyle, 0x00410000u);
  EXPECT_EQ(rtl.items, dlg.items);
  EXPECT_TRUE(cvx::base::LoadDialogTemplate(res_, u"NAMED_DIALOG", &rtl));
}

TEST(DialogTemplateTest, StoredLayoutIsTheExtendedTemplate) {
  cvx::base::DialogTemplate dlg;
  dlg.style = 0x80000000;  // WS_POPUP, no font
  dlg.x = 1;
  dlg.y = 2;
  dlg.cx = 30;
  dlg.cy = 40;
  dlg.title = u"T";
  dlg.items = {cvx::rc::PushButton(5, 3, 4, 20, 10)};
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(cvx::base::BuildDialogTemplate(dlg, &bytes, &error)) << error;
  // The padding traced: 26 bytes up to cy, 2 for the menu, 2 for the class and 4 for the title
  // make 34, so 2 bytes bring the first control to offset 36. Without DS_SETFONT no font fields
  // stand between the title and the padding.
  const Bytes expected = {
      0x01, 0x00, 0xFF, 0xFF,                          // dlgVer 1, signature
      0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80,  // help id, ex-style, style
      0x01, 0x00,                                      // one control
      0x01, 0x00, 0x02, 0x00, 0x1E, 0x00, 0x28, 0x00,  // x, y, cx, cy
      0x00, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x00,  // no menu, no class, title "T"
      0x00, 0x00,                                      // padding to a DWORD
      0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x50,  // help id, ex-style, style
      0x03, 0x00, 0x04, 0x00, 0x14, 0x00, 0x0A, 0x00,  // x, y, cx, cy
      0x05, 0x00, 0x00, 0x00,                          // id
      0xFF, 0xFF, 0x80, 0x00,                          // class: button
      0x00, 0x00, 0x00, 0x00,                          // no title, no creation data
  };
  EXPECT_EQ(bytes, expected);
  cvx::base::DialogTemplate back;
  ASSERT_TRUE(cvx::base::ParseDialogTemplate(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back, dlg);
  // Cut anywhere, the template is refused without reading past its end.
  for (size_t n = 0; n < bytes.size(); ++n) {
    // A vector of exactly n bytes is made so that a read past the cut leaves the allocation, where
    // a memory checker can see it. At n = 0 the data pointer may be null.
    Bytes cut(bytes.begin(), bytes.begin() + n);
    EXPECT_FALSE(cvx::base::ParseDialogTemplate(cut.data(), cut.size(), &back)) << n;
  }
}

TEST(DialogTemplateTest, ReadsThePlainLayout) {
  // This older form starts with the style and not with 1 and 0xFFFF, which tells the two forms
  // apart. Style comes before ex-style, and the control id has 16 bits. The 26 bytes up to the end
  // of the title need 2 of padding to reach 28.
  const Bytes plain = {
      0x00, 0x00, 0xC8, 0x80, 0, 0, 0, 0,              // style, ex-style
      0x01, 0x00,                                      // one control
      0x0A, 0x00, 0x14, 0x00, 0x64, 0x00, 0x32, 0x00,  // x, y, cx, cy
      0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00,  // no menu, no class, "A"
      0x00, 0x00,                                      // padding
      0x00, 0x00, 0x01, 0x50, 0, 0, 0, 0,              // style, ex-style
      0x05, 0x00, 0x06, 0x00, 0x28, 0x00, 0x0E, 0x00,  // x, y, cx, cy
      0x01, 0x00,                                      // id (16 bits)
      0xFF, 0xFF, 0x80, 0x00,                          // button
      0x4F, 0x00, 0x4B, 0x00, 0x00, 0x00,              // "OK"
      0x00, 0x00,                                      // no creation data
  };
  cvx::base::DialogTemplate dlg;
  ASSERT_TRUE(cvx::base::ParseDialogTemplate(plain.data(), plain.size(), &dlg));
  EXPECT_FALSE(dlg.extended);
  EXPECT_EQ(dlg.style, 0x80C80000u);
  EXPECT_EQ(dlg.title, u"A");
  ASSERT_EQ(dlg.items.size(), 1u);
  EXPECT_EQ(dlg.items[0].id, 1u);
  EXPECT_EQ(dlg.items[0].className, u"Button");
  EXPECT_EQ(dlg.items[0].title.text, u"OK");
  EXPECT_EQ(dlg.items[0].cx, 40);
}

TEST_F(ResourceTest, MenuTemplateStoredAndReadBack) {
  cvx::base::MenuTemplate small;
  // No item here is given an end flag. The builder adds 0x80 to the last item of each level, so P
  // and H carry it and the popup does not; a popup also stores no id.
  small.items = {{MF_POPUP, 0, u"&F", {{0, 101, u"P", {}}}}, {0, 103, u"H", {}}};
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(cvx::base::BuildMenuTemplate(small, &bytes, &error)) << error;
  const Bytes expected = {
      0, 0, 0, 0,                                  // header
      0x10, 0x00, 0x26, 0x00, 0x46, 0x00, 0, 0,    // popup "&F"
      0x80, 0x00, 0x65, 0x00, 0x50, 0x00, 0, 0,    // last item 101 "P"
      0x80, 0x00, 0x67, 0x00, 0x48, 0x00, 0, 0,    // last top-level item 103 "H"
  };
  EXPECT_EQ(bytes, expected);

  cvx::base::MenuTemplate menu;
  ASSERT_TRUE(cvx::base::LoadMenuTemplate(res_, MAKEINTRESOURCEW(300), &menu));
  ASSERT_EQ(menu.items.size(), 2u);
  EXPECT_EQ(menu.items[0].text, u"&File");
  ASSERT_EQ(menu.items[0].children.size(), 3u);
  EXPECT_EQ(menu.items[0].children[0].id, 101);
  EXPECT_EQ(menu.items[0].children[2].flags, MF_GRAYED);
  EXPECT_EQ(menu.items[1].id, 103);
}

TEST_F(ResourceTest, BitmapIsThePackedDib) {
  Bytes dib;
  ASSERT_TRUE(cvx::base::LoadBitmapDib(res_, MAKEINTRESOURCEW(192), &dib));
  // A row of 3 pixels takes 9 bytes and is padded to 12, so 2 rows make the 24 bytes of pixels.
  // Colours are stored blue, green, red, so 0x00 0x00 0xFF is red. The data begins with the info
  // header, with no file header before it.
  const Bytes expected = {
      0x28, 0, 0, 0, 0x03, 0, 0, 0, 0x02, 0, 0, 0,  // header size, width 3, height 2 (bottom-up)
      0x01, 0, 0x18, 0, 0, 0, 0, 0, 0x18, 0, 0, 0,  // 1 plane, 24 bits, BI_RGB, 24 bytes of pixels
      0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0, 0, 0,  // bottom row: white, black, magenta
      0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0,  // top row: red, green, blue
  };
  EXPECT_EQ(dib, expected);
  SetLastError(0);
  EXPECT_FALSE(cvx::base::LoadBitmapDib(res_, MAKEINTRESOURCEW(193), &dib));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(ResourceTest, IconPicksTheBestImage) {
  struct Case {
    int want, got;
  } cases[] = {{32, 32}, {16, 16}, {20, 32}, {48, 32}, {0, 32}};
  // The sizes that come back are 16 and 32. A wish between them takes the larger, one above both
  // takes the largest, and 0 gives 32 as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Bytes image;
    cvx::base::DibInfo info;
    ASSERT_TRUE(cvx::base::LoadIconImage(res_, MAKEINTRESOURCEW(224), c.want, c.want, &image, &info));
    EXPECT_EQ(info.width, c.got);
    EXPECT_EQ(info.height, c.got);
    EXPECT_EQ(info.bitCount, 32);
    // For 32 this is 40 + 4096 + 128 = 4264 bytes. A mask row is padded to 4 bytes, so 16 pixels
    // take as much as 32, and the smaller image has 40 + 1024 + 64 = 1128.
    EXPECT_EQ(image.size(), size_t(40 + c.got * c.got * 4 + 4 * c.got));  // colour rows and 1-bit mask rows
  }
}

TEST_F(ResourceTest, EnumerationInStoredOrderAndEarlyStop) {
  struct Seen {
    std::vector<std::u16string> items;
  } seen;
  // The callbacks get either a number in the pointer or a real string, so the number test must
  // come before the text is read. Ids become text such as #117.
  auto key = [](LPCWSTR p) {
    return IS_INTRESOURCE(p) ? u"#" + cvx::base::Utf8ToWide(std::to_string(ULONG_PTR(p))) : std::u16string(p);
  };
  static decltype(key)* keyFn = &key;
  ASSERT_TRUE(EnumResourceTypesW(
      res_,
      [](HMODULE, LPWSTR type, LONG_PTR p) -> BOOL {
        reinterpret_cast<Seen*>(p)->items.push_back((*keyFn)(type));
        return TRUE;
      },
      LONG_PTR(&seen)));
  EXPECT_EQ(seen.items, (std::vector<std::u16string>{u"CVXDATA", u"#2", u"#3", u"#4", u"#5", u"#6", u"#14", u"#16",
                                                     u"#275"}));
  seen.items.clear();
  ASSERT_TRUE(EnumResourceNamesW(
      res_, RT_DIALOG,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) -> BOOL {
        reinterpret_cast<Seen*>(p)->items.push_back((*keyFn)(name));
        return TRUE;
      },
      LONG_PTR(&seen)));
  EXPECT_EQ(seen.items, (std::vector<std::u16string>{u"Named_Dialog", u"#117", u"#1092"}));
  std::vector<WORD> languages;
  ASSERT_TRUE(EnumResourceLanguagesW(
      res_, RT_STRING, MAKEINTRESOURCEW(1),
      [](HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR p) -> BOOL {
        reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
        return TRUE;
      },
      LONG_PTR(&languages)));
  EXPECT_EQ(languages, (std::vector<WORD>{0x0407, 0x0409, 0x040C}));
  // A callback that stops the walk.
  int calls = 0;
  SetLastError(0);
  EXPECT_FALSE(EnumResourceTypesW(
      res_, [](HMODULE, LPWSTR, LONG_PTR p) -> BOOL { return ++*reinterpret_cast<int*>(p) < 2; }, LONG_PTR(&calls)));
  // The counter gives 1 < 2, true, then 2 < 2, false, so the walk stops in the second call
  // although more types follow, and the stop is reported as a failure with its own error.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_ENUM_USER_STOP));
  SetLastError(0);
  EXPECT_FALSE(EnumResourceNamesW(
      res_, RT_CURSOR, [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR) -> BOOL { return TRUE; }, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

// ---- the section layout and its reader

Bytes SmallBlob() {
  cvx::rc::ResourceSet set;
  // The string is added first, but the finished blob holds the named type first, so the build has
  // to sort.
  set.Strings(0x0409, {{1, u"A"}});
  set.Data(u"T", u"N", 0, {1, 2, 3});
  Bytes blob;
  std::string error;
  EXPECT_TRUE(set.Build(&blob, &error)) << error;
  return blob;
}

TEST(ResourceSectionTest, LayoutOfASmallSet) {
  // The 128 bytes are a header of 32, two entries of 20 up to 72, two names of 4 bytes up to 80, 3
  // data bytes, a gap up to 88, the 34-byte string block up to 122, and padding.
  Bytes blob = SmallBlob();
  // Header, two entries (the named type first), the name pool, the data.
  ASSERT_EQ(blob.size(), 128u);
  const Bytes header = {'C', 'V', 'X', 'R', 'S', 'R', 'C', 0, 1, 0, 0, 0, 32, 0, 0, 0,
                        128, 0, 0, 0, 2, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 32), header);
  // The top bit marks a name and the rest is its offset in the section: 0x80000048 points to byte
  // 72, where a 16-bit length precedes the letters. Without that bit the value is an id, such as 6
  // for RT_STRING.
  const Bytes entries = {
      0x48, 0, 0, 0x80, 0x4C, 0, 0, 0x80, 0, 0, 0, 0, 0x50, 0, 0, 0, 3, 0, 0, 0,  // "T"/"N", 3 bytes at 80
      6, 0, 0, 0, 1, 0, 0, 0, 0x09, 0x04, 0, 0, 0x58, 0, 0, 0, 0x22, 0, 0, 0,    // RT_STRING block 1, 0x0409
  };
  EXPECT_EQ(Bytes(blob.begin() + 32, blob.begin() + 72), entries);
  EXPECT_EQ(Bytes(blob.begin() + 72, blob.begin() + 80), (Bytes{1, 0, 'T', 0, 1, 0, 'N', 0}));
  // Block 1: id 16 is entry 0 (empty), id 1 is "A", 14 more empty entries.
  Bytes block(34, 0);
  // Each entry is a 16-bit length followed by its characters, so entry 0 takes bytes 0 and 1, and
  // the length of entry 1 stands at byte 2. Sixteen lengths and one character make 34 bytes.
  block[2] = 1;
  block[4] = 'A';
  EXPECT_EQ(Bytes(blob.begin() + 80, blob.begin() + 83), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(blob.begin() + 88, blob.begin() + 122), block);
  std::string error;
  auto table = cvx::base::ResourceTable::Parse(blob.data(), blob.size(), {}, &error);
  ASSERT_NE(table, nullptr) << error;
  ASSERT_EQ(table->entries().size(), 2u);
  EXPECT_EQ(table->entries()[0].typeName, u"T");
  EXPECT_EQ(table->entries()[1].language, 0x0409);
}

TEST(ResourceSectionTest, DamagedSectionsAreRefused) {
  const Bytes good = SmallBlob();
  // Overwrites one 32-bit field in place. The offsets follow the layout tested above: 8 version,
  // 16 total size, 20 entry count, 32 the first entry and 52 the second.
  auto put32 = [](Bytes& b, size_t at, DWORD v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"signature", [](Bytes& b) { b[0] = 'X'; }},
      {"version", [&](Bytes& b) { put32(b, 8, 2); }},
      {"total size beyond the section", [&](Bytes& b) { put32(b, 16, 4096); }},
      {"entry table beyond the end", [&](Bytes& b) { put32(b, 20, 0x08000000); }},
      {"data beyond the end", [&](Bytes& b) { put32(b, 32 + 16, 0x1000); }},
      {"name beyond the end", [&](Bytes& b) { put32(b, 32, 0x80000000 | 0x7FFF0); }},
      {"id zero", [&](Bytes& b) { put32(b, 52 + 4, 0); }},
      {"entries out of order", [](Bytes& b) { std::swap_ranges(b.begin() + 32, b.begin() + 52, b.begin() + 52); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    std::string error;
    EXPECT_EQ(cvx::base::ResourceTable::Parse(bad.data(), bad.size(), {}, &error), nullptr) << c.what;
    EXPECT_NE(error.find("damaged resource section"), std::string::npos) << c.what;
  }
  // A shorter length is refused even when the bytes present are intact, because the header still
  // says 128. The error pointer may be null.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(cvx::base::ResourceTable::Parse(good.data(), n, {}, nullptr), nullptr) << n;
}

// Mistakes made while filling a set surface in Build, which returns false with a message. The
// cases look for a part of that message, so the rest of its wording may change.
TEST(ResourceSectionTest, TableMistakesStopTheBuild) {
  struct Case {
    const char* what;
    std::function<void(cvx::rc::ResourceSet&)> fill;
    const char* message;
  } cases[] = {
      {"string twice", [](auto& s) { s.Strings(0x0409, {{5, u"a"}, {5, u"b"}}); }, "string 5 is given twice"},
      {"resource twice",
       [](auto& s) {
         s.Data(275, 1, 0, {1});
         s.Data(275, 1, 0, {2});
       },
       "resource 1 of type 275 is given twice"},
      {"missing file", [](auto& s) { s.DataFile(275, 2, 0, "/nonexistent/stream.bin"); }, "cannot read"},
      {"not a bitmap", [](auto& s) { s.Bitmap(1, 0, {1, 2, 3}); }, "bitmap 1"},
      {"id zero", [](auto& s) { s.Data(RT_RCDATA, 0, 0, {1}); }, "a name must be"},
  };
  for (const Case& c : cases) {
    cvx::rc::ResourceSet set;
    c.fill(set);
    Bytes blob;
    std::string error;
    EXPECT_FALSE(set.Build(&blob, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
