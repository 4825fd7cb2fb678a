/*
 * Exercises the Win32 file calls against a C: drive that the base fixture keeps in a native
 * folder. Each test starts with C:\Data in place, makes its files through the API, and checks both
 * the return value and the last error. Slurp reads the result back through the native file system,
 * so a fault shared by the API's reading and writing would still show. Paths are spelled in
 * varying case on purpose, because lookups must ignore case while stored names keep theirs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "testsupport/system_folder.h"
#include "platform/windows.h"

using cvxtest::SystemFolderTest;

namespace {

class Files : public SystemFolderTest {
 protected:
  void SetUp() override {
    // The base must run first, because C:\Data is created inside the drive it sets up.
    SystemFolderTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  }
  // Passes FILE_ATTRIBUTE_NORMAL along with the extra flags, so callers give only what differs,
  // such as FILE_FLAG_DELETE_ON_CLOSE.
  static HANDLE Open(const WCHAR* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(path, access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // Replaces the whole file. It shares nothing, so it cannot open a file that another handle
  // holds. A failed ASSERT here leaves only this helper; the calling test carries on with the
  // failure recorded.
  static void Put(const WCHAR* path, const std::string& bytes) {
    HANDLE h = Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(h);
  }
  // Takes a path relative to the native root, such as C/Data/a.txt. A file that cannot be opened
  // reads as an empty string, so comparing with "" would not prove that it exists.
  std::string Slurp(const std::string& relative) {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Files, ReadWriteSeekAndTruncate) {
  HANDLE h = Open(u"c:\\DATA\\Report.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // 11 bytes less 5 puts the position at 6, the start of "world".
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u);  // end of file is a successful read of nothing
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  // A nonzero start shows that GetFileSize really writes the high half.
  DWORD high = 9;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 0u);
  // The position is still 5 after the truncation, so moving back 6 would land at -1.
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  OVERLAPPED ov{};
  // The offset in the OVERLAPPED decides where the read starts, not the file position: 3 bytes
  // from offset 1 of "hello" are "ell".
  ov.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, &ov));
  EXPECT_EQ(std::string(buf, n), "ell");
  EXPECT_TRUE(CloseHandle(h));
  // The folder was found as DATA but keeps its stored name Data, while the new file keeps the case
  // it was created with.
  EXPECT_EQ(Slurp("C/Data/Report.txt"), "hello");
  // A handle opened for reading only may not write.
  h = Open(u"C:\\Data\\report.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

// The rows run in order and build on each other: CREATE_ALWAYS empties the a.bin that the row
// before found with 3 bytes, and b.bin is missing until OPEN_ALWAYS creates it.
TEST_F(Files, Dispositions) {
  Put(u"C:\\Data\\a.bin", "abc");
  struct Case {
    const WCHAR* path;
    DWORD disposition;
    bool ok;
    DWORD error;
    // Compared only when the open succeeds; the value in a failing row is not read.
    size_t sizeAfter;
  } cases[] = {
      {u"C:\\Data\\a.bin", CREATE_NEW, false, ERROR_FILE_EXISTS, 3},
      {u"C:\\Data\\a.bin", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 3},
      {u"C:\\Data\\a.bin", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 0},
      {u"C:\\Data\\b.bin", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
      {u"C:\\Nowhere\\b.bin", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, 0},
      {u"C:\\Data\\b.bin", OPEN_ALWAYS, true, ERROR_SUCCESS, 0},
      {u"C:\\Data\\*.bin", CREATE_ALWAYS, false, ERROR_INVALID_NAME, 0},
  };
  for (const auto& c : cases) {
    // Opening can set the last error on success as well, to ERROR_ALREADY_EXISTS or to
    // ERROR_SUCCESS. The odd starting value shows that the call wrote it.
    SetLastError(12345);
    HANDLE h = Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok) << cvx::base::WideToUtf8(c.path) << " " << c.disposition;
    EXPECT_EQ(GetLastError(), c.error) << cvx::base::WideToUtf8(c.path) << " " << c.disposition;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetFileSize(h, nullptr), c.sizeAfter);
      CloseHandle(h);
    }
  }
  // A folder opens only with backup semantics.
  EXPECT_EQ(Open(u"C:\\Data", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  HANDLE dir = Open(u"C:\\Data", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  EXPECT_NE(dir, INVALID_HANDLE_VALUE);
  CloseHandle(dir);
}

// Sharing is checked both ways: the access a new handle asks for must be shared by the open ones,
// and the new handle must share the access they already have.
TEST_F(Files, ShareModes) {
  Put(u"C:\\Data\\s.txt", "shared");
  HANDLE reader = Open(u"C:\\Data\\s.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The different spelling shows that handles are matched by file and not by path text.
  HANDLE second = Open(u"C:\\DATA\\S.TXT", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
  // The first handle shares reading only.
  EXPECT_EQ(Open(u"C:\\Data\\s.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // A new handle that shares nothing conflicts with the open reader.
  EXPECT_EQ(Open(u"C:\\Data\\s.txt", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  // Deleting and renaming also conflict with the reader, which did not grant FILE_SHARE_DELETE;
  // once it is closed the same delete succeeds.
  EXPECT_FALSE(DeleteFileW(u"C:\\Data\\s.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\s.txt", u"C:\\Data\\t.txt", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(reader);
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\s.txt"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\s.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  HANDLE temp = Open(u"C:\\Data\\temp.dat", GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  // The file stays visible while the handle is open and goes when it closes.
  EXPECT_NE(GetFileAttributesW(u"C:\\Data\\temp.dat"), INVALID_FILE_ATTRIBUTES);
  CloseHandle(temp);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\temp.dat"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Files, CopyMoveDeleteAndAttributes) {
  Put(u"C:\\Data\\one.txt", "1");
  Put(u"C:\\Data\\two.txt", "22");
  // The last argument is "fail if it exists". An existing target is ERROR_FILE_EXISTS for a copy
  // but ERROR_ALREADY_EXISTS for the move below.
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\one.txt", u"C:\\Data\\two.txt", TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_TRUE(CopyFileW(u"C:\\Data\\one.txt", u"C:\\Data\\two.txt", FALSE));
  EXPECT_EQ(Slurp("C/Data/two.txt"), "1");
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\none.txt", u"C:\\Data\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  Put(u"C:\\Data\\three.txt", "333");
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\three.txt", u"C:\\Data\\one.txt", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(u"C:\\Data\\three.txt", u"C:\\Data\\one.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Slurp("C/Data/one.txt"), "333");

  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\one.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\one.txt") & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
  // The read-only attribute blocks deletion until FILE_ATTRIBUTE_NORMAL clears it.
  EXPECT_FALSE(DeleteFileW(u"C:\\Data\\one.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\one.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\one.txt"));

  EXPECT_FALSE(CreateDirectoryW(u"C:\\data", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Only the last part of a path is created; a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Missing\\Sub", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // two.txt is still in the folder, so it cannot be removed.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
}

// The files are made out of name order so that a search that merely followed creation order would
// fail the check on a.txt and b.TXT.
TEST_F(Files, FindFiles) {
  Put(u"C:\\Data\\b.TXT", "b");
  Put(u"C:\\Data\\a.txt", "aa");
  Put(u"C:\\Data\\c.log", "c");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\Sub", nullptr));
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW(u"c:\\data\\*.txt", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> names = {fd.cFileName};
  // The first match is a.txt, whose content "aa" is two bytes.
  EXPECT_EQ(fd.nFileSizeLow, 2u);
  while (FindNextFileW(h, &fd)) names.push_back(fd.cFileName);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a.txt", u"b.TXT"}));
  EXPECT_FALSE(CloseHandle(h));  // find handles have their own closer
  EXPECT_TRUE(FindClose(h));

  h = FindFirstFileW(u"C:\\Data\\*", &fd);
  std::set<std::u16string> all = {fd.cFileName};
  bool sawFolder = false;
  // FindFirstFileW has already filled fd, so the body must run once before the next entry is
  // fetched.
  do {
    all.insert(fd.cFileName);
    if (std::u16string(fd.cFileName) == u"Sub") sawFolder = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  EXPECT_EQ(all, (std::set<std::u16string>{u".", u"..", u"a.txt", u"b.TXT", u"c.log", u"Sub"}));
  EXPECT_TRUE(sawFolder);

  // The folder exists but nothing matches, which is ERROR_FILE_NOT_FOUND; a missing folder gives
  // ERROR_PATH_NOT_FOUND instead.
  EXPECT_EQ(FindFirstFileW(u"C:\\Data\\*.doc", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(u"C:\\NoDir\\*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, SystemFoldersAndTempFiles) {
  WCHAR buf[MAX_PATH];
  // On success the length leaves out the terminator, so C:\Windows is 10.
  EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  EXPECT_EQ(GetWindowsDirectoryW(buf, 5), 11u);  // size needed with the terminator
  GetSystemDirectoryW(buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32");
  EXPECT_EQ(GetTempPathW(MAX_PATH, buf), 16u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\Temp\\");
  struct stat st;
  EXPECT_EQ(stat(Native("C/Windows/Temp").c_str(), &st), 0);  // made on demand

  WCHAR name[MAX_PATH];
  // Only the first three letters of the prefix are used. Passing 0 asks the call to choose a
  // number and create the file, which is why the name exists straight afterwards.
  UINT unique = GetTempFileNameW(buf, u"cvxprefix", 0, name);
  ASSERT_NE(unique, 0u);
  std::u16string made(name);
  EXPECT_EQ(made, u"C:\\Windows\\Temp\\cvx" + cvx::base::FormatW(u"%X", unique) + u".TMP");
  EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
  WCHAR other[MAX_PATH];
  // The first file is still there, so its number cannot be given out again.
  EXPECT_NE(GetTempFileNameW(buf, u"cvx", 0, other), unique);
  EXPECT_EQ(GetTempFileNameW(u"C:\\Nope", u"cvx", 0, other), 0u);
}

TEST_F(Files, FileTimes) {
  HANDLE h = Open(u"C:\\Data\\t.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  // The third field is the day of the week, so the 4 after it is the day of the month and 12 the
  // hour.
  SYSTEMTIME st{2009, 7, 6, 4, 12, 0, 0, 0};
  FILETIME ft{}, got{};
  SystemTimeToFileTime(&st, &ft);
  // The null pointers leave the creation and access times alone; only the last write time is set.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
  EXPECT_EQ(CompareFileTime(&ft, &got), 0);
  CloseHandle(h);
  // Reads the time again by path after the handle is closed, to show that it was stored with the
  // file.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\Data\\t.txt", GetFileExInfoStandard, &data));
  EXPECT_EQ(CompareFileTime(&ft, &data.ftLastWriteTime), 0);
}

}  // namespace
