// The calling-application detector: the application table, detection of the
// running program and the user's groups.
#include <gtest/gtest.h>

#include <string>

#include "common/appdetector.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/registry/registry.h"
#include "platform/testing.h"

namespace {

DWORD FlagsFor(const char16_t* path) {
  CCVAppDetector detector;
  detector.BSetBaseName(path);
  return detector.DWGetAppFlags();
}

TEST(AppDetectorTest, TableRowsByExecutableNameInAnyCase) {
  struct Case {
    const char16_t* path;
    DWORD flags;
  } cases[] = {
      {u"C:\\Office\\WINWORD.EXE", 0x9C000200},     {u"C:\\Office\\winword.exe", 0x9C000200},
      {u"C:\\Adobe\\Photoshop.exe", 0x200B0001},    {u"C:\\Adobe\\PHOTOSHOP.BETA.EXE", 0},
      {u"C:\\Office\\Excel.exe", 0x80008000},       {u"C:\\Office\\OUTLOOK.EXE", 0x40000000},
      {u"C:\\Windows\\System32\\spoolsv.exe", 0x20004000}, {u"C:\\Apps\\QuarkXPress Passport.exe", 0},
      {u"C:\\Apps\\FreeHand 9.exe", 0x00010018},    {u"C:\\Apps\\Illustra.exe", 0x00010021},
      {u"C:\\Adobe\\InDesign.exe", 0x00010000},     {u"C:\\Adobe\\imageready.EXE", 0x00010000},
      {u"C:\\Apps\\VectorWorks Viewer.exe", 0x00010000}, {u"C:\\Apps\\devcaps2.exe", 0x00010000},
      {u"C:\\Apps\\NOTEPAD.EXE", 0},  // only versions 3.10 and 3.11 have a row
      {u"C:\\Apps\\CALC.EXE", 0},     {u"C:\\Apps\\WINWORD", 0},  // no extension: no name
  };
  for (const auto& c : cases) EXPECT_EQ(FlagsFor(c.path), c.flags) << cvx::base::WideToUtf8(c.path);
}

TEST(AppDetectorTest, VersionColumns) {
  CCVAppDetector d;
  struct Case {
    const char16_t* name;
    DWORD major, minor, row;
    BOOL match;
  } cases[] = {
      {u"NOTEPAD", 0x0003000A, 5, 12, TRUE},       {u"NOTEPAD", 0x0003000B, 5, 12, FALSE},
      {u"NOTEPAD", 0x0003000B, 0x0000FFFF, 13, TRUE}, {u"NOTEPAD", 0, 0, 13, FALSE},
      {u"NOTEPAD", CV_ANY_VERSION, CV_ANY_VERSION, 13, TRUE}, {u"EXCEL", 7, 0, 3, TRUE},
      {u"EXCEL", 7, 0, 4, FALSE},                  {u"ILLUSTRA", 0x0004000A, 0, 22, TRUE},
      {u"ILLUSTRA", 0x0004000A, 1, 22, FALSE},     {u"EXCEL", 0, 0, 99, FALSE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.BMatchRow(c.name, c.major, c.minor, c.row), c.match) << cvx::base::WideToUtf8(c.name) << " " << c.row;
  }
  // A name kept in printer data is matched by name alone.
  EXPECT_EQ(d.BSetAppNameA("outlook.exe"), 0x40000000u);
  EXPECT_EQ(d.BSetAppNameA("OUTLOOK"), 0x40000000u);
  EXPECT_EQ(d.BSetAppNameA("NOTEPAD.EXE"), 0u);
}

TEST(AppDetectorTest, TheFlagsAreComputedOnce) {
  CCVAppDetector d;
  ASSERT_TRUE(d.BSetBaseName(u"C:\\Office\\WINWORD.EXE"));
  EXPECT_EQ(std::string(d.SZGetBaseName()), "WINWORD.EXE");
  EXPECT_EQ(std::u16string(d.WSZGetAppName()), u"WINWORD");
  EXPECT_EQ(d.DWGetAppFlags(), 0x9C000200u);
  ASSERT_TRUE(d.BSetBaseName(u"C:\\Office\\EXCEL.EXE"));
  EXPECT_EQ(d.DWGetAppFlags(), 0x9C000200u);  // from the cache
  d.VClear();
  EXPECT_EQ(d.DWGetAppFlags(), 0u);
}

TEST(AppDetectorTest, DetectionOfTheRunningProgram) {
  cvx::testing::SetProgramPath(u"C:\\Program Files\\Office\\Outlook.exe");
  CCVAppDetector d;
  EXPECT_FALSE(d.BDetect());  // the file has no version information
  EXPECT_EQ(std::string(d.SZGetBaseName()), "Outlook.exe");
  EXPECT_EQ(std::u16string(d.WSZGetModulePath()), u"C:\\Program Files\\Office\\Outlook.exe");
  EXPECT_EQ(d.DWGetAppFlags(), 0x40000000u);

  cvx::testing::SetProgramPath(u"C:\\Program Files\\Office\\OUTLOOK");
  CCVAppDetector none;
  EXPECT_FALSE(none.BDetect());
  EXPECT_EQ(none.WSZGetAppName(), nullptr);
  EXPECT_EQ(none.DWGetAppFlags(), 0u);
  cvx::testing::SetProgramPath(u"");
}

TEST(AppDetectorTest, DescriptionAndVersionOfTheExecutable) {
  // A program file with version information: FileDescription is missing,
  // so the description stays empty; the version is read.
  std::u16string path = cvx::base::Utf8ToWide(cvtest::BuildLibDir() + "/cvxtest_commonver.so");
  CCVAppDetector d;
  ASSERT_TRUE(d.BSetModulePath(path.c_str()));
  EXPECT_TRUE(d.BReadVersionStrings(0));
  EXPECT_EQ(d.WSZGetFileDescription(), nullptr);
  EXPECT_EQ(d.DWGetVersionMajor(), 0x00050002u);
  EXPECT_TRUE(d.BReadVersionStrings(3));  // ProductName
  EXPECT_EQ(std::u16string(d.WSZGetFileDescription()), u"Test Product");
  EXPECT_FALSE(d.BReadVersionStrings(12));
}

class GroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvx::testing::SetSystemRoot(cvtest::TempRoot() + "/groups");
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  }
  void TearDown() override {
    cvx::testing::ResetAccounts();
    cvx::testing::SetSystemRoot(cvtest::TempRoot());
  }
  void SetGroups(const std::vector<std::u16string>& sids) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD count = DWORD(sids.size());
    RegSetValueExW(key, u"Count", 0, REG_DWORD, (const BYTE*)&count, 4);
    for (size_t i = 0; i < sids.size(); i++) {
      std::u16string name = u"Group" + cvx::base::Utf8ToWide(std::to_string(i));
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, (const BYTE*)sids[i].c_str(), DWORD((sids[i].size() + 1) * 2));
    }
    RegCloseKey(key);
  }
  static constexpr const char16_t* kKey =
      u"Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy\\GroupMembership";
};

