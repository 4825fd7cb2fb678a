// The property sheets: the sheet-level extension events, the reasons of the
// common property-sheet UI, the start page, the hidden native UI and the
// per-sheet state. The vendor pages of each sheet are the pages' part of the
// plug-in object (pages/sheetpages.cpp).
#include <cstring>
#include <string>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

namespace {

// Takes the address of a pointer as void*, so one helper serves list members of different types.
// The slot is nulled after the free, which makes a second call on the same member harmless. The
// memory must come from LocalAlloc.
void FreeList(void* pp) {
  void** ppv = static_cast<void**>(pp);
  if (*ppv != nullptr) LocalFree(*ppv);
  *ppv = nullptr;
}

}  // namespace

// ---- entry points

LONG CCVOemUI::BDocumentPropertySheets(PROPSHEETUI_INFO* pInfo, LPARAM lParam) {
  // The extension modules are loaded on both reasons. Their event is fired before
  // LPropSheetDispatch runs, so on INIT they are called before the vendor pages exist, and on
  // DESTROY while the page state is still allocated.
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  bool fEvents = false;
  if (p != nullptr && BLoadExtensionModuleList(p->hPrinter, p->pPrinterName))
    fEvents = !BIsExtensionDisabledForProcess(static_cast<const PRIVATEDEVMODE*>(p->pOEMDM));
  if (pInfo != nullptr && pInfo->Reason == PROPSHEETUI_REASON_INIT) {
    if (fEvents) IFirePropSheetExtensionEvent(pInfo, lParam, 13);
    // Hiding the core's items happens here, on the core's own parameter block. LPropSheetInit
    // repeats the same test on its working image to decide whether the vendor pages are added.
    if (p != nullptr && BIsNativeUIHidden(p->pPrinterName, p->hPrinter, static_cast<const PRIVATEDEVMODE*>(p->pOEMDM)))
      VApplySheetDefaults();
  } else if (pInfo != nullptr && pInfo->Reason == PROPSHEETUI_REASON_DESTROY) {
    if (fEvents) IFirePropSheetExtensionEvent(pInfo, lParam, 14);
  }
  return LPropSheetDispatch(pInfo, lParam, CV_SHEET_DOCUMENT);
}

// Follows the same sequence as the document sheet with events 15 and 16, but without the hidden-UI
// step, so a device sheet keeps its items and its vendor pages.
LONG CCVOemUI::BDevicePropertySheets(PROPSHEETUI_INFO* pInfo, LPARAM lParam) {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  bool fEvents = false;
  if (p != nullptr && BLoadExtensionModuleList(p->hPrinter, p->pPrinterName))
    fEvents = !BIsExtensionDisabledForProcess(static_cast<const PRIVATEDEVMODE*>(p->pOEMDM));
  if (pInfo != nullptr && pInfo->Reason == PROPSHEETUI_REASON_INIT) {
    if (fEvents) IFirePropSheetExtensionEvent(pInfo, lParam, 15);
  } else if (pInfo != nullptr && pInfo->Reason == PROPSHEETUI_REASON_DESTROY) {
    if (fEvents) IFirePropSheetExtensionEvent(pInfo, lParam, 16);
  }
  return LPropSheetDispatch(pInfo, lParam, CV_SHEET_DEVICE);
}

LONG CCVOemUI::LPropSheetDispatch(PROPSHEETUI_INFO* pInfo, LPARAM lParam, int iKind) {
  // Without an info block there is nowhere to store a result, so -1 goes straight back. Past this
  // point the result is both written to pInfo->Result and returned, and the two must agree.
  if (pInfo == nullptr) return -1;
  LONG lResult = 0;
  switch (pInfo->Reason) {
    case PROPSHEETUI_REASON_INIT:
      lResult = LPropSheetInit(pInfo, reinterpret_cast<OEMUIPSPARAM*>(lParam), iKind);
      break;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* pHeader = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (pHeader != nullptr) pHeader->pTitle = nullptr;
      lResult = 1;
      break;
    }
    case PROPSHEETUI_REASON_DESTROY:
      // The address update needs the printer handle from the core's parameter block, so it is
      // skipped when that block is missing. It applies to the device sheet alone.
      if (iKind == CV_SHEET_DEVICE && m_UIContext.m_pOEMUIParam != nullptr)
        CCVCommon::BUpdateEWSAddress(m_UIContext.m_pOEMUIParam->hPrinter);
      VFreePageState(iKind);
      lResult = 1;
      break;
    case PROPSHEETUI_REASON_SET_RESULT: {
      // For this reason lParam points to a SETRESULT_INFO, and the page's result is passed on
      // unchanged as the sheet's result. A null pointer gives 0.
      auto* pResult = reinterpret_cast<SETRESULT_INFO*>(lParam);
      lResult = pResult != nullptr ? (LONG)pResult->Result : 0;
      break;
    }
    default:
      lResult = 0;
      break;
  }
  pInfo->Result = (ULONG_PTR)lResult;
  return lResult;
}

