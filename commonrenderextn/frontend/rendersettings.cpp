// Render settings: option reads through the core, the fix-ups of the private
// DEVMODE part at PDEV set-up, and the render state read from the options.
#include "commonrenderextn/frontend/rendersettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/component.h"
#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/graysetting.h"
#include "common/xmlhelper.h"
#include "commonrenderextn/frontend/jobhelpers.h"
#include "platform/windows.h"

// Turns the job's options and the private DEVMODE part into the settings the render plug-in works
// from. Options are read as text through the core's helper and compared without regard to case;
// some are stored as their position in a name table such as this one. VSetup depends on its order:
// VReadJobOptions completes the private part and writes it back, VReadDeviceOptions needs that
// part to fill the render state, and the geometry step follows the render mode chosen there. The
// later query methods read their options on demand.
const LPCWSTR g_apszJobAccounting[6] = {u"INVALID_CVJOBACCT",           u"CVJOBACCT_JOBACNT",
                                        u"CVJOBACCT_TIMESTAMP",         u"CVJOBACCT_JOBACNT_TIMESTAMP",
                                        u"CVJOBACCT_JOBACNT_COLORAUTH", u"CVJOBACCT_JOBACNT_GROUPNAME"};
// The position of a name is the number stored in iPjlEncoding, so UTF8 is 1; moving an entry
// changes the stored meaning.
const LPCWSTR g_apszPjlEncoding[5] = {u"INVALID_CVENCODING", u"UTF8", u"7bitEncoding", u"8bitEncoding",
                                      u"UTF8Subset"};

namespace {

// VReadJobOptions passes the lengths of this table and the next three as plain numbers, so a name
// added here needs its count raised there.
const LPCWSTR kPrinterCodes[] = {u"MODEL_NOT_NEEDED", u"CVCTL5", u"CVK1010", u"CVK1020",
                                 u"CVK2010",          u"CVK2020", u"CVR7070"};
const LPCWSTR kColorModes[] = {u"INVALID_COLOR_MODE", u"MONOCHROME_MODE", u"COLOR_MODE"};
const LPCWSTR kPdlTypes[] = {u"INVALID_PDL", u"PDL_PCL5",  u"PDL_PCL6",   u"PDL_PS",
                             u"PDL_PCL3",    u"PDL_CVGL2", u"PDL_PCL3GUI"};
const LPCWSTR kMaxResolutions[] = {u"PDM_INVALID_RESOLUTION", u"PDM_150DPI", u"PDM_300DPI", u"PDM_600DPI",
                                   u"PDM_1200DPI"};
// Index 0 is a real choice here (POSTER_2), so the index alone does not tell a match from a failed
// lookup; only the return value of BGetOptionIndex does.
const LPCWSTR kPosterOptions[] = {u"POSTER_2", u"POSTER_3", u"POSTER_4", u"POSTER_5"};

// The function index of each hook, hook-table order.
const ULONG kHookIndex[kHookCount] = {
    INDEX_DrvRealizeBrush, INDEX_DrvCopyBits,     INDEX_DrvBitBlt,          INDEX_DrvStretchBlt,
    INDEX_DrvPlgBlt,       INDEX_DrvStretchBltROP, INDEX_DrvTransparentBlt, INDEX_DrvAlphaBlend,
    INDEX_DrvGradientFill, INDEX_DrvTextOut,      INDEX_DrvStrokePath,      INDEX_DrvFillPath,
    INDEX_DrvStrokeAndFillPath, INDEX_DrvPaint,   INDEX_DrvLineTo,          INDEX_DrvStartPage,
    INDEX_DrvSendPage,     INDEX_DrvEscape,       INDEX_DrvStartDoc,        INDEX_DrvEndDoc,
    INDEX_DrvNextBand,     INDEX_DrvStartBanding, INDEX_DrvGetGlyphMode};

bool Is(LPCWSTR a, LPCWSTR b) { return lstrcmpiW(a, b) == 0; }

// Skips leading blanks, takes one optional minus sign and stops at the first character that is not
// a digit: " -12x" gives -12, and text without digits gives 0.
LONG ParseLong(const std::u16string& s) {
  LONG v = 0;
  bool neg = false;
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  if (i < s.size() && s[i] == u'-') {
    neg = true;
    ++i;
  }
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = v * 10 + (s[i] - u'0');
  return neg ? -v : v;
}

}  // namespace

// ---------------------------------------------------------------- private part
PRIVATEDEVMODE* PUnpackPrivatePart(const void* pOEMDM) {
  if (pOEMDM == nullptr || !CCVCommon::BIsCompressedBlockCurrent(pOEMDM)) return nullptr;
  DWORD cb = 0;
  // The first call has no buffer and only asks for the size. A failed or too small answer is
  // raised to the structure's size, so that every field of the result can be read.
  if (!CCVCommon::BDecompressPrivateBlock(pOEMDM, nullptr, &cb) || cb < sizeof(PRIVATEDEVMODE)) cb = sizeof(PRIVATEDEVMODE);
  // LPTR zeroes the block, so fields the unpacked data does not reach read as 0.
  PRIVATEDEVMODE* pdm = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, cb));
  if (pdm == nullptr) return nullptr;
  if (!CCVCommon::BDecompressPrivateBlock(pOEMDM, pdm, &cb)) {
    LocalFree(pdm);
    return nullptr;
  }
  // The block now belongs to the caller, who releases it with LocalFree.
  return pdm;
}

