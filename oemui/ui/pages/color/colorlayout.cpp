// The Color page's re-flow on large-format printers: the templates are
// drawn for the fullest printer; the controls of features the printer lacks
// leave gaps that the page closes by stacking the remaining controls from
// their first measurements. Also the page's alert strip, which takes the
// place of its placeholder control.
#include <algorithm>
#include <string>
#include <vector>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertarea.h"
#include "oemui/ui/pages/color/colorpage_util.h"

using namespace cvcolor;

namespace {

// Places the page's controls by arithmetic on the rectangles that VSaveControlRects stores in
// m_aRects for the ids listed here. That measuring has to come first, because the layout methods
// take their lefts, sizes and most tops from the stored values and not from the windows.
// VLayoutWithoutHueGuard drives the grayscale modes and neutral grays, while sepia, the colour
// space group and the simplified page are separate entry points. Options of the UI context decide
// which controls move. The alert window at the end is independent of the layout and is held in
// m_pAlertWnd.
constexpr int kMeasuredControls[] = {
    IDC_CHK_GRAYSCALE, IDC_RB_AUTO, IDC_RB_HIGHQUALITY, IDC_RB_BLACKONLY, IDC_RB_PHOTOCOPY, IDC_RB_MONO,
    IDC_RB_COLOR, IDC_CBO_NEUTRAL_GRAYS, IDC_STA_NEUTRAL_GRAYS, IDC_CHK_PRINTINSEPIA, IDC_CBO_CMYK_INKS,
    IDC_INPUT_COLORSPACE, IDC_CBO_INTENT, IDC_CBO_PRINT_CART, IDC_STA_PROFILENAME, IDC_GB_CMYK_INKS,
    IDC_STA_INTENT, IDC_STA_PRINT_CART, IDC_STA_ICM_PROFILE, IDC_BTN_ADV_COLOR_SETTING, IDC_GB_HUEGUARD,
    IDC_GB_COLOR_SPACE, IDC_STA_INPUTSPACE, IDC_CBO_EMULATEPRINTER, IDC_STA_EMULATEPRINTER, IDC_CBO_GRAYSCALE,
    IDC_STA_COLOR_MANAGEMENT, IDC_RB_APPLN_MANAGED_SUI, IDC_RB_PRINTER_MANAGED, IDC_STA_PROFILE, IDC_STA_RGB,
    IDC_STA_CMYK, IDC_CHK_ADV_COLOR_ADJUSTMENTS, IDC_BTN_ADV_COLOR_ADJUST_SETTINGS,
};

// Moves a control to (x, y) with the given size (nothing for a missing one).
void ClPlace(HWND h, int x, float y, int cx, int cy) {
  if (h == nullptr) return;
  // The rectangle carries only x; the top travels separately as a float.
  RECT rc{x, 0, 0, 0};
  CCVUIBase::BMoveWindow(h, &rc, cx, cy, y);
}

}  // namespace

// Has to run while the controls still stand where the template put them. Measured after a layout,
// the shifted positions would become the new base and the next layout would shift them again. A
// control the template lacks is skipped and its entry is not written.
void CCVColorTab::VSaveControlRects(HWND hDlg) {
  for (int id : kMeasuredControls) {
    HWND h = GetDlgItem(hDlg, id);
    if (h == nullptr) continue;
    CVCONTROLRECT& r = m_aRects[id];
    VGetChildRect(hDlg, h, &r.rc, &r.cx, &r.cy);
  }
}

// With a HueGuard item the checkbox stays put and only the modes are laid out below it. Without
// one the checkbox moves to the stored top of IDC_RB_AUTO and the modes follow it there, but the
// neutral grays are still reckoned from the checkbox's stored top, not its new one.
void CCVColorTab::VLayoutWithoutHueGuard(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (pg.pContext == nullptr) return;
  if (pg.pContext->BHasHueGuardItem()) {
    VLayoutGrayscaleModes(pParams, (float)m_aRects[IDC_CHK_GRAYSCALE].rc.top);
    return;
  }
  const CVCONTROLRECT& gray = m_aRects[IDC_CHK_GRAYSCALE];
  const float y = (float)m_aRects[IDC_RB_AUTO].rc.top;
  ClPlace(H(IDC_CHK_GRAYSCALE), gray.rc.left, y, gray.cx, gray.cy);
  VLayoutGrayscaleModes(pParams, y);
  VLayoutNeutralGrays(pParams, (float)gray.rc.top);
}

