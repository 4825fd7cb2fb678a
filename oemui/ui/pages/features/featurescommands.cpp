// The Features page's handlers for the orientation buttons and the page
// picture, the resizing controls, the paper-saving controls and the preview
// switch: each writes the options, the settings and the controls at once
// and ends with the page's change check.
#include <string>

#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/pages/features/featuressupport.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"

using namespace cvxfeat;

namespace {

// Covers the three paper kinds for which the actual-size and pages-per-sheet handlers swap to the
// counterpart size. The print-on handler tests banner and borderless alone, so a paper that is
// merely larger than the range keeps its size there.
bool FcLargeBannerOrBorderless(CVPAGEPARAMS* p) {
  CCVUIContext* c = FtCtx(p);
  return c->BIsPaperLargerThanRange(FtInfo(p)) || c->BIsBannerPaperSelected() || c->BIsBorderlessPaperSelected();
}

// Swaps without testing the paper; each caller decides first whether a swap is due. The swap can
// change the selected size, so callers bring the dependent controls up to date afterwards.
void FcSelectCounterpart(CVPAGEPARAMS* p) {
  CCVOemUI* pPlugin = FtPlugin(p);
  FtCtx(p)->VSelectBorderlessCounterpart(pPlugin, FtRules(p));
}

// Poster printing off: its option and the Finishing page's poster state.
void FcPosterOptionOff(CVPAGEPARAMS* p) {
  if (!FtCtx(p)->BIsPosterPrintingAvailable()) return;
  // The Finishing page's flag and tile button change only after the option itself was accepted. A
  // refused selection leaves all three as they were, so the page does not show a poster state the
  // driver does not have.
  if (cvxfin::Select(p, u"CVPosterPrintingOptionSUI", 0) != CV_OPT_OK) return;
  if (CCVFinishingTab* pFin = FtFinishing(p)) {
    pFin->m_fPosterOn = FALSE;
    if (pFin->m_hTileButton != nullptr) EnableWindow(pFin->m_hTileButton, FALSE);
  }
}

// The manual-duplex rule: while two-sided, a duplex option the paper
// refuses means printing the sides by hand.
void FcManualDuplexRule(CVPAGEPARAMS* p) {
  CCVUIContext* c = FtCtx(p);
  PRIVATEDEVMODE* s = c->PState();
  OPTITEM* pDuplex = c->PFindPublicItem(DMPUB_DUPLEX);
  // One-sided printing or a missing duplex item leaves both the margin flag and dwManualDuplex
  // untouched. A caller that needs the flag cleared in those cases must do it itself, as
  // VOnActualSize does.
  if (s->sDuplex == DMDUP_SIMPLEX || pDuplex == nullptr) return;
  // Options 1 and 2 are the two-sided ones, and a mark on either is enough. This rule can turn
  // dwManualDuplex on but does not turn it off: with neither marked, only the margin flag is
  // cleared.
  if (cvxfin::Marked(pDuplex, 1) || cvxfin::Marked(pDuplex, 2)) {
    c->m_fAlignMarginsForMD = TRUE;
    s->dwManualDuplex = 1;
  } else {
    c->m_fAlignMarginsForMD = FALSE;
  }
}

// The paper-size list's selected text.
std::u16string FcSizeText(CCVFeaturesLists& g) { return ComboSelectedText(g.H(CCVFeaturesLists::IDC_CBO_MEDIA_SIZE_IS)); }

}  // namespace

// ---- the page's part

void CCVFeaturesLists::VNotify(CVPAGEPARAMS* pParams) {
  if (m_Hooks.notify) m_Hooks.notify(m_hDlg, pParams);
}

// An installed hook replaces the default drawing entirely. Without one, both picture buttons are
// invalidated, whichever is in use, and a button the dialog lacks is skipped.
void CCVFeaturesLists::VRedrawSketch(CVPAGEPARAMS* pParams, BOOL fErase) {
  if (m_Hooks.redrawSketch) {
    m_Hooks.redrawSketch(m_hDlg, pParams, fErase);
    return;
  }
  for (int id : {IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND})
    if (HWND h = H(id)) InvalidateRect(h, nullptr, fErase);
}

