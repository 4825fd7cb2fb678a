// The plain data sections of the helper XML document: setting lists, PML
// data, groups of keywords, the bidi options of roll widths and types, and
// the print-resolution switch tree. They read the document and change
// nothing; every text handed out is a LocalAlloc'd copy, except the
// print-resolution text, which the rules object keeps.
#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"

using cvxml::EqualNoCase;
using cvxml::NodeRef;

namespace {

// A LocalAlloc'd copy of at most cchMax characters.
LPWSTR PszCopy(std::u16string_view text, size_t cchMax = static_cast<size_t>(-1)) {
  size_t n = text.size() < cchMax ? text.size() : cchMax;
  // The extra character is zeroed by LPTR and terminates the copy; the receiver frees it with
  // LocalFree.
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, (n + 1) * sizeof(WCHAR)));
  if (p != nullptr) std::memcpy(p, text.data(), n * sizeof(WCHAR));
  return p;
}

template <class T>
T** PAllocArray(DWORD c) {
  // One slot is allocated even for a count of 0, so an empty list still gives a valid array. All
  // slots start as null.
  return static_cast<T**>(LocalAlloc(LPTR, (c != 0 ? c : 1) * sizeof(T*)));
}

// The list element's texts: its first child is skipped, the texts of the
// following element children form the list.
int IReadList(IXMLDOMNode* pList, LPWSTR** pppsz, DWORD* pc, bool* pfAny) {
  *pppsz = nullptr;
  *pc = 0;
  if (pList == nullptr) return 0;
  DWORD c = 0;
  NodeRef first = cvxml::FirstElementChild(pList);
  // First pass: only counts, so that the array can be allocated in one piece before the texts are
  // read.
  for (NodeRef n = first ? cvxml::NextElementSibling(first.Get()) : NodeRef(); n;
       n = cvxml::NextElementSibling(n.Get()))
    ++c;
  if (c == 0) return 0;
  LPWSTR* ppsz = PAllocArray<WCHAR>(c);
  // 4 stands for a failed array allocation; BGetGroupLists passes it on to its caller.
  if (ppsz == nullptr) return 4;
  DWORD i = 0;
  for (NodeRef n = cvxml::NextElementSibling(first.Get()); n && i < c; n = cvxml::NextElementSibling(n.Get()), ++i) {
    std::u16string text;
    // An empty or unreadable text leaves its slot null but is still counted, so users of the list
    // must expect null entries. *pfAny is only ever set, never cleared, which lets two lists share
    // one flag.
    if (cvxml::NodeText(n.Get(), &text) && !text.empty()) {
      ppsz[i] = PszCopy(text);
      if (ppsz[i] != nullptr) *pfAny = true;
    }
  }
  *pppsz = ppsz;
  *pc = c;
  return 0;
}

// wcstod of a text cut to 255 characters.
double DParse(const std::u16string& text) {
  std::u16string cut = text.substr(0, 255);
  return wcstod(cut.c_str(), nullptr);
}

}  // namespace

// Hands out one slot for each setting child; empty texts leave a null slot. With no setting in the
// list the answer is TRUE with a count of 0 and an array to free. Otherwise the last setting alone
// decides the answer.
BOOL CCVXmlRules::BReadSettingList(IXMLDOMNode* pElement, LPWSTR** pppszSettings, DWORD* pc) {
  if (pppszSettings == nullptr || pc == nullptr) return FALSE;
  *pppszSettings = nullptr;
  *pc = 0;
  cvxml::ListRef list = cvxml::SelectAll(pElement, u"setting");
  if (!list) return FALSE;
  const LONG n = cvxml::Length(list.Get());
  *pc = DWORD(n);
  LPWSTR* ppsz = PAllocArray<WCHAR>(DWORD(n));
  if (ppsz == nullptr) return FALSE;
  *pppszSettings = ppsz;
  BOOL fLast = TRUE;
  for (LONG i = 0; i < n; ++i) {
    NodeRef node = cvxml::Item(list.Get(), i);
    std::u16string text;
    fLast = node && cvxml::NodeText(node.Get(), &text);
    if (fLast && !text.empty()) {
      ppsz[i] = PszCopy(text);
      fLast = ppsz[i] != nullptr;
    }
  }
  return fLast;
}

