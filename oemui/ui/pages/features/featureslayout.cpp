// The Features page's paper-saving group: two-sided printing (by the duplex
// unit or by hand), flip pages up, preserve layout, pages per sheet with
// page order, booklet, and the preview switch and orientation buttons
// beside it; read into the settings and set from them, with the rules
// between them and the arrangement of the page by the printer's features.
#include <string>

#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/pages/features/featuressupport.h"

using namespace cvxfeat;

namespace {

// Controls whose template places the arrangement moves from.
constexpr int kFlPlaced[] = {CCVFeaturesLists::IDC_STA_TWO_SIDED_PRINTING, CCVFeaturesLists::IDC_CBO_TWO_SIDED_PRINTING, CCVFeaturesLists::IDC_STA_PAGES_PER_SHEET,
                             CCVFeaturesLists::IDC_CBO_PAGES_PER_SHEET,    CCVFeaturesLists::IDC_STA_PAGE_ORDER,         CCVFeaturesLists::IDC_CBO_PAGE_ORDER,
                             CCVFeaturesLists::IDC_STA_BOOKLET,            CCVFeaturesLists::IDC_CBO_BOOKLET_PRINTING,   CCVFeaturesLists::IDC_CHK_PRESERVE_LAYOUT,
                             CCVFeaturesLists::IDC_STA_PAPER_SOURCE,       CCVFeaturesLists::IDC_RB_PORTRAIT,            CCVFeaturesLists::IDC_RB_LANDSCAPE};

// Looks at the stored duplex mode, not at the two-sided list, so a new choice in the list counts
// only once VReadDuplexControls has written sDuplex.
bool FlDuplexOn(CVPAGEPARAMS* p) { return FtCtx(p)->PState()->sDuplex != DMDUP_SIMPLEX; }
// All three conditions must hold. A stored manual flag alone is not enough: without margin
// alignment for manual duplex, or without manual duplex on offer, this is false.
bool FlManualInUse(CVPAGEPARAMS* p) {
  CCVUIContext* c = FtCtx(p);
  return c->m_fAlignMarginsForMD && c->BIsManualDuplexAvailable() && c->PState()->dwManualDuplex != 0;
}
// Manual duplex is ruled out last, so for given settings FlAutoInUse and FlManualInUse are never
// both true; with duplex off and no manual flag both are false.
bool FlAutoInUse(CVPAGEPARAMS* p) {
  return FtCtx(p)->BIsDuplexUnitAvailable(FALSE) && FlDuplexOn(p) && !FlManualInUse(p);
}
bool FlDuplexCapable(CVPAGEPARAMS* p) {
  CCVUIContext* c = FtCtx(p);
  return c->BIsDuplexUnitAvailable(FALSE) || c->BIsManualDuplexAvailable();
}

// The manual/automatic decision from the constraint marks of the duplex
// options and of the manual item's option 1.
int FlManualDecision(const cvxfin::DuplexMarks& m) {
  // A mark means the option is constrained. With long edge marked and manual free the answer is 1,
  // by hand. With manual and long edge marked but short edge free it is 0, automatic. With all
  // three marked, or none, neither test passes and the caller keeps its flag.
  if ((m.fLong || m.fShort) && !m.fManual) return 1;
  if (m.fManual && !(m.fLong && m.fShort)) return 0;
  return -1;  // undecided
}

}  // namespace

// ---- the window

void CCVFeaturesLists::VAttach(HWND hDlg) {
  // Call this before anything that moves controls: the places recorded here are the template
  // positions that BPlace and VMoveTo work from. The index n advances only for controls that
  // exist, so the entries are packed without gaps.
  m_hDlg = hDlg;
  int n = 0;
  for (int id : kFlPlaced) {
    HWND h = H(id);
    if (h == nullptr || n >= kPlaceCount) continue;
    RECT rc{};
    GetWindowRect(h, &rc);
    // GetWindowRect answers in screen coordinates, while MoveWindow expects the dialog's client
    // coordinates. The rectangle is converted as two points.
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    m_aPlaces[n++] = {id, rc};
  }
}

// On FALSE the caller's rectangle is left untouched. An entry with id 0 counts as empty and never
// matches, so asking for id 0 fails as well.
BOOL CCVFeaturesLists::BPlace(int iId, RECT* prc) const {
  for (const Place& p : m_aPlaces)
    if (p.iId == iId && p.iId != 0) {
      *prc = p.rc;
      return TRUE;
    }
  return FALSE;
}

