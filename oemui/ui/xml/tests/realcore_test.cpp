// The engine on the real UI core: the sample printer's sheet, with a
// recording plug-in installed as its cvxui, runs the macros of the helper
// document that the printer's description names, and commits through the
// core.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/cpsui/compstui.h"
#include "platform/spooler/driverui.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/unidrv/printoemui.h"
#include "platform/unidrv/testplugin/testui.h"
#include "testsupport/document_sheet.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;

std::u16string Current(OEMCUIPPARAM* p, const char16_t* feature) {
  LPWSTR psz = nullptr;
  if (CCVCommon::IGetFeatureOption(p, feature, &psz) != CV_OPT_OK) return u"<none>";
  std::u16string s = psz;
  LocalFree(psz);
  return s;
}

// What the core's commit saw of the selected option's flags.
PFN_DrvUpdateUISetting g_original = nullptr;
// The hook is a plain function pointer and cannot carry a capture, so its target is global. It is
// null except while a test records.
std::vector<BYTE>* g_flagsAtCommit = nullptr;
// Stands in for the core's DrvUpdateUISetting: it notes the flags first and then forwards the call
// unchanged, so the commit still happens. g_original must be set before this is installed.
BOOL APIENTRY WatchedUpdate(PVOID obj, PVOID pItem, DWORD previous, DWORD mode) {
  auto* item = static_cast<OPTITEM*>(pItem);
  // Sel is used as an index into pOptParam, so an item without a type or with a selection outside
  // 0 to Count - 1 is passed on without being recorded.
  if (g_flagsAtCommit != nullptr && item->pOptType != nullptr && item->Sel >= 0 && item->Sel < item->pOptType->Count)
    g_flagsAtCommit->push_back(item->pOptType->pOptParam[item->Sel].Flags);
  return g_original(obj, pItem, previous, mode);
}

class RealCoreTest : public cvxtest::SamplePrinterTest {
 protected:
  // The recording plug-in is copied under the name cvxui.so, so the printer package installs it in
  // the place of the real plug-in. The copies lie below root_ and leave the build folder
  // untouched.
  std::vector<std::string> PackageModules() override {
    fs::create_directories(root_ + "/modules");
    std::string lib = cvxtest::BuildLibDir();
    fs::copy_file(lib + "/unidrvui.so", root_ + "/modules/unidrvui.so");
    fs::copy_file(lib + "/unidrv_testui.so", root_ + "/modules/cvxui.so");
    return {root_ + "/modules/unidrvui.so", root_ + "/modules/cvxui.so"};
  }
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failure in the base SetUp has
    // to be asked for here.
    if (HasFatalFailure()) return;
    std::u16string name = cvxtest::kSamplePrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    DWORD need = 0;
    // The first call has no buffer and serves only to learn the size needed; its result is ignored
    // on purpose.
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), need, &need));
    // pConfigFile points into buf, so the path is copied into a string that does not depend on the
    // buffer.
    std::u16string config = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pConfigFile;
    core_ = LoadLibraryW(config.c_str());
    ASSERT_NE(core_, nullptr) << cvx::base::LastModuleError();
    // The plug-in is taken from the folder of the config file: everything up to and including the
    // last backslash is kept and cvxui.dll appended. That way it is the installed copy that is
    // loaded.
    plugin_ = LoadLibraryW((config.substr(0, config.find_last_of(u'\\') + 1) + u"cvxui.dll").c_str());
    ASSERT_NE(plugin_, nullptr) << cvx::base::LastModuleError();
    // The state is obtained from the plug-in itself, so state_ is good only while plugin_ stays
    // loaded.
    state_ = reinterpret_cast<PFN_TestUi_State>(GetProcAddress(plugin_, "TestUi_State"))();
    state_->Reset();
  }
  // Runs even when SetUp stopped halfway, hence the check of each handle. The plug-in is released
  // before the core, the reverse of the loading order.
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    if (plugin_) FreeLibrary(plugin_);
    if (core_) FreeLibrary(core_);
    SamplePrinterTest::TearDown();
  }
  // `body` runs in CommonUIProp with the sheet's parameter block; the sheet
  // is cancelled afterwards.
  void InSheet(std::function<void(OEMCUIPPARAM*)> body) {
    cvxtest::InDocumentSheet(core_, printer_, cvxtest::kSamplePrinter, state_, body);
  }

  HANDLE printer_ = nullptr;
  HMODULE core_ = nullptr;
  HMODULE plugin_ = nullptr;
  TestUiState* state_ = nullptr;
};

