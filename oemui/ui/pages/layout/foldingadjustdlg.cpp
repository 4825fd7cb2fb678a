// The Folding Adjustments dialog: the fold switches and the fold-position
// fine-tunes (with their limits and units) written to their features on OK,
// and the two fold pictures.
#include <cmath>
#include <cstdlib>
#include <string>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/outputdialogs.h"
#include "oemui/ui/pages/layout/outputtab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

// Runs the dialog that edits the fold switches and the two fold positions. IDlgProc reaches the
// dialog object through the output page and hands commands, spins and draw requests to its
// methods. On opening, VInitControls copies the settings into the controls; clicks, spins and unit
// changes then touch only the controls and the object's own fields, and the fold pictures are
// drawn from that live state. OK compares first and writes second, through VCheckModified and
// VApplyToOptions, while Cancel just closes.
const char16_t* const CCVFoldingAdjustDlg::kSwitchFeatures[kSwitchCount] = {
    u"FoldInward", u"FoldReverseOpening", u"FoldReverseStackOrder", u"FoldCreaseOnly"};
// Runs parallel to kSwitchFeatures: entry i is the check box of feature i, and m_aiKept uses the
// same index, so all three must keep one order.
const int CCVFoldingAdjustDlg::kSwitchControls[kSwitchCount] = {IDC_CHK_FOLD_INWARD, IDC_CHK_REVERSE_OPENING,
                                                                IDC_CHK_REVERSE_STACK_ORDER, IDC_CHK_CREASE_ONLY};
const char16_t* const CCVFoldingAdjustDlg::kFineTuneFeatures[kFineTuneCount] = {u"FoldFineTune1", u"FoldFineTune2"};
// Parallel to kFineTuneFeatures and m_asFineTune in the same way.
const int CCVFoldingAdjustDlg::kFineTuneEdits[kFineTuneCount] = {IDC_EDIT_FOLD1, IDC_EDIT_FOLD2};

namespace {

constexpr double kFaMillimetresPerInch = 25.4;

const cvxoutdlg::Caption kFaCaptions[] = {
    {CCVFoldingAdjustDlg::IDC_CHK_FOLD_INWARD, 6224, u"&Fold in&ward"},
    {CCVFoldingAdjustDlg::IDC_CHK_REVERSE_OPENING, 6225, u"Re&verse opening"},
    {CCVFoldingAdjustDlg::IDC_CHK_REVERSE_STACK_ORDER, 6226, u"Reverse stac&k order"},
    {CCVFoldingAdjustDlg::IDC_CHK_CREASE_ONLY, 6227, u"C&rease only (no folding)"},
    {CCVFoldingAdjustDlg::IDC_STA_FOLDING_LOCATION_FINE_TUNE, 6228, u"Folding location fine tune:"},
    {CCVFoldingAdjustDlg::IDC_STA_FOLD1, 6229, u"Fold &1:"},
    {CCVFoldingAdjustDlg::IDC_STA_FOLD2, 6230, u"Fold &2:"},
    {CCVFoldingAdjustDlg::IDC_STA_FOLD1_MM2, 3334, u"mm"},
    {CCVFoldingAdjustDlg::IDC_STA_FOLD2_MM, 3334, u"mm"},
    {CCVFoldingAdjustDlg::IDC_STA_FOLD1_INCHES, 3333, u"inches"},
    {CCVFoldingAdjustDlg::IDC_STA_FOLD2_INCHES, 3333, u"inches"},
    {CCVFoldingAdjustDlg::IDC_CHK_USE_INCHES, 5425, u"&Use inches:"},
    {IDOK, 849, u"&OK"},
    {IDCANCEL, 850, u"&Cancel"},
};

CCVUIContext* FaContext(CVPAGEPARAMS* p) { return static_cast<CCVUIContext*>(p->apv[1]); }

using cvxoutdlg::Checked;
using cvxoutdlg::ItemText;
using cvxoutdlg::SetItemNumber;
using cvxoutdlg::TextNumber;

}  // namespace

// Clamps to -3.0..3.0, rounds to whole tenths and builds the text digit by digit, so the decimal
// sign is a point whatever the locale. The sign is taken after rounding: -0.04 becomes 0 tenths
// and gives "0.0", not "-0.0", while -0.25 rounds away from zero to "-0.3". One digit before the
// point is enough because of the clamp.
std::u16string CCVFoldingAdjustDlg::SFineTuneKeyword(double dMillimetres) {
  const long lTenths = std::lround(std::fmin(3.0, std::fmax(-3.0, dMillimetres)) * 10.0);
  std::u16string keyword = lTenths < 0 ? u"-" : u"";
  const long lAbs = std::labs(lTenths);
  keyword += static_cast<char16_t>(u'0' + lAbs / 10);
  keyword += u'.';
  keyword += static_cast<char16_t>(u'0' + lAbs % 10);
  return keyword;
}