BOOL CCVFeaturesLists::BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode) {
  // This one check stands in for all the handlers, which use the context and its settings without
  // testing them again. Calling a handler from elsewhere needs the same check first.
  if (!FtUsable(pParams)) return FALSE;
  // Buttons are matched on BN_CLICKED and lists on CBN_SELCHANGE, so other notifications from the
  // same controls fall through to FALSE and stay unhandled. Windows does not send CBN_SELCHANGE
  // when a program sets the selection with CB_SETCURSEL.
  auto clicked = [&](int id) { return wCode == BN_CLICKED && wId == id; };
  auto changed = [&](int id) { return wCode == CBN_SELCHANGE && wId == id; };
  if (clicked(IDC_BTN_PREVIEW_LAND) || clicked(IDC_BTN_PREVIEW_PORT)) VOnSketchClicked(pParams);
  else if (clicked(IDC_RB_PORTRAIT) || clicked(IDC_RB_LANDSCAPE)) VOnOrientationRadio(pParams, wId == IDC_RB_LANDSCAPE);
  else if (clicked(IDC_RB_ACTUAL_SIZE)) VOnActualSize(pParams);
  else if (clicked(IDC_RB_PRINT_DOC_ON)) VOnPrintDocOn(pParams);
  else if (changed(IDC_CBO_DEST_PAPER_SIZE)) VOnFitToPaper(pParams);
  else if (changed(IDC_CBO_PAGE_ORDER)) VOnPageOrder(pParams);
  else if (clicked(IDC_CHK_FLIP_PAGES_UP)) VOnFlipPagesUp(pParams);
  else if (clicked(IDC_CHK_PRESERVE_LAYOUT)) VOnPreserveLayout(pParams);
  else if (clicked(IDC_CHK_SHOW_PREVIEW_FIN)) VOnShowPreview(pParams);
  else if (changed(IDC_CBO_PAGES_PER_SHEET)) VOnPagesPerSheet(pParams);
  else if (changed(IDC_CBO_BOOKLET_PRINTING)) VOnBooklet(pParams);
  else if (changed(IDC_CBO_TWO_SIDED_PRINTING)) VOnTwoSided(pParams);
  else return FALSE;
  return TRUE;
}

// ---- orientation

void CCVFeaturesLists::VOnSketchClicked(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  PRIVATEDEVMODE* s = c->PState();
  // The new index is the opposite of the current orientation: landscape gives 0 (portrait), and
  // every other value gives 1 (landscape), so an unset orientation counts as portrait.
  const int iIndex = s->sOrientation == DMORIENT_LANDSCAPE ? 0 : 1;
  s->sOrientation = iIndex == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  OPTITEM* pOrient = nullptr;
  // The public orientation item follows only when item 103 exists. Without it, the private
  // settings and the radio buttons still turn, because they are written outside this block.
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOrient) == CV_OPT_OK && pOrient != nullptr) {
    CCVCommon::ISelectItemOptionByDMPubID(p, 103, -1, iIndex);
    pOrient->Sel = iIndex;
    pOrient->Flags |= OPTIF_CHANGED;
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, iIndex);
  }
  Check(H(IDC_RB_LANDSCAPE), iIndex == 1);
  Check(H(IDC_RB_PORTRAIT), iIndex == 0);
  VEnableBookletControls(pParams);
  VNotify(pParams);
  VUpdatePaperDimensionsText(pParams);
  VRedrawSketch(pParams, TRUE);
  // two and four pages per sheet turn the sheet
  const bool fTwoOrFour = s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 3;
  // The focus goes to the button whose shape matches the sheet. Landscape (iIndex 1) with
  // dwPagesPerSheet 2 gives true == true, so the portrait button; landscape with 1 gives true ==
  // false, so the landscape button. Portrait works the other way round.
  const bool fPortraitShape = (iIndex == 1) == fTwoOrFour;
  if (HWND h = H(fPortraitShape ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND)) SetFocus(h);
}

