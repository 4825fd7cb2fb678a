// Launches and help calls are recorded (and carried out only when allowed),
// cabinets are walked with the caller's handler, activation contexts stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/testing.h"
#include "platform/windows.h"

namespace {

// Drives the shell calls through their public functions and checks both what they return and what
// the log holds. The fixture resets the shared record before and after each test, so a scripted
// answer or the carry-out setting cannot leak into the next one. The cabinet test builds an
// archive in memory, writes it to the temporary directory and lets a handler collect what the walk
// reports. The last two tests cover context nesting and function lookup by module name.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override { cvx::testing::ResetShell(); }
  void TearDown() override { cvx::testing::ResetShell(); }
};

// Widens byte by byte, which is correct only for ASCII text; the paths and names used here must
// stay within that.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(Shell, LaunchesAndHelpCallsAreRecordedNotRun) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  WCHAR line[] = u"regsvr32.exe /s \"C:\\Program Files\\x\\cvxsvc.dll\"";
  // Any code other than the default 0 shows that the setting reaches the process object.
  cvx::testing::SetRecordedProcessExitCode(4);
  ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  // With a timeout of 0 the wait succeeds only if the handle is signalled already.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 4u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_GT((INT_PTR)ShellExecuteW(nullptr, u"open", u"http://example.invalid/support", nullptr, nullptr,
                                   SW_SHOWNORMAL),
            32);
  EXPECT_EQ((INT_PTR)ShellExecuteW(nullptr, u"open", u"", nullptr, nullptr, SW_SHOWNORMAL), SE_ERR_FNF);
  HtmlHelpW(nullptr, u"C:\\help\\cvx.chm::/paper.htm", HH_DISPLAY_TOPIC, 0);
  HtmlHelpW(nullptr, u"C:\\help\\cvx.chm", HH_HELP_CONTEXT, 15400);
  EXPECT_TRUE(WinHelpW(nullptr, u"cvx.hlp", HELP_CONTEXTPOPUP, 77));
  EXPECT_EQ(InternetAttemptConnect(0), (DWORD)ERROR_SUCCESS);
  cvx::testing::SetInternetConnected(false);
  EXPECT_NE(InternetAttemptConnect(0), (DWORD)ERROR_SUCCESS);
  auto calls = cvx::testing::TakeShellCalls();
  // One process launch, two ShellExecuteW calls including the failed one, two HtmlHelpW calls, one
  // WinHelpW call and two connection checks make eight, logged in call order.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0].function, "CreateProcessW");
  EXPECT_EQ(calls[0].args[1], line);
  EXPECT_EQ(calls[0].number, (uint64_t)CREATE_NO_WINDOW);
  EXPECT_EQ(calls[1].args[0], u"open");
  EXPECT_EQ(calls[1].args[1], u"http://example.invalid/support");
  EXPECT_EQ(calls[3].function, "HtmlHelpW");
  EXPECT_EQ(calls[3].args[0], u"C:\\help\\cvx.chm::/paper.htm");
  EXPECT_EQ(calls[4].number, ((uint64_t)HH_HELP_CONTEXT << 32) | 15400);
  EXPECT_EQ(calls[5].number, ((uint64_t)HELP_CONTEXTPOPUP << 32) | 77);
  // The second connection check was refused and is logged with 1.
  EXPECT_EQ(calls[7].number, 1u);
}

