// The tree store: hidden room for detached nodes, namespace lookup, loading
// with its limits, and writing.
#include <cctype>
#include <cstring>
#include <unordered_set>

#include "platform/base/codepage.h"
#include "platform/base/wstring.h"
#include "platform/xml/internal.h"

namespace cvx::xml {

// Keeps an XML tree in a pugixml document and carries it from raw input through namespace lookup
// to written text. Input is decoded to UTF-8, scanned by CheckMarkup before pugixml builds
// anything, then walked by CheckTree; a failure at any stage returns null with the LoadError
// filled in. An element named #limbo sits at the top level as parent of detached nodes, and the
// Store navigation methods step over it. Namespaces come from xmlns attributes plus two side
// tables keyed on pugixml's internal node pointers; Writer turns table entries into declarations
// where no matching binding is in force.
std::atomic<int> g_liveObjects{0};

// ------------------------------------------------------------ names, text

namespace {
// Bytes from 0x80 up are accepted without decoding, so non-ASCII letters pass as UTF-8 sequences.
// The parameter is unsigned because std::isalpha is undefined for negative values.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Works byte by byte on UTF-8. "p:item" passes, since the colon counts as a name character, while
// "1a", "#limbo" and the empty string fail on their first byte.
bool IsXmlName(std::string_view name) {
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// Splits at the first colon: "p:item" gives "p", and a name without a colon gives an empty prefix.
// The result is a view into the argument, so the argument must outlive it.
std::string_view PrefixOf(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalOf(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string ToUtf8(const WCHAR* text) { return cvx::base::WideToUtf8(text); }

// The length comes from SysStringLen rather than a terminator, so embedded null characters
// survive. A null BSTR counts as the empty string.
std::string BstrToUtf8(BSTR text) {
  if (!text) return std::string();
  return cvx::base::WideToUtf8(std::u16string_view(text, SysStringLen(text)));
}

// The caller owns the result and releases it with SysFreeString. It is null when the allocation
// fails.
BSTR Utf8ToBstr(std::string_view text) {
  std::u16string w = cvx::base::Utf8ToWide(text);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// Ordinal comparison folds case without regard to locale. Explicit lengths let embedded nulls take
// part in the comparison.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  std::u16string wa = cvx::base::Utf8ToWide(a), wb = cvx::base::Utf8ToWide(b);
  return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
}

// ------------------------------------------------------------------ store

Store::Store() { limbo = doc.append_child("#limbo"); }

// Climbs towards the document. Meeting limbo on the way, or starting at it, means the node is
// detached; running off the top means it is attached, which is also the answer for a null node.
bool Store::InTree(pugi::xml_node n) const {
  for (; n; n = n.parent())
    if (n == limbo) return false;
  return true;
}

// Takes the type test and the limbo test together because limbo is itself an element. Returns a
// null node when the document has no element of its own.
pugi::xml_node Store::DocumentElement() const {
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && c != limbo) return c;
  return pugi::xml_node();
}

// Limbo comes first when a tree is built by hand, since the constructor appends it to an empty
// document, and last after a load.
pugi::xml_node Store::FirstChild(pugi::xml_node n) const {
  pugi::xml_node c = n.first_child();
  return c == limbo ? NextSibling(c) : c;
}

// There is a single limbo node, so one extra step is enough to pass it.
pugi::xml_node Store::NextSibling(pugi::xml_node n) const {
  pugi::xml_node c = n.next_sibling();
  return c == limbo ? c.next_sibling() : c;
}

pugi::xml_node Store::PreviousSibling(pugi::xml_node n) const {
  pugi::xml_node c = n.previous_sibling();
  return c == limbo ? c.previous_sibling() : c;
}

pugi::xml_node Store::LastChild(pugi::xml_node n) const {
  pugi::xml_node c = n.last_child();
  return c == limbo ? c.previous_sibling() : c;
}

// A node directly under limbo reports no parent, which hides the holding element from callers.
pugi::xml_node Store::Parent(pugi::xml_node n) const {
  pugi::xml_node p = n.parent();
  return p == limbo ? pugi::xml_node() : p;
}

// A pugixml node needs a parent and lives in its document's memory, so a node not yet inserted is
// created under limbo.
pugi::xml_node Store::NewDetached(pugi::xml_node_type type) { return limbo.append_child(type); }

// The '#' keeps the holder's name apart from real elements, as IsXmlName rejects it.
pugi::xml_node Store::NewAttributeHolder() { return limbo.append_child("#attribute"); }

// Gives the prefix and URI pairs that hold from this element on, with "" standing for the default
// namespace. Explicit xmlns attributes come first, then the binding implied by the namespace the
// element was created in.
std::vector<std::pair<std::string, std::string>> Store::OwnDeclarations(pugi::xml_node n) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (n.type() != pugi::node_element || n == limbo) return out;
  for (pugi::xml_attribute a : n.attributes()) {
    std::string_view name = a.name();
    if (name == "xmlns")
      out.emplace_back("", a.value());
    else if (name.substr(0, 6) == "xmlns:")
      out.emplace_back(std::string(name.substr(6)), a.value());
  }
  // An element "p:item" recorded with "urn:a" and carrying no xmlns:p attribute yields the extra
  // pair ("p", "urn:a"). Without it, descendants using p would find no binding until the tree had
  // been written and read back.
  auto it = elementNamespace.find(n.internal_object());
  if (it != elementNamespace.end()) {
    std::string prefix(PrefixOf(n.name()));
    bool declared = false;
    // An explicit attribute wins over the recorded namespace, so a prefix is not given twice with
    // different URIs.
    for (auto& d : out) declared |= d.first == prefix;
    if (!declared) out.emplace_back(prefix, it->second);
  }
  return out;
}

// Returns false only for a non-empty prefix that nothing binds, and then leaves *uri untouched.
// The prefixes xml and xmlns are fixed by the namespace standard and are answered before the tree
// is consulted.
bool Store::LookupNamespace(pugi::xml_node n, std::string_view prefix, std::string* uri) const {
  if (prefix == "xml") {
    *uri = kXmlNamespace;
    return true;
  }
  if (prefix == "xmlns") {
    *uri = kXmlnsNamespace;
    return true;
  }
  // Walks from the node upwards, so the nearest declaration shadows outer ones. Stopping at limbo
  // keeps a detached subtree from looking further than its own top.
  for (; n && n != limbo; n = n.parent()) {
    if (n.type() != pugi::node_element) continue;
    for (auto& d : OwnDeclarations(n)) {
      if (d.first == prefix) {
        *uri = d.second;
        return true;
      }
    }
  }
  // An unprefixed name outside any default declaration has no namespace.
  if (prefix.empty()) {
    uri->clear();
    return true;
  }
  return false;
}

// The recorded namespace takes priority over the prefix in the name. When the lookup fails, uri
// stays empty, so an unbound prefix reads as no namespace.
std::string Store::ElementNamespace(pugi::xml_node element) const {
  auto it = elementNamespace.find(element.internal_object());
  if (it != elementNamespace.end()) return it->second;
  std::string uri;
  LookupNamespace(element, PrefixOf(element.name()), &uri);
  return uri;
}

std::string Store::AttributeNamespace(pugi::xml_node owner, const std::string& name) const {
  if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) return std::string(kXmlnsNamespace);
  // The key pairs the owner with the full name, so equal attribute names on different elements
  // keep separate entries.
  auto it = attributeNamespace.find({owner.internal_object(), name});
  if (it != attributeNamespace.end()) return it->second;
  std::string_view prefix = PrefixOf(name);
  std::string uri;
  // An unprefixed attribute has no namespace: unlike an element it does not take the default one,
  // so the lookup is skipped for an empty prefix.
  if (!prefix.empty()) LookupNamespace(owner, prefix, &uri);
  return uri;
}

// ---------------------------------------------------------------- loading

namespace {

// Fills in the whole error. Unless placed is true, the three position fields stay zero and the
// reason gets no position suffix.
void Fail(LoadError* e, HRESULT code, const std::string& reason, std::string_view text = {}, size_t offset = 0,
          bool placed = false) {
  e->code = code;
  e->reason = cvx::base::Utf8ToWide(reason);
  e->line = e->linepos = e->filepos = 0;
  if (placed) {
    LONG line = 1, pos = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so position counts
        // characters while filepos counts bytes.
        pos = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++pos;
      }
    }
    e->line = line;
    e->linepos = pos;
    // The offset refers to the UTF-8 text handed to the parser, after a byte order mark has been
    // removed and any conversion made.
    e->filepos = static_cast<LONG>(offset);
    e->reason += cvx::base::Utf8ToWide(" (line " + std::to_string(line) + ", position " + std::to_string(pos) + ")");
  }
}

// The index must not exceed s.size(), because substr throws beyond it. A prefix longer than the
// remaining text simply compares unequal.
bool StartsWith(std::string_view s, size_t at, std::string_view what) { return s.substr(at, what.size()) == what; }

// A reference at s[i] ('&'): one of the five predefined entities, or a
// character reference to a character XML allows.
bool CheckReference(std::string_view s, size_t i, LoadError* error) {
  size_t semi = s.find(';', i);
  // The 32-byte bound keeps a stray '&' from pairing with a distant semicolon and pulling a long
  // stretch of text into the error message.
  bool ok = semi != std::string_view::npos && semi - i <= 32;
  std::string_view ref = ok ? s.substr(i + 1, semi - i - 1) : std::string_view();
  if (ok) {
    if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") return true;
    if (ref.size() > 1 && ref[0] == '#') {
      bool hex = ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      // Accumulation stops once the value passes 0x10FFFF, so a long run of digits cannot overflow
      // and still fails the range test. For "&#x41;" the digits give 4, then 4 * 16 + 1 = 65.
      unsigned long long code = 0;
      ok = !digits.empty();
      for (char d : digits) {
        unsigned char u = static_cast<unsigned char>(d);
        if (hex ? !std::isxdigit(u) : !std::isdigit(u)) ok = false;
        if (ok && code <= 0x10FFFF) code = code * (hex ? 16 : 10) + (std::isdigit(u) ? u - '0' : (u | 0x20) - 'a' + 10);
      }
      // Excludes control characters other than tab, line feed and carriage return, and also the
      // surrogates and the noncharacters FFFE and FFFF, which XML does not allow even as
      // references.
      ok = ok && code <= 0x10FFFF && (code >= 0x20 || code == 0x9 || code == 0xA || code == 0xD) &&
           !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
    } else if (IsXmlName(ref)) {
      Fail(error, XMLDOM_E_NOTWELLFORMED, "reference to undefined entity '" + std::string(ref) + "'", s, i, true);
      return false;
    } else {
      ok = false;
    }
  }
  if (!ok) Fail(error, XMLDOM_E_NOTWELLFORMED, "'&' that does not start a valid reference", s, i, true);
  return ok;
}

// Refuses, before anything is built, what the parser would pass over
// silently or build at length: a document type declaration (and with it
// every entity definition), references to other entities and to characters
// XML does not allow, and nesting deeper than the limit.
bool CheckMarkup(std::string_view s, LoadError* error) {
  size_t i = 0;
  int depth = 0;
  // One forward pass, with i resting on the next unread byte. Comments, CDATA and processing
  // instructions are jumped over whole, so a '&' or '<' inside them is not taken for markup.
  while (i < s.size()) {
    char c = s[i];
    if (c == '&') {
      if (!CheckReference(s, i, error)) return false;
    } else if (c == '<') {
      std::string_view end;
      size_t skip = 0;
      if (StartsWith(s, i, "<!--")) {
        end = "-->";
        skip = 4;
      } else if (StartsWith(s, i, "<![CDATA[")) {
        end = "]]>";
        skip = 9;
      } else if (StartsWith(s, i, "<?")) {
        end = "?>";
        skip = 2;
      } else if (StartsWith(s, i, "<!DOCTYPE") || StartsWith(s, i, "<!ENTITY")) {
        Fail(error, XMLDOM_E_DTDPROHIBITED, "a document type declaration is not allowed", s, i, true);
        return false;
      } else if (StartsWith(s, i, "</")) {
        // An end tag without a matching start tag must not push the depth below zero. No skip is
        // set here, so the scan goes on with the next byte.
        if (depth > 0) --depth;
      } else if (i + 1 < s.size() && IsNameStart(static_cast<unsigned char>(s[i + 1]))) {
        // A start tag: to its '>' outside quoted values, checking the
        // references in the values on the way.
        size_t j = i + 1;
        char quote = 0;
        for (; j < s.size(); ++j) {
          char t = s[j];
          // Inside a value only the same quote character closes it, so a '>' or the other kind of
          // quote there does not end the tag.
          if (quote) {
            if (t == quote) quote = 0;
            else if (t == '&' && !CheckReference(s, j, error)) return false;
          } else if (t == '"' || t == '\'') {
            quote = t;
          } else if (t == '>') {
            break;
          }
        }
        if (j == s.size()) return true;  // the parser reports the open tag
        // A tag ending in "/>" opens no level and leaves depth alone. A depth equal to the limit
        // still passes; the next open tag fails.
        if (s[j - 1] != '/' && ++depth > XMLDOM_MAX_DEPTH) {
          Fail(error, XMLDOM_E_TOODEEP,
               "elements nested deeper than " + std::to_string(XMLDOM_MAX_DEPTH) + " levels", s, i, true);
          return false;
        }
        i = j + 1;
        continue;
      }
      if (skip) {
        // Searching behind the opening mark keeps its characters from serving as the end: in
        // "<!-->" the two dashes belong to the opening.
        size_t j = s.find(end, i + skip);
        if (j == std::string_view::npos) return true;  // the parser reports the open construct
        i = j + end.size();
        continue;
      }
    }
    ++i;
  }
  return true;
}

// Depth of element nesting, attribute names unique per element, the shape of
// the document level; walked without recursion.
bool CheckTree(const Store& store, std::string_view text, LoadError* error) {
  int elements = 0;
  // Whitespace between top-level nodes is tolerated, but CDATA is refused there even when blank.
  // Going through the Store methods keeps limbo out of the element count.
  for (pugi::xml_node c = store.FirstChild(store.doc); c; c = store.NextSibling(c)) {
    switch (c.type()) {
      case pugi::node_element: ++elements; break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        if (c.type() == pugi::node_cdata || std::string_view(c.value()).find_first_not_of(" \t\r\n") !=
                                                 std::string_view::npos) {
          Fail(error, XMLDOM_E_NOTWELLFORMED, "text outside the document element", text, c.offset_debug(), true);
          return false;
        }
        break;
      default: break;
    }
  }
  if (elements != 1) {
    Fail(error, XMLDOM_E_NOTWELLFORMED,
         elements ? "more than one document element" : "the document has no document element");
    return false;
  }
  pugi::xml_node root = store.DocumentElement();
  pugi::xml_node n = root;
  int depth = 1;
  // The views point at names held by the tree, which does not change during the walk. The set is
  // cleared and reused from element to element.
  std::unordered_set<std::string_view> seen;
  while (n) {
    if (depth > XMLDOM_MAX_DEPTH) {
      Fail(error, XMLDOM_E_TOODEEP,
           "elements nested deeper than " + std::to_string(XMLDOM_MAX_DEPTH) + " levels", text, n.offset_debug(),
           true);
      return false;
    }
    // A lone attribute cannot be a duplicate, so the set is touched only from two attributes up.
    if (n.first_attribute() && n.first_attribute().next_attribute()) {
      seen.clear();
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (!seen.insert(a.name()).second) {
          Fail(error, XMLDOM_E_NOTWELLFORMED, std::string("attribute '") + a.name() + "' given twice", text,
               n.offset_debug(), true);
          return false;
        }
      }
    }
    if (n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    // With no child to enter, climb until some node has a next sibling. Stopping at root keeps the
    // walk from running on into limbo or other top-level nodes.
    while (n && n != root && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return true;
}

// The shared end of the loading paths; text must already be UTF-8 without a byte order mark. The
// size test comes first so that the scans and the parser work on bounded input.
StoreRef ParseUtf8(std::string_view text, bool preserveWhiteSpace, LoadError* error) {
  if (text.size() > XMLDOM_MAX_DOCUMENT_BYTES) {
    Fail(error, XMLDOM_E_TOOLARGE,
         "the document is larger than " + std::to_string(XMLDOM_MAX_DOCUMENT_BYTES) + " bytes");
    return nullptr;
  }
  if (!CheckMarkup(text, error)) return nullptr;
  auto store = std::make_shared<Store>();
  unsigned flags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                   pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                   pugi::parse_fragment;  // keeps text outside the document element, to refuse it
  if (preserveWhiteSpace) flags |= pugi::parse_ws_pcdata;
  pugi::xml_parse_result r = store->doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
  if (!r) {
    std::string reason = r.description();
    // pugixml reports an input that ends with open elements as a mismatched end tag. An offset at
    // the end of the text tells that case apart and gets a clearer reason.
    if (r.status == pugi::status_end_element_mismatch && static_cast<size_t>(r.offset) >= text.size())
      reason = "the document ends before its elements are closed";
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    Fail(error, XMLDOM_E_NOTWELLFORMED, reason, text, static_cast<size_t>(r.offset), true);
    return nullptr;
  }
  // load_buffer clears the document and with it the limbo made by the constructor, so a new one is
  // added. This has to precede CheckTree, whose navigation compares nodes with limbo.
  store->limbo = store->doc.append_child("#limbo");
  store->preserveWhiteSpace = preserveWhiteSpace;
  if (!CheckTree(*store, text, error)) return nullptr;
  // CheckTree has let only blank text through at this level, and it is dropped here even when
  // white space is preserved. The next sibling is fetched first because removal destroys the
  // current node.
  for (pugi::xml_node c = store->doc.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_pcdata) store->doc.remove_child(c);
    c = next;
  }
  *error = LoadError{};
  return store;
}

// An odd last byte is dropped by the division. The bytes 3C 00 read as '<' in little-endian order,
// and 00 3C as the same character in big-endian order.
std::u16string Utf16FromBytes(std::string_view b, bool bigEndian) {
  std::u16string w(b.size() / 2, u'\0');
  for (size_t i = 0; i < w.size(); ++i) {
    unsigned char hi = static_cast<unsigned char>(b[2 * i + (bigEndian ? 0 : 1)]);
    unsigned char lo = static_cast<unsigned char>(b[2 * i + (bigEndian ? 1 : 0)]);
    w[i] = static_cast<char16_t>((hi << 8) | lo);
  }
  return w;
}

// The encoding named in the XML declaration, lower case ("" when none).
std::string DeclaredEncoding(std::string_view b) {
  if (!StartsWith(b, 0, "<?xml")) return "";
  size_t end = b.find("?>");
  // When the declaration is never closed, the search is held to the first 200 bytes instead of
  // covering the whole document.
  std::string_view decl = b.substr(0, end == std::string_view::npos ? std::min<size_t>(b.size(), 200) : end);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return "";
  size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return "";
  // The closing quote must be the same character as the opening one. encoding="UTF-8" comes back
  // as "utf-8", ready for the comparisons in ParseBytes.
  size_t q2 = decl.find(decl[q], q + 1);
  if (q2 == std::string_view::npos) return "";
  std::string enc(decl.substr(q + 1, q2 - q - 1));
  for (char& c : enc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return enc;
}

}  // namespace

StoreRef ParseText(std::u16string_view text, bool preserveWhiteSpace, LoadError* error) {
  // Two bytes per UTF-16 unit make the limit half as many units. ParseUtf8 tests the size again
  // because a unit can take three bytes in UTF-8.
  if (text.size() > XMLDOM_MAX_DOCUMENT_BYTES / 2) {
    Fail(error, XMLDOM_E_TOOLARGE,
         "the document is larger than " + std::to_string(XMLDOM_MAX_DOCUMENT_BYTES) + " bytes");
    return nullptr;
  }
  // An encoding named in the XML declaration is not consulted on this path, as the text is already
  // decoded.
  if (!text.empty() && text[0] == u'\xFEFF') text.remove_prefix(1);
  std::string utf8 = cvx::base::WideToUtf8(text);
  return ParseUtf8(utf8, preserveWhiteSpace, error);
}

// Chooses the decoding by byte order mark first, then by the zero byte beside a leading '<' in
// unmarked UTF-16, then by the declaration. The declaration comes last because it can only be
// searched as single bytes once UTF-16 is ruled out.
StoreRef ParseBytes(std::string_view b, bool preserveWhiteSpace, LoadError* error) {
  if (b.size() > XMLDOM_MAX_DOCUMENT_BYTES) {
    Fail(error, XMLDOM_E_TOOLARGE,
         "the document is larger than " + std::to_string(XMLDOM_MAX_DOCUMENT_BYTES) + " bytes");
    return nullptr;
  }
  // Past the end this yields 0x100, a value no byte can have, so the tests below work on inputs
  // shorter than a mark.
  auto u = [&](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0x100u; };
  if (u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) return ParseUtf8(b.substr(3), preserveWhiteSpace, error);
  if (u(0) == 0xFF && u(1) == 0xFE) return ParseText(Utf16FromBytes(b.substr(2), false), preserveWhiteSpace, error);
  if (u(0) == 0xFE && u(1) == 0xFF) return ParseText(Utf16FromBytes(b.substr(2), true), preserveWhiteSpace, error);
  if (u(0) == '<' && u(1) == 0) return ParseText(Utf16FromBytes(b, false), preserveWhiteSpace, error);
  if (u(0) == 0 && u(1) == '<') return ParseText(Utf16FromBytes(b, true), preserveWhiteSpace, error);
  std::string enc = DeclaredEncoding(b);
  if (enc.empty() || enc == "utf-8" || enc == "utf8" || enc == "us-ascii" || enc == "ascii")
    return ParseUtf8(b, preserveWhiteSpace, error);
  if (enc == "iso-8859-1" || enc == "latin1" || enc == "iso_8859-1") {
    std::u16string w(b.size(), u'\0');
    // ISO-8859-1 byte values equal their code points, so E9 becomes U+00E9 by widening alone.
    for (size_t i = 0; i < b.size(); ++i) w[i] = static_cast<char16_t>(static_cast<unsigned char>(b[i]));
    return ParseText(w, preserveWhiteSpace, error);
  }
  if (enc == "windows-1252" || enc == "cp1252")
    return ParseText(cvx::base::AnsiToWide(b), preserveWhiteSpace, error);
  Fail(error, XMLDOM_E_NOTWELLFORMED, "the encoding '" + enc + "' is not supported");
  return nullptr;
}

// ---------------------------------------------------------------- writing

namespace {

// A parser turns a raw line feed or tab in an attribute into a space, and a raw carriage return
// anywhere into a line feed, so these are written as character references to survive a reload.
// Escaping '>' also keeps "]]>" out of ordinary text.
void Escape(std::string& out, std::string_view s, bool attribute) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute)
          out += "&quot;";
        else
          out += c;
        break;
      case '\n':
        if (attribute)
          out += "&#10;";
        else
          out += c;
        break;
      case '\r': out += "&#13;"; break;
      case '\t':
        if (attribute)
          out += "&#9;";
        else
          out += c;
        break;
      default: out += c;
    }
  }
}

