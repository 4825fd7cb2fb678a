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
    while (stream.compare(at, 4, "@PJL") == 0) {
      const size_t end = stream.find('\n', at);
      std::string line = stream.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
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
  return *end == 0 ? n : -1;
}

std::string WithoutJobStamps(std::string stream) {
  for (const char* line : {"@PJL DMINFO ", "@PJL SET JOBATTR=\"JobAcct4=", "@PJL SET JOBATTR=\"JobAcct5=",
                           "@PJL SET TIMESTAMP=", "@PJL COMMENT \"Username: "}) {
    for (size_t at; (at = stream.find(line)) != std::string::npos;) {
      const size_t end = stream.find('\n', at);
      stream.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
  }
  return stream;
}

}  // namespace cvxtest
