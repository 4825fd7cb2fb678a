// The filter in front of the system UI DLL: loading, entry points passed
// through, the paper put back after a sheet-less call, the private queries
// and capabilities.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "filterui/tests/modules/systemui.h"
#include "platform/base/paths.h"
#include "platform/spooler/driverui.h"
#include "platform/testing.h"
#include "platform/unidrv/oemcommon.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace fs = std::filesystem;

namespace {

typedef BOOL(WINAPI* PFN_QueryJobAttributes)(HANDLE, PDEVMODEW, DWORD, LPBYTE);
typedef BOOL(WINAPI* PFN_UpgradePrinter)(DWORD, LPBYTE);
typedef INT(WINAPI* PFN_DocumentEvent)(HANDLE, HDC, INT, ULONG, PVOID, ULONG, PVOID);
typedef DWORD(WINAPI* PFN_SplDeviceCaps)(HANDLE, PWSTR, WORD, PVOID, DWORD, PDEVMODEW);

// The same numbers as kQueryCurrentPaperFit and kQueryPaperListFit, written out again so that a
// change to the filter's values fails these tests.
constexpr DWORD kQueryCurrent = 0x100A;
constexpr DWORD kQueryList = 0x180A;

// The cast is unchecked, so Fn must match the export; a missing export gives null.
template <typename Fn>
Fn Proc(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(m, name));
}

// Low byte first, as the filter's PutWord stores it: the bytes 9C 00 read as 156.
WORD WordAt(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// A DEVMODE of `publicSize` bytes of public part (the 220-byte layout,
// padded with zeros), `gap` bytes of other driver data, then the packed
// private part made from `form` (none when form is null).
std::vector<BYTE> MakeDevmode(const DEVMODEW& pub, WORD publicSize, WORD gap, const PRIVATEDEVMODE* form) {
  // The packed part has to come last: the filter finds it by counting back from the end of the
  // driver extra, so the gap in front of it doesn't matter.
  const WORD extra = static_cast<WORD>(gap + (form ? CV_PACKED_DEVMODE_SIZE : 0));
  std::vector<BYTE> dm(publicSize + extra, 0);
  // Copies at most the structure's own size; with a publicSize of 232 the last 12 bytes stay zero.
  // The sizes are set afterwards, as this copy overwrites them.
  memcpy(dm.data(), &pub, std::min<size_t>(publicSize, sizeof pub));
  auto* head = reinterpret_cast<DEVMODEW*>(dm.data());
  head->dmSize = publicSize;
  head->dmDriverExtra = extra;
  if (form) {
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(CCVCommon::BCompressPrivateBlock(form, dm.data() + publicSize + gap));
  }
  return dm;
}

// Lengths are in tenths of a millimetre, as in any DEVMODE: Letter is 2794 long and 2159 wide.
DEVMODEW Public(SHORT paper, SHORT length, SHORT width, SHORT orientation = DMORIENT_PORTRAIT) {
  DEVMODEW pub{};
  pub.dmSize = sizeof pub;
  pub.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION;
  pub.dmPaperSize = paper;
  pub.dmPaperLength = length;
  pub.dmPaperWidth = width;
  pub.dmOrientation = orientation;
  return pub;
}

std::unique_ptr<PRIVATEDEVMODE> Form() {
  auto form = std::make_unique<PRIVATEDEVMODE>();
  // Zeros switch off fit-to-paper, autorotation and bitmap output and leave the maximum width
  // unset, so a test sets just the fields it is about.
  memset(form.get(), 0, sizeof *form);
  form->dwSize = CV_PRIVATE_DEVMODE_SIZE;
  form->dwSignature = CV_SIGNATURE_WORKING;
  return form;
}

// ------------------------------------------------------------------------
// The filter loaded beside a stand-in system UI DLL that records its calls.

class FilterOverStandInTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    if (HasFatalFailure()) return;
    // The driver's folder as the system names it (a drive path), as the
    // filter finds the system UI DLL by its own file name.
    ASSERT_TRUE(cvx::base::MakeNativeDirectories(Folder("filter")));
    // The modules are copied under their native .so names but loaded by .dll names; the platform
    // layer maps one to the other.
    fs::copy_file(CVX_FILTER_MODULE, Folder("filter") + "/cvxfilter.so");
    fs::copy_file(CVX_TEST_SYSTEM_UI_MODULE, Folder("filter") + "/unidrvui.so");
    filter_ = LoadLibraryW(u"C:\\filter\\cvxfilter.dll");
    ASSERT_NE(filter_, nullptr) << cvx::base::LastModuleError();
    HMODULE ui = GetModuleHandleW(u"C:\\filter\\unidrvui.dll");
    ASSERT_NE(ui, nullptr);
    state_ = Proc<FilterTestSystemUi*>(ui, "FilterTestState");
    ASSERT_NE(state_, nullptr);
    *state_ = FilterTestSystemUi{};
    sheets_ = Proc<PFN_DrvDocumentPropertySheets>(filter_, "DrvDocumentPropertySheets");
    ASSERT_NE(sheets_, nullptr);
  }
  void TearDown() override {
    // Null when SetUp failed, or when a test has already freed the filter itself.
    if (filter_) FreeLibrary(filter_);
    SystemFolderTest::TearDown();
  }

  // A call without a sheet: pdmOut gets the system UI's answer.
  LONG NoSheet(std::vector<BYTE>* in, std::vector<BYTE>* out, DWORD fMode = DM_IN_BUFFER | DM_OUT_BUFFER) {
    // The printer handle and name stay null, so VRestorePaper takes 1, Letter, as the default
    // paper.
    DOCUMENTPROPERTYHEADER h{};
    h.cbSize = sizeof h;
    h.pdmIn = in ? reinterpret_cast<PDEVMODEW>(in->data()) : nullptr;
    h.pdmOut = reinterpret_cast<PDEVMODEW>(out->data());
    h.cbOut = static_cast<DWORD>(out->size());
    h.fMode = fMode;
    // A null first argument makes the filter read the header from lParam; with a sheet it would
    // ignore the header.
    return sheets_(nullptr, reinterpret_cast<LPARAM>(&h));
  }

  static std::string Folder(const std::string& name) {
    return cvx::base::NativePath(u"C:\\" + cvx::base::Utf8ToWide(name));
  }

  HMODULE filter_ = nullptr;
  FilterTestSystemUi* state_ = nullptr;
  PFN_DrvDocumentPropertySheets sheets_ = nullptr;
};