struct Writer {
  const Store& store;
  std::string out;
  // Bindings in force while writing, innermost last.
  std::vector<std::pair<std::string, std::string>> scope;

  // The innermost binding of the prefix decides, even when an outer one would match. With no
  // binding at all, only the empty prefix with the empty URI is in force.
  bool Bound(const std::string& prefix, const std::string& uri) const {
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
      if (it->first == prefix) return it->second == uri;
    return prefix.empty() && uri.empty();
  }

  void Element(pugi::xml_node n) {
    // The scope is used as a stack: what this element adds is cut off again at the end, so its
    // siblings do not see it.
    size_t mark = scope.size();
    out += '<';
    out += n.name();
    std::vector<std::string> names;
    // The element's own declarations are collected before anything is added, because attribute
    // order carries no meaning and a later xmlns attribute must count too.
    for (pugi::xml_attribute a : n.attributes()) {
      std::string_view name = a.name();
      if (name == "xmlns") scope.emplace_back("", a.value());
      if (name.substr(0, 6) == "xmlns:") scope.emplace_back(std::string(name.substr(6)), a.value());
      names.emplace_back(name);
    }
    // Namespaces the element and its attributes were created in.
    auto declare = [&](const std::string& prefix, const std::string& uri) {
      // An element recorded with no namespace under a parent whose default is "urn:a" is not bound
      // here, so xmlns="" gets written and the element does not fall into the parent's namespace.
      if (Bound(prefix, uri)) return;
      std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
      for (auto& have : names)
        if (have == attr) return;  // declared otherwise by the caller's own attribute
      out += ' ';
      out += attr;
      out += "=\"";
      Escape(out, uri, true);
      out += '"';
      // Recording the new declaration in both lists keeps a second attribute with the same prefix
      // and URI from writing it again.
      names.push_back(attr);
      scope.emplace_back(prefix, uri);
    };
    auto en = store.elementNamespace.find(n.internal_object());
    if (en != store.elementNamespace.end()) declare(std::string(PrefixOf(n.name())), en->second);
    for (pugi::xml_attribute a : n.attributes()) {
      auto an = store.attributeNamespace.find({n.internal_object(), a.name()});
      std::string prefix(PrefixOf(a.name()));
      // Unprefixed attributes have no namespace to declare, and names with the xmlns prefix are
      // declarations themselves.
      if (an != store.attributeNamespace.end() && !prefix.empty() && prefix != "xmlns") declare(prefix, an->second);
    }
    for (pugi::xml_attribute a : n.attributes()) {
      out += ' ';
      out += a.name();
      out += "=\"";
      Escape(out, a.value(), true);
      out += '"';
    }
    if (!n.first_child()) {
      out += "/>";
    } else {
      out += '>';
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) Node(c);
      out += "</";
      out += n.name();
      out += '>';
    }
    scope.resize(mark);
  }

  void Node(pugi::xml_node n) {
    switch (n.type()) {
      case pugi::node_element: Element(n); break;
      case pugi::node_pcdata: Escape(out, n.value(), false); break;
      case pugi::node_cdata:
        out += "<![CDATA[";
        out += n.value();
        out += "]]>";
        break;
      case pugi::node_comment:
        out += "<!--";
        out += n.value();
        out += "-->";
        break;
      case pugi::node_pi:
        out += "<?";
        out += n.name();
        // The separating space is written only when there is a value, so an instruction without
        // data comes out as "<?name?>".
        if (*n.value()) {
          out += ' ';
          out += n.value();
        }
        out += "?>";
        break;
      default: break;
    }
  }
};

}  // namespace