// The limit follows the unit the text is in. 0.12 inch is 3.048 mm, a little over the metric
// limit; SFineTuneKeyword's clamp brings it back to "3.0".
BOOL CCVFoldingAdjustDlg::BIsValidFineTune(LPCWSTR pszText, BOOL fInches) {
  return cvxoutdlg::BIsDistanceText(pszText, fInches ? 0.12f : 3.0f);
}

void CCVFoldingAdjustDlg::VChooseFoldPictures(LPCWSTR pszFold, BOOL fLandscape, int iFocus, BOOL fInward,
                                              BOOL fReverse, UINT* puLeft, UINT* puRight) {
  // per fold type and orientation: the left picture by focus (none with
  // fold inward clear, none with it checked, fold 1, fold 2) and the right
  // picture by the switches (I clear X clear, I clear X checked, I checked
  // X clear, I checked X checked)
  struct Row {
    const char16_t* fold;
    BOOL landscape;
    UINT left[4];
    UINT right[4];
  };
  // The first two columns of left are indexed by fold inward and the last two by the focused fold;
  // right is indexed by inward * 2 + reverse.
  static const Row kRows[] = {
      {u"HalfFold", FALSE, {439, 438, 433, 411}, {435, 437, 434, 436}},
      // the inward picture of this row is the one below its outward one, as
      // in every other row
      {u"HalfFold", TRUE, {432, 431, 426, 411}, {428, 430, 427, 429}},
      {u"HalfFoldNarrow", FALSE, {425, 424, 419, 411}, {421, 423, 420, 422}},
      {u"HalfFoldNarrow", TRUE, {418, 417, 412, 411}, {414, 416, 413, 415}},
      {u"LetterFold", FALSE, {411, 410, 404, 405}, {406, 409, 407, 408}},
      {u"LetterFold", TRUE, {403, 402, 397, 398}, {396, 401, 399, 400}},
      {u"Z_Fold", FALSE, {455, 454, 448, 449}, {451, 453, 450, 452}},
      {u"Z_Fold", TRUE, {447, 446, 440, 441}, {443, 445, 442, 444}},
  };
  *puLeft = 411;
  *puRight = 406;
  // A null or unlisted fold type matches no row and leaves the pictures 411 and 406 set above. For
  // LetterFold in portrait with no focus, inward checked and reverse clear, the row gives left[1]
  // = 410 and right[2] = 407.
  for (const Row& r : kRows) {
    if (pszFold == nullptr || lstrcmpW(pszFold, r.fold) != 0 || (r.landscape != 0) != (fLandscape != 0)) continue;
    *puLeft = iFocus == 1 ? r.left[2] : iFocus == 2 ? r.left[3] : r.left[fInward ? 1 : 0];
    // The initial letter tells the two half folds from LetterFold and Z_Fold, so a new fold type
    // starting with H would be treated as a half fold. A half fold has no second position, so
    // focus 2 gives the same pair as an unlisted type.
    const bool fHalf = r.fold[0] == u'H';
    *puRight = (fHalf && iFocus == 2) ? 406 : r.right[(fInward ? 2 : 0) + (fReverse ? 1 : 0)];
    return;
  }
}

