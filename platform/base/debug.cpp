/*
 * Keeps the most recent debug strings in one process-wide list guarded by a mutex. Both output
 * functions go through Record as UTF-16, which may echo the text to stderr before storing it; the
 * testing functions copy or empty the list under the same lock. A null string is stored as an
 * empty line.
 */
#include "platform/base/debug.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/wstring.h"
#include "platform/testing.h"

namespace {

constexpr size_t kMaxLines = 10000;  // the oldest lines go first

struct Capture {
  std::mutex lock;
  std::deque<std::u16string> lines;
};

Capture& Captured() {
  // Allocated and never freed, so text written during static destruction still finds it.
  static auto* capture = new Capture;
  return *capture;
}

bool Echo() {
  // Read once, at the first output; later changes to the variable have no effect.
  static const bool echo = [] {
    const char* v = getenv("CVX_DEBUG_OUTPUT");
    return v && *v == '1';
  }();
  return echo;
}

void Record(std::u16string text) {
  if (Echo()) {
    std::string utf8 = cvx::base::WideToUtf8(text);
    std::fprintf(stderr, "%s%s", utf8.c_str(), !utf8.empty() && utf8.back() == '\n' ? "" : "\n");
  }
  auto& c = Captured();
  std::lock_guard<std::mutex> g(c.lock);
  if (c.lines.size() >= kMaxLines) c.lines.pop_front();
  c.lines.push_back(std::move(text));
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) { Record(text ? std::u16string(text) : std::u16string()); }
void OutputDebugStringA(LPCSTR text) { Record(text ? cvx::base::AnsiToWide(text) : std::u16string()); }
BOOL IsDebuggerPresent() { return FALSE; }

namespace cvx::testing {

std::vector<std::u16string> DebugOutput() {
  auto& c = Captured();
  std::lock_guard<std::mutex> g(c.lock);
  return std::vector<std::u16string>(c.lines.begin(), c.lines.end());
}

std::vector<std::u16string> TakeDebugOutput() {
  auto& c = Captured();
  std::lock_guard<std::mutex> g(c.lock);
  std::vector<std::u16string> out(c.lines.begin(), c.lines.end());
  // Copying and clearing under one lock keeps a line added in between from being lost.
  c.lines.clear();
  return out;
}

void ClearDebugOutput() {
  auto& c = Captured();
  std::lock_guard<std::mutex> g(c.lock);
  c.lines.clear();
}

}  // namespace cvx::testing
