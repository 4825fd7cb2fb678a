// The colour and gray balance dialogs: ranges from the driver data, sliders
// and edit boxes in step, the zone order, the colour wheels with their
// drag, and the preview.
#include "oemui/ui/pages/color/colorbalancedlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/devmode.h"
#include "common/help.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colordialogs.h"
#include "oemui/ui/pages/color/colordib.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

// Controls of a slider row: edit box, placeholder, minimum and maximum labels.
struct BalanceRow {
  int iEdit, iPlaceholder, iMin, iMax;
};
// Some ids have different roles in the two templates: 780 is a minimum label here and a wheel
// border in kWheelIds. Choose the table by m_fGray before using an id.
constexpr BalanceRow kLightnessRow = {799, 758, 788, 787};
constexpr BalanceRow kColorRows[3] = {{796, 757, 765, 762}, {797, 781, 780, 782}, {798, 785, 784, 786}};
constexpr BalanceRow kZoneRows[3] = {{1061, 1062, 1063, 1064}, {1066, 1067, 1068, 1069}, {1071, 1072, 1073, 1074}};

struct WheelIds {
  int iGroup, iXLabel, iXEdit, iXSpin, iYLabel, iYEdit, iYSpin, iArea, iCross, iSpot, iBorder;
};
// Indexed highlight, midtone, shadow, like m_aWheels. The matching slider record is one higher,
// because record 0 is lightness.
constexpr WheelIds kWheelIds[3] = {
    {1053, 767, 809, 1049, 768, 810, 1058, 766, 769, 729, 778},
    {1054, 771, 811, 1055, 772, 812, 1059, 770, 773, 730, 780},
    {1056, 775, 813, 1057, 776, 814, 1060, 774, 777, 731, 781},
};
constexpr int kBalanceMidtone = 1;

constexpr int kBalanceColorHelp[][2] = {
    {1048, 15761}, {799, 15761}, {758, 15761}, {883, 15450}, {760, 15450}, {882, 15450}, {1047, 15450},
    {3, 15770},    {1046, 15763}, {755, 15758}, {757, 15758}, {756, 15758}, {796, 15447}, {759, 15759},
    {781, 15759},  {763, 15759}, {797, 15448}, {783, 15760}, {785, 15760}, {764, 15760}, {798, 15449},
    {788, -1},     {787, -1},    {792, -1},    {765, -1},    {762, -1},    {780, -1},    {782, -1},
    {784, -1},     {786, -1},    {0, 0},
};
// Kept apart from the colour table because shared ids need different topics, such as 780 and 781.
// The closing zero pair is part of the count VShowHelp passes.
constexpr int kBalanceGrayHelp[][2] = {
    {1048, 15761}, {799, 15761}, {758, 15761}, {883, 15450}, {760, 15450}, {882, 15450}, {1047, 15450},
    {3, 15770},    {1050, 15767}, {1052, 15768},
    {1051, 15764}, {1061, 15764}, {1062, 15764}, {1053, 15764}, {809, 15764}, {810, 15764}, {766, 15764},
    {729, 15764},  {778, 15764},
    {1065, 15765}, {1066, 15765}, {1067, 15765}, {1054, 15765}, {811, 15765}, {812, 15765}, {770, 15765},
    {730, 15765},  {780, 15765},
    {1070, 15766}, {1071, 15766}, {1072, 15766}, {1056, 15766}, {813, 15766}, {814, 15766}, {774, 15766},
    {731, 15766},  {781, 15766},
    {904, 15769},
    {788, -1},     {787, -1},    {792, -1},    {1063, -1},   {1064, -1},   {1068, -1},   {1069, -1},
    {1073, -1},    {1074, -1},   {767, -1},    {768, -1},    {771, -1},    {772, -1},    {775, -1},
    {776, -1},     {1049, -1},   {1058, -1},   {1055, -1},   {1059, -1},   {1057, -1},   {1060, -1},
    {769, -1},     {773, -1},    {777, -1},    {0, 0},
};

BYTE* BalanceSection(PRIVATEDEVMODE* pdm) { return reinterpret_cast<BYTE*>(pdm); }

