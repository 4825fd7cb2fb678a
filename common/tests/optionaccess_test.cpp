// The option access layer and the option-list cache against the real UI
// core on the sample printer: the layer runs inside CommonUIProp of a
// recording plug-in, on the sheet's own parameter block and items.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/uibase.h"
#include "common/optionaccess.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/registry/registry.h"
#include "platform/shell/shellapi.h"
#include "platform/testing.h"
#include "platform/base/wstring.h"
#include "platform/spooler/driverui.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/printoemui.h"
#include "platform/unidrv/testplugin/testui.h"
#include <unistd.h>
#include "testsupport/document_sheet.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;

// Copies the array and then frees it, so the caller must not touch ppsz afterwards. A null entry
// becomes "<null>", since a string cannot be built from a null pointer.
std::vector<std::u16string> Strings(LPWSTR* ppsz, DWORD c) {
  std::vector<std::u16string> v;
  for (DWORD i = 0; i < c; i++) v.push_back(ppsz[i] != nullptr ? ppsz[i] : u"<null>");
  CCVCommon::VFreeStringArray(ppsz, c);
  return v;
}

std::u16string Current(OEMCUIPPARAM* p, const char16_t* feature) {
  LPWSTR psz = nullptr;
  if (CCVCommon::IGetFeatureOption(p, feature, &psz) != CV_OPT_OK) return u"<none>";
  std::u16string s = psz;
  LocalFree(psz);
  return s;
}

// What DrvUpdateUISetting saw of the selected option's warning mark.
struct CommitWatch {
  PFN_DrvUpdateUISetting original = nullptr;
  std::vector<bool> markedAtCommit;
  DEVMODEW* rewrite = nullptr;  // set: the commit makes Letter the paper, as a core that follows PaperSize does
};
// WatchedUpdate is called through a plain function pointer and has no parameter for test data, so
// it finds its watch here. Set this before the hook is installed and clear it once the original
// table is back.
CommitWatch* g_watch = nullptr;
// Stands in for the core's DrvUpdateUISetting. It notes the selected option's warning mark before
// forwarding the call, so the record shows what the layer handed over and not what the core made
// of it.
BOOL APIENTRY WatchedUpdate(PVOID obj, PVOID pItem, DWORD previous, DWORD mode) {
  auto* item = static_cast<OPTITEM*>(pItem);
  // Sel is checked against the option count because it indexes pOptParam directly.
  if (item->pOptType != nullptr && item->Sel >= 0 && item->Sel < item->pOptType->Count) {
    g_watch->markedAtCommit.push_back(item->pOptType->pOptParam[item->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON);
  }
  BOOL result = g_watch->original(obj, pItem, previous, mode);
  if (g_watch->rewrite != nullptr) {
    // Written after the original has run, so Letter is the state the layer finds when the commit
    // returns. The 7 characters copied are the six letters and the terminator.
    g_watch->rewrite->dmPaperSize = 1;
    std::memcpy(g_watch->rewrite->dmFormName, u"Letter", 7 * sizeof(char16_t));
  }
  return result;
}

// Tests do their work in a body passed to InSheet, store results in locals captured by reference,
// and compare them after the sheet has closed. Many of those locals start with values such as -1
// that the checks reject, so a body that never ran makes the test fail.
class OptionAccessTest : public cvxtest::SamplePrinterTest {
 protected:
  // Supplies the core and the recording plug-in for the printer package. The plug-in is copied
  // under the name cvxui.so, which is the name SetUp loads. copy_file throws when the target
  // exists, so root_ must not already hold these modules.
  std::vector<std::string> PackageModules() override {
    fs::create_directories(root_ + "/modules");
    std::string lib = cvtestLib();
    fs::copy_file(lib + "/unidrvui.so", root_ + "/modules/unidrvui.so");
    fs::copy_file(lib + "/unidrv_testui.so", root_ + "/modules/cvxui.so");
    return {root_ + "/modules/unidrvui.so", root_ + "/modules/cvxui.so"};
  }
  // Finds the library folder beside the running program's folder: /build/bin/tests gives
  // /build/lib. readlink adds no terminator, so the string is built from the returned length; on
  // failure the path is empty and the result is the relative "lib".
  static std::string cvtestLib() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return (fs::path(std::string(buf, n > 0 ? size_t(n) : 0)).parent_path().parent_path() / "lib").string();
  }
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // A fatal failure inside the base SetUp returns from that function alone, so it has to be
    // tested here before going on.
    if (HasFatalFailure()) return;
    std::u16string name = cvxtest::kSamplePrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    DWORD need = 0;
    // This first call has no buffer and is there to learn the needed size; its result is ignored
    // on purpose.
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), need, &need));
    std::u16string config = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pConfigFile;
    core_ = LoadLibraryW(config.c_str());
    ASSERT_NE(core_, nullptr) << cvx::base::LastModuleError();
    // Keeps the driver folder up to and including the last backslash and puts cvxui.dll in place
    // of the core's file name, so the plug-in comes from the installed package.
    plugin_ = LoadLibraryW((config.substr(0, config.find_last_of(u'\\') + 1) + u"cvxui.dll").c_str());
    ASSERT_NE(plugin_, nullptr) << cvx::base::LastModuleError();
    state_ = reinterpret_cast<PFN_TestUi_State>(GetProcAddress(plugin_, "TestUi_State"))();
    // Clears whatever the plug-in recorded before this test.
    state_->Reset();
  }
  // Tests each handle because SetUp may have stopped halfway. state_ comes from the plug-in and
  // must not be used once that is freed.
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    if (plugin_) FreeLibrary(plugin_);
    if (core_) FreeLibrary(core_);
    SamplePrinterTest::TearDown();
  }
  // Opens the document sheet; `body` runs in CommonUIProp with the sheet's
  // parameter block. The sheet is then cancelled.
  void InSheet(std::function<void(OEMCUIPPARAM*)> body, std::vector<uint8_t>* devmode = nullptr) {
    cvxtest::InDocumentSheet(core_, printer_, cvxtest::kSamplePrinter, state_, body, devmode);
  }
  HANDLE printer_ = nullptr;
  HMODULE core_ = nullptr;
  HMODULE plugin_ = nullptr;
  TestUiState* state_ = nullptr;
};

// Repeating a call is reported, not silently accepted: 7 for an item already hidden, 8 for one
// already disabled, 2 for a feature that does not exist. The second call spells the name in lower
// case, so the lookup ignores case.
TEST_F(OptionAccessTest, HideAndDisableAnswerTheSecondTime) {
  int codes[5] = {-1, -1, -1, -1, -1};
  DWORD flags = 0;
  InSheet([&](OEMCUIPPARAM* p) {
    codes[0] = CCVCommon::IHideFeatureItem(p, u"MediaType", OEMCUIP_DOCPROP);
    codes[1] = CCVCommon::IHideFeatureItem(p, u"mediatype", OEMCUIP_DOCPROP);
    codes[2] = CCVCommon::IDisableFeatureItem(p, u"MediaType", OEMCUIP_DOCPROP);
    codes[3] = CCVCommon::IDisableFeatureItem(p, u"MediaType", OEMCUIP_DOCPROP);
    codes[4] = CCVCommon::IHideFeatureItem(p, u"NoSuchFeature", OEMCUIP_DOCPROP);
    OPTITEM* item = nullptr;
    CCVCommon::IFindFeatureOptItem(p, u"MediaType", &item);
    if (item != nullptr) flags = item->Flags;
  });
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 7);
  EXPECT_EQ(codes[2], 0);
  EXPECT_EQ(codes[3], 8);
  EXPECT_EQ(codes[4], 2);
  EXPECT_TRUE(flags & OPTIF_HIDE);
  EXPECT_TRUE(flags & OPTIF_DISABLED);
}

// Selecting an option that is in conflict takes its warning mark off for the commit and puts it
// back afterwards. The mark is sampled at three moments: before the selection, inside the commit,
// and after the call returns.
TEST_F(OptionAccessTest, AnExcludedOptionIsCommittedUnmarkedAndKeepsItsMark) {
  CommitWatch watch;
  g_watch = &watch;
  bool markedBefore = false, markedAfter = false;
  std::u16string duplex;
  int code = -1;
  InSheet([&](OEMCUIPPARAM* p) {
    // A transparency excludes long-edge duplex.
    ASSERT_EQ(CCVCommon::ISelectOptionByKeyword(p, u"MediaType", u"CV_TRANSPARENCY", OEMCUIP_DOCPROP), 0);
    OPTITEM* item = nullptr;
    // A failing ASSERT in here leaves the lambda, not the test, so the checks after InSheet still
    // run.
    ASSERT_EQ(CCVCommon::IFindFeatureOptItem(p, u"Duplex", &item), 0);
    CVOPTIONSEARCH search{p, u"VERTICAL", u"Duplex", item};
    int vertical = CCVCommon::IFindOptionIndexByKeyword(&search);
    ASSERT_GE(vertical, 0);
    markedBefore = item->pOptType->pOptParam[vertical].Flags & OPTPF_OVERLAY_WARNING_ICON;
    // The hook goes into a copy, leaving the original table unchanged. The copy lives on this
    // lambda's stack, so the saved pointer must be restored before the body ends or the sheet
    // would call through a dead table.
    OEMUIPROCS procs = *p->poemuiobj->pOemUIProcs;
    OEMUIPROCS* saved = p->poemuiobj->pOemUIProcs;
    // Must be filled in before the table is swapped, since WatchedUpdate forwards through it.
    watch.original = procs.DrvUpdateUISetting;
    procs.DrvUpdateUISetting = WatchedUpdate;
    p->poemuiobj->pOemUIProcs = &procs;
    code = CCVCommon::ISelectOptionIndex(p, u"Duplex", vertical, OEMCUIP_DOCPROP);
    p->poemuiobj->pOemUIProcs = saved;
    markedAfter = item->pOptType->pOptParam[vertical].Flags & OPTPF_OVERLAY_WARNING_ICON;
    duplex = Current(p, u"Duplex");
  });
  g_watch = nullptr;
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(markedBefore);
  // Comparing with a one-element vector also proves that the selection caused exactly one commit.
  EXPECT_EQ(watch.markedAtCommit, std::vector<bool>{false});
  EXPECT_TRUE(markedAfter);
  EXPECT_EQ(duplex, u"VERTICAL");
}

TEST_F(OptionAccessTest, SelectingByKeywordAndEnumeratingLeaveTheStartingOption) {
  std::u16string start, afterMissing, afterFound;
  int missing = -1, found = -1, unknown = -1, keywordsCode = -1;
  std::vector<std::u16string> keywords;
  InSheet([&](OEMCUIPPARAM* p) {
    // Read before the enumeration and compared with a value read after both the enumeration and
    // the failed selection, so one comparison covers the two of them.
    start = Current(p, u"Duplex");
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    keywordsCode = CCVCommon::IGetOptionKeywords(p, u"Duplex", &ppsz, &c, OEMCUIP_DOCPROP);
    keywords = Strings(ppsz, c);
    missing = CCVCommon::ISelectOptionByKeyword(p, u"Duplex", u"NoSuchOption", OEMCUIP_DOCPROP);
    afterMissing = Current(p, u"Duplex");
    // The lower-case request matches, and reading back gives the printer's own spelling,
    // HORIZONTAL.
    found = CCVCommon::ISelectOptionByKeyword(p, u"Duplex", u"horizontal", OEMCUIP_DOCPROP);
    afterFound = Current(p, u"Duplex");
    unknown = CCVCommon::IGetOptionKeywords(p, u"NoSuchFeature", &ppsz, &c, OEMCUIP_DOCPROP);
  });
  EXPECT_EQ(keywordsCode, 0);
  EXPECT_EQ(keywords, (std::vector<std::u16string>{u"NONE", u"VERTICAL", u"HORIZONTAL"}));
  EXPECT_EQ(start, u"NONE");
  // 10 reports an option the feature does not have, while 2 below reports an unknown feature.
  EXPECT_EQ(missing, 10);
  EXPECT_EQ(afterMissing, start);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(afterFound, u"HORIZONTAL");
  EXPECT_EQ(unknown, 2);
}

TEST_F(OptionAccessTest, PaperSourcesWhoseFirstOptionHasNoTextKeepTheirList) {
  std::vector<std::u16string> first, second, names;
  int firstCode = -1, secondCode = -1, mapped = -1, plain = -1, index = -1, indexCode = -1;
  std::u16string name;
  InSheet([&](OEMCUIPPARAM* p) {
    // One object serves both cached calls, so the second can draw on what the first one kept.
    CCVCommon common;
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    firstCode = common.IGetOptionKeywordsCached(p, u"InputBin", &ppsz, &c, OEMCUIP_DOCPROP);
    // Strings frees this array, so the next call has to hand out one of its own; sharing the
    // cached pointers would break the second read.
    first = Strings(ppsz, c);
    secondCode = common.IGetOptionKeywordsCached(p, u"InputBin", &ppsz, &c, OEMCUIP_DOCPROP);
    second = Strings(ppsz, c);
    // This list comes out one shorter than the keywords, because the first source has no text of
    // its own. The two lists therefore cannot be paired by index.
    CCVCommon::IGetOptionDisplayNames(p, u"InputBin", &ppsz, &c);
    names = Strings(ppsz, c);
    LPWSTR psz = nullptr;
    // For the same keyword this variant finds a display name, "Printer Auto Select", where
    // IGetOptionDisplayName below answers 5.
    mapped = common.IGetOptionDisplayNameEx(p, u"InputBin", u"PrinterAutoSelect", &psz);
    if (psz != nullptr) {
      name = psz;
      LocalFree(psz);
    }
    plain = common.IGetOptionDisplayName(p, u"InputBin", u"PrinterAutoSelect", &psz);
    ASSERT_EQ(CCVCommon::ISelectOptionByKeyword(p, u"InputBin", u"ManualFeed", OEMCUIP_DOCPROP), 0);
    indexCode = CCVCommon::IGetFeatureOptionIndex(p, u"InputBin", &index);
  });
  EXPECT_EQ(firstCode, 0);
  EXPECT_EQ(secondCode, 0);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0], u"FORMSOURCE");
  EXPECT_EQ(second, first);
  EXPECT_EQ(names.size() + 1, first.size()) << "the first source is named by a resource id";
  EXPECT_EQ(mapped, 0);
  EXPECT_EQ(name, u"Printer Auto Select");
  EXPECT_EQ(plain, 5);
  EXPECT_EQ(indexCode, 0);
  // ManualFeed is the third source, counted from FORMSOURCE at 0.
  EXPECT_EQ(index, 2);
}

// The hooked commit turns the paper into Letter each time. The layer has to put the user's form
// back afterwards, but must leave the change alone when the paper was an ordinary one.
TEST_F(OptionAccessTest, ACommitKeepsAUsersCustomFormAsThePaper) {
  // A per-user custom form of the printer: 5000.
  std::u16string guid = u"option-guid";
  // The size counts the terminator: 11 characters take 2 * 11 + 2 = 24 bytes.
  SetPrinterDataExW(printer_, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE, REG_SZ,
                    reinterpret_cast<BYTE*>(guid.data()), DWORD(2 * guid.size() + 2));
  CCVFormStore* store = CCVFormStore::PGetInstance();
  // Paired with the VRelease after the sheet, so the store keeps its reference while the layer
  // looks up the form.
  CCVFormStore::LAddRef();
  std::u16string formName = u"My Card";
  // Form sizes are in thousandths of a millimetre, so this card is 90 mm by 50 mm.
  FORM_INFO_1W form{0, formName.data(), {90000, 50000}, {0, 0, 90000, 50000}};
  store->VSaveStoredForm(&form, printer_, CV_FORMFLAG_USER_CUSTOM);
  ASSERT_EQ(store->SFindFormIndex(formName.c_str(), 1, printer_), 0);
  SHORT paper = 0, plainPaper = 0;
  std::u16string name;
  CommitWatch watch;
  g_watch = &watch;
  InSheet([&](OEMCUIPPARAM* p) {
    OEMUIPROCS procs = *p->poemuiobj->pOemUIProcs;
    OEMUIPROCS* saved = p->poemuiobj->pOemUIProcs;
    watch.original = procs.DrvUpdateUISetting;
    // Points the hook at the devmode the sheet itself works on, so the change to Letter hits the
    // values the layer must restore.
    watch.rewrite = p->pPublicDM;
    procs.DrvUpdateUISetting = WatchedUpdate;
    p->poemuiobj->pOemUIProcs = &procs;
    p->pPublicDM->dmPaperSize = 5000;
    // The lower-case name is deliberate. It comes back as "My Card", so the layer finds the form
    // regardless of case and writes the stored spelling.
    lstrcpynW(p->pPublicDM->dmFormName, u"my card", 32);
    CCVCommon::ISelectOptionByKeyword(p, u"MediaType", u"CV_TRANSPARENCY", OEMCUIP_DOCPROP);
    CCVCommon::IHideFeatureItem(p, u"Duplex", OEMCUIP_DOCPROP);
    paper = p->pPublicDM->dmPaperSize;
    name = p->pPublicDM->dmFormName;
    // A paper of the printer's own is the core's business.
    p->pPublicDM->dmPaperSize = 9;
    // Paper 9 is not a custom form, so the hook's Letter stands and plainPaper ends as 1.
    CCVCommon::IDisableFeatureItem(p, u"Duplex", OEMCUIP_DOCPROP);
    plainPaper = p->pPublicDM->dmPaperSize;
    p->poemuiobj->pOemUIProcs = saved;
  });
  g_watch = nullptr;
  CCVFormStore::VRelease();
  EXPECT_EQ(paper, 5000);
  EXPECT_EQ(name, u"My Card");
  EXPECT_EQ(plainPaper, 1);
}

TEST_F(OptionAccessTest, CollectorsReportTheSheetsState) {
  std::vector<std::u16string> features, options, publicNames, publicValues;
  int allCode = -1, publicCode = -1;
  BOOL conflictBefore = TRUE, conflictAfter = FALSE;
  std::u16string duplexSel;
  InSheet([&](OEMCUIPPARAM* p) {
    LPWSTR *ppszA = nullptr, *ppszB = nullptr;
    DWORD c = 0;
    // Taken before any selection is made, which is why Duplex is expected as NONE further down
    // even though the body later changes it.
    allCode = CCVCommon::IGetAllFeatureSettings(p, &ppszA, &ppszB, &c);
    // Both arrays share the count c, and each has to be freed separately.
    for (DWORD i = 0; i < c; i++) options.push_back(ppszB[i] != nullptr ? ppszB[i] : u"<null>");
    CCVCommon::VFreeStringArray(ppszB, c);
    features = Strings(ppszA, c);
    CCVCommon::ISelectOptionByKeyword(p, u"Duplex", u"HORIZONTAL", OEMCUIP_DOCPROP);
    OPTITEM* duplex = nullptr;
    CCVCommon::IFindOptItemByDMPubID(p, DMPUB_DUPLEX, 0, &duplex);
    // Turns the selected index into one digit of text to compare with the collector's value.
    // HORIZONTAL is the third option, so this gives "2"; the conversion holds for indexes 0 to 9.
    if (duplex != nullptr) duplexSel = std::u16string(1, char16_t(u'0' + duplex->Sel));
    publicCode = CCVCommon::IGetPublicItemSettings(p, &ppszA, &ppszB, &c);
    publicNames = Strings(ppszA, c);
    publicValues = Strings(ppszB, c);
    conflictBefore = CCVCommon::BAnyOptionInConflict(p);
    // The first conflict test saw HORIZONTAL without a transparency. Choosing the transparency and
    // then VERTICAL creates the pair that excludes each other.
    CCVCommon::ISelectOptionByKeyword(p, u"MediaType", u"CV_TRANSPARENCY", OEMCUIP_DOCPROP);
    CCVCommon::ISelectOptionByKeyword(p, u"Duplex", u"VERTICAL", OEMCUIP_DOCPROP);
    conflictAfter = CCVCommon::BAnyOptionInConflict(p);
  });
  EXPECT_EQ(allCode, 0);
  ASSERT_FALSE(features.empty());
  ASSERT_EQ(features.size(), options.size());
  for (size_t i = 0; i < features.size(); i++) {
    if (features[i] == u"Duplex") {
      EXPECT_EQ(options[i], u"NONE");
    }
    if (features[i] == u"InputBin") {
      EXPECT_EQ(options[i], u"FORMSOURCE");
    }
  }
  EXPECT_EQ(publicCode, 0);
  ASSERT_FALSE(publicNames.empty());
  // Duplex is expected to be the last public item, so an item added after it in the sheet would
  // need a change here.
  EXPECT_EQ(publicNames.back(), u"Duplex");
  EXPECT_EQ(publicValues.back(), duplexSel);
  EXPECT_EQ(duplexSel, u"2");
  EXPECT_FALSE(conflictBefore);
  EXPECT_TRUE(conflictAfter);
}

}  // namespace

