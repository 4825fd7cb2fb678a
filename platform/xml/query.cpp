// Selection patterns: a reader of the pattern language described in
// xmldom.h, and its evaluation over the tree store.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/base/codepage.h"
#include "platform/xml/internal.h"

namespace cvx::xml {
namespace {

// ------------------------------------------------------------------ tokens

enum class Tok { End, Slash, DSlash, Dot, DDot, Star, At, LBr, RBr, LPar, RPar, Pipe, Op, Name, Str, Num, Bad };

// text is the slice of the pattern as written, except that a Str loses its quotes and a $word$
// operator is put in lower case.
struct Token {
  Tok type;
  std::string text;
};

bool NameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool NameChar(unsigned char c) { return NameStart(c) || std::isdigit(c) || c == '-' || c == '.' || c == ':'; }

// Cuts the pattern into tokens and closes the list with End. A character that starts no token, or
// an unclosed quote or $, discards what was read and returns a lone Bad token; no rule of the
// reader accepts Bad, so the whole pattern is refused. The list has at least one token in both
// cases, which Peek() needs.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    auto push = [&](Tok t, size_t len) {
      out.push_back({t, std::string(s.substr(i, len))});
      i += len;
    };
    if (c == '/') {
      if (i + 1 < s.size() && s[i + 1] == '/')
        push(Tok::DSlash, 2);
      else
        push(Tok::Slash, 1);
    } else if (c == '.' && i + 1 < s.size() && s[i + 1] == '.') {
      push(Tok::DDot, 2);
    } else if (c == '.' && !(i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      push(Tok::Dot, 1);
    } else if (c == '*') {
      push(Tok::Star, 1);
    } else if (c == '@') {
      push(Tok::At, 1);
    } else if (c == '[') {
      push(Tok::LBr, 1);
    } else if (c == ']') {
      push(Tok::RBr, 1);
    } else if (c == '(') {
      push(Tok::LPar, 1);
    } else if (c == ')') {
      push(Tok::RPar, 1);
    } else if (c == '|') {
      push(Tok::Pipe, 1);
    } else if (c == '=') {
      push(Tok::Op, 1);
    } else if (c == '!' && i + 1 < s.size() && s[i + 1] == '=') {
      push(Tok::Op, 2);
    } else if (c == '$') {
      size_t j = s.find('$', i + 1);
      if (j == std::string_view::npos) return {{Tok::Bad, ""}};
      std::string op(s.substr(i, j - i + 1));
      for (char& ch : op) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      out.push_back({Tok::Op, op});
      i = j + 1;
    } else if (c == '"' || c == '\'') {
      size_t j = s.find(static_cast<char>(c), i + 1);
      if (j == std::string_view::npos) return {{Tok::Bad, ""}};
      out.push_back({Tok::Str, std::string(s.substr(i + 1, j - i - 1))});
      i = j + 1;
    } else if (std::isdigit(c) || c == '.') {
      // Digits and dots are gathered without checking their shape: 1.2.3 becomes one Num, and the
      // reader refuses it when strtol or strtod stops early.
      size_t j = i;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      push(Tok::Num, j - i);
    } else if (NameStart(c)) {
      size_t j = i;
      while (j < s.size() && NameChar(static_cast<unsigned char>(s[j]))) ++j;
      push(Tok::Name, j - i);
    } else {
      return {{Tok::Bad, ""}};
    }
  }
  out.push_back({Tok::End, ""});
  return out;
}

// -------------------------------------------------------------------- tree

enum class Axis { Child, Descendant, Self, Parent, Attribute, DescendantAttribute };
// AnyElement also serves '@*' on the two attribute axes, where it stands for attributes other than
// namespace declarations.
enum class Test { Name, AnyElement, Text, AnyNode, Comment };

struct Expr;

// Either a position (isIndex, counted from 0) or a condition in expr, which stays null for a
// position.
struct Predicate {
  bool isIndex = false;
  long index = 0;
  std::unique_ptr<Expr> expr;
};

struct Step {
  Axis axis = Axis::Child;
  Test test = Test::Name;
  std::string name;
  std::vector<Predicate> predicates;
};

struct Path {
  bool absolute = false;
  std::vector<Step> steps;
};

// kind decides which fields count: Or, And and Compare use a and b, Not uses a alone, PathValue
// uses path, and the two literals use text or number.
struct Expr {
  enum Kind { Or, And, Not, Compare, PathValue, Text, Number } kind = Text;
  std::unique_ptr<Expr> a, b;
  std::string op;  // Compare: "=", "!=", "$ieq$", "$ine$"
  Path path;
  std::string text;
  double number = 0;
};