// The numbers of a "_"-joined display name.
std::vector<int> BalancePieces(const std::u16string& name) {
  std::vector<int> out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find(u'_', start);
    if (end == std::u16string::npos) end = name.size();
    // Empty pieces are dropped, so "-50_50_0" gives three numbers and a doubled "_" adds none.
    // Callers check the size before they index.
    if (end > start) out.push_back(cvcolordlg::ParseTruncated(name.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

CCVColorBalanceDlg* BalanceDialogOf(const CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[0] == nullptr) return nullptr;
  // The dialog object is a member of the page and outlives each run, so values from an earlier
  // run, possibly of the other kind, are still there when it opens again.
  return &static_cast<CCVColorTab*>(pParams->apv[0])->m_ColorBalanceDlg;
}

RECT BalanceChildRect(HWND hDlg, int iId) {
  RECT rc{};
  // A missing control gives an empty rectangle, which BalanceInEllipse treats as not hit.
  if (HWND hwnd = GetDlgItem(hDlg, iId)) CCVUIBase::VGetChildRect(hDlg, hwnd, &rc, nullptr, nullptr);
  return rc;
}

bool BalanceInEllipse(const RECT& rc, POINT pt) {
  const double a = (rc.right - rc.left) / 2.0, b = (rc.bottom - rc.top) / 2.0;
  if (a <= 0 || b <= 0) return false;
  // Distances are scaled by the half axes, so the test also holds for a rectangle that isn't
  // square.
  const double dx = (pt.x - (rc.left + a)) / a, dy = (pt.y - (rc.top + b)) / b;
  return dx * dx + dy * dy <= 1.0;
}

// A point outside the wheel's circle pulled onto it: x kept (within
// -50..50), y at the circle with its sign.
void BalancePullOntoCircle(int* piKeep, int* piOther) {
  *piKeep = std::clamp(*piKeep, -50, 50);
  // Rounding down keeps the point inside radius 50: x 30 gives y 40 or -40, x 50 gives 0. The
  // result then passes the 2500 test in VOnWheelEdit. A y of 0 counts as positive.
  const int m = (int)std::sqrt(2500.0 - (double)(*piKeep) * (*piKeep));
  *piOther = *piOther < 0 ? -m : m;
}

}  // namespace

// Gives m_rcSavedClip a valid rectangle from the start, since VOnButtonUp restores it even when no
// drag has begun.
CCVColorBalanceDlg::CCVColorBalanceDlg() { GetClipCursor(&m_rcSavedClip); }
CCVColorBalanceDlg::~CCVColorBalanceDlg() = default;

INT_PTR CCVColorBalanceDlg::IShowModal(HWND hwndOwner, CVPAGEPARAMS* pParams, BOOL fColor) {
  CCVColorBalanceDlg* pDlg = BalanceDialogOf(pParams);
  if (pDlg == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  // The dialog is the one of what the page shows: the gray balance for a
  // grayscale the page shows (the person's own, or the one a draft quality
  // holds while the person's colour stays behind it), else the colour one.
  pDlg->m_fGray = fColor ? FALSE : TRUE;
  return fColor ? IRunColorDialog(hwndOwner, pParams, IDD_DLG_ADV_COLOR_BALANCE_ADJUSTMENTS,
                                  IDD_DLG_ADV_COLOR_BALANCE_ADJUSTMENTS_RTL, IDlgProc)
                : IRunColorDialog(hwndOwner, pParams, IDD_DLG_ADV_GRAY_BALANCE_ADJUSTMENTS,
                                  IDD_DLG_ADV_GRAY_BALANCE_ADJUSTMENTS_RTL, IDlgProc);
}

// Record 0 is the lightness in both dialogs; 1..3 are the colour rows or the zones. The argument
// must be 0..3, as it isn't checked.
int CCVColorBalanceDlg::IEditOfRecord(int iRecord) const {
  if (iRecord == 0) return kLightnessRow.iEdit;
  return m_fGray ? kZoneRows[iRecord - 1].iEdit : kColorRows[iRecord - 1].iEdit;
}

void CCVColorBalanceDlg::VSetTexts() {
  HWND h = m_hDlg;
  const bool fWide = m_pContext->BIsWidebedPrinter();
  struct Text {
    int id;
    UINT uText;
    LPCWSTR psz;
  };
  const Text common[] = {
      {IDC_GB_LIGHTNESS, 6359, u"Lightness"},
      {IDC_GB_PREVIEW, 4304, u"Preview"},
      {IDC_STA_BEFOREIMAGE, fWide ? 6544u : 4821u, u"Before:"},
      {IDC_STA_AFTERIMAGE, fWide ? 6545u : 4822u, u"After:"},
      {IDC_BALANCE_RESET, 6255, u"Res&et"},
      {IDOK, 849, u"&OK"},
      {IDCANCEL, 850, u"&Cancel"},
  };
  for (const Text& t : common) VSetWindowTextFromId(t.uText, GetDlgItem(h, t.id), t.psz);
  if (!m_fGray) {
    VSetWindowTextFromId(6263, h, u"Advanced Lightness and Color Balance Adjustments");
    const Text texts[] = {
        {IDC_GB_COLOR_BALANCE, 6360, u"Color Balance"}, {IDC_STA_CYAN, 4305, u"Cy&an:"},
        {IDC_STA_RED, 755, u"Red"},                     {IDC_STA_MAGENTA, 4306, u"&Magenta:"},
        {IDC_STA_GREEN, 757, u"Green"},                 {IDC_STA_YELLOW, 4307, u"&Yellow:"},
        {IDC_STA_BLUE, 759, u"Blue"},
    };
    for (const Text& t : texts) VSetWindowTextFromId(t.uText, GetDlgItem(h, t.id), t.psz);
    return;
  }
  VSetWindowTextFromId(6264, h, u"Advanced Lightness and Gray Balance Adjustments");
  const Text texts[] = {
      {IDC_GB_GRAY_BALANCE, 6361, u"Gray Balance"},
      {IDC_GB_ZONE_DEFINITIONS, 6362, u"Zone Definitions"},
      {IDC_STA_HIGHLIGHT, 6273, u"Highli&ght:"},
      {IDC_STA_MIDTONE, 6274, u"Mi&dtone:"},
      {IDC_STA_SHADOW, 6275, u"Shado&w:"},
      {IDC_GB_HIGHLIGHT, 6363, u"Highlight"},
      {IDC_GB_MIDTONE, 6364, u"Midtone"},
      {IDC_GB_SHADOW, 6365, u"Shadow"},
      {IDC_CHK_APPLY_MIDTONE, 6366, u"Apply midtone ad&justments to all"},
  };
  for (const Text& t : texts) VSetWindowTextFromId(t.uText, GetDlgItem(h, t.id), t.psz);
  for (const WheelIds& w : kWheelIds) {
    VSetWindowTextFromId((UINT)-1, GetDlgItem(h, w.iXLabel), u"X:");
    VSetWindowTextFromId((UINT)-1, GetDlgItem(h, w.iYLabel), u"Y:");
  }
}

void CCVColorBalanceDlg::VReadRanges() {
  static constexpr LPCWSTR kGrayOptions[4] = {u"LightnessRange", u"HighLightRange", u"MidToneRange", u"ShadowRange"};
  static constexpr LPCWSTR kColorOptions[4] = {u"LightnessRange", u"CMYRange", u"CMYRange", u"CMYRange"};
  OEMCUIPPARAM* p = m_pContext->m_pOEMUIParam;
  for (int i = 0; i < 4; ++i) {
    Slider& s = m_aSliders[i];
    // Clears handles and values left by an earlier run of the same object before the new window's
    // controls are looked up.
    s = Slider{};
    const BalanceRow& row = i == 0 ? kLightnessRow : (m_fGray ? kZoneRows[i - 1] : kColorRows[i - 1]);
    s.iPlaceholderId = row.iPlaceholder;
    s.hwndPlaceholder = GetDlgItem(m_hDlg, row.iPlaceholder);
    LPWSTR pszName = nullptr;
    if (IGetOptionDisplayNameEx(p, u"CVAdvancedAdjstmentsRange", (m_fGray ? kGrayOptions : kColorOptions)[i],
                                &pszName) != 0 ||
        pszName == nullptr)
      continue;  // no range: the record stays 0..0
    const std::vector<int> v = BalancePieces(pszName);
    LocalFree(pszName);
    // minimum, maximum, default, lower limit, upper limit; a name with
    // fewer than three numbers gives no range
    if (v.size() < 3) continue;
    // The first two numbers may come in either order. The limits in places four and five bound a
    // zone in VEnforceZoneOrder and may be narrower than the slider's range; without them the full
    // range applies.
    s.iMin = std::min(v[0], v[1]);
    s.iMax = std::max(v[0], v[1]);
    s.iDefault = s.iValue = v[2];
    s.iLower = v.size() > 3 ? v[3] : s.iMin;
    s.iUpper = v.size() > 4 ? v[4] : s.iMax;
  }
  if (!m_fGray) return;
  LPWSTR pszName = nullptr;
  std::vector<int> v;
  if (IGetOptionDisplayNameEx(p, u"CVAdvancedAdjstmentsRange", u"ColorWheelXYRange", &pszName) == 0 &&
      pszName != nullptr) {
    v = BalancePieces(pszName);
    LocalFree(pszName);
  }
  for (int w = 0; w < 3; ++w) {
    Wheel& wh = m_aWheels[w];
    const WheelIds& ids = kWheelIds[w];
    wh = Wheel{};
    wh.iXLabel = ids.iXLabel, wh.iXSpin = ids.iXSpin, wh.iXEdit = ids.iXEdit;
    wh.iYLabel = ids.iYLabel, wh.iYSpin = ids.iYSpin, wh.iYEdit = ids.iYEdit;
    wh.iBorder = ids.iBorder, wh.iArea = ids.iArea, wh.iCross = ids.iCross, wh.iSpot = ids.iSpot;
    // One range serves both axes of all three wheels. Without it a wheel keeps the values of a
    // fresh record.
    if (v.size() >= 3) {
      wh.iMin = std::min(v[0], v[1]);
      wh.iMax = std::max(v[0], v[1]);
      wh.iX = wh.iXDefault = wh.iY = wh.iYDefault = v[2];
    }
  }
}

void CCVColorBalanceDlg::VLoadValues() {
  PRIVATEDEVMODE& st = m_pContext->m_UIState;
  const BYTE* pb = BalanceSection(&st);
  // the ranges
  for (int i = 0; i < 4; ++i) {
    const BalanceRow& row = i == 0 ? kLightnessRow : (m_fGray ? kZoneRows[i - 1] : kColorRows[i - 1]);
    cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, row.iMin), m_aSliders[i].iMin);
    cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, row.iMax), m_aSliders[i].iMax);
  }
  if (m_fGray)
    for (const Wheel& w : m_aWheels)
      for (int id : {w.iXSpin, w.iYSpin})
        SendMessageW(GetDlgItem(m_hDlg, id), UDM_SETRANGE, 0, MAKELPARAM(w.iMax, w.iMin));
  // the values
  m_aSliders[0].iValue = (signed char)pb[219];
  for (int i = 1; i < 4; ++i) m_aSliders[i].iValue = (signed char)pb[m_fGray ? 219 + i : 214 + i];
  for (int i = 0; i < 4; ++i) cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, IEditOfRecord(i)), m_aSliders[i].iValue);
  if (!m_fGray) return;
  m_fApplyMidtoneToAll = st.dwColorWord232 != 0;
  CheckDlgButton(m_hDlg, IDC_CHK_APPLY_MIDTONE, m_fApplyMidtoneToAll ? BST_CHECKED : BST_UNCHECKED);
  for (int w = 0; w < 3; ++w) {
    m_aWheels[w].iX = (signed char)pb[223 + 2 * w];
    m_aWheels[w].iY = (signed char)pb[224 + 2 * w];
    cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, m_aWheels[w].iXEdit), m_aWheels[w].iX);
    cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, m_aWheels[w].iYEdit), m_aWheels[w].iY);
  }
  // While the midtone applies to all, the highlight and shadow wheels follow it: their crosses are
  // hidden and their fields disabled. The midtone wheel stays usable in either case.
  for (int w : {0, 2}) {
    VPlaceCross(w, !m_fApplyMidtoneToAll);
    VSetWheelEnabled(w, !m_fApplyMidtoneToAll);
  }
  VPlaceCross(kBalanceMidtone, true);
  VSetWheelEnabled(kBalanceMidtone, TRUE);
}

