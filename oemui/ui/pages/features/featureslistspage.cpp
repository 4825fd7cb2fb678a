// The Features page's paper-list, resizing and paper-saving operations: the
// page's lists group (CCVFeaturesLists) does the work; the page hands it
// its dialog and its own steps (change check, refresh of its other groups,
// picture redraw), and the settings both read stay in step.
#include "oemui/ui/pages/features/featurestab.h"

#include <string>
#include <type_traits>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/features/featureslists.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

// The page's own states the group reads.
void CCVFeaturesTab::VListsIn() {
  CCVFeaturesLists& g = m_Lists;
  // The two pop-up flags and the two lock flags travel in this direction only. VListsOut does not
  // bring them back, so a value the group gave them would be overwritten by the next call.
  g.m_fMediaTypePopup = m_fMediaTypeTreePopup;
  g.m_fPaperSizePopup = m_fPaperSizeTreePopup;
  g.m_fTypeLocked = m_fTypeLocked;
  g.m_fSourceLocked = m_fSourceLocked;
  g.m_fPreserveLayout = m_fPreserveLayout;
  g.m_fPosterEntry = m_fPosterEntrySelected;
  g.m_iPosterType = m_iPosterType;
  g.m_iResizingMode = m_iResizingMode;
}

// The group's states the page reads (change check, picture state).
void CCVFeaturesTab::VListsOut() {
  const CCVFeaturesLists& g = m_Lists;
  // The four states that go both ways, plus the dimension text, which the group produces and the
  // page merely keeps.
  m_fPreserveLayout = g.m_fPreserveLayout;
  m_fPosterEntrySelected = g.m_fPosterEntry;
  m_iPosterType = g.m_iPosterType;
  m_iResizingMode = g.m_iResizingMode;
  lstrcpynW(m_szPaperDimensions, g.m_szPaperDimensions, 256);
}

namespace {
// Runs one of the group's operations with the page's states handed over.
template <typename F>
auto FlRun(CCVFeaturesTab* pPage, F f) {
  // Copying in before and out after each operation lets the page and the group keep separate
  // members. An operation called on m_Lists directly would work on the states of the previous
  // exchange.
  pPage->VListsIn();
  // The call inside decltype is not evaluated, so f runs once. The split is needed because a void
  // result cannot be held in a variable while the states are copied back.
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    pPage->VListsOut();
  } else {
    auto r = f();
    pPage->VListsOut();
    return r;
  }
}
}  // namespace

void CCVFeaturesTab::VCacheResizingHandles(HWND hDlg) {
  m_Lists.VAttach(hDlg);
  // the page's steps the group's handlers end with; the group's states go
  // to the page for them and come back after
  auto around = [this](auto step) {
    // The handlers run inside FlRun, so the group may hold newer states than the page. Copying out
    // first lets the step see them. Copying in afterwards keeps the step's own changes, which the
    // closing VListsOut of FlRun would otherwise overwrite with the group's old values.
    VListsOut();
    step();
    VListsIn();
  };
  // The hooks keep the page's address, so they must not be called after the page is gone. The
  // helper is captured by value because it is a local of this method, while the inner lambda may
  // use references since it runs before the hook returns.
  m_Lists.m_Hooks.notify = [this, around](HWND h, CVPAGEPARAMS* p) { around([&] { VNotifySheetIfChanged(h, p); }); };
  m_Lists.m_Hooks.syncControls = [this, around](HWND h, CVPAGEPARAMS* p) { around([&] { VSyncControls(h, p, 0); }); };
  m_Lists.m_Hooks.refillSource = [this, around](CVPAGEPARAMS* p) { around([&] { IRefillSourceCombo(p); }); };
  m_Lists.m_Hooks.readSourceAndType = [this, around](CVPAGEPARAMS* p) {
    around([&] { VReadSourceAndTypeCombos(p); });
  };
  // The redraw has no exchange around it and so sees the page's states as last handed over, for
  // instance by a preceding notify.
  m_Lists.m_Hooks.redrawSketch = [this](HWND h, CVPAGEPARAMS* p, BOOL fErase) { VInvalidateSketch(h, p, fErase); };
}

void CCVFeaturesTab::VCacheLayoutHandles(HWND hDlg) {
  // Attaches just when the dialog differs from the one already held, so calling this after
  // VCacheResizingHandles does not repeat the work. The hooks are set there and not here.
  if (m_Lists.m_hDlg != hDlg) m_Lists.VAttach(hDlg);
}

