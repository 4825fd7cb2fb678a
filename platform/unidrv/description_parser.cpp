// Reading a printer description file: tokens, statements, blocks, included
// files, and the checks that make a model usable (see description_format.md).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "platform/unidrv/description.h"
#include "platform/unidrv/description_internal.h"

namespace cvx::unidrv {

namespace {

// Turns the text of a printer description into a PrinterDescription, or into one error with its
// file and line. Tokenize splits a file into tokens, and DescriptionParser walks them with Peek
// and Take: ParseRoot hands blocks to ParseFeature and ParseCommand, and an include leads back
// into ParseText. References to other features are kept as pending during the walk and turned into
// indices by Finish, so ParseText must have succeeded on the main file before Finish is called.
// The helpers at the end find and read files for this parser and for the cache.
constexpr size_t kMaxFileSize = 8u << 20;
// Features of one description: far more than any printer has.
constexpr size_t kMaxFeatures = 32767;
// Counts the description itself, at depth 0, so the deepest file is at depth 7 and a chain holds
// eight files at most.
constexpr int kMaxIncludeDepth = 8;
// 2^40, about 1.1 million million. It leaves ample room in 64 bits for the sums made later, such
// as origin plus area.
constexpr int64_t kMaxMagnitude = int64_t{1} << 40;

// `text` is filled for punctuation too, but messages go through Describe, which picks the wording
// by kind. `line` is the line the token starts on.
struct Token {
  enum class Kind { kAttribute, kWord, kString, kOpenBrace, kCloseBrace, kOpenParen, kCloseParen, kComma, kEnd };
  Kind kind = Kind::kEnd;
  std::string text;  // attribute name, word or string contents
  int line = 0;
};

// Characters of an unquoted value. The point belongs to a word, so "PaperSize.A4" and
// "PAGE_SETUP.5" arrive as one token and are split later by ParseRefs and ParseCommand.
bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '+' || c == '-';
}

// Characters of an attribute name. Unlike a word it may hold '?', as in *Installable?:, but no
// point or sign.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '?';
}

// Decodes each sequence and checks the resulting code point as well as the bit patterns. E2 82 AC
// gives 2, then 0x82, then 0x20AC, which is above the minimum of 0x800 for three bytes and passes.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Without this, a sequence cut off at the end of the string would be read past its last byte.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest value that needs this many bytes. It refuses overlong forms: C0 80 decodes to
    // 0, which belongs in one byte. The next line also refuses surrogates and values above the
    // Unicode range.
    const uint32_t min_cp = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min_cp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string Describe(const Token& t) {
  switch (t.kind) {
    case Token::Kind::kAttribute: return "*" + t.text + ":";
    case Token::Kind::kWord: return "'" + t.text + "'";
    case Token::Kind::kString: return "a string";
    case Token::Kind::kOpenBrace: return "'{'";
    case Token::Kind::kCloseBrace: return "'}'";
    case Token::Kind::kOpenParen: return "'('";
    case Token::Kind::kCloseParen: return "')'";
    case Token::Kind::kComma: return "','";
    case Token::Kind::kEnd: return "the end of the file";
  }
  return "?";
}

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string Where(const SourceLocation& where) { return where.file.str() + ":" + std::to_string(where.line); }

// Splits the text into tokens; false with `error` set on a lexical error.
bool Tokenize(std::string_view text, const std::string& file, std::vector<Token>& out, DescriptionError& error) {
  int line = 1;
  size_t i = 0;
  // Reports the current line, which is the line of the offending character because `line` moves on
  // only when a newline is consumed.
  auto fail = [&](std::string reason) {
    error = {file, line, std::move(reason)};
    return false;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '*') {
      // "*%" starts a comment. The skip stops at the newline without taking it, so the next round
      // of the loop counts the line.
      if (i + 1 < text.size() && text[i + 1] == '%') {
        while (i < text.size() && text[i] != '\n') ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < text.size() && IsNameChar(text[j])) ++j;
      if (j == i + 1) return fail("'*' must start an attribute (*Name:) or a comment (*%)");
      const std::string name(text.substr(i + 1, j - i - 1));
      // The colon must follow the name directly; "*Name :" is an error.
      if (j >= text.size() || text[j] != ':') return fail("expected ':' after *" + name);
      out.push_back({Token::Kind::kAttribute, name, line});
      i = j + 1;
    } else if (c == '"') {
      const size_t start = i + 1;
      size_t j = start;
      while (j < text.size() && text[j] != '"' && text[j] != '\n') ++j;
      // A string ends on the line it starts on. Stopping at the newline lets a forgotten quote be
      // reported on its own line, before it swallows the lines below.
      if (j >= text.size() || text[j] != '"') return fail("unterminated string");
      const std::string_view s = text.substr(start, j - start);
      for (char sc : s) {
        // The cast matters where char is signed: bytes of 0x80 and above would be negative and
        // count as control characters, so text outside ASCII would be refused. Tabs are allowed.
        if ((static_cast<unsigned char>(sc) < 0x20 && sc != '\t') || sc == 0x7F) {
          return fail("control character in string");
        }
      }
      if (!IsValidUtf8(s)) return fail("string is not valid UTF-8");
      out.push_back({Token::Kind::kString, std::string(s), line});
      i = j + 1;
    } else if (c == '{' || c == '}' || c == '(' || c == ')' || c == ',') {
      const Token::Kind kind = c == '{'   ? Token::Kind::kOpenBrace
                               : c == '}' ? Token::Kind::kCloseBrace
                               : c == '(' ? Token::Kind::kOpenParen
                               : c == ')' ? Token::Kind::kCloseParen
                                          : Token::Kind::kComma;
      out.push_back({kind, std::string(1, c), line});
      ++i;
    } else if (IsWordChar(c)) {
      size_t j = i;
      while (j < text.size() && IsWordChar(text[j])) ++j;
      out.push_back({Token::Kind::kWord, std::string(text.substr(i, j - i)), line});
      i = j;
    } else {
      char shown[16];
      const unsigned char u = static_cast<unsigned char>(c);
      // Printable characters are shown as they are, others as a hex value, so the message stays
      // readable for stray bytes.
      if (u >= 0x20 && u < 0x7F) std::snprintf(shown, sizeof shown, "'%c'", c);
      else std::snprintf(shown, sizeof shown, "byte 0x%02X", u);
      return fail(std::string("unexpected ") + shown);
    }
  }
  // The end counts as the last line of the file.
  const int last_line = (!text.empty() && text.back() == '\n' && line > 1) ? line - 1 : line;
  // Take and Peek rely on this token: with it the list is never empty and has a fixed place to
  // stop.
  out.push_back({Token::Kind::kEnd, "", last_line});
  return true;
}

// Accepts an optional sign and decimal digits, nothing else, and leaves `value` alone when it
// fails. A sign with no digit after it is refused.
bool ParseInteger(std::string_view word, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) {
    negative = word[i] == '-';
    ++i;
  }
  if (i == word.size()) return false;
  int64_t v = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    v = v * 10 + (word[i] - '0');
    // Tested after each digit, so v is at most 2^40 before the next multiplication and can't
    // overflow 64 bits however long the word is.
    if (v > kMaxMagnitude) return false;
  }
  value = negative ? -v : v;
  return true;
}

// Standard DEVMODE ids of the well-known option keywords.
struct StandardId {
  const char* keyword;
  int id;
};

