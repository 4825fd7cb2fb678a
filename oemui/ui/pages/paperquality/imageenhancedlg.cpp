// The image enhancement dialog: each photo adjustment from its option
// (on/off radios, or Automatic and a slider of levels 1 to 4), the picture
// of the chosen effect, OK writing the six features, the modified mark for
// the page's change check, help on every control.
#include "oemui/ui/pages/paperquality/imageenhancedlg.h"

#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"

namespace {

// Runs a modal dialog whose state lives in the calling object, not in the window. IShowModal
// publishes the object through g_pIeOpenDialog; at WM_INITDIALOG IDlgProc stores it and the
// parameter block in the window, where later messages find both. Initialisation turns the options
// into check marks, slider positions, levels and bitmap ids. Clicks and slider moves change these
// and invalidate the window, and WM_PAINT draws from them. On OK, VCheckModified has to compare
// with the cached selections before VApplyToOptions writes the options; Cancel and close write
// nothing.
constexpr DWORD kIeMode = OEMCUIP_DOCPROP;

// The controls of one adjustment with a level.
struct IeLevelControls {
  LPCWSTR pszFeature;
  // iOff and iHigh are the controls labelled Off and High; they are enabled and disabled together
  // with iSlider.
  int iGroup, iPicture, iAutomatic, iSlider, iOff, iHigh;
  int iDefaultTopic;
};
// The rows must follow the Level enum, because one index picks the row here and the entries of
// m_aiLevel, m_aiLevelPicture and m_aaiLevelIds. Row 1, CVShadowLift, is kFillFlash.
constexpr IeLevelControls kIeLevels[CCVImageEnhancementDlg::kLevelCount] = {
    {u"CVContrast", IDC_CONTRAST_ENHANCEMENT, IDC_CONTRAST, IDC_CONTRAST_AUTO, IDC_SLIDER_CONTRAST, IDC_CONTRAST_OFF,
     IDC_CONTRAST_HIGH, 15438},
    {u"CVShadowLift", IDC_SHADOW_LIFT_NEW, IDC_SHADOWLIFT, IDC_SHADOWLIFT_AUTO, IDC_SLIDER_SHADOWLIFT,
     IDC_SHADOWLIFT_OFF, IDC_SHADOWLIFT_HIGH, 15439},
    {u"CVSharpness", IDC_SHARP_NESS, IDC_SHARPNESS, IDC_SHARPNESS_AUTO, IDC_SLIDER_SHARPNESS, IDC_SHARPNESS_OFF,
     IDC_SHARPNESS_HIGH, 15441},
    {u"CVSmoothing", IDC_SMOOTHING, IDC_SMOOTH, IDC_SMOOTHING_AUTO, IDC_SLIDER_SMOOTHING, IDC_SMOOTHING_OFF,
     IDC_SMOOTHING_HIGH, 15442},
};

// The fixed bitmap shown when there is no CVRedEyeReduction item. IBuildHelpTable also tests for
// this id, to give the picture no topic in that case.
constexpr int kIeRedEyeMissingPicture = 194;

// The slider position of a level keyword; 0 for "Off" (automatic), -1 for
// one that names no level.
int IeLevelOfKeyword(const std::u16string& keyword) {
  // The number doubles as the option index that VCheckModified compares and VApplyToOptions
  // selects: "Medium" is slider position 3 and is stored as option 3. Changing a number here
  // changes what OK writes.
  if (keyword == u"Off") return 0;
  if (keyword == u"On") return 1;
  if (keyword == u"Low") return 2;
  if (keyword == u"Medium") return 3;
  if (keyword == u"High") return 4;
  return -1;
}

// Null unless the block holds both apv[0] and the context in apv[1]. IShowModal and IDlgProc treat
// null as an unusable block.
CCVUIContext* IeContext(CVPAGEPARAMS* pParams) {
  return pParams != nullptr && pParams->apv[0] != nullptr ? static_cast<CCVUIContext*>(pParams->apv[1]) : nullptr;
}

// The dialog object being opened (dialogs open one at a time on the
// sheet's thread); the dialog window keeps it as its user data.
CCVImageEnhancementDlg* g_pIeOpenDialog = nullptr;

}  // namespace