BOOL BPackPrivatePart(const PRIVATEDEVMODE* pdm, void* pOEMDM) {
  // The part belongs to the core; it is written only when it holds our
  // packed form, and only ever with the packed form.
  if (pdm == nullptr || pOEMDM == nullptr || !CCVCommon::BIsCompressedBlockCurrent(pOEMDM)) return FALSE;
  // Packing goes through a block of our own, so a failed compression leaves the core's part as it
  // was.
  BYTE* pbPacked = static_cast<BYTE*>(LocalAlloc(LPTR, CV_PACKED_DEVMODE_SIZE));
  if (pbPacked == nullptr) return FALSE;
  BOOL ok = CCVCommon::BCompressPrivateBlock(pdm, pbPacked);
  if (ok) memcpy(pOEMDM, pbPacked, CV_PACKED_DEVMODE_SIZE);
  LocalFree(pbPacked);
  return ok;
}

// ---------------------------------------------------------------- option reads
int IGetOptionFromHelper(PDEVOBJ pdevobj, IPrintOemDriverUni* pHelper, LPCWSTR pszFeature, LPWSTR pszValue) {
  if (pdevobj == nullptr || pHelper == nullptr || pszFeature == nullptr || pszValue == nullptr) return -1;
  // Clears kOptionCch characters, so the caller's buffer must be at least that long. Any failure
  // after this line leaves an empty string with the -1.
  memset(pszValue, 0, kOptionCch * sizeof(WCHAR));
  char szScratch[kOptionCch] = {};
  char szFeature[kOptionCch] = {};
  // The helper takes narrow feature names. A name that does not fit the scratch array makes the
  // conversion return 0 and ends the read.
  if (WideCharToMultiByte(CP_ACP, 0, pszFeature, -1, szFeature, (int)kOptionCch, nullptr, nullptr) <= 0) return -1;
  DWORD cbNeeded = 0, cOptions = 0;
  const HRESULT hr = pHelper->DrvGetDriverSetting(pdevobj, szFeature, szScratch, kOptionCch, &cbNeeded, &cOptions);
  // An answer that did not fit (or any failed answer) is no value: what the
  // core left in the buffer would be a cut or stale name.
  if (FAILED(hr) || cbNeeded > kOptionCch) return -1;
  szScratch[kOptionCch - 1] = 0;
  // An empty answer counts as no value, so a result of 1 comes with text in the buffer.
  if (szScratch[0] == 0) return -1;
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, szScratch, -1, pszValue, (int)kOptionCch) <= 0) {
    pszValue[0] = 0;
    return -1;
  }
  return 1;
}

int IGetOptionFromState(PDEVOBJ pdevobj, const RENDERSTATE* pState, LPCWSTR pszFeature, LPWSTR pszValue) {
  if (pState == nullptr || pState->pHelper == nullptr) return -1;
  // The state holds the address of the helper pointer, so the helper in place at the time of the
  // call is used; a null one is turned down by IGetOptionFromHelper.
  return IGetOptionFromHelper(pdevobj, *pState->pHelper, pszFeature, pszValue);
}

// ---------------------------------------------------------------- construction
CRenderSettings::CRenderSettings(PDEVOBJ pdev, IPrintOemDriverUni** pp) : pdevobj(pdev), ppHelper(pp) {
  // An unpacked copy owned by this object. It is null when the core's part is not in the current
  // packed form, which the later methods test for.
  if (pdevobj != nullptr) pDevmode = PUnpackPrivatePart(pdevobj->pOEMDM);
  pState = static_cast<RENDERSTATE*>(LocalAlloc(LPTR, sizeof(RENDERSTATE)));
}

CRenderSettings::~CRenderSettings() { VFreeBlocks(); }

// Clearing the pointers makes a second call harmless, which matters because the destructor calls
// this as well.
void CRenderSettings::VFreeBlocks() {
  if (pState) LocalFree(pState);
  if (pFormGeometry) LocalFree(pFormGeometry);
  if (pDevmode) LocalFree(pDevmode);
  pState = nullptr;
  pFormGeometry = nullptr;
  pDevmode = nullptr;
}

int CRenderSettings::IGetOption(LPCWSTR pszFeature, LPWSTR pszValue) {
  if (pdevobj == nullptr || pState == nullptr || PHelper() == nullptr) return -1;
  return IGetOptionFromHelper(pdevobj, PHelper(), pszFeature, pszValue);
}

// FALSE covers both another value and an option that could not be read; callers that must tell
// these apart use IGetOption.
BOOL CRenderSettings::BOptionIs(LPCWSTR pszFeature, LPCWSTR pszWanted) {
  WCHAR sz[kOptionCch];
  return IGetOption(pszFeature, sz) == 1 && Is(sz, pszWanted);
}