// Used when an option gives no *PaperId. A paper size that is not listed here must give one, or
// ParseFeature refuses the option.
constexpr StandardId kStandardPapers[] = {
    {"LETTER", 1}, {"LETTERSMALL", 2}, {"TABLOID", 3}, {"LEDGER", 4}, {"LEGAL", 5}, {"STATEMENT", 6},
    {"EXECUTIVE", 7}, {"A3", 8}, {"A4", 9}, {"A4SMALL", 10}, {"A5", 11}, {"B4", 12}, {"B5", 13}, {"FOLIO", 14},
    {"QUARTO", 15}, {"10X14", 16}, {"11X17", 17}, {"NOTE", 18}, {"ENV_9", 19}, {"ENV_10", 20}, {"ENV_11", 21},
    {"ENV_12", 22}, {"ENV_14", 23}, {"CSHEET", 24}, {"DSHEET", 25}, {"ESHEET", 26}, {"ENV_DL", 27},
    {"ENV_C5", 28}, {"ENV_C3", 29}, {"ENV_C4", 30}, {"ENV_C6", 31}, {"ENV_C65", 32}, {"ENV_B4", 33},
    {"ENV_B5", 34}, {"ENV_B6", 35}, {"ENV_ITALY", 36}, {"ENV_MONARCH", 37}, {"ENV_PERSONAL", 38},
    {"FANFOLD_US", 39}, {"FANFOLD_STD_GERMAN", 40}, {"FANFOLD_LGL_GERMAN", 41}, {"ISO_B4", 42},
    {"JAPANESE_POSTCARD", 43}, {"9X11", 44}, {"10X11", 45}, {"15X11", 46}, {"ENV_INVITE", 47},
    {"LETTER_EXTRA", 50}, {"LEGAL_EXTRA", 51}, {"TABLOID_EXTRA", 52}, {"A4_EXTRA", 53}, {"A_PLUS", 57},
    {"B_PLUS", 58}, {"LETTER_PLUS", 59}, {"A4_PLUS", 60}, {"A3_EXTRA", 63}, {"A5_EXTRA", 64}, {"B5_EXTRA", 65},
    {"A2", 66}, {"DBL_JAPANESE_POSTCARD", 69}, {"A6", 70}, {"A3_ROTATED", 76}, {"A4_ROTATED", 77},
    {"A5_ROTATED", 78}, {"B4_JIS_ROTATED", 79}, {"B5_JIS_ROTATED", 80}, {"JAPANESE_POSTCARD_ROTATED", 81},
    {"DBL_JAPANESE_POSTCARD_ROTATED", 82}, {"A6_ROTATED", 83}, {"B6_JIS", 88},
};

// UPPER and ONLYONE share id 1. A feature offering both needs an explicit *BinId on one of them,
// since ParseFeature refuses equal ids.
constexpr StandardId kStandardBins[] = {
    {"UPPER", 1}, {"ONLYONE", 1}, {"LOWER", 2}, {"MIDDLE", 3}, {"MANUAL", 4}, {"ENVELOPE", 5},
    {"ENVMANUAL", 6}, {"AUTO", 7}, {"TRACTOR", 8}, {"SMALLFMT", 9}, {"LARGEFMT", 10}, {"LARGECAPACITY", 11},
    {"CASSETTE", 14}, {"FORMSOURCE", 15},
};

constexpr StandardId kStandardMedia[] = {{"STANDARD", 1}, {"TRANSPARENCY", 2}, {"GLOSSY", 3}};

template <size_t N>
std::optional<int> LookupStandard(const StandardId (&table)[N], std::string_view keyword) {
  for (const StandardId& s : table) {
    if (KeywordEquals(s.keyword, keyword)) return s.id;
  }
  return std::nullopt;
}

// The kind of data a feature's options carry, by the standard feature keyword.
enum class FeatureKind { kGeneric, kPaperSize, kResolution, kInputBin, kMediaType };

// Decides which attributes ParseOption accepts in a feature's options and which checks
// ParseFeature runs on them. Keywords not listed are generic and get neither the extra attributes
// nor the checks.
FeatureKind KindOf(std::string_view keyword) {
  if (KeywordEquals(keyword, "PaperSize")) return FeatureKind::kPaperSize;
  if (KeywordEquals(keyword, "Resolution")) return FeatureKind::kResolution;
  if (KeywordEquals(keyword, "InputBin")) return FeatureKind::kInputBin;
  if (KeywordEquals(keyword, "MediaType")) return FeatureKind::kMediaType;
  return FeatureKind::kGeneric;
}

// A raw Feature.Option reference, resolved once every file is read.
struct PendingRef {
  std::string feature;
  std::string option;
};

// A constraint whose owning option is already known by position, while the other side is still a
// pair of names, because its feature may be defined further down or in a later include.
struct PendingConstraint {
  size_t feature;
  size_t option;
  PendingRef other;
  SourceLocation where;
};

struct PendingCombination {
  std::vector<PendingRef> members;
  SourceLocation where;
};

}  // namespace

// Holds the state of one parse. The token list, position and file name belong to the file being
// read and are swapped during an include; the description, sources and pending lists grow across
// the files. Methods return false with error_ set, and callers pass the false up at once, so the
// error of the first failure is the one reported.
class DescriptionParser {
 public:
  explicit DescriptionParser(PrinterDescription& d) : d_(d) {}

  bool ParseText(std::string_view text, const std::string& path, int depth, std::string name = {}) {
    // Both lists are extended here, together, and before any included file is reached. That keeps
    // them in step and puts the description itself first, which Finish and the cache reader rely
    // on.
    d_.files_.push_back(path);
    sources_.push_back(Fingerprint(std::move(name), path, text));
    std::vector<Token> tokens;
    if (!Tokenize(text, path, tokens, error_)) return false;
    file_ = path;
    file_name_ = SourceFileName(path);
    tokens_ = std::move(tokens);
    pos_ = 0;
    // Kept for Finish, which reports a missing attribute at the end of the main file. By then the
    // tokens may be gone from view, and an included file must not change this line.
    if (depth == 0) main_file_end_ = tokens_.back().line;
    return ParseRoot(depth);
  }

  bool Finish();

  DescriptionError error_;
  // Every file read, in the order of Files().
  std::vector<SourceFile> sources_;

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  // Stops at the end token and returns it again on further calls, so a loop that meets an
  // unfinished block sees the end of the file and not an index outside the list.
  const Token& Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  SourceLocation Here(const Token& t) const { return {file_name_, t.line}; }

  // Reports a line of the file being read now. For a place recorded earlier use FailAt, since
  // file_ may have changed in between.
  bool Fail(int line, std::string reason) {
    error_ = {file_, line, std::move(reason)};
    return false;
  }
  // Uses the file stored in the location, which in Finish can be any of the files that were read.
  bool FailAt(const SourceLocation& where, std::string reason) {
    error_ = {where.file.str(), where.line, std::move(reason)};
    return false;
  }

  bool ParseRoot(int depth);
  bool ParseFeature(const Token& attribute);
  bool ParseOption(Feature& feature, const Token& attribute);
  bool ParseInclude(const Token& attribute, int depth);
  bool ParseCommand(const Token& attribute, std::vector<Command>& commands, bool in_option);
  bool DecodeCmd(const Token& attribute, const std::string& text, Command& command);

  // Values.
  bool ParseValue(const Token& attribute, Value& value);
  bool ParseKeyword(const Token& attribute, std::string& keyword);
  bool ParseString(const Token& attribute, std::string& text);
  bool ParseIntegerValue(const Token& attribute, int64_t min, int64_t max, int64_t& out);
  bool ParsePairValue(const Token& attribute, int64_t min, UnitPair& out);
  bool ParseBool(const Token& attribute, bool& out);
  bool ParseWordOf(const Token& attribute, std::initializer_list<const char*> allowed, std::string& out);
  bool ParseRefs(const Token& attribute, std::vector<PendingRef>& refs);
  bool NoBlockFollows(const Token& attribute);