TEST_F(FilterOverStandInTest, LoadsOnlyBesideTheSystemUiAndFreesItWhenUnloaded) {
  // This folder gets the filter but no unidrvui module.
  ASSERT_TRUE(cvx::base::MakeNativeDirectories(Folder("alone")));
  fs::copy_file(CVX_FILTER_MODULE, Folder("alone") + "/cvxfilter.so");
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadLibraryW(u"C:\\alone\\cvxfilter.dll"), nullptr);
  // The loader reports the refused attach with its own code, not with the error of the inner load.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DLL_INIT_FAILED);

  const std::u16string ui = u"C:\\filter\\unidrvui.dll";
  ASSERT_NE(GetModuleHandleW(ui.c_str()), nullptr);
  // Drops the last reference, which runs the detach that frees the system UI DLL.
  FreeLibrary(filter_);
  // Keeps TearDown from freeing the module a second time.
  filter_ = nullptr;
  EXPECT_EQ(GetModuleHandleW(ui.c_str()), nullptr);
}

TEST_F(FilterOverStandInTest, PassesCallsOnWithTheCallersArgumentsAndResult) {
  auto jobs = Proc<PFN_QueryJobAttributes>(filter_, "DrvQueryJobAttributes");
  ASSERT_NE(jobs, nullptr);
  DEVMODEW dm{};
  BYTE info[64] = {};
  // Both answers are tried, so a fixed return value in the filter would fail one round.
  for (BOOL answer : {TRUE, FALSE}) {
    state_->jobResult = answer;
    // The handle is a made-up number: it is only compared, never used as a printer.
    EXPECT_EQ(jobs(reinterpret_cast<HANDLE>(0x1234), &dm, 3, info), answer);
    EXPECT_EQ(state_->jobPrinter, reinterpret_cast<HANDLE>(0x1234));
    EXPECT_EQ(state_->jobDevmode, &dm);
    EXPECT_EQ(state_->jobLevel, 3u);
    EXPECT_EQ(state_->jobInfo, info);
  }
  auto caps = Proc<PFN_DrvDeviceCapabilities>(filter_, "DrvDeviceCapabilities");
  state_->capsResult = 42;
  EXPECT_EQ(caps(nullptr, nullptr, DC_PAPERS, nullptr, nullptr), 42u);
  EXPECT_EQ(state_->lastCap, DC_PAPERS);
  // Without "CVResolutionsCount" the resolutions are the system UI's too.
  EXPECT_EQ(caps(nullptr, nullptr, DC_ENUMRESOLUTIONS, nullptr, nullptr), 42u);
  EXPECT_EQ(state_->lastCap, DC_ENUMRESOLUTIONS);
}