// The y passed in is the top of the grayscale checkbox. The option keywords choose between two
// forms: Mono and Color share one row, other modes form a column. If the keywords cannot be read,
// nothing moves.
void CCVColorTab::VLayoutGrayscaleModes(CVPAGEPARAMS* pParams, float y) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (pg.pContext == nullptr) return;
  LPWSTR* ppsz = nullptr;
  DWORD n = 0;
  if (CCVCommon::IGetOptionKeywords(Param(pg.pContext), GrayFeature(this), &ppsz, &n, OEMCUIP_DOCPROP) != CV_OPT_OK)
    return;
  // The keywords are copied so that the array can be freed at once, before the lookups below.
  std::vector<std::u16string> list;
  for (DWORD i = 0; i < n; i++) list.emplace_back(ppsz[i] != nullptr ? ppsz[i] : u"");
  CCVCommon::VFreeStringArray(ppsz, n);
  auto listed = [&](LPCWSTR k) {
    for (const auto& s : list)
      if (s == k) return true;
    return false;
  };
  const int grayHeight = m_aRects[IDC_CHK_GRAYSCALE].cy;
  if (listed(u"Mono") || listed(u"Color")) {
    // One row for both buttons, each at its own left: with y 100 and a checkbox 12 high, the top
    // is 121.
    const float top = y + grayHeight + 9;
    for (int id : {IDC_RB_MONO, IDC_RB_COLOR}) {
      CVCONTROLRECT& r = m_aRects[id];
      ClPlace(H(id), r.rc.left, top, r.cx, r.cy);
      // The new position is stored back, unlike in the other layouts, because the icons below are
      // placed from it. The row's top does not depend on the stored one, so a repeated call with
      // the same y gives the same row.
      if (H(id) != nullptr) VGetChildRect(m_hDlg, H(id), &r.rc, &r.cx, &r.cy);
    }
    const struct {
      int icon, radio;
    } icons[] = {{IDC_STA_MONO_ICON, IDC_RB_MONO}, {IDC_STA_COLOR_ICON, IDC_RB_COLOR}};
    for (const auto& ic : icons) {
      HWND h = GetDlgItem(m_hDlg, ic.icon);
      if (h == nullptr) continue;
      const RECT& rc = m_aRects[ic.radio].rc;
      // The icon ends where the button begins and starts 8 pixels higher: a button at (60, 121)
      // gets its icon at (28, 113).
      SetWindowPos(h, HWND_BOTTOM, rc.left - 32, rc.top - 8, 32, 32, SWP_NOZORDER | SWP_NOCOPYBITS);
      ShowWindow(h, SW_SHOW);
    }
    return;
  }
  // Only listed modes advance y, so a missing one leaves no gap. With y 100 and all heights 12,
  // the three buttons land at 121, 139 and 157; without BlackOnly, PhotoCopy moves up to 139.
  if (listed(u"HighQuality")) {
    y += (float)grayHeight + 9;
    const CVCONTROLRECT& r = m_aRects[IDC_RB_HIGHQUALITY];
    ClPlace(H(IDC_RB_HIGHQUALITY), r.rc.left, y, r.cx, r.cy);
  }
  if (listed(u"BlackOnly")) {
    y += (float)m_aRects[IDC_RB_HIGHQUALITY].cy + 6;
    const CVCONTROLRECT& r = m_aRects[IDC_RB_BLACKONLY];
    ClPlace(H(IDC_RB_BLACKONLY), r.rc.left, y, r.cx, r.cy);
  }
  if (listed(u"PhotoCopy")) {
    y += (float)m_aRects[IDC_RB_BLACKONLY].cy + 6;
    const CVCONTROLRECT& r = m_aRects[IDC_RB_PHOTOCOPY];
    ClPlace(H(IDC_RB_PHOTOCOPY), r.rc.left, y, r.cx, r.cy);
  }
}

