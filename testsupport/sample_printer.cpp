/*
 * Installs a sample printer for tests and offers the calls they make on it afterwards.
 * InstallSamplePrinter chooses a model folder, copies it to the scratch folder if anything in it
 * is to change, alters the copy, and hands the result to the spooler's package installer; the
 * model it was copied from stays as it was. The remaining functions work on an installed printer,
 * by handle or by name, and copy their const arguments first because the Windows calls take
 * non-const pointers.
 */
#include "testsupport/sample_printer.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/profile.h"
#include "platform/spooler/install.h"
#include "platform/spooler/winspool.h"

namespace cvxtest {
namespace {

// Takes the blocks "*Feature: NAME { ... }" of the named features out of a
// description file; the other lines stay as they are.
bool RemoveFeatureBlocks(const std::string& path, const std::vector<std::string>& features) {
  // The file is read whole, changed in memory and written back, so a block that cannot be matched
  // leaves it unchanged on disk.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  for (const std::string& feature : features) {
    const std::string head = "*Feature: " + feature;
    size_t at = 0;
    while ((at = text.find(head, at)) != std::string::npos) {
      const size_t after = at + head.size();
      // Only the whole name counts: removing "Tray" must not take "*Feature: Tray2" with it.
      if (after < text.size() && (std::isalnum((unsigned char)text[after]) || text[after] == '_')) {
        at = after;
        continue;
      }
      size_t open = text.find('{', after);
      if (open == std::string::npos) return false;
      // Blocks nest, so the end is the brace that brings the depth back to 0. In "{ a { b } c }"
      // the depth runs 1, 2, 1, 0, and the last brace ends the block.
      int depth = 0;
      size_t end = open;
      for (; end < text.size(); end++) {
        if (text[end] == '{') depth++;
        if (text[end] == '}' && --depth == 0) break;
      }
      if (end >= text.size()) return false;
      // at now stands on the text that followed the block, where the search goes on.
      text.erase(at, end + 1 - at);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

// Replaces each text of `edits` wherever it stands in a description file;
// `found` marks the edits that were.
bool ReplaceTexts(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits,
                  std::vector<bool>* found) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  for (size_t i = 0; i < edits.size(); i++) {
    const auto& [from, to] = edits[i];
    // The search resumes behind the inserted text, so replacing "A" with "AA" ends. An empty
    // search text is skipped and therefore stays marked as not found.
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
      (*found)[i] = true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

}  // namespace

std::string InstallSamplePrinter(const SamplePrinterSetup& setup, const std::string& scratch,
                                 std::u16string* driver) {
  namespace fs = std::filesystem;
  std::string model =
      setup.model == "office" ? SourceDir() + "/models/office" : BuildLibDir() + "/../models/" + setup.model + "/model";
  // With nothing to change, the model is installed straight from its own folder and scratch is not
  // used.
  if (!setup.componentValues.empty() || !setup.removedFeatures.empty() || !setup.descriptionEdits.empty()) {
    // a copy of the model whose component INI has the values asked for and
    // whose description lacks the features asked to be removed
    std::error_code ec;
    std::string copy = scratch + "/model";
    fs::create_directories(copy, ec);
    for (const auto& entry : fs::directory_iterator(model))
      fs::copy_file(entry.path(), copy + "/" + entry.path().filename().string(),
                    fs::copy_options::overwrite_existing, ec);
    std::u16string ini = cvx::base::Utf8ToWide(copy + "/CVXOFFICE.INI");
    for (const auto& [key, value] : setup.componentValues)
      WritePrivateProfileStringW(u"ComponentFiles", key.c_str(), value.c_str(), ini.c_str());
    // With all names null this is the Windows way to flush the cached profile, so that the values
    // are in the file before the installer reads it.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini.c_str());
    // Removal comes before the edits, so a text that stands only inside a removed block is no
    // longer there to be edited.
    if (!setup.removedFeatures.empty()) {
      for (const auto& entry : fs::directory_iterator(copy)) {
        const std::string ext = entry.path().extension().string();
        if ((ext == ".gpd" || ext == ".gpi") && !RemoveFeatureBlocks(entry.path().string(), setup.removedFeatures))
          return "cannot remove features from " + entry.path().filename().string();
      }
    }
    if (!setup.descriptionEdits.empty()) {
      // Shared by all description files: a text has to stand in at least one of them, not in each.
      std::vector<bool> found(setup.descriptionEdits.size());
      for (const auto& entry : fs::directory_iterator(copy)) {
        const std::string ext = entry.path().extension().string();
        if ((ext == ".gpd" || ext == ".gpi") && !ReplaceTexts(entry.path().string(), setup.descriptionEdits, &found))
          return "cannot edit " + entry.path().filename().string();
      }
      for (size_t i = 0; i < found.size(); i++)
        if (!found[i]) return "the description has no text \"" + setup.descriptionEdits[i].first + "\"";
    }
    model = copy;
  }
  cvx::spooler::PackageSpec desc;
  desc.modelDir = model;
  desc.modules = setup.modules;
  desc.printerName = setup.printerName;
  desc.port = setup.port;
  cvx::spooler::InstallResult result;
  std::string message;
  // The error must not come back empty, since the empty string means success to the caller.
  if (cvx::spooler::InstallPrinterPackage(desc, &result, &message) != ERROR_SUCCESS)
    return message.empty() ? "install failed" : message;
  if (driver) *driver = result.driverName;
  return {};
}

DWORD SetRestrictedUserGuid(HANDLE printer, const std::u16string& guid) {
  std::u16string value = guid;
  // The size is in bytes and includes the terminating null: a GUID text of 38 characters gives (38
  // + 1) * 2 = 78.
  return SetPrinterDataExW(printer, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ,
                           reinterpret_cast<BYTE*>(value.data()), DWORD((value.size() + 1) * 2));
}

HANDLE OpenInstalledPrinter(const std::u16string& name) {
  std::u16string printer = name;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, &all)) return nullptr;
  DWORD dw = 0;
  std::u16string value = u"InstallationComplete";
  // If the mark cannot be written the handle is closed here, so a caller gets either a printer
  // ready for use or nullptr. A handle that is returned is the caller's to close.
  if (SetPrinterDataW(h, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw) != ERROR_SUCCESS) {
    ClosePrinter(h);
    return nullptr;
  }
  return h;
}

LONG PromptPreferences(HANDLE printer, const std::u16string& name, const std::vector<BYTE>& in,
                       std::vector<BYTE>* pOut) {
  std::u16string printerName = name;
  // With mode 0 the call opens no sheet and returns the byte size needed for the DEVMODE, private
  // driver data included.
  const LONG size = DocumentPropertiesW(nullptr, printer, printerName.data(), nullptr, nullptr, 0);
  if (size <= 0) return -1;
  std::vector<BYTE> out((size_t)size);
  std::vector<BYTE> input = in;
  DEVMODEW* pIn = input.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(input.data());
  // DM_IN_BUFFER goes with a real input only; without it the sheet starts from the printer's
  // defaults.
  const LONG rc = DocumentPropertiesW(nullptr, printer, printerName.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                      pIn, DM_IN_PROMPT | DM_OUT_BUFFER | (pIn != nullptr ? DM_IN_BUFFER : 0));
  // The buffer is handed over whatever the answer was, so callers should look at the return value
  // before using it.
  if (pOut != nullptr) *pOut = std::move(out);
  return rc;
}

bool SetDefaultDevmode(HANDLE printer, const std::vector<BYTE>& devmode) {
  std::vector<BYTE> copy = devmode;
  // info only points into copy, which therefore has to live until SetPrinterW returns.
  PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(copy.data())};
  return !copy.empty() && SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
}

void SamplePrinterTest::SetUp() {
  SystemFolderTest::SetUp();
  // A failed ASSERT in the base class only leaves the base's SetUp, so without this check the
  // installation would go on without a proper system folder.
  if (HasFatalFailure()) return;
  SamplePrinterSetup setup;
  setup.modules = PackageModules();
  std::string error = InstallSamplePrinter(setup, root_, &driver_);
  ASSERT_EQ(error, "");
}

}  // namespace cvxtest