CCVImageEnhancementDlg::CCVImageEnhancementDlg() = default;
CCVImageEnhancementDlg::~CCVImageEnhancementDlg() = default;

// Reads exactly cIds decimal numbers joined by single underscores. With cIds 2, "120_121" gives
// 120 and 121, while "120", "120_" and "120_121_5" fail. The callers here pass 2 or 4, and the
// local array has room for four.
BOOL CCVImageEnhancementDlg::BParsePictureIds(LPCWSTR pszText, int* piIds, int cIds) {
  if (pszText == nullptr || piIds == nullptr) return FALSE;
  int values[4] = {};
  int n = 0;
  const char16_t* p = pszText;
  while (n < cIds && n < 4) {
    if (*p < u'0' || *p > u'9') return FALSE;
    int v = 0;
    while (*p >= u'0' && *p <= u'9') v = v * 10 + (*p++ - u'0');
    values[n++] = v;
    if (n < cIds) {
      if (*p != u'_') return FALSE;
      ++p;
    }
  }
  if (*p != 0) return FALSE;
  // The caller's array is written after the whole text has passed, so a malformed name cannot
  // leave it half changed.
  for (int i = 0; i < cIds; i++) piIds[i] = values[i];
  return TRUE;
}

void CCVImageEnhancementDlg::VCacheControlHandles(HWND hDlg) { m_hDlg = hDlg; }

// Depends on m_fBusinessWording, which VInitControls sets, so it has to run after that method. The
// flag picks between two string ids and two fallback texts for the title and for three of the
// adjustments; the other labels are the same in both wordings.
void CCVImageEnhancementDlg::VSetControlTexts() {
  const bool b = m_fBusinessWording != FALSE;
  VSetWindowTextFromId(b ? 4832 : 4863, m_hDlg,
                       b ? u"CV Digital Imaging Options" : u"CV Digital Photography Lifelike technologies");
  VSetWindowTextFromId(b ? 4153 : 4862, HCtl(IDC_RED_EYE), b ? u"&RedEye Removal" : u"Automatic &red-eye removal");
  VSetWindowTextFromId(b ? 4156 : 4861, HCtl(IDC_SHADOW_LIFT_NEW), b ? u"&ShadowLift" : u"A&daptive lighting");
  VSetWindowTextFromId(b ? 4154 : 4860, HCtl(IDC_CONTRAST_ENHANCEMENT),
                       b ? u"Con&trast Enhancement" : u"Pho&to brightening");
  VSetWindowTextFromId(4161, HCtl(IDC_SMOOTHING), u"S&moothing");
  VSetWindowTextFromId(4159, HCtl(IDC_SHARP_NESS), u"&Sharpness");
  VSetWindowTextFromId(4158, HCtl(IDC_EDGE_BOOST), u"Edge&Boost");
  const int automatic[4][2] = {{IDC_CONTRAST_AUTO, 4155}, {IDC_SHADOWLIFT_AUTO, 4157}, {IDC_SHARPNESS_AUTO, 4160},
                               {IDC_SMOOTHING_AUTO, 4162}};
  for (const auto& a : automatic) VSetWindowTextFromId((UINT)a[1], HCtl(a[0]), u"Automatic");
  for (int id : {IDC_ONREDEYE, IDC_EDGEBOOST_ON}) VSetWindowTextFromId(1071, HCtl(id), u"On");
  for (int id : {IDC_OFFREDEYE, IDC_EDGEBOOST_OFF, IDC_CONTRAST_OFF, IDC_SHARPNESS_OFF, IDC_SHADOWLIFT_OFF,
                 IDC_SMOOTHING_OFF})
    VSetWindowTextFromId(1117, HCtl(id), u"Off");
  for (int id : {IDC_CONTRAST_HIGH, IDC_SHARPNESS_HIGH, IDC_SHADOWLIFT_HIGH, IDC_SMOOTHING_HIGH})
    VSetWindowTextFromId(3427, HCtl(id), u"High");
  VSetWindowTextFromId(849, HCtl(IDOK), u"&OK");
  VSetWindowTextFromId(850, HCtl(IDCANCEL), u"&Cancel");
}

