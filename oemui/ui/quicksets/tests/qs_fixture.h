// Fixture of the quick-set tests: the sample printer installed into a
// system folder of its own, opened with full access, the package's string
// module, and a sheet of driver items (rules_sheet.h) whose parameter block
// names that printer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace qstest {

using rulestest::FeatureSpec;
using rulestest::Options;
using rulestest::RulesSheet;

// Tests pick options by position, so the order within each list matters: Select("PaperSize", 1)
// gives A4, Select("PaperSize", 2) gives LEGAL and Select("Duplex", 1) gives VERTICAL. Add new
// options at the end of a list.
inline std::vector<FeatureSpec> SheetFeatures() {
  return {
      {"PaperSize", Options({u"LETTER", u"A4", u"LEGAL"}), DMPUB_FORMNAME, 0},
      {"Duplex", Options({u"NONE", u"VERTICAL", u"HORIZONTAL"}), DMPUB_DUPLEX, 0},
      {"MediaType", Options({u"PLAIN", u"CV_PHOTO_GLOSSY"}), DMPUB_MEDIATYPE, 0},
      {"PrintQuality", Options({u"Normal", u"Best", u"FastDraft"}), 0, 0},
      {"OutputBin", Options({u"Auto", u"Upper"}), 0, 0},
      {"DuplexUnit", Options({u"NOTINSTALLED", u"INSTALLED"}), 0, 1},
  };
}

class QuickSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Numbers the system folders quicksets1, quicksets2 and so on within the process, so pool
    // values stored by one test are not found by the next.
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "quicksets" + std::to_string(++n);
    setup.modules = {"cvxstrings"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    std::string lib = cvtest::BuildLibDir() + "/cvxstrings.so";
    std::u16string wide(lib.begin(), lib.end());
    // Loaded as a data file, the module gives up its string resources without its code being run.
    strings_ = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings_, nullptr);
    sheet_ = std::make_unique<RulesSheet>(SheetFeatures());
    sheet_->Printer(printer_, u"CVX Office");
    // The private block starts from zeros, then gets the few values that must not be zero. Paper
    // size 1 is DMPAPER_LETTER, the paper that heads the PaperSize options above.
    std::memset(&sheet_->work_, 0, sizeof(PRIVATEDEVMODE));
    sheet_->work_.sOrientation = 1;
    sheet_->work_.sDuplex = 1;
    sheet_->work_.dwPagesPerSheet = 1;
    sheet_->pub_.dmPaperSize = 1;
    // The result is dropped on purpose: message boxes noted during set-up must not count in a test
    // that expects exactly one.
    cvx::testing::TakeMessageBoxes();
  }
  void TearDown() override {
    cvx::testing::TakeMessageBoxes();
    cvx::testing::ClearModalScripts();
    // Managers go first, since they hold the sheet's parameter block, the string module and the
    // printer handle. The sheet follows, and the handles it was given are closed last.
    managers_.clear();
    sheet_.reset();
    // The null checks matter because TearDown also runs after an ASSERT has ended SetUp early.
    if (strings_ != nullptr) FreeLibrary(strings_);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // A manager on the fixture's sheet, as the plug-in core hands it over.
  CCVQuickSetManager& NewManager() {
    // Each manager has its own allocation, so a reference returned earlier stays valid when the
    // vector grows.
    managers_.push_back(std::make_unique<CCVQuickSetManager>());
    CCVQuickSetManager& m = *managers_.back();
    m.m_pOEMUIParam = sheet_->Param();
    m.m_hStringModule = strings_;
    m.m_hWritePrinter = printer_;  // BInitialize opens its own
    return m;
  }

  void SetInstallationComplete(DWORD dw) {
    std::u16string value = u"InstallationComplete";
    ASSERT_EQ(SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4), DWORD(ERROR_SUCCESS));
  }

  // The values of the pool key: name and bytes, in enumeration order.
  std::vector<std::pair<std::u16string, std::vector<BYTE>>> PoolValues() {
    std::vector<std::pair<std::u16string, std::vector<BYTE>>> out;
    DWORD cb = 0, n = 0;
    // The first call passes no buffer and asks for the size. A size of 0, for a key without
    // values, gives an empty list, so a caller using back() needs a stored value.
    EnumPrinterDataExW(printer_, u"CVPresetRoot\\PresetPoolData", nullptr, 0, &cb, &n);
    if (cb == 0) return out;
    std::vector<BYTE> buf(cb);
    if (EnumPrinterDataExW(printer_, u"CVPresetRoot\\PresetPoolData", buf.data(), cb, &cb, &n) != ERROR_SUCCESS)
      return out;
    auto* v = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buf.data());
    // Names and data point into buf, which ends with this call, so both are copied out.
    for (DWORD i = 0; i < n; ++i) out.emplace_back(v[i].pValueName, std::vector<BYTE>(v[i].pData, v[i].pData + v[i].cbData));
    return out;
  }

  std::vector<std::u16string> Names(CCVQuickSetManager& m) {
    std::vector<std::u16string> out;
    for (CCVQuickSet* s = m.m_pFirstSet; s != nullptr; s = s->pNext) out.emplace_back(s->szName);
    return out;
  }

  // The sample model's helper document.
  void OpenModelRules(CCVXmlRules* pRules) {
    std::string path = cvtest::SourceDir() + "/models/office/cvxoffice.xml";
    std::u16string wide(path.begin(), path.end());
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(pRules->BOpen(wide.c_str()));
  }

  HANDLE printer_ = nullptr;
  HMODULE strings_ = nullptr;
  std::unique_ptr<RulesSheet> sheet_;
  std::vector<std::unique_ptr<CCVQuickSetManager>> managers_;
};

}  // namespace qstest
