// The simplified Printing Shortcuts page's colour items: a choice of colour
// management or colour output carried into the colour features behind it,
// PostScript's colour features kept in step with colour management, and the
// colour management a print ticket asked for put back after a change.
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/base/codepage.h"
#include "platform/windows.h"

namespace {

// The colour-management choices a print ticket can ask for, and the options
// each one takes (PostScript drivers, then the others).
struct ColorMgmtRow {
  // Compared with the saved ticket mode as an exact string, so a row applies only if spelling and
  // case match.
  const char* pszMode;
  const char* pszRgb;      // "CVRGB" (PostScript)
  const char* pszCmyk;     // "CVCMYK" (PostScript)
  const char* pszMgmtPs;   // "CVColorMgmt" (PostScript)
  const char* pszSpace;    // "CVInputColorSpace" (others)
  const char* pszMgmt;     // "CVColorMgmt" (others)
};
constexpr ColorMgmtRow kColorMgmtRows[] = {
    {"ApplicationManagedColors", "None", "None", "ApplicationManagedColors", "NONE", "ApplicationManagedColors"},
    {"PrinterManagedColors", "SRGB", "EuropeISOCoatedFOGRA27", "SRGB", "SRGB", "SRGB"},
};

}  // namespace


// Turns the drop-down's display text into an option keyword and spreads it over three linked
// features. Every path returns TRUE, including the early exit for a missing context or an index
// outside 0 to m_cItems - 1, so the result doesn't tell the caller whether anything was set.
BOOL CCVPrintingShortcutsSUITab::VOnColorManagement(CVPAGEPARAMS* pParams, int iItem, int) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pContext == nullptr || p == nullptr || iItem < 0 || iItem >= m_cItems) return TRUE;
  const std::u16string text = SChosenText(*m_ppItems[iItem]);
  std::u16string keyword;
  // The list can show names belonging to any of these features, so they are tried in turn and the
  // first one that knows the text wins. The keyword stays empty if none does.
  for (LPCWSTR f : {u"CVColorMgmt", u"CVInputColorSpace", u"CVColorMgmtOptions"})
    if (keyword.empty()) keyword = CCVPaperQualityTab::SKeywordOfDisplayName(pContext, f, text.c_str());
  // An empty keyword also takes this branch, where the display text alone can still select an
  // input colour space.
  if (!cvxui::SameText(keyword, u"ApplicationManagedColors") && !cvxui::SameText(keyword, u"NONE")) {
    // The index is looked up before anything is selected and applied again after
    // CVColorMgmtOptions has changed, so the chosen space is what stands at the end. A negative
    // index means the text is no input colour space, and the second selection is skipped.
    const int iSpace = IGetOptionIndexByText(pParams, u"CVInputColorSpace", 0, text.c_str());
    BSelectItemOptionByText(u"CVInputColorSpace", text.c_str(), pParams);
    CCVCommon::ISelectOptionByKeyword(p, u"CVColorMgmtOptions", u"PrinterManagedColors", kDocMode);
    if (iSpace >= 0) CCVCommon::ISelectOptionIndex(p, u"CVInputColorSpace", iSpace, kDocMode);
    if (!keyword.empty()) CCVCommon::ISelectOptionByKeyword(p, u"CVColorMgmt", keyword.c_str(), kDocMode);
  } else {
    // One keyword serves both features here. Choosing ApplicationManagedColors, for example, puts
    // it in CVColorMgmtOptions and CVColorMgmt, while the input colour space goes to NONE.
    CCVCommon::ISelectOptionByKeyword(p, u"CVColorMgmtOptions", keyword.c_str(), kDocMode);
    CCVCommon::ISelectOptionByKeyword(p, u"CVColorMgmt", keyword.c_str(), kDocMode);
    CCVCommon::ISelectOptionByKeyword(p, u"CVInputColorSpace", u"NONE", kDocMode);
  }
  return TRUE;
}

