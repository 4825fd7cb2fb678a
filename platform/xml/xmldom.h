// The XML document object model: a COM in-process class (CLSID_DOMDocument,
// created with CoCreateInstance) with its nodes, node lists, attribute maps
// and parse-error object, and the namespace manager (CLSID_MXNamespaceManager60).
//
// Text crosses the interfaces as BSTRs (UTF-16); out BSTRs and out interface
// pointers belong to the caller (SysFreeString / Release). A node object keeps
// its document alive. Node objects are made on demand, so two calls reaching
// the same node may answer different pointers.
//
// Selection (selectNodes/selectSingleNode) uses the pattern language:
//   /a/b        from the document's root        //a/b   anywhere in the document,
//   a/b         children of the context node                 also from a context node
//   a//b        b anywhere below a child a      .  ..  *  @name  @*  text()
//   a[b]        a with a child b                a[@x]   a with an attribute x
//   a[b = "v"]  a child b whose text is v       a[b $ieq$ "v"]  the same, ignoring case
//   a[@x = 'v'] likewise for attributes; also != $eq$ $ne$ $ine$, and/or
//               ($and$/$or$), parentheses, and [n] for the n-th match counting from 0.
//   p | q       both, in document order.
// Element names match case-sensitively, as written (with their prefix).
//
// Loading (load/loadXML) is synchronous. Whitespace-only text between
// elements is dropped unless preserveWhiteSpace is set. A document type
// declaration is refused (so no entity is ever defined or fetched), as are
// entity references other than the five predefined ones and character
// references, documents larger than XMLDOM_MAX_DOCUMENT_BYTES and nesting
// deeper than XMLDOM_MAX_DEPTH. A failed load leaves the document as it was
// and describes the failure in the parse-error object.
//
// save writes UTF-8 with an XML declaration, and declares every namespace an
// element or attribute was created in where it is not declared yet.
#pragma once

#include "platform/com/com.h"
#include "platform/com/oleauto.h"
#include "platform/com/stream.h"

// ---- classes
// {2933BF90-7B36-11D2-B20E-00C04F983E60}
inline constexpr CLSID CLSID_DOMDocument = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {88D96A11-F192-11D4-A65F-0040963251E5}
inline constexpr CLSID CLSID_MXNamespaceManager60 = {
    0x88D96A11, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
// The classes the XML library serves. It lies beside the platform's core
// library and is loaded at the first instance of one of them asked for (see
// CoCreateInstance); each registers itself as the library loads.
inline bool IsXmlLibraryClass(REFCLSID rclsid) {
  return rclsid == CLSID_DOMDocument || rclsid == CLSID_MXNamespaceManager60;
}

// ---- interfaces
// {2933BF81-7B36-11D2-B20E-00C04F983E60}
inline constexpr IID IID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {C90352F6-643C-4FBC-BB23-E996EB2D51FD}
inline constexpr IID IID_IMXNamespaceManager = {
    0xC90352F6, 0x643C, 0x4FBC, {0xBB, 0x23, 0xE9, 0x96, 0xEB, 0x2D, 0x51, 0xFD}};
// This system's own identifiers, {5E0D1A00-4C3B-4F7E-9A21-6B8C0D2E3Fxx}.
#define CVX_XMLDOM_IID(last) {0x5E0D1A00, 0x4C3B, 0x4F7E, {0x9A, 0x21, 0x6B, 0x8C, 0x0D, 0x2E, 0x3F, last}}
inline constexpr IID IID_IXMLDOMNode = CVX_XMLDOM_IID(0x01);
inline constexpr IID IID_IXMLDOMElement = CVX_XMLDOM_IID(0x02);
inline constexpr IID IID_IXMLDOMAttribute = CVX_XMLDOM_IID(0x03);
inline constexpr IID IID_IXMLDOMText = CVX_XMLDOM_IID(0x04);
inline constexpr IID IID_IXMLDOMNodeList = CVX_XMLDOM_IID(0x05);
inline constexpr IID IID_IXMLDOMNamedNodeMap = CVX_XMLDOM_IID(0x06);
inline constexpr IID IID_IXMLDOMParseError = CVX_XMLDOM_IID(0x07);
inline constexpr IID IID_IXMLDOMDocument2 = CVX_XMLDOM_IID(0x08);
inline constexpr IID IID_IMXNamespacePrefixes = CVX_XMLDOM_IID(0x09);
#undef CVX_XMLDOM_IID

// ---- limits and failure codes (also IXMLDOMParseError::get_errorCode)
#define XMLDOM_MAX_DOCUMENT_BYTES (8u * 1024u * 1024u)
#define XMLDOM_MAX_DEPTH 256
// The text is not well-formed XML (the reason tells where and why).
#define XMLDOM_E_NOTWELLFORMED ((HRESULT)0x80040E01L)
// The document declares a document type (refused, with any entity in it).
#define XMLDOM_E_DTDPROHIBITED ((HRESULT)0x80040E02L)
// Larger than XMLDOM_MAX_DOCUMENT_BYTES.
#define XMLDOM_E_TOOLARGE ((HRESULT)0x80040E03L)
// Elements nested deeper than XMLDOM_MAX_DEPTH.
#define XMLDOM_E_TOODEEP ((HRESULT)0x80040E04L)
// A selection pattern that cannot be read.
#define XMLDOM_E_BADQUERY ((HRESULT)0x80040E05L)
// The node cannot go there (a node into itself or its descendants, a second
// document element, an attribute as a child ...).
#define XMLDOM_E_HIERARCHY ((HRESULT)0x80040E06L)
// A name that is not a valid XML name, or a prefix that does not fit the namespace.
#define XMLDOM_E_BADNAME ((HRESULT)0x80040E07L)

enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12
};

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;