// Replaces each placeholder with a trackbar built from the record's range and value, so it must
// run after VReadRanges and VLoadValues. A row without a placeholder keeps a null trackbar, which
// the other methods test for.
void CCVColorBalanceDlg::VCreateTrackbars() {
  for (Slider& s : m_aSliders) {
    if (s.hwndPlaceholder == nullptr) continue;
    CVSLIDERINFO info{};
    info.hwndPlaceholder = s.hwndPlaceholder;
    info.iControlId = s.iPlaceholderId;
    info.iMin = s.iMin;
    info.iMax = s.iMax;
    info.iPos = s.iValue;
    // A range of 100 or more, such as -50..50, gets a tick every 10 units; a shorter one gets a
    // tick at each unit.
    info.iTicFrequency = s.iMax - s.iMin >= 100 ? 10 : 1;
    info.hwndInsertAfter = s.hwndPlaceholder;
    VCreateTrackbar(m_hDlg, reinterpret_cast<HINSTANCE>(HGetPluginModule()), &info);
    s.hwndTrackbar = info.hwndTrackbar;
  }
}

BOOL CCVColorBalanceDlg::BInit(HWND hDlg, CVPAGEPARAMS* pParams) {
  m_hDlg = hDlg;
  m_pContext = static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPage = static_cast<CCVColorTab*>(pParams->apv[0]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[4]);
  if (m_pContext == nullptr || m_pContext->m_pOEMUIParam == nullptr) return FALSE;
  m_pPublicDM = m_pContext->m_pOEMUIParam->pPublicDM;
  m_pOEMUIParam = m_pContext->m_pOEMUIParam;
  m_hStringModule = pPage->m_hStringModule;
  m_iDragged = kNoWheel;
  m_iPendingZone = kNoZone;
  // The order matters from here: VReadRanges resets the records, VLoadValues fills them and the
  // boxes, and VCreateTrackbars takes its start positions from them. VSetTexts already needs
  // m_pContext.
  VSetTexts();
  VReadRanges();
  VLoadValues();
  VCreateTrackbars();
  m_hResources = pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr;
  if (GetDlgItem(hDlg, IDC_PREVIEW_AFTER) != nullptr) VUpdatePreview();
  return TRUE;
}

