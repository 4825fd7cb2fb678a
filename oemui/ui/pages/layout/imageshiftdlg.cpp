// The Image Shift dialog: front and back image shifts with their units,
// reduce-to-fit and the back side mirrored from the front.
//
// The working values in the settings block are whole millimetres whatever
// the unit shown: a value typed in inches is kept as the nearest whole
// millimetre, and the edits show the kept values in the unit in use when
// the dialog opens. OK copies the words into the private DEVMODE work copy.
#include <cmath>
#include <cstdio>
#include <string>

#include "common/help.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/outputdialogs.h"
#include "oemui/ui/pages/layout/outputtab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

// Runs a modal dialog over two copies of the shift words: the settings block, which follows the
// controls while the user works, and the DEVMODE work copy, which VReadControls fills on OK.
// IDlgProc recovers the dialog object from the page's parameter block and hands commands to
// BOnCommand. Text the code puts into an edit raises EN_CHANGE just as typing does, so mirroring
// and unit conversion only write edit texts and leave it to VOnEditChange to store the values.
// That handler takes the unit from the check box, which on a unit change already shows the new
// unit when the converted texts arrive.
constexpr float kIsMillimetresPerInch = 25.4f;
// The picture of the front and back with the image moved (the resource
// module's bitmap 333 is a step of the manual two-sided instructions).
constexpr UINT kIsPictureId = 334;

// A row holds the control, the string ID and the English text. The four labels of one unit share a
// string ID, so they change together.
const cvxoutdlg::Caption kIsCaptions[] = {
    {CCVImageShiftDlg::IDC_STA_HZ_FRONT, 858, u"&Horizontal:"},
    {CCVImageShiftDlg::IDC_STA_VL_FRONT, 5428, u"&Vertical:"},
    {CCVImageShiftDlg::IDC_STA_HZ_BACK, 5429, u"H&orizontal:"},
    {CCVImageShiftDlg::IDC_STA_VL_BACK, 5430, u"V&ertical:"},
    {CCVImageShiftDlg::IDC_CHK_FRONT_SHIFT, 5422, u"&Front side shift"},
    {CCVImageShiftDlg::IDC_CHK_BACK_SHIFT, 5426, u"&Back side shift"},
    {CCVImageShiftDlg::IDC_CHK_REDUCE_FIT, 5423, u"&Reduce to fit"},
    {CCVImageShiftDlg::IDC_CHK_MIRROR_FRONT, 5424, u"&Mirror front side"},
    {CCVImageShiftDlg::IDC_CHK_USE_INCHES, 5425, u"&Use inches"},
    {IDOK, 849, u"&OK"},
    {IDCANCEL, 850, u"&Cancel"},
    {CCVImageShiftDlg::IDC_STA_FH_MM, 3334, u"mm"},
    {CCVImageShiftDlg::IDC_STA_FV_MM, 3334, u"mm"},
    {CCVImageShiftDlg::IDC_STA_BH_MM, 3334, u"mm"},
    {CCVImageShiftDlg::IDC_STA_BV_MM, 3334, u"mm"},
    {CCVImageShiftDlg::IDC_STA_FH_IN, 3333, u"inches"},
    {CCVImageShiftDlg::IDC_STA_FV_IN, 3333, u"inches"},
    {CCVImageShiftDlg::IDC_STA_BH_IN, 3333, u"inches"},
    {CCVImageShiftDlg::IDC_STA_BV_IN, 3333, u"inches"},
    {CCVImageShiftDlg::IDC_STATIC_FRONT, 5431, u"Front"},
    {CCVImageShiftDlg::IDC_STATIC_BACK, 5432, u"Back"},
    {CCVImageShiftDlg::IDC_GB_IMAGE_SHIFT, 5421, u"Image Shift Settings"},
};

