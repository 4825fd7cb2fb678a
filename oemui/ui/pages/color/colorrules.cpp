// The Color page's rules: they keep the page's controls, the colour section
// of the UI state and the colour features of the driver consistent with
// each other. Each rule reads what the driver offers, what the UI state says
// and what the user chose, then shows, hides, enables, checks controls,
// selects options (committed at once) and writes UI-state fields.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colordialogs.h"
#include "oemui/ui/pages/color/colorpage_util.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/xml/xmlrules.h"

using namespace cvcolor;

namespace {

// The option keywords of a feature, in option order; empty when unreadable.
std::vector<std::u16string> CrKeywords(CCVUIContext* c, LPCWSTR pszFeature) {
  // A null keyword becomes an empty string and is not skipped, so a position in the vector is
  // still the option's index; VFillEmulationCombo relies on that.
  std::vector<std::u16string> out;
  LPWSTR* ppsz = nullptr;
  DWORD n = 0;
  if (Param(c) != nullptr && CCVCommon::IGetOptionKeywords(Param(c), pszFeature, &ppsz, &n, OEMCUIP_DOCPROP) == CV_OPT_OK)
    for (DWORD i = 0; i < n; i++) out.emplace_back(ppsz[i] != nullptr ? ppsz[i] : u"");
  // The array is released whenever it was set, even after a failed call. The keywords have been
  // copied into the vector by then, so the result does not depend on it.
  if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, n);
  return out;
}
// The comparison is exact, including case, unlike the Same helper used for many option tests
// below.
bool CrListed(const std::vector<std::u16string>& list, LPCWSTR pszKeyword) {
  for (const std::u16string& k : list)
    if (k == pszKeyword) return true;
  return false;
}

// The display name of an option of a feature; empty when not found.
std::u16string CrDisplayName(CCVColorTab* pPage, CCVUIContext* c, LPCWSTR pszFeature, LPCWSTR pszOption) {
  LPWSTR psz = nullptr;
  std::u16string out;
  if (pPage->IGetOptionDisplayNameEx(Param(c), pszFeature, pszOption, &psz) == CV_OPT_OK && psz != nullptr) out = psz;
  // The name is copied into the string before the buffer is freed; a buffer handed back by a
  // failed call is freed too.
  if (psz != nullptr) LocalFree(psz);
  return out;
}

// The plug-in's ICM profile for the current settings into the label.
void CrShowProfile(CCVColorTab* pPage, const CVCOLORPAGE& pg) {
  HWND hLabel = pPage->H(IDC_STA_PROFILENAME);
  if (pg.pPlugin == nullptr || pPage->m_pSheetParam == nullptr) return;
  OEMUIPSPARAM* ps = pPage->m_pSheetParam;
  // 520 bytes hold 260 UTF-16 units. A failed query blanks the first unit, and the last unit
  // (bytes 518 and 519) is zeroed in either case, so the text given to the label is terminated
  // even if the plug-in fills the whole buffer.
  BYTE ab[520] = {};
  ULONG cb = sizeof ab;
  FLONG fl = 0;
  if (FAILED(pg.pPlugin->QueryColorProfile(ps->hPrinter, ps->poemuiobj, ps->pPublicDM, ps->pOEMDM, 0, ab, &cb, &fl)))
    ab[0] = ab[1] = 0;
  ab[sizeof ab - 1] = ab[sizeof ab - 2] = 0;
  if (hLabel != nullptr) SetWindowTextW(hLabel, reinterpret_cast<LPCWSTR>(ab));
}

// Fills a list that the page shows only when a rule asks for it: the
// filling does not show it.
int CrFillKeepHidden(CCVUIContext* c, LPCWSTR pszFeature, HWND hList) {
  if (hList == nullptr) return CV_OPT_BAD_ARGUMENT;
  // The binding may change the list's visibility or enabled state while filling it, so both are
  // noted first and put back afterwards. The result of the filling is still returned.
  const bool shown = IsVisible(hList);
  const bool enabled = IsWindowEnabled(hList) != FALSE;
  const int code = Bind(c, pszFeature, hList, 1);
  if (!shown) ShowWindow(hList, SW_HIDE);
  EnableWindow(hList, enabled ? TRUE : FALSE);
  return code;
}

