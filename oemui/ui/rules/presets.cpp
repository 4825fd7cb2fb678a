// The colour presets: the family of preset features ("CVHueGuard_...")
// flattened into a list of group, sub-setting and option nodes for the
// colour page, with a parallel list of option indexes that the selection
// cache refreshes.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/unidrv/printoemui.h"

namespace {

// Token n of a text cut at every "_" (counted from 0); empty past the end.
std::u16string PresetToken(LPCWSTR pszText, int n) {
  if (pszText == nullptr) return {};
  std::u16string text(pszText, std::min<size_t>(std::char_traits<char16_t>::length(pszText), 256));
  // Skips n separators, then takes the text up to the next one: token 2 of "CVHueGuard_A_12" is
  // "12". Two adjacent separators also give an empty token.
  size_t from = 0;
  for (int i = 0; i < n; i++) {
    size_t at = text.find(u'_', from);
    if (at == std::u16string::npos) return {};
    from = at + 1;
  }
  size_t end = text.find(u'_', from);
  return text.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
}

// Reads leading digits only, so "12abc" gives 12; a missing token or one without digits gives 0.
int PresetNumber(LPCWSTR pszText, int n) {
  std::u16string token = PresetToken(pszText, n);
  return token.empty() ? 0 : (int)wcstol(token.c_str(), nullptr, 10);
}

void PresetCopy(WCHAR* pszOut, size_t cch, const std::u16string& text) {
  lstrcpynW(pszOut, text.c_str(), (int)cch);
}

}  // namespace

BOOL CCVUIContext::BHasHueGuardItem() { return m_pOEMUIParam != nullptr && PFindItem(u"CVHueGuard") != nullptr; }

// The list takes over the node, which VFreePresetList later releases with LocalFree. Head and tail
// are either both null or both set.
void CCVUIContext::VAppendPresetNode(HueGuardOptionNode* pNode) {
  if (pNode == nullptr) return;
  pNode->pNext = nullptr;
  if (m_pPresetHead == nullptr) {
    pNode->pPrevious = nullptr;
    m_pPresetHead = m_pPresetTail = pNode;
    return;
  }
  m_pPresetTail->pNext = pNode;
  pNode->pPrevious = m_pPresetTail;
  m_pPresetTail = pNode;
}

// Fills a node that is already linked and zeroed. An item with three options or fewer has no real
// choices and leaves the node zeroed, because the first three options carry data in their
// keywords: numbers in 0 and 1, a text in 2.
void CCVUIContext::VFillPresetNode(const OPTITEM* pItem, LPCWSTR pszName, LPWSTR* ppszKeywords, DWORD cKeywords,
                                   HueGuardOptionNode* pNode, int iKind, int iOption) {
  if (pNode == nullptr || pItem == nullptr || pItem->pOptType == nullptr || pItem->pOptType->Count <= 3) return;
  auto keyword = [&](DWORD i) -> LPCWSTR { return i < cKeywords ? ppszKeywords[i] : nullptr; };
  pNode->iKind = iKind;
  PresetCopy(pNode->szName, 80, pszName != nullptr ? pszName : u"");
  switch (iKind) {
    case 1:
      pNode->iIndex = -1;
      pNode->iNumber2 = (int)pItem->HelpIndex;
      pNode->iNumber1 = PresetNumber(keyword(0), 1);
      break;
    case 2:
      // Choices start at option 3, so a selection of 4 becomes index 1, and one below 3 becomes
      // negative.
      pNode->iIndex = (int)pItem->Sel - 3;
      // An overlong keyword ends the case early, with both numbers still 0 and the text empty.
      if (keyword(1) != nullptr && std::char_traits<char16_t>::length(keyword(1)) > 255) break;
      pNode->iNumber2 = PresetNumber(keyword(1), 1);
      pNode->iNumber1 = PresetNumber(keyword(0), 2);
      PresetCopy(pNode->szText, 80, PresetToken(keyword(2), 1));
      break;
    case 3: {
      pNode->iIndex = -1;
      LPCWSTR pData = iOption < pItem->pOptType->Count ? pItem->pOptType->pOptParam[iOption].pData : nullptr;
      if (BIsNameText(pData)) PresetCopy(pNode->szOptionName, 256, pData);
      break;
    }
    default:
      break;
  }
}

