// Feature queries and finishing codes: the finishing choices as the codes
// the page sketch draws, whether a feature is offered, the poster layout,
// and a few settings derived from others.
#include <cstdlib>
#include <string>

#include "common/finishing.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/xml/xmlrules.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "platform/unidrv/printoemui.h"

namespace {

// One row of a keyword table. Rows are tried from the top, so if two rows matched the same text,
// the upper one would decide.
struct QueryCodeOf {
  LPCWSTR pszOption;
  int iCode;
};

// Linear search that hands back iOther when no row matches, so an option keyword that is not in
// the table gives the same code as an absent one.
int QueryCode(const std::u16string& option, const QueryCodeOf* pTable, size_t c, int iOther) {
  for (size_t i = 0; i < c; i++)
    if (cvxui::SameText(option, pTable[i].pszOption)) return pTable[i].iCode;
  return iOther;
}

// Takes the row count from the array itself, so a table can grow without touching its caller. An
// empty option, as for a feature with no current choice, ends here with iOther and is never
// compared.
template <size_t N>
int QueryCode(const std::u16string& option, const QueryCodeOf (&table)[N], int iOther) {
  return option.empty() ? iOther : QueryCode(option, table, N, iOther);
}

// Id under which the driver's own page-order item is looked up; ISetPageOrderItems keeps that item
// in step with the public DMPUB_PAGEORDER one.
constexpr BYTE kQueryPageOrderId = 104;

}  // namespace

// Several keywords share a code on purpose of drawing alike: "2parallel" and "2left" both give 2,
// "1diagonal" and "1left" both give 8. Unknown keywords give 0, the same as "None".
int CCVUIContext::IGetStapleLocationCode() {
  static const QueryCodeOf kStaples[] = {
      {u"Default", 0}, {u"None", 0},       {u"1parallel", 1}, {u"2parallel", 2}, {u"2left", 2},
      {u"3parallel", 3}, {u"6parallel", 6}, {u"Custom", 7},    {u"1diagonal", 8}, {u"1left", 8},
      {u"Stitching", 9}, {u"1right", 10},   {u"2Right", 11},   {u"2top", 12},     {u"3top", 13},
  };
  // The PostScript driver keeps stapling under another feature name. Without a work DEVMODE the
  // language counts as not PostScript.
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  return QueryCode(SCurrentOption(ps ? u"StapleLocation" : u"Stapling"), kStaples, 0);
}

// VFillSketchFinishing and BUpdateMailboxModesItem both compare the result with literal numbers,
// so a change of the bin numbering has to reach both.
int CCVUIContext::IGetAccessoryOutputBinCode() {
  return CVAccessoryOutputBinCode(SCurrentOption(u"AccessoryOutputBins"));
}

int CCVUIContext::IGetPunchCode() {
  static const QueryCodeOf kPunches[] = {{u"Default", 0}, {u"Left", 1}, {u"Right", 2}, {u"Top", 3}};
  return QueryCode(SCurrentOption(u"Punching"), kPunches, 0);
}

// The codes are not consecutive, and near-twins stay apart: "ZFold" is 3 while "Z_Fold" is 12, and
// "HalfFold" is 9 while "HalfFoldInward" is 6.
int CCVUIContext::IGetFoldCode() {
  static const QueryCodeOf kFolds[] = {
      {u"Default", 0},         {u"TriFoldInward", 1}, {u"TriFoldOutward", 2}, {u"ZFold", 3},
      {u"HalfFoldInward", 6},  {u"HalfFoldOutward", 7}, {u"FoldAndStitch", 8}, {u"HalfFold", 9},
      {u"HalfFoldNarrow", 10}, {u"LetterFold", 11},   {u"Z_Fold", 12},
  };
  return QueryCode(SCurrentOption(u"Folding"), kFolds, 0);
}

// Works on option indexes (Sel), not on the sketch codes returned by the methods above. TRUE means
// that another fold had to be chosen and was selected; FALSE covers both "no clash" and a
// selection that failed.
BOOL CCVUIContext::BResolveFoldingClash() {
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  auto selection = [&](LPCWSTR pszFeature) {
    OPTITEM* pItem = PFindItem(pszFeature);
    // A feature without an item is reported as -1, which keeps it apart from index 0, a real
    // option.
    return pItem != nullptr ? (int)pItem->Sel : -1;
  };
  const int iFold = selection(u"Folding");
  const int iKept = CVFoldWithoutClash(selection(ps ? u"StapleLocation" : u"Stapling"), selection(u"Punching"), iFold);
  if (iKept == iFold) return FALSE;
  return CCVCommon::ISelectOptionIndex(m_pOEMUIParam, u"Folding", iKept, OEMCUIP_DOCPROP) == CV_OPT_OK;
}

