// The custom print-quality options dialog: its controls follow the options
// as the user changes them, each change runs the quality or maximum-detail
// macros, the media type's groups decide what more passes and the gloss
// enhancer may do, and Cancel puts every option back.
#include "oemui/ui/pages/features/custompqdlg.h"

#include <cstdlib>
#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"

namespace {

// Handed to each option binding and selection made in this dialog, so reads and writes all address
// the document properties.
constexpr DWORD kCpqMode = OEMCUIP_DOCPROP;
// The features whose controls the constraint engine is told about.
constexpr LPCWSTR kCpqControlled[] = {u"CVMorePasses", u"CVMaximumDetail", u"CVQKDGlossEnhancer", u"CVEconomode"};

// The slot numbers are a contract with whoever fills the parameter block: 0 holds the page, 1 the
// context, 4 the rules, 5 the plug-in. static_cast checks nothing at run time, so a slot that
// moves has to be changed on both sides. A null block gives null, and IDlgProc relies on that to
// turn away messages that come before the block is stored.
CCVPaperQualityTab* CpqPage(CVPAGEPARAMS* p) {
  return p != nullptr ? static_cast<CCVPaperQualityTab*>(p->apv[0]) : nullptr;
}
CCVUIContext* CpqContext(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CCVUIContext*>(p->apv[1]) : nullptr; }
CCVXmlRules* CpqRules(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CCVXmlRules*>(p->apv[4]) : nullptr; }
// The plug-in is optional here: users test for null and go on without constraint checks, whereas
// the dialog procedure refuses to work without the page, the context or the rules.
CCVOemUI* CpqPlugin(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CCVOemUI*>(p->apv[5]) : nullptr; }

// The resolution warning and texts and the paper-list entry of the media
// type are the Paper/Quality page's own print-quality group.
void CpqUpdateResolutionWarning(CVPAGEPARAMS* p, BOOL fPopupAllowed) {
  if (CCVPaperQualityTab* pPage = CpqPage(p)) pPage->VUpdateResolutionWarning(p, fPopupAllowed);
}
void CpqSetPrintingResolutionText(CVPAGEPARAMS* p) {
  if (CCVPaperQualityTab* pPage = CpqPage(p)) pPage->VSetPrintingResolutionText(p);
}
// Without a page the result is -1, which BIsOriginalPaperGlossy treats as no entry.
int CpqPaperListIndex(CVPAGEPARAMS* p) {
  CCVPaperQualityTab* pPage = CpqPage(p);
  return pPage != nullptr ? pPage->IGetPaperListIndex(p) : -1;
}

// A check box's option is on for "Enabled"; maximum detail also for "True".
bool CpqIsOn(CCVUIContext& ctx, LPCWSTR pszFeature) {
  const std::u16string v = ctx.SCurrentOption(pszFeature);
  if (v == u"Enabled") return true;
  return std::u16string(pszFeature) == u"CVMaximumDetail" && v == u"True";
}
// The -1 for a missing feature is relied on by the save and restore pair: a negative saved index
// means there is nothing to put back.
int CpqIndexOf(CCVUIContext& ctx, LPCWSTR pszFeature) {
  OPTITEM* pItem = ctx.PFindItem(pszFeature);
  return pItem != nullptr ? (int)pItem->Sel : -1;
}
void CpqCheck(HWND h, bool fOn) { SendMessageW(h, BM_SETCHECK, fOn ? BST_CHECKED : BST_UNCHECKED, 0); }
bool CpqChecked(HWND h) { return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// Disabling as well as hiding matters, because VRecordChanges skips disabled controls; a box that
// is only hidden would still be compared.
void CpqHide(HWND h) {
  ShowWindow(h, SW_HIDE);
  EnableWindow(h, FALSE);
}
// The quality half of the gloss enhancer's condition; VRefreshGloss adds the media half.
bool CpqBestOrNormal(CCVUIContext& ctx) {
  const std::u16string q = ctx.SCurrentOption(u"PrintQuality");
  return q == u"Best" || q == u"Normal";
}

}  // namespace

CCVCustomPQOptionsDlg::CCVCustomPQOptionsDlg() = default;
CCVCustomPQOptionsDlg::~CCVCustomPQOptionsDlg() = default;

// The parameter block travels as the lParam of WM_INITDIALOG and is used until the dialog ends,
// which a modal call guarantees as long as the caller keeps it alive. The dialog's state lives in
// the page's m_CustomPQDlg, not in an object made here. The result is the IDOK or IDCANCEL given
// to EndDialog, or the failure value of DialogBoxParamW.
INT_PTR CCVCustomPQOptionsDlg::IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = CpqContext(pParams);
  const WORD id = ctx != nullptr && ctx->m_fRightToLeft ? IDD_DLG_CUSTOM_PRINT_QUALITY_OPTIONS_RTL
                                                        : IDD_DLG_CUSTOM_PRINT_QUALITY_OPTIONS;
  return DialogBoxParamW(hModule, MAKEINTRESOURCEW(id), hwndOwner, &CCVCustomPQOptionsDlg::IDlgProc,
                         reinterpret_cast<LPARAM>(pParams));
}

