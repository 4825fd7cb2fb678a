// The layout and margins dialog: the choices read from the options at
// opening, the radio buttons' rules (a stored oversize paper allows only
// the oversize layout; borderless turns the layouts off and the
// enlargement choice on), the usage text of the current choice, the
// picture, OK writing the four features and help on the controls.
#include "oemui/ui/pages/paperquality/layoutmarginsdlg.h"

#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/formstore.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"

namespace {

// Runs a modal dialog on the page's own m_LayoutMarginsDlg member, which IDlgProc reaches through
// apv[0] of the parameter block. BOnInitDialog turns the stored selections into check marks and
// state fields; BOnCommand keeps the radios consistent, sets the usage text and invalidates the
// pictures. The next WM_PAINT reads the radios back and hands the result to the sketch in apv[2].
// VOnOK reads the check marks again, so they are the record of the choice, even on disabled
// radios. OK, Cancel and close call VDetachConstraints before EndDialog.
constexpr DWORD kLmMode = OEMCUIP_DOCPROP;

// Tests the block but not apv[1], so the result can be null. IShowModal and the page check in
// IDlgProc rule that out before the methods that use the context directly are called.
CCVUIContext* LmContext(CVPAGEPARAMS* pParams) {
  return pParams != nullptr ? static_cast<CCVUIContext*>(pParams->apv[1]) : nullptr;
}

// The usage texts and their English fallbacks.
struct LmUsage {
  int iId;
  // Picks the setter in VSetUsage: VSetWindowTextFromIdLong for the layout and borderless texts,
  // VSetWindowTextFromId for the margin texts.
  bool fLong;
  const char16_t* pszText;
};
constexpr LmUsage kLmUsage[] = {
    {4964, false, u"Use this margin set for common plots"},
    {4966, false, u"Use this margin set to ensure the best possible quality at the borders of the printed area"},
    {4965, false,
     u"Use this margin set to decrease the margins. Warning, this setting might cause printhead crashes in some "
     u"cases. In this cases, the printer will default to normal margins and some clipping might occur"},
    {5409, true,
     u"This is the way desktop printers work. You will get a paper of size equal to that of the paper you have "
     u"selected in the driver."},
    {5410, true,
     u"Use this setting when the contents to be printed have a size equal to that of the paper you have selected "
     u"in the driver. The printer will add its margins to the contents and you will get a page of a size slightly "
     u"bigger than that which is selected in the driver. Cutting around the contents will allow you to simulate "
     u"borderless printing."},
    {5411, true,
     u"Use this setting when the contents to be printed have white borders and a size equal to that of the paper "
     u"you have selected in the driver. The printer will use the white border for its margins and you will get a "
     u"page of size equal to that which is selected in the driver."},
    {5412, true,
     u"Use this setting if you want to use your application to control the magnification needed to avoid paper "
     u"alignment problems leading to white areas in the border of the paper. To use this setting you need to have "
     u"selected a custom paper size that is 8mm larger than the paper size you want the printer to cut"},
    {5413, true,
     u"Use this setting to print without borders and with a slight magnification of the contents done by the "
     u"printer. This magnification is done to avoid possible paper alignment problems leading to white areas in "
     u"the border of the paper. As a result of this, some of the contents (less than 2% on all sides) will be "
     u"clipped and the scale of the plot will not be maintained."},
};

// Indexed by the selection of CVPrintWithMargins or CVLayoutType: 0 standard, 1 oversize, 2 clip.
// kLmLayoutRadio must keep the same order. Selection 3 of CVPrintWithMargins, borderless, has no
// entry, so the range 0 to 2 is tested before a stored selection is used as an index.
constexpr int kLmLayoutUsage[3] = {5409, 5410, 5411};
constexpr int kLmLayoutRadio[3] = {IDC_RB_STANDARD, IDC_RB_OVERSIZE_MARGINS, IDC_RB_CLIP};
// Indexed by the CVMarginType selection: 0 normal, 1 extended, 2 small. That is why the string ids
// are not in rising order; kLmMarginRadio must match.
constexpr int kLmMarginUsage[3] = {4964, 4966, 4965};
constexpr int kLmMarginRadio[3] = {IDC_RB_NORMAL_MARGIN, IDC_RB_EXTENDED_MARGINS, IDC_RB_SMALL_MARGINS};

// Hides and disables together, because a hidden control that is still enabled can answer its
// access key.
void LmShow(HWND h, bool fOn) {
  ShowWindow(h, fOn ? SW_SHOW : SW_HIDE);
  EnableWindow(h, fOn ? TRUE : FALSE);
}

}  // namespace