// Automatic is kept as level 0 and shows the feature's third bitmap, the same one as slider
// position 3. Turning it off takes the level from where the slider stands, since a disabled slider
// keeps its position.
void CCVImageEnhancementDlg::VSetAutomatic(int iLevel, bool fAutomatic) {
  const IeLevelControls& c = kIeLevels[iLevel];
  SendMessageW(HCtl(c.iAutomatic), BM_SETCHECK, fAutomatic ? BST_CHECKED : BST_UNCHECKED, 0);
  for (int id : {c.iSlider, c.iOff, c.iHigh}) EnableWindow(HCtl(id), fAutomatic ? FALSE : TRUE);
  if (fAutomatic) {
    m_aiLevel[iLevel] = 0;
    m_aiLevelPicture[iLevel] = m_aaiLevelIds[iLevel][2];
  } else {
    VOnTrackbarMoved(iLevel, (int)SendMessageW(HCtl(c.iSlider), TBM_GETPOS, 0, 0));
  }
}

// Positions count from 1 and the bitmap ids from 0, so position 2 shows m_aaiLevelIds[iLevel][1].
// A position outside 1 to 4 gives bitmap 0, which VPaintPreview does not draw.
void CCVImageEnhancementDlg::VOnTrackbarMoved(int iLevel, int iPosition) {
  if (iLevel < 0 || iLevel >= kLevelCount) return;
  m_aiLevel[iLevel] = iPosition;
  m_aiLevelPicture[iLevel] = iPosition >= 1 && iPosition <= 4 ? m_aaiLevelIds[iLevel][iPosition - 1] : 0;
}