// Moves a control's top to iTop, keeping its template left edge and size.
void CCVFeaturesLists::VMoveTo(int iId, int iTop, int /*iLeftFrom*/) {
  // The rectangle is the recorded template place, not the current one, so arranging the page
  // repeatedly gives the same result instead of shifting controls further each time.
  RECT rc{};
  HWND h = H(iId);
  if (h == nullptr || !BPlace(iId, &rc)) return;
  MoveWindow(h, rc.left, iTop, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

// ---- setting and reading the group

void CCVFeaturesLists::VSyncLayoutControls(CVPAGEPARAMS* pParams, int iMode) {
  // Mode 0 sets the controls from the settings and mode 2 reads them back; other values do
  // nothing.
  if (iMode == 0) VInitLayoutControls(pParams);
  else if (iMode == 2) VReadLayoutControls(pParams);
}

// The order of steps matters. The lists are set first because the rule methods called later read
// their selections back, and the booklet selection is loaded before VUpdateDuplexRange, which
// decides from it.
void CCVFeaturesLists::VInitLayoutControls(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  ComboSet(H(IDC_CBO_PAGE_ORDER), s->sNupPageOrder);
  HWND hTwo = H(IDC_CBO_TWO_SIDED_PRINTING);
  // Manual duplex is tested before the unit, so when both are available a set manual flag wins.
  // Index 1 is the by-hand entry; the automatic entry is searched for by its text, and if it is
  // not found the selection stays as it was.
  if (c->BIsManualDuplexAvailable() && s->dwManualDuplex != 0 && FlDuplexOn(pParams)) {
    ComboSet(hTwo, 1);
  } else if (c->BIsDuplexUnitAvailable(FALSE) && FlDuplexOn(pParams)) {
    const int i = FtFindExact(hTwo, cvxui::LoadText(c, 4823, u"Automatic").c_str());
    if (i >= 0) ComboSet(hTwo, i);
  } else if (!FlDuplexOn(pParams)) {
    ComboSet(hTwo, 0);
  }
  HWND hNup = H(IDC_CBO_PAGES_PER_SHEET);
  ComboSet(hNup, CCVCommon::INupChoiceToIndex((int)s->dwPagesPerSheet));
  OPTITEM* pPosterOption = c->PFindItem(u"CVPosterPrintingOption");
  if (HasItem(pParams, u"CVPosterPrinting") && pPosterOption != nullptr && m_fPosterEntry) {
    BOOL fChanged = FALSE;
    c->IBindOptionToControl(0, u"CVPosterPrintingOption", hNup, &fChanged, OEMCUIP_DOCPROP, 2, FALSE, 0, nullptr);
    // The poster options are taken to be the last entries of the list. With 12 entries, 4 of them
    // poster options, and option 1 selected, the index is 12 + 1 - 4 = 9, the second of the
    // entries 8 to 11.
    ComboSet(hNup, ComboCount(hNup) + (int)pPosterOption->Sel - FtOptionCount(pPosterOption));
  }
  // This must come before the rule methods below. It enables the booklet and page order controls
  // by path mode and printer features, and the rules then grey those that the current settings do
  // not allow.
  VArrangeControls(pParams);
  c->m_iBookletSelection = s->sBooklet;
  VUpdateDuplexRange(pParams);
  VUpdateMarginControls(pParams);
  VEnablePageOrderControls(pParams);
  VUpdateManualDuplexState(pParams);
  VSetPagesPerSheetCaption(pParams);
  if (Readable(pParams, u"CVPrintPreview")) Check(H(IDC_CHK_SHOW_PREVIEW_FIN), OptIs(pParams, u"CVPrintPreview", u"TRUE"));
  OPTITEM* pOrient = nullptr;
  const bool fLandscape = CCVCommon::IFindOEMItemByDMPubID(FtParam(pParams), 103, &pOrient) == CV_OPT_OK &&
                          pOrient != nullptr && pOrient->Sel == 1;
  Check(H(IDC_RB_LANDSCAPE), fLandscape);
  Check(H(IDC_RB_PORTRAIT), !fLandscape);
  // By hand wins if the option is not TRUE or the flag is already set, but the flag is raised only
  // while duplex is on; with duplex off it keeps its value.
  if (Readable(pParams, u"CVUseAutoDuplexUnit")) {
    if (!OptIs(pParams, u"CVUseAutoDuplexUnit", u"TRUE") || s->dwManualDuplex != 0) {
      if (FlDuplexOn(pParams)) s->dwManualDuplex = 1;
    } else {
      s->dwManualDuplex = 0;
    }
  }
  // Runs last so that the constraints of the chosen paper can overrule the flag decided above, in
  // either direction.
  VUpdateManualDuplexForPaper(pParams);
}

// The reverse of VInitLayoutControls: carries the selections into the settings and, through
// VReadDuplexControls, on to the driver's option items.
void CCVFeaturesLists::VReadLayoutControls(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  s->dwNupBorders = 0;
  const int iOrder = ComboSel(H(IDC_CBO_PAGE_ORDER));
  // A negative index means nothing is selected, and the stored page order is then kept.
  if (iOrder >= 0) s->sNupPageOrder = (SHORT)iOrder;
  // With a stored count of 1 the list is examined only for a poster entry and the count stays 1.
  // For other counts the list index is converted back to the number of pages.
  if (s->dwPagesPerSheet == 1) BIsPosterEntrySelected(pParams);
  else s->dwPagesPerSheet = (DWORD)CCVCommon::INupIndexToChoice(ComboSel(H(IDC_CBO_PAGES_PER_SHEET)));
  VReadDuplexControls(pParams);
  // Comes after the page count has been read, because an active booklet replaces that count with
  // 2.
  VResetPreviewForFinishing(c);
  if (c->BHasRotate180Item()) c->VSetRotate180(FALSE);
  if (HasItem(pParams, u"CVTransverse")) {
    s->dwTransverse = 0;
    cvxfin::Select(pParams, u"CVTransverse", 0);
  }
  // Orientation comes from the option item, not from the radio buttons; the buttons are then set
  // to agree with it. If the item is missing, both setting and buttons stay as they are.
  OPTITEM* pOrient = nullptr;
  if (CCVCommon::IFindOEMItemByDMPubID(FtParam(pParams), 103, &pOrient) == CV_OPT_OK && pOrient != nullptr) {
    const bool fLandscape = pOrient->Sel == 1;
    s->sOrientation = fLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    Check(H(IDC_RB_LANDSCAPE), fLandscape);
    Check(H(IDC_RB_PORTRAIT), !fLandscape);
  }
  s->lStartPage = kStartPageFeatures;
  // The start page goes into the working devmode too, when there is one, so that both copies
  // agree.
  if (PRIVATEDEVMODE* w = c->PWorkDevmode()) w->lStartPage = kStartPageFeatures;
}

void CCVFeaturesLists::VResetPreviewForFinishing(CCVUIContext* pContext) {
  if (pContext == nullptr) return;
  PRIVATEDEVMODE* s = pContext->PState();
  // The setting holds 16 bits, so only the low word of the selection is stored. With no booklet
  // the method stops after this, leaving page count and scaling alone; a booklet forces two pages
  // per sheet at 100 percent.
  s->sBooklet = (SHORT)(pContext->m_iBookletSelection & 0xFFFF);
  if (pContext->m_iBookletSelection == 0) return;
  s->dwPagesPerSheet = 2;
  s->sScaling = 100;
  s->dwBackCover = 0;
  s->dwMediaWord7276 = 0;
}

void CCVFeaturesLists::VReadDuplexControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  s->dwNupOrientationSwitch = Checked(H(IDC_CHK_FLIP_PAGES_UP)) ? 1 : 0;
  s->dwStraightPaperPath = 0;
  if (HasItem(pParams, u"CVUseAutoDuplexUnit")) {
    // The entry is recognised by comparing its text with the same loaded string that
    // VInitLayoutControls searches for, so its index does not matter. Any other entry, the one for
    // no duplex included, selects option 0 below.
    const bool fAutomatic = ComboSelectedText(H(IDC_CBO_TWO_SIDED_PRINTING)) == cvxui::LoadText(c, 4823, u"Automatic");
    // The flag follows the option that is now selected: by hand once
    // option 0 is the selection (also when it was already), automatic
    // once option 1 is.
    if (!fAutomatic) {
      if (cvxfin::Select(pParams, u"CVUseAutoDuplexUnit", 0) == CV_OPT_OK && FlDuplexOn(pParams)) s->dwManualDuplex = 1;
    } else if (cvxfin::Select(pParams, u"CVUseAutoDuplexUnit", 1) == CV_OPT_OK) {
      s->dwManualDuplex = 0;
    }
  }
  // The mode must be stored before the steps below, since the public duplex item is set from it.
  s->sDuplex = SGetDuplexMode(pParams);
  if (c->BIsManualDuplexAvailable()) {
    c->VUpdateDuplexSelection();
    c->VResolveCustomSizeDuplex();
  } else if (OPTITEM* pDuplex = c->PFindPublicItem(DMPUB_DUPLEX)) {
    // The option order differs from the devmode values: option 0 is simplex, 1 is vertical and 2
    // is horizontal. This direct path is used only without manual duplex; otherwise the context
    // updates the selection itself.
    const LONG lSel = s->sDuplex == DMDUP_VERTICAL ? 1 : s->sDuplex == DMDUP_HORIZONTAL ? 2 : 0;
    FtCommit(FtParam(pParams), pDuplex, lSel, pDuplex->Sel);
  }
  VApplyStraightPaperPath(pParams);
}

// The first entry, and also no selection (-1), gives simplex. The by-hand and automatic entries
// lead to the same mode, which depends on pages per sheet, orientation, flip and booklet; which of
// the two does the work is kept apart in dwManualDuplex.
SHORT CCVFeaturesLists::SGetDuplexMode(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  if (ComboSel(H(IDC_CBO_TWO_SIDED_PRINTING)) <= 0) return DMDUP_SIMPLEX;
  const int iChoice = CCVCommon::INupIndexToChoice(ComboSel(H(IDC_CBO_PAGES_PER_SHEET)));
  return (SHORT)CCVUIBase::IGetDuplexForBinding(iChoice, c->PState()->sOrientation,
                                                Checked(H(IDC_CHK_FLIP_PAGES_UP)) ? 1 : 0, c->m_iBookletSelection != 0);
}

// Commits the setting as option 1 or 0. VReadDuplexControls clears that setting beforehand, so a
// call from there commits option 0.
void CCVFeaturesLists::VApplyStraightPaperPath(CVPAGEPARAMS* pParams) {
  OPTITEM* pItem = FtCtx(pParams)->PFindItem(u"CVStraightPaperPath");
  if (pItem == nullptr) return;
  FtCommit(FtParam(pParams), pItem, FtCtx(pParams)->PState()->dwStraightPaperPath != 0 ? 1 : 0, pItem->Sel);
}

// ---- rules of the group

void CCVFeaturesLists::VUpdateDuplexRange(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  const bool fUnit = c->BIsDuplexUnitAvailable(FALSE) != FALSE, fManual = c->BIsManualDuplexAvailable() != FALSE;
  // VEnableBookletControls has to follow, because it has the final say on the flip box: this call
  // may enable the box, and an active booklet then greys it again.
  if (fUnit || fManual) VUpdateDuplexControls(pParams);
  VEnableBookletControls(pParams);
  c->VUpdateDuplexSelection();
  if (!fUnit) return;
  if (fManual) {
    c->VResolveCustomSizeDuplex();
    return;
  }
  // Reached only with a duplex unit and no manual duplex. A custom size range of 2 sets the duplex
  // item back to option 0, unless it is there already.
  if ((HasItem(pParams, u"CVCustomDUplexableRange") || Readable(pParams, u"CVCustomDUplexableRange")) &&
      c->IGetCustomSizeDuplexRange() == 2) {
    OPTITEM* pDuplex = c->PFindPublicItem(DMPUB_DUPLEX);
    if (pDuplex != nullptr && pDuplex->Sel != 0)
      CCVCommon::ISelectItemOptionByDMPubID(FtParam(pParams), DMPUB_DUPLEX, -1, 0);
  }
}

void CCVFeaturesLists::VUpdateDuplexControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  HWND hFlip = H(IDC_CHK_FLIP_PAGES_UP);
  // With duplex off the flip is cleared in both the box and the setting, so that a later read
  // cannot bring it back, and the booklet controls are greyed.
  if (!FlDuplexOn(pParams)) {
    Check(hFlip, false);
    s->dwNupOrientationSwitch = 0;
    VEnableFlip(false);
    Enable(H(IDC_STA_BOOKLET), false);
    Enable(H(IDC_CBO_BOOKLET_PRINTING), false);
    return;
  }
  const int iChoice = CCVCommon::INupIndexToChoice(ComboSel(H(IDC_CBO_PAGES_PER_SHEET)));
  // A two-page booklet decides the flip itself, so the user may not change it.
  VEnableFlip(!(c->m_iBookletSelection != 0 && iChoice == 2));
  Check(hFlip, s->dwNupOrientationSwitch != 0);
  Enable(H(IDC_STA_BOOKLET), true);
  Enable(H(IDC_CBO_BOOKLET_PRINTING), true);
}