CCVLayoutMarginsDlg::CCVLayoutMarginsDlg() = default;
CCVLayoutMarginsDlg::~CCVLayoutMarginsDlg() = default;

// Needs the page in apv[0], the context in apv[1] and a non-null apv[4]; otherwise it sets
// ERROR_INVALID_DATA and returns -1 without a window. The object itself is not passed on: IDlgProc
// works on the page's m_LayoutMarginsDlg, so the call belongs on that member.
INT_PTR CCVLayoutMarginsDlg::IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LmContext(pParams);
  if (pCtx == nullptr || pParams->apv[0] == nullptr || pParams->apv[4] == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  const WORD id = pCtx->m_fRightToLeft ? IDD_DLG_MARGINS_RTL : IDD_DLG_MARGINS;
  return DialogBoxParamW(hModule, MAKEINTRESOURCEW(id), hwndOwner, &CCVLayoutMarginsDlg::IDlgProc,
                         reinterpret_cast<LPARAM>(pParams));
}

// The other methods work through m_hDlg, so BOnInitDialog calls this before it touches a control.
void CCVLayoutMarginsDlg::VCacheControlHandles(HWND hDlg) { m_hDlg = hDlg; }

void CCVLayoutMarginsDlg::VSetControlTexts() {
  const struct {
    int iCtl, iString;
    const char16_t* pszText;
  } texts[] = {{IDC_GB_LAYOUTMODE, 5347, u"Layout Mode"},
               {IDC_RB_PRINTMARGINS, 6052, u"&Print with Margins"},
               {IDC_GB_LAYOUT, 3004, u"Layout Options"},
               {IDC_RB_STANDARD, 5349, u"S&tandard"},
               {IDC_RB_OVERSIZE_MARGINS, 5350, u"Oversi&ze"},
               {IDC_RB_CLIP, 6051, u"Clip Contents By &Margins"},
               {IDC_RB_BORDERLESS, 4246, u"&Borderless"},
               {IDC_GB_IMG_ENLMT, 5790, u"Image Enlargement"},
               {IDC_RB_AUTO_PRINTER, 6053, u"&Automatically by Printer"},
               {IDC_RB_MANUALLY_PRINTER, 6054, u"&Manually in Application"},
               {IDC_GB_MARGINS, 4717, u"Margins"},
               {IDC_RB_NORMAL_MARGIN, 5404, u"N&ormal"},
               {IDC_RB_EXTENDED_MARGINS, 5406, u"E&xtended"},
               {IDC_RB_SMALL_MARGINS, 5405, u"S&mall"},
               {IDC_GB_USAGE, 4963, u"Usage:"},
               {IDC_GB_PREVIEW_LM, 4304, u"Preview"},
               {IDC_STA_APPPREVIEW_LM, 5419, u"Application view"},
               {IDC_STA_PREVIEW_LM, 5355, u"Print Preview:"},
               {IDOK, 849, u"&OK"},
               {IDCANCEL, 850, u"&Cancel"}};
  VSetWindowTextFromId(5356, m_hDlg, u"Layout And Margins options");
  for (const auto& t : texts) VSetWindowTextFromId((UINT)t.iString, HCtl(t.iCtl), t.pszText);
}

// Copies at most cMax pairs and returns how many. The closing {0, 0} is the 25th pair, so a
// shorter array gets no end mark and its user has to go by the count.
int CCVLayoutMarginsDlg::IBuildHelpIdTable(int (*paTable)[2], int cMax) {
  static const int kTable[25][2] = {
      {892, -1},   {893, -1},  {894, -1},  {915, 15645}, {672, -1},   {899, -1},   {891, -1},
      {921, -1},   {935, -1},  {1021, -1}, {442, -1},    {1019, -1},  {926, -1},   {792, -1},
      {324, -1},   {932, -1},  {1017, 15644}, {1015, 15646}, {1020, -1}, {1050, 15647}, {1007, -1},
      {1018, -1},  {1049, -1}, {1048, 15648}, {0, 0}};
  int n = 0;
  for (; n < 25 && n < cMax; n++) {
    paTable[n][0] = kTable[n][0];
    paTable[n][1] = kTable[n][1];
  }
  return n;
}

