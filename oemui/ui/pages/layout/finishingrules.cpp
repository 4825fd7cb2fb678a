// The Finishing page's rules for two-sided printing (automatic or by hand),
// the straight paper path, booklets, pages per sheet, posters and the
// margins that go with them, and the handlers that run them in order.
#include <string>
#include <vector>

#include "oemui/ui/pages/layout/finishingsupport.h"

using namespace cvxfin;

namespace {

// Keeps two-sided printing, booklets, pages per sheet, posters and margins consistent with one
// another. A handler copies the clicked control into the document state, resets settings that
// cannot go with it, runs the rules on the rest, then notifies the sheet and redraws the sketch.
// The rules share the state record, the printer options and the booklet selection in the context,
// and several read the controls themselves, so boxes and combos must be right before
// SGetDuplexMode is asked. The order of calls matters, because one rule often reads what the rule
// before it wrote.
bool DuplexOn(CVPAGEPARAMS* pParams) { return State(pParams)->sDuplex != DMDUP_SIMPLEX; }

// Manual duplex in effect for the margin rules, and automatic duplex.
bool ManualDuplexInEffect(CVPAGEPARAMS* pParams) {
  // The manual mark alone is not enough: the margin rules heed it only when the printer allows
  // duplex by hand and margins are to be aligned for it.
  CCVUIContext* ctx = Ctx(pParams);
  return ctx->m_fAlignMarginsForMD && ctx->BIsManualDuplexAvailable() && State(pParams)->dwManualDuplex != 0;
}
bool AutoDuplexInEffect(CVPAGEPARAMS* pParams) {
  // Excludes the manual case, so the two answers are never true together. With a unit present and
  // two-sided printing on, a manual mark without margin alignment still counts as automatic here.
  return Ctx(pParams)->BIsDuplexUnitAvailable(FALSE) && DuplexOn(pParams) && !ManualDuplexInEffect(pParams);
}

}  // namespace

// R1: the duplex mode the boxes and the layout give.
SHORT CCVFinishingTab::SGetDuplexMode(CVPAGEPARAMS* pParams) {
  // The duplex box, flip box and combo are read from the screen; orientation and booklet come from
  // the state and the context. Callers must update the controls first or they get the mode of the
  // old layout.
  if (!Checked(m_c.hDuplex)) return DMDUP_SIMPLEX;
  // The combo position is not the number of pages, so it is converted before the binding is worked
  // out.
  const int iChoice = CCVCommon::INupIndexToChoice(ComboSel(m_c.hPagesPerSheet));
  return (SHORT)CCVUIBase::IGetDuplexForBinding(iChoice, State(pParams)->sOrientation, Checked(m_c.hFlip) ? 1 : 0,
                                                Ctx(pParams)->m_iBookletSelection != 0);
}

// R2: the duplex box says whether the sides are printed by hand.
void CCVFinishingTab::VUpdateDuplexCaption(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  const bool fUnit = ctx->BIsDuplexUnitAvailable(FALSE), fManual = ctx->BIsManualDuplexAvailable();
  // Without a unit only the caption is set; dwManualDuplex is left as it was.
  if (!fUnit) {
    if (fManual) VSetWindowTextFromId(3003, m_c.hDuplex, u"&Print On Both Sides (Manually)");
    return;
  }
  if (!fManual) {
    VSetWindowTextFromId(3000, m_c.hDuplex, u"&Print On Both Sides");
    return;
  }
  // A manual mark that is already set keeps the answer manual. A caller that wants the unit must
  // clear it first, as VOnAutoDuplexUnitClicked does when its option is accepted.
  bool fByHand = s->dwManualDuplex != 0 || s->dwStraightPaperPath != 0 ||
                 OptIs(pParams, u"CVUseAutoDuplexUnit", u"FALSE");
  if (!fByHand && HasItem(pParams, ManualDuplexFeature(pParams)) && ctx->PFindPublicItem(DMPUB_DUPLEX) != nullptr) {
    OPTITEM* pForm = ctx->PFindPublicItem(DMPUB_FORMNAME);
    int iFit = -1;
    if (ctx->m_dwPDLType == CV_PDL_PCL3 && s->dwFitToOtherSize) iFit = FitPaperFormOption(pParams);
    // The probe tries the fit-to paper in the form item while the marks are read, so it must live
    // until ReadDuplexMarks has returned. With no fit-to option found it gets a null item and the
    // marks belong to the current paper.
    Probe probe(Param(pParams), iFit >= 0 ? pForm : nullptr, iFit);
    DuplexMarks m = ReadDuplexMarks(pParams);
    // Printing by hand is the way left when a unit binding is marked and the manual feature is
    // not.
    fByHand = (m.fLong || m.fShort) && !m.fManual;
  }
  if (fByHand || s->dwResizeWord1844 == 1) {
    VSetWindowTextFromId(3003, m_c.hDuplex, u"&Print On Both Sides (Manually)");
    // The manual mark is set only while two-sided printing is on, but the other branch clears it
    // in either case.
    if (DuplexOn(pParams)) s->dwManualDuplex = 1;
  } else {
    VSetWindowTextFromId(4262, m_c.hDuplex, u"Print &on both sides");
    s->dwManualDuplex = 0;
  }
}