// Needs m_hDlg set and the edits already holding "0.00", since an empty fine-tune setting leaves
// its edit untouched.
void CCVFoldingAdjustDlg::VInitControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = FaContext(pParams);
  auto item = [&](int id) { return GetDlgItem(m_hDlg, id); };
  if (ctx->BHasCurrentOption(u"Folding")) {
    const std::u16string fold = ctx->SCurrentOption(u"Folding");
    // One of the two reverse switches is greyed: stack order for LetterFold, opening for the other
    // types. VDrawFoldPreview picks its reverse switch by the same test, so the two must change
    // together.
    EnableWindow(item(fold == u"LetterFold" ? IDC_CHK_REVERSE_STACK_ORDER : IDC_CHK_REVERSE_OPENING), FALSE);
    if (fold == u"HalfFold" || fold == u"HalfFoldNarrow")
      for (int id : {IDC_STA_FOLD2, IDC_EDIT_FOLD2, IDC_SPIN_FOLD2, IDC_STA_FOLD2_MM, IDC_STA_FOLD2_INCHES})
        EnableWindow(item(id), FALSE);
  }
  for (int i = 0; i < kSwitchCount; i++) {
    // The setting is read by keyword here but compared and written as index 0 or 1 elsewhere,
    // which relies on option 1 of each switch feature being TRUE.
    m_aiKept[i] = ctx->SCurrentOption(kSwitchFeatures[i]) == u"TRUE" ? 1 : 0;
    CheckDlgButton(m_hDlg, kSwitchControls[i], m_aiKept[i] ? BST_CHECKED : BST_UNCHECKED);
  }
  for (int id : {IDC_SPIN_FOLD1, IDC_SPIN_FOLD2}) SendMessageW(item(id), UDM_SETRANGE32, (WPARAM)-3, 3);
  // the fine-tunes as the settings keep them, in millimetres
  for (int i = 0; i < kFineTuneCount; i++) {
    // The stored text is kept as the baseline that VApplyToOptions compares its new keyword with.
    m_asFineTune[i] = ctx->SCurrentOption(kFineTuneFeatures[i]);
    if (!m_asFineTune[i].empty()) SetItemNumber(m_hDlg, kFineTuneEdits[i], "%1.2lf", TextNumber(m_asFineTune[i]));
  }
}

// Raises m_iChanged when a switch differs from the cached selection and never lowers it.
// Fine-tunes are not looked at here; VApplyToOptions raises the flag for those.
void CCVFoldingAdjustDlg::VCheckModified(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = FaContext(pParams);
  for (int i = 0; i < kSwitchCount; i++)
    if (m_aiKept[i] != ctx->ICachedSelection(kSwitchFeatures[i])) m_iChanged = 1;
}

void CCVFoldingAdjustDlg::VApplyToOptions() {
  for (int i = 0; i < kSwitchCount; i++) {
    OPTITEM* pItem = nullptr;
    // A switch whose feature the driver does not offer is skipped, and the rest are still written.
    if (CCVCommon::IFindFeatureOptItem(m_pOEMUIParam, kSwitchFeatures[i], &pItem) != CV_OPT_OK || pItem == nullptr)
      continue;
    CCVCommon::ISelectOptionIndex(m_pOEMUIParam, kSwitchFeatures[i], Checked(m_hDlg, kSwitchControls[i]) ? 1 : 0,
                                  OEMCUIP_DOCPROP);
  }
  // The fine-tunes are kept to the tenth of a millimetre, whichever unit
  // they were typed in; a fold the fold type has not (its edit greyed), or
  // a text left unfinished, keeps its setting.
  const BOOL fInches = Checked(m_hDlg, IDC_CHK_USE_INCHES) ? TRUE : FALSE;
  for (int i = 0; i < kFineTuneCount; i++) {
    OPTITEM* pItem = nullptr;
    const std::u16string text = ItemText(m_hDlg, kFineTuneEdits[i]);
    // Validity is tested again although leaving an edit already checks it: Enter can trigger OK
    // while the edit still has the focus, before EN_KILLFOCUS has restored a good value.
    if (CCVCommon::IFindFeatureOptItem(m_pOEMUIParam, kFineTuneFeatures[i], &pItem) != CV_OPT_OK || pItem == nullptr ||
        !IsWindowEnabled(GetDlgItem(m_hDlg, kFineTuneEdits[i])) || !BIsValidFineTune(text.c_str(), fInches))
      continue;
    const double d = TextNumber(text);
    // The setting is in millimetres, so inches are converted first: 0.06 inch is 1.524 mm and is
    // stored as "1.5".
    const std::u16string keyword = SFineTuneKeyword(fInches ? d * kFaMillimetresPerInch : d);
    // Compared as text after rounding, so opening the dialog on "1.5" and retyping 1.52 counts as
    // no change.
    if (keyword == m_asFineTune[i]) continue;
    if (CCVCommon::ISelectOptionByKeyword(m_pOEMUIParam, kFineTuneFeatures[i], keyword.c_str(), OEMCUIP_DOCPROP) ==
        CV_OPT_OK)
      m_iChanged = 1;
  }
}

// Takes the unit being switched to and assumes the edits still hold the other one, so it must run
// exactly once per toggle. A value of 3.00 mm becomes 0.12 inch at the two decimals shown, which
// is the inch limit.
void CCVFoldingAdjustDlg::VConvertUnits(BOOL fToInches) {
  for (int id : {IDC_EDIT_FOLD1, IDC_EDIT_FOLD2}) {
    const double d = TextNumber(ItemText(m_hDlg, id));
    SetItemNumber(m_hDlg, id, "%1.2lf", fToInches ? d / kFaMillimetresPerInch : d * kFaMillimetresPerInch);
  }
  VShowUnitLabels(m_hDlg, fToInches);
}