  PrinterDescription& d_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  std::string file_;
  SourceFileName file_name_;  // file_, shared by the locations read from it
  int main_file_end_ = 1;
  // The files that are waiting for an include to return. The file being read is not among them;
  // ParseInclude compares that one separately.
  std::set<std::string> open_files_;
  std::vector<PendingConstraint> pending_constraints_;
  std::vector<PendingCombination> pending_combinations_;
  // Where each *DefaultOption was written (by feature index).
  std::vector<std::pair<std::string, SourceLocation>> defaults_;
};

// Call after a value has been read. It turns a brace after a simple attribute into a message that
// names the attribute, where the calling loop could only say that it expected an attribute.
bool DescriptionParser::NoBlockFollows(const Token& attribute) {
  if (Peek().kind == Token::Kind::kOpenBrace) {
    return Fail(Peek().line, "*" + attribute.text + " does not take a { } block");
  }
  return true;
}

// Reads any form of value: a string, a word, PAIR(x, y) or LIST(a, b, ...). It is also what the
// callers use to record an attribute's value as written, after a stricter method has checked it.
bool DescriptionParser::ParseValue(const Token& attribute, Value& value) {
  const Token& t = Take();
  if (t.kind == Token::Kind::kString) {
    value.kind = Value::Kind::kString;
    value.text = t.text;
    return true;
  }
  if (t.kind != Token::Kind::kWord) {
    return Fail(t.line, "expected a value after *" + attribute.text + ", found " + Describe(t));
  }
  // PAIR and LIST are special only before a parenthesis; otherwise they are ordinary words.
  if ((t.text == "PAIR" || t.text == "LIST") && Peek().kind == Token::Kind::kOpenParen) {
    Take();
    std::vector<std::string> items;
    while (true) {
      const Token& item = Take();
      // An item is required after the parenthesis and after each comma, so an empty list and a
      // trailing comma are both errors.
      if (item.kind != Token::Kind::kWord && item.kind != Token::Kind::kString) {
        return Fail(item.line, "expected an item in " + t.text + "( ) of *" + attribute.text + ", found " + Describe(item));
      }
      items.push_back(item.text);
      const Token& sep = Take();
      if (sep.kind == Token::Kind::kCloseParen) break;
      if (sep.kind != Token::Kind::kComma) {
        return Fail(sep.line, "expected ',' or ')' in " + t.text + "( ) of *" + attribute.text + ", found " + Describe(sep));
      }
    }
    if (t.text == "PAIR") {
      if (items.size() != 2) return Fail(t.line, "PAIR( ) of *" + attribute.text + " needs exactly two numbers");
      // Items were collected as text, so the numbers are converted here and a word such as "600x"
      // is refused.
      if (!ParseInteger(items[0], value.pair.x) || !ParseInteger(items[1], value.pair.y)) {
        return Fail(t.line, "PAIR( ) of *" + attribute.text + " needs two whole numbers");
      }
      value.kind = Value::Kind::kPair;
    } else {
      value.kind = Value::Kind::kList;
      value.items = std::move(items);
    }
    return true;
  }
  value.kind = Value::Kind::kWord;
  value.text = t.text;
  return true;
}

bool DescriptionParser::ParseKeyword(const Token& attribute, std::string& keyword) {
  const Token& t = Take();
  if (t.kind != Token::Kind::kWord && t.kind != Token::Kind::kString) {
    return Fail(t.line, "expected a keyword after *" + attribute.text + ", found " + Describe(t));
  }
  if (t.text.empty()) return Fail(t.line, "*" + attribute.text + " needs a non-empty keyword");
  // A word would otherwise be taken as the keyword and the parenthesis after it would give a
  // confusing error.
  if (t.kind == Token::Kind::kWord && (t.text == "PAIR" || t.text == "LIST") && Peek().kind == Token::Kind::kOpenParen) {
    return Fail(t.line, "expected a keyword after *" + attribute.text + ", found " + t.text + "( )");
  }
  keyword = t.text;
  return true;
}

bool DescriptionParser::ParseString(const Token& attribute, std::string& text) {
  const Token& t = Take();
  if (t.kind != Token::Kind::kString) {
    return Fail(t.line, "*" + attribute.text + " needs a quoted text, found " + Describe(t));
  }
  text = t.text;
  return true;
}

// The limits are inclusive. `out` may already hold a number when this fails, so callers must not
// use it then.
bool DescriptionParser::ParseIntegerValue(const Token& attribute, int64_t min, int64_t max, int64_t& out) {
  const Token& t = Take();
  if (t.kind != Token::Kind::kWord || !ParseInteger(t.text, out)) {
    return Fail(t.line, "*" + attribute.text + " needs a whole number, found " + Describe(t));
  }
  if (out < min || out > max) {
    return Fail(t.line, "*" + attribute.text + " must be between " + std::to_string(min) + " and " + std::to_string(max));
  }
  return true;
}

bool DescriptionParser::ParsePairValue(const Token& attribute, int64_t min, UnitPair& out) {
  // Taken before ParseValue moves on, so a wrong kind or number is reported on the line where the
  // value starts.
  const int line = Peek().line;
  Value v;
  if (!ParseValue(attribute, v)) return false;
  if (v.kind != Value::Kind::kPair) return Fail(line, "*" + attribute.text + " needs PAIR(x, y)");
  // The one limit applies to both numbers. Callers pass 1 for sizes and resolutions, and 0 for the
  // printable area and its origin; the wording of the message follows from that.
  if (v.pair.x < min || v.pair.y < min) {
    return Fail(line, "*" + attribute.text + (min > 0 ? " needs positive numbers" : " needs numbers of 0 or more"));
  }
  out = v.pair;
  return true;
}

bool DescriptionParser::ParseBool(const Token& attribute, bool& out) {
  const Token& t = Take();
  if (t.kind == Token::Kind::kWord && KeywordEquals(t.text, "TRUE")) {
    out = true;
    return true;
  }
  if (t.kind == Token::Kind::kWord && KeywordEquals(t.text, "FALSE")) {
    out = false;
    return true;
  }
  return Fail(t.line, "*" + attribute.text + " needs TRUE or FALSE, found " + Describe(t));
}

// Matches through KeywordEquals but returns the spelling from `allowed`, so callers can compare
// the result with == against the same constants.
bool DescriptionParser::ParseWordOf(const Token& attribute, std::initializer_list<const char*> allowed, std::string& out) {
  const Token& t = Take();
  if (t.kind == Token::Kind::kWord) {
    for (const char* a : allowed) {
      if (KeywordEquals(t.text, a)) {
        out = a;
        return true;
      }
    }
  }
  std::string list;
  for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
  return Fail(t.line, "*" + attribute.text + " needs one of " + list + ", found " + Describe(t));
}

// Reads one Feature.Option word or a LIST of them into names. Whether those names exist is settled
// in Finish, once the features are known.
bool DescriptionParser::ParseRefs(const Token& attribute, std::vector<PendingRef>& refs) {
  const int line = Peek().line;
  Value v;
  if (!ParseValue(attribute, v)) return false;
  std::vector<std::string> items;
  if (v.kind == Value::Kind::kList) items = v.items;
  else if (v.kind == Value::Kind::kWord) items.push_back(v.text);
  else return Fail(line, "*" + attribute.text + " needs Feature.Option or LIST(Feature.Option, ...)");
  for (const std::string& item : items) {
    // Splits at the first point, so the option part may hold more of them: "Resolution.600.x"
    // gives feature "Resolution" and option "600.x". A point at either end would leave an empty
    // name and is refused.
    const size_t dot = item.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == item.size()) {
      return Fail(line, Quote(item) + " in *" + attribute.text + " is not of the form Feature.Option");
    }
    refs.push_back({item.substr(0, dot), item.substr(dot + 1)});
  }
  return true;
}