TEST_F(FilterOverStandInTest, AnEntryPointTheSystemUiLacksAnswersItsFailureValue) {
  // The entry points differ in their parameters, so each case wraps its call in a function that
  // returns the result as a DWORD.
  struct Case {
    const char* name;
    std::function<DWORD()> call;
    DWORD failure;
  } cases[] = {
      {"DrvUpgradePrinter", [&] { return (DWORD)Proc<PFN_UpgradePrinter>(filter_, "DrvUpgradePrinter")(1, nullptr); },
       (DWORD)FALSE},
      {"DrvDevicePropertySheets",
       [&] { return (DWORD)Proc<PFN_DrvDevicePropertySheets>(filter_, "DrvDevicePropertySheets")(nullptr, 0); },
       (DWORD)-1},
      {"DrvDocumentEvent",
       [&] {
         return (DWORD)Proc<PFN_DocumentEvent>(filter_, "DrvDocumentEvent")(nullptr, nullptr, 1, 0, nullptr, 0,
                                                                             nullptr);
       },
       (DWORD)DOCUMENTEVENT_FAILURE},
      {"DrvSplDeviceCaps",
       [&] { return Proc<PFN_SplDeviceCaps>(filter_, "DrvSplDeviceCaps")(nullptr, nullptr, 1, nullptr, 0, nullptr); },
       (DWORD)GDI_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared first, so the code checked below must come from this very call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(c.call(), c.failure);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  }
}

TEST_F(FilterOverStandInTest, ASheetCallIsPassedOnAndLeavesTheDevmodesAlone) {
  auto form = Form();
  // Letter without a length and a different private paper is an input that would be restored in a
  // sheet-less call, so unchanged buffers show that the restoration was skipped.
  form->sPaperSize = 9;
  form->sPaperLength = 2970;
  form->sPaperWidth = 2100;
  std::vector<BYTE> in = MakeDevmode(Public(DMPAPER_LETTER, 0, 0), sizeof(DEVMODEW), 0, form.get());
  std::vector<BYTE> out(in.size(), 0x5A);
  const std::vector<BYTE> inBefore = in, outBefore = out;
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.pdmIn = reinterpret_cast<PDEVMODEW>(in.data());
  h.pdmOut = reinterpret_cast<PDEVMODEW>(out.data());
  h.cbOut = static_cast<DWORD>(out.size());
  h.fMode = DM_IN_BUFFER | DM_OUT_BUFFER;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.lParamInit = reinterpret_cast<LPARAM>(&h);
  state_->sheetsResult = 5;
  // With a sheet, lParam is the caller's own value and not a header. 77 would crash if the filter
  // read it as a pointer.
  EXPECT_EQ(sheets_(&info, 77), 5);
  EXPECT_EQ(state_->sheetsCalls, 1);
  EXPECT_EQ(state_->lastInfo, &info);
  EXPECT_EQ(state_->lastParam, 77);
  EXPECT_EQ(in, inBefore);
  EXPECT_EQ(out, outBefore);
  // With neither a sheet nor a header the filter answers by itself; the call count below stays at
  // 1.
  EXPECT_EQ(sheets_(nullptr, 0), -1);
  EXPECT_EQ(state_->sheetsCalls, 1);
}

// The paper after a sheet-less call: (system UI's answer, input, private
// paper) -> the paper the caller gets. The printer's default paper is
// Letter (no printer handle).
TEST_F(FilterOverStandInTest, PutsBackThePaperTheSystemUiReplaced) {
  struct Paper {
    SHORT size, length, width;
  };
  // Traced with default paper D = 1: Letter without a length gives {9, 2970, 2100} at once. Answer
  // 256 is a user size and private paper 5 is not D, so 5 wins. With flag 0x100, answer 1 and
  // private paper 9, 9 wins; without the flag, 1 stays. Input 5003 without a length comes back
  // only if the private paper is 5003 too.
  struct Case {
    const char* what;
    Paper answer, input, priv;
    DWORD appFlags;
    WORD publicSize;
    bool withPrivate;
    Paper expected;
  } cases[] = {
      {"stored form the system UI turned into Letter", {1, 2794, 2159}, {5003, 1000, 1500}, {5003, 1000, 1500}, 0,
       220, true, {5003, 1000, 1500}},
      {"Letter without a length takes the private paper", {1, 2794, 2159}, {1, 0, 0}, {9, 2970, 2100}, 0, 220, true,
       {9, 2970, 2100}},
      {"a user size takes a private paper other than the default", {256, 500, 500}, {256, 0, 0}, {5, 3556, 2159}, 0,
       220, true, {5, 3556, 2159}},
      {"the keep flag brings the private paper back over the default", {1, 2794, 2159}, {1, 2794, 2159},
       {9, 2970, 2100}, 0x100, 220, true, {9, 2970, 2100}},
      {"without the keep flag the default stays", {1, 2794, 2159}, {1, 2794, 2159}, {9, 2970, 2100}, 0, 220, true,
       {1, 2794, 2159}},
      {"an input without the private part passes unchanged", {1, 2794, 2159}, {5003, 1000, 1500}, {5003, 1000, 1500},
       0, 220, false, {1, 2794, 2159}},
      {"a longer public part still finds the private part", {1, 2794, 2159}, {1, 0, 0}, {9, 2970, 2100}, 0, 232, true,
       {9, 2970, 2100}},
      {"a size the driver stored, named without its length, comes back from the private part", {1, 2794, 2159},
       {5003, 0, 0}, {5003, 2540, 2032}, 0, 220, true, {5003, 2540, 2032}},
      {"a stored size the private part does not name stays as the system UI gave it", {1, 2794, 2159}, {5003, 0, 0},
       {5004, 2540, 2032}, 0, 220, true, {1, 2794, 2159}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = Form();
    form->sPaperSize = c.priv.size;
    form->sPaperLength = c.priv.length;
    form->sPaperWidth = c.priv.width;
    form->dwAppFlags = c.appFlags;
    // With a private part, 64 bytes of other driver data come before it, which checks that it is
    // found from the end. Without one the driver extra is 0 and the restoration stops at its first
    // test.
    std::vector<BYTE> in = MakeDevmode(Public(c.input.size, c.input.length, c.input.width), c.publicSize,
                                       c.withPrivate ? 64 : 0, c.withPrivate ? form.get() : nullptr);
    const std::vector<BYTE> inBefore = in;
    std::vector<BYTE> out(in.size(), 0);
    state_->answerPaper = c.answer.size;
    state_->answerLength = c.answer.length;
    state_->answerWidth = c.answer.width;
    EXPECT_EQ(NoSheet(&in, &out), 1);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
    EXPECT_EQ(dm->dmPaperSize, c.expected.size);
    EXPECT_EQ(dm->dmPaperLength, c.expected.length);
    EXPECT_EQ(dm->dmPaperWidth, c.expected.width);
    EXPECT_EQ(in, inBefore) << "the caller's input DEVMODE was written";
  }
}

TEST_F(FilterOverStandInTest, CurrentPaperQueryRefusesAShortBufferWithoutWriting) {
  std::vector<BYTE> in = MakeDevmode(Public(1, 2794, 2159), sizeof(DEVMODEW), 0, Form().get());
  // The answer takes 220 + 156 = 376 bytes; one room is ten bytes short, the other empty.
  for (DWORD room : {376u - 10u, 0u}) {
    SCOPED_TRACE(room);
    // The real buffer is larger than the room stated in cbOut, so a wrong write would change
    // marker bytes instead of running past the end.
    std::vector<BYTE> out(400, 0xCC);
    DOCUMENTPROPERTYHEADER h{};
    h.cbSize = sizeof h;
    h.pdmIn = reinterpret_cast<PDEVMODEW>(in.data());
    h.pdmOut = reinterpret_cast<PDEVMODEW>(out.data());
    h.cbOut = room;
    h.fMode = kQueryCurrent;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(sheets_(nullptr, reinterpret_cast<LPARAM>(&h)), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(out, std::vector<BYTE>(400, 0xCC));
  }
  // Without an input there is nothing to answer about.
  std::vector<BYTE> out(400, 0xCC);
  // cbOut is 400 here, so the room is enough and the missing input alone causes the refusal.
  EXPECT_EQ(NoSheet(nullptr, &out, kQueryCurrent), -1);
  EXPECT_EQ(out, std::vector<BYTE>(400, 0xCC));
  // A refused query isn't handed to the system UI instead.
  EXPECT_EQ(state_->sheetsCalls, 0);
}

TEST_F(FilterOverStandInTest, TicketProviderWithoutTheSystemUisClassFails) {
  auto get = Proc<PFN_DllGetClassObject>(filter_, "DllGetClassObject");
  auto canUnload = Proc<HRESULT(STDAPICALLTYPE*)()>(filter_, "DllCanUnloadNow");
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(CLSID_PTPROVIDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // Starts non-null, so the check below proves that a failed creation clears the caller's pointer.
  void* provider = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintTicketProvider, &provider), E_FAIL);
  EXPECT_EQ(provider, nullptr);
  // The lock belongs to the DLL and not to this factory: it outlives the Release below and can be
  // undone through another factory.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnload(), S_FALSE) << "a server lock is held";
  // A factory made again only to unlock the server.
  ASSERT_EQ(get(CLSID_PTPROVIDER, IID_IUnknown, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  // With the lock undone and both factories released, nothing holds the DLL.
  EXPECT_EQ(canUnload(), S_OK);
}

// ------------------------------------------------------------------------
// The sample printer with the built filter as its UI DLL and the universal
// driver's UI core beside it.

class FilterOnSamplePrinterTest : public cvxtest::SamplePrinterTest {
 protected:
  // Overrides the base fixture's list, so the driver package is built with the UI core and the
  // filter.
  std::vector<std::string> PackageModules() override {
    std::string lib = cvxtest::BuildLibDir();
    return {lib + "/unidrvui.so", lib + "/cvxfilter.so"};
  }
  void SetUp() override {
    SamplePrinterTest::SetUp();
    if (HasFatalFailure()) return;
    // Full access, because SetDword and SetResolutions write printer data through this handle.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    DWORD need = 0;
    // This first call only asks for the size; with no buffer it fails and fills need.
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), need, &need));
    std::u16string config = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pConfigFile;
    // If another DLL were the driver's UI module, the DeviceCapabilitiesW calls below would not
    // reach the filter.
    ASSERT_NE(config.find(u"cvxfilter"), std::u16string::npos);
    filter_ = LoadLibraryW(config.c_str());
    ASSERT_NE(filter_, nullptr) << cvx::base::LastModuleError();
    // The folder part, up to and including the last backslash, with the core's name: the same path
    // the filter builds for itself. Tests can therefore compare its answers with those of the DLL
    // it forwards to.
    core_ = LoadLibraryW((config.substr(0, config.find_last_of(u'\\') + 1) + u"unidrvui.dll").c_str());
    ASSERT_NE(core_, nullptr);
  }
  void TearDown() override {
    if (filter_) FreeLibrary(filter_);
    // LoadLibraryW gave the test its own reference to the core, apart from the filter's, so it is
    // freed separately.
    if (core_) FreeLibrary(core_);
    if (printer_) ClosePrinter(printer_);
    SamplePrinterTest::TearDown();
  }
  void SetDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                              sizeof value),
              (DWORD)ERROR_SUCCESS);
  }
  void SetResolutions(DWORD count, const std::u16string& list) {
    // The filter reads CVResolutions only when this count is present and not 0.
    SetDword(u"CVResolutionsCount", count);
    // Each entry in the list brings its own null; the one character added to the size is the null
    // that closes the multi-string.
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"CVResolutions"), REG_MULTI_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(list.data())),
                              static_cast<DWORD>((list.size() + 1) * sizeof(WCHAR))),
              (DWORD)ERROR_SUCCESS);
  }
  // The printer's papers as DeviceCapabilities lists them.
  std::vector<WORD> PaperIds() {
    // Without a buffer the call returns the number of papers. A failure is negative and gives an
    // empty vector.
    int n = DeviceCapabilitiesW(name_.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
    std::vector<WORD> ids(n > 0 ? n : 0);
    if (n > 0) DeviceCapabilitiesW(name_.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(ids.data()), nullptr);
    return ids;
  }
  // cbOut is separate from the buffer's real size, so a test can claim less room than there is.
  LONG Query(DWORD mode, std::vector<BYTE>* in, std::vector<BYTE>* out, DWORD cbOut) {
    auto sheets = Proc<PFN_DrvDocumentPropertySheets>(filter_, "DrvDocumentPropertySheets");
    DOCUMENTPROPERTYHEADER h{};
    h.cbSize = sizeof h;
    h.hPrinter = printer_;
    h.pszPrinterName = name_.data();
    h.pdmIn = reinterpret_cast<PDEVMODEW>(in->data());
    h.pdmOut = reinterpret_cast<PDEVMODEW>(out->data());
    h.cbOut = cbOut;
    h.fMode = mode;
    return sheets(nullptr, reinterpret_cast<LPARAM>(&h));
  }

  std::u16string name_ = cvxtest::kSamplePrinter;
  HANDLE printer_ = nullptr;
  HMODULE filter_ = nullptr;
  HMODULE core_ = nullptr;
};

