// The Advanced Color Settings dialog: rows offered by the driver, slider and
// edit box kept in step, the before/after preview, and what OK stores.
#include "oemui/ui/pages/color/advcolordlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/devmode.h"
#include "common/help.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colordialogs.h"
#include "oemui/ui/pages/color/colordib.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

// The controls of one row and the option of "CVAdvancedColorSetting" that
// offers it.
struct AdvRow {
  // Control ids of the row. An iSwatch of 0 marks a row without a colour swatch, and VShowRows
  // skips that id instead of looking it up.
  int iLabel, iEdit, iPlaceholder, iMin, iZero, iMax, iSwatch;
  LPCWSTR pszKeyword;
  UINT uText;
  LPCWSTR pszText;
};
// The index of a row is also the index of its Slider in m_aSliders and of its step byte in the
// DEVMODE, and VApplyCompactLayout finds the inks at kCyan + k. A row can therefore not be moved
// here without moving it in those places too.
constexpr AdvRow kAdvRows[CCVAdvColorDlg::kRowCount] = {
    {IDC_STA_BRIGHTNESS, IDC_EDIT_BRIGHTNESS, IDC_SLIDER_BRIGHTNESS, IDC_STA_DARKER, IDC_STA_ZERO, IDC_STA_LIGHTER, 0,
     u"Brightness", 4406, u"&Brightness:"},
    {IDC_STA_SATURATION, IDC_EDIT_SATURATION, IDC_SLIDER_SATURATION, IDC_STA_MUTED, IDC_STA_ZERO1, IDC_STA_VIBRANT, 0,
     u"Saturation", 4407, u"&Saturation:"},
    {IDC_STA_COLORTONE, IDC_EDIT_COLORTONE, IDC_SLIDER_COLORTONE, IDC_STA_COOLER, IDC_STA_ZERO2, IDC_STA_WARMER, 0,
     u"ColorTone", 4408, u"Color &Tone:"},
    {IDC_STA_CYAN, IDC_EDIT_CYAN, IDC_SLIDER_CYAN, IDC_STA_CYAN_MIN, IDC_STA_ZERO3, IDC_STA_CYAN_MAX, IDC_CYAN_BMP,
     u"CyanRange", 4305, u"Cy&an:"},
    {IDC_STA_MAGENTA, IDC_EDIT_MAGENTA, IDC_SLIDER_MAGENTA, IDC_STA_MAGENTA_MIN, IDC_STA_ZERO4, IDC_STA_MAGENTA_MAX,
     IDC_MAGENTA_BMP, u"MagentaRange", 4306, u"&Magenta:"},
    {IDC_STA_YELLOW, IDC_EDIT_YELLOW, IDC_SLIDER_YELLOW, IDC_STA_YELLOW_MIN, IDC_STA_ZERO5, IDC_STA_YELLOW_MAX,
     IDC_YELLOW_BMP, u"YellowRange", 4307, u"&Yellow:"},
    {IDC_STA_BLACK, IDC_EDIT_BLACK, IDC_SLIDER_BLACK, IDC_STA_BLACK_MIN, IDC_STA_ZERO6, IDC_STA_BLACK_MAX,
     IDC_BLACK_BMP, u"BlackRange", 4308, u"Blac&k:"},
};
// The driver features the ink steps are picked in.
constexpr LPCWSTR kInkFeatures[4] = {u"CVCyanBrightness", u"CVMagentaBrightness", u"CVYellowBrightness",
                                     u"CVBlackBrightness"};
// Rows in the order their offer is tested.
constexpr int kOfferOrder[CCVAdvColorDlg::kRowCount] = {3, 4, 5, 6, 0, 1, 2};

// The controls of one row share the second number: 743 to 746, 793 and 800 all lead to 15272. The
// count given to BShowControlHelp includes the closing {0, 0} pair.
constexpr int kAdvHelp[][2] = {
    {743, 15272}, {744, 15272}, {745, 15272}, {746, 15272}, {793, 15272}, {800, 15272},
    {747, 15271}, {748, 15271}, {749, 15271}, {750, 15271}, {794, 15271}, {801, 15271},
    {751, 15273}, {752, 15273}, {753, 15273}, {754, 15273}, {795, 15273}, {802, 15273},
    {755, 15447}, {765, 15447}, {757, 15447}, {762, 15447}, {796, 15447}, {803, 15447}, {728, 15447},
    {759, 15448}, {780, 15448}, {781, 15448}, {782, 15448}, {797, 15448}, {804, 15448}, {725, 15448},
    {783, 15449}, {784, 15449}, {785, 15449}, {786, 15449}, {798, 15449}, {805, 15449}, {726, 15449},
    {787, 15446}, {788, 15446}, {789, 15446}, {790, 15446}, {799, 15446}, {806, 15446}, {727, 15446},
    {742, 15450}, {792, 15450}, {882, 15450},
    {791, -1},    {760, -1},    {883, -1},
    {0, 0},
};