// Reads the statements of one file up to its end. Blocks and includes go to their own methods; the
// rest is checked and stored in its field, then read a second time to keep the raw value in the
// attribute list.
bool DescriptionParser::ParseRoot(int depth) {
  while (true) {
    const Token& t = Take();
    if (t.kind == Token::Kind::kEnd) return true;
    if (t.kind == Token::Kind::kCloseBrace) return Fail(t.line, "'}' without a matching '{'");
    if (t.kind != Token::Kind::kAttribute) {
      return Fail(t.line, "expected an attribute such as *Feature:, found " + Describe(t));
    }
    const std::string& name = t.text;
    if (name == "Feature") {
      if (!ParseFeature(t)) return false;
      continue;
    }
    if (name == "Include") {
      if (!ParseInclude(t, depth)) return false;
      continue;
    }
    if (name == "Command") {
      if (!ParseCommand(t, d_.commands_, false)) return false;
      continue;
    }
    if (name == "Option") return Fail(t.line, "*Option is only allowed inside a *Feature block");
    if (name == "Constraints") return Fail(t.line, "*Constraints is only allowed inside an *Option block");

    Attribute attribute{name, {}, Here(t)};
    // Remembers where the value starts, for the second reading below.
    const size_t value_pos = pos_;
    if (name == "InvalidCombination") {
      PendingCombination combination{{}, Here(t)};
      if (!ParseRefs(t, combination.members)) return false;
      if (combination.members.size() < 2) {
        return Fail(t.line, "*InvalidCombination needs at least two Feature.Option entries");
      }
      pending_combinations_.push_back(std::move(combination));
    } else {
      // *InvalidCombination is handled before this test because it may appear many times. The test
      // also catches a repeat in an included file, since the files fill one description.
      if (const Attribute* first = d_.FindAttribute(name)) {
        return Fail(t.line, "*" + name + " given twice (first at " + Where(first->where) + ")");
      }
      if (name == "ModelName") {
        if (!ParseString(t, d_.model_name_)) return false;
        if (d_.model_name_.empty()) return Fail(t.line, "*ModelName must not be empty");
      } else if (name == "PrinterType") {
        std::string type;
        if (!ParseWordOf(t, {"PAGE", "SERIAL", "TTY"}, type)) return false;
        d_.printer_type_ = type == "PAGE" ? PrinterType::kPage : type == "SERIAL" ? PrinterType::kSerial : PrinterType::kTty;
      } else if (name == "MasterUnits") {
        if (!ParsePairValue(t, 1, d_.master_units_)) return false;
        // ParsePairValue has set the lower limit of 1; without this the upper one would be 2^40.
        if (d_.master_units_.x > 100000 || d_.master_units_.y > 100000) {
          return Fail(t.line, "*MasterUnits must not exceed 100000 units per inch");
        }
      } else if (name == "ResourceDLL") {
        if (!ParseString(t, d_.resource_dll_)) return false;
      } else if (name == "MaxCopies") {
        int64_t copies = 0;
        if (!ParseIntegerValue(t, 1, 32767, copies)) return false;
        d_.max_copies_ = static_cast<int>(copies);
      } else if (name == "LandscapeGrxRotation") {
        std::string rotation;
        if (!ParseWordOf(t, {"LANDSCAPE_CC90", "LANDSCAPE_CC270", "NONE"}, rotation)) return false;
        d_.landscape_rotation_ = rotation == "LANDSCAPE_CC90" ? 90 : rotation == "LANDSCAPE_CC270" ? 270 : 0;
      } else if (name == "GPDSpecVersion" || name == "GPDFileVersion" || name == "GPDFileName" || name == "HelpFile") {
        // These attributes must hold a string but set no field. Their value is still found in the
        // attribute list.
        std::string ignored;
        if (!ParseString(t, ignored)) return false;
      } else {
        return Fail(t.line, "unknown attribute *" + name);
      }
    }
    // Keep the value as written as well.
    const size_t end_pos = pos_;
    // Goes back and reads the same tokens as a general value. The position is then put back to
    // where the stricter method ended.
    pos_ = value_pos;
    if (!ParseValue(t, attribute.value)) return false;
    pos_ = end_pos;
    d_.attributes_.push_back(std::move(attribute));
    if (!NoBlockFollows(t)) return false;
  }
}

bool DescriptionParser::ParseInclude(const Token& attribute, int depth) {
  std::string name;
  if (!ParseString(attribute, name)) return false;
  if (!NoBlockFollows(attribute)) return false;
  // Recorded like other attributes, although *Include may appear more than once and so skips the
  // check for repeats in ParseRoot.
  d_.attributes_.push_back({"Include", Value{Value::Kind::kString, name, {}, {}}, Here(attribute)});
  // Keeps an include within the folder of the file that names it: either kind of slash, "." and
  // ".." are refused.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos) {
    return Fail(attribute.line, "*Include needs the plain name of a file in the same folder, not " + Quote(name));
  }
  // A file at depth 6 may still include one, which is read at depth 7; that one may not include
  // another.
  if (depth + 1 >= kMaxIncludeDepth) return Fail(attribute.line, "files are included too deeply");

  const std::string path_text = ResolveInclude(file_, name);
  // Refuses a file that includes itself, directly or through others. The same file may be included
  // twice in a row, because its name leaves the set when its reading ends.
  if (open_files_.count(path_text) || path_text == file_) {
    return Fail(attribute.line, "file " + Quote(name) + " is already being read (circular *Include)");
  }
  std::string text, why;
  if (!ReadWholeFile(path_text, kMaxFileSize, text, why)) {
    // ReadWholeFile reports this case with exactly these words; if they change there, the test
    // here and the one in ParseFile must follow.
    if (why == "too large") return Fail(attribute.line, "included file " + Quote(name) + " is too large");
    return Fail(attribute.line, "cannot open included file " + Quote(name));
  }

  // Parse the included file, then carry on where this one stopped.
  std::vector<Token> saved_tokens = std::move(tokens_);
  const size_t saved_pos = pos_;
  // ParseText overwrites the tokens, the position and both forms of the file name. They are saved
  // here and put back afterwards, so that the rest of this file is read and its errors are
  // reported under its own name.
  const std::string saved_file = file_;
  const SourceFileName saved_name = file_name_;
  open_files_.insert(saved_file);
  // On failure error_ already names the included file and its line; the state is restored all the
  // same and the false is passed on.
  const bool ok = ParseText(text, path_text, depth + 1, name);
  open_files_.erase(saved_file);
  tokens_ = std::move(saved_tokens);
  pos_ = saved_pos;
  file_ = saved_file;
  file_name_ = saved_name;
  return ok;
}