void CCVFeaturesLists::VUpdateManualDuplexState(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  const bool fUnit = c->BIsDuplexUnitAvailable(FALSE) != FALSE, fManual = c->BIsManualDuplexAvailable() != FALSE;
  // There is only something to decide when both ways are available.
  if (!fUnit || !fManual) return;
  // A flag already at 1 counts as by hand and so survives this method. Only
  // VUpdateManualDuplexForPaper, which goes by the constraint marks, can take it back afterwards.
  bool fByHand = s->dwManualDuplex == 1 || s->dwStraightPaperPath == 1 || OptIs(pParams, u"CVUseAutoDuplexUnit", u"FALSE");
  if (!fByHand && HasItem(pParams, cvxfin::ManualDuplexFeature(pParams)) && c->PFindPublicItem(DMPUB_DUPLEX) != nullptr) {
    // When PCL3 output is fitted to another size, the marks have to be those of the fitted paper,
    // so the probe is given that form while they are read. Without such a form it gets no item and
    // the marks are those of the current paper.
    int iFit = -1;
    if (c->m_dwPDLType == CV_PDL_PCL3 && s->dwFitToOtherSize) iFit = cvxfin::FitPaperFormOption(pParams);
    cvxfin::Probe probe(FtParam(pParams), iFit >= 0 ? c->PFindPublicItem(DMPUB_FORMNAME) : nullptr, iFit);
    const cvxfin::DuplexMarks m = cvxfin::ReadDuplexMarks(pParams);
    fByHand = (m.fLong || m.fShort) && !m.fManual;
    probe.Restore();
    if (!fByHand) fByHand = s->dwResizeWord1844 == 1;
  }
  // Raising the flag needs duplex to be on, whereas clearing it does not.
  if (fByHand) {
    if (FlDuplexOn(pParams)) s->dwManualDuplex = 1;
  } else {
    s->dwManualDuplex = 0;
  }
}