void CCVFeaturesLists::VOnOrientationRadio(CVPAGEPARAMS* pParams, BOOL fLandscape) {
  // A click notification alone is not enough: the button must really be checked, or the settings
  // would take an orientation the dialog does not show.
  if (!Checked(H(fLandscape ? IDC_RB_LANDSCAPE : IDC_RB_PORTRAIT))) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  OPTITEM* pOrient = nullptr;
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOrient) == CV_OPT_OK && pOrient != nullptr) {
    pOrient->Sel = fLandscape ? 1 : 0;
    pOrient->Flags |= OPTIF_CHANGED;
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, fLandscape ? 1 : 0);
  }
  c->PState()->sOrientation = fLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  Check(H(IDC_RB_LANDSCAPE), fLandscape != FALSE);
  Check(H(IDC_RB_PORTRAIT), fLandscape == FALSE);
  VEnableBookletControls(pParams);
  VNotify(pParams);
  VRedrawSketch(pParams, FALSE);
}

// ---- resizing

void CCVFeaturesLists::VOnActualSize(CVPAGEPARAMS* pParams) {
  if (!Checked(H(IDC_RB_ACTUAL_SIZE))) return;
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  m_iResizingMode = 0;
  s->dwFitToOtherSize = 0;
  // Cleared here because FcManualDuplexRule below returns early for one-sided printing and would
  // then leave an old value in place.
  c->m_fAlignMarginsForMD = FALSE;
  OPTITEM* pForm = c->PFindPublicItem(DMPUB_FORMNAME);
  // Noted before the counterpart swap, which may move the form's selection, so the commit further
  // down works with the paper the handler started from.
  const LONG lNoted = pForm != nullptr ? pForm->Sel : 0;
  if (FcLargeBannerOrBorderless(pParams)) FcSelectCounterpart(pParams);
  VSyncResizingControls(pParams, 0);
  FcManualDuplexRule(pParams);
  // The booklet state lives in the settings, the context and the list. All three are reset
  // together, since other handlers read the context's copy and write it back to sBooklet.
  if (s->sBooklet != 0) {
    s->sBooklet = 0;
    c->m_iBookletSelection = 0;
    ComboSet(H(IDC_CBO_BOOKLET_PRINTING), 0);
  }
  if (pForm != nullptr) FtCommit(FtParam(pParams), pForm, lNoted, lNoted);
  VUpdatePSScaling(pParams);
  Enable(H(IDC_CBO_DEST_PAPER_SIZE), false);
  // Written after the synchronising calls, so the scale ends at 100 whatever they left in it.
  s->sScaling = 100;
  VNotify(pParams);
  VRedrawSketch(pParams, TRUE);
}