int CCVUIContext::IGetPunchUnitType() { return CVPunchUnitType(SCurrentOption(u"CVPunchUnitType")); }

// Sets just the staple, punch, fold and stapler-kind fields; the rest of the state stays as the
// caller left it.
void CCVUIContext::VFillSketchFinishing(CVSKETCHSTATE* pState) {
  pState->nStaple = IGetStapleLocationCode();
  pState->nPunch = IGetPunchCode();
  pState->nFold = IGetFoldCode();
  // a stapler unit on bins 8 and 12, the mailbox's stapler on bin 3
  const int bin = IGetAccessoryOutputBinCode();
  pState->nStaplerKind = (bin == 8 || bin == 12) ? 1 : bin == 3 ? 2 : 0;
}

// Sets the margin fields on each path but touches bBorderless on two of them: "Clip" turns it on,
// and an unrecognised keyword takes it from CVBorderless. With no margins feature, "Standard" or
// "OversizePaper" the caller's earlier value stays.
void CCVUIContext::VFillSketchMargins(CVSKETCHSTATE* pState, bool fKeepBorderless) {
  CVSKETCHSTATE& st = *pState;
  const std::u16string margins = SCurrentOption(u"CVPrintWithMargins");
  if (margins.empty()) {
    st.bPrintWithMargins = FALSE;
    st.nMarginKind = 3;
  } else if (cvxui::SameText(margins, u"Standard")) {
    st.bPrintWithMargins = TRUE;
    st.nMarginKind = 0;
  } else if (cvxui::SameText(margins, u"OversizePaper")) {
    st.bPrintWithMargins = TRUE;
    st.nMarginKind = 1;
  } else if (cvxui::SameText(margins, u"Clip")) {
    st.bPrintWithMargins = TRUE;
    st.nMarginKind = 2;
    st.bBorderless = TRUE;
  } else {
    st.bPrintWithMargins = FALSE;
    st.nMarginKind = 3;
    const BOOL fBorderless = BHasCurrentOption(u"CVBorderless");
    // With fKeepBorderless the flag can be turned on here but not off: an earlier TRUE survives
    // when CVBorderless is absent. Without it the flag is overwritten either way.
    if (!fKeepBorderless || fBorderless) st.bBorderless = fBorderless;
  }
}

// Codes 1 to 3 move up by two, giving 3, 4 and 5; anything else, such as 0 or 4, falls back to 2.
int CCVUIContext::IMapSketchLayoutCode(int iCode) { return iCode >= 1 && iCode <= 3 ? iCode + 2 : 2; }

// ---- presence and availability

BOOL CCVUIContext::BIsWatermarkInstalled() { return !BIsFeatureInstalled(u"CVNWatermark"); }
// The test is negated: the feature withdraws the booklet when it is installed. The first-page
// choice below works the same way, while the tree view popup is a plain positive test.
BOOL CCVUIContext::BIsBookletInstalled() { return !BIsFeatureInstalled(u"CVNBooklet"); }
BOOL CCVUIContext::BIsFirstPageChoiceInstalled() { return !BIsFeatureInstalled(u"CVNUseDiffFirstPageChoice"); }
BOOL CCVUIContext::BIsMediaTypeTreeviewPopup() { return BIsFeatureInstalled(u"CVMediaTypeTreeviewPopup"); }
BOOL CCVUIContext::BHasRotate180Item() { return BHasCurrentOption(u"CVOrientRotate180"); }
void CCVUIContext::VSetRotate180(BOOL fOn) { cvxui::SetRotate180(m_pOEMUIParam, PState(), fOn != FALSE); }
BOOL CCVUIContext::BHasTransverseItem() { return BHasCurrentOption(u"CVTransverse"); }
BOOL CCVUIContext::BHasMirrorPrintItem() {
  return PWorkDevmode() != nullptr && BHasCurrentOption(u"CVMirrorPrint");
}

BOOL CCVUIContext::BIsPosterPrintingAvailable() {
  if (m_pOEMUIParam == nullptr) return FALSE;
  // The simplified UI has a poster feature of its own, and its presence alone decides. The
  // ordinary sheet needs both poster features and an EMF level of 3.
  if (BHasCurrentOption(u"CVSimplifiedUI")) return BHasCurrentOption(u"CVPosterPrintingOptionSUI");
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  return BHasCurrentOption(u"CVPosterPrinting") && BHasCurrentOption(u"CVPosterPrintingOption") && pdm != nullptr &&
         pdm->dwEMFLevel == 3;
}

// ---- other queries and actions

int CCVUIContext::IGetEconomodeState() {
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  OPTITEM* pItem = PFindItem(ps ? u"JCLEconomode" : u"Economode");
  // Three answers: 1 when there is no such item, 2 when its first option is selected, 3 for any
  // other option.
  if (pItem == nullptr) return 1;
  return pItem->Sel == 0 ? 2 : 3;
}