void CCVFeaturesLists::VUpdateManualDuplexForPaper(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  if (!HasItem(pParams, cvxfin::ManualDuplexFeature(pParams)) || c->PFindPublicItem(DMPUB_DUPLEX) == nullptr) return;
  // An undecided answer leaves the flag alone, and a by-hand answer does too while duplex is off.
  auto apply = [&] {
    const int d = FlManualDecision(cvxfin::ReadDuplexMarks(pParams));
    if (d == 1) {
      if (FlDuplexOn(pParams)) s->dwManualDuplex = 1;
    } else if (d == 0) {
      s->dwManualDuplex = 0;
    }
  };
  if (!s->dwFitToOtherSize) {
    apply();
    return;
  }
  const int iFit = cvxfin::FitPaperFormOption(pParams);
  // Without a form option for the fitted paper its marks cannot be read, so the flag stays as it
  // is.
  if (iFit < 0) return;
  // The probe stays in scope until the method returns, so apply reads the marks while the fitted
  // form is being tried.
  cvxfin::Probe probe(FtParam(pParams), c->PFindPublicItem(DMPUB_FORMNAME), iFit);
  apply();
}

void CCVFeaturesLists::VEnablePageOrderControls(CVPAGEPARAMS* pParams) {
  const int iChoice = CCVCommon::INupIndexToChoice(ComboSel(H(IDC_CBO_PAGES_PER_SHEET)));
  // One page per sheet has no order, and a booklet fixes its own. Only the list is reset to its
  // first entry here; the setting follows when VReadLayoutControls reads the list.
  const bool fOff = iChoice == 1 || ComboSel(H(IDC_CBO_BOOKLET_PRINTING)) > 0;
  if (fOff) ComboSet(H(IDC_CBO_PAGE_ORDER), 0);
  Enable(H(IDC_CBO_PAGE_ORDER), !fOff);
  Enable(H(IDC_STA_PAGE_ORDER), !fOff);
  (void)pParams;
}