// Reads a feature block into a local object and adds it to the description only after the checks
// at the end have passed. ParseOption depends on this: until then the number of stored features is
// the index this one will get.
bool DescriptionParser::ParseFeature(const Token& attribute) {
  if (d_.features_.size() >= kMaxFeatures)
    return Fail(attribute.line, "too many features (at most " + std::to_string(kMaxFeatures) + ")");
  Feature feature;
  feature.where = Here(attribute);
  if (!ParseKeyword(attribute, feature.keyword)) return false;
  // Looks through the features of the files read so far, so a feature can't be split between a
  // file and its include.
  if (const Feature* first = d_.FindFeature(feature.keyword)) {
    return Fail(attribute.line,
                "feature " + Quote(feature.keyword) + " defined twice (first at " + Where(first->where) + ")");
  }
  const Token& open = Take();
  if (open.kind != Token::Kind::kOpenBrace) {
    return Fail(open.line, "expected '{' after *Feature: " + feature.keyword + ", found " + Describe(open));
  }
  // Tells a type that was written from the default one, which matters for installable features
  // below.
  bool has_type = false;
  std::string default_keyword;
  SourceLocation default_where;
  while (true) {
    const Token& t = Take();
    if (t.kind == Token::Kind::kCloseBrace) break;
    if (t.kind == Token::Kind::kEnd) {
      return Fail(t.line, "end of file inside feature " + Quote(feature.keyword) + " (opened at line " +
                              std::to_string(open.line) + "): missing '}'");
    }
    if (t.kind != Token::Kind::kAttribute) {
      return Fail(t.line, "expected an attribute in feature " + Quote(feature.keyword) + ", found " + Describe(t));
    }
    const std::string& name = t.text;
    if (name == "Option") {
      if (!ParseOption(feature, t)) return false;
      continue;
    }
    if (name == "Feature") return Fail(t.line, "*Feature blocks cannot be nested");
    if (name == "Constraints") return Fail(t.line, "*Constraints is only allowed inside an *Option block");
    // Compares exact names. Options are not in this list, so *Option may repeat; ParseOption
    // checks their keywords.
    for (const Attribute& a : feature.attributes) {
      if (a.name == name) {
        return Fail(t.line, "*" + name + " given twice in feature " + Quote(feature.keyword) + " (first at line " +
                                std::to_string(a.where.line) + ")");
      }
    }
    const size_t value_pos = pos_;
    if (name == "Name") {
      if (!ParseString(t, feature.name)) return false;
    } else if (name == "rcNameID") {
      int64_t id = 0;
      if (!ParseIntegerValue(t, 1, 65535, id)) return false;
      feature.name_id = static_cast<int>(id);
    } else if (name == "DefaultOption") {
      // Only noted for now, because the option it names may come later in the block.
      if (!ParseKeyword(t, default_keyword)) return false;
      default_where = Here(t);
    } else if (name == "Installable?") {
      if (!ParseBool(t, feature.installable)) return false;
    } else if (name == "ConcealFromUI?") {
      if (!ParseBool(t, feature.conceal_from_ui)) return false;
    } else if (name == "FeatureType") {
      std::string type;
      if (!ParseWordOf(t, {"DOC_PROPERTY", "PRINTER_PROPERTY", "JOB_PROPERTY"}, type)) return false;
      feature.type = type == "DOC_PROPERTY"       ? FeatureType::kDocument
                     : type == "PRINTER_PROPERTY" ? FeatureType::kPrinter
                                                  : FeatureType::kJob;
      has_type = true;
    } else {
      return Fail(t.line, "unknown attribute *" + name + " in feature " + Quote(feature.keyword));
    }
    Attribute a{name, {}, Here(t)};
    const size_t end_pos = pos_;
    pos_ = value_pos;
    if (!ParseValue(t, a.value)) return false;
    pos_ = end_pos;
    feature.attributes.push_back(std::move(a));
    if (!NoBlockFollows(t)) return false;
  }
  if (feature.options.empty()) return Fail(attribute.line, "feature " + Quote(feature.keyword) + " has no options");
  if (default_keyword.empty()) {
    return Fail(attribute.line, "feature " + Quote(feature.keyword) + " has no *DefaultOption");
  }
  const std::optional<size_t> default_index = feature.OptionIndex(default_keyword);
  if (!default_index) {
    // Blames the line of *DefaultOption, not the line where the feature begins.
    return FailAt(default_where, "*DefaultOption " + Quote(default_keyword) + " is not an option of feature " +
                                     Quote(feature.keyword));
  }
  feature.default_index = *default_index;
  // An installable feature describes the printer and not a document, so it becomes a printer
  // property unless *FeatureType said otherwise.
  if (feature.installable && !has_type) feature.type = FeatureType::kPrinter;

  // Per-kind checks that need the whole feature.
  const FeatureKind kind = KindOf(feature.keyword);
  // The pointers lead into feature.options. They stay valid because the loop changes options in
  // place and adds none; they must not be kept after the feature is moved at the end.
  std::vector<std::pair<int, const Option*>> ids;
  for (Option& o : feature.options) {
    const auto fail_option = [&](const std::string& reason) {
      return FailAt(o.where, "option " + Quote(o.keyword) + " of " + feature.keyword + ": " + reason);
    };
    std::optional<int>* id = nullptr;
    const char* id_name = "";
    if (kind == FeatureKind::kPaperSize) {
      // A paper size is either fixed, with *PageDimensions, or variable, with *MinSize and
      // *MaxSize. This test and the next two make it exactly one of them, and make the two limits
      // come as a pair.
      if (!o.page_dimensions && !o.min_size) return fail_option("needs *PageDimensions, or *MinSize and *MaxSize");
      if (o.page_dimensions && o.min_size) return fail_option("has both *PageDimensions and *MinSize");
      if (o.min_size.has_value() != o.max_size.has_value()) return fail_option("needs both *MinSize and *MaxSize");
      // Both values can be read here because the line above has ensured that they are present
      // together.
      if (o.min_size && (o.min_size->x > o.max_size->x || o.min_size->y > o.max_size->y)) {
        return fail_option("*MinSize is larger than *MaxSize");
      }
      if ((o.printable_area || o.printable_origin) && !o.page_dimensions) {
        return fail_option("*PrintableArea and *PrintableOrigin need *PageDimensions");
      }
      if (o.page_dimensions) {
        const UnitPair page = *o.page_dimensions;
        const UnitPair origin = o.printable_origin.value_or(UnitPair{0, 0});
        // Without *PrintableArea the area runs from the origin to the far edges: a 5100 by 6600
        // page with origin 100, 100 gets 5000 by 6500.
        const UnitPair area = o.printable_area.value_or(UnitPair{page.x - origin.x, page.y - origin.y});
        // On a page 5100 wide, an origin of 100 and a written width of 5100 add up to 5200, so the
        // option is refused.
        if (origin.x + area.x > page.x || origin.y + area.y > page.y) {
          return fail_option("the printable area lies outside the page");
        }
        // Stored even when the text left them out, so that an option with page dimensions has both
        // values after parsing.
        o.printable_origin = origin;
        o.printable_area = area;
      }
      // A written *PaperId takes precedence; the table of standard keywords is asked only when
      // there is none.
      if (!o.paper_id) o.paper_id = LookupStandard(kStandardPapers, o.keyword);
      id = &o.paper_id;
      id_name = "*PaperId";
    } else if (kind == FeatureKind::kResolution) {
      if (!o.dpi) return fail_option("needs *DPI");
    } else if (kind == FeatureKind::kInputBin) {
      if (!o.bin_id) o.bin_id = LookupStandard(kStandardBins, o.keyword);
      id = &o.bin_id;
      id_name = "*BinId";
    } else if (kind == FeatureKind::kMediaType) {
      if (!o.media_type_id) o.media_type_id = LookupStandard(kStandardMedia, o.keyword);
      id = &o.media_type_id;
      id_name = "*MediaTypeId";
    }
    // Still null for resolutions and generic features, which have no id to check.
    if (id) {
      if (!id->has_value()) return fail_option(std::string("needs ") + id_name + " (not a standard keyword)");
      for (const auto& [other_id, other] : ids) {
        // Ids must differ within a feature, or a number would not tell which option is meant. The
        // message names the earlier option, whose id may come from the table and not be visible in
        // the text.
        if (other_id == **id) {
          return fail_option(std::string("has the same ") + id_name + " " + std::to_string(other_id) + " as option " +
                             Quote(other->keyword) + " (line " + std::to_string(other->where.line) + ")");
        }
      }
      ids.emplace_back(**id, &o);
    }
  }
  // Must come before the push: the present count is the index the feature is about to get, and the
  // keyword is gone from this object once it has been moved.
  d_.feature_index_.emplace(LowerKeyword(feature.keyword), d_.features_.size());
  d_.features_.push_back(std::move(feature));
  return true;
}