// *piType is written just before TRUE is returned, so after FALSE the caller still has its old
// value.
BOOL CCVUIContext::BGetPosterTiles(int* piType) {
  if (piType == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  if (BHasCurrentOption(u"CVSimplifiedUI")) {
    OPTITEM* pItem = PFindItem(u"CVPosterPrintingOptionSUI");
    // In the simplified list, entry 0 stands for no poster, so the poster types begin at entry 1
    // and the index is shifted down: Sel 3 asks for type 2.
    if (pItem == nullptr || pItem->Sel <= 0) return FALSE;
    *piType = CCVCommon::IGetPosterType((int)pItem->Sel - 1);
    return TRUE;
  }
  // The ordinary sheet has a separate on/off feature, so the layout list has no "off" entry and
  // Sel is passed unshifted.
  OPTITEM* pItem = PFindItem(u"CVPosterPrintingOption");
  if (!cvxui::SameText(SCurrentOption(u"CVPosterPrinting"), u"TRUE") || pItem == nullptr) return FALSE;
  *piType = CCVCommon::IGetPosterType((int)pItem->Sel);
  return TRUE;
}

// The mailbox modes can be chosen for output bin codes 3, 4, 5 and 11. For other bins the item is
// disabled and put back to its first option. TRUE means something changed.
BOOL CCVUIContext::BUpdateMailboxModesItem() {
  OPTITEM* pItem = PFindItem(u"MailboxModes");
  if (pItem == nullptr) return FALSE;
  const int code = IGetAccessoryOutputBinCode();
  const bool fEnable = code == 3 || code == 4 || code == 5 || code == 11;
  const DWORD dwFlagsBefore = pItem->Flags;
  const LONG lSelBefore = pItem->Sel;
  if (fEnable) {
    pItem->Flags &= ~OPTIF_DISABLED;
  } else {
    pItem->Flags |= OPTIF_DISABLED;
    pItem->Sel = 0;
  }
  // Compared before the callback and changed marks are set below; otherwise those marks would
  // themselves look like a change and the setting would be committed needlessly.
  if (pItem->Flags == dwFlagsBefore && pItem->Sel == lSelBefore) return FALSE;
  pItem->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
  CCVCommon::LUpdateUISetting(m_pOEMUIParam, pItem, (DWORD)lSelBefore, OEMCUIP_PRNPROP);
  return TRUE;
}

// Splits the option keyword at underscores and stores the numbers of the second and third fields.
// With "logo_12_34" the two slots become 12 and 34; the first field is not stored.
BOOL CCVUIContext::BLoadVendorLogo() {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  std::u16string logo = SCurrentOption(u"VendorLogo");
  if (logo.empty() || pdm == nullptr) return FALSE;
  std::u16string fields[3];
  size_t n = 0, from = 0;
  // Accepting from equal to the length lets a closing underscore yield an empty last field. After
  // the final field from lies one past the length, which ends the loop.
  while (n < 3 && from <= logo.size()) {
    size_t at = logo.find(u'_', from);
    if (at == std::u16string::npos) at = logo.size();
    fields[n++] = logo.substr(from, at - from);
    from = at + 1;
  }
  // Reads leading digits up to the first other character: "12ab" gives 12, and an empty or missing
  // field gives 0.
  auto number = [](const std::u16string& s) {
    DWORD v = 0;
    for (char16_t c : s) {
      if (c < u'0' || c > u'9') break;
      v = v * 10 + DWORD(c - u'0');
    }
    return v;
  };
  pdm->adwVendorLogo[0] = number(fields[1]);
  pdm->adwVendorLogo[1] = number(fields[2]);
  return TRUE;
}

bool CCVUIContext::BColorModeFollowsQualityGroup() {
  if (m_pOEMUIParam == nullptr) return false;
  cvxui::SheetColorOptions options(m_pOEMUIParam);
  return CVColorModeFollowsQualityGroup(&options);
}

// Grey has two sources, the DEVMODE flag and the print quality group; either is enough.
BOOL CCVUIContext::BPrintsInGray(const PRIVATEDEVMODE& s) {
  if (s.dwPrintAsGray != 0) return TRUE;
  return BQualityGroupHoldsGray(s);
}

// Answers FALSE when dwPrintAsGray is already set, so TRUE means that the group alone causes the
// grey. Only the flag comes from s; the group is read through m_pOEMUIParam.
BOOL CCVUIContext::BQualityGroupHoldsGray(const PRIVATEDEVMODE& s) {
  if (s.dwPrintAsGray != 0 || m_pOEMUIParam == nullptr) return FALSE;
  cvxui::SheetColorOptions options(m_pOEMUIParam);
  return CVQualityGroupPrintsGray(&options) ? TRUE : FALSE;
}

void CCVUIContext::VSetColorModeForQualityGroup() {
  if (m_pOEMUIParam == nullptr || !BHasCurrentOption(u"CVSetBPPForSelectedPQGroup")) return;
  std::u16string group = SCurrentOption(u"PrintQualityGroup");
  // Leaving here keeps both the selection and the visibility of ColorMode as they were.
  if (group.empty()) return;
  // A job printed in grey stays monochrome whatever its group: the colour
  // mode is what the job header tells the printer it gets.
  const PRIVATEDEVMODE* s = PState();
  const bool gray = s != nullptr && s->dwPrintAsGray != 0;
  CCVCommon::ISelectOptionByKeyword(m_pOEMUIParam, u"ColorMode",
                                    group == u"PQGroup_1" || gray ? u"Mono" : u"24bpp", OEMCUIP_DOCPROP);
  CCVCommon::IHideFeatureItem(m_pOEMUIParam, u"ColorMode", OEMCUIP_DOCPROP);
}

// Both items must be found before either is changed, so a failure never leaves the two page orders
// disagreeing.
int CCVUIContext::ISetPageOrderItems(int iReverse) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pOrder = PFindPublicItem(DMPUB_PAGEORDER);
  OPTITEM* pOwn = nullptr;
  if (p == nullptr || pOrder == nullptr || CCVCommon::IFindOEMItemByDMPubID(p, kQueryPageOrderId, &pOwn) != CV_OPT_OK ||
      pOwn == nullptr)
    return CV_OPT_NOT_FOUND;
  // Any value other than 1 selects index 0.
  const LONG lSel = iReverse == 1 ? 1 : 0;
  const LONG lPrevious = pOrder->Sel;
  pOrder->Sel = lSel;
  pOwn->Sel = lSel;
  pOrder->Flags |= OPTIF_CHANGED;
  pOwn->Flags |= OPTIF_CHANGED;
  // Only the public item is committed through the update call; the driver's own item just receives
  // the selection and the changed mark.
  CCVCommon::LUpdateUISetting(p, pOrder, (DWORD)lPrevious, OEMCUIP_DOCPROP);
  return CV_OPT_OK;
}

