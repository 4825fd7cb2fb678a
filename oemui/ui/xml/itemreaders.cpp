// The readers of the page item lists: predefined quick sets with their
// settings, printing shortcuts with their picture and document features,
// each feature with its options and the option to select. Every text goes
// into the caller's buffers or LocalAlloc'd arrays; a reader answers the
// result of its last read or copy step (a text cut to its buffer counts as
// a failed step), and what it filled before stays filled.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"

using cvxml::NodeRef;

namespace {

// Counts the terminating zero, so a quick set name, and each setting text cut to the same limit,
// holds at most 81 characters.
constexpr int kPresetNameCch = 82;
constexpr int kItemTextCch = 256;

// The text of the child element (names exact); false without it.
bool ItemChildText(IXMLDOMNode* p, const char16_t* child, std::u16string* out) {
  out->clear();
  bool found = false;
  cvxml::ForEachElementChild(p, [&](IXMLDOMNode* c) {
    std::u16string name;
    // Returning true goes on to the next child and false ends the walk, so of several children
    // with the same name only the first one counts.
    if (!cvxml::NodeName(c, &name) || name != child) return true;
    found = cvxml::NodeText(c, out);
    return false;
  });
  return found;
}

// Copies into a buffer of cch characters; false when the text was cut.
bool ItemCopy(LPWSTR psz, int cch, const std::u16string& text) {
  // lstrcpynW stores at most cch - 1 characters and terminates the buffer, so a text of exactly
  // cch characters already counts as cut: 256 characters into a 256 buffer leave 255 and answer
  // false.
  lstrcpynW(psz, text.c_str(), cch);
  return text.size() < size_t(cch);
}

// A decimal integer text (the whole text).
bool ItemInt(const std::u16string& text, INT* pi) {
  if (text.empty()) return false;
  std::string narrow(text.begin(), text.end());
  char* end = nullptr;
  long v = std::strtol(narrow.c_str(), &end, 10);
  // The number must run to the end of the text: "12" passes, while "12px" and "12.5" fail and
  // leave *pi alone.
  if (end == narrow.c_str() || *end != 0) return false;
  *pi = INT(v);
  return true;
}

// A decimal floating-point text, truncated.
bool ItemFloat(const std::u16string& text, INT* pi) {
  if (text.empty() || text.size() > 255) return false;
  std::string narrow(text.begin(), text.end());
  char* end = nullptr;
  double v = std::strtod(narrow.c_str(), &end);
  // Unlike ItemInt this lets text follow the number, so "12.7mm" gives 12 and "-3.9" gives -3. The
  // range is tested before the cast because converting a double that does not fit an INT is
  // undefined.
  if (end == narrow.c_str() || v > 2147483647.0 || v < -2147483648.0) return false;
  *pi = INT(v);
  return true;
}

// One character more than copied is allocated, and LPTR zeroes it, which terminates the text. The
// default cchMax means no limit. The result is null when the allocation fails; otherwise it is
// freed with LocalFree.
LPWSTR ItemAlloc(const std::u16string& text, size_t cchMax = size_t(-1)) {
  size_t n = text.size() < cchMax ? text.size() : cchMax;
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, (n + 1) * sizeof(WCHAR)));
  if (p != nullptr) std::memcpy(p, text.data(), n * sizeof(WCHAR));
  return p;
}

// The element children of that name, in document order.
std::vector<NodeRef> ItemChildren(IXMLDOMNode* p, const char16_t* child) {
  std::vector<NodeRef> out;
  cvxml::ForEachElementChild(p, [&](IXMLDOMNode* c) {
    std::u16string name;
    if (cvxml::NodeName(c, &name) && name == child) {
      // The walk only lends the node; the extra reference is the one the NodeRef in the vector
      // holds after the walk has moved on.
      c->AddRef();
      out.emplace_back(c);
    }
    return true;
  });
  return out;
}

}  // namespace

