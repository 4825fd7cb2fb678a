// The render plug-in's module entry points, class factory and plug-in object.
#include "commonrenderextn/frontend/plugin.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/xmlhelper.h"
#include "commonrenderextn/frontend/hooks.h"
#include "commonrenderextn/frontend/jobhelpers.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/pjl.h"
#include "commonrenderextn/frontend/preview.h"
#include "platform/windows.h"

namespace {

// LockServer changes the count with interlocked calls, since clients may lock from several
// threads. DllCanUnloadNow answers S_FALSE while it is not zero.
LONG volatile g_cServerLocks = 0;
HINSTANCE g_hInstance = nullptr;

bool SameGuid(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

// Sets the thread error and answers E_FAIL.
HRESULT FailHr(DWORD error) {
  SetLastError(error);
  return E_FAIL;
}

// Gives null both for a null device object and for one whose pdevOEM is not set, so callers need a
// single test for the two cases.
COemPdev* PdevOf(PDEVOBJ pdevobj) { return pdevobj != nullptr ? static_cast<COemPdev*>(pdevobj->pdevOEM) : nullptr; }

// Case is ignored, so an option stored as "true" matches "TRUE".
bool IsText(LPCWSTR a, LPCWSTR b) { return lstrcmpiW(a, b) == 0; }

// The helper document named by "CVXMLFileUsed" in the driver directory (a
// document that does not open reads as empty).
CCVXmlHelper* PLoadHelperDocument(CRenderSettings* s) {
  WCHAR szFile[kOptionCch] = {};
  LPWSTR pszPath = nullptr;
  if (s->IGetOption(u"CVXMLFileUsed", szFile) != 1 || s->pdevobj == nullptr ||
      !CCVCommon::BGetDriverFilePath(s->pdevobj->hPrinter, &pszPath, szFile))
    return nullptr;
  // The caller owns the document and must delete it. Running out of memory gives null, which the
  // callers handle like a missing document.
  CCVXmlHelper* p = new (std::nothrow) CCVXmlHelper(pszPath);
  LocalFree(pszPath);
  return p;
}

// Reads the leading digits and stops at the first other character: "600dpi" gives 600. Null, an
// empty text, a sign or a leading blank gives lDefault.
LONG LDecimal(LPCWSTR psz, LONG lDefault) {
  if (psz == nullptr || *psz < u'0' || *psz > u'9') return lDefault;
  LONG v = 0;
  for (; *psz >= u'0' && *psz <= u'9'; ++psz) v = v * 10 + (*psz - u'0');
  return v;
}

// The preview value of an option: its case in the document's switch
// "Preview_<feature>"; -1 when the option, the case or the document is missing.
LONG LPreviewValue(CRenderSettings* s, CCVXmlHelper* xml, LPCWSTR pszFeature) {
  WCHAR sz[kOptionCch];
  // sz has to be filled before the document is asked, because the option's current value is the
  // case looked up in the switch.
  if (s->IGetOption(pszFeature, sz) != 1 || xml == nullptr) return -1;
  // For "MediaType" the name becomes "Preview_MediaType", and it is passed for both name arguments
  // of the lookup.
  std::u16string name = std::u16string(u"Preview_") + pszFeature;
  LPWSTR pszData = nullptr;
  if (!xml->BEvalSwitchCase(name.c_str(), name.c_str(), sz, &pszData)) return -1;
  // Case data that does not start with a digit also ends as -1, the same answer as a missing case.
  LONG v = LDecimal(pszData, -1);
  LocalFree(pszData);
  return v;
}

// The options a preview reports to the print processor.
void VReadPreviewOptions(CRenderSettings* s) {
  // Runs from EnablePDEV once the state has its defaults. Without a helper document the values
  // that come from LPreviewValue are -1, while the plain option tests below still work.
  RENDERSTATE* st = s->pState;
  CCVXmlHelper* xml = PLoadHelperDocument(s);
  WCHAR sz[kOptionCch];
  // Both lambdas write into the shared sz, so its content lasts only until the next call of
  // either.
  auto is = [&](LPCWSTR f, LPCWSTR v) { return s->IGetOption(f, sz) == 1 && IsText(sz, v); };
  // True only for an option that is present and has neither of the given values. A missing option
  // therefore counts as off, not as "different from FALSE".
  auto presentNot = [&](LPCWSTR f, LPCWSTR v1, LPCWSTR v2) {
    return s->IGetOption(f, sz) == 1 && !IsText(sz, v1) && (v2 == nullptr || !IsText(sz, v2));
  };
  st->bOovPreview = presentNot(u"CVOOVPrintPreview", u"FALSE", nullptr);
  st->iPreviewResolution = s->IGetOption(u"CVPrintPreviewBmpRes", sz) == 1 ? LDecimal(sz, 96) : 96;
  st->iPreviewMaxMPixels = s->IGetOption(u"CVPrintPreviewMaxMPixels", sz) == 1 ? LDecimal(sz, 25) : 25;
  st->iPreviewMediaType = LPreviewValue(s, xml, u"MediaType");
  st->iPreviewQuality = LPreviewValue(s, xml, u"PrintQuality");
  st->iPreviewInputBin = LPreviewValue(s, xml, u"InputBin");
  // The default goes in first, so it stands when there is no document or the document lacks the
  // entry.
  st->iBandingMaxPixels = 4096000;
  LPWSTR pszData = nullptr;
  if (xml != nullptr &&
      xml->BEvalSwitchCase(u"CVPrintPreviewBandingMaxPixels", u"BandingMaximumPixelNumber", nullptr, &pszData)) {
    st->iBandingMaxPixels = LDecimal(pszData, 4096000);
    LocalFree(pszData);
  }
  // The order of the three steps on bPreviewRoll matters. The input bin proposes a value, a stored
  // "Unloaded" roll clears it, and an explicit "Roll" sets it again. So "PrinterAutoSelect" with
  // an unloaded roll ends as 0, but "Roll" with an unloaded roll ends as 1. A missing InputBin
  // option leaves the earlier value in place.
  if (s->IGetOption(u"InputBin", sz) == 1) st->bPreviewRoll = IsText(sz, u"Roll") || IsText(sz, u"PrinterAutoSelect");
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (s->pdevobj->hPrinter != nullptr &&
      CCVCommon::BReadUserPrinterSetting(s->pdevobj->hPrinter, u"CVBIDIInfo", u"RollWidth", &pb, &cb) && pb &&
      IsText(reinterpret_cast<LPCWSTR>(pb), u"Unloaded"))
    st->bPreviewRoll = 0;
  if (pb) LocalFree(pb);
  if (is(u"InputBin", u"Roll")) st->bPreviewRoll = 1;
  st->iPreviewMargins = LPreviewValue(s, xml, u"CVPrintWithMargins");
  // Only a value of 0 hands over to CVBorderless. A missing option reads as -1 and stays -1,
  // without trying the second feature.
  if (st->iPreviewMargins == 0) st->iPreviewMargins = LPreviewValue(s, xml, u"CVBorderless");
  st->iPreviewGloss = LPreviewValue(s, xml, u"CVQKDGlossEnhancer");
  st->iPreviewColorMgmt = LPreviewValue(s, xml, u"CVColorMgmtOptions");
  // Works like the margins above: 0 defers to the input colour space, -1 does not.
  if (st->iPreviewColorMgmt == 0) st->iPreviewColorMgmt = LPreviewValue(s, xml, u"CVInputColorSpace");
  st->iPreviewEmulation = LPreviewValue(s, xml, u"CVEmulatedPrinters");
  // This flag is only ever raised here; any other colour space leaves it as it was.
  if (is(u"CVInputColorSpace", u"PRINTEREMULATION")) st->bPrinterEmulation = 1;
  st->bRemoveMarginsBetweenPages = presentNot(u"CVRemoveMarginsBetweenPages", u"Disabled", u"FALSE");
  st->bNoMargins = is(u"CVPrintWithMargins", u"NoMargins");
  st->bMaximumDetail = presentNot(u"CVMaximumDetail", u"Disabled", u"FALSE");
  st->bMorePasses = presentNot(u"CVMorePasses", u"Disabled", nullptr);
  st->bAutoCutterOff = presentNot(u"CVDisableAutoCutter", u"FALSE", nullptr);
  st->bSaveRollPaper = presentNot(u"CVSaveRollPaper", u"FALSE", nullptr);
  st->bTransverse = presentNot(u"CVTransverse", u"FALSE", nullptr);
  st->bOversizePaper = is(u"CVPrintWithMargins", u"OversizePaper");
  st->bPureBlack = is(u"CVColorOptions", u"PureBlack");
  delete xml;
}

// The roll width of a large-format printer in tenths of a millimetre.
DWORD DWRollWidth(CRenderSettings* s) {
  // Two sources are tried in order: the AutoRollWidth value stored for the printer, then the first
  // roll sheet of the helper document. The result is 0 when neither gives a width.
  BYTE* pb = nullptr;
  DWORD cb = 0, roll = 0;
  if (s->pdevobj->hPrinter != nullptr &&
      CCVCommon::BReadUserPrinterSetting(s->pdevobj->hPrinter, u"CVBIDIInfo", u"AutoRollWidth", &pb, &cb) && pb &&
      cb >= 4)
    memcpy(&roll, pb, 4);
  if (pb) LocalFree(pb);
  // A stored width of 0 counts as unknown and falls through to the document.
  if (roll != 0) return roll;
  CCVXmlHelper* xml = PLoadHelperDocument(s);
  if (xml == nullptr) return 0;
  IXMLDOMNode* entry = xml->PFirstRollSheet();
  LPWSTR width = nullptr;
  if (entry != nullptr) {
    // Only the width is wanted; the other limits are declined with null pointers. The text comes
    // back in local memory and is freed below.
    xml->BReadRollLimits(entry, nullptr, nullptr, &width, nullptr, nullptr);
    entry->Release();
  }
  float inches = 0;
  if (width != nullptr) {
    CCVXmlHelper::BParseFloat(width, &inches);
    LocalFree(width);
  }
  delete xml;
  // An inch is 254 tenths of a millimetre, so a width of 24 inches gives 6096. A text that leaves
  // inches at 0 gives 0.
  return inches > 0 ? (DWORD)(inches * 254) : 0;
}

}  // namespace

LONG LGetServerLocks() { return g_cServerLocks; }

// ---------------------------------------------------------------- helpers
BOOL BIsImplementedMethod(const char* pszName) {
  // GetImplementedMethod answers the core from this list, by exact, case-sensitive comparison. A
  // method whose body only returns E_NOTIMPL must stay out of it, and one that gains a real body
  // needs its name here.
  static const char* const kNames[] = {"CommandCallback", "DisableDriver", "DisablePDEV", "DriverDMS",
                                       "DevMode",         "EnableDriver",  "EnablePDEV",  "GetInfo",
                                       "GetPDEVAdjustment", "ResetPDEV",   "SetBandSize"};
  if (pszName == nullptr) return FALSE;
  for (const char* n : kNames)
    if (strcmp(n, pszName) == 0) return TRUE;
  return FALSE;
}

// Takes what follows the last backslash and raises a to z to capitals: "C:\drv\page.dll" gives
// "PAGE.DLL", and a path ending in a backslash gives an empty name. pszOut must hold 256
// characters and must not be the path's own buffer, because it is emptied before the path is read.
LPWSTR SZFileNameOfPath(LPCWSTR pszPath, LPWSTR pszOut) {
  if (pszOut == nullptr) return nullptr;
  pszOut[0] = 0;
  if (pszPath == nullptr) return pszOut;
  LPCWSTR pszName = pszPath;
  for (LPCWSTR p = pszPath; *p; ++p)
    if (*p == u'\\') pszName = p + 1;
  lstrcpynW(pszOut, pszName, 256);
  for (LPWSTR p = pszOut; *p; ++p)
    if (*p >= u'a' && *p <= u'z') *p = (WCHAR)(*p - 32);
  return pszOut;
}

// pszPathOut receives the whole path, not just the directory, cut to 255 characters. The file name
// is then taken from that copy. Both buffers need room for 256 characters, and both are left empty
// for a null path.
void VSplitPath(LPCWSTR pszPath, LPWSTR pszPathOut, LPWSTR pszFileOut) {
  if (pszPathOut == nullptr || pszFileOut == nullptr) return;
  pszPathOut[0] = pszFileOut[0] = 0;
  if (pszPath == nullptr) return;
  lstrcpynW(pszPathOut, pszPath, 256);
  SZFileNameOfPath(pszPathOut, pszFileOut);
}

// The codes are not the counts themselves: code 4 means 6 pages. Codes 6 and 7 both give 16, and
// any unlisted code counts as one page per sheet.
int IPagesPerSheetCount(DWORD dwCode) {
  switch (dwCode) {
    case 2: return 2;
    case 3: return 4;
    case 4: return 6;
    case 5: return 9;
    case 6:
    case 7: return 16;
    default: return 1;
  }
}

BOOL BNewGuidString(LPSTR* ppszGuid) {
  if (ppszGuid == nullptr) return FALSE;
  GUID g;
  if (FAILED(CoCreateGuid(&g))) return FALSE;
  // The text is 32 lower-case hex digits and four hyphens, without braces. With its final zero it
  // takes 37 of the 40 bytes.
  char sz[40];
  snprintf(sz, sizeof sz, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", (unsigned)g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // The string is local memory that the caller must release with LocalFree.
  LPSTR p = static_cast<LPSTR>(LocalAlloc(LPTR, strlen(sz) + 1));
  if (p != nullptr) {
    memcpy(p, sz, strlen(sz) + 1);
    *ppszGuid = p;
  }
  return TRUE;
}

// Picks a band height from the page's size in bytes, the physical memory and a trial allocation.
// E_NOTIMPL leaves *pdwBandHeight untouched, so the core stays with its own figure. S_OK comes
// only with a height that is a multiple of 16, above zero and not above dwMaxBandHeight.
HRESULT HComputeBandSize(PDEVOBJ pdevobj, DWORD dwLineSize, DWORD dwPageHeight, DWORD dwMaxBandHeight,
                         PDWORD pdwBandHeight) {
  if (pdevobj == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return E_NOTIMPL;
  }
  const DEVMODEW* dm = pdevobj->pPublicDM;
  PRIVATEDEVMODE* pdm = PUnpackPrivatePart(pdevobj->pOEMDM);
  // (a quality code in place of a resolution leaves the core's figures)
  if (pdm != nullptr && dm != nullptr && pdm->sPaperSize >= CV_STORED_FORM_BASE && pdm->sScaling == 100 &&
      dm->dmPrintQuality > 0 && dm->dmYResolution > 0) {
    // For a stored form at 100 percent the page size is worked out again from the form, replacing
    // the core's figures. Sizes are in tenths of a millimetre: 2100 by 2970 at 600 dpi gives 4960
    // pixels across, thus 14880 bytes a line at three bytes a pixel, and 7015 lines.
    LONG w = 0, h = 0;
    if (CCVCommon::BGetPaperSizeForScaling(pdevobj->hPrinter, dm, dm->dmPaperSize, &w, &h, pdm) && w > 0 && h > 0) {
      // The swap must come before the conversion, since the horizontal and vertical resolutions
      // may differ.
      if (dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
      dwPageHeight = (DWORD)(h * dm->dmYResolution / 254);
      dwLineSize = (DWORD)((w * dm->dmPrintQuality / 254) * 3);
    }
  }
  if (pdm) LocalFree(pdm);
  if (dwLineSize == 0 || dwPageHeight == 0 || dwMaxBandHeight == 0 || pdwBandHeight == nullptr) return E_NOTIMPL;
  // The product is formed in double because a large page can exceed what a DWORD holds.
  double T = (double)dwLineSize * (double)dwPageHeight;
  // P is the percentage of physical memory one piece may take, halved after each failed trial. C
  // caps a piece at 128 MB however much memory there is.
  double P = 30.0;
  const double C = 134217728.0;
  MEMORYSTATUS ms{};
  ms.dwLength = sizeof ms;
  GlobalMemoryStatus(&ms);
  double M = (double)ms.dwTotalPhys;
  if (!(M > 0)) return E_NOTIMPL;
  double n;
  for (;;) {
    // The cast drops the fraction. Take 30000 bytes by 20000 lines, 600000000 bytes, with 4 GB of
    // memory: 30 percent holds the page whole, so n is raised from 0 to 1. The piece then exceeds
    // C, is cut to 128 MB, and n becomes 4 (from 4.47).
    n = (double)(long long)(T / (P / 100.0 * M));
    if (n < 1) n = 1;
    double chunk = T / n;
    if (chunk > C) {
      chunk = C;
      n = (double)(long long)(T / C);
      if (n < 1) n = 1;
    }
    // Only a test that a block of this size can be had; it is freed at once and nothing is kept
    // for the later bands.
    void* pv = LocalAlloc(LMEM_FIXED, (SIZE_T)chunk);
    if (pv != nullptr) {
      LocalFree(pv);
      break;
    }
    P /= 2;
    // Ends the loop when even a tiny share of memory cannot be allocated; without this limit the
    // halving would go on.
    if (P < 1e-6) return E_NOTIMPL;
  }
  // One band more than n makes up for the fraction dropped above. In the example 4 becomes 5, and
  // 20000 lines give bands of 4000.
  DWORD bands = (DWORD)n + 1;
  DWORD height = dwPageHeight / bands;
  if (height > dwMaxBandHeight) height = dwMaxBandHeight;
  // Rounds down to a multiple of 16, so 1403 becomes 1392. It follows the cap, so the result
  // cannot rise above the maximum again. Fewer than 16 lines become 0, which is refused next.
  height &= ~0xFu;
  // A band of no lines cannot be drawn: the core keeps its own band size.
  if (height == 0) return E_NOTIMPL;
  *pdwBandHeight = height;
  return S_OK;
}

// ---------------------------------------------------------------- factory
STDMETHODIMP CRenderClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (SameGuid(riid, IID_IUnknown) || SameGuid(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    // The caller receives a reference of its own and must release it.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CRenderClassFactory::AddRef() { return (ULONG)InterlockedIncrement(&m_cRef); }

STDMETHODIMP_(ULONG) CRenderClassFactory::Release() {
  // The decision uses the value returned by the decrement. Reading m_cRef again could see another
  // thread's change, and after the delete the member no longer exists.
  LONG c = InterlockedDecrement(&m_cRef);
  if (c == 0) delete this;
  return (ULONG)c;
}

STDMETHODIMP CRenderClassFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pOuter != nullptr) return CLASS_E_NOAGGREGATION;
  CRenderPlugin* p = new (std::nothrow) CRenderPlugin();
  if (p == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = p->QueryInterface(riid, ppv);
  // Gives up the creator's reference. After a successful QueryInterface the caller holds the only
  // one; after a failed one this call deletes the object.
  p->Release();
  return hr;
}

STDMETHODIMP CRenderClassFactory::LockServer(BOOL fLock) {
  if (fLock) InterlockedIncrement(&g_cServerLocks);
  else InterlockedDecrement(&g_cServerLocks);
  return S_OK;
}

// ---------------------------------------------------------------- plug-in object
CRenderPlugin::CRenderPlugin() {
  // The form store is shared and counted. The reference taken here is given back in the
  // destructor.
  if (CCVFormStore::PGetInstance() != nullptr) CCVFormStore::LAddRef();
}

CRenderPlugin::~CRenderPlugin() {
  // Needed when the object goes away without a DisableDriver call. That method sets the pointer to
  // null after releasing it, so the helper is not released twice.
  if (m_pHelper != nullptr) m_pHelper->Release();
  m_pHelper = nullptr;
  CCVFormStore::VRelease();
}

STDMETHODIMP CRenderPlugin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // IPrintOemUni2 extends IPrintOemUni, so one pointer serves both interfaces as well as IUnknown.
  if (SameGuid(riid, IID_IUnknown) || SameGuid(riid, IID_IPrintOemUni) || SameGuid(riid, IID_IPrintOemUni2)) {
    *ppv = static_cast<IPrintOemUni2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CRenderPlugin::AddRef() { return (ULONG)InterlockedIncrement(&m_cRef); }

STDMETHODIMP_(ULONG) CRenderPlugin::Release() {
  LONG c = InterlockedDecrement(&m_cRef);
  if (c == 0) delete this;
  return (ULONG)c;
}

STDMETHODIMP CRenderPlugin::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  CCVCommon common;
  return common.BGetInfo(dwMode, pBuffer, cbSize, pcbNeeded) ? S_OK : E_FAIL;
}

STDMETHODIMP CRenderPlugin::DevMode(DWORD dwMode, POEMDMPARAM pParam) {
  CCVCommon common;
  // The render plug-in's job-storage default leaves the user name alone.
  if (!common.BDevMode(dwMode, pParam, CCVCommon::kRenderJobStorage)) return E_FAIL;
  // The common code has done the general work by now. What follows applies only to stored forms,
  // and a size query has no output to adjust.
  if (pParam == nullptr || pParam->pPublicDMIn == nullptr || pParam->pPublicDMOut == nullptr ||
      pParam->pPublicDMIn->dmPaperSize < CV_STORED_FORM_BASE || dwMode == OEMDM_SIZE)
    return S_OK;
  // A stored form: its size and name come from the form store.
  PRIVATEDEVMODE* pdm = PUnpackPrivatePart(pParam->pOEMDMOut);
  // Without a readable private part the common result stands as it is, and the call still
  // succeeds.
  if (pdm == nullptr) return S_OK;
  const DEVMODEW* in = pParam->pPublicDMIn;
  DEVMODEW* out = pParam->pPublicDMOut;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  CVFORMENTRY form{};
  bool found = pStore != nullptr && pStore->SGetFormCount(0, pParam->hPrinter) > 0 &&
               pStore->BGetForm(in->dmPaperSize, pParam->hPrinter, &form);
  // The caller's own size is the fallback when the store does not know the form.
  SHORT L = in->dmPaperLength, W = in->dmPaperWidth;
  if (found) {
    // The public fields count tenths of a millimetre, so a form size of 297000 becomes 2970.
    L = (SHORT)(form.Size.cy / 100);
    W = (SHORT)(form.Size.cx / 100);
    // The sides are exchanged only if the incoming size was already turned, with its length below
    // its width. An incoming 2100 long by 2970 wide then stays that way round instead of returning
    // to the form's 2970 by 2100.
    if (in->dmOrientation == DMORIENT_LANDSCAPE && in->dmPaperLength < in->dmPaperWidth) std::swap(L, W);
  }
  pdm->sPaperLength = L;
  pdm->sPaperWidth = W;
  // Both halves change together: the public paper fields only once the
  // private part carrying the same size has been written.
  if (CCVCommon::BIsPrivateBlockCurrent(pdm) && BPackPrivatePart(pdm, pParam->pOEMDMOut)) {
    // With a paper size of 0 the length and width fields describe the sheet. GetPDEVAdjustment
    // relies on this too: 0 is one of the public values it does not turn away as a standard paper.
    out->dmPaperSize = 0;
    out->dmPaperLength = L;
    out->dmPaperWidth = W;
    out->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    if (found) {
      lstrcpynW(out->dmFormName, form.szName, CCHFORMNAME);
      out->dmFields |= DM_FORMNAME;
    }
  }
  LocalFree(pdm);
  return S_OK;
}

STDMETHODIMP CRenderPlugin::EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) {
  // Three ULONG-sized members is the least the structure must hold, as three fields are filled in
  // below.
  if (DriverVersion != PRINTER_OEMINTF_VERSION || cbSize < sizeof(ULONG) * 3 || pded == nullptr) return E_FAIL;
  pded->iDriverVersion = PRINTER_OEMINTF_VERSION;
  pded->c = kHookCount;
  pded->pdrvfn = const_cast<DRVFN*>(PGetHookTable());
  return S_OK;
}

STDMETHODIMP CRenderPlugin::DisableDriver() {
  if (m_pHelper != nullptr) m_pHelper->Release();
  m_pHelper = nullptr;
  return S_OK;
}

STDMETHODIMP CRenderPlugin::EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG, HSURF*, ULONG, GDIINFO* pGdiInfo,
                                       ULONG, DEVINFO* pDevInfo, DRVENABLEDATA* pded, PDEVOEM* pDevOem) {
  // m_pHelper is among the conditions, so PublishDriverInterface must have succeeded first.
  // *pDevOem is written only at the very end, so a failed call hands out no PDEV.
  if (pdevobj == nullptr || pPrinterName == nullptr || pGdiInfo == nullptr || pDevInfo == nullptr ||
      pded == nullptr || m_pHelper == nullptr || pDevOem == nullptr)
    return FailHr(ERROR_INVALID_DATA);
  // A private part that cannot be unpacked stops the enabling before anything is built. The copy
  // is needed until the spool flags are read, and every exit after this point has to free it.
  PRIVATEDEVMODE* pImage = PUnpackPrivatePart(pdevobj->pOEMDM);
  if (pImage == nullptr) return FailHr(ERROR_INVALID_DATA);
  COemPdev* p = new (std::nothrow) COemPdev(pdevobj, &m_pHelper);
  if (p == nullptr) {
    LocalFree(pImage);
    return E_FAIL;
  }
  // Setup gives no result here; whether it worked is judged by the pointers tested next.
  p->VSetup(pGdiInfo, pDevInfo, pded);
  CRenderSettings* s = p->pSettings;
  if (s == nullptr || s->pState == nullptr) {
    delete p;
    LocalFree(pImage);
    return FailHr(ERROR_INVALID_DATA);
  }
  // A PDEV without its renderer or its output buffer could not print.
  if (p->pMainRenderer == nullptr || p->pOutput == nullptr) {
    delete p;
    LocalFree(pImage);
    return FailHr(ERROR_NOT_ENOUGH_MEMORY);
  }
  RENDERSTATE* st = s->pState;
  WCHAR sz[kOptionCch];
  st->bLargeFormatClass = s->BOptionIs(u"CVPrinterClass", u"CVWidebed");
  st->dwClassValue = 0;
  // Stays 0 for other printer classes, so the lookup in the printer settings and the helper
  // document is made only for large-format ones.
  if (st->bLargeFormatClass) st->dwClassValue = DWRollWidth(s);
  st->bMirror = s->BOptionIs(u"CVMirrorPrint", u"TRUE");
  if (s->IGetOption(u"CVRenderExtension", sz) == 1) st->bVectorExtension = lstrcmpiW(sz, u"RENDER_CVGL2") == 0;
  // bRealPass is still clear the first time a state comes through here. This test must stay ahead
  // of the line that sets it, or the capture pointer and resolution would never be initialised.
  if (!st->bRealPass) {
    st->pPreviewCapture = nullptr;
    st->iCaptureResX = (LONG)pGdiInfo->ulLogPixelsX;
  }
  st->bPreview = s->BOptionIs(u"CVPrintPreview", u"TRUE");
  st->bRealPass = 1;
  // These defaults must precede VReadPreviewOptions, which replaces them for a preview; for a
  // normal job they remain.
  st->iPreviewResolution = 96;
  st->iPreviewMaxMPixels = 25;
  st->iBandingMaxPixels = 4096000;
  if (st->bPreview) VReadPreviewOptions(s);
  if (s->IGetOption(u"CVEnableRAWSpooling", sz) == 1 && lstrcmpiW(sz, u"TRUE") == 0) {
    // Rotation stands in the way only in render mode 2. In that mode a job needing rotation loses
    // GCAPS_DONTJOURNAL even with spool flags set. If the option is not "TRUE", the capability bit
    // is left as the core supplied it.
    bool noRotation = st->iRenderMode != 2 || !s->BNeedsRotation();
    if (pImage->dwSpoolFlags != 0 && noRotation) pDevInfo->flGraphicsCaps |= GCAPS_DONTJOURNAL;
    else pDevInfo->flGraphicsCaps &= ~GCAPS_DONTJOURNAL;
  }
  st->bClipMargins = s->BOptionIs(u"CVPrintWithMargins", u"Clip");
  if (st->bClipMargins) s->BReadXmlMargins(&st->fClipLeft, &st->fClipRight, &st->fClipTop, &st->fClipBottom);
  LocalFree(pImage);
  *pDevOem = p;
  return S_OK;
}

STDMETHODIMP CRenderPlugin::DisablePDEV(PDEVOBJ pdevobj) {
  COemPdev* p = PdevOf(pdevobj);
  if (p != nullptr) {
    if (p->PState() != nullptr) {
      // The capture is reached through the PDEV's state, so it has to go before the PDEV does.
      delete p->PState()->pPreviewCapture;
      p->PState()->pPreviewCapture = nullptr;
    }
    p->VDestroy();
    delete p;
    // A repeated call then finds no PDEV and does nothing.
    pdevobj->pdevOEM = nullptr;
  }
  return S_OK;
}

STDMETHODIMP CRenderPlugin::ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) {
  COemPdev* pOld = PdevOf(pdevobjOld);
  COemPdev* pNew = PdevOf(pdevobjNew);
  if (pOld == nullptr || pNew == nullptr) return FailHr(ERROR_INVALID_DATA);
  // The capture resolution is the new PDEV's own, taken at its enabling:
  // a reset (the print processor lowers the resolution for the preview
  // pass) draws the page at it, and the copy must not bring back the old.
  const LONG captureRes = pNew->PState() != nullptr ? pNew->PState()->iCaptureResX : 0;
  BOOL ok = pNew->BCopyFrom(pOld);
  if (pNew->PState() != nullptr) {
    // The capture stays with the old PDEV; the new one's document (the print
    // processor resets the DC between the pages of a job printed in reverse)
    // numbers its page files on from where it stopped, or the viewer would
    // find each page in the file of an earlier one.
    if (const CPreviewCapture* c = pOld->PState() != nullptr ? pOld->PState()->pPreviewCapture : nullptr) {
      pNew->PState()->dwCaptureObjectPage = c->DWObjectPage();
      pNew->PState()->dwCaptureBandPage = c->DWBandPage();
    }
    // Two PDEVs must not hold the same capture, because DisablePDEV deletes the one it finds in
    // each state.
    pNew->PState()->pPreviewCapture = nullptr;
    pNew->PState()->iCaptureResX = captureRes;
    // The helper slot follows the new PDEV's own settings.
    pNew->PState()->pHelper = pNew->pSettings->ppHelper;
  }
  // The corrections above are made even when the copy failed, so the new state does not keep the
  // old PDEV's capture or helper slot.
  return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CRenderPlugin::PublishDriverInterface(IUnknown* pIUnknown) {
  // The first helper is kept; later calls succeed without replacing it.
  if (m_pHelper != nullptr) return S_OK;
  if (pIUnknown == nullptr) return E_FAIL;
  IPrintOemDriverUni* p = nullptr;
  if (FAILED(pIUnknown->QueryInterface(IID_IPrintOemDriverUni, reinterpret_cast<void**>(&p))) || p == nullptr)
    return E_FAIL;
  // The reference obtained from QueryInterface is kept as it is, with no further AddRef.
  // DisableDriver or the destructor releases it.
  m_pHelper = p;
  return S_OK;
}

STDMETHODIMP CRenderPlugin::GetImplementedMethod(PSTR pMethodName) {
  return BIsImplementedMethod(pMethodName) ? S_OK : S_FALSE;
}

STDMETHODIMP CRenderPlugin::DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD, PDWORD) {
  PDEVOBJ pdevobj = static_cast<PDEVOBJ>(pDevObj);
  COemPdev* p = PdevOf(pdevobj);
  if (pdevobj == nullptr || pBuffer == nullptr || p == nullptr || p->PState() == nullptr) return FailHr(ERROR_INVALID_DATA);
  DWORD flags = 0;
  // Only render mode 0 announces hooked drawing calls and succeeds. In any other mode the buffer
  // receives 0 and the answer is E_FAIL.
  if (p->PState()->iRenderMode == 0) {
    flags = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH |
            HOOK_LINETO | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND |
            HOOK_GRADIENTFILL;
    memcpy(pBuffer, &flags, sizeof flags);
    p->iState = PDEVSTATE_DMS_OR_ENDDOC;
    return S_OK;
  }
  memcpy(pBuffer, &flags, sizeof flags);
  return E_FAIL;
}

STDMETHODIMP CRenderPlugin::CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount, PDWORD pdwParams, INT*) {
  // The worker always returns 0, which reads as S_OK, so the core sees success even for an id that
  // writes nothing.
  return (HRESULT)ICommandCallbackWorker(pdevobj, dwCallbackID, dwCount, pdwParams);
}

