/*
 * Turns pieces of an XML DOM tree into plain values: names, texts, numbers, attribute values and
 * integer codes. Two local readers, ReadNodeName and ReadNodeText, copy a COM string into a
 * std::u16string and free the original. The public functions then cut that copy into a caller's
 * buffer, duplicate it on the heap, or look it up in a constant word table. The node lookups read
 * the name themselves, while the value lookups take text the caller has already read. No state is
 * kept between calls, so they can run in any order.
 */
#include "oemui/ui/xml/xmlvocab.h"

#include <new>
#include <string>

#include "oemui/ui/xml/xmlnodes.h"
#include "platform/base/wstring.h"
#include "platform/com/oleauto.h"

namespace {

// One table entry; the word points to a string literal, so nothing here is owned or freed.
struct VocabRow {
  int code;
  const char16_t* word;
};

// Rows match when the first 256 characters of the text equal the word.
bool VocabMatch(std::u16string_view text, std::u16string_view word) {
  // The cut never produces a prefix match: the table words are far shorter than 256 characters, so
  // a longer text still equals none of them.
  if (text.size() > 256) text = text.substr(0, 256);
  return text == word;
}

// N is deduced from the array, so a new row needs no count changed. The whole word must match: in
// kSeverities "warning_h" passes over "warning" and stops at its own row with 4. Without a match
// the code is not written, which the callers' presets rely on.
template <size_t N>
BOOL LookUpWord(const VocabRow (&rows)[N], std::u16string_view text, int* piCode) {
  for (const VocabRow& r : rows) {
    if (!VocabMatch(text, r.word)) continue;
    *piCode = r.code;
    return TRUE;
  }
  return FALSE;
}

// Rows compared without regard to ASCII case over at most 255 characters.
template <size_t N>
BOOL LookUpWordNoCase(const VocabRow (&rows)[N], std::u16string_view text, int* piCode) {
  // A longer text is refused outright rather than cut.
  if (text.size() > 255) return FALSE;
  for (const VocabRow& r : rows) {
    if (!cvxml::EqualNoCase(text, r.word)) continue;
    *piCode = r.code;
    return TRUE;
  }
  return FALSE;
}

// Codes come from the row, not from its position, so rows can move but a code must stay what
// callers expect. In the constraint table the literals have to agree with the CVCONSTRAINTNODE
// enum in the header.
const VocabRow kAlertNodes[] = {
    {1, u"alerts_pmloids"},          {2, u"alerts_pmloid"},         {3, u"alerts_pmlname"},
    {4, u"alerts_oidvalue"},         {5, u"dependent_alerts_pmloids_list"},
    {6, u"dependent_alerts_pmloids"}, {7, u"alerts_dynamic_pmloid"}, {8, u"alerts_msg_list"},
    {9, u"alerts_msg"},              {10, u"cmdlineinfo"},           {11, u"cl_param"},
    {12, u"alerts_range_pmloid"},    {13, u"media_type_to_id_map"},  {14, u"media_type_to_id_entry"},
};
const VocabRow kAlertAttributes[] = {
    {1, u"set_bit"},    {2, u"name"},        {3, u"alert_msg_strid"}, {4, u"severity"},
    {5, u"set_val"},    {6, u"param_name"},  {7, u"param_value"},     {8, u"msg_suffix"},
    {9, u"range_hi"},   {10, u"range_lo"},   {11, u"mtype_optname"},  {12, u"mtype_id"},
};
// In the table's own order (the code of "unconstrained_features" is 18).
const VocabRow kConstraintNodes[] = {
    {1, u"constraints"},
    {2, u"feature_constraints"},
    {3, u"feature_name"},
    {4, u"constraint_rec"},
    {5, u"opt_group"},
    {6, u"opt_name_list"},
    {7, u"opt_listitem"},
    {8, u"ui_action"},
    {9, u"constrained_features"},
    {10, u"constrained_feature"},
    {18, u"unconstrained_features"},
    {12, u"uc_feature"},
    {13, u"setoptval"},
    {14, u"msgbox_str_id"},
    {15, u"force_opt"},
    {16, u"action"},
    {17, u"bubble_str_id"},
    {11, u"unconstrained_feature"},
    {19, u"multilevel_constrained_features"},
    {20, u"multilevel_constrained_feature"},
    {21, u"multilevel_unconstrained_features"},
    {22, u"multilevel_unconstrained_feature"},
    {23, u"mc_feature"},
};
const VocabRow kUIActions[] = {{1, u"disable"}, {2, u"enable"}, {0, u""}};
const VocabRow kMessageKinds[] = {{1, u"displaymsgbox"}, {2, u"displaybubble"}, {0, u""}};
// The codes stop at 4 because CV_SEVERITY_UNKNOWN is 5; a new row must not reuse that value.
const VocabRow kSeverities[] = {{1, u"error"}, {2, u"warning"}, {3, u"error_h"}, {4, u"warning_h"}};
// CV_CLPARAM_UNKNOWN is 6, so that code is taken for this table as well.
const VocabRow kCommandLineParams[] = {
    {1, u"pu_exepath"}, {2, u"printername"}, {3, u"currlocale"}, {4, u"currpaperid"}};
const VocabRow kDocUINodes[] = {
    {CV_DN_DOCUISETTINGS, u"DocUISettings"},         {CV_DN_DOCSETTING, u"DocSetting"},
    {CV_DN_NAME, u"name"},                           {CV_DN_PERSISTENT_FEATURES, u"persistent_features"},
    {CV_DN_PERSISTENT_FEATURE, u"persistent_feature"}, {CV_DN_RESOURCE_ID, u"resource_id"},
};
const VocabRow kDocUIAttributes[] = {
    {CV_DA_PERSISTENCE_TYPE, u"persistence_type"},
    {CV_DA_FEATURE_NAME, u"feature_name"},
};

// On failure the output string keeps its old content. SysFreeString accepts null, so the failure
// path can free without a test.
bool ReadNodeName(IXMLDOMNode* pNode, std::u16string* out) {
  BSTR b = nullptr;
  if (pNode == nullptr || FAILED(pNode->get_nodeName(&b)) || b == nullptr) {
    SysFreeString(b);
    return false;
  }
  out->assign(b, SysStringLen(b));
  SysFreeString(b);
  return true;
}

// The text value of a node: an attribute's own value, else its first
// child's value when that child is text.
bool ReadNodeText(IXMLDOMNode* pNode, std::u16string* out) {
  if (pNode == nullptr) return false;
  DOMNodeType type = NODE_INVALID;
  if (FAILED(pNode->get_nodeType(&type))) return false;
  cvxml::NodeRef first;
  IXMLDOMNode* pValueNode = pNode;
  // An element has no value of its own; its text sits in a child node. Only the first child is
  // looked at, so text after a nested element is not read.
  if (type != NODE_ATTRIBUTE) {
    // get_firstChild answers S_FALSE for a childless node, which FAILED would let through; hence
    // the comparison with S_OK.
    if (pNode->get_firstChild(first.Out()) != S_OK || !first) return false;
    // Borrowed pointer: the reference stays with first, which lives until the function returns.
    pValueNode = first.Get();
  }
  VARIANT v;
  VariantInit(&v);
  // The value's type is tested, not the node's, so a CDATA child passes too, while a child
  // element, having no string value, is rejected.
  if (pValueNode->get_nodeValue(&v) != S_OK || v.vt != VT_BSTR) {
    VariantClear(&v);
    return false;
  }
  if (v.bstrVal != nullptr) out->assign(v.bstrVal, SysStringLen(v.bstrVal));
  else out->clear();
  VariantClear(&v);
  return true;
}

// Copies as much as fits, always terminated, and reports whether all of it fitted. The terminator
// takes one place: with cch 256 a text of 255 characters gives TRUE, one of 256 is cut to 255 and
// gives FALSE.
BOOL CopyOut(const std::u16string& text, LPWSTR psz, int cch) {
  if (psz == nullptr || cch <= 0) return FALSE;
  lstrcpynW(psz, text.c_str(), cch);
  return text.size() < size_t(cch) ? TRUE : FALSE;
}

}  // namespace

