/*
 * Checks how Windows-form paths become native ones and how relative names are completed. Folders
 * and files are prepared below the fixture's system root, and the converted path is compared with
 * the one Native gives for the same place. The current directory and the environment belong to the
 * whole process; a test that depends on them sets them first, and the root test puts back what it
 * changed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/testing.h"
#include "testsupport/system_folder.h"
#include "platform/windows.h"

using cvxtest::SystemFolderTest;

namespace {

using cvx::base::NativePath;

class Paths : public SystemFolderTest {};

TEST_F(Paths, WindowsFormsMapOntoTheSystemFolder) {
  MakeDirs("C/Windows/Temp");
  cvxtest::WriteAll(Native("C/Windows/Temp/ReadMe.txt"), "x");
  struct Case {
    const WCHAR* windows;
    std::string native;  // relative to the root
  } cases[] = {
      {u"C:\\WINDOWS\\temp", "C/Windows/Temp"},               // existing parts found without regard to case
      {u"c:\\windows\\NewDir\\File.TXT", "C/Windows/NewDir/File.TXT"},  // new parts keep their case
      {u"x:\\a\\b", "X/a/b"},
      {u"\\a\\b", "C/a/b"},
      {u"C:/Windows//Temp/", "C/Windows/Temp"},
      {u"C:\\Windows\\.\\x\\..\\Temp", "C/Windows/Temp"},
      {u"C:\\..\\..\\etc\\passwd", "C/etc/passwd"},  // ".." stops at the drive
      {u"C:\\Windows\\file.", "C/Windows/file"},      // trailing dots are dropped
      {u"\\\\server\\share\\dir", "UNC/server/share/dir"},
      {u"C:\\Windows\\Temp\\ReadMe.txt", "C/Windows/Temp/ReadMe.txt"},  // a file as it stands
      {u"C:\\Windows\\Temp\\README.TXT", "C/Windows/Temp/ReadMe.txt"},  // only the file's case differs
      {u"c:\\WINDOWS\\Temp\\readme.txt", "C/Windows/Temp/ReadMe.txt"},  // a folder's case differs too
      {u"C:\\Windows\\Temp\\Missing\\ReadMe.txt", "C/Windows/Temp/Missing/ReadMe.txt"},
  };
  // One row traced: C:\Windows\.\x\..\Temp loses the single dot, and x is cancelled by the two
  // dots though no such folder exists, which leaves C/Windows/Temp.
  for (const auto& c : cases)
    EXPECT_EQ(NativePath(c.windows), Native(c.native)) << cvx::base::WideToUtf8(c.windows);
  EXPECT_EQ(NativePath(u"/tmp/some file"), "/tmp/some file");
  ASSERT_EQ(chdir(Native("C/Windows").c_str()), 0);
  EXPECT_EQ(NativePath(u"temp\\x"), Native("C/Windows/Temp/x"));
  EXPECT_EQ(NativePath(u"temp\\readme.TXT"), Native("C/Windows/Temp/ReadMe.txt"));
}

// Only the system drive C is created on demand; D is mapped in the same way, but nothing appears
// on disk.
TEST_F(Paths, TheSystemDriveIsMadeWhenMissing) {
  std::filesystem::remove_all(Native("C"));
  EXPECT_EQ(NativePath(u"C:\\Windows\\x.txt"), Native("C/Windows/x.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(Native("C")));
  EXPECT_EQ(NativePath(u"D:\\x.txt"), Native("D/x.txt"));
  EXPECT_FALSE(std::filesystem::exists(Native("D")));
}

TEST_F(Paths, RootChoice) {
  const char* oldRoot = getenv("CVX_ROOT");
  const char* oldXdg = getenv("XDG_DATA_HOME");
  // The values are copied because setenv and unsetenv may invalidate the pointers that getenv
  // returned.
  std::string savedRoot = oldRoot ? oldRoot : "", savedXdg = oldXdg ? oldXdg : "";
  cvx::testing::SetSystemRoot("");
  setenv("CVX_ROOT", "/srv/cvx", 1);
  EXPECT_EQ(cvx::base::SystemRoot(), "/srv/cvx");
  unsetenv("CVX_ROOT");
  setenv("XDG_DATA_HOME", "/home/u/.data", 1);
  EXPECT_EQ(cvx::base::SystemRoot(), "/home/u/.data/cvx");
  cvx::testing::SetSystemRoot("/explicit/");
  EXPECT_EQ(cvx::base::SystemRoot(), "/explicit");
  // No else is needed: CVX_ROOT was already removed above, so a variable that was unset stays
  // unset.
  if (oldRoot) setenv("CVX_ROOT", savedRoot.c_str(), 1);
  if (oldXdg)
    setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  cvx::testing::SetSystemRoot(root_);
}

TEST_F(Paths, FullPathNames) {
  WCHAR buf[MAX_PATH];
  LPWSTR file = nullptr;
  EXPECT_EQ(GetFullPathNameW(u"c:/a/./b/../c.txt", MAX_PATH, buf, &file), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\a\\c.txt");
  EXPECT_EQ(std::u16string(file), u"c.txt");
  GetFullPathNameW(u"\\\\srv\\share\\x\\..\\y\\", MAX_PATH, buf, nullptr);
  EXPECT_EQ(std::u16string(buf), u"\\\\srv\\share\\y\\");
  MakeDirs("C/Work");
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\work"));
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, buf), 0u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Work");
  GetFullPathNameW(u"sub\\f.txt", MAX_PATH, buf, nullptr);
  EXPECT_EQ(std::u16string(buf), u"C:\\Work\\sub\\f.txt");
  // C:\Work\sub\f.txt has 17 characters. A buffer that is too small gives the size with the
  // terminator, 18, while a successful call returns the length without it, like the 10 above.
  EXPECT_EQ(GetFullPathNameW(u"sub\\f.txt", 4, buf, nullptr), 18u);  // size needed
}

}  // namespace
