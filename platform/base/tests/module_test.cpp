// Loading modules: names, reference counts, DllMain, data-file loads,
// exports, file names and handles.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/base/resource_internal.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/base/tests/module_test_support.h"

namespace {

using namespace cvx::modtest;
using Lines = std::vector<std::string>;

// The modules go away before the things they use: gtest runs TearDown before it destroys the
// fixture, and the members then go in reverse order, log_ first and root_ last. A detach during
// TearDown therefore still finds the log path in the environment, and files copied under root_
// exist until no module is loaded from them.
class ModuleTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves a test before its FreeLibrary calls, so leftover references are dropped
  // here. Without this the next test would share the old module and see no new attach line.
  void TearDown() override {
    UnloadAll(u"cvxtest_dllmain.dll");
    UnloadAll(u"cvxtest_plain.dll");
    // A path set by one test must not reach another: the test of native file names asks for the
    // real program.
    cvx::testing::SetProgramPath(u"");
  }
  TempRoot root_;
  DllMainLog log_;
};

typedef int (*AddFn)(int, int);
typedef int (*TimesTwoFn)(int);

TEST_F(ModuleTest, LoadsWithoutRunningCodeGiveResourcesAndNoExports) {
  struct Case {
    DWORD flags;
    bool listed;  // GetModuleHandleW finds it
  } cases[] = {
      {LOAD_LIBRARY_AS_DATAFILE, false},
      {LOAD_LIBRARY_AS_IMAGE_RESOURCE, false},
      {DONT_RESOLVE_DLL_REFERENCES, true},
  };
  // Each pass ends with the module gone, shown by the last lookup, because a later load could
  // otherwise share the module of the earlier one and its own flag would not be tested.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HMODULE h = LoadLibraryExW(LibPathW("cvxtest_dllmain.so").c_str(), nullptr, c.flags);
    ASSERT_NE(h, nullptr) << cvx::base::LastModuleError();
    WCHAR text[16] = {};
    EXPECT_EQ(LoadStringW(h, 1, text, 16), 5);
    EXPECT_EQ(std::u16string(text), u"Hallo");
    // Clearing the error first proves that the code read below was set by this call and is not
    // left from an earlier one.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, "TestAdd"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCEA(7)), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"cvxtest_dllmain.dll") == h, c.listed);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(u"cvxtest_dllmain.dll"), nullptr);
  }
  EXPECT_EQ(log_.Lines(), Lines{}) << "DllMain must never run";
}