// The name is optional, the oidvalue child is required. On FALSE *ppszName may already hold a
// text, which the caller still has to free.
BOOL CCVXmlRules::BReadPmlData(IXMLDOMNode* pElement, LPWSTR* ppszName, LPWSTR* ppszOid) {
  if (ppszName != nullptr) *ppszName = nullptr;
  if (ppszOid != nullptr) *ppszOid = nullptr;
  if (pElement == nullptr || ppszName == nullptr || ppszOid == nullptr) return FALSE;
  std::u16string text;
  if (cvxml::ChildText(pElement, u"pmlname", &text)) *ppszName = PszCopy(text);
  if (!cvxml::ChildText(pElement, u"oidvalue", &text)) return FALSE;
  *ppszOid = PszCopy(text);
  return *ppszOid != nullptr;
}

BOOL CCVXmlRules::BFindGroup(IXMLDOMNode** ppFirstChild, CCVXmlRules* pRules, LPCWSTR pszGroup) {
  if (ppFirstChild == nullptr) return FALSE;
  *ppFirstChild = nullptr;
  // The search can run on another rules object; null means this one.
  CCVXmlRules* self = pRules != nullptr ? pRules : this;
  if (!self->BIsLoaded() || self->PGroupList() == nullptr || pszGroup == nullptr) return FALSE;
  IXMLDOMNodeList* groups = self->PGroupList();
  for (LONG i = 0, n = cvxml::Length(groups); i < n; ++i) {
    NodeRef group = cvxml::Item(groups, i);
    NodeRef first = cvxml::FirstElementChild(group.Get());
    std::u16string text;
    // A group is identified by the text of its first child element, compared without regard to
    // case. That child, not the group, is handed out with its reference, so that BGetGroupLists
    // can go on from it; the caller releases it.
    if (first && cvxml::NodeText(first.Get(), &text) && lstrcmpiW(text.c_str(), pszGroup) == 0) {
      *ppFirstChild = first.Detach();
      return TRUE;
    }
  }
  return FALSE;
}

// Answers 1 when at least one text was read, 0 when none was, and 4 when an array could not be
// allocated. The two lists are the second and third child elements of the group. After a 4 for the
// second list, the first is still the caller's to free.
int CCVXmlRules::BGetGroupLists(IXMLDOMNode* pFirstChild, LPWSTR** pppszList1, LPWSTR** pppszList2, DWORD* pc1,
                                DWORD* pc2) {
  if (pppszList1 == nullptr || pppszList2 == nullptr || pc1 == nullptr || pc2 == nullptr) return 0;
  *pppszList1 = *pppszList2 = nullptr;
  *pc1 = *pc2 = 0;
  NodeRef e2 = cvxml::NextElementSibling(pFirstChild);
  bool fAny = false;
  if (IReadList(e2.Get(), pppszList1, pc1, &fAny) == 4) return 4;
  NodeRef e3 = cvxml::NextElementSibling(e2.Get());
  if (IReadList(e3.Get(), pppszList2, pc2, &fAny) == 4) return 4;
  return fAny ? 1 : 0;
}

// The id is optional and stays 0 without a readable one; the bidi_value is required. On FALSE for
// a missing value the id read before it remains set.
BOOL CCVXmlRules::BReadBidiOption(IXMLDOMNode* pOption, INT* piId, FLOAT* pfValue) {
  if (piId != nullptr) *piId = 0;
  if (pfValue != nullptr) *pfValue = 0;
  if (pOption == nullptr || piId == nullptr || pfValue == nullptr) return FALSE;
  std::u16string text;
  if (cvxml::ChildText(pOption, u"resource_id", &text) && !text.empty()) {
    // The range is tested before the cast, since a double outside INT cannot be converted; such an
    // id becomes 0.
    double d = DParse(text);
    *piId = d >= -2147483648.0 && d <= 2147483647.0 ? INT(d) : 0;
  }
  if (!cvxml::ChildText(pOption, u"bidi_value", &text) || text.empty()) return FALSE;
  *pfValue = FLOAT(DParse(text));
  return TRUE;
}

