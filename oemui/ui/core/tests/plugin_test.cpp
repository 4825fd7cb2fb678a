// The plug-in module and object called directly: the class objects, the
// class factory's choice by interface, GetInfo, PublishDriverInterface,
// QueryColorProfile's profile names, the print-processor check and the
// items on a printer whose core lacks a driver item.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "platform/testing.h"
#include "platform/windows.h"

CVX_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
CVX_EXPORT HRESULT WINAPI DllCanUnloadNow();

namespace {

constexpr CLSID kTicketClass = {0x91723892, 0x45D2, 0x48E2, {0x9E, 0xC9, 0x56, 0x23, 0x79, 0xDA, 0xF9, 0x92}};
constexpr CLSID kOtherClass = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// An object offering the interfaces it is told to, counting what it hands out.
class HelperObject : public IUnknown {
 public:
  explicit HelperObject(std::vector<IID> offered) : offered_(std::move(offered)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    for (const IID& iid : offered_)
      if (IsEqualGUID(iid, riid)) {
        *ppv = this;
        AddRef();
        handed_.push_back(riid);
        return S_OK;
      }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  std::vector<IID> offered_;
  std::vector<IID> handed_;
  ULONG refs_ = 1;
};

IClassFactory* Factory(REFCLSID clsid) {
  IClassFactory* f = nullptr;
  EXPECT_EQ(DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  return f;
}

TEST(PluginModule, ClassObjectsAndTheFactorysChoiceByInterface) {
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(kOtherClass, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(pv, nullptr);
  for (const CLSID& clsid : {CLSID_OEMUI, kTicketClass}) {
    IClassFactory* f = Factory(clsid);
    ASSERT_NE(f, nullptr);
    IPrintOemUI2* ui = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IPrintOemUI2, reinterpret_cast<void**>(&ui)), S_OK);
    ASSERT_NE(ui, nullptr);
    // the caller holds the only reference
    EXPECT_EQ(ui->AddRef(), 2u);
    EXPECT_EQ(ui->Release(), 1u);
    EXPECT_EQ(ui->Release(), 0u);
    // an interface neither object serves
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    HelperObject outer({});
    EXPECT_EQ(f->CreateInstance(&outer, IID_IPrintOemUI, &other), CLASS_E_NOAGGREGATION);
    f->Release();
  }
  IClassFactory* f = Factory(CLSID_OEMUI);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  f->LockServer(TRUE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  f->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  f->Release();
}

TEST(PluginObject, GetInfoAnswersOnlyIntoFourBytes) {
  CCVOemUI* ui = new CCVOemUI();
  DWORD out[2] = {0xAAAAAAAA, 0xAAAAAAAA};
  DWORD needed = 0;
  EXPECT_EQ(ui->GetInfo(OEMGI_GETSIGNATURE, out, 8, &needed), E_FAIL);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(out[0], 0xAAAAAAAAu);
  const struct {
    DWORD mode;
    DWORD answer;
  } cases[] = {{OEMGI_GETSIGNATURE, 0x43565549},  // "CVUI"
               {OEMGI_GETINTERFACEVERSION, 0x00010000},
               {OEMGI_GETVERSION, 0x00010015},
               {OEMGI_GETREQUESTEDHELPERINTERFACES, OEMPUBLISH_IPRINTCOREHELPER}};
  for (const auto& c : cases) {
    out[0] = 0;
    EXPECT_EQ(ui->GetInfo(c.mode, out, 4, &needed), S_OK) << c.mode;
    EXPECT_EQ(out[0], c.answer) << c.mode;
  }
  // modes without an answer need nothing: the size stays as it was
  for (DWORD mode : {DWORD(OEMGI_GETPUBLISHERINFO), DWORD(9)}) {
    needed = 0x55;
    EXPECT_EQ(ui->GetInfo(mode, out, 4, &needed), E_FAIL) << mode;
    EXPECT_EQ(needed, 0x55u) << mode;
  }
  // a missing buffer or size pointer is refused as invalid data
  out[0] = 0xAAAAAAAA;
  SetLastError(0);
  EXPECT_EQ(ui->GetInfo(OEMGI_GETVERSION, out, 4, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(out[0], 0xAAAAAAAAu);
  needed = 0x55;
  SetLastError(0);
  EXPECT_EQ(ui->GetInfo(OEMGI_GETVERSION, nullptr, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(needed, 0x55u);
  ui->Release();
}

TEST(PluginObject, PublishDriverInterfaceKeepsEachHelperOnce) {
  CCVOemUI* ui = new CCVOemUI();
  // first the core helper alone: no driver UI, the core helper kept, S_OK
  HelperObject core({IID_IPrintCoreHelper});
  EXPECT_EQ(ui->PublishDriverInterface(&core), S_OK);
  EXPECT_EQ(core.handed_.size(), 1u);
  // then the driver UI: kept, and only it is asked for
  HelperObject driver({IID_IPrintOemDriverUI, IID_IPrintCoreHelper});
  EXPECT_EQ(ui->PublishDriverInterface(&driver), S_OK);
  ASSERT_EQ(driver.handed_.size(), 1u);
  EXPECT_TRUE(IsEqualGUID(driver.handed_[0], IID_IPrintOemDriverUI));
  // both held: nothing more is asked for
  EXPECT_EQ(ui->PublishDriverInterface(&driver), S_OK);
  EXPECT_EQ(driver.handed_.size(), 1u);
  ui->Release();
  EXPECT_EQ(core.refs_, 1u);
  EXPECT_EQ(driver.refs_, 1u);
}

// ---- calls with a core of the test's own making

// The core's two item functions over a table of current options.
std::map<std::string, std::string>* g_options = nullptr;

BOOL APIENTRY GetSetting(PVOID, PCSTR feature, PVOID out, DWORD cb, PDWORD needed, PDWORD count) {
  std::string value;
  if (g_options != nullptr) {
    auto it = g_options->find(feature);
    if (it != g_options->end()) value = it->second;
  }
  *needed = (DWORD)value.size() + 1;
  if (count != nullptr) *count = 1;
  if (out == nullptr || cb < *needed) return FALSE;
  std::memcpy(out, value.c_str(), value.size() + 1);
  return TRUE;
}
BOOL APIENTRY UpdateSetting(PVOID, PVOID, DWORD, DWORD) { return TRUE; }

class FakeCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "fakecore" + std::to_string(++n);
    setup.modules = {"cvxstrings", "cvxprocessor"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    g_options = &options_;
    procs_ = {GetSetting, UpdateSetting};
    obj_ = {sizeof(OEMUIOBJ), &procs_};
    ui_ = new CCVOemUI();
  }
  void TearDown() override {
    if (ui_ != nullptr) ui_->Release();
    g_options = nullptr;
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  std::map<std::string, std::string> options_;
  OEMUIPROCS procs_{};
  OEMUIOBJ obj_{};
  HANDLE printer_ = nullptr;
  CCVOemUI* ui_ = nullptr;
};

// The profile name: the option of "CVICCProfileName" with its escapes
// decoded, or a fixed name for the Adobe RGB and HueGuard input spaces.
TEST_F(FakeCoreTest, QueryColorProfileNamesTheProfile) {
  options_["CVXMLFileUsed"] = "cvxoffice.xml";
  DEVMODEW pub{};
  pub.dmSize = sizeof pub;
  std::vector<BYTE> packed(CV_PACKED_DEVMODE_SIZE, 0);
  const struct {
    const char* space;
    const char* option;
    std::u16string name;
  } cases[] = {
      {"sRGB", "Profile_0A_3x_4_1icc", u"Profile A(x).icc"},
      {"sRGB", "a__b_2c_5", u"a_b-c+"},
      {"sRGB", "ab_9cd", u"ab"},  // an unknown escape ends the name
      {"sRGB", "end_", u"end_"},
      {"adobergb", "Profile_0A", u"Adobe RGB (1998).icc"},
      {"CVHueGuard", "Profile_0A", u"sRGB Color Space Profile.icm"},
  };
  for (const auto& c : cases) {
    options_["CVInputColorSpace"] = c.space;
    options_["CVICCProfileName"] = c.option;
    WCHAR buffer[64] = {};
    ULONG cb = sizeof buffer;
    FLONG flags = 0;
    EXPECT_EQ(ui_->QueryColorProfile(printer_, &obj_, &pub, packed.data(), QCP_DEVICEPROFILE, buffer, &cb, &flags),
              S_OK)
        << c.option;
    EXPECT_EQ(std::u16string(buffer), c.name) << c.option;
    EXPECT_EQ(flags, (FLONG)QCP_PROFILEDISK);
  }
  // a buffer too small: the size needed, ERROR_INSUFFICIENT_BUFFER
  options_["CVInputColorSpace"] = "ADOBERGB";
  WCHAR small[5] = {};
  ULONG cb = 10;
  FLONG flags = 0;
  EXPECT_EQ(ui_->QueryColorProfile(printer_, &obj_, &pub, packed.data(), QCP_DEVICEPROFILE, small, &cb, &flags), E_FAIL);
  EXPECT_EQ(cb, 42u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // another query mode is refused
  cb = 64;
  EXPECT_EQ(ui_->QueryColorProfile(printer_, &obj_, &pub, packed.data(), QCP_SOURCEPROFILE, small, &cb, &flags), E_FAIL);
}

// The print-processor kind (offset 24) and EMF level (offset 36) by the
// queue's print processor and port.
TEST_F(FakeCoreTest, PrintProcessorCheckTable) {
  const struct {
    const char16_t* processor;
    const char16_t* port;
    DWORD kind;
    DWORD level;
  } cases[] = {
      {u"cvxprocessor", u"C:\\Out\\office.prn", 1, 3},
      {u"winprint", u"C:\\Out\\office.prn", 2, 2},
      {u"otherproc", u"C:\\Out\\office.prn", 3, 1},
      {u"cvxprocessor", u"FILE:", 1, 1},
  };
  for (const auto& c : cases) {
    DWORD need = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterW(printer_, 2, buf.data(), need, &need));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    std::u16string processor = c.processor, port = c.port;
    info->pPrintProcessor = processor.data();
    info->pPortName = port.data();
    if (!SetPrinterW(printer_, 2, buf.data(), 0)) {
      // a processor the spooler does not know: the check reads the sheet information only
      ui_->VLoadStringModules(printer_);
      lstrcpynW(ui_->m_SheetInfo.szPrintProcessorFile, (processor + u".dll").c_str(), 256);
      lstrcpynW(ui_->m_SheetInfo.szPortName, c.port, 256);
    } else {
      ui_->VLoadStringModules(printer_);
    }
    std::vector<BYTE> image(sizeof(PRIVATEDEVMODE), 0);
    OEMCUIPPARAM param{};
    param.cbSize = sizeof param;
    param.poemuiobj = &obj_;
    param.hPrinter = printer_;
    param.pOEMDM = image.data();
    ui_->m_UIContext.m_pOEMUIParam = &param;
    ui_->VCheckPrintProcessor();
    ui_->m_UIContext.m_pOEMUIParam = nullptr;
    EXPECT_EQ(cvtest::Dw(image.data(), 24), c.kind) << cvtest::Dw(image.data(), 24);
    EXPECT_EQ(cvtest::Dw(image.data(), 36), c.level);
  }
}

// Without the core's orientation, page-order and watermark items the plug-in's own
// items are hidden headers, never zeroed items.
TEST_F(FakeCoreTest, DocumentItemsWithoutDriverItemsAreHiddenHeaders) {
  HANDLE heap = HeapCreate(0, 0, 0);
  std::vector<OPTITEM> items(4);
  std::memset(items.data(), 0xCC, items.size() * sizeof(OPTITEM));
  OEMCUIPPARAM caller{};
  caller.cbSize = sizeof caller;
  caller.poemuiobj = &obj_;
  caller.hPrinter = printer_;
  caller.hOEMHeap = heap;
  caller.pOEMOptItems = items.data();
  caller.cOEMOptItems = 4;
  OEMCUIPPARAM copy = caller;
  ui_->m_UIContext.m_pOEMUIParam = &copy;
  ui_->m_UIContext.m_pCallerOEMUIParam = &caller;
  EXPECT_TRUE(ui_->BBuildDocumentOptItems());
  ui_->m_UIContext.m_pOEMUIParam = nullptr;
  ui_->m_UIContext.m_pCallerOEMUIParam = nullptr;
  EXPECT_EQ(std::u16string(items[0].pName), u"Layout Options");
  EXPECT_EQ(items[0].HelpIndex, 15251u);
  for (int i = 1; i < 4; i++) {
    EXPECT_EQ(items[i].cbSize, sizeof(OPTITEM)) << i;
    EXPECT_EQ(items[i].pOptType, nullptr) << i;
    EXPECT_TRUE(items[i].Flags & OPTIF_HIDE) << i;
    EXPECT_EQ(items[i].DMPubID, i == 1 ? 103 : i == 2 ? 104 : 0);
  }
  EXPECT_NE(caller.OEMCUIPCallback, nullptr);
  ASSERT_NE(caller.pOEMUserData, nullptr);
  // the user data: context, sheet information, rules, UI state, plug-in
  void** data = static_cast<void**>(caller.pOEMUserData);
  EXPECT_EQ(data[0], &ui_->m_UIContext);
  EXPECT_EQ(data[4], ui_);
  HeapDestroy(heap);
}

}  // namespace

namespace {

// The packed part a call left in the caller's DEVMODE, unpacked.
std::vector<BYTE> Unpacked(const std::vector<BYTE>& packed) {
  DWORD cb = 0;
  if (!CCVCommon::BDecompressPrivateBlock(packed.data(), nullptr, &cb) || cb == 0) return {};
  std::vector<BYTE> image(cb);
  if (!CCVCommon::BDecompressPrivateBlock(packed.data(), image.data(), &cb)) return {};
  return image;
}

// A caller's block without a current packed part gets a default working
// form, packed back at the end of the call; a mode other than 1 or 2 is
// refused and leaves the block as it was.
TEST_F(FakeCoreTest, CommonUIPropPacksADefaultFormWhenTheCallerHasNone) {
  DEVMODEW pub{};
  pub.dmSize = sizeof pub;
  pub.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  pub.dmPaperSize = 9;  // A4
  pub.dmOrientation = DMORIENT_PORTRAIT;
  std::vector<BYTE> part(CV_PACKED_DEVMODE_SIZE, 0x5A);
  OEMCUIPPARAM caller{};
  caller.cbSize = sizeof caller;
  caller.poemuiobj = &obj_;
  caller.hPrinter = printer_;
  std::u16string name = u"CVX Office";
  caller.pPrinterName = name.data();
  caller.pPublicDM = &pub;
  caller.pOEMDM = part.data();
  EXPECT_FALSE(ui_->BCommonUIProp(3, &caller));
  EXPECT_EQ(part, std::vector<BYTE>(CV_PACKED_DEVMODE_SIZE, 0x5A));
  EXPECT_EQ(caller.cOEMOptItems, 0u);

  ASSERT_TRUE(ui_->BCommonUIProp(OEMCUIP_DOCPROP, &caller));
  EXPECT_EQ(caller.cOEMOptItems, 4u);  // layout options, orientation, page order, watermarks
  EXPECT_EQ(cvtest::Dw(part.data(), 4), 0x43565549u);  // "CVUI", the packed signature
  std::vector<BYTE> image = Unpacked(part);
  ASSERT_EQ(image.size(), (size_t)CV_PRIVATE_DEVMODE_SIZE);
  EXPECT_EQ(cvtest::Dw(image.data(), 8), 0x00010015u);  // the version
  EXPECT_EQ(cvtest::Sh(image.data(), 108), 9);            // the paper of the public DEVMODE
}

// A large-format printer's document sheet loads the printer's paper list
// and names the blank media options after its custom papers, then its
// extended ones; an office printer's sheet leaves them blank.
TEST_F(FakeCoreTest, LargeFormatSheetNamesBlankMediaFromThePaperList) {
  const struct {
    const char16_t *name, *category;
  } papers[] = {{u"Canvas Satin", u"CUSTOM"}, {u"Backlit Film", u"CV_EXTENDED_MEDIA"}, {u"Photo Gloss", u"CUSTOM"}};
  const std::u16string list = u"PrinterDriverData\\PaperList";
  DWORD count = 3;
  ASSERT_EQ(SetPrinterDataExW(printer_, list.c_str(), u"PaperCount", REG_DWORD, reinterpret_cast<LPBYTE>(&count), 4),
            DWORD(ERROR_SUCCESS));
  for (int n = 0; n < 3; n++) {
    const std::u16string key = list + u"\\Paper" + char16_t(u'1' + n);
    for (auto [value, text] : {std::pair{u"Name", papers[n].name}, std::pair{u"CategoryId", papers[n].category}})
      ASSERT_EQ(SetPrinterDataExW(printer_, key.c_str(), value, REG_SZ,
                                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text)),
                                  DWORD((std::char_traits<char16_t>::length(text) + 1) * 2)),
                DWORD(ERROR_SUCCESS));
  }
  for (const char* printerClass : {"CVOffice", "CVWidebed"}) {
    SCOPED_TRACE(printerClass);
    options_["CVPrinterClass"] = printerClass;
    std::u16string texts[] = {u"Plain", u" ", u" ", u" ", u" "};
    OPTPARAM params[5] = {};
    for (int i = 0; i < 5; i++) {
      params[i].cbSize = sizeof(OPTPARAM);
      params[i].pData = texts[i].data();
    }
    OPTTYPE type{};
    type.cbSize = sizeof type;
    type.Type = TVOT_LISTBOX;
    type.Count = 5;
    type.pOptParam = params;
    std::u16string itemName = u"Media Type";
    OPTITEM item{};
    item.cbSize = sizeof item;
    item.pName = itemName.data();
    item.pOptType = &type;
    item.DMPubID = DMPUB_MEDIATYPE;
    DEVMODEW pub{};
    pub.dmSize = sizeof pub;
    pub.dmFields = DM_PAPERSIZE;
    pub.dmPaperSize = 1;
    std::vector<BYTE> part(CV_PACKED_DEVMODE_SIZE, 0);
    std::u16string name = u"CVX Office";
    OEMCUIPPARAM caller{};
    caller.cbSize = sizeof caller;
    caller.poemuiobj = &obj_;
    caller.hPrinter = printer_;
    caller.hOEMHeap = GetProcessHeap();
    caller.pPrinterName = name.data();
    caller.pPublicDM = &pub;
    caller.pOEMDM = part.data();
    caller.pDrvOptItems = &item;
    caller.cDrvOptItems = 1;
    // the first call counts the plug-in's items, the second builds the sheet
    ASSERT_TRUE(ui_->BCommonUIProp(OEMCUIP_DOCPROP, &caller));
    std::vector<OPTITEM> own(std::max<DWORD>(caller.cOEMOptItems, 1));
    caller.pOEMOptItems = own.data();
    ui_->BCommonUIProp(OEMCUIP_DOCPROP, &caller);
    std::vector<std::u16string> shown;
    for (int i = 1; i < 5; i++) shown.push_back(params[i].pData);
    if (std::string(printerClass) == "CVWidebed")
      EXPECT_EQ(shown, (std::vector<std::u16string>{u"Canvas Satin", u"Photo Gloss", u"Backlit Film", u" "}));
    else
      EXPECT_EQ(shown, (std::vector<std::u16string>{u" ", u" ", u" ", u" "}));
  }
}

// After a page change, with the sample printer's own paper lists: a paper
// of the list takes the list's size; a custom size keeps its own, the
// user's size (which the list gives as the largest the printer takes, 8.5 by
// 14 inches) and a paper the list does not name alike. Both reach the
// working image and the pages' image; the start page is carried; the
// working image is packed into the core's part.
TEST_F(FakeCoreTest, SyncAfterPageChangeKeepsACustomSizeAndPacks) {
  std::u16string name = u"CVX Office";
  std::u16string port;
  {
    PRINTER_INFO_2W* pInfo = nullptr;
    ASSERT_TRUE(CCVCommon::BGetPrinterInfo2(printer_, nullptr, nullptr, &pInfo));
    port = pInfo->pPortName;
    LocalFree(pInfo);
  }
  CVSHEETINFO& si = ui_->m_SheetInfo;
  DWORD cSizes = 0;
  ASSERT_TRUE(CCVCommon::BGetPaperSizeIndices(name.c_str(), port.c_str(), nullptr, &si.cPapers, &si.pwPaperIds));
  ASSERT_TRUE(CCVCommon::BGetPaperSizes(name.c_str(), port.c_str(), nullptr, &cSizes, &si.pPaperSizes));
  ASSERT_EQ(cSizes, si.cPapers);
  // the list names the user's size with the largest custom size
  bool fUserListed = false;
  for (DWORD i = 0; i < si.cPapers; i++)
    if (si.pwPaperIds[i] == DMPAPER_USER) {
      fUserListed = true;
      EXPECT_EQ(si.pPaperSizes[i].x, 2159);
      EXPECT_EQ(si.pPaperSizes[i].y, 3556);
    }
  EXPECT_TRUE(fUserListed);
  const struct {
    SHORT paper, width, length;
    SHORT expectWidth, expectLength;
  } cases[] = {
      {DMPAPER_A4, 1000, 1000, 2100, 2970},       // A4 from the list
      {DMPAPER_LETTER, 2000, 3000, 2159, 2794},   // Letter from the list
      {DMPAPER_USER, 2000, 3000, 2000, 3000},     // the user's size keeps its own
      {120, 1500, 2500, 1500, 2500},              // so does a paper the list does not name
  };
  for (const auto& c : cases) {
    DEVMODEW pub{};
    pub.dmSize = sizeof pub;
    pub.dmPaperSize = c.paper;
    pub.dmPaperWidth = c.width;
    pub.dmPaperLength = c.length;
    std::vector<BYTE> w(sizeof(PRIVATEDEVMODE), 0);
    ASSERT_TRUE(CCVCommon::BDefaultPrivateDevmode(reinterpret_cast<PRIVATEDEVMODE*>(w.data()), &pub, printer_));
    std::memcpy(&ui_->m_UIContext.m_UIState, w.data(), w.size());
    ui_->m_UIContext.m_UIState.lStartPage = 812;
    ui_->m_UIContext.m_pUIState = &ui_->m_UIContext.m_UIState;
    std::vector<BYTE> part(CV_PACKED_DEVMODE_SIZE, 0);
    OEMCUIPPARAM caller{};
    caller.cbSize = sizeof caller;
    caller.poemuiobj = &obj_;
    caller.hPrinter = printer_;
    caller.pPublicDM = &pub;
    caller.pOEMDM = part.data();
    OEMCUIPPARAM copy = caller;
    copy.pOEMDM = w.data();
    ui_->m_UIContext.m_pOEMUIParam = &copy;
    ui_->m_UIContext.m_pCallerOEMUIParam = &caller;
    ui_->VSyncAfterPageChange();
    ui_->m_UIContext.m_pOEMUIParam = nullptr;
    ui_->m_UIContext.m_pCallerOEMUIParam = nullptr;
    EXPECT_EQ(pub.dmPaperWidth, c.expectWidth) << c.paper;
    EXPECT_EQ(pub.dmPaperLength, c.expectLength) << c.paper;
    for (const BYTE* image : {static_cast<const BYTE*>(w.data()), reinterpret_cast<const BYTE*>(&ui_->m_UIContext.m_UIState)}) {
      EXPECT_EQ(cvtest::Sh(image, 108), c.paper);
      EXPECT_EQ(cvtest::Sh(image, 110), c.expectLength);
      EXPECT_EQ(cvtest::Sh(image, 112), c.expectWidth);
    }
    std::vector<BYTE> packed = Unpacked(part);
    ASSERT_EQ(packed.size(), (size_t)CV_PRIVATE_DEVMODE_SIZE) << "the working image was packed";
    EXPECT_EQ(cvtest::Dw(packed.data(), 7140), 812u);
    EXPECT_EQ(cvtest::Sh(packed.data(), 108), c.paper);
  }
}

}  // namespace

namespace {

// The roll values reset to the "unknown" texts, per user and as printer
// data: rolls 1 and 2 for "2Rolls", 1 to 3 for another option without "_";
// nothing without a current option.
TEST_F(FakeCoreTest, RollValuesResetForTheInstalledRolls) {
  OEMCUIPPARAM param{};
  param.cbSize = sizeof param;
  param.poemuiobj = &obj_;
  param.hPrinter = printer_;
  ui_->m_UIContext.m_pOEMUIParam = &param;
  auto stored = [&](const std::u16string& value) {
    std::u16string v = value;
    DWORD type = 0, cb = 0;
    return GetPrinterDataW(printer_, v.data(), &type, nullptr, 0, &cb) == ERROR_MORE_DATA && type == REG_SZ;
  };
  auto clear = [&] {
    for (const char16_t* roll : {u"Roll1", u"Roll2", u"Roll3"})
      for (const char16_t* field : {u"Name", u"Type", u"Width", u"CustomWidth"}) {
        std::u16string v = std::u16string(roll) + field;
        DeletePrinterDataW(printer_, v.data());
      }
  };
  const struct {
    const char* option;  // null: none
    int rolls;
  } cases[] = {{"2Rolls", 2}, {"3Rolls", 3}, {nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option != nullptr ? c.option : "(none)");
    clear();
    options_.clear();
    if (c.option != nullptr) options_["InstalledRolls"] = c.option;
    ui_->IResetNumberedRollValues();
    for (int i = 1; i <= 3; i++)
      for (const char16_t* field : {u"Name", u"Type", u"Width", u"CustomWidth"})
        EXPECT_EQ(stored(u"Roll" + std::u16string(1, char16_t(u'0' + i)) + field), i <= c.rolls) << i;
  }
  ui_->m_UIContext.m_pOEMUIParam = nullptr;
}

}  // namespace