// An id that is not in kLmUsage leaves the text on display unchanged.
void CCVLayoutMarginsDlg::VSetUsage(int iId) {
  for (const LmUsage& u : kLmUsage)
    if (u.iId == iId) {
      if (u.fLong) VSetWindowTextFromIdLong((UINT)u.iId, HCtl(IDC_STA_USAGE_TEXT), u.pszText);
      else VSetWindowTextFromId((UINT)u.iId, HCtl(IDC_STA_USAGE_TEXT), u.pszText);
      return;
    }
}

// BM_SETCHECK sends no BN_CLICKED, so setting a mark does not lead back into BOnCommand. It does
// not clear the other radios of a group either, which is why the callers set and clear them one by
// one.
void CCVLayoutMarginsDlg::VCheck(int iId, bool fOn) {
  SendMessageW(HCtl(iId), BM_SETCHECK, fOn ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CCVLayoutMarginsDlg::BChecked(int iId) const {
  return SendMessageW(HCtl(iId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Looks the form name of the public devmode up in the form store. The answer is FALSE if the
// context, the devmode, the name or the store is missing. It is worked out anew on each call, so
// BOnInitDialog, BOnCommand and VOnOK each go by the paper set at that moment.
BOOL CCVLayoutMarginsDlg::BIsOversizePaper(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LmContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr || pCtx->m_pOEMUIParam->pPublicDM == nullptr) return FALSE;
  const DEVMODEW* pdm = pCtx->m_pOEMUIParam->pPublicDM;
  if (pdm->dmFormName[0] == 0) return FALSE;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr) return FALSE;
  const HANDLE hPrinter = pCtx->m_pOEMUIParam->hPrinter;
  const SHORT index = pStore->SFindFormIndex(pdm->dmFormName, 1, hPrinter);
  // A negative index means the form was not found, while 0 is a valid one. The form is passed on
  // with 5000 added, so index 12 is asked for as 5012.
  return index >= 0 && pStore->BIsBorderlessForm((SHORT)(index + 5000), hPrinter);
}

// The other choices are cleared as well as disabled, because VReadRadios and VOnOK go by the check
// marks and do not look at whether a radio is enabled. The Print with Margins radio is left to the
// caller.
void CCVLayoutMarginsDlg::VSetOversizeOnly() {
  VCheck(IDC_RB_OVERSIZE_MARGINS, true);
  for (int id : {IDC_RB_STANDARD, IDC_RB_CLIP, IDC_RB_BORDERLESS, IDC_RB_AUTO_PRINTER, IDC_RB_MANUALLY_PRINTER}) {
    VCheck(id, false);
    EnableWindow(HCtl(id), FALSE);
  }
  EnableWindow(HCtl(IDC_GB_IMG_ENLMT), FALSE);
}

void CCVLayoutMarginsDlg::VReadRadios() {
  // Borderless must be tested first, because the layout radios keep their marks while it is on:
  // with Borderless and Clip both checked the state is 3, not 2. A group without any mark leaves
  // its field as it was.
  if (BChecked(IDC_RB_BORDERLESS)) m_iLayoutState = 3;
  else if (BChecked(IDC_RB_STANDARD)) m_iLayoutState = 0;
  else if (BChecked(IDC_RB_CLIP)) m_iLayoutState = 2;
  else if (BChecked(IDC_RB_OVERSIZE_MARGINS)) m_iLayoutState = 1;
  if (BChecked(IDC_RB_AUTO_PRINTER)) m_iBorderlessMode = 0;
  else if (BChecked(IDC_RB_MANUALLY_PRINTER)) m_iBorderlessMode = 1;
  if (BChecked(IDC_RB_NORMAL_MARGIN)) m_iMarginType = 0;
  else if (BChecked(IDC_RB_EXTENDED_MARGINS)) m_iMarginType = 1;
  else if (BChecked(IDC_RB_SMALL_MARGINS)) m_iMarginType = 2;
}

// Draws the choice given by the arguments, which use the option numbering: iPrintWithMargins is 0
// to 2 for the layouts and 3 for borderless. Without the context, the page or the sketch nothing
// is drawn.
void CCVLayoutMarginsDlg::VUpdatePreviewState(CVPAGEPARAMS* pParams, int iPrintWithMargins, int iMarginType,
                                              int iBorderlessMode) {
  CCVUIContext* pCtx = LmContext(pParams);
  auto* pPage = pParams != nullptr ? static_cast<CCVPaperQualityTab*>(pParams->apv[0]) : nullptr;
  auto* pSketch = pParams != nullptr ? static_cast<CCVPageSketch*>(pParams->apv[2]) : nullptr;
  if (pCtx == nullptr || pPage == nullptr || pSketch == nullptr) return;
  // the page's picture of the sheet, in the dialog's own windows
  pPage->VUpdatePreviewState(pParams);
  // Copied after the page has renewed its state, or the dialog would start from old values.
  // Working on a copy keeps the dialog's windows and the fixed mirror, scale, fold and poster
  // values below out of the page's own state.
  m_SketchState = pPage->m_SketchState;
  CVSKETCHSTATE& st = m_SketchState;
  st.hwndPortrait = HCtl(IDC_BTN_PREVIEW_PORT);
  st.hwndLandscape = HCtl(IDC_BTN_PREVIEW_LAND);
  st.hwndMargins = HCtl(IDC_STA_APP_VIEW);
  st.bMirror = FALSE;
  st.nScale = 100;
  st.bFoldInward = FALSE;
  st.nPosterGrid = 0;
  st.nEconomode = pCtx->IGetEconomodeState();
  pSketch->VSetState(&st);
  pSketch->VPaintMargins(iPrintWithMargins, iMarginType, iBorderlessMode);
  // These two fields are set after VPaintMargins, so the state goes to the sketch a second time.
  // For iPrintWithMargins 3 the first becomes FALSE; for 0 to 2 it is TRUE.
  st.bPrintWithMargins = iPrintWithMargins != 3 ? TRUE : FALSE;
  st.nMarginKind = iPrintWithMargins;
  pSketch->VSetState(&st);
}

// The area of the two preview buttons is invalidated on the dialog, if the sketch reports one, and
// the application view as a window of its own. Neither is erased first. The WM_PAINT that follows
// for the dialog runs VUpdatePreviewState.
void CCVLayoutMarginsDlg::VInvalidatePictures(CVPAGEPARAMS* pParams) {
  auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  RECT rc{};
  if (pSketch != nullptr && pSketch->VGetInvalidateRect(m_hDlg, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &rc) != 0)
    InvalidateRect(m_hDlg, &rc, FALSE);
  InvalidateRect(HCtl(IDC_STA_APP_VIEW), nullptr, FALSE);
}

// The order of the steps matters, since later ones overwrite marks and usage texts set by earlier
// ones. IDlgProc has checked the block, the context and the page before this call. Controls whose
// feature is missing are hidden.
BOOL CCVLayoutMarginsDlg::BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *LmContext(pParams);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // 1.
  VCacheControlHandles(hDlg);
  VSetControlTexts();
  // 2. a stored oversize paper allows only the oversize layout
  const bool fOversize = BIsOversizePaper(pParams) != FALSE;
  if (fOversize) {
    VCheck(IDC_RB_PRINTMARGINS, true);
    VSetUsage(5410);
    VSetOversizeOnly();
  }
  // 3.
  OPTITEM* pWith = ctx.PFindItem(u"CVPrintWithMargins");
  // 0 to 2 are the layouts with margins and 3 is borderless. Without the feature the field keeps
  // its earlier value.
  if (pWith != nullptr) m_iPrintWithMargins = (int)pWith->Sel;
  // 4. the margin set
  if (!ctx.BHasCurrentOption(u"CVMarginType"))
    for (int id : {IDC_RB_NORMAL_MARGIN, IDC_RB_EXTENDED_MARGINS, IDC_RB_SMALL_MARGINS, IDC_GB_MARGINS})
      LmShow(HCtl(id), false);
  if (OPTITEM* pMargin = ctx.PFindItem(u"CVMarginType")) {
    const int sel = (int)pMargin->Sel;
    ctx.VSetCachedSelection(u"CVMarginType", sel);
    // Protects the array index below. With a selection outside the range the radios and the usage
    // text are left alone.
    if (sel >= 0 && sel <= 2) {
      m_iMarginType = sel;
      for (int i = 0; i < 3; i++) VCheck(kLmMarginRadio[i], i == sel);
      // On a paper that is not oversize, steps 8 and 9 replace this text with that of the layout
      // when their features hold a selection in range.
      VSetUsage(kLmMarginUsage[sel]);
    }
  }
  // 5. the layouts
  if (!ctx.BHasCurrentOption(u"CVPrintWithMargins"))
    for (int id : {IDC_RB_CLIP, IDC_RB_STANDARD, IDC_RB_OVERSIZE_MARGINS, IDC_GB_LAYOUT}) LmShow(HCtl(id), false);
  // 6. the enlargement
  OPTITEM* pBorderless = ctx.PFindItem(u"CVBorderless");
  // Selection 0 leaves the enlargement to the printer and 1 to the application. Without the
  // feature the Borderless radio is hidden together with the enlargement group.
  if (pBorderless != nullptr) m_iBorderlessMode = (int)pBorderless->Sel;
  else
    for (int id : {IDC_GB_IMG_ENLMT, IDC_RB_MANUALLY_PRINTER, IDC_RB_AUTO_PRINTER, IDC_RB_BORDERLESS})
      LmShow(HCtl(id), false);
  // 7.
  VUpdatePreviewState(pParams, m_iPrintWithMargins, m_iMarginType, m_iBorderlessMode);
  // In spite of its name, this field follows later clicks on the enlargement radios. BOnCommand
  // uses it to restore the choice when Borderless is picked again.
  m_iBorderlessAtOpening = m_iBorderlessMode;
  m_iLayoutState = m_iPrintWithMargins;
  // 8. the layout mode
  auto borderlessOff = [&] {
    if (pBorderless == nullptr) return;
    // The stored enlargement stays marked but disabled while margins are on. VOnOK reads that
    // mark, so the stored choice is written back unchanged.
    VCheck(IDC_RB_BORDERLESS, false);
    VCheck(IDC_RB_AUTO_PRINTER, pBorderless->Sel == 0);
    VCheck(IDC_RB_MANUALLY_PRINTER, pBorderless->Sel == 1);
    EnableWindow(HCtl(IDC_RB_AUTO_PRINTER), FALSE);
    EnableWindow(HCtl(IDC_RB_MANUALLY_PRINTER), FALSE);
  };
  // For an oversize paper step 2 has already fixed the radios, and they must not be set from the
  // stored selection.
  if (pWith != nullptr && !fOversize) {
    const int sel = (int)pWith->Sel;
    if (sel >= 0 && sel <= 2) {
      VCheck(IDC_RB_PRINTMARGINS, true);
      VSetUsage(kLmLayoutUsage[sel]);
      for (int i = 0; i < 3; i++) VCheck(kLmLayoutRadio[i], i == sel);
      borderlessOff();
    } else if (sel == 3) {
      VCheck(IDC_RB_PRINTMARGINS, false);
      // 5412 explains enlargement done in the application, 5413 enlargement done by the printer. A
      // mode other than 1 shows the printer's text.
      VSetUsage(m_iBorderlessMode == 1 ? 5412 : 5413);
      VCheck(IDC_RB_BORDERLESS, true);
      // The layout radios cannot be clicked while borderless is on, but step 9 still marks the
      // remembered one.
      for (int id : kLmLayoutRadio) EnableWindow(HCtl(id), FALSE);
      EnableWindow(HCtl(IDC_RB_AUTO_PRINTER), TRUE);
      EnableWindow(HCtl(IDC_RB_MANUALLY_PRINTER), TRUE);
      const int mode = pBorderless != nullptr ? (int)pBorderless->Sel : 0;
      VCheck(IDC_RB_AUTO_PRINTER, mode == 0);
      VCheck(IDC_RB_MANUALLY_PRINTER, mode == 1);
    }
  }
  // 9. the layout last chosen with margins
  OPTITEM* pLayout = ctx.PFindItem(u"CVLayoutType");
  if (pLayout == nullptr) {
    for (int id : {IDC_RB_CLIP, IDC_RB_STANDARD, IDC_RB_OVERSIZE_MARGINS, IDC_GB_LAYOUT}) LmShow(HCtl(id), false);
  } else {
    m_iLayoutType = (int)pLayout->Sel;
    if (!fOversize) {
      ctx.VSetCachedSelection(u"CVLayoutType", m_iLayoutType);
      if (m_iLayoutType >= 0 && m_iLayoutType <= 2) {
        // CVLayoutType holds a layout even while borderless is on, so its mark replaces the one
        // from step 8. With CVPrintWithMargins at 3 and CVLayoutType at 2, Clip is marked but
        // stays disabled, and the test below keeps the borderless usage text.
        for (int i = 0; i < 3; i++) VCheck(kLmLayoutRadio[i], i == m_iLayoutType);
        if (pWith == nullptr || pWith->Sel != 3) VSetUsage(kLmLayoutUsage[m_iLayoutType]);
        // with margins this is also the layout to come back to
        if (m_iLayoutState == 3) m_iLayoutState = m_iLayoutType;
      }
    }
  }
  // 10, 11. the constraint displays
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  // By now DWLP_USER holds the block; before that, IDlgProc turned other messages away, so none
  // could act on half-filled controls. An oversize paper gets no constraint display, its layout
  // being fixed.
  if (!fOversize && pPlugin != nullptr) {
    if (pBorderless != nullptr) pPlugin->BSetFeatureControlValue(u"CVPrintWithMargins", hDlg, IDC_RB_BORDERLESS);
    if (ctx.PState()->dwPDLType == CV_PDL_PS)
      pPlugin->BSetFeatureControlValue(u"CVLayoutType", hDlg, m_iLayoutType != 0 ? IDC_RB_STANDARD : IDC_RB_CLIP);
  }
  (void)p;
  return FALSE;
}

// Handles a click on one of the radios. TRUE means the click was known and the pictures were
// invalidated; FALSE leaves any other control to the default handling.
BOOL CCVLayoutMarginsDlg::BOnCommand(CVPAGEPARAMS* pParams, int iId) {
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  switch (iId) {
    case IDC_RB_STANDARD:
    case IDC_RB_OVERSIZE_MARGINS:
    case IDC_RB_CLIP: {
      const int layout = iId == IDC_RB_STANDARD ? 0 : iId == IDC_RB_OVERSIZE_MARGINS ? 1 : 2;
      for (int i = 0; i < 3; i++) VCheck(kLmLayoutRadio[i], i == layout);
      // m_iLayoutState feeds the preview and the return from borderless. m_iLayoutType is the
      // value VOnOK stores if it finds no layout radio marked.
      m_iLayoutType = m_iLayoutState = layout;
      VSetUsage(kLmLayoutUsage[layout]);
      break;
    }
    case IDC_RB_PRINTMARGINS:
      // The paper is checked again on the click, so an oversize one keeps the other layouts
      // locked.
      if (BIsOversizePaper(pParams)) {
        VSetOversizeOnly();
      } else {
        VCheck(IDC_RB_PRINTMARGINS, true);
        VCheck(IDC_RB_BORDERLESS, false);
        for (int id : kLmLayoutRadio) EnableWindow(HCtl(id), TRUE);
        // A state outside 0 to 2, such as 3 for borderless, gives layout 0, Standard.
        const int layout = m_iLayoutState >= 0 && m_iLayoutState <= 2 ? m_iLayoutState : 0;
        for (int i = 0; i < 3; i++) VCheck(kLmLayoutRadio[i], i == layout);
        VSetUsage(kLmLayoutUsage[layout]);
        // The enlargement radios lose their use with margins but keep their marks, which VOnOK
        // still reads.
        EnableWindow(HCtl(IDC_RB_AUTO_PRINTER), FALSE);
        EnableWindow(HCtl(IDC_RB_MANUALLY_PRINTER), FALSE);
        if (pPlugin != nullptr)
          pPlugin->BSetFeatureControlValue(u"CVLayoutType", m_hDlg, layout != 0 ? IDC_RB_STANDARD : IDC_RB_CLIP);
      }
      break;
    case IDC_RB_BORDERLESS:
      VCheck(IDC_RB_PRINTMARGINS, false);
      VCheck(IDC_RB_BORDERLESS, true);
      // Disabled but not cleared: VOnOK takes the layout for CVLayoutType from these marks even
      // when Borderless is chosen.
      for (int id : kLmLayoutRadio) EnableWindow(HCtl(id), FALSE);
      EnableWindow(HCtl(IDC_RB_AUTO_PRINTER), TRUE);
      EnableWindow(HCtl(IDC_RB_MANUALLY_PRINTER), TRUE);
      // Brings back the enlargement last chosen in this dialog or, without a click, the one stored
      // at opening.
      VCheck(IDC_RB_AUTO_PRINTER, m_iBorderlessAtOpening == 0);
      VCheck(IDC_RB_MANUALLY_PRINTER, m_iBorderlessAtOpening == 1);
      VSetUsage(m_iBorderlessAtOpening == 1 ? 5412 : 5413);
      break;
    case IDC_RB_MANUALLY_PRINTER:
      // Remembered so that a change to margins and back to borderless shows this choice again.
      m_iBorderlessAtOpening = 1;
      VSetUsage(5412);
      break;
    case IDC_RB_AUTO_PRINTER:
      m_iBorderlessAtOpening = 0;
      VSetUsage(5413);
      break;
    case IDC_RB_NORMAL_MARGIN:
    case IDC_RB_EXTENDED_MARGINS:
    case IDC_RB_SMALL_MARGINS:
      // No field is set here. The invalidation below brings a WM_PAINT, and VReadRadios then takes
      // the new margin set from the marks. The usage text stays that of the layout.
      break;
    default:
      return FALSE;
  }
  VInvalidatePictures(pParams);
  return TRUE;
}

// Refreshes the two features that BOnInitDialog and BOnCommand tie to controls of this dialog. The
// callers run it before EndDialog, while those controls still exist.
void CCVLayoutMarginsDlg::VDetachConstraints(CVPAGEPARAMS* pParams) {
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  if (pPlugin == nullptr) return;
  pPlugin->BRefreshFeatureControl(u"CVPrintWithMargins");
  pPlugin->BRefreshFeatureControl(u"CVLayoutType");
}

// Reads the marks, writes the features, refreshes the constraint displays and then closes the
// dialog. The writes come before the constraint checks, which therefore see the new selections.
void CCVLayoutMarginsDlg::VOnOK(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *LmContext(pParams);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // Writes by option index; selectKeyword below does the same by option keyword. Both skip a
  // feature that has no item, so the steps that follow need no tests of their own.
  auto select = [&](LPCWSTR pszFeature, int iIndex) {
    if (p != nullptr && ctx.PFindItem(pszFeature) != nullptr) CCVCommon::ISelectOptionIndex(p, pszFeature, iIndex, kLmMode);
  };
  auto selectKeyword = [&](LPCWSTR pszFeature, LPCWSTR pszOption) {
    if (p != nullptr && ctx.PFindItem(pszFeature) != nullptr)
      CCVCommon::ISelectOptionByKeyword(p, pszFeature, pszOption, kLmMode);
  };
  // 1. the margin set
  m_iMarginType = BChecked(IDC_RB_SMALL_MARGINS) ? 2 : BChecked(IDC_RB_EXTENDED_MARGINS) ? 1 : 0;
  // With no margin radio marked the value is 0, normal. The cache is updated even if the feature
  // itself has no item to select.
  ctx.VSetCachedSelection(u"CVMarginType", m_iMarginType);
  select(u"CVMarginType", m_iMarginType);
  // Here the paper decides and the radios are not read. CVLayoutType and CVBorderless keep their
  // stored selections.
  if (BIsOversizePaper(pParams)) {
    // 2. a stored oversize paper prints oversize, nothing else
    selectKeyword(u"CVPrintWithMargins", u"OversizePaper");
  } else {
    // 3. the layout
    if (BChecked(IDC_RB_STANDARD)) {
      // Both fields take the layout's number for now; step 4 may still raise m_iPrintWithMargins
      // to 3 and leaves m_iLayoutType alone. With Clip and Borderless both marked, CVLayoutType
      // gets 2 and CVPrintWithMargins ends at 3.
      m_iLayoutType = m_iPrintWithMargins = 0;
      selectKeyword(u"CVPrintWithMargins", u"Standard");
    } else if (BChecked(IDC_RB_CLIP)) {
      m_iLayoutType = m_iPrintWithMargins = 2;
      selectKeyword(u"CVPrintWithMargins", u"Clip");
    } else if (BChecked(IDC_RB_OVERSIZE_MARGINS)) {
      m_iLayoutType = m_iPrintWithMargins = 1;
      selectKeyword(u"CVPrintWithMargins", u"OversizePaper");
    }
    ctx.VSetCachedSelection(u"CVLayoutType", m_iLayoutType);
    select(u"CVLayoutType", m_iLayoutType);
    // 4. borderless
    if (BChecked(IDC_RB_BORDERLESS)) {
      // Has to follow the layout tests, which would otherwise overwrite the 3 with the number of
      // the marked but disabled layout.
      m_iPrintWithMargins = 3;
      selectKeyword(u"CVPrintWithMargins", u"NoMargins");
    }
    // Selects the final number by index after the keywords. If neither a layout nor Borderless is
    // marked, this writes the value the field has kept since opening.
    select(u"CVPrintWithMargins", m_iPrintWithMargins);
    // 5. the enlargement
    if (BChecked(IDC_RB_AUTO_PRINTER)) m_iBorderlessMode = 0;
    else if (BChecked(IDC_RB_MANUALLY_PRINTER)) m_iBorderlessMode = 1;
    // Written with margins too, because the enlargement marks stay readable while disabled. With
    // no mark the mode from the opening is used.
    select(u"CVBorderless", m_iBorderlessMode);
  }
  // 6.
  VDetachConstraints(pParams);
  // Run while the dialog window still exists, since m_hDlg is passed along. The results are not
  // used, so the dialog closes with IDOK whatever they are.
  if (pPlugin != nullptr) {
    pPlugin->BCheckFeatureConstraint(u"CVPrintWithMargins", m_hDlg, nullptr);
    pPlugin->BCheckFeatureConstraint(u"CVLayoutType", m_hDlg, nullptr);
  }
  EndDialog(m_hDlg, IDOK);
}

// Hidden controls give no help. The context is used without a test because IDlgProc has checked
// the block before it calls this.
void CCVLayoutMarginsDlg::VShowHelp(CVPAGEPARAMS* pParams, HWND hControl) {
  if (hControl == nullptr || !IsWindowVisible(hControl)) return;
  int table[25][2];
  const int n = IBuildHelpIdTable(table, 25);
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hControl, table, n, szTopic, 64)) return;
  const PRIVATEDEVMODE* pdm = LmContext(pParams)->PWorkDevmode();
  if (pdm == nullptr) return;
  WCHAR szFile[256];
  VSplitHelpFilePath(szFile, pdm->szHelpPath);
  BShowHtmlHelpTopic(szFile, hControl, szTopic);
}