// Has to run before any other method that touches a control, since they all use these cached
// handles. GetDlgItem gives null for a control the template lacks.
void CCVCustomPQOptionsDlg::VCacheControlHandles(HWND hDlg) {
  m_hDlg = hDlg;
  m_hGroup = GetDlgItem(hDlg, IDC_PQ_GROUPBOX);
  m_hQualityLabel = GetDlgItem(hDlg, IDC_PQ_STATIC_QUALITY_LEVEL);
  m_hGlossLabel = GetDlgItem(hDlg, IDC_PQ_STATIC_GLOSS_ENHANCER);
  m_hMaxDetail = GetDlgItem(hDlg, IDC_PQ_CHECK_MAX_DETAIL);
  m_hMorePasses = GetDlgItem(hDlg, IDC_PQ_CHECK_MORE_PASSES);
  m_hPhotoResolution = GetDlgItem(hDlg, IDC_PQ_CHECK_PHOTO_RESOLUTION);
  m_hEconomode = GetDlgItem(hDlg, IDC_PQ_CHECK_ECONOMODE);
  m_hQualityCombo = GetDlgItem(hDlg, IDC_PQ_CBO_QUALITY_LEVEL);
  m_hGlossCombo = GetDlgItem(hDlg, IDC_PQ_CBO_GLOSS_ENHANCER);
  m_hCancel = GetDlgItem(hDlg, IDCANCEL);
  m_hOK = GetDlgItem(hDlg, IDOK);
}

// Needs the handles from VCacheControlHandles. The ampersand in a text marks the letter that
// becomes the access key.
void CCVCustomPQOptionsDlg::VSetControlTexts() {
  VSetWindowTextFromId(6159, m_hGroup, u"Options");
  VSetWindowTextFromId(5948, m_hQualityLabel, u"&Quality level:");
  VSetWindowTextFromId(4478, m_hMaxDetail, u"&Maximum Detail");
  VSetWindowTextFromId(6433, m_hPhotoResolution, u"Max. resolution &for photo papers");
  VSetWindowTextFromId(6704, m_hEconomode, u"Ec&onomode");
  VSetWindowTextFromId(6056, m_hMorePasses, u"&More Passes");
  VSetWindowTextFromId(5949, m_hGlossLabel, u"&Gloss Enhancer:");
  VSetWindowTextFromId(849, m_hOK, u"&OK");
  VSetWindowTextFromId(850, m_hCancel, u"&Cancel");
}

// Uses the page's static method, so a change made here runs the same macros as one made on the
// page. The rules pointer is passed on as it is, even when null.
void CCVCustomPQOptionsDlg::VRunQualityGroupMacros(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = CpqContext(pParams);
  if (ctx != nullptr) CCVPaperQualityTab::VRunQualityGroupMacros(*ctx, CpqRules(pParams));
}

// Rebinds the combo box and then selects the row that matches the options. It is called again
// after changes because the macros may have moved the quality; any row the user has just picked is
// overwritten, so VOnQualitySelChange sets its row again afterwards.
void CCVCustomPQOptionsDlg::VFillQualityList(CVPAGEPARAMS* pParams) {
  m_pParams = pParams;
  CCVUIContext& ctx = *CpqContext(pParams);
  ctx.IBindOptionToControl(0, u"PrintQualityGroup", m_hQualityCombo, nullptr, kCpqMode, 1, FALSE, 0, nullptr);
  if (ctx.IBindOptionToControl(0, u"PrintQualityGroup", m_hQualityCombo, nullptr, kCpqMode, 2, FALSE, 0, nullptr) !=
      CV_OPT_OK)
    return;
  int iShown = -1;
  // Without the photo-resolution feature the index of PrintQuality is used as a row of the
  // PrintQualityGroup list, which works only while both features list their options in the same
  // order.
  if (ctx.PFindItem(u"CVPhotoResolution") == nullptr) {
    iShown = CpqIndexOf(ctx, u"PrintQuality");
  } else {
    CCVXmlRules* pRules = CpqRules(pParams);
    // The macro runs before the index is read, so that the row shown reflects whatever the macro
    // selected.
    if (pRules != nullptr && pRules->BIsLoaded()) pRules->BCallMacro(u"macro_PQGroup", nullptr, ctx.m_pOEMUIParam);
    iShown = CpqIndexOf(ctx, u"PrintQualityGroup");
  }
  // With no index to show, the selection left by the binding stays; the resolution text is
  // refreshed either way.
  if (iShown >= 0) SendMessageW(m_hQualityCombo, CB_SETCURSEL, iShown, 0);
  CpqSetPrintingResolutionText(pParams);
}

// More than a test: when the media type is in the gloss group it also moves the combo box to the
// current option. TRUE means only that the option has a current value, so a media type outside the
// group still gives TRUE. Calls made from saving and restoring have the same side effect.
BOOL CCVCustomPQOptionsDlg::BIsGlossReadable(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  if (!ctx.BHasCurrentOption(u"CVQKDGlossEnhancer")) return FALSE;
  if (ctx.BIsMediaInGroup(u"CVGlossEnhancerMediaGroup", FALSE))
    SendMessageW(m_hGlossCombo, CB_SETCURSEL, CpqIndexOf(ctx, u"CVQKDGlossEnhancer"), 0);
  return TRUE;
}