// Copies the current records into the transform, runs its set-ups and invalidates the dialog. The
// picture itself is redrawn later by VPaint, so edits, scrolls and drags can all end with this
// call.
void CCVColorBalanceDlg::VUpdatePreview() {
  CCVBalanceTransform& t = m_Transform;
  t.m_iLightness = m_aSliders[0].iValue;
  for (int& c : t.m_aiChannel) c = 0;
  t.VResetZones();
  if (!m_fGray) {
    for (int i = 0; i < 3; ++i) t.m_aiChannel[i] = m_aSliders[i + 1].iValue;
    t.VResetZones();
    // All points are 0, which turns the tint stage off. The transform lives as long as the dialog
    // object, so a gray run may have left it on.
    t.VSetZones(t.m_aZones[0].iPercent, 0, 0, t.m_aZones[1].iPercent, 0, 0, t.m_aZones[2].iPercent, 0, 0);
    t.VSetGammas(t.m_iLightness, t.m_aiChannel[0], t.m_aiChannel[1], t.m_aiChannel[2]);
  } else {
    // In the gray dialog, sliders 1..3 hold the percent where each zone ends, not a channel step.
    // The channel steps stay 0, so lightness alone shapes the gammas.
    for (int z = 0; z < 3; ++z) t.m_aZones[z] = {m_aSliders[z + 1].iValue, m_aWheels[z].iX, m_aWheels[z].iY};
    t.VSetGammas(t.m_iLightness, 0, 0, 0);
    const auto& z = t.m_aZones;
    t.VSetZones(z[0].iPercent, z[0].iX, z[0].iY, z[1].iPercent, z[1].iX, z[1].iY, z[2].iPercent, z[2].iX, z[2].iY);
  }
  if (GetDlgItem(m_hDlg, IDC_PREVIEW_AFTER) != nullptr) InvalidateRect(m_hDlg, nullptr, FALSE);
}

// Runs on each change of a box, so it must let half-typed input stand: an empty box or a lone "-"
// passes. A number out of range is replaced by iCurrent: with 0..100 and a current value of 100,
// typing "1005" puts 100 back.
void CCVColorBalanceDlg::VValidateEdit(HWND hwndEdit, int iMin, int iMax, int iCurrent) {
  const bool fNegative = iMin < 0;
  const std::u16string text = cvcolordlg::EditText(hwndEdit);
  if (!text.empty()) {
    bool fValid = true;
    for (size_t i = 0; i < text.size() && fValid; ++i)
      fValid = (text[i] >= u'0' && text[i] <= u'9') || (i == 0 && fNegative && text[i] == u'-');
    if (fValid) {
      const int v = cvcolordlg::ParseTruncated(text);
      if (text != u"-" && (v < iMin || v > iMax)) cvcolordlg::SetEditNumber(hwndEdit, iCurrent);
      else if (text == u"-0") SetWindowTextW(hwndEdit, u"-");
      else if (text.size() > 1 && text[0] == u'0') cvcolordlg::SetEditNumber(hwndEdit, v);  // "00" and leading zeros
    } else {
      const char16_t c0 = text[0];
      const bool fFirstValid = (c0 >= u'0' && c0 <= u'9') || (fNegative && c0 == u'-');
      if (text == u"-") {
        // a lone "-" where no negative number is allowed stays as typed
      } else if (!fFirstValid) {
        SetWindowTextW(hwndEdit, u"");
      } else {
        cvcolordlg::SetEditNumber(hwndEdit, std::clamp(cvcolordlg::ParseTruncated(text), iMin, iMax));
      }
    }
  }
  // Puts the caret behind texts of up to three characters, such as "-50" or "100", because
  // rewriting the text would otherwise leave it at the start.
  SendMessageW(hwndEdit, EM_SETSEL, 3, 3);
}

// Brings the trackbar and the record in line with the typed number. Programmatic writes to a box
// can arrive here too, through EN_UPDATE, so the code that writes must be ready for this nested
// call.
void CCVColorBalanceDlg::VOnSliderEdit(int iRecord, HWND hwndEdit) {
  Slider& s = m_aSliders[iRecord];
  VValidateEdit(hwndEdit, s.iMin, s.iMax, s.iValue);
  const int v = cvcolordlg::ParseTruncated(cvcolordlg::EditText(hwndEdit));
  if (s.hwndTrackbar != nullptr) SendMessageW(s.hwndTrackbar, TBM_SETPOS, TRUE, v);
  s.iValue = std::clamp(v, s.iMin, s.iMax);
  // The zone order isn't enforced during typing, since a first digit "6" on the way to "60" would
  // push the other zones. The zone is noted instead and settled by VOnEditLeft or VOnOk.
  if (m_fGray && iRecord > 0) m_iPendingZone = iRecord;
  VUpdatePreview();
}

void CCVColorBalanceDlg::VOnWheelEdit(int iWheel, bool fX) {
  Wheel& w = m_aWheels[iWheel];
  HWND hwndEdited = GetDlgItem(m_hDlg, fX ? w.iXEdit : w.iYEdit);
  HWND hwndOther = GetDlgItem(m_hDlg, fX ? w.iYEdit : w.iXEdit);
  VValidateEdit(hwndEdited, w.iMin, w.iMax, fX ? w.iX : w.iY);
  int iEdited = cvcolordlg::ParseTruncated(cvcolordlg::EditText(hwndEdited));
  int iOther = cvcolordlg::ParseTruncated(cvcolordlg::EditText(hwndOther));
  // The typed coordinate wins and the other gives way: x 30 with y -45 has a squared length of
  // 2925, so y becomes -40. The rewritten box may call this method again, but the pair now fits
  // and the nesting ends.
  if (iEdited * iEdited + iOther * iOther > 2500) {
    BalancePullOntoCircle(&iEdited, &iOther);
    (fX ? w.iY : w.iX) = iOther;
    cvcolordlg::SetEditNumber(hwndOther, iOther);
  }
  (fX ? w.iX : w.iY) = std::clamp(iEdited, -50, 50);
  // This is also how a drag on the midtone wheel reaches the other two: VSetWheelPoint writes the
  // boxes, and their notifications lead here.
  if (iWheel == kBalanceMidtone) VApplyMidtoneToAll();
  // The cross is hidden while the box is being edited; VOnEditLeft shows it again at the new
  // point.
  VPlaceCross(iWheel, false);
  VUpdatePreview();
}

void CCVColorBalanceDlg::VOnEditLeft(int iId) {
  HWND hwnd = GetDlgItem(m_hDlg, iId);
  const std::u16string text = cvcolordlg::EditText(hwnd);
  if (text.empty() || text == u"-") cvcolordlg::SetEditNumber(hwnd, 0);
  if (m_fGray) {
    for (int z = 0; z < 3; ++z)
      if (kZoneRows[z].iEdit == iId) {
        // Must come before the pending zone is cleared, because the boxes it rewrites send
        // notifications that set m_iPendingZone again.
        VEnforceZoneOrder(z + 1);
        m_iPendingZone = kNoZone;
      }
    for (int w = 0; w < 3; ++w)
      if (m_aWheels[w].iXEdit == iId || m_aWheels[w].iYEdit == iId) VPlaceCross(w, true);
  }
  VUpdatePreview();
}