// The common guard of the rules. After it succeeds the page, the context and its parameter block
// are non-null, but pPlugin, pInfo and pSketch are not covered and need their own tests. On
// failure the last error is set to ERROR_INVALID_DATA.
bool CrStateOk(const CVCOLORPAGE& pg) {
  if (pg.pPage == nullptr || pg.pContext == nullptr || Param(pg.pContext) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

// The colour-management radios on application- or printer-managed colours:
// the input colour spaces that choice offers; the list and the profile name
// are usable only when the printer manages the colours.
void CrShowManagement(CCVColorTab* pPage, CVPAGEPARAMS* pParams, bool fApplication) {
  Check(pPage->H(IDC_RB_APPLN_MANAGED_SUI), fApplication);
  Check(pPage->H(IDC_RB_PRINTER_MANAGED), !fApplication);
  // This refill also commits an input colour space: NONE for application-managed colours,
  // otherwise a space the printer manages. Calling this helper therefore changes the driver's
  // option as well as the controls.
  pPage->VFillInputColorSpaceCombo(pParams, fApplication ? TRUE : FALSE);
  Enable(pPage->H(IDC_INPUT_COLORSPACE), !fApplication);
  Enable(pPage->H(IDC_STA_PROFILENAME), !fApplication);
}

// After a colour or grayscale choice: the quality group, the grayscale
// modes and radios follow, the sheet hears of the change and the page
// picture is drawn again.
void CrAfterColorChoice(CCVColorTab* pPage, const CVCOLORPAGE& pg, CVPAGEPARAMS* pParams, HWND hDlg) {
  // The callers must have written dwPrintAsGray before this point: the modes and radios are
  // derived from it. The sheet is notified only after these steps, because the radio update can
  // itself commit a grayscale option.
  pPage->VSelectMarkedQualityGroup(pParams);
  pPage->VShowGrayscaleModes(pParams);
  pPage->VUpdateGrayscaleRadios(pParams);
  pPage->BNotifySheetIfChanged(hDlg, pParams);
  if (pg.pSketch != nullptr) {
    RECT rc{};
    pg.pSketch->VGetInvalidateRect(hDlg, IDC_BTN_PREVIEW_LAND, IDC_BTN_PREVIEW_PORT, &rc);
    InvalidateRect(hDlg, &rc, FALSE);
  }
}

// The CMYK and RGB profiles and the rendering intent the rules choose,
// selected and shown in their lists; the intent chosen (empty: none).
std::u16string CrProfilesFromRules(CCVColorTab* pPage, const CVCOLORPAGE& pg) {
  struct Profile {
    LPCWSTR feature;
    int list;
  };
  CCVUIContext* c = pg.pContext;
  std::u16string intent;
  for (const Profile& pr : {Profile{u"CVCMYK", IDC_CBO_CMYK}, Profile{u"CVRGB", IDC_CBO_RGB},
                            Profile{u"CVIntent", IDC_CBO_INTENT}}) {
    WCHAR sz[256] = {};
    if (pg.pPlugin != nullptr) c->VGetOptionViaRules(pg.pPlugin, pr.feature, sz);
    // An empty answer means the rules have no opinion, so the option and its list stay as they
    // are. Without a plug-in this happens for all three features and the returned intent is empty.
    if (sz[0] == 0) continue;
    Select(c, pr.feature, sz);
    if (pPage->H(pr.list) != nullptr) Bind(c, pr.feature, pPage->H(pr.list), 2);
    if (lstrcmpW(pr.feature, u"CVIntent") == 0) intent = sz;
  }
  return intent;
}

// An OPTITEM of the driver by its narrow keyword (compared exactly).
OPTITEM* CrItemByKeyword(CCVUIContext* c, const std::u16string& keyword) {
  OEMCUIPPARAM* p = Param(c);
  if (p == nullptr || p->pDrvOptItems == nullptr) return nullptr;
  // The first item whose keyword matches is taken. The result points into the driver's own item
  // array, so nothing is to be freed.
  for (DWORD i = 0; i < p->cDrvOptItems; i++) {
    OPTITEM* pItem = &p->pDrvOptItems[i];
    if (ItemFeatureKeyword(pItem) == keyword) return pItem;
  }
  return nullptr;
}
void CrCommitSelection(CCVUIContext* c, OPTITEM* pItem, LONG lSel) {
  // An unchanged selection is not committed. Otherwise the old selection is saved before it is
  // overwritten, because LUpdateUISetting is given the item with its new value together with the
  // old one.
  if (pItem == nullptr || pItem->Sel == lSel) return;
  const LONG lOld = pItem->Sel;
  pItem->Sel = lSel;
  pItem->Flags |= OPTIF_CHANGED;
  CCVCommon::LUpdateUISetting(Param(c), pItem, (DWORD)lOld, OEMCUIP_DOCPROP);
}

// The default position of a sub-feature node: the option nodes that follow
// it before the one named by its default keyword.
int CrDefaultPosition(const HueGuardOptionNode* pNode) {
  // Counts along the option nodes until the default's name is met. With options A, B, C and
  // default B, A raises the count to 1 and B stops it, giving 1. A default naming none of them
  // gives 3, the same as CrOptionCount, which is how a caller recognises it.
  int n = 0;
  for (const HueGuardOptionNode* q = pNode->pNext; q != nullptr && q->iKind == 3; q = q->pNext, n++)
    if (lstrcmpW(q->szName, pNode->szText) == 0) break;
  return n;
}

// The option nodes that follow a sub-feature node.
int CrOptionCount(const HueGuardOptionNode* pNode) {
  // The run of options ends at the first node of another kind, so the options of the next
  // sub-feature are not counted.
  int n = 0;
  for (const HueGuardOptionNode* q = pNode->pNext; q != nullptr && q->iKind == 3; q = q->pNext) n++;
  return n;
}

}  // namespace

// ---- availability and refresh

void CCVColorTab::VShowAvailableColorControls(CVPAGEPARAMS* pParams) {
  // Fills the lists and shows what the driver offers. VUpdateColorControls then handles the
  // state-dependent part, such as what is checked and what grayscale disables. Not purely visual:
  // on the simplified large-format page CrShowManagement commits an input colour space.
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  const bool fSimplified = IsSimplified(c);
  const bool fWidebed = c->BIsWidebedPrinter() != FALSE;
  auto fill = [&](LPCWSTR feature, int list, int label) {
    // A feature counts as offered only if its list exists on the page and could be filled, so a
    // label without a usable list is hidden along with it.
    const bool offered = H(list) != nullptr && Bind(c, feature, H(list), 1) == CV_OPT_OK;
    ShowIf(H(list), offered);
    ShowIf(H(label), offered);
    return offered;
  };
  const bool rgb = fill(u"RGBColor", IDC_CBO_RGB_COLOR, IDC_STA_RGB_COLOR);
  const bool inks = fill(u"CMYKInks", IDC_CBO_CMYK_INKS, IDC_STA_CMYK_COLOR);
  // The group box frames both lists, so either one is enough to keep it.
  ShowIf(H(IDC_GB_CMYK_INKS), rgb || inks);
  fill(u"CVNeutralGrays", IDC_CBO_NEUTRAL_GRAYS, IDC_STA_NEUTRAL_GRAYS);
  if (H(IDC_INPUT_COLORSPACE) == nullptr || Bind(c, u"CVInputColorSpace", H(IDC_INPUT_COLORSPACE), 1) != CV_OPT_OK) {
    Hide(H(IDC_INPUT_COLORSPACE));
    Hide(H(IDC_GB_COLOR_SPACE));
    Hide(H(IDC_STA_INPUTSPACE));
  } else {
    Show(H(IDC_INPUT_COLORSPACE));
    Show(H(IDC_GB_COLOR_SPACE));
    // The input space label belongs to large-format printers; elsewhere the list is shown with its
    // group box alone.
    ShowIf(H(IDC_STA_INPUTSPACE), fWidebed);
  }
  ShowIf(H(IDC_STA_COLOR_MANAGEMENT), HasOption(c, u"CVColorMgmtOptions"));
  // Intent, CMYK and RGB are filled here but keep their present visibility, since other rules
  // decide when they appear.
  CrFillKeepHidden(c, u"CVIntent", H(IDC_CBO_INTENT));
  // The button needs option index 0. OptionIndex also returns 0 when the feature cannot be read,
  // so the Exists test is what tells a real 0 from an absent feature.
  ShowIf(H(IDC_BTN_ADV_COLOR_SETTING), Exists(c, u"CVAdvancedColorSetting") && OptionIndex(c, u"CVAdvancedColorSetting") == 0);
  CrFillKeepHidden(c, u"CVCMYK", H(IDC_CBO_CMYK));
  CrFillKeepHidden(c, u"CVRGB", H(IDC_CBO_RGB));
  if (H(IDC_CBO_GRAYSCALE) != nullptr && Bind(c, u"CVPrintInGrayScale", H(IDC_CBO_GRAYSCALE), 1) != CV_OPT_OK)
    Hide(H(IDC_CBO_GRAYSCALE));
  if (fSimplified && fWidebed) {
    std::u16string mgmt = Option(c, u"CVColorMgmtOptions");
    // With no readable management option there is nothing to choose between, so both radios go,
    // together with the input space and profile controls that depend on them.
    if (mgmt.empty()) {
      for (int id : {IDC_RB_APPLN_MANAGED_SUI, IDC_RB_PRINTER_MANAGED, IDC_INPUT_COLORSPACE, IDC_STA_INPUTSPACE,
                     IDC_STA_PROFILE})
        Hide(H(id));
    } else {
      Show(H(IDC_RB_APPLN_MANAGED_SUI));
      Show(H(IDC_RB_PRINTER_MANAGED));
      // A keyword other than these two leaves the radios visible with their marks, and the input
      // space list, unchanged.
      if (Same(mgmt, u"ApplicationManagedColors")) CrShowManagement(this, pParams, true);
      else if (Same(mgmt, u"PrinterManagedColors")) CrShowManagement(this, pParams, false);
      ShowIf(H(IDC_STA_PROFILE), Exists(c, u"CVInputColorSpace"));
    }
  }
}

// Brings the controls in line with the UI state and the current options. Refreshing can commit
// options too: CrShowManagement selects an input colour space, and VUpdateGrayscaleRadios selects
// a grayscale option on the page that is not simplified.
void CCVColorTab::VUpdateColorControls(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  PRIVATEDEVMODE& s = c->m_UIState;
  const bool fSimplified = IsSimplified(c);
  const bool fWidebed = c->BIsWidebedPrinter() != FALSE;
  const bool fPS = IsPostScript(this);
  // 1 HueGuard
  if (c->BHasHueGuardItem()) {
    for (int id : {IDC_RB_AUTO, IDC_RB_MANUAL, IDC_BUT_OPT}) Show(H(id));
    // Exactly 1 means automatic; other values show the manual radio. VCommitColorSettings and
    // VShowColorSettingsTree recompute the word from the HueGuard nodes.
    Check(H(IDC_RB_AUTO), s.dwColorMatchingAuto == 1);
    Check(H(IDC_RB_MANUAL), s.dwColorMatchingAuto != 1);
  } else {
    for (int id : {IDC_RB_AUTO, IDC_RB_MANUAL, IDC_BUT_OPT}) Hide(H(id));
  }
  // 2
  const bool space = Exists(c, u"CVInputColorSpace");
  ShowIf(H(IDC_INPUT_COLORSPACE), space);
  ShowIf(H(IDC_GB_COLOR_SPACE), space);
  // 3 the simplified page of a large-format printer
  if (fSimplified && fWidebed) {
    struct Pair {
      LPCWSTR feature;
      int label, list;
    };
    const Pair pairs[] = {{u"CVCMYK", IDC_STA_CMYK, IDC_CBO_CMYK},
                          {u"CVRGB", IDC_STA_RGB, IDC_CBO_RGB},
                          {u"CVIntent", IDC_STA_INTENT, IDC_CBO_INTENT}};
    if (fPS) {
      // The three profile lists are shown here only under PostScript. Each pair is tested by its
      // own feature, so a driver may offer some of them and not others.
      for (const Pair& pr : pairs) {
        ShowIf(H(pr.label), Exists(c, pr.feature));
        ShowIf(H(pr.list), Exists(c, pr.feature));
      }
      ShowIf(H(IDC_CHK_BLACK_POINT), Exists(c, u"CVBlackPoint"));
    }
    std::u16string mgmt = Option(c, u"CVColorMgmtOptions");
    if (Same(mgmt, u"ApplicationManagedColors")) {
      CrShowManagement(this, pParams, true);
      if (fPS) {
        // When the application manages the colours the printer's profiles have no say: the lists
        // stay visible but disabled, and black point compensation is unchecked as well as
        // disabled.
        for (const Pair& pr : pairs)
          if (Exists(c, pr.feature)) {
            Enable(H(pr.label), false);
            Enable(H(pr.list), false);
          }
        if (Exists(c, u"CVBlackPoint")) {
          Enable(H(IDC_CHK_BLACK_POINT), false);
          Check(H(IDC_CHK_BLACK_POINT), false);
        }
      }
    } else if (Same(mgmt, u"PrinterManagedColors")) {
      CrShowManagement(this, pParams, false);
      if (fPS) {
        for (const Pair& pr : pairs)
          if (Exists(c, pr.feature)) {
            Enable(H(pr.label), true);
            Enable(H(pr.list), true);
          }
        std::u16string intent = Option(c, u"CVIntent");
        if (!intent.empty()) {
          // Black point compensation is offered only with the relative colorimetric intent.
          // PERCEPTUAL, for example, disables the box and removes its mark; VCommitColorSettings
          // applies the same rule to the stored word and the option.
          const bool rel = intent == u"RELCOLORIMETRIC";
          Enable(H(IDC_CHK_BLACK_POINT), rel);
          if (!rel) Check(H(IDC_CHK_BLACK_POINT), false);
        }
      }
    }
  }
  // 4
  VShowGrayscaleModes(pParams);
  VShowQkdColorManagement(pParams);
  // 5 the preview box
  if (Exists(c, u"CVPrintPreview") && HasOption(c, u"CVPrintPreview"))
    Check(H(IDC_CHK_SHOW_PREVIEW_FIN), IsOption(c, u"CVPrintPreview", u"TRUE"));
  // 6 the advanced adjustments switch
  if (HasOption(c, u"CVAdvColorAdjustments")) {
    // The settings button follows the switch: it can be used only while the current option is
    // TRUE.
    const bool on = IsOption(c, u"CVAdvColorAdjustments", u"TRUE");
    Check(H(IDC_CHK_ADV_COLOR_ADJUSTMENTS), on);
    Enable(H(IDC_BTN_ADV_COLOR_ADJUST_SETTINGS), on);
  }
  // 7, 8 grayscale or colour
  const bool gray = s.dwPrintAsGray != 0;
  Check(H(IDC_CHK_GRAYSCALE), gray);
  Check(H(IDC_RB_MONO), gray);
  Check(H(IDC_RB_COLOR), !gray);
  // In grayscale the advanced button is disabled without a visibility test. In colour it is
  // enabled only if visible, so a button hidden because the driver does not offer it is not
  // brought back to life.
  if (gray) Enable(H(IDC_BTN_ADV_COLOR_SETTING), false);
  else if (IsVisible(H(IDC_BTN_ADV_COLOR_SETTING))) Enable(H(IDC_BTN_ADV_COLOR_SETTING), true);
  // 9
  if (!fSimplified) VUpdateGrayscaleRadios(pParams);
  // 10 a paper beyond the printer's range prints no poster
  if (pg.pPlugin != nullptr && pg.pPlugin->m_pFinishingTab != nullptr && c->BIsPaperLargerThanRange(pg.pInfo))
    pg.pPlugin->m_pFinishingTab->m_fPosterOn = FALSE;
  // 11, 12 sepia
  if (!Exists(c, u"CVPrintInSepia")) {
    Hide(H(IDC_CHK_PRINTINSEPIA));
  } else {
    Visible(H(IDC_CHK_PRINTINSEPIA), true);
    // Sepia is a colour choice, so the box is refused only when the page is both grey and locked;
    // unlocked grayscale still lets the person switch to sepia.
    Enable(H(IDC_CHK_PRINTINSEPIA), !(gray && m_fColorLocked));
  }
  Check(H(IDC_CHK_PRINTINSEPIA), s.dwColorWord196 != 0);
  // The colour radio is marked only when neither grayscale nor sepia is on. This line never
  // removes the mark; that is left to the rules that turn those on.
  if (!gray && s.dwColorWord196 == 0) Check(H(IDC_RB_PRINTINCOLOR), true);
  // 13 the lists show the current options
  struct List {
    LPCWSTR feature;
    int id;
  };
  for (const List& l : {List{u"RGBColor", IDC_CBO_RGB_COLOR}, List{u"CMYKInks", IDC_CBO_CMYK_INKS},
                        List{u"CVInputColorSpace", IDC_INPUT_COLORSPACE}, List{u"CVIntent", IDC_CBO_INTENT},
                        List{u"CVInstalledPrintCartridges", IDC_CBO_PRINT_CART}, List{u"CVCMYK", IDC_CBO_CMYK},
                        List{u"CVRGB", IDC_CBO_RGB}, List{u"CVPrintInGrayScale", IDC_CBO_GRAYSCALE}})
    if (H(l.id) != nullptr) Bind(c, l.feature, H(l.id), 2);
  // 14
  ShowIf(H(IDC_PREVIEW_DIMENSIONS), fWidebed);
  // 15
  if (H(IDC_CBO_NEUTRAL_GRAYS) != nullptr) {
    // Showing the current option doubles as the availability test here: if it cannot be shown, the
    // list and its label are hidden.
    const bool offered = Bind(c, u"CVNeutralGrays", H(IDC_CBO_NEUTRAL_GRAYS), 2) == CV_OPT_OK;
    ShowIf(H(IDC_CBO_NEUTRAL_GRAYS), offered);
    ShowIf(H(IDC_STA_NEUTRAL_GRAYS), offered);
  }
  // 16
  VRememberInkAndColorMode(pParams);
}

// ---- commit on leaving the page

void CCVColorTab::VCommitColorSettings(CVPAGEPARAMS* pParams) {
  // Carries the page's choices into the driver and the UI state. The order matters near the end:
  // dwColorMatchingAuto is recomputed from the HueGuard nodes before VApplyHueGuardSettings, which
  // selects automatic or manual from that word.
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  PRIVATEDEVMODE& s = c->m_UIState;
  const bool color = s.dwPrintAsGray == 0;
  // 1, 2 the colour items
  CCVCommon::ISelectItemOptionByDMPubID(Param(c), DMPUB_COLOR, 0, color ? 1 : 0);
  // (a colour mode the quality group sets stays the group's: the draft's
  // grey is printed whatever the person chose here)
  if (Exists(c, u"ColorMode")) {
    if (c->BColorModeFollowsQualityGroup()) c->VSetColorModeForQualityGroup();
    else SelectIndex(c, u"ColorMode", color ? 1 : 0);
  }
  // This feature counts the other way round from ColorMode: colour is index 0 here and 1 there.
  if (Exists(c, u"CVColorasGray")) SelectIndex(c, u"CVColorasGray", color ? 0 : 1);
  // 3 the lists
  if (H(IDC_CBO_NEUTRAL_GRAYS) != nullptr) Bind(c, u"CVNeutralGrays", H(IDC_CBO_NEUTRAL_GRAYS), 3);
  if (H(IDC_CBO_RGB_COLOR) != nullptr) Bind(c, u"RGBColor", H(IDC_CBO_RGB_COLOR), 3);
  if (H(IDC_CBO_CMYK_INKS) != nullptr) Bind(c, u"CMYKInks", H(IDC_CBO_CMYK_INKS), 3);
  // 4 emulation only with printer emulation as the colour space
  std::u16string space = Option(c, u"CVInputColorSpace");
  if (!space.empty()) {
    // Emulation has a meaning only with the PRINTEREMULATION space. For other spaces the dummy
    // option is selected, so a printer chosen earlier does not stay in force.
    if (space != u"PRINTEREMULATION") Select(c, u"CVEmulatedPrinters", u"EmulatedPrinters_dummy_option");
    else if (H(IDC_CBO_EMULATEPRINTER) != nullptr) Bind(c, u"CVEmulatedPrinters", H(IDC_CBO_EMULATEPRINTER), 3);
  }
  // Under PostScript the list's choice is stored whatever the colour space, and it comes after the
  // step above, so it replaces the dummy option selected there.
  if (IsPostScript(this) && H(IDC_CBO_EMULATEPRINTER) != nullptr)
    Bind(c, u"CVEmulatedPrinters", H(IDC_CBO_EMULATEPRINTER), 3);
  // 5..8
  s.dwColorMatchingAuto = BIsHueGuardAtDefaults(pParams) ? 1 : 0;
  if (Exists(c, u"CVPantone")) SelectIndex(c, u"CVPantone", s.dwColorWord208 != 0 ? 1 : 0);
  int iBlackPoint = s.dwColorWord204 != 0 ? 1 : 0;
  std::u16string intent = Option(c, u"CVIntent");
  // The black point word survives only with relative colorimetric or when the intent cannot be
  // read. A stored 1 with intent SATURATION becomes index 0, and the word itself is cleared so
  // that the UI state and the option agree.
  if (!intent.empty() && intent != u"RELCOLORIMETRIC") {
    iBlackPoint = 0;
    s.dwColorWord204 = 0;
  }
  if (Exists(c, u"CVBlackPoint")) SelectIndex(c, u"CVBlackPoint", iBlackPoint);
  // (only where the page offers the choice: elsewhere the UI state's word
  // is a default nobody chose, and the printer's option stays as it is)
  if (Exists(c, u"CVQKDColorMgmt") && OffersQkdColorManagement(this, c))
    SelectIndex(c, u"CVQKDColorMgmt", s.sColorWord200);
  // 9, 10
  VApplyHueGuardSettings(pParams);
  VRememberInkAndColorMode(pParams);
  s.lStartPage = CV_IDS_COLOR_PAGE;
}

// ---- grayscale, colour mode and pure black

void CCVColorTab::VShowGrayscaleModes(CVPAGEPARAMS* pParams) {
  // Decides which grayscale controls exist and which can be used, from the keywords the driver
  // lists, the grey state, duplex and the lock. It selects no option; VUpdateGrayscaleRadios does
  // that, and CrAfterColorChoice calls it straight afterwards.
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  const PRIVATEDEVMODE& s = c->m_UIState;
  const std::vector<std::u16string> list = CrKeywords(c, GrayFeature(this));
  const bool gray = s.dwPrintAsGray != 0;
  // 1 a switch, or nothing to read
  if (list.empty() || c->BIsGrayscaleTwoState()) {
    // A two-state feature has no modes to pick, so the mode radios and the colour and monochrome
    // radios all go. The grayscale box is not touched on this path.
    for (int id : {IDC_RB_HIGHQUALITY, IDC_RB_BLACKONLY, IDC_RB_PHOTOCOPY, IDC_RB_MONO, IDC_RB_COLOR}) Hide(H(id));
    return;
  }
  // 2 a colour/monochrome choice, or grayscale with its modes
  if (CrListed(list, u"Color") || CrListed(list, u"Mono")) {
    // Keywords named Color or Mono mean the driver presents a choice of two, so two radios take
    // the place of the single box.
    Hide(H(IDC_CHK_GRAYSCALE));
    Visible(H(IDC_RB_MONO), true);
    Visible(H(IDC_RB_COLOR), true);
    Enable(H(IDC_RB_MONO), !m_fColorLocked);
    Enable(H(IDC_RB_COLOR), !m_fColorLocked);
  } else {
    // a locked colour mode keeps the box disabled
    Visible(H(IDC_CHK_GRAYSCALE), true);
    Enable(H(IDC_CHK_GRAYSCALE), !m_fColorLocked);
    for (int id : {IDC_RB_MONO, IDC_RB_COLOR, IDC_STA_MONO_ICON, IDC_STA_COLOR_ICON}) Hide(H(id));
  }
  // 3 high quality
  if (CrListed(list, u"HighQuality")) {
    Visible(H(IDC_RB_HIGHQUALITY), true);
    if (gray) {
      Enable(H(IDC_RB_HIGHQUALITY), !m_fColorLocked);
    } else {
      // While colour prints, high quality stays marked but cannot be changed.
      Check(H(IDC_RB_HIGHQUALITY), true);
      Enable(H(IDC_RB_HIGHQUALITY), false);
    }
  } else {
    Hide(H(IDC_RB_HIGHQUALITY));
  }
  // 4 black only: simplex, and plain paper where the printer asks for it
  if (CrListed(list, u"BlackOnly")) {
    std::u16string withPlain = Option(c, u"CVBlackOnlyWithPlain");
    std::u16string media = Option(c, u"MediaType");
    // Plain paper is demanded only if the first option reads TRUE and the media type is known.
    // TRUE with PLAIN is allowed, TRUE with another media type is refused, and an unreadable
    // option on either side does not block the mode.
    const bool allowed = withPlain.empty() || !Same(withPlain, u"TRUE") || media.empty() || media == u"PLAIN";
    HWND h = H(IDC_RB_BLACKONLY);
    if (!gray || s.sDuplex != DMDUP_SIMPLEX || !allowed) {
      // The mark is removed as well as the control disabled; otherwise the radio would go on
      // showing a mode that cannot be used with duplex, colour or the chosen paper.
      Check(h, false);
      Enable(h, false);
    } else {
      std::u16string borderless = Option(c, u"CVBorderLessPhoto");
      if (borderless.empty()) {
        Enable(h, !m_fColorLocked);
        Visible(h, true);
      } else if (Same(borderless, u"TRUE")) {
        // Borderless printing excludes black only even when the simplex and paper conditions above
        // are met.
        Check(h, false);
        Enable(h, false);
      } else {
        Enable(h, !m_fColorLocked);
      }
    }
  } else {
    Hide(H(IDC_RB_BLACKONLY));
  }
  // 5 photo copy: simplex only
  if (CrListed(list, u"PhotoCopy")) {
    HWND h = H(IDC_RB_PHOTOCOPY);
    if (gray && s.sDuplex == DMDUP_SIMPLEX) {
      Enable(h, !m_fColorLocked);
    } else {
      Check(h, false);
      Enable(h, false);
    }
    // Unlike black only, photo copy is made visible on both paths; only its mark and enabled state
    // depend on grayscale and simplex.
    Visible(h, true);
  } else {
    Hide(H(IDC_RB_PHOTOCOPY));
  }
}

// Makes the grayscale option and the mode radios follow dwPrintAsGray. Despite being called for
// display, it commits selections, so the word must already hold the new choice when it is called.
void CCVColorTab::VUpdateGrayscaleRadios(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  LPCWSTR feature = GrayFeature(this);
  if (c->m_UIState.dwPrintAsGray == 0) {
    // In colour the feature goes back to index 0, and the remembered index follows, so no grey
    // mode stays selected in the driver.
    SelectIndex(c, feature, 0);
    m_iGrayscaleIndex = 0;
    return;
  }
  std::u16string o = Option(c, feature);
  if (o.empty()) return;
  auto radios = [&](int idOn) {
    // Marks one mode and clears the other two explicitly. Radios the page does not have are
    // ignored by Check.
    for (int id : {IDC_RB_HIGHQUALITY, IDC_RB_BLACKONLY, IDC_RB_PHOTOCOPY}) Check(H(id), id == idOn);
  };
  if (c->BIsGrayscaleTwoState()) {
    // With two states, index 1 is the grey one, the counterpart of the 0 selected for colour
    // above.
    SelectIndex(c, feature, 1);
    m_iGrayscaleIndex = 1;
  } else if (Same(o, u"FALSE") || o == u"HighQuality") {
    radios(IDC_RB_HIGHQUALITY);
    // FALSE also leads here: the UI state says grey while the option still says off, so high
    // quality is the mode to start with and is committed through its radio.
    ISelectGrayscaleFromRadio(pParams, H(IDC_RB_HIGHQUALITY));
  } else if (o == u"BlackOnly") {
    radios(IDC_RB_BLACKONLY);
  } else if (o == u"PhotoCopy") {
    radios(IDC_RB_PHOTOCOPY);
  } else if (!c->BIsWidebedPrinter()) {
    // An option that is none of the known modes is replaced by index 1, except on a large-format
    // printer, where it is left alone.
    SelectIndex(c, feature, 1);
  }
}

// Finds the option through the radio's caption, so the caption has to match one of the feature's
// options. If none matches, an error is returned, and neither the option nor m_iGrayscaleIndex
// changes.
int CCVColorTab::ISelectGrayscaleFromRadio(CVPAGEPARAMS* pParams, HWND hwndRadio) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg) || hwndRadio == nullptr) return CV_OPT_BAD_ARGUMENT;
  const int i = pg.pContext->IFindOptionByWindowText(hwndRadio, GrayFeature(this));
  if (i < 0) return CV_OPT_NO_OPTION_FOR_TEXT;
  m_iGrayscaleIndex = i;
  return SelectIndex(pg.pContext, GrayFeature(this), i);
}