// Any node. Navigation answers S_FALSE and NULL where there is no such node.
struct IXMLDOMNode : public IUnknown {
  // "#document", "#text", "#comment", "#cdata-section", the qualified name of
  // an element or attribute, the target of a processing instruction.
  STDMETHOD(get_nodeName)(BSTR* name) PURE;
  // VT_BSTR for attributes, text, comments, CDATA and processing
  // instructions; VT_NULL for elements and the document.
  STDMETHOD(get_nodeValue)(VARIANT* value) PURE;
  STDMETHOD(put_nodeValue)(VARIANT value) PURE;
  STDMETHOD(get_nodeType)(DOMNodeType* type) PURE;
  STDMETHOD(get_parentNode)(IXMLDOMNode** parent) PURE;
  // A live list: it follows later changes of the children.
  STDMETHOD(get_childNodes)(IXMLDOMNodeList** childList) PURE;
  STDMETHOD(get_firstChild)(IXMLDOMNode** firstChild) PURE;
  STDMETHOD(get_lastChild)(IXMLDOMNode** lastChild) PURE;
  STDMETHOD(get_previousSibling)(IXMLDOMNode** previousSibling) PURE;
  STDMETHOD(get_nextSibling)(IXMLDOMNode** nextSibling) PURE;
  // Elements only (S_FALSE and NULL for other nodes).
  STDMETHOD(get_attributes)(IXMLDOMNamedNodeMap** attributeMap) PURE;
  // Moves newChild (from wherever it is, or a created node) to the end of the children.
  STDMETHOD(appendChild)(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) PURE;
  // refChild NULL (or VT_EMPTY/VT_NULL) appends.
  STDMETHOD(insertBefore)(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) PURE;
  // The removed node stays usable and can be inserted again.
  STDMETHOD(removeChild)(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) PURE;
  STDMETHOD(hasChildNodes)(VARIANT_BOOL* hasChild) PURE;
  STDMETHOD(get_ownerDocument)(IXMLDOMDocument** document) PURE;
  // The text of the node and everything below it; without preserveWhiteSpace
  // the ends are trimmed of white space.
  STDMETHOD(get_text)(BSTR* text) PURE;
  // Elements: replaces the children by one text node. Others: the value.
  STDMETHOD(put_text)(BSTR text) PURE;
  // The node written as XML (no declaration).
  STDMETHOD(get_xml)(BSTR* xmlString) PURE;
  STDMETHOD(selectNodes)(BSTR queryString, IXMLDOMNodeList** resultList) PURE;
  // S_FALSE and NULL when nothing matches; XMLDOM_E_BADQUERY and NULL for a bad pattern.
  STDMETHOD(selectSingleNode)(BSTR queryString, IXMLDOMNode** resultNode) PURE;
  // Namespace URI (empty text when none), prefix and local name of an
  // element or attribute; empty texts for other nodes.
  STDMETHOD(get_namespaceURI)(BSTR* namespaceURI) PURE;
  STDMETHOD(get_prefix)(BSTR* prefixString) PURE;
  STDMETHOD(get_baseName)(BSTR* nameString) PURE;
};