TEST_F(FilterOnSamplePrinterTest, IdentificationCapability) {
  // The size is answered without a buffer, so a caller can ask for it first.
  EXPECT_EQ(DeviceCapabilitiesW(name_.c_str(), nullptr, 22083, nullptr, nullptr), 1538);
  std::vector<BYTE> out(1600, 0xEE);
  EXPECT_EQ(DeviceCapabilitiesW(name_.c_str(), nullptr, 22083, reinterpret_cast<LPWSTR>(out.data()), nullptr), 1538);
  std::vector<BYTE> expected(1538, 0);
  // The marker 22084 is 0x5644, stored low byte first as 44 56.
  expected[0] = 0x44;
  expected[1] = 0x56;
  // Three fields of 512 bytes follow the two marker bytes, at 2, 514 and 1026, and end at 1538.
  // Unused bytes are zero.
  memcpy(&expected[2], "CVGDI6", 6);
  memcpy(&expected[514], "DRV_CVGD", 8);
  memcpy(&expected[1026], "hints_cv", 8);
  EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 1538), expected);
  // The 62 bytes past the answer must keep their marker.
  EXPECT_EQ(std::vector<BYTE>(out.begin() + 1538, out.end()), std::vector<BYTE>(62, 0xEE));
}

TEST_F(FilterOnSamplePrinterTest, ResolutionListLeavesOutOneSmallestValue) {
  // In the second case the smallest value occurs twice and only its first occurrence goes, leaving
  // 600 and 150. In the third only two of three entries are read, so 300 is dropped, 600 stays and
  // 1200 is never seen. The literals are split after each \0 because digits right behind it would
  // join the octal escape, and their lengths are given because a plain constructor stops at the
  // first null.
  struct Case {
    DWORD count;
    std::u16string list;
    std::vector<LONG> pairs;
  } cases[] = {
      {3, std::u16string(u"150\0" u"300\0" u"600\0", 12), {300, 300, 600, 600}},
      {3, std::u16string(u"600\0" u"150\0" u"150\0", 12), {600, 600, 150, 150}},
      {2, std::u16string(u"300\0" u"600\0" u"1200\0", 13), {600, 600}},
  };
  for (const auto& c : cases) {
    SetResolutions(c.count, c.list);
    EXPECT_EQ(DeviceCapabilitiesW(name_.c_str(), nullptr, DC_ENUMRESOLUTIONS, nullptr, nullptr), (int)c.count - 1);
    // Two spare values of -7 at the end show whether the filter writes more than count - 1 pairs.
    std::vector<LONG> out(c.pairs.size() + 2, -7);
    EXPECT_EQ(DeviceCapabilitiesW(name_.c_str(), nullptr, DC_ENUMRESOLUTIONS, reinterpret_cast<LPWSTR>(out.data()),
                                  nullptr),
              (int)c.count - 1);
    std::vector<LONG> expected = c.pairs;
    expected.insert(expected.end(), {-7, -7});
    EXPECT_EQ(out, expected);
  }
}

