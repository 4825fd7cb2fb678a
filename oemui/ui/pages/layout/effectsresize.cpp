// The Effects page's resizing and margin rules: the three resizing choices
// and the state they write, the Print Document On list, the fit scale, the
// scale edit and scroll bar, the PostScript scaling features, the margin
// boxes that exclude one another, "Center On Page" and borderless photos.
#include <cstring>
#include <string>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/pages/layout/effectsrules.h"
#include "oemui/ui/pages/layout/layouttabs.h"

using namespace cveffects;

namespace {

// Keeps three things in step when the user chooses how a page is resized: the dialog's controls,
// the saved settings and the driver's own options. InitResizingControls fills the controls from
// the state, the On... handlers react to single changes, and ReadResizingControls writes
// everything back. Choices that exclude one another, such as fit to paper, posters, several pages
// per sheet, centering and margin options, are switched off by whichever is picked later. Many
// steps read a value that an earlier one wrote, above all m_iScalingType and the paper list's
// selection, so the order of calls matters.
constexpr int kResizeMarginBoxes[3] = {IDC_CHECK_EMULATE_MARGINS, IDC_CHECK_SYMMETRICAL_MARGINS,
                                       IDC_CHECK_MINIMIZE_MARGINS};
// Matched by index with kResizeMarginBoxes and with the local present arrays further down; a
// change in order must be made in all of them.
constexpr LPCWSTR kResizeMarginFeatures[3] = {u"CVEmulateTonerlineMargins", u"CVSymmetricMargins",
                                              u"CVMinimizeMargins"};

}  // namespace

// ---- the Print Document On list

void CCVEffectsPageSteps::FillFitToPaperCombo() {
  HWND h = Item(IDC_CBO_DEST_PAPER_SIZE);
  if (r_.p == nullptr || r_.p->pPublicDM == nullptr) return;
  // PostScript drivers list the papers of their scaling feature
  OPTITEM* pAuto = nullptr;
  // When this feature exists the list is taken from it alone and the function returns, so
  // UpdatePSScaling can find the chosen text again among the same options.
  if (State().dwPDLType == CV_PDL_PS && CCVCommon::IFindFeatureOptItem(r_.p, u"CVPSAutoScaling", &pAuto) == CV_OPT_OK &&
      pAuto != nullptr && pAuto->pOptType != nullptr) {
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    // Starts at 1 because entry 0 is the choice UpdatePSScaling selects to turn the feature off,
    // not a paper.
    for (int i = 1; i < pAuto->pOptType->Count; i++) {
      const OPTPARAM& o = pAuto->pOptType->pOptParam[i];
      // Hidden options and those marked as conflicting with the current settings are not offered.
      if (o.pData == nullptr || (o.Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON))) continue;
      const auto* psz = reinterpret_cast<LPCWSTR>(o.pData);
      // A placeholder rather than a paper: it gets selected when the chosen paper is not among the
      // options.
      if (lstrcmpiW(psz, u"CVCustomPaperSize") == 0) continue;
      SendMessageW(h, CB_ADDSTRING, 0, (LPARAM)psz);
    }
    return;
  }
  OPTITEM* pForm = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(r_.p, DMPUB_FORMNAME, 0, &pForm) != CV_OPT_OK || pForm == nullptr ||
      pForm->pOptType == nullptr)
    return;
  const OPTTYPE& t = *pForm->pOptType;
  DWORD dwRangeW = 0, dwRangeL = 0;
  r_.pCtx->VGetActualCustomRange(&dwRangeW, &dwRangeL);
  const bool fLargeScale = r_.pCtx->BIsScaleFromLargePaperInstalled() != FALSE;
  LPWSTR* ppszKeywords = nullptr;
  DWORD cKeywords = 0;
  // The keywords run parallel to the form options and are looked up by the same index. If they
  // cannot be read, the borderless filter is skipped.
  const bool fKeywords =
      CCVCommon::IGetOptionKeywords(r_.p, State().dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize", &ppszKeywords,
                                    &cKeywords, OEMCUIP_DOCPROP) == CV_OPT_OK;
  auto usable = [&](int i) {
    const OPTPARAM& o = t.pOptParam[i];
    return o.pData != nullptr && !(o.Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON));
  };
  SendMessageW(h, CB_RESETCONTENT, 0, 0);
  if (pg_.m_pPaperNames != nullptr && pg_.m_cPaperNames > 0) {
    for (int n = 0; n < pg_.m_cPaperNames; n++) {
      WCHAR szName[65] = {};
      // Names lie in fixed slots of 64 characters, and one that fills its slot has no terminator;
      // hence the buffer of 65.
      lstrcpynW(szName, pg_.m_pPaperNames + 64 * (size_t)n, 65);
      // Finds the form option of the same name, the last one if several match. A paper without a
      // usable option is left out.
      int iOpt = -1;
      for (int i = 0; i < t.Count; i++)
        if (usable(i) && lstrcmpW(reinterpret_cast<LPCWSTR>(t.pOptParam[i].pData), szName) == 0) iOpt = i;
      if (iOpt < 0) continue;
      LPCWSTR pszKeyword = fKeywords && (DWORD)iOpt < cKeywords ? ppszKeywords[iOpt] : nullptr;
      if (CVIsBannerPaperKeyword(pszKeyword)) continue;
      if (fKeywords && CVIsBorderlessPaperKeyword(pszKeyword)) continue;
      if (n < t.Count && t.pOptParam[n].pData != nullptr &&
          CCVCommon::BQueryMakerRegValue(reinterpret_cast<LPCWSTR>(t.pOptParam[n].pData)))
        continue;
      if (fLargeScale && r_.pInfo != nullptr && r_.pInfo->pPaperSizes != nullptr && (DWORD)n < r_.pInfo->cPapers) {
        const POINT& size = r_.pInfo->pPaperSizes[n];
        // The range is held in units 100 times finer than the paper sizes: a width range of 215900
        // lets a paper 2159 wide through and drops one of 2160.
        if ((DWORD)size.x > dwRangeW / 100 || (DWORD)size.y > dwRangeL / 100) continue;
      }
      SendMessageW(h, CB_ADDSTRING, 0, (LPARAM)szName);
    }
  } else {
    // Without a name list the usable options are added as they are, with no banner, borderless or
    // size filter.
    for (int i = 0; i < t.Count; i++)
      if (usable(i)) SendMessageW(h, CB_ADDSTRING, 0, (LPARAM)t.pOptParam[i].pData);
  }
  if (ppszKeywords != nullptr) CCVCommon::VFreeStringArray(ppszKeywords, cKeywords);
}

// The entry of the document's paper (entry 0 when it is not listed).
void CCVEffectsPageSteps::SelectDocumentPaper() {
  HWND h = Item(IDC_CBO_DEST_PAPER_SIZE);
  std::u16string name = pg_.NameOfPaperId(r_.pInfo, r_.p->pPublicDM != nullptr ? r_.p->pPublicDM->dmPaperSize : 0);
  int i = name.empty() ? -1 : IComboFindText(h, name.c_str());
  SendMessageW(h, CB_SETCURSEL, (WPARAM)(i >= 0 ? i : 0), 0);
}