void CCVFeaturesTab::VFillPaperSizeCombo(HWND hCombo, CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VFillPaperSizeCombo(hCombo, pParams); });
}
void CCVFeaturesTab::VApplyPaperSizeChoice(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VApplyPaperSizeChoice(pParams); });
}
void CCVFeaturesTab::VApplyPaperSizeRules(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VApplyPaperSizeRules(pParams); });
}
void CCVFeaturesTab::VUpdatePaperDimensionsText(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VUpdatePaperDimensionsText(pParams); });
}
int CCVFeaturesTab::IFindOptionIndexOfComboText(LPCWSTR pszFeature, BYTE bDMPubID, HWND hCombo, int iEntry,
                                                CVPAGEPARAMS* pParams) {
  // The page takes the parameter block last and the group takes it first. The result may be a
  // fallback option and not a match for the entry's text.
  return FlRun(this, [&] { return m_Lists.IFindOptionIndexOfComboText(pParams, pszFeature, bDMPubID, hCombo, iEntry); });
}
// The resolution texts are the quality group's (the Paper/Quality page's
// rule on this page's labels).
BOOL CCVFeaturesTab::BSetRenderResolutionTexts(CVPAGEPARAMS* pParams) {
  // This one bypasses the group and FlRun, since another page does the work. Without the plug-in
  // object or its Paper/Quality page the result is FALSE and no text is set.
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  return pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr
             ? pPlugin->m_pPaperQualityTab->VFillResolutionTexts(pParams)
             : FALSE;
}
void CCVFeaturesTab::VRefreshCoversList(CCVUIContext* pContext, BOOL fRebuild) {
  (void)pContext;
  // The group needs the whole parameter block, which the caller does not pass, so the page's own
  // m_Params is used in place of the context argument.
  FlRun(this, [&] { m_Lists.VRefreshCoversList(&m_Params, fRebuild); });
}
BOOL CCVFeaturesTab::BHasDocumentPaperName(CVPAGEPARAMS* pParams) {
  return FlRun(this, [&] { return m_Lists.BHasDocumentPaperName(pParams); });
}
BOOL CCVFeaturesTab::BSelectDocumentPaper(CVPAGEPARAMS* pParams) {
  return FlRun(this, [&] { return m_Lists.BSelectDocumentPaper(pParams); });
}
void CCVFeaturesTab::VFillMediaTypeCombo(HWND hCombo, CVPAGEPARAMS* pParams) {
  // The group's fill returns at once when its pop-up flag is off, so this case has to be handled
  // before going there.
  if (!m_fMediaTypeTreePopup) {
    // without the tree pop-up the list is the driver's type list
    auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
    ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, hCombo, nullptr, OEMCUIP_DOCPROP, 1, FALSE, 0, nullptr);
    ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, hCombo, nullptr, OEMCUIP_DOCPROP, 2, FALSE, 0, nullptr);
    return;
  }
  FlRun(this, [&] { m_Lists.VFillMediaTypeCombo(hCombo, pParams); });
}
void CCVFeaturesTab::VSelectCurrentMediaType(HWND hCombo, CVPAGEPARAMS* pParams) {
  if (!m_fMediaTypeTreePopup) {
    // Repeats just the second of the two binding calls of VFillMediaTypeCombo, so the list is not
    // filled again.
    static_cast<CCVUIContext*>(pParams->apv[1])
        ->IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, hCombo, nullptr, OEMCUIP_DOCPROP, 2, FALSE, 0, nullptr);
    return;
  }
  FlRun(this, [&] { m_Lists.VSelectCurrentMediaType(hCombo, pParams); });
}
void CCVFeaturesTab::VSelectMediaTypeByName(LPCWSTR pszName, CVPAGEPARAMS* pParams) {
  // The group reports whether the name matched a type, but that answer is dropped here. A caller
  // that needs it must ask the group itself.
  FlRun(this, [&] { m_Lists.VSelectMediaTypeByName(pParams, pszName); });
}
void CCVFeaturesTab::VRememberChosenMediaType(LPCWSTR pszName, CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VRememberChosenMediaType(pParams, pszName); });
}
void CCVFeaturesTab::VShowResolutionInfo(HWND hDlg, CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VShowResolutionInfo(hDlg, pParams); });
}
void CCVFeaturesTab::VFillFitToPaperCombo(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VFillFitToPaperCombo(pParams); });
}
void CCVFeaturesTab::VSyncResizingControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode) {
  (void)hDlg;
  // The group reaches its controls through the dialog stored by VAttach, so hDlg plays no part and
  // the attach must have come first.
  FlRun(this, [&] { m_Lists.VSyncResizingControls(pParams, iMode); });
}
void CCVFeaturesTab::VSyncLayoutControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode) {
  (void)hDlg;
  FlRun(this, [&] { m_Lists.VSyncLayoutControls(pParams, iMode); });
}
void CCVFeaturesTab::VArrangeControls(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VArrangeControls(pParams); });
}
void CCVFeaturesTab::VShowLayoutOptions(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VShowLayoutOptions(pParams); });
}
BOOL CCVFeaturesTab::BIsPosterEntrySelected(HWND hCombo, CVPAGEPARAMS* pParams) {
  (void)hCombo;
  return FlRun(this, [&] { return m_Lists.BIsPosterEntrySelected(pParams); });
}
void CCVFeaturesTab::VApplyDiscLabelMediaLimits(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VApplyDiscLabelMediaLimits(pParams); });
}
void CCVFeaturesTab::VUpdateBorderlessCenter(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VUpdateBorderlessCenter(pParams); });
}
void CCVFeaturesTab::VInitLayoutControls(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VInitLayoutControls(pParams); });
}
void CCVFeaturesTab::VInitResizingControls(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VInitResizingControls(pParams); });
}
void CCVFeaturesTab::VEnablePageOrderControls(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VEnablePageOrderControls(pParams); });
}
void CCVFeaturesTab::VApplyDuplexLock(CVPAGEPARAMS* pParams) {
  FlRun(this, [&] { m_Lists.VApplyDuplexLock(pParams); });
}
BOOL CCVFeaturesTab::BGetPaperSizeNames(CVPAGEPARAMS* pParams) {
  return FlRun(this, [&] { return m_Lists.BGetPaperSizeNames(pParams); });
}
BOOL CCVFeaturesTab::BOnLayoutCommand(HWND hDlg, CVPAGEPARAMS* pParams, WORD wId, WORD wCode) {
  // The handlers look their controls up through the stored dialog, so it has to be the one that
  // sent the command before they run.
  if (m_Lists.m_hDlg != hDlg) m_Lists.VAttach(hDlg);
  // A handler may call hooks, which exchange the states in the middle of this run. The result
  // tells the caller whether the command belonged to these groups.
  return FlRun(this, [&] { return m_Lists.BOnCommand(pParams, wId, wCode); });
}