TEST_F(FilterOnSamplePrinterTest, ResolutionListWithoutItsCountIsTheSystemUis) {
  auto core = Proc<PFN_DrvDeviceCapabilities>(core_, "DrvDeviceCapabilities");
  // CVResolutionsCount isn't set in this test, so the filter has to forward the call; the core is
  // asked directly for the value to expect.
  DWORD expected = core(printer_, name_.data(), DC_ENUMRESOLUTIONS, nullptr, nullptr);
  EXPECT_EQ(DeviceCapabilitiesW(name_.c_str(), nullptr, DC_ENUMRESOLUTIONS, nullptr, nullptr), (int)expected);
}

TEST_F(FilterOnSamplePrinterTest, CurrentPaperQuery) {
  // In the answer, fit is 1 for too wide and 2 for fitting; bitmap is 1 for on and 2 for off.
  // Landscape Letter is 2794 long: above 2000 it gives 1, below 3000 it gives 2. The last case is
  // too wide as well, but a printer that isn't wide-format still gets 2.
  struct Case {
    const char* what;
    DWORD wideFormat, maxWidth;
    SHORT orientation;
    DWORD asBitmap;
    WORD fit, bitmap;
  } cases[] = {
      {"portrait always fits", 1, 2000, DMORIENT_PORTRAIT, 0, 2, 2},
      {"landscape longer than the width", 1, 2000, DMORIENT_LANDSCAPE, 0, 1, 2},
      {"landscape within the width", 1, 3000, DMORIENT_LANDSCAPE, 1, 2, 1},
      {"not a wide-format printer", 0, 2000, DMORIENT_LANDSCAPE, 1, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Printer data outlives a round of the loop, so both values are written again for each case.
    SetDword(u"PrinterClassWidebed", c.wideFormat);
    SetDword(u"MaxPaperWidth", c.maxWidth);
    auto form = Form();
    form->dwSendAsBitmap = c.asBitmap;
    std::vector<BYTE> in = MakeDevmode(Public(DMPAPER_LETTER, 2794, 2159, c.orientation), sizeof(DEVMODEW), 0,
                                       form.get());
    const std::vector<BYTE> inBefore = in;
    std::vector<BYTE> out(400, 0xCC);
    ASSERT_EQ(Query(kQueryCurrent, &in, &out, 376), 1);
    // The comparison starts at 72, just past dmSize and dmDriverExtra: the answer carries its own
    // driver extra size, 156, in place of the input's.
    EXPECT_EQ(memcmp(out.data() + 72, in.data() + 72, 220 - 72), 0) << "public part";
    const BYTE* b = out.data() + 220;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "PCVC");
    EXPECT_EQ(WordAt(b + 4), 156);
    EXPECT_EQ(WordAt(b + 6), c.fit);
    EXPECT_EQ(WordAt(b + 8), 0);
    EXPECT_EQ(WordAt(b + 10), c.bitmap);
    EXPECT_EQ(WordAt(b + 12), c.bitmap);
    // The rest of the block, bytes 14 to 155, has to be zero.
    EXPECT_EQ(std::vector<BYTE>(b + 14, b + 156), std::vector<BYTE>(142, 0));
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 376, out.end()), std::vector<BYTE>(24, 0xCC));
    EXPECT_EQ(in, inBefore);
  }
}