// Writes either the whole document with a declaration line or one node without it. For a node
// inside the tree, namespaces bound by its ancestors are not declared again, so a fragment can use
// prefixes it does not declare. A null node gives an empty string.
std::string Serialize(const Store& store, pugi::xml_node n) {
  Writer w{store, {}, {}};
  if (n.type() != pugi::node_document) {
    // The bindings the node sees from above are in force already.
    std::vector<pugi::xml_node> above;
    for (pugi::xml_node p = store.Parent(n); p && p.type() == pugi::node_element; p = store.Parent(p))
      above.push_back(p);
    // The ancestors were gathered from the inside out; reversing them puts the innermost binding
    // last, where Bound looks first.
    for (auto it = above.rbegin(); it != above.rend(); ++it)
      for (auto& d : store.OwnDeclarations(*it)) w.scope.push_back(d);
    w.Node(n);
    return w.out;
  }
  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (pugi::xml_node c = store.FirstChild(n); c; c = store.NextSibling(c)) {
    // The output is UTF-8 and already has its own declaration line, so a stored declaration, which
    // may name another encoding, is left out.
    if (c.type() == pugi::node_declaration) continue;
    w.Node(c);
    w.out += '\n';
  }
  return w.out;
}

// For an element or document, joins the text and CDATA below it in document order and passes over
// comments and instructions: <a>x<b>y</b><!--c-->z</a> gives "xyz". A comment or instruction asked
// for directly returns its own value.
std::string TextOf(const Store& store, pugi::xml_node n) {
  std::string text;
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi: text = n.value(); break;
    case pugi::node_element:
    case pugi::node_document: {
      pugi::xml_node c = store.FirstChild(n);
      while (c) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
        if (c.first_child() && c != store.limbo) {
          c = c.first_child();
          continue;
        }
        while (c && c != n && !store.NextSibling(c)) c = c.parent();
        // Climbing back to n, or past the top, means the subtree is finished. Without the test
        // against n the walk would continue into n's siblings.
        if (!c || c == n) break;
        c = store.NextSibling(c);
      }
      break;
    }
    default: break;
  }
  // Trimming applies to the joined result and only at its two ends, so " x " followed by "y"
  // becomes "x y".
  if (!store.preserveWhiteSpace) {
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    text = text.substr(b, e - b);
  }
  return text;
}

}  // namespace cvx::xml