// Here y is the top of the row above. The height of IDC_RB_MONO stands for that row's height, and
// the label and its list share one top.
void CCVColorTab::VLayoutNeutralGrays(CVPAGEPARAMS* pParams, float y) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (pg.pContext == nullptr || !Exists(pg.pContext, u"CVNeutralGrays")) return;
  const float top = y + (float)m_aRects[IDC_RB_MONO].cy + 9;
  for (int id : {IDC_STA_NEUTRAL_GRAYS, IDC_CBO_NEUTRAL_GRAYS}) {
    const CVCONTROLRECT& r = m_aRects[id];
    ClPlace(H(id), r.rc.left, top, r.cx, r.cy);
  }
}

// The sepia box takes the checkbox's place when there is a HueGuard item but no grayscale item,
// and keeps its own place when there are both. Without HueGuard the number of grayscale options
// decides how much room to leave. For a checkbox at 40 with height 12, four options give 82, three
// give 65 and another count gives 40.
void CCVColorTab::VLayoutSepia(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (pg.pContext == nullptr) return;
  const bool hue = pg.pContext->BHasHueGuardItem() != FALSE;
  OPTITEM* pGray = Item(pg.pContext, GrayFeature(this));
  const CVCONTROLRECT& gray = m_aRects[IDC_CHK_GRAYSCALE];
  const CVCONTROLRECT& sepia = m_aRects[IDC_CHK_PRINTINSEPIA];
  float top;
  if (hue && pGray == nullptr) {
    top = (float)gray.rc.top;
  } else if (hue) {
    top = (float)sepia.rc.top;
  } else if (pGray != nullptr) {
    const int count = pGray->pOptType != nullptr ? pGray->pOptType->Count : 0;
    if (count == 4) top = (float)(gray.rc.top + gray.cy + 30);
    else if (count == 3) top = (float)(gray.rc.top + gray.cy + 13);
    else top = (float)gray.rc.top;
  } else {
    return;  // neither: the box stays where the template put it
  }
  ClPlace(H(IDC_CHK_PRINTINSEPIA), sepia.rc.left, top, sepia.cx, sepia.cy);
}