// Tries the saved destination paper, then the document's own paper, then LETTER.
void CCVEffectsPageSteps::SelectDestPaperSize() {
  HWND h = Item(IDC_CBO_DEST_PAPER_SIZE);
  std::u16string name = pg_.NameOfPaperId(r_.pInfo, State().sFitPaperSize);
  int i = name.empty() ? -1 : IComboFindText(h, name.c_str());
  if (i < 0) {
    name = pg_.NameOfPaperId(r_.pInfo, r_.p->pPublicDM != nullptr ? r_.p->pPublicDM->dmPaperSize : 0);
    i = name.empty() ? -1 : IComboFindText(h, name.c_str());
  }
  if (i < 0) i = IComboFindText(h, u"LETTER", true);
  // If all three fail, i is -1 and the selection is cleared, whereas SelectDocumentPaper falls
  // back to entry 0.
  SendMessageW(h, CB_SETCURSEL, (WPARAM)i, 0);
}

// ---- setting the controls from the state

void CCVEffectsPageSteps::InitResizingControls() {
  CCVUIContext& ctx = *r_.pCtx;
  PRIVATEDEVMODE& s = State();
  // 1 is printing on another paper, 2 is a free percentage and 0 is actual size; the radio buttons
  // and the switch below depend on it.
  pg_.m_iScalingType = CCVUIContext::IGetScalingType(s.dwFitToOtherSize, s.sScaling);
  const bool fLargeScale = ctx.BIsScaleFromLargePaperInstalled() != FALSE;
  if (fLargeScale) {
    OPTITEM* pForm = nullptr;
    if (CCVCommon::IFindOptItemByDMPubID(r_.p, DMPUB_FORMNAME, 0, &pForm) == CV_OPT_OK && pForm != nullptr &&
        pForm->pOptType != nullptr && pForm->Sel >= 0 && pForm->Sel < pForm->pOptType->Count &&
        pForm->pOptType->pOptParam[pForm->Sel].pData != nullptr)
      lstrcpynW(pg_.m_szDocFormName, reinterpret_cast<LPCWSTR>(pForm->pOptType->pOptParam[pForm->Sel].pData), 256);
  }
  HWND hScroll = Item(IDC_CTL_HSCROLL);
  // A scroll bar's highest reachable position is its maximum minus the page size plus 1. With a
  // top scale of 400 the maximum is 409, and 409 - 10 + 1 gives 400 again. OnScroll relies on the
  // same sum.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, pg_.m_iScaleMin, pg_.m_iScaleMax + 9, 10,
                s.sScaling, 0};
  SetScrollInfo(hScroll, SB_CTL, &si, TRUE);
  const bool fLarger = fLargeScale && ctx.BIsPaperLargerThanRange(r_.pInfo);
  // These branches mainly choose the paper to show. The switch further down sets the list, the fit
  // box and the scale edit once more, but the edit's state set here is tested in between to pick
  // the number shown.
  if (s.dwFitToOtherSize) {
    Enable(IDC_CBO_DEST_PAPER_SIZE, true);
    SelectDestPaperSize();
    Enable(IDC_CHK_FIT_TO_SCALE, pg_.m_fScaleToFitOffered != FALSE);
    Enable(IDC_TXT_NORMAL_SIZE, false);
    Enable(IDC_CTL_HSCROLL, false);
  } else if (fLarger) {
    Enable(IDC_CBO_DEST_PAPER_SIZE, true);
    SelectDestPaperSize();
    Enable(IDC_CHK_FIT_TO_SCALE, pg_.m_fScaleToFitOffered != FALSE);
    Enable(IDC_TXT_NORMAL_SIZE, false);
  } else {
    Enable(IDC_CBO_DEST_PAPER_SIZE, false);
    HWND h = Item(IDC_CBO_DEST_PAPER_SIZE);
    std::u16string name = pg_.NameOfPaperId(r_.pInfo, r_.p->pPublicDM != nullptr ? r_.p->pPublicDM->dmPaperSize : 0);
    int i = name.empty() ? -1 : IComboFindText(h, name.c_str());
    if (i < 0 && ctx.BIsBannerPaperSelected()) {
      LPWSTR pszHalf = nullptr;
      if (ctx.BGetHalfSizePaperName(&pszHalf) && pszHalf != nullptr) i = IComboFindText(h, pszHalf);
      if (pszHalf != nullptr) LocalFree(pszHalf);
    } else if (i < 0 && ctx.BIsBorderlessPaperSelected()) {
      i = IComboFindText(h, u"LETTER", true);
    }
    SendMessageW(h, CB_SETCURSEL, (WPARAM)(i >= 0 ? i : 0), 0);
    Enable(IDC_CHK_FIT_TO_SCALE, false);
  }
  Check(IDC_CHK_FIT_TO_SCALE, s.dwScalePage != 0);
  // A disabled edit box serves as a display, so with scale-to-fit on it shows the computed
  // percentage rather than the stored one.
  if (!IsWindowEnabled(Item(IDC_TXT_NORMAL_SIZE)) && s.dwScalePage == 1)
    SetScaleEdit(pg_.IComputeFitScale(r_.pParams));
  else
    SetScaleEdit(s.sScaling);
  if (fLarger && r_.pPlugin != nullptr && r_.pPlugin->m_pFinishingTab != nullptr)
    r_.pPlugin->m_pFinishingTab->m_fPosterOn = 0;
  Check(IDC_CHECK_CENTER_ON_PAGE, FeatureIs(u"CVCenterOnPage", u"TRUE"));
  Check(IDC_CHK_FIRST_PAGE_WM, s.dwWatermarkFirstPageOnly != 0);
  SelectWatermarkByName();
  Enable(IDC_CHK_FIRST_PAGE_WM, s.dwWatermarkOn != 0);
  // Minimized margins do not go with these papers, so the check mark, the control and the driver's
  // option are all turned off together.
  if (ctx.BIsBorderlessPaperSelected() || ctx.BIsBannerPaperSelected()) {
    Check(IDC_CHECK_MINIMIZE_MARGINS, false);
    Enable(IDC_CHECK_MINIMIZE_MARGINS, false);
    SelectIndex(u"CVMinimizeMargins", 0);
  }
  if (!pg_.m_fScaleToFitOffered) {
    ShowWindow(Item(IDC_CHK_FIT_TO_SCALE), SW_HIDE);
    Enable(IDC_CHK_FIT_TO_SCALE, false);
  }
  const bool fWide = ctx.BIsWidebedPrinter() != FALSE;
  ShowWindow(Item(IDC_PREVIEW_DIMENSIONS), fWide ? SW_SHOW : SW_HIDE);
  Enable(IDC_PREVIEW_DIMENSIONS, fWide);
  CheckRadioButton(hDlg_, IDC_RB_PRINT_DOC_ON, IDC_RB_SCALING,
                   pg_.m_iScalingType == 1   ? IDC_RB_PRINT_DOC_ON
                   : pg_.m_iScalingType == 2 ? IDC_RB_SCALING
                                             : IDC_RB_ACTUAL_SIZE);
  // Has the final say on which resizing controls can be used: none at actual size, the paper list
  // for another paper, the edit and scroll bar for a percentage.
  switch (pg_.m_iScalingType) {
    case 0:
      Enable(IDC_CBO_DEST_PAPER_SIZE, false);
      Enable(IDC_CHK_FIT_TO_SCALE, false);
      SetScrollPos(hScroll, SB_CTL, 100, TRUE);
      SetScaleEdit(100);
      // Actual size means 100 percent, so a different stored value is replaced here.
      s.sScaling = 100;
      Enable(IDC_TXT_NORMAL_SIZE, false);
      Enable(IDC_CTL_HSCROLL, false);
      break;
    case 1:
      Enable(IDC_CBO_DEST_PAPER_SIZE, true);
      // A booklet is fitted to its paper in any case, so the user may not change the box;
      // OnPrintDocOn does the same.
      Enable(IDC_CHK_FIT_TO_SCALE, s.sBooklet == 0 && pg_.m_fScaleToFitOffered);
      SetScrollPos(hScroll, SB_CTL, 100, TRUE);
      Enable(IDC_TXT_NORMAL_SIZE, false);
      Enable(IDC_CTL_HSCROLL, false);
      break;
    default:
      Enable(IDC_CBO_DEST_PAPER_SIZE, false);
      Enable(IDC_CHK_FIT_TO_SCALE, false);
      Enable(IDC_TXT_NORMAL_SIZE, true);
      Enable(IDC_CTL_HSCROLL, true);
      break;
  }
  const bool fWatermarks = ctx.BIsWatermarkInstalled() != FALSE;
  for (int id : {IDC_CBO_WATERMARKS, IDC_CHK_FIRST_PAGE_WM, IDC_GB_WATER_MARK}) {
    ShowWindow(Item(id), fWatermarks ? SW_SHOW : SW_HIDE);
    // The first-page box is skipped when watermarks are installed, because it was already enabled
    // above according to whether a watermark is on.
    if (id != IDC_CHK_FIRST_PAGE_WM || !fWatermarks) Enable(id, fWatermarks);
  }
  bool fEdit = false;
  if (fWatermarks) {
    WCHAR szModule[260] = {};
    GetModuleFileNameW(nullptr, szModule, 260);
    LPCWSTR pszFile = szModule;
    // Leaves pszFile at the part after the last slash or backslash, which is the name of the
    // running program.
    for (LPCWSTR q = szModule; *q != 0; q++)
      if (*q == u'\\' || *q == u'/') pszFile = q + 1;
    // Watermarks can be edited on a local printer, or on any printer when the dialog is running
    // inside Explorer.
    fEdit = CCVCommon::BIsLocalPrinter(r_.p->hPrinter) || lstrcmpiW(pszFile, u"Explorer.exe") == 0;
  }
  ShowWindow(Item(IDC_BTN_EDIT_WM), fEdit ? SW_SHOW : SW_HIDE);
  Enable(IDC_BTN_EDIT_WM, fEdit);
  pg_.m_fEditAllowed = fEdit ? TRUE : FALSE;
  // Comes after the option changes above, because it sets the margin boxes from the options as
  // they now stand.
  UpdateMarginControls();
}