// The combo box and its label are usable when the quality is Best or Normal and the media type is
// in the gloss group or in AnyMediaGroup. For example, Normal on a gloss-group medium enables
// them, while any other quality disables them whatever the medium.
void CCVCustomPQOptionsDlg::VRefreshGloss(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  const BOOL fOn = CpqBestOrNormal(ctx) && (ctx.BIsMediaInGroup(u"CVGlossEnhancerMediaGroup", FALSE) ||
                                            ctx.BIsMediaInGroup(u"AnyMediaGroup", FALSE));
  EnableWindow(m_hGlossCombo, fOn);
  EnableWindow(m_hGlossLabel, fOn);
  ctx.IBindOptionToControl(0, u"CVQKDGlossEnhancer", m_hGlossCombo, nullptr, kCpqMode, 1, FALSE, 0, nullptr);
  ctx.IBindOptionToControl(0, u"CVQKDGlossEnhancer", m_hGlossCombo, nullptr, kCpqMode, 2, FALSE, 0, nullptr);
}

// Looks at the option and the medium only; BIsMorePassesAllowed adds the quality condition.
BOOL CCVCustomPQOptionsDlg::BIsMorePassesMedia(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  return ctx.BHasCurrentOption(u"CVMorePasses") && ctx.BIsMediaInGroup(u"CVMorePassesMediaGroup", FALSE);
}

// The plain condition for enabling the More Passes box. VApplyMorePassesRule may then widen it for
// papers whose original is glossy, or lock the box.
BOOL CCVCustomPQOptionsDlg::BIsMorePassesAllowed(CVPAGEPARAMS* pParams) {
  return BIsMorePassesMedia(pParams) && CpqContext(pParams)->SCurrentOption(u"PrintQuality") == u"Best";
}

// Follows a chain: the page's paper-list entry gives the original paper's number, the rules
// document maps that number to a media type name, and the name is tested against the gloss group.
// With an originalPaperId of "12", the entry whose mtype_id reads as 12 is sought and its
// mtype_optname is tested. A link that is missing or fails ends in FALSE.
BOOL CCVCustomPQOptionsDlg::BIsOriginalPaperGlossy(CVPAGEPARAMS* pParams) {
  CCVOemUI* pPlugin = CpqPlugin(pParams);
  CCVUIContext& ctx = *CpqContext(pParams);
  CCVXmlRules* pRules = CpqRules(pParams);
  const int iEntry = CpqPaperListIndex(pParams);
  // The negative test has to come before the cast to size_t, which would turn -1 into a huge
  // index.
  if (pPlugin == nullptr || pRules == nullptr || iEntry < 0 || (size_t)iEntry >= pPlugin->m_PaperList.size())
    return FALSE;
  const std::u16string& original = pPlugin->m_PaperList[(size_t)iEntry].originalPaperId;
  if (original.empty() || pRules->PDocument() == nullptr) return FALSE;
  // Narrowed unit by unit because strtol takes char; decimal digits come through this unchanged.
  const std::string originalText(original.begin(), original.end());
  char* originalEnd = nullptr;
  const long id = std::strtol(originalText.c_str(), &originalEnd, 10);
  // An end pointer that has not moved means no digits were read. Without this test, text with no
  // number would count as 0 and could match an entry numbered 0.
  if (originalEnd == originalText.c_str()) return FALSE;
  // the one "media_type_to_id_map" of the document names the media type of
  // each paper number
  IXMLDOMNodeList* pMaps = nullptr;
  BSTR tag = SysAllocString(u"media_type_to_id_map");
  // A failed allocation becomes an error code here, and SysFreeString accepts null, so both
  // outcomes share the same clean-up.
  const HRESULT hr = tag != nullptr ? pRules->PDocument()->getElementsByTagName(tag, &pMaps) : E_OUTOFMEMORY;
  SysFreeString(tag);
  if (FAILED(hr) || pMaps == nullptr) return FALSE;
  LONG cMaps = 0;
  pMaps->get_length(&cMaps);
  std::u16string media;
  IXMLDOMNode* pMap = nullptr;
  // The map is read only when there is exactly one. With none or several, the media name stays
  // empty and the answer is FALSE.
  if (cMaps == 1 && SUCCEEDED(pMaps->get_item(0, &pMap)) && pMap != nullptr) {
    IXMLDOMNode* pChild = nullptr;
    pMap->get_firstChild(&pChild);
    // Walks the children until an entry supplies a name, so the first match with a non-empty name
    // wins.
    while (pChild != nullptr && media.empty()) {
      IXMLDOMElement* pEntry = nullptr;
      // Text and comment nodes between the entries do not offer the element interface and are
      // passed over this way.
      if (SUCCEEDED(pChild->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&pEntry))) && pEntry) {
        VARIANT vId, vName;
        VariantInit(&vId);
        VariantInit(&vName);
        BSTR aId = SysAllocString(u"mtype_id"), aName = SysAllocString(u"mtype_optname");
        // The test is for S_OK and not SUCCEEDED, because getAttribute reports a missing attribute
        // with S_FALSE, which is also a success code.
        if (pEntry->getAttribute(aId, &vId) == S_OK && vId.vt == VT_BSTR && vId.bstrVal != nullptr) {
          std::u16string sId = vId.bstrVal;
          std::string narrow(sId.begin(), sId.end());
          char* end = nullptr;
          const long entryId = std::strtol(narrow.c_str(), &end, 10);
          // The number must parse and be equal, so "012" matches 12. The name is taken only if it
          // is a string, and is cut to 255 characters.
          if (end != narrow.c_str() && entryId == id && pEntry->getAttribute(aName, &vName) == S_OK &&
              vName.vt == VT_BSTR && vName.bstrVal != nullptr)
            media = std::u16string(vName.bstrVal).substr(0, 255);
        }
        SysFreeString(aId);
        SysFreeString(aName);
        // Frees the strings that getAttribute returned. VariantInit above makes this valid for a
        // value that was never filled in.
        VariantClear(&vId);
        VariantClear(&vName);
        pEntry->Release();
      }
      IXMLDOMNode* pNext = nullptr;
      pChild->get_nextSibling(&pNext);
      pChild->Release();
      pChild = pNext;
    }
    // After a match the loop has already stepped to the next sibling before it stops, so that node
    // is still held and must be released here.
    if (pChild != nullptr) pChild->Release();
    pMap->Release();
  }
  pMaps->Release();
  return !media.empty() && ctx.BIsInMediaGroup(u"CVGlossEnhancerMediaGroup", media.c_str());
}