void CCVColorTab::VSelectMonochrome(CVPAGEPARAMS* pParams, HWND hDlg) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  PRIVATEDEVMODE& s = c->m_UIState;
  // The state is written before anything else because CrAfterColorChoice, at the end, reads
  // dwPrintAsGray through the mode and radio rules. Sepia is dropped in three places: this state,
  // the box and, through ISelectSepia, the option.
  s.dwPrintAsGray = 1;
  s.dwColorWord196 = 0;
  Check(H(IDC_CHK_PRINTINSEPIA), false);
  Check(H(IDC_RB_PRINTINCOLOR), false);
  Enable(H(IDC_BUT_OPT), true);
  Enable(H(IDC_CBO_GRAYSCALE), true);
  ISelectSepia(pParams, FALSE);
  Enable(H(IDC_BTN_ADV_COLOR_SETTING), false);
  // the inks follow the cleared adjustments
  ClearAdvancedAdjustments(c);
  // The table copies the values when it is built, so it has to stay below the clearing. Black is
  // therefore always sent as 0; the three colour inks are 0 only when the advanced-adjustment
  // switch has no option, and otherwise their stored values are sent again.
  const struct {
    LPCWSTR feature;
    INT8 value;
  } inks[] = {{u"CVCyanBrightness", s.chRedBrightness},
              {u"CVMagentaBrightness", s.chGreenBrightness},
              {u"CVYellowBrightness", s.chBlueBrightness},
              {u"CVBlackBrightness", s.chColorAdjust218}};
  for (const auto& ink : inks) {
    WCHAR sz[16] = {};
    // The option keywords are the decimal numbers themselves: a value of -5 selects the keyword
    // "-5". An INT8 needs at most four characters, so 16 is ample.
    wsprintfW(sz, u"%d", (int)ink.value);
    Select(c, ink.feature, sz);
  }
  // The list's chosen mode is stored before CrAfterColorChoice runs, so the radio rule there
  // starts from this mode.
  if (H(IDC_CBO_GRAYSCALE) != nullptr) Bind(c, u"CVPrintInGrayScale", H(IDC_CBO_GRAYSCALE), 3);
  Select(c, u"CVColorOptions", u"Gray");
  CrAfterColorChoice(this, pg, pParams, hDlg);
}

