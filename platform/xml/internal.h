// Inside the XML area only: the tree store behind the DOM objects, loading,
// writing, namespace lookup and pattern selection.
#pragma once

#include <pugixml.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xml/xmldom.h"

namespace cvx::xml {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Live DOM objects of every kind (for the leak checks of the tests).
extern std::atomic<int> g_liveObjects;

// One tree. Nodes are never destroyed while the store lives: a node taken
// out of the tree, and a node created but not yet inserted, is kept under
// the hidden `limbo` element (a child of the document node that no walk,
// selection or save ever shows), so node objects never point at freed nodes.
// Attribute objects name their attribute by owner element and name; a
// created attribute lives on a holder element of its own under limbo.
struct Store {
  pugi::xml_document doc;
  pugi::xml_node limbo;
  bool preserveWhiteSpace = false;
  // Namespace URIs given at creation (createNode); other names take the
  // namespace their prefix is bound to where they stand.
  std::unordered_map<const void*, std::string> elementNamespace;
  std::map<std::pair<const void*, std::string>, std::string> attributeNamespace;

  Store();
  bool IsLimbo(pugi::xml_node n) const { return n == limbo; }
  // True when the node is in the tree (not under limbo).
  bool InTree(pugi::xml_node n) const;
  // The document element, or a null node.
  pugi::xml_node DocumentElement() const;
  // Children as the DOM shows them (limbo left out).
  pugi::xml_node FirstChild(pugi::xml_node n) const;
  pugi::xml_node NextSibling(pugi::xml_node n) const;
  pugi::xml_node PreviousSibling(pugi::xml_node n) const;
  pugi::xml_node LastChild(pugi::xml_node n) const;
  // The parent as the DOM shows it: null for detached nodes.
  pugi::xml_node Parent(pugi::xml_node n) const;
  // A new element/text under limbo; an attribute holder element.
  pugi::xml_node NewDetached(pugi::xml_node_type type);
  pugi::xml_node NewAttributeHolder();

  // Namespace of an element and of an attribute of `owner`.
  std::string ElementNamespace(pugi::xml_node element) const;
  std::string AttributeNamespace(pugi::xml_node owner, const std::string& name) const;
  // The URI bound to `prefix` ("" = default namespace) where `n` stands;
  // false when it is not bound.
  bool LookupNamespace(pugi::xml_node n, std::string_view prefix, std::string* uri) const;
  // The declarations `n` makes (xmlns attributes, and the binding of the
  // namespace it was created in), in order.
  std::vector<std::pair<std::string, std::string>> OwnDeclarations(pugi::xml_node n) const;
};
using StoreRef = std::shared_ptr<Store>;

// Why a load failed.
struct LoadError {
  HRESULT code = S_OK;
  std::u16string reason;
  std::u16string url;
  LONG line = 0;
  LONG linepos = 0;
  LONG filepos = 0;
};

// Builds a tree from bytes in any of the encodings served (UTF-8, UTF-16 with
// or without a byte-order mark, ISO-8859-1, windows-1252). Null and `error`
// filled when the text is refused.
StoreRef ParseBytes(std::string_view bytes, bool preserveWhiteSpace, LoadError* error);
// The same from UTF-16 text (loadXML).
StoreRef ParseText(std::u16string_view text, bool preserveWhiteSpace, LoadError* error);

// UTF-8 XML of a node; the document node gives the whole document with a
// declaration. Undeclared namespaces of created nodes are declared.
std::string Serialize(const Store& store, pugi::xml_node n);

// Text of a node and its descendants (text and CDATA), trimmed of white
// space at both ends unless the store preserves white space.
std::string TextOf(const Store& store, pugi::xml_node n);

// A node as the selection sees it: an attribute when `attr` is not empty.
struct Item {
  pugi::xml_node node;
  std::string attr;
};

// Runs a pattern from `context`. XMLDOM_E_BADQUERY for a pattern that
// cannot be read; S_OK otherwise (the result may be empty).
HRESULT Select(const Store& store, const Item& context, std::u16string_view pattern, std::vector<Item>* result);

// Names: an XML name, and the prefix/local parts of a qualified name.
bool IsXmlName(std::string_view name);
std::string_view PrefixOf(std::string_view qname);
std::string_view LocalOf(std::string_view qname);

// The tree position behind a node object of this area (false for any other
// object). `attr` is set for attribute nodes.
bool UnwrapNode(IXMLDOMNode* node, StoreRef* store, pugi::xml_node* n, std::string* attr);

// Text conversions at the interface.
std::string ToUtf8(const WCHAR* text);
std::string BstrToUtf8(BSTR text);
BSTR Utf8ToBstr(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace cvx::xml