INT_PTR CALLBACK CCVLayoutMarginsDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Gives the page if the context and apv[4] are present, and null otherwise or when apv[0] is
  // null. For messages before the set-up has stored the block, pParams is null and so is the
  // result.
  auto page = [](CVPAGEPARAMS* pParams) {
    return pParams != nullptr && pParams->apv[1] != nullptr && pParams->apv[4] != nullptr
               ? static_cast<CCVPaperQualityTab*>(pParams->apv[0])
               : nullptr;
  };
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    CCVPaperQualityTab* pPage = page(pParams);
    if (pPage == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      // The -1 becomes the result of IShowModal, the same value as for a block refused before
      // opening.
      EndDialog(hDlg, -1);
      return FALSE;
    }
    return pPage->m_LayoutMarginsDlg.BOnInitDialog(hDlg, pParams);
  }
  auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  CCVPaperQualityTab* pPage = page(pParams);
  if (pPage == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVLayoutMarginsDlg& self = pPage->m_LayoutMarginsDlg;
  switch (uMsg) {
    case WM_COMMAND:
      // Other notifications of the controls, such as focus changes, are left to the default
      // handling.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        self.VOnOK(pParams);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        // The displays are refreshed here as on OK, but no option is written. WM_CLOSE below does
        // the same.
        self.VDetachConstraints(pParams);
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      return self.BOnCommand(pParams, LOWORD(wParam));
    case WM_CLOSE:
      self.VDetachConstraints(pParams);
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    case WM_PAINT:
      // Reading the marks on each paint keeps the preview in step with them without the click
      // handlers passing values. FALSE then lets the default handling validate the update region,
      // without which WM_PAINT would repeat.
      self.VReadRadios();
      self.VUpdatePreviewState(pParams, self.m_iLayoutState, self.m_iMarginType, self.m_iBorderlessMode);
      return FALSE;
    case WM_DRAWITEM: {
      auto* pDraw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (pDraw != nullptr && (pDraw->CtlID == IDC_BTN_PREVIEW_PORT || pDraw->CtlID == IDC_BTN_PREVIEW_LAND)) {
        // A preview button that asks to be drawn is not painted here; its area is invalidated, so
        // the drawing is left to the WM_PAINT branch.
        self.VInvalidatePictures(pParams);
        return TRUE;
      }
      return FALSE;
    }
    case WM_MOVE:
    case WM_ACTIVATE:
      // Repaints the dialog after a move or a change of activation, so that the sketch is drawn
      // again too.
      InvalidateRect(hDlg, nullptr, FALSE);
      return FALSE;
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      // A dialog procedure hands its result for this message back through DWLP_MSGRESULT. TRUE
      // there stops further processing, which could replace the arrow with another cursor.
      SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: self.VShowHelp(pParams, CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam)); return TRUE;
    default:
      return FALSE;
  }
}
