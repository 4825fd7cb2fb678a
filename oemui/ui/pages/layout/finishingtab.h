// The Finishing page: two-sided printing (automatic or by hand), booklets,
// pages per sheet and posters, page borders and order, orientation with
// rotation and mirror, and the print-preview switch, beside the page sketch.
//
// The page edits the UI context's settings block and the core driver's
// items; the plug-in core commits both when the sheet is applied. Its rules
// live in finishingrules.cpp (two-sided printing, booklets, posters and the
// margins that go with them) and finishinglayout.cpp (which controls show
// and where they stand, orientation, print preview).
#pragma once

#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/paperquality/tilingdlg.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/xml/ctlwrappers.h"

class CCVUIContext;
class CCVOemUI;
struct CVSHEETINFO;

class CCVFinishingTab : public CCVPropertyPage {
 public:
  // Controls of the page's template.
  enum : int {
    IDC_CVLOGO_HOLDER = 111,
    IDC_BTN_HELP = 409,
    IDC_GB_DOC_OPTIONS = 255,
    IDC_CHK_PAGE_BORDER = 257,
    IDC_CHK_ROTATED = 259,
    IDC_CBO_PAGE_ORDER = 261,
    IDC_CHK_DUPLEX = 264,
    IDC_STA_PAGE_ORDER = 266,
    IDC_CHK_FLIP_PAGES_UP = 269,
    IDC_CHK_STRAIGHT_PAPER_PATH = 272,
    IDC_CHK_PRESERVE_LAYOUT = 276,
    IDC_CBO_BOOKLET_PRINTING = 389,
    IDC_CBO_PAGES_PER_SHEET = 390,
    IDC_STA_PAGES_PER_SHEET = 425,
    IDC_STA_BOOKLET = 426,
    IDC_BTN_SELECT_TILES = 519,
    IDC_RB_PORTRAIT = 536,
    IDC_RB_LANDSCAPE = 538,
    IDC_GB_ORIENTATION = 540,
    IDC_CHK_MIRROR = 681,
    IDC_CHK_ROTATE90 = 716,
    IDC_CHK_SHOW_PREVIEW_FIN = 729,
    IDC_GB_PREVIEW_PRINT_FIN = 730,
    IDC_CHK_USE_AUTO_DUPLEX_UNIT = 901,
    IDC_BTN_CONSTRAINT_MANUAL_DUPLEX = 986,
    IDC_BTN_CONSTRAINT_BOOKLET_PRINTING = 987,
    IDC_BTN_CONSTRAINT_NUP = 988,
  };

  // Where a placed control stands in the dialog's client area.
  struct Placement {
    RECT rc;
    int cx;
    int cy;
  };

  CCVFinishingTab() = default;
  ~CCVFinishingTab() override = default;

  // ---- read and set by other pages and the plug-in core
  BOOL m_fPosterOffered = FALSE;
  BOOL m_fPosterOn = FALSE;
  int m_iPosterType = 0;         // 0..3: 2x2 .. 5x5 tiles
  HWND m_hTileButton = nullptr;  // the tile-selection button, while the page shows
  CCVTilingSelectionDlg m_TilingDlg;  // the poster's tiles, opened from that button

  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // Sets every control from the settings and the driver's items.
  void VUpdateAll(CVPAGEPARAMS* pParams);
  // TRUE, and poster printing on with its type, when the pages-per-sheet
  // combo selects one of the poster entries.
  BOOL BSetPosterSelection(CCVUIContext* pContext, HWND hwndCombo);
  // The refresh of the media status a page's refresh button asks for.
  void VUnregisterAlertWindow(CCVOemUI* pPlugin);