// Selects the colour output option, then brings the gray state and the Color page's pure-black
// flag into line with it. The keyword decides which of the three branches below runs, so it has to
// be settled first.
BOOL CCVPrintingShortcutsSUITab::VOnColorOptions(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pContext == nullptr || p == nullptr || iItem < 0 || iItem >= m_cItems) return TRUE;
  const std::u16string text = SChosenText(*m_ppItems[iItem]);
  std::u16string keyword = CCVPaperQualityTab::SKeywordOfDisplayName(pContext, u"CVColorOptions", text.c_str());
  BSelectItemOptionByText(u"CVColorOptions", text.c_str(), pParams);
  if (!keyword.empty()) {
    CCVCommon::ISelectOptionByKeyword(p, u"CVColorOptions", keyword.c_str(), kDocMode);
  } else {
    // With no keyword for the text, the list position is used as the option index, which relies on
    // the list being in the feature's option order. The keyword is then read back from the context
    // so that the branches below still have one to test.
    HWND h = m_hDlg != nullptr ? GetDlgItem(m_hDlg, iControlId) : nullptr;
    const LRESULT i = h != nullptr ? SendMessageW(h, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (i != CB_ERR) CCVCommon::ISelectOptionIndex(p, u"CVColorOptions", (int)i, kDocMode);
    keyword = pContext->SCurrentOption(u"CVColorOptions");
  }
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  CCVColorTab* pColor = pPlugin != nullptr ? pPlugin->m_pColorTab : nullptr;
  auto blackOnly = [pColor](BOOL f) {
    if (pColor != nullptr) pColor->m_fPureBlack = f;
  };
  if (cvxui::SameText(keyword, u"Gray")) {
    blackOnly(FALSE);
    // Set whether or not the printer has a CVPrintInGrayScale feature; the feature itself is
    // selected only where the context has a current option for it. If the keyword TRUE is not
    // accepted, index 1 is tried, index 0 being the one the colour branch below uses to turn gray
    // off.
    ui.dwPrintAsGray = 1;
    ui.dwColorWord196 = 0;
    // the grayscale feature too, as the Color page's grayscale choice sets
    // it: a printer whose colour mode follows its quality group (the raster
    // model) prints in gray by it, not by the flag
    if (pContext->BHasCurrentOption(u"CVPrintInGrayScale") &&
        CCVCommon::ISelectOptionByKeyword(p, u"CVPrintInGrayScale", u"TRUE", kDocMode) != CV_OPT_OK)
      CCVCommon::ISelectOptionIndex(p, u"CVPrintInGrayScale", 1, kDocMode);
  } else if (cvxui::SameText(keyword, u"PureBlack")) {
    blackOnly(TRUE);
  } else {
    // Any other choice undoes what an earlier Gray or PureBlack left behind: the flag, the gray
    // fields and the grayscale feature are all reset.
    blackOnly(FALSE);
    ui.dwPrintAsGray = 0;
    ui.dwColorWord196 = 0;
    CCVCommon::ISelectOptionIndex(p, u"CVPrintInGrayScale", 0, kDocMode);
  }
  return TRUE;
}

// Derives the PostScript features from the current CVColorMgmt, so it must run after that option
// has been selected. It does nothing for other page description languages or when the page has no
// CVColorMgmt item.
void CCVPrintingShortcutsSUITab::VOnColorManagement2(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  int iItem = 0;
  if (pContext == nullptr || p == nullptr || pContext->m_UIState.dwPDLType != CV_PDL_PS ||
      !BFindItemIndex(u"CVColorMgmt", &iItem))
    return;
  const std::u16string current = pContext->SCurrentOption(u"CVColorMgmt");
  if (cvxui::SameText(current, u"ApplicationManagedColors")) {
    // When the application manages colour, all three features go to their first option and the
    // rules are not consulted.
    for (LPCWSTR f : {u"CVRGB", u"CVCMYK", u"CVIntent"}) CCVCommon::ISelectOptionIndex(p, f, 0, kDocMode);
    return;
  }
  // CVRGB takes the same keyword as CVColorMgmt; with SRGB current, for instance, CVRGB becomes
  // SRGB too.
  if (!current.empty()) CCVCommon::ISelectOptionByKeyword(p, u"CVRGB", current.c_str(), kDocMode);
  // In the custom state CVCMYK and CVIntent keep their present values; only CVRGB has followed by
  // this point.
  if (m_fCustom || pPlugin == nullptr) return;
  for (LPCWSTR f : {u"CVCMYK", u"CVIntent"}) {
    const std::u16string now = pContext->SCurrentOption(f);
    // A feature with no current option, or one set to NONE, is left alone rather than given a
    // value from the rules.
    if (now.empty() || now == u"NONE") continue;
    // Starts empty so that a rule lookup that yields nothing leaves the present option in place.
    WCHAR szRuled[256] = {};
    pContext->VGetOptionViaRules(pPlugin, f, szRuled);
    if (szRuled[0] != 0) CCVCommon::ISelectOptionByKeyword(p, f, szRuled, kDocMode);
  }
}

// More than a query: it saves the current CVColorMgmtOptions in m_pszTicketColorMgmt for
// VSetColorOptions to put back, so it has to be called before the change that may disturb it. TRUE
// means a copy was saved. If colour is not ticket managed, it returns before touching an earlier
// copy.
BOOL CCVPrintingShortcutsSUITab::BHasColorMgmtOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (!CCVCommon::BIsTicketColorManaged() || pContext == nullptr) return FALSE;
  // The object owns this copy. It is freed and cleared before the new read, so an empty option or
  // a failed allocation leaves null, which VSetColorOptions takes as nothing to restore.
  if (m_pszTicketColorMgmt != nullptr) LocalFree(m_pszTicketColorMgmt);
  m_pszTicketColorMgmt = nullptr;
  const std::u16string now = pContext->SCurrentOption(u"CVColorMgmtOptions");
  if (now.empty()) return FALSE;
  m_pszTicketColorMgmt = static_cast<LPWSTR>(LocalAlloc(LPTR, (now.size() + 1) * sizeof(WCHAR)));
  if (m_pszTicketColorMgmt == nullptr) return FALSE;
  lstrcpynW(m_pszTicketColorMgmt, now.c_str(), (int)now.size() + 1);
  return TRUE;
}