void CCVFeaturesLists::VOnPrintDocOn(CVPAGEPARAMS* pParams) {
  if (!Checked(H(IDC_RB_PRINT_DOC_ON))) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  PRIVATEDEVMODE* s = c->PState();
  HWND hFit = H(IDC_CBO_DEST_PAPER_SIZE);
  m_iResizingMode = 1;
  // An empty list is given the current paper size as its one entry; if that text is empty too, the
  // list stays empty.
  if (ComboCount(hFit) == 0) {
    const std::u16string size = FcSizeText(*this);
    if (!size.empty()) SendMessageW(hFit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size.c_str()));
  }
  FcPosterOptionOff(pParams);
  CCVFinishingTab* pFin = FtFinishing(pParams);
  // After the call above, the poster flag can still be set only if poster printing is unavailable
  // or its option was refused. Several pages per sheet also fall back to one here, except for a
  // booklet, which needs its own page layout.
  if ((pFin != nullptr && pFin->m_fPosterOn == 1) || (s->dwPagesPerSheet != 1 && s->sBooklet == 0)) {
    s->dwPagesPerSheet = 1;
    s->sNupPageOrder = 0;
    s->dwScalePage = 1;
    FcPosterOptionOff(pParams);
  }
  s->sFitPaperSize = IFindPaperIndexByName(pParams, ComboSel(hFit));
  if (c->BIsBannerPaperSelected() || c->BIsBorderlessPaperSelected()) {
    FcSelectCounterpart(pParams);
    // With no public devmode, or with a paper the list does not hold, the index is -1 and the
    // first entry is selected instead.
    int i = p->pPublicDM != nullptr ? IFindPaperNameIndexByValue(pParams, p->pPublicDM->dmPaperSize) : -1;
    ComboSet(hFit, i >= 0 ? i : 0);
    VUpdatePSScaling(pParams);
  }
  Enable(hFit, true);
  // This must come before the scale is worked out, which reads dwScalePage. A booklet with
  // dwScalePage 0 is raised to 1 and gets the computed fit scale; without a booklet, 0 stays and
  // the scale is 100.
  if (s->sBooklet != 0) s->dwScalePage = 1;
  s->dwFitToOtherSize = 1;
  s->sScaling = (SHORT)(s->dwScalePage == 1 ? IComputeFitScale(pParams) : 100);
  cvxfin::Select(pParams, u"CVCenterOnPage", 0);
  VSyncResizingControls(pParams, 0);
  if (m_Hooks.syncControls) m_Hooks.syncControls(m_hDlg, pParams);
  if (m_Hooks.refillSource) m_Hooks.refillSource(pParams);
  VSyncLayoutControls(pParams, 0);
  if (c->SCurrentOption(u"MediaType") == u"CV_CD_LABELSKIN_PAPER") VApplyDiscLabelMediaLimits(pParams);
  VNotify(pParams);
  // The focus passes through the paper-size list and returns to where it was. If GetFocus gave
  // null, it stays on the list.
  HWND hFocus = GetFocus();
  if (HWND hSize = H(IDC_CBO_MEDIA_SIZE_IS)) SetFocus(hSize);
  if (hFocus != nullptr) SetFocus(hFocus);
  VRedrawSketch(pParams, TRUE);
}

void CCVFeaturesLists::VOnFitToPaper(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  PRIVATEDEVMODE* s = c->PState();
  HWND hFit = H(IDC_CBO_DEST_PAPER_SIZE);
  const int iSel = ComboSel(hFit);
  const std::u16string text = ComboEntryText(hFit, iSel);
  // The form item takes the chosen target paper just long enough for the manual-duplex rule to run
  // against it, then gets its own paper back. With option 3 selected and a text matching option 7,
  // the commits are 7, then 3. The first matching text wins, and without a match option 0 is
  // tried.
  if (OPTITEM* pForm = c->PFindPublicItem(DMPUB_FORMNAME)) {
    const LONG lNoted = pForm->Sel;
    LONG lOption = 0;
    for (int o = 0; o < FtOptionCount(pForm); o++) {
      LPCWSTR psz = PszOptionText(pForm, o);
      if (psz != nullptr && text == psz) {
        lOption = o;
        break;
      }
    }
    FtCommit(p, pForm, lOption, 0);
    FcManualDuplexRule(pParams);
    FtCommit(p, pForm, lNoted, lOption);
  }
  s->sFitPaperSize = IFindPaperIndexByName(pParams, iSel);
  if (c->PFindItem(u"CVPSAutoScaling") != nullptr) {
    BOOL fChanged = FALSE;
    // A paper whose text matches none of the feature's options is not an error: the feature then
    // takes its custom-size option.
    if (c->IBindOptionToControl(0, u"CVPSAutoScaling", hFit, &fChanged, OEMCUIP_DOCPROP, 3, FALSE, 0, nullptr) ==
        CV_OPT_NO_OPTION_FOR_TEXT)
      CCVCommon::ISelectOptionByKeyword(p, u"CVPSAutoScaling", u"CVCustomPaperSize", OEMCUIP_DOCPROP);
  }
  VNotify(pParams);
  VRedrawSketch(pParams, TRUE);
}

// ---- paper saving