TEST_F(GroupTest, GroupNamesFillTwoLists) {
  WCHAR first[80] = {}, second[80] = {};
  CCVAppDetector d;
  EXPECT_FALSE(d.BResolveGroupMembership(first, second));  // no key
  // Names come from the account database: a domain group and built-in
  // aliases; not a SID text, a SID of no account, nor a well-known group
  // without a domain (Everyone).
  ASSERT_TRUE(cvx::testing::AddAccount({u"S-1-5-21-7-8-9-3001", 2, u"CORP", u"Plotter Operators"}));
  SetGroups({u"S-1-5-32-544", u"S-1-5-99-unknown", u"S-1-5-21-7-8-9-3001", u"S-1-5-21-7-8-9-3002", u"S-1-1-0",
             u"S-1-5-32-545"});
  ASSERT_TRUE(d.BResolveGroupMembership(first, second));
  EXPECT_EQ(std::u16string(first), u"Administrators;Plotter Operators;Users");
  EXPECT_EQ(std::u16string(second), u"");

  // More than fits: the second list starts with ";" and the walk stops at
  // the first name that fits neither.
  std::vector<std::u16string> many;
  for (int i = 0; i < 8; i++) many.push_back(u"S-1-5-32-555");  // "Remote Desktop Users", 20 characters
  SetGroups(many);
  WCHAR a[80] = {}, b[80] = {};
  ASSERT_TRUE(d.BResolveGroupMembership(a, b));
  std::u16string n = u"Remote Desktop Users";
  EXPECT_EQ(std::u16string(a), n + u";" + n + u";" + n);
  EXPECT_EQ(std::u16string(b), u";" + n + u";" + n + u";" + n);
}

}  // namespace