// Reads one option, with or without a block, and appends it to the feature. Values are checked one
// at a time here; rules that concern several of them, such as the area fitting the page, wait
// until ParseFeature has the whole feature.
bool DescriptionParser::ParseOption(Feature& feature, const Token& attribute) {
  Option option;
  option.where = Here(attribute);
  if (!ParseKeyword(attribute, option.keyword)) return false;
  if (const Option* first = feature.FindOption(option.keyword)) {
    return Fail(attribute.line, "option " + Quote(option.keyword) + " defined twice in feature " +
                                    Quote(feature.keyword) + " (first at line " + std::to_string(first->where.line) + ")");
  }
  const size_t feature_index = d_.features_.size();  // the feature is appended when it closes
  const size_t option_index = feature.options.size();
  // The block may be left out, for an option that needs no more than its keyword. Whether that is
  // enough for its kind of feature is decided in ParseFeature.
  if (Peek().kind == Token::Kind::kOpenBrace) {
    const Token& open = Take();
    const FeatureKind kind = KindOf(feature.keyword);
    while (true) {
      const Token& t = Take();
      if (t.kind == Token::Kind::kCloseBrace) break;
      if (t.kind == Token::Kind::kEnd) {
        return Fail(t.line, "end of file inside option " + Quote(option.keyword) + " (opened at line " +
                                std::to_string(open.line) + "): missing '}'");
      }
      if (t.kind != Token::Kind::kAttribute) {
        return Fail(t.line, "expected an attribute in option " + Quote(option.keyword) + ", found " + Describe(t));
      }
      const std::string& name = t.text;
      if (name == "Command") {
        if (!ParseCommand(t, option.commands, true)) return false;
        continue;
      }
      if (name == "Option") return Fail(t.line, "*Option blocks cannot be nested");
      if (name == "Feature") return Fail(t.line, "*Feature is not allowed inside an option");
      // *Constraints may be given several times, and the entries add up; the other attributes may
      // appear once.
      if (name != "Constraints") {
        if (const Attribute* first = option.FindAttribute(name)) {
          return Fail(t.line, "*" + name + " given twice in option " + Quote(option.keyword) + " (first at line " +
                                  std::to_string(first->where.line) + ")");
        }
      }
      // Used at the front of a condition: when the feature is of another kind it sets the error
      // and returns false, so the value after it is not parsed.
      const auto only_in = [&](FeatureKind wanted, const char* feature_name) {
        if (kind == wanted) return true;
        return Fail(t.line, "*" + name + " is only valid in options of " + feature_name);
      };
      const size_t value_pos = pos_;
      UnitPair pair;
      int64_t number = 0;
      if (name == "Name") {
        if (!ParseString(t, option.name)) return false;
      } else if (name == "rcNameID") {
        if (!ParseIntegerValue(t, 1, 65535, number)) return false;
        option.name_id = static_cast<int>(number);
      } else if (name == "Constraints") {
        std::vector<PendingRef> refs;
        if (!ParseRefs(t, refs)) return false;
        for (PendingRef& r : refs) {
          // Two options of one feature are not chosen together, so a constraint between them would
          // have no meaning.
          if (KeywordEquals(r.feature, feature.keyword)) {
            return Fail(t.line, "*Constraints of option " + Quote(option.keyword) + " names its own feature " +
                                    Quote(feature.keyword));
          }
          // The location belongs to this attribute, so an unknown name found later by Finish is
          // still reported on this line.
          pending_constraints_.push_back({feature_index, option_index, std::move(r), Here(t)});
        }
      } else if (name == "PageDimensions" || name == "MinSize" || name == "MaxSize") {
        if (!only_in(FeatureKind::kPaperSize, "PaperSize") || !ParsePairValue(t, 1, pair)) return false;
        (name == "PageDimensions" ? option.page_dimensions : name == "MinSize" ? option.min_size : option.max_size) = pair;
      } else if (name == "PrintableArea" || name == "PrintableOrigin") {
        if (!only_in(FeatureKind::kPaperSize, "PaperSize") || !ParsePairValue(t, 0, pair)) return false;
        (name == "PrintableArea" ? option.printable_area : option.printable_origin) = pair;
      } else if (name == "MaxPrintableWidth") {
        if (!only_in(FeatureKind::kPaperSize, "PaperSize") || !ParseIntegerValue(t, 1, kMaxMagnitude, number)) {
          return false;
        }
        option.max_printable_width = number;
      } else if (name == "PaperId") {
        if (!only_in(FeatureKind::kPaperSize, "PaperSize") || !ParseIntegerValue(t, 1, 32767, number)) return false;
        option.paper_id = static_cast<int>(number);
      } else if (name == "DPI" || name == "TextDPI") {
        if (!only_in(FeatureKind::kResolution, "Resolution") || !ParsePairValue(t, 1, pair)) return false;
        (name == "DPI" ? option.dpi : option.text_dpi) = pair;
      } else if (name == "BinId") {
        if (!only_in(FeatureKind::kInputBin, "InputBin") || !ParseIntegerValue(t, 1, 32767, number)) return false;
        option.bin_id = static_cast<int>(number);
      } else if (name == "MediaTypeId") {
        if (!only_in(FeatureKind::kMediaType, "MediaType") || !ParseIntegerValue(t, 1, 0x7FFFFFFF, number)) return false;
        option.media_type_id = static_cast<int>(number);
      } else {
        return Fail(t.line, "unknown attribute *" + name + " in option " + Quote(option.keyword));
      }
      Attribute a{name, {}, Here(t)};
      const size_t end_pos = pos_;
      // Reads the value again in its general form to keep it as written, as ParseRoot does.
      pos_ = value_pos;
      if (!ParseValue(t, a.value)) return false;
      pos_ = end_pos;
      option.attributes.push_back(std::move(a));
      if (!NoBlockFollows(t)) return false;
    }
  }
  feature.options.push_back(std::move(option));
  return true;
}