// ---- reading the controls into the state

void CCVEffectsPageSteps::ComputeScaleFactor() {
  PRIVATEDEVMODE& s = State();
  // A percentage other than 100 wins over any paper fitting: 150 gives a factor of 1.5.
  if (s.sScaling != 100) {
    s.flScalingFactor = (float)s.sScaling / 100.0f;
    return;
  }
  // One setting is kept out: another paper without scale-to-fit. It ends at the factor 1.0, as
  // does a missing size table.
  if ((s.dwFitToOtherSize != 1 || s.dwScalePage != 0) && r_.pInfo != nullptr && r_.pInfo->pPaperSizes != nullptr) {
    CVPAPERTABLE table = r_.Table();
    LONG dw = 0, dh = 0, sw = 0, sh = 0;
    SHORT sDest = pg_.SPaperIdOfName(r_.pInfo, ComboSelectedText(Item(IDC_CBO_DEST_PAPER_SIZE)).c_str());
    // Takes the smaller of the width and height ratios so that the page fits both ways. The cross
    // products compare them without dividing: from 2100 x 2970 to 2159 x 2794, 2159 * 2970 exceeds
    // 2794 * 2100, so the height ratio 2794 / 2970, about 0.94, is used. The 64-bit products
    // cannot overflow. If a size is unknown, the old factor stays.
    if (pg_.BGetPaperDimensions(sDest, &dw, &dh, &table) && r_.p->pPublicDM != nullptr &&
        pg_.BGetPaperDimensions(r_.p->pPublicDM->dmPaperSize, &sw, &sh, &table))
      s.flScalingFactor = (LONGLONG)dw * sh <= (LONGLONG)dh * sw ? (float)dw / (float)sw : (float)dh / (float)sh;
    return;
  }
  s.flScalingFactor = 1.0f;
}

// Turns the controls into settings in a fixed order: the choice first, then the percentage, which
// the scale factor needs, then the limits for several pages per sheet, and finally the margin and
// PostScript options that depend on all of it.
void CCVEffectsPageSteps::ReadResizingControls() {
  PRIVATEDEVMODE& s = State();
  CCVFinishingTab* pFin = r_.pPlugin != nullptr ? r_.pPlugin->m_pFinishingTab : nullptr;
  auto posterOff = [&] {
    // The finishing page's flag is cleared only when the driver's option really changed, so that
    // the two stay in agreement.
    if (CCVCommon::ISelectOptionIndex(r_.p, u"CVPosterPrinting", 0, OEMCUIP_DOCPROP) == CV_OPT_OK && pFin != nullptr)
      pFin->m_fPosterOn = 0;
  };
  if (Checked(IDC_RB_PRINT_DOC_ON)) {
    s.dwFitToOtherSize = 1;
    s.sFitPaperSize = pg_.SPaperIdOfName(r_.pInfo, ComboSelectedText(Item(IDC_CBO_DEST_PAPER_SIZE)).c_str());
    s.sWatermarkWord = (SHORT)SendMessageW(Item(IDC_CBO_WATERMARKS), CB_GETCURSEL, 0, 0);
    posterOff();
    s.dwScalePage = Checked(IDC_CHK_FIT_TO_SCALE) ? 1 : 0;
  } else if (Checked(IDC_RB_SCALING)) {
    s.dwFitToOtherSize = 0;
    posterOff();
  } else {
    s.dwFitToOtherSize = 0;
  }
  bool fEmpty = false, fDigits = false;
  int v = ScaleEditValue(&fEmpty, &fDigits);
  // A number below the minimum is raised to it. A disabled box holds a displayed value, not an
  // entry, so the stored scale is then 100.
  if (IsWindowEnabled(Item(IDC_TXT_NORMAL_SIZE))) s.sScaling = (SHORT)(v < pg_.m_iScaleMin ? pg_.m_iScaleMin : v);
  else s.sScaling = 100;
  // Whether a watermark is on is derived from its name: anything but the "none" name counts as on.
  if (r_.pCtx->BIsWatermarkInstalled())
    s.dwWatermarkOn = lstrcmpW(s.szWatermarkName, pg_.m_WatermarkDlg.m_szNoneName) != 0 ? 1 : 0;
  s.dwWatermarkFirstPageOnly = Checked(IDC_CHK_FIRST_PAGE_WM) ? 1 : 0;
  // Keeps the number in the box even when the box is disabled. With a displayed fit scale of 94,
  // sScaling is 100 while this is 94; 0 becomes 100.
  s.sLayoutScaling = (SHORT)(v == 0 ? 100 : v);
  ComputeScaleFactor();
  // Direction 0 takes its angle from the page's diagonal, so it is computed again whenever the
  // controls are read.
  if (s.dwWatermarkDirection == 0) {
    CVPAPERTABLE table = r_.Table();
    s.dwWatermarkAngle = (DWORD)pg_.IComputeDiagonalAngle(r_.pParams);
    (void)table;
  }
  // Several pages on a sheet rule out a percentage, and also another destination paper, except in
  // a booklet, which keeps its paper.
  if (s.dwPagesPerSheet != 1) {
    s.sScaling = 100;
    if (s.sBooklet == 0) {
      s.dwFitToOtherSize = 0;
      s.sFitPaperSize = r_.p->pPublicDM != nullptr ? r_.p->pPublicDM->dmPaperSize : s.sFitPaperSize;
    }
  }
  UpdateMarginRules();
  UpdatePSScaling();
  r_.pWork->lStartPage = CV_EFFECTS_TITLE_ID;
  s.lStartPage = CV_EFFECTS_TITLE_ID;
}