// Builds the per-sheet state in a fixed order: paper size, parameter copy, working image, pages,
// start page, and last the pack back into the core's block. A return of -1 on the way leaves the
// core's private part unpacked to, though dmPaperSize may already have changed.
LONG CCVOemUI::LPropSheetInit(PROPSHEETUI_INFO* pInfo, OEMUIPSPARAM* pParam, int iKind) {
  if (pParam == nullptr) return -1;
  // a stored custom form named by the public DEVMODE
  if (pParam->hPrinter != nullptr && pParam->pPublicDM != nullptr) {
    if (CCVFormStore* pStore = CCVFormStore::PGetInstance()) {
      SHORT index = pStore->SFindFormIndex(pParam->pPublicDM->dmFormName, 1, pParam->hPrinter);
      // A stored form is selected by number: index 3 becomes paper size 5003. A negative index
      // means the form name is not in the store, and the size in the public DEVMODE stays as it
      // was.
      if (index >= 0) pParam->pPublicDM->dmPaperSize = (SHORT)(5000 + index);
    }
  }
  // the sheet parameter copy with its working image
  if (m_pSheetParamCopy != nullptr) {
    // The image is freed only when an earlier call allocated it, as m_fSheetCopyOwnsImage records.
    // It has to go before the copy that holds its pointer.
    if (m_fSheetCopyOwnsImage && m_pSheetParamCopy->pOEMDM != nullptr) LocalFree(m_pSheetParamCopy->pOEMDM);
    LocalFree(m_pSheetParamCopy);
    m_pSheetParamCopy = nullptr;
  }
  m_fSheetCopyOwnsImage = FALSE;
  auto* pCopy = static_cast<OEMUIPSPARAM*>(LocalAlloc(LPTR, sizeof(OEMUIPSPARAM)));
  if (pCopy == nullptr) return -1;
  // This is a shallow copy: the handles and the other pointers still belong to the core. Only
  // pOEMDM is replaced below, by an image this object owns, so page edits do not touch the core's
  // block until it is packed.
  std::memcpy(pCopy, pParam, sizeof(OEMUIPSPARAM));
  m_pSheetParamCopy = pCopy;
  if (PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(pParam->pOEMDM)) {
    pCopy->pOEMDM = pdm;
    m_fSheetCopyOwnsImage = TRUE;
  } else if (PRIVATEDEVMODE* pDefault = cvxui::DefaultPrivate(pParam->pPublicDM, pParam->hPrinter)) {
    // No current packed part: a default working form, never stale fields.
    pCopy->pOEMDM = pDefault;
    m_fSheetCopyOwnsImage = TRUE;
  } else {
    pCopy->pOEMDM = nullptr;
  }
  auto* pdm = static_cast<PRIVATEDEVMODE*>(pCopy->pOEMDM);
  m_fSheetMarlow = pdm != nullptr && CCVCommon::BIsProcessingMarlow(pdm);
  LONG lResult = 1;
  // With the native UI hidden on a document sheet no page is added and no sheet data is allocated,
  // yet the result is still 1 and the image is still packed back at the end.
  if (!(iKind == CV_SHEET_DOCUMENT && BIsNativeUIHidden(pCopy->pPrinterName, pCopy->hPrinter, pdm))) {
    PROPSHEETPAGEW* pPages = nullptr;
    int count = IBuildPageList(&pPages, pCopy, iKind);
    if (count < 0) return -1;
    HANDLE hHeap = m_UIContext.m_pOEMUIParam != nullptr ? m_UIContext.m_pOEMUIParam->hOEMHeap : pCopy->hOEMHeap;
    if (hHeap == nullptr) hHeap = pCopy->hOEMHeap;
    // The block is zeroed because a page slot of 0 is read below as "no handle". It comes from the
    // core's heap, so it must not be passed to LocalFree.
    auto* pData = hHeap != nullptr ? static_cast<ULONG_PTR*>(
                                         HeapAlloc(hHeap, HEAP_ZERO_MEMORY, CV_SHEETDATA_SLOTS * sizeof(ULONG_PTR)))
                                   : nullptr;
    if (pData == nullptr) return -1;
    pCopy->pOEMUserData = pData;
    m_pSheetUserData = pData;
    if (iKind == CV_SHEET_DOCUMENT && pdm != nullptr) lstrcpynW(pdm->szHelpPath, m_SheetInfo.szHelpFile, 256);
    pData[0] = reinterpret_cast<ULONG_PTR>(pInfo->pfnComPropSheet);
    pData[1] = reinterpret_cast<ULONG_PTR>(pInfo->hComPropSheet);
    // Layout of the slots: 0 and 1 hold the callback and its handle, 2 to 11 the handles of the
    // first ten pages, and 12 the sheet kind.
    pData[12] = (ULONG_PTR)iKind;
    for (int i = 0; i < count; i++) {
      LONG_PTR added = pInfo->pfnComPropSheet(pInfo->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                              reinterpret_cast<LPARAM>(&pPages[i]), 0);
      // Pages past the tenth are still added to the sheet, but their handles are not kept, so they
      // cannot be chosen as the start page.
      if (i < 10) pData[2 + i] = (ULONG_PTR)added;
    }
    lResult = count > 0 ? 1 : 0;
    if (m_pServices != nullptr) m_pServices->hComPropSheet = pInfo->hComPropSheet;
    pInfo->UserData = reinterpret_cast<ULONG_PTR>(pCopy);
    pInfo->Result = 0;
    if (iKind == CV_SHEET_DOCUMENT && pdm != nullptr) {
      // the start page
      CCVUIContext& ctx = m_UIContext;
      DWORD dwInstall = 1;
      const bool fWidebed = ctx.BIsWidebedPrinter() != FALSE;
      const bool fInstallRead = cvxui::ReadInstallationComplete(pCopy->hPrinter, &dwInstall);
      const bool fCapture = fInstallRead && dwInstall == 1;
      // The first opening is handled once, because dwFirstOpening is set in the image and packed
      // back at the end. A start page already stored wins; 4255 or 832 is filled in only for
      // CV_START_PAGE_NONE. When the installation state cannot be read, nothing is changed here.
      if (fInstallRead && dwInstall == 0 && !m_fSheetMarlow && pdm->dwFirstOpening == 0) {
        pdm->dwFirstOpening = 1;
        if (pdm->lStartPage == CV_START_PAGE_NONE)
          pdm->lStartPage = (pdm->dwShowShortcutsPage != 0 && !fWidebed) ? 4255 : 832;
      }
      std::u16string text;
      WCHAR sz[300] = {};
      // A positive lStartPage is the id of a string, and its text is compared with the page titles
      // below. The page is therefore found by its title in the current language, not by its
      // position.
      if (pdm->lStartPage > 0 && ctx.BLoadString((UINT)pdm->lStartPage, sz)) text = sz;
      if (pdm->lStartPage == CV_START_PAGE_FEATURES) text = u"Features";
      // This test comes last so that the print-proof setting overrides both the stored page and
      // the features page.
      if (BIsPrintProofEnabled(pCopy->hPrinter)) text = u"Settings Information";
      // A page the sheet refused to add has no handle (0): it cannot be
      // the start page, and the walk goes on to the next entry.
      int start = -1;
      // While the installation defaults are captured the sheet opens on its
      // page of items, whose activation accepts it: a start page kept from a
      // user's last opening (one of the plug-in's pages) would leave it
      // unaccepted, and the defaults, with the administrator's configuration
      // applied, would not be stored.
      if (!text.empty() && !fCapture) {
        for (int i = 0; i < count && start < 0; i++)
          if (pPages[i].dwSize != 0 && pPages[i].pszTitle != nullptr && text == pPages[i].pszTitle && i < 10 &&
              pData[2 + i] != 0)
            start = i;
      }
      if (start >= 0) {
        // A found page is still recorded in m_iStartPage, but on a Marlow sheet the core's
        // tree-view page is the one opened.
        if (m_fSheetMarlow)
          pInfo->pfnComPropSheet(pInfo->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, 0, SSP_TVPAGE);
        else
          pInfo->pfnComPropSheet(pInfo->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, (LPARAM)pData[2 + start], 0);
      } else {
        pInfo->pfnComPropSheet(pInfo->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, 0, SSP_TVPAGE);
      }
      ctx.m_iStartPage = start;
    }
  }
  // the working image back into the core's DEVMODE part
  if (pCopy->pOEMDM != nullptr && pParam->pOEMDM != nullptr && CCVCommon::BIsPrivateBlockCurrent(pCopy->pOEMDM))
    cvxui::PackPrivate(static_cast<PRIVATEDEVMODE*>(pCopy->pOEMDM), pParam->pOEMDM);
  return lResult;
}

