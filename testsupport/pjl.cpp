/*
 * Picks the job-control commands, single settings and the page-description body out of a printer
 * stream held in memory. PjlLines finds the command lines, PjlSettings turns them into a map, and
 * PjlNumber reads one entry of that map. WithoutJobStamps and LanguageBody search the raw bytes
 * instead, so they do not depend on the line parsing.
 */
#include "testsupport/pjl.h"

#include <cstdlib>

namespace cvxtest {

namespace {

const std::string kPjlUel = "\x1b%-12345X";

std::string PjlTrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t first = s.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

std::vector<std::string> PjlLines(const std::string& stream) {
  std::vector<std::string> lines;
  for (size_t at = stream.find(kPjlUel); at != std::string::npos; at = stream.find(kPjlUel, at)) {
    at += kPjlUel.size();
    // After the last command line, at stands on the first byte of other data, and the outer search
    // for the next universal exit goes on from there.
    while (stream.compare(at, 4, "@PJL") == 0) {
      const size_t end = stream.find('\n', at);
      std::string line = stream.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      // A last line without a line feed still counts, and nothing can follow it.
      if (end == std::string::npos) return lines;
      at = end + 1;
    }
  }
  return lines;
}

std::map<std::string, std::string> PjlSettings(const std::string& stream) {
  std::map<std::string, std::string> set;
  const std::string prefix = "@PJL SET ";
  for (const std::string& line : PjlLines(stream)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t eq = line.find('=', prefix.size());
    if (eq == std::string::npos) continue;
    set[PjlTrim(line.substr(prefix.size(), eq - prefix.size()))] = PjlTrim(line.substr(eq + 1));
  }
  return set;
}

long PjlNumber(const std::string& stream, const std::string& name) {
  const auto set = PjlSettings(stream);
  const auto it = set.find(name);
  if (it == set.end() || it->second.empty()) return -1;
  char* end = nullptr;
  const long n = std::strtol(it->second.c_str(), &end, 10);
  // The whole value has to be digits: "600" gives 600, while "600x" stops at the x and gives -1.
  return *end == 0 ? n : -1;
}

std::string WithoutJobStamps(std::string stream) {
  // the value of each, up to its closing quote
  for (const std::string marker : {"JobAcct4=", "JobAcct5=", "TIMESTAMP=\"", "DMINFO ASCIIHEX=\""}) {
    for (size_t at = stream.find(marker); at != std::string::npos; at = stream.find(marker, at + 1)) {
      // The marker itself stays in the stream, so the search resumes one byte after its start.
      const size_t from = at + marker.size(), to = stream.find('"', from);
      if (to != std::string::npos) stream.erase(from, to - from);
    }
  }
  // the date the user name comment ends with ("; M-D-YYYY")
  const std::string comment = "@PJL COMMENT \"Username: ";
  for (size_t at = stream.find(comment); at != std::string::npos; at = stream.find(comment, at + 1)) {
    const size_t text = at + comment.size(), end = stream.find('\n', text);
    const size_t quote = end == std::string::npos ? std::string::npos : stream.rfind('"', end);
    // Without a closing quote on the line, the backward search lands on the quote before
    // "Username", which lies ahead of text.
    if (quote == std::string::npos || quote < text) continue;
    const size_t date = stream.rfind("; ", quote);
    // "Username: ann; 3-14-2024" becomes "Username: ann; ". The last "; " is taken, so a user name
    // may contain one.
    if (date != std::string::npos && date >= text) stream.erase(date + 2, quote - date - 2);
  }
  return stream;
}

std::optional<std::string> LanguageBody(const std::string& stream) {
  const size_t lang = stream.find("@PJL ENTER LANGUAGE");
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x1b escape.
  const size_t end = stream.rfind("\x1b" "E" + kPjlUel + "@PJL EOJ");
  if (lang == std::string::npos || end == std::string::npos || end < lang) return std::nullopt;
  const size_t body = stream.find('\n', lang);
  if (body == std::string::npos || body > end) return std::nullopt;
  return stream.substr(body + 1, end - body - 1);
}

}  // namespace cvxtest