// ---- PostScript scaling

void CCVEffectsPageSteps::UpdatePSScaling() {
  PRIVATEDEVMODE& s = State();
  // 0 prints as is, 1 fits to a paper and 2 applies a percentage. A percentage of exactly 100
  // counts as 0.
  int doc = pg_.m_iScalingType == 1 ? 1 : pg_.m_iScalingType == 2 ? (s.sScaling == 100 ? 0 : 2) : 0;
  // Where the fit box is not offered, the user cannot switch fitting off, so choosing another
  // paper implies it.
  if (!pg_.m_fScaleToFitOffered && s.dwFitToOtherSize) s.dwScalePage = 1;
  // A driver without this option ends here, and the PostScript settings below stay untouched.
  if (CCVCommon::ISelectOptionIndex(r_.p, u"CVPSDocumentOptions", doc, OEMCUIP_DOCPROP) != CV_OPT_OK) return;
  if (doc != 1) {
    SelectIndex(u"CVPSAutoScaling", 0);
    return;
  }
  OPTITEM* pAuto = nullptr;
  if (CCVCommon::IFindFeatureOptItem(r_.p, u"CVPSAutoScaling", &pAuto) != CV_OPT_OK || pAuto == nullptr) return;
  std::u16string text = ComboSelectedText(Item(IDC_CBO_DEST_PAPER_SIZE));
  // Looks for an option with exactly the text shown in the list; options and list entries are not
  // assumed to share an index.
  int iOpt = -1;
  for (int i = 0; pAuto->pOptType != nullptr && i < pAuto->pOptType->Count; i++) {
    const OPTPARAM& o = pAuto->pOptType->pOptParam[i];
    if (o.pData != nullptr && text == reinterpret_cast<LPCWSTR>(o.pData)) iOpt = i;
  }
  if (iOpt >= 0) {
    SelectIndex(u"CVPSAutoScaling", iOpt);
    return;
  }
  // The chosen paper has no option of its own, so the custom one is selected and its size is
  // passed on through the two words below.
  CCVCommon::ISelectOptionByKeyword(r_.p, u"CVPSAutoScaling", u"CVCustomPaperSize", OEMCUIP_DOCPROP);
  DWORD cbNeeded = 0;
  GetFormW(r_.p->hPrinter, text.data(), 1, nullptr, 0, &cbNeeded);
  // The first call just asks for the size. A count below one record means that the form is not
  // known to the printer, and the two words keep their old values.
  if (cbNeeded < sizeof(FORM_INFO_1W)) return;
  std::vector<BYTE> buffer(cbNeeded, 0);
  if (!GetFormW(r_.p->hPrinter, text.data(), 1, buffer.data(), cbNeeded, &cbNeeded)) return;
  const auto* pForm = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  // Forms are measured in thousandths of a millimeter: Letter is 215900 by 279400.
  s.dwResizeWord1828 = (DWORD)pForm->Size.cx;
  s.dwResizeWord1832 = (DWORD)pForm->Size.cy;
}

// ---- the resizing controls

void CCVEffectsPageSteps::OnActualSize() {
  PRIVATEDEVMODE& s = State();
  // Set first, because UpdatePSScaling reads it and must turn the fit option off.
  pg_.m_iScalingType = 0;
  s.dwFitToOtherSize = 0;
  s.dwResizeWord1844 = 0;
  // A paper beyond the printer's range can be printed only when scaled down, so at actual size the
  // document goes back to LETTER. The rule document's macros for that paper are run as well, since
  // the option was changed from code.
  if (r_.pCtx->BIsPaperLargerThanRange(r_.pInfo)) {
    if (s.dwPDLType != CV_PDL_PCL3) {
      LPCWSTR pszPaper = s.dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
      CCVCommon::ISelectOptionByKeyword(r_.p, pszPaper, u"LETTER", OEMCUIP_DOCPROP);
      if (r_.pPlugin != nullptr && r_.pPlugin->m_XmlRules.BIsLoaded())
        r_.pPlugin->m_XmlRules.BRunFeatureMacros(pszPaper, u"LETTER", r_.p);
    }
    if (r_.pPlugin != nullptr) r_.pCtx->VSelectBorderlessCounterpart(r_.pPlugin, &r_.pPlugin->m_XmlRules);
  }
  // Must follow the paper change above. The next line reads its paper back from this list, so the
  // order of the two matters as well.
  SelectDocumentPaper();
  s.sFitPaperSize = pg_.SPaperIdOfName(r_.pInfo, ComboSelectedText(Item(IDC_CBO_DEST_PAPER_SIZE)).c_str());
  UpdatePSScaling();
  // Disabled before the text is set to 100, because OnScaleEditChange ignores a disabled box and
  // will not take the number for an entry.
  for (int id : {IDC_CBO_DEST_PAPER_SIZE, IDC_CHK_FIT_TO_SCALE, IDC_TXT_NORMAL_SIZE, IDC_CTL_HSCROLL})
    Enable(id, false);
  s.sScaling = 100;
  SetScaleEdit(100);
  NotifyIfChanged();
  RefreshLabel();
  InvalidatePicture(TRUE);
}