// The lists and their counts are cleared together, because the paper table used for the alerts is
// built from both and a count without its list would be read through a null pointer. Kind 0 stops
// after these shared lists; the other kinds also drop the sheet buffers and watermark lists.
void CCVOemUI::VFreePageState(int iKind) {
  CVSHEETINFO& si = m_SheetInfo;
  FreeList(&si.pwPaperIds);
  FreeList(&si.pPaperSizes);
  FreeList(&si.pwBinIds);
  FreeList(&si.pBinNames);
  FreeList(&si.pdwMediaTypeIds);
  FreeList(&si.pMediaTypeNames);
  si.cPapers = si.cBins = si.cMediaTypes = si.cMediaTypeNames = 0;
  if (iKind == 0) return;
  if (iKind == CV_SHEET_DOCUMENT) m_UIContext.VFreePresetIndexList();
  FreeList(&m_UIContext.m_pSheetBuffer1);
  FreeList(&m_UIContext.m_pSheetBuffer2);
  VFreePageWatermarkLists();
  if (iKind == CV_SHEET_DOCUMENT) VUnbindServicesPage();
  // the sheet user data came from the core's heap, which goes with the sheet
  m_pSheetUserData = nullptr;
}

BOOL CCVOemUI::BIsPrintProofEnabled(HANDLE hPrinter) {
  DWORD dw = 0;
  return hPrinter != nullptr && BReadPrinterDataDword(hPrinter, u"CVPrintProof", &dw) && dw == 1;
}

