// A fresh system folder with the sample printer installed from the source
// tree's models/office on a file port.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"
#include "testsupport/system_folder.h"

namespace cvxtest {

inline constexpr const char16_t* kSamplePrinter = u"CVX Office";
inline constexpr const char16_t* kSamplePort = u"C:\\Out\\office.prn";

// The sample printer installed into the current system folder: its model
// copied to `scratch` first when component values or removed features are
// asked for, the given modules (native paths) as dependent files. Empty, or
// what went wrong.
struct SamplePrinterSetup {
  // The model: "office" (models/office of the source tree) or a model the
  // build derives from it ("raster", "workgroup", "wideformat"), whose files
  // the build writes into <build>/models/NAME/model.
  std::string model = "office";
  std::u16string printerName = kSamplePrinter;
  std::u16string port = kSamplePort;  // empty: a file port of the spooler's choice
  std::vector<std::pair<std::u16string, std::u16string>> componentValues;  // [ComponentFiles] of the INI
  // Features taken out of the printer description, e.g. {"CVSimplifiedUI",
  // "CVDocUISUI"} for a printer whose document sheet shows every page.
  std::vector<std::string> removedFeatures;
  // Texts of the description replaced where they stand (each must be
  // found), e.g. another default option of a feature.
  std::vector<std::pair<std::string, std::string>> descriptionEdits;
  std::vector<std::string> modules;
};
std::string InstallSamplePrinter(const SamplePrinterSetup& setup, const std::string& scratch,
                                 std::u16string* driver);
// The features a non-simplified document sheet needs removed from the sample.
inline const std::vector<std::string>& FullSheetRemovedFeatures() {
  static const std::vector<std::string> k = {"CVSimplifiedUI", "CVDocUISUI"};
  return k;
}

// Opens an installed printer with full access the way the sheet and print
// tests use it: as a printer whose installation is done (printer data
// "InstallationComplete" 0, so that a sheet opened on it is no
// installation-time pass). nullptr when it cannot be opened.
HANDLE OpenInstalledPrinter(const std::u16string& name = kSamplePrinter);

// The printing preferences opened as a program opens them
// (DocumentPropertiesW with DM_IN_PROMPT | DM_OUT_BUFFER): on the printer's
// defaults, or on `in` when it is not empty (a DEVMODE a program hands back).
// A modal script pushed before works on the sheet. *pOut gets the DEVMODE
// the sheet gave back; the answer is the sheet's (IDOK, IDCANCEL), or -1
// when the printer gives no DEVMODE size.
LONG PromptPreferences(HANDLE printer, const std::u16string& name, const std::vector<BYTE>& in,
                       std::vector<BYTE>* pOut);
// The DEVMODE made the printer's defaults (SetPrinterW, level 8), the
// settings the next sheet and the next job start from.
bool SetDefaultDevmode(HANDLE printer, const std::vector<BYTE>& devmode);

// The printer data "CVRestrictedUserGuid" (key "CVPresetRoot"), the folder
// of a restricted user's own settings: ERROR_SUCCESS or the failure.
DWORD SetRestrictedUserGuid(HANDLE printer, const std::u16string& guid);

class SamplePrinterTest : public SystemFolderTest {
 protected:
  void SetUp() override;
  // Modules (native paths) installed with the driver, asked for once the
  // system folder exists.
  virtual std::vector<std::string> PackageModules() { return {}; }

  std::u16string driver_;  // the installed driver's name
};

}  // namespace cvxtest