TEST_F(Shell, CarriedOutLaunchRunsTheProgramAndReportsItsExitCode) {
  cvx::testing::SetShellCarryOut(true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The quotes keep "exit 3" together as one argument, so the shell receives it whole after -c.
  WCHAR line[] = u"/bin/sh -c \"exit 3\"";
  ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The child ends in its own time, so the wait needs a real timeout; ten seconds only bounds a
  // hang.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // The name contains a slash, so the search path is not consulted and the call fails before
  // anything is spawned.
  WCHAR missing[] = u"/nonexistent/program";
  EXPECT_FALSE(CreateProcessW(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
}

TEST_F(Shell, FolderPickerAnswersFromTheScript) {
  WCHAR name[MAX_PATH] = {};
  BROWSEINFOW bi{};
  bi.pszDisplayName = name;
  bi.lpszTitle = u"Font folder";
  cvx::testing::PushFolderDialogAnswer(u"C:\\Fonts\\Extra");
  // The folder comes back twice: as the whole path inside the item list and as its last component
  // in the display name.
  LPITEMIDLIST pidl = SHBrowseForFolderW(&bi);
  ASSERT_TRUE(pidl);
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(std::u16string(path), u"C:\\Fonts\\Extra");
  EXPECT_EQ(std::u16string(name), u"Extra");
  CoTaskMemFree(pidl);
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);  // nothing scripted: cancelled
}

// An uncompressed cabinet written from the format's definition: header,
// one folder, the file entries, then data blocks without checksums.
std::string Cabinet(const std::vector<std::pair<std::string, std::string>>& files) {
  // Both helpers write the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
  // The 32-bit one writes its low half first.
  auto u16 = [](std::string& s, uint16_t v) { s.push_back((char)(v & 0xFF)), s.push_back((char)(v >> 8)); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, (uint16_t)v), u16(s, (uint16_t)(v >> 16)); };
  std::string entries, data;
  uint32_t offset = 0;
  for (auto& [name, body] : files) {
    u32(entries, (uint32_t)body.size());
    // The file's position within the uncompressed folder data, a running total: the first file
    // starts at 0, and after its 12 bytes the second starts at 12.
    u32(entries, offset);
    u16(entries, 0);                                  // folder
    // A DOS date packs the years since 1980, the month and the day: 40 << 9 | 6 << 5 | 15 is
    // 20687.
    u16(entries, (uint16_t)((2020 - 1980) << 9 | 6 << 5 | 15));  // 2020-06-15
    // A DOS time packs hours, minutes and half seconds' count: 12 << 11 | 30 << 5 is 25536, with 0
    // in the seconds field.
    u16(entries, (uint16_t)(12 << 11 | 30 << 5));               // 12:30:00
    u16(entries, 0x20);                                         // archive
    entries += name;
    entries.push_back('\0');
    data += body;
    offset += (uint32_t)body.size();
  }
  std::string block;
  u32(block, 0);
  // The stored and the unpacked size are equal because nothing is compressed. All bodies share one
  // block with 16-bit sizes, so test data has to stay small.
  u16(block, (uint16_t)data.size());
  u16(block, (uint16_t)data.size());
  block += data;
  uint32_t headerSize = 36, folderSize = 8;
  // An entry takes 16 bytes plus its name and a NUL. For fonts.ini and skip.dat that is 26 + 25 =
  // 51, so the data starts at 36 + 8 + 51 = 95.
  uint32_t dataStart = headerSize + folderSize + (uint32_t)entries.size();
  std::string cab = "MSCF";
  u32(cab, 0);
  // The size of the whole cabinet: with 14 bytes of file data the block is 8 + 14 = 22 long,
  // giving 95 + 22 = 117.
  u32(cab, dataStart + (uint32_t)block.size());
  u32(cab, 0);
  // The offset of the first file entry, 44, right behind the header and the single folder record.
  u32(cab, headerSize + folderSize);
  u32(cab, 0);
  // The format version, minor number first: 1.3.
  cab.push_back(3);
  cab.push_back(1);
  u16(cab, 1);
  u16(cab, (uint16_t)files.size());
  u16(cab, 0);
  u16(cab, 0x1234);
  u16(cab, 0);
  // The folder record starts here: where its data begins, how many blocks it has and how they are
  // packed.
  u32(cab, dataStart);
  u16(cab, 1);
  u16(cab, 0);  // no compression
  return cab + entries + block;
}

// Passed to the walk as the untyped context, so it must outlive the call. seen gets each file
// offered, even one then skipped or aborted; extracted gets only those reported without an error.
struct CabRun {
  std::u16string dir;
  std::vector<std::u16string> seen;
  std::vector<std::u16string> extracted;
  std::vector<WORD> dates;
  bool abortOnSecond = false;
};

UINT CALLBACK CabHandler(PVOID ctx, UINT note, UINT_PTR p1, UINT_PTR) {
  auto* run = (CabRun*)ctx;
  if (note == SPFILENOTIFY_FILEINCABINET) {
    auto* info = (FILE_IN_CABINET_INFO_W*)p1;
    run->seen.push_back(info->NameInCabinet);
    run->dates.push_back(info->DosDate);
    std::u16string name = info->NameInCabinet;
    // The name has been added already, so a size of 2 means this is the second file.
    if (run->abortOnSecond && run->seen.size() == 2) {
      // The walk fails with the error left here, which the test later reads through GetLastError.
      info->Win32Error = ERROR_DISK_FULL;
      return FILEOP_ABORT;
    }
    if (name == u"skip.dat") return FILEOP_SKIP;
    std::u16string target = run->dir + name;
    // The handler picks the destination by filling in the target buffer, which holds MAX_PATH
    // units. std::copy writes no terminator, so the next line adds it.
    std::copy(target.begin(), target.end(), info->FullTargetName);
    info->FullTargetName[target.size()] = 0;
    return FILEOP_DOIT;
  }
  if (note == SPFILENOTIFY_FILEEXTRACTED) {
    auto* paths = (FILEPATHS_W*)p1;
    if (paths->Win32Error == 0) run->extracted.push_back(paths->Target);
    return NO_ERROR;
  }
  return NO_ERROR;
}

TEST_F(Shell, CabinetFilesAreExtractedWhereTheHandlerSays) {
  std::string dir = ::testing::TempDir() + "cvx_cab/";
  std::string cabPath = ::testing::TempDir() + "cvx_test.cab";
  // Removes what an earlier run may have left, so the file read back below must come from this
  // walk.
  std::remove((dir + "fonts.ini").c_str());
  ::mkdir(dir.c_str(), 0755);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the walk opens it.
  std::ofstream(cabPath, std::ios::binary) << Cabinet({{"fonts.ini", "[Fonts]\nA=1\n"}, {"skip.dat", "xx"}});
  CabRun run;
  run.dir = W(dir);
  ASSERT_TRUE(SetupIterateCabinetW(W(cabPath).c_str(), 0, CabHandler, &run)) << GetLastError();
  // The skipped file is listed too, because the handler is asked about it before it declines.
  EXPECT_EQ(run.seen, (std::vector<std::u16string>{u"fonts.ini", u"skip.dat"}));
  EXPECT_EQ(run.extracted, (std::vector<std::u16string>{W(dir) + u"fonts.ini"}));
  EXPECT_EQ(run.dates[0], (WORD)((2020 - 1980) << 9 | 6 << 5 | 15));
  std::ifstream in(dir + "fonts.ini", std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(body, "[Fonts]\nA=1\n");
  std::ifstream skipped(dir + "skip.dat");
  EXPECT_FALSE(skipped.good());
  // the handler stops the walk with its own error
  CabRun stop;
  stop.dir = W(dir);
  stop.abortOnSecond = true;
  EXPECT_FALSE(SetupIterateCabinetW(W(cabPath).c_str(), 0, CabHandler, &stop));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  // not a cabinet, and no file at all
  std::ofstream(cabPath, std::ios::binary) << "MSCF but nothing more";
  CabRun bad;
  // The text starts with the right signature but is too short for a header, so the walk must fail
  // before the handler sees any file.
  EXPECT_FALSE(SetupIterateCabinetW(W(cabPath).c_str(), 0, CabHandler, &bad));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  EXPECT_TRUE(bad.seen.empty());
  EXPECT_FALSE(SetupIterateCabinetW(W(cabPath + ".none").c_str(), 0, CabHandler, &bad));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  std::remove(cabPath.c_str());
}

TEST_F(Shell, ActivationContextsStackPerThread) {
  std::string manifest = ::testing::TempDir() + "cvx.manifest";
  std::ofstream(manifest) << "<assembly/>";
  ACTCTXW request{};
  request.cbSize = sizeof request;
  request.lpSource = nullptr;
  std::u16string src = W(manifest);
  request.lpSource = src.c_str();
  HANDLE a = CreateActCtxW(&request);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ULONG_PTR c1 = 0, c2 = 0;
  ASSERT_TRUE(ActivateActCtx(a, &c1));
  // A null context on top hides the first one, so the current context reads as null although the
  // first is still active.
  ASSERT_TRUE(ActivateActCtx(nullptr, &c2));
  HANDLE cur = INVALID_HANDLE_VALUE;
  GetCurrentActCtx(&cur);
  EXPECT_EQ(cur, nullptr);
  // The refused call must leave the stack as it was, or the correct order that follows would fail.
  EXPECT_FALSE(DeactivateActCtx(0, c1));  // not the innermost
  EXPECT_TRUE(DeactivateActCtx(0, c2));
  GetCurrentActCtx(&cur);
  EXPECT_EQ(cur, a);
  // Gives back the reference that GetCurrentActCtx added; the one from CreateActCtxW is released
  // further down.
  ReleaseActCtx(cur);
  EXPECT_TRUE(DeactivateActCtx(0, c1));
  ReleaseActCtx(a);
  request.lpSource = u"/nonexistent/x.manifest";
  EXPECT_EQ(CreateActCtxW(&request), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  std::remove(manifest.c_str());
}

TEST_F(Shell, SystemModulesByNameAnswerThePlatformsFunctions) {
  // the same module whatever form of the name, never a file
  HMODULE kernel = LoadLibraryW(u"kernel32");
  ASSERT_NE(kernel, nullptr) << cvx::base::LastModuleError();
  EXPECT_EQ(LoadLibraryW(u"KERNEL32.DLL"), kernel);
  EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), kernel);
  HMODULE winspool = LoadLibraryW(u"winspool.drv");
  ASSERT_NE(winspool, nullptr);
  EXPECT_NE(winspool, kernel);
  struct Case {
    HMODULE module;
    const char* name;
    // A null pointer here means that the lookup has to fail with ERROR_PROC_NOT_FOUND.
    void (*expected)();
  } cases[] = {
      {kernel, "GetNativeSystemInfo", reinterpret_cast<void (*)()>(&GetNativeSystemInfo)},
      {kernel, "ReleaseActCtx", reinterpret_cast<void (*)()>(&ReleaseActCtx)},
      {winspool, "CreatePrintAsyncNotifyChannel", reinterpret_cast<void (*)()>(&CreatePrintAsyncNotifyChannel)},
      // each module answers for its own functions only
      {kernel, "CreatePrintAsyncNotifyChannel", nullptr},
      {winspool, "GetNativeSystemInfo", nullptr},
      {kernel, "NoSuchFunction", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that an error left by an earlier case cannot pass for this one's.
    SetLastError(0);
    FARPROC f = GetProcAddress(c.module, c.name);
    EXPECT_EQ(reinterpret_cast<void (*)()>(f), c.expected);
    if (!c.expected) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    }
  }
  // what a caller does with it: the native system's processor
  auto native = reinterpret_cast<void(WINAPI*)(LPSYSTEM_INFO)>(GetProcAddress(kernel, "GetNativeSystemInfo"));
  SYSTEM_INFO info{}, direct{};
  // Calling through the looked-up pointer shows that it can really be used, beyond comparing equal
  // to the function's address.
  native(&info);
  GetNativeSystemInfo(&direct);
  EXPECT_EQ(info.wProcessorArchitecture, direct.wProcessorArchitecture);
  EXPECT_TRUE(FreeLibrary(kernel));
  // The module must still be found under the same handle after FreeLibrary.
  EXPECT_EQ(GetModuleHandleW(u"kernel32"), kernel);
}

}  // namespace