STDMETHODIMP CRenderPlugin::GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwType, PVOID pBuf, DWORD cbBuffer,
                                              BOOL* pbDone) {
  if (m_pHelper == nullptr) return FailHr(ERROR_INVALID_DATA);
  // The outcome is kept as a number until the end: 0 for values written (S_OK), 1 for no
  // adjustment (S_FALSE), 2 for a case left to the core (E_NOTIMPL).
  int result = 1;
  if (pbDone) *pbDone = FALSE;
  if (pdevobj != nullptr && (dwType == PDEV_ADJUST_PHYSICAL_SIZE_TYPE || dwType == PDEV_ADJUST_IMAGEABLE_AREA_TYPE)) {
    PRIVATEDEVMODE* pdm = PUnpackPrivatePart(pdevobj->pOEMDM);
    const DEVMODEW* dm = pdevobj->pPublicDM;
    if (pdm != nullptr && dm != nullptr) {
      // A standard paper is not adjusted. The test lets stored forms through, and also a public
      // size of 0 or DMPAPER_USER.
      if (pdm->sPaperSize < CV_STORED_FORM_BASE && dm->dmPaperSize != 0 && dm->dmPaperSize != DMPAPER_USER) {
        result = 2;
      } else if (pdm->sScaling != 100) {
        result = 2;
      } else {
        CCVFormStore* pStore = CCVFormStore::PGetInstance();
        // The forms are read again before the lookup, so that the size below comes from the
        // current list.
        if (pStore != nullptr) pStore->VReloadForms(pdevobj->hPrinter);
        LONG w = 0, h = 0;
        // a quality code in place of a resolution gives no pixel size
        if (dm->dmPrintQuality > 0 && dm->dmYResolution > 0 &&
            CCVCommon::BGetPaperSizeForScaling(pdevobj->hPrinter, dm, dm->dmPaperSize, &w, &h, pdm) && w > 0 &&
            h > 0) {
          if (dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
          // Tenths of a millimetre become pixels: 2100 at 600 dpi gives 4960, the fraction being
          // dropped.
          LONG W = w * dm->dmPrintQuality / 254, H = h * dm->dmYResolution / 254;
          LONG* pv = static_cast<LONG*>(pBuf);
          if (dwType == PDEV_ADJUST_PHYSICAL_SIZE_TYPE) {
            if (pv != nullptr && cbBuffer >= 2 * sizeof(LONG)) {
              pv[0] = W;
              pv[1] = H;
              result = 0;
            } else if (pv != nullptr) {
              // The result stays 1 here, so a short buffer is reported as S_FALSE with the thread
              // error set.
              SetLastError(ERROR_INSUFFICIENT_BUFFER);
            }
          } else {
            if (pv != nullptr && cbBuffer >= 4 * sizeof(LONG)) {
              LONG m1, m2, m3, m4;
              BGetPaperMargins(pdevobj, m_pHelper, &m1, &m2, &m3, &m4);
              // Only the extent is written, in the third and fourth values; the first two keep
              // what the caller put there. The margins are subtracted directly from pixel sizes,
              // so they must be in pixels as well.
              pv[2] = W - m3 - m2;
              pv[3] = H - m1 - m4;
              result = 0;
            } else if (pv != nullptr) {
              SetLastError(ERROR_INSUFFICIENT_BUFFER);
            }
          }
          // The done flag is raised only when values were really written; on all other paths it
          // keeps the FALSE set at the start.
          if (result == 0 && pbDone) *pbDone = TRUE;
        }
      }
    }
    if (pdm) LocalFree(pdm);
  }
  return result == 0 ? S_OK : result == 1 ? S_FALSE : E_NOTIMPL;
}

STDMETHODIMP CRenderPlugin::SetBandSize(PDEVOBJ pdevobj, DWORD, DWORD dwLineSize, DWORD dwPageHeight,
                                        DWORD dwMaxBandHeight, PDWORD pdwBandHeight) {
  return HComputeBandSize(pdevobj, dwLineSize, dwPageHeight, dwMaxBandHeight, pdwBandHeight);
}

// The methods this plug-in does not implement touch none of their arguments.
STDMETHODIMP CRenderPlugin::ImageProcessing(PDEVOBJ, PBYTE, PBITMAPINFOHEADER, PBYTE, DWORD, PIPPARAMS, PBYTE*) {
  return E_NOTIMPL;
}
STDMETHODIMP CRenderPlugin::FilterGraphics(PDEVOBJ, PBYTE, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) {
  return E_NOTIMPL;
}
STDMETHODIMP CRenderPlugin::MemoryUsage(PDEVOBJ, POEMMEMORYUSAGE) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                                            BRUSHOBJ*, POINTL*, MIX) {
  return E_NOTIMPL;
}
STDMETHODIMP CRenderPlugin::WritePrinter(PDEVOBJ, PVOID, DWORD, PDWORD) { return E_NOTIMPL; }
STDMETHODIMP CRenderPlugin::DownloadPattern(PDEVOBJ, PVOID, DWORD) { return E_NOTIMPL; }

// ---------------------------------------------------------------- exports
CVX_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      g_hInstance = hInstance;
      // The lock has to exist before the first plug-in object is created, since its constructor
      // already turns to the form store.
      VInitFormStoreLock();
      break;
    case DLL_PROCESS_DETACH:
      VDeleteFormStoreLock();
      break;
    default:
      break;
  }
  return TRUE;
}

CVX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // The module serves this single class; for any other the caller gets a null pointer along with
  // the error.
  if (!SameGuid(rclsid, CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
  CRenderClassFactory* f = new (std::nothrow) CRenderClassFactory();
  if (f == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = f->QueryInterface(riid, ppv);
  // As in CreateInstance, this leaves the caller with the only reference, or deletes the factory
  // if the interface was refused.
  f->Release();
  return hr;
}

CVX_EXPORT HRESULT DllCanUnloadNow() { return g_cServerLocks != 0 ? S_FALSE : S_OK; }