// If the name cannot be read the buffer is left alone; if it is too long the buffer holds the
// start. With cch 5, "action" leaves "acti" and returns FALSE.
BOOL BGetXmlNodeName(IXMLDOMNode* pNode, LPWSTR pszName, int cch) {
  if (pNode == nullptr || pszName == nullptr || cch <= 0) return FALSE;
  std::u16string name;
  if (!ReadNodeName(pNode, &name)) return FALSE;
  return CopyOut(name, pszName, cch);
}

BOOL BGetXmlNodeInt(IXMLDOMNode* pNode, int* piValue) {
  if (pNode == nullptr || piValue == nullptr) return FALSE;
  WCHAR sz[256];
  // A text that is missing or too long ends here with the caller's number untouched, unlike a text
  // that is read but is not a number, which gives TRUE and -1.
  if (!BGetElementText(pNode, sz, 256)) return FALSE;
  long long value = 0;
  // Signs, spaces and decimal points are not digits, so "-5" and " 7" both give -1. "12" goes 1,
  // then 1 * 10 + 2 = 12.
  for (const WCHAR* p = sz; *p != 0; ++p) {
    if (*p < u'0' || *p > u'9') {
      *piValue = -1;
      return TRUE;
    }
    // At most 255 digits: a value past the int range is no number either.
    value = value * 10 + (*p - u'0');
    // Testing after each digit keeps the value within int range before the next multiplication, so
    // the long long cannot overflow. 2147483647 is accepted, 2147483648 gives -1.
    if (value > 0x7FFFFFFF) {
      *piValue = -1;
      return TRUE;
    }
  }
  *piValue = int(value);
  return TRUE;
}