namespace {

// Commands the core sends at fixed points of the job: they need an *Order.
constexpr const char* kOrderedCommands[] = {"CmdStartJob", "CmdStartDoc", "CmdStartPage", "CmdEndPage",
                                            "CmdEndDoc",   "CmdEndJob",   "CmdCopies",    "CmdSelect"};

// The section names as they stand before the point in *Order, for example PAGE_SETUP in
// "PAGE_SETUP.5".
constexpr std::pair<const char*, CommandSection> kSections[] = {
    {"JOB_SETUP", CommandSection::kJobSetup},     {"DOC_SETUP", CommandSection::kDocSetup},
    {"PAGE_SETUP", CommandSection::kPageSetup},   {"PAGE_FINISH", CommandSection::kPageFinish},
    {"DOC_FINISH", CommandSection::kDocFinish},   {"JOB_FINISH", CommandSection::kJobFinish},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// *Cmd text: characters stand for themselves, "<1B 45>" is bytes in hex and
// "%d{Variable}" the decimal value of a standard variable.
bool DescriptionParser::DecodeCmd(const Token& attribute, const std::string& text, Command& command) {
  std::string literal;
  // Closes the run of literal bytes collected so far. An empty run adds no part, so two variables
  // side by side stay next to each other. A part with bytes has -1 for its variable.
  const auto flush = [&] {
    if (!literal.empty()) command.parts.push_back({std::move(literal), -1});
    literal.clear();
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '<') {
      const size_t close = text.find('>', i);
      if (close == std::string::npos) return Fail(attribute.line, "*Cmd has '<' without '>'");
      int high = -1;
      for (size_t k = i + 1; k < close; ++k) {
        // Spaces are skipped without ending a pair, so "<1B45>" and "<1B 45>" give the same two
        // bytes.
        if (text[k] == ' ') continue;
        const int digit = HexDigit(text[k]);
        if (digit < 0) return Fail(attribute.line, "*Cmd has a character that is no hex digit between '<' and '>'");
        if (high < 0) {
          high = digit;
        } else {
          // For "1B" the first digit is kept as 1 and the second gives 1 * 16 + 11 = 27, which is
          // 0x1B. The byte joins the literal text around it, so "<1B>E" becomes one part of two
          // bytes.
          literal.push_back(static_cast<char>(high * 16 + digit));
          high = -1;
        }
      }
      // A digit still waiting for its partner means that half a byte was written.
      if (high >= 0) return Fail(attribute.line, "*Cmd has an odd number of hex digits between '<' and '>'");
      i = close + 1;
    } else if (c == '%' && text.compare(i, 3, "%d{") == 0) {
      // A '%' that does not begin "%d{" is an ordinary character and needs no escape.
      const size_t close = text.find('}', i);
      if (close == std::string::npos) return Fail(attribute.line, "*Cmd has '%d{' without '}'");
      const std::string variable = text.substr(i + 3, close - i - 3);
      const std::optional<int> index = StandardVariableIndex(variable);
      if (!index) return Fail(attribute.line, "*Cmd names unknown standard variable " + Quote(variable));
      // The text before the variable must become a part first, or it would end up after it.
      // "<1B>(%d{v}X" gives three parts: the bytes 1B and '(', the variable, then 'X'.
      flush();
      command.parts.push_back({"", *index});
      // The list of parameters follows from the text, with one entry for each use; a variable that
      // appears twice is listed twice.
      command.params.push_back(*index);
      i = close + 1;
    } else {
      literal.push_back(c);
      ++i;
    }
  }
  flush();
  return true;
}

// Reads one command block into `commands`, which is the list of the description or of an option.
// `in_option` tells which, and decides the names and attributes allowed.
bool DescriptionParser::ParseCommand(const Token& attribute, std::vector<Command>& commands, bool in_option) {
  Command command;
  command.where = Here(attribute);
  if (!ParseKeyword(attribute, command.name)) return false;
  // Refers to the name inside `command`, so it may be used only until the command is moved into
  // the list at the end.
  const std::string& name = command.name;
  if (name.size() < 4 || name.compare(0, 3, "Cmd") != 0) {
    return Fail(attribute.line, "command name " + Quote(name) + " does not start with \"Cmd\"");
  }
  // True for both mistakes: an option with a command other than CmdSelect, and CmdSelect outside
  // an option.
  if (in_option != (name == "CmdSelect")) {
    return Fail(attribute.line, in_option ? "options only have the command CmdSelect, not " + Quote(name)
                                          : std::string("CmdSelect belongs inside an *Option block"));
  }
  for (const Command& other : commands) {
    if (other.name == name) {
      return Fail(attribute.line, "command " + Quote(name) + " defined twice (first at line " +
                                      std::to_string(other.where.line) + ")");
    }
  }
  const Token& open = Take();
  if (open.kind != Token::Kind::kOpenBrace) {
    return Fail(open.line, "expected '{' after *Command: " + name + ", found " + Describe(open));
  }
  bool has_cmd = false;
  std::set<std::string> seen;
  while (true) {
    const Token& t = Take();
    if (t.kind == Token::Kind::kCloseBrace) break;
    if (t.kind == Token::Kind::kEnd) {
      return Fail(t.line, "end of file inside command " + Quote(name) + " (opened at line " +
                              std::to_string(open.line) + "): missing '}'");
    }
    if (t.kind != Token::Kind::kAttribute) {
      return Fail(t.line, "expected an attribute in command " + Quote(name) + ", found " + Describe(t));
    }
    // Covers the attributes in one place, since a command keeps no attribute list of its own to
    // search.
    if (!seen.insert(t.text).second) return Fail(t.line, "*" + t.text + " given twice in command " + Quote(name));
    if (t.text == "Order") {
      const Token& v = Take();
      const size_t dot = v.text.rfind('.');
      int64_t order = 0;
      // For "PAGE_SETUP.5" the point is at 10 and the first ten characters are compared with the
      // table. Without a point no entry matches.
      const auto section = std::find_if(std::begin(kSections), std::end(kSections), [&](const auto& entry) {
        return dot != std::string::npos && v.text.compare(0, dot, entry.first) == 0;
      });
      if (v.kind != Token::Kind::kWord || section == std::end(kSections) ||
          !ParseInteger(v.text.substr(dot + 1), order) || order < 0 || order > 32767) {
        return Fail(v.line, "*Order needs SECTION.number (JOB_SETUP, DOC_SETUP, PAGE_SETUP, PAGE_FINISH, "
                            "DOC_FINISH or JOB_FINISH, and 0 to 32767), found " + Describe(v));
      }
      command.section = section->second;
      command.order = static_cast<int>(order);
    } else if (t.text == "Cmd") {
      std::string text;
      if (!ParseString(t, text) || !DecodeCmd(t, text, command)) return false;
      has_cmd = true;
    } else if (t.text == "CallbackID") {
      int64_t id = 0;
      if (!ParseIntegerValue(t, 1, 0x7FFFFFFF, id)) return false;
      command.callback_id = static_cast<uint32_t>(id);
    } else if (t.text == "NoPageEject?") {
      if (!ParseBool(t, command.no_page_eject)) return false;
    } else if (t.text == "UnlessSelected" && in_option) {
      std::vector<PendingRef> refs;
      if (!ParseRefs(t, refs)) return false;
      for (PendingRef& r : refs) command.unless_selected.emplace_back(std::move(r.feature), std::move(r.option));
    } else if (t.text == "Params") {
      Value v;
      if (!ParseValue(t, v)) return false;
      // The single item is taken before the kind has been checked; a string or a pair is refused
      // right after, before the items are used.
      std::vector<std::string> items = v.kind == Value::Kind::kList ? v.items : std::vector<std::string>{v.text};
      if (v.kind != Value::Kind::kList && v.kind != Value::Kind::kWord) {
        return Fail(t.line, "*Params needs a standard variable or LIST(variable, ...)");
      }
      for (const std::string& item : items) {
        const std::optional<int> index = StandardVariableIndex(item);
        if (!index) return Fail(t.line, "*Params names unknown standard variable " + Quote(item));
        command.params.push_back(*index);
      }
    } else {
      return Fail(t.line, "unknown attribute *" + t.text + " in command " + Quote(name));
    }
    if (!NoBlockFollows(t)) return false;
  }
  // Equal means both or neither. A command is either sent as text or produced by a callback, never
  // a mixture.
  if (has_cmd == command.callback_id.has_value()) {
    return Fail(attribute.line, "command " + Quote(name) + " needs either *Cmd or *CallbackID");
  }
  // DecodeCmd has already filled the parameters from the text, and a second list would be appended
  // to them.
  if (has_cmd && seen.count("Params")) {
    return Fail(attribute.line, "command " + Quote(name) + ": *Params goes with *CallbackID; *Cmd names its "
                                "variables as %d{Variable}");
  }
  // These names are compared exactly. Other commands may leave out *Order.
  const bool ordered = std::any_of(std::begin(kOrderedCommands), std::end(kOrderedCommands),
                                   [&](const char* n) { return name == n; });
  if (ordered && !command.section) return Fail(attribute.line, "command " + Quote(name) + " needs an *Order");
  commands.push_back(std::move(command));
  return true;
}

// Checks what can be judged only after the last file: required attributes, at least one feature,
// and the names that refer to other features. It turns those names into indices and must run once,
// after ParseText has succeeded.
bool DescriptionParser::Finish() {
  const std::string& main_file = d_.files_.front();
  const auto missing = [&](const char* name) {
    error_ = {main_file, main_file_end_, std::string("the description has no *") + name};
    return false;
  };
  if (d_.model_name_.empty()) return missing("ModelName");
  // Asks for the attribute itself, because the field has a value even when nothing was written.
  // The model name needs no such test, as an empty one is refused while reading.
  if (!d_.FindAttribute("PrinterType")) return missing("PrinterType");
  if (!d_.FindAttribute("MasterUnits")) return missing("MasterUnits");
  if (d_.features_.empty()) {
    error_ = {main_file, main_file_end_, "the description defines no features"};
    return false;
  }

  // Looks up both names of a reference and reports an unknown one at the place it was written.
  // `out` is set only on success.
  const auto resolve = [&](const PendingRef& ref, const SourceLocation& where, const char* attribute,
                           OptionIndex& out) {
    const std::optional<size_t> f = d_.FeatureIndex(ref.feature);
    if (!f) return FailAt(where, std::string("*") + attribute + " names unknown feature " + Quote(ref.feature));
    const std::optional<size_t> o = d_.features_[*f].OptionIndex(ref.option);
    if (!o) {
      return FailAt(where, std::string("*") + attribute + " names unknown option " +
                               Quote(ref.feature + "." + ref.option));
    }
    out = {*f, *o};
    return true;
  };
  for (const PendingConstraint& p : pending_constraints_) {
    // The owner's indices were taken while its feature was still being read; they hold because
    // features and options are appended in order and none is removed.
    Constraint c{{p.feature, p.option}, {}, p.where};
    if (!resolve(p.other, p.where, "Constraints", c.other)) return false;
    d_.constraints_.push_back(std::move(c));
  }
  for (const PendingCombination& p : pending_combinations_) {
    InvalidCombination combination{{}, p.where};
    for (const PendingRef& ref : p.members) {
      OptionIndex member;
      if (!resolve(ref, p.where, "InvalidCombination", member)) return false;
      for (const OptionIndex& m : combination.members) {
        // Two options of one feature can't be selected at once, so a combination with both would
        // never occur.
        if (m.feature == member.feature) {
          return FailAt(p.where, "*InvalidCombination names feature " + Quote(d_.features_[m.feature].keyword) +
                                     " twice");
        }
      }
      combination.members.push_back(member);
    }
    d_.invalid_combinations_.push_back(std::move(combination));
  }
  // the options a command is held back by are options of other features
  for (size_t f = 0; f < d_.features_.size(); ++f)
    for (const Option& option : d_.features_[f].options)
      for (const Command& c : option.commands)
        for (const auto& [feature, other] : c.unless_selected) {
          OptionIndex at;
          if (!resolve({feature, other}, c.where, "UnlessSelected", at)) return false;
          // A command is attached to an option of feature f. Holding it back for another option of
          // f would be pointless, as that option would replace this one.
          if (at.feature == f) return FailAt(c.where, "*UnlessSelected names an option of the command's own feature");
        }
  // Comes after both lists are complete, so the index is built from the final constraints.
  d_.RebuildConstraintIndex();
  return true;
}

namespace {

LoadResult ParseSourcesOf(std::string_view text, const std::string& path, std::vector<SourceFile>* sources) {
  LoadResult result;
  auto description = std::unique_ptr<PrinterDescription>(new PrinterDescription());
  DescriptionParser parser(*description);
  // Text passed straight to Parse has not been through ReadWholeFile, so the limit is applied here
  // too.
  if (text.size() > kMaxFileSize) {
    result.error = {path, 0, "the file is too large"};
    return result;
  }
  // Finish runs only after the whole text was read without error; it would otherwise check a
  // half-filled description and replace the real error.
  if (!parser.ParseText(text, path, 0) || !parser.Finish()) {
    result.error = parser.error_;
    return result;
  }
  // The list is handed over on success only, so a caller's list is left as it was when parsing
  // fails.
  if (sources) *sources = std::move(parser.sources_);
  result.description = std::move(description);
  return result;
}

}  // namespace

// Returns the path with the exact name if that file exists, otherwise the first match in the
// folder by KeywordEquals. With no match it returns the exact path, and the attempt to open it
// then gives the error. The cache calls this again later to see whether a name still leads to the
// same file.
std::string ResolveInclude(const std::string& including_file, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(including_file).parent_path();
  fs::path path = folder / name;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    // Driver files are named without regard to case.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
      if (KeywordEquals(entry.path().filename().string(), name)) {
        path = folder / entry.path().filename();
        break;
      }
    }
  }
  return path.string();
}

