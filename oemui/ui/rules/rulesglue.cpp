// The option rules joined to the helper document's rules object: media
// groups and the maximum-detail macros, the document's device settings
// applied after installation, the roll-sheet limits that check a roll
// width, the minimize-margins pop-up, and a few small tests.
#include <vector>
#include <algorithm>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/unidrv/printoemui.h"

namespace {

// The first list of a group of the helper document; empty when the group
// is missing.
std::vector<std::u16string> GlueGroupMedia(CCVXmlRules* pRules, LPCWSTR pszGroup) {
  std::vector<std::u16string> media;
  IXMLDOMNode* pFirst = nullptr;
  if (pRules == nullptr || !pRules->BFindGroup(&pFirst, pRules, pszGroup) || pFirst == nullptr) return media;
  LPWSTR* ppsz1 = nullptr;
  LPWSTR* ppsz2 = nullptr;
  DWORD c1 = 0, c2 = 0;
  // Both lists are fetched but only the first is read. Its strings are still used after the node
  // is released, and both arrays are freed before returning.
  pRules->BGetGroupLists(pFirst, &ppsz1, &ppsz2, &c1, &c2);
  pFirst->Release();
  // Null entries are skipped and each name is cut to 127 characters, so a longer media keyword can
  // never equal its own entry in the exact comparison made by BIsMediaInGroup.
  for (DWORD i = 0; i < c1; i++)
    if (ppsz1[i] != nullptr) media.emplace_back(ppsz1[i], std::min<size_t>(127, std::char_traits<char16_t>::length(ppsz1[i])));
  CCVCommon::VFreeStringArray(ppsz1, c1);
  CCVCommon::VFreeStringArray(ppsz2, c2);
  return media;
}

// The match is exact and case-sensitive: any other text, even an empty one, counts as enabled.
// Callers therefore return on an empty value before asking.
bool GlueDisabled(const std::u16string& value) { return value == u"Disabled" || value == u"False"; }

}  // namespace

// Compares the current MediaType option with the group's first list. FALSE also covers rules that
// are not loaded and a document with no current media, so it does not prove that the medium is
// outside the group.
BOOL CCVUIContext::BIsMediaInGroup(LPCWSTR pszGroup, BOOL fMapUserMedia) {
  (void)fMapUserMedia;  // user-defined media carry no base media here yet: they match by keyword only
  if (m_pRules == nullptr || !m_pRules->BIsLoaded() || pszGroup == nullptr) return FALSE;
  std::u16string media = SCurrentOption(u"MediaType");
  if (media.empty()) return FALSE;
  for (const std::u16string& entry : GlueGroupMedia(m_pRules, pszGroup))
    if (entry == media) return TRUE;
  return FALSE;
}

// The caller receives a LocalAlloc buffer of 256 characters and has to release it with LocalFree.
// The pointer is null when the allocation fails.
void CCVUIContext::VGetMediaGroupOfMedia(LPWSTR* ppszGroup) {
  if (ppszGroup == nullptr) return;
  *ppszGroup = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
  if (*ppszGroup == nullptr) return;
  LPCWSTR pszFound = u"AnyMediaGroup";
  // The order settles overlaps: a medium listed in both CVGlossEnhancerMediaGroup and
  // CoatedMediaGroup reports the former. AnyMediaGroup is the fallback and is returned without
  // testing membership.
  for (LPCWSTR g : {u"CVPCnLCMediaGroup", u"CVGlossEnhancerMediaGroup", u"CoatedMediaGroup", u"HWCnDFAMediaGroup"}) {
    if (BIsMediaInGroup(g, TRUE)) {
      pszFound = g;
      break;
    }
  }
  lstrcpynW(*ppszGroup, pszFound, 256);
}