// One side's controls: its box, labels, edits and unit labels.
struct IsSide {
  // Control IDs: the check box, a label and an edit per direction, then the millimetre and inch
  // labels, with horizontal before vertical.
  int iBox, iLabelH, iEditH, iLabelV, iEditV, iMmH, iMmV, iInH, iInV;
  // These are not control IDs but indexes into adwImageShift: the side's on switch and its two
  // distances.
  int iOn, iWordH, iWordV;
};
// Filled by position, so the order must match IsSide. The DEVMODE keeps the vertical word before
// the horizontal one (5 and 7 for the front) while the rows here put horizontal first; swapping
// the last two entries would compile and exchange the directions.
const IsSide kIsFront = {CCVImageShiftDlg::IDC_CHK_FRONT_SHIFT, CCVImageShiftDlg::IDC_STA_HZ_FRONT,
                         CCVImageShiftDlg::IDC_LB_HZ_FRONT,     CCVImageShiftDlg::IDC_STA_VL_FRONT,
                         CCVImageShiftDlg::IDC_LB_VL_FRONT,     CCVImageShiftDlg::IDC_STA_FH_MM,
                         CCVImageShiftDlg::IDC_STA_FV_MM,       CCVImageShiftDlg::IDC_STA_FH_IN,
                         CCVImageShiftDlg::IDC_STA_FV_IN,       CCVImageShiftDlg::kFrontOn,
                         CCVImageShiftDlg::kFrontHorizontal,    CCVImageShiftDlg::kFrontVertical};
const IsSide kIsBack = {CCVImageShiftDlg::IDC_CHK_BACK_SHIFT, CCVImageShiftDlg::IDC_STA_HZ_BACK,
                        CCVImageShiftDlg::IDC_LB_HZ_BACK,     CCVImageShiftDlg::IDC_STA_VL_BACK,
                        CCVImageShiftDlg::IDC_LB_VL_BACK,     CCVImageShiftDlg::IDC_STA_BH_MM,
                        CCVImageShiftDlg::IDC_STA_BV_MM,      CCVImageShiftDlg::IDC_STA_BH_IN,
                        CCVImageShiftDlg::IDC_STA_BV_IN,      CCVImageShiftDlg::kBackOn,
                        CCVImageShiftDlg::kBackHorizontal,    CCVImageShiftDlg::kBackVertical};

// Pairs of control ID and help topic. The edits and check boxes have a topic number; the labels,
// the group box and the picture carry -1.
const int kIsHelp[][2] = {
    {983, -1},    {975, 15655}, {976, 15656}, {977, 15657}, {978, 15658}, {985, 15650}, {986, 15654},
    {908, 15653}, {907, 15652}, {906, 15651}, {979, -1},    {980, -1},    {981, -1},    {982, -1},
    {996, -1},    {997, -1},    {998, -1},    {999, -1},    {1024, -1},   {1023, -1},   {994, -1},
    {995, -1},    {993, -1},    {992, -1},    {987, -1},    {0, 0},
};

// Slot 1 of the parameter block is the UI context. It is not tested here, so call this and IsState
// only behind the check at the top of IDlgProc.
CCVUIContext* IsContext(CVPAGEPARAMS* p) { return static_cast<CCVUIContext*>(p->apv[1]); }
PRIVATEDEVMODE* IsState(CVPAGEPARAMS* p) { return IsContext(p)->PState(); }

// A missing control is skipped. Showing and enabling are separate, so a control can stay visible
// but greyed; without fActivate it is shown by SW_SHOWNA, which does not activate it.
void IsShow(HWND h, bool fShow, bool fEnable, bool fActivate = true) {
  if (h == nullptr) return;
  ShowWindow(h, fShow ? (fActivate ? SW_SHOW : SW_SHOWNA) : SW_HIDE);
  EnableWindow(h, fEnable ? TRUE : FALSE);
}
using cvxoutdlg::ItemText;
using cvxoutdlg::TextNumber;
bool IsChecked(HWND hDlg, int id) { return cvxoutdlg::Checked(hDlg, id); }

void IsSetMillimetres(HWND hDlg, int id, long lValue) {
  char sz[32];
  // A precision of 2 on an integer pads with zeros: 5 gives "05", -3 gives "-03" and 0 gives "00",
  // the same text an inactive side shows.
  std::snprintf(sz, sizeof sz, "%1.2ld", lValue);
  cvxoutdlg::SetItemText(hDlg, id, sz);
}
// Two decimals are enough to get the millimetre back: the rounding error is at most 0.005 inch,
// about 0.13 mm, well below the half millimetre that would change the stored value.
void IsSetInches(HWND hDlg, int id, double dValue) { cvxoutdlg::SetItemNumber(hDlg, id, "%1.2lf", dValue); }

}  // namespace

