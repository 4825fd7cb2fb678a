// CCVUIContext: the UI context that keeps options and controls consistent.
// The plug-in object embeds one for its whole life; the pages and the
// property-sheet callbacks reach it through their parameter blocks.
//
// This header carries what the plug-in core relies on today: the fields it
// sets and reads, the page-position rule, the printer-class tests and the
// model words of the working DEVMODE. The rule families (printer-data
// tables, installable options, item binding, media names ...) are the
// context's own work; until they are built, the operations below marked
// "not built yet" leave everything as it is and answer that nothing was done.
#pragma once

#include "common/devmode.h"
#include "common/uibase.h"
#include "platform/windows.h"

struct CVSHEETINFO;
class CCVXmlRules;

// Codes of CCVUIContext::IGetPageIndex.
enum : int {
  CV_PAGE_COLOR = 1,
  CV_PAGE_JOBSTORAGE = 2,
  CV_PAGE_JOBSTORAGE_2 = 3,
  CV_PAGE_OUTPUT = 4,
  CV_PAGE_FINISHING = 5,
  CV_PAGE_EFFECTS = 6,
  CV_PAGE_PAPERQUALITY = 7,
  CV_PAGE_SHORTCUTS = 9,
  CV_PAGE_SERVICES = 10,
  CV_PAGE_SPARE = 11,
  CV_PAGE_FEATURES = 12,
  CV_PAGE_FEATURES_QKD = 13,
  CV_PAGE_COUNT = 14,
};

class CCVUIContext : public CCVUIBase {
 public:
  CCVUIContext();
  ~CCVUIContext() override;

  // ---- fields the plug-in core sets or reads (m_pOEMUIParam, the work
  // copy of the CommonUIProp block, is the UI base's)
  OEMCUIPPARAM* m_pCallerOEMUIParam = nullptr;  // the core's block: pOEMDM packed
  PRIVATEDEVMODE m_UIState{};                   // the pages' image
  PRIVATEDEVMODE* m_pUIState = nullptr;         // the image in use
  PRIVATEDEVMODE* m_pQuickSetImage = nullptr;   // for the quick-set comparison
  DWORD m_dwPDLType = 0;                        // CV_PDL_*
  HICON m_hConstraintIcon = nullptr;
  BOOL m_fEmulateTonerlineMargins = FALSE;
  BOOL m_fSymmetricMargins = FALSE;
  BOOL m_fMinimizeMargins = FALSE;
  BOOL m_fAlignMarginsForMD = FALSE;
  BOOL m_fDeviceWebPageAvailable = FALSE;
  BOOL m_fRightToLeft = FALSE;
  int m_iStartPage = -1;  // the sheet's start page among the plug-in's pages, -1 the Advanced page
  BOOL m_fOutputAccessory = FALSE;
  BOOL m_fAccountingPage = FALSE;
  BOOL m_fShowJobStorageDialog = FALSE;
  DWORD m_dwCustomWidth = 0;   // thousandths of a millimetre
  DWORD m_dwCustomLength = 0;
  void* m_pSheetBuffer1 = nullptr;  // LocalAlloc'd; a document sheet's DESTROY frees them
  void* m_pSheetBuffer2 = nullptr;

  // ---- page positions and printer class
  // Position of a vendor page in the document sheet (codes above), or the
  // base page count for CV_PAGE_COUNT; 0 for an unknown code.
  int IGetPageIndex(const PRIVATEDEVMODE* pdm, int iCode);
  // The current option of "CVPrinterClass" is exactly "CVWidebed".
  BOOL BIsWidebedPrinter();
  // "CVSimplifiedUI" has a current option and the printer is a Widebed one.
  BOOL BIsSimplifiedWidebedUI(const PRIVATEDEVMODE* pdm);
  // Caches the index of the current "CVPDLType" option.
  BOOL BLoadPDLType();
  // Printer code, colour mode and PDL type of the working DEVMODE from
  // "CVPrinterCode", "CVColorMode" and "CVPDLType", each only while 0.
  // FALSE without a work copy or private DEVMODE.
  BOOL BInitDevmodeModelFields();