void CCVUIContext::VApplyMaximumDetailRule() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  CCVXmlRules* pRules = m_pRules;
  if (p == nullptr || pRules == nullptr) return;
  // With no MediaType item there is no group to look up, so CVPhotoResolution picks between the
  // two general macros and the group table is not used.
  if (PFindItem(u"MediaType") == nullptr) {
    std::u16string value = SCurrentOption(u"CVPhotoResolution");
    if (value.empty()) return;
    pRules->BCallMacro(GlueDisabled(value) ? u"macro_CVMaximumDetail_D" : u"macro_CVMaximumDetail_E", value.c_str(), p);
    return;
  }
  if (!pRules->BIsLoaded()) return;
  std::u16string value = SCurrentOption(u"CVMaximumDetail");
  if (value.empty()) return;
  static const struct {
    LPCWSTR pszGroup;
    LPCWSTR pszDisabled;
    LPCWSTR pszEnabled;
  } kGroups[] = {
      {u"CVPCnLCMediaGroup", u"macro_CVMaximumDetail_PCnLC_D", u"macro_CVMaximumDetail_PCnLC_E"},
      {u"CVGlossEnhancerMediaGroup", u"macro_CVMaximumDetail_Glossy_D", u"macro_CVMaximumDetail_Glossy_E"},
      {u"HWCnDFAMediaGroup", u"macro_CVMaximumDetail_HWCnDFA_D", u"macro_CVMaximumDetail_HWCnDFA_E"},
      {u"CoatedMediaGroup", u"macro_CVMaximumDetail_Coated_D", u"macro_CVMaximumDetail_Coated_E"},
      {u"AnyMediaGroup", u"macro_CVMaximumDetail_Any_D", u"macro_CVMaximumDetail_Any_E"},
  };
  // The general macro stands unless a group matches. For example, "False" with a medium found only
  // in CoatedMediaGroup ends as macro_CVMaximumDetail_Coated_D.
  LPCWSTR pszMacro = GlueDisabled(value) ? u"macro_CVMaximumDetail_D" : u"macro_CVMaximumDetail_E";
  // The first match wins, so AnyMediaGroup has to stay last or it would hide the more specific
  // groups. HWCnDFAMediaGroup comes before CoatedMediaGroup here, unlike in VGetMediaGroupOfMedia.
  for (const auto& g : kGroups) {
    if (BIsMediaInGroup(g.pszGroup, FALSE)) {
      pszMacro = GlueDisabled(value) ? g.pszDisabled : g.pszEnabled;
      break;
    }
  }
  pRules->BCallMacro(pszMacro, value.c_str(), p);
}

void CCVUIContext::VApplyRulesDefaultOptions(CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  DWORD dw = 0;
  if (p == nullptr || pRules == nullptr || !cvxui::ReadInstallationComplete(p->hPrinter, &dw) || dw != 1 ||
      !pRules->BIsLoaded())
    return;
  IXMLDOMNodeList* pList = pRules->PDeviceSettingsList();
  if (pList == nullptr) return;
  // The node list remembers its position between uses; without the reset, a second run would start
  // where the last one stopped and apply nothing.
  pList->reset();
  LONG n = 0;
  if (FAILED(pList->get_length(&n))) return;
  for (LONG i = 0; i < n; i++) {
    IXMLDOMNode* pNode = nullptr;
    if (FAILED(pList->nextNode(&pNode)) || pNode == nullptr) break;
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    if (pRules->BReadSettingList(pNode, &ppsz, &c)) {
      for (DWORD k = 0; k < c; k++) {
        if (ppsz[k] == nullptr) continue;
        std::u16string setting = ppsz[k];
        // A setting reads feature.option, with anything after a second dot ignored.
        // "Duplex.None.1" has dots at 6 and 11, giving "Duplex" and the 4 characters "None". Text
        // with no dot, or starting with one, is skipped.
        size_t dot = setting.find(u'.');
        if (dot == std::u16string::npos || dot == 0) continue;
        size_t end = setting.find(u'.', dot + 1);
        std::u16string feature = setting.substr(0, dot);
        std::u16string option = setting.substr(dot + 1, end == std::u16string::npos ? end : end - dot - 1);
        if (option.empty()) continue;
        CCVCommon::ISelectOptionByKeyword(p, feature.c_str(), option.c_str(), OEMCUIP_PRNPROP);
      }
    }
    CCVCommon::VFreeStringArray(ppsz, c);
    pNode->Release();
  }
}

// TRUE means the width lies outside the limits of the first roll sheet; FALSE also means that no
// check was possible. pszWidth is both input and output, and its buffer must hold 256 characters.
BOOL CCVUIContext::BCheckRollWidthRange(CCVXmlRules* pRules, LPWSTR pszWidth) {
  if (pszWidth == nullptr || pRules == nullptr || !pRules->BIsLoaded()) return FALSE;
  const double width = wcstod(pszWidth, nullptr);
  IXMLDOMNode* pFirst = pRules->PFirstRollSheet();
  if (pFirst == nullptr) return FALSE;
  LPWSTR psz[5] = {};
  BOOL fRead = pRules->BReadRollLimits(pFirst, &psz[0], &psz[1], &psz[2], &psz[3], &psz[4]);
  pFirst->Release();
  BOOL fOutside = FALSE;
  if (fRead && psz[0] != nullptr && psz[1] != nullptr) {
    const double lo = wcstod(psz[0], nullptr);
    const double hi = wcstod(psz[1], nullptr);
    // Both limits are inclusive: with limits 210 and 610, a width of 210 passes and 209.9 does
    // not. Outside the range, the caller's width text is replaced by a message.
    if (width < lo || width > hi) {
      WCHAR sz[512] = {};
      lstrcpynW(pszWidth, BLoadString(4920, sz) ? sz : u"Unknown", 256);
      fOutside = TRUE;
    }
  }
  // The array starts out all null, so this frees whatever was filled in, even after a failed read.
  for (LPWSTR s : psz)
    if (s != nullptr) LocalFree(s);
  return fOutside;
}