// R3: the automatic duplex unit box follows what the paper allows.
void CCVFinishingTab::VUpdateAutoDuplexUnitBox(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* s = State(pParams);
  const bool fDuplex = Checked(m_c.hDuplex);
  // This is the starting state; the marks read further down may still disable the box, so it has
  // to come first.
  Enable(m_c.hAutoDuplexUnit, fDuplex);
  // While one-sided the box shows unchecked; the option keeps the person's
  // choice, which the box shows again once two-sided printing is back.
  if (Readable(pParams, u"CVUseAutoDuplexUnit"))
    Check(m_c.hAutoDuplexUnit, fDuplex && OptIs(pParams, u"CVUseAutoDuplexUnit", u"TRUE"));
  else if (!fDuplex)
    Check(m_c.hAutoDuplexUnit, false);
  if (!HasItem(pParams, ManualDuplexFeature(pParams)) || Ctx(pParams)->PFindPublicItem(DMPUB_DUPLEX) == nullptr) return;
  auto decide = [&](bool fCheckWhileOff) {
    DuplexMarks m = ReadDuplexMarks(pParams);
    const bool a = m.fLong, b = m.fShort;
    // Manual duplex is marked but at least one binding of the unit is free, so the unit is the
    // only way: box checked, manual mark cleared, choice locked. If long, short and manual are all
    // marked, neither branch applies and the box stays as it was.
    if (m.fManual && !(a && b)) {
      if (fDuplex || fCheckWhileOff) Check(m_c.hAutoDuplexUnit, true);
      s->dwManualDuplex = 0;
      Enable(m_c.hAutoDuplexUnit, false);
    } else if ((a || b) && !m.fManual) {
      Check(m_c.hAutoDuplexUnit, false);
      if (fDuplex) s->dwManualDuplex = 1;
      Enable(m_c.hAutoDuplexUnit, false);
    }
  };
  if (!s->dwFitToOtherSize) {
    decide(false);
    return;
  }
  const int iFit = FitPaperFormOption(pParams);
  // A fit-to paper that is not among the form options cannot be tried, so the box keeps the state
  // given above.
  if (iFit < 0) return;
  // Must stay alive until decide returns, because the marks are to be read with the fit-to paper
  // tried in the form item.
  Probe probe(Param(pParams), Ctx(pParams)->PFindPublicItem(DMPUB_FORMNAME), iFit);
  decide(true);
}

// R4: the duplex controls read back when the page is left.
void CCVFinishingTab::VOnAutoDuplexUnit(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  s->dwNupOrientationSwitch = Checked(m_c.hFlip) ? 1 : 0;
  s->dwStraightPaperPath = Checked(m_c.hStraightPath) ? 1 : 0;
  // one-sided, the box shows no choice of the person's
  if (HasItem(pParams, u"CVUseAutoDuplexUnit") && Checked(m_c.hDuplex)) {
    if (Checked(m_c.hAutoDuplexUnit)) {
      // The manual mark follows only an option change that was accepted, so the state and the
      // option do not part when Select fails.
      if (Select(pParams, u"CVUseAutoDuplexUnit", 1) == CV_OPT_OK) s->dwManualDuplex = 0;
    } else if (Select(pParams, u"CVUseAutoDuplexUnit", 0) == CV_OPT_OK && DuplexOn(pParams)) {
      s->dwManualDuplex = 1;
    }
  }
  s->sDuplex = SGetDuplexMode(pParams);
  if (ctx->BIsManualDuplexAvailable()) {
    ctx->VUpdateDuplexSelection();
    ctx->VResolveCustomSizeDuplex();
  } else {
    // The option index is one less than the DMDUP value: simplex 1 gives 0, vertical 2 gives 1,
    // horizontal 3 gives 2.
    ctx->VSelectItemOptionKeepMark(DMPUB_DUPLEX, s->sDuplex == DMDUP_VERTICAL ? 1 : s->sDuplex == DMDUP_HORIZONTAL ? 2 : 0);
  }
  VCommitStraightPaperPath(pParams);
}

// Copies from the state and not from the box, so callers store the box in dwStraightPaperPath
// first.
void CCVFinishingTab::VCommitStraightPaperPath(CVPAGEPARAMS* pParams) {
  Select(pParams, u"CVStraightPaperPath", State(pParams)->dwStraightPaperPath ? 1 : 0);
}