void CCVEffectsPageSteps::OnPrintDocOn() {
  PRIVATEDEVMODE& s = State();
  pg_.m_iScalingType = 1;
  CCVFinishingTab* pFin = r_.pPlugin != nullptr ? r_.pPlugin->m_pFinishingTab : nullptr;
  // A poster or several pages per sheet cannot be combined with another destination paper. A
  // booklet also has more than one page per sheet but is allowed.
  if ((pFin != nullptr && pFin->m_fPosterOn == 1) || (s.dwPagesPerSheet != 1 && s.sBooklet == 0)) ClearPosterAndNup();
  s.sFitPaperSize = pg_.SPaperIdOfName(r_.pInfo, ComboSelectedText(Item(IDC_CBO_DEST_PAPER_SIZE)).c_str());
  // Banner and borderless papers cannot be the source for fitting, so their ordinary counterpart
  // is selected and the list moved to it.
  if (r_.pCtx->BIsBannerPaperSelected() || r_.pCtx->BIsBorderlessPaperSelected()) {
    if (r_.pPlugin != nullptr) r_.pCtx->VSelectBorderlessCounterpart(r_.pPlugin, &r_.pPlugin->m_XmlRules);
    SelectDocumentPaper();
    UpdatePSScaling();
  }
  Enable(IDC_CBO_DEST_PAPER_SIZE, true);
  // A booklet has to be fitted to its sheet: the box is checked and locked, and the state follows.
  if (s.sBooklet != 0) {
    Check(IDC_CHK_FIT_TO_SCALE, true);
    Enable(IDC_CHK_FIT_TO_SCALE, false);
    s.dwScalePage = 1;
  } else {
    Enable(IDC_CHK_FIT_TO_SCALE, pg_.m_fScaleToFitOffered != FALSE);
  }
  s.dwFitToOtherSize = 1;
  Enable(IDC_TXT_NORMAL_SIZE, false);
  Enable(IDC_CTL_HSCROLL, false);
  // The box was disabled just above, so this is for display: the fit percentage, or 100 when the
  // page is not scaled.
  SetScaleEdit(s.dwScalePage == 1 ? pg_.IComputeFitScale(r_.pParams) : 100);
  // Centering and another destination paper exclude each other; both the option and its box are
  // cleared.
  SelectIndex(u"CVCenterOnPage", 0);
  Check(IDC_CHECK_CENTER_ON_PAGE, false);
  // The diagonal depends on the paper, so a diagonal watermark needs its angle computed anew.
  pg_.m_WatermarkDlg.m_lDiagonalAngle = pg_.IComputeDiagonalAngle(r_.pParams);
  NotifyIfChanged();
  RefreshLabel();
  InvalidatePicture(TRUE);
}

void CCVEffectsPageSteps::OnScaling() {
  PRIVATEDEVMODE& s = State();
  pg_.m_iScalingType = 2;
  // Clears fit-to-paper, booklet, poster and several pages per sheet first. If fitting was on, it
  // also sets the scale and the edit box to 100, and the value read below is then that 100.
  CCVEffectsTab::VUpdatePosterScale(&pg_, r_.pParams);
  SelectDocumentPaper();
  s.sFitPaperSize = pg_.SPaperIdOfName(r_.pInfo, ComboSelectedText(Item(IDC_CBO_DEST_PAPER_SIZE)).c_str());
  UpdatePSScaling();
  Enable(IDC_CBO_DEST_PAPER_SIZE, false);
  Enable(IDC_CHK_FIT_TO_SCALE, false);
  Enable(IDC_TXT_NORMAL_SIZE, true);
  Enable(IDC_CTL_HSCROLL, true);
  bool fEmpty = false, fDigits = false;
  int v = ScaleEditValue(&fEmpty, &fDigits);
  // A number above the maximum is cut to it, in the box too. An empty box or 0 leaves the stored
  // scale as it was.
  if (v > pg_.m_iScaleMax) {
    v = pg_.m_iScaleMax;
    SetScaleEdit(v);
  }
  if (!fEmpty && v > 0) {
    s.sScaling = (SHORT)v;
    SetScrollPos(Item(IDC_CTL_HSCROLL), SB_CTL, v, TRUE);
  }
  NotifyIfChanged();
  RefreshLabel();
  InvalidatePicture(TRUE);
}

// Static, with the page and parameters passed in, so it can also be called without a steps object;
// it then builds its own. Nothing happens when the page or its references are missing.
void CCVEffectsTab::VUpdatePosterScale(CCVEffectsTab* pPage, CVPAGEPARAMS* pParams) {
  EffectsRefs r = EffectsRefsOf(pParams);
  if (pPage == nullptr || !r.Ok()) return;
  PRIVATEDEVMODE& s = r.pCtx->m_UIState;
  HWND hDlg = pPage->m_hDlg;
  // The scale goes back to 100 only when fitting was on; a percentage the user had already entered
  // is kept.
  if (s.dwFitToOtherSize) {
    s.dwFitToOtherSize = 0;
    s.sScaling = 100;
    if (hDlg != nullptr) SetDlgItemInt(hDlg, IDC_TXT_NORMAL_SIZE, 100, FALSE);
  }
  s.sBooklet = 0;
  CCVEffectsPageSteps steps(*pPage, r, hDlg);
  steps.ClearPosterAndNup();
  // Banner, oversized and borderless papers do not go with a free percentage, so the document is
  // switched to the matching ordinary paper.
  if ((r.pCtx->BIsBannerPaperSelected() || r.pCtx->BIsPaperLargerThanRange(r.pInfo) ||
       r.pCtx->BIsBorderlessPaperSelected()) &&
      r.pPlugin != nullptr)
    r.pCtx->VSelectBorderlessCounterpart(r.pPlugin, &r.pPlugin->m_XmlRules);
}

// The number in the box is for display here, as the box is disabled while another paper is chosen;
// dwScalePage carries the actual choice.
void CCVEffectsPageSteps::OnScaleToFit() {
  PRIVATEDEVMODE& s = State();
  if (Checked(IDC_CHK_FIT_TO_SCALE)) {
    SetScaleEdit(pg_.IComputeFitScale(r_.pParams));
    s.dwScalePage = 1;
  } else {
    SetScaleEdit(100);
    s.dwScalePage = 0;
  }
  NotifyIfChanged();
  RefreshLabel();
  InvalidatePicture(TRUE);
}