// The counterpart of VSelectMonochrome. It names the non-PostScript feature directly; the
// PostScript one is reset later, when VUpdateGrayscaleRadios finds dwPrintAsGray at 0, so that
// word must be cleared before the last call.
void CCVColorTab::VSelectColor(CVPAGEPARAMS* pParams, HWND hDlg) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  Select(c, u"CVColorOptions", u"Color");
  SelectIndex(c, u"CVPrintInGrayScale", 0);
  c->m_UIState.dwPrintAsGray = 0;
  Enable(H(IDC_CBO_GRAYSCALE), false);
  if (IsVisible(H(IDC_BTN_ADV_COLOR_SETTING))) Enable(H(IDC_BTN_ADV_COLOR_SETTING), true);
  CrAfterColorChoice(this, pg, pParams, hDlg);
}

void CCVColorTab::VSelectMarkedQualityGroup(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  OPTITEM* pGroup = pg.pContext != nullptr ? Item(pg.pContext, u"PrintQualityGroup") : nullptr;
  OPTITEM* pGray = pg.pContext != nullptr ? Item(pg.pContext, GrayFeature(this)) : nullptr;
  // Both features need their option tables, since the loop below reads the same position in each.
  // If either is missing the quality group stays as it is.
  if (Private(this) == nullptr || pGroup == nullptr || pGray == nullptr || pGroup->pOptType == nullptr ||
      pGray->pOptType == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  const bool fPS = IsPostScript(this);
  // Under PostScript the last option of the grayscale feature is left out of the walk. With 4 grey
  // options the rows 0 to 2 are examined, or fewer if the quality group is shorter.
  const int grayCount = pGray->pOptType->Count - (fPS ? 1 : 0);
  for (int i = 0; i < grayCount && i < pGroup->pOptType->Count; i++) {
    // The warning overlay flag serves as the mark. PostScript needs it on the group's option
    // alone, other languages on both options at that position. The loop does not stop at a hit, so
    // with several marked rows the last one stays selected.
    const bool groupMarked = (pGroup->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
    const bool grayMarked = (pGray->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
    if (groupMarked && (fPS || grayMarked)) SelectIndex(pg.pContext, u"PrintQualityGroup", i);
  }
}

// Takes the black only and photo copy rows out of the list while the driver keeps those options.
// List rows and option indexes may then differ, so rows are found here by display name and not by
// number.
void CCVColorTab::VRestrictGrayscaleToHighQuality(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  HWND hList = H(IDC_CBO_GRAYSCALE);
  LPCWSTR feature = GrayFeature(this);
  const std::vector<std::u16string> list = CrKeywords(c, feature);
  for (LPCWSTR mode : {u"BlackOnly", u"PhotoCopy"}) {
    if (!CrListed(list, mode) || hList == nullptr) continue;
    std::u16string name = CrDisplayName(this, c, feature, mode);
    if (name.empty()) continue;
    // A start of -1 searches the whole list, and the exact form keeps a longer name with the same
    // beginning from being deleted instead.
    LRESULT at = SendMessageW(hList, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(name.c_str()));
    if (at != CB_ERR) SendMessageW(hList, CB_DELETESTRING, (WPARAM)at, 0);
  }
  if (CrListed(list, u"HighQuality")) {
    std::u16string name = CrDisplayName(this, c, feature, u"HighQuality");
    if (hList != nullptr && !name.empty()) {
      LRESULT at = SendMessageW(hList, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(name.c_str()));
      if (at != CB_ERR) SendMessageW(hList, CB_SETCURSEL, (WPARAM)at, 0);
    }
    std::u16string o = Option(c, feature);
    // If the driver still holds one of the removed modes, its option is moved to high quality too,
    // so the list and the option do not disagree.
    if (Same(o, u"BlackOnly") || Same(o, u"PhotoCopy")) c->ISelectHighQualityOption(feature);
  }
}

void CCVColorTab::VRememberInkAndColorMode(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  if (OPTITEM* pInks = Item(c, u"CMYKInks"); pInks != nullptr && H(IDC_CBO_CMYK_INKS) != nullptr) {
    // The row is translated into an option index through its text, because the list's rows need
    // not stand in the driver's option order.
    const int row = (int)SendMessageW(H(IDC_CBO_CMYK_INKS), CB_GETCURSEL, 0, 0);
    c->m_SavedSelections.iCMYKInks = CCVCommon::IFindOptionIndexOfComboText(row, H(IDC_CBO_CMYK_INKS), pInks);
  }
  // The saved value is 1 for colour and 0 for grayscale, the reverse of dwPrintAsGray.
  c->m_SavedSelections.iColor = c->m_UIState.dwPrintAsGray != 1 ? 1 : 0;
}

// ---- sepia

int CCVColorTab::ISelectSepia(CVPAGEPARAMS* pParams, BOOL fOn) {
  // Commits the option only. The callers clear dwColorWord196 and the box themselves, and a new
  // caller has to do the same to keep the three in step.
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return CV_OPT_BAD_ARGUMENT;
  return SelectIndex(pg.pContext, u"CVPrintInSepia", fOn ? 1 : 0);
}

void CCVColorTab::VApplySepiaOption(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  std::u16string o = Option(c, u"CVPrintInSepia");
  if (o.empty()) return;
  // Sepia excludes the advanced adjustments, so turning it on clears their values as well as
  // disabling the button.
  if (Same(o, u"On")) {
    Enable(H(IDC_BTN_ADV_COLOR_SETTING), false);
    ClearAdvancedAdjustments(c);
  } else if (c->m_UIState.dwPrintAsGray == 0 && IsVisible(H(IDC_BTN_ADV_COLOR_SETTING))) {
    Enable(H(IDC_BTN_ADV_COLOR_SETTING), true);
  }
}

// Sepia is impossible with some input colour spaces. It runs after VApplyInputColorSpace in
// VOnInputColorSpaceChanged, because that method may first switch grayscale off or replace the
// space, and the option is read anew here.
void CCVColorTab::VUpdateSepiaForColorSpace(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  PRIVATEDEVMODE& s = c->m_UIState;
  std::u16string space = Option(c, u"CVInputColorSpace");
  if (space.empty()) return;
  const bool managed = space == u"MANAGEDBYAPPLN" || space == u"ADOBERGB" || space == u"ICM";
  if (!managed) {
    // For the remaining spaces the sepia box comes back, except on a page locked to grayscale. Its
    // mark and the option are left as they were.
    if (s.dwPrintAsGray != 0 && m_fColorLocked) Enable(H(IDC_CHK_PRINTINSEPIA), false);
    else if (Exists(c, u"CVPrintInSepia")) Enable(H(IDC_CHK_PRINTINSEPIA), true);
    return;
  }
  // The state word, the option, the mark and the enabled state are all reset, so a later commit or
  // refresh cannot bring sepia back.
  s.dwColorWord196 = 0;
  ISelectSepia(pParams, FALSE);
  Check(H(IDC_CHK_PRINTINSEPIA), false);
  Enable(H(IDC_CHK_PRINTINSEPIA), false);
  if (space == u"ADOBERGB") {
    // ADOBERGB still allows grayscale, so the colour radio is marked only if grey is off.
    if (s.dwPrintAsGray == 0) {
      Check(H(IDC_RB_PRINTINCOLOR), true);
      if (IsVisible(H(IDC_BTN_ADV_COLOR_SETTING))) Enable(H(IDC_BTN_ADV_COLOR_SETTING), true);
    }
  } else {
    // For MANAGEDBYAPPLN and ICM no grey test is needed in that sequence: VApplyInputColorSpace
    // has already turned grayscale off, or has given the space up on a locked page.
    Check(H(IDC_RB_PRINTINCOLOR), true);
  }
}

// ---- input colour space and colour management

void CCVColorTab::VShowColorSpaceControls(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  // Shows the controls that depend on the input colour space. An unreadable space is empty, which
  // differs from ICM and so hides the ICM group, and it skips the emulation step for the vector
  // language.
  std::u16string space = Option(c, u"CVInputColorSpace");
  // 1 the ICM group
  if (!c->BIsWidebedPrinter()) {
    if (space != u"ICM") {
      for (int id : {IDC_STA_INTENT, IDC_STA_PRINT_CART, IDC_STA_ICM_PROFILE, IDC_CBO_INTENT, IDC_CBO_PRINT_CART,
                     IDC_STA_PROFILENAME})
        Hide(H(id));
    } else {
      // The intent and cartridge controls each need their own feature, while the profile label is
      // shown for ICM in any case.
      const bool intent = Exists(c, u"CVIntent");
      ShowIf(H(IDC_STA_INTENT), intent);
      ShowIf(H(IDC_CBO_INTENT), intent);
      Show(H(IDC_STA_ICM_PROFILE));
      Show(H(IDC_STA_PROFILENAME));
      const bool cart = Exists(c, u"CVInstalledPrintCartridges");
      ShowIf(H(IDC_CBO_PRINT_CART), cart);
      ShowIf(H(IDC_STA_PRINT_CART), cart);
    }
  }
  const PRIVATEDEVMODE* pdm = Private(this);
  // 2 emulation on the vector language
  if (pdm != nullptr && pdm->dwPDLType == CV_PDL_CVGL2 && !space.empty()) {
    if (space != u"PRINTEREMULATION") {
      Select(c, u"CVEmulatedPrinters", u"EmulatedPrinters_dummy_option");
      if (HWND h = H(IDC_CBO_EMULATEPRINTER)) {
        // VFillEmulationCombo leaves the dummy option out of the list, so it is added here to give
        // the hidden list a row matching the option just selected. The last row is then chosen:
        // with 5 rows, row 4.
        SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"EmulatedPrinters_dummy_option"));
        LRESULT n = SendMessageW(h, CB_GETCOUNT, 0, 0);
        if (n > 0) SendMessageW(h, CB_SETCURSEL, (WPARAM)(n - 1), 0);
      }
      Hide(H(IDC_STA_EMULATEPRINTER));
      Hide(H(IDC_CBO_EMULATEPRINTER));
    } else {
      VFillEmulationCombo(pParams);
      if (Exists(c, u"CVEmulatedPrinters")) {
        if (H(IDC_STA_EMULATEPRINTER) != nullptr)
          VSetWindowTextFromId(5035, H(IDC_STA_EMULATEPRINTER), u"Emula&ted Printers");
        Show(H(IDC_STA_EMULATEPRINTER));
        Show(H(IDC_CBO_EMULATEPRINTER));
      }
    }
  }
  // 3 PostScript
  if (pdm != nullptr && pdm->dwPDLType == CV_PDL_PS) {
    // Under PostScript emulation does not depend on the colour space, so the list is refilled and
    // shown without looking at it.
    VFillEmulationCombo(pParams);
    if (Exists(c, u"CVEmulatedPrinters")) {
      Show(H(IDC_STA_EMULATEPRINTER));
      Show(H(IDC_CBO_EMULATEPRINTER));
    }
  }
}

// Applies the consequences of the input colour space for grayscale and the adjustments.
// MANAGEDBYAPPLN and ICM rule grayscale out; the other spaces permit it and only restore the
// controls.
void CCVColorTab::VApplyInputColorSpace(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  PRIVATEDEVMODE& s = c->m_UIState;
  std::u16string space = Option(c, u"CVInputColorSpace");
  if (space.empty()) return;
  if (space == u"ADOBERGB") ClearAdvancedAdjustments(c);
  const bool byApplication = space == u"MANAGEDBYAPPLN" || space == u"ICM";
  if (!byApplication) {
    // Undoes the disabling that an application-managed space applied at the end of this method; a
    // locked page keeps the box disabled.
    if (!m_fColorLocked) Enable(H(IDC_CHK_GRAYSCALE), true);
    if (s.dwPrintAsGray != 0) Enable(H(IDC_BTN_ADV_COLOR_SETTING), false);
    else if (IsVisible(H(IDC_BTN_ADV_COLOR_SETTING))) Enable(H(IDC_BTN_ADV_COLOR_SETTING), true);
    // Comes last because sepia may have to disable the advanced button that the line above has
    // just enabled.
    VApplySepiaOption(pParams);
    return;
  }
  if (s.dwPrintAsGray != 0 && m_fColorLocked) {
    // a locked printer keeps grayscale: the colour space gives way
    if (H(IDC_INPUT_COLORSPACE) != nullptr) SendMessageW(H(IDC_INPUT_COLORSPACE), CB_SETCURSEL, 0, 0);
    // Moving the list's row by message sends no selection notice, so the option has to be
    // committed separately. VOnInputColorSpaceChanged reads the space again afterwards for this
    // reason.
    SelectIndex(c, u"CVInputColorSpace", 0);
    return;
  }
  Check(H(IDC_CHK_GRAYSCALE), false);
  Enable(H(IDC_BTN_ADV_COLOR_SETTING), true);
  SelectIndex(c, GrayFeature(this), 0);
  VUpdateGrayscaleRadios(pParams);
  s.dwPrintAsGray = 0;
  for (int id : {(int)IDC_CHK_GRAYSCALE, (int)IDC_RB_HIGHQUALITY, (int)IDC_RB_BLACKONLY, (int)IDC_RB_PHOTOCOPY, IDC_CBO_GRAYSCALE})
    Enable(H(id), false);
  ClearAdvancedAdjustments(c);
}

void CCVColorTab::VUpdateIcmMethod(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  std::u16string space = Option(c, u"CVInputColorSpace");
  if (space.empty()) return;
  DEVMODEW* pPublic = m_pSheetParam != nullptr ? m_pSheetParam->pPublicDM : nullptr;
  if (pPublic != nullptr) {
    // System colour matching is requested only for ICM, and not on a large-format printer whose
    // m_dwPDLType is 5. In the other cases the method is set to none explicitly, so an earlier
    // choice does not linger in the public DEVMODE.
    const bool none = (c->BIsWidebedPrinter() && c->m_dwPDLType == 5) || space != u"ICM";
    // The field bit tells readers of the DEVMODE that dmICMMethod is valid.
    pPublic->dmFields |= DM_ICMMETHOD;
    pPublic->dmICMMethod = none ? DMICMMETHOD_NONE : DMICMMETHOD_SYSTEM;
  }
  // The profile is queried after the DEVMODE is changed, because that structure is part of the
  // query.
  CrShowProfile(this, pg);
}

void CCVColorTab::VUpdateIcmIntent(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  std::u16string intent = Option(pg.pContext, u"CVIntent");
  DEVMODEW* pPublic = m_pSheetParam != nullptr ? m_pSheetParam->pPublicDM : nullptr;
  // Without a readable intent the public DEVMODE keeps both its field bit and its value.
  if (intent.empty() || pPublic == nullptr) return;
  pPublic->dmFields |= DM_ICMINTENT;
  // Windows calls the perceptual intent contrast, hence the differing names; the other three
  // correspond directly. The keywords are compared exactly, including case.
  if (intent == u"PERCEPTUAL") pPublic->dmICMIntent = DMICM_CONTRAST;
  else if (intent == u"SATURATION") pPublic->dmICMIntent = DMICM_SATURATE;
  else if (intent == u"RELCOLORIMETRIC") pPublic->dmICMIntent = DMICM_COLORIMETRIC;
  else if (intent == u"ABSCOLORIMETRIC") pPublic->dmICMIntent = DMICM_ABS_COLORIMETRIC;
}

// Rebuilds the list for one side of the management choice and commits a matching option. Only the
// list is narrowed; the driver item keeps all its options.
void CCVColorTab::VFillInputColorSpaceCombo(CVPAGEPARAMS* pParams, BOOL fApplicationManaged) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  OPTITEM* pItem = Item(c, u"CVInputColorSpace");
  HWND hList = H(IDC_INPUT_COLORSPACE);
  if (pItem == nullptr || pItem->pOptType == nullptr) return;
  WCHAR szNone[300] = {};
  // The "none" entry is recognised by its display name, so this text has to equal the driver's own
  // name for it. The built-in word serves when the resource cannot be loaded.
  if (!BLoadString(3160, szNone)) lstrcpynW(szNone, u"None", 300);
  if (hList != nullptr) SendMessageW(hList, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    LPCWSTR pszName = pItem->pOptType->pOptParam[i].pData;
    if (pszName == nullptr || hList == nullptr) continue;
    const bool isNone = lstrcmpW(pszName, szNone) == 0;
    // Keeps an entry when being "none" agrees with the application managing colours. From None, A
    // and B the list receives only None for TRUE, and A and B for FALSE.
    if (isNone == (fApplicationManaged != FALSE))
      SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszName));
  }
  if (fApplicationManaged) {
    Select(c, u"CVInputColorSpace", u"NONE");
  } else {
    std::u16string o = Option(c, u"CVInputColorSpace");
    // A space the person already chose is kept by selecting it again; only NONE, which is not in
    // this list, is replaced by index 0.
    if (o != u"NONE") Select(c, u"CVInputColorSpace", o.c_str());
    else SelectIndex(c, u"CVInputColorSpace", 0);
  }
  // The rows were rebuilt and the option may have moved, so the list is set to the current option
  // last.
  if (hList != nullptr) Bind(c, u"CVInputColorSpace", hList, 2);
}