// ---- the shift texts

BOOL CCVImageShiftDlg::BIsValidShiftText(LPCWSTR pszText, BOOL fInches) {
  // The limit applies to both signs and depends on the unit, so the caller must pass the unit the
  // text was typed in.
  return cvxoutdlg::BIsDistanceText(pszText, fInches ? 9.9f : 250.0f);
}

// Works on the number and not on the text, so a leading minus or zero disappears: 5 gives "-5", -3
// gives "3" and 0 gives "0" instead of "-0".
std::u16string CCVImageShiftDlg::SNegatedText(float fValue) {
  const float v = -fValue;
  char sz[64];
  // The value counts as whole when its hundredths, cut off by the cast, are a multiple of 100. For
  // 12 that is -1200 % 100 = 0, giving "-12"; for 1.5 it is -150 % 100 = -50, giving "-1.5" by the
  // other branch.
  if ((long long)(v * 100.0f) % 100 == 0) std::snprintf(sz, sizeof sz, "%d", (int)v);
  else std::snprintf(sz, sizeof sz, "%.5g", (double)v);
  // The text holds only ASCII digits, a sign and a point, so the code page makes no difference to
  // the result.
  WCHAR wsz[64] = {};
  MultiByteToWideChar(CP_ACP, 0, sz, -1, wsz, 64);
  return wsz;
}

// ---- the controls

void CCVImageShiftDlg::VSetControlTexts() {
  VSetWindowTextFromId(4043, m_hDlg, u"Image Shift");
  cvxoutdlg::SetCaptions(*this, m_hDlg, kIsCaptions);
}

// One side's unit labels: the unit in use shown, active while its box is.
static void IsUpdateUnitLabels(HWND hDlg, const IsSide& side, bool fInches) {
  // Taken from the check box and not from the settings block, so the box must be set before the
  // labels are updated; WM_INITDIALOG calls VUpdateControls first for that reason.
  const bool fOn = IsChecked(hDlg, side.iBox);
  // With the side off, the labels of the unit in use stay visible but greyed, while those of the
  // other unit are hidden in either case.
  for (int id : {side.iMmH, side.iMmV}) IsShow(GetDlgItem(hDlg, id), !fInches, !fInches && fOn, fOn);
  for (int id : {side.iInH, side.iInV}) IsShow(GetDlgItem(hDlg, id), fInches, fInches && fOn, fOn);
}

void CCVImageShiftDlg::VUpdateFrontControls(PRIVATEDEVMODE* s) {
  IsUpdateUnitLabels(m_hDlg, kIsFront, s->adwImageShift[kUseInches] != 0);
}
void CCVImageShiftDlg::VUpdateBackControls(PRIVATEDEVMODE* s) {
  IsUpdateUnitLabels(m_hDlg, kIsBack, s->adwImageShift[kUseInches] != 0);
}