void CCVFeaturesLists::VEnableBookletControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  HWND hFlip = H(IDC_CHK_FLIP_PAGES_UP);
  // The list is set from the context's booklet selection, which is the value the rules below go
  // by.
  ComboSet(H(IDC_CBO_BOOKLET_PRINTING), c->m_iBookletSelection);
  auto orderOff = [&](bool fOff) {
    if (fOff) ComboSet(H(IDC_CBO_PAGE_ORDER), 0);
    Enable(H(IDC_CBO_PAGE_ORDER), !fOff);
    Enable(H(IDC_STA_PAGE_ORDER), !fOff);
  };
  // A booklet takes its flip from the orientation: landscape checks the box and stores 1, portrait
  // clears it and stores 0. The box is greyed because the choice is not the user's.
  if (c->m_iBookletSelection != 0) {
    orderOff(true);
    const bool fFlip = s->sOrientation != DMORIENT_PORTRAIT;
    Check(hFlip, fFlip);
    s->dwNupOrientationSwitch = fFlip ? 1 : 0;
    VEnableFlip(false);
    return;
  }
  // Goes by the stored page count, whereas VEnablePageOrderControls goes by the list.
  orderOff(s->dwPagesPerSheet == 1);
  if (!FlDuplexOn(pParams)) {
    VEnableFlip(false);
  } else {
    VEnableFlip(true);
    // While minimized margins are selected, preserve layout is not open to choice.
    if (OPTITEM* pMinimize = c->PFindItem(u"CVMinimizeMargins")) Enable(H(IDC_CHK_PRESERVE_LAYOUT), pMinimize->Sel != 1);
  }
  Check(hFlip, s->dwNupOrientationSwitch != 0);
}

void CCVFeaturesLists::VSetPagesPerSheetCaption(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  HWND hLabel = H(IDC_STA_PAGES_PER_SHEET);
  if (hLabel == nullptr) return;
  std::u16string text;
  // The poster caption is used as loaded; the plain one gets a separately loaded colon appended.
  if (c->BIsPosterPrintingAvailable() && !Readable(pParams, u"CVSimplifiedUI"))
    text = cvxui::LoadText(c, 5302, u"&Pages per Sheet and Posters");
  else
    text = cvxui::LoadText(c, 815, u"&Pages per Sheet") + cvxui::LoadText(c, 3994, u":");
  SetWindowTextW(hLabel, text.c_str());
}

BOOL CCVFeaturesLists::BIsPosterEntrySelected(CVPAGEPARAMS* pParams) {
  HWND hNup = H(IDC_CBO_PAGES_PER_SHEET);
  const int cEntries = ComboCount(hNup), iSel = ComboSel(hNup);
  // When the list is missing or has no selection, m_fPosterEntry keeps its former value instead of
  // being cleared.
  if (cEntries == -1 || iSel == -1) return FALSE;
  OPTITEM* pPosterOption = FtCtx(pParams)->PFindItem(u"CVPosterPrintingOption");
  if (HasItem(pParams, u"CVPosterPrinting") && pPosterOption != nullptr && FtPathMode(pParams) == 3) {
    const int cPoster = Readable(pParams, u"CVSimplifiedUI") ? 0 : FtOptionCount(pPosterOption);
    // Poster entries are the last cPoster ones. With 12 entries and 4 poster options, index 9
    // passes the test 9 >= 8 and the type is looked up for 9 - 12 + 4 = 1; the last entry, 11,
    // gives 3.
    if (cPoster > 0 && iSel >= cEntries - cPoster) {
      m_fPosterEntry = TRUE;
      m_iPosterType = CCVCommon::IGetPosterType(iSel - cEntries + 4);
      return TRUE;
    }
  }
  m_fPosterEntry = FALSE;
  return FALSE;
}