void CCVColorBalanceDlg::VOnScroll(HWND hwndTrackbar) {
  for (int i = 0; i < 4; ++i) {
    Slider& s = m_aSliders[i];
    // Finds the row by window handle. The null test keeps a message without a control from
    // matching a row that has no trackbar.
    if (s.hwndTrackbar == nullptr || s.hwndTrackbar != hwndTrackbar) continue;
    const int iPos = (int)SendMessageW(hwndTrackbar, TBM_GETPOS, 0, 0);
    cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, IEditOfRecord(i)), iPos);
    s.iValue = iPos;
    // A drag of the slider settles the order at once, unlike typing, so the neighbours move along
    // and the slider itself may be put back to its limit.
    if (m_fGray && i > 0) VEnforceZoneOrder(i);
    VUpdatePreview();
    return;
  }
}

void CCVColorBalanceDlg::VSetZoneValue(int iZone, int iValue) {
  Slider& s = m_aSliders[iZone];
  if (s.iValue == iValue) return;
  // The record is set before the controls: writing the box can run VOnSliderEdit, which falls back
  // on iValue when it rejects a text.
  s.iValue = iValue;
  if (s.hwndTrackbar != nullptr) SendMessageW(s.hwndTrackbar, TBM_SETPOS, TRUE, iValue);
  cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, IEditOfRecord(iZone)), iValue);
}

// Holds the zone to its own limits, then keeps neighbouring zones at least 6 apart by moving the
// others, never the given one. The nearer neighbour moves first, as the second test depends on its
// new value.
void CCVColorBalanceDlg::VEnforceZoneOrder(int iZone) {
  if (iZone < 1 || iZone > 3) return;
  Slider& s = m_aSliders[iZone];
  VSetZoneValue(iZone, std::clamp(s.iValue, std::min(s.iLower, s.iUpper), std::max(s.iLower, s.iUpper)));
  auto v = [&](int z) { return m_aSliders[z].iValue; };
  if (iZone == 1) {
    // With limits that allow 48, a highlight moved there beside a midtone of 50 pushes that to 54;
    // a shadow at 75 stays. A highlight of 70 would push them to 76 and 82.
    if (v(2) - v(1) < 6) VSetZoneValue(2, v(1) + 6);
    if (v(3) - v(2) < 6) VSetZoneValue(3, v(2) + 6);
  } else if (iZone == 2) {
    if (v(2) - v(1) < 6) VSetZoneValue(1, v(2) - 6);
    if (v(3) - v(2) < 6) VSetZoneValue(3, v(2) + 6);
  } else {
    if (v(3) - v(2) < 6) VSetZoneValue(2, v(3) - 6);
    if (v(2) - v(1) < 6) VSetZoneValue(1, v(2) - 6);
  }
}

// The flag matters as much as the controls: VOnButtonDown reads it to ignore clicks on a wheel
// that follows the midtone.
void CCVColorBalanceDlg::VSetWheelEnabled(int iWheel, BOOL fEnabled) {
  Wheel& w = m_aWheels[iWheel];
  w.fEnabled = fEnabled;
  for (int id : {w.iXLabel, w.iXEdit, w.iXSpin, w.iYLabel, w.iYEdit, w.iYSpin})
    EnableWindow(GetDlgItem(m_hDlg, id), fEnabled);
}

// Reads the check box afresh, so its state must be set before the midtone's boxes are written. Box
// writes below may run VOnWheelEdit for the highlight or shadow, which doesn't come back here
// because it checks for the midtone wheel.
void CCVColorBalanceDlg::VApplyMidtoneToAll() {
  m_fApplyMidtoneToAll = IsDlgButtonChecked(m_hDlg, IDC_CHK_APPLY_MIDTONE) == BST_CHECKED;
  const Wheel& mid = m_aWheels[kBalanceMidtone];
  for (int w : {0, 2}) {
    if (m_fApplyMidtoneToAll) {
      VSetWheelEnabled(w, FALSE);
      m_aWheels[w].iX = mid.iX;
      m_aWheels[w].iY = mid.iY;
      cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, m_aWheels[w].iXEdit), mid.iX);
      cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, m_aWheels[w].iYEdit), mid.iY);
      VPlaceCross(w, false);
    } else {
      // Unchecking leaves the copied points in place; each wheel carries on from the midtone's
      // position.
      VPlaceCross(w, true);
      VSetWheelEnabled(w, TRUE);
    }
  }
}

// Moves the cross control over the wheel's point, or shrinks it to no size to hide it; VPaintWheel
// uses that size to decide whether to draw. The wheel's centre is at pixel 50, y grows upwards,
// and 5 is half the 11-pixel cross: point (20, 30) puts its corner at (65, 15).
void CCVColorBalanceDlg::VPlaceCross(int iWheel, bool fShow) {
  const Wheel& w = m_aWheels[iWheel];
  HWND hwndCross = GetDlgItem(m_hDlg, w.iCross);
  const RECT rcArea = BalanceChildRect(m_hDlg, w.iArea);
  if (hwndCross == nullptr) return;
  if (fShow)
    SetWindowPos(hwndCross, nullptr, rcArea.left + w.iX + 50 - 5, rcArea.top + 50 - w.iY - 5, 11, 11,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  else
    SetWindowPos(hwndCross, nullptr, rcArea.left, rcArea.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(m_hDlg, nullptr, FALSE);
}

// Writing the x box may run VOnWheelEdit against the old y and pull that onto the circle. The
// arguments are copies, so the second write still sets the wanted y.
void CCVColorBalanceDlg::VSetWheelPoint(int iWheel, int iX, int iY) {
  Wheel& w = m_aWheels[iWheel];
  w.iX = iX;
  w.iY = iY;
  cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, w.iXEdit), iX);
  cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, w.iYEdit), iY);
}

bool CCVColorBalanceDlg::BHitWheel(int iWheel, POINT ptClient, POINT* pWheel) const {
  const RECT rc = BalanceChildRect(m_hDlg, m_aWheels[iWheel].iArea);
  if (!BalanceInEllipse(rc, ptClient)) return false;
  // Turns a pixel into a wheel point, the reverse of VPlaceCross: pixel (80, 10) within the area
  // is point (30, 40).
  if (pWheel != nullptr) *pWheel = POINT{ptClient.x - rc.left - 50, 50 - (ptClient.y - rc.top)};
  return true;
}