struct IXMLDOMAttribute : public IXMLDOMNode {
  STDMETHOD(get_name)(BSTR* attributeName) PURE;
  STDMETHOD(get_value)(VARIANT* attributeValue) PURE;
  // Any VARIANT that converts to text (VT_BSTR, numbers, VT_BOOL).
  STDMETHOD(put_value)(VARIANT attributeValue) PURE;
};

struct IXMLDOMText : public IXMLDOMNode {};

struct IXMLDOMElement : public IXMLDOMNode {
  STDMETHOD(get_tagName)(BSTR* tagName) PURE;
  // VT_BSTR, or S_FALSE and VT_NULL when the element has no such attribute.
  STDMETHOD(getAttribute)(BSTR name, VARIANT* value) PURE;
  STDMETHOD(setAttribute)(BSTR name, VARIANT value) PURE;
  STDMETHOD(removeAttribute)(BSTR name) PURE;
  STDMETHOD(getAttributeNode)(BSTR name, IXMLDOMAttribute** attributeNode) PURE;
  // Adds the attribute (made by createAttribute/createNode, or taken from
  // another element) or replaces the one of the same name, which is answered
  // in attributeOut (NULL when there was none; attributeOut may be NULL).
  STDMETHOD(setAttributeNode)(IXMLDOMAttribute* attribute, IXMLDOMAttribute** attributeOut) PURE;
  // Descendant elements of that name ("*" for all), in document order.
  STDMETHOD(getElementsByTagName)(BSTR tagName, IXMLDOMNodeList** resultList) PURE;
};

// A list with a cursor. nextNode answers the node at the cursor and moves it
// on (S_FALSE and NULL past the end); reset puts it back on the first node.
struct IXMLDOMNodeList : public IUnknown {
  // S_FALSE and NULL for an index out of range.
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
  STDMETHOD(get_length)(LONG* listLength) PURE;
  STDMETHOD(nextNode)(IXMLDOMNode** nextItem) PURE;
  STDMETHOD(reset)() PURE;
};

// The attributes of an element, in document order, with a cursor as above.
struct IXMLDOMNamedNodeMap : public IUnknown {
  // S_FALSE and NULL when there is no attribute of that name.
  STDMETHOD(getNamedItem)(BSTR name, IXMLDOMNode** namedItem) PURE;
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
  STDMETHOD(get_length)(LONG* listLength) PURE;
  STDMETHOD(nextNode)(IXMLDOMNode** nextItem) PURE;
  STDMETHOD(reset)() PURE;
};

// Why the last load failed (errorCode 0 and empty texts after a good load).
struct IXMLDOMParseError : public IUnknown {
  STDMETHOD(get_errorCode)(LONG* errorCode) PURE;
  STDMETHOD(get_url)(BSTR* urlString) PURE;
  STDMETHOD(get_reason)(BSTR* reasonString) PURE;
  STDMETHOD(get_line)(LONG* lineNumber) PURE;     // from 1; 0 when not tied to a place
  STDMETHOD(get_linepos)(LONG* linePosition) PURE;  // from 1
  STDMETHOD(get_filepos)(LONG* filePosition) PURE;  // byte offset
};