// R5: the duplex, flip, straight-paper-path and booklet controls.
void CCVFinishingTab::VUpdateDuplexControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  const bool fFeeder = OptIs(pParams, u"CVInkSPPFeeder", u"TRUE");
  if (!DuplexOn(pParams)) {
    Check(m_c.hDuplex, false);
    Check(m_c.hFlip, false);
    // The flip is cleared in the state too, so turning two-sided printing on again starts without
    // it.
    s->dwNupOrientationSwitch = 0;
    Enable(m_c.hFlip, false);
    Enable(m_c.hStraightPath, true);
    if (fFeeder) {
      // Only the box is cleared; dwStraightPaperPath keeps its value and shows again once the
      // feeder option is off.
      Check(m_c.hStraightPath, false);
      Enable(m_c.hStraightPath, false);
    } else {
      Check(m_c.hStraightPath, s->dwStraightPaperPath != 0);
    }
    Enable(m_c.hBookletLabel, false);
    Enable(m_c.hBooklet, false);
  } else {
    Check(m_c.hDuplex, true);
    // A booklet with 2 pages per sheet fixes the flip by orientation, so the person may not change
    // it.
    Enable(m_c.hFlip, !(ctx->m_iBookletSelection != 0 && s->dwPagesPerSheet == 2));
    Check(m_c.hFlip, s->dwNupOrientationSwitch != 0);
    Enable(m_c.hStraightPath, true);
    Enable(m_c.hBookletLabel, true);
    Enable(m_c.hBooklet, true);
    const bool fManual = ctx->BIsManualDuplexAvailable();
    if (!fFeeder || fManual) {
      Check(m_c.hStraightPath, s->dwStraightPaperPath != 0);
    } else {
      Check(m_c.hStraightPath, false);
      Enable(m_c.hStraightPath, false);
    }
    if (!OptIs(pParams, u"DuplexUnit", u"INSTALLED")) {
      Check(m_c.hStraightPath, s->dwStraightPaperPath != 0);
    } else if (ctx->BIsDuplexUnitAvailable(FALSE) && !fManual) {
      Enable(m_c.hStraightPath, false);
      if (s->dwStraightPaperPath) Check(m_c.hStraightPath, false);
    }
  }
  // Comes last because it disables controls that the lines above have just enabled.
  VApplyPageExceptionMarkers(pParams);
}