// Fills pszName (82 characters) and hands out an array of setting texts. The caller owns the array
// and each text in it, also after FALSE, when later slots may still be null.
BOOL CCVXmlRules::BReadPresetNode(IXMLDOMNode* pPreset, LPWSTR pszName, LPWSTR** pppszSettings, DWORD* pc) {
  if (pppszSettings != nullptr) *pppszSettings = nullptr;
  if (pc != nullptr) *pc = 0;
  if (pPreset == nullptr || pszName == nullptr || pppszSettings == nullptr || pc == nullptr) return FALSE;
  std::u16string name, id;
  // The name child is required even when the text shown comes from resource_id.
  if (!ItemChildText(pPreset, u"name", &name)) return FALSE;
  bool fLast = false;
  WCHAR sz[300] = {};
  INT iId = 0;
  // A string resource wins over the name in the document. A missing, malformed, zero or negative
  // id, or a string that does not load, falls back to the name.
  if (ItemChildText(pPreset, u"resource_id", &id) && ItemInt(id, &iId) && iId > 0 && BLoadString(UINT(iId), sz))
    fLast = ItemCopy(pszName, kPresetNameCch, std::u16string(sz));
  else
    fLast = ItemCopy(pszName, kPresetNameCch, name);
  std::vector<NodeRef> settings = ItemChildren(pPreset, u"setting");
  // A quick set without settings is valid: the array stays null, the count 0, and the answer tells
  // whether the name fitted.
  if (settings.empty()) return fLast;
  // The zeroed array and its full count are handed out before the texts are filled, so a failure
  // in the loop leaves null slots that the caller can recognise.
  auto** ppsz = static_cast<LPWSTR*>(LocalAlloc(LPTR, settings.size() * sizeof(LPWSTR)));
  if (ppsz == nullptr) return FALSE;
  *pppszSettings = ppsz;
  *pc = DWORD(settings.size());
  for (size_t i = 0; i < settings.size(); i++) {
    std::u16string text;
    cvxml::NodeText(settings[i].Get(), &text);
    ppsz[i] = ItemAlloc(text, kPresetNameCch - 1);
    if (ppsz[i] == nullptr) return FALSE;
    // Each setting overwrites the result, so only the last one decides: with three settings of
    // which the second is cut and the third fits, the answer is TRUE.
    fLast = text.size() < size_t(kPresetNameCch);
  }
  return fLast;
}

// Uses the same choice between string resource and name as BReadPresetNode, but for a buffer of
// 256 characters. FALSE can mean a missing name, with the buffer untouched, or a text that was cut
// and is still there.
BOOL CCVXmlRules::BGetNodeDisplayName(IXMLDOMNode* pNode, LPWSTR pszText) {
  if (pNode == nullptr || pszText == nullptr) return FALSE;
  std::u16string name, id;
  if (!ItemChildText(pNode, u"name", &name)) return FALSE;
  WCHAR sz[300] = {};
  INT iId = 0;
  if (ItemChildText(pNode, u"resource_id", &id) && ItemInt(id, &iId) && iId > 0 && BLoadString(UINT(iId), sz))
    return ItemCopy(pszText, kItemTextCch, std::u16string(sz));
  return ItemCopy(pszText, kItemTextCch, name);
}

BOOL CCVXmlRules::BGetNodeBitmapId(IXMLDOMNode* pNode, INT* piId) {
  std::u16string text;
  INT v = 0;
  // The strict integer reader is used here, so "12.5" is refused, while BReadDocOption reads the
  // same child with ItemFloat and gets 12. *piId changes only on success.
  if (pNode == nullptr || piId == nullptr || !ItemChildText(pNode, u"bitmap_id", &text) || !ItemInt(text, &v))
    return FALSE;
  *piId = v;
  return TRUE;
}

