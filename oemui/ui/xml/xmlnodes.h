// Small DOM helpers of the rules engine: a holder that releases a node, the
// element children of a node in document order, names and texts.
#pragma once

#include <string>
#include <utility>

#include "platform/com/com.h"
#include "platform/com/oleauto.h"
#include "platform/xml/xmldom.h"

namespace cvxml {

// Holds one COM reference and releases it.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  ~Ref() { Reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  T** Out() {
    Reset();
    return &p_;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* Detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};
using NodeRef = Ref<IXMLDOMNode>;
using ListRef = Ref<IXMLDOMNodeList>;

inline bool IsElement(IXMLDOMNode* p) {
  DOMNodeType t = NODE_INVALID;
  return p != nullptr && SUCCEEDED(p->get_nodeType(&t)) && t == NODE_ELEMENT;
}

// The first element child, or the next element sibling (null at the end).
inline NodeRef FirstElementChild(IXMLDOMNode* p) {
  NodeRef cur;
  if (p == nullptr || p->get_firstChild(cur.Out()) != S_OK) return {};
  while (cur && !IsElement(cur.Get())) {
    NodeRef next;
    if (cur->get_nextSibling(next.Out()) != S_OK) return {};
    cur = std::move(next);
  }
  return cur;
}
inline NodeRef NextElementSibling(IXMLDOMNode* p) {
  NodeRef cur;
  if (p == nullptr || p->get_nextSibling(cur.Out()) != S_OK) return {};
  while (cur && !IsElement(cur.Get())) {
    NodeRef next;
    if (cur->get_nextSibling(next.Out()) != S_OK) return {};
    cur = std::move(next);
  }
  return cur;
}

// Calls f(child) for each element child in document order until f answers
// false.
template <class F>
void ForEachElementChild(IXMLDOMNode* p, F&& f) {
  for (NodeRef c = FirstElementChild(p); c; c = NextElementSibling(c.Get())) {
    if (!f(c.Get())) return;
  }
}

inline bool NodeName(IXMLDOMNode* p, std::u16string* out) {
  out->clear();
  BSTR b = nullptr;
  if (p == nullptr || FAILED(p->get_nodeName(&b))) return false;
  if (b != nullptr) *out = b;
  SysFreeString(b);
  return true;
}
inline bool NodeText(IXMLDOMNode* p, std::u16string* out) {
  out->clear();
  BSTR b = nullptr;
  if (p == nullptr || FAILED(p->get_text(&b))) return false;
  if (b != nullptr) *out = b;
  SysFreeString(b);
  return true;
}

// The first node of a query below p (null when none or the query fails).
inline NodeRef SelectOne(IXMLDOMNode* p, const char16_t* query) {
  NodeRef n;
  if (p == nullptr) return n;
  BSTR q = SysAllocString(query);
  if (q == nullptr) return n;
  if (p->selectSingleNode(q, n.Out()) != S_OK) n.Reset();
  SysFreeString(q);
  return n;
}
inline ListRef SelectAll(IXMLDOMNode* p, const char16_t* query) {
  ListRef l;
  if (p == nullptr) return l;
  BSTR q = SysAllocString(query);
  if (q == nullptr) return l;
  if (FAILED(p->selectNodes(q, l.Out()))) l.Reset();
  SysFreeString(q);
  return l;
}
inline LONG Length(IXMLDOMNodeList* l) {
  LONG n = 0;
  if (l == nullptr || FAILED(l->get_length(&n))) return 0;
  return n;
}
inline NodeRef Item(IXMLDOMNodeList* l, LONG i) {
  NodeRef n;
  if (l == nullptr || l->get_item(i, n.Out()) != S_OK) n.Reset();
  return n;
}

// The text of the first child element of that name; false when none.
inline bool ChildText(IXMLDOMNode* p, const char16_t* child, std::u16string* out) {
  out->clear();
  NodeRef c = SelectOne(p, child);
  return c && NodeText(c.Get(), out);
}

// ASCII letters compared ignoring case (keywords, element and macro names).
inline char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
inline bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}
inline bool StartsNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}
// A verb element name: its first letter exactly the verb's (lower case), the
// rest ignoring case.
inline bool IsVerb(std::u16string_view name, std::u16string_view verb) {
  return !name.empty() && !verb.empty() && name[0] == verb[0] && EqualNoCase(name, verb);
}

}  // namespace cvxml