  // ---- the page's own steps (public for the rules' files)
  struct Controls {
    HWND hDlg;
    HWND hPageOrder, hBooklet, hPagesPerSheet, hPageOrderLabel, hPageBorders, hBookletLabel, hDocOptions,
        hPagesPerSheetLabel, hRotate180, hRotate90, hMirror, hPrintedOn, hDuplex, hFlip, hStraightPath,
        hOrientation, hPortrait, hLandscape, hTiles, hPreserveLayout;
    HWND hShowPreview, hPreviewGroup, hAutoDuplexUnit;
    HWND hMarkerDuplex, hMarkerBooklet, hMarkerNup;
  };
  Controls m_c{};
  BOOL m_fDuplexLocked = FALSE;
  // page-exception markers: duplex box disabled (0 no, 1 by the flags, 2 by
  // a media type), automatic duplex disabled by a media type (0 or 2),
  // booklet and pages-per-sheet combos disabled by the flags (0/1)
  int m_iDuplexMarkerState = 0;
  int m_iAutoDuplexMarkerState = 0;
  int m_iBookletMarkerState = 0;
  int m_iNupMarkerState = 0;
  // the markers' pictures: duplex, booklet, pages per sheet
  CCVBitmapButton m_aMarkers[3];
  BOOL m_fLastPreserveLayout = TRUE;  // the preserve-layout state last shown
  CVSKETCHSTATE m_Sketch{};
  // recorded placements, read once when the page opens
  Placement m_pBookletLabel{}, m_pBooklet{}, m_pRotate180{}, m_pPagesPerSheet{}, m_pTiles{}, m_pPageBorders{},
      m_pRotate90{}, m_pMirror{}, m_pDuplex{}, m_pFlip{}, m_pStraightPath{}, m_pPageOrderLabel{}, m_pPageOrder{},
      m_pPagesPerSheetLabel{}, m_pPreserveLayout{}, m_pAutoDuplexUnit{}, m_pMarkerDuplex{}, m_pMarkerBooklet{},
      m_pMarkerNup{};

  // Controls and settings
  BOOL BInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VFillCombos(CVPAGEPARAMS* pParams);
  void VReadControlsToOptions(CVPAGEPARAMS* pParams);
  void VSyncControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode);
  BOOL VNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  void VUpdatePreviewState(CVPAGEPARAMS* pParams);
  void VRedrawSketch();
  void VSetPagesPerSheetLabel(CVPAGEPARAMS* pParams);
  BOOL BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode);
  LRESULT LOnNotify(CVPAGEPARAMS* pParams, UINT uCode);
  void VShowHelp(CVPAGEPARAMS* pParams, HWND hwndControl);
  int IHelpTopic(CVPAGEPARAMS* pParams, int iControlId);

  // Two-sided printing, booklets and posters (finishingrules.cpp)
  SHORT SGetDuplexMode(CVPAGEPARAMS* pParams);
  void VUpdateDuplexCaption(CVPAGEPARAMS* pParams);
  void VUpdateAutoDuplexUnitBox(CVPAGEPARAMS* pParams);
  void VOnAutoDuplexUnit(CVPAGEPARAMS* pParams);
  void VCommitStraightPaperPath(CVPAGEPARAMS* pParams);
  void VUpdateDuplexControls(CVPAGEPARAMS* pParams);
  void VApplyPageExceptionMarkers(CVPAGEPARAMS* pParams);
  void VUpdateDuplexRange(CVPAGEPARAMS* pParams);
  void VApplyDuplexLock(CVPAGEPARAMS* pParams);
  void VUpdateMarginScaling(CVPAGEPARAMS* pParams);
  void VUpdateDuplexMargins(CVPAGEPARAMS* pParams);
  void VEnablePageOrder(CVPAGEPARAMS* pParams);
  void VEnablePageOrderByNup(CVPAGEPARAMS* pParams);
  BOOL BIsPosterOn(CVPAGEPARAMS* pParams);
  void VApplyPosterMargins(CVPAGEPARAMS* pParams);
  void VUpdateGrayscale(CVPAGEPARAMS* pParams);
  BOOL BResetConstrainedFitPaper(CVPAGEPARAMS* pParams);
  void VOnDuplexClicked(CVPAGEPARAMS* pParams);
  void VOnStraightPathClicked(CVPAGEPARAMS* pParams);
  void VOnAutoDuplexUnitClicked(CVPAGEPARAMS* pParams);
  void VOnPreserveLayoutClicked(CVPAGEPARAMS* pParams);
  void VOnBookletChanged(CVPAGEPARAMS* pParams);
  void VOnPagesPerSheetChanged(CVPAGEPARAMS* pParams);

  // Placement, orientation and preview (finishinglayout.cpp)
  void VRecordPlacements();
  void VUpdateOrientationBoxes(CVPAGEPARAMS* pParams);
  void VUpdateTransverseForRoll(CVPAGEPARAMS* pParams);
  void VArrangeDocumentOptions(CVPAGEPARAMS* pParams);
  void VUpdatePreviewOptions(CVPAGEPARAMS* pParams);
  void VOnOrientation(CVPAGEPARAMS* pParams, BOOL fLandscape, BOOL fFromSketch);
};
