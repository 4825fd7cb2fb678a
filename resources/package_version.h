// The package's version information, for the version tables of its modules.
#pragma once

#include <string>

#include "platform/base/resource_table.h"

namespace cvx::rc {

inline constexpr WORD kPackageVersion[4] = {1, 0, 0, 0};

// Version information of one module of the package (U.S. English, Windows
// code page 1252).
inline VersionInfo PackageVersion(const std::u16string& description, const std::u16string& internalName) {
  VersionInfo v;
  for (int i = 0; i < 4; ++i) v.fileVersion[i] = v.productVersion[i] = kPackageVersion[i];
  v.fileType = VFT_DLL;
  std::u16string version;
  for (int i = 0; i < 4; ++i) {
    if (i) version += u'.';
    for (char c : std::to_string(kPackageVersion[i])) version += char16_t(c);
  }
  v.strings = {{0x0409,
                1252,
                {{u"CompanyName", u"Corvane"},
                 {u"FileDescription", description},
                 {u"FileVersion", version},
                 {u"InternalName", internalName},
                 {u"LegalCopyright", u"Copyright (C) Corvane"},
                 {u"OriginalFilename", internalName + u".dll"},
                 {u"ProductName", u"Corvane printer driver"},
                 {u"ProductVersion", version}}}};
  return v;
}

}  // namespace cvx::rc