TEST_F(FilterOnSamplePrinterTest, PaperListQuery) {
  // Without this value the filter doesn't answer the list query itself but passes it to the system
  // UI.
  SetDword(u"PrinterClassWidebed", 1);
  const std::vector<WORD> ids = PaperIds();
  // The answer has one pair of bytes for each paper, in the printer's own order, so the index in
  // the DC_PAPERS list also finds Letter's pair.
  const size_t letter = std::find(ids.begin(), ids.end(), DMPAPER_LETTER) - ids.begin();
  ASSERT_LT(letter, ids.size());
  // Letter is 2159 x 2794.
  struct Case {
    // Worked with sides 2159 and 2794: at 2500 only the longer side is too wide, giving 0 and 2.
    // At 3000 both fit, and autorotation turns the sheet because 2794 is more than 20 above 2159,
    // giving 2 and 0. At 2000 even the shorter side is too wide, giving 2 and 2.
    const char* what;
    DWORD maxWidth, autorotate;
    BYTE first, second;
  } cases[] = {
      {"longer side too wide", 2500, 0, 0, 2},
      {"fits both ways", 3000, 0, 0, 0},
      {"turned to fit when autorotating", 3000, 1, 2, 0},
      {"shorter side too wide", 2000, 1, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetDword(u"MaxPaperWidth", c.maxWidth);
    auto form = Form();
    form->dwMediaWord3124 = c.autorotate;
    std::vector<BYTE> in = MakeDevmode(Public(DMPAPER_LETTER, 2794, 2159), sizeof(DEVMODEW), 0, form.get());
    // 220 bytes of public part, an 8-byte block header and two bytes for each paper.
    const DWORD answer = 228 + 2 * static_cast<DWORD>(ids.size());
    std::vector<BYTE> out(answer + 8, 0xCC);
    SetLastError(ERROR_SUCCESS);
    // One byte too few must be refused before anything is written.
    EXPECT_EQ(Query(kQueryList, &in, &out, answer - 1), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(out, std::vector<BYTE>(answer + 8, 0xCC));
    ASSERT_EQ(Query(kQueryList, &in, &out, answer), 1);
    const BYTE* b = out.data() + 220;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "PCVC");
    EXPECT_EQ(WordAt(b + 4), 0);
    EXPECT_EQ(WordAt(b + 6), ids.size());
    EXPECT_EQ(b[8 + 2 * letter], c.first);
    EXPECT_EQ(b[9 + 2 * letter], c.second);
    EXPECT_EQ(std::vector<BYTE>(out.begin() + answer, out.end()), std::vector<BYTE>(8, 0xCC));
  }
}

TEST_F(FilterOnSamplePrinterTest, TicketProviderPassesEveryCallToTheSystemUis) {
  auto get = Proc<PFN_DllGetClassObject>(filter_, "DllGetClassObject");
  auto canUnload = Proc<HRESULT(STDAPICALLTYPE*)()>(filter_, "DllCanUnloadNow");
  cvx::testing::ClearDebugOutput();
  void* none = reinterpret_cast<void*>(1);
  // An interface id in place of the class id serves as a class the filter doesn't offer.
  EXPECT_EQ(get(IID_IPrintTicketProvider, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  // The trace line is written even when the class is refused. The output was cleared above, so it
  // has to be the only line.
  EXPECT_EQ(cvx::testing::TakeDebugOutput(), std::vector<std::u16string>{u"In DLLGetClassObject"});

  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(CLSID_PTPROVIDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  void* aggregated = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IPrintTicketProvider, &aggregated),
            CLASS_E_NOAGGREGATION);
  IPrintTicketProvider* filtered = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&filtered)), S_OK);
  // The provider doesn't need its factory any longer and stays usable after this.
  factory->Release();

  // A second provider, taken straight from the core, supplies the answers to compare with.
  IClassFactory* coreFactory = nullptr;
  ASSERT_EQ(Proc<PFN_DllGetClassObject>(core_, "DllGetClassObject")(CLSID_PTPROVIDER, IID_IClassFactory,
                                                                   reinterpret_cast<void**>(&coreFactory)),
            S_OK);
  IPrintTicketProvider* direct = nullptr;
  ASSERT_EQ(coreFactory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&direct)), S_OK);
  coreFactory->Release();

  // Each answer is the system UI's own.
  auto bind = [&](IPrintTicketProvider* p, INT version, std::vector<std::u16string>* names) {
    SHIMOPTS options = PTSHIM_DEFAULT;
    DWORD flags = 0;
    INT count = 0;
    BSTR* list = nullptr;
    HRESULT hr = p->BindPrinter(printer_, version, &options, &flags, &count, &list);
    for (INT i = 0; i < count; ++i) {
      names->emplace_back(list[i], SysStringLen(list[i]));
      SysFreeString(list[i]);
    }
    CoTaskMemFree(list);
    return hr;
  };
  // Result code and names must agree with the core's for both versions, whether it accepts a
  // version or not.
  for (INT version : {1, 7}) {
    SCOPED_TRACE(version);
    std::vector<std::u16string> viaFilter, viaCore;
    EXPECT_EQ(bind(filtered, version, &viaFilter), bind(direct, version, &viaCore));
    EXPECT_EQ(viaFilter, viaCore);
  }
  BSTR a = nullptr, b = nullptr;
  EXPECT_EQ(filtered->QueryDeviceNamespace(&a), direct->QueryDeviceNamespace(&b));
  // A null BSTR counts as an empty string, so the comparison also works when no namespace is
  // returned.
  EXPECT_EQ(std::u16string(a ? a : u""), std::u16string(b ? b : u""));
  SysFreeString(a);
  SysFreeString(b);
  INT* versions = nullptr;
  // Different starting values: if neither call wrote its count, the comparison below would fail.
  INT count = -1, countDirect = -2;
  INT* versionsDirect = nullptr;
  EXPECT_EQ(filtered->GetSupportedVersions(printer_, &versions, &count),
            direct->GetSupportedVersions(printer_, &versionsDirect, &countDirect));
  EXPECT_EQ(count, countDirect);
  CoTaskMemFree(versions);
  CoTaskMemFree(versionsDirect);
  direct->Release();

  EXPECT_EQ(canUnload(), S_FALSE) << "a provider is alive";
  // 0 means this was the last reference, so the filter's provider is destroyed here and the DLL
  // may unload.
  EXPECT_EQ(filtered->Release(), 0u);
  EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