void CCVEffectsPageSteps::OnFitPaperChosen() {
  PRIVATEDEVMODE& s = State();
  HWND h = Item(IDC_CBO_DEST_PAPER_SIZE);
  pg_.m_iFitComboPos = (int)SendMessageW(h, CB_GETCURSEL, 0, 0);
  std::u16string text = ComboSelectedText(h);
  if (Checked(IDC_CHK_FIT_TO_SCALE)) SetScaleEdit(pg_.IComputeFitScale(r_.pParams));
  s.sFitPaperSize = pg_.SPaperIdOfName(r_.pInfo, text.c_str());
  // the duplex probe: is two-sided printing constrained on the chosen paper?
  OPTITEM* pForm = nullptr;
  // The answer is found by trial: the chosen paper is put into the document's form option, the
  // driver's conflict marks are updated, the duplex options are inspected, and the old paper is
  // put back.
  if (CCVCommon::IFindOptItemByDMPubID(r_.p, DMPUB_FORMNAME, 0, &pForm) == CV_OPT_OK && pForm != nullptr &&
      pForm->pOptType != nullptr) {
    const LONG lKept = pForm->Sel;
    for (int i = 0; i < pForm->pOptType->Count; i++) {
      const OPTPARAM& o = pForm->pOptType->pOptParam[i];
      if (o.pData == nullptr || text != reinterpret_cast<LPCWSTR>(o.pData)) continue;
      pForm->Sel = i;
      pForm->Flags |= OPTIF_CHANGED;
      CCVCommon::LUpdateUISetting(r_.p, pForm, 0, OEMCUIP_DOCPROP);
      break;
    }
    OPTITEM* pDuplex = nullptr;
    // One-sided documents have nothing to test, so the earlier result stays as it was.
    if (s.sDuplex != DMDUP_SIMPLEX && CCVCommon::IFindOptItemByDMPubID(r_.p, DMPUB_DUPLEX, 0, &pDuplex) == CV_OPT_OK &&
        pDuplex != nullptr && pDuplex->pOptType != nullptr) {
      bool fMarked = false;
      // Options 1 and 2 are the two-sided ones, option 0 being one-sided. A mark on either counts
      // as a conflict.
      for (int i = 1; i <= 2 && i < pDuplex->pOptType->Count; i++)
        if (pDuplex->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) fMarked = true;
      s.dwResizeWord1844 = fMarked ? 1 : 0;
      // Falls back to turning the sheets by hand. A paper without the conflict does not switch
      // this off again.
      if (fMarked) s.dwManualDuplex = 1;
    }
    // Without this step the document itself would change to the destination paper. The second
    // update also takes the conflict marks back to the real paper.
    pForm->Sel = lKept;
    pForm->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(r_.p, pForm, 0, OEMCUIP_DOCPROP);
  }
  OPTITEM* pAuto = nullptr;
  if (CCVCommon::IFindFeatureOptItem(r_.p, u"CVPSAutoScaling", &pAuto) == CV_OPT_OK && pAuto != nullptr) {
    int iOpt = -1;
    for (int i = 0; pAuto->pOptType != nullptr && i < pAuto->pOptType->Count; i++) {
      const OPTPARAM& o = pAuto->pOptType->pOptParam[i];
      if (o.pData != nullptr && text == reinterpret_cast<LPCWSTR>(o.pData)) iOpt = i;
    }
    // Matches the paper by its text, as UpdatePSScaling does, and takes the custom option when
    // none matches.
    if (iOpt >= 0) SelectIndex(u"CVPSAutoScaling", iOpt);
    else CCVCommon::ISelectOptionByKeyword(r_.p, u"CVPSAutoScaling", u"CVCustomPaperSize", OEMCUIP_DOCPROP);
  }
  pg_.m_WatermarkDlg.m_lDiagonalAngle = pg_.IComputeDiagonalAngle(r_.pParams);
  NotifyIfChanged();
  RefreshLabel();
  InvalidatePicture(TRUE);
}

void CCVEffectsPageSteps::OnScaleEditChange() {
  HWND h = Item(IDC_TXT_NORMAL_SIZE);
  // Texts set by code for display, such as the fit percentage, arrive while the box is disabled
  // and must not end up in sScaling.
  if (!IsWindowEnabled(h)) return;
  bool fEmpty = false, fDigits = false;
  int v = ScaleEditValue(&fEmpty, &fDigits);
  if (!fEmpty && !fDigits) {
    SetScaleEdit(100);
    // Puts the caret behind the new number, so that typing continues at its end.
    SendMessageW(h, EM_SETSEL, (WPARAM)pg_.m_iEditLength, pg_.m_iEditLength);
    return;  // the new text comes back here
  }
  if (v > pg_.m_iScaleMax) {
    SetScaleEdit(pg_.m_iScaleMax);
    return;
  }
  // An empty box is allowed while the user types; OnScaleEditLeave fills in 100 if it stays empty.
  if (fEmpty) return;
  SetScrollPos(Item(IDC_CTL_HSCROLL), SB_CTL, v, TRUE);
  // Values below the minimum are accepted for now: with a minimum of 25, typing 50 passes through
  // 5. The lower limit is enforced on leaving the box.
  State().sScaling = (SHORT)v;
  NotifyIfChanged();
  RefreshLabel();
  InvalidatePicture(FALSE);
}

// Does the checks that would disturb typing. The corrected text goes through OnScaleEditChange,
// which stores it.
void CCVEffectsPageSteps::OnScaleEditLeave() {
  bool fEmpty = false, fDigits = false;
  int v = ScaleEditValue(&fEmpty, &fDigits);
  if (fEmpty) SetScaleEdit(100);
  else if (v < pg_.m_iScaleMin) SetScaleEdit(pg_.m_iScaleMin);
}

void CCVEffectsPageSteps::OnScroll(int code) {
  HWND hScroll = Item(IDC_CTL_HSCROLL);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(hScroll, SB_CTL, &si);
  // With a maximum of 409 and a page of 10 this gives 400, the top scale that InitResizingControls
  // built into the range.
  const int last = si.nMax - (int)si.nPage + 1;  // the range's top position
  int pos = si.nPos;
  switch (code) {
    case SB_LINELEFT: pos = pos > si.nMin ? pos - 1 : si.nMin; break;
    case SB_LINERIGHT: pos = pos < last ? pos + 1 : last; break;
    // Page steps move by 10 percent and stop at either end, so 395 goes to 400 and not to 405.
    case SB_PAGELEFT: pos = pos - 10 > si.nMin ? pos - 10 : si.nMin; break;
    case SB_PAGERIGHT: pos = pos + 10 < last ? pos + 10 : last; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    case SB_LEFT: pos = si.nMin; break;
    case SB_RIGHT: pos = last; break;
    // Other codes, such as the one that ends a scroll, change nothing.
    default: return;
  }
  // The stored scale is not written here; the new text reaches OnScaleEditChange, which does that.
  SetScaleEdit(pos);
  SetScrollPos(hScroll, SB_CTL, pos, TRUE);
  RefreshLabel();
  InvalidatePicture(TRUE);
}

// ---- margins

void CCVEffectsPageSteps::UpdateCenterOnPage() {
  CCVUIContext& ctx = *r_.pCtx;
  const BOOL present[3] = {ctx.m_fEmulateTonerlineMargins, ctx.m_fSymmetricMargins, ctx.m_fMinimizeMargins};
  bool fAny = false;
  for (int i = 0; i < 3; i++) {
    ShowWindow(Item(kResizeMarginBoxes[i]), present[i] ? SW_SHOW : SW_HIDE);
    Enable(kResizeMarginBoxes[i], present[i] != FALSE);
    // The group frame is shown as soon as one of its three boxes is.
    fAny = fAny || present[i];
  }
  ShowWindow(Item(IDC_GB_MARGIN), fAny ? SW_SHOW : SW_HIDE);
  // Centering has no flag of its own; being able to read the option shows that the driver has it.
  const bool fCenter = FeatureReadable(u"CVCenterOnPage");
  ShowWindow(Item(IDC_CHECK_CENTER_ON_PAGE), fCenter ? SW_SHOW : SW_HIDE);
  Enable(IDC_CHECK_CENTER_ON_PAGE, fCenter);
}

