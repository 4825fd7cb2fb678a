// Installing a printer package into the current system folder: the model's
// files and the built modules go into the driver directory, the driver is
// added, and a printer is made for it. Used by cvx on first use of a system
// folder, and by tests that need an installed printer.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::spooler {

struct PackageSpec {
  // Native folder holding the model's files: exactly one printer description
  // ("*.gpd", the driver's data file) and the files that go with it (the
  // component INI, included description parts, helper XML, ...). Every
  // regular file of it is installed.
  std::string modelDir;
  // Native paths of built modules ("<name>.so"); those that exist are
  // installed. The driver's config file (its UI module) is "cvxfilter" when
  // the package has it, else the universal driver's UI core "unidrvui";
  // "unidrv" is its driver path; the others are dependent files (the UI
  // core finds its UI plug-in "cvxui" among them).
  std::vector<std::string> modules;
  std::u16string printerName = u"CVX Office";
  // The printer's port; empty: a file port inside the system folder,
  // "C:\CVX\Output\<printer name>.prn".
  std::u16string port;
  // Updating an installed package: the files and the driver are replaced,
  // and a printer of that name that exists already is kept as it is (its
  // port, settings and jobs).
  bool update = false;
};

struct InstallResult {
  std::u16string driverName;  // the description's model name
  std::u16string printerName;
  std::u16string port;
  std::vector<std::u16string> files;  // installed files, in the Windows form
};

// ERROR_SUCCESS, or a Win32 error with `message` telling what failed.
DWORD InstallPrinterPackage(const PackageSpec& desc, InstallResult* result, std::string* message);

// Whether a model file or module of the package differs from its copy in
// the driver directory (by size or modification time: installed copies keep
// their source's), or has no copy there: the package was rebuilt or changed
// since it was installed.
bool PackageFilesChanged(const PackageSpec& desc);
// The same for several packages at once, one answer each: the driver
// directory is looked up once, and a copy that several packages carry is
// looked at once.
std::vector<bool> PackageFilesChanged(const std::vector<PackageSpec>& descs);

// The deliverable modules a package of this project carries, by base name.
const std::vector<std::string>& PackageModuleNames();

}  // namespace cvx::spooler