struct IXMLDOMDocument : public IXMLDOMNode {
  // S_FALSE and NULL when the document has no element yet.
  STDMETHOD(get_documentElement)(IXMLDOMElement** documentElement) PURE;
  // The nodes made by the create methods belong to the document but are in
  // no tree until they are inserted.
  STDMETHOD(createElement)(BSTR tagName, IXMLDOMElement** element) PURE;
  STDMETHOD(createTextNode)(BSTR data, IXMLDOMText** text) PURE;
  STDMETHOD(createAttribute)(BSTR name, IXMLDOMAttribute** attribute) PURE;
  // type: VT_I4 (or VT_I2) NODE_ELEMENT, NODE_ATTRIBUTE or NODE_TEXT, or VT_BSTR
  // "element"/"attribute"/"text". The node is created in namespaceURI (may be
  // empty) under the prefix of `name`. An attribute without prefix is in no
  // namespace whatever URI is given (as it would be after a save and load).
  STDMETHOD(createNode)(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) PURE;
  STDMETHOD(getElementsByTagName)(BSTR tagName, IXMLDOMNodeList** resultList) PURE;
  STDMETHOD(get_parseError)(IXMLDOMParseError** errorObj) PURE;
  // xmlSource: VT_BSTR file path (Windows form, as CreateFileW takes it) or
  // VT_UNKNOWN an IStream read from its current position to its end.
  // S_OK and VARIANT_TRUE when loaded; otherwise the parse error's code
  // (a failure HRESULT) and VARIANT_FALSE, and the document is unchanged.
  STDMETHOD(load)(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) PURE;
  STDMETHOD(loadXML)(BSTR bstrXML, VARIANT_BOOL* isSuccessful) PURE;
  // destination: VT_BSTR file path (replaced) or VT_UNKNOWN an IStream
  // (written at its current position). E_FAIL for a document without element.
  STDMETHOD(save)(VARIANT destination) PURE;
  STDMETHOD(get_preserveWhiteSpace)(VARIANT_BOOL* isPreserving) PURE;
  STDMETHOD(put_preserveWhiteSpace)(VARIANT_BOOL isPreserving) PURE;
};

struct IXMLDOMDocument2 : public IXMLDOMDocument {
  // "SelectionLanguage": "XSLPattern" (the only language served; any other
  // value is refused with E_INVALIDARG). Other names: E_INVALIDARG.
  STDMETHOD(setProperty)(BSTR name, VARIANT value) PURE;
  STDMETHOD(getProperty)(BSTR name, VARIANT* value) PURE;
};

// ---- namespace manager
// A list of prefixes (BSTRs), as getDeclaredPrefixes and getPrefixes answer it.
struct IMXNamespacePrefixes : public IUnknown {
  STDMETHOD(get_item)(LONG index, BSTR* prefix) PURE;  // E_INVALIDARG out of range
  STDMETHOD(get_length)(LONG* length) PURE;
};

// A stack of contexts, each holding prefix declarations; a lookup searches
// from the innermost context out. The outermost context binds "xml".
// The empty prefix stands for the default namespace.
struct IMXNamespaceManager : public IUnknown {
  // Back to the outermost context alone.
  STDMETHOD(reset)() PURE;
  // A new empty context.
  STDMETHOD(pushContext)() PURE;
  // A new context holding the declarations made on the node; with fDeep
  // also those of its ancestors that the node sees (the in-scope ones).
  STDMETHOD(pushNodeContext)(IXMLDOMNode* contextNode, VARIANT_BOOL fDeep) PURE;
  // E_FAIL when only the outermost context is left.
  STDMETHOD(popContext)() PURE;
  // Declares (or re-declares) a prefix in the innermost context;
  // E_INVALIDARG for "xml"/"xmlns", a null URI or a prefix that is not a name.
  STDMETHOD(declarePrefix)(const WCHAR* prefix, const WCHAR* namespaceURI) PURE;
  // The prefixes declared in the innermost context, in declaration order.
  STDMETHOD(getDeclaredPrefixes)(IMXNamespacePrefixes** prefixes) PURE;
  // The prefixes bound to the URI and not hidden by an inner declaration,
  // innermost first.
  STDMETHOD(getPrefixes)(const WCHAR* namespaceURI, IMXNamespacePrefixes** prefixes) PURE;
  // The URI bound to the prefix: in the in-scope declarations of
  // contextNode when it is given, else in the contexts. S_FALSE and NULL when
  // the prefix is not bound.
  STDMETHOD(getURI)(const WCHAR* prefix, IXMLDOMNode* contextNode, BSTR* uri) PURE;
};