// Handles two states of the Maximum Detail box. Unchecked, it can enable More Passes but never
// disables it, so callers set the plain enabled state first. Checked, it turns More Passes on and
// locks it. Both need Best quality and either a glossy medium that allows more passes or a glossy
// original paper.
void CCVCustomPQOptionsDlg::VApplyMorePassesRule(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  const bool fBest = ctx.SCurrentOption(u"PrintQuality") == u"Best";
  const bool fGlossy = ctx.BIsMediaInGroup(u"CVGlossEnhancerMediaGroup", FALSE) != FALSE;
  // BIsMorePassesAllowed already includes Best, so the separate fBest tests below matter for the
  // original-paper case.
  const bool fAllowedGlossy = BIsMorePassesAllowed(pParams) && fGlossy;
  if (!CpqChecked(m_hMaxDetail)) {
    if ((fAllowedGlossy || (BIsOriginalPaperGlossy(pParams) && fBest)) &&
        ctx.SCurrentOption(u"CVMaximumDetail") == u"Disabled")
      EnableWindow(m_hMorePasses, TRUE);
  } else if ((fAllowedGlossy || BIsOriginalPaperGlossy(pParams)) && fBest) {
    // The option is selected along with the box, since the box alone changes nothing in the
    // settings. Locking it keeps the user from turning More Passes off while maximum detail
    // demands it.
    CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVMorePasses", 1, kCpqMode);
    EnableWindow(m_hMorePasses, FALSE);
    CpqCheck(m_hMorePasses, true);
  }
}

// Makes the Maximum Detail box available for a standard quality of Best, or of Fast with a
// dwPDLType from 4 to 6. Fast with type 5 enables it, while Fast with type 3 returns without
// touching it. If either option has no current value, nothing happens.
void CCVCustomPQOptionsDlg::VApplyStandardQualityRule(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  const std::u16string standard = ctx.SCurrentOption(u"StandardPrintQuality");
  const std::u16string detail = ctx.SCurrentOption(u"CVMaximumDetail");
  if (standard.empty() || detail.empty()) return;
  const PRIVATEDEVMODE* pdm = ctx.PWorkDevmode();
  // Without a devmode the type counts as 0, which lies outside 4 to 6, so Fast does not qualify
  // but Best still does.
  const DWORD pdl = pdm != nullptr ? pdm->dwPDLType : 0;
  if (!((standard == u"Fast" && pdl >= 4 && pdl <= 6) || standard == u"Best")) return;
  EnableWindow(m_hMaxDetail, TRUE);
  // Only these two values move the check mark; with another value the box keeps the state it has.
  if (detail == u"Enabled") CpqCheck(m_hMaxDetail, true);
  else if (detail == u"Disabled") CpqCheck(m_hMaxDetail, false);
}

// Brings the controls in line with the options when the dialog opens. The quality list comes first
// because filling it can run a macro that changes options the later steps read. Boxes are only
// ever checked here, never cleared, which relies on a new dialog's boxes starting unchecked.
void CCVCustomPQOptionsDlg::VInitControls(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  VFillQualityList(pParams);
  if (BIsGlossReadable(pParams)) {
    ShowWindow(m_hGlossCombo, SW_SHOWNORMAL);
    ShowWindow(m_hGlossLabel, SW_SHOWNORMAL);
    VRefreshGloss(pParams);
  } else {
    ShowWindow(m_hGlossCombo, SW_HIDE);
    ShowWindow(m_hGlossLabel, SW_HIDE);
  }
  // Maximum Detail is hidden for want of a MediaType feature, unlike the other boxes, which depend
  // on their own feature.
  if (ctx.PFindItem(u"MediaType") == nullptr) CpqHide(m_hMaxDetail);
  if (CpqIsOn(ctx, u"CVMaximumDetail")) CpqCheck(m_hMaxDetail, true);
  if (ctx.PFindItem(u"CVMorePasses") == nullptr) CpqHide(m_hMorePasses);
  else EnableWindow(m_hMorePasses, BIsMorePassesAllowed(pParams));
  if (CpqIsOn(ctx, u"CVMorePasses")) CpqCheck(m_hMorePasses, true);
  if (CpqIsOn(ctx, u"CVEconomode")) CpqCheck(m_hEconomode, true);
  if (CpqIsOn(ctx, u"CVPhotoResolution")) CpqCheck(m_hPhotoResolution, true);
  ctx.VApplyMaximumDetailRule();
  // No popup is allowed while the dialog is still being set up.
  CpqUpdateResolutionWarning(pParams, FALSE);
  if (ctx.PFindItem(u"CVPhotoResolution") == nullptr) CpqHide(m_hPhotoResolution);
  if (ctx.PFindItem(u"CVEconomode") == nullptr) CpqHide(m_hEconomode);
}