void CCVFeaturesLists::VShowLayoutOptions(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  HWND hPreview = H(IDC_CHK_SHOW_PREVIEW_FIN);
  if (!Readable(pParams, u"CVPrintPreview")) {
    ShowEnable(hPreview, false);
  } else {
    bool fReachable = true;
    if (OPTITEM* pServices = c->PFindItem(u"PSServicesOption"); pServices != nullptr && FtOptionCount(pServices) > 0)
      fReachable = CCVCommon::BIsEWSReachable(p->hPrinter) != FALSE;
    // An unreachable service matters only outside PCL3, but a printer that is not local loses the
    // preview in any case. The option is switched off together with the box, so that it does not
    // stay on where the user cannot see it.
    if ((!fReachable && c->m_dwPDLType != CV_PDL_PCL3) || !CCVCommon::BIsLocalPrinter(p->hPrinter)) {
      cvxfin::Select(pParams, u"CVPrintPreview", 0);
      ShowEnable(hPreview, false);
    } else {
      ShowEnable(hPreview, FtPathMode(pParams) != 1);
    }
  }
  const bool fUnit = c->BIsDuplexUnitAvailable(FALSE) != FALSE, fManual = c->BIsManualDuplexAvailable() != FALSE;
  const bool fPreserve = HasItem(pParams, u"CVAutoDuplexScaling") && FtPathMode(pParams) == 3 &&
                         (fUnit || (fManual && c->m_fAlignMarginsForMD));
  Show(H(IDC_CHK_PRESERVE_LAYOUT), fPreserve);
  if (!fPreserve && (fUnit || fManual)) {
    RECT rc{};
    if (BPlace(IDC_CHK_PRESERVE_LAYOUT, &rc)) {
      // With the preserve layout box hidden, the controls below it are stacked from its place. If
      // the box was at 40 and the first label is 10 high, the label goes to 42 and the next
      // control to 42 + 10 + 4 = 56. Controls without a recorded place are skipped and leave no
      // gap.
      int top = rc.top + 2;
      for (int id : {IDC_STA_PAGES_PER_SHEET, IDC_CBO_PAGES_PER_SHEET, IDC_STA_PAGE_ORDER, IDC_CBO_PAGE_ORDER,
                     IDC_STA_BOOKLET, IDC_CBO_BOOKLET_PRINTING}) {
        RECT rcOwn{};
        if (!BPlace(id, &rcOwn)) continue;
        VMoveTo(id, top, 0);
        top += (rcOwn.bottom - rcOwn.top) + 4;
      }
    }
  }
  if (c->m_dwPDLType == CV_PDL_CVGL2)
    for (int id : {IDC_STA_PAGES_PER_SHEET, IDC_CBO_PAGES_PER_SHEET, IDC_STA_PAGE_ORDER, IDC_CBO_PAGE_ORDER})
      ShowEnable(H(id), false);
}