// There are three outcomes: a match stores its position and returns TRUE (PDL_PS in kPdlTypes
// gives 3), an unknown name stores 0 and returns FALSE, and a failed read returns FALSE with
// *piIndex unchanged. Callers that pass a settings field directly keep its old value in the last
// case.
BOOL CRenderSettings::BGetOptionIndex(LPCWSTR pszFeature, const LPCWSTR* ppszList, int cList, LONG* piIndex) {
  if (pdevobj == nullptr || pState == nullptr || PHelper() == nullptr || pDevmode == nullptr || piIndex == nullptr)
    return FALSE;
  if (pszFeature == nullptr || lstrlenW(pszFeature) > 255) return FALSE;
  WCHAR sz[kOptionCch];
  if (IGetOption(pszFeature, sz) != 1) return FALSE;
  for (int i = 0; i < cList; ++i) {
    if (Is(sz, ppszList[i])) {
      *piIndex = i;
      return TRUE;
    }
  }
  *piIndex = 0;
  return FALSE;
}

BOOL CRenderSettings::BGetStandardVariable(DWORD dwIndex, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  // The helper interface goes first; the procedure table of the PDEVOBJ serves only when there is
  // no helper.
  if (PHelper() != nullptr) return SUCCEEDED(PHelper()->DrvGetStandardVariable(pdevobj, dwIndex, pBuffer, cbSize, pcbNeeded));
  if (pdevobj != nullptr && pdevobj->pDrvProcs != nullptr && pdevobj->pDrvProcs->DrvGetStandardVariable != nullptr)
    return pdevobj->pDrvProcs->DrvGetStandardVariable(pdevobj, dwIndex, pBuffer, cbSize, pcbNeeded);
  return FALSE;
}

void CRenderSettings::VWriteSpoolBuf(const void* pv, DWORD cb) {
  // Null or empty data is dropped here and does not reach the core.
  if (pv == nullptr || cb == 0) return;
  if (PHelper() != nullptr) {
    DWORD done = 0;
    PHelper()->DrvWriteSpoolBuf(pdevobj, const_cast<void*>(pv), cb, &done);
  } else if (pdevobj != nullptr && pdevobj->pDrvProcs != nullptr && pdevobj->pDrvProcs->DrvWriteSpoolBuf != nullptr) {
    pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, const_cast<void*>(pv), cb);
  }
}

// ---------------------------------------------------------------- set-up
void CRenderSettings::VSetup(GDIINFO* pGdiInfo, DRVENABLEDATA* pded) {
  if (pGdiInfo == nullptr) return;
  // Keeps the core's figures as they are before VReadDeviceOptions moves offsets and printable
  // sizes in *pGdiInfo.
  gdiInfo = *pGdiInfo;
  // Must run before VReadDeviceOptions, which returns early without pDevmode and uses the
  // dwEMFLevel found here.
  VReadJobOptions();
  VReadDeviceOptions(pGdiInfo, pded);
  VSetColorDefaults();
  // A page sent as drawing objects is set up from the paper, its margins
  // and its scaling whether or not the job is previewed: the device that
  // prints a previewed job must give the page the plain job gives it.
  if (pState != nullptr && pState->iRenderMode != 0) {
    VApplyCustomFormSize(pdevobj, pState, pDevmode, pGdiInfo);
    // VSetupBitmapGeometry gets no GDIINFO argument, so the member copy is refreshed after the
    // form size step was handed *pGdiInfo.
    gdiInfo = *pGdiInfo;
    VSetupBitmapGeometry();
  } else {
    VSetupObjectGeometry(pGdiInfo);
  }
}

void CRenderSettings::VReloadStoredForms() {
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore != nullptr && pdevobj != nullptr) pStore->VReloadForms(pdevobj->hPrinter);
}

