// Which of the Finishing page's controls show and where they stand, the
// orientation boxes, the print-preview switch and orientation changes.
#include "oemui/ui/pages/layout/finishingsupport.h"
#include "oemui/ui/xml/xmlrules.h"

using namespace cvxfin;

namespace {

// Shows, hides and stacks the page's option controls to suit the printer, and carries an
// orientation change into the settings. The rectangles are recorded once by VRecordPlacements;
// later moves start from those records and not from where a control stands now, so arranging again
// gives the same result. The column is built from the top down with a running y that only shown
// controls advance, which closes the gaps of hidden ones. An orientation change writes the options
// and the document state first, then reruns the rules that depend on them.
void RecordPlacement(HWND hDlg, HWND h, CCVFinishingTab::Placement* pPlace) {
  *pPlace = {};
  // A missing control keeps the zeroed placement, so later arithmetic on its top and height works
  // with 0 and not with stale values.
  if (h != nullptr) CCVUIBase::VGetChildRect(hDlg, h, &pPlace->rc, &pPlace->cx, &pPlace->cy);
}

// A control moved to the next place of the column; the next place is 4
// pixels below it.
void Place(HWND h, const CCVFinishingTab::Placement& place, int* piY) {
  // A control the dialog lacks takes no room, because y is left as it was. With y at 100 and a
  // recorded cy of 20, a present control moves y on to 124.
  if (h == nullptr) return;
  CCVUIBase::BMoveWindow(h, &place.rc, place.cx, place.cy, (float)*piY);
  *piY += place.cy + 4;
}

// A control shown at the height of another one (the markers beside the
// duplex box and the combos).
void PlaceBeside(HWND h, const CCVFinishingTab::Placement& place, int iY) {
  // y is not advanced here. The marker must be placed before the control it belongs to, since
  // Place has already moved y to the next row when it returns.
  if (h != nullptr) CCVUIBase::BMoveWindow(h, &place.rc, place.cx, place.cy, (float)iY);
}

}  // namespace

// Must run while the controls still stand where the dialog template put them. After an arrangement
// it would record moved positions, and the column would start from those.
void CCVFinishingTab::VRecordPlacements() {
  HWND d = m_c.hDlg;
  RecordPlacement(d, m_c.hBookletLabel, &m_pBookletLabel);
  RecordPlacement(d, m_c.hBooklet, &m_pBooklet);
  RecordPlacement(d, m_c.hRotate180, &m_pRotate180);
  RecordPlacement(d, m_c.hPagesPerSheet, &m_pPagesPerSheet);
  RecordPlacement(d, m_c.hPageBorders, &m_pPageBorders);
  RecordPlacement(d, m_c.hDuplex, &m_pDuplex);
  RecordPlacement(d, m_c.hFlip, &m_pFlip);
  RecordPlacement(d, m_c.hStraightPath, &m_pStraightPath);
  RecordPlacement(d, m_c.hTiles, &m_pTiles);
  RecordPlacement(d, m_c.hPreserveLayout, &m_pPreserveLayout);
  RecordPlacement(d, m_c.hPageOrderLabel, &m_pPageOrderLabel);
  RecordPlacement(d, m_c.hPageOrder, &m_pPageOrder);
  RecordPlacement(d, m_c.hPagesPerSheetLabel, &m_pPagesPerSheetLabel);
  RecordPlacement(d, m_c.hRotate90, &m_pRotate90);
  RecordPlacement(d, m_c.hMirror, &m_pMirror);
  RecordPlacement(d, m_c.hAutoDuplexUnit, &m_pAutoDuplexUnit);
  RecordPlacement(d, m_c.hMarkerDuplex, &m_pMarkerDuplex);
  RecordPlacement(d, m_c.hMarkerBooklet, &m_pMarkerBooklet);
  RecordPlacement(d, m_c.hMarkerNup, &m_pMarkerNup);
}

