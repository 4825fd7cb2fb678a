// The Features page's lists and layout options: the paper size and paper
// type lists (with their short lists of remembered entries), the resizing
// group (actual size or the document on another paper), and the
// paper-saving group (two-sided printing, pages per sheet, page order,
// booklet) with the orientation buttons and the preview switch.
//
// The page object keeps one of these and hands it its dialog once the
// window exists; every operation takes the page's parameter block (page,
// UI context, sketch, sheet paper table, XML rules, plug-in object). The
// control handlers end with the page's change check and a redraw of the
// page picture, which the page provides through its hooks.
#pragma once

#include <functional>
#include <string>

#include "oemui/ui/core/propertypage.h"
#include "platform/windows.h"

class CCVUIContext;


class CCVFeaturesLists {
 public:
  // Controls of the groups (ids of the page template).
  enum : int {
    IDC_CBO_DEST_PAPER_SIZE = 197,
    IDC_CBO_PAGE_ORDER = 261,
    IDC_STA_PAGE_ORDER = 266,
    IDC_CHK_FLIP_PAGES_UP = 269,
    IDC_CHK_PRESERVE_LAYOUT = 276,
    IDC_CBO_BOOKLET_PRINTING = 389,
    IDC_CBO_PAGES_PER_SHEET = 390,
    IDC_BTN_HELP = 409,
    IDC_STA_PAGES_PER_SHEET = 425,
    IDC_STA_BOOKLET = 426,
    IDC_STA_PAPER_SOURCE = 432,
    IDC_CBO_PAPER_SOURCE = 433,
    IDC_STA_MEDIA_TYPE_IS = 434,
    IDC_CBO_MEDIA_TYPE_IS = 435,
    IDC_STA_MEDIA_SIZE_IS = 437,
    IDC_CBO_MEDIA_SIZE_IS = 439,
    IDC_BTN_PREVIEW_LAND = 441,
    IDC_BTN_PREVIEW_PORT = 442,
    IDC_CHECK_BORDERLESS_PHOTO = 460,
    IDC_RB_PRINT_DOC_ON = 499,
    IDC_RB_ACTUAL_SIZE = 500,
    IDC_RB_PORTRAIT = 536,
    IDC_RB_LANDSCAPE = 538,
    IDC_STA_PICMEND = 962,
    IDC_CBO_PICMEND = 961,
    IDC_CHK_SHOW_PREVIEW_FIN = 729,
    IDC_CBO_TWO_SIDED_PRINTING = 918,
    IDC_GB_LIFELIKE_TECH = 952,
    IDC_GB_RESIZING_OPTIONS = 933,
    IDC_GB_PAPER_SAVING = 934,
    IDC_STA_TWO_SIDED_PRINTING = 949,
  };
  // The start-page identifier of the Features page.
  static constexpr LONG kStartPageFeatures = -999;

  CCVFeaturesLists() = default;
  ~CCVFeaturesLists();
  CCVFeaturesLists(const CCVFeaturesLists&) = delete;
  CCVFeaturesLists& operator=(const CCVFeaturesLists&) = delete;

  // What the page does for these groups' handlers: its change check (which
  // tells the sheet and the quick sets), the controls of its other groups
  // set from the options, the paper-source list refilled, the source and
  // type lists read into the options, and the page picture redrawn. A hook
  // the page leaves empty does nothing; the picture is then redrawn here.
  struct PageHooks {
    std::function<void(HWND, CVPAGEPARAMS*)> notify;
    std::function<void(HWND, CVPAGEPARAMS*)> syncControls;
    std::function<void(CVPAGEPARAMS*)> refillSource;
    std::function<void(CVPAGEPARAMS*)> readSourceAndType;
    std::function<void(HWND, CVPAGEPARAMS*, BOOL)> redrawSketch;
  };
  PageHooks m_Hooks;

  // ---- the page's window: handles of the groups' controls, and the
  // places the arrangement moves controls from (template coordinates).
  void VAttach(HWND hDlg);
  HWND H(int iId) const { return m_hDlg != nullptr ? GetDlgItem(m_hDlg, iId) : nullptr; }
  HWND m_hDlg = nullptr;