// The colour section's seven steps (brightness, saturation, colour tone,
// cyan, magenta, yellow, black) at offset 212 of the working DEVMODE.
signed char* AdvSteps(PRIVATEDEVMODE* pdm) {
  // This is a view into the structure and not a copy, so a write through it changes the DEVMODE at
  // once. Each step is one signed byte.
  return reinterpret_cast<signed char*>(reinterpret_cast<BYTE*>(pdm) + 212);
}

// A leading "-" and decimal digits only ("-" alone included).
bool AdvIsSignedDecimal(const std::u16string& s) {
  // The sign is accepted at index 0 alone: "-12" passes, while "1-2" fails at index 1.
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] >= u'0' && s[i] <= u'9') && !(i == 0 && s[i] == u'-')) return false;
  // The empty string gets here too and counts as valid.
  return true;
}

// The edit box's signed number; an empty text or a lone "-" read 0.
int AdvReadInt(HWND hwnd) { return cvcolordlg::ParseTruncated(cvcolordlg::EditText(hwnd)); }

// The dialog object is a member of the colour page, so its state outlives a single opening of the
// dialog. Null parameters or a missing page give null, which callers must test before each use.
CCVAdvColorDlg* AdvDialogOf(const CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[0] == nullptr) return nullptr;
  return &static_cast<CCVColorTab*>(pParams->apv[0])->m_AdvColorDlg;
}

}  // namespace

// ------------------------------------------------------------------- dialog

CCVAdvColorDlg::CCVAdvColorDlg() = default;
CCVAdvColorDlg::~CCVAdvColorDlg() = default;