void CCVFeaturesLists::VArrangeControls(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  const DWORD dwMode = FtPathMode(pParams);
  const bool fCapable = FlDuplexCapable(pParams);
  for (int id : {IDC_STA_TWO_SIDED_PRINTING, IDC_CBO_TWO_SIDED_PRINTING, IDC_CHK_FLIP_PAGES_UP, IDC_STA_BOOKLET,
                 IDC_CBO_BOOKLET_PRINTING})
    Show(H(id), fCapable);
  // Without any kind of duplex, the pages per sheet and page order controls move up into the space
  // of the hidden two-sided list.
  if (!fCapable) {
    RECT rcLabel{}, rcList{}, rcOwn{};
    if (BPlace(IDC_STA_TWO_SIDED_PRINTING, &rcLabel) && BPlace(IDC_CBO_TWO_SIDED_PRINTING, &rcList)) {
      VMoveTo(IDC_STA_PAGES_PER_SHEET, rcLabel.top + 4, 0);
      const int listTop = rcList.top + 4;
      VMoveTo(IDC_CBO_PAGES_PER_SHEET, listTop, 0);
      // Each following control starts 4 below the one before. With the list at 34 and 12 high, the
      // page order label goes to 50; if that is 10 high, its list goes to 64.
      int top = listTop;
      if (BPlace(IDC_CBO_PAGES_PER_SHEET, &rcOwn)) top += (rcOwn.bottom - rcOwn.top) + 4;
      VMoveTo(IDC_STA_PAGE_ORDER, top, 0);
      if (BPlace(IDC_STA_PAGE_ORDER, &rcOwn)) top += (rcOwn.bottom - rcOwn.top) + 4;
      VMoveTo(IDC_CBO_PAGE_ORDER, top, 0);
    }
  }
  Show(H(IDC_GB_LIFELIKE_TECH), Readable(pParams, u"CVAutoEnhance"));
  const bool fPicMend = Readable(pParams, u"CVPicMend");
  for (int id : {IDC_GB_LIFELIKE_TECH, IDC_CBO_PICMEND, IDC_STA_PICMEND}) Show(H(id), fPicMend);
  if (c->BHasSeveralPaperSources()) {
    ShowEnable(H(IDC_STA_PAPER_SOURCE), !m_fSourceLocked);
    ShowEnable(H(IDC_CBO_PAPER_SOURCE), !m_fSourceLocked);
    // Shown whatever the lock says, so a locked paper source stays visible but greyed.
    Show(H(IDC_STA_PAPER_SOURCE), true);
    Show(H(IDC_CBO_PAPER_SOURCE), true);
  } else {
    ShowEnable(H(IDC_STA_PAPER_SOURCE), false);
    ShowEnable(H(IDC_CBO_PAPER_SOURCE), false);
    RECT rcLabel{}, rcPortrait{};
    if (BPlace(IDC_STA_PAPER_SOURCE, &rcLabel) && BPlace(IDC_RB_PORTRAIT, &rcPortrait)) {
      // The orientation buttons take over the free place of the paper source label. With the label
      // at 60 and a button height of 10, portrait goes to 64 and landscape to 78.
      VMoveTo(IDC_RB_PORTRAIT, rcLabel.top + 4, 0);
      VMoveTo(IDC_RB_LANDSCAPE, rcLabel.top + 4 + (rcPortrait.bottom - rcPortrait.top) + 4, 0);
    }
  }
  if (c->PFindPublicItem(DMPUB_MEDIATYPE) != nullptr) {
    Show(H(IDC_STA_MEDIA_TYPE_IS), true);
    Show(H(IDC_CBO_MEDIA_TYPE_IS), true);
    Enable(H(IDC_STA_MEDIA_TYPE_IS), !m_fTypeLocked);
    Enable(H(IDC_CBO_MEDIA_TYPE_IS), !m_fTypeLocked);
  }
  if (dwMode == 1 && !fCapable) ShowEnable(H(IDC_GB_PAPER_SAVING), false);
  // the vector language lays out no pages per sheet: the controls stay
  // hidden however often the page is arranged again
  if (c->m_dwPDLType == CV_PDL_CVGL2) {
    for (int id : {IDC_STA_PAGES_PER_SHEET, IDC_CBO_PAGES_PER_SHEET, IDC_STA_PAGE_ORDER, IDC_CBO_PAGE_ORDER})
      ShowEnable(H(id), false);
  } else if (dwMode != 1) {
    ShowEnable(H(IDC_STA_PAGES_PER_SHEET), true);
    ShowEnable(H(IDC_CBO_PAGES_PER_SHEET), true);
    ShowEnable(H(IDC_STA_PAGE_ORDER), dwMode == 3);
    ShowEnable(H(IDC_CBO_PAGE_ORDER), dwMode == 3);
  } else {
    for (int id : {IDC_STA_PAGES_PER_SHEET, IDC_CBO_PAGES_PER_SHEET, IDC_STA_PAGE_ORDER, IDC_CBO_PAGE_ORDER})
      ShowEnable(H(id), false);
  }
  // Narrows what the loop at the top of the method showed for duplex capability alone: the booklet
  // also has to be installed, and path mode 1 excludes it.
  const bool fBooklet = c->BIsBookletInstalled() && fCapable && dwMode != 1;
  ShowEnable(H(IDC_STA_BOOKLET), fBooklet);
  ShowEnable(H(IDC_CBO_BOOKLET_PRINTING), fBooklet);
  if (dwMode == 1)
    for (int id : {IDC_CHECK_BORDERLESS_PHOTO, IDC_RB_ACTUAL_SIZE, IDC_RB_PRINT_DOC_ON, IDC_CBO_DEST_PAPER_SIZE})
      ShowEnable(H(id), false);
}

