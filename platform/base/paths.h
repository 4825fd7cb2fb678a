// The system folder: every piece of state of the stand-in system (registry,
// printers, drivers, spool files, temp folder, port output) lives under it.
// Windows-form paths ("C:\Windows\...", "\x\y", backslashes, any case) are
// mapped onto it; POSIX absolute paths ("/tmp/x") and relative paths are used
// as they stand.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace cvx::base {

// The root folder of the system state. Chosen by SetSystemRoot (cvx --root,
// tests), else CVX_ROOT, else $XDG_DATA_HOME/cvx or ~/.local/share/cvx.
std::string SystemRoot();
void SetSystemRoot(const std::string& root);

// Native path for a path as the Windows calls receive it. Existing components
// are matched without regard to case; new ones keep the case given.
std::string NativePath(const WCHAR* path);
std::string NativePath(const std::u16string& path);

}  // namespace cvx::base

namespace cvx::base {
// The Windows form of a native path: "<root>/X/a/b" -> "X:\a\b",
// "<root>/UNC/server/share/x" -> "\\server\share\x"; other paths unchanged.
std::u16string WindowsPath(const std::string& native);
// A Windows-form path with "." and ".." resolved and separators made
// backslashes; relative paths are taken from the current directory.
std::u16string FullWindowsPath(const std::u16string& path);
// Creates a native folder and the folders above it; false (thread error
// set) when that fails.
bool MakeNativeDirectories(const std::string& native);
}  // namespace cvx::base