// Until the value has been read the buffer is not written, so after a FALSE it may still hold its
// earlier content; BGetElementText, by contrast, empties its buffer first.
BOOL BGetXmlAttribute(IXMLDOMNode* pElement, LPCWSTR pszAttribute, LPWSTR pszValue, int cch) {
  if (pElement == nullptr || pszAttribute == nullptr || pszValue == nullptr || cch <= 0) return FALSE;
  cvxml::Ref<IXMLDOMNamedNodeMap> map;
  if (pElement->get_attributes(map.Out()) != S_OK || !map) return FALSE;
  LONG n = 0;
  if (FAILED(map->get_length(&n)) || n <= 0) return FALSE;
  BSTR name = SysAllocString(pszAttribute);
  if (name == nullptr) return FALSE;
  cvxml::NodeRef attr;
  // A missing attribute is reported as S_FALSE with a null node, so both are checked below.
  HRESULT hr = map->getNamedItem(name, attr.Out());
  SysFreeString(name);
  if (hr != S_OK || !attr) return FALSE;
  VARIANT v;
  VariantInit(&v);
  BOOL fOk = FALSE;
  if (attr->get_nodeValue(&v) == S_OK && v.vt == VT_BSTR) {
    std::u16string text = v.bstrVal != nullptr ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"";
    fOk = CopyOut(text, pszValue, cch);
  }
  VariantClear(&v);
  return fOk;
}

// FALSE covers both an unreadable name and a word outside the table; the caller cannot tell them
// apart. The other node and attribute lookups work the same way.
BOOL IGetAlertNodeKind(IXMLDOMNode* pNode, int* piKind) {
  std::u16string name;
  if (piKind == nullptr || !ReadNodeName(pNode, &name)) return FALSE;
  return LookUpWord(kAlertNodes, name, piKind);
}
BOOL IGetAlertAttributeKind(IXMLDOMNode* pAttribute, int* piKind) {
  std::u16string name;
  if (piKind == nullptr || !ReadNodeName(pAttribute, &name)) return FALSE;
  return LookUpWord(kAlertAttributes, name, piKind);
}
BOOL IGetConstraintNodeKind(IXMLDOMNode* pNode, int* piKind) {
  std::u16string name;
  if (piKind == nullptr || !ReadNodeName(pNode, &name)) return FALSE;
  return LookUpWord(kConstraintNodes, name, piKind);
}