// L1: rotate by 180 and 90 degrees and the mirror image.
void CCVFinishingTab::VUpdateOrientationBoxes(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  const bool f180 = ctx->BHasRotate180Item() != FALSE;
  ShowEnable(m_c.hRotate180, f180);
  // Remembers that the 90 degree box is offered, because the mirror box below chooses its place by
  // it.
  bool f90 = false;
  if (ctx->BHasTransverseItem()) {
    f90 = true;
    Show(m_c.hRotate90, true);
    if (ctx->BResetTransverseForBitmapMode()) Enable(m_c.hRotate90, false);
    // This flag clears the box as well as disabling it, while the bitmap mode reset above only
    // disables it here.
    if (s->dwAppFlags & CV_APPFLAG_NO_TRANSVERSE) {
      Enable(m_c.hRotate90, false);
      Check(m_c.hRotate90, false);
    }
    // Without the 180 degree box its row would stand empty, so the 90 degree box moves up into it
    // and keeps its own size.
    if (!f180)
      CCVUIBase::BMoveWindow(m_c.hRotate90, &m_pRotate180.rc, m_pRotate90.cx, m_pRotate90.cy,
                             (float)m_pRotate180.rc.top);
  } else {
    ShowEnable(m_c.hRotate90, false);
  }
  if (IsPostScript(pParams) || ctx->BHasMirrorPrintItem()) {
    ShowEnable(m_c.hMirror, !Readable(pParams, u"CVSimplifiedUI"));
    if (!f180) {
      // Takes the first free row. If only the 180 degree box is missing, the 90 degree box has
      // moved up and its old row is free; if both are missing, the mirror goes to the 180 degree
      // row. With the 180 degree box present the mirror is not moved.
      const Placement& to = f90 ? m_pRotate90 : m_pRotate180;
      CCVUIBase::BMoveWindow(m_c.hMirror, &to.rc, m_pMirror.cx, m_pMirror.cy, (float)to.rc.top);
    }
  } else {
    ShowEnable(m_c.hMirror, false);
  }
  ShowEnable(m_c.hPrintedOn, ctx->BIsWidebedPrinter() != FALSE);
}

// L2: rotate by 90 degrees where a roll cannot take it.
void CCVFinishingTab::VUpdateTransverseForRoll(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* s = State(pParams);
  PRIVATEDEVMODE* w = Work(this);
  CCVPageSketch* pSketch = Sketch(pParams);
  // Either of these two values turns the rotation off in both orientations. The measurement below
  // is made only for landscape and only if a sketch exists.
  bool fOff = (s->dwAppFlags & CV_APPFLAG_NO_TRANSVERSE) != 0 || s->dwMediaWord3124 != 0;
  if (!fOff && s->sOrientation == DMORIENT_LANDSCAPE && pSketch != nullptr) {
    const RECT& r = pSketch->m_rcSheet;
    // Takes the extent of the sheet along its larger side. A sheet of 0, 0, 300, 200 gives 300; if
    // the drawn page extent is 250, the rotation is turned off.
    const int iExtent = r.right > r.bottom ? r.right - r.left : r.bottom - r.top;
    fOff = iExtent > pSketch->IGetDrawnPageExtent();
  }
  // The method only takes the choice away and never enables the box again; VUpdateOrientationBoxes
  // does that.
  if (!fOff) return;
  if (w != nullptr) w->dwTransverse = 0;
  Check(m_c.hRotate90, false);
  Enable(m_c.hRotate90, false);
}