void CCVColorBalanceDlg::VOnButtonDown(POINT ptClient) {
  if (!m_fGray) return;
  for (int w = 0; w < 3; ++w) {
    POINT pt{};
    // A disabled wheel is passed over, so a click on it ends below like a click beside the wheels.
    if (!m_aWheels[w].fEnabled || !BHitWheel(w, ptClient, &pt)) continue;
    VSetWheelPoint(w, std::clamp((int)pt.x, -50, 50), std::clamp((int)pt.y, -50, 50));
    VPlaceCross(w, false);
    // The clip in force is saved before it is replaced, so VOnButtonUp can give it back. The drag
    // confines the cursor to the wheel's rectangle and doesn't capture the mouse.
    GetClipCursor(&m_rcSavedClip);
    RECT rcScreen{};
    GetWindowRect(GetDlgItem(m_hDlg, m_aWheels[w].iArea), &rcScreen);
    ClipCursor(&rcScreen);
    m_iDragged = w;
    return;
  }
  ClipCursor(&m_rcSavedClip);
  m_iDragged = kNoWheel;
}

void CCVColorBalanceDlg::VOnMouseMove(POINT ptClient) {
  if (m_iDragged == kNoWheel) return;
  Wheel& w = m_aWheels[m_iDragged];
  POINT pt{};
  if (BHitWheel(m_iDragged, ptClient, &pt)) {
    VSetWheelPoint(m_iDragged, std::clamp((int)pt.x, -50, 50), std::clamp((int)pt.y, -50, 50));
  } else {
    const RECT rc = BalanceChildRect(m_hDlg, w.iArea);
    // The corners of the rectangle lie outside the circle. There x is kept and y moves to the
    // edge: (30, 45) becomes (30, 40). The cursor is then set to that point so it follows the
    // picked colour.
    int x = ptClient.x - rc.left - 50, y = 50 - (ptClient.y - rc.top);
    BalancePullOntoCircle(&x, &y);
    VSetWheelPoint(m_iDragged, x, y);
    POINT screen{rc.left + x + 50, rc.top + 50 - y};
    ClientToScreen(m_hDlg, &screen);
    SetCursorPos(screen.x, screen.y);
  }
  VUpdatePreview();
}

void CCVColorBalanceDlg::VOnButtonUp() {
  const int iDragged = m_iDragged;
  // The cross was hidden for the drag and returns at the final point. The clip is restored even
  // without a drag, which ends any confinement still in force.
  if (iDragged != kNoWheel) VPlaceCross(iDragged, true);
  m_iDragged = kNoWheel;
  ClipCursor(&m_rcSavedClip);
  if (iDragged != kNoWheel) VUpdatePreview();
}

// Goes back to the driver data's defaults, not to the values the dialog opened with. The UI state
// changes only when OK follows.
void CCVColorBalanceDlg::VReset() {
  for (int i = 0; i < 4; ++i) {
    Slider& s = m_aSliders[i];
    s.iValue = s.iDefault;
    if (s.hwndTrackbar != nullptr) SendMessageW(s.hwndTrackbar, TBM_SETPOS, TRUE, s.iDefault);
    cvcolordlg::SetEditNumber(GetDlgItem(m_hDlg, IEditOfRecord(i)), s.iDefault);
  }
  if (m_fGray) {
    // Checked before the points are written, because the midtone's box notifications make
    // VApplyMidtoneToAll read the check box again.
    CheckDlgButton(m_hDlg, IDC_CHK_APPLY_MIDTONE, BST_CHECKED);
    m_fApplyMidtoneToAll = TRUE;
    for (int w = 0; w < 3; ++w) VSetWheelPoint(w, m_aWheels[w].iXDefault, m_aWheels[w].iYDefault);
    for (int w : {0, 2}) {
      VPlaceCross(w, false);
      VSetWheelEnabled(w, FALSE);
    }
    // Comes after the box writes, as VOnWheelEdit hides the cross on each notification.
    VPlaceCross(kBalanceMidtone, true);
    VSetWheelEnabled(kBalanceMidtone, TRUE);
    // Cleared last, since resetting the zone boxes may have marked a zone as pending.
    m_iPendingZone = kNoZone;
  }
  VUpdatePreview();
}

void CCVColorBalanceDlg::VOnOk() {
  PRIVATEDEVMODE& st = m_pContext->m_UIState;
  BYTE* pb = BalanceSection(&st);
  // The cast keeps the low byte, so -50 is stored as 206 and VLoadValues reads it back as -50.
  pb[219] = (BYTE)m_aSliders[0].iValue;
  if (!m_fGray) {
    for (int i = 1; i < 4; ++i) pb[214 + i] = (BYTE)m_aSliders[i].iValue;
    // The colour dialog leaves the zone and wheel bytes as they were, and the gray one leaves the
    // colour steps; lightness is shared by both.
    return;
  }
  // Pressing Enter in a zone box reaches OK without EN_KILLFOCUS, so the order may still be
  // unsettled. It has to be enforced before the limits are stored.
  if (m_iPendingZone != kNoZone) VEnforceZoneOrder(m_iPendingZone);
  m_iPendingZone = kNoZone;
  for (int i = 1; i < 4; ++i) pb[219 + i] = (BYTE)m_aSliders[i].iValue;
  for (int w = 0; w < 3; ++w) {
    pb[223 + 2 * w] = (BYTE)m_aWheels[w].iX;
    pb[224 + 2 * w] = (BYTE)m_aWheels[w].iY;
  }
  st.dwColorWord232 = m_fApplyMidtoneToAll ? 1 : 0;
}

// ---- painting

namespace {

// A picture of the module drawn into a control at an offset, through a
// transform (null: as it is).
void BalanceDrawPicture(HWND hwndControl, HDC hdc, HMODULE hModule, UINT uBitmap, const CCVBalanceTransform* pT,
                          int x, int y) {
  if (hwndControl == nullptr || hdc == nullptr) return;
  CVTRANSFORMEDDIB dib;
  auto fn = [&](BYTE* r, BYTE* g, BYTE* b) {
    if (pT == nullptr) return;
    int ro = 0, go = 0, bo = 0;
    pT->VTransformPixel(*r, *g, *b, &ro, &go, &bo);
    *r = (BYTE)ro, *g = (BYTE)go, *b = (BYTE)bo;
  };
  if (!BTransformDibResource(hModule, uBitmap, fn, &dib)) return;
  SetMapMode(hdc, MM_ANISOTROPIC);
  // Without a colour table the picture goes through a compatible bitmap and is drawn at its own
  // size. With one, the code further down stretches it to the control and selects a palette for
  // it.
  if (dib.cColors == 0) {
    HBITMAP hbm = CreateCompatibleBitmap(hdc, dib.cx, dib.cy);
    if (hbm == nullptr) return;
    SetDIBits(hdc, hbm, 0, (UINT)dib.cy, dib.pBits, dib.pInfo, DIB_RGB_COLORS);
    HDC hdcMem = CreateCompatibleDC(hdc);
    HGDIOBJ hOld = SelectObject(hdcMem, hbm);
    SetStretchBltMode(hdc, HALFTONE);
    BitBlt(hdc, x, y, dib.cx, dib.cy, hdcMem, 0, 0, SRCCOPY);
    SelectObject(hdcMem, hOld);
    DeleteDC(hdcMem);
    DeleteObject(hbm);
    return;
  }
  RECT rc{};
  GetClientRect(hwndControl, &rc);
  HPALETTE hPal = HCreateDibPalette(dib);
  HPALETTE hOld = hPal != nullptr ? SelectPalette(hdc, hPal, FALSE) : nullptr;
  if (hPal != nullptr) RealizePalette(hdc);
  StretchDIBits(hdc, x, y, rc.right - rc.left, rc.bottom - rc.top, 0, 0, dib.cx, dib.cy, dib.pBits, dib.pInfo,
                DIB_RGB_COLORS, SRCCOPY);
  if (hPal != nullptr) {
    // The old palette goes back first, as a palette must not be deleted while it is selected into
    // a device context.
    SelectPalette(hdc, hOld, FALSE);
    DeleteObject(hPal);
  }
}

}  // namespace