// Takes the snapshot that Cancel goes back to. IDlgProc calls it after VInitControls, so effects
// of the macro run there are part of the snapshot, but before the constraint checks and the More
// Passes rule, so what those select is undone by Cancel.
void CCVCustomPQOptionsDlg::VSaveOptionIndexes(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  m_iSavedQualityGroup = CpqIndexOf(ctx, u"PrintQualityGroup");
  m_iSavedMaximumDetail = CpqIndexOf(ctx, u"CVMaximumDetail");
  m_iSavedMorePasses = CpqIndexOf(ctx, u"CVMorePasses");
  m_iSavedPhotoResolution = CpqIndexOf(ctx, u"CVPhotoResolution");
  m_iSavedEconomode = CpqIndexOf(ctx, u"CVEconomode");
  m_iSavedGloss = BIsGlossReadable(pParams) ? CpqIndexOf(ctx, u"CVQKDGlossEnhancer") : -1;
}

// The order matters: the quality group goes first because its macros may change other options, and
// the individually saved options are then written over whatever the macros chose. The detail rule,
// the warning and the list follow once the options stand.
void CCVCustomPQOptionsDlg::VRestoreOptionIndexes(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // The macros run only if the quality was really selected again.
  if (m_iSavedQualityGroup >= 0 &&
      CCVCommon::ISelectOptionIndex(p, u"PrintQualityGroup", m_iSavedQualityGroup, kCpqMode) == CV_OPT_OK)
    VRunQualityGroupMacros(pParams);
  const struct {
    LPCWSTR pszFeature;
    int iIndex;
  } kSaved[] = {{u"CVMaximumDetail", m_iSavedMaximumDetail},
                {u"CVMorePasses", m_iSavedMorePasses},
                {u"CVPhotoResolution", m_iSavedPhotoResolution},
                {u"CVEconomode", m_iSavedEconomode}};
  for (const auto& s : kSaved)
    if (s.iIndex >= 0) CCVCommon::ISelectOptionIndex(p, s.pszFeature, s.iIndex, kCpqMode);
  // Asked again at this point because the option may no longer have a current value after the
  // steps above.
  if (m_iSavedGloss >= 0 && BIsGlossReadable(pParams))
    CCVCommon::ISelectOptionIndex(p, u"CVQKDGlossEnhancer", m_iSavedGloss, kCpqMode);
  ctx.VApplyMaximumDetailRule();
  CpqUpdateResolutionWarning(pParams, FALSE);
  VFillQualityList(pParams);
}

// Compares the current options, not the controls' contents, with the cached selections and leaves
// the answer in the page's m_fCustomPQChanged. The flag is written on each call, so options that
// are back at their cached values clear an earlier TRUE.
void CCVCustomPQOptionsDlg::VRecordChanges(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  CCVPaperQualityTab* pPage = CpqPage(pParams);
  // Economode is compared too: a change made only there is still a change
  // the sheet has to know of.
  const struct {
    HWND hwnd;
    LPCWSTR pszFeature;
  } kCompared[] = {{m_hQualityCombo, u"PrintQuality"},     {m_hMaxDetail, u"CVMaximumDetail"},
                   {m_hPhotoResolution, u"CVPhotoResolution"}, {m_hMorePasses, u"CVMorePasses"},
                   {m_hGlossCombo, u"CVQKDGlossEnhancer"}, {m_hEconomode, u"CVEconomode"}};
  BOOL fChanged = FALSE;
  for (const auto& c : kCompared) {
    // The controls serve only as a filter: an option whose control is missing or disabled does not
    // count as a change by the user.
    if (c.hwnd == nullptr || !IsWindowEnabled(c.hwnd)) continue;
    const int iNow = CpqIndexOf(ctx, c.pszFeature);
    if (iNow >= 0 && iNow != ctx.ICachedSelection(c.pszFeature)) fChanged = TRUE;
  }
  pPage->m_fCustomPQChanged = fChanged;
}

void CCVCustomPQOptionsDlg::VRefreshConstraintControls(CVPAGEPARAMS* pParams) {
  if (CCVOemUI* pPlugin = CpqPlugin(pParams))
    for (LPCWSTR f : kCpqControlled) pPlugin->BRefreshFeatureControl(f);
}

// TRUE means the choices may stand, which is also the answer without a plug-in. The media type is
// checked first, and a cancel there skips the quality check.
BOOL CCVCustomPQOptionsDlg::BCheckQualityConstraints(CVPAGEPARAMS* pParams) {
  CCVOemUI* pPlugin = CpqPlugin(pParams);
  if (pPlugin == nullptr) return TRUE;
  int iCancel = 0;
  pPlugin->BCheckFeatureConstraint(u"MediaType", m_hDlg, &iCancel);
  if (iCancel != 0) return FALSE;
  pPlugin->BCheckFeatureConstraint(u"PrintQuality", m_hDlg, &iCancel);
  return iCancel == 0;
}