// R5, step 3: the special pages set on the Paper/Quality page (the first
// page-exception entry) restrict the duplex, booklet and pages-per-sheet
// controls; a marker beside each restricted control says why.
void CCVFinishingTab::VApplyPageExceptionMarkers(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  // Without exceptions only the markers go; the saved marker states and the enabled states are not
  // touched.
  if (!ctx->BHasPageExceptions()) {
    for (HWND h : {m_c.hMarkerDuplex, m_c.hMarkerBooklet, m_c.hMarkerNup}) Show(h, false);
    return;
  }
  const CCVUIContext::CVPAGEEXCEPTIONENTRY entry = ctx->FirstPageException();
  WCHAR szManual[300] = {}, szCaption[300] = {};
  if (!BLoadString(3003, szManual)) lstrcpynW(szManual, u"&Print On Both Sides (Manually)", 300);
  if (m_c.hDuplex != nullptr) GetWindowTextW(m_c.hDuplex, szCaption, 300);
  // The caption is the test for manual mode here, so the text must be the same string, with the
  // same fallback, that VUpdateDuplexCaption sets. The comparison ignores case.
  const bool fManualCaption = lstrcmpiW(szCaption, szManual) == 0;
  auto enabled = [](HWND h) { return h != nullptr && IsWindowEnabled(h) != FALSE; };
  // a marker stands beside its control, and only where the page shows it
  auto shown = [](HWND h) { return h != nullptr && (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0; };
  // Only the three low bits restrict the layout: flags of 8 give 0 here and take this branch,
  // flags of 9 give 1 and take the other.
  if ((entry.dwFlags & 7) == 0) {
    // no exception kind that restricts the layout (none, or covers only)
    for (HWND h : {m_c.hMarkerDuplex, m_c.hMarkerBooklet, m_c.hMarkerNup}) Show(h, false);
    // The saved states tell which controls were disabled by these rules, so a control disabled for
    // another reason is not enabled by mistake. The administrator's lock outranks the release of
    // the duplex box.
    if ((m_iDuplexMarkerState != 0 || m_iAutoDuplexMarkerState != 0) && !m_fDuplexLocked) Enable(m_c.hDuplex, true);
    if (m_iNupMarkerState != 0) Enable(m_c.hPagesPerSheet, true);
    if (m_iBookletMarkerState != 0) Enable(m_c.hBooklet, true);
    m_iDuplexMarkerState = m_iAutoDuplexMarkerState = m_iBookletMarkerState = m_iNupMarkerState = 0;
  } else {
    if (fManualCaption) {
      if (enabled(m_c.hDuplex)) Enable(m_c.hDuplex, false);
      Show(m_c.hMarkerDuplex, shown(m_c.hDuplex));
      m_iDuplexMarkerState = 1;
    } else if (m_iDuplexMarkerState != 0 || m_iAutoDuplexMarkerState != 0) {
      if (!m_fDuplexLocked) Enable(m_c.hDuplex, true);
      m_iDuplexMarkerState = m_iAutoDuplexMarkerState = 0;
    }
    // Each of the three kinds blocks pages per sheet, while the booklet is blocked by bits 2 and 4
    // only. Flags of 1 therefore disable this combo and leave the booklet free.
    if (enabled(m_c.hPagesPerSheet)) Enable(m_c.hPagesPerSheet, false);
    Show(m_c.hMarkerNup, shown(m_c.hPagesPerSheet));
    m_iNupMarkerState = 1;
    if ((entry.dwFlags & 6) != 0) {
      if (enabled(m_c.hBooklet)) Enable(m_c.hBooklet, false);
      Show(m_c.hMarkerBooklet, shown(m_c.hBooklet));
      m_iBookletMarkerState = 1;
    } else {
      if (m_iBookletMarkerState != 0) Enable(m_c.hBooklet, true);
      Show(m_c.hMarkerBooklet, false);
      m_iBookletMarkerState = 0;
    }
  }
  // The exception's paper: while one-sided, would two-sided printing (by
  // hand or by the unit) refuse its media type?
  if (DuplexOn(pParams)) return;
  OPTITEM* pMedia = ctx->PFindPublicItem(DMPUB_MEDIATYPE);
  int iMedia = -1;
  // A failed search is reset to -1, whatever the call left in iMedia.
  if (!ctx->BFindMediaTypeIndex(entry.dwMediaId, Info(pParams), &iMedia)) iMedia = -1;
  // By hand the question goes to the manual feature, otherwise to the public duplex item. In both,
  // option 1 is tried as the two-sided choice.
  OPTITEM* pProbed = fManualCaption ? Item(pParams, ManualDuplexFeature(pParams)) : ctx->PFindPublicItem(DMPUB_DUPLEX);
  bool fMarked = false;
  if (pProbed != nullptr && !Marked(pProbed, (int)pProbed->Sel)) {
    // The probe lives in this inner block, so it has ended before any control is changed.
    Probe probe(Param(pParams), pProbed, 1);
    fMarked = probe.Active() && Marked(pMedia, iMedia);
  }
  // Both modes share the code below, but each records its result in its own field, so a change of
  // caption does not mix them up.
  int& state = fManualCaption ? m_iDuplexMarkerState : m_iAutoDuplexMarkerState;
  if (fMarked) {
    Enable(m_c.hDuplex, false);
    Show(m_c.hMarkerDuplex, shown(m_c.hDuplex));
    // 2 records a refusal of the media type, 1 one from the exception flags. The release code
    // above treats both as set, so the next run can enable the box before asking again.
    state = 2;
  } else if (fManualCaption) {
    if (!enabled(m_c.hDuplex) && state == 2) {
      if (!m_fDuplexLocked) Enable(m_c.hDuplex, true);
      state = 0;
      Show(m_c.hMarkerDuplex, false);
    }
  } else {
    if (!enabled(m_c.hDuplex) && state == 2) {
      if (!m_fDuplexLocked) Enable(m_c.hDuplex, true);
      state = 0;
    }
    Show(m_c.hMarkerDuplex, false);
  }
}

// R6: which duplex the printer allows for the paper.
void CCVFinishingTab::VUpdateDuplexRange(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  const bool fUnit = ctx->BIsDuplexUnitAvailable(FALSE), fManual = ctx->BIsManualDuplexAvailable();
  // Runs before the custom size test below, which may switch two-sided printing off again.
  if (fUnit || fManual) VUpdateDuplexControls(pParams);
  Enable(m_c.hStraightPath, true);
  Check(m_c.hStraightPath, State(pParams)->dwStraightPaperPath != 0);
  VEnablePageOrder(pParams);
  ctx->VUpdateDuplexSelection();
  if (!fUnit) return;
  if (fManual) {
    ctx->VResolveCustomSizeDuplex();
    return;
  }
  // A range of 2 is treated as a custom size that cannot be duplexed. The option, the state and
  // the box are all set to one-sided, since later rules read each of them.
  if (Readable(pParams, u"CVCustomDUplexableRange") && ctx->IGetCustomSizeDuplexRange() == 2) {
    OPTITEM* pDuplex = ctx->PFindPublicItem(DMPUB_DUPLEX);
    if (pDuplex != nullptr && pDuplex->Sel != 0) ctx->VSelectItemOptionKeepMark(DMPUB_DUPLEX, 0);
    State(pParams)->sDuplex = DMDUP_SIMPLEX;
    Check(m_c.hDuplex, false);
    Enable(m_c.hDuplex, false);
    return;
  }
  Enable(m_c.hDuplex, !m_fDuplexLocked);
}

// R7: the administrator's lock on two-sided printing.
void CCVFinishingTab::VApplyDuplexLock(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  // Without any way to print both sides there is nothing to lock, so the printer's registry data
  // is not read.
  if (!ctx->BIsDuplexUnitAvailable(FALSE) && !ctx->BIsManualDuplexAvailable()) return;
  BYTE* pb = nullptr;
  // A missing value leaves the boxes and m_fDuplexLocked as they were. The buffer belongs to this
  // method and is released with LocalFree on the failure path too.
  if (!BReadPrinterDataEx(m_pSheetParam->hPrinter, u"PCFLockData\\Printing", u"Duplex", &pb) || pb == nullptr) {
    if (pb != nullptr) LocalFree(pb);
    return;
  }
  // Compared before the buffer is freed, without regard to case. Any text other than Lock counts
  // as unlocked.
  const bool fLocked = lstrcmpiW(reinterpret_cast<LPCWSTR>(pb), u"Lock") == 0;
  LocalFree(pb);
  if (fLocked) {
    Enable(m_c.hDuplex, false);
    Enable(m_c.hFlip, false);
    // Disabling the box is not enough, because other rules enable it again; they look at this flag
    // first.
    m_fDuplexLocked = TRUE;
  } else {
    Enable(m_c.hDuplex, true);
    m_fDuplexLocked = FALSE;
  }
}

// R8: margins that go with two-sided printing.
void CCVFinishingTab::VUpdateMarginScaling(CVPAGEPARAMS* pParams) {
  const bool fEither = ManualDuplexInEffect(pParams) || AutoDuplexInEffect(pParams);
  // Symmetric margins are reported when duplex is in effect and its scaling option exists but is
  // not TRUE, or when the person chose them. With duplex on and scaling TRUE, only
  // CVSymmetricMargins can still bring the report about.
  const bool fReport = (fEither && HasItem(pParams, u"CVAutoDuplexScaling") &&
                        !OptIs(pParams, u"CVAutoDuplexScaling", u"TRUE")) ||
                       OptIs(pParams, u"CVSymmetricMargins", u"TRUE");
  Select(pParams, u"CVReportSymmetricMargins", fReport ? 1 : 0);
  if (AutoDuplexInEffect(pParams)) Select(pParams, u"CVMinimizeMargins", 0);
}

void CCVFinishingTab::VUpdateDuplexMargins(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  const bool fManual = ManualDuplexInEffect(pParams), fAuto = AutoDuplexInEffect(pParams);
  const bool fItem = HasItem(pParams, u"CVAutoDuplexScaling");
  OPTITEM* pMinimize = Item(pParams, u"CVMinimizeMargins");
  // True when option 1 of the minimize feature is not marked, that is, when it can go together
  // with the present duplex setting.
  const bool fMinimizeFree = pMinimize != nullptr && ctx->PFindPublicItem(DMPUB_DUPLEX) != nullptr &&
                             !Marked(pMinimize, 1);
  if (fItem && (fManual || fAuto)) {
    BOOL fChanged = FALSE;
    ctx->IBindOptionToControl(0, u"CVAutoDuplexScaling", m_c.hPreserveLayout, &fChanged, OEMCUIP_DOCPROP, 2, TRUE, 0,
                              nullptr);
    const bool fMinimize = OptIs(pParams, u"CVMinimizeMargins", u"TRUE");
    // These margin settings imply the preserved layout, so the box shows checked and locked. Only
    // the box changes; the field set below records the option's own value.
    if (OptIs(pParams, u"CVEmulateTonerlineMargins", u"TRUE") || (fMinimize && fManual) || (fMinimize && fMinimizeFree)) {
      Enable(m_c.hPreserveLayout, false);
      Check(m_c.hPreserveLayout, true);
    } else {
      Enable(m_c.hPreserveLayout, true);
    }
    m_fLastPreserveLayout = OptIs(pParams, u"CVAutoDuplexScaling", u"TRUE");
  } else if (fItem && !DuplexOn(pParams)) {
    Enable(m_c.hPreserveLayout, false);
    Check(m_c.hPreserveLayout, false);
    // Turning to one-sided also forgets that the person set the box, so an old choice is not taken
    // for a new one.
    ctx->m_fPreserveLayoutSetByUser = FALSE;
  }
  // Must precede VUpdateMarginScaling when both run, as in VOnDuplexClicked, because that method
  // reports symmetric margins if this option is still TRUE.
  if (fManual || fAuto) Select(pParams, u"CVSymmetricMargins", 0);
  if (fAuto && !fMinimizeFree) {
    Select(pParams, u"CVMinimizeMargins", 0);
    // Leaves here so that the rule lookup below cannot select minimized margins again.
    return;
  }
  if (!ctx->m_fMinimizeMarginsPage && !ctx->BIsManualDuplexAvailable()) {
    WCHAR sz[256] = {};
    ctx->VGetOptionViaRules(Plugin(pParams), u"CVMinimizeMargins", sz);
    // An empty answer from the rules means no preference, and the current option stays.
    if (sz[0] != 0 && Param(pParams) != nullptr)
      CCVCommon::ISelectOptionByKeyword(Param(pParams), u"CVMinimizeMargins", sz, OEMCUIP_DOCPROP);
  }
}

// R9: booklets, flip and page order.
void CCVFinishingTab::VEnablePageOrder(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  ComboSet(m_c.hBooklet, ctx->m_iBookletSelection);
  // page order and borders: off for a booklet and for one page per sheet
  VEnablePageOrderByNup(pParams);
  // The flip of a booklet is not a choice: landscape sets it, portrait clears it. The state is
  // written along with the box, since SGetDuplexMode reads the box and VUpdateDuplexControls reads
  // the state.
  if (ctx->m_iBookletSelection != 0) {
    const bool fLandscape = s->sOrientation == DMORIENT_LANDSCAPE;
    Check(m_c.hFlip, fLandscape);
    s->dwNupOrientationSwitch = fLandscape ? 1 : 0;
    Enable(m_c.hFlip, false);
  } else {
    Enable(m_c.hFlip, DuplexOn(pParams));
    Check(m_c.hFlip, s->dwNupOrientationSwitch != 0);
  }
}

void CCVFinishingTab::VEnablePageOrderByNup(CVPAGEPARAMS* pParams) {
  // At 4 pages per sheet without a booklet the controls are free; at 1, or with a booklet, they
  // are reset and disabled. The first order and no borders are shown so that no old choice stands
  // in a disabled control.
  const bool fOff = State(pParams)->dwPagesPerSheet == 1 || Ctx(pParams)->m_iBookletSelection != 0;
  if (fOff) {
    ComboSet(m_c.hPageOrder, 0);
    Check(m_c.hPageBorders, false);
  }
  Enable(m_c.hPageOrder, !fOff);
  Enable(m_c.hPageOrderLabel, !fOff);
  Enable(m_c.hPageBorders, !fOff);
}

// R10: posters.
BOOL CCVFinishingTab::BIsPosterOn(CVPAGEPARAMS* pParams) {
  const bool fOn = OptIs(pParams, u"CVPosterPrinting", u"TRUE") && Level(pParams) == 3 &&
                   State(pParams)->dwPagesPerSheet == 1;
  if (fOn) {
    // Asking has a side effect: when a poster is on, the pages-per-sheet combo is bound to the
    // poster option.
    BOOL fChanged = FALSE;
    Ctx(pParams)->IBindOptionToControl(0, u"CVPosterPrintingOption", m_c.hPagesPerSheet, &fChanged, OEMCUIP_DOCPROP, 2,
                                       FALSE, 0, nullptr);
  }
  return fOn ? TRUE : FALSE;
}

void CCVFinishingTab::VApplyPosterMargins(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  // Works from m_fPosterOn, so that flag must be current. VOnDuplexClicked clears it before
  // calling here, which is how a poster is turned off by two-sided printing.
  if (!m_fPosterOn) {
    Select(pParams, u"CVPosterPrinting", 0);
    return;
  }
  Select(pParams, u"CVPosterPrinting", 1);
  OPTITEM* pPoster = Item(pParams, u"CVPosterPrintingOption");
  if (pPoster != nullptr && pPoster->pOptType != nullptr) {
    // The poster entries are the last ones of the combo. With 10 entries, 4 of them posters, and
    // entry 7 selected, 7 - 10 + 4 gives poster option 1. An ordinary entry such as 3 gives -3 and
    // is skipped.
    const int iOption = ComboSel(m_c.hPagesPerSheet) - ComboCount(m_c.hPagesPerSheet) + pPoster->pOptType->Count;
    if (iOption >= 0) Select(pParams, u"CVPosterPrintingOption", iOption);
  }
  for (LPCWSTR psz : {u"CVEmulateTonerlineMargins", u"CVSymmetricMargins", u"CVMinimizeMargins"}) Select(pParams, psz, 0);
  ctx->m_fSymmetricMarginsSetByUser = FALSE;
  // With this flag cleared, VUpdateDuplexMargins may again take the minimize option from the
  // rules.
  ctx->m_fMinimizeMarginsPage = FALSE;
}

// R11: a grayscale mode that two-sided printing cannot keep.
void CCVFinishingTab::VUpdateGrayscale(CVPAGEPARAMS* pParams) {
  LPCWSTR pszGray = GrayscaleFeature(pParams);
  // Only these two grayscale modes are replaced, and only while printing in gray; other modes stay
  // as chosen.
  if (State(pParams)->dwPrintAsGray != 0 &&
      (OptIs(pParams, pszGray, u"BlackOnly") || OptIs(pParams, pszGray, u"PhotoCopy")))
    Ctx(pParams)->ISelectHighQualityOption(pszGray);
}

// R12: a fit-to paper the printer no longer allows gives way to the paper.
BOOL CCVFinishingTab::BResetConstrainedFitPaper(CVPAGEPARAMS* pParams) {
  CVSHEETINFO* pInfo = Info(pParams);
  OPTITEM* pForm = Ctx(pParams)->PFindPublicItem(DMPUB_FORMNAME);
  if (pInfo == nullptr || pInfo->pwPaperIds == nullptr) return FALSE;
  // The position in the paper list is also used as the form item's option index, so both must be
  // in the same order. The cast to WORD lets ids above 32767 match the signed field.
  for (DWORD i = 0; i < pInfo->cPapers; i++)
    if (pInfo->pwPaperIds[i] == (WORD)State(pParams)->sFitPaperSize) {
      // A paper that is still allowed ends the search with nothing changed. FALSE is also the
      // answer for a paper not in the list.
      if (!Marked(pForm, (int)i)) return FALSE;
      Ctx(pParams)->VUpdateSelectedPaperId();
      return TRUE;
    }
  return FALSE;
}

// ---- handlers

void CCVFinishingTab::VOnDuplexClicked(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  CCVOemUI* pPlugin = Plugin(pParams);
  if (Checked(m_c.hDuplex)) {
    s->sDuplex = SGetDuplexMode(pParams);
      // A poster cannot be printed on both sides, so the layout falls back to one page per sheet.
      // The flag is cleared before VApplyPosterMargins, which reads it.
      if (BSetPosterSelection(ctx, m_c.hPagesPerSheet)) {
      m_fPosterOn = FALSE;
      Enable(m_c.hTiles, false);
      ComboSet(m_c.hPagesPerSheet, 0);
      s->dwPagesPerSheet = 1;
    }
    VApplyPosterMargins(pParams);
    VUpdateGrayscale(pParams);
    if (ctx->m_dwPDLType == CV_PDL_PCL3 && Readable(pParams, u"CVOutputOrderReverse")) ctx->ISetPageOrderItems(1);
    Select(pParams, u"CVCenterOnPage", 0);
    OPTITEM* pDuplex = ctx->PFindPublicItem(DMPUB_DUPLEX);
    OPTITEM* pSource = ctx->PFindPublicItem(DMPUB_DEFSOURCE);
    if (pDuplex != nullptr && pDuplex->Sel != 0 && pSource != nullptr) {
      DuplexMarks m = ReadDuplexMarks(pParams);
      // The paper source is changed only if it is itself marked while some duplex way is too; the
      // first source then takes its place.
      if ((m.fLong || m.fShort || m.fManual) && Marked(pSource, (int)pSource->Sel))
        ctx->VSelectItemOptionKeepMark(DMPUB_DEFSOURCE, 0);
    }
  } else {
    s->sDuplex = DMDUP_SIMPLEX;
    // A booklet cannot exist one-sided, so its 2 pages per sheet go with it. The fit-to setting is
    // dropped as well, except for paper beyond the range, which needs it.
    if (ctx->m_iBookletSelection != 0) {
      ComboSet(m_c.hPagesPerSheet, 0);
      s->dwPagesPerSheet = 1;
      if (!ctx->BIsPaperLargerThanRange(Info(pParams))) {
        s->dwFitToOtherSize = 0;
        s->dwScalePage = 0;
      }
      ctx->m_iBookletSelection = 0;
      ComboSet(m_c.hBooklet, 0);
    }
    if (ctx->m_dwPDLType == CV_PDL_PCL3 && Readable(pParams, u"CVOutputOrderReverse")) ctx->ISetPageOrderItems(0);
  }
  VUpdateAutoDuplexUnitBox(pParams);
  // The line above may have changed the box by rule, so the result is stored only now. While
  // one-sided the option is not written, which keeps the person's choice.
  if (Checked(m_c.hDuplex)) Select(pParams, u"CVUseAutoDuplexUnit", Checked(m_c.hAutoDuplexUnit) ? 1 : 0);
  if (ctx->BIsBannerPaperSelected() ||
      (ctx->BIsBorderlessPaperSelected() &&
       Opt(pParams, IsPostScript(pParams) ? u"PageSize" : u"PaperSize").find(u"HAGAKI") == std::u16string::npos))
    ctx->VSelectBorderlessCounterpart(pPlugin, pPlugin != nullptr ? &pPlugin->m_XmlRules : nullptr);
  s->sBooklet = (SHORT)ctx->m_iBookletSelection;
  VUpdateDuplexControls(pParams);
  ctx->VUpdateDuplexSelection();
  VUpdateDuplexMargins(pParams);
  VUpdateMarginScaling(pParams);
  // Sides printed by hand cannot be stapled. This stands after the unit box rule, which may set or
  // clear the manual mark.
  if (s->dwManualDuplex != 0) Select(pParams, StapleFeature(pParams), 0);
  ctx->VResolveCustomSizeDuplex();
  VUpdateDuplexCaption(pParams);
  if (ctx->BIsPaperLargerThanRange(Info(pParams))) BResetConstrainedFitPaper(pParams);
  VNotifySheetIfChanged(m_c.hDlg, pParams);
  VRedrawSketch();
}

void CCVFinishingTab::VOnStraightPathClicked(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  s->dwStraightPaperPath = Checked(m_c.hStraightPath) ? 1 : 0;
  // The state is stored first, because the option is copied from it, and the duplex selection is
  // updated after both.
  VCommitStraightPaperPath(pParams);
  ctx->VUpdateDuplexSelection();
  if (s->dwStraightPaperPath) {
    // The straight path rules out finishing, so the first bin and the first option of stapling,
    // punching and folding are selected. The bin's orientation is loaded after the bin has
    // changed.
    Select(pParams, u"OutputBin", 0);
    ctx->VLoadOutputBinOrientation();
    for (LPCWSTR psz : {StapleFeature(pParams), u"Punching", u"Folding"}) Select(pParams, psz, 0);
  }
  VUpdateDuplexCaption(pParams);
  VNotifySheetIfChanged(m_c.hDlg, pParams);
  VRedrawSketch();
}

void CCVFinishingTab::VOnAutoDuplexUnitClicked(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  // The manual mark is settled before the calls below, since both the margins and the caption
  // depend on it. Minimized margins are given up only when the unit is chosen.
  if (Checked(m_c.hAutoDuplexUnit)) {
    Select(pParams, u"CVMinimizeMargins", 0);
    if (Select(pParams, u"CVUseAutoDuplexUnit", 1) == CV_OPT_OK) s->dwManualDuplex = 0;
  } else if (Select(pParams, u"CVUseAutoDuplexUnit", 0) == CV_OPT_OK && DuplexOn(pParams)) {
    s->dwManualDuplex = 1;
  }
  ctx->VUpdateDuplexSelection();
  VUpdateDuplexMargins(pParams);
  VUpdateDuplexCaption(pParams);
  VNotifySheetIfChanged(m_c.hDlg, pParams);
}

void CCVFinishingTab::VOnPreserveLayoutClicked(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  BOOL fChanged = FALSE;
  ctx->IBindOptionToControl(0, u"CVAutoDuplexScaling", m_c.hPreserveLayout, &fChanged, OEMCUIP_DOCPROP, 3, TRUE, 0,
                            nullptr);
  // Follows the binding call because it reads CVAutoDuplexScaling to decide what to report.
  VUpdateMarginScaling(pParams);
  // Marks the value as the person's own; VUpdateDuplexMargins clears the mark when printing goes
  // back to one-sided.
  ctx->m_fPreserveLayoutSetByUser = TRUE;
  ctx->m_fPreserveLayoutValue = Checked(m_c.hPreserveLayout) ? TRUE : FALSE;
  m_fLastPreserveLayout = Checked(m_c.hPreserveLayout) ? TRUE : FALSE;
  VNotifySheetIfChanged(m_c.hDlg, pParams);
}

void CCVFinishingTab::VOnBookletChanged(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  const int iSel = ComboSel(m_c.hBooklet);
  // An empty combo selection, which is negative, counts as no booklet.
  ctx->m_iBookletSelection = iSel > 0 ? iSel : 0;
  if (ctx->m_iBookletSelection != 0) {
    VUpdateMarginScaling(pParams);
    // A booklet has 2 pages on each side, so the combo and the state are both set to 2 and the
    // scale goes back to 100.
    ComboSet(m_c.hPagesPerSheet, CCVCommon::INupChoiceToIndex(2));
    s->dwPagesPerSheet = 2;
    if (s->dwFitToOtherSize) s->dwScalePage = 1;
    s->sScaling = 100;
    s->dwBackCover = 0;
    s->dwMediaWord7276 = 0;
  } else {
    // sBooklet still holds the previous choice here and tells whether a booklet is being left. It
    // must not be updated before this test, or 2 pages per sheet would stay behind.
    if (s->sBooklet != 0) {
      ComboSet(m_c.hPagesPerSheet, 0);
      s->dwPagesPerSheet = 1;
    }
    if (!ctx->BIsPaperLargerThanRange(Info(pParams))) {
      s->dwFitToOtherSize = 0;
      s->dwScalePage = 0;
    }
  }
  VEnablePageOrder(pParams);
  s->sBooklet = (SHORT)ctx->m_iBookletSelection;
  // Comes after VEnablePageOrder, which may have changed the flip box that the mode is worked out
  // from.
  s->sDuplex = SGetDuplexMode(pParams);
  VNotifySheetIfChanged(m_c.hDlg, pParams);
  VRedrawSketch();
}

void CCVFinishingTab::VOnPagesPerSheetChanged(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  CCVOemUI* pPlugin = Plugin(pParams);
  const bool fPoster = BSetPosterSelection(ctx, m_c.hPagesPerSheet) != FALSE;
  if (fPoster) {
    s->dwPagesPerSheet = 1;
    s->dwNupBorders = 0;
    s->dwFitToOtherSize = 0;
    s->dwScalePage = 0;
    s->sScaling = 100;
    // Choosing a poster switches two-sided printing and any booklet off, the reverse of what the
    // duplex click does to a poster.
    if (Checked(m_c.hDuplex)) {
      Check(m_c.hDuplex, false);
      s->sDuplex = DMDUP_SIMPLEX;
      ctx->m_iBookletSelection = 0;
      ComboSet(m_c.hBooklet, 0);
      ctx->VUpdateDuplexSelection();
    }
    WCHAR szNone[300] = {};
    if (!BLoadString(874, szNone)) lstrcpynW(szNone, u" [none]", 300);
    ctx->VTurnOffPosterPrinting(TRUE, szNone);
    Enable(m_c.hTiles, true);
  } else {
    s->dwPagesPerSheet = (DWORD)CCVCommon::INupIndexToChoice(ComboSel(m_c.hPagesPerSheet));
    Enable(m_c.hTiles, false);
  }
  if (ctx->BIsPosterPrintingAvailable()) VApplyPosterMargins(pParams);
  // A booklet holds only at 2 pages per sheet, so 1, 4 or a poster ends it. The flip box is freed
  // here, and VUpdateDuplexControls disables it again if printing is one-sided.
  if (s->dwPagesPerSheet != 2 || fPoster) {
    ctx->m_iBookletSelection = 0;
    ComboSet(m_c.hBooklet, 0);
    Enable(m_c.hFlip, true);
  }
  // Several pages on a sheet or a poster bring their own scaling, so fit-to, the percentage and
  // centering are reset. A single page without a fit-to paper gets dwScalePage 1 instead.
  if (s->dwPagesPerSheet != 1 || fPoster) {
    if (ctx->BIsPaperLargerThanRange(Info(pParams)) || ctx->BIsBannerPaperSelected() ||
        ctx->BIsBorderlessPaperSelected())
      ctx->VSelectBorderlessCounterpart(pPlugin, pPlugin != nullptr ? &pPlugin->m_XmlRules : nullptr);
    s->dwFitToOtherSize = 0;
    s->dwScalePage = 0;
    s->sScaling = 100;
    Select(pParams, u"CVCenterOnPage", 0);
  } else if (!s->dwFitToOtherSize) {
    s->dwScalePage = 1;
  }
  VUpdateDuplexControls(pParams);
  VEnablePageOrderByNup(pParams);
  VUpdateDuplexMargins(pParams);
  // Stands after the control rules, as it reads the duplex and flip boxes they may have changed.
  // The new number of pages per sheet can change the binding even if neither box did.
  s->sDuplex = SGetDuplexMode(pParams);
  s->sBooklet = (SHORT)ctx->m_iBookletSelection;
  VNotifySheetIfChanged(m_c.hDlg, pParams);
  if (ctx->BIsWidebedPrinter()) {
    CVPAPERTABLE table = PaperTable(pParams);
    VSetPrintedOnText(s, &table, m_c.hPrintedOn, 0);
  }
  VRedrawSketch();
}