// Reads at most max_size bytes, that number included. On failure `text` may hold part of the file
// or padding, so it must not be used.
bool ReadWholeFile(const std::string& path, size_t max_size, std::string& text, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  // Read in place at the size the file has now (a file that grows meanwhile
  // is read to its end all the same).
  struct stat st;
  // The size is only a first guess for the buffer. If it can't be had or is 0, the loop below
  // still reads the file to its end.
  size_t expected = fstat(fileno(f), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (expected > max_size) {
    std::fclose(f);
    error = "too large";
    return false;
  }
  // The spare byte lets a file of the expected size be read without growing the buffer: for 100
  // bytes the first read leaves one byte free, and the next returns 0 and ends the loop.
  text.resize(expected + 1);
  size_t used = 0, n = 0;
  while ((n = std::fread(text.data() + used, 1, text.size() - used, f)) > 0) {
    used += n;
    if (used > max_size) {
      std::fclose(f);
      error = "too large";
      return false;
    }
    // The buffer must not be full when the loop comes round: fread would be asked for 0 bytes,
    // return 0, and the rest of the file would be taken for its end.
    if (used == text.size()) text.resize(text.size() * 2);
  }
  text.resize(used);
  // fread returns 0 both at the end and on an error, so this tells them apart. It has to be asked
  // before the file is closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "read error";
    return false;
  }
  return true;
}

LoadResult ParseFile(const std::string& path, std::vector<SourceFile>* sources) {
  std::error_code ec;
  // On Linux a folder can be opened for reading and fails only when it is read, so it is caught
  // here to give a clear message.
  if (std::filesystem::is_directory(path, ec)) {
    LoadResult result;
    result.error = {path, 0, "cannot open the file: it is a folder"};
    return result;
  }
  std::string text, why;
  if (!ReadWholeFile(path, kMaxFileSize, text, why)) {
    LoadResult result;
    result.error = {path, 0, why == "too large" ? "the file is too large" : "cannot open the file: " + why};
    return result;
  }
  return ParseSourcesOf(text, path, sources);
}

// Parses text that is already in memory. `path` is still needed: errors are reported under it, and
// an *Include is looked up in its folder.
LoadResult PrinterDescription::Parse(std::string_view text, const std::string& path) {
  return ParseSourcesOf(text, path, nullptr);
}

}  // namespace cvx::unidrv