// Writes the box's state to its option, then runs the macros and the detail rule, which work from
// the options and so must come after. What follows depends on the box.
void CCVCustomPQOptionsDlg::VOnCheckBox(CVPAGEPARAMS* pParams, int iId) {
  CCVUIContext& ctx = *CpqContext(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // Any other id falls through to Maximum Detail, so a new check box needs its own branch here as
  // well as a case in IDlgProc.
  LPCWSTR pszFeature = iId == IDC_PQ_CHECK_MORE_PASSES     ? u"CVMorePasses"
                       : iId == IDC_PQ_CHECK_ECONOMODE     ? u"CVEconomode"
                       : iId == IDC_PQ_CHECK_PHOTO_RESOLUTION ? u"CVPhotoResolution"
                                                           : u"CVMaximumDetail";
  const bool fChecked = CpqChecked(GetDlgItem(m_hDlg, iId));
  // Checked selects index 1 and unchecked index 0, so each of these options must list its off
  // value first.
  CCVCommon::ISelectOptionIndex(p, pszFeature, fChecked ? 1 : 0, kCpqMode);
  VRunQualityGroupMacros(pParams);
  ctx.VApplyMaximumDetailRule();
  switch (iId) {
    case IDC_PQ_CHECK_ECONOMODE:
      VFillQualityList(pParams);
      CpqUpdateResolutionWarning(pParams, FALSE);
      break;
    case IDC_PQ_CHECK_MAX_DETAIL:
      // The popup is allowed only when the box has just been checked; unchecking updates the
      // warning quietly.
      CpqUpdateResolutionWarning(pParams, fChecked);
      VFillQualityList(pParams);
      VApplyMorePassesRule(pParams);
      break;
    default:
      CpqUpdateResolutionWarning(pParams, FALSE);
      break;
  }
}

// Selects the option by the text of the chosen row, runs the macros, refreshes the dependent
// controls, and then lets the constraints accept or reject the result. A rejection replays the
// last accepted rows through this same handler.
void CCVCustomPQOptionsDlg::VOnQualitySelChange(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const LRESULT sel = SendMessageW(m_hQualityCombo, CB_GETCURSEL, 0, 0);
  WCHAR szText[256] = {};
  // The length excludes the terminating null, so 255 characters just fit. A longer text leaves
  // szText empty, and the choice is then not applied.
  if (sel != CB_ERR && SendMessageW(m_hQualityCombo, CB_GETLBTEXTLEN, sel, 0) < 256)
    SendMessageW(m_hQualityCombo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(szText));
  if (sel != CB_ERR && szText[0] != 0) {
    if (CCVCommon::ISelectOptionByDisplayName(p, ctx.PFindItem(u"PrintQualityGroup"), szText, kCpqMode) == CV_OPT_OK)
      VRunQualityGroupMacros(pParams);
    VFillQualityList(pParams);
    // Refilling the list selected the row that belongs to the options; this puts the user's row
    // back.
    SendMessageW(m_hQualityCombo, CB_SETCURSEL, sel, 0);
    ctx.VApplyMaximumDetailRule();
    // Choosing Best again when it is already the accepted quality does not raise the warning a
    // second time.
    const bool fSameBest =
        std::u16string(szText) == u"Best" && CpqIndexOf(ctx, u"PrintQualityGroup") == m_iAcceptedQuality;
    if (!fSameBest) CpqUpdateResolutionWarning(pParams, TRUE);
  }
  if (BIsGlossReadable(pParams)) {
    if (CpqBestOrNormal(ctx)) {
      EnableWindow(m_hGlossCombo, TRUE);
      EnableWindow(m_hGlossLabel, TRUE);
      // Comes after the enabling above and has the final say, since it also looks at the media
      // type and may disable both controls again.
      VRefreshGloss(pParams);
    } else {
      EnableWindow(m_hGlossCombo, FALSE);
      EnableWindow(m_hGlossLabel, FALSE);
    }
  } else {
    EnableWindow(m_hGlossCombo, FALSE);
    EnableWindow(m_hGlossLabel, FALSE);
  }
  // Sets the plain state first; VApplyMorePassesRule further down may enable the box in more cases
  // or lock it.
  EnableWindow(m_hMorePasses, BIsMorePassesAllowed(pParams));
  // SendMessageW below enters this handler again before it returns. The cleared flag stops that
  // inner call from checking constraints, which could otherwise reject and replay without end.
  if (m_fRecheck) {
    if (!BCheckQualityConstraints(pParams)) {
      // put back the last accepted choices, without checking that again
      m_fRecheck = FALSE;
      SendMessageW(m_hQualityCombo, CB_SETCURSEL, m_iAcceptedQuality, 0);
      SendMessageW(m_hGlossCombo, CB_SETCURSEL, m_iAcceptedGloss, 0);
      // CB_SETCURSEL sends no CBN_SELCHANGE, so the notifications are sent by hand; without them
      // the rows would change but the options would not.
      SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_PQ_CBO_QUALITY_LEVEL, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(m_hQualityCombo));
      SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_PQ_CBO_GLOSS_ENHANCER, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(m_hGlossCombo));
      m_fRecheck = TRUE;
    } else {
      // The rows just accepted become the ones to return to at the next rejection.
      m_iAcceptedQuality = (int)SendMessageW(m_hQualityCombo, CB_GETCURSEL, 0, 0);
      m_iAcceptedGloss = (int)SendMessageW(m_hGlossCombo, CB_GETCURSEL, 0, 0);
    }
  }
  InvalidateRect(m_hQualityCombo, nullptr, TRUE);
  VApplyMorePassesRule(pParams);
  ctx.IBindOptionToControl(0, u"CVQKDGlossEnhancer", m_hGlossCombo, nullptr, kCpqMode, 2, FALSE, 0, nullptr);
}

