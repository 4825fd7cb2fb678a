// CommonUIProp: the set-up of the UI model for document and printer
// properties. The core calls it twice per sheet kind: first for the number
// of the plug-in's items, then to fill them. Every handled call ends by
// packing the working private part back into the caller's DEVMODE part.
#include <cstring>
#include <cwchar>
#include <string>

#include "common/component.h"
#include "common/formstore.h"
#include "common/jobaccount.h"
#include "common/optionaccess.h"
#include "common/printerinfo.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

using cvxui::CurrentOption;
using cvxui::HasCurrentOption;

namespace {

// The component's full path in the driver directory, else its bare name.
std::u16string ComponentPath(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszDefault) {
  WCHAR szName[CV_COMPONENT_NAME_CCH] = {};
  BGetComponentName(hPrinter, pszKey, pszDefault, szName);
  WCHAR szDir[MAX_PATH] = {};
  // Without a driver directory the name goes back without a path, and LoadLibraryExW looks for it
  // in its usual search order.
  if (IGetDriverDirectory(hPrinter, szDir, MAX_PATH) <= 0) return szName;
  return std::u16string(szDir) + u"\\" + szName;
}

// A resource module loaded without running its code.
HMODULE LoadResourceModule(const std::u16string& path) {
  // With this flag DllMain isn't called and imports aren't resolved, so the handle serves for
  // strings, icons and other resources; no function may be called through it. Null comes back when
  // the module can't be loaded.
  return LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
}

// The helper document has a DocUISettings section with at least one setting.
bool HasDocUISettings(CCVXmlRules& rules) {
  // An unloaded document counts as having no settings, and n stays 0 if the length can't be read.
  IXMLDOMNodeList* pList = rules.BIsLoaded() ? rules.PDocSettingsList() : nullptr;
  LONG n = 0;
  return pList != nullptr && SUCCEEDED(pList->get_length(&n)) && n > 0;
}

// True only for a stored value of exactly 1. The start value 0 makes a read that leaves dw
// untouched answer false.
bool InstallPass(HANDLE hPrinter) {
  DWORD dw = 0;
  return cvxui::ReadInstallationComplete(hPrinter, &dw) && dw == 1;
}

// Not the opposite of InstallPass: this needs a stored 0, so with an unreadable value, or with 2,
// both functions answer false.
bool AfterInstallation(HANDLE hPrinter) {
  DWORD dw = 1;
  return cvxui::ReadInstallationComplete(hPrinter, &dw) && dw == 0;
}

// The install-time values of the common tail, read through the caller's block.
void WriteInstallValues(OEMCUIPPARAM* pCaller, DWORD dwPDLType) {
  HANDLE h = pCaller->hPrinter;
  LPCWSTR n = pCaller->pPrinterName;
  if (HasCurrentOption(pCaller, u"MARLOWSupported")) {
    std::u16string conv, cfg;
    WCHAR szDir[MAX_PATH] = {};
    if (IGetDriverDirectory(h, szDir, MAX_PATH) > 0) {
      conv = std::u16string(szDir) + u"\\cvxconv32.DLL";
      cfg = std::u16string(szDir) + u"\\cvxcfg32.DLL";
      // A path that is too long is left out, not cut, since a shortened path would name another
      // file. The appended name and its backslash take 14 characters, so a directory of up to 113
      // characters fits; for the second module, whose name is one shorter, up to 114.
      if (conv.size() <= 127) {
        cvxui::SetPrinterText(h, n, u"ConvertTicketModule", conv);
        cvxui::SetPrinterText(h, n, u"ConvertTicketModule32", conv);
      }
      if (cfg.size() <= 127) cvxui::SetPrinterText(h, n, u"PCFModule32", cfg);
    }
  }
  std::u16string apiOverride = CurrentOption(pCaller, u"CVConvertAPIVersionOverride");
  if (!apiOverride.empty() && apiOverride.size() <= 255) cvxui::SetPrinterText(h, n, u"CVConvertAPIVersionOverride", apiOverride);
  // Only the presence of a current option counts here; its text isn't looked at.
  if (HasCurrentOption(pCaller, u"CVRegionalPenErrorRecovery")) cvxui::SetPrinterDword(h, n, u"CVRegionalPenErrorRecovery", 1);
  std::u16string pen = CurrentOption(pCaller, u"CVSupportRegionalPenQuery");
  if (!pen.empty()) {
    cvxui::SetPrinterDword(h, n, u"CVSupportRegionalPenQuery", 1);
    // The number behind the first underscore is the digit value: a keyword ending in "_16" writes
    // 16, and one with no digits after the underscore writes 0. Without an underscore the value
    // isn't written at all.
    size_t at = pen.find(u'_');
    if (at != std::u16string::npos) cvxui::SetPrinterDword(h, n, u"CVDynCtrDigits", (DWORD)wcstol(pen.c_str() + at + 1, nullptr, 10));
    cvxui::SetPrinterDword(h, n, u"CVPrintingLanguage", dwPDLType);
  }
}

}  // namespace

