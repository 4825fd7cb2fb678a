/*
 * Checks whether bytes can print as text and converts UTF-8 text to the ANSI code page. The check
 * and the conversion share no state, and neither calls the other. Conversion first decides whether
 * the input is UTF-8, then goes through UTF-16 one character at a time, so that each replacement
 * can be counted.
 */
#include "tools/cvx/printjob/textdata.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/codepage.h"

namespace cvx::tool {
namespace {

// Whether `s` is well-formed UTF-8 with at least one sequence beyond ASCII.
bool IsUtf8BeyondAscii(const std::string& s) {
  bool beyond = false;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Count of continuation bytes; 0 rejects stray continuation bytes, 0xC0, 0xC1 and anything
    // from 0xF5 up.
    size_t n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (n == 0 || i + n >= s.size()) return false;
    // Keeps the lead byte's payload bits: E2 82 AC has n = 2, so 0xE2 & 0x0F = 2, and the loop
    // builds 0x82, then 0x20AC.
    unsigned cp = c & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // overlong forms, surrogates and values past U+10FFFF are not UTF-8
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    beyond = true;
    i += n + 1;
  }
  return beyond;
}

}  // namespace

std::string NotTextReason(const std::string& data) {
  // an enhanced metafile starts with its header record (type 1) whose
  // signature " EMF" stands 40 bytes in
  if (data.size() >= 44 && data.compare(0, 4, std::string("\x01\0\0\0", 4)) == 0 && data.compare(40, 4, " EMF") == 0)
    return "it is an enhanced metafile (print it without --text)";
  for (size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') || c == 0x7F;
    // Ctrl-Z passes only as the very last byte; a NUL is refused anywhere.
    if (control && !(c == 0x1A && i + 1 == data.size())) {
      char what[64];
      snprintf(what, sizeof what, "it holds the control byte 0x%02X at offset %zu", c, i);
      return std::string(what) + " (--raw sends printer data as it is)";
    }
  }
  return {};
}

std::string TextInCodePage(const std::string& data, size_t* replaced) {
  *replaced = 0;
  std::string text = data;
  const bool bom = text.rfind("\xEF\xBB\xBF", 0) == 0;
  if (bom) text.erase(0, 3);
  // A byte-order mark alone settles it as UTF-8, even when the rest is ASCII.
  if (!bom && !IsUtf8BeyondAscii(text)) return data;
  std::u16string wide = cvx::base::Utf8ToWide(text);
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) {
    // A surrogate pair is converted as one character, so it yields one '?' and one count, not two.
    const size_t n = (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) ? 2 : 1;
    if (wide[i] < 0x80) {
      out += static_cast<char>(wide[i]);
    } else {
      char bytes[8];
      BOOL used = FALSE;
      int got = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data() + i), static_cast<int>(n), bytes,
                                    sizeof bytes, "?", &used);
      if (got <= 0 || used) {
        out += '?';
        ++*replaced;
      } else {
        out.append(bytes, static_cast<size_t>(got));
      }
    }
    i += n;
  }
  return out;
}

}  // namespace cvx::tool