// Converts the narrow strings of the colour-management table for the wide option calls. TRUE only
// if the option was actually selected; null arguments give FALSE.
BOOL CCVPrintingShortcutsSUITab::BSetOptionFromAnsi(CVPAGEPARAMS* pParams, const char* pszFeature,
                                                   const char* pszOption) {
  OEMCUIPPARAM* p = PParam(pParams);
  if (p == nullptr || pszFeature == nullptr || pszOption == nullptr) return FALSE;
  const std::u16string feature = cvx::base::AnsiToWide(pszFeature);
  const std::u16string option = cvx::base::AnsiToWide(pszOption);
  return CCVCommon::ISelectOptionByKeyword(p, feature.c_str(), option.c_str(), kDocMode) == CV_OPT_OK;
}

// Restores the mode saved by BHasColorMgmtOptions, then the features that depend on it, then the
// drop-down. The saved copy is kept, so the restore can be repeated after later changes.
BOOL CCVPrintingShortcutsSUITab::VSetColorOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (!CCVCommon::BIsTicketColorManaged() || pContext == nullptr || p == nullptr) return FALSE;
  if (m_pszTicketColorMgmt == nullptr) return TRUE;
  // Read before the saved mode is selected again; afterwards the two would match and the
  // comparison below could no longer show that the change had altered the mode.
  const std::u16string now = pContext->SCurrentOption(u"CVColorMgmtOptions");
  CCVCommon::ISelectOptionByKeyword(p, u"CVColorMgmtOptions", m_pszTicketColorMgmt, kDocMode);
  // The mode survived the change, so the dependent features and the drop-down are left as they
  // are.
  if (cvxui::SameText(now, m_pszTicketColorMgmt)) return TRUE;
  const bool fPostScript = pContext->m_UIState.dwPDLType == CV_PDL_PS;
  for (const ColorMgmtRow& row : kColorMgmtRows) {
    // A saved mode without a row has only CVColorMgmtOptions restored. With PrinterManagedColors
    // saved, a PostScript driver gets CVRGB SRGB, CVCMYK EuropeISOCoatedFOGRA27 and CVColorMgmt
    // SRGB; the others get SRGB for both CVInputColorSpace and CVColorMgmt.
    if (cvx::base::AnsiToWide(row.pszMode) != m_pszTicketColorMgmt) continue;
    if (fPostScript) {
      BSetOptionFromAnsi(pParams, "CVRGB", row.pszRgb);
      BSetOptionFromAnsi(pParams, "CVCMYK", row.pszCmyk);
      BSetOptionFromAnsi(pParams, "CVColorMgmt", row.pszMgmtPs);
    } else {
      BSetOptionFromAnsi(pParams, "CVInputColorSpace", row.pszSpace);
      BSetOptionFromAnsi(pParams, "CVColorMgmt", row.pszMgmt);
    }
  }
  // the drop-down shows the colour management now in effect
  int iItem = 0;
  if (m_hDlg != nullptr && BFindItemIndex(u"CVColorMgmt", &iItem) && m_ppItems[iItem] != nullptr) {
    LPWSTR pszName = nullptr;
    const std::u16string mgmt = pContext->SCurrentOption(u"CVColorMgmt");
    HWND h = GetDlgItem(m_hDlg, m_ppItems[iItem]->iControlId);
    if (h != nullptr && !mgmt.empty() && IGetOptionDisplayNameEx(p, u"CVColorMgmt", mgmt.c_str(), &pszName) == CV_OPT_OK &&
        pszName != nullptr) {
      // The list is searched by display name, not keyword. A name it lacks is appended, and
      // m_fAddedValue records that the list now holds an extra entry. CB_ADDSTRING returns the new
      // position, so the selection below works either way.
      LRESULT i = SendMessageW(h, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)pszName);
      if (i == CB_ERR) {
        i = SendMessageW(h, CB_ADDSTRING, 0, (LPARAM)pszName);
        m_fAddedValue = TRUE;
      }
      // CB_SETCURSEL sends no CBN_SELCHANGE, so showing the restored value does not set off the
      // selection handling again.
      SendMessageW(h, CB_SETCURSEL, (WPARAM)i, 0);
    }
    // The display name belongs to this function once returned, so it is freed even when the lookup
    // did not report success.
    if (pszName != nullptr) LocalFree(pszName);
  }
  return TRUE;
}