  // ---- rule families, not built yet: each leaves everything unchanged
  int ISaveItemSelections(int iKind) { (void)iKind; return 0; }
  void VSaveSelections() {}
  void VCacheOptionSelections() {}
  void VBuildPresetIndexList() {}
  void VFreePresetIndexList() {}
  void VHideDriverOptItems(const CVSHEETINFO* pInfo) { (void)pInfo; }
  BOOL BResetTransverseForBitmapMode() { return FALSE; }
  void VForceMetafileSpoolingItem(const CVSHEETINFO* pInfo) { (void)pInfo; }
  void VSetColorModeForQualityGroup() {}
  BOOL BHasHueGuardItem() { return FALSE; }
  BOOL BApplyFeatureOptionPresets() { return FALSE; }
  BOOL BApplyOutputBinNames() { return FALSE; }
  BOOL BAddChangePushButton(LPCWSTR pszFeature, UINT uStringId) { (void)pszFeature; (void)uStringId; return FALSE; }
  int IApplyUserDefinedMediaNames(LPWSTR* ppszNames, DWORD* pcNames) { (void)ppszNames; (void)pcNames; return 0; }
  BOOL BLookupMediaTypeId(LPCWSTR pszName, DWORD* pdwId) { (void)pszName; (void)pdwId; return FALSE; }
  BOOL BLookupPaperSourceBinId(LPCWSTR pszName, DWORD* pdwId) { (void)pszName; (void)pdwId; return FALSE; }
  BOOL BWriteDuplexPaperConstraints() { return FALSE; }
  BOOL BWriteDuplexMediaConstraints() { return FALSE; }
  BOOL BWriteALMPaperConstraints() { return FALSE; }
  BOOL BWriteCustomPaperRanges() { return FALSE; }
  BOOL BWriteCustomSizeLimits(HANDLE hPrinter, CCVXmlRules* pRules) { (void)hPrinter; (void)pRules; return FALSE; }
  BOOL BWriteResolutionList() { return FALSE; }
  BOOL BWriteCombinedMediaStatus() { return FALSE; }
  BOOL BIsManualDuplexAvailable() { return FALSE; }
  BOOL BLoadManualDuplexDialogItems() { return FALSE; }
  BOOL BLoadManualFeedOrientation() { return FALSE; }
  BOOL BIsPosterPrintingAvailable() { return FALSE; }
  BOOL BIsMirrorPrintOff(const CVSHEETINFO* pInfo) { (void)pInfo; return FALSE; }
  int IGetScalingType(DWORD dwFitToPage, int iScale) {
    return dwFitToPage != 0 ? 1 : (iScale != 100 ? 2 : 0);
  }
  BOOL BLoadBitmapModeFlag() { return FALSE; }
  BOOL BIsPaperSizeTreeviewPopup() { return FALSE; }
  BOOL BIsMediaTypeTreeviewPopup() { return FALSE; }
  void VUpdateDuplexSelection() {}
  void VLoadOutputBinOrientation() {}
  BOOL BLoadPrintQualityText() { return FALSE; }
  BOOL BInitInstallableOptionItems(OIEXT* pExt, DWORD dwMode, const CVSHEETINFO* pInfo) {
    (void)pExt; (void)dwMode; (void)pInfo; return FALSE;
  }
  BOOL BInitInstallableDeviceItems() { return FALSE; }
  void VApplyRulesDefaultOptions(CCVXmlRules* pRules) { (void)pRules; }
  void VCheckAutoConfigurationSupport() {}
  BOOL BIsAutoConfigurationInstalled() { return FALSE; }
  int IUpdateInstallableOptionsFromStatus() { return 0; }
  int IUpdateCartridgeConfigItems(LPCWSTR pszPrinter) { (void)pszPrinter; return -1; }
  void VHideTrayPapersOutsideRange() {}
  void VHideOversizedTrayPapers() {}
  void VSaveTraySelectionsIfInstalled(HANDLE hPrinter, BOOL fTraysOnly) { (void)hPrinter; (void)fTraysOnly; }
  DWORD DWComputeSpoolFlags() { return 0; }
  void VResetDuplexStateWhenUnavailable(PRIVATEDEVMODE* pdm, DEVMODEW* pPublic, const PRIVATEDEVMODE* pSource) {
    (void)pdm; (void)pPublic; (void)pSource;
  }
  void VCheckPosterPrintingConstraints(const CVSHEETINFO* pInfo, PRIVATEDEVMODE* pState) { (void)pInfo; (void)pState; }
  // The device-page builders of the roll items: a header at level 2, edits
  // and combos at level 3.
  void VInitRollHeaderItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt);
  void VInitRollEditItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt, BYTE bDMPubID, LPCWSTR pszValue,
                         BOOL fDisabled);
  void VInitRollComboItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt, LPWSTR* ppszNames, DWORD cNames,
                          BYTE bDMPubID, LPCWSTR pszValue);
};

// The OEMCUIPCALLBACKs of the plug-in's document and device items.
LONG APIENTRY LDocumentPropertyCallback(PCPSUICBPARAM pCallbackParam, OEMCUIPPARAM* pOEMUIParam);
LONG APIENTRY LDevicePropertyCallback(PCPSUICBPARAM pCallbackParam, OEMCUIPPARAM* pOEMUIParam);

// Splits a text at every "_" (empty parts dropped) into a LocalAlloc'd array
// (CCVCommon::VFreeStringArray); 0 or an option-access code.
int ISplitUnderscoreList(CCVUIContext* pContext, OEMCUIPPARAM* p, LPCWSTR pszText, LPWSTR** pppszParts,
                         DWORD* pcParts);