// Fills the controls from the settings block. The unit labels are left to VUpdateFrontControls and
// VUpdateBackControls, which have to run afterwards.
void CCVImageShiftDlg::VUpdateControls(PRIVATEDEVMODE* s) {
  const bool fInches = s->adwImageShift[kUseInches] != 0;
  for (const IsSide* side : {&kIsFront, &kIsBack}) {
    const bool fOn = s->adwImageShift[side->iOn] != 0;
    CheckDlgButton(m_hDlg, side->iBox, fOn ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {side->iLabelH, side->iEditH, side->iLabelV, side->iEditV})
      IsShow(GetDlgItem(m_hDlg, id), true, fOn, fOn);
    // The words are unsigned in the DEVMODE but hold signed distances; the casts bring a negative
    // shift back before it is formatted.
    const LONG lH = (LONG)s->adwImageShift[side->iWordH], lV = (LONG)s->adwImageShift[side->iWordV];
    if (!fOn) {
      SetDlgItemTextW(m_hDlg, side->iEditH, u"00");
      SetDlgItemTextW(m_hDlg, side->iEditV, u"00");
    } else if (fInches) {
      // The block keeps millimetres in either unit, so inches are worked out for display only: 38
      // mm is shown as 1.50.
      IsSetInches(m_hDlg, side->iEditH, lH / (double)kIsMillimetresPerInch);
      IsSetInches(m_hDlg, side->iEditV, lV / (double)kIsMillimetresPerInch);
    } else {
      IsSetMillimetres(m_hDlg, side->iEditH, lH);
      IsSetMillimetres(m_hDlg, side->iEditV, lV);
    }
  }
  if (s->adwImageShift[kFrontOn] != 0 && s->adwImageShift[kMirror] != 0)
    IsShow(GetDlgItem(m_hDlg, IDC_CHK_MIRROR_FRONT), true, true);
  CheckDlgButton(m_hDlg, IDC_CHK_MIRROR_FRONT, s->adwImageShift[kMirror] ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(m_hDlg, IDC_CHK_REDUCE_FIT, s->adwImageShift[kReduceToFit] ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(m_hDlg, IDC_CHK_USE_INCHES, fInches ? BST_CHECKED : BST_UNCHECKED);
}

// A shift edit's text into its working value.
void CCVImageShiftDlg::VOnEditChange(PRIVATEDEVMODE* s, int iId) {
  // Runs for typed text and for text set by the code. It checks the text in the unit the check box
  // shows and stores whole millimetres.
  HWND hEdit = GetDlgItem(m_hDlg, iId);
  // Four characters are enough for "-250" and "-9.9". The limit holds for typing only, so a longer
  // text set by the code, such as "-1.50", is still shown in full.
  SendMessageW(hEdit, EM_LIMITTEXT, 4, 0);
  const bool fInches = IsChecked(m_hDlg, IDC_CHK_USE_INCHES);
  std::u16string text = ItemText(m_hDlg, iId);
  if (!text.empty() && !BIsValidShiftText(text.c_str(), fInches)) {
    // A text that is not valid is dropped as a whole and not trimmed. The local copy is cleared as
    // well, so that the rejected number is not stored below.
    SetWindowTextW(hEdit, u"");
    SendMessageW(hEdit, EM_SETSEL, 3, 0);
    text.clear();
  }
  const float f = (float)TextNumber(text);
  // Adding 0.5 before floor rounds to the nearest for both signs: 1.5 in is 38.1 and gives 38,
  // -1.5 in gives -38. Millimetres are rounded up instead: 2.4 gives 3 and -2.4 gives -2.
  const LONG lValue = fInches ? (LONG)std::floor(f * kIsMillimetresPerInch + 0.5f) : (LONG)std::ceil(f);
  int iWord = -1;
  switch (iId) {
    case IDC_LB_HZ_FRONT: iWord = kFrontHorizontal; break;
    case IDC_LB_VL_FRONT: iWord = kFrontVertical; break;
    case IDC_LB_HZ_BACK: iWord = kBackHorizontal; break;
    case IDC_LB_VL_BACK: iWord = kBackVertical; break;
    // Returning here keeps iWord = -1 from being used as an index.
    default: return;
  }
  s->adwImageShift[iWord] = (DWORD)lValue;
}

// The back side follows the front side while mirroring and the back shift
// are both on.
void CCVImageShiftDlg::VMirrorFront(PRIVATEDEVMODE* s, BOOL fHorizontal, BOOL fVertical) {
  // Without a back shift there is no edit to fill, so both boxes must be checked. The back edits
  // raise EN_CHANGE when they are set, and that stores the back words.
  if (!IsChecked(m_hDlg, IDC_CHK_MIRROR_FRONT) || !IsChecked(m_hDlg, IDC_CHK_BACK_SHIFT)) return;
  const bool fInches = IsChecked(m_hDlg, IDC_CHK_USE_INCHES);
  const bool fFlipped = s->dwNupOrientationSwitch != 0;
  auto follow = [&](int iFrom, int iTo, bool fNegate) {
    const std::u16string text = ItemText(m_hDlg, iFrom);
    // The front text is checked in the unit in use, and a text that is not valid leaves the back
    // edit as it was.
    if (!BIsValidShiftText(text.c_str(), fInches)) return;
    if (!fNegate) {
      SetDlgItemTextW(m_hDlg, iTo, text.c_str());
    } else if (text != u"00") {
      SetDlgItemTextW(m_hDlg, iTo, SNegatedText((float)TextNumber(text)).c_str());
    }
  };
  // Exactly one direction changes its sign. Front 5 and 3 give back -5 and 3; with
  // dwNupOrientationSwitch set they give 5 and -3.
  if (fHorizontal) follow(IDC_LB_HZ_FRONT, IDC_LB_HZ_BACK, !fFlipped);
  if (fVertical) follow(IDC_LB_VL_FRONT, IDC_LB_VL_BACK, fFlipped);
}

// Rewrites the edit texts from one unit to the other. The values come from the edits, so those
// must still hold the old unit when this is called.
void CCVImageShiftDlg::VConvertUnits(PRIVATEDEVMODE* s, BOOL fToMillimetres) {
  m_iLastConversion = fToMillimetres ? 1 : 0;
  const int aEdits[4] = {IDC_LB_HZ_FRONT, IDC_LB_VL_FRONT, IDC_LB_HZ_BACK, IDC_LB_VL_BACK};
  double aValues[4];
  for (int i = 0; i < 4; i++) aValues[i] = TextNumber(ItemText(m_hDlg, aEdits[i]));
  for (int i = 0; i < 4; i++) {
    const bool fFront = i < 2;
    // A side that is off keeps its "00" and is not reformatted.
    if (s->adwImageShift[fFront ? kFrontOn : kBackOn] == 0) continue;
    // 0.39 in is 9.906 mm and becomes 10; going the other way, 10 mm is shown as 0.39. Switching
    // back and forth therefore does not make the whole millimetres drift.
    if (fToMillimetres) IsSetMillimetres(m_hDlg, aEdits[i], (long)std::floor(aValues[i] * 25.4 + 0.5));
    else IsSetInches(m_hDlg, aEdits[i], aValues[i] / 25.4);
  }
}

void CCVImageShiftDlg::VReadControls(PRIVATEDEVMODE* s) {
  auto* w = m_pOEMUIParam != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pOEMUIParam->pOEMDM) : nullptr;
  if (w == nullptr) return;
  for (const IsSide* side : {&kIsFront, &kIsBack}) {
    const DWORD dwOn = IsChecked(m_hDlg, side->iBox) ? 1 : 0;
    s->adwImageShift[side->iOn] = w->adwImageShift[side->iOn] = dwOn;
    // The distances of a side that is off are not copied, so the work copy keeps those it had and
    // only the switch is cleared.
    if (dwOn) {
      w->adwImageShift[side->iWordH] = s->adwImageShift[side->iWordH];
      w->adwImageShift[side->iWordV] = s->adwImageShift[side->iWordV];
    }
  }
  // A click on the mirror box does not store its state, so this is where the settings block
  // receives it.
  s->adwImageShift[kMirror] = w->adwImageShift[kMirror] = IsChecked(m_hDlg, IDC_CHK_MIRROR_FRONT) ? 1 : 0;
  s->adwImageShift[kReduceToFit] = w->adwImageShift[kReduceToFit] = IsChecked(m_hDlg, IDC_CHK_REDUCE_FIT) ? 1 : 0;
  s->adwImageShift[kUseInches] = w->adwImageShift[kUseInches] = IsChecked(m_hDlg, IDC_CHK_USE_INCHES) ? 1 : 0;
}

// ---- commands

BOOL CCVImageShiftDlg::BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode) {
  PRIVATEDEVMODE* s = IsState(pParams);
  switch (wId) {
    case IDC_LB_HZ_FRONT:
    case IDC_LB_VL_FRONT:
    case IDC_LB_HZ_BACK:
    case IDC_LB_VL_BACK:
      // The edit value is stored at each change, but the back side follows only when the front
      // edit loses the focus, so half-typed numbers are not mirrored. Only the direction that was
      // left is copied.
      if (wCode == EN_CHANGE) VOnEditChange(s, wId);
      else if (wCode == EN_KILLFOCUS && wId == IDC_LB_HZ_FRONT) VMirrorFront(s, TRUE, FALSE);
      else if (wCode == EN_KILLFOCUS && wId == IDC_LB_VL_FRONT) VMirrorFront(s, FALSE, TRUE);
      return TRUE;
    default: break;
  }
  if (wCode != BN_CLICKED) return FALSE;
  auto item = [&](int id) { return GetDlgItem(m_hDlg, id); };
  switch (wId) {
    case IDC_CHK_FRONT_SHIFT: {
      const bool fOn = IsChecked(m_hDlg, IDC_CHK_FRONT_SHIFT);
      s->adwImageShift[kFrontOn] = fOn ? 1 : 0;
      for (int id : {IDC_STA_HZ_FRONT, IDC_LB_HZ_FRONT, IDC_STA_VL_FRONT, IDC_LB_VL_FRONT})
        IsShow(item(id), true, fOn, fOn);
      VUpdateFrontControls(s);
      // Mirroring needs a front shift to copy and a back side to copy to, so the box is enabled
      // only for two-sided printing.
      if (fOn && s->sDuplex != DMDUP_SIMPLEX) IsShow(item(IDC_CHK_MIRROR_FRONT), true, true);
      if (!fOn) {
        // With the front shift off there is nothing left to mirror, so the box is cleared as well
        // as greyed; otherwise OK would still store it as on.
        CheckDlgButton(m_hDlg, IDC_CHK_MIRROR_FRONT, BST_UNCHECKED);
        EnableWindow(item(IDC_CHK_MIRROR_FRONT), FALSE);
      }
      return TRUE;
    }
    case IDC_CHK_BACK_SHIFT: {
      const bool fOn = IsChecked(m_hDlg, IDC_CHK_BACK_SHIFT);
      s->adwImageShift[kBackOn] = fOn ? 1 : 0;
      for (int id : {IDC_STA_HZ_BACK, IDC_LB_HZ_BACK, IDC_STA_VL_BACK, IDC_LB_VL_BACK})
        IsShow(item(id), true, fOn, fOn);
      VUpdateBackControls(s);
      return TRUE;
    }
    case IDC_CHK_REDUCE_FIT: s->adwImageShift[kReduceToFit] = IsChecked(m_hDlg, IDC_CHK_REDUCE_FIT) ? 1 : 0; return TRUE;
    case IDC_CHK_MIRROR_FRONT:
      // Checking the box copies both directions at once; clearing it leaves the back values as
      // they are.
      if (IsChecked(m_hDlg, IDC_CHK_MIRROR_FRONT)) VMirrorFront(s, TRUE, TRUE);
      return TRUE;
    case IDC_CHK_USE_INCHES: {
      const bool fInches = IsChecked(m_hDlg, IDC_CHK_USE_INCHES);
      // The switch is stored first because the label updates read it. The conversion comes last,
      // with the check box already showing the new unit for the EN_CHANGE that each rewritten edit
      // raises.
      s->adwImageShift[kUseInches] = fInches ? 1 : 0;
      VUpdateFrontControls(s);
      VUpdateBackControls(s);
      VConvertUnits(s, fInches ? FALSE : TRUE);
      return TRUE;
    }
    case IDOK:
      VReadControls(s);
      EndDialog(m_hDlg, IDOK);
      return TRUE;
    // Leaves the DEVMODE work copy as it was, since only VReadControls writes to it.
    case IDCANCEL: EndDialog(m_hDlg, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

void CCVImageShiftDlg::VShowHelp(HWND hwndControl) {
  auto* w = m_pOEMUIParam != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pOEMUIParam->pOEMDM) : nullptr;
  // The dialog itself and hidden controls have no topic. The work copy is needed because it holds
  // the path of the help file.
  if (hwndControl == nullptr || hwndControl == m_hDlg || !IsWindowVisible(hwndControl) || w == nullptr) return;
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hwndControl, kIsHelp, (int)(sizeof kIsHelp / sizeof kIsHelp[0]), szTopic, 64))
    return;
  WCHAR szFile[256] = {};
  VSplitHelpFilePath(szFile, w->szHelpPath);
  BShowHtmlHelpTopic(szFile, m_hDlg, szTopic);
}