// The row number is used directly as the option index, unlike the quality list, which goes by
// display name. With no row selected nothing is written, but the macros and the rule still run.
void CCVCustomPQOptionsDlg::VOnGlossSelChange(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *CpqContext(pParams);
  const LRESULT sel = SendMessageW(m_hGlossCombo, CB_GETCURSEL, 0, 0);
  if (sel != CB_ERR) CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVQKDGlossEnhancer", (int)sel, kCpqMode);
  VRunQualityGroupMacros(pParams);
  ctx.VApplyMaximumDetailRule();
  CpqUpdateResolutionWarning(pParams, FALSE);
}

// Shared by WM_HELP and WM_CONTEXTMENU. The dialog's own background, a control without a topic, or
// a missing devmode, which holds the help path, ends it quietly.
void CCVCustomPQOptionsDlg::VShowHelp(CVPAGEPARAMS* pParams, HWND hControl) {
  if (hControl == nullptr || hControl == m_hDlg) return;
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hControl, m_aHelp, 11, szTopic, 64)) return;
  CCVUIContext* ctx = CpqContext(pParams);
  const PRIVATEDEVMODE* pdm = ctx != nullptr ? ctx->PWorkDevmode() : nullptr;
  if (pdm == nullptr) return;
  WCHAR szFile[256];
  VSplitHelpFilePath(szFile, pdm->szHelpPath);
  BShowHtmlHelpTopic(szFile, hControl, szTopic);
}