// Classifies the queue's print processor (1 our own, 2 WINPRINT, 3 other) and derives dwEMFLevel
// from it. When the printer information cannot be read the result is FALSE, but both fields are
// still set: the processor name is empty, the kind stays 3 and the level becomes 1.
BOOL CRenderSettings::BCheckPrintProcessor(PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (pdevobj == nullptr || pdevobj->hPrinter == nullptr) return FALSE;
  PRINTER_INFO_2W* pInfo = nullptr;
  BOOL fInfo = CCVCommon::BGetPrinterInfo2(pdevobj->hPrinter, nullptr, nullptr, &pInfo);
  std::u16string port, processor, server;
  DWORD dwAttributes = 0;
  if (fInfo && pInfo != nullptr) {
    if (pInfo->pPortName) port = pInfo->pPortName;
    if (pInfo->pPrintProcessor) processor = pInfo->pPrintProcessor;
    if (pInfo->pServerName) server = pInfo->pServerName;
    dwAttributes = pInfo->Attributes;
  }
  // The names were copied into strings above because they point into this block.
  if (pInfo) LocalFree(pInfo);
  std::u16string processorDll = processor + u".dll";
  WCHAR szOwn[MAX_PATH] = {};
  CCVComponentIni ini;
  if (ini.BFindComponentIni(pdevobj->hPrinter)) {
    if (!ini.BGetComponentFileName(szOwn, u"cvxprocessor.DLL", u"Component_F_B")) lstrcpynW(szOwn, u"cvxprocessor.DLL", MAX_PATH);
  }
  DWORD kind = 3;
  // The queue may name its processor with or without the extension, so both spellings are
  // compared. The szOwn[0] test keeps an empty processor name from matching when no component file
  // was found.
  if (szOwn[0] && (Is(processorDll.c_str(), szOwn) || Is(processor.c_str(), szOwn))) kind = 1;
  else if (Is(processorDll.c_str(), u"WINPRINT.DLL") || Is(processor.c_str(), u"WINPRINT.DLL")) kind = 2;
  pdm->dwPrintProcessorKind = kind;
  DWORD cDatatypes = 0;
  // Data types are counted only for a queue with a server name. For other queues the count stays 0
  // and the "exactly one type" test below has no effect.
  if (!server.empty()) {
    DWORD cb = 0;
    // This call only asks for the size; the second one fills the block. Just the count is used,
    // the list itself is thrown away.
    EnumPrintProcessorDatatypesW(const_cast<LPWSTR>(server.c_str()), const_cast<LPWSTR>(processor.c_str()), 1, nullptr,
                                 0, &cb, &cDatatypes);
    if (cb) {
      BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
      if (pb && !EnumPrintProcessorDatatypesW(const_cast<LPWSTR>(server.c_str()),
                                              const_cast<LPWSTR>(processor.c_str()), 1, pb, cb, &cb, &cDatatypes))
        cDatatypes = 0;
      if (pb) LocalFree(pb);
    }
  }
  std::u16string upper = port;
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = (char16_t)(c - 32);
  bool direct = upper.find(u"FILE:") != std::u16string::npos || (pdm->dwAppFlags & 0x20) ||
                (dwAttributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) || kind == 3 ||
                cDatatypes == 1;
  // WINPRINT on an ordinary port gives 2 and our own processor 3, while either of them on a FILE:
  // port gives 1. Kind 3 already counts as direct, so level 3 is reached with kind 1 alone.
  pdm->dwEMFLevel = direct ? 1 : (kind == 2 ? 2 : 3);
  return fInfo;
}

void CRenderSettings::VReadJobOptions() {
  if (pdevobj == nullptr || pState == nullptr || pdevobj->pOEMDM == nullptr || PHelper() == nullptr) return;
  // Works on a fresh copy of the core's part, so the changes reach pDevmode and the core together
  // at the end.
  PRIVATEDEVMODE* pdm = PUnpackPrivatePart(pdevobj->pOEMDM);
  if (pdm == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  BCheckPrintProcessor(pdm);
  if (pdm->dwAppFlags & CV_APPFLAG_NO_TRANSVERSE) {
    pdm->dwTransverse = 0;
    VReloadStoredForms();
  }
  LONG idx = 0;
  // Only a field that is still 0 is looked up in the options; a value already stored in the
  // private part wins.
  if (pdm->dwPrinterCode == 0 && BGetOptionIndex(u"CVPrinterCode", kPrinterCodes, 7, &idx)) pdm->dwPrinterCode = idx;
  if (pdm->dwColorMode == 0 && BGetOptionIndex(u"CVColorMode", kColorModes, 3, &idx)) pdm->dwColorMode = idx;
  if (pdm->dwPDLType == 0 && BGetOptionIndex(u"CVPDLType", kPdlTypes, 7, &idx)) pdm->dwPDLType = idx;
  if (pdm->dwMaxResolution == 0 && BGetOptionIndex(u"CVMaxResolution", kMaxResolutions, 5, &idx))
    pdm->dwMaxResolution = idx;
  WCHAR sz[kOptionCch];
  // The conditional covers the whole test: 1 needs a successful read and one of the two words,
  // anything else gives 0.
  pdm->dwJobRetentionInstalled =
      IGetOption(u"JobRetention", sz) == 1 && (Is(sz, u"INSTALLED") || Is(sz, u"TRUE")) ? 1 : 0;
  // Any readable value other than TTModeBitmap gives 2; without an answer the stored marker stays.
  if (IGetOption(u"TTAsBitmapsSetting", sz) == 1) pdm->dwTrueTypeMarker = Is(sz, u"TTModeBitmap") ? 1 : 2;
  // An option that cannot be read counts as not installed and clears both fields.
  if (IGetOption(u"ManualDuplex", sz) != 1 || Is(sz, u"NOTINSTALLED") || Is(sz, u"FALSE")) {
    pdm->dwManualDuplex = 0;
    pdm->dwManualDuplexAvailable = 0;
  }
  // Copying into the existing block keeps pDevmode at the same address for code that holds the
  // pointer.
  if (pDevmode != nullptr) memcpy(pDevmode, pdm, sizeof(PRIVATEDEVMODE));
  else {
    pDevmode = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, sizeof(PRIVATEDEVMODE)));
    if (pDevmode) memcpy(pDevmode, pdm, sizeof(PRIVATEDEVMODE));
  }
  // If the part is refused, the core keeps its old one while pDevmode already has the new values.
  BPackPrivatePart(pdm, pdevobj->pOEMDM);
  LocalFree(pdm);
}