// Two loads make a count of two on one handle. DllMain runs when the count leaves zero and when it
// returns to zero, so the second load and the first release add no log line.
TEST_F(ModuleTest, ReferenceCountsAndOneAttachOneDetach) {
  const std::u16string path = LibPathW("cvxtest_dllmain.so");
  HMODULE first = LoadLibraryW(path.c_str());
  ASSERT_NE(first, nullptr) << cvx::base::LastModuleError();
  HMODULE second = LoadLibraryW(path.c_str());
  EXPECT_EQ(first, second);
  // DllMain read string 1 through its own handle during the attach.
  EXPECT_EQ(log_.Lines(), Lines{"attach Hallo"});

  EXPECT_TRUE(FreeLibrary(first));
  auto add = reinterpret_cast<AddFn>(GetProcAddress(first, "TestAdd"));
  ASSERT_NE(add, nullptr) << "one reference is left";
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(log_.Lines(), Lines{"attach Hallo"});

  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(log_.Lines(), (Lines{"attach Hallo", "detach Hallo"}));
  SetLastError(0);
  // The handle is now only a number that names no module. The error is ERROR_MOD_NOT_FOUND, while
  // a loaded module without such an export gives ERROR_PROC_NOT_FOUND.
  EXPECT_EQ(GetProcAddress(first, "TestAdd"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(first));

  // A new load attaches again.
  HMODULE again = LoadLibraryW(path.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(log_.Lines(), (Lines{"attach Hallo", "detach Hallo", "attach Hallo", "detach Hallo"}));
}

TEST_F(ModuleTest, DllMainRefusingAttachFailsTheLoad) {
  ::setenv("CVX_TEST_DLLMAIN_REFUSE", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(LibPathW("cvxtest_dllmain.so").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
  // As on Windows, a refused attach is followed by a detach call, so the log holds both lines
  // although the caller gets null and has no handle to free.
  EXPECT_EQ(log_.Lines(), (Lines{"attach Hallo", "detach Hallo"}));
  EXPECT_EQ(GetModuleHandleW(u"cvxtest_dllmain.dll"), nullptr);
}

TEST_F(ModuleTest, ExportsOfTheModuleItselfByNameAndOrdinal) {
  HMODULE h = LoadLibraryW(LibPathW("cvxtest_dllmain.so").c_str());
  ASSERT_NE(h, nullptr);
  auto byName = reinterpret_cast<AddFn>(GetProcAddress(h, "TestAdd"));
  auto byOrdinal = reinterpret_cast<AddFn>(GetProcAddress(h, MAKEINTRESOURCEA(7)));
  auto twice = reinterpret_cast<TimesTwoFn>(GetProcAddress(h, MAKEINTRESOURCEA(9)));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName, byOrdinal);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  EXPECT_NE(GetProcAddress(h, "DllMain"), nullptr);
  // Not exported, an unknown ordinal, and a function of a library the module
  // depends on (the platform layer) are all missing.
  for (LPCSTR name : std::initializer_list<LPCSTR>{"NotThere", MAKEINTRESOURCEA(8), "LoadStringW"}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, name), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  }
  // An address inside the module leads back to it.
  HMODULE owner = nullptr;
  // With the address flag the second argument is an address inside a module and not a name. The
  // call raises the count from one to two, so the first FreeLibrary below leaves the exports
  // reachable and the second unloads.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(byName), &owner));
  EXPECT_EQ(owner, h);  // ... and took a reference
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_NE(GetProcAddress(h, "TestAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(u"cvxtest_dllmain.dll"), nullptr);
  // Code of the program belongs to the program.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&UnloadAll), &owner));
  EXPECT_EQ(owner, GetModuleHandleW(nullptr));
}

// Three loads of one file share a handle and a count of three. The first runs no code, the second
// makes up for the missed attach, and the detach comes with the last release, although that
// reference belongs to the load that ran nothing.
TEST_F(ModuleTest, DontResolveModuleRunsItsCodeOnANormalLoad) {
  HMODULE image = LoadLibraryExW(LibPathW("cvxtest_dllmain.so").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(log_.Lines(), Lines{});
  HMODULE loaded = LoadLibraryW(u"CVXTEST_DLLMAIN.DLL");  // bare name: the loaded module
  EXPECT_EQ(loaded, image);
  EXPECT_EQ(log_.Lines(), Lines{"attach Hallo"});
  EXPECT_NE(GetProcAddress(loaded, "TestAdd"), nullptr);
  // A data-file load of a loaded file shares the module.
  HMODULE data = LoadLibraryExW(LibPathW("cvxtest_dllmain.so").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_EQ(data, image);
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_EQ(log_.Lines(), Lines{"attach Hallo"});
  EXPECT_TRUE(FreeLibrary(image));
  EXPECT_EQ(log_.Lines(), (Lines{"attach Hallo", "detach Hallo"}));
}

TEST_F(ModuleTest, NamesMatchWithoutCaseAndDllMeansSo) {
  const std::u16string folder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
  // Copy maps this folder under the private root and creates it. The stored file name has mixed
  // case and ends in .so, so the load below must match folders and file without case and turn .DLL
  // into .so.
  root_.Copy("cvxtest_plain.so", folder, "CvxTest_Plain.so");
  HMODULE h = LoadLibraryW(u"c:\\WINDOWS\\system32\\SPOOL\\drivers\\x64\\3\\cvxtest_plain.DLL");
  ASSERT_NE(h, nullptr) << cvx::base::LastModuleError();
  WCHAR name[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(h, name, MAX_PATH), 0u);
  // Inside the system folder the name is given in Windows form.
  std::u16string reported(name);
  EXPECT_TRUE(cvx::base::EqualsNoCase(reported, folder + u"\\CvxTest_Plain.so")) << cvx::base::WideToUtf8(reported);
  // The comparison above ignores case. This one takes the last 16 characters, the length of
  // CvxTest_Plain.so, and shows that the name keeps the case on disk and not the one asked for.
  EXPECT_EQ(reported.substr(reported.size() - 16), u"CvxTest_Plain.so");
  // Found again by its bare name, with or without extension, any case.
  EXPECT_EQ(GetModuleHandleW(u"CVXTEST_PLAIN.dll"), h);
  EXPECT_EQ(GetModuleHandleW(u"cvxtest_plain"), h);
  EXPECT_EQ(GetModuleHandleW((folder + u"\\cvxtest_plain.dll").c_str()), h);
  EXPECT_EQ(LoadLibraryW(u"cvxtest_plain"), h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  // A file that is not there.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW((folder + u"\\missing.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(u"cvxtest_plain.dll", reinterpret_cast<HANDLE>(1), 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(ModuleTest, BareNamesSearchTheProgramFolderThenSystem32) {
  root_.Copy("cvxtest_plain.so", u"C:\\App", "cvxtest_plain.so");
  root_.Copy("cvxtest_plain.so", u"C:\\Windows\\System32", "cvxtest_plain.so");
  cvx::testing::SetProgramPath(u"C:\\App\\printing.exe");
  WCHAR name[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, name, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(name), u"C:\\App\\printing.exe");

  HMODULE h = LoadLibraryW(u"cvxtest_plain.dll");
  ASSERT_NE(h, nullptr) << cvx::base::LastModuleError();
  ASSERT_GT(GetModuleFileNameW(h, name, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(name), u"C:\\App\\cvxtest_plain.so");
  // The module must be gone before the next load, because a bare name also matches a module that
  // is already loaded, and the search through the folders would then not be tried again.
  EXPECT_TRUE(FreeLibrary(h));

  std::filesystem::remove(cvx::base::NativePath(u"C:\\App\\cvxtest_plain.so"));
  h = LoadLibraryW(u"cvxtest_plain.dll");
  ASSERT_NE(h, nullptr) << cvx::base::LastModuleError();
  ASSERT_GT(GetModuleFileNameW(h, name, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(name), u"C:\\Windows\\System32\\cvxtest_plain.so");
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, FileNamesOutsideTheSystemFolderAreNativeAndLongOnesAreCut) {
  HMODULE h = LoadLibraryW(LibPathW("cvxtest_plain.so").c_str());
  ASSERT_NE(h, nullptr);
  WCHAR name[MAX_PATH];
  DWORD n = GetModuleFileNameW(h, name, MAX_PATH);
  EXPECT_EQ(std::u16string(name, n), W(std::filesystem::canonical(LibFile("cvxtest_plain.so")).string()));
  WCHAR small[5];
  SetLastError(0);
  // A buffer of 5 takes 4 characters and the terminator. The call then returns the buffer size 5,
  // not the 4 characters copied, and that together with the error tells a cut name from a complete
  // one.
  EXPECT_EQ(GetModuleFileNameW(h, small, 5), 5u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), std::u16string(name, 4));
  char narrow[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(h, narrow, MAX_PATH), n);
  EXPECT_TRUE(FreeLibrary(h));
  // The real program.
  n = GetModuleFileNameW(nullptr, name, MAX_PATH);
  EXPECT_TRUE(std::u16string(name, n).ends_with(u"/platform_base_tests"));
}

// Copies a module and damages the copy.
std::string DamagedCopy(const TempRoot& root, const char* module, const std::function<void(std::vector<char>&)>& damage) {
  std::ifstream in(LibFile(module), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  damage(bytes);
  std::string path = root.path() + "/damaged.so";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the path goes back to the caller.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

TEST_F(ModuleTest, DamagedFilesAreRefusedBeforeAnyCodeRuns) {
  cvx::base::ResourceSectionInfo section;
  std::string message;
  ASSERT_EQ(cvx::base::LocateResourceSection(LibFile("cvxtest_dllmain.so"), &section, &message), 0u) << message;
  ASSERT_TRUE(section.found);
  const size_t rsrc = size_t(section.fileOffset);
  struct Case {
    const char* what;
    std::function<void(std::vector<char>&)> damage;
  } cases[] = {
      {"not a module", [](std::vector<char>& b) { b.assign({'M', 'Z', 'h', 'i'}); }},
      {"32-bit class", [](std::vector<char>& b) { b[EI_CLASS] = ELFCLASS32; }},
      {"section headers beyond the end",
       [](std::vector<char>& b) {
         uint64_t off = b.size() + 100;
         std::memcpy(&b[offsetof(Elf64_Ehdr, e_shoff)], &off, 8);
       }},
      {"resource signature", [rsrc](std::vector<char>& b) { b[rsrc] = 'X'; }},
      {"resource entry data outside the section",
       [rsrc](std::vector<char>& b) {
         uint32_t off = 0x7FFFFF00;
         // The section header takes 32 bytes and the data offset stands 12 bytes into an entry, so
         // this hits the first entry. 0x7FFFFF00 lies far beyond the section's end.
         std::memcpy(&b[rsrc + 32 + 12], &off, 4);
       }},
      {"resource entry count",
       [rsrc](std::vector<char>& b) {
         uint32_t count = 0x10000000;
         // The entry count stands at byte 20 of the header. At 20 bytes an entry, 0x10000000
         // entries would need 5368709120 bytes, more than 32 bits can hold.
         std::memcpy(&b[rsrc + 20], &count, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string path = W(DamagedCopy(root_, "cvxtest_dllmain.so", c.damage));
    for (DWORD flags : {DWORD(0), DWORD(LOAD_LIBRARY_AS_DATAFILE)}) {
      SetLastError(0);
      EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, flags), nullptr);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
      EXPECT_NE(cvx::base::LastModuleError().find("damaged.so"), std::string::npos) << cvx::base::LastModuleError();
    }
  }
  EXPECT_EQ(log_.Lines(), Lines{});
}

TEST_F(ModuleTest, ThreadNotificationsUntilDisabled) {
  HMODULE h = LoadLibraryW(LibPathW("cvxtest_dllmain.so").c_str());
  ASSERT_NE(h, nullptr);
  // ASSERT macros return without a value, so the lambda must return void; a failure inside ends
  // the lambda and not the test.
  auto runThread = [] {
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
  };
  runThread();
  EXPECT_TRUE(DisableThreadLibraryCalls(h));
  runThread();
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(log_.Lines(), (Lines{"attach Hallo", "thread-attach Hallo", "thread-detach Hallo", "detach Hallo"}));
}

// FreeLibraryAndExitThread does not return, so no return statement follows, and 7 becomes the
// thread's exit code. This function belongs to the test program, so its code stays in place when
// the module goes.
DWORD WINAPI FreeAndExit(LPVOID module) {
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 7);
}

TEST_F(ModuleTest, FreeLibraryAndExitThreadUnloadsAndEndsTheThread) {
  HMODULE h = LoadLibraryW(LibPathW("cvxtest_dllmain.so").c_str());
  ASSERT_NE(h, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, FreeAndExit, h, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
  EXPECT_EQ(GetModuleHandleW(u"cvxtest_dllmain.dll"), nullptr);
  // Only the ends of the log are compared; the thread may add lines of its own between them. The
  // empty check comes first because front and back need an element.
  Lines lines = log_.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "attach Hallo");
  EXPECT_EQ(lines.back(), "detach Hallo");
}

}  // namespace