// WM_INITDIALOG receives the parameter block in lParam and stores it in DWLP_USER, from where
// later messages fetch it. Commands then go to the handlers of the page's m_CustomPQDlg. Changes
// reach the options as the user makes them, so OK only records that something changed, while
// Cancel has to undo.
INT_PTR CALLBACK CCVCustomPQOptionsDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    CCVPaperQualityTab* pPage = CpqPage(pParams);
    CCVUIContext* ctx = CpqContext(pParams);
    if (pPage == nullptr || ctx == nullptr || ctx->m_pOEMUIParam == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    // This object belongs to the page and outlives the dialog, so values from an earlier opening
    // are still in it and must be set again here.
    CCVCustomPQOptionsDlg& self = pPage->m_CustomPQDlg;
    self.m_pOEMUIParam = ctx->m_pOEMUIParam;
    self.m_hStringModule = ctx->m_hStringModule;
    self.m_pParams = pParams;
    self.m_fRecheck = TRUE;
    self.VSetWindowTextFromId(5636, hDlg, u"Custom Print Quality Options");
    if (CpqRules(pParams) == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    self.VCacheControlHandles(hDlg);
    self.VSetControlTexts();
    // Starts disabled; VRefreshGloss enables the pair if quality and medium allow. Where the gloss
    // option is not readable they stay disabled, and VRecordChanges passes over them.
    EnableWindow(self.m_hGlossCombo, FALSE);
    EnableWindow(self.m_hGlossLabel, FALSE);
    self.VInitControls(pParams);
    self.VSaveOptionIndexes(pParams);
    // the help topics: the options' own help indexes where they give one
    auto helpOf = [&](LPCWSTR pszFeature, HWND hwnd) {
      // Stays at -1 if the binding supplies no index, the same value the table gives the dialog
      // and the group box.
      int i = -1;
      ctx->IBindOptionToControl(0, pszFeature, hwnd, nullptr, kCpqMode, 6, FALSE, 0, &i);
      return i;
    };
    const int gloss = helpOf(u"CVQKDGlossEnhancer", self.m_hGlossCombo);
    // The size 11 includes the closing pair of zeros and is repeated in the copy loop and in
    // VShowHelp, so adding a row means changing all of them and making sure m_aHelp has room.
    const int table[11][2] = {{IDC_PQ_CBO_QUALITY_LEVEL, 15502},
                              {IDC_PQ_STATIC_QUALITY_LEVEL, helpOf(u"PrintQualityGroup", self.m_hQualityCombo)},
                              {IDC_PQ_CHECK_MAX_DETAIL, helpOf(u"CVMaximumDetail", self.m_hMaxDetail)},
                              {IDC_PQ_CHECK_MORE_PASSES, helpOf(u"CVMorePasses", self.m_hMorePasses)},
                              {IDC_PQ_CBO_GLOSS_ENHANCER, gloss},
                              {IDC_PQ_STATIC_GLOSS_ENHANCER, gloss},
                              {IDC_PQ_CHECK_PHOTO_RESOLUTION, helpOf(u"CVPhotoResolution", self.m_hPhotoResolution)},
                              {IDD_DLG_CUSTOM_PRINT_QUALITY_OPTIONS, -1},
                              {IDC_PQ_GROUPBOX, -1},
                              {IDC_PQ_CHECK_ECONOMODE, 15795},
                              {0, 0}};
    for (int i = 0; i < 11; i++) self.m_aHelp[i][0] = table[i][0], self.m_aHelp[i][1] = table[i][1];
    // Until this call, messages other than WM_INITDIALOG find no parameter block and are turned
    // away below.
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
    CCVOemUI* pPlugin = CpqPlugin(pParams);
    if (pPlugin != nullptr) {
      // These are the same four features as in kCpqControlled, which VRefreshConstraintControls
      // goes through on closing; keep the two in step.
      pPlugin->BSetFeatureControlValue(u"CVMorePasses", hDlg, IDC_PQ_CHECK_MORE_PASSES);
      pPlugin->BSetFeatureControlValue(u"CVMaximumDetail", hDlg, IDC_PQ_CHECK_MAX_DETAIL);
      pPlugin->BSetFeatureControlValue(u"CVQKDGlossEnhancer", hDlg, IDC_PQ_CBO_GLOSS_ENHANCER);
      pPlugin->BSetFeatureControlValue(u"CVEconomode", hDlg, IDC_PQ_CHECK_ECONOMODE);
    }
    // Recorded before the first constraint checks, so VOnQualitySelChange has rows to return to
    // from the very first change.
    self.m_iAcceptedQuality = (int)SendMessageW(self.m_hQualityCombo, CB_GETCURSEL, 0, 0);
    self.m_iAcceptedGloss = (int)SendMessageW(self.m_hGlossCombo, CB_GETCURSEL, 0, 0);
    if (pPlugin != nullptr) {
      int iCancel = 0;
      pPlugin->BCheckFeatureConstraint(u"PrintQuality", hDlg, &iCancel);
      pPlugin->BCheckFeatureConstraint(u"MediaType", hDlg, &iCancel);
    }
    // Both rules come after the constraint checks, so that they judge the options as the checks
    // leave them.
    self.VApplyStandardQualityRule(pParams);
    self.VApplyMorePassesRule(pParams);
    ctx->IBindOptionToControl(0, u"CVQKDGlossEnhancer", self.m_hGlossCombo, nullptr, kCpqMode, 2, FALSE, 0, nullptr);
    return TRUE;
  }
  auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  CCVPaperQualityTab* pPage = CpqPage(pParams);
  if (pPage == nullptr || CpqContext(pParams) == nullptr || CpqRules(pParams) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVCustomPQOptionsDlg& self = pPage->m_CustomPQDlg;
  switch (uMsg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // BN_CLICKED is 0, and the dialog manager sends IDOK and IDCANCEL with that code for Enter
      // and Esc, so the keys take this path too.
      if (code == BN_CLICKED) {
        switch (id) {
          case IDC_PQ_CHECK_MORE_PASSES:
          case IDC_PQ_CHECK_ECONOMODE:
          case IDC_PQ_CHECK_PHOTO_RESOLUTION:
          case IDC_PQ_CHECK_MAX_DETAIL:
            self.VOnCheckBox(pParams, id);
            return FALSE;
          case IDOK:
            // Runs before EndDialog because it asks the controls whether they are enabled.
            self.VRecordChanges(pParams);
            self.VRefreshConstraintControls(pParams);
            EndDialog(hDlg, IDOK);
            return FALSE;
          case IDCANCEL: {
            // The options go back first, so that the constraint checks and the control refresh
            // below see the restored values. The page's change flag is left as it was.
            self.VRestoreOptionIndexes(pParams);
            if (CCVOemUI* pPlugin = CpqPlugin(pParams)) {
              int iCancel = 0;
              pPlugin->BCheckFeatureConstraint(u"PrintQuality", hDlg, &iCancel);
              pPlugin->BCheckFeatureConstraint(u"MediaType", hDlg, &iCancel);
            }
            self.VRefreshConstraintControls(pParams);
            EndDialog(hDlg, IDCANCEL);
            return FALSE;
          }
          default:
            return FALSE;
        }
      }
      if (code == CBN_SELCHANGE && id == IDC_PQ_CBO_QUALITY_LEVEL) self.VOnQualitySelChange(pParams);
      else if (code == CBN_SELCHANGE && id == IDC_PQ_CBO_GLOSS_ENHANCER) self.VOnGlossSelChange(pParams);
      return FALSE;
    }
    case WM_CLOSE:
      // closing from the caption keeps the options as they stand, so the
      // page learns of them as it would after OK
      self.VRecordChanges(pParams);
      self.VRefreshConstraintControls(pParams);
      EndDialog(hDlg, IDOK);
      return FALSE;
    case WM_DRAWITEM: {
      const auto* pDraw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // For WM_DRAWITEM, wParam is the control's id; only the quality list is drawn here.
      if (wParam != IDC_PQ_CBO_QUALITY_LEVEL || pDraw == nullptr) return FALSE;
      return CpqContext(pParams)->BDrawMediaComboItem(u"PrintQualityGroup", 0, pDraw, self.m_hQualityCombo);
    }
    case WM_HELP: {
      auto* pInfo = reinterpret_cast<HELPINFO*>(lParam);
      // The handle is a window only for this context type; for a menu it would be a menu handle.
      if (pInfo != nullptr && pInfo->iContextType == HELPINFO_WINDOW)
        self.VShowHelp(pParams, static_cast<HWND>(pInfo->hItemHandle));
      return FALSE;
    }
    case WM_CONTEXTMENU: {
      HWND hControl = reinterpret_cast<HWND>(wParam);
      // A disabled control gets no mouse input, so a right click on it arrives with the dialog as
      // the window. The control is then looked up by position, which finds disabled children but
      // skips hidden ones.
      if (hControl == hDlg) {
        // The casts to SHORT keep the sign of screen coordinates left of or above the primary
        // monitor: a low word of 0xFF9C means -100, not 65436.
        POINT pt{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)};
        ScreenToClient(hDlg, &pt);
        hControl = ChildWindowFromPointEx(hDlg, pt, CWP_SKIPINVISIBLE);
      }
      self.VShowHelp(pParams, hControl);
      return FALSE;
    }
    default:
      return FALSE;
  }
}