// Runs the dialog modally from the left-to-right or right-to-left template. -1 means it could not
// start for lack of a page; otherwise the result is that of IRunColorDialog.
INT_PTR CCVAdvColorDlg::IShowModal(HWND hwndOwner, CVPAGEPARAMS* pParams) {
  if (AdvDialogOf(pParams) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  return IRunColorDialog(hwndOwner, pParams, IDD_DLG_ADV_COLORSETTING, IDD_DLG_ADV_COLORSETTING_RTL, IDlgProc);
}

// -1 tells the WM_COMMAND handler that the sender is no edit box, so that it goes on to test for
// OK and Cancel.
int CCVAdvColorDlg::IRowOfEdit(int iId) const {
  for (int i = 0; i < kRowCount; ++i)
    if (kAdvRows[i].iEdit == iId) return i;
  return -1;
}

void CCVAdvColorDlg::VSetTexts() {
  HWND h = m_hDlg;
  CCVUIContext& ctx = *m_pContext;
  // Both conditions must hold for the other title: the PCL3 page language and a current
  // CVSimplifiedUI option. The dialog window and its group box then carry the same words.
  const bool fMoreOptions = ctx.m_dwPDLType == CV_PDL_PCL3 && ctx.BHasCurrentOption(u"CVSimplifiedUI");
  const UINT uTitle = fMoreOptions ? 5332 : 4303;
  LPCWSTR pszTitle = fMoreOptions ? u"More color options" : u"Advanced Color Settings";
  VSetWindowTextFromId(uTitle, h, pszTitle);
  VSetWindowTextFromId(uTitle, GetDlgItem(h, IDC_GB_ADV_COLORSETTING), pszTitle);
  for (const AdvRow& r : kAdvRows) VSetWindowTextFromId(r.uText, GetDlgItem(h, r.iLabel), r.pszText);
  // The end labels of the ink rows are absent here because VReadInkRanges fills them from the
  // driver's own range names.
  const struct {
    int id;
    UINT uText;
    LPCWSTR psz;
  } texts[] = {
      {IDC_STA_DARKER, 1049, u"Darker"}, {IDC_STA_LIGHTER, 1052, u"Lighter"}, {IDC_STA_MUTED, 1059, u"Muted"},
      {IDC_STA_VIBRANT, 1061, u"Vibrant"}, {IDC_STA_COOLER, 1054, u"Cooler"}, {IDC_STA_WARMER, 1057, u"Warmer"},
      {IDC_GB_PREVIEW, 4304, u"Preview"}, {IDOK, 849, u"&OK"}, {IDCANCEL, 850, u"&Cancel"},
  };
  for (const auto& t : texts) VSetWindowTextFromId(t.uText, GetDlgItem(h, t.id), t.psz);
  for (const AdvRow& r : kAdvRows) VSetWindowTextFromId((UINT)-1, GetDlgItem(h, r.iZero), u"0");
  // The wide-bed case picks other string ids for the two picture labels; the text passed with them
  // is the same.
  const bool fWide = ctx.BIsWidebedPrinter();
  VSetWindowTextFromId(fWide ? 6544 : 4821, GetDlgItem(h, IDC_STA_BEFOREIMAGE), u"Before:");
  VSetWindowTextFromId(fWide ? 6545 : 4822, GetDlgItem(h, IDC_STA_AFTERIMAGE), u"After:");
}

// Takes the range of each ink from the display name of its option. It must run before VShowRows,
// which hands iMin and iMax to the trackbars when it creates them.
void CCVAdvColorDlg::VReadInkRanges() {
  for (int i = kCyan; i <= kBlack; ++i) {
    LPWSTR pszName = nullptr;
    if (IGetOptionDisplayNameEx(m_pContext->m_pOEMUIParam, u"CVAdvancedColorSetting", kAdvRows[i].pszKeyword,
                                &pszName) != 0 ||
        pszName == nullptr)
      return;  // this ink and the ones after it keep the range 0..0
    // The name is copied first because the driver helper's buffer is freed on the next line,
    // before the text is taken apart.
    const std::u16string name = pszName;
    LocalFree(pszName);
    const size_t cut = name.find(u'_');
    Slider& s = m_aSliders[i];
    if (cut == std::u16string::npos) {
      // a name that is no "minimum_maximum" range offers nothing to move
      s.iMin = s.iMax = 0;
      SetWindowTextW(GetDlgItem(m_hDlg, kAdvRows[i].iMin), u"0");
      SetWindowTextW(GetDlgItem(m_hDlg, kAdvRows[i].iMax), u"0");
      continue;
    }
    // For "-5_5" the cut is at index 2, giving "-5" and "5". A further part is dropped: in
    // "-5_5_x" the second half "5_x" is shortened to "5". The same two texts serve as labels and,
    // parsed, as limits.
    std::u16string first = name.substr(0, cut), second = name.substr(cut + 1);
    const size_t cut2 = second.find(u'_');
    if (cut2 != std::u16string::npos) second.resize(cut2);
    SetWindowTextW(GetDlgItem(m_hDlg, kAdvRows[i].iMin), first.c_str());
    SetWindowTextW(GetDlgItem(m_hDlg, kAdvRows[i].iMax), second.c_str());
    s.iMin = cvcolordlg::ParseTruncated(first);
    s.iMax = cvcolordlg::ParseTruncated(second);
  }
}

// Shows the rows whose keyword the driver lists, hides the others, and creates trackbars for the
// shown ones. Ranges and values must already be in m_aSliders, since each trackbar starts from
// them.
void CCVAdvColorDlg::VShowRows() {
  OEMCUIPPARAM* p = m_pContext->m_pOEMUIParam;
  LPWSTR* ppszKeywords = nullptr;
  DWORD c = 0;
  if (IGetOptionKeywords(p, u"CVAdvancedColorSetting", &ppszKeywords, &c, OEMCUIP_DOCPROP) != 0 ||
      ppszKeywords == nullptr)
    return;  // the rows stay as the template has them, without trackbars
  for (int i : kOfferOrder) {
    const AdvRow& r = kAdvRows[i];
    const BOOL fOffered = CCVUIContext::BIsStringInList(const_cast<const LPCWSTR*>(ppszKeywords), c, r.pszKeyword);
    // The placeholder is left out of this list; it supplies the window and the control id for the
    // trackbar below.
    for (int id : {r.iLabel, r.iEdit, r.iMin, r.iZero, r.iMax, r.iSwatch}) {
      HWND hwnd = id != 0 ? GetDlgItem(m_hDlg, id) : nullptr;
      if (hwnd == nullptr) continue;
      EnableWindow(hwnd, fOffered);
      ShowWindow(hwnd, fOffered ? SW_SHOW : SW_HIDE);
    }
    if (!fOffered) continue;
    Slider& s = m_aSliders[i];
    CVSLIDERINFO info{};
    info.hwndPlaceholder = GetDlgItem(m_hDlg, r.iPlaceholder);
    info.iControlId = r.iPlaceholder;
    info.iMin = s.iMin;
    info.iMax = s.iMax;
    info.iPos = s.iValue;
    // A range of -50 to 50 spans 100 and gets a tick every 10 steps; -5 to 5 spans 10 and gets one
    // at each step.
    info.iTicFrequency = s.iMax - s.iMin >= 100 ? 10 : 1;
    info.hwndInsertAfter = s.hwndEdit;
    if (info.hwndPlaceholder != nullptr)
      VCreateTrackbar(m_hDlg, reinterpret_cast<HINSTANCE>(HGetPluginModule()), &info);
    // Stays null when the template has no placeholder. The edit, scroll and layout code all test
    // for that.
    s.hwndTrackbar = info.hwndTrackbar;
    // One offered row among brightness, saturation and colour tone is enough to keep the
    // template's layout, because the compact one reuses the space of those rows.
    if (i <= kColorTone) m_fCompactLayout = FALSE;
  }
  VFreeStringArray(ppszKeywords, c);
}

// A control that does not exist measures as all zeros, so callers need no test of their own.
void CCVAdvColorDlg::VMeasure(int iId, Measured* pOut) {
  *pOut = {};
  if (HWND hwnd = GetDlgItem(m_hDlg, iId)) VGetChildRect(m_hDlg, hwnd, &pOut->rc, &pOut->cx, &pOut->cy);
}

// The size comes from the earlier measurement and the stacking order is kept. SWP_NOCOPYBITS
// discards the old pixels, so the control is drawn afresh at its new place.
void CCVAdvColorDlg::VMoveTo(int iId, const Measured& m, int iLeft, int iTop) {
  if (HWND hwnd = GetDlgItem(m_hDlg, iId))
    SetWindowPos(hwnd, nullptr, iLeft, iTop, m.cx, m.cy, SWP_NOZORDER | SWP_NOCOPYBITS);
}

// Moves the four ink rows up into the area of the hidden rows, then fits the group boxes, buttons
// and preview pictures around them.
void CCVAdvColorDlg::VApplyCompactLayout() {
  // everything is measured before anything moves
  auto M = [&](int id) {
    Measured m;
    VMeasure(id, &m);
    return m;
  };
  const Measured satLabel = M(IDC_STA_SATURATION), satEdit = M(IDC_EDIT_SATURATION),
                 satSlider = M(IDC_SLIDER_SATURATION), muted = M(IDC_STA_MUTED);
  const Measured toneLabel = M(IDC_STA_COLORTONE), toneEdit = M(IDC_EDIT_COLORTONE),
                 toneSlider = M(IDC_SLIDER_COLORTONE), cooler = M(IDC_STA_COOLER);
  // The cyan row is the reference for the yellow and black rows and for the After picture, yet it
  // is the first to move. Reading its position later would shift all of these.
  const Measured cyanLabel = M(IDC_STA_CYAN), cyanEdit = M(IDC_EDIT_CYAN), cyanSlider = M(IDC_SLIDER_CYAN),
                 cyanMin = M(IDC_STA_CYAN_MIN), cyanSwatch = M(IDC_CYAN_BMP);
  const Measured group = M(IDC_GB_ADV_COLORSETTING), preview = M(IDC_GB_PREVIEW);
  const Measured before = M(IDC_STA_BEFOREIMAGE), beforePic = M(IDC_PREVIEW_BEFORE);
  const Measured afterPic = M(IDC_PREVIEW);
  const Measured ok = M(IDOK), cancel = M(IDCANCEL);

  // Target positions of one ink row. An iSliderLeft of -1 means that the slider keeps its own left
  // edge.
  struct Place {
    int iLabelTop, iEditTop, iSliderLeft, iSliderTop, iSwatchTop, iRangeTop;
  };
  // The entries stand for cyan, magenta, yellow and black. With the saturation label at top 100,
  // the cyan label goes to 55 and its swatch to 75. With the cyan label originally at 200, yellow
  // goes to 180 and black to 240. In every row the swatch sits 20 below the label.
  const Place places[4] = {
      {satLabel.rc.top - 45, satEdit.rc.top - 20, satSlider.rc.left, satSlider.rc.top - 20, satLabel.rc.top - 25,
       muted.rc.top - 20},
      {toneLabel.rc.top - 35, toneEdit.rc.top - 10, toneSlider.rc.left, toneSlider.rc.top - 10,
       toneLabel.rc.top - 15, cooler.rc.top - 10},
      {cyanLabel.rc.top - 20, cyanEdit.rc.top - 20, -1, cyanSlider.rc.top - 20, cyanLabel.rc.top,
       cyanMin.rc.top - 20},
      {cyanLabel.rc.top + 40, cyanEdit.rc.top + 40, -1, cyanSlider.rc.top + 40, cyanLabel.rc.top + 60,
       cyanMin.rc.top + 40},
  };
  for (int k = 0; k < 4; ++k) {
    const AdvRow& r = kAdvRows[kCyan + k];
    const Place& p = places[k];
    // Measuring here is early enough, because each pass moves the controls of its own row and no
    // others.
    const Measured label = M(r.iLabel), edit = M(r.iEdit), slider = M(r.iPlaceholder), swatch = M(r.iSwatch);
    VMoveTo(r.iLabel, label, label.rc.left, p.iLabelTop);
    VMoveTo(r.iEdit, edit, edit.rc.left, p.iEditTop);
    const int iSliderLeft = p.iSliderLeft >= 0 ? p.iSliderLeft : slider.rc.left;
    VMoveTo(r.iPlaceholder, slider, iSliderLeft, p.iSliderTop);
    // The trackbar is a window separate from its placeholder and has to be given the same
    // rectangle, or it would stay at the old place.
    if (HWND hwndTrack = m_aSliders[kCyan + k].hwndTrackbar)
      SetWindowPos(hwndTrack, nullptr, iSliderLeft, p.iSliderTop, slider.cx, slider.cy, SWP_NOZORDER | SWP_NOCOPYBITS);
    // All four swatches line up on the left edge that the cyan swatch had before the move.
    VMoveTo(r.iSwatch, swatch, cyanSwatch.rc.left, p.iSwatchTop);
    for (int id : {r.iMin, r.iZero, r.iMax}) {
      const Measured m = M(id);
      VMoveTo(id, m, m.rc.left, p.iRangeTop);
    }
  }
  // both group boxes close below the last ink row (the black one, whose
  // range labels end it), and the buttons sit under them
  const Measured blackRange = M(IDC_STA_BLACK_MIN);
  // The black labels are measured after the loop, so this is their new position. The boxes keep
  // their tops and change height: a top of 10 and a bottom of 300 give 290.
  const int iGroupBottom = blackRange.rc.bottom + 8;
  for (int id : {IDC_GB_ADV_COLORSETTING, IDC_GB_PREVIEW}) {
    const Measured& m = id == IDC_GB_PREVIEW ? preview : group;
    if (HWND hwnd = GetDlgItem(m_hDlg, id))
      SetWindowPos(hwnd, nullptr, m.rc.left, m.rc.top, m.cx, iGroupBottom - m.rc.top, SWP_NOZORDER | SWP_NOCOPYBITS);
  }
  // OK moves 50 to the left and Cancel 10, which changes the distance between them by 40.
  VMoveTo(IDOK, ok, ok.rc.left - 50, iGroupBottom + 8);
  VMoveTo(IDCANCEL, cancel, cancel.rc.left - 10, iGroupBottom + 8);
  VMoveTo(IDC_STA_BEFOREIMAGE, before, before.rc.left, group.rc.top + 15);
  VMoveTo(IDC_PREVIEW_BEFORE, beforePic, beforePic.rc.left, group.rc.top + 28);
  const Measured after = M(IDC_STA_AFTERIMAGE);
  // The After label takes the size of the Before label and sits 20 above its picture, whose top is
  // the former top of the cyan slider.
  if (HWND hwnd = GetDlgItem(m_hDlg, IDC_STA_AFTERIMAGE))
    SetWindowPos(hwnd, nullptr, after.rc.left, cyanSlider.rc.top - 20, before.cx, before.cy,
                 SWP_NOZORDER | SWP_NOCOPYBITS);
  VMoveTo(IDC_PREVIEW, afterPic, afterPic.rc.left, cyanSlider.rc.top);
}

// Prepares the dialog in a fixed order: ranges, then values, then trackbars built from both, then
// the layout, which depends on the rows shown. The caller has already checked pParams and the page
// in apv[0].
BOOL CCVAdvColorDlg::BInit(HWND hDlg, CVPAGEPARAMS* pParams) {
  m_hDlg = hDlg;
  m_pParams = pParams;
  m_pContext = static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPage = static_cast<CCVColorTab*>(pParams->apv[0]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[4]);
  // Returning here leaves DWLP_USER unset in IDlgProc, so later messages find no dialog object and
  // are not handled.
  if (m_pContext == nullptr || m_pContext->m_pOEMUIParam == nullptr) return FALSE;
  m_pPublicDM = m_pContext->m_pOEMUIParam->pPublicDM;
  m_hResources = pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr;
  m_hStringModule = pPage->m_hStringModule;
  m_pOEMUIParam = m_pContext->m_pOEMUIParam;

  for (int i = 0; i < kRowCount; ++i) {
    // The object is used again at the next opening, so old values and the handles of destroyed
    // windows must be cleared.
    m_aSliders[i] = Slider{};
    m_aSliders[i].iPlaceholderId = kAdvRows[i].iPlaceholder;
    m_aSliders[i].hwndEdit = GetDlgItem(hDlg, kAdvRows[i].iEdit);
    // The first three rows have a fixed range of -50 to 50. The ink rows wait at the cleared state
    // for VReadInkRanges.
    if (i <= kColorTone) {
      m_aSliders[i].iMin = -50;
      m_aSliders[i].iMax = 50;
    }
  }
  VSetTexts();
  VReadInkRanges();
  const signed char* pSteps = AdvSteps(&m_pContext->m_UIState);
  for (int i = 0; i < kRowCount; ++i) {
    m_aSliders[i].iValue = pSteps[i];
    cvcolordlg::SetEditNumber(m_aSliders[i].hwndEdit, pSteps[i]);
    // Three characters are just enough for "-50". The limit applies to typing, not to text set by
    // the program.
    SendMessageW(m_aSliders[i].hwndEdit, EM_LIMITTEXT, 3, 0);
  }
  VShowRows();
  // VShowRows has to run first, as it clears this flag when one of the upper rows is offered.
  if (m_fCompactLayout) VApplyCompactLayout();
  if (GetDlgItem(hDlg, IDC_PREVIEW) != nullptr) VUpdatePreview();
  return TRUE;
}

void CCVAdvColorDlg::VUpdatePreview() {
  // The same narrowing to a signed byte as in VOnOk, so the preview works with exactly the steps
  // that would be stored.
  auto lo = [&](int i) { return (signed char)(BYTE)m_aSliders[i].iValue; };
  // The transform takes its arguments in another order than the rows: saturation before
  // brightness, and black before the other inks.
  m_Transform.BUpdate(lo(kSaturation), lo(kBrightness), lo(kColorTone), lo(kBlack), lo(kCyan), lo(kMagenta),
                      lo(kYellow));
  // Nothing is drawn here; the invalidated dialog gets a WM_PAINT, and VPaint applies the new
  // transform. The background is not erased.
  InvalidateRect(m_hDlg, nullptr, FALSE);
}

// Carries typed text over to the trackbar, the stored value and the preview. The text may still be
// incomplete, so a number out of range stays visible until VOnEditLeft replaces it.
void CCVAdvColorDlg::VOnEditChanged(int iRow) {
  Slider& s = m_aSliders[iRow];
  const std::u16string text = cvcolordlg::EditText(s.hwndEdit);
  if (!text.empty() && !AdvIsSignedDecimal(text)) {
    cvcolordlg::SetEditNumber(s.hwndEdit, cvcolordlg::ParseTruncated(text));
    // Position 3 is the end of the longest text that can be typed, so the caret lands behind the
    // rewritten number and typing can go on.
    SendMessageW(s.hwndEdit, EM_SETSEL, 3, 3);
  }
  // Read again from the control, because the text may just have been replaced.
  const int v = AdvReadInt(s.hwndEdit);
  if (s.hwndTrackbar != nullptr) {
    // The trackbar limits the position to its range, and reading it back yields the usable value.
    // Typing 80 in a row of -50 to 50 sets iValue to 50 while the box still shows 80.
    SendMessageW(s.hwndTrackbar, TBM_SETPOS, TRUE, v);
    s.iValue = (int)SendMessageW(s.hwndTrackbar, TBM_GETPOS, 0, 0);
  } else {
    // without a trackbar the row's range keeps the value storable
    s.iValue = std::clamp(v, std::min(s.iMin, s.iMax), std::max(s.iMin, s.iMax));
  }
  if (GetDlgItem(m_hDlg, IDC_PREVIEW) != nullptr) VUpdatePreview();
}

// Tidies the text once the focus leaves: an empty box or a lone "-" becomes 0, and a number
// outside the range becomes the nearer limit, so 80 turns into 50 in a row of -50 to 50.
void CCVAdvColorDlg::VOnEditLeft(int iRow) {
  Slider& s = m_aSliders[iRow];
  const std::u16string text = cvcolordlg::EditText(s.hwndEdit);
  if (text == u"-") cvcolordlg::SetEditNumber(s.hwndEdit, 0);
  const int v = AdvReadInt(s.hwndEdit);
  if (text.empty()) cvcolordlg::SetEditNumber(s.hwndEdit, 0);
  else if (v < s.iMin) cvcolordlg::SetEditNumber(s.hwndEdit, s.iMin);
  else if (v > s.iMax) cvcolordlg::SetEditNumber(s.hwndEdit, s.iMax);
}

void CCVAdvColorDlg::VOnScroll(HWND hwndTrackbar) {
  for (Slider& s : m_aSliders) {
    // The null test keeps a message without a control handle from matching a row that has no
    // trackbar.
    if (s.hwndTrackbar == nullptr || s.hwndTrackbar != hwndTrackbar) continue;
    // The position is asked from the control because WM_HSCROLL carries it in wParam for thumb
    // movements only, not for keys or clicks on the channel.
    const int iPos = (int)SendMessageW(hwndTrackbar, TBM_GETPOS, 0, 0);
    cvcolordlg::SetEditNumber(s.hwndEdit, iPos);
    s.iValue = iPos;
    if (GetDlgItem(m_hDlg, IDC_PREVIEW) != nullptr) VUpdatePreview();
    return;
  }
}

// Stores all seven steps in the working DEVMODE, then selects the matching driver option for the
// four inks. Brightness, saturation and colour tone have no such option here and live in the step
// bytes alone.
void CCVAdvColorDlg::VOnOk() {
  signed char* pSteps = AdvSteps(&m_pContext->m_UIState);
  for (int i = 0; i < kRowCount; ++i) pSteps[i] = (signed char)(BYTE)m_aSliders[i].iValue;
  for (int k = 0; k < 4; ++k) {
    // The step's decimal text is the option keyword: -3 selects "-3". Copying char by char into
    // UTF-16 works because digits and the minus sign are plain ASCII.
    std::string s = std::to_string((int)pSteps[kCyan + k]);
    const std::u16string keyword(s.begin(), s.end());
    ISelectOptionByKeyword(m_pContext->m_pOEMUIParam, kInkFeatures[k], keyword.c_str(), OEMCUIP_DOCPROP);
  }
}

void CCVAdvColorDlg::VPaint() {
  PAINTSTRUCT psDialog;
  // This pair draws nothing but validates the dialog's update region. IDlgProc reports WM_PAINT as
  // handled, so without it Windows would keep sending the message.
  BeginPaint(m_hDlg, &psDialog);
  EndPaint(m_hDlg, &psDialog);
  const BOOL fMirror = m_pContext->m_fRightToLeft;
  const struct {
    UINT uBitmap;
    int iControl;
  } pictures[] = {
      {IDB_SWATCH_CYAN, IDC_CYAN_BMP},   {IDB_SWATCH_MAGENTA, IDC_MAGENTA_BMP}, {IDB_SWATCH_YELLOW, IDC_YELLOW_BMP},
      {IDB_SWATCH_BLACK, IDC_BLACK_BMP}, {IDB_COLOR_SAMPLE, IDC_PREVIEW_BEFORE},
  };
  // The visibility test skips the swatches of inks that VShowRows has hidden.
  for (const auto& p : pictures)
    if (IsWindowVisible(GetDlgItem(m_hDlg, p.iControl)))
      VPaintBitmapInItem(m_hDlg, fMirror, p.uBitmap, p.iControl, m_hResources, SRCCOPY);

  HWND hwndAfter = GetDlgItem(m_hDlg, IDC_PREVIEW);
  if (hwndAfter == nullptr) return;
  PAINTSTRUCT ps;
  // The After picture is painted through its own control, which needs its own BeginPaint and
  // EndPaint.
  HDC hdc = BeginPaint(hwndAfter, &ps);
  CVTRANSFORMEDDIB dib;
  if (hdc != nullptr &&
      BTransformDibResource(
          m_hResources, IDB_COLOR_SAMPLE,
          [&](BYTE* r, BYTE* g, BYTE* b) { m_Transform.VTransformPixel(r, g, b); }, &dib)) {
    RECT rc{};
    GetClientRect(hwndAfter, &rc);
    // The picture is centred: in a client area 200 wide, a bitmap 160 wide starts at 100 - 80 =
    // 20.
    const int cxMid = (rc.left + rc.right) / 2, cyMid = (rc.top + rc.bottom) / 2;
    SetMapMode(hdc, MM_ANISOTROPIC);
    // A null palette is a normal case; the bitmap is then drawn without selecting one.
    HPALETTE hPal = HCreateDibPalette(dib), hOldPal = nullptr;
    if (hPal != nullptr) {
      hOldPal = SelectPalette(hdc, hPal, FALSE);
      RealizePalette(hdc);
    }
    StretchDIBits(hdc, cxMid - dib.cx / 2, cyMid - dib.cy / 2, dib.cx, dib.cy, 0, 0, dib.cx, dib.cy, dib.pBits,
                  dib.pInfo, DIB_RGB_COLORS, SRCCOPY);
    if (hPal != nullptr) {
      // The old palette goes back first, since a palette still selected into a device context must
      // not be deleted.
      SelectPalette(hdc, hOldPal, FALSE);
      DeleteObject(hPal);
    }
  }
  // Also reached when the sample could not be transformed, so that a successful BeginPaint always
  // has its EndPaint.
  if (hdc != nullptr) EndPaint(hwndAfter, &ps);
}

// Keeps the page parameters in DWLP_USER and derives the dialog object from them anew for each
// message.
INT_PTR CALLBACK CCVAdvColorDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    CCVAdvColorDlg* self = AdvDialogOf(pParams);
    if (self == nullptr || !self->BInit(hDlg, pParams)) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    // kept last: edit notifications while the boxes were filled found none
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
    // FALSE tells Windows not to set the default keyboard focus; it does not close the dialog.
    return FALSE;
  }
  // Messages that arrive before WM_INITDIALOG has finished read 0 here and leave through the null
  // test below.
  auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  CCVAdvColorDlg* self = AdvDialogOf(pParams);
  if (self == nullptr || self->m_pContext == nullptr || self->m_pContext->m_pOEMUIParam == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      const int iRow = self->IRowOfEdit(id);
      // Edit boxes are dealt with first. Notifications other than a change or a loss of focus are
      // reported as handled without any action.
      if (iRow >= 0) {
        if (code == EN_CHANGE) self->VOnEditChanged(iRow);
        else if (code == EN_KILLFOCUS) self->VOnEditLeft(iRow);
        return TRUE;
      }
      if (id == IDOK) {
        self->VOnOk();
        EndDialog(hDlg, IDOK);
        return TRUE;
      }
      // Ends without calling VOnOk, so the DEVMODE keeps the steps it had when the dialog opened.
      // The Escape key arrives here as well.
      if (id == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      // the close box stores nothing, but the page refreshes as after OK
      EndDialog(hDlg, IDOK);
      return TRUE;
    // lParam holds the handle of the trackbar that moved, and VOnScroll uses it to find the row.
    case WM_HSCROLL:
      self->VOnScroll(reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_PAINT:
      self->VPaint();
      return TRUE;
    // F1 help and the right-click menu message share one path; HGetHelpTarget works out the
    // control from whichever message came.
    case WM_HELP:
    case WM_CONTEXTMENU:
      BShowControlHelp(HGetHelpTarget(hDlg, uMsg, wParam, lParam), kAdvHelp, (int)(sizeof kAdvHelp / sizeof kAdvHelp[0]),
                       self->m_pContext->m_UIState.szHelpPath);
      return TRUE;
    default:
      return FALSE;
  }
}
