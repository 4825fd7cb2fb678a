// Modules: loading shared objects the way the platform loads DLLs.
//
// A module is a real shared object, loaded with dlopen. Names follow the
// platform's rules, mapped onto the file system:
// - "name.dll" is the file name.so in the same folder (then name.dll itself);
//   other names are taken as they are; a name without an extension gets
//   ".dll" (a trailing "." means none). File names match without regard to
//   case.
// - A name with a folder (Windows form "C:\...", "\...", or a POSIX path) is
//   looked up in that folder only. A bare name is first matched against the
//   modules already loaded, then looked up in the folder of the running
//   program, the system folder's System32, and the current directory.
// - The same file loaded twice is one module with a reference count; its
//   DllMain (an `extern "C"` export named DllMain) sees DLL_PROCESS_ATTACH at
//   the first load and DLL_PROCESS_DETACH when the last reference goes.
// - LOAD_LIBRARY_AS_DATAFILE (and _EXCLUSIVE, LOAD_LIBRARY_AS_IMAGE_RESOURCE)
//   and DONT_RESOLVE_DLL_REFERENCES never run the module's code (no dlopen):
//   its resources are read straight from the file, and GetProcAddress finds
//   nothing. A data-file load gets a handle of its own that GetModuleHandleW
//   does not find; a DONT_RESOLVE load is listed by name. A file that is
//   already loaded gives that module (one more reference). A later normal
//   load of a DONT_RESOLVE module runs its code then (dlopen, DllMain).
// - The system's own modules are known by name (RegisterSystemExport below).
// - A file that is not a 64-bit ELF object, or whose resource section is
//   damaged, is refused with ERROR_BAD_EXE_FORMAT before any of its code
//   runs; cvx::base::LastModuleError() tells why.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

// Callers cast the answer of GetProcAddress to the function's real type;
// `void (*)()` converts to any function pointer type without a warning.
typedef void(WINAPI* FARPROC)();
typedef BOOL(WINAPI* DLLMAIN_PROC)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// Exports by ordinal. ELF objects export by name only; a module that is
// called by ordinal lists its ordinals in an exported table ended by
// {0, nullptr}:
//   CVX_EXPORT const CVX_ORDINAL_EXPORT CvxOrdinalExports[] = {{1, "Foo"}, {0, nullptr}};
// GetProcAddress(module, MAKEINTRESOURCEA(1)) then answers Foo.
struct CVX_ORDINAL_EXPORT {
  WORD ordinal;
  const char* name;
};

extern "C" {
// LoadLibraryW(name) is LoadLibraryExW(name, NULL, 0). hFile must be NULL.
// Errors: ERROR_MOD_NOT_FOUND (no such file, or a missing dependency),
// ERROR_BAD_EXE_FORMAT, ERROR_PROC_NOT_FOUND (an unresolved symbol),
// ERROR_DLL_INIT_FAILED (DllMain answered FALSE to DLL_PROCESS_ATTACH; it is
// then called with DLL_PROCESS_DETACH and the module is unloaded),
// ERROR_INVALID_PARAMETER. LOAD_WITH_ALTERED_SEARCH_PATH is accepted: the
// objects a module depends on are found through its own run path.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// Drops one reference; the last one detaches and unloads the module. The
// running program, modules loaded with the program and pinned modules stay.
BOOL FreeLibrary(HMODULE hLibModule);
// FreeLibrary, then ExitThread; the module's code is unmapped only once the
// thread has ended, so that the thread never returns into unloaded code.
[[noreturn]] void FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode);
// Exports of the module itself (not of the objects it depends on), by name
// or by ordinal (see CVX_ORDINAL_EXPORT). NULL is the running program.
// ERROR_PROC_NOT_FOUND when missing, and always for modules loaded without
// running their code.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The module's file (NULL: the running program): in Windows form
// ("C:\Windows\System32\spool\drivers\x64\3\cvxui.so") when it lies inside
// the system folder, else its native path. A name that does not fit is cut
// to nSize - 1 characters and terminated; the answer is then nSize with
// ERROR_INSUFFICIENT_BUFFER; otherwise the length without terminator.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// A loaded module by name (the rules above; no reference is taken), NULL:
// the running program. ERROR_MOD_NOT_FOUND when none is loaded.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS: lpModuleName is an address inside
// the module (code, data, or resource data of a data-file load). Without
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT a reference is taken;
// GET_MODULE_HANDLE_EX_FLAG_PIN keeps the module loaded for good.
BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// No DLL_THREAD_ATTACH / DLL_THREAD_DETACH calls for this module any more.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);
}

namespace cvx::base {

// Thread notifications of the loaded modules: the thread routine behind
// CreateThread calls ThreadAttachModules() on the new thread before the start
// routine, and ThreadDetachModules() when the thread ends (after the start
// routine returns, and in ExitThread). Each module with a DllMain then sees
// DLL_THREAD_ATTACH / DLL_THREAD_DETACH, unless it called
// DisableThreadLibraryCalls.
void ThreadAttachModules();
void ThreadDetachModules();

// Why the last failed load on this thread failed, in a line of text.
std::string LastModuleError();

// Modules of the system by name: "kernel32.dll" (also "kernel32") and
// "winspool.drv" are no files; LoadLibrary and GetModuleHandle of such a
// bare name give the system's module, never unloaded, whose GetProcAddress
// answers the platform functions registered for it (by name only; other
// names ERROR_PROC_NOT_FOUND). Each area registers its own at start-up.
void RegisterSystemExport(const char16_t* module, const char* name, FARPROC proc);

// The native path of the file a module name designates (the rules above),
// or an error (ERROR_MOD_NOT_FOUND, ERROR_INVALID_PARAMETER).
DWORD ResolveModuleFile(const WCHAR* name, std::string* nativePath);

// A library of the platform itself that lies beside its core library (the
// SNMP wire, the XML document), loaded when first needed so that a program
// that never needs it does not map it: its dlopen handle, or null when it
// cannot be loaded (LastModuleError() then says why, naming the file, and the
// thread's last error is set). It stays loaded.
void* LoadPlatformLibrary(const char* file);

// A library of the system by its soname (cairo, the font configuration, the
// cabinet reader), loaded when first needed in the same way: its dlopen
// handle, or null (LastModuleError() says why). It stays loaded.
void* OpenSystemLibrary(const char* soname);

}  // namespace cvx::base