// Answers FALSE whenever the setting cannot be read, so a missing key, missing value or failed
// allocation leaves the native UI visible. A Marlow image is never hidden, whatever the registry
// holds.
BOOL CCVOemUI::BIsNativeUIHidden(LPCWSTR pszPrinter, HANDLE hPrinter, const PRIVATEDEVMODE* pdm) {
  if (pdm != nullptr && CCVCommon::BIsProcessingMarlow(pdm)) return FALSE;
  if (m_pCommon == nullptr) return FALSE;
  LPWSTR pszKey = PszDriverKey(hPrinter, pszPrinter);
  if (pszKey == nullptr) return FALSE;
  BOOL fHidden = FALSE;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    DWORD type = 0, cb = 0;
    // The first query asks for the size alone. Data of 4 to 4095 bytes is accepted and its first
    // DWORD decides: 1 hides the UI, any other number does not.
    if (RegQueryValueExW(hKey, u"HideNativeUI", nullptr, &type, nullptr, &cb) == ERROR_SUCCESS && cb >= sizeof(DWORD) &&
        cb < 4096) {
      BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
      if (pb != nullptr && RegQueryValueExW(hKey, u"HideNativeUI", nullptr, &type, pb, &cb) == ERROR_SUCCESS &&
          cb >= sizeof(DWORD)) {
        DWORD dw = 0;
        std::memcpy(&dw, pb, sizeof dw);
        fHidden = dw == 1;
      }
      if (pb != nullptr) LocalFree(pb);
    }
    RegCloseKey(hKey);
  }
  LocalFree(pszKey);
  return fHidden;
}

void CCVOemUI::VApplySheetDefaults() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr) return;
  for (LPCWSTR f : {u"TextAsBlack", u"TTAsBitmapsSetting", u"Smoothing", u"TransparencyInterleave"})
    CCVCommon::IHideFeatureItem(p, f, OEMCUIP_DOCPROP);
  CCVCommon::IHideItemByDMPubID(p, DMPUB_ICMMETHOD, 0);
  CCVCommon::IHideItemByDMPubID(p, DMPUB_ICMINTENT, 0);
  CCVCommon::IHideItemByDMPubID(p, DMPUB_TTOPTION, 0);
  CCVCommon::IHideItemByDMPubID(p, DMPUB_PAGEORDER, -1);
  CCVCommon::IHideItemByDMPubID(p, DMPUB_COPIES_COLLATE, -1);
  OPTITEM* pItem = nullptr;
  // Walks the items that have no public DEVMODE id, by running index, until the search fails.
  // Hiding sets a flag and keeps the selection, which is then passed on unchanged as the setting.
  for (int i = 0; CCVCommon::IFindOptItemByDMPubID(p, DMPUB_NONE, i, &pItem) == CV_OPT_OK && pItem != nullptr; i++) {
    pItem->Flags |= OPTIF_HIDE;
    CCVCommon::LUpdateUISetting(p, pItem, (DWORD)pItem->Sel, OEMCUIP_DOCPROP);
  }
}