// Falls back to option 0 when the keywords cannot be listed. When they can but none is
// "HighQuality", the selection stays and CV_OPT_NO_SUCH_OPTION is returned.
int CCVUIContext::ISelectHighQualityOption(LPCWSTR pszFeature) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || pszFeature == nullptr) return CV_OPT_BAD_ARGUMENT;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, pszFeature, &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK)
    return CCVCommon::ISelectOptionIndex(p, pszFeature, 0, OEMCUIP_DOCPROP);
  int code = CV_OPT_NO_SUCH_OPTION;
  for (DWORD i = 0; i < c; i++) {
    if (ppsz[i] != nullptr && lstrcmpW(ppsz[i], u"HighQuality") == 0) {
      code = CCVCommon::ISelectOptionIndex(p, pszFeature, (int)i, OEMCUIP_DOCPROP);
      // Leaves the loop instead of returning, so that the keyword array is freed on this path too.
      break;
    }
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  return code;
}

// On TRUE the caller owns the text, which comes from LocalAlloc and holds at most 255 characters
// plus the terminator. On failure the pointer is null, provided the argument itself was not.
BOOL CCVUIContext::BGetMediaGroupSizes(LPWSTR* ppszText) {
  if (ppszText == nullptr) return FALSE;
  *ppszText = nullptr;
  if (m_pRules == nullptr || !m_pRules->BIsLoaded() || PFindItem(u"MediaType") == nullptr) return FALSE;
  LPWSTR pszGroup = nullptr;
  VGetMediaGroupOfMedia(&pszGroup);
  LPWSTR pszIds = nullptr;
  BOOL fText = pszGroup != nullptr && m_pRules->BGetPrintingResolution(m_pOEMUIParam, pszGroup, &pszIds) &&
               pszIds != nullptr;
  if (pszGroup != nullptr) LocalFree(pszGroup);
  if (!fText) return FALSE;
  std::u16string text;
  // The resolution arrives as string resource ids separated by dots. Two ids whose strings are
  // "600" and "1200" become "600x1200"; an id that does not load is skipped together with its
  // separator.
  for (const std::u16string& id : cvxui::SplitFields(pszIds, u'.')) {
    WCHAR sz[512] = {};
    if (BLoadString((UINT)wcstol(id.c_str(), nullptr, 10), sz)) {
      if (!text.empty()) text += u"x";
      text += sz;
    }
  }
  *ppszText = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
  if (*ppszText == nullptr) return FALSE;
  lstrcpynW(*ppszText, text.c_str(), 256);
  return TRUE;
}