void CCVFeaturesLists::VOnPageOrder(CVPAGEPARAMS* pParams) {
  const int iSel = ComboSel(H(IDC_CBO_PAGE_ORDER));
  // With nothing selected the index is negative, and the stored page order is kept.
  if (iSel >= 0) FtCtx(pParams)->PState()->sNupPageOrder = (SHORT)iSel;
  VNotify(pParams);
  VRedrawSketch(pParams, TRUE);
}

void CCVFeaturesLists::VOnFlipPagesUp(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* s = FtCtx(pParams)->PState();
  // The switch is stored before the duplex mode is asked for again, so that the answer can take
  // the new flip setting into account.
  s->dwNupOrientationSwitch = Checked(H(IDC_CHK_FLIP_PAGES_UP)) ? 1 : 0;
  s->sDuplex = SGetDuplexMode(pParams);
  VNotify(pParams);
  VRedrawSketch(pParams, TRUE);
}

void CCVFeaturesLists::VOnPreserveLayout(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  BOOL fChanged = FALSE;
  c->IBindOptionToControl(0, u"CVAutoDuplexScaling", H(IDC_CHK_PRESERVE_LAYOUT), &fChanged, OEMCUIP_DOCPROP, 3, TRUE, 0,
                          nullptr);
  VUpdateMarginRules(pParams);
  // The box is read after the margin rules have run, so the recorded value is the state they
  // leave. From here on FcPreserveLayoutRule follows this value instead of its default of on.
  const BOOL fOn = Checked(H(IDC_CHK_PRESERVE_LAYOUT)) ? TRUE : FALSE;
  c->m_fPreserveLayoutSetByUser = TRUE;
  c->m_fPreserveLayoutValue = fOn;
  m_fPreserveLayout = fOn;
  VNotify(pParams);
}

void CCVFeaturesLists::VOnShowPreview(CVPAGEPARAMS* pParams) {
  cvxfin::Select(pParams, u"CVPrintPreview", Checked(H(IDC_CHK_SHOW_PREVIEW_FIN)) ? 1 : 0);
  VNotify(pParams);
}

namespace {

// The preserve-layout rule: preserve the layout unless the person turned it
// off on this sheet.
void FcPreserveLayoutRule(CCVFeaturesLists& g, CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  // With no choice by the user the layout is preserved, whatever m_fPreserveLayoutValue holds. The
  // option and the check box are then set from the same result so they agree.
  const bool fOn = !c->m_fPreserveLayoutSetByUser || c->m_fPreserveLayoutValue;
  cvxfin::Select(pParams, u"CVAutoDuplexScaling", fOn ? 1 : 0);
  Check(g.H(CCVFeaturesLists::IDC_CHK_PRESERVE_LAYOUT), fOn);
}

}  // namespace