  // ---- paper size and type lists (featurespaper.cpp)
  void VFillPaperSizeCombo(HWND hCombo, CVPAGEPARAMS* pParams);
  void VRepairRememberedSizes(CVPAGEPARAMS* pParams);
  void VApplyPaperSizeChoice(CVPAGEPARAMS* pParams);
  void VApplyPaperSizeRules(CVPAGEPARAMS* pParams);
  void VUpdatePaperDimensionsText(CVPAGEPARAMS* pParams);
  void VFillMediaTypeCombo(HWND hCombo, CVPAGEPARAMS* pParams);
  void VSelectCurrentMediaType(HWND hCombo, CVPAGEPARAMS* pParams);
  BOOL VSelectMediaTypeByName(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  // The paper-type tree ("More..." in the type list), modal over the page:
  // OK selects the chosen type and remembers it; IDOK, IDCANCEL or -1 when
  // it cannot open.
  INT_PTR IShowMediaTypePopup(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams);
  static INT_PTR CALLBACK IMediaTypePopupProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
  CVPAGEPARAMS* m_pPopupParams = nullptr;  // while the pop-up is open
  void VRememberChosenMediaType(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  // The paired document size of a borderless paper (the Paper/Quality
  // page's rule over the helper document's borderless settings).
  BOOL BGetDocumentPaperName(CVPAGEPARAMS* pParams, LPWSTR pszName);
  BOOL BHasDocumentPaperName(CVPAGEPARAMS* pParams);
  BOOL BSelectDocumentPaper(CVPAGEPARAMS* pParams);
  // The option index of a list entry's text: the input bin's option 0 by
  // the first bin's name, every other option by its display name; else the
  // first visible option; -1 when there is none.
  int IFindOptionIndexOfComboText(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, BYTE bDMPubID, HWND hCombo, int iIndex);
  // The message box of the Resolution button: the render and colour
  // resolutions the quality macros named; nothing without "PQDPI".
  void VShowResolutionInfo(HWND hDlg, CVPAGEPARAMS* pParams);
  // Two-sided printing cannot keep "black only" grayscale.
  void BIsBlackOnlyGrayscale(CVPAGEPARAMS* pParams);
  void VRefreshCoversList(CVPAGEPARAMS* pParams, BOOL fRebuild);
  void VSetCoverEntry(CVPAGEPARAMS* pParams, LPCWSTR pszText);
  int IGetCoverMediaIndex() const { return m_iOtherPagesTypeIndex; }

  // ---- resizing (featuresresize.cpp)
  BOOL BGetPaperSizeNames(CVPAGEPARAMS* pParams);
  void VFreePaperSizeNames();
  SHORT IFindPaperIndexByName(CVPAGEPARAMS* pParams, int iFitIndex);
  int IFindPaperNameIndexByValue(CVPAGEPARAMS* pParams, SHORT sPaper);
  int IComputeFitScale(CVPAGEPARAMS* pParams);
  void VFillFitToPaperCombo(CVPAGEPARAMS* pParams);
  BOOL BGetCustomSizeNames(CVPAGEPARAMS* pParams, LPWSTR** pppszNames, DWORD* pc);
  void VSelectDestPaperSize(CVPAGEPARAMS* pParams);
  void VSyncResizingControls(CVPAGEPARAMS* pParams, int iMode);
  void VInitResizingControls(CVPAGEPARAMS* pParams);
  void VApplyResizingMode(CVPAGEPARAMS* pParams);
  void VReadResizingControls(CVPAGEPARAMS* pParams);
  void VUpdateMarginControls(CVPAGEPARAMS* pParams);
  void VUpdateMarginRules(CVPAGEPARAMS* pParams);
  void VUpdateBorderlessCenter(CVPAGEPARAMS* pParams);
  void VUpdatePSScaling(CVPAGEPARAMS* pParams);
  BOOL BResetConstrainedTargetPaper(CVPAGEPARAMS* pParams);

  // ---- two-sided printing, pages per sheet and booklet (featureslayout.cpp)
  void VSyncLayoutControls(CVPAGEPARAMS* pParams, int iMode);
  void VInitLayoutControls(CVPAGEPARAMS* pParams);
  void VReadLayoutControls(CVPAGEPARAMS* pParams);
  void VReadDuplexControls(CVPAGEPARAMS* pParams);
  SHORT SGetDuplexMode(CVPAGEPARAMS* pParams);
  void VApplyStraightPaperPath(CVPAGEPARAMS* pParams);
  void VUpdateDuplexRange(CVPAGEPARAMS* pParams);
  void VUpdateDuplexControls(CVPAGEPARAMS* pParams);
  void VUpdateManualDuplexState(CVPAGEPARAMS* pParams);
  void VUpdateManualDuplexForPaper(CVPAGEPARAMS* pParams);
  void VEnablePageOrderControls(CVPAGEPARAMS* pParams);
  void VEnableBookletControls(CVPAGEPARAMS* pParams);
  void VSetPagesPerSheetCaption(CVPAGEPARAMS* pParams);
  BOOL BIsPosterEntrySelected(CVPAGEPARAMS* pParams);
  void VShowLayoutOptions(CVPAGEPARAMS* pParams);
  void VArrangeControls(CVPAGEPARAMS* pParams);
  void VUpdatePreserveLayout(CVPAGEPARAMS* pParams);
  void VApplyDuplexLock(CVPAGEPARAMS* pParams);
  void VEnableFlip(bool fEnable);
  int VApplyDiscLabelMediaLimits(CVPAGEPARAMS* pParams);
  // The booklet choice into the settings, with the page count and scale a
  // booklet implies.
  static void VResetPreviewForFinishing(CCVUIContext* pContext);

  // ---- the groups' control handlers (featurescommands.cpp); TRUE when
  // the command was one of these groups'.
  BOOL BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode);
  void VOnSketchClicked(CVPAGEPARAMS* pParams);
  void VOnOrientationRadio(CVPAGEPARAMS* pParams, BOOL fLandscape);
  void VOnActualSize(CVPAGEPARAMS* pParams);
  void VOnPrintDocOn(CVPAGEPARAMS* pParams);
  void VOnFitToPaper(CVPAGEPARAMS* pParams);
  void VOnPageOrder(CVPAGEPARAMS* pParams);
  void VOnFlipPagesUp(CVPAGEPARAMS* pParams);
  void VOnPreserveLayout(CVPAGEPARAMS* pParams);
  void VOnShowPreview(CVPAGEPARAMS* pParams);
  void VOnPagesPerSheet(CVPAGEPARAMS* pParams);
  void VOnBooklet(CVPAGEPARAMS* pParams);
  void VOnTwoSided(CVPAGEPARAMS* pParams);
  void VNotify(CVPAGEPARAMS* pParams);
  void VRedrawSketch(CVPAGEPARAMS* pParams, BOOL fErase);

  // ---- state
  BOOL m_fMediaTypePopup = FALSE;  // the type list shows remembered types and "More..."
  BOOL m_fPaperSizePopup = FALSE;  // the size list shows remembered sizes, "More..." and "Custom"
  BOOL m_fSourceLocked = FALSE;
  BOOL m_fTypeLocked = FALSE;
  BOOL m_fDuplexLocked = FALSE;  // two-sided printing locked by the administrator
  WCHAR m_szPaperDimensions[256] = {};  // kept; the page shows no dimensions
  // cover-entry copies: front cover from feeder, front cover, back cover,
  // back cover from feeder
  int m_aiCoverEntry[4] = {};
  int m_iOtherPagesTypeIndex = 0;
  int m_iResizingMode = 0;  // 0 actual size, 1 the document on another paper, 2 by percent
  WCHAR* m_pPaperNames = nullptr;  // DC_PAPERNAMES, 64 units each, count + 1 entries
  int m_cPaperNames = 0;
  BOOL m_fPosterEntry = FALSE;
  int m_iPosterType = 0;
  BOOL m_fPreserveLayout = TRUE;  // the preserve-layout box as last set
  // template places of the controls the arrangement moves
  struct Place {
    int iId;
    RECT rc;
  };
  static constexpr int kPlaceCount = 16;
  Place m_aPlaces[kPlaceCount] = {};
  BOOL BPlace(int iId, RECT* prc) const;
  void VMoveTo(int iId, int iTop, int iLeftFrom);
};