void CCVEffectsPageSteps::UpdateMarginControls() {
  CCVUIContext& ctx = *r_.pCtx;
  // A banner rules out all three margin options, a borderless paper only the minimized margins.
  // This comes before the boxes are read, so they show the corrected options.
  if (ctx.BIsBannerPaperSelected()) {
    for (LPCWSTR f : kResizeMarginFeatures) SelectIndex(f, 0);
  } else if (ctx.BIsBorderlessPaperSelected()) {
    SelectIndex(u"CVMinimizeMargins", 0);
  }
  bool checked[3];
  for (int i = 0; i < 3; i++) {
    int v = 0;
    // An option that cannot be read counts as off, the same as one with index 0.
    checked[i] = CCVCommon::IGetFeatureOptionIndex(r_.p, kResizeMarginFeatures[i], &v) == CV_OPT_OK && v == 1;
    Check(kResizeMarginBoxes[i], checked[i]);
  }
  // The first checked box in array order wins; the others are cleared and locked, and the rules
  // below are skipped.
  for (int i = 0; i < 3; i++) {
    if (!checked[i]) continue;
    for (int j = 0; j < 3; j++) {
      if (j == i) continue;
      Check(kResizeMarginBoxes[j], false);
      Enable(kResizeMarginBoxes[j], false);
    }
    Enable(kResizeMarginBoxes[i], true);
    return;
  }
  const BOOL present[3] = {ctx.m_fEmulateTonerlineMargins, ctx.m_fSymmetricMargins, ctx.m_fMinimizeMargins};
  for (int i = 0; i < 3; i++)
    if (present[i]) Enable(kResizeMarginBoxes[i], true);
  const bool fManual = ManualDuplexInEffect();
  const bool fAuto = AutoDuplexInEffect();
  // Any two-sided printing locks symmetrical margins, but minimized margins are locked only by the
  // automatic kind. The remembered choices below are not restored in that case.
  if (fManual || fAuto) {
    Enable(IDC_CHECK_SYMMETRICAL_MARGINS, false);
    if (fAuto) Enable(IDC_CHECK_MINIMIZE_MARGINS, false);
    return;
  }
  // Brings back what the user had picked before two-sided printing or another option pushed it
  // aside, and locks the other boxes if that was "on".
  if (pg_.m_fSymmetricUserSet) {
    SelectIndex(u"CVSymmetricMargins", pg_.m_iSymmetricUserValue);
    Check(IDC_CHECK_SYMMETRICAL_MARGINS, pg_.m_iSymmetricUserValue == 1);
    if (pg_.m_iSymmetricUserValue == 1) {
      for (int id : {IDC_CHECK_EMULATE_MARGINS, IDC_CHECK_MINIMIZE_MARGINS}) {
        Check(id, false);
        Enable(id, false);
      }
    }
  }
  // Runs second, so if both remembered choices are on, this one decides which box is left checked.
  if (!fManual && ctx.m_fMinimizeMarginsPage) {
    SelectIndex(u"CVMinimizeMargins", ctx.m_iMinimizeMarginsSaved);
    Check(IDC_CHECK_MINIMIZE_MARGINS, ctx.m_iMinimizeMarginsSaved == 1);
    if (ctx.m_iMinimizeMarginsSaved == 1) {
      for (int id : {IDC_CHECK_EMULATE_MARGINS, IDC_CHECK_SYMMETRICAL_MARGINS}) {
        Check(id, false);
        Enable(id, false);
      }
    }
  }
}

// Works from the boxes as they stand, not from the one clicked. A checked box locks the others, so
// reading the three in turn finds the active one.
void CCVEffectsPageSteps::MarginExclusivity(int idClicked) {
  (void)idClicked;
  CCVUIContext& ctx = *r_.pCtx;
  auto others = [&](int keep) {
    for (int id : kResizeMarginBoxes) {
      if (id == keep) continue;
      Check(id, false);
      Enable(id, false);
    }
  };
  if (Checked(IDC_CHECK_EMULATE_MARGINS)) {
    others(IDC_CHECK_EMULATE_MARGINS);
    return;
  }
  if (Checked(IDC_CHECK_SYMMETRICAL_MARGINS)) {
    others(IDC_CHECK_SYMMETRICAL_MARGINS);
    return;
  }
  if (Checked(IDC_CHECK_MINIMIZE_MARGINS)) {
    CCVXmlRules* pRules = r_.pPlugin != nullptr ? &r_.pPlugin->m_XmlRules : nullptr;
    if (pRules != nullptr && pRules->BIsLoaded()) {
      // the helper document may ask the user to confirm; declined, the box
      // goes off again
      bool fConfirmed = true;
      // A rule document without this macro asks no question, and the choice counts as confirmed.
      // With it, only the answer 1 confirms.
      if (pRules->BRunQualityMacro(pRules->PMacroList(), u"macro_pop_up_MinimizeMargin")) {
        pRules->BCallMacro(u"macro_pop_up_MinimizeMargin", nullptr, r_.p);
        fConfirmed = pRules->DWPopupAnswer() == 1;
      }
      if (fConfirmed) {
        others(IDC_CHECK_MINIMIZE_MARGINS);
        return;
      }
      // After a refusal the function goes on to the end, where the other boxes are unlocked again.
      Check(IDC_CHECK_MINIMIZE_MARGINS, false);
    }
  } else if (ctx.m_fMinimizeMarginsChanged) {
    // The minimized margins box is off after a change, so the saved duplex scaling value is put
    // back.
    SelectIndex(u"CVAutoDuplexScaling", ctx.m_iMinimizeMarginsSaved);
  }
  // With no box checked, all boxes the printer offers become available again; symmetrical margins
  // stay locked during two-sided printing.
  if (ctx.m_fEmulateTonerlineMargins) Enable(IDC_CHECK_EMULATE_MARGINS, true);
  if (ctx.m_fSymmetricMargins && !ManualDuplexInEffect() && !AutoDuplexInEffect())
    Enable(IDC_CHECK_SYMMETRICAL_MARGINS, true);
  if (ctx.m_fMinimizeMargins) Enable(IDC_CHECK_MINIMIZE_MARGINS, true);
}

void CCVEffectsPageSteps::UpdateMarginRules() {
  CCVUIContext& ctx = *r_.pCtx;
  PRIVATEDEVMODE& s = State();
  bool fAny = false;
  for (int i = 0; i < 3; i++) {
    // A hidden box says nothing about the user's wish, so its option is left as it is.
    if (!IsWindowVisible(Item(kResizeMarginBoxes[i]))) continue;
    SelectIndex(kResizeMarginFeatures[i], Checked(kResizeMarginBoxes[i]) ? 1 : 0);
    fAny = fAny || Checked(kResizeMarginBoxes[i]);
  }
  // A margin option and a banner or borderless paper exclude each other; here the margin option
  // wins and the paper is exchanged.
  if (fAny && (ctx.BIsBannerPaperSelected() || ctx.BIsBorderlessPaperSelected()) && r_.pPlugin != nullptr)
    ctx.VSelectBorderlessCounterpart(r_.pPlugin, &r_.pPlugin->m_XmlRules);
  CCVFinishingTab* pFin = r_.pPlugin != nullptr ? r_.pPlugin->m_pFinishingTab : nullptr;
  if (fAny && pFin != nullptr && pFin->m_fPosterOn == 1) ClearPosterAndNup();
  const bool fManual = ManualDuplexInEffect();
  const bool fAuto = AutoDuplexInEffect();
  // Two-sided printing with these margins has to scale the layout. This only turns the option on,
  // and must come before the report test below, which reads it.
  if ((Checked(IDC_CHECK_EMULATE_MARGINS) && (fManual || fAuto)) || (Checked(IDC_CHECK_MINIMIZE_MARGINS) && fManual))
    SelectIndex(u"CVAutoDuplexScaling", 1);
  // With manual duplex and the symmetrical box off, a duplex scaling of FALSE reports symmetrical
  // margins, while TRUE does not.
  const bool fReport =
      Checked(IDC_CHECK_SYMMETRICAL_MARGINS) || ((fManual || fAuto) && !FeatureIs(u"CVAutoDuplexScaling", u"TRUE"));
  SelectIndex(u"CVReportSymmetricMargins", fReport ? 1 : 0);
  (void)s;
}