// Works on a private copy of the caller's block in which the packed private DEVMODE part is
// unpacked. The mode and a null pOEMOptItems choose one of four branches: counting or filling, for
// the document or the printer sheet. Counts and a few selections go straight to the caller's block
// as well. The common tail then writes the install-time values and packs the private part back.
// FALSE means the arguments were refused, or the page objects or roll items could not be built;
// the caller's private part is then not packed.
BOOL CCVOemUI::BCommonUIProp(DWORD dwMode, OEMCUIPPARAM* pParam) {
  // ---- prologue
  CCVUIBase helperUI{CVUIBASE_PLAIN{}};
  CCVCommon helperA;
  CCVCommon helperB;
  (void)helperB;
  auto* pCopy = static_cast<OEMCUIPPARAM*>(LocalAlloc(LPTR, sizeof(OEMCUIPPARAM)));
  BOOL fOwnsImage = FALSE;
  if (pCopy != nullptr && pParam != nullptr) {
    std::memcpy(pCopy, pParam, sizeof(OEMCUIPPARAM));
    // The copied pointer still names the caller's packed part. It is cleared at once so that
    // freeCopy can't free the caller's memory and no code takes the packed form for the working
    // one.
    pCopy->pOEMDM = nullptr;
    // The working form comes from the caller's part if that can be unpacked, else from the
    // defaults. If both fail the pointer stays null, which is why pdm is tested throughout the
    // code below.
    if (PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(pParam->pOEMDM)) {
      pCopy->pOEMDM = pdm;
      fOwnsImage = TRUE;
    } else if (PRIVATEDEVMODE* pDefault = cvxui::DefaultPrivate(pParam->pPublicDM, pParam->hPrinter)) {
      // No current packed part: a default working form, never stale fields.
      pCopy->pOEMDM = pDefault;
      fOwnsImage = TRUE;
    }
  }
  // For refused calls only. Once keep has handed the copy to VKeepWorkCopy, this function no
  // longer frees it.
  auto freeCopy = [&] {
    if (pCopy == nullptr) return;
    if (fOwnsImage && pCopy->pOEMDM != nullptr) LocalFree(pCopy->pOEMDM);
    LocalFree(pCopy);
    pCopy = nullptr;
  };
  // The copy is allocated before the arguments are checked, so a refusal has to release it. pParam
  // may be read freely only after this test.
  if (m_pCommon == nullptr || (dwMode != OEMCUIP_DOCPROP && dwMode != OEMCUIP_PRNPROP) || pCopy == nullptr ||
      pParam == nullptr) {
    freeCopy();
    return FALSE;
  }
  HANDLE hPrinter = pParam->hPrinter;

  // extension modules
  bool fExtensionsLoaded = false;
  LPWSTR pszDriver = nullptr;
  if (BGetDriverRegistryPath(hPrinter, &pszDriver)) {
    // Remembered because the extension event is fired later, in the filling calls only, and only
    // if the list was loaded.
    fExtensionsLoaded = BLoadExtensionModuleList(hPrinter, pszDriver) != FALSE;
    LocalFree(pszDriver);
  }

  // string-resource and UI-resource modules, once per plug-in object
  if (m_hStringModule == nullptr) {
    m_hStringModule = LoadResourceModule(ComponentPath(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS));
  }
  m_UIContext.m_hStringModule = m_hStringModule;
  m_XmlRules.m_hStringModule = m_hStringModule;
  m_UIBase.m_hStringModule = m_hStringModule;
  if (m_hResourceModule == nullptr) {
    m_hResourceModule = LoadResourceModule(ComponentPath(hPrinter, CV_KEY_UIRESOURCES, CV_DEFAULT_UIRESOURCES));
    // Without a separate resource module the plug-in's own module supplies the resources.
    if (m_hResourceModule == nullptr) m_hResourceModule = HGetPluginModule();
  }
  m_PageSketch.m_hResourceModule = m_hResourceModule;

  // localized resource files and the sheet information
  helperA.VCheckResourceDataFile((int)dwMode, pCopy);
  helperA.VCheckResourceDataFileEx((int)dwMode, pCopy);
  VLoadStringModules(hPrinter);

  // OIEXT: its help file copied into the core's heap
  m_OIExt = OIEXT{};
  m_OIExt.cbSize = sizeof(OIEXT);
  m_OIExt.hInstCaller = reinterpret_cast<HINSTANCE>(m_hStringModule);
  LPWSTR pszHelp = nullptr;
  if (CCVCommon::BGetLocalizedHelpFile(hPrinter, &pszHelp) && pszHelp != nullptr && pParam->hOEMHeap != nullptr) {
    // The count includes the terminator: a path of 20 characters takes 21, or 42 bytes. The text
    // is copied to the core's heap because the sheet reads it after this function has freed its
    // own string.
    size_t cch = (size_t)lstrlenW(pszHelp) + 1;
    auto* pszHeap = static_cast<LPWSTR>(HeapAlloc(pParam->hOEMHeap, HEAP_ZERO_MEMORY, cch * sizeof(WCHAR)));
    if (pszHeap != nullptr) {
      std::memcpy(pszHeap, pszHelp, cch * sizeof(WCHAR));
      m_OIExt.pHelpFile = pszHeap;
    }
  }

  // the NetWare user name, read with the save flag to keep its INI current
  LPWSTR pszNetWare = nullptr;
  BGetNetWareUserName(&pszNetWare, TRUE);
  if (pszNetWare != nullptr) LocalFree(pszNetWare);

  auto* pdm = static_cast<PRIVATEDEVMODE*>(pCopy->pOEMDM);
  BOOL fResult = TRUE;
  // The core passes no item array when it only wants the count. The second call brings the array
  // to fill.
  const bool fFirstCall = pParam->pOEMOptItems == nullptr;
  const bool fMarlow = pdm != nullptr && CCVCommon::BIsProcessingMarlow(pdm);

  // Keeps both blocks: the working copy, and the caller's own, into which the core looks for its
  // results.
  auto keep = [&] {
    VKeepWorkCopy(pCopy, fOwnsImage);
    m_UIContext.m_pCallerOEMUIParam = pParam;
  };

  if (dwMode == OEMCUIP_DOCPROP && fFirstCall) {
    // Written to both blocks, because the copy was taken earlier and would not see a change made
    // to the caller's block alone.
    pParam->cOEMOptItems = pCopy->cOEMOptItems = DWGetDocumentItemCount();
    keep();
  } else if (dwMode == OEMCUIP_DOCPROP) {
    OutputDebugStringW(u"OEMCUIP_DOCPROP entered");
    keep();
    if (!BCreatePageObjects()) {
      // This exit skips the common tail, so the help string is freed here and nothing is packed.
      // The working copy stays, as keep has already handed it over.
      if (pszHelp != nullptr) LocalFree(pszHelp);
      return FALSE;
    }
    if (m_pSketchPage != nullptr) m_pSketchPage->m_hResourceModule = m_hResourceModule;
    if (fExtensionsLoaded) VFireCommonUIPropExtensionEvent(dwMode, pCopy, 19);
    if (pdm != nullptr) m_UIBase.BLocalizeNoWatermarkName(pdm);
    // The context points at its own state before that is filled; VLoadUIStateFromDevmode does so
    // further down. The rules are attached early in the same way, ahead of BLoadHelperXml.
    m_UIContext.m_pUIState = &m_UIContext.m_UIState;
    m_UIContext.m_pRules = &m_XmlRules;
    m_pQuickSets->VAttachSheet(pCopy, m_hStringModule);
    m_UIContext.ISaveItemSelections(1);
    // write access to the printer
    HANDLE hWrite = nullptr;
    BOOL fOpened = FALSE;
    // The result is inverted: FALSE from the call counts as writable. The handle is a separate
    // matter, closed later if fOpened says so.
    const bool fWritable =
        !CCVCommon::BOpenPrinterForWrite(pCopy->hPrinter, pCopy->pPrinterName, pCopy->pPublicDM, &hWrite, &fOpened);
    // the system items the plug-in's own items replace
    CCVCommon::IHideItemByDMPubID(pCopy, DMPUB_ORIENTATION, 0);
    CCVCommon::IHideItemByDMPubID(pCopy, DMPUB_DUPLEX, 0);
    CCVCommon::IHideItemByDMPubID(pCopy, DMPUB_PAGEORDER, 0);
    const bool fWidebed = m_UIContext.BIsWidebedPrinter() != FALSE;
    // A missing private part counts as not PostScript, so the form item is hidden then too.
    if (fWidebed && (pdm == nullptr || pdm->dwPDLType != CV_PDL_PS)) CCVCommon::IHideItemByDMPubID(pCopy, DMPUB_FORMNAME, 0);
    m_UIContext.BInitDevmodeModelFields();
    // the public paper from the private part
    if (pdm != nullptr && pParam->hPrinter != nullptr && pCopy->pPublicDM != nullptr) {
      SHORT sDefault = (SHORT)CCVCommon::SGetDefaultPaperSize(pParam->hPrinter, nullptr);
      CCVFormStore* pStore = CCVFormStore::PGetInstance();
      bool fSpecial = false;
      if (sDefault == pdm->sPaperSize && pStore != nullptr) {
        fSpecial = pStore->BIsBorderlessForm(pdm->sPaperSize, pParam->hPrinter) ||
                   pStore->BIsUserCustomForm(pdm->sPaperSize, pParam->hPrinter);
      }
      // The public paper is left alone only if the private paper is the printer's default and an
      // ordinary form. With default 1 and private paper 9 the id, length and width are copied;
      // with 9 and 9 they are copied only for a borderless or custom form.
      if (sDefault != pdm->sPaperSize || fSpecial) {
        DEVMODEW* pPub = pCopy->pPublicDM;
        pPub->dmPaperSize = pdm->sPaperSize;
        pPub->dmPaperLength = pdm->sPaperLength;
        pPub->dmPaperWidth = pdm->sPaperWidth;
        if (pStore != nullptr) {
          CVFORMENTRY form{};
          // (paper ids below 5000 count the printer's forms from 1)
          const SHORT sForm = pPub->dmPaperSize < CV_STORED_FORM_BASE ? (SHORT)(pPub->dmPaperSize - 1) : pPub->dmPaperSize;
          // At most 31 characters and the terminator fit into dmFormName. If the form isn't found,
          // the earlier name stays.
          if (pStore->BGetForm(sForm, pParam->hPrinter, &form)) lstrcpynW(pPub->dmFormName, form.szName, 32);
        }
      }
    }
    m_cUserMedia = 0;
    m_UIContext.IApplyUserDefinedMediaNames(m_apszUserMedia, &m_cUserMedia);
    if (fWidebed) {
      // the papers the printer's paper list adds name the custom and
      // extended media placeholders
      VBuildUserPaperList(pParam->hPrinter);
      std::vector<CVMEDIARECORD> records;
      // The records only point into the strings of m_PaperList, so the list must not change until
      // both calls below have returned.
      for (const CVPAPERLISTENTRY& e : m_PaperList) records.push_back({e.name.c_str(), e.categoryId.c_str()});
      m_UIContext.IApplyCustomMediaNames((DWORD)records.size(), records.data());
      m_UIContext.IApplyExtendedMediaNames((DWORD)records.size(), records.data());
      // Read again further down, where an installation writes the printer's class.
      if (pdm != nullptr) pdm->dwLargeFormat = 1;
    }
    std::u16string bins = CurrentOption(pCopy, u"AccessoryOutputBins");
    if (bins == u"MBM8Mailbox" || bins == u"MBM5Mailbox" || bins == u"MBM7Mailbox" || bins == u"MBM3Mailbox")
      m_UIContext.BApplyOutputBinNames();
    m_UIContext.BAddChangePushButton(u"CVDryTimeOption", 4637);
    m_UIContext.BAddChangePushButton(u"CVInkVolumeOption", 4637);
    m_UIContext.BAddChangePushButton(u"CVOverSprayOption", 4637);
    m_UIContext.BAddChangePushButton(u"CVPosterPrintingOptionSUI", 3324);
    m_UIContext.BShowSliderValuesOnItems();
    m_pQuickSets->VDetectInstalledCartridges();
    // The helper document has to be loaded before the steps below that consult it: the paper
    // type's states, the size limits and the test for shortcut settings.
    BLoadHelperXml();
    m_XmlRules.m_hStringModule = m_hStringModule;
    BSetupStatusAlerts();
    BInitConstraints();
    VCheckPrintProcessor();
    // What the paper type's rules grey and hide (photo-paper printing on
    // plain paper) shows whichever page the sheet opens on; what they choose
    // is chosen when the person picks the paper type, not as a sheet opens.
    if (m_XmlRules.BIsLoaded()) m_XmlRules.BApplyFeatureMacroStates(u"MediaType", pCopy);
    m_UIContext.VHideDriverOptItems(&m_SheetInfo);
    // The private word is cleared only when the option was reset, so that the two agree.
    if (m_UIContext.BResetTransverseForBitmapMode() && pdm != nullptr) pdm->dwTransverse = 0;
    if (pdm != nullptr && (pdm->dwPDLType == CV_PDL_PCL3 || pdm->dwPDLType == CV_PDL_PCL3GUI)) {
      m_UIContext.VForceMetafileSpoolingItem(&m_SheetInfo);
      m_UIContext.VSetColorModeForQualityGroup();
    }
    m_UIContext.BInitInstallableOptionItems(&m_OIExt, OEMCUIP_DOCPROP, &m_SheetInfo);
    if (pdm != nullptr && pdm->dwColorMode == 2 && m_UIContext.BHasHueGuardItem())
      m_UIContext.BApplyFeatureOptionPresets();
    // the paper source from the public DEVMODE
    bool fSourceSet = false;
    bool fCheckShortcut = false;  // compare the settings with the shortcut in use once the quick sets are loaded
    DWORD dwCombined = 0;
    BYTE* pbCount = nullptr;
    // The tests run in this order so that CVMediaCount is read only for a printer with a combined
    // status. Its content doesn't matter, just that it exists; the buffer is freed after the
    // block.
    if (pdm != nullptr && pCopy->pPublicDM != nullptr &&
        BReadPrinterDataDword(hPrinter, u"CombinedMediaStatus", &dwCombined) && dwCombined != 0 &&
        BReadPrinterData(hPrinter, u"CVMediaCount", &pbCount)) {
      const DEVMODEW* pPub = pCopy->pPublicDM;
      if (pdm->dwPDLType != CV_PDL_PS) {
        pdm->sCombinedSource = pPub->dmDefaultSource;
      } else if (pPub->dmDefaultSource == 15 /* DMBIN_FORMSOURCE */ && (SHORT)pPub->dmMediaType != pdm->sMediaType) {
        // The saved source is used once. With dmMediaType 3, sMediaType 1, sCombinedMediaType 3
        // and sSavedSource 4, the combined source becomes 4 and the saved one 0. If the combined
        // type doesn't match or nothing is saved, the combined source stays as it was.
        if (pdm->sCombinedMediaType == (SHORT)pPub->dmMediaType && pdm->sSavedSource != 0) {
          pdm->sCombinedSource = pdm->sSavedSource;
          pdm->sSavedSource = 0;
        }
      } else {
        pdm->sCombinedSource = pPub->dmDefaultSource;
      }
      // Must follow the comparison above, which needs the type from the previous opening.
      pdm->sCombinedMediaType = (SHORT)pPub->dmMediaType;
      fSourceSet = true;
    }
    if (pbCount != nullptr) LocalFree(pbCount);
    DWORD dwInstall = 0;
    // Skipped only if the value can be read and is 0. An unreadable value counts as an
    // installation here, unlike in InstallPass.
    if ((!cvxui::ReadInstallationComplete(hPrinter, &dwInstall) || dwInstall != 0) &&
        HasCurrentOption(pCopy, u"CVOversizePaperSupported"))
      BAddOversizeForms();
    std::u16string minRes = CurrentOption(pCopy, u"MinimumResolution");
    // A longer text is cut to 255 characters here, whereas WriteInstallValues leaves an overlong
    // one out.
    if (!minRes.empty()) cvxui::SetPrinterText(hPrinter, pParam->pPrinterName, u"CVMinimumResolution", minRes.substr(0, 255));
    // the capability lists
    VFreePageState(0);
    CVSHEETINFO& si = m_SheetInfo;
    LPCWSTR pszPort = si.szPortName;
    CCVCommon::BGetPaperSizeIndices(pParam->pPrinterName, pszPort, pCopy->pPublicDM, &si.cPapers, &si.pwPaperIds);
    // This count is not kept; m_SheetInfo receives only the array. The same holds for the count of
    // bin names below.
    DWORD cSizes = 0;
    CCVCommon::BGetPaperSizes(pParam->pPrinterName, pszPort, pCopy->pPublicDM, &cSizes, &si.pPaperSizes);
    CCVCommon::BGetPaperSourceIndices(pParam->pPrinterName, pszPort, pCopy->pPublicDM, &si.cBins, &si.pwBinIds);
    DWORD cBinNames = 0;
    CCVCommon::BGetPaperSourceNames(pParam->pPrinterName, pszPort, pCopy->pPublicDM, &cBinNames, &si.pBinNames);
    CCVCommon::BGetMediaTypeIndices(pParam->pPrinterName, pszPort, pCopy->pPublicDM, &si.cMediaTypes,
                                    &si.pdwMediaTypeIds);
    m_UIContext.VSaveSelections();
    CCVCommon::BGetMediaTypeNames(pParam->pPrinterName, pszPort, pCopy->pPublicDM, &si.cMediaTypeNames,
                                  &si.pMediaTypeNames);
    if (pdm != nullptr) {
      DWORD dwId = 0;
      // A keyword the printer doesn't know leaves the id already in the private part unchanged.
      if (m_UIContext.BLookupMediaTypeId(u"PREPRINTED", &dwId)) pdm->dwMediaIdPreprinted = dwId;
      if (m_UIContext.BLookupMediaTypeId(u"LETTERHEAD", &dwId)) pdm->dwMediaIdLetterhead = dwId;
      if (m_UIContext.BLookupMediaTypeId(u"PLAIN", &dwId)) pdm->dwMediaIdPlain = dwId;
      if (m_UIContext.BLookupPaperSourceBinId(u"ManualFeed", &dwId)) pdm->sManualFeedBin = (SHORT)LOWORD(dwId);
    }
    if (HasCurrentOption(pCopy, u"CVHideManualFeed")) {
      OPTITEM* pItem = nullptr;
      LPWSTR* ppsz = nullptr;
      DWORD c = 0;
      // The type is tested before the keywords are fetched, so no array is allocated when there is
      // nothing to hide.
      if (CCVCommon::IFindFeatureOptItem(pCopy, u"InputBin", &pItem) == CV_OPT_OK && pItem->pOptType != nullptr &&
          m_pCommon->IGetOptionKeywordsCached(pCopy, u"InputBin", &ppsz, &c, OEMCUIP_DOCPROP) == CV_OPT_OK) {
        // Keyword i belongs to option i, and the loop stops at the shorter of the two lists. Only
        // the first match is hidden.
        for (DWORD i = 0; i < c && i < pItem->pOptType->Count; i++) {
          if (ppsz[i] != nullptr && lstrcmpiW(ppsz[i], u"ManualFeed") == 0) {
            pItem->pOptType->pOptParam[i].Flags |= OPTPF_HIDE;
            break;
          }
        }
        CCVCommon::VFreeStringArray(ppsz, c);
      }
    }
    if (pdm != nullptr) {
      DWORD dwId = 0;
      if (m_UIContext.BLookupPaperSourceBinId(u"Tray1", &dwId)) pdm->sTray1Bin = (SHORT)LOWORD(dwId);
    }
    // These values describe the printer, not one job, so they are written only while the
    // installation value is 1.
    if (InstallPass(hPrinter) && pdm != nullptr) {
      m_UIContext.BWriteDuplexPaperConstraints();
      m_UIContext.BWriteDuplexMediaConstraints();
      m_UIContext.BWriteALMPaperConstraints();
      CCVCommon::BUpdateEWSAddress(pCopy->hPrinter);
      CCVCommon::BSyncToolboxSettings(pCopy->hPrinter);
      int iIndex = 0;
      // the cover feeders' option indexes at 7272 (back) and 7268 (front)
      DWORD dwBack = CCVCommon::IGetFeatureOptionIndex(pCopy, u"Back_Cover_from_Feeder_InputBin", &iIndex) == CV_OPT_OK
                         ? (DWORD)iIndex
                         : 1;
      // Written by byte offset, so the two numbers hold only for the present layout of
      // PRIVATEDEVMODE; inserting a field ahead of them would break this. An option that isn't
      // found stores 1.
      std::memcpy(reinterpret_cast<BYTE*>(pdm) + 7272, &dwBack, sizeof dwBack);
      DWORD dwFront = CCVCommon::IGetFeatureOptionIndex(pCopy, u"Front_Cover_from_Feeder_InputBin", &iIndex) == CV_OPT_OK
                          ? (DWORD)iIndex
                          : 1;
      std::memcpy(reinterpret_cast<BYTE*>(pdm) + 7268, &dwFront, sizeof dwFront);
      OPTITEM* pRange = nullptr;
      // The ranges are written if the printer has no such feature, or has it with a current
      // option. Only a feature without a current option prevents it.
      if (CCVCommon::IFindFeatureOptItem(pCopy, u"CVCustomDUplexableRange", &pRange) != CV_OPT_OK ||
          HasCurrentOption(pCopy, u"CVCustomDUplexableRange"))
        m_UIContext.BWriteCustomPaperRanges();
      m_UIContext.BWriteCustomSizeLimits(hPrinter, &m_XmlRules);
      if (HasCurrentOption(pCopy, u"CVPrintPreviewLowRenderDpi")) m_UIContext.BWriteResolutionList();
      BRegisterCalibrationLink();
      if (pdm->dwLargeFormat != 0) cvxui::SetPrinterDword(hPrinter, pParam->pPrinterName, u"PrinterClassWidebed", 1);
    }
    if (pdm != nullptr) {
      // Set before the state is loaded below, where a 0 here also turns manual duplex off.
      pdm->dwManualDuplexAvailable = m_UIContext.BIsManualDuplexAvailable();
      m_UIContext.BLoadManualDuplexDialogItems();
      m_UIContext.BLoadManualFeedOrientation();
    }
    if (!fWidebed) {
      // the watermarks live with the page object the sheet shows
      VLoadPageWatermarks(pdm, pCopy, !fWritable);
    }
    m_UIContext.m_hOptionalModule = m_hResourceModule;
    // Loaded once and kept in the context. LoadIconW returns a shared icon, which needs no
    // DestroyIcon.
    if (m_UIContext.m_hConstraintIcon == nullptr && m_hResourceModule != nullptr)
      m_UIContext.m_hConstraintIcon = LoadIconW(reinterpret_cast<HINSTANCE>(m_hResourceModule), MAKEINTRESOURCEW(225));
    BBuildDocumentOptItems();
    // the configuration: the process's own, else the administrator's
    if (fMarlow && (pdm == nullptr || !CCVCommon::BIsProcessingConvertDevmode(pdm))) {
      BApplyMarlowConfiguration(OEMCUIP_DOCPROP, pdm);
      // The first call decides whether the second is made. Here the configuration is applied
      // before the ticket manager runs; the printer sheet does it the other way round.
      if (BCallTicketManager(0, pdm, nullptr, nullptr)) BCallTicketManager(2, pdm, nullptr, nullptr);
    } else if (BYTE* pbExist = nullptr; BReadPrinterData(hPrinter, u"PCFExist", &pbExist)) {
      LocalFree(pbExist);
      BApplyPreConfiguration(OEMCUIP_DOCPROP);
      VApplyPreConfigLocks(pCopy);
    }
    m_UIContext.VJoinTextAsBlackItems();
    VSetUpFinishingPoster(pCopy);
    if (pdm != nullptr) {
      pdm->dwMirror = m_UIContext.BIsMirrorPrintOff(&m_SheetInfo);
      // turned by 180 degrees as the settings print (their option or their
      // flag saying so), both then alike
      if (m_UIContext.BHasRotate180Item())
        cvxui::SetRotate180(pCopy, pdm, CVIsTurnedBy180(pdm, CurrentOption(pCopy, u"CVOrientRotate180").c_str()));
      // printed in grey as the settings ask, all their grey words then
      // alike: the grey options where they agree (a program hands over the
      // options alone), else the grey word
      cvxui::SheetColorOptions colours(pCopy);
      const bool fAnyGray = CVOptionsSayGray(&colours, false), fAllGray = CVOptionsSayGray(&colours, true);
      // Three cases: if both answers are true it prints in grey, if both are false in colour, and
      // if some options say grey and others don't, dwPrintAsGray decides.
      cvxui::SetPrintInGray(pCopy, pdm, fAnyGray == fAllGray ? fAnyGray : pdm->dwPrintAsGray != 0);
      VSetEffectsScalingType(m_UIContext.IGetScalingType(pdm->dwFitToOtherSize, pdm->sScaling));
      m_UIContext.BLoadBitmapModeFlag();
      pdm->dwReportPrintQuality = cvxui::SameText(CurrentOption(pCopy, u"CVReportPQToApplication"), u"TRUE") ? 1 : 0;
      // Needs both the option and at least one setting in the helper document, so a document that
      // failed to load turns the page off.
      pdm->dwShowShortcutsPage = cvxui::SameText(CurrentOption(pCopy, u"CVDisplayDocUITab"), u"TRUE") &&
                                         HasDocUISettings(m_XmlRules)
                                     ? 1
                                     : 0;
      // Copies the private part into the UI state. Changes to the private part above reach the
      // pages through this call; from here on a value meant for both has to be written to both, as
      // with dwShowJobStorageDialog.
      VLoadUIStateFromDevmode();
      // the tree's percentage and the pages' made alike as the sheet opens
      m_UIContext.m_lScaleInStep = -1;
      m_UIContext.VKeepScaleInStep(nullptr, TRUE);
      PRIVATEDEVMODE& ui = m_UIContext.m_UIState;
      if (!pdm->dwManualDuplexAvailable) {
        m_UIContext.VUpdateDuplexSelection();
        pdm->dwManualDuplex = 0;
      }
      m_UIContext.VLoadOutputBinOrientation();
      if (pdm->dwReportPrintQuality && m_UIContext.BLoadPrintQualityText())
        lstrcpynW(pdm->szPrintQuality, m_UIContext.m_szText, 32);
      if (InstallPass(hPrinter)) {
        // During installation 2 and 3 are kept and any other value becomes 1, in the UI state
        // only.
        if (ui.wReserved114 != 2 && ui.wReserved114 != 3) ui.wReserved114 = 1;
        if (!fWidebed) {
          VBuildDefaultWatermarks(pCopy, !fWritable);
        }
      }
      BYTE* pbShow = nullptr;
      DWORD cbShow = 0;
      // Only the first byte of the stored value is used. If none is stored, the setting from the
      // DEVMODE stays.
      if (CCVCommon::BReadUserPresetBinary(hPrinter, nullptr, u"ShowJobStorageDlg", &pbShow, &cbShow) &&
          pbShow != nullptr && cbShow >= 1) {
        ui.dwShowJobStorageDialog = pbShow[0];
        pdm->dwShowJobStorageDialog = pbShow[0];
      }
      if (pbShow != nullptr) LocalFree(pbShow);
      // The user's choice about the job-storage notice, as stored (shown
      // until turned off), is what the sheet stores again when it closes.
      m_UIContext.m_fShowJobStorageDialog = ui.dwShowJobStorageDialog != 0;
      // A name the user chose is left as it is. Otherwise the network name is taken, cut to 15
      // characters, and whatever name then stands there is put in capitals.
      if (ui.dwUserNameChosen == 0) {
        LPWSTR pszUser = nullptr;
        if (BGetNetWareUserName(&pszUser, FALSE) && pszUser != nullptr) lstrcpynW(ui.szUserName, pszUser, 16);
        if (pszUser != nullptr) LocalFree(pszUser);
        CharUpperW(ui.szUserName);
      }
      m_pQuickSets->VTakeUIState(ui, fWidebed);
      if (!fWidebed && fWritable) VSelectSetWatermark(pdm);
      BRefreshWatermarkItem();
      // Here the public DEVMODE overrules what was loaded: its form name is selected in the form
      // item and its source taken over. The state is already loaded, so it needs its own
      // assignment.
      if (AfterInstallation(hPrinter) && pdm->dwShowShortcutsPage != 0 && pCopy->pPublicDM != nullptr) {
        OPTITEM* pForm = nullptr;
        if (CCVCommon::IFindOptItemByDMPubID(pParam, DMPUB_FORMNAME, 0, &pForm) == CV_OPT_OK)
          CCVCommon::ISelectOptionByDisplayName(pParam, pForm, pCopy->pPublicDM->dmFormName, OEMCUIP_DOCPROP);
        // Skipped if the combined-status block has already settled the source, as its result would
        // otherwise be lost.
        if (!fSourceSet) pdm->sCombinedSource = pCopy->pPublicDM->dmDefaultSource;
        ui.sCombinedSource = pCopy->pPublicDM->dmDefaultSource;
        fCheckShortcut = true;
      }
    }
    VSetCurrentPlugin(this);
    if (!fMarlow) m_pQuickSets->BInitialize(&m_XmlRules, &m_UIContext.m_UIState);
    // Whether the settings still follow the shortcut in use: compared with
    // the baseline the quick-set manager has just taken (the factory set, or
    // the settings of the shortcut named); compared before, a new manager's
    // empty baseline would mark every sheet as changed.
    if (fCheckShortcut && !fMarlow && m_pQuickSets->BCheckPageAgainstSet(m_UIContext.m_UIState)) {
      pdm->dwShortcutModified = 1;
      m_UIContext.m_UIState.dwShortcutModified = 1;
    }
    // The handle isn't needed any more, and the tail writes its values through the caller's
    // printer handle.
    if (fOpened && hWrite != nullptr) ClosePrinter(hWrite);
    // margin flags
    const bool fEmf3 = pdm != nullptr && pdm->dwEMFLevel == 3;
    OPTITEM* pItem = nullptr;
    m_UIContext.m_fEmulateTonerlineMargins =
        fEmf3 && CCVCommon::IFindFeatureOptItem(pCopy, u"CVEmulateTonerlineMargins", &pItem) == CV_OPT_OK;
    m_UIContext.m_fSymmetricMargins =
        fEmf3 && CCVCommon::IFindFeatureOptItem(pCopy, u"CVSymmetricMargins", &pItem) == CV_OPT_OK;
    m_UIContext.m_fMinimizeMargins =
        fEmf3 && CCVCommon::IFindFeatureOptItem(pCopy, u"CVMinimizeMargins", &pItem) == CV_OPT_OK;
    m_UIContext.m_fAlignMarginsForMD = HasCurrentOption(pCopy, u"CVAlignMarginsForMD");
    m_UIContext.DWComputeSpoolFlags();
    CCVCommon::BUpdateEWSAddress(pCopy->hPrinter);
    bool fUtility = false;
    // The second key is where a 32-bit installation appears on 64-bit Windows. The key's existence
    // is enough, so it is closed at once.
    for (LPCWSTR pszKey : {u"SOFTWARE\\Corvane\\CV Printer Utility", u"SOFTWARE\\Wow6432Node\\Corvane\\CV Printer Utility"}) {
      HKEY hKey = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_QUERY_VALUE, &hKey) == ERROR_SUCCESS) {
        RegCloseKey(hKey);
        fUtility = true;
        break;
      }
    }
    // The port is asked about only if the web page can't be reached; a USB printer then counts as
    // having one if the utility is installed.
    m_UIContext.m_fDeviceWebPageAvailable =
        CCVCommon::BIsEWSReachable(hPrinter) || (CCVCommon::IGetPortType(hPrinter) == CV_PORT_USB && fUtility);
  } else if (dwMode == OEMCUIP_PRNPROP && fFirstCall) {
    keep();
    // The number of rolls depends on the printer's options, so the count is worked out from the
    // working copy.
    pParam->cOEMOptItems = pCopy->cOEMOptItems = DWGetRollItemCount(pCopy);
  } else {
    if (fExtensionsLoaded) VFireCommonUIPropExtensionEvent(dwMode, pCopy, 19);
    keep();
    if (HasCurrentOption(pCopy, u"CVPInstallTimeConfig") && InstallPass(hPrinter)) BRunInstallTimeConfig(hPrinter);
    // Has to come before the tray step below, which treats PostScript differently from the other
    // languages.
    m_UIContext.BLoadPDLType();
    m_UIContext.BInitInstallableOptionItems(&m_OIExt, OEMCUIP_PRNPROP, &m_SheetInfo);
    m_UIContext.BInitInstallableDeviceItems();
    BLoadHelperXml();
    // The device items' callbacks (an update from the device, the roll
    // widths) read the helper document through the persistent context, as
    // the document sheet's do.
    m_UIContext.m_pRules = &m_XmlRules;
    if (!fMarlow) m_UIContext.VApplyRulesDefaultOptions(&m_XmlRules);
    if (InstallPass(hPrinter) && pParam->pPrinterName != nullptr && *pParam->pPrinterName != 0 &&
        !m_UIContext.BIsAutoConfigurationInstalled()) {
      // The installation's sheet with automatic configuration on: the
      // components, one question to the device and what its rolls hold.
      PGetDeviceAccess()->VConfigureAtInstallation(this, pCopy, pParam->pPrinterName, hPrinter);
    }
    m_UIContext.VCheckAutoConfigurationSupport();
    // Answers an update stored without a sheet (installation, the ticket
    // provider) reach the installable options at this opening.
    PGetDeviceAccess()->VApplyStoredDeviceValues(this, pCopy, pParam->pPrinterName, hPrinter);
    m_UIContext.BWriteCombinedMediaStatus();
    if (cvxui::SameText(CurrentOption(pCopy, u"CVReportPQToApplication"), u"TRUE"))
      cvxui::SetPrinterDword(hPrinter, pParam->pPrinterName, u"ReportPQToApplication", 1);
    VAutoRefreshInstalledRolls();
    if (m_UIContext.m_dwPDLType == CV_PDL_PS) {
      m_UIContext.VHideTrayPapersOutsideRange();
    } else {
      m_UIContext.VHideOversizedTrayPapers();
      DWORD dwTrays = 0;
      if (HasCurrentOption(pCopy, u"CVHideManualFeed") && BReadPrinterDataDword(hPrinter, u"CVTrayCount", &dwTrays)) {
        std::u16string manual = cvxui::LoadText(m_UIContext, 724, u"Manual Feed");
        // Item 0 is passed over: with a tray count of 3, items 1, 2 and 3 are looked at, if there
        // are that many.
        for (DWORD i = 1; i <= dwTrays && i < pCopy->cDrvOptItems; i++) {
          OPTITEM& item = pCopy->pDrvOptItems[i];
          // A value below 0x10000 is a string resource id, not a pointer, and can't be compared as
          // text. It ends the search rather than being skipped.
          if (reinterpret_cast<ULONG_PTR>(item.pName) < 0x10000) break;
          if (item.pOptType != nullptr && lstrcmpiW(item.pName, manual.c_str()) == 0) {
            item.Flags |= OPTIF_HIDE;
            CCVCommon::LUpdateUISetting(pCopy, &item, (DWORD)item.Sel, OEMCUIP_PRNPROP);
          }
        }
      }
    }
    OPTITEM* pCartridge = nullptr;
    if (CCVCommon::IFindFeatureOptItem(pCopy, u"CVConfigureCartridge", &pCartridge) == CV_OPT_OK) {
      int answer = m_UIContext.IUpdateCartridgeConfigItems(pParam->pPrinterName);
      if (answer == -1 || answer == 0 || answer == 6 || answer == 7 || answer == 8)
        CCVCommon::IDisableFeatureItem(pCopy, u"CVConfigureCartridge", OEMCUIP_PRNPROP);
    }
    std::u16string rolls = CurrentOption(pCopy, u"InstalledRolls");
    // An underscore in the option's keyword selects the media-slot items. A keyword without one,
    // or no current option, gives the roll items.
    BOOL fItems = rolls.find(u'_') != std::u16string::npos ? BBuildMediaSlotOptItems() : BBuildRollOptItems();
    // A failure here skips the configuration and the common tail, so the caller's private part
    // stays as it came.
    if (!fItems) fResult = FALSE;
    if (fResult) {
      if (fMarlow && (pdm == nullptr || !CCVCommon::BIsProcessingConvertDevmode(pdm))) {
        // The ticket manager runs first here, with 1 as its second request where the document
        // sheet uses 2, and the configuration is applied to the result.
        if (BCallTicketManager(0, pdm, nullptr, nullptr)) BCallTicketManager(1, pdm, nullptr, nullptr);
        BApplyMarlowConfiguration(OEMCUIP_PRNPROP, pdm);
      } else if (BYTE* pbExist = nullptr; BReadPrinterData(hPrinter, u"PCFExist", &pbExist)) {
        LocalFree(pbExist);
        BApplyPreConfiguration(OEMCUIP_PRNPROP);
      }
    }
    m_UIContext.VSaveTraySelectionsIfInstalled(hPrinter, FALSE);
  }

  if (fResult) {
    // ---- common tail
    if (m_UIContext.m_dwPDLType == CV_PDL_PS) {
      OPTITEM* pCustom = nullptr;
      OPTITEM* pPage = nullptr;
      LPWSTR* ppsz = nullptr;
      DWORD c = 0;
      // The custom size is hidden only while its own feature stands at option 0. The test for c
      // above 0 protects the access to the last keyword.
      if (CCVCommon::IFindFeatureOptItem(pCopy, u"PostScriptCustomPageSize", &pCustom) == CV_OPT_OK &&
          pCustom->Sel == 0 &&
          m_pCommon->IGetOptionKeywordsCached(pCopy, u"PageSize", &ppsz, &c, dwMode) == CV_OPT_OK && c > 0) {
        if (lstrcmpiW(ppsz[c - 1], u"CustomPageSize") == 0 &&
            CCVCommon::IFindFeatureOptItem(pCopy, u"PageSize", &pPage) == CV_OPT_OK && pPage->pOptType != nullptr &&
            pPage->pOptType->Count > 0)
          pPage->pOptType->pOptParam[pPage->pOptType->Count - 1].Flags |= OPTPF_HIDE;
      }
      // Freed outside the condition, because the keywords may have been fetched even if a later
      // part of the test failed.
      if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
    }
    if (InstallPass(hPrinter)) {
      // the document calls never load the PDL type themselves: without it the
      // language written would be 0 whatever the printer speaks
      if (m_UIContext.m_dwPDLType == CV_PDL_INVALID) m_UIContext.BLoadPDLType();
      WriteInstallValues(pParam, m_UIContext.m_dwPDLType);
    }
    // The counting calls pass here too. Both parts are tested, as the copy has none if neither
    // unpacking nor the defaults succeeded.
    if (pCopy->pOEMDM != nullptr && pParam->pOEMDM != nullptr)
      cvxui::PackPrivate(static_cast<PRIVATEDEVMODE*>(pCopy->pOEMDM), pParam->pOEMDM);
  }
  // The sheet doesn't use this string; m_OIExt points at the copy in the core's heap.
  if (pszHelp != nullptr) LocalFree(pszHelp);
  return fResult;
}