// The document comes the way the plug-in finds it: the option of
// "CVXMLFileUsed" in the driver directory.
TEST_F(RealCoreTest, PhotoPaperBringsTheSampleDocumentsQualitySettings) {
  // The values are collected inside the sheet and compared after it has closed. An assertion that
  // fails in the lambda returns from the lambda only; opened then may still be false, and the
  // check after the sheet ends the test.
  bool opened = false;
  std::u16string before, group, quality, photo;
  InSheet([&](OEMCUIPPARAM* p) {
    CCVXmlRules rules;
    LPWSTR file = nullptr, path = nullptr;
    ASSERT_EQ(CCVCommon::IGetFeatureOption(p, u"CVXMLFileUsed", &file), CV_OPT_OK);
    // The option's keyword is only a file name; this turns it into a full path in the driver
    // directory. Both texts are the caller's to free once the document is open.
    ASSERT_TRUE(CCVCommon::BGetDriverFilePath(p->hPrinter, &path, file));
    opened = rules.BOpen(path);
    LocalFree(file);
    LocalFree(path);
    before = Current(p, u"PrintQualityGroup");
    ASSERT_EQ(CCVCommon::ISelectOptionByKeyword(p, u"MediaType", u"CV_PHOTO_GLOSSY", OEMCUIP_DOCPROP), CV_OPT_OK);
    // The installed plug-in only records, so the test runs the macros itself, after the selection,
    // because they act on the media type current at that moment.
    VRunMediaTypeMacros(&rules, p);
    group = Current(p, u"PrintQualityGroup");
    quality = Current(p, u"PrintQuality");
    photo = Current(p, u"CVPhotoPaperPrinting");
  });
  ASSERT_TRUE(opened);
  EXPECT_EQ(before, u"PQGroup_2");
  EXPECT_EQ(group, u"PQGroup_5");
  EXPECT_EQ(quality, u"Best");
  EXPECT_EQ(photo, u"ChromaLayer");
}

// A transparency excludes long-edge duplex: the core marks that option. A
// macro that selects it anyway commits it unmarked and the mark stays.
TEST_F(RealCoreTest, SelectOptionOfAHiddenDisabledExcludedOption) {
  std::u16string duplex;
  BYTE flagsBefore = 0, flagsAfter = 0;
  std::vector<BYTE> atCommit;
  InSheet([&](OEMCUIPPARAM* p) {
    CCVXmlRules rules;
    ASSERT_TRUE(rules.BOpen(xmltest::WriteHelperDocument(
                                root_, "duplex.xml",
                                "<macros><macro><name>Both</name><select_option>Duplex.VERTICAL</select_option></macro>"
                                "</macros><features/>")
                                .c_str()));
    ASSERT_EQ(CCVCommon::ISelectOptionByKeyword(p, u"MediaType", u"CV_TRANSPARENCY", OEMCUIP_DOCPROP), CV_OPT_OK);
    OPTITEM* item = nullptr;
    ASSERT_EQ(CCVCommon::IFindFeatureOptItem(p, u"Duplex", &item), CV_OPT_OK);
    CVOPTIONSEARCH search{p, u"VERTICAL", u"Duplex", item};
    // The index is checked against both ends before it is used, since it selects the OPTPARAM that
    // the rest of the test watches.
    int vertical = CCVCommon::IFindOptionIndexByKeyword(&search);
    ASSERT_GE(vertical, 0);
    ASSERT_LT(vertical, item->pOptType->Count);
    OPTPARAM& option = item->pOptType->pOptParam[vertical];
    // The bits are added, not assigned, so the mark the core has already set on this option
    // survives and flagsBefore can prove it was there.
    option.Flags |= OPTPF_HIDE | OPTPF_DISABLED;
    flagsBefore = option.Flags;
    // The hook goes into a copy of the procedure table, leaving the core's own table unmodified.
    // The copy is a local, so the saved pointer has to be put back before this lambda ends.
    OEMUIPROCS procs = *p->poemuiobj->pOemUIProcs;
    OEMUIPROCS* saved = p->poemuiobj->pOemUIProcs;
    g_original = procs.DrvUpdateUISetting;
    procs.DrvUpdateUISetting = WatchedUpdate;
    p->poemuiobj->pOemUIProcs = &procs;
    g_flagsAtCommit = &atCommit;
    rules.BCallMacro(u"Both", nullptr, p);
    // Recording stops right after the macro, so later commits, such as those while the sheet
    // closes, can not add to atCommit.
    g_flagsAtCommit = nullptr;
    p->poemuiobj->pOemUIProcs = saved;
    flagsAfter = option.Flags;
    duplex = Current(p, u"Duplex");
  });
  EXPECT_TRUE(flagsBefore & OPTPF_OVERLAY_WARNING_ICON);
  EXPECT_EQ(duplex, u"VERTICAL");
  // The last commit is the selection: neither hidden nor disabled, unmarked.
  ASSERT_FALSE(atCommit.empty());
  // Compared with the flags after the macro, this shows the order of work: all three bits are off
  // during the commit, then only the warning mark returns, while hidden and disabled stay cleared.
  EXPECT_EQ(atCommit.back() & (OPTPF_HIDE | OPTPF_DISABLED | OPTPF_OVERLAY_WARNING_ICON), 0);
  EXPECT_EQ(flagsAfter & (OPTPF_HIDE | OPTPF_DISABLED), 0);
  EXPECT_TRUE(flagsAfter & OPTPF_OVERLAY_WARNING_ICON);
}

}  // namespace