void CCVImageShiftDlg::VPaintPicture(CVPAGEPARAMS* pParams) {
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  // The bitmap lives in the plug-in's resource module; without that module the frame stays empty
  // and the dialog works as before.
  if (pPlugin == nullptr || pPlugin->m_hResourceModule == nullptr) return;
  // the picture covers the sunken frame's whole client area: its own
  // painting is taken over for this paint
  HWND hPicture = GetDlgItem(m_hDlg, IDC_IMAGE_SHIFT);
  if (hPicture == nullptr) return;
  InvalidateRect(hPicture, nullptr, FALSE);
  CCVUIBase::VPaintBitmapInItem(m_hDlg, IsContext(pParams)->m_fRightToLeft, kIsPictureId, IDC_IMAGE_SHIFT,
                                pPlugin->m_hResourceModule, SRCCOPY);
}

INT_PTR CALLBACK CCVImageShiftDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // WM_INITDIALOG brings the parameter block in lParam; later messages find it in the window's
  // user data.
  CVPAGEPARAMS* pParams = uMsg == WM_INITDIALOG ? reinterpret_cast<CVPAGEPARAMS*>(lParam)
                                                : reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  auto* page = pParams != nullptr ? static_cast<CCVPropertyPage*>(pParams->apv[0]) : nullptr;
  auto* dlg = pParams != nullptr && pParams->apv[1] != nullptr ? &static_cast<CCVOutputTab*>(page)->m_ImageShiftDlg
                                                                : nullptr;
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG. They have no block yet
  // and end here, so the code below can rely on the dialog object, the context and the work copy.
  if (dlg == nullptr || dlg->m_pOEMUIParam == nullptr || dlg->m_pOEMUIParam->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_INITDIALOG: {
      // Stored first, since the messages that follow have no other way to reach the block.
      SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
      dlg->m_hDlg = hDlg;
      PRIVATEDEVMODE* s = IsState(pParams);
      dlg->VSetControlTexts();
      dlg->VUpdateControls(s);
      dlg->VUpdateFrontControls(s);
      dlg->VUpdateBackControls(s);
      auto item = [&](int id) { return GetDlgItem(hDlg, id); };
      if (s->sDuplex == DMDUP_SIMPLEX) {
        // one-sided: no back side, nothing to mirror
        CheckDlgButton(hDlg, IDC_CHK_BACK_SHIFT, BST_UNCHECKED);
        CheckDlgButton(hDlg, IDC_CHK_MIRROR_FRONT, BST_UNCHECKED);
        SetDlgItemTextW(hDlg, IDC_LB_HZ_BACK, u"");
        SetDlgItemTextW(hDlg, IDC_LB_VL_BACK, u"");
        // The back controls stay visible but greyed, so the layout is the same for one-sided and
        // two-sided printing.
        for (int id : {(int)IDC_CHK_BACK_SHIFT, (int)IDC_STA_HZ_BACK, (int)IDC_LB_HZ_BACK, (int)IDC_STA_VL_BACK,
                       (int)IDC_LB_VL_BACK, (int)IDC_CHK_MIRROR_FRONT})
          IsShow(item(id), true, false, false);
        EnableWindow(item(IDC_STA_BH_MM), FALSE);
        EnableWindow(item(IDC_STA_BV_MM), FALSE);
      } else if (s->adwImageShift[kFrontOn] == 0) {
        IsShow(item(IDC_CHK_MIRROR_FRONT), true, false, false);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const BOOL f = dlg->BOnCommand(pParams, LOWORD(wParam), HIWORD(wParam));
      // A command can end the dialog, and WM_DESTROY clears m_hDlg, so the window is tested before
      // the picture is drawn.
      if (dlg->m_hDlg != nullptr && IsWindow(hDlg)) dlg->VPaintPicture(pParams);
      return f;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // The empty paint pair validates the window. Without it Windows would go on sending
      // WM_PAINT, as returning TRUE keeps the default handling from doing it.
      BeginPaint(hDlg, &ps);
      EndPaint(hDlg, &ps);
      dlg->VPaintPicture(pParams);
      return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: dlg->VShowHelp(CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam)); return TRUE;
    case WM_CLOSE: EndDialog(hDlg, IDCANCEL); return TRUE;
    // The dialog object is a member of the page and outlives the window, so the handle must not
    // stay behind.
    case WM_DESTROY: dlg->m_hDlg = nullptr; return FALSE;
    default: return FALSE;
  }
}
