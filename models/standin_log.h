// The log the stand-in outside modules keep: one UTF-8 line per call,
// appended to a file of the given name beside the module itself, so that a
// person or a test can read what the driver handed them.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

// Each module has its own copy (file-local), so the address names the
// module that writes.
void StandInLog(const char* pszLogName, const std::string& line) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&StandInLog), &info) == 0 || info.dli_fname == nullptr) return;
  std::string path = info.dli_fname;
  path = path.substr(0, path.find_last_of('/') + 1) + pszLogName;
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace
