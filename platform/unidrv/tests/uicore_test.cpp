// The universal driver's UI core (unidrvui.so) as the sample printer's UI
// module, with a recording UI plug-in installed as its cvxui.dll: the order
// of the plug-in calls, the DEVMODE it makes, its items and their
// constraint marks, the item helper and the core helper, and the printer's
// settings as the render core reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/printoemui.h"
#include "platform/unidrv/selection.h"
#include "platform/unidrv/testplugin/testui.h"
#include "platform/xml/xmldom.h"
#include "platform/ddi/rendercore.h"
#include "platform/ddi/testplugin/testrender.h"
#include "platform/gdi/printdevice.h"
#include "platform/gdi/winppi.h"
#include "platform/spooler/driverui.h"
#include "platform/spooler/printerprops.h"
#include "platform/testing.h"
#include "platform/user/prsht.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;
using cvx::unidrv::PrinterDescription;

// Calls the UI core's exported functions, directly and through the spooler, and compares what
// reaches the plug-in, the common UI and the caller's DEVMODE. UiCoreTest loads the installed core
// and plug-in and keeps the plug-in's call record in state_. A typical test sizes a buffer with
// Devmode, resets that record, sets a callback to act as the plug-in's set-up, then calls
// InitSheet and CloseSheet in that order. FakeComPropSheet takes the place of the common UI there
// and writes to the current fixture's record through g_fake. UiCoreSheetTest runs the real sheets
// instead, worked by scripts.
constexpr const char16_t* kPrinter = cvxtest::kSamplePrinter;

// What the test's sheet function records of the calls a sheet function
// makes to the common UI, and what it answers.
struct FakeSheet {
  // One word per request in the order received, so that a test can compare the whole sequence.
  std::vector<std::string> calls;
  // Copies of the structures only: the item arrays they point to belong to the sheet and are gone
  // once it is destroyed.
  std::vector<COMPROPSHEETUI> trees;
  std::vector<std::pair<PFNPROPSHEETUI, LPARAM>> children;
  std::vector<PROPSHEETUI_INFO> childInfo;
  // Raised before each use, so the first handle given out is 101, and none is 0, which would mean
  // failure.
  LONG_PTR next = 100;
};
// A callback of this type is not handed the fixture, so it finds the record here. SetUp sets it
// and TearDown clears it.
FakeSheet* g_fake = nullptr;

// Answers the requests a sheet function makes while it handles INIT: a positive number stands for
// success and serves as the handle, 0 for failure.
LONG_PTR CALLBACK FakeComPropSheet(HANDLE, UINT function, LPARAM p1, LPARAM p2) {
  FakeSheet& f = *g_fake;
  switch (function) {
    case CPSFUNC_ADD_PCOMPROPSHEETUIW:
      f.calls.push_back("tree");
      f.trees.push_back(*reinterpret_cast<COMPROPSHEETUI*>(p1));
      return ++f.next;
    // A sheet function added by another one is called with INIT at once, inside this request, so
    // its own pages are recorded right after "child" and before the request returns.
    case CPSFUNC_ADD_PFNPROPSHEETUIW: {
      f.calls.push_back("child");
      auto fn = reinterpret_cast<PFNPROPSHEETUI>(p1);
      f.children.push_back({fn, p2});
      PROPSHEETUI_INFO info{};
      info.cbSize = sizeof info;
      info.Version = PROPSHEETUI_INFO_VERSION;
      info.Reason = PROPSHEETUI_REASON_INIT;
      // A made-up handle that differs from the parent's. With the tree added first, next is 101
      // and the child gets 1101.
      info.hComPropSheet = reinterpret_cast<HANDLE>(f.next + 1000);
      info.pfnComPropSheet = FakeComPropSheet;
      info.lParamInit = p2;
      f.childInfo.push_back(info);
      LONG rc = fn(&f.childInfo.back(), p2);
      // The child accepts with a positive result; otherwise the core is told that adding it
      // failed.
      return rc > 0 ? ++f.next : 0;
    }
    case CPSFUNC_ADD_PROPSHEETPAGEW:
      // The page itself is not kept or shown, only the fact that it was added.
      f.calls.push_back("page");
      return ++f.next;
    case CPSFUNC_SET_RESULT:
      f.calls.push_back("result");
      return 1;
    default:
      // Puts the number of an unexpected request into the list, so that a comparison of the calls
      // shows it.
      f.calls.push_back("function " + std::to_string(function));
      return 0;
  }
}

// The core hangs its USERDATA on the items it makes for features. Items without one, or without a
// keyword in it, give an empty text, which callers use to tell them apart from feature items.
std::string Keyword(const OPTITEM& item) {
  auto* ud = reinterpret_cast<const USERDATA*>(item.UserData);
  return ud && ud->pKeyWordName ? ud->pKeyWordName : "";
}

// Sets up the sample printer with the real UI core and the recording plug-in, and offers the calls
// the tests share. Handles are held as plain values, so TearDown has to close whatever SetUp got
// as far as opening.
class UiCoreTest : public cvxtest::SamplePrinterTest {
 protected:
  // Copies the built modules under the names the driver package uses, so the test plug-ins are
  // installed in the place of cvxui and cvxrender. A failed copy throws.
  std::vector<std::string> PackageModules() override {
    fs::create_directories(root_ + "/modules");
    std::string core = root_ + "/modules/unidrvui.so";
    std::string plugin = root_ + "/modules/cvxui.so";
    fs::copy_file(CVX_UNIDRVUI_MODULE, core);
    fs::copy_file(CVX_TESTUI_MODULE, plugin);
    std::string render = root_ + "/modules/cvxrender.so";
    fs::copy_file(CVX_TESTRENDER_MODULE, render);
    return {core, plugin, render};
  }
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // A fatal failure in the base class only returns from its own SetUp, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    DWORD need = 0;
    // The first call has no buffer and serves to learn the size; the second one fills the buffer.
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), need, &need));
    // The strings of this structure lie in buf as well, so buf must live as long as any of them is
    // read.
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    std::u16string config = info->pConfigFile;
    // Keeps the trailing backslash, so that a file name can be appended directly.
    std::u16string dir = config.substr(0, config.find_last_of(u'\\') + 1);
    core_ = LoadLibraryW(config.c_str());
    ASSERT_NE(core_, nullptr) << cvx::base::LastModuleError();
    // Has to be the file the core itself loads from the driver folder; the state of another copy
    // would record none of the core's calls.
    plugin_ = LoadLibraryW((dir + u"cvxui.dll").c_str());
    ASSERT_NE(plugin_, nullptr) << cvx::base::LastModuleError();
    // The record belongs to the plug-in, so the pointer is good only while the module stays
    // loaded.
    state_ = reinterpret_cast<PFN_TestUi_State>(
        reinterpret_cast<void (*)()>(GetProcAddress(plugin_, "TestUi_State")))();
    // Drops what the installation and earlier tests left, so that a test can count calls from the
    // first entry on.
    state_->Reset();
    // The test parses the installed description itself and takes its expected options from there.
    auto loaded = PrinterDescription::Load(cvx::base::NativePath(info->pDataFile));
    ASSERT_TRUE(loaded) << loaded.error.ToString();
    model_ = std::move(loaded.description);
    // Each test starts with an empty record, and the handles count from 100 again.
    fake_ = FakeSheet{};
    g_fake = &fake_;
  }
  void TearDown() override {
    // Cut first, so the pointer does not outlive the record.
    g_fake = nullptr;
    // Each handle is checked, because SetUp may have stopped at any of its assertions.
    if (printer_) ClosePrinter(printer_);
    // From here on state_ must not be used. The plug-in goes before the core, the reverse of the
    // order they were loaded in.
    if (plugin_) FreeLibrary(plugin_);
    if (core_) FreeLibrary(core_);
    SamplePrinterTest::TearDown();
  }

  // F is a plain function type such as LONG WINAPI(PPROPSHEETUI_INFO, LPARAM), and the result is a
  // pointer to it, null when the core exports no such name. The type has to match the export
  // exactly, as nothing checks it.
  template <class F>
  F* Export(const char* name) {
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(core_, name)));
  }

  // DocumentPropertiesW into a buffer of the size it asks for.
  std::vector<uint8_t> Devmode(const std::vector<uint8_t>& in = {}) {
    // The spooler functions take a pointer to writable text, hence the copy.
    std::u16string name = kPrinter;
    // Mode 0 without buffers asks for the size in bytes.
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    // More than the public structure alone, since the core's and the plug-in's parts follow it.
    EXPECT_GT(size, (LONG)sizeof(DEVMODEW));
    // An error comes back as a negative number, which would turn into a huge size if it were
    // converted as it is.
    std::vector<uint8_t> out((size_t)std::max<LONG>(size, 0));
    // The input flag is set only together with an input DEVMODE. Without it the call starts from
    // the printer's own settings.
    DWORD mode = DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), (PDEVMODEW)out.data(),
                                  in.empty() ? nullptr : (PDEVMODEW)in.data(), mode),
              IDOK);
    return out;
  }

  // The document sheet's INIT through the test's sheet function; the
  // PROPSHEETUI_INFO stays for the later reasons.
  LONG InitSheet(DOCUMENTPROPERTYHEADER* header, bool device = false, WORD deviceFlags = 0) {
    // Cleared for each sheet, so nothing from an earlier one is carried over.
    info_ = PROPSHEETUI_INFO{};
    info_.cbSize = sizeof info_;
    info_.Version = PROPSHEETUI_INFO_VERSION;
    info_.Reason = PROPSHEETUI_REASON_INIT;
    // Any value that is not null will do, as FakeComPropSheet ignores its handle.
    info_.hComPropSheet = reinterpret_cast<HANDLE>(1);
    info_.pfnComPropSheet = FakeComPropSheet;
    if (device) {
      // Kept in a member because the sheet may read the header again for the later reasons. For a
      // document sheet the caller's header has to last until CloseSheet in the same way.
      device_ = DEVICEPROPERTYHEADER{sizeof(DEVICEPROPERTYHEADER), deviceFlags, printer_, nullptr};
      info_.lParamInit = reinterpret_cast<LPARAM>(&device_);
      return Export<LONG WINAPI(PPROPSHEETUI_INFO, LPARAM)>("DrvDevicePropertySheets")(&info_, info_.lParamInit);
    }
    info_.lParamInit = reinterpret_cast<LPARAM>(header);
    return Export<LONG WINAPI(PPROPSHEETUI_INFO, LPARAM)>("DrvDocumentPropertySheets")(&info_, info_.lParamInit);
  }
  // Works only after InitSheet: it passes the same structure again, with whatever the sheet
  // function stored in it at INIT, and changes just the reason.
  LONG SheetReason(WORD reason, LPARAM lParam, bool device = false) {
    info_.Reason = reason;
    auto fn = Export<LONG WINAPI(PPROPSHEETUI_INFO, LPARAM)>(device ? "DrvDevicePropertySheets"
                                                                     : "DrvDocumentPropertySheets");
    return fn(&info_, lParam);
  }
  // Closes the sheet as OK (the plug-in's pages applied) and destroys it.
  void CloseSheet(bool ok, bool device = false) {
    // The result code is what a real sheet would report for its OK or Cancel button.
    SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, ok ? CPSUI_OK : CPSUI_CANCEL};
    EXPECT_EQ(SheetReason(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result), device), 1);
    // The sheet function passes the code on in Result, where the caller of the sheet finds it.
    EXPECT_EQ(info_.Result, (ULONG_PTR)(ok ? CPSUI_OK : CPSUI_CANCEL));
    // After this the items and parameters the plug-in was handed must no longer be used.
    EXPECT_EQ(SheetReason(PROPSHEETUI_REASON_DESTROY, 0, device), 1);
  }

  // The core's item of a feature, in the items the plug-in was handed.
  static OPTITEM* CoreItem(POEMCUIPPARAM p, const std::string& feature) {
    // Compares with the description's own keyword comparison and gives null when the sheet has no
    // such item.
    for (DWORD i = 0; i < p->cDrvOptItems; ++i)
      if (cvx::unidrv::KeywordEquals(Keyword(p->pDrvOptItems[i]), feature)) return &p->pDrvOptItems[i];
    return nullptr;
  }
  static std::string Setting(POEMCUIPPARAM p, IPrintOemDriverUI* ui, const char* feature) {
    DWORD need = 0, count = 0;
    // Asks for the size first. An unknown feature leaves it at 0 and gives an empty text.
    ui->DrvGetDriverSetting(p->poemuiobj, feature, nullptr, 0, &need, &count);
    std::string value(need, '\0');
    if (need == 0 || FAILED(ui->DrvGetDriverSetting(p->poemuiobj, feature, value.data(), need, &need, &count)))
      return "";
    // The size includes the terminator, so "NONE" needs 5 bytes and the text is cut back to 4.
    value.resize(strlen(value.c_str()));
    return value;
  }
  // Selects an option of a core item as the plug-in's option layer does.
  static void Select(POEMCUIPPARAM p, IPrintOemDriverUI* ui, OPTITEM* item, LONG option) {
    // The old choice has to be read before Sel is overwritten, because the core is told both.
    DWORD previous = (DWORD)item->Sel;
    item->Sel = option;
    item->Flags |= OPTIF_CHANGED;
    // Written for items of the document sheet; tests of the device sheet make this call themselves
    // with OEMCUIP_PRNPROP.
    EXPECT_EQ(ui->DrvUpdateUISetting(p->poemuiobj, item, previous, OEMCUIP_DOCPROP), S_OK);
  }
  // The position in the description's list, which is also the value of Sel for an item made from a
  // feature.
  size_t OptionIndex(const char* feature, const char* option) {
    return model_->Find(feature, option)->option;
  }

  HANDLE printer_ = nullptr;
  HMODULE core_ = nullptr;
  HMODULE plugin_ = nullptr;
  // Not owned: it points into the loaded plug-in.
  TestUiState* state_ = nullptr;
  // Parsed by the test on its own, not taken from the core.
  std::unique_ptr<PrinterDescription> model_;
  FakeSheet fake_;
  // Holds the sheet's state from INIT to DESTROY, so one fixture has one sheet open at a time.
  PROPSHEETUI_INFO info_{};
  DEVICEPROPERTYHEADER device_{};
};

TEST_F(UiCoreTest, InstallationNamesTheCoreAsUiModuleAndThePluginAsDependentFile) {
  DWORD need = 0;
  GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), need, &need));
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  std::u16string config = info->pConfigFile;
  EXPECT_EQ(config.substr(config.find_last_of(u'\\') + 1), u"unidrvui.dll");
  bool plugin = false;
  // The list is a run of terminated strings closed by an empty one; adding the length plus 1 steps
  // over a string and its terminator.
  for (const WCHAR* f = info->pDependentFiles; *f; f += std::u16string(f).size() + 1)
    plugin |= std::u16string(f).ends_with(u"\\cvxui.dll");
  EXPECT_TRUE(plugin);
}

TEST_F(UiCoreTest, DevmodeCallsReachThePluginInOrderAndCarryItsPart) {
  // Two calls to the core: the size, then the DEVMODE.
  std::vector<uint8_t> dm = Devmode();
  // GetInfo 5 is where a plug-in names the helper interfaces it wants, so it has to come before
  // the core helper is published.
  const std::vector<std::string> loaded = {"DllGetClassObject",
                                           "CreateInstance IPrintOemUI",
                                           "PublishDriverInterface IPrintOemDriverUI",
                                           "GetInfo 5",
                                           "PublishDriverInterface IPrintCoreHelper",
                                           "GetInfo 1",
                                           "GetInfo 3"};
  // Each call of the UI core loads the plug-in the same way; a size query
  // then asks only the size of its part, a DEVMODE its size and its default.
  const std::vector<std::string> sizeOnly = {"DevMode 1", "Release"};
  // The numbers are the standard ones: 1 asks for the size and 2 for the default.
  const std::vector<std::string> whole = {"DevMode 1", "DevMode 2", "Release"};
  const std::vector<std::string>& m = state_->methods;
  int sizes = 0, devmodes = 0;
  bool lastWhole = false;
  // Splits the record into calls and steps on by the length of each match. A size query takes 7 +
  // 2 = 9 entries, a call for a DEVMODE 7 + 3 = 10.
  for (size_t at = 0; at < m.size();) {
    ASSERT_LE(at + loaded.size(), m.size());
    ASSERT_TRUE(std::equal(loaded.begin(), loaded.end(), m.begin() + long(at))) << "call at " << at;
    at += loaded.size();
    auto follows = [&](const std::vector<std::string>& rest) {
      // The length is tested first, so the comparison does not run past the end of the record.
      return at + rest.size() <= m.size() && std::equal(rest.begin(), rest.end(), m.begin() + long(at));
    };
    // The two endings differ in their second entry, so the order in which they are tried makes no
    // difference.
    lastWhole = follows(whole);
    if (lastWhole) {
      ++devmodes;
      at += whole.size();
    } else {
      ASSERT_TRUE(follows(sizeOnly)) << "call at " << at;
      ++sizes;
      at += sizeOnly.size();
    }
  }
  EXPECT_GE(sizes, 1);
  EXPECT_GE(devmodes, 1);
  // The last thing asked for was a filled DEVMODE, not a size.
  EXPECT_TRUE(lastWhole);
  // public part, the core's part, then the plug-in's 28 bytes
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  ASSERT_EQ(pub->dmSize, sizeof(DEVMODEW));
  // The buffer is exactly the public part plus the extra bytes, with nothing left over.
  ASSERT_EQ(pub->dmSize + pub->dmDriverExtra, dm.size());
  // Read by copying, because the parts follow each other by size and need not be aligned for a
  // structure pointer.
  uint32_t sig = 0, size = 0;
  // The core's part begins with its own size, and its signature follows 4 bytes further on.
  memcpy(&size, dm.data() + pub->dmSize, 4);
  memcpy(&sig, dm.data() + pub->dmSize + 4, 4);
  EXPECT_EQ(sig, 0x4C534455u);  // "UDSL"
  // Public part, core's part and plug-in's part fill the buffer exactly, so the plug-in's part
  // starts right where the core's ends.
  ASSERT_EQ(pub->dmSize + size + sizeof(TestUiDevmode), dm.size());
  TestUiDevmode part;
  memcpy(&part, dm.data() + pub->dmSize + size, sizeof part);
  EXPECT_EQ(part.h.dwSignature, kTestUiSignature);
  EXPECT_EQ(part.h.dwSize, sizeof(TestUiDevmode));
  // 7 is the default the test plug-in writes, which shows that its DevMode 2 answer reached the
  // buffer.
  EXPECT_EQ(part.value, 7u);
}

TEST_F(UiCoreTest, PluginNotAskingForTheCoreHelperDoesNotGetIt) {
  // Has to be set after the Reset in SetUp and before the call that loads the plug-in.
  state_->wantCoreHelper = false;
  Devmode();
  // Counts over all calls made by Devmode, since each of them publishes the interfaces anew.
  EXPECT_EQ(std::count(state_->methods.begin(), state_->methods.end(), "PublishDriverInterface IPrintCoreHelper"), 0);
}

TEST_F(UiCoreTest, CallersPartIsMergedAndAnotherVersionConverted) {
  std::vector<uint8_t> dm = Devmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  // The plug-in's part is the last one, so its start is found from the end.
  size_t at = dm.size() - sizeof(TestUiDevmode);
  TestUiDevmode part;
  memcpy(&part, dm.data() + at, sizeof part);
  part.value = 42;
  memcpy(dm.data() + at, &part, sizeof part);
  state_->Reset();
  std::vector<uint8_t> out = Devmode(dm);
  // 4 is the request to merge a caller's part into the plug-in's own, made when the versions
  // agree.
  EXPECT_NE(std::find(state_->methods.begin(), state_->methods.end(), "DevMode 4"), state_->methods.end());
  memcpy(&part, out.data() + out.size() - sizeof part, sizeof part);
  EXPECT_EQ(part.value, 42u);

  part.h.dwVersion = 1;  // an older version of the plug-in's part
  part.value = 43;
  // The same bytes are overwritten again, so the rest of the DEVMODE stays as the first call gave
  // it.
  memcpy(dm.data() + at, &part, sizeof part);
  state_->Reset();
  out = Devmode(dm);
  // 3 is the request to convert, made in place of a plain merge because the stated version
  // differs.
  EXPECT_NE(std::find(state_->methods.begin(), state_->methods.end(), "DevMode 3"), state_->methods.end());
  memcpy(&part, out.data() + out.size() - sizeof part, sizeof part);
  // The value survives the conversion, so the caller's setting is not replaced by the default 7.
  EXPECT_EQ(part.value, 43u);
  (void)pub;
}

TEST_F(UiCoreTest, DocumentSheetBuildsItemsAsksThePluginAndAddsItsPages) {
  // Only the size is taken over; the bytes are zero until the sheet fills them. Devmode itself
  // calls the plug-in, so the record has to be reset after it.
  std::vector<uint8_t> dm(Devmode().size());
  state_->Reset();
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.hPrinter = printer_;
  h.pszPrinterName = const_cast<LPWSTR>(kPrinter);
  h.pdmOut = (PDEVMODEW)dm.data();
  h.cbOut = (DWORD)dm.size();
  h.fMode = DM_OUT_BUFFER | DM_IN_PROMPT;
  ASSERT_EQ(InitSheet(&h), 1);
  // The calls before these four load the plug-in and are checked in another test.
  std::vector<std::string> tail(state_->methods.end() - 4, state_->methods.end());
  // The items are asked for twice: first how many there are, then their contents in memory the
  // core has set aside.
  EXPECT_EQ(tail, (std::vector<std::string>{"DevMode 2", "CommonUIProp 1 count", "CommonUIProp 1 fill",
                                           "DocumentPropertySheets 0"}));
  // The core adds its tree page first and then the plug-in's sheet function, which adds two pages
  // of its own.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"tree", "child", "page", "page"}));
  // CommonUIProp's parameters: the printer, the sheet's heap, the DEVMODE's
  // parts, and the core's item functions in the OEMUIOBJ.
  const OEMCUIPPARAM& fill = state_->fill;
  // The parameters as the plug-in recorded them in its second call, when the items were filled.
  EXPECT_EQ(fill.cbSize, sizeof(OEMCUIPPARAM));
  EXPECT_EQ(fill.hPrinter, printer_);
  EXPECT_EQ(std::u16string(fill.pPrinterName), kPrinter);
  EXPECT_NE(fill.hOEMHeap, nullptr);
  ASSERT_NE(fill.pOEMDM, nullptr);
  EXPECT_EQ(static_cast<const TestUiDevmode*>(fill.pOEMDM)->h.dwSignature, kTestUiSignature);
  ASSERT_NE(fill.pPublicDM, nullptr);
  // The sheet was opened without an input DEVMODE, so the paper is the model's default.
  EXPECT_EQ(fill.pPublicDM->dmPaperSize, DMPAPER_LETTER);
  ASSERT_TRUE(fill.poemuiobj && fill.poemuiobj->pOemUIProcs);
  EXPECT_EQ(fill.poemuiobj->cbSize, sizeof(OEMUIOBJ));
  char answer[32] = {};
  DWORD need = 0, count = 0;
  EXPECT_TRUE(fill.poemuiobj->pOemUIProcs->DrvGetDriverSetting(fill.poemuiobj, "Duplex", answer, sizeof answer, &need,
                                                               &count));
  // The caller's own buffer holds the text together with its terminator.
  EXPECT_STREQ(answer, "NONE");
  EXPECT_EQ(need, 5u);
  // A buffer of 2 bytes is too small: the call fails but still reports the 5 bytes it needs, which
  // is what lets Setting ask twice.
  EXPECT_FALSE(fill.poemuiobj->pOemUIProcs->DrvGetDriverSetting(fill.poemuiobj, "Duplex", answer, 2, &need, &count));
  EXPECT_EQ(need, 5u);
  // The plug-in's sheet function gets the OEMUIPSPARAM at INIT.
  EXPECT_EQ(state_->sheet.cbSize, sizeof(OEMUIPSPARAM));
  // Both plug-in calls get the same object, so what the plug-in learned through one is good in the
  // other.
  EXPECT_EQ(state_->sheet.poemuiobj, state_->fill.poemuiobj);
  EXPECT_EQ(state_->sheet.hPrinter, printer_);

  // The core's own items first, always and in their fixed order; then one
  // item per document feature in the description's order, the printer's own
  // features hidden after them (a page reads their options), then the
  // copies and the group of the plug-in's items; the plug-in's two right
  // after them in the same list.
  const COMPROPSHEETUI& tree = fake_.trees.at(0);
  const OEMCUIPPARAM& p = state_->fill;
  // The tree shows the core's items and the plug-in's two as one array.
  ASSERT_EQ(tree.cOptItem, p.cDrvOptItems + 2);
  EXPECT_EQ(tree.pOptItem, p.pDrvOptItems);
  // The plug-in's items start where the core's end, with no gap.
  EXPECT_EQ(p.pOEMOptItems, p.pDrvOptItems + p.cDrvOptItems);
  const BYTE standard[] = {DMPUB_PAGEORDER, DMPUB_NUP,       DMPUB_SCALE,  DMPUB_TTOPTION,
                           DMPUB_ICMMETHOD, DMPUB_ICMINTENT, DMPUB_QUALITY};
  const size_t nStandard = std::size(standard);
  // Makes sure that there is something after the fixed items, as the loop and the checks below
  // count back from the end.
  ASSERT_GT(p.cDrvOptItems, nStandard + 1);
  for (size_t i = 0; i < nStandard; ++i) {
    // never a zeroed item: size, name, options
    EXPECT_EQ(p.pDrvOptItems[i].DMPubID, standard[i]) << i;
    EXPECT_EQ(p.pDrvOptItems[i].cbSize, sizeof(OPTITEM)) << i;
    EXPECT_NE(p.pDrvOptItems[i].pName, nullptr) << i;
    ASSERT_NE(p.pDrvOptItems[i].pOptType, nullptr) << i;
    // An item with fewer than two options would leave nothing to choose.
    EXPECT_GE(p.pDrvOptItems[i].pOptType->Count, 2) << i;
  }
  const OPTTYPE* order = p.pDrvOptItems[0].pOptType;
  // Standard texts are given as a small resource number in the place of the pointer, so the number
  // is compared and the field must not be read as a string.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(p.pDrvOptItems[0].pName), (ULONG_PTR)IDS_CPSUI_PAGEORDER);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(order->pOptParam[0].pData), (ULONG_PTR)IDS_CPSUI_FRONTTOBACK);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(order->pOptParam[1].pData), (ULONG_PTR)IDS_CPSUI_BACKTOFRONT);
  // For an up-down control Sel is the value itself, here 100 percent, and not the index of an
  // option.
  EXPECT_EQ(p.pDrvOptItems[2].pOptType->Type, TVOT_UDARROW);
  EXPECT_EQ(p.pDrvOptItems[2].Sel, 100);
  std::vector<std::string> keywords, expected, hidden, expectedHidden;
  // Builds the expected lists by the core's own rule: concealed features and those without a real
  // option get no item, and the rest are split into document and printer features.
  for (const auto& f : model_->Features()) {
    if (f.conceal_from_ui || f.RealOptionCount() == 0) continue;
    (cvx::unidrv::IsPrinterFeature(f) ? expectedHidden : expected).push_back(f.keyword);
  }
  ASSERT_FALSE(expectedHidden.empty());
  // Starts behind the fixed items and stops before the last two, the copies and the group heading.
  // Each item goes into one list or the other by its hide flag.
  for (DWORD i = nStandard; i + 2 < p.cDrvOptItems; ++i)
    (p.pDrvOptItems[i].Flags & OPTIF_HIDE ? hidden : keywords).push_back(Keyword(p.pDrvOptItems[i]));
  EXPECT_EQ(keywords, expected);
  EXPECT_EQ(hidden, expectedHidden);
  // hidden ones only after the last shown feature
  EXPECT_TRUE(p.pDrvOptItems[nStandard + expected.size()].Flags & OPTIF_HIDE);
  EXPECT_EQ(p.pDrvOptItems[p.cDrvOptItems - 2].DMPubID, DMPUB_COPIES_COLLATE);
  const OPTITEM& group = p.pDrvOptItems[p.cDrvOptItems - 1];
  // A heading has no option type and stands at level 0, so that the plug-in's items can sit below
  // it.
  EXPECT_EQ(group.Level, 0);
  EXPECT_EQ(group.pOptType, nullptr);
  EXPECT_EQ(std::u16string(group.pName), u"Document Options");
  // The cast is there because CoreItem takes the plug-in's non-const parameter type; nothing is
  // written through it.
  EXPECT_EQ(CoreItem(const_cast<POEMCUIPPARAM>(&p), "PaperSize")->DMPubID, DMPUB_FORMNAME);
  EXPECT_EQ(CoreItem(const_cast<POEMCUIPPARAM>(&p), "InputBin")->DMPubID, DMPUB_DEFSOURCE);
  EXPECT_EQ(CoreItem(const_cast<POEMCUIPPARAM>(&p), "Duplex")->DMPubID, DMPUB_DUPLEX);
  // The automatic source is a standard text by id; the other bins by name.
  OPTITEM* bins = CoreItem(const_cast<POEMCUIPPARAM>(&p), "InputBin");
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(bins->pOptType->pOptParam[0].pData), (ULONG_PTR)IDS_CPSUI_FORMSOURCE);
  EXPECT_EQ(std::u16string(bins->pOptType->pOptParam[2].pData), u"Manual Feed");
  CloseSheet(false);
  // Everything the plug-in counted as created has been destroyed again by the time the sheet is
  // closed.
  EXPECT_EQ(state_->destroyed, state_->created);
}

TEST_F(UiCoreTest, ExcludedOptionsCarryTheOverlayAndCommitsAnswerAtOnce) {
  std::vector<uint8_t> dm(Devmode().size());
  state_->Reset();
  // Inside the plug-in's set-up, as its option layer works.
  std::map<std::string, std::string> seen;
  // Each flag starts with the opposite of what is expected, so the test fails if the callback is
  // not reached.
  bool markedBefore = true, markedAfter = false, mediaMarked = false;
  // Captures the test's variables by reference, so no sheet may be opened with this callback once
  // they are out of scope.
  state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM p) {
    OPTITEM* media = CoreItem(p, "MediaType");
    OPTITEM* duplex = CoreItem(p, "Duplex");
    // A fatal failure inside a lambda leaves only the lambda; the test goes on and fails at the
    // checks further down.
    ASSERT_TRUE(media && duplex);
    size_t vertical = OptionIndex("Duplex", "VERTICAL");
    markedBefore = duplex->pOptType->pOptParam[vertical].Flags & OPTPF_OVERLAY_WARNING_ICON;
    // a medium whose *Constraints exclude long-edge duplex
    size_t transparency = 0;
    // Takes the medium from the description's rules and not from a fixed keyword: the first pair
    // whose owner is a medium and whose other side is a duplex option.
    for (const auto& c : model_->Constraints())
      if (model_->Features()[c.owner.feature].keyword == "MediaType" &&
          model_->Features()[c.other.feature].keyword == "Duplex") {
        transparency = c.owner.option;
        break;
      }
    // Still 0 if no such pair was found.
    ASSERT_NE(transparency, 0u);
    Select(p, s.driverUi, media, (LONG)transparency);
    // The core has already changed the mark when the update call returns, so the same option
    // pointer is simply read again.
    markedAfter = duplex->pOptType->pOptParam[vertical].Flags & OPTPF_OVERLAY_WARNING_ICON;
    // The excluded option is taken all the same, and answered at once.
    Select(p, s.driverUi, duplex, (LONG)vertical);
    // The mark works in the other direction as well: now that long-edge duplex is chosen, the
    // medium chosen before it carries the warning.
    mediaMarked = media->pOptType->pOptParam[transparency].Flags & OPTPF_OVERLAY_WARNING_ICON;
    seen["Duplex"] = Setting(p, s.driverUi, "Duplex");
    seen["MediaType"] = Setting(p, s.driverUi, "MediaType");
    // An unknown feature gives an empty text and does not disturb the session.
    seen["NoSuchFeature"] = Setting(p, s.driverUi, "NoSuchFeature");
  };
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr, (PDEVMODEW)dm.data(),
                           (DWORD)dm.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h), 1);
  EXPECT_FALSE(markedBefore);
  EXPECT_TRUE(markedAfter);
  EXPECT_TRUE(mediaMarked);
  EXPECT_EQ(seen["Duplex"], "VERTICAL");
  EXPECT_NE(seen["MediaType"], "");
  EXPECT_EQ(seen["NoSuchFeature"], "");
  CloseSheet(true);
  // The DEVMODE that comes back carries both choices, as the render core reads it.
  auto sel = cvx::unidrv::SelectionFromDevmode(*model_, (const DEVMODEW*)dm.data(), dm.size());
  // The DEVMODE is read through the selection code, not through its public fields, so this covers
  // the core's own part.
  EXPECT_EQ(model_->Features()[*model_->FeatureIndex("Duplex")].options[sel[*model_->FeatureIndex("Duplex")]].keyword,
            "VERTICAL");
  // The public field has to agree, since applications look at that one.
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(dm.data())->dmDuplex, DMDUP_VERTICAL);
  auto mi = *model_->FeatureIndex("MediaType");
  EXPECT_EQ(model_->Features()[mi].options[sel[mi]].keyword, seen["MediaType"]);
}

TEST_F(UiCoreTest, AnItemThePluginLeavesEmptyReachesTheCommonUiHidden) {
  std::vector<uint8_t> dm(Devmode().size());
  state_->Reset();
  // Wipes the second of the plug-in's two items, as if the plug-in had counted it and then not
  // filled it.
  state_->onCommonUIProp = [](TestUiState&, POEMCUIPPARAM p) { p->pOEMOptItems[1] = OPTITEM{}; };
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr, (PDEVMODEW)dm.data(),
                           (DWORD)dm.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h), 1);
  const COMPROPSHEETUI& tree = fake_.trees.at(0);
  // Each item needs its right size whoever made it, since the common UI is handed them all in one
  // array.
  for (WORD i = 0; i < tree.cOptItem; ++i) EXPECT_EQ(tree.pOptItem[i].cbSize, sizeof(OPTITEM)) << i;
  const OPTITEM& emptied = tree.pOptItem[tree.cOptItem - 1];
  EXPECT_TRUE(emptied.Flags & OPTIF_HIDE);
  EXPECT_EQ(emptied.pOptType, nullptr);
  // Even a hidden item must have a name, so the core puts one in where the plug-in left null.
  ASSERT_NE(emptied.pName, nullptr);
  // the plug-in's other item is as it made it
  EXPECT_FALSE(tree.pOptItem[tree.cOptItem - 2].Flags & OPTIF_HIDE);
  CloseSheet(false);
}

TEST_F(UiCoreTest, TheStandardItemsCommitIntoTheDevmodeAndItsJobAttributes) {
  std::vector<uint8_t> dm(Devmode().size());
  state_->Reset();
  state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM p) {
    // These items stand for no feature keyword, so they are found by their public id.
    auto byId = [&](BYTE id) -> OPTITEM* {
      for (DWORD i = 0; i < p->cDrvOptItems; ++i)
        if (p->pDrvOptItems[i].DMPubID == id) return &p->pDrvOptItems[i];
      return nullptr;
    };
    ASSERT_TRUE(byId(DMPUB_PAGEORDER) && byId(DMPUB_NUP) && byId(DMPUB_SCALE) && byId(DMPUB_ICMMETHOD) &&
                byId(DMPUB_ICMINTENT) && byId(DMPUB_TTOPTION) && byId(DMPUB_QUALITY));
    Select(p, s.driverUi, byId(DMPUB_PAGEORDER), 1);   // back to front
    Select(p, s.driverUi, byId(DMPUB_NUP), 2);         // 4 pages per sheet
    Select(p, s.driverUi, byId(DMPUB_SCALE), 50);      // 50 %
    Select(p, s.driverUi, byId(DMPUB_TTOPTION), 1);    // device fonts
    Select(p, s.driverUi, byId(DMPUB_ICMMETHOD), 1);   // the host system
    Select(p, s.driverUi, byId(DMPUB_ICMINTENT), 3);   // match
    Select(p, s.driverUi, byId(DMPUB_QUALITY), 2);     // draft
    // a value out of range is refused and changes nothing
    OPTITEM* scale = byId(DMPUB_SCALE);
    // One above the accepted values. The call is made directly because Select expects success.
    scale->Sel = 401;
    EXPECT_NE(s.driverUi->DrvUpdateUISetting(p->poemuiobj, scale, 50, OEMCUIP_DOCPROP), S_OK);
    // The core refused the value but the item is shared, so the test puts the number back itself.
    scale->Sel = 50;
  };
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr, (PDEVMODEW)dm.data(),
                           (DWORD)dm.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h), 1);
  // OK is what writes the session into the caller's buffer.
  CloseSheet(true);
  const auto* out = reinterpret_cast<const DEVMODEW*>(dm.data());
  EXPECT_EQ(out->dmScale, 50);
  EXPECT_TRUE(out->dmFields & DM_SCALE);
  // The item was set to index 2, and the field holds the number of pages it stands for: 1, 2, 4.
  EXPECT_EQ(out->dmNup, 4u);
  EXPECT_TRUE(out->dmFields & DM_NUP);
  EXPECT_EQ(out->dmTTOption, DMTT_SUBDEV);
  EXPECT_EQ(out->dmICMMethod, (DWORD)DMICMMETHOD_SYSTEM);
  EXPECT_EQ(out->dmICMIntent, (DWORD)DMICM_ABS_COLORIMETRIC);
  // the core's own settings travel in its part of the driver extra
  std::string core;
  size_t at = 0, size = 0;
  // Gives the offset and size of the core's part, so the test need not know how large the public
  // part is.
  ASSERT_TRUE(cvx::unidrv::FindCoreDevmodePart(dm.data(), dm.size(), &at, &size));
  CORE_DMPART_HEADER head;
  memcpy(&head, dm.data() + at, sizeof head);
  // The text follows the header directly and its length comes from the header, not from a
  // terminator.
  core.assign(reinterpret_cast<const char*>(dm.data() + at + sizeof head), head.cbOptions);
  EXPECT_NE(core.find("PageOrder=Reverse"), std::string::npos) << core;
  EXPECT_NE(core.find("Quality=Draft"), std::string::npos) << core;
  // what the print processor is told
  ATTRIBUTE_INFO_3 a{};
  ASSERT_TRUE(GetJobAttributes(const_cast<LPWSTR>(kPrinter), (PDEVMODEW)dm.data(), &a));
  EXPECT_TRUE(a.dwJobPageOrderFlags & REVERSE_PRINT);
  EXPECT_EQ(a.dwJobNumberOfPagesPerSide, 4u);
  // and the sheet opened again on that DEVMODE shows the same choices
  std::vector<uint8_t> again(dm.size());
  // Also removes the first callback, which would otherwise make all the choices again.
  state_->Reset();
  // Room for the first four items in their fixed order: page order, pages per sheet, scale and
  // font option.
  LONG sels[4] = {};
  state_->onCommonUIProp = [&](TestUiState&, POEMCUIPPARAM p) {
    for (int i = 0; i < 4; ++i) sels[i] = p->pDrvOptItems[i].Sel;
  };
  // The DEVMODE just written is now the input, and a second buffer takes the output.
  DOCUMENTPROPERTYHEADER h2{sizeof h2, 0, printer_, const_cast<LPWSTR>(kPrinter), (PDEVMODEW)dm.data(),
                            (PDEVMODEW)again.data(), (DWORD)again.size(), DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h2), 1);
  CloseSheet(false);
  // Indexes for three of the four; the scale is the value 50 itself.
  EXPECT_EQ(sels[0], 1);
  EXPECT_EQ(sels[1], 2);
  EXPECT_EQ(sels[2], 50);
  EXPECT_EQ(sels[3], 1);
}

TEST_F(UiCoreTest, SelectingEachOptionAndReadingItBackGivesTheDescriptionsOptions) {
  std::vector<uint8_t> dm(Devmode().size());
  state_->Reset();
  // For each feature the keywords read back, in the order the options were selected.
  std::map<std::string, std::vector<std::string>> listed;
  state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM p) {
    for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
      OPTITEM* item = &p->pDrvOptItems[i];
      std::string feature = Keyword(*item);
      // Passes over the standard items and the group heading, which name no feature.
      if (feature.empty()) continue;
      LONG start = item->Sel;
      // Selects each option in turn, excluded ones too, since an exclusion marks an option but
      // does not refuse it.
      for (WORD o = 0; o < item->pOptType->Count; ++o) {
        Select(p, s.driverUi, item, o);
        listed[feature].push_back(Setting(p, s.driverUi, feature.c_str()));
      }
      // Goes back to the first choice, so that each feature is tried with the others at their
      // starting values.
      Select(p, s.driverUi, item, start);
    }
  };
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr, (PDEVMODEW)dm.data(),
                           (DWORD)dm.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h), 1);
  ASSERT_FALSE(listed.empty());
  for (const auto& [feature, options] : listed) {
    const auto* f = model_->FindFeature(feature);
    std::vector<std::string> expected;
    // Entries past the real options, such as a help entry at the end, are not offered, so the item
    // must have exactly this many.
    for (size_t i = 0; i < f->RealOptionCount(); ++i) expected.push_back(f->options[i].keyword);
    EXPECT_EQ(options, expected) << feature;
  }
  CloseSheet(false);
}

TEST_F(UiCoreTest, CoreHelperEnumeratesSetsAndExplainsConstraints) {
  std::vector<uint8_t> dm = Devmode();
  state_->Reset();
  // Set to failure beforehand, so a callback that is not run cannot pass as success.
  HRESULT enumerate = E_FAIL, set = E_FAIL, why = E_FAIL, xml = E_FAIL;
  std::vector<std::string> features, reasons;
  std::string before, after;
  // 99 stands for "not written".
  DWORD conflict = 99;
  state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM) {
    IPrintCoreHelper* h = s.coreHelper;
    ASSERT_NE(h, nullptr);
    PCSTR* list = nullptr;
    DWORD n = 0;
    enumerate = h->EnumFeatures(&list, &n);
    for (DWORD i = 0; i < n; ++i) features.push_back(list[i]);
    PCSTR option = nullptr;
    // This helper works on the DEVMODE passed to it and not on the sheet's session.
    h->GetOption((const DEVMODEW*)dm.data(), (DWORD)dm.size(), "Duplex", &option);
    before = option ? option : "";
    // long-edge duplex on a transparency: the conflict is resolved
    PRINT_FEATURE_OPTION pairs[] = {{"Duplex", "VERTICAL"}, {"MediaType", "CV_TRANSPARENCY"}};
    DWORD written = 0;
    // FALSE asks the helper not to resolve conflicts: both choices are written although they
    // exclude each other, and the result says so. Duplex goes from NONE to VERTICAL in dm itself.
    set = h->SetOptions((PDEVMODEW)dm.data(), (DWORD)dm.size(), FALSE, pairs, 2, &written, &conflict);
    h->GetOption((const DEVMODEW*)dm.data(), (DWORD)dm.size(), "Duplex", &option);
    after = option ? option : "";
    const PRINT_FEATURE_OPTION* because = nullptr;
    // Asked of the changed DEVMODE, where the transparency is now selected and so is the reason.
    why = h->WhyConstrained((const DEVMODEW*)dm.data(), (DWORD)dm.size(), "Duplex", "VERTICAL", &because, &n);
    // Copied at once, since the array belongs to the helper.
    for (DWORD i = 0; i < n; ++i) reasons.push_back(std::string(because[i].pszFeature) + "." + because[i].pszOption);
    IUnknown* doc = nullptr;
    xml = h->CreateInstanceOfMSXMLObject(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                         (void**)&doc);
    // Creating the object is all that is tested; its one reference is given back here.
    if (doc) doc->Release();
  };
  // A buffer of its own, because the callback edits dm while the sheet is open.
  std::vector<uint8_t> out(dm.size());
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr, (PDEVMODEW)out.data(),
                           (DWORD)out.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h), 1);
  CloseSheet(false);
  EXPECT_EQ(enumerate, S_OK);
  // The helper lists all features, including those for which the document sheet shows no item.
  ASSERT_EQ(features.size(), model_->Features().size());
  EXPECT_EQ(features.front(), model_->Features().front().keyword);
  EXPECT_EQ(before, "NONE");
  EXPECT_EQ(set, S_OK);
  EXPECT_EQ(after, "VERTICAL");
  EXPECT_EQ(conflict, 2u);  // conflicts remain
  EXPECT_EQ(why, S_OK);
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), "MediaType.CV_TRANSPARENCY"), reasons.end());
  EXPECT_EQ(xml, S_OK);
}

// What is saved for the printer of its installable parts and properties
// (each saved option differs from the model's default) is what every option
// query answers, for the session's settings and for a caller's DEVMODE alike.
TEST_F(UiCoreTest, SavedPrinterOptionsAnswerEveryOptionQuery) {
  const std::vector<cvx::spooler::PrinterProperty> saved = {{"DuplexUnit", "NOTINSTALLED"},
                                                            {"JobRetention", "INSTALLED"},
                                                            {"PrinterHardDisk", "INSTALLED"},
                                                            {"DeviceIsMopier", "INSTALLED"},
                                                            {"ManualDuplex", "NOTINSTALLED"},
                                                            {"DuplexUnitStatus", "AlwaysInstalled"}};
  // Storing printer properties is done through a handle opened with full access, not through the
  // fixture's own handle.
  HANDLE admin = nullptr;
  std::u16string name = kPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(admin, saved), (DWORD)ERROR_SUCCESS);
  ClosePrinter(admin);

  // Made after the properties were stored, so the plug-in and the core are loaded with them in
  // place.
  std::vector<uint8_t> dm = Devmode();
  const auto* caller = reinterpret_cast<const DEVMODEW*>(dm.data());
  std::map<std::string, std::vector<std::string>> answers;
  std::vector<std::string> reasons;
  // Starts as success because a refusal is expected.
  HRESULT setPrinterFeature = S_OK;
  state_->Reset();
  state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM p) {
    IPrintCoreHelper* h = s.coreHelper;
    ASSERT_NE(h, nullptr);
    for (const auto& entry : saved) {
      const char* f = entry.feature.c_str();
      PCSTR option = nullptr;
      // First way to ask: with the caller's DEVMODE.
      h->GetOption(caller, (DWORD)dm.size(), f, &option);
      answers[f].push_back(option ? option : "");
      // Cleared in between, so that a call that wrote nothing cannot pass with the answer of the
      // one before.
      option = nullptr;
      // Second way: no DEVMODE, which means the settings of the session.
      h->GetOption(nullptr, 0, f, &option);
      answers[f].push_back(option ? option : "");
      // Third way: the driver UI interface, as a plug-in's pages use it.
      answers[f].push_back(Setting(p, s.driverUi, f));
    }
    const PRINT_FEATURE_OPTION* because = nullptr;
    DWORD n = 0;
    // The caller's DEVMODE does not hold the duplex unit, so this reason can only come from the
    // stored properties.
    h->WhyConstrained(caller, (DWORD)dm.size(), "Duplex", "VERTICAL", &because, &n);
    for (DWORD i = 0; i < n; ++i) reasons.push_back(std::string(because[i].pszFeature) + "." + because[i].pszOption);
    // a caller's DEVMODE cannot carry the printer's own features
    PRINT_FEATURE_OPTION pair{"DuplexUnit", "INSTALLED"};
    DWORD written = 0, result = 0;
    setPrinterFeature = h->SetOptions((PDEVMODEW)dm.data(), (DWORD)dm.size(), FALSE, &pair, 1, &written, &result);
  };
  std::vector<uint8_t> out(dm.size());
  DOCUMENTPROPERTYHEADER header{sizeof header, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr,
                                (PDEVMODEW)out.data(), (DWORD)out.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&header), 1);
  CloseSheet(false);
  // All three ways must give the saved option.
  for (const auto& entry : saved)
    EXPECT_EQ(answers[entry.feature], std::vector<std::string>(3, entry.option)) << entry.feature;
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), "DuplexUnit.NOTINSTALLED"), reasons.end());
  EXPECT_EQ(setPrinterFeature, E_INVALIDARG);
}

TEST_F(UiCoreTest, DeviceSheetStoresPrinterSettingsThatDocumentsThenFollow) {
  state_->Reset();
  bool duplexHidden = false;
  state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM p) {
    OPTITEM* unit = CoreItem(p, "DuplexUnit");
    ASSERT_NE(unit, nullptr);
    DWORD previous = (DWORD)unit->Sel;
    unit->Sel = (LONG)OptionIndex("DuplexUnit", "NOTINSTALLED");
    // The flag for the printer's sheet, unlike the one Select passes.
    EXPECT_EQ(s.driverUi->DrvUpdateUISetting(p->poemuiobj, unit, previous, OEMCUIP_PRNPROP), S_OK);
    duplexHidden = CoreItem(p, "Duplex") == nullptr;  // a document feature: not on this sheet
  };
  ASSERT_EQ(InitSheet(nullptr, true), 1);
  EXPECT_TRUE(duplexHidden);
  // The device sheet's items: the form-to-tray header, a tray per paper
  // source with a bin number, the automatic one too (named by text: as many
  // as DC_BINS reports, the count the UI plug-in keeps to hide them), then
  // the installable options' header, named by a resource id.
  const OEMCUIPPARAM& p = state_->fill;
  const auto* bins = model_->FindFeature("InputBin");
  size_t trays = 0;
  // Counts only sources with a bin number, the ones that get a tray item.
  for (size_t i = 0; i < bins->RealOptionCount(); ++i) trays += bins->options[i].bin_id ? 1 : 0;
  ASSERT_EQ(bins->options[0].keyword, "FORMSOURCE");
  ASSERT_TRUE(bins->options[0].bin_id);
  ASSERT_GT(p.cDrvOptItems, trays + 1);
  // Item 0 is the heading, so the trays are items 1 to trays.
  EXPECT_EQ(std::u16string(p.pDrvOptItems[1].pName), cvx::unidrv::Widen(bins->options[0].DisplayText()));
  // Anything up to 0xFFFF would be a resource number; the plug-in can rely on a real text here.
  for (size_t i = 1; i <= trays; ++i) EXPECT_GT(reinterpret_cast<ULONG_PTR>(p.pDrvOptItems[i].pName), 0xFFFFu) << i;
  // With n trays the next heading is item n + 1, which is how its place can be worked out from the
  // count alone.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(p.pDrvOptItems[trays + 1].pName), (ULONG_PTR)IDS_CPSUI_INSTALLABLE_OPTION);
  // Tray 1 holds A4 from now on.
  OPTITEM* tray1 = nullptr;
  for (DWORD i = 1; i <= trays; ++i)
    if (std::u16string(p.pDrvOptItems[i].pName) == u"Tray 1") tray1 = &p.pDrvOptItems[i];
  ASSERT_NE(tray1, nullptr);
  // A tray's options are the paper sizes, so its Sel is an index into the PaperSize feature.
  tray1->Sel = (LONG)OptionIndex("PaperSize", "A4");
  EXPECT_EQ(state_->driverUi->DrvUpdateUISetting(p.poemuiobj, tray1, 0, OEMCUIP_PRNPROP), S_OK);
  // The settings are stored only now; until then they belong to the open sheet.
  CloseSheet(true, true);
  // Otherwise the reopened sheet would take the duplex unit out again, and the check would not
  // show what was stored.
  state_->onCommonUIProp = nullptr;
  ASSERT_EQ(InitSheet(nullptr, true), 1);
  // -1 is no option index, so a tray that is not found fails the comparison.
  LONG tray1Sel = -1;
  for (DWORD i = 1; i <= trays; ++i)
    if (std::u16string(state_->fill.pDrvOptItems[i].pName) == u"Tray 1") tray1Sel = state_->fill.pDrvOptItems[i].Sel;
  EXPECT_EQ(tray1Sel, (LONG)OptionIndex("PaperSize", "A4"));
  CloseSheet(false, true);

  // The document sheet now marks long-edge duplex as excluded.
  state_->Reset();
  bool marked = false;
  state_->onCommonUIProp = [&](TestUiState&, POEMCUIPPARAM p) {
    OPTITEM* duplex = CoreItem(p, "Duplex");
    // The document sheet has no duplex unit item of its own to change, so the mark shows that it
    // took over the printer's stored setting.
    marked = duplex->pOptType->pOptParam[OptionIndex("Duplex", "VERTICAL")].Flags & OPTPF_OVERLAY_WARNING_ICON;
  };
  std::vector<uint8_t> dm(Devmode().size());
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr, (PDEVMODEW)dm.data(),
                           (DWORD)dm.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h), 1);
  CloseSheet(false);
  EXPECT_TRUE(marked);
  // And what the render core reads for the printer.
  auto sel = cvx::unidrv::SelectionFromDevmode(*model_, (const DEVMODEW*)dm.data(), dm.size());
  // Lays the printer's stored properties over what came from the DEVMODE. The DEVMODE has to be
  // read first.
  ASSERT_EQ(cvx::unidrv::ApplyPrinterSettings(*model_, kPrinter, &sel), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(sel[*model_->FeatureIndex("DuplexUnit")], OptionIndex("DuplexUnit", "NOTINSTALLED"));
}

TEST_F(UiCoreTest, DeviceSheetCancelledOrWithoutPermissionStoresNothing) {
  // One case is cancelled with permission, the other closed with OK without it; either alone must
  // keep the setting from being stored.
  const struct {
    bool ok;
    WORD flags;
  } cases[] = {{false, 0}, {true, DPS_NOPERMISSION}};
  for (const auto& c : cases) {
    // Neither of the two expected values, so a callback that is not run is noticed.
    DWORD permission = 99;
    state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM p) {
      permission = p->dwFlags & OEMCUIP_UPDATE_PERMISSION;
      OPTITEM* unit = CoreItem(p, "DuplexUnit");
      unit->Sel = (LONG)OptionIndex("DuplexUnit", "NOTINSTALLED");
      s.driverUi->DrvUpdateUISetting(p->poemuiobj, unit, 0, OEMCUIP_PRNPROP);
    };
    ASSERT_EQ(InitSheet(nullptr, true, c.flags), 1);
    // The record is not cleared between the two cases, so the newest tree is the last one.
    EXPECT_EQ(fake_.trees.back().Flags & CPSUIF_UPDATE_PERMISSION, c.flags ? 0 : CPSUIF_UPDATE_PERMISSION);
    EXPECT_EQ(permission, c.flags ? 0u : (DWORD)OEMCUIP_UPDATE_PERMISSION);
    CloseSheet(c.ok, true);
    // Starts from the model's defaults, where the duplex unit is installed, so any stored change
    // would show.
    cvx::unidrv::Selection sel = model_->DefaultSelection();
    ASSERT_EQ(cvx::unidrv::ApplyPrinterSettings(*model_, kPrinter, &sel), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(sel[*model_->FeatureIndex("DuplexUnit")], OptionIndex("DuplexUnit", "INSTALLED")) << c.ok;
  }
}

TEST_F(UiCoreTest, DeviceCapabilitiesAndJobAttributesGoThroughTheCore) {
  std::u16string name = kPrinter;
  int bins = DeviceCapabilitiesW(name.data(), nullptr, DC_BINS, nullptr, nullptr);
  EXPECT_EQ(bins, cvx::spooler::ModelDeviceCapabilities(name, DC_BINS, nullptr));
  // 6 is the number of DC_BINS. The plug-in is told the count the core worked out from the model.
  EXPECT_NE(std::find(state_->methods.begin(), state_->methods.end(), "DeviceCapabilities 6 " + std::to_string(bins)),
            state_->methods.end());
  auto query = Export<BOOL WINAPI(HANDLE, PDEVMODEW, DWORD, LPBYTE)>("DrvQueryJobAttributes");
  std::vector<uint8_t> dm = Devmode();
  // Changes the public field only; the query has to read the copies from there.
  reinterpret_cast<DEVMODEW*>(dm.data())->dmCopies = 3;
  BYTE attributes[64] = {};
  ASSERT_TRUE(query(printer_, (PDEVMODEW)dm.data(), 1, attributes));
  DWORD jobCopies = 0, pagesPerSide = 0;
  // In the level 1 structure the job's pages per side come first, and the job's copies are the
  // sixth DWORD, at offset 20.
  memcpy(&pagesPerSide, attributes, 4);
  memcpy(&jobCopies, attributes + 20, 4);
  EXPECT_EQ(pagesPerSide, 1u);
  EXPECT_EQ(jobCopies, 3u);
}

// The core's own job attributes, when the plug-in leaves them to it: the
// pages per side the DEVMODE asks for, the page order and booklet of the
// core's own settings, and collated copies made by the print processor on a
// model that cannot collate.
TEST_F(UiCoreTest, TheCoresJobAttributesFollowTheDevmode) {
  auto query = Export<BOOL WINAPI(HANDLE, PDEVMODEW, DWORD, LPBYTE)>("DrvQueryJobAttributes");
  ASSERT_NE(query, nullptr);
  // Each case changes a fresh default DEVMODE and lists the attributes expected from it. "Job"
  // values are work for the print processor and "Drv" values what the device does.
  struct Case {
    const char* name;
    DWORD nup;  // 0: no DM_NUP
    short copies;
    bool collate;
    std::string entries;  // the core part's option text
    DWORD pagesPerSide, jobOrder, jobCopies, deviceCopies;
  } cases[] = {
      {"plain", 0, 1, false, "", 1, NORMAL_PRINT, 1, 1},
      {"4-up", 4, 1, false, "", 4, NORMAL_PRINT, 1, 1},
      {"reverse", 0, 1, false, "PageOrder=Reverse", 1, REVERSE_PRINT, 1, 1},
      {"booklet", 0, 1, false, "Booklet=LeftEdge", 1, BOOKLET_PRINT, 1, 1},
      {"booklet off", 0, 1, false, "Booklet=None", 1, NORMAL_PRINT, 1, 1},
      {"uncollated copies", 0, 3, false, "", 1, NORMAL_PRINT, 3, 3},
      {"collated copies", 0, 3, true, "", 1, NORMAL_PRINT, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so one case's changes do not reach the next.
    std::vector<uint8_t> dm = Devmode();
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmCopies = c.copies;
    pub->dmCollate = c.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    // The number of pages counts only with its flag set; with 0 in the table the field stays
    // undeclared.
    pub->dmFields |= DM_COPIES | DM_COLLATE | (c.nup ? DM_NUP : 0);
    pub->dmNup = c.nup;
    size_t at = 0, size = 0;
    ASSERT_TRUE(cvx::unidrv::FindCoreDevmodePart(dm.data(), dm.size(), &at, &size));
    // The text is written over the one in place, so it must fit into the part, whose size does not
    // change.
    ASSERT_LE(sizeof(CORE_DMPART_HEADER) + c.entries.size(), size);
    CORE_DMPART_HEADER head;
    memcpy(&head, dm.data() + at, sizeof head);
    // The stated length replaces the old one, so bytes of the former text that lie behind it are
    // not read, and an empty text clears the core's settings.
    head.cbOptions = DWORD(c.entries.size());
    memcpy(dm.data() + at, &head, sizeof head);
    memcpy(dm.data() + at + sizeof head, c.entries.data(), c.entries.size());
    ATTRIBUTE_INFO_3 a{};
    ASSERT_TRUE(query(printer_, (PDEVMODEW)dm.data(), 3, reinterpret_cast<LPBYTE>(&a)));
    EXPECT_EQ(a.dwJobNumberOfPagesPerSide, c.pagesPerSide);
    // The pages on a sheet are put together by the print processor, so the driver's own number
    // stays 1 even for 4-up.
    EXPECT_EQ(a.dwDrvNumberOfPagesPerSide, 1u);
    EXPECT_EQ(a.dwJobPageOrderFlags, c.jobOrder);
    EXPECT_EQ(a.dwDrvPageOrderFlags, DWORD(NORMAL_PRINT));
    // Three uncollated copies give 3 and 3. Collated ones give 3 and 1: the print processor
    // repeats the document and the device prints each pass once.
    EXPECT_EQ(a.dwJobNumberOfCopies, c.jobCopies);
    EXPECT_EQ(a.dwDrvNumberOfCopies, c.deviceCopies);
  }
}

TEST_F(UiCoreTest, EventsAndConversionsReachThePlugin) {
  std::u16string name = kPrinter;
  auto printerEvent = Export<BOOL WINAPI(LPWSTR, INT, DWORD, LPARAM)>("DrvPrinterEvent");
  auto documentEvent = Export<INT WINAPI(HANDLE, HDC, INT, ULONG, PVOID, ULONG, PVOID)>("DrvDocumentEvent");
  auto upgrade = Export<BOOL WINAPI(DWORD, LPBYTE)>("DrvUpgradePrinter");
  auto convert = Export<BOOL WINAPI(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD)>("DrvConvertDevMode");
  ASSERT_TRUE(printerEvent && documentEvent && upgrade && convert);
  EXPECT_TRUE(printerEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_EQ(documentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
  DRIVER_UPGRADE_INFO_1 info{name.data(), nullptr};
  EXPECT_TRUE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
  auto driverEvent = Export<BOOL WINAPI(DWORD, DWORD, LPBYTE, LPARAM)>("DrvDriverEvent");
  DWORD need = 0;
  GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> driver(need);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, driver.data(), need, &need));
  EXPECT_TRUE(driverEvent(DRIVER_EVENT_INITIALIZE, 3, driver.data(), 0));
  // The recorded numbers are those of the events sent above: printer initialize is 3, start of
  // document done is 13 and driver initialize is 1.
  for (const char* call : {"PrinterEvent 3", "DocumentEvent 13", "UpgradePrinter 1", "DriverEvent 1"})
    EXPECT_NE(std::find(state_->methods.begin(), state_->methods.end(), call), state_->methods.end()) << call;

  // the driver's default DEVMODE: a size query first, then the same bytes
  // DocumentPropertiesW gives
  LONG size = 0;
  // Without a buffer the call fails, but it writes the needed size.
  EXPECT_FALSE(convert(name.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<uint8_t> dm((size_t)size);
  ASSERT_TRUE(convert(name.data(), nullptr, (PDEVMODEW)dm.data(), &size, CDM_DRIVER_DEFAULT));
  // Nothing has been stored for this printer, so its current settings and the driver's defaults
  // are the same bytes.
  EXPECT_EQ(dm, Devmode());
  // An unknown mode is refused although the buffer is large enough.
  EXPECT_FALSE(convert(name.data(), nullptr, (PDEVMODEW)dm.data(), &size, 0x40));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// A document call without a DEVMODE of the caller's starts from the
// printer's current settings: the stored defaults (level 8), the user's own
// (level 9) before them; the driver's defaults stay its own.
TEST_F(UiCoreTest, ADocumentCallWithoutADevmodeStartsFromThePrintersStoredDefaults) {
  std::u16string name = kPrinter;
  // Taken before anything is stored, so it really holds the driver's defaults.
  const std::vector<uint8_t> driverDefault = Devmode();
  ASSERT_EQ(reinterpret_cast<const DEVMODEW*>(driverDefault.data())->dmDuplex, DMDUP_SIMPLEX);
  // Sends the changed DEVMODE through the core, so the result is one whose parts the driver itself
  // has brought into agreement.
  auto withDuplex = [&](SHORT duplex) {
    std::vector<uint8_t> in = driverDefault;
    auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
    pub->dmFields |= DM_DUPLEX;
    pub->dmDuplex = duplex;
    return Devmode(in);
  };
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  // The structures of levels 8 and 9 have the same form, one DEVMODE pointer, so a single type
  // serves both. An empty vector passes null, which removes what is stored.
  auto store = [&](DWORD level, std::vector<uint8_t> dm) {
    PRINTER_INFO_8W info{dm.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dm.data())};
    EXPECT_TRUE(SetPrinterW(admin, level, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
  };
  auto duplexOf = [](const std::vector<uint8_t>& dm) { return reinterpret_cast<const DEVMODEW*>(dm.data())->dmDuplex; };

  store(8, withDuplex(DMDUP_VERTICAL));
  EXPECT_EQ(duplexOf(Devmode()), DMDUP_VERTICAL);
  // With both stored, the user's own setting wins over the printer's.
  store(9, withDuplex(DMDUP_HORIZONTAL));
  EXPECT_EQ(duplexOf(Devmode()), DMDUP_HORIZONTAL);
  // the sheet shown without a DEVMODE, closed with OK
  std::vector<uint8_t> shown(driverDefault.size());
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr, (PDEVMODEW)shown.data(),
                           (DWORD)shown.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h), 1);
  CloseSheet(true);
  // A sheet without an input DEVMODE starts from the same place as a call without a prompt.
  EXPECT_EQ(duplexOf(shown), DMDUP_HORIZONTAL);
  // Taking the user's setting away brings the printer's back into effect.
  store(9, {});
  EXPECT_EQ(duplexOf(Devmode()), DMDUP_VERTICAL);
  // a caller's DEVMODE is taken as it is
  EXPECT_EQ(duplexOf(Devmode(driverDefault)), DMDUP_SIMPLEX);

  // the driver's defaults
  auto convert = Export<BOOL WINAPI(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD)>("DrvConvertDevMode");
  ASSERT_TRUE(convert);
  std::vector<uint8_t> dm(driverDefault.size());
  LONG size = (LONG)dm.size();
  ASSERT_TRUE(convert(name.data(), nullptr, (PDEVMODEW)dm.data(), &size, CDM_DRIVER_DEFAULT));
  // Still the bytes from the start of the test, although a stored default is in effect.
  EXPECT_EQ(dm, driverDefault);
  ClosePrinter(admin);
}

TEST_F(UiCoreTest, BadCallerDevmodeIsRefusedWithoutChangingTheOutput) {
  std::vector<uint8_t> dm = Devmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  // A filler that no call would write by chance, so any change to the output shows.
  std::vector<uint8_t> out(dm.size(), 0xAB);
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), (PDEVMODEW)dm.data(),
                           (PDEVMODEW)out.data(), (DWORD)out.size(), DM_IN_BUFFER | DM_OUT_BUFFER};
  // Called with no sheet structure and without the prompt flag, it answers at once and shows
  // nothing.
  auto sheets = Export<LONG WINAPI(PPROPSHEETUI_INFO, LPARAM)>("DrvDocumentPropertySheets");
  // A DEVMODE whose stated size does not reach its own fields is refused.
  pub->dmDriverExtra = 0;
  // 8 bytes end long before the size fields themselves, so nothing after them can be trusted.
  pub->dmSize = 8;
  // Read the error only after this call, and before any other that may set it.
  EXPECT_LE(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(out, std::vector<uint8_t>(dm.size(), 0xAB));
  // An output buffer smaller than the DEVMODE is refused, not overrun.
  h.fMode = DM_OUT_BUFFER;
  h.pdmIn = nullptr;
  // Room for the public part alone, which is smaller than the whole by the core's and the
  // plug-in's parts.
  h.cbOut = sizeof(DEVMODEW);
  EXPECT_LE(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(out, std::vector<uint8_t>(dm.size(), 0xAB));
}

// The whole road through the spooler and the common property-sheet UI.
class UiCoreSheetTest : public UiCoreTest {
 protected:
  // A script left over from a sheet that did not open would otherwise run in the next test's
  // sheet.
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    UiCoreTest::TearDown();
  }
};

TEST_F(UiCoreSheetTest, PromptShowsPagesWhenFirstActivatedAndOkAppliesTheMadeOnesInOrder) {
  std::u16string name = kPrinter;
  std::vector<uint8_t> dm(Devmode().size());
  state_->Reset();
  state_->pageCount = 3;
  // Makes the plug-in's second page refuse to give up the activation.
  state_->keepPage[1] = true;
  std::vector<std::u16string> titles;
  std::vector<std::string> beforeOk;
  int keptAt = -1;
  bool chosen = false;
  // The script must be handed over before the call that opens the sheet, because that call returns
  // only when the sheet is closed.
  cvx::testing::PushModalScript([&](HWND sheet) {
    for (const auto& p : cvx::testing::SheetPages(sheet)) titles.push_back(p.title);
    // The tree is the first page, so it is the current one when the sheet opens.
    HWND tree = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    chosen = cvx::testing::ChooseOptItem(tree, u"Paper Size", u"A4");
    cvx::testing::SelectSheetPage(sheet, 2);  // the plug-in's second page
    cvx::testing::SelectSheetPage(sheet, 3);  // refused: the page keeps the activation
    // Sheet positions are one higher than the plug-in's page numbers, since the tree is page 0:
    // position 2 is the plug-in's page 1.
    keptAt = cvx::testing::SheetCurrentPage(sheet);
    state_->keepPage[1] = false;
    cvx::testing::SelectSheetPage(sheet, 3);
    // A copy of the record so far, which later separates the events of the OK button from those of
    // moving between pages.
    beforeOk = state_->pageEvents;
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  LONG rc = DocumentPropertiesW(nullptr, printer_, name.data(), (PDEVMODEW)dm.data(), nullptr,
                                DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_EQ(rc, IDOK);
  ASSERT_EQ(titles.size(), 4u);
  EXPECT_EQ(titles[1], u"Test page 1");
  EXPECT_TRUE(chosen);
  EXPECT_EQ(keptAt, 2);
  // Page 0 does not occur: a page is made when it is first activated, and the script passed over
  // it.
  EXPECT_EQ(beforeOk, (std::vector<std::string>{"create 1", "setactive 1", "killactive 1 keep", "killactive 1",
                                                "create 2", "setactive 2"}));
  // OK: the current page first, then every made page in page order; the
  // first plug-in page was never shown, so it was never made.
  std::vector<std::string> after(state_->pageEvents.begin() + (long)beforeOk.size(), state_->pageEvents.end());
  EXPECT_EQ(after, (std::vector<std::string>{"killactive 2", "apply 1", "apply 2"}));
  // The sheet's session, from loading the plug-in to releasing it: its
  // items, then its sheet function (INIT, a result per applied page, DESTROY).
  auto last = std::find(state_->methods.rbegin(), state_->methods.rend(), "DllGetClassObject");
  ASSERT_NE(last, state_->methods.rend());
  // The search ran backwards, and the base of a reverse iterator lies one past the element it
  // stands for, hence the step back.
  std::vector<std::string> session(last.base() - 1, state_->methods.end());
  // The numbers after DocumentPropertySheets are the reasons: 0 is INIT, 3 is a result, once for
  // each of the two pages made, and 2 is DESTROY.
  EXPECT_EQ(session, (std::vector<std::string>{
                         "DllGetClassObject", "CreateInstance IPrintOemUI", "PublishDriverInterface IPrintOemDriverUI",
                         "GetInfo 5", "PublishDriverInterface IPrintCoreHelper", "GetInfo 1", "GetInfo 3",
                         "DevMode 1", "DevMode 2", "CommonUIProp 1 count", "CommonUIProp 1 fill",
                         "DocumentPropertySheets 0", "DocumentPropertySheets 3", "DocumentPropertySheets 3",
                         "DocumentPropertySheets 2", "Release"}));
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  EXPECT_EQ(pub->dmPaperSize, DMPAPER_A4);
  // Choosing a paper has to set the form name along with the size number.
  EXPECT_EQ(std::u16string(pub->dmFormName), u"A4");
}

// The plug-in's items of level 1 and below sit in the tree's "Document
// Options" group after the core's items: hiding the copies item (the last
// of the core's own) leaves them where a person finds and changes them. A
// plug-in without items leaves no empty group.
TEST_F(UiCoreSheetTest, PluginItemsSitInTheirGroupWhateverTheCoreHides) {
  std::u16string name = kPrinter;
  for (DWORD count : {2u, 0u}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> dm(Devmode().size());
    state_->Reset();
    // Set after the reset and before the sheet is opened, since the plug-in is asked for its count
    // then.
    state_->itemCount = count;
    state_->onCommonUIProp = [](TestUiState&, POEMCUIPPARAM p) {
      for (DWORD i = 0; i < p->cDrvOptItems; ++i)
        if (p->pDrvOptItems[i].DMPubID == DMPUB_COPIES_COLLATE) p->pDrvOptItems[i].Flags |= OPTIF_HIDE;
      p->pOEMOptItems[0].Level = 1;
      p->pOEMOptItems[1].Level = 2;
    };
    std::vector<cvx::testing::OptItemRow> rows;
    bool changed = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      HWND tree = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      rows = cvx::testing::OptItemRows(tree);
      // Changing the item shows that it can be reached in the tree and is not merely listed.
      if (count != 0) changed = cvx::testing::ChooseOptItem(tree, u"Test item 2", u"On");
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    });
    DocumentPropertiesW(nullptr, printer_, name.data(), (PDEVMODEW)dm.data(), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
    std::vector<std::pair<std::u16string, int>> tail;
    for (const auto& r : rows) {
      if (count != 0) {
        EXPECT_NE(r.name, u"Copy Count");
      }
      // The search from position 0 makes this a test for the start of the name, so both test items
      // are caught.
      if (r.name == u"Document Options" || r.name.rfind(u"Test item", 0) == 0) tail.emplace_back(r.name, r.level);
    }
    if (count != 0) {
      EXPECT_EQ(tail, (std::vector<std::pair<std::u16string, int>>{
                          {u"Document Options", 0}, {u"Test item 1", 1}, {u"Test item 2", 2}}));
      EXPECT_TRUE(changed);
    } else {
      // With no plug-in items the heading goes too, since nothing would stand below it.
      EXPECT_TRUE(tail.empty());
    }
  }
}

TEST_F(UiCoreSheetTest, CancelLeavesTheCallersDevmodeAndResetsTheMadePages) {
  std::u16string name = kPrinter;
  // A filler for the whole buffer: after Cancel each byte must still have it.
  std::vector<uint8_t> dm(Devmode().size(), 0xCD);
  state_->Reset();
  cvx::testing::PushModalScript([&](HWND sheet) {
    HWND tree = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    cvx::testing::ChooseOptItem(tree, u"Paper Size", u"A4");
    // Shows the plug-in's first page, so there is a made page for Cancel to reset.
    cvx::testing::SelectSheetPage(sheet, 1);
    cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
  });
  LONG rc = DocumentPropertiesW(nullptr, printer_, name.data(), (PDEVMODEW)dm.data(), nullptr,
                                DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_EQ(rc, IDCANCEL);
  EXPECT_EQ(dm, std::vector<uint8_t>(dm.size(), 0xCD));
  // Only the page that was shown gets the reset, and there is no apply.
  EXPECT_EQ(state_->pageEvents, (std::vector<std::string>{"create 0", "setactive 0", "reset 0"}));
}

TEST_F(UiCoreTest, RenderCoreAnswersWhatTheSheetsChose) {
  // the printer's setting through the device sheet
  state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM p) {
    OPTITEM* unit = CoreItem(p, "DuplexUnit");
    unit->Sel = (LONG)OptionIndex("DuplexUnit", "NOTINSTALLED");
    s.driverUi->DrvUpdateUISetting(p->poemuiobj, unit, 0, OEMCUIP_PRNPROP);
  };
  ASSERT_EQ(InitSheet(nullptr, true), 1);
  // The printer's setting must be stored before the document sheet is opened further down.
  CloseSheet(true, true);
  // the document's paper through the document sheet
  std::vector<uint8_t> dm(Devmode().size());
  // Replaces the device sheet's callback, which looks for an item meant for the other sheet.
  state_->onCommonUIProp = [&](TestUiState& s, POEMCUIPPARAM p) {
    Select(p, s.driverUi, CoreItem(p, "PaperSize"), (LONG)OptionIndex("PaperSize", "A4"));
  };
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, const_cast<LPWSTR>(kPrinter), nullptr, (PDEVMODEW)dm.data(),
                           (DWORD)dm.size(), DM_OUT_BUFFER | DM_IN_PROMPT};
  ASSERT_EQ(InitSheet(&h), 1);
  CloseSheet(true);

  // Loaded by the test as well, so that the state the render plug-in records can be read after the
  // print job is done.
  HMODULE render = LoadLibraryW(cvx::ddi::RenderPluginOf(kPrinter).c_str());
  ASSERT_NE(render, nullptr);
  TestRenderState* rs = reinterpret_cast<PFN_TestRender_State>(
      reinterpret_cast<void (*)()>(GetProcAddress(render, "TestRender_State")))();
  rs->Reset();
  // Must come before the device is made, which looks for the render core.
  cvx::ddi::InstallRenderCore();
  {
    // Lives in a block of its own, so the device is gone before the plug-in is let go.
    auto device = cvx::gdi::MakePrinterDevice(kPrinter, reinterpret_cast<const DEVMODEW*>(dm.data()));
    ASSERT_TRUE(device->StartDoc(u"Settings", u"")) << cvx::ddi::LastRenderCoreError();
    // Starting the document was enough to make the plug-in read the settings; no page is wanted.
    device->AbortDoc();
  }
  EXPECT_EQ(rs->settings["PaperSize"], "A4");
  // The paper came in the DEVMODE, this one from the printer's stored properties.
  EXPECT_EQ(rs->settings["DuplexUnit"], "NOTINSTALLED");
  FreeLibrary(render);
}

std::u16string XmlOf(IXMLDOMDocument2* doc) {
  BSTR b = nullptr;
  doc->get_xml(&b);
  // Takes the length from the string itself, and gives an empty text when there is none. Freeing
  // null is allowed.
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"";
  SysFreeString(b);
  return s;
}

TEST_F(UiCoreTest, TicketProviderConvertsBothWaysAndResolvesConflicts) {
  // Needed before any object is created, and matched by the call at the end of the test.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  auto get = Export<HRESULT STDAPICALLTYPE(REFCLSID, REFIID, LPVOID*)>("DllGetClassObject");
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(CLSID_PTPROVIDER, IID_IClassFactory, (void**)&factory), S_OK);
  IPrintTicketProvider* pt = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintTicketProvider, (void**)&pt), S_OK);
  // The provider keeps itself alive; the factory has done its work.
  factory->Release();
  SHIMOPTS options;
  DWORD flags = 0;
  INT count = 0;
  BSTR* names = nullptr;
  // A version the provider does not know is refused and leaves it unbound, so the bind with
  // version 1 can follow.
  EXPECT_EQ(pt->BindPrinter(printer_, 2, &options, &flags, &count, &names), E_VERSION_NOT_SUPPORTED);
  ASSERT_EQ(pt->BindPrinter(printer_, 1, &options, &flags, &count, &names), S_OK);
  IXMLDOMDocument2* ticket = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2, (void**)&ticket),
            S_OK);

  // DEVMODE to ticket: the public keywords where they name the feature,
  // the core's namespace for the rest, and the core's own settings
  std::vector<uint8_t> dm = Devmode();
  // Only the public field is changed, so the ticket shows whether it is read from there.
  reinterpret_cast<DEVMODEW*>(dm.data())->dmDuplex = DMDUP_VERTICAL;
  ASSERT_EQ(pt->ConvertDevModeToPrintTicket((ULONG)dm.size(), (PDEVMODEW)dm.data(), ticket), S_OK);
  std::u16string xml = XmlOf(ticket);
  // Looks into xml by reference, so after each new assignment to xml the same helper searches the
  // new text.
  auto has = [&](const std::u16string& text) { return xml.find(text) != std::u16string::npos; };
  EXPECT_TRUE(has(u"<psf:Feature name=\"psk:JobDuplexAllDocumentsContiguously\"><psf:Option "
                  u"name=\"psk:TwoSidedLongEdge\"/></psf:Feature>"))
      << cvx::base::WideToUtf8(xml);
  // Letter, 8.5 x 11 in in micrometres
  EXPECT_TRUE(has(u"<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:NorthAmericaLetter\">"
                  u"<psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value xsi:type=\"xsd:integer\">215900"));
  EXPECT_TRUE(has(u"<psf:Feature name=\"psk:PageMediaType\"><psf:Option name=\"psk:Plain\"><psf:Property "
                  u"name=\"psk:DisplayName\"><psf:Value xsi:type=\"xsd:string\">"));
  EXPECT_TRUE(has(u"<psf:Feature name=\"ns0000:PageCVInputColorSpace\">"));
  EXPECT_TRUE(has(u"<psf:Feature name=\"psk:PageColorManagement\"><psf:Option name=\"psk:None\"/></psf:Feature>"));
  EXPECT_TRUE(has(u"<psf:ParameterInit name=\"psk:JobCopiesAllDocuments\"><psf:Value xsi:type=\"xsd:integer\">1<"));
  // The duplex unit belongs to the printer, and a ticket describes a job.
  EXPECT_FALSE(has(u"ns0000:PageDuplexUnit\"")) << "a printer feature is not the ticket's";

  // ticket to DEVMODE, read by namespace whatever the prefixes: A4, colour
  // managed by the system, back to front; a feature nobody knows is passed over
  std::u16string changed = xml;
  // Changes the first occurrence only and fails when the text is absent, so an edit cannot quietly
  // do nothing.
  auto replace = [&](const std::u16string& from, const std::u16string& to) {
    size_t at = changed.find(from);
    ASSERT_NE(at, std::u16string::npos) << cvx::base::WideToUtf8(from);
    changed.replace(at, from.size(), to);
  };
  replace(u"psk:NorthAmericaLetter", u"psk:ISOA4");
  replace(u"<psf:Option name=\"psk:None\"/></psf:Feature>", u"<psf:Option name=\"psk:System\"/></psf:Feature>");
  replace(u"psk:Standard", u"psk:Reverse");
  // Puts the unknown feature in just before the end of the ticket.
  replace(u"</psf:PrintTicket>",
          u"<psf:Feature name=\"psk:NoSuchThing\"><psf:Option name=\"psk:Whatever\"/></psf:Feature></psf:PrintTicket>");
  // The prefix is renamed last, because the edits above still look for the old one.
  replace(u"xmlns:psk=", u"xmlns:k=");
  // Goes on searching from the place just changed. The new text does not contain the old prefix,
  // so the loop comes to an end.
  for (size_t at = 0; (at = changed.find(u"psk:", at)) != std::u16string::npos;) changed.replace(at, 4, u"k:");
  BSTR text = SysAllocString(changed.c_str());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  ASSERT_EQ(ticket->loadXML(text, &loaded), S_OK);
  SysFreeString(text);
  ULONG outSize = 0;
  PDEVMODEW out = nullptr;
  // The old DEVMODE is the base the ticket's choices are laid over; the result is a new block.
  ASSERT_EQ(pt->ConvertPrintTicketToDevMode(ticket, (ULONG)dm.size(), (PDEVMODEW)dm.data(), &outSize, &out), S_OK);
  EXPECT_EQ(out->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(out->dmDuplex, DMDUP_VERTICAL);
  EXPECT_EQ(out->dmICMMethod, (DWORD)DMICMMETHOD_SYSTEM);
  // The reported size is the public part plus the driver extra, so the caller can copy the block
  // whole.
  EXPECT_EQ(outSize, (ULONG)out->dmSize + out->dmDriverExtra);
  ATTRIBUTE_INFO_3 a{};
  ASSERT_TRUE(GetJobAttributes(const_cast<LPWSTR>(kPrinter), out, &a));
  EXPECT_TRUE(a.dwJobPageOrderFlags & REVERSE_PRINT);
  // The provider allocated the block with the COM allocator, so it is freed there.
  CoTaskMemFree(out);

  // a transparency printed on both sides: one of them gives way
  std::u16string conflict = xml;
  const std::u16string media = u"psk:PageMediaType\"><psf:Option name=\"";
  size_t at = conflict.find(media);
  ASSERT_NE(at, std::u16string::npos);
  // From the end of the searched text to the next quotation mark is the option's name, whatever
  // medium the ticket holds.
  size_t from = at + media.size();
  conflict.replace(from, conflict.find(u'"', from) - from, u"ns0000:CV_TRANSPARENCY");
  text = SysAllocString(conflict.c_str());
  ASSERT_EQ(ticket->loadXML(text, &loaded), S_OK);
  SysFreeString(text);
  // The answer says that the ticket was changed, and the change is made in the document passed in.
  EXPECT_EQ(pt->ValidatePrintTicket(ticket), S_PT_CONFLICT_RESOLVED);
  xml = XmlOf(ticket);
  // Does not say which of the two gives way, only that they are no longer both there.
  EXPECT_FALSE(has(u"name=\"ns0000:CV_TRANSPARENCY\"") && has(u"name=\"psk:TwoSidedLongEdge\""));
  // A second pass finds nothing left to change, so the resolved ticket was really written back.
  EXPECT_EQ(pt->ValidatePrintTicket(ticket), S_PT_NO_CONFLICT);

  // the capabilities: every option with its display name
  IXMLDOMDocument2* caps = nullptr;
  ASSERT_EQ(pt->GetPrintCapabilities(ticket, &caps), S_OK);
  xml = XmlOf(caps);
  size_t duplex = xml.find(u"<psf:Feature name=\"psk:JobDuplexAllDocumentsContiguously\">");
  ASSERT_NE(duplex, std::u16string::npos);
  // The end of this feature, so that options of a later one are not counted for it.
  size_t end = xml.find(u"</psf:Feature>", duplex);
  for (const char16_t* option : {u"psk:OneSided", u"psk:TwoSidedLongEdge", u"psk:TwoSidedShortEdge"}) {
    size_t o = xml.find(std::u16string(u"<psf:Option name=\"") + option + u"\"><psf:Property name=\"psk:DisplayName\">",
                        duplex);
    // An option that is not found gives the largest possible position, so the one comparison
    // covers both an absent option and one outside the feature.
    EXPECT_LT(o, end) << cvx::base::WideToUtf8(option);
  }
  // The objects are released before COM is closed down.
  caps->Release();
  ticket->Release();
  pt->Release();
  CoUninitialize();
}

TEST_F(UiCoreSheetTest, PrinterPropertiesSheetSavesThePrintersOptions) {
  HANDLE admin = nullptr;
  std::u16string name = kPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // The sheet can only store options through a handle with the right to administer the printer.
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  bool chosen = false;
  cvx::testing::PushModalScript([&](HWND sheet) {
    HWND tree = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    chosen = cvx::testing::ChooseOptItem(tree, u"Duplex Unit", u"Not Installed");
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  // Returns when the script has pressed OK.
  EXPECT_TRUE(PrinterProperties(nullptr, admin));
  ClosePrinter(admin);
  EXPECT_TRUE(chosen);
  std::string option;
  // Asked of the spooler and not of the sheet, so the option has really been stored.
  ASSERT_EQ(cvx::spooler::GetPrinterProperty(name, "DuplexUnit", &option), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(option, "NOTINSTALLED");
  // Reason 0 is INIT: the plug-in's own printer sheet function was called too.
  EXPECT_NE(std::find(state_->methods.begin(), state_->methods.end(), "DevicePropertySheets 0"), state_->methods.end());
}

}  // namespace