namespace {

// The emulated-margin text of the paper from the helper document.
BOOL BFormatPaperDimensions(PDEVOBJ pdevobj, const DEVMODEW* pPublic, GDIINFO* pGdi, LPCWSTR pszFile) {
  if (pPublic == nullptr || pGdi == nullptr || pszFile == nullptr) return FALSE;
  std::u16string name = pszFile;
  std::u16string upper = name;
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = (char16_t)(c - 32);
  // Only a name ending in .XML, in any case, is taken as the helper document.
  if (upper.size() < 4 || upper.compare(upper.size() - 4, 4, u".XML") != 0) return FALSE;
  char key[64];
  // Paper sizes come in tenths of a millimetre, 254 to the inch: 2159 by 2794 makes the key
  // "8.50x11.00".
  snprintf(key, sizeof key, "%1.2fx%1.2f", pPublic->dmPaperWidth / 254.0, pPublic->dmPaperLength / 254.0);
  std::u16string wkey(key, key + strlen(key));
  LPWSTR pszPath = nullptr;
  if (!CCVCommon::BGetDriverFilePath(pdevobj->hPrinter, &pszPath, pszFile)) return FALSE;
  CCVXmlHelper xml(pszPath);
  LocalFree(pszPath);
  LPWSTR pszData = nullptr;
  if (!xml.BEvalSwitchCase(u"CV_Emulate_Margins", u"Paper_Dimensions", wkey.c_str(), &pszData)) return FALSE;
  LONG v[4] = {};
  int n = 0;
  std::u16string cur;
  // Splits the text at underscores and blanks. Empty pieces are skipped, only the first four
  // numbers are kept and missing ones stay 0. The loop ends inside the body so that the number
  // before the terminator is still stored.
  for (LPCWSTR p = pszData;; ++p) {
    if (*p == 0 || *p == u'_' || *p == u' ') {
      if (!cur.empty() && n < 4) v[n++] = ParseLong(cur);
      cur.clear();
      if (*p == 0) break;
    } else {
      cur.push_back(*p);
    }
  }
  LocalFree(pszData);
  if (pPublic->dmOrientation == DMORIENT_PORTRAIT) {
    // The numbers are in 1/1200 inch: 150 at 600 dpi becomes 150 * 600 / 1200 = 75 pixels.
    pGdi->ptlPhysOffset.x = v[0] * (LONG)pGdi->ulLogPixelsX / 1200;
    pGdi->ptlPhysOffset.y = v[1] * (LONG)pGdi->ulLogPixelsY / 1200;
  } else {
    // Any orientation but portrait uses the second pair of numbers, with the X and Y resolutions
    // exchanged.
    pGdi->ptlPhysOffset.x = v[2] * (LONG)pGdi->ulLogPixelsY / 1200;
    pGdi->ptlPhysOffset.y = v[3] * (LONG)pGdi->ulLogPixelsX / 1200;
  }
  return TRUE;
}

// A margin on both sides of a page `size` pixels long: 0 to half the page.
LONG MarginWithinPage(LONG margin, LONG size) { return std::clamp<LONG>(margin, 0, std::max<LONG>(size, 0) / 2); }

}  // namespace