// Applies only when the printer has no CMYKInks feature. The group closes up to the left, between
// the sepia box's left edge L and R, which lies one colour space list further right.
void CCVColorTab::VLayoutColorSpaceGroup(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (pg.pContext == nullptr || Exists(pg.pContext, u"CMYKInks")) return;
  const int L = m_aRects[IDC_CHK_PRINTINSEPIA].rc.left;
  const CVCONTROLRECT& space = m_aRects[IDC_INPUT_COLORSPACE];
  const int R = L + space.cx;
  // 1
  if (IsVisible(H(IDC_STA_INPUTSPACE))) {
    const CVCONTROLRECT& label = m_aRects[IDC_STA_INPUTSPACE];
    ClPlace(H(IDC_STA_INPUTSPACE), L, (float)label.rc.top, label.cx, label.cy);
    // With its label visible, the list moves down by the label's height; otherwise it keeps its
    // stored top.
    ClPlace(H(IDC_INPUT_COLORSPACE), L, (float)(space.rc.top + label.cy), space.cx, space.cy);
  } else {
    ClPlace(H(IDC_INPUT_COLORSPACE), L, (float)space.rc.top, space.cx, space.cy);
  }
  // 2
  for (int id : {IDC_CBO_INTENT, IDC_CBO_PRINT_CART, IDC_STA_PROFILENAME, IDC_CBO_EMULATEPRINTER}) {
    const CVCONTROLRECT& r = m_aRects[id];
    ClPlace(H(id), R - r.cx, (float)r.rc.top, r.cx, r.cy);
  }
  {
    const CVCONTROLRECT& r = m_aRects[IDC_STA_EMULATEPRINTER];
    // Uses the list's width rather than the label's own, so that both start at the same left edge.
    ClPlace(H(IDC_STA_EMULATEPRINTER), R - m_aRects[IDC_CBO_EMULATEPRINTER].cx, (float)r.rc.top, r.cx, r.cy);
  }
  // 3
  const int labelsLeft = space.cx + m_aRects[IDC_CBO_CMYK_INKS].rc.left - m_aRects[IDC_CBO_INTENT].cx;
  // These labels start level with the intent list if the ink list's stored left equals L: 180 + 20
  // - 110 is again 90.
  for (int id : {IDC_STA_INTENT, IDC_STA_PRINT_CART, IDC_STA_ICM_PROFILE}) {
    const CVCONTROLRECT& r = m_aRects[id];
    ClPlace(H(id), labelsLeft, (float)r.rc.top, r.cx, r.cy);
  }
  // 4
  const CVCONTROLRECT& group = m_aRects[IDC_GB_COLOR_SPACE];
  const CVCONTROLRECT& hue = m_aRects[IDC_GB_HUEGUARD];
  ClPlace(H(IDC_GB_COLOR_SPACE), hue.rc.left, (float)group.rc.top, group.cx, group.cy);
  // The 25 comes off the stored height, so repeated calls do not shrink the group further.
  ClPlace(H(IDC_GB_HUEGUARD), hue.rc.left, (float)hue.rc.top, hue.cx, hue.cy - 25);
  // 5
  if (Exists(pg.pContext, u"CVAdvancedColorSetting") && OptionIndex(pg.pContext, u"CVAdvancedColorSetting") == 0) {
    const CVCONTROLRECT& r = m_aRects[IDC_BTN_ADV_COLOR_SETTING];
    ClPlace(H(IDC_BTN_ADV_COLOR_SETTING), r.rc.left, (float)m_aRects[IDC_RB_PHOTOCOPY].rc.top, r.cx, r.cy);
  }
}