using Union = std::vector<Path>;

// ------------------------------------------------------------------ reader

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  // End must follow the last path, so leftovers refuse the pattern: in "a b" the path stops after
  // a, and b is still waiting.
  bool ParseUnion(Union* u) {
    do {
      Path p;
      if (!ParsePath(&p)) return false;
      u->push_back(std::move(p));
    } while (Accept(Tok::Pipe));
    return Peek() == Tok::End;
  }

 private:
  // Looking past the list gives its last token, so Peek(1) is valid even at End.
  Tok Peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)].type; }
  const std::string& Text() const { return t_[pos_].text; }
  bool Accept(Tok t) {
    if (Peek() != t) return false;
    ++pos_;
    return true;
  }

  bool StartsStep() const {
    Tok t = Peek();
    return t == Tok::Dot || t == Tok::DDot || t == Tok::Star || t == Tok::At || t == Tok::Name;
  }

  // Reads steps until no slash follows. The flag carries a '//' over to the step after it, where
  // it selects a descendant axis. A slash must be followed by a step, save a leading single '/',
  // so "a/" and "//" alone are refused.
  bool ParsePath(Path* p) {
    bool descendant = false;
    if (Accept(Tok::Slash)) {
      p->absolute = true;
      if (!StartsStep()) return true;  // "/" alone: the document
    } else if (Accept(Tok::DSlash)) {
      p->absolute = true;
      descendant = true;
    }
    for (;;) {
      Step s;
      if (!ParseStep(descendant, &s)) return false;
      p->steps.push_back(std::move(s));
      if (Accept(Tok::Slash))
        descendant = false;
      else if (Accept(Tok::DSlash))
        descendant = true;
      else
        return true;
    }
  }

  bool ParseStep(bool descendant, Step* s) {
    if (Accept(Tok::Dot)) {
      s->axis = Axis::Self;
      s->test = Test::AnyNode;
      if (descendant) return false;
    } else if (Accept(Tok::DDot)) {
      s->axis = Axis::Parent;
      s->test = Test::AnyNode;
      if (descendant) return false;
    } else if (Accept(Tok::At)) {
      s->axis = descendant ? Axis::DescendantAttribute : Axis::Attribute;
      if (Accept(Tok::Star)) {
        s->test = Test::AnyElement;
      } else if (Peek() == Tok::Name) {
        s->name = Text();
        ++pos_;
      } else {
        return false;
      }
    } else {
      s->axis = descendant ? Axis::Descendant : Axis::Child;
      if (Accept(Tok::Star)) {
        s->test = Test::AnyElement;
      } else if (Peek() == Tok::Name) {
        std::string name = Text();
        ++pos_;
        // A parenthesis after the name makes it a node test: text() selects text nodes, while text
        // selects child elements of that name.
        if (Peek() == Tok::LPar) {
          ++pos_;
          if (!Accept(Tok::RPar)) return false;
          if (name == "text")
            s->test = Test::Text;
          else if (name == "node")
            s->test = Test::AnyNode;
          else if (name == "comment")
            s->test = Test::Comment;
          else
            return false;
        } else {
          s->name = std::move(name);
        }
      } else {
        return false;
      }
    }
    while (Accept(Tok::LBr)) {
      Predicate pr;
      if (Peek() == Tok::Num && Peek(1) == Tok::RBr) {
        char* end = nullptr;
        pr.index = std::strtol(Text().c_str(), &end, 10);
        if (*end) return false;
        pr.isIndex = true;
        ++pos_;
      } else {
        pr.expr = ParseOr();
        if (!pr.expr) return false;
      }
      if (!Accept(Tok::RBr)) return false;
      s->predicates.push_back(std::move(pr));
    }
    return true;
  }

  // The plain word matches in lower case alone, while the $word$ form matches in any case because
  // Tokenize() lowered it. The callers ask where an operator may stand, so "or" can still name an
  // element: [or or b] tests for a child called or, then for a child b.
  bool AcceptWord(const char* word, const char* op) {
    if ((Peek() == Tok::Name && Text() == word) || (Peek() == Tok::Op && Text() == op)) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::unique_ptr<Expr> Join(Expr::Kind kind, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->a = std::move(a);
    e->b = std::move(b);
    return e;
  }

  // ParseOr() calls ParseAnd(), which calls ParseUnary(), so "and" binds tighter: a or b and c
  // becomes Or(a, And(b, c)). Repeats group to the left. A null result means a refused pattern and
  // is passed up through the callers.
  std::unique_ptr<Expr> ParseOr() {
    auto left = ParseAnd();
    while (left && AcceptWord("or", "$or$")) {
      auto right = ParseAnd();
      if (!right) return nullptr;
      left = Join(Expr::Or, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<Expr> ParseAnd() {
    auto left = ParseUnary();
    while (left && AcceptWord("and", "$and$")) {
      auto right = ParseUnary();
      if (!right) return nullptr;
      left = Join(Expr::And, std::move(left), std::move(right));
    }
    return left;
  }

  // $not$ takes in a whole comparison, so $not$ @a = 'x' negates the result of the = test. The
  // word "not" needs a parenthesis after it; otherwise it is read as an element name.
  std::unique_ptr<Expr> ParseUnary() {
    if (Peek() == Tok::Op && Text() == "$not$") {
      ++pos_;
      auto inner = ParseUnary();
      return inner ? Join(Expr::Not, std::move(inner), nullptr) : nullptr;
    }
    if (Peek() == Tok::Name && Text() == "not" && Peek(1) == Tok::LPar) {
      pos_ += 2;
      auto inner = ParseOr();
      if (!inner || !Accept(Tok::RPar)) return nullptr;
      return Join(Expr::Not, std::move(inner), nullptr);
    }
    auto left = ParseOperand();
    if (!left) return nullptr;
    if (Peek() == Tok::Op) {
      std::string op = Text();
      if (op == "$eq$") op = "=";
      if (op == "$ne$") op = "!=";
      if (op != "=" && op != "!=" && op != "$ieq$" && op != "$ine$") {
        if (op == "$and$" || op == "$or$") return left;
        return nullptr;
      }
      ++pos_;
      auto right = ParseOperand();
      if (!right) return nullptr;
      auto e = Join(Expr::Compare, std::move(left), std::move(right));
      e->op = op;
      return e;
    }
    return left;
  }

  // Parentheses take a full condition, and a path here is a single one, so a union inside a
  // predicate, as in [a|b], is refused.
  std::unique_ptr<Expr> ParseOperand() {
    auto e = std::make_unique<Expr>();
    if (Peek() == Tok::Str) {
      e->kind = Expr::Text;
      e->text = Text();
      ++pos_;
    } else if (Peek() == Tok::Num) {
      e->kind = Expr::Number;
      char* end = nullptr;
      e->number = std::strtod(Text().c_str(), &end);
      if (*end) return nullptr;
      ++pos_;
    } else if (Accept(Tok::LPar)) {
      e = ParseOr();
      if (!e || !Accept(Tok::RPar)) return nullptr;
    } else {
      e->kind = Expr::PathValue;
      if (!ParsePath(&e->path)) return nullptr;
    }
    return e;
  }

  std::vector<Token> t_;
  size_t pos_ = 0;
};

// ------------------------------------------------------------- evaluation

class Evaluator {
 public:
  explicit Evaluator(const Store& store) : store_(store) {}

  // A single path comes out of RunPath() already ordered. The results of several are joined and
  // sorted again, which also drops a node that two of them found.
  std::vector<Item> Run(const Union& u, const Item& context) {
    std::vector<Item> all;
    for (const Path& p : u) {
      std::vector<Item> r = RunPath(p, context);
      all.insert(all.end(), r.begin(), r.end());
    }
    if (u.size() > 1) Order(&all);
    return all;
  }

 private:
  // Names are compared as written, prefix included, without looking at namespaces: p:item does not
  // match q:item even if both prefixes have the same URI.
  bool Matches(const Step& s, pugi::xml_node n) const {
    switch (s.test) {
      case Test::Name: return n.type() == pugi::node_element && s.name == n.name();
      case Test::AnyElement: return n.type() == pugi::node_element;
      case Test::Text: return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
      case Test::Comment: return n.type() == pugi::node_comment;
      case Test::AnyNode: return n.type() != pugi::node_declaration && n != store_.limbo;
    }
    return false;
  }

  void Attributes(const Step& s, pugi::xml_node n, std::vector<Item>* out) const {
    if (n.type() != pugi::node_element || n == store_.limbo) return;
    for (pugi::xml_attribute a : n.attributes()) {
      std::string_view name = a.name();
      bool declaration = name == "xmlns" || name.substr(0, 6) == "xmlns:";
      // A declaration is reached by its exact name, as in @xmlns:p, while @* passes over it.
      if (s.test == Test::Name ? s.name == name : !declaration) out->push_back(Item{n, std::string(name)});
    }
  }

  // Descendants of n in document order, without recursion.
  template <class F>
  void Descendants(pugi::xml_node n, F visit) const {
    pugi::xml_node c = store_.FirstChild(n);
    while (c) {
      visit(c);
      if (c.first_child()) {
        c = c.first_child();
        continue;
      }
      while (c && c != n && !store_.NextSibling(c)) c = c.parent();
      // Having climbed back to n, the walk has covered its subtree; going on to a sibling of n
      // would leave it.
      if (!c || c == n) break;
      c = store_.NextSibling(c);
    }
  }

  // An attribute has a parent, its owner element, but no children, descendants or attributes, so
  // those axes give nothing for it.
  std::vector<Item> StepFrom(const Step& s, const Item& ctx) {
    std::vector<Item> out;
    pugi::xml_node n = ctx.node;
    bool isAttr = !ctx.attr.empty();
    switch (s.axis) {
      case Axis::Self: out.push_back(ctx); break;
      case Axis::Parent:
        if (isAttr)
          out.push_back(Item{n, {}});
        else if (pugi::xml_node p = store_.Parent(n))
          out.push_back(Item{p, {}});
        break;
      case Axis::Child:
        if (isAttr) break;
        for (pugi::xml_node c = store_.FirstChild(n); c; c = store_.NextSibling(c))
          if (Matches(s, c)) out.push_back(Item{c, {}});
        break;
      case Axis::Descendant:
        if (isAttr) break;
        Descendants(n, [&](pugi::xml_node c) {
          if (Matches(s, c)) out.push_back(Item{c, {}});
        });
        break;
      case Axis::Attribute:
        if (!isAttr) Attributes(s, n, &out);
        break;
      case Axis::DescendantAttribute:
        if (isAttr) break;
        // The attributes of the context element count too: a//@id includes the id of a, whereas
        // a//b leaves out a itself.
        Attributes(s, n, &out);
        Descendants(n, [&](pugi::xml_node c) { Attributes(s, c, &out); });
        break;
    }
    // Predicates run in turn on what the one before left, so their order matters: b[@x][0] is the
    // first b that has x, while b[0][@x] is the first b, provided it has x. Positions count within
    // one context node: a/b[0] gives the first b of each a.
    for (const Predicate& p : s.predicates) {
      if (p.isIndex) {
        if (p.index >= 0 && static_cast<size_t>(p.index) < out.size())
          out = {out[static_cast<size_t>(p.index)]};
        else
          out.clear();
      } else {
        std::vector<Item> kept;
        for (Item& i : out)
          if (Truth(*p.expr, i)) kept.push_back(std::move(i));
        out = std::move(kept);
      }
    }
    return out;
  }

  std::vector<Item> RunPath(const Path& p, const Item& context) {
    std::vector<Item> current;
    current.push_back(p.absolute ? Item{store_.doc, {}} : context);
    for (const Step& s : p.steps) {
      std::vector<Item> next;
      for (const Item& ctx : current) {
        std::vector<Item> r = StepFrom(s, ctx);
        next.insert(next.end(), r.begin(), r.end());
      }
      // With several starting nodes the joined results can be out of order or repeated: in //a//b,
      // where one a lies inside another, a b under the inner one is found from both.
      if (current.size() > 1 || s.axis == Axis::Parent) Order(&next);
      current = std::move(next);
      if (current.empty()) break;
    }
    return current;
  }

  // Document order without duplicates.
  void Order(std::vector<Item>* items) {
    if (items->size() < 2) return;
    // Numbers the nodes once, on the first sort that needs it. This raw walk includes limbo, so
    // detached nodes get a place as well. The numbers hold while the tree is unchanged; Select()
    // makes a new Evaluator for each call.
    if (order_.empty()) {
      size_t k = 0;
      order_[store_.doc.internal_object()] = k++;
      pugi::xml_node c = store_.doc.first_child();
      while (c) {
        order_[c.internal_object()] = k++;
        if (c.first_child()) {
          c = c.first_child();
          continue;
        }
        while (c && !c.next_sibling()) c = c.parent();
        if (!c) break;
        c = c.next_sibling();
      }
    }
    auto key = [&](const Item& i) {
      auto it = order_.find(i.node.internal_object());
      size_t nodeKey = it == order_.end() ? SIZE_MAX : it->second;
      // 0 is for the node itself and attributes count from 1, so an element sorts before its
      // attributes: the second attribute of node 5 gets (5, 2).
      size_t attrKey = 0;
      if (!i.attr.empty()) {
        attrKey = 1;
        for (pugi::xml_attribute a = i.node.first_attribute(); a && i.attr != a.name(); a = a.next_attribute())
          ++attrKey;
      }
      return std::make_pair(nodeKey, attrKey);
    };
    std::vector<std::pair<std::pair<size_t, size_t>, size_t>> keyed;
    keyed.reserve(items->size());
    for (size_t i = 0; i < items->size(); ++i) keyed.push_back({key((*items)[i]), i});
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::vector<Item> out;
    for (size_t i = 0; i < keyed.size(); ++i) {
      // Nodes without a number would share one key, so equal keys alone do not prove a duplicate;
      // node and attribute name are compared too.
      if (i > 0 && keyed[i].first == keyed[i - 1].first && (*items)[keyed[i].second].node == out.back().node &&
          (*items)[keyed[i].second].attr == out.back().attr)
        continue;
      out.push_back((*items)[keyed[i].second]);
    }
    *items = std::move(out);
  }

  std::string ValueOf(const Item& i) const {
    if (!i.attr.empty()) return i.node.attribute(i.attr.c_str()).value();
    return TextOf(store_, i.node);
  }

  // The texts an operand stands for; `number` tells a numeric literal.
  std::vector<std::string> Values(const Expr& e, const Item& ctx, bool* number) {
    *number = false;
    switch (e.kind) {
      case Expr::Text: return {e.text};
      // A literal 5 becomes "5.000000"; the flag makes Equal() compare by value, so it still
      // equals an attribute holding "5".
      case Expr::Number: *number = true; return {std::to_string(e.number)};
      case Expr::PathValue: {
        std::vector<std::string> v;
        for (const Item& i : RunPath(e.path, ctx)) v.push_back(ValueOf(i));
        return v;
      }
      default: return {Truth(e, ctx) ? "true" : ""};
    }
  }

  static bool Equal(const std::string& a, const std::string& b, const std::string& op, bool numeric) {
    if (numeric) {
      char* ea = nullptr;
      char* eb = nullptr;
      double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
      // Both texts must be numbers from end to end; for "5x" or empty text the answer is not
      // equal, which makes != true.
      if (ea == a.c_str() || *ea || eb == b.c_str() || *eb) return false;
      return x == y;
    }
    if (op == "$ieq$" || op == "$ine$") return EqualsIgnoringCase(a, b);
    return a == b;
  }

  bool Truth(const Expr& e, const Item& ctx) {
    switch (e.kind) {
      case Expr::Or: return Truth(*e.a, ctx) || Truth(*e.b, ctx);
      case Expr::And: return Truth(*e.a, ctx) && Truth(*e.b, ctx);
      case Expr::Not: return !Truth(*e.a, ctx);
      case Expr::Text: return !e.text.empty();
      case Expr::Number: return e.number != 0;
      case Expr::PathValue: return !RunPath(e.path, ctx).empty();
      case Expr::Compare: {
        bool na = false, nb = false;
        std::vector<std::string> left = Values(*e.a, ctx, &na), right = Values(*e.b, ctx, &nb);
        // One pair that satisfies the operator is enough. With two children x holding a and b,
        // both x = 'a' and x != 'a' are true, whereas not(x = 'a') is false. If either side
        // selects nothing there are no pairs and the result is false, for != too.
        bool negate = e.op == "!=" || e.op == "$ine$";
        for (const std::string& l : left)
          for (const std::string& r : right)
            if (Equal(l, r, e.op, na || nb) != negate) return true;
        return false;
      }
    }
    return false;
  }

  const Store& store_;
  std::unordered_map<const void*, size_t> order_;
};

}  // namespace

// The pattern is read in full before the tree is searched. result is cleared first, so a refused
// pattern leaves it empty.
HRESULT Select(const Store& store, const Item& context, std::u16string_view pattern, std::vector<Item>* result) {
  result->clear();
  Union u;
  Parser parser(Tokenize(cvx::base::WideToUtf8(pattern)));
  if (!parser.ParseUnion(&u)) return XMLDOM_E_BADQUERY;
  *result = Evaluator(store).Run(u, context);
  return S_OK;
}

}  // namespace cvx::xml