// Turns each preset feature into consecutive nodes: "CVHueGuard_A_B" gives a group "A", a
// sub-setting "B", then one node per choice. The list is not cleared first, so a second call
// without VFreePresetList would append sub-settings and choices again. Finding no preset feature
// still returns TRUE.
BOOL CCVUIContext::BApplyFeatureOptionPresets() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  CCVCommon::IHideFeatureItem(p, u"CVHueGuard", OEMCUIP_DOCPROP);
  const PRIVATEDEVMODE* pdm = PWorkDevmode();
  const bool ps = pdm != nullptr && pdm->dwPDLType == CV_PDL_PS;
  for (DWORD i = 0; p->pDrvOptItems != nullptr && i < p->cDrvOptItems; i++) {
    OPTITEM& item = p->pDrvOptItems[i];
    // The preset feature's keyword is the item's own; its display name may
    // be anything the description gives it.
    const std::u16string feature = ItemFeatureKeyword(&item);
    if (feature.find(u"CVHueGuard_") == std::u16string::npos) continue;
    CCVCommon::IHideFeatureItem(p, feature.c_str(), OEMCUIP_DOCPROP);
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    if (CCVCommon::IGetOptionKeywords(p, feature.c_str(), &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK) continue;
    int previousKind = 0;
    // Token 0 is the family prefix, so the walk starts at 1 and the token's position serves as the
    // node kind.
    for (int t = 1;; t++) {
      std::u16string token = PresetToken(feature.c_str(), t);
      if (token.empty()) break;
      if (t == 1) {
        bool present = false;
        for (HueGuardOptionNode* n = m_pPresetHead; n != nullptr && !present; n = n->pNext)
          present = n->iKind == 1 && token == n->szName;
        // A later feature of a known group adds no second group node, only what follows it.
        if (present) continue;
      }
      if (t != previousKind) {
        auto* pNode = static_cast<HueGuardOptionNode*>(LocalAlloc(LPTR, sizeof(HueGuardOptionNode)));
        if (pNode == nullptr) continue;
        VAppendPresetNode(pNode);
        VFillPresetNode(&item, token.c_str(), ppsz, c, pNode, t, 0);
        previousKind = t;
      }
    }
    // The last keyword is left out for PostScript: with 8 keywords, options 3 to 6 become nodes
    // instead of 3 to 7. Testing c keeps the unsigned count from wrapping at 0.
    const DWORD n = ps && c > 0 ? c - 1 : c;
    for (DWORD o = 3; o < n; o++) {
      auto* pNode = static_cast<HueGuardOptionNode*>(LocalAlloc(LPTR, sizeof(HueGuardOptionNode)));
      if (pNode == nullptr) continue;
      VAppendPresetNode(pNode);
      VFillPresetNode(&item, ppsz[o], ppsz, c, pNode, 3, (int)o);
    }
    // The nodes hold copies of the keywords, so the array can go.
    CCVCommon::VFreeStringArray(ppsz, c);
  }
  return TRUE;
}

// Adds one index node per preset node in the same order, which VCopyPresetIndexes relies on.
// Existing index nodes are kept, so a rebuild needs VFreePresetIndexList first.
void CCVUIContext::VBuildPresetIndexList() {
  for (HueGuardOptionNode* n = m_pPresetHead; n != nullptr; n = n->pNext) {
    auto* pIndex = static_cast<PresetIndexNode*>(LocalAlloc(LPTR, sizeof(PresetIndexNode)));
    if (pIndex == nullptr) continue;
    pIndex->iIndex = n->iIndex;
    VAppendPresetIndexNode(pIndex);
  }
}

void CCVUIContext::VAppendPresetIndexNode(PresetIndexNode* pNode) {
  if (pNode == nullptr) return;
  pNode->pNext = nullptr;
  PresetIndexNode* pTail = m_pPresetIndexList;
  while (pTail != nullptr && pTail->pNext != nullptr) pTail = pTail->pNext;
  pNode->pPrevious = pTail;
  if (pTail == nullptr) m_pPresetIndexList = pNode;
  else pTail->pNext = pNode;
}

// Pairs the two lists by position alone and stops at the end of the shorter one.
void CCVUIContext::VCopyPresetIndexes() {
  HueGuardOptionNode* n = m_pPresetHead;
  for (PresetIndexNode* i = m_pPresetIndexList; n != nullptr && i != nullptr; n = n->pNext, i = i->pNext)
    i->iIndex = n->iIndex;
}

void CCVUIContext::VFreePresetIndexList() {
  while (m_pPresetIndexList != nullptr) {
    PresetIndexNode* pNext = m_pPresetIndexList->pNext;
    LocalFree(m_pPresetIndexList);
    m_pPresetIndexList = pNext;
  }
}

void CCVUIContext::VFreePresetList() {
  while (m_pPresetHead != nullptr) {
    HueGuardOptionNode* pNext = m_pPresetHead->pNext;
    LocalFree(m_pPresetHead);
    m_pPresetHead = pNext;
  }
  // Without this reset the tail would point at freed memory.
  m_pPresetTail = nullptr;
}