// The result of the creation is not looked at, so the caller has two failures to tell apart: null
// when the kind has no slot, and INVALID_HANDLE_VALUE when the context could not be created.
HANDLE CCVOemUI::HGetSheetActCtx(int iKind) {
  HCreateSheetActCtx(iKind);
  HANDLE* pSlot = PSheetActCtxSlot(iKind);
  return pSlot != nullptr ? *pSlot : nullptr;
}

BOOL CCVOemUI::HCreateSheetActCtx(int iKind) {
  HANDLE* pSlot = PSheetActCtxSlot(iKind);
  if (pSlot == nullptr) return FALSE;
  // A slot must start as INVALID_HANDLE_VALUE, since any other value counts as already created. A
  // failed creation leaves that value in place, so the next call tries again.
  if (*pSlot != INVALID_HANDLE_VALUE) return TRUE;
  HMODULE hModule = HGetPluginModule();
  if (hModule == nullptr) return FALSE;
  std::u16string path(260, u'\0');
  for (int i = 0; i < 10; i++) {
    DWORD n = GetModuleFileNameW(hModule, path.data(), (DWORD)path.size());
    if (n == 0) return FALSE;
    // A truncated path returns the full buffer size, so only a smaller count proves that the name
    // fitted. Otherwise the buffer doubles, from 260 to 520 and so on.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  ACTCTXW ctx{};
  ctx.cbSize = 32;
  ctx.dwFlags = 8;  // ACTCTX_FLAG_RESOURCE_NAME_VALID
  ctx.lpSource = path.c_str();
  ctx.lpResourceName = MAKEINTRESOURCEW(2);
  *pSlot = CreateActCtxW(&ctx);
  return *pSlot != INVALID_HANDLE_VALUE;
}

void CCVOemUI::VLoadStringModules(HANDLE hPrinter) {
  CVSHEETINFO& si = m_SheetInfo;
  // The texts are emptied first, so a printer that cannot be queried leaves empty strings and not
  // those of the previous one.
  si.szPortName[0] = si.szPrintProcessorFile[0] = si.szCleared[0] = si.szHelpFile[0] = 0;
  si.szPrintProcessor[0] = si.szServer[0] = 0;
  PRINTER_INFO_2W* pInfo = nullptr;
  if (CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr) {
    if (pInfo->pPortName != nullptr) lstrcpynW(si.szPortName, pInfo->pPortName, 256);
    if (pInfo->pPrintProcessor != nullptr) {
      lstrcpynW(si.szPrintProcessorFile, pInfo->pPrintProcessor, 256);
      // The suffix is added only if it fits with its terminator: a name of 251 characters grows to
      // 255, while one of 252 stays without it. The bare name is kept separately in
      // szPrintProcessor.
      if (lstrlenW(si.szPrintProcessorFile) + 4 < 256) lstrcatW(si.szPrintProcessorFile, u".dll");
      lstrcpynW(si.szPrintProcessor, pInfo->pPrintProcessor, 256);
    }
    si.dwAttributes = pInfo->Attributes;
    if (pInfo->pServerName != nullptr) lstrcpynW(si.szServer, pInfo->pServerName, 256);
    LocalFree(pInfo);
  }
  LPWSTR pszHelp = nullptr;
  if (CCVCommon::BGetLocalizedHelpPath(hPrinter, &pszHelp) && pszHelp != nullptr) lstrcpynW(si.szHelpFile, pszHelp, 256);
  if (pszHelp != nullptr) LocalFree(pszHelp);
  si.dwStringDllVersionMS = si.dwStringDllVersionLS = 0;
  WCHAR szName[CV_COMPONENT_NAME_CCH] = {};
  BGetComponentName(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS, szName);
  LPWSTR pszPath = nullptr;
  if (CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, szName) && pszPath != nullptr) {
    DWORD dwHandle = 0;
    DWORD cb = GetFileVersionInfoSizeW(pszPath, &dwHandle);
    if (cb > 0) {
      void* pv = LocalAlloc(LPTR, cb);
      VS_FIXEDFILEINFO* pFixed = nullptr;
      UINT cbFixed = 0;
      if (pv != nullptr && GetFileVersionInfoW(pszPath, 0, cb, pv) &&
          VerQueryValueW(pv, u"\\", reinterpret_cast<LPVOID*>(&pFixed), &cbFixed) && pFixed != nullptr) {
        // pFixed points into the version block, so both numbers are copied out before the block is
        // freed. They stay 0 when the file or its version resource is not found.
        si.dwStringDllVersionMS = pFixed->dwFileVersionMS;
        si.dwStringDllVersionLS = pFixed->dwFileVersionLS;
      }
      if (pv != nullptr) LocalFree(pv);
    }
  }
  if (pszPath != nullptr) LocalFree(pszPath);
}