void CCVColorTab::VApplyProfileSelection(CVPAGEPARAMS* pParams, BOOL fApplicationManaged) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  struct Profile {
    LPCWSTR feature;
    int list;
  };
  const Profile profiles[] = {{u"CVCMYK", IDC_CBO_CMYK}, {u"CVRGB", IDC_CBO_RGB}, {u"CVIntent", IDC_CBO_INTENT}};
  if (fApplicationManaged) {
    for (const Profile& pr : profiles) {
      // Application-managed colours put the three features back to their first option, and their
      // lists are refreshed so they do not show the old profiles.
      SelectIndex(c, pr.feature, 0);
      if (H(pr.list) != nullptr) Bind(c, pr.feature, H(pr.list), 2);
    }
    if (c->m_UIState.dwPDLType == CV_PDL_PS) Select(c, u"CVColorMgmt", u"ApplicationManagedColors");
    return;
  }
  const std::u16string intent = CrProfilesFromRules(this, pg);
  // Every outcome other than relative colorimetric, including no answer from the rules, takes
  // black point compensation away.
  if (!Same(intent, u"RELCOLORIMETRIC")) {
    Enable(H(IDC_CHK_BLACK_POINT), false);
    Check(H(IDC_CHK_BLACK_POINT), false);
  }
}