// Hands out two parallel arrays whose entries are separately allocated single values, so the
// caller frees each entry and then the arrays. *pc is written only together with the arrays.
BOOL CCVXmlRules::BReadBidiOptions(IXMLDOMNode* pElement, INT*** pppiIds, FLOAT*** pppfValues, DWORD* pc) {
  if (pppiIds == nullptr || pppfValues == nullptr || pc == nullptr) return FALSE;
  *pppiIds = nullptr;
  *pppfValues = nullptr;
  cvxml::ListRef list = cvxml::SelectAll(pElement, u"Option");
  if (!list) return FALSE;
  const LONG n = cvxml::Length(list.Get());
  INT** ppiIds = PAllocArray<INT>(DWORD(n));
  FLOAT** ppfValues = PAllocArray<FLOAT>(DWORD(n));
  // Nothing has been handed out yet, so the array that did succeed is freed here and the caller
  // sees only nulls.
  if (ppiIds == nullptr || ppfValues == nullptr) {
    if (ppiIds != nullptr) LocalFree(ppiIds);
    if (ppfValues != nullptr) LocalFree(ppfValues);
    return FALSE;
  }
  BOOL fLast = TRUE;
  for (LONG i = 0; i < n; ++i) {
    NodeRef option = cvxml::Item(list.Get(), i);
    INT id = 0;
    FLOAT f = 0;
    // An option that cannot be read still takes its slot, with 0 for what is missing, which keeps
    // the indexes in step with the document. Only the last option's result is returned.
    fLast = BReadBidiOption(option.Get(), &id, &f);
    ppiIds[i] = static_cast<INT*>(LocalAlloc(LPTR, sizeof(INT)));
    ppfValues[i] = static_cast<FLOAT*>(LocalAlloc(LPTR, sizeof(FLOAT)));
    if (ppiIds[i] != nullptr) *ppiIds[i] = id;
    if (ppfValues[i] != nullptr) *ppfValues[i] = f;
  }
  *pppiIds = ppiIds;
  *pppfValues = ppfValues;
  *pc = DWORD(n);
  return fLast;
}

BOOL CCVXmlRules::BFindBidiOption(IXMLDOMNode* pElement, FLOAT fValue, INT* piId) {
  if (piId == nullptr) return FALSE;
  *piId = 0;
  cvxml::ListRef list = cvxml::SelectAll(pElement, u"Option");
  for (LONG i = 0, n = cvxml::Length(list.Get()); i < n; ++i) {
    NodeRef option = cvxml::Item(list.Get(), i);
    INT id = 0;
    FLOAT f = 0;
    BReadBidiOption(option.Get(), &id, &f);
    // The comparison is exact, so fValue should come from the same conversion to FLOAT that
    // BReadBidiOption makes. An option without a value reads as 0 and therefore matches an fValue
    // of 0. The first match ends the search.
    if (f == fValue) {
      *piId = id;
      break;
    }
  }
  // An id of 0 means not found, also when the matching option has no resource_id.
  return *piId != 0;
}