// The ids keep what the caller put there when their child is missing or is no number, so the
// caller must preset them. The answer belongs to the last child present in the order name,
// bitmap_id, resource_id; with none of them it is FALSE.
BOOL CCVXmlRules::BReadDocOption(IXMLDOMNode* pOption, LPWSTR pszName, INT* piBitmapId, INT* piResourceId) {
  if (pOption == nullptr || pszName == nullptr || piBitmapId == nullptr || piResourceId == nullptr) return FALSE;
  bool fLast = false;
  std::u16string text;
  pszName[0] = 0;
  if (ItemChildText(pOption, u"name", &text)) fLast = ItemCopy(pszName, kItemTextCch, text);
  if (ItemChildText(pOption, u"bitmap_id", &text)) fLast = ItemFloat(text, piBitmapId);
  if (ItemChildText(pOption, u"resource_id", &text)) fLast = ItemFloat(text, piResourceId);
  return fLast;
}

// Reads one document feature into the caller's buffers of 256 characters and three parallel
// arrays: index i is the same option in the names, bitmap ids and resource ids. pszDisabled is the
// only argument that may be null. The caller frees the arrays and their entries, also after FALSE.
BOOL CCVXmlRules::BReadDocFeatureSUI(IXMLDOMNode* pFeature, LPWSTR pszName, INT* piResourceId, INT* piHelpId,
                                     LPWSTR pszHidden, LPWSTR pszSelected, INT* piSelected, LPWSTR** pppszOptions,
                                     INT*** pppiBitmapIds, DWORD* pc, INT*** pppiResourceIds, LPWSTR pszDisabled) {
  if (pFeature == nullptr || pszName == nullptr || piResourceId == nullptr || piHelpId == nullptr ||
      pszHidden == nullptr || pszSelected == nullptr || piSelected == nullptr || pppszOptions == nullptr ||
      pppiBitmapIds == nullptr || pc == nullptr || pppiResourceIds == nullptr)
    return FALSE;
  *pc = 0;
  *piSelected = 0;
  *piResourceId = 0;
  *piHelpId = 0;
  *pppszOptions = nullptr;
  *pppiBitmapIds = nullptr;
  *pppiResourceIds = nullptr;
  pszName[0] = pszHidden[0] = pszSelected[0] = 0;
  bool fLast = true;
  std::u16string text;
  if (ItemChildText(pFeature, u"name", &text)) fLast = ItemCopy(pszName, kItemTextCch, text);
  if (ItemChildText(pFeature, u"hidden", &text)) fLast = ItemCopy(pszHidden, kItemTextCch, text);
  if (ItemChildText(pFeature, u"resource_id", &text)) fLast = ItemFloat(text, piResourceId);
  if (ItemChildText(pFeature, u"help_id", &text)) fLast = ItemFloat(text, piHelpId);
  // A fixed select_option wins. Otherwise the feature's own switch is run against the current
  // quality values, so those must be set before this call; when it chooses nothing, pszSelected
  // stays empty.
  if (ItemChildText(pFeature, u"select_option", &text))
    fLast = ItemCopy(pszSelected, kItemTextCch, text);
  else
    fLast = BEvalSwitchOption(pFeature, nullptr, pszSelected) != FALSE;
  if (pszDisabled != nullptr) {
    pszDisabled[0] = 0;
    if (ItemChildText(pFeature, u"Disabled", &text)) fLast = ItemCopy(pszDisabled, kItemTextCch, text);
  }

  std::vector<NodeRef> options = ItemChildren(pFeature, u"DocOption");
  // At least one slot is allocated, so a feature without options still gets three non-null arrays,
  // with a count of 0.
  const size_t n = options.size() != 0 ? options.size() : 1;
  *pppszOptions = static_cast<LPWSTR*>(LocalAlloc(LPTR, n * sizeof(LPWSTR)));
  if (*pppszOptions == nullptr) return FALSE;
  *pppiBitmapIds = static_cast<INT**>(LocalAlloc(LPTR, n * sizeof(INT*)));
  if (*pppiBitmapIds == nullptr) return FALSE;
  *pppiResourceIds = static_cast<INT**>(LocalAlloc(LPTR, n * sizeof(INT*)));
  if (*pppiResourceIds == nullptr) return FALSE;
  *pc = DWORD(options.size());
  for (size_t i = 0; i < options.size(); i++) {
    WCHAR szOption[kItemTextCch] = {};
    INT iBitmap = 0, iResource = 0;
    // From the first option on, the result is that of the last option read; how the feature's own
    // texts were read no longer shows in it.
    fLast = BReadDocOption(options[i].Get(), szOption, &iBitmap, &iResource) != FALSE;
    (*pppszOptions)[i] = ItemAlloc(szOption);
    (*pppiBitmapIds)[i] = static_cast<INT*>(LocalAlloc(LPTR, sizeof(INT)));
    (*pppiResourceIds)[i] = static_cast<INT*>(LocalAlloc(LPTR, sizeof(INT)));
    // Checked before the two ids are stored through their pointers. *pc already counts every
    // option, so after this return the slots not reached are null.
    if ((*pppszOptions)[i] == nullptr || (*pppiBitmapIds)[i] == nullptr || (*pppiResourceIds)[i] == nullptr)
      return FALSE;
    *(*pppiBitmapIds)[i] = iBitmap;
    *(*pppiResourceIds)[i] = iResource;
    // Case is ignored and the last match wins: with options "Off", "On", "ON" and the selected
    // text "on", *piSelected ends as 2. Without a match it stays 0, the first option.
    if (lstrcmpiW(szOption, pszSelected) == 0) *piSelected = INT(i);
  }
  return fLast;
}