void CCVFeaturesLists::VOnPagesPerSheet(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  const bool fPoster = BIsPosterEntrySelected(pParams) != FALSE;
  int iChoice;
  if (fPoster) {
    // A poster counts as one page per sheet, so fPoster has to be tested beside iChoice below to
    // tell it from a plain single page.
    iChoice = 1;
    s->dwNupBorders = 0;
    s->dwFitToOtherSize = 0;
    s->dwScalePage = 0;
    s->sScaling = 100;
    // A poster is printed on one side, so two-sided printing ends here and the booklet that
    // depends on it goes too.
    if (s->sDuplex != DMDUP_SIMPLEX) {
      s->sDuplex = DMDUP_SIMPLEX;
      c->m_iBookletSelection = 0;
      ComboSet(H(IDC_CBO_BOOKLET_PRINTING), 0);
      c->VUpdateDuplexSelection();
    }
  } else {
    iChoice = CCVCommon::INupIndexToChoice(ComboSel(H(IDC_CBO_PAGES_PER_SHEET)));
  }
  FcPosterOptionOff(pParams);
  // A booklet lays out two pages per sheet, so any choice other than 2 ends it and gives the flip
  // control back.
  if (iChoice != 2 && c->m_iBookletSelection != 0) {
    c->m_iBookletSelection = 0;
    ComboSet(H(IDC_CBO_BOOKLET_PRINTING), 0);
    VEnableFlip(true);
  }
  // Several pages per sheet or a poster cannot be combined with fitting to another paper, so the
  // fit settings are dropped. A plain single page keeps them.
  if (iChoice != 1 || fPoster) {
    if (FcLargeBannerOrBorderless(pParams)) {
      FcSelectCounterpart(pParams);
      // The counterpart swap can leave another paper source selected, so the source list is set
      // again from the driver's item.
      if (OPTITEM* pSource = c->PFindPublicItem(DMPUB_DEFSOURCE)) ComboSet(H(IDC_CBO_PAPER_SOURCE), pSource->Sel);
    }
    s->dwFitToOtherSize = 0;
    s->dwScalePage = 0;
    s->sScaling = 100;
    cvxfin::Select(pParams, u"CVCenterOnPage", 0);
  } else if (s->dwFitToOtherSize == 0) {
    s->dwScalePage = 1;
  }
  // the settings take the new choice before the groups are set from them
  s->dwPagesPerSheet = (DWORD)iChoice;
  VSyncResizingControls(pParams, 0);
  if (m_Hooks.readSourceAndType) m_Hooks.readSourceAndType(pParams);
  if (m_Hooks.syncControls) m_Hooks.syncControls(m_hDlg, pParams);
  VUpdateDuplexControls(pParams);
  VEnablePageOrderControls(pParams);
  VUpdatePreserveLayout(pParams);
  // Stored a second time because the synchronising calls and hooks above run in between; the
  // duplex mode below is then worked out with the user's choice in place.
  s->dwPagesPerSheet = (DWORD)iChoice;
  s->sDuplex = SGetDuplexMode(pParams);
  s->sBooklet = (SHORT)c->m_iBookletSelection;
  VSyncLayoutControls(pParams, 0);
  VNotify(pParams);
  VRedrawSketch(pParams, FALSE);
}

void CCVFeaturesLists::VOnBooklet(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  const int iSel = ComboSel(H(IDC_CBO_BOOKLET_PRINTING));
  // Both the first entry and no selection (a negative index) mean no booklet.
  c->m_iBookletSelection = iSel > 0 ? iSel : 0;
  HWND hNup = H(IDC_CBO_PAGES_PER_SHEET);
  if (c->m_iBookletSelection != 0) {
    // The list position and the stored choice are different numberings, so the choice 2 is
    // converted for the list while the settings take it directly.
    ComboSet(hNup, CCVCommon::INupChoiceToIndex(2));
    s->dwPagesPerSheet = 2;
    if (s->dwFitToOtherSize) s->dwScalePage = 1;
    s->sScaling = 100;
    s->dwBackCover = 0;
    s->dwMediaWord7276 = 0;
  } else {
    // sBooklet still holds the previous state, as it is updated only further down. Nonzero
    // therefore means a booklet has just been turned off and its two pages per sheet must go back
    // to one; otherwise the present pages choice stays.
    if (s->sBooklet != 0) {
      ComboSet(hNup, CCVCommon::INupChoiceToIndex(1));
      s->dwPagesPerSheet = 1;
    } else {
      ComboSet(hNup, ComboSel(hNup));
    }
    // A paper larger than the range keeps its fit settings even when the booklet ends.
    if (!c->BIsPaperLargerThanRange(FtInfo(pParams))) {
      s->dwFitToOtherSize = 0;
      s->dwScalePage = 0;
    }
    if (OPTITEM* pMinimize = c->PFindItem(u"CVMinimizeMargins")) {
      // With this option at 1 the layout is preserved regardless of what the user chose earlier;
      // otherwise that choice decides.
      if (pMinimize->Sel == 1) {
        cvxfin::Select(pParams, u"CVAutoDuplexScaling", 1);
        Check(H(IDC_CHK_PRESERVE_LAYOUT), true);
      } else {
        FcPreserveLayoutRule(*this, pParams);
      }
    }
  }
  VEnableBookletControls(pParams);
  s->sBooklet = (SHORT)c->m_iBookletSelection;
  s->sDuplex = SGetDuplexMode(pParams);
  if (CCVOemUI* pPlugin = FtPlugin(pParams); pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr)
    pPlugin->m_pPaperQualityTab->VFillCoversCombo(c, TRUE);
  // Worked out again because refilling the covers list can change what the first result was based
  // on.
  s->sDuplex = SGetDuplexMode(pParams);
  VNotify(pParams);
  VRedrawSketch(pParams, TRUE);
}