namespace {

TEST_F(OptionAccessTest, ResourceDataAndProductHelpFollowTheSheetsOptions) {
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string tempDir = cvx::base::NativePath(temp);
  fs::create_directories(tempDir);
  auto exists = [&](const char* name) { return fs::exists(tempDir + "/" + name); };
  CCVCommon::VSetUILanguage(0x0409);
  bool beforeInstall = true;
  std::u16string key;
  BOOL available[3] = {FALSE, TRUE, TRUE};
  const std::u16string command = u"C:\\Help\\producthelp.exe";
  cvx::testing::ResetShell();
  InSheet([&](OEMCUIPPARAM* p) {
    CCVCommon common;
    // Without this value the call below must write nothing. Once the value exists, even as 0, the
    // same call writes the file.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"InstallationComplete"));
    common.VCheckResourceDataFile(1, p);
    beforeInstall = exists("cvxdocEN.dat");
    DWORD zero = 0;
    SetPrinterDataW(printer_, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<BYTE*>(&zero),
                    4);
    common.VCheckResourceDataFile(1, p);
    common.VCheckResourceDataFileEx(1, p);

    WCHAR sz[256] = {};
    // sz is also the key that ProductHelp is written to below, so the path has to be fetched
    // first.
    if (common.BGetHelpRegistryPath(p, sz)) key = sz;
    // Asked before ProductHelp is written, so the answer must be FALSE.
    available[0] = common.BIsPrintingHelpAvailable(p, 9);
    CCVUIBase::BWriteRegistryValue(HKEY_LOCAL_MACHINE, sz, u"ProductHelp", REG_SZ,
                                   reinterpret_cast<const BYTE*>(command.c_str()), DWORD(2 * command.size() + 2));
    // Switched on after the machine-wide value is written, so the remaining calls show that a
    // standard user can still read it and start the help. It is switched off before the body ends
    // to keep later tests unaffected.
    cvx::testing::SetRegistryStandardUser(true);
    available[1] = common.BIsPrintingHelpAvailable(p, 9);
    available[2] = common.BIsPrintingHelpAvailable(p, 4);
    // Topic 7 ends up as /paperquality and topic 9 as /docui, each appended to the command without
    // a space.
    common.VLaunchPrintingHelp(p, 7);
    common.VShowPrintingHelp(p, 9);
    cvx::testing::SetRegistryStandardUser(false);
  });
  EXPECT_FALSE(beforeInstall);
  EXPECT_TRUE(exists("cvxdocEN.dat"));
  EXPECT_TRUE(exists("cvxshcEN.dat"));
  EXPECT_EQ(key, u"SOFTWARE\\Corvane\\CV Printers\\CVX Office\\CVX Office");
  EXPECT_FALSE(available[0]);
  EXPECT_TRUE(available[1]);
  EXPECT_FALSE(available[2]);
  std::vector<std::u16string> launched;
  for (const auto& c : cvx::testing::TakeShellCalls()) {
    // The second argument of CreateProcessW is the command line, so args[1] holds the program
    // together with its topic.
    if (c.function == "CreateProcessW") launched.push_back(c.args[1]);
  }
  EXPECT_EQ(launched, (std::vector<std::u16string>{command + u"/paperquality", command + u"/docui"}));
}

}  // namespace
