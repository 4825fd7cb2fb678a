/*
 * Checks the calls that read and write INI files. Data goes two ways: a test writes through the
 * calls and compares the raw bytes from Slurp, or it lays out bytes with Plant and reads them
 * through Get. A bare file name means the Windows folder of the system root, which the tests
 * create first, since the stream in Plant makes no folders.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/testing.h"
#include "testsupport/system_folder.h"
#include "platform/windows.h"

using cvxtest::SystemFolderTest;

namespace {

class Profile : public SystemFolderTest {
 protected:
  std::string Slurp(const std::string& relative) {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Plant(const std::string& relative, const std::string& bytes) {
    std::ofstream(Native(relative), std::ios::binary) << bytes;
  }
  // The buffer holds 256 characters, so size must not be larger. The string is built from the
  // returned count and not up to the first null, which keeps the nulls inside name lists.
  static std::u16string Get(const WCHAR* app, const WCHAR* key, const WCHAR* file, DWORD size = 256,
                            DWORD* result = nullptr) {
    WCHAR buf[256];
    DWORD n = GetPrivateProfileStringW(app, key, u"dflt  ", buf, size, file);
    if (result) *result = n;
    return std::u16string(buf, n);
  }
};

TEST_F(Profile, WritesPlainAnsiFilesInTheWindowsFolder) {
  MakeDirs("C/Windows");
  ASSERT_TRUE(WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_D", u"cvxstrings.DLL", u"test.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"componentfiles", u"Other", u"x.dll", u"test.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Second", u"k", u"caf\u00e9", u"test.ini"));
  // Names match without case, so this replaces the first value in place; the file keeps the
  // spelling and position from the first write.
  ASSERT_TRUE(WritePrivateProfileStringW(u"COMPONENTFILES", u"component_r_d", u"new.dll", u"test.ini"));
  EXPECT_EQ(Slurp("C/Windows/test.ini"),
            "[ComponentFiles]\r\nComponent_R_D=new.dll\r\nOther=x.dll\r\n[Second]\r\nk=caf\xe9\r\n");
  EXPECT_EQ(Get(u"componentFILES", u"COMPONENT_R_D", u"C:\\Windows\\test.ini"), u"new.dll");
  EXPECT_EQ(Get(u"Second", u"k", u"test.ini"), u"caf\u00e9");
}

TEST_F(Profile, ReadingValuesListsAndDefaults) {
  MakeDirs("C/Windows");
  Plant("C/Windows/r.ini",
        "; a comment\r\n[NWUSERNAME]\r\n  NWUSERNAME =  \"jsmith\"  \r\nEmpty=\r\n\r\n[Other]\r\nA=1\r\nB=-42\r\n");
  EXPECT_EQ(Get(u"NWUSERNAME", u"NWUSERNAME", u"r.ini"), u"jsmith");
  EXPECT_EQ(Get(u"NWUSERNAME", u"Empty", u"r.ini"), u"");
  EXPECT_EQ(Get(u"NWUSERNAME", u"Missing", u"r.ini"), u"dflt");  // trailing blanks of the default go
  EXPECT_EQ(Get(u"Nope", u"x", u"nofile.ini"), u"dflt");
  DWORD n = 0;
  EXPECT_EQ(Get(u"NWUSERNAME", u"NWUSERNAME", u"r.ini", 4, &n), u"jsm");
  EXPECT_EQ(n, 3u);
  // The count covers each name with its own terminator, 10 + 1 + 5 + 1 = 17, but not the extra
  // null that ends the list.
  EXPECT_EQ(Get(nullptr, nullptr, u"r.ini", 256, &n), std::u16string(u"NWUSERNAME\0Other\0", 17));
  EXPECT_EQ(Get(u"Other", nullptr, u"r.ini", 256, &n), std::u16string(u"A\0B\0", 4));
  // A list cut short keeps its double terminator.
  WCHAR small[6];
  // Of the 6 characters two are kept for the double terminator, so 4 remain for text and 4 is
  // returned.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, small, 6, u"r.ini"), 4u);
  EXPECT_EQ(std::u16string(small, 6), std::u16string(u"NWUS\0\0", 6));
  EXPECT_EQ(GetPrivateProfileIntW(u"Other", u"A", 7, u"r.ini"), 1u);
  EXPECT_EQ(INT(GetPrivateProfileIntW(u"Other", u"B", 7, u"r.ini")), -42);
  EXPECT_EQ(GetPrivateProfileIntW(u"Other", u"C", 7, u"r.ini"), 7u);
  char narrow[128];
  EXPECT_EQ(GetPrivateProfileStringA("NWUSERNAME", "NWUSERNAME", "", narrow, 128, "r.ini"), 6u);
  EXPECT_STREQ(narrow, "jsmith");
}

TEST_F(Profile, DeletingKeepsTheRest) {
  MakeDirs("C/Windows");
  Plant("C/Windows/d.ini", "; keep me\r\n[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", nullptr, u"d.ini"));
  // The null value above removes one key; a null key removes the whole section with its header.
  ASSERT_TRUE(WritePrivateProfileStringW(u"B", nullptr, nullptr, u"d.ini"));
  EXPECT_EQ(Slurp("C/Windows/d.ini"), "; keep me\r\n[A]\r\ny=2\r\n");
  // Deleting from a file that does not exist creates nothing.
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", nullptr, u"absent.ini"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\absent.ini"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"x", u"1", u"C:\\NoFolder\\f.ini"));
}

TEST_F(Profile, TextBeyondTheAnsiPageSwitchesToUtf16) {
  MakeDirs("C/Windows");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"a", u"u.ini"));
  // These letters have no place in the ANSI page, so the whole file is rewritten as UTF-16, and
  // the key written before must survive that.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"name", u"\u041c\u0438\u0440", u"u.ini"));
  std::string bytes = Slurp("C/Windows/u.ini");
  ASSERT_GE(bytes.size(), 4u);
  // The length is given because the literal holds a null, the high byte of the bracket, where a
  // plain conversion would stop.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE[\0", 4));
  EXPECT_EQ(Get(u"S", u"name", u"u.ini"), u"\u041c\u0438\u0440");
  EXPECT_EQ(Get(u"S", u"k", u"u.ini"), u"a");
  // Later writes keep the UTF-16 form.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "b", "u.ini"));
  EXPECT_EQ(Slurp("C/Windows/u.ini").substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Get(u"S", u"k", u"u.ini"), u"b");
}

}  // namespace