BOOL CCVXmlRules::BReadDocFeature(IXMLDOMNode* pFeature, LPWSTR pszName, INT* piResourceId, INT* piHelpId,
                                  LPWSTR pszHidden, LPWSTR pszSelected, INT* piSelected, LPWSTR** pppszOptions,
                                  INT*** pppiBitmapIds, DWORD* pc, INT*** pppiResourceIds) {
  // The null pszDisabled makes the shared reader skip the Disabled child.
  return BReadDocFeatureSUI(pFeature, pszName, piResourceId, piHelpId, pszHidden, pszSelected, piSelected,
                            pppszOptions, pppiBitmapIds, pc, pppiResourceIds, nullptr);
}

// Hands out two parallel arrays: entry i of pppszOptions is the option chosen for feature i of
// pppszFeatures. A feature without a name gives an empty string, not a null entry, so the indexes
// keep matching. The caller frees both arrays and their texts.
BOOL CCVXmlRules::BReadPresetFeatures(IXMLDOMNode* pPreset, LPWSTR** pppszFeatures, LPWSTR** pppszOptions,
                                      DWORD* pc) {
  if (pPreset == nullptr || pppszFeatures == nullptr || pppszOptions == nullptr || pc == nullptr) return FALSE;
  *pppszFeatures = *pppszOptions = nullptr;
  *pc = 0;
  std::vector<NodeRef> features = ItemChildren(pPreset, u"DocFeature");
  const size_t n = features.size() != 0 ? features.size() : 1;
  *pppszFeatures = static_cast<LPWSTR*>(LocalAlloc(LPTR, n * sizeof(LPWSTR)));
  if (*pppszFeatures == nullptr) return FALSE;
  *pppszOptions = static_cast<LPWSTR*>(LocalAlloc(LPTR, n * sizeof(LPWSTR)));
  if (*pppszOptions == nullptr) return FALSE;
  *pc = DWORD(features.size());
  bool fLast = true;
  for (size_t i = 0; i < features.size(); i++) {
    std::u16string name, option;
    ItemChildText(features[i].Get(), u"name", &name);
    (*pppszFeatures)[i] = ItemAlloc(name);
    // A fixed option is copied at full length, whereas one found by the switch is limited to 255
    // characters by the local buffer.
    if (ItemChildText(features[i].Get(), u"select_option", &option)) {
      fLast = true;
    } else {
      WCHAR sz[kItemTextCch] = {};
      // When the switch chooses nothing, sz is still empty, so the feature stays in the list with
      // an empty option and only the result tells of it.
      fLast = BEvalSwitchOption(features[i].Get(), nullptr, sz) != FALSE;
      option = sz;
    }
    (*pppszOptions)[i] = ItemAlloc(option);
    if ((*pppszFeatures)[i] == nullptr || (*pppszOptions)[i] == nullptr) return FALSE;
  }
  return fLast;
}