// L3: the column of document options holds only what the printer offers.
void CCVFinishingTab::VArrangeDocumentOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  const DWORD level = Level(pParams);
  const bool fUnit = ctx->BIsDuplexUnitAvailable(FALSE), fManual = ctx->BIsManualDuplexAvailable();
  // The column starts at the recorded top of the straight path box. That box is not moved, so when
  // it is hidden the next control takes its row. With top 40 and cy 12 the next row is 56 if it
  // shows, otherwise 40.
  int y = m_pStraightPath.rc.top;
  if (HasItem(pParams, u"CVStraightPaperPath") && level != 1) {
    ShowEnable(m_c.hStraightPath, true);
    y = m_pStraightPath.rc.top + m_pStraightPath.cy + 4;
  } else {
    ShowEnable(m_c.hStraightPath, false);
  }
  if (fUnit || fManual) {
    Show(m_c.hDuplex, true);
    Show(m_c.hFlip, true);
    PlaceBeside(m_c.hMarkerDuplex, m_pMarkerDuplex, y);
    Place(m_c.hDuplex, m_pDuplex, &y);
    const bool fAutoItem = HasItem(pParams, u"CVUseAutoDuplexUnit");
    // The person has a choice only when both the unit and printing by hand are available. With
    // just one of them the box is hidden and the option is set to the one way there is.
    if (fAutoItem && fUnit && fManual) {
      Show(m_c.hAutoDuplexUnit, true);
      Place(m_c.hAutoDuplexUnit, m_pAutoDuplexUnit, &y);
    } else {
      ShowEnable(m_c.hAutoDuplexUnit, false);
      if (fAutoItem && fUnit) {
        Select(pParams, u"CVUseAutoDuplexUnit", 1);
        s->dwManualDuplex = 0;
        Check(m_c.hAutoDuplexUnit, true);
      } else if (fAutoItem && fManual) {
        Select(pParams, u"CVUseAutoDuplexUnit", 0);
        // Printing by hand is recorded only while two-sided printing is on, so a one-sided job
        // does not carry the manual mark.
        if (s->sDuplex != DMDUP_SIMPLEX) s->dwManualDuplex = 1;
        Check(m_c.hAutoDuplexUnit, false);
      }
    }
    if (HasItem(pParams, u"CVAutoDuplexScaling") && level == 3 && (fUnit || (fManual && ctx->m_fAlignMarginsForMD))) {
      Show(m_c.hPreserveLayout, true);
      Place(m_c.hPreserveLayout, m_pPreserveLayout, &y);
    } else {
      ShowEnable(m_c.hPreserveLayout, false);
    }
    // The flip box goes last in the group, below the unit and layout boxes, whose rows may or may
    // not be in use.
    Place(m_c.hFlip, m_pFlip, &y);
  } else {
    for (HWND h : {m_c.hDuplex, m_c.hFlip, m_c.hPreserveLayout, m_c.hAutoDuplexUnit}) ShowEnable(h, false);
  }
  // A booklet needs some way to print on both sides, so it depends on the same two answers as the
  // duplex box.
  if (ctx->BIsBookletInstalled() && (fUnit || fManual) && level != 1) {
    Show(m_c.hBookletLabel, true);
    Show(m_c.hBooklet, true);
    Place(m_c.hBookletLabel, m_pBookletLabel, &y);
    PlaceBeside(m_c.hMarkerBooklet, m_pMarkerBooklet, y);
    Place(m_c.hBooklet, m_pBooklet, &y);
  } else {
    Show(m_c.hBookletLabel, false);
    Show(m_c.hBooklet, false);
  }
  if (level != 1 && ctx->m_dwPDLType != CV_PDL_CVGL2) {
    ShowEnable(m_c.hPagesPerSheetLabel, true);
    Show(m_c.hPagesPerSheet, true);
    Place(m_c.hPagesPerSheetLabel, m_pPagesPerSheetLabel, &y);
    PlaceBeside(m_c.hMarkerNup, m_pMarkerNup, y);
    Place(m_c.hPagesPerSheet, m_pPagesPerSheet, &y);
    if (ctx->BIsPosterPrintingAvailable() && HasItem(pParams, u"CVTilingSelection")) {
      Show(m_c.hTiles, true);
      Place(m_c.hTiles, m_pTiles, &y);
    } else {
      Show(m_c.hTiles, false);
    }
    // Borders and page order are offered at level 3 only. At other levels they are hidden and y
    // stays below the tiles or the pages-per-sheet combo.
    if (level == 3) {
      Show(m_c.hPageBorders, true);
      Show(m_c.hPageOrderLabel, true);
      Show(m_c.hPageOrder, true);
      Place(m_c.hPageBorders, m_pPageBorders, &y);
      Place(m_c.hPageOrderLabel, m_pPageOrderLabel, &y);
      Place(m_c.hPageOrder, m_pPageOrder, &y);
    } else {
      for (HWND h : {m_c.hPageBorders, m_c.hPageOrderLabel, m_c.hPageOrder}) ShowEnable(h, false);
    }
  } else {
    for (HWND h : {m_c.hPagesPerSheetLabel, m_c.hPagesPerSheet, m_c.hTiles, m_c.hPageBorders, m_c.hPageOrderLabel,
                   m_c.hPageOrder})
      ShowEnable(h, false);
  }
  if (level == 1 && !fUnit && !fManual) ShowEnable(m_c.hDocOptions, false);
  // The group hDocOptions goes too for this PDL, even if duplex boxes above are still shown.
  if (ctx->m_dwPDLType == CV_PDL_CVGL2)
    for (HWND h : {m_c.hDocOptions, m_c.hPagesPerSheetLabel, m_c.hPagesPerSheet, m_c.hPageBorders,
                   m_c.hPageOrderLabel, m_c.hPageOrder})
      ShowEnable(h, false);
}

