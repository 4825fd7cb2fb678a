// The sample printers, installed side by side into an empty system folder:
// "CVX Office", the vector model (models/office), and the models the build
// derives from it: "CVX Raster" (models/raster, the raster road), "CVX
// Workgroup" (models/workgroup, the plain printing preferences with job
// storage and a finisher) and "CVX Wide Format" (models/wideformat, a
// large-format roll printer). cvx installs them on first use; the
// benchmarks install them the same way.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/spooler/install.h"
#include "platform/spooler/winspool.h"

namespace cvx::tool {

struct SamplePrinter {
  std::u16string name;
  std::string modelDir;  // native folder of the model's files
};

// A model the build derives from the office model: its folder under
// models/ and its description file.
struct DerivedModel {
  const char16_t* printer;
  const char* folder;
  const char* description;
};
// In the order of their names, the order the spooler lists printers in
// once it has read them back from the system folder.
inline constexpr DerivedModel kDerivedModels[] = {
    {u"CVX Raster", "raster", "cvxraster.gpd"},
    {u"CVX Wide Format", "wideformat", "cvxwideformat.gpd"},
    {u"CVX Workgroup", "workgroup", "cvxworkgroup.gpd"},
};

// `models`: the source tree's models folder; `derived(model)`: the folder
// holding the files of a derived model (the build writes them into
// <build>/models/FOLDER/model).
template <class DerivedDir>
std::vector<SamplePrinter> SamplePrinters(const std::string& models, const DerivedDir& derived) {
  std::vector<SamplePrinter> printers{{u"CVX Office", models + "/office"}};
  for (const DerivedModel& m : kDerivedModels) printers.push_back({m.printer, derived(m)});
  return printers;
}

// The package of a sample printer, with the modules found in `libDir`.
inline cvx::spooler::PackageSpec SamplePackage(const SamplePrinter& sample, const std::string& libDir) {
  cvx::spooler::PackageSpec desc;
  desc.modelDir = sample.modelDir;
  desc.printerName = sample.name;
  for (const auto& module : cvx::spooler::PackageModuleNames()) desc.modules.push_back(libDir + "/" + module + ".so");
  return desc;
}

// Installs each sample printer with the package's modules found in `libDir`
// (the build's lib folder). ERROR_SUCCESS, or the error with *message (one
// line) at the first printer that could not be installed; *installed gets
// the printers' names as they were installed.
inline DWORD InstallSamplePrinters(const std::vector<SamplePrinter>& printers, const std::string& libDir,
                                   std::vector<std::u16string>* installed, std::string* message) {
  // Every model's files are there before anything is installed.
  for (const SamplePrinter& sample : printers) {
    struct stat st;
    if (stat(sample.modelDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *message = "cannot find the model files of \"" + cvx::base::WideToUtf8(sample.name) + "\" in " + sample.modelDir;
      return ERROR_PATH_NOT_FOUND;
    }
  }
  for (const SamplePrinter& sample : printers) {
    cvx::spooler::InstallResult result;
    std::string why;
    if (DWORD error = cvx::spooler::InstallPrinterPackage(SamplePackage(sample, libDir), &result, &why)) {
      *message = "cannot install the sample printer \"" + cvx::base::WideToUtf8(sample.name) + "\": " + why;
      return error;
    }
    if (installed) installed->push_back(result.printerName);
  }
  return ERROR_SUCCESS;
}

// After the project is rebuilt, the driver files of the sample printers that
// are still installed are replaced by the build's when they differ (the
// modules are built against this build's platform libraries, and another
// build's copy cannot be loaded beside them); the printers keep their
// settings and jobs. Sample printers that were deleted stay deleted.
// ERROR_SUCCESS, or the error with *message; *updated gets the names.
inline DWORD UpdateSamplePrinters(const std::vector<SamplePrinter>& printers, const std::string& libDir,
                                  std::vector<std::u16string>* updated, std::string* message) {
  // Every sample printer carries the same modules: they are compared once,
  // each printer's model files on their own, all in one look at the driver
  // directory, which finds nothing changed at nearly every start.
  std::vector<cvx::spooler::PackageSpec> parts(1);
  if (!printers.empty()) parts[0].modules = SamplePackage(printers.front(), libDir).modules;
  for (const SamplePrinter& sample : printers) {
    parts.emplace_back();
    parts.back().modelDir = sample.modelDir;
  }
  const std::vector<bool> changed = cvx::spooler::PackageFilesChanged(parts);
  if (std::find(changed.begin(), changed.end(), true) == changed.end()) return ERROR_SUCCESS;
  // Models share files (the component INI): a printer's model is looked at
  // again after those before it were updated, and is left as it is when
  // their update brought its files up to the build too.
  const bool modulesChanged = changed[0];
  for (size_t i = 0; i < printers.size(); ++i) {
    const SamplePrinter& sample = printers[i];
    if (!modulesChanged && !cvx::spooler::PackageFilesChanged(parts[i + 1])) continue;
    cvx::spooler::PackageSpec desc = SamplePackage(sample, libDir);
    HANDLE h = nullptr;
    std::u16string name = sample.name;
    if (!OpenPrinterW(name.data(), &h, nullptr)) continue;
    ClosePrinter(h);
    desc.update = true;
    cvx::spooler::InstallResult result;
    std::string why;
    if (DWORD error = cvx::spooler::InstallPrinterPackage(desc, &result, &why)) {
      *message = "cannot update the sample printer \"" + cvx::base::WideToUtf8(sample.name) + "\": " + why;
      return error;
    }
    if (updated) updated->push_back(result.printerName);
  }
  return ERROR_SUCCESS;
}

}  // namespace cvx::tool
