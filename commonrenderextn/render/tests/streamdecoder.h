// A reader of printer streams for the tests, written from the public syntax
// of the languages involved (not from our writers):
// - PJL: the universal exit ESC "%-12345X" followed by "@PJL" lines;
// - PCL escapes: ESC, a parameterised character (0x21..0x2F), an optional
//   group character (0x60..0x7E), then value fields each ended by a
//   parameter character (lower case continues the sequence, upper case ends
//   it); binary data follows the commands that carry a byte count; a
//   two-character escape is ESC and one character 0x30..0x7E;
// - CV-GL/2: two-letter mnemonics, parameters up to the next mnemonic, ';'
//   or ESC; a label parameter in double quotes; the polyline-encoded
//   command PE, whose numbers are base-64 digits least significant first
//   (63..126 continue, 191..254 end the number; the value v is 2n for n >= 0
//   and 2|n| + 1 for n < 0) and whose flags are ':' pen, '<' pen up, '='
//   absolute, '9' rectangle group (then four numbers per rectangle);
//   ESC "%1B" enters CV-GL/2 and ESC "%1A" returns to PCL.
//
// Each command becomes one token:
//   GL:  mnemonic and parameters as written, with the terminating ';'
//        ("SC;", "IP0,0,1016,-1016", "FT2,5;", "PG;")
//   PE:  "PE[" items "]" plus ";" when closed, items separated by spaces:
//        ":3" pen, "<=10,20" absolute move, "<4,0" relative move, "=19,5"
//        absolute draw, "9" rectangle group, "=x,y,w,h" / "x,y,w,h" rectangles
//   PCL: "ESC" and the characters as written ("ESC*p0x0Y"), with any data
//        bytes in hex after it ("ESC*v6W[00 03 08 08 08 08]")
//   PJL: each "@PJL" line without its line end
//   NUL runs: "NUL*count"; bytes printed in PCL: "TXT[hex]"
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace streamtest {

inline std::string Hex(const std::string& s, size_t from, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)s[from + i];
    if (i) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// One PE number at s[i]; advances i. Throws on a malformed number.
inline long long DecodePENumber(const std::string& s, size_t& i) {
  unsigned long long v = 0;
  int shift = 0;
  for (;;) {
    if (i >= s.size()) throw std::runtime_error("PE number cut short");
    unsigned c = (unsigned char)s[i++];
    if (c >= 63 && c <= 126) {
      v |= (unsigned long long)(c - 63) << shift;
    } else if (c >= 191 && c <= 254) {
      v |= (unsigned long long)(c - 191) << shift;
      break;
    } else {
      throw std::runtime_error("byte " + std::to_string(c) + " inside a PE number");
    }
    shift += 6;
  }
  return (v & 1) ? -(long long)(v >> 1) : (long long)(v >> 1);
}

enum class Mode { PCL, GL, PJL };

// PCL commands followed by as many data bytes as their value says.
inline bool CarriesData(char p, char group, char up) {
  return (p == '*' && group == 'v' && up == 'W') || (p == '*' && group == 'b' && (up == 'W' || up == 'V')) ||
         ((p == '(' || p == ')') && group == 's' && up == 'W') || (p == '*' && group == 'c' && up == 'W') ||
         (p == '&' && group == 'p' && up == 'X');
}

inline bool IsNumberByte(unsigned c) { return (c >= 63 && c <= 126) || (c >= 191 && c <= 254); }

// Decodes a stream; mode is the language in force at its start.
inline std::vector<std::string> Decode(const std::string& s, Mode mode = Mode::GL) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = (unsigned char)s[i];
    if (c == 0) {
      size_t j = i;
      while (j < s.size() && s[j] == 0) ++j;
      out.push_back("NUL*" + std::to_string(j - i));
      i = j;
      continue;
    }
    if (c == 0x1B) {
      // ---- PCL escape
      size_t start = i++;
      if (i >= s.size()) throw std::runtime_error("ESC at the end");
      unsigned char p = (unsigned char)s[i];
      if (p >= 0x30 && p <= 0x7E) {
        out.push_back(std::string("ESC") + (char)p);
        ++i;
        continue;
      }
      if (p < 0x21 || p > 0x2F) throw std::runtime_error("bad escape");
      ++i;
      char group = 0;
      if (i < s.size() && (unsigned char)s[i] >= 0x60 && (unsigned char)s[i] <= 0x7E) group = s[i++];
      std::string data;
      for (;;) {
        size_t vs = i;
        while (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == '.' || (s[i] >= '0' && s[i] <= '9'))) ++i;
        if (i >= s.size()) throw std::runtime_error("escape cut short");
        long long value = vs == i ? 0 : std::stoll(s.substr(vs, i - vs));
        unsigned char t = (unsigned char)s[i++];
        char up = (char)(t >= 0x60 ? t - 0x20 : t);
        if (CarriesData((char)p, group, up)) {
          if (value < 0 || i + (size_t)value > s.size()) throw std::runtime_error("escape data cut short");
          data += (data.empty() ? "" : " ") + Hex(s, i, (size_t)value);
          i += (size_t)value;
        }
        if (t >= 0x40 && t <= 0x5E) break;
        if (!(t >= 0x60 && t <= 0x7E)) throw std::runtime_error("bad escape parameter");
      }
      std::string tok = "ESC";
      // the command as written, without its data bytes
      std::string text;
      {
        size_t k = start + 1;
        text += s[k++];
        if (group) text += s[k++];
        // rebuild from the source: value fields and parameter characters
        while (k < i) {
          size_t vs = k;
          while (k < i && (s[k] == '+' || s[k] == '-' || s[k] == '.' || (s[k] >= '0' && s[k] <= '9'))) ++k;
          long long value = vs == k ? 0 : std::stoll(s.substr(vs, k - vs));
          unsigned char t = (unsigned char)s[k];
          text += s.substr(vs, k - vs + 1);
          ++k;
          char up = (char)(t >= 0x60 ? t - 0x20 : t);
          if (CarriesData((char)p, group, up)) k += (size_t)value;
        }
      }
      tok += text;
      if (!data.empty()) tok += "[" + data + "]";
      out.push_back(tok);
      if (text == "%1B") mode = Mode::GL;
      if (text == "%1A") mode = Mode::PCL;
      if (text == "%-12345X") mode = Mode::PJL;
      continue;
    }
    if (mode == Mode::PJL) {
      if (s.compare(i, 4, "@PJL") == 0) {
        size_t e = s.find('\n', i);
        if (e == std::string::npos) e = s.size();
        std::string line = s.substr(i, e - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        i = e < s.size() ? e + 1 : e;
        // ENTER LANGUAGE hands the rest to the named language
        if (line.find("ENTER LANGUAGE") != std::string::npos)
          mode = (line.find("PCL") != std::string::npos && line.find("GL") == std::string::npos) ? Mode::PCL : Mode::GL;
        continue;
      }
      mode = Mode::PCL;
      continue;
    }
    if (mode == Mode::PCL) {
      size_t j = i;
      while (j < s.size() && s[j] != 0x1B) ++j;
      out.push_back("TXT[" + Hex(s, i, j - i) + "]");
      i = j;
      continue;
    }
    // ---- CV-GL/2
    if (c == ';') {
      out.push_back(";");
      ++i;
      continue;
    }
    if (!(c >= 'A' && c <= 'Z') || i + 1 >= s.size() || !(s[i + 1] >= 'A' && s[i + 1] <= 'Z'))
      throw std::runtime_error("no mnemonic at byte " + std::to_string(i) + " (" + Hex(s, i, 1) + ")");
    std::string mn = s.substr(i, 2);
    i += 2;
    if (mn == "PE") {
      std::string items;
      bool group = false, pen = false, up = false, abs = false;
      while (i < s.size() && s[i] != ';' && s[i] != 0x1B) {
        unsigned char f = (unsigned char)s[i];
        if (f == ':') { pen = true; ++i; continue; }
        if (f == '<') { up = true; group = false; ++i; continue; }
        if (f == '=') { abs = true; ++i; continue; }
        if (f == '9') { group = true; items += " 9"; ++i; continue; }
        if (!IsNumberByte(f)) throw std::runtime_error("bad byte in PE");
        std::string item = " ";
        if (pen) {
          item += ":" + std::to_string(DecodePENumber(s, i));
          pen = false;
        } else {
          item += std::string(up ? "<" : "") + (abs ? "=" : "");
          int n = group ? 4 : 2;
          for (int k = 0; k < n; ++k) item += (k ? "," : "") + std::to_string(DecodePENumber(s, i));
          up = abs = false;
        }
        items += item;
      }
      std::string tok = "PE[" + (items.empty() ? std::string() : items.substr(1)) + "]";
      if (i < s.size() && s[i] == ';') {
        tok += ";";
        ++i;
      }
      out.push_back(tok);
      continue;
    }
    std::string tok = mn;
    bool quoted = false;
    while (i < s.size()) {
      char d = s[i];
      if (d == '"') quoted = !quoted;
      else if (!quoted && (d == ';' || d == 0x1B || (d >= 'A' && d <= 'Z'))) break;
      tok += d;
      ++i;
    }
    if (i < s.size() && s[i] == ';') {
      tok += ";";
      ++i;
    }
    out.push_back(tok);
  }
  return out;
}

inline std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& t : v) s += (s.empty() ? "" : " ") + t;
  return s;
}

}  // namespace streamtest