// L4: the print-preview switch.
void CCVFinishingTab::VUpdatePreviewOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  HANDLE hPrinter = m_pSheetParam != nullptr ? m_pSheetParam->hPrinter : nullptr;
  const DWORD level = Level(pParams);
  // Stays true when the printer has no PSServicesOption item with options, so the reachability
  // test is made only for printers that have one.
  bool fServices = true;
  OPTITEM* pServices = Item(pParams, u"PSServicesOption");
  if (pServices != nullptr && pServices->pOptType != nullptr && pServices->pOptType->Count > 0)
    fServices = CCVCommon::BIsEWSReachable(hPrinter) != FALSE;
  if (!Readable(pParams, u"CVPrintPreview")) {
    ShowEnable(m_c.hShowPreview, false);
    ShowEnable(m_c.hPreviewGroup, false);
  } else if ((fServices || (ctx->m_dwPDLType == CV_PDL_PCL3 && level == 3)) && CCVCommon::BIsLocalPrinter(hPrinter)) {
    ShowEnable(m_c.hShowPreview, true);
    ShowEnable(m_c.hPreviewGroup, true);
  } else {
    // The option is set to its first choice before the switch is hidden, so that a preview chosen
    // earlier does not stay selected with no control to change it.
    Select(pParams, u"CVPrintPreview", 0);
    ShowEnable(m_c.hShowPreview, false);
    ShowEnable(m_c.hPreviewGroup, false);
  }
  const bool fPreserve = HasItem(pParams, u"CVAutoDuplexScaling") && level == 3 &&
                         (ctx->BIsDuplexUnitAvailable(FALSE) || (ctx->BIsManualDuplexAvailable() && ctx->m_fAlignMarginsForMD));
  Show(m_c.hPreserveLayout, fPreserve);
  if (!m_fPosterOn) Enable(m_c.hTiles, false);
  // On PCL3 this replaces whatever enabled state the box had before, so it has to come after rules
  // that enable it.
  if (ctx->m_dwPDLType == CV_PDL_PCL3) Enable(m_c.hStraightPath, OptIs(pParams, u"CVPrintOnBothSidesManually", u"TRUE"));
  if (ctx->m_dwPDLType == CV_PDL_CVGL2)
    for (HWND h : {m_c.hDocOptions, m_c.hPagesPerSheetLabel, m_c.hPagesPerSheet, m_c.hPageBorders,
                   m_c.hPageOrderLabel, m_c.hPageOrder})
      ShowEnable(h, false);
}

// Portrait or landscape, from the radios or a click on the sketch.
void CCVFinishingTab::VOnOrientation(CVPAGEPARAMS* pParams, BOOL fLandscape, BOOL fFromSketch) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  OEMCUIPPARAM* p = Param(pParams);
  CCVOemUI* pPlugin = Plugin(pParams);
  if (p == nullptr) return;
  if (IsPostScript(pParams)) {
    std::u16string o = Opt(pParams, u"CVOrientation");
    if (o == u"CVOrientationLandscape") Select(pParams, u"CVOrientation", 0);
    else if (o == u"CVOrientationPortrait") Select(pParams, u"CVOrientation", 1);
    if (pPlugin != nullptr) pPlugin->VApplyDocUISetting(u"CVOrientation", Opt(pParams, u"CVOrientation").c_str(), -1);
  }
  OPTITEM* pOwn = nullptr;
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) {
    // The selection is written straight into the item, so the changed flag and the update call
    // with the previous selection have to be made here by hand.
    const LONG lPrevious = pOwn->Sel;
    pOwn->Sel = fLandscape ? 1 : 0;
    pOwn->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pOwn, (DWORD)lPrevious, OEMCUIP_DOCPROP);
  }
  // The option counts from 0 and the state from 1: landscape is option 1 here and
  // DMORIENT_LANDSCAPE, which is 2, in the next line.
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, 0, fLandscape ? 1 : 0);
  s->sOrientation = fLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (pPlugin != nullptr) pPlugin->VApplyDocUISetting(u"Orientation", Opt(pParams, u"Orientation").c_str(), -1);
  Check(m_c.hLandscape, fLandscape != FALSE);
  Check(m_c.hPortrait, fLandscape == FALSE);
  if (pPlugin != nullptr) {
    std::u16string staple = Opt(pParams, StapleFeature(pParams));
    pPlugin->m_XmlRules.BCallMacro(u"macro_StaplingConstraints", staple.c_str(), p);
  }
  // A booklet ties the flip box to the orientation, so this must follow the write to sOrientation.
  VEnablePageOrder(pParams);
  VNotifySheetIfChanged(m_c.hDlg, pParams);
  if (ctx->BIsWidebedPrinter()) {
    CVPAPERTABLE table = PaperTable(pParams);
    VSetPrintedOnText(s, &table, m_c.hPrintedOn, 0);
  }
  VRedrawSketch();
  if (fFromSketch) {
    const bool fSwap = s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 4;
    // With 2 or 4 pages per sheet the sheet is drawn turned against the page. A portrait page at 2
    // per sheet gives fPortrait false and focuses the landscape button; at 1 per sheet the
    // portrait button gets the focus.
    const bool fPortrait = (s->sOrientation == DMORIENT_PORTRAIT) != fSwap;
    SetFocus(GetDlgItem(m_c.hDlg, fPortrait ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND));
  }
  // Tests the new sOrientation, so it runs only after the state is written.
  if (ctx->BIsWidebedPrinter() && (ctx->m_dwPDLType == CV_PDL_CVGL2 || ctx->m_dwPDLType == CV_PDL_PCL3))
    VUpdateTransverseForRoll(pParams);
}