void CRenderSettings::VReadDeviceOptions(GDIINFO* pGdi, DRVENABLEDATA* pded) {
  if (pdevobj == nullptr || pState == nullptr || pdevobj->pOEMDM == nullptr || PHelper() == nullptr || pGdi == nullptr)
    return;
  if (pDevmode == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  RENDERSTATE* s = pState;
  const DEVMODEW* pPublic = pdevobj->pPublicDM;
  for (int i = 0; i < kHookCount; ++i) {
    // Cleared first, so a hook missing from the core's table is null and not left from an earlier
    // set-up. The first entry with the matching index is taken.
    s->pfnCoreHooks[i] = nullptr;
    if (pded == nullptr || pded->pdrvfn == nullptr) continue;
    for (ULONG k = 0; k < pded->c; ++k) {
      if (pded->pdrvfn[k].iFunc == kHookIndex[i]) {
        s->pfnCoreHooks[i] = pded->pdrvfn[k].pfn;
        break;
      }
    }
  }
  s->iPageCount = s->iDatatype = 0;
  s->dwJobId = 0;
  s->iBandCount = 0;
  s->bManualDuplex = s->bTwoPassRotation = 0;
  s->sDialogOrientation = pPublic ? pPublic->dmOrientation : 0;
  // Stores the address of the helper pointer and not the helper, as IGetOptionFromState expects.
  s->pHelper = ppHelper;
  WCHAR sz[kOptionCch];
  s->bPreview = BOptionIs(u"CVPrintPreview", u"TRUE");
  s->bReverseOrderForDuplex = BOptionIs(u"CVOutputOrderReverseForDuplex", u"TRUE");
  s->iCustomWidth = s->iCustomLength = 0;
  if (IGetOption(u"ActualCustomRange", sz) == 1) {
    std::u16string v = sz;
    size_t us = v.find(u'_');
    // "12000_18000" gives width 12000 and length 18000. Without an underscore the whole text is
    // the width and the length is 0.
    s->iCustomWidth = ParseLong(v.substr(0, us));
    s->iCustomLength = us == std::u16string::npos ? 0 : ParseLong(v.substr(us + 1));
  }
  s->bManualFeedToTray1 = BOptionIs(u"CVMapManualFeedToTray1", u"TRUE");
  s->bModalDuplexDialog = BOptionIs(u"CVManualDuplexDialogModel", u"Modal");
  // Even pages go first unless the option says OddPagesFirst, so an unreadable option gives 1 too.
  s->bEvenPagesFirst = BOptionIs(u"CVManualDuplexPageOrder", u"OddPagesFirst") ? 0 : 1;
  // Without the rotate option, the mere presence of CVOrientRotate180 decides: 0 when it can be
  // read, 1 when not.
  if (IGetOption(u"CVManualDuplexPageRotate", sz) == 1) s->bRotateBackSide = Is(sz, u"UserRotate");
  else s->bRotateBackSide = IGetOption(u"CVOrientRotate180", sz) == 1 ? 0 : 1;
  s->bMopier = IGetOption(u"DeviceIsMopier", sz) == 1 && (Is(sz, u"INSTALLED") || Is(sz, u"TRUE"));
  s->bDialogShown = 0;
  s->szDocName[0] = 0;
  s->bSmartDuplexSinglePage = BOptionIs(u"CVSmartDuplexSinglePageJob", u"TRUE");
  s->bSmartDuplexOddPages = BOptionIs(u"CVSmartDuplexOddPageJob", u"TRUE");
  s->bShiftMarginsRotate180 = BOptionIs(u"CVShiftMarginsForOrientRotate180", u"TRUE");
  s->bAlternateLetterhead = BOptionIs(u"AlternateLetterHead", u"TRUE");
  // A readable DuplexUnit option switches the alternate letterhead off when the unit is absent or
  // the EMF level is not 3. Without that option the setting above stands.
  if (IGetOption(u"DuplexUnit", sz) == 1 && (Is(sz, u"FALSE") || Is(sz, u"NOTINSTALLED") || pDevmode->dwEMFLevel != 3))
    s->bAlternateLetterhead = 0;
  // Only the presence of the option counts, not its value.
  s->bSpeedMech = IGetOption(u"CVSpeedMech", sz) == 1;
  s->dwReservedPageWord = 0;
  s->bMultiPageJob = 0;
  // iPhysOffsetX and iPhysOffsetY keep the core's offsets for the comparison below, while the
  // margins may still be widened.
  s->iPhysOffsetX = s->iMarginX = pGdi->ptlPhysOffset.x;
  s->iPhysOffsetY = s->iMarginY = pGdi->ptlPhysOffset.y;
  s->iPrintableWidth = (LONG)pGdi->ulHorzRes;
  s->iPrintableHeight = (LONG)pGdi->ulVertRes;
  s->bEmulateLaserMargins = BOptionIs(u"CVEmulateTonerlineMargins", u"TRUE");
  if ((pPublic && pPublic->dmDuplex != DMDUP_SIMPLEX) || pDevmode->dwManualDuplex) {
    // The result is 0 without the option, 1 for TRUE when no margins are emulated, and 2
    // otherwise. Only 1 leads into the margin calculation below.
    if (IGetOption(u"CVAutoDuplexScaling", sz) != 1) s->iAutoDuplexScaling = 0;
    else s->iAutoDuplexScaling = Is(sz, u"TRUE") && !s->bEmulateLaserMargins ? 1 : 2;
  } else {
    s->bSymmetricMargins = BOptionIs(u"CVSymmetricMargins", u"TRUE");
  }
  if (s->bEmulateLaserMargins || s->iAutoDuplexScaling == 1) {
    // What remains beyond the printable area: a sheet 5100 wide with offset 75 and 4900 printable
    // leaves 125 on the right, so the margin becomes 125 on both sides.
    LONG right = pGdi->szlPhysSize.cx - (pGdi->ptlPhysOffset.x + (LONG)pGdi->ulHorzRes);
    LONG bottom = pGdi->szlPhysSize.cy - (pGdi->ptlPhysOffset.y + (LONG)pGdi->ulVertRes);
    // The larger margin of each pair, compared as the signed numbers they
    // are and kept within the page: a damaged GDIINFO must not give a
    // negative margin or a printable area wider than the sheet.
    s->iMarginX = MarginWithinPage(std::max<LONG>(pGdi->ptlPhysOffset.x, right), pGdi->szlPhysSize.cx);
    s->iMarginY = MarginWithinPage(std::max<LONG>(pGdi->ptlPhysOffset.y, bottom), pGdi->szlPhysSize.cy);
    BOOL fFile = IGetOption(u"CVXMLFileUsed", sz) == 1;
    if (s->bEmulateLaserMargins) {
      // A successful read has put the emulated offsets into *pGdi; without them the offset becomes
      // 0, which makes the printable area reported below the whole sheet.
      if (!fFile || !BFormatPaperDimensions(pdevobj, pPublic, pGdi, sz)) pGdi->ptlPhysOffset = POINTL{0, 0};
    }
    float x0 = (float)s->iPhysOffsetX, y0 = (float)s->iPhysOffsetY;
    float nx = (float)pGdi->ptlPhysOffset.x, ny = (float)pGdi->ptlPhysOffset.y;
    // Where the new offset exceeds the core's, the difference is added once more: 75 and 100 give
    // 2 * 100 - 75 = 125. The next lines keep the larger margin, so an iMarginX of 150 would win.
    float X = x0 < nx ? 2 * nx - x0 : (float)s->iMarginX;
    float Y = y0 < ny ? 2 * ny - y0 : (float)s->iMarginY;
    if (X < (float)s->iMarginX) X = (float)s->iMarginX;
    if (Y < (float)s->iMarginY) Y = (float)s->iMarginY;
    s->iMarginX = MarginWithinPage((LONG)X, pGdi->szlPhysSize.cx);
    s->iMarginY = MarginWithinPage((LONG)Y, pGdi->szlPhysSize.cy);
    // The margin applies to both sides: 5100 with a margin of 150 leaves 4800. The limit of half
    // the page keeps this from going below 0.
    s->iPrintableWidth = pGdi->szlPhysSize.cx - 2 * s->iMarginX;
    s->iPrintableHeight = pGdi->szlPhysSize.cy - 2 * s->iMarginY;
    // The core is given a new printable area only for emulated margins; automatic duplex scaling
    // changes nothing but our own state.
    if (s->bEmulateLaserMargins) {
      pGdi->ulHorzRes = (ULONG)(pGdi->szlPhysSize.cx - 2 * pGdi->ptlPhysOffset.x);
      pGdi->ulVertRes = (ULONG)(pGdi->szlPhysSize.cy - 2 * pGdi->ptlPhysOffset.y);
    }
  }
  // Comes after the margin steps so that it overrides what they wrote to *pGdi. The margins and
  // printable size in the state are left as they are.
  if (IGetOption(u"CVBorderLessPhoto", sz) == 1 && pPublic && pPublic->dmFormName[0] &&
      CCVCommon::BQueryMakerRegValue(pPublic->dmFormName)) {
    pGdi->ptlPhysOffset = POINTL{0, 0};
    pGdi->ulHorzRes = (ULONG)pGdi->szlPhysSize.cx;
    pGdi->ulVertRes = (ULONG)pGdi->szlPhysSize.cy;
  }
  BGetOptionIndex(u"CVJobAccounting", g_apszJobAccounting, 6, &s->iJobAccounting);
  BGetOptionIndex(u"CVPJLEncoding", g_apszPjlEncoding, 5, &s->iPjlEncoding);
  if (IGetOption(u"CVPosterPrinting", sz) == 1) {
    if (Is(sz, u"TRUE")) {
      s->bPoster = 1;
      BGetOptionIndex(u"CVPosterPrintingOption", kPosterOptions, 4, &s->iPosterOption);
    } else {
      s->bPoster = 0;
    }
  }
  if (IGetOption(u"ManualDuplex", sz) != 1 || Is(sz, u"NOTINSTALLED") || Is(sz, u"FALSE")) s->bManualDuplex = 0;
  // The raster renderer declines every drawing call, so that the core draws
  // each band itself: its pages exist only as bands. A job that asks for its
  // pages as objects (a DEVMODE stored before, a ticket) would hand the
  // drawing to a renderer that drops it and print blank sheets, so a raster
  // printer prints in bitmap mode whatever the job asks.
  if (BOptionIs(u"CVRenderExtension", u"RENDER_PCL3")) s->iRenderMode = 2;
  else if (IGetOption(u"CVSendJobAsBitmap", sz) != 1) s->iRenderMode = 0;
  else s->iRenderMode = Is(sz, u"ObjectMode") ? 0 : 2;
  s->bRemoveMarginsBetweenPages = BOptionIs(u"CVRemoveMarginsBetweenPages", u"TRUE");
  // The render mode is 0 for objects and 2 for bitmap; a job without the CVSendJobAsBitmap option
  // gets 0.
  s->bBitmapMode = s->iRenderMode == 2;
  s->bExtendedVectorCaps = 1;
  s->bSkipMaskedFills = 1;
  // The option disables the cutter, so FALSE gives 1 and other values 0; 2 marks an option that
  // could not be read.
  if (IGetOption(u"CVDisableAutoCutter", sz) != 1) s->iAutoCutter = 2;
  else s->iAutoCutter = Is(sz, u"FALSE") ? 1 : 0;
  // DWGetCompressionHint switches on 0 and 100, and lets 51 fall to its default.
  if (IGetOption(u"PrintQuality", sz) != 1) s->iQuality = 51;
  else s->iQuality = Is(sz, u"Fast") ? 0 : Is(sz, u"Best") ? 100 : 51;
  s->bLargeJobMode = IGetOption(u"PrinterHardDisk", sz) == 1 && (Is(sz, u"INSTALLED") || Is(sz, u"TRUE"));
  s->bMapPatternBrushes = 1;
  s->bImageScaled = 0;
  s->bPercentScaling = 0;
  s->dwScalerFlags = 0;
  s->iBandDirection = 0;
}

// Writes fixed values without reading options, so it also works without a private part; running
// VSetup again discards colour settings made in between.
void CRenderSettings::VSetColorDefaults() {
  iColorMode = 0;
  for (int i = 0; i < 3; ++i) {
    iHalftoneType[i] = 1;
    wTableSelector[i] = 0;
    sTablePercent[i] = 100;
  }
  dwColorFlags = 0;
  for (SHORT& a : sAdjust) a = 100;
  szColorTable[0] = 0;
  dwColorExtra = 0;
}

// The copy is flat: the hook pointers and the helper address are shared with the source, so what
// they point to must outlive both. TRUE is returned even when there was nothing to copy.
BOOL CRenderSettings::BCopyRenderState(const CRenderSettings* pSource) {
  if (pSource == nullptr || pSource->pState == nullptr || pState == nullptr) return TRUE;
  memcpy(pState, pSource->pState, sizeof(RENDERSTATE));
  return TRUE;
}

// ---------------------------------------------------------------- predicates
BOOL CRenderSettings::BIsOptimizeForText() { return BOptionIs(u"CVOptimizeFor", u"OptimizeText"); }

BOOL CRenderSettings::BHasAdvColorAdjustments() {
  WCHAR sz[kOptionCch];
  return IGetOption(u"CVAdvColorAdjustments", sz) == 1 && !Is(sz, u"FALSE");
}

// 1 for TRUE, 0 for another value, 2 when the option cannot be read; a plain truth test would take
// 2 for yes.
int CRenderSettings::IGetMirrorPrint() {
  WCHAR sz[kOptionCch];
  if (IGetOption(u"CVMirrorPrint", sz) != 1) return 2;
  return Is(sz, u"TRUE") ? 1 : 0;
}

BOOL CRenderSettings::BReverseBandOrderForEvenPages() {
  return BOptionIs(u"CVReverseBandOrderForEvenPages", u"ReverseBandOrder");
}

// Also records the answer in bClipMargins, so calling it updates the render state.
BOOL CRenderSettings::BPrintWithMarginsClip() {
  BOOL f = BOptionIs(u"CVPrintWithMargins", u"Clip");
  if (pState) pState->bClipMargins = f;
  return f;
}

// The buffer must hold kOptionCch characters; without an answer it is left untouched, so the
// caller should set it beforehand.
void CRenderSettings::VGetInputBin(LPWSTR pszBin) {
  WCHAR sz[kOptionCch];
  if (pszBin != nullptr && IGetOption(u"InputBin", sz) == 1) lstrcpynW(pszBin, sz, (int)kOptionCch);
}

LONG CRenderSettings::IGetDeviceResolutionOption() {
  LONG l = (LONG)gdiInfo.ulLogPixelsX;
  LONG r = l;
  WCHAR sz[kOptionCch];
  if (IGetOption(u"DeviceResolution", sz) == 1) {
    if (Is(sz, u"1200dpi")) r = 1200;
    else if (Is(sz, u"600dpi")) r = 600;
    else if (Is(sz, u"300dpi")) r = 300;
  }
  // The option can only raise the resolution: at 600 dpi, "300dpi" still gives 600 and "1200dpi"
  // gives 1200.
  return r < l ? l : r;
}

DWORD CRenderSettings::DWGetCompressionHint() {
  if (pState == nullptr || BIsOptimizeForText()) return 0;
  switch (pState->iQuality) {
    case 0: return 0x10;
    case 100: return 0x14;
    default: return 0x15;
  }
}

// Asks the helper directly and not through IGetOption, so it also works when the render state
// could not be allocated.
BOOL CRenderSettings::BIsPureBlackJob() {
  if (pdevobj == nullptr || PHelper() == nullptr) return FALSE;
  WCHAR sz[kOptionCch];
  return IGetOptionFromHelper(pdevobj, PHelper(), u"CVColorOptions", sz) == 1 && Is(sz, u"PureBlack");
}

BOOL CRenderSettings::BIsGrayJob() {
  if (pdevobj == nullptr) return FALSE;
  // The private part is tested before the helper, so a stored grey choice counts even without one.
  // Colour mode 1 is MONOCHROME_MODE in kColorModes.
  if (pDevmode != nullptr && (pDevmode->dwColorMode == 1 || pDevmode->dwPrintAsGray == 1)) return TRUE;
  if (PHelper() == nullptr) return FALSE;
  if (BIsPureBlackJob()) return TRUE;
  WCHAR sz[kOptionCch];
  // A monochrome colour mode, which the job header announces as grayscale,
  // prints grey whatever the grey word (a PCL3 printer's draft quality group
  // sets it without making grey the person's choice).
  if (IGetOptionFromHelper(pdevobj, PHelper(), u"ColorMode", sz) == 1 && CVIsMonochromeColorMode(sz)) return TRUE;
  // For the large format class CVColorOptions alone decides, and CVPrintInGrayScale is not
  // consulted. An unreadable option means colour on either road.
  if (pState != nullptr && pState->bLargeFormatClass)
    return IGetOptionFromHelper(pdevobj, PHelper(), u"CVColorOptions", sz) == 1 && !Is(sz, u"Color");
  return IGetOptionFromHelper(pdevobj, PHelper(), u"CVPrintInGrayScale", sz) == 1 && !Is(sz, u"FALSE");
}