void CCVColorTab::VSyncColorMgmtWithRgb(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  std::u16string mgmt = Option(c, u"CVColorMgmt"), rgb = Option(c, u"CVRGB");
  // Nothing is done if either option cannot be read or if both already name the same profile.
  if (mgmt.empty() || rgb.empty() || Same(mgmt, rgb.c_str())) return;
  for (const std::u16string& k : CrKeywords(c, u"CVColorMgmt"))
    if (Same(k, rgb.c_str())) {
      // The management feature's own spelling of the keyword is selected, because the match
      // ignored case. Only when no keyword matches does the sRGB map below serve as the fallback.
      Select(c, u"CVColorMgmt", k.c_str());
      return;
    }
  Select(c, u"CVColorMgmt", u"sRGB_CV_colormap");
}

BOOL CCVColorTab::BApplyTicketColorManagement(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg) || !CCVCommon::BIsTicketColorManaged()) return FALSE;
  // The ticket fixes which side manages the colours, so the controls of the opposite side are
  // disabled and the current side stays usable. TRUE tells the caller that this happened; no
  // option is changed.
  std::u16string mgmt = Option(pg.pContext, u"CVColorMgmtOptions");
  if (mgmt.empty()) return FALSE;
  if (Same(mgmt, u"ApplicationManagedColors")) {
    for (int id : {IDC_RB_PRINTER_MANAGED, IDC_STA_PROFILE, IDC_INPUT_COLORSPACE}) Enable(H(id), false);
  } else {
    Enable(H(IDC_RB_APPLN_MANAGED_SUI), false);
  }
  return TRUE;
}

// ---- PostScript colour management on large-format printers

