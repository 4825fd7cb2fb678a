// The small readers that the helper document's rule sections share: a node's
// name, an element's text (as text or as a number), an attribute by name,
// and the fixed word tables that turn element names, attribute names and a
// few values into codes. None keeps state or a reference to the nodes it
// is given; each runs on any thread that may use the DOM objects.
//
// Word tables compare case-sensitively over at most 256 characters; the
// first matching row gives the code. A lookup that finds no row answers
// FALSE and leaves the code alone, except the value tables, which preset
// the code to their "no match" value first.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/xml/xmldom.h"

// ---- codes of the constraint section's elements
enum CVCONSTRAINTNODE : int {
  CV_CN_CONSTRAINTS = 1,
  CV_CN_FEATURE_CONSTRAINTS = 2,
  CV_CN_FEATURE_NAME = 3,
  CV_CN_CONSTRAINT_REC = 4,
  CV_CN_OPT_GROUP = 5,
  CV_CN_OPT_NAME_LIST = 6,
  CV_CN_OPT_LISTITEM = 7,
  CV_CN_UI_ACTION = 8,
  CV_CN_CONSTRAINED_FEATURES = 9,
  CV_CN_CONSTRAINED_FEATURE = 10,
  CV_CN_UNCONSTRAINED_FEATURE = 11,
  CV_CN_UC_FEATURE = 12,
  CV_CN_SETOPTVAL = 13,
  CV_CN_MSGBOX_STR_ID = 14,
  CV_CN_FORCE_OPT = 15,
  CV_CN_ACTION = 16,
  CV_CN_BUBBLE_STR_ID = 17,
  CV_CN_UNCONSTRAINED_FEATURES = 18,
  CV_CN_MULTILEVEL_CONSTRAINED_FEATURES = 19,
  CV_CN_MULTILEVEL_CONSTRAINED_FEATURE = 20,
  CV_CN_MULTILEVEL_UNCONSTRAINED_FEATURES = 21,
  CV_CN_MULTILEVEL_UNCONSTRAINED_FEATURE = 22,
  CV_CN_MC_FEATURE = 23,
};

// ---- value codes
inline constexpr int CV_ACTION_NONE = 0;
inline constexpr int CV_ACTION_DISABLE = 1;
inline constexpr int CV_ACTION_ENABLE = 2;
inline constexpr int CV_UIMODE_NONE = 0;
inline constexpr int CV_UIMODE_MSGBOX = 1;
inline constexpr int CV_UIMODE_BUBBLE = 2;
inline constexpr int CV_SEVERITY_UNKNOWN = 5;
inline constexpr int CV_CLPARAM_UNKNOWN = 6;

// ---- node names, texts, attributes
// The node's name into a buffer of cch characters; FALSE when an argument is
// missing, the name cannot be read or does not fit (the buffer then holds
// the cut name).
BOOL BGetXmlNodeName(IXMLDOMNode* pNode, LPWSTR pszName, int cch);
// The node's text read as a number: the decimal value of a text made only of
// digits (an empty text 0), -1 for any other text. TRUE when the text (at
// most 255 characters) was read. Works for elements and attribute nodes.
BOOL BGetXmlNodeInt(IXMLDOMNode* pNode, int* piValue);
// The value of the element's attribute into a buffer of cch characters;
// FALSE when the element has no attributes, lacks that one, its value is not
// text, or it does not fit.
BOOL BGetXmlAttribute(IXMLDOMNode* pElement, LPCWSTR pszAttribute, LPWSTR pszValue, int cch);

// ---- word tables
BOOL IGetAlertNodeKind(IXMLDOMNode* pNode, int* piKind);
BOOL IGetAlertAttributeKind(IXMLDOMNode* pAttribute, int* piKind);
BOOL IGetConstraintNodeKind(IXMLDOMNode* pNode, int* piKind);
// "disable" 1, "enable" 2, empty 0; else 0 and FALSE.
BOOL IGetUIActionKind(LPCWSTR pszText, int* piKind);
// "displaymsgbox" 1, "displaybubble" 2, empty 0; else 0 and FALSE.
BOOL IGetMessageKind(LPCWSTR pszText, int* piKind);
// "error" 1, "warning" 2, "error_h" 3, "warning_h" 4; else 5 and FALSE.
BOOL IGetAlertSeverity(LPCWSTR pszText, int* piKind);
// "pu_exepath" 1, "printername" 2, "currlocale" 3, "currpaperid" 4; else 6 and FALSE.
BOOL IGetCommandLineParam(LPCWSTR pszText, int* piKind);

// ---- element texts (also used by the document settings and the device
// readers)
// The elements of that tag name below the element (whole subtree); TRUE when
// a list came back (one reference for the caller).
BOOL BGetElementsByTagName(IXMLDOMNode* pElement, LPCWSTR pszTag, IXMLDOMNodeList** ppList);
// The value of the node's first child when it is text (an attribute node:
// its own value), into a buffer of cch characters. TRUE when it was read and
// not cut; FALSE for a node without text.
BOOL BGetElementText(IXMLDOMNode* pNode, LPWSTR pszText, int cch);
// The same text, whole, as a new[]-allocated string (delete[] by the
// caller); FALSE (and null) without text.
BOOL BDupElementText(IXMLDOMNode* pNode, LPWSTR* ppszText);

// ---- document settings vocabulary (names without regard to case, at most
// 255 characters)
inline constexpr int CV_DN_DOCUISETTINGS = 1;
inline constexpr int CV_DN_DOCSETTING = 2;
inline constexpr int CV_DN_NAME = 3;
inline constexpr int CV_DN_PERSISTENT_FEATURES = 4;
inline constexpr int CV_DN_PERSISTENT_FEATURE = 5;
inline constexpr int CV_DN_RESOURCE_ID = 6;
inline constexpr int CV_DA_PERSISTENCE_TYPE = 1;
inline constexpr int CV_DA_FEATURE_NAME = 2;
inline constexpr int CV_PERSIST_ALWAYS = 1;
inline constexpr int CV_PERSIST_PREDEFINED = 2;
inline constexpr int CV_PERSIST_OTHER = 3;
BOOL IGetDocUINodeKind(IXMLDOMNode* pNode, int* piKind);
BOOL IGetDocUIAttributeKind(IXMLDOMNode* pAttribute, int* piKind);
// "always" 1, "predefined" 2, any other text 3 (TRUE); FALSE without text.
BOOL IGetPersistenceType(LPCWSTR pszText, int* piType);