// The unit beside each fine-tune value is the one its value is in.
void CCVFoldingAdjustDlg::VShowUnitLabels(HWND hDlg, BOOL fInches) {
  for (int id : {IDC_STA_FOLD1_INCHES, IDC_STA_FOLD2_INCHES}) ShowWindow(GetDlgItem(hDlg, id), fInches ? SW_SHOW : SW_HIDE);
  for (int id : {IDC_STA_FOLD1_MM2, IDC_STA_FOLD2_MM}) ShowWindow(GetDlgItem(hDlg, id), fInches ? SW_HIDE : SW_SHOW);
}

// Works from the text in the edit, so a typed value is the starting point of the next step. Steps
// are 0.5 mm or 0.02 inch per unit of iDelta, and the result is clamped: 2.75 mm plus one step
// shows 3.00.
void CCVFoldingAdjustDlg::VOnSpin(int iSpin, int iDelta) {
  const int iEdit = iSpin == IDC_SPIN_FOLD1 ? IDC_EDIT_FOLD1 : IDC_EDIT_FOLD2;
  double d = TextNumber(ItemText(m_hDlg, iEdit));
  if (Checked(m_hDlg, IDC_CHK_USE_INCHES)) {
    d = std::fmin(0.12, std::fmax(-0.12, d + iDelta * 0.02));
  } else {
    d = std::fmin(3.0, std::fmax(-3.0, d + iDelta * 0.5));
  }
  SetItemNumber(m_hDlg, iEdit, "%.2f", d);
}

// Returns 1 or 2 for the fold whose edit or spin has the focus, otherwise 0. Control ids are
// unique only within one dialog, hence the parent test; with no focus window GetParent yields null
// and the result is 0.
int CCVFoldingAdjustDlg::IFocusedFold() const {
  const int id = GetDlgCtrlID(GetFocus());
  if (GetParent(GetFocus()) != m_hDlg) return 0;
  if (id == IDC_EDIT_FOLD1 || id == IDC_SPIN_FOLD1) return 1;
  if (id == IDC_EDIT_FOLD2 || id == IDC_SPIN_FOLD2) return 2;
  return 0;
}

// Reads the check boxes and the focus rather than the settings, so choices not yet confirmed show
// at once. Without a plug-in or its resource module nothing is drawn, and a missing orientation
// item counts as portrait.
void CCVFoldingAdjustDlg::VDrawFoldPreview(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = FaContext(pParams);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  if (pPlugin == nullptr || pPlugin->m_hResourceModule == nullptr) return;
  const std::u16string fold = ctx->SCurrentOption(u"Folding");
  OPTITEM* pOrientation = nullptr;
  const bool fLandscape = CCVCommon::IFindOptItemByDMPubID(m_pOEMUIParam, DMPUB_ORIENTATION, 0, &pOrientation) ==
                              CV_OPT_OK &&
                          pOrientation != nullptr && pOrientation->Sel != 0;
  const BOOL fInward = Checked(m_hDlg, IDC_CHK_FOLD_INWARD);
  const BOOL fReverse =
      Checked(m_hDlg, fold == u"LetterFold" ? IDC_CHK_REVERSE_OPENING : IDC_CHK_REVERSE_STACK_ORDER);
  UINT uLeft = 0, uRight = 0;
  VChooseFoldPictures(fold.c_str(), fLandscape, IFocusedFold(), fInward, fReverse, &uLeft, &uRight);
  CCVUIBase::VDrawIconBitmap(m_hDlg, pPlugin->m_hResourceModule, uLeft, IDC_BUTTON1);
  CCVUIBase::VDrawIconBitmap(m_hDlg, pPlugin->m_hResourceModule, uRight, IDC_BUTTON2);
}