// Goes from the feature CVPrintingResolution to its MediaGroup switch, to the case named
// pszMediaGroup, and reads that case's last element. The text belongs to this object: the caller
// must not free it, and it is valid only until the next successful call.
BOOL CCVXmlRules::BGetPrintingResolution(OEMCUIPPARAM* p, LPCWSTR pszMediaGroup, LPWSTR* ppszText) {
  if (ppszText != nullptr) *ppszText = nullptr;
  if (p == nullptr || pszMediaGroup == nullptr || ppszText == nullptr) return FALSE;
  NodeRef feature, sw, kase;
  if (!BFindNodeByName(PFeatureList(), u"CVPrintingResolution", feature.Out())) return FALSE;
  BSelectNodeByName(feature.Get(), u"switch", u"MediaGroup", sw.Out());
  if (!sw) return FALSE;
  BSelectNodeByName(sw.Get(), u"case", pszMediaGroup, kase.Out());
  if (!kase) return FALSE;
  NodeRef last;
  if (kase->get_lastChild(last.Out()) != S_OK) return FALSE;
  // The last child may be white space or a comment, so the walk goes back to the nearest element.
  // A case without one runs out of siblings and ends in FALSE.
  while (last && !cvxml::IsElement(last.Get())) {
    NodeRef prev;
    if (last->get_previousSibling(prev.Out()) != S_OK) return FALSE;
    last = std::move(prev);
  }
  LPWSTR pszText = nullptr;
  if (!BReadCaseData(p, last.Get(), &pszText)) return FALSE;
  // The old text is freed only after the new one has been read, so a failed call leaves the kept
  // text in place.
  if (m_pszPrintingResolution != nullptr) LocalFree(m_pszPrintingResolution);
  m_pszPrintingResolution = pszText;
  *ppszText = m_pszPrintingResolution;
  return TRUE;
}

BOOL CCVXmlRules::BReadCaseData(OEMCUIPPARAM* p, IXMLDOMNode* pElement, LPWSTR* ppszText) {
  if (ppszText == nullptr) return FALSE;
  *ppszText = nullptr;
  return BReadCaseDataAt(p, pElement, ppszText, 0);
}

// The walk down a switch tree; a tree nested deeper than the limit reads as
// nothing found.
BOOL CCVXmlRules::BReadCaseDataAt(OEMCUIPPARAM* p, IXMLDOMNode* pElement, LPWSTR* ppszText, int iNesting) {
  // Each switch and each case on the way down adds one level, hence twice the limit for nested
  // switches. A plain switch, case, data path uses the levels 0, 1 and 2.
  if (pElement == nullptr || iNesting > 2 * kMaxSwitchNesting) return FALSE;
  std::u16string name;
  if (!cvxml::NodeName(pElement, &name)) return FALSE;
  if (EqualNoCase(name, u"data")) {
    NodeRef first;
    std::u16string text;
    // The text is taken from the first child node of data, and the copy is cut to 255 characters.
    if (pElement->get_firstChild(first.Out()) != S_OK || !cvxml::NodeText(first.Get(), &text)) return FALSE;
    *ppszText = PszCopy(text, 255);
    return *ppszText != nullptr;
  }
  if (EqualNoCase(name, u"switch")) {
    NodeRef first = cvxml::FirstElementChild(pElement);
    std::u16string feature;
    if (!first || !cvxml::NodeText(first.Get(), &feature)) return FALSE;
    feature = feature.substr(0, 255);
    LPWSTR pszOption = nullptr;
    // The first child element of a switch names the feature whose current option picks the case.
    // Without an option the walk ends here, and case_default is not tried.
    if (CCVCommon::IGetFeatureOption(p, feature.c_str(), &pszOption) != CV_OPT_OK || pszOption == nullptr) {
      if (pszOption != nullptr) LocalFree(pszOption);
      return FALSE;
    }
    NodeRef found;
    BOOL fRan = BSelectNodeByName(pElement, u"case", pszOption, found.Out());
    // The option text is needed only for the search above and is freed before any of the returns
    // below.
    LocalFree(pszOption);
    // The default applies only when the search itself worked but no case matched. Of case_default
    // just a direct data child is used; a switch inside it is not followed.
    if (fRan && !found) {
      NodeRef fallback = cvxml::SelectOne(pElement, u"case_default");
      if (fallback) found = cvxml::SelectOne(fallback.Get(), u"data");
    }
    if (!found) return FALSE;
    return BReadCaseDataAt(p, found.Get(), ppszText, iNesting + 1);
  }
  if (EqualNoCase(name, u"case")) {
    // A nested switch goes before data when a case holds both.
    NodeRef next = cvxml::SelectOne(pElement, u"switch");
    if (!next) next = cvxml::SelectOne(pElement, u"data");
    if (!next) return FALSE;
    return BReadCaseDataAt(p, next.Get(), ppszText, iNesting + 1);
  }
  return FALSE;
}