void CCVColorTab::VShowQkdColorManagement(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (Private(this) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  if (!CrStateOk(pg) || !OffersQkdColorManagement(this, pg.pContext)) return;
  CCVUIContext* c = pg.pContext;
  const PRIVATEDEVMODE& s = c->m_UIState;
  const bool offered = Exists(c, u"CVQKDColorMgmt");
  for (int id : {IDC_RB_APP_MANAGED_COLORS, IDC_RB_INPUTPROFILES, IDC_GB_COLOR_SPACE}) ShowIf(H(id), offered);
  // sColorWord200 is 0 for colours the application manages and non-zero for input profiles.
  // VReadQkdColorManagement writes it, and VCommitColorSettings uses it directly as the option
  // index.
  Check(H(IDC_RB_APP_MANAGED_COLORS), s.sColorWord200 == 0);
  Check(H(IDC_RB_INPUTPROFILES), s.sColorWord200 != 0);
  Check(H(IDC_CHK_BLACK_POINT), s.dwColorWord204 != 0);
  ShowIf(H(IDC_CHK_PANTONE), Exists(c, u"CVPantone"));
  Check(H(IDC_CHK_PANTONE), s.dwColorWord208 != 0);
}

void CCVColorTab::VEnableQkdProfileControls(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (Private(this) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  if (!CrStateOk(pg) || !OffersQkdColorManagement(this, pg.pContext)) return;
  CCVUIContext* c = pg.pContext;
  if (Exists(c, u"CVQKDColorMgmt")) {
    // The profile and intent controls can be used only with input profiles, the non-zero choice.
    const bool profiles = c->m_UIState.sColorWord200 != 0;
    for (int id : {IDC_STA_CMYK, IDC_STA_RGB, IDC_CBO_CMYK, IDC_CBO_RGB, IDC_STA_INTENT, IDC_CBO_INTENT})
      Enable(H(id), profiles);
  }
  // The black point box starts disabled and is enabled again only for relative colorimetric. If
  // the intent cannot be read it stays disabled but keeps its mark.
  Enable(H(IDC_CHK_BLACK_POINT), false);
  std::u16string intent = Option(c, u"CVIntent");
  if (!intent.empty()) {
    if (intent == u"RELCOLORIMETRIC") Enable(H(IDC_CHK_BLACK_POINT), true);
    else Check(H(IDC_CHK_BLACK_POINT), false);
  }
}

void CCVColorTab::VReadQkdColorManagement(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  // With neither radio marked the choice stays 0, the same as application-managed colours.
  SHORT choice = 0;
  if (Checked(H(IDC_RB_APP_MANAGED_COLORS))) {
    const std::u16string intent = CrProfilesFromRules(this, pg);
    // An empty intent means the rules chose none, so the black point box is left alone here,
    // unlike in VApplyProfileSelection.
    if (!intent.empty() && !Same(intent, u"RELCOLORIMETRIC")) {
      Enable(H(IDC_CHK_BLACK_POINT), false);
      Check(H(IDC_CHK_BLACK_POINT), false);
    }
  } else if (Checked(H(IDC_RB_INPUTPROFILES))) {
    choice = 1;
  }
  c->m_UIState.sColorWord200 = choice;
}

// ---- emulation and cartridges

void CCVColorTab::VFillEmulationCombo(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  OPTITEM* pItem = Item(pg.pContext, u"CVEmulatedPrinters");
  HWND hList = H(IDC_CBO_EMULATEPRINTER);
  if (pItem == nullptr || pItem->pOptType == nullptr || hList == nullptr) return;
  SendMessageW(hList, CB_RESETCONTENT, 0, 0);
  const std::vector<std::u16string> keywords = CrKeywords(pg.pContext, u"CVEmulatedPrinters");
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    LPCWSTR pszName = pItem->pOptType->pOptParam[i].pData;
    // The dummy is recognised by keyword or by display name. The size test is needed because the
    // keyword list is empty when it cannot be read, while the item still has options.
    const bool dummy = (size_t)i < keywords.size() && keywords[i] == u"EmulatedPrinters_dummy_option";
    if (pszName == nullptr || dummy || lstrcmpW(pszName, u"EmulatedPrinters_dummy_option") == 0) continue;
    SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszName));
  }
  LONG sel = pItem->Sel;
  // The rows lack the dummy option, so outside PostScript the row is one less than the option
  // index: selection 3 becomes row 2. Selection 0 stays 0, and under PostScript the index is used
  // unchanged.
  if (!IsPostScript(this) && sel > 0) sel--;
  SendMessageW(hList, CB_SETCURSEL, (WPARAM)sel, 0);
}

void CCVColorTab::VFillCartridgeCombo(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  OPTITEM* pItem = Item(pg.pContext, u"CVInstalledPrintCartridges");
  HWND hList = H(IDC_CBO_PRINT_CART);
  if (pItem == nullptr || pItem->pOptType == nullptr || hList == nullptr) return;
  SendMessageW(hList, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < pItem->pOptType->Count; i++)
    if (LPCWSTR pszName = pItem->pOptType->pOptParam[i].pData)
      SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszName));
  // The selection is used as the row number, so the rows have to stand in option order. A negative
  // selection leaves the list with no row chosen.
  if (pItem->Sel >= 0) SendMessageW(hList, CB_SETCURSEL, (WPARAM)pItem->Sel, 0);
}

BOOL CCVColorTab::BSetPrinterDataFlag(LPCWSTR pszValue, DWORD dwValue, HANDLE hPrinter) {
  if (hPrinter == nullptr || pszValue == nullptr || lstrlenW(pszValue) >= 255) return FALSE;
  DWORD dwType = 0, dwOld = 0, cb = 0;
  // The printer data functions take a writable string, so the constant name is copied first.
  std::u16string name = pszValue;
  // A value that is already a DWORD of 1 is left alone whatever dwValue says, and FALSE is
  // returned. TRUE therefore means that something was written, while FALSE covers bad arguments, a
  // value already set and a failed write.
  if (GetPrinterDataW(hPrinter, name.data(), &dwType, reinterpret_cast<LPBYTE>(&dwOld), sizeof dwOld, &cb) ==
          ERROR_SUCCESS &&
      cb == sizeof dwOld && dwOld == 1)
    return FALSE;
  return SetPrinterDataW(hPrinter, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dwValue), sizeof dwValue) ==
         ERROR_SUCCESS;
}

// ---- HueGuard

void CCVColorTab::VShowColorSettingsTree(CVPAGEPARAMS* pParams, HWND hDlg) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  IRunColorSettingsTree(hDlg, pParams);
  // The radio is derived from the nodes after the dialog and not from which radio was pressed:
  // choosing manual and changing nothing ends on automatic again.
  const bool automatic = BIsHueGuardAtDefaults(pParams) != FALSE;
  CheckRadioButton(hDlg, IDC_RB_AUTO, IDC_RB_MANUAL, automatic ? IDC_RB_AUTO : IDC_RB_MANUAL);
  pg.pContext->m_UIState.dwColorMatchingAuto = automatic ? 1 : 0;
}

void CCVColorTab::VResetHueGuardToDefaults(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  // a default that names none of the sub-feature's options is no position
  // to go to: the node keeps its choice
  for (HueGuardOptionNode* n = pg.pContext->m_pPresetHead; n != nullptr; n = n->pNext)
    if (n->iKind == 2 && CrDefaultPosition(n) < CrOptionCount(n)) n->iIndex = CrDefaultPosition(n);
}

// Compares each sub-feature's position with the place of its default. With no usable context or no
// nodes the answer is TRUE, so the callers then treat HueGuard as automatic.
BOOL CCVColorTab::BIsHueGuardAtDefaults(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return TRUE;
  for (const HueGuardOptionNode* n = pg.pContext->m_pPresetHead; n != nullptr; n = n->pNext)
    if (n->iKind == 2 && n->iIndex != CrDefaultPosition(n)) return FALSE;
  return TRUE;
}

BOOL CCVColorTab::BHueGuardChanged(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams != nullptr ? pParams : &m_Params);
  if (!CrStateOk(pg)) return FALSE;
  const HueGuardOptionNode* n = pg.pContext->m_pPresetHead;
  const PresetIndexNode* i = pg.pContext->m_pPresetIndexList;
  // The two lists are walked side by side, so they must hold their nodes in the same order. The
  // comparison stops at the end of the shorter one, and nodes beyond it do not count as changes.
  for (; n != nullptr && i != nullptr; n = n->pNext, i = i->pNext)
    if (n->iIndex != i->iIndex) return TRUE;
  return FALSE;
}

void CCVColorTab::VApplyHueGuardSettings(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  // Automatic is option 0 of the main item and manual is option 1. The sub-features are committed
  // in both cases.
  CrCommitSelection(c, CrItemByKeyword(c, u"CVHueGuard"), c->m_UIState.dwColorMatchingAuto == 1 ? 0 : 1);
  WCHAR szGroup[81] = {};
  // The list is flat: a node of kind 1 names a group, and the nodes of kind 2 after it belong to
  // that group until the next kind 1. The name is therefore remembered across turns, cut to 80
  // characters if longer.
  for (const HueGuardOptionNode* n = c->m_pPresetHead; n != nullptr; n = n->pNext) {
    if (n->iKind == 1) lstrcpynW(szGroup, n->szName, 81);
    else if (n->iKind == 2) VApplyHueGuardSubFeature(pParams, szGroup, n->szName, n);
  }
}

void CCVColorTab::VApplyHueGuardSubFeature(CVPAGEPARAMS* pParams, LPCWSTR pszGroup, LPCWSTR pszSubFeature,
                                           const HueGuardOptionNode* pNode) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg) || pszGroup == nullptr || pszSubFeature == nullptr || pNode == nullptr) return;
  // The extra 3 covers the two underscores and the terminator. Group and sub-feature names of 80
  // characters each give 10 + 160 + 3 = 173, within the 256 allowed; a longer keyword is passed
  // over without a commit.
  if (lstrlenW(u"CVHueGuard") + lstrlenW(pszGroup) + lstrlenW(pszSubFeature) + 3 > 256) return;
  std::u16string keyword = std::u16string(u"CVHueGuard_") + pszGroup + u"_" + pszSubFeature;
  OPTITEM* pItem = CrItemByKeyword(pg.pContext, keyword);
  // only a selection among the item's options is committed
  const int iSel = pNode->iIndex + 3;
  // Node position 0 corresponds to option 3 of the item, so positions are shifted before the range
  // test. With 6 options the positions 0 to 2 become 3 to 5, while position 3 would give 6 and is
  // not committed.
  if (pItem == nullptr || pItem->pOptType == nullptr || pNode->iIndex < 0 || iSel >= pItem->pOptType->Count) return;
  CrCommitSelection(pg.pContext, pItem, iSel);
}

// ---- advanced adjustments, pure black and balance