// Fills the controls from the current options and parses the bitmap ids out of the items' names. A
// level feature without a current option is skipped, so its level stays at the 0 that IDlgProc set
// and its controls stay as they were.
void CCVImageEnhancementDlg::VInitControls(CCVUIContext* pContext) {
  CCVUIContext& ctx = *pContext;
  m_fBusinessWording = ctx.SCurrentOption(u"CVLumagraph") == u"CVBusinessPrinting" ? TRUE : FALSE;
  auto itemName = [&](LPCWSTR pszFeature) -> LPCWSTR {
    OPTITEM* pItem = ctx.PFindItem(pszFeature);
    // pName may be a resource number in pointer form, which must not be read as text. The null
    // returned for it makes BParsePictureIds fail, and the ids stay unchanged.
    return pItem != nullptr && pItem->pName != nullptr && !IS_INTRESOURCE(pItem->pName) ? pItem->pName : nullptr;
  };
  // the two on/off adjustments
  auto onOff = [&](LPCWSTR pszFeature, int iOn, int iOff, int* piIds, int* piPicture) {
    const std::u16string option = ctx.SCurrentOption(pszFeature);
    if (option.empty()) return false;
    BParsePictureIds(itemName(pszFeature), piIds, 2);
    // Any keyword other than "Off" counts as on. The ids are stored off first, then on: from the
    // name "7_8" an "Off" option shows 7.
    const bool off = option == u"Off";
    SendMessageW(HCtl(iOn), BM_SETCHECK, off ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageW(HCtl(iOff), BM_SETCHECK, off ? BST_CHECKED : BST_UNCHECKED, 0);
    *piPicture = piIds[off ? 0 : 1];
    return true;
  };
  if (ctx.PFindItem(u"CVRedEyeReduction") == nullptr) {
    // IDC_RED_EYE, the labelled control, is hidden with the two radios, but the picture control
    // IDC_REDEYE stays and shows the fixed bitmap.
    for (int id : {IDC_ONREDEYE, IDC_OFFREDEYE, IDC_RED_EYE}) ShowWindow(HCtl(id), SW_HIDE);
    m_iRedEyePicture = kIeRedEyeMissingPicture;
  } else {
    onOff(u"CVRedEyeReduction", IDC_ONREDEYE, IDC_OFFREDEYE, m_aiRedEyeIds, &m_iRedEyePicture);
  }
  onOff(u"CVEdgeBoost", IDC_EDGEBOOST_ON, IDC_EDGEBOOST_OFF, m_aiEdgeIds, &m_iEdgePicture);
  // the four levels
  for (int i = 0; i < kLevelCount; i++) {
    const IeLevelControls& c = kIeLevels[i];
    const std::u16string option = ctx.SCurrentOption(c.pszFeature);
    if (option.empty()) continue;
    BParsePictureIds(itemName(c.pszFeature), m_aaiLevelIds[i], 4);
    const int level = IeLevelOfKeyword(option);
    if (level == 0) {
      VSetAutomatic(i, true);
    } else {
      SendMessageW(HCtl(c.iAutomatic), BM_SETCHECK, BST_UNCHECKED, 0);
      for (int id : {c.iSlider, c.iOff, c.iHigh}) EnableWindow(HCtl(id), TRUE);
      // a keyword that names no level leaves the slider where it is
      if (level > 0) SendMessageW(HCtl(c.iSlider), TBM_SETPOS, TRUE, level);
      // The position is read back instead of using level, so an unknown keyword still yields the
      // level the slider shows. For "High" the slider is set to 4 and 4 is read back.
      VOnTrackbarMoved(i, (int)SendMessageW(HCtl(c.iSlider), TBM_GETPOS, 0, 0));
    }
  }
}

// Must run before VApplyToOptions, which replaces the cached red-eye and edge values compared
// here. It can set m_fModified but does not clear it, so a change from an earlier OK stays marked
// until the page has read it. Features without an item are ignored.
void CCVImageEnhancementDlg::VCheckModified(CCVUIContext* pContext) {
  auto differs = [&](LPCWSTR pszFeature, int iValue) {
    if (pContext->PFindItem(pszFeature) != nullptr && pContext->ICachedSelection(pszFeature) != iValue)
      m_fModified = TRUE;
  };
  differs(u"CVRedEyeReduction", SendMessageW(HCtl(IDC_ONREDEYE), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
  differs(u"CVEdgeBoost", SendMessageW(HCtl(IDC_EDGEBOOST_ON), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
  for (int i = 0; i < kLevelCount; i++) differs(kIeLevels[i].pszFeature, m_aiLevel[i]);
}

// Selects by option index: 1 or 0 for the on/off features, 0 to 4 for the levels. Features without
// an item are passed over, and without the UI parameter block nothing is written.
void CCVImageEnhancementDlg::VApplyToOptions(CCVUIContext* pContext) {
  CCVUIContext& ctx = *pContext;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr) return;
  auto onOff = [&](LPCWSTR pszFeature, int iOn) {
    if (ctx.PFindItem(pszFeature) == nullptr) return;
    const int value = SendMessageW(HCtl(iOn), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    CCVCommon::ISelectOptionIndex(p, pszFeature, value, kIeMode);
    ctx.VSetCachedSelection(pszFeature, value);
  };
  onOff(u"CVRedEyeReduction", IDC_ONREDEYE);
  onOff(u"CVEdgeBoost", IDC_EDGEBOOST_ON);
  for (int i = 0; i < kLevelCount; i++) {
    const IeLevelControls& c = kIeLevels[i];
    if (ctx.PFindItem(c.pszFeature) == nullptr) continue;
    // The Automatic box is read again and, when checked, stores option 0 whatever m_aiLevel holds.
    const bool automatic = SendMessageW(HCtl(c.iAutomatic), BM_GETCHECK, 0, 0) == BST_CHECKED;
    CCVCommon::ISelectOptionIndex(p, c.pszFeature, automatic ? 0 : m_aiLevel[i], kIeMode);
  }
}

// A topic comes from the option's binding; a failed binding or a help id of -1 falls back to the
// default number. The table has 33 controls and the closing pair. With cMax below 34 the closing
// pair is not copied, so the caller must go by the returned count.
int CCVImageEnhancementDlg::IBuildHelpTable(CCVUIContext* pContext, int (*paTable)[2], int cMax) {
  auto topic = [&](LPCWSTR pszFeature, int iDefault) {
    int help = -1;
    if (pContext->IBindOptionToControl(0, pszFeature, nullptr, nullptr, kIeMode, 6, FALSE, 0, &help) != CV_OPT_OK ||
        help == -1)
      help = iDefault;
    return help;
  };
  const int R = topic(u"CVRedEyeReduction", 15437), C = topic(u"CVContrast", 15438), F = topic(u"CVShadowLift", 15439),
            E = topic(u"CVEdgeBoost", 15440), S = topic(u"CVSharpness", 15441), M = topic(u"CVSmoothing", 15442);
  const int table[34][2] = {{202, -1}, {579, R},      {571, m_iRedEyePicture == kIeRedEyeMissingPicture ? -1 : R},
                            {605, 15434}, {607, 15435}, {583, C},  {609, 15436}, {576, C},  {622, -1},   {617, C},
                            {623, -1},    {631, F},     {612, 15436}, {587, F}, {624, -1},  {618, F},    {626, -1},
                            {591, E},     {594, E},     {615, 15434}, {616, 15435}, {597, S}, {613, 15436}, {599, S},
                            {627, -1},    {619, S},     {628, -1},  {603, M},    {629, -1}, {601, M},    {614, 15436},
                            {620, M},     {630, -1},    {0, 0}};
  int n = 0;
  for (; n < 34 && n < cMax; n++) {
    paTable[n][0] = table[n][0];
    paTable[n][1] = table[n][1];
  }
  return n;
}

// Bitmap id 0 stands for no picture, after a name that could not be parsed or a slider position
// out of range. Nothing is drawn then, nor when there is no resource module.
void CCVImageEnhancementDlg::VPaintPreview(int iPictureControl, int iBitmapId) {
  if (iBitmapId <= 0 || m_hPictures == nullptr) return;
  CCVUIBase::VPaintBitmapInItem(m_hDlg, m_fRightToLeft, (UINT)iBitmapId, iPictureControl, m_hPictures, SRCCOPY);
}

// Hidden controls give no help. The context is used without a test because IDlgProc has already
// checked the block through dialogOf before it calls this.
void CCVImageEnhancementDlg::VShowHelp(CVPAGEPARAMS* pParams, HWND hControl) {
  if (hControl == nullptr || !IsWindowVisible(hControl)) return;
  CCVUIContext* pContext = IeContext(pParams);
  int table[34][2];
  const int n = IBuildHelpTable(pContext, table, 34);
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hControl, table, n, szTopic, 64)) return;
  const PRIVATEDEVMODE* pdm = pContext->PWorkDevmode();
  if (pdm == nullptr) return;
  WCHAR szFile[256];
  VSplitHelpFilePath(szFile, pdm->szHelpPath);
  BShowHtmlHelpTopic(szFile, hControl, szTopic);
}

// Returns when the dialog has ended, so the object and pParams must stay alive throughout. A bad
// block sets ERROR_INVALID_DATA and returns -1 without creating a window.
INT_PTR CCVImageEnhancementDlg::IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = IeContext(pParams);
  if (pContext == nullptr || pContext->m_pOEMUIParam == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  const WORD id = pContext->m_fRightToLeft ? IDD_DLG_IMAGE_ENHANCEMENT_RTL : IDD_DLG_IMAGE_ENHANCEMENT;
  // The former pointer is put back after the modal loop, so the global names this object just
  // while its dialog runs.
  CCVImageEnhancementDlg* pPrevious = g_pIeOpenDialog;
  g_pIeOpenDialog = this;
  const INT_PTR r = DialogBoxParamW(hModule, MAKEINTRESOURCEW(id), hwndOwner, &CCVImageEnhancementDlg::IDlgProc,
                                    reinterpret_cast<LPARAM>(pParams));
  g_pIeOpenDialog = pPrevious;
  return r;
}

INT_PTR CALLBACK CCVImageEnhancementDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The block is checked before the window data is used. The result is also null while the window
  // has no object stored yet.
  auto dialogOf = [hDlg](CVPAGEPARAMS* pParams) -> CCVImageEnhancementDlg* {
    if (IeContext(pParams) == nullptr || IeContext(pParams)->m_pOEMUIParam == nullptr) return nullptr;
    return reinterpret_cast<CCVImageEnhancementDlg*>(GetWindowLongPtrW(hDlg, GWLP_USERDATA));
  };
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    // Has to come before the dialogOf call, which reads the object back from the window.
    SetWindowLongPtrW(hDlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(g_pIeOpenDialog));
    CCVImageEnhancementDlg* pSelf = dialogOf(pParams);
    if (pSelf == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      EndDialog(hDlg, -1);
      return FALSE;
    }
    CCVImageEnhancementDlg& self = *pSelf;
    CCVUIContext* pContext = IeContext(pParams);
    auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
    self.m_hPictures = pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr;
    self.m_fRightToLeft = pContext->m_fRightToLeft;
    // The object can be opened again, and a level from the last opening must not survive for a
    // feature that has no current option now.
    for (int& level : self.m_aiLevel) level = 0;
    self.VCacheControlHandles(hDlg);
    // The range must be set before VInitControls, because a trackbar limits TBM_SETPOS to its
    // range. The low word is the minimum, 1, and the high word the maximum, 4.
    for (const IeLevelControls& c : kIeLevels) SendMessageW(self.HCtl(c.iSlider), TBM_SETRANGE, TRUE, MAKELPARAM(1, 4));
    self.VInitControls(pContext);
    self.VSetControlTexts();
    // Stored last, so messages that reach the window before or during the set-up find a null block
    // and are turned away below.
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    return TRUE;
  }
  auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  CCVImageEnhancementDlg* pSelf = dialogOf(pParams);
  if (pSelf == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVImageEnhancementDlg& self = *pSelf;
  CCVUIContext* pContext = IeContext(pParams);
  switch (uMsg) {
    case WM_HSCROLL: {
      // lParam is the trackbar's window, and its control id finds the adjustment's row. The dialog
      // is then invalidated without erasing, which brings the WM_PAINT that shows the new picture.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      for (int i = 0; i < kLevelCount; i++)
        if (kIeLevels[i].iSlider == id) {
          self.VOnTrackbarMoved(i, (int)SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
          InvalidateRect(hDlg, nullptr, FALSE);
        }
      return TRUE;
    }
    case WM_COMMAND: {
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      const int id = LOWORD(wParam);
      switch (id) {
        case IDOK:
          self.VCheckModified(pContext);
          self.VApplyToOptions(pContext);
          EndDialog(hDlg, IDOK);
          return TRUE;
        case IDCANCEL:
          // Also reached with the Esc key. The options stay as they were, since the controls are
          // written back on OK alone.
          EndDialog(hDlg, IDCANCEL);
          return TRUE;
        case IDC_ONREDEYE:
        case IDC_OFFREDEYE:
          // Index 1 is the on picture and 0 the off picture, as in VInitControls. The choice
          // itself is not kept here; OK reads it from the radio.
          self.m_iRedEyePicture = self.m_aiRedEyeIds[id == IDC_ONREDEYE ? 1 : 0];
          break;
        case IDC_EDGEBOOST_ON:
        case IDC_EDGEBOOST_OFF:
          self.m_iEdgePicture = self.m_aiEdgeIds[id == IDC_EDGEBOOST_ON ? 1 : 0];
          break;
        // Either one of the four Automatic boxes or a control with no handling here, for which
        // FALSE is returned without a repaint.
        default: {
          bool found = false;
          for (int i = 0; i < kLevelCount; i++)
            if (kIeLevels[i].iAutomatic == id) {
              self.VSetAutomatic(i, SendMessageW(self.HCtl(id), BM_GETCHECK, 0, 0) == BST_CHECKED);
              found = true;
            }
          if (!found) return FALSE;
        }
      }
      InvalidateRect(hDlg, nullptr, FALSE);
      return TRUE;
    }
    case WM_PAINT:
      self.VPaintPreview(IDC_REDEYE, self.m_iRedEyePicture);
      self.VPaintPreview(IDC_CONTRAST, self.m_aiLevelPicture[kContrast]);
      self.VPaintPreview(IDC_SHADOWLIFT, self.m_aiLevelPicture[kFillFlash]);
      self.VPaintPreview(IDC_EDGEBOOST, self.m_iEdgePicture);
      self.VPaintPreview(IDC_SHARPNESS, self.m_aiLevelPicture[kSharpness]);
      self.VPaintPreview(IDC_SMOOTH, self.m_aiLevelPicture[kSmoothing]);
      // FALSE passes the message on to the default dialog handling, which validates the update
      // region. Without that, WM_PAINT would keep coming.
      return FALSE;
    case WM_CLOSE:
      // Closing the window counts as Cancel.
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: self.VShowHelp(pParams, CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam)); return TRUE;
    default:
      return FALSE;
  }
}