// Works in two passes. The first stacks the left column and may enlarge the options group; the
// second lays out the colour management column below that group. A control placed by both ends up
// where the second puts it, so their order matters.
void CCVColorTab::VLayoutSimplifiedPage(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (pg.pContext == nullptr) return;
  CCVUIContext* c = pg.pContext;
  // 1 the left column
  const bool S = Exists(c, u"CVPrintInSepia"), I = Exists(c, u"CVIntent"), C = Exists(c, u"CVInstalledPrintCartridges");
  struct Step {
    int id;
    // Space left below the control, added after its height.
    int gap;
  };
  std::vector<Step> stack;
  float y = 0;
  const int sepiaTop = m_aRects[IDC_CHK_PRINTINSEPIA].rc.top;
  // Sepia without intent, or cartridges without either, matches no case: the stack stays empty and
  // the first pass moves nothing.
  if (S && I) {
    y = (float)(m_aRects[IDC_CBO_GRAYSCALE].rc.top + 32);
    stack = {{IDC_CHK_PRINTINSEPIA, 24}, {IDC_STA_COLOR_MANAGEMENT, 4}, {IDC_INPUT_COLORSPACE, 4},
             {IDC_STA_INTENT, 4},        {IDC_CBO_INTENT, 4}};
    if (C) stack.insert(stack.end(), {{IDC_STA_PRINT_CART, 4}, {IDC_CBO_PRINT_CART, 4}});
    stack.insert(stack.end(), {{IDC_STA_ICM_PROFILE, 4}, {IDC_STA_PROFILENAME, 0}});
  } else if (!S && I) {
    y = (float)(sepiaTop + 24);
    stack = {{IDC_STA_COLOR_MANAGEMENT, 2}, {IDC_INPUT_COLORSPACE, 4}, {IDC_STA_INTENT, 4}, {IDC_CBO_INTENT, 4}};
    if (C) stack.insert(stack.end(), {{IDC_STA_PRINT_CART, 4}, {IDC_CBO_PRINT_CART, 4}});
    stack.insert(stack.end(), {{IDC_STA_ICM_PROFILE, 4}, {IDC_STA_PROFILENAME, 0}});
  } else if (!S && !I && !C) {
    y = (float)(sepiaTop + 24);
    stack = {{IDC_STA_COLOR_MANAGEMENT, 2}, {IDC_INPUT_COLORSPACE, 4}, {IDC_STA_ICM_PROFILE, 4},
             {IDC_STA_PROFILENAME, 0}};
  }
  // Where the printer offers pure black and white, its choice stands in
  // the options group at the template's place: sepia goes below it, and the
  // group grows to hold sepia, so that the colour management below starts
  // under the group.
  HWND hBlack = GetDlgItem(m_hDlg, IDC_CHK_BLACKONLY);
  HWND hGroup = GetDlgItem(m_hDlg, IDC_GB_COLOR_OPTIONS);
  // Returns the whole rectangle, measured from the window now, since the stored ones do not show
  // what this pass has already moved.
  auto bottomOf = [&](HWND h) {
    RECT rc{};
    int cx = 0, cy = 0;
    CCVUIBase::VGetChildRect(m_hDlg, h, &rc, &cx, &cy);
    return rc;
  };
  for (const Step& st : stack) {
    const CVCONTROLRECT& r = m_aRects[st.id];
    HWND h = GetDlgItem(m_hDlg, st.id);
    if (st.id == IDC_CHK_PRINTINSEPIA && hBlack != nullptr && IsVisible(hBlack))
      y = std::max(y, (float)(bottomOf(hBlack).bottom + 4));
    if (st.id == IDC_STA_COLOR_MANAGEMENT && hGroup != nullptr && S) {
      RECT group = bottomOf(hGroup);
      const RECT sepiaNow = bottomOf(GetDlgItem(m_hDlg, IDC_CHK_PRINTINSEPIA));
      // Sepia comes earlier in the stack, so its position is final here. The group only grows,
      // keeping its top and width: with sepia ending at 118 and the group at 110, the group is
      // stretched to 124 and the next control starts at 128 or lower.
      if (sepiaNow.bottom + 6 > group.bottom) {
        group.bottom = sepiaNow.bottom + 6;
        ClPlace(hGroup, group.left, (float)group.top, group.right - group.left, group.bottom - group.top);
      }
      y = std::max(y, (float)(group.bottom + 4));
    }
    ClPlace(h, r.rc.left, y, r.cx, r.cy);
    // Advances even when the dialog lacks the control, so its space stays empty.
    y += (float)(r.cy + st.gap);
  }
  // 2 gaps by language
  WCHAR szCode[4] = {};
  CCVCommon::VGetLanguageCode(GetUserDefaultUILanguage(), szCode);
  const bool ja = lstrcmpiW(szCode, u"JA") == 0;
  // Counted in steps of four: 6 gives a distance of 24, the Japanese 5 gives 20, and k3 gives 32
  // or 20.
  const int k1 = ja ? 5 : 6, k2 = ja ? 5 : 6, k3 = ja ? 5 : 8;
  // 3 the colour-management column
  const CVCONTROLRECT& space = m_aRects[IDC_INPUT_COLORSPACE];
  const CVCONTROLRECT& profile = m_aRects[IDC_STA_PROFILE];
  const CVCONTROLRECT& emulation = m_aRects[IDC_CBO_EMULATEPRINTER];
  const int left = space.rc.left, indent = left + 40;
  if (S) y = (float)(sepiaTop + 32);
  else if (HasOption(c, u"CVPureBlackAndWhite") || HasOption(c, u"CVPrintInGrayScale"))
    y = (float)(m_aRects[IDC_CBO_GRAYSCALE].rc.top + 40);
  else y = (float)(m_aRects[IDC_CHK_GRAYSCALE].rc.top + 32);
  // Captures y by reference, so each call uses its current value and y has to be advanced between
  // calls. The own helper adds the control's stored size.
  auto place = [&](int id, int x, int cx, int cy) { ClPlace(GetDlgItem(m_hDlg, id), x, y, cx, cy); };
  auto own = [&](int id, int x) { place(id, x, m_aRects[id].cx, m_aRects[id].cy); };
  // below the options group, as grown above
  if (hGroup != nullptr) y = std::max(y, (float)(bottomOf(hGroup).bottom + 4));
  own(IDC_STA_COLOR_MANAGEMENT, left);
  y += 4.0f * k1;
  own(IDC_RB_APPLN_MANAGED_SUI, left);
  y += 4.0f * k1;
  own(IDC_RB_PRINTER_MANAGED, left);
  const int pantoneCx = emulation.cx + 6;
  // PostScript has separate RGB and CMYK lists. These lists and the two checkboxes are not among
  // the measured controls, so they borrow sizes from controls that are. From y 200 with k1 and k2
  // at 6, the RGB label and list land at 224 and 240, the CMYK pair at 264 and 280.
  if (c->m_UIState.dwPDLType == CV_PDL_PS) {
    y += 4.0f * k1;
    place(IDC_STA_RGB, indent, m_aRects[IDC_STA_RGB].cx, profile.cy);
    y += 16;
    place(IDC_CBO_RGB, indent, space.cx, space.cy);
    y += 4.0f * k2;
    place(IDC_STA_CMYK, indent, m_aRects[IDC_STA_CMYK].cx, profile.cy);
    y += 16;
    place(IDC_CBO_CMYK, indent, space.cx, space.cy);
    // Without intent y does not advance, and the emulation controls close up under the CMYK list.
    if (HasOption(c, u"CVIntent")) {
      y += 4.0f * k2;
      place(IDC_STA_INTENT, indent, profile.cx, profile.cy);
      y += 16;
      place(IDC_CBO_INTENT, indent, space.cx, space.cy);
      y += 4.0f * k3;
      place(IDC_CHK_BLACK_POINT, indent, emulation.cx, emulation.cy);
    }
    y += 4.0f * k3;
    own(IDC_STA_EMULATEPRINTER, left);
    y += 16;
    own(IDC_CBO_EMULATEPRINTER, left);
    y += 4.0f * k3;
    place(IDC_CHK_PANTONE, left, pantoneCx, emulation.cy);
  } else {
    y += 4.0f * k1;
    own(IDC_STA_PROFILE, indent);
    y += 4.0f * k1;
    own(IDC_INPUT_COLORSPACE, indent);
    // From here on the steps are fixed and do not vary with the language.
    y += 24;
    own(IDC_STA_EMULATEPRINTER, indent);
    y += 24;
    own(IDC_CBO_EMULATEPRINTER, indent);
    y += 22;
    place(IDC_CHK_PANTONE, left, pantoneCx, emulation.cy);
  }
  // 4
  ShowIf(GetDlgItem(m_hDlg, IDC_BTN_FACTORY_DEFAULTS), HasOption(c, u"CVFactoryDefaults"));
  ShowIf(GetDlgItem(m_hDlg, IDC_BTN_PRINTER_SERVICES), HasOption(c, u"CVPrinterServices"));
}

BOOL CCVColorTab::BCreateAlertWindow(HANDLE hPrinter, HWND hDlg, CCVOemUI* pPlugin) {
  // Passes the address of the member, so the window can be stored there; VReleaseAlertWindow
  // deletes it.
  return BSetupAlertArea(&m_pAlertWnd, hPrinter, hDlg, pPlugin);
}

void CCVColorTab::VReleaseAlertWindow() {
  if (m_pAlertWnd != nullptr) {
    // The window is destroyed while its object still exists. Clearing the pointer afterwards makes
    // a second call do nothing.
    m_pAlertWnd->BDestroy();
    delete m_pAlertWnd;
    m_pAlertWnd = nullptr;
  }
}