// Fills the UI state from the kept working copy, section by section, through the CCVCommon
// converters. Does nothing before a copy with a private part has been kept. The order matters
// where one step prepares the next, as with the job name.
void CCVOemUI::VLoadUIStateFromDevmode() {
  if (m_pCuiParamCopy == nullptr || m_pCuiParamCopy->pOEMDM == nullptr) return;
  VCheckPrintProcessor();
  auto* pSrc = static_cast<PRIVATEDEVMODE*>(m_pCuiParamCopy->pOEMDM);
  PRIVATEDEVMODE* pDst = &m_UIContext.m_UIState;
  DEVMODEW* pPub = m_pCuiParamCopy->pPublicDM;
  DEVMODEW scratch{};
  // The converters get a zeroed DEVMODE when there is no public one, so they need no null case for
  // it; whatever they might write there is lost on return.
  if (pPub == nullptr) pPub = &scratch;
  HANDLE hPrinter = m_pCuiParamCopy->hPrinter;
  // Only the first 44 bytes are copied as they stand; the rest is carried over by the converters
  // and the few assignments at the end.
  std::memcpy(pDst, pSrc, 44);
  CCVCommon::BConvertLayout(pDst, pPub, pSrc);
  CCVCommon::BConvertColor(pDst, pPub, pSrc);
  m_UIContext.VBuildPresetIndexList();
  CCVCommon::BConvertWatermark(pDst, pPub, pSrc);
  CCVCommon::BConvertBitmapMode(pDst, pPub, pSrc);
  CCVCommon::BConvertAppAccounting(pDst, pPub, pSrc);
  CCVCommon::BConvertNup(pDst, pPub, pSrc);
  CCVCommon::BConvertImageShift(pDst, pPub, pSrc);
  // The text is put into the source, not the state, and before BConvertJobStorage is given that
  // source. The private part itself therefore changes and is packed with the new name. Up to 16
  // characters fit; the fallback text has 11.
  if (pSrc->szJobName[0] == 0) {
    std::u16string automatic = cvxui::LoadText(m_UIContext, 3058, u"<Automatic>");
    lstrcpynW(pSrc->szJobName, automatic.c_str(), 17);
  }
  CCVCommon::BConvertJobStorage(pDst, pPub, pSrc);
  CCVCommon::BConvertPaperSource(pDst, pPub, pSrc, hPrinter);
  CCVCommon::BConvertManualDuplexTable(pDst, pPub, pSrc);
  m_UIContext.VCacheOptionSelections();
  // These two steps adjust the state after the layout and manual duplex sections have been
  // converted; done earlier, the converters could overwrite their result.
  m_UIContext.VResetDuplexStateWhenUnavailable(pDst, pPub, pSrc);
  m_UIContext.VCheckPosterPrintingConstraints(&m_SheetInfo, pDst);
  CCVCommon::BConvertShortcut(pDst, pPub, pSrc);
  CCVCommon::BConvertSection8072(pDst, pPub, pSrc);
  std::memcpy(pDst->asPaperSizeHistory, pSrc->asPaperSizeHistory, sizeof pDst->asPaperSizeHistory);
  CCVCommon::BConvertTagBlock(pDst, pSrc);
  pDst->dwPaperQualityWord = pSrc->dwPaperQualityWord;
}