void CCVColorBalanceDlg::VPaintAfter() {
  HWND hwnd = GetDlgItem(m_hDlg, IDC_PREVIEW_AFTER);
  if (hwnd == nullptr) return;
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  // Uses the same sample as the "Before:" picture, so the two differ by m_Transform alone.
  BalanceDrawPicture(hwnd, hdc, m_hResources, m_fGray ? IDB_GRAY_SAMPLE : IDB_COLOR_SAMPLE, &m_Transform, 0, 0);
  if (hdc != nullptr) EndPaint(hwnd, &ps);
}

// Builds the wheel in two memory bitmaps, border and wheel, and copies the finished picture to the
// screen in one step to avoid flicker. The colour spot is painted last, from a pixel sampled on
// the way.
void CCVColorBalanceDlg::VPaintWheel(int iWheel, int iZoneValue) {
  const Wheel& w = m_aWheels[iWheel];
  HWND hwndBorder = GetDlgItem(m_hDlg, w.iBorder);
  HWND hwndArea = GetDlgItem(m_hDlg, w.iArea);
  if (hwndBorder == nullptr || hwndArea == nullptr || m_hResources == nullptr) return;
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwndBorder, &ps);
  if (hdc == nullptr) return;
  RECT rcBorder{}, rcArea{};
  GetClientRect(hwndBorder, &rcBorder);
  GetClientRect(hwndArea, &rcArea);
  // The corner pixel lies outside the ellipse, so its colour serves as the background around the
  // border circle.
  const COLORREF crBack = GetPixel(hdc, 0, 0);
  auto blit = [&](HDC hdcDest, UINT uBitmap, int x, int y, DWORD dwRop) {
    HBITMAP hbm = LoadBitmapW(m_hResources, MAKEINTRESOURCEW(uBitmap));
    if (hbm == nullptr) return;
    BITMAP bm{};
    GetObjectW(hbm, sizeof bm, &bm);
    HDC hdcSrc = CreateCompatibleDC(hdcDest);
    HGDIOBJ hOld = SelectObject(hdcSrc, hbm);
    BitBlt(hdcDest, x, y, bm.bmWidth, bm.bmHeight, hdcSrc, 0, 0, dwRop);
    SelectObject(hdcSrc, hOld);
    DeleteDC(hdcSrc);
    DeleteObject(hbm);
  };
  // the border picture inside its circle
  HDC hdcBorder = CreateCompatibleDC(hdc);
  HBITMAP hbmBorder = CreateCompatibleBitmap(hdc, rcBorder.right, rcBorder.bottom);
  HGDIOBJ hOldBorder = SelectObject(hdcBorder, hbmBorder);
  HBRUSH hBack = CreateSolidBrush(crBack);
  FillRect(hdcBorder, &rcBorder, hBack);
  DeleteObject(hBack);
  HRGN hClip = CreateEllipticRgn(rcBorder.left + 1, rcBorder.top + 1, rcBorder.right + 1, rcBorder.bottom + 1);
  SelectClipRgn(hdcBorder, hClip);
  blit(hdcBorder, IDB_WHEEL_BORDER, 3, 2, SRCCOPY);
  // the wheel, darkened by the zone's value
  HDC hdcWheel = CreateCompatibleDC(hdc);
  HBITMAP hbmWheel = CreateCompatibleBitmap(hdc, rcArea.right, rcArea.bottom);
  HGDIOBJ hOldWheel = SelectObject(hdcWheel, hbmWheel);
  // White outside the circle is needed for the SRCAND copy below: AND with white leaves the border
  // picture as it is.
  FillRect(hdcWheel, &rcArea, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HRGN hWheelClip = CreateEllipticRgn(rcArea.left - 1, rcArea.top - 1, rcArea.right + 1, rcArea.bottom + 1);
  // Limits both the wheel picture and the darkening to the circle, so the white corners survive.
  SelectClipRgn(hdcWheel, hWheelClip);
  blit(hdcWheel, IDB_TINT_WHEEL, 0, 0, SRCCOPY);
  // A higher zone limit gives a darker wheel: 50 becomes alpha 127, about half black. At 0 the
  // blend is skipped.
  const int iAlpha = std::clamp((int)(iZoneValue * 2.55), 0, 255);
  if (iAlpha > 0) {
    HDC hdcBlack = CreateCompatibleDC(hdc);
    HBITMAP hbmBlack = CreateCompatibleBitmap(hdc, rcArea.right, rcArea.bottom);
    HGDIOBJ hOldBlack = SelectObject(hdcBlack, hbmBlack);
    FillRect(hdcBlack, &rcArea, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    BLENDFUNCTION bf{AC_SRC_OVER, 0, (BYTE)iAlpha, 0};
    AlphaBlend(hdcWheel, 0, 0, rcArea.right, rcArea.bottom, hdcBlack, 0, 0, rcArea.right, rcArea.bottom, bf);
    SelectObject(hdcBlack, hOldBlack);
    DeleteObject(hbmBlack);
    DeleteDC(hdcBlack);
  }
  // Sampled after the darkening and before the cross is drawn, so the spot shows the colour as
  // seen on the wheel and not a cross pixel.
  const COLORREF crSpot = GetPixel(hdcWheel, w.iX + 50, 50 - w.iY);
  // the wheel into the border at its place, then the cross
  const RECT rcAreaInDlg = BalanceChildRect(m_hDlg, w.iArea), rcBorderInDlg = BalanceChildRect(m_hDlg, w.iBorder),
             rcCrossInDlg = BalanceChildRect(m_hDlg, w.iCross);
  SelectClipRgn(hdcWheel, nullptr);
  BitBlt(hdcBorder, rcAreaInDlg.left - rcBorderInDlg.left, rcAreaInDlg.top - rcBorderInDlg.top, rcArea.right,
         rcArea.bottom, hdcWheel, 0, 0, SRCAND);
  SelectClipRgn(hdcBorder, nullptr);
  // a hidden cross (no size) is not drawn
  if (rcCrossInDlg.right > rcCrossInDlg.left)
    blit(hdcBorder, IDB_WHEEL_CROSS, rcCrossInDlg.left - rcBorderInDlg.left, rcCrossInDlg.top - rcBorderInDlg.top,
         iZoneValue > 50 ? MERGEPAINT : SRCAND);
  // Still within the BeginPaint pair, so this copy is clipped to the region that needs painting.
  BitBlt(hdc, 0, 0, rcBorder.right, rcBorder.bottom, hdcBorder, 0, 0, SRCCOPY);
  // The original bitmaps are selected back first, because a bitmap can't be deleted while a device
  // context holds it.
  SelectObject(hdcWheel, hOldWheel);
  DeleteObject(hbmWheel);
  DeleteDC(hdcWheel);
  DeleteObject(hWheelClip);
  SelectObject(hdcBorder, hOldBorder);
  DeleteObject(hbmBorder);
  DeleteDC(hdcBorder);
  DeleteObject(hClip);
  EndPaint(hwndBorder, &ps);
  // the picked colour
  if (HWND hwndSpot = GetDlgItem(m_hDlg, w.iSpot)) {
    HDC hdcSpot = GetDC(hwndSpot);
    RECT rcSpot{};
    GetClientRect(hwndSpot, &rcSpot);
    HBRUSH hSpot = CreateSolidBrush(crSpot);
    FillRect(hdcSpot, &rcSpot, hSpot);
    DeleteObject(hSpot);
    ReleaseDC(hwndSpot, hdcSpot);
    // The spot is drawn through GetDC, which doesn't clear its update region. Without this call
    // its own WM_PAINT would follow and draw over the colour.
    ValidateRect(hwndSpot, nullptr);
  }
}

void CCVColorBalanceDlg::VPaint() {
  PAINTSTRUCT psDialog;
  // The empty pair validates the dialog's own area; without it Windows would keep sending
  // WM_PAINT. The pictures are then drawn into the child controls.
  BeginPaint(m_hDlg, &psDialog);
  EndPaint(m_hDlg, &psDialog);
  VPaintBitmapInItem(m_hDlg, m_pContext->m_fRightToLeft, m_fGray ? IDB_GRAY_SAMPLE : IDB_COLOR_SAMPLE,
                     IDC_PREVIEW_BEFORE, m_hResources, SRCCOPY);
  if (m_fGray)
    for (int w = 0; w < 3; ++w) VPaintWheel(w, m_aSliders[w + 1].iValue);
  VPaintAfter();
}

void CCVColorBalanceDlg::VShowHelp(HWND hwndControl) {
  if (m_fGray)
    BShowControlHelp(hwndControl, kBalanceGrayHelp, (int)(sizeof kBalanceGrayHelp / sizeof kBalanceGrayHelp[0]),
                     m_pContext->m_UIState.szHelpPath);
  else
    BShowControlHelp(hwndControl, kBalanceColorHelp, (int)(sizeof kBalanceColorHelp / sizeof kBalanceColorHelp[0]),
                     m_pContext->m_UIState.szHelpPath);
}

INT_PTR CALLBACK CCVColorBalanceDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    CCVColorBalanceDlg* self = BalanceDialogOf(pParams);
    // The parameter block arrives with WM_INITDIALOG alone; later messages get it from DWLP_USER.
    // Messages sent before it is stored find no dialog object and leave at the test below.
    if (self == nullptr || !self->BInit(hDlg, pParams)) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    // kept last: edit notifications while the boxes were filled found none
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
    return FALSE;
  }
  auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  CCVColorBalanceDlg* self = BalanceDialogOf(pParams);
  if (self == nullptr || self->m_pContext == nullptr || self->m_pContext->m_pOEMUIParam == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      HWND hwndControl = reinterpret_cast<HWND>(lParam);
      for (int i = 0; i < 4; ++i)
        if (id == self->IEditOfRecord(i)) {
          // EN_UPDATE comes before the changed text is displayed, so a rejected character is
          // replaced before it shows.
          if (code == EN_UPDATE) self->VOnSliderEdit(i, hwndControl != nullptr ? hwndControl : GetDlgItem(hDlg, id));
          else if (code == EN_KILLFOCUS) self->VOnEditLeft(id);
          return TRUE;
        }
      if (self->m_fGray)
        for (int w = 0; w < 3; ++w)
          if (id == self->m_aWheels[w].iXEdit || id == self->m_aWheels[w].iYEdit) {
            if (code == EN_UPDATE) self->VOnWheelEdit(w, id == self->m_aWheels[w].iXEdit);
            else if (code == EN_KILLFOCUS) self->VOnEditLeft(id);
            return TRUE;
          }
      switch (id) {
        case IDC_CHK_APPLY_MIDTONE:
          if (self->m_fGray && code == BN_CLICKED) {
            self->VApplyMidtoneToAll();
            self->VUpdatePreview();
          }
          return TRUE;
        case IDC_BALANCE_RESET:
          if (code == BN_CLICKED) self->VReset();
          return TRUE;
        case IDOK:
          self->VOnOk();
          // VOnOk has to run first, while the dialog's controls exist, as settling a pending zone
          // writes to boxes and trackbars.
          EndDialog(hDlg, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(hDlg, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_CLOSE:
      // the close box stores nothing, but the page refreshes as after OK
      EndDialog(hDlg, IDOK);
      return TRUE;
    case WM_HSCROLL:
      self->VOnScroll(reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_LBUTTONDOWN:
      self->VOnButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return TRUE;
    case WM_MOUSEMOVE:
      self->VOnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return TRUE;
    case WM_LBUTTONUP:
      self->VOnButtonUp();
      return TRUE;
    case WM_MOVE:
    case WM_ACTIVATE:
      // The pictures are drawn by this dialog into its controls, so a move or activation requests
      // a full redraw. FALSE is returned to let the default handling go on.
      InvalidateRect(hDlg, nullptr, FALSE);
      return FALSE;
    case WM_PAINT:
      self->VPaint();
      return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      self->VShowHelp(HGetHelpTarget(hDlg, uMsg, wParam, lParam));
      return TRUE;
    default:
      return FALSE;
  }
}