BOOL CCVFoldingAdjustDlg::BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode) {
  switch (wId) {
    case IDC_CHK_FOLD_INWARD:
    case IDC_CHK_REVERSE_OPENING:
    case IDC_CHK_REVERSE_STACK_ORDER:
    case IDC_CHK_CREASE_ONLY:
      if (wCode != BN_CLICKED) return FALSE;
      // m_aiKept has to follow each click, because VCheckModified compares that array and not the
      // check boxes.
      for (int i = 0; i < kSwitchCount; i++)
        if (kSwitchControls[i] == wId) m_aiKept[i] = Checked(m_hDlg, wId) ? 1 : 0;
      InvalidateRect(m_hDlg, nullptr, FALSE);
      return TRUE;
    case IDC_EDIT_FOLD1:
    case IDC_EDIT_FOLD2:
      // The value on entry is remembered as the one to fall back on if the text is invalid when
      // the focus leaves. Both events also repaint, since the left picture depends on which fold
      // has the focus.
      if (wCode == EN_SETFOCUS) {
        m_fRemembered = (float)TextNumber(ItemText(m_hDlg, wId));
        InvalidateRect(m_hDlg, nullptr, FALSE);
      } else if (wCode == EN_KILLFOCUS) {
        if (!BIsValidFineTune(ItemText(m_hDlg, wId).c_str(), Checked(m_hDlg, IDC_CHK_USE_INCHES)))
          SetItemNumber(m_hDlg, wId, "%1.2lf", m_fRemembered);
        InvalidateRect(m_hDlg, nullptr, FALSE);
      }
      return TRUE;
    case IDC_CHK_USE_INCHES:
      // The box has already toggled when BN_CLICKED arrives, so its state names the new unit while
      // the edits still hold values in the old one.
      if (wCode == BN_CLICKED) VConvertUnits(Checked(m_hDlg, IDC_CHK_USE_INCHES) ? TRUE : FALSE);
      return TRUE;
    case IDOK:
      // The comparison with the cached selections comes before the write, so that it sees the
      // state from before OK.
      VCheckModified(pParams);
      VApplyToOptions();
      EndDialog(m_hDlg, IDOK);
      return TRUE;
    case IDCANCEL: EndDialog(m_hDlg, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK CCVFoldingAdjustDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The parameters come in lParam only with WM_INITDIALOG, which stores them in DWLP_USER for
  // later messages. Messages sent earlier, such as WM_SETFONT, find null there and leave through
  // the check below.
  CVPAGEPARAMS* pParams = uMsg == WM_INITDIALOG ? reinterpret_cast<CVPAGEPARAMS*>(lParam)
                                                : reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  auto* page = pParams != nullptr && pParams->apv[1] != nullptr ? static_cast<CCVOutputTab*>(pParams->apv[0]) : nullptr;
  CCVFoldingAdjustDlg* dlg = page != nullptr ? &page->m_FoldingDlg : nullptr;
  if (dlg == nullptr || dlg->m_pOEMUIParam == nullptr || dlg->m_pOEMUIParam->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_INITDIALOG: {
      // Set before anything else because VInitControls and the other methods find their controls
      // through m_hDlg.
      dlg->m_hDlg = hDlg;
      SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
      cvxoutdlg::SetCaptions(*dlg, hDlg, kFaCaptions);
      // Gives both edits a value to show when a fine-tune setting is empty; VInitControls
      // overwrites it otherwise, so these two lines must come first.
      SetDlgItemTextW(hDlg, IDC_EDIT_FOLD1, u"0.00");
      SetDlgItemTextW(hDlg, IDC_EDIT_FOLD2, u"0.00");
      dlg->VInitControls(pParams);
      // the values open in millimetres ("Use inches" clear)
      VShowUnitLabels(hDlg, FALSE);
      return TRUE;
    }
    case WM_COMMAND: return dlg->BOnCommand(pParams, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr == nullptr || pHdr->code != UDN_DELTAPOS) return FALSE;
      if (pHdr->idFrom != IDC_SPIN_FOLD1 && pHdr->idFrom != IDC_SPIN_FOLD2) return FALSE;
      // NMUPDOWN begins with an NMHDR, so the cast holds once the code is known to be
      // UDN_DELTAPOS.
      dlg->VOnSpin((int)pHdr->idFrom, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
      // the edit shows the value; the up-down keeps no position of its own
      SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* pItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (pItem == nullptr || (pItem->CtlID != IDC_BUTTON1 && pItem->CtlID != IDC_BUTTON2)) return FALSE;
      // Either button's request redraws both pictures, as they are chosen together.
      dlg->VDrawFoldPreview(pParams);
      return TRUE;
    }
    case WM_PAINT: {
      // Returning FALSE afterwards leaves the paint message to the dialog manager, whose default
      // handling validates the window.
      VPaintPageSketch(static_cast<CCVPageSketch*>(pParams->apv[3]), *page, pParams, page->m_Sketch);
      return FALSE;
    }
    case WM_CLOSE: EndDialog(hDlg, IDCANCEL); return TRUE;
    // The dialog object is a member of the page and outlives the window, so the handle is cleared
    // when the window goes.
    case WM_DESTROY: dlg->m_hDlg = nullptr; return FALSE;
    default: return FALSE;
  }
}