// The "no match" code is stored before the search, since LookUpWord writes only on a match. A null
// text returns earlier and leaves the code as it was. The three value lookups below follow the
// same order.
BOOL IGetUIActionKind(LPCWSTR pszText, int* piKind) {
  if (pszText == nullptr || piKind == nullptr) return FALSE;
  *piKind = CV_ACTION_NONE;
  return LookUpWord(kUIActions, pszText, piKind);
}
BOOL IGetMessageKind(LPCWSTR pszText, int* piKind) {
  if (pszText == nullptr || piKind == nullptr) return FALSE;
  *piKind = CV_UIMODE_NONE;
  return LookUpWord(kMessageKinds, pszText, piKind);
}
BOOL IGetAlertSeverity(LPCWSTR pszText, int* piKind) {
  if (pszText == nullptr || piKind == nullptr) return FALSE;
  *piKind = CV_SEVERITY_UNKNOWN;
  return LookUpWord(kSeverities, pszText, piKind);
}
BOOL IGetCommandLineParam(LPCWSTR pszText, int* piKind) {
  if (pszText == nullptr || piKind == nullptr) return FALSE;
  *piKind = CV_CLPARAM_UNKNOWN;
  return LookUpWord(kCommandLineParams, pszText, piKind);
}

BOOL BGetElementsByTagName(IXMLDOMNode* pElement, LPCWSTR pszTag, IXMLDOMNodeList** ppList) {
  // Cleared before the other arguments are checked, so the caller has a null list after any
  // failure.
  if (ppList != nullptr) *ppList = nullptr;
  if (pElement == nullptr || pszTag == nullptr || ppList == nullptr) return FALSE;
  cvxml::Ref<IXMLDOMElement> element;
  // getElementsByTagName belongs to the element interface, not to the plain node, so a text or
  // attribute node fails here.
  if (FAILED(pElement->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.Out()))) || !element)
    return FALSE;
  BSTR tag = SysAllocString(pszTag);
  if (tag == nullptr) return FALSE;
  HRESULT hr = element->getElementsByTagName(tag, ppList);
  SysFreeString(tag);
  if (FAILED(hr) || *ppList == nullptr) {
    // A list delivered along with a failure code still carries a reference, which is given back
    // before the pointer is cleared.
    if (*ppList != nullptr) (*ppList)->Release();
    *ppList = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL BGetElementText(IXMLDOMNode* pNode, LPWSTR pszText, int cch) {
  if (pszText == nullptr || cch <= 0) return FALSE;
  // Leaves an empty string behind when there is no text, so the buffer is terminated even if the
  // caller ignores the result.
  pszText[0] = 0;
  std::u16string text;
  if (!ReadNodeText(pNode, &text)) return FALSE;
  return CopyOut(text, pszText, cch);
}

BOOL BDupElementText(IXMLDOMNode* pNode, LPWSTR* ppszText) {
  if (ppszText == nullptr) return FALSE;
  *ppszText = nullptr;
  std::u16string text;
  if (!ReadNodeText(pNode, &text)) return FALSE;
  auto* psz = new (std::nothrow) WCHAR[text.size() + 1];
  if (psz == nullptr) return FALSE;
  // copy does not write a terminator, which is why the next line adds it in the extra place
  // allocated above.
  text.copy(psz, text.size());
  psz[text.size()] = 0;
  *ppszText = psz;
  return TRUE;
}

// The document settings names go through the case-blind lookup, so "DOCSETTING" and "DocSetting"
// give the same code.
BOOL IGetDocUINodeKind(IXMLDOMNode* pNode, int* piKind) {
  std::u16string name;
  if (piKind == nullptr || !ReadNodeName(pNode, &name)) return FALSE;
  return LookUpWordNoCase(kDocUINodes, name, piKind);
}
BOOL IGetDocUIAttributeKind(IXMLDOMNode* pAttribute, int* piKind) {
  std::u16string name;
  if (piKind == nullptr || !ReadNodeName(pAttribute, &name)) return FALSE;
  return LookUpWordNoCase(kDocUIAttributes, name, piKind);
}

// Unlike the table lookups, an unknown word is a valid answer here: it becomes CV_PERSIST_OTHER
// with TRUE, and FALSE means only a null argument.
BOOL IGetPersistenceType(LPCWSTR pszText, int* piType) {
  if (pszText == nullptr || piType == nullptr) return FALSE;
  std::u16string_view text(pszText);
  if (cvxml::EqualNoCase(text, u"always")) *piType = CV_PERSIST_ALWAYS;
  else if (cvxml::EqualNoCase(text, u"predefined")) *piType = CV_PERSIST_PREDEFINED;
  else *piType = CV_PERSIST_OTHER;
  return TRUE;
}