void CCVColorTab::VShowAdvColorAdjustments(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  // the controls of the page this object stands for
  HWND hDlg = m_hDlg;
  auto ctl = [&](int id) { return hDlg != nullptr ? GetDlgItem(hDlg, id) : nullptr; };
  HWND hCheck = ctl(IDC_CHK_ADV_COLOR_ADJUSTMENTS), hButton = ctl(IDC_BTN_ADV_COLOR_ADJUST_SETTINGS);
  // 1
  std::u16string adv = Option(c, u"CVAdvColorAdjustments");
  if (adv.empty()) {
    Hide(hCheck);
    Hide(hButton);
  } else {
    Show(hCheck);
    // The button is only made visible here, and the next line sets its enabled state from the
    // switch. Show would have enabled it as well.
    Visible(hButton, true);
    Enable(hButton, Same(adv, u"TRUE"));
  }
  // 2
  std::u16string options = Option(c, u"CVColorOptions");
  // The flag changes only when the colour option can be read; otherwise the page keeps the value
  // it had.
  if (!options.empty()) m_fPureBlack = Same(options, u"PureBlack") ? TRUE : FALSE;
  // 3
  if (m_fPureBlack) {
    // Pure black excludes the other choices, so their marks go and the advanced controls, made
    // usable above, are disabled again. This block therefore has to follow the switch handling.
    Check(ctl(IDC_CHK_BLACKONLY), true);
    for (int id : {IDC_CHK_GRAYSCALE, IDC_RB_PRINTINCOLOR, IDC_CHK_PRINTINSEPIA, IDC_CHK_ADV_COLOR_ADJUSTMENTS})
      Check(ctl(id), false);
    Enable(hCheck, false);
    Enable(hButton, false);
    // the grayscale modes are no choice while only black prints
    Enable(ctl(IDC_CBO_GRAYSCALE), false);
  } else {
    Check(ctl(IDC_CHK_BLACKONLY), false);
    Check(hCheck, Same(adv, u"TRUE"));
  }
  // 4 the preview box
  HWND hPreview = ctl(IDC_CHK_SHOW_PREVIEW_FIN);
  if (Exists(c, u"CVPrintPreview")) {
    if (HasOption(c, u"CVPrintPreview")) {
      const PRIVATEDEVMODE* pdm = Private(this);
      if (!CCVCommon::BIsLocalPrinter(m_pSheetParam->hPrinter)) {
        // For a printer that is not local the preview option itself is turned off, so a hidden box
        // does not leave it active. At EMF level 1 the box is only hidden and the option stays.
        SelectIndex(c, u"CVPrintPreview", 0);
        Hide(hPreview);
      } else if (pdm != nullptr && pdm->dwEMFLevel == 1) {
        Hide(hPreview);
      } else {
        Show(hPreview);
      }
    }
  } else {
    Hide(hPreview);
  }
}

void CCVColorTab::VResetBalanceValues(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  // Acts only in pure black on the simplified large-format page; elsewhere the person's balance
  // values are kept.
  if (!CrStateOk(pg) || !m_fSimplifiedWidebed || !m_fPureBlack) return;
  PRIVATEDEVMODE& s = pg.pContext->m_UIState;
  s.achColorAdjust212[0] = s.achColorAdjust212[1] = s.achColorAdjust212[2] = 0;
  // The three inks are cleared here without asking for the advanced-adjustment switch, which
  // ClearAdvancedAdjustments does ask for.
  s.chRedBrightness = s.chGreenBrightness = s.chBlueBrightness = s.chColorAdjust218 = 0;
  s.chLightness = 0;
  // The neutral grey points are not 0 but 25, 50 and 75, evenly spaced, with their X and Y parts
  // at 0.
  s.chGrayHighlight = 25;
  s.chGrayMidtone = 50;
  s.chGrayShadow = 75;
  s.chGrayHighlightX = s.chGrayHighlightY = s.chGrayMidtoneX = s.chGrayMidtoneY = s.chGrayShadowX = s.chGrayShadowY = 0;
  s.dwColorWord232 = 1;
}

// ---- administrator locks

void CCVColorTab::VApplyColorLocks(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg) || m_pSheetParam == nullptr) return;
  // Either value reading Lock, in any case of letters, is enough. Both are read even if the first
  // already matched, and each buffer is freed in its own turn.
  bool locked = false;
  for (LPCWSTR value : {u"PrintColorAsGray", u"ColorMode"}) {
    BYTE* pb = nullptr;
    if (BReadPrinterDataEx(m_pSheetParam->hPrinter, u"PCFLockData\\Printing", value, &pb) && pb != nullptr &&
        lstrcmpiW(reinterpret_cast<LPCWSTR>(pb), u"Lock") == 0)
      locked = true;
    if (pb != nullptr) LocalFree(pb);
  }
  // Without a lock nothing is changed, and a lock found by an earlier call is not lifted here.
  if (!locked) return;
  // (the simplified page's colour choice too: a locked printer prints in grayscale)
  for (int id : {IDC_CHK_GRAYSCALE, IDC_RB_BLACKONLY, IDC_RB_HIGHQUALITY, IDC_RB_PHOTOCOPY, IDC_RB_COLOR, IDC_RB_MONO,
                 IDC_RB_PRINTINCOLOR})
    Enable(H(id), false);
  // Disabling the controls once would not last, since other rules enable them again. They test
  // this flag before doing so, and the forced dwPrintAsGray makes the commit select grey.
  m_fColorLocked = TRUE;
  pg.pContext->m_UIState.dwPrintAsGray = 1;
}

void CCVColorTab::VShowQualityGroupGray(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  const bool fHeld = pg.pContext->BQualityGroupHoldsGray(pg.pContext->m_UIState) != FALSE;
  // The flag remembers whether the last call showed the held grey. The release below thus runs
  // once, on the change from held to free, and an ordinary refresh touches nothing.
  if (!fHeld && !m_fGroupGrayShown) return;
  // (pure black and white stays a choice: it prints in grey too)
  static const int kHeld[] = {IDC_RB_PRINTINCOLOR, IDC_RB_COLOR,       IDC_CHK_PRINTINSEPIA,
                              IDC_CHK_GRAYSCALE,   IDC_RB_MONO,        IDC_CBO_GRAYSCALE};
  static const int kColour[] = {IDC_RB_PRINTINCOLOR, IDC_RB_COLOR, IDC_CHK_PRINTINSEPIA};
  if (fHeld) {
    // Only the boxes change; dwPrintAsGray keeps the person's choice, so it can be shown again
    // when the quality group no longer holds grey.
    Check(H(IDC_CHK_GRAYSCALE), true);
    Check(H(IDC_RB_MONO), true);
    for (int id : kColour) Check(H(id), false);
    for (int id : kHeld) Enable(H(id), false);
  } else {
    // the page's rules have set the boxes from the person's choice again;
    // the colour choices only the held grey disabled come back
    for (int id : {kColour[0], kColour[1], (int)IDC_RB_MONO}) Enable(H(id), !m_fColorLocked);
  }
  m_fGroupGrayShown = fHeld ? TRUE : FALSE;
}

// ---- the page's reactions that the procedure hands over

void CCVColorTab::VOnInputColorSpaceChanged(CVPAGEPARAMS* pParams, HWND hDlg) {
  // Runs the whole chain after a new input colour space: rule macros, visible controls, grayscale,
  // sepia, media type, the public DEVMODE, then the notice to the sheet and the repaint. The
  // earlier steps may still change options, so the DEVMODE updates and the notice come after them.
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CCVUIContext* c = pg.pContext;
  PRIVATEDEVMODE& s = c->m_UIState;
  std::u16string space = Option(c, u"CVInputColorSpace");
  if (pg.pPlugin != nullptr && pg.pPlugin->m_XmlRules.BIsLoaded())
    pg.pPlugin->m_XmlRules.BRunFeatureMacros(u"CVInputColorSpace", space.c_str(), Param(c));
  VShowColorSpaceControls(pParams);
  VApplyInputColorSpace(pParams);
  VUpdateSepiaForColorSpace(pParams);
  // Read again because the macros or VApplyInputColorSpace may have replaced the space; a locked
  // grey page, for instance, puts it back to index 0.
  space = Option(c, u"CVInputColorSpace");
  const PRIVATEDEVMODE* pdm = Private(this);
  if (pdm != nullptr && (pdm->dwPDLType == CV_PDL_PCL3 || pdm->dwPDLType == CV_PDL_PCL3GUI) && !space.empty()) {
    const bool managed = space == u"MANAGEDBYAPPLN" || space == u"ICM";
    if (managed) {
      // Automatic media detection is not kept with application-managed colours; plain paper is
      // selected in its place, before the media type is read below.
      if (Option(c, u"MediaType") == u"AUTOMATIC") Select(c, u"MediaType", u"PLAIN");
      OPTITEM* pMedia = nullptr;
      // The selection indexes a parallel table of media type ids, so selection 2 stores
      // pdwMediaTypeIds[2]. The table, a negative selection and the upper bound are checked first;
      // if one fails, sMediaType keeps its value.
      if (CCVCommon::IFindOptItemByDMPubID(Param(c), DMPUB_MEDIATYPE, 0, &pMedia) == CV_OPT_OK && pMedia != nullptr &&
          pg.pInfo != nullptr && pg.pInfo->pdwMediaTypeIds != nullptr && pMedia->Sel >= 0 &&
          (DWORD)pMedia->Sel < pg.pInfo->cMediaTypes)
        s.sMediaType = (SHORT)pg.pInfo->pdwMediaTypeIds[pMedia->Sel];
    }
    if (space == u"ADOBERGB") ClearAdvancedAdjustments(c);
    // These colour spaces also put CVPicMend back to its first option.
    if (managed || space == u"ADOBERGB") SelectIndex(c, u"CVPicMend", 0);
  }
  VUpdateIcmMethod(pParams);
  VUpdateIcmIntent(pParams);
  BNotifySheetIfChanged(hDlg, pParams);
  if (pg.pSketch != nullptr) {
    RECT rc{};
    // Two areas are redrawn, the dimensions text and the page picture; only the picture has its
    // background erased first.
    pg.pSketch->VGetInvalidateRect(hDlg, IDC_PREVIEW_DIMENSIONS, IDC_PREVIEW_DIMENSIONS, &rc);
    InvalidateRect(hDlg, &rc, FALSE);
    pg.pSketch->VGetInvalidateRect(hDlg, IDC_BTN_PREVIEW_LAND, IDC_BTN_PREVIEW_PORT, &rc);
    InvalidateRect(hDlg, &rc, TRUE);
  }
}

void CCVColorTab::VShowIcmProfile(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CrStateOk(pg)) return;
  CrShowProfile(this, pg);
}
