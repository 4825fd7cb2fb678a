// Shared by the module, resource and version tests: where the test modules
// are, a private system folder, and the DllMain log of cvxtest_dllmain.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

namespace cvx::modtest {

namespace fs = std::filesystem;

inline std::string LibDir() { return cvxtest::BuildLibDir(); }
inline std::string LibFile(const char* name) { return LibDir() + "/" + name; }
inline std::u16string W(const std::string& s) { return cvx::base::Utf8ToWide(s); }
inline std::u16string LibPathW(const char* name) { return W(LibFile(name)); }

// A fresh system folder for the test, removed afterwards.
class TempRoot {
 public:
  TempRoot() : previous_(cvx::testing::SystemRoot()) { cvx::testing::SetSystemRoot(folder_.path()); }
  ~TempRoot() { cvx::testing::SetSystemRoot(previous_); }
  const std::string& path() const { return folder_.path(); }
  // The native folder of a Windows-form folder, created.
  std::string Folder(const std::u16string& windowsPath) const {
    std::string native = cvx::base::NativePath(windowsPath);
    fs::create_directories(native);
    return native;
  }
  // Copies a built module into a Windows-form folder under a file name.
  std::string Copy(const char* module, const std::u16string& windowsFolder, const std::string& asName) const {
    std::string target = Folder(windowsFolder) + "/" + asName;
    fs::copy_file(LibFile(module), target, fs::copy_options::overwrite_existing);
    return target;
  }

 private:
  cvxtest::TempFolder folder_{"cvx-modtest"};
  std::string previous_;
};

// The lines cvxtest_dllmain's DllMain writes ("attach Hallo", ...).
class DllMainLog {
 public:
  DllMainLog() {
    path_ = (fs::temp_directory_path() / ("cvx-dllmain-" + std::to_string(::getpid()) + ".log")).string();
    std::remove(path_.c_str());
    ::setenv("CVX_TEST_DLLMAIN_LOG", path_.c_str(), 1);
  }
  ~DllMainLog() {
    ::unsetenv("CVX_TEST_DLLMAIN_LOG");
    ::unsetenv("CVX_TEST_DLLMAIN_REFUSE");
    std::remove(path_.c_str());
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::string path_;
};

// Drops every reference to a module still loaded under that name.
inline void UnloadAll(const char16_t* name) {
  for (int i = 0; i < 100; ++i) {
    HMODULE h = GetModuleHandleW(name);
    if (!h || !FreeLibrary(h)) return;
  }
}

}  // namespace cvx::modtest