void CCVUIContext::VGetOptionViaRules(CCVOemUI* pPlugin, LPCWSTR pszFeature, LPWSTR pszOut) {
  // Only while the installation-time capture runs ("InstallationComplete"
  // 1, the value's one meaning of "installing"); once the printer is
  // installed (0) the caller's text stays: the pages show the options the
  // sheet holds, not those of a stored set.
  OEMCUIPPARAM* p = m_pOEMUIParam;
  DWORD dw = 0;
  if (p == nullptr || pszOut == nullptr || pszFeature == nullptr || !cvxui::ReadInstallationComplete(p->hPrinter, &dw) ||
      dw != 1)
    return;
  // The factory set (the first reserved one) answers for the options it holds.
  if (pPlugin != nullptr && pPlugin->m_pQuickSets->BGetFactorySetOption(pszFeature, pszOut)) return;
  std::u16string current = SCurrentOption(pszFeature);
  if (!current.empty()) lstrcpynW(pszOut, current.c_str(), 256);
}

BOOL CCVUIContext::BIsPrintProofOn(HANDLE hPrinter) {
  DWORD dw = 0;
  return hPrinter != nullptr && BReadPrinterDataDword(hPrinter, u"CVPrintProof", &dw) && dw == 1;
}

// Tests only that the item exists, whatever its selection; the low-end variant below asks for a
// current option instead.
BOOL CCVUIContext::BHasPageExceptions() { return PFindItem(u"CVPageExceptions") != nullptr; }

CCVUIContext::CVPAGEEXCEPTIONENTRY CCVUIContext::FirstPageException() {
  const PRIVATEDEVMODE* s = PState();
  return {s->adwValues8092[0], s->adwValues8092[2]};
}

BOOL CCVUIContext::BHasPageExceptionsLowEnd() {
  return m_pOEMUIParam != nullptr && BHasCurrentOption(u"CVPageExceptionsLowEnd");
}

void CCVUIContext::VUpdateGlossEnhancer(LPCWSTR pszMedia, int iIndex) {
  if (m_pOEMUIParam == nullptr || m_pRules == nullptr) return;
  const LPCWSTR kGloss = u"CVGlossEnhancerMediaGroup";
  const LPCWSTR kAny = u"AnyMediaGroup";
  // The new medium stops the update only when it is in both groups. After that, the current
  // MediaType needs to be in just one of them for iIndex to be selected.
  if (BIsInMediaGroup(kGloss, pszMedia) && BIsInMediaGroup(kAny, pszMedia)) return;
  std::u16string current = SCurrentOption(u"MediaType");
  if (current.empty()) return;
  if (BIsInMediaGroup(kGloss, current.c_str()) || BIsInMediaGroup(kAny, current.c_str()))
    CCVCommon::ISelectOptionIndex(m_pOEMUIParam, u"CVQKDGlossEnhancer", iIndex, OEMCUIP_DOCPROP);
}

// Falls back to this context when the caller's data holds none, so the result is never null and
// callers can use it unchecked.
CCVUIContext* CCVUIContext::PPersistentContext() {
  const auto* pData = m_pCallerOEMUIParam != nullptr
                          ? static_cast<const CVDOCITEMUSERDATA*>(m_pCallerOEMUIParam->pOEMUserData)
                          : nullptr;
  return pData != nullptr && pData->pContext != nullptr ? pData->pContext : this;
}

void CCVUIContext::VRunMinimizeMarginPopUp(CCVOemUI* pPlugin, CCVXmlRules* pRules) {
  (void)pPlugin;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  CCVUIContext* pPersistent = PPersistentContext();
  if (p == nullptr || pPersistent->m_iMinimizeMarginsSaved != 1) return;
  // Set before the rules are tested, so the state is marked modified even when no pop-up can be
  // shown.
  PState()->dwShortcutModified = 1;
  if (pRules == nullptr || !pRules->BIsLoaded() ||
      !pRules->BRunQualityMacro(pRules->PMacroList(), u"macro_pop_up_MinimizeMargin"))
    return;
  pRules->BCallMacro(u"macro_pop_up_MinimizeMargin", nullptr, p);
  // The answer is read after the macro has run. Answer 1 leaves m_iMinimizeMarginsSaved at 1, so
  // the next call asks again; any other answer clears it, and later calls return early until it is
  // set to 1 again.
  if (pRules->DWPopupAnswer() == 1) {
    CCVCommon::ISelectOptionIndex(p, u"CVMinimizeMargins", 1, OEMCUIP_DOCPROP);
    PState()->dwShortcutModified = 1;
  } else {
    pPersistent->m_iMinimizeMarginsSaved = 0;
    CCVCommon::ISelectOptionIndex(p, u"CVMinimizeMargins", 0, OEMCUIP_DOCPROP);
  }
}