void CCVEffectsPageSteps::OnCenterOnPage() {
  PRIVATEDEVMODE& s = State();
  // Acts only when the option is already on, so the caller must have selected it first.
  if (!FeatureIs(u"CVCenterOnPage", u"TRUE")) return;
  // A centered page stands alone on one side, so duplex, booklet, several pages per sheet and
  // posters all go.
  s.sDuplex = DMDUP_SIMPLEX;
  s.sBooklet = 0;
  s.dwPagesPerSheet = 1;
  SelectIndex(u"CVPosterPrinting", 0);
  // Fitting to another paper is replaced by actual size, in the state as well as in the radio
  // buttons. A free percentage is left alone.
  if (s.dwFitToOtherSize) {
    pg_.m_iScalingType = 0;
    s.dwFitToOtherSize = 0;
    s.sScaling = 100;
    SetScaleEdit(100);
    CheckRadioButton(hDlg_, IDC_RB_PRINT_DOC_ON, IDC_RB_SCALING, IDC_RB_ACTUAL_SIZE);
    Enable(IDC_CBO_DEST_PAPER_SIZE, false);
    Enable(IDC_CHK_FIT_TO_SCALE, false);
    s.dwScalePage = 1;
  }
  SelectIndex(u"CVBorderLessPhoto", 0);
  if (r_.pPlugin != nullptr) r_.pCtx->VSelectBorderlessCounterpart(r_.pPlugin, &r_.pPlugin->m_XmlRules);
  SendMessageW(Item(IDC_CBO_WATERMARKS), CB_SETCURSEL, 0, 0);
  Check(IDC_CHK_FIRST_PAGE_WM, false);
  Enable(IDC_CHK_FIRST_PAGE_WM, false);
  // Read after the selection moved to the first entry; that entry's record is then copied into the
  // state, so list and settings agree.
  std::u16string first = ComboSelectedText(Item(IDC_CBO_WATERMARKS));
  if (CCVWatermarkRecord* r = pg_.m_WatermarkDlg.PFindWatermark(first.c_str())) VCVTakeWatermarkRecord(&s, r);
}

void CCVEffectsPageSteps::UpdateBorderlessCenter() {
  PRIVATEDEVMODE& s = State();
  // The counterpart of OnCenterOnPage: each of the two turns the other's option off, so the one
  // applied last remains.
  if (!FeatureIs(u"CVBorderLessPhoto", u"TRUE")) return;
  pg_.m_iScalingType = 0;
  CheckRadioButton(hDlg_, IDC_RB_PRINT_DOC_ON, IDC_RB_SCALING, IDC_RB_ACTUAL_SIZE);
  s.dwFitToOtherSize = 0;
  s.sScaling = 100;
  SetScaleEdit(100);
  Enable(IDC_CBO_DEST_PAPER_SIZE, false);
  Enable(IDC_CHK_FIT_TO_SCALE, false);
  s.dwScalePage = 1;
  Check(IDC_CHECK_CENTER_ON_PAGE, false);
  for (LPCWSTR f : {u"CVCenterOnPage", u"CVEmulateTonerlineMargins", u"CVSymmetricMargins", u"CVMinimizeMargins"})
    SelectIndex(f, 0);
  // The remembered margin choices are dropped too; otherwise UpdateMarginControls would bring them
  // back the next time it runs.
  pg_.m_fSymmetricUserSet = FALSE;
  r_.pCtx->m_fMinimizeMarginsPage = FALSE;
}

// After a click on "Minimize Margin": two-sided printing that the margin
// option rules out falls back to one side (or to manual duplex where that
// exists), and the layout is then kept by scaling.
void CCVEffectsPageSteps::OnAutoDuplexScaling() {
  PRIVATEDEVMODE& s = State();
  OPTITEM* pDuplex = nullptr;
  OPTITEM* pMinimize = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(r_.p, DMPUB_DUPLEX, 0, &pDuplex) != CV_OPT_OK || pDuplex == nullptr ||
      pDuplex->pOptType == nullptr ||
      CCVCommon::IFindFeatureOptItem(r_.p, u"CVMinimizeMargins", &pMinimize) != CV_OPT_OK || pMinimize == nullptr ||
      pMinimize->pOptType == nullptr)
    return;
  // Tests the duplex option now selected, while the next line tests the "on" entry of minimized
  // margins. Only when both are marked is the conflict taken to lie between them.
  const bool fDuplexMarked = pDuplex->Sel >= 0 && pDuplex->Sel < pDuplex->pOptType->Count &&
                             (pDuplex->pOptType->pOptParam[pDuplex->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON);
  const bool fMinimizeMarked =
      pMinimize->pOptType->Count > 1 && (pMinimize->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON);
  if (fDuplexMarked && fMinimizeMarked) {
    // The driver's option and the state are two separate records of the same setting and are
    // changed together.
    CCVCommon::ISelectItemOptionByDMPubID(r_.p, DMPUB_DUPLEX, 0, 0);
    s.sDuplex = DMDUP_SIMPLEX;
    if (!r_.pCtx->BIsManualDuplexAvailable()) {
      s.dwNupOrientationSwitch = 0;
      // A booklet needs both sides of the sheet, so it ends here. Fitting ends with it, unless the
      // paper is too large to be printed without it.
      if (s.sBooklet != 0) {
        s.sBooklet = 0;
        if (!r_.pCtx->BIsPaperLargerThanRange(r_.pInfo)) s.dwFitToOtherSize = 0;
      }
      return;
    }
    // Two-sided printing goes on by hand: the automatic unit is switched off and the manual option
    // takes its place.
    SelectIndex(u"CVUseAutoDuplexUnit", 0);
    s.dwManualDuplex = 1;
    r_.pCtx->VSetManualDuplexOption(TRUE);
  } else if (s.sDuplex == DMDUP_SIMPLEX) {
    return;
  }
  // Reached with two-sided printing that had no conflict or that has just become manual.
  SelectIndex(u"CVAutoDuplexScaling", 1);
  // Clearing this keeps MarginExclusivity from overwriting the scaling just set with the saved
  // value.
  r_.pCtx->m_fMinimizeMarginsChanged = FALSE;
}