void CCVFeaturesLists::VUpdatePreserveLayout(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  HWND hBox = H(IDC_CHK_PRESERVE_LAYOUT);
  const bool fManual = FlManualInUse(pParams), fAuto = FlAutoInUse(pParams);
  const bool fItem = HasItem(pParams, u"CVAutoDuplexScaling");
  OPTITEM* pMinimize = c->PFindItem(u"CVMinimizeMargins");
  // True when the minimize margins item exists and its option 1 is not constrained, which means
  // that margins could be minimized under the current settings.
  const bool fMinimizeFree =
      pMinimize != nullptr && c->PFindPublicItem(DMPUB_DUPLEX) != nullptr && !cvxfin::Marked(pMinimize, 1);
  if (fItem && (fManual || fAuto)) {
    BOOL fChanged = FALSE;
    c->IBindOptionToControl(0, u"CVAutoDuplexScaling", hBox, &fChanged, OEMCUIP_DOCPROP, 2, TRUE, 0, nullptr);
    const bool fMinimize = OptIs(pParams, u"CVMinimizeMargins", u"TRUE");
    // Emulated margins, or minimized margins that apply here, require the layout to be preserved,
    // so the box is checked and greyed. Otherwise it is opened to the user, except with a booklet,
    // where its enabled state is left alone.
    if (OptIs(pParams, u"CVEmulateTonerlineMargins", u"TRUE") || (fMinimize && (fManual || fMinimizeFree))) {
      Check(hBox, true);
      Enable(hBox, false);
    } else if (c->m_iBookletSelection == 0) {
      Enable(hBox, true);
    }
    m_fPreserveLayout = OptIs(pParams, u"CVAutoDuplexScaling", u"TRUE") ? TRUE : FALSE;
  }
  // Preserve layout has no meaning on one-sided pages, so the box is cleared and the note that the
  // user set it is dropped.
  if (fItem && !FlDuplexOn(pParams)) {
    Check(hBox, false);
    Enable(hBox, false);
    c->m_fPreserveLayoutSetByUser = FALSE;
  }
  if (fManual || fAuto) cvxfin::Select(pParams, u"CVSymmetricMargins", 0);
  // The rules may propose an option for the margins only if the page does not handle them itself
  // and manual duplex is not available. In automatic duplex with minimizing constrained, the else
  // branch selects option 0 instead.
  if (!fAuto || fMinimizeFree) {
    if (!c->m_fMinimizeMarginsPage && !c->BIsManualDuplexAvailable()) {
      WCHAR sz[256] = {};
      c->VGetOptionViaRules(FtPlugin(pParams), u"CVMinimizeMargins", sz);
      // The buffer starts zeroed, so if the rules supply nothing it reads as empty and the current
      // option stays.
      if (sz[0] != 0) CCVCommon::ISelectOptionByKeyword(FtParam(pParams), u"CVMinimizeMargins", sz, OEMCUIP_DOCPROP);
    }
  } else {
    cvxfin::Select(pParams, u"CVMinimizeMargins", 0);
  }
}

// The flip of the pages, greyed while two-sided printing is locked.
void CCVFeaturesLists::VEnableFlip(bool fEnable) { Enable(H(IDC_CHK_FLIP_PAGES_UP), fEnable && !m_fDuplexLocked); }

void CCVFeaturesLists::VApplyDuplexLock(CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = FtParam(pParams);
  if (p == nullptr || !FlDuplexCapable(pParams)) return;
  BYTE* pb = nullptr;
  // Locked, two-sided printing is greyed whole: the list that turns it on
  // or off with its label, and the flip of the pages.
  if (BReadPrinterDataEx(p->hPrinter, u"PCFLockData\\Printing", u"Duplex", &pb) && pb != nullptr &&
      lstrcmpiW(reinterpret_cast<LPCWSTR>(pb), u"Lock") == 0) {
    // The flag has to outlast this call: the rule methods re-enable the flip through VEnableFlip,
    // which checks it. It is not cleared here when no lock is found.
    m_fDuplexLocked = TRUE;
    for (int id : {IDC_STA_TWO_SIDED_PRINTING, IDC_CBO_TWO_SIDED_PRINTING, IDC_CHK_FLIP_PAGES_UP})
      Enable(H(id), false);
  }
  // The buffer belongs to this method once it has been filled, so it is freed whether or not its
  // text was the lock word.
  if (pb != nullptr) LocalFree(pb);
}

// Apart from the bad-argument code, the result is that of the final borderless selection alone;
// the results of the earlier selections are not passed on.
int CCVFeaturesLists::VApplyDiscLabelMediaLimits(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return CV_OPT_BAD_ARGUMENT;
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  // Setting and list are brought to one page together, and VReadLayoutControls leaves a stored
  // count of 1 unchanged.
  s->dwPagesPerSheet = 1;
  ComboSet(H(IDC_CBO_PAGES_PER_SHEET), 0);
  Enable(H(IDC_CBO_PAGES_PER_SHEET), false);
  Enable(H(IDC_CBO_PAGE_ORDER), false);
  cvxfin::Select(pParams, u"CVPosterPrintingOptionSUI", 0);
  if (CCVFinishingTab* pFin = FtFinishing(pParams); pFin != nullptr && pFin->m_hTileButton != nullptr)
    EnableWindow(pFin->m_hTileButton, FALSE);
  s->dwMirror = 1;
  cvxfin::Select(pParams, u"CVMirrorPrint", 0);
  if (!FlDuplexOn(pParams)) {
    // The booklet is cleared in the setting, the context and the list alike. If the context kept
    // its selection, VResetPreviewForFinishing would write it back into the setting at the next
    // read.
    s->sBooklet = 0;
    c->m_iBookletSelection = 0;
    ComboSet(H(IDC_CBO_BOOKLET_PRINTING), 0);
    Enable(H(IDC_CBO_BOOKLET_PRINTING), false);
  }
  Check(H(IDC_CHECK_BORDERLESS_PHOTO), false);
  return cvxfin::Select(pParams, u"CVBorderLessPhoto", 0);
}