void CCVFeaturesLists::VOnTwoSided(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  PRIVATEDEVMODE* s = c->PState();
  HWND hTwo = H(IDC_CBO_TWO_SIDED_PRINTING);
  const int iSel = ComboSel(hTwo);
  // Entries 1 and 2 are the two-sided ones. Entry 0 and an empty selection both take the one-sided
  // path.
  const bool fOn = iSel == 1 || iSel == 2;
  const bool fPCL3 = c->m_dwPDLType == CV_PDL_PCL3;
  if (fOn) {
    s->sDuplex = SGetDuplexMode(pParams);
    // Two-sided printing and posters exclude each other, so the poster entry, the tile button, the
    // pages list and the option are all reset together.
    if (HasItem(pParams, u"CVPosterPrintingOptionSUI")) {
      m_fPosterEntry = FALSE;
      if (CCVFinishingTab* pFin = FtFinishing(pParams); pFin != nullptr && pFin->m_hTileButton != nullptr)
        EnableWindow(pFin->m_hTileButton, FALSE);
      ComboSet(H(IDC_CBO_PAGES_PER_SHEET), 0);
      cvxfin::Select(pParams, u"CVPosterPrintingOptionSUI", 0);
    }
    BIsBlackOnlyGrayscale(pParams);
    if (Readable(pParams, u"CVOutputOrderReverse") && fPCL3) c->ISetPageOrderItems(1);
    cvxfin::Select(pParams, u"CVCenterOnPage", 0);
    OPTITEM* pDuplex = c->PFindPublicItem(DMPUB_DUPLEX);
    OPTITEM* pSource = c->PFindPublicItem(DMPUB_DEFSOURCE);
    bool fCoverSource = false;
    if (pDuplex != nullptr && pSource != nullptr) {
      // A mark on option 2 counts whatever is selected, but a mark on option 1 counts only while
      // the duplex item is not at 0. With Sel 0 and only option 1 marked, the test fails and the
      // manual-duplex feature is looked at instead.
      if ((pDuplex->Sel != 0 && cvxfin::Marked(pDuplex, 1)) || cvxfin::Marked(pDuplex, 2)) {
        fCoverSource = true;
      } else if (OPTITEM* pManual = c->PFindItem(cvxfin::ManualDuplexFeature(pParams));
                 pManual != nullptr && HasItem(pParams, u"CVPrintOnBothSidesManually")) {
        fCoverSource = cvxfin::Marked(pManual, 1) && cvxfin::Marked(pSource, (int)pSource->Sel);
      }
    }
    if (fCoverSource) {
      if (CCVOemUI* pPlugin = FtPlugin(pParams); pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr)
        pPlugin->m_pPaperQualityTab->VFillCoverSourceCombo(&pPlugin->m_pPaperQualityTab->m_Params);
      CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DEFSOURCE, -1, 0);
    }
    // The entry is recognised by its localised text, not by its position, so this string must
    // match the one the list was filled with. In both branches dwManualDuplex changes only if the
    // driver accepted the option, which keeps the two in step.
    if (ComboEntryText(hTwo, iSel) == cvxui::LoadText(c, 4823, u"Automatic")) {
      if (cvxfin::Select(pParams, u"CVUseAutoDuplexUnit", 1) == CV_OPT_OK) s->dwManualDuplex = 0;
    } else if (cvxfin::Select(pParams, u"CVUseAutoDuplexUnit", 0) == CV_OPT_OK && s->sDuplex != DMDUP_SIMPLEX) {
      s->dwManualDuplex = 1;
    }
    c->VUpdateDuplexSelection();
    VNotify(pParams);
  } else {
    s->sDuplex = DMDUP_SIMPLEX;
    // A booklet cannot exist on one side, so it ends here, and the pages list, the settings and
    // the fit values go back with it.
    if (c->m_iBookletSelection != 0) {
      c->m_iBookletSelection = 0;
      ComboSet(H(IDC_CBO_PAGES_PER_SHEET), CCVCommon::INupChoiceToIndex(1));
      s->dwPagesPerSheet = 1;
      if (!c->BIsPaperLargerThanRange(FtInfo(pParams))) {
        s->dwFitToOtherSize = 0;
        s->dwScalePage = 0;
      }
      ComboSet(H(IDC_CBO_BOOKLET_PRINTING), 0);
    }
    if (Readable(pParams, u"CVOutputOrderReverse") && fPCL3) c->ISetPageOrderItems(0);
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DUPLEX, -1, 0);
    c->VUpdateDuplexSelection();
  }
  HWND hFit = H(IDC_CBO_DEST_PAPER_SIZE);
  VFillFitToPaperCombo(pParams);
  if (m_Hooks.syncControls) m_Hooks.syncControls(m_hDlg, pParams);
  VSyncResizingControls(pParams, 0);
  if (ComboCount(hFit) == 0) {
    const std::u16string size = FcSizeText(*this);
    if (!size.empty()) SendMessageW(hFit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size.c_str()));
  }
  VUpdateManualDuplexForPaper(pParams);
  // A banner paper is swapped in either mode. A borderless one is swapped only for two-sided
  // printing, and not when its size option name contains HAGAKI, so such a size stays selected.
  if (c->BIsBannerPaperSelected() ||
      (fOn && c->BIsBorderlessPaperSelected() &&
       c->SCurrentOption(FtSizeFeature(pParams)).find(u"HAGAKI") == std::u16string::npos))
    FcSelectCounterpart(pParams);
  // Repeated because the swap above may have changed the paper that the earlier pass worked from.
  VSyncResizingControls(pParams, 0);
  if (m_Hooks.syncControls) m_Hooks.syncControls(m_hDlg, pParams);
  s->sBooklet = (SHORT)c->m_iBookletSelection;
  VUpdateDuplexControls(pParams);
  c->VUpdateDuplexSelection();
  VUpdatePreserveLayout(pParams);
  VUpdateMarginRules(pParams);
  // Stapling is switched off for manual duplex. This comes after the steps above that can still
  // change dwManualDuplex.
  if (s->dwManualDuplex != 0) cvxfin::Select(pParams, cvxfin::StapleFeature(pParams), 0);
  c->VResolveCustomSizeDuplex();
  VUpdateManualDuplexState(pParams);
  if (CCVOemUI* pPlugin = FtPlugin(pParams); pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr)
    pPlugin->m_pPaperQualityTab->VFillCoversCombo(c, TRUE);
  if (c->BIsPaperLargerThanRange(FtInfo(pParams))) BResetConstrainedTargetPaper(pParams);
  VSyncLayoutControls(pParams, 0);
  if (m_Hooks.refillSource) m_Hooks.refillSource(pParams);
  if (fOn) FcPreserveLayoutRule(*this, pParams);
  // This has to follow the preserve-layout rule, which may just have turned the option on. For a
  // booklet it ends off, with the box greyed so the user cannot turn it back on.
  if (c->m_iBookletSelection != 0) {
    cvxfin::Select(pParams, u"CVAutoDuplexScaling", 0);
    Check(H(IDC_CHK_PRESERVE_LAYOUT), false);
    Enable(H(IDC_CHK_PRESERVE_LAYOUT), false);
  }
  if (c->SCurrentOption(u"MediaType") == u"CV_CD_LABELSKIN_PAPER") VApplyDiscLabelMediaLimits(pParams);
  VNotify(pParams);
  VRedrawSketch(pParams, TRUE);
}
