/*
 * Keeps one text as an ANSI string and as a UTF-16 string, and carries each change into both. A
 * constructor takes one form and converts it to fill the other. The assign and append methods for
 * a single form first build such a pair, then hand it to RAssign or RAppend, which change both
 * members together. Work that can fail runs inside Guard, so callers see one exception code
 * whatever went wrong.
 */
#include "common/stringpair.h"

#include <memory>
#include <new>

#include "platform/base/codepage.h"
#include "platform/base/error.h"

namespace {

// Runs an operation and turns whatever it raises into code 13.
template <typename F>
auto Guard(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    // Codes thrown by the two sync methods, such as CV_EXC_ALLOCATION or a GetLastError value, are
    // replaced here too. Nested guards leave the code unchanged.
    throw CTobrinException(CV_EXC_LENGTH_MISMATCH);
  }
}

int Position(size_t pos) { return pos == std::string::npos ? -1 : static_cast<int>(pos); }

// A negative start becomes a huge offset, and -1 becomes npos. A forward search from there finds
// nothing; a reverse search begins at the end of the text.
size_t Start(int iStart) { return static_cast<size_t>(static_cast<ptrdiff_t>(iStart)); }

}  // namespace

CCVStringPair::CCVStringPair() = default;

CCVStringPair::CCVStringPair(const char* pszNarrow) {
  Guard([&] {
    m_narrow = pszNarrow != nullptr ? pszNarrow : "";
    VSyncWideFromNarrow();
  });
}

CCVStringPair::CCVStringPair(const WCHAR* pszWide) {
  Guard([&] {
    m_wide = pszWide != nullptr ? pszWide : u"";
    VSyncNarrowFromWide();
  });
}

CCVStringPair::CCVStringPair(const CCVStringPair& other)
    : m_narrow(Guard([&] { return other.m_narrow; })), m_wide(Guard([&] { return other.m_wide; })) {}

CCVStringPair& CCVStringPair::operator=(const CCVStringPair& other) { return RAssign(other); }

CCVStringPair::~CCVStringPair() = default;

void CCVStringPair::VSyncWideFromNarrow() {
  if (m_narrow.empty()) {
    m_wide.clear();
    return;
  }
  // One wide unit for each narrow byte, plus the terminator: "abc" gives n = 4.
  int n = static_cast<int>(m_narrow.size()) + 1;
  std::unique_ptr<WCHAR[]> pBuffer(new (std::nothrow) WCHAR[n]);
  if (!pBuffer) throw CTobrinException(CV_EXC_ALLOCATION);
  int iResult = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, m_narrow.c_str(), -1, pBuffer.get(), n);
  if (iResult == 0) throw CTobrinException(static_cast<int>(GetLastError()));
  // The count includes the terminator, so it equals n only when each byte became one wide unit. A
  // two-byte character gives n = 3 but a result of 2, and the conversion is refused.
  if (iResult != n) throw CTobrinException(CV_EXC_LENGTH_MISMATCH);
  m_wide.assign(pBuffer.get());
}

void CCVStringPair::VSyncNarrowFromWide() {
  if (m_wide.empty()) {
    m_narrow.clear();
    return;
  }
  // Room for two bytes per wide unit and the terminator: "ab" gives 5. A code page that needs more
  // makes the call return 0. Unlike the other direction, differing lengths are accepted here.
  int cb = static_cast<int>(m_wide.size()) * 2 + 1;
  std::unique_ptr<char[]> pBuffer(new (std::nothrow) char[cb]);
  if (!pBuffer) throw CTobrinException(CV_EXC_ALLOCATION);
  int iResult = WideCharToMultiByte(CP_ACP, 0, m_wide.c_str(), -1, pBuffer.get(), cb, nullptr, nullptr);
  if (iResult == 0) throw CTobrinException(static_cast<int>(GetLastError()));
  m_narrow.assign(pBuffer.get());
}

BOOL CCVStringPair::BIsEqual(const CCVStringPair& other) const {
  return m_narrow == other.m_narrow && m_wide == other.m_wide;
}

BOOL CCVStringPair::BIsLess(const CCVStringPair& other) const {
  // Both forms must agree, so two unequal pairs may be neither less nor greater.
  return m_narrow < other.m_narrow && m_wide < other.m_wide;
}

BOOL CCVStringPair::BIsGreater(const CCVStringPair& other) const {
  return other.m_narrow < m_narrow && other.m_wide < m_wide;
}

int CCVStringPair::IGetLength() const {
  return m_narrow.size() == m_wide.size() ? static_cast<int>(m_narrow.size()) : -1;
}

int CCVStringPair::IFindWide(const WCHAR* pszText, int iStart) const {
  return Guard([&] { return pszText ? Position(m_wide.find(pszText, Start(iStart))) : -1; });
}

int CCVStringPair::IFindNarrow(const char* pszText, int iStart) const {
  return Guard([&] { return pszText ? Position(m_narrow.find(pszText, Start(iStart))) : -1; });
}

int CCVStringPair::IFind(const CCVStringPair& other, int iStart) const {
  return Guard([&] {
    int iNarrow = Position(m_narrow.find(other.m_narrow, Start(iStart)));
    int iWide = Position(m_wide.find(other.m_wide, Start(iStart)));
    // Offsets count bytes in one form and 16-bit units in the other. After one two-byte character
    // a match lies at 2 and at 1, so the result is -1.
    return iNarrow == iWide ? iNarrow : -1;
  });
}

int CCVStringPair::IReverseFindWide(const WCHAR* pszText, int iStart) const {
  return Guard([&] { return pszText ? Position(m_wide.rfind(pszText, Start(iStart))) : -1; });
}

int CCVStringPair::IReverseFindNarrow(const char* pszText, int iStart) const {
  return Guard([&] { return pszText ? Position(m_narrow.rfind(pszText, Start(iStart))) : -1; });
}

int CCVStringPair::IReverseFind(const CCVStringPair& other, int iStart) const {
  return Guard([&] {
    int iNarrow = Position(m_narrow.rfind(other.m_narrow, Start(iStart)));
    int iWide = Position(m_wide.rfind(other.m_wide, Start(iStart)));
    return iNarrow == iWide ? iNarrow : -1;
  });
}

CCVStringPair& CCVStringPair::RAssignNarrow(const char* pszNarrow) {
  // The explicit reference return type matters: without it the lambda would return a copy of the
  // pair. The temporary is converted before RAssign runs, so a failed conversion leaves this pair
  // as it was.
  return Guard([&]() -> CCVStringPair& { return RAssign(CCVStringPair(pszNarrow)); });
}

CCVStringPair& CCVStringPair::RAssignWide(const WCHAR* pszWide) {
  return Guard([&]() -> CCVStringPair& { return RAssign(CCVStringPair(pszWide)); });
}

CCVStringPair& CCVStringPair::RAppendNarrow(const char* pszNarrow) {
  return Guard([&]() -> CCVStringPair& { return RAppend(CCVStringPair(pszNarrow)); });
}

CCVStringPair& CCVStringPair::RAppendWide(const WCHAR* pszWide) {
  return Guard([&]() -> CCVStringPair& { return RAppend(CCVStringPair(pszWide)); });
}

CCVStringPair& CCVStringPair::RAssign(const CCVStringPair& other) {
  return Guard([&]() -> CCVStringPair& {
    if (this != &other) {
      // Build both before changing either, so that a failure changes nothing.
      std::string narrow(other.m_narrow.c_str());
      std::u16string wide(other.m_wide.c_str());
      // The swaps cannot throw, so the two forms cannot get out of step here.
      m_narrow.swap(narrow);
      m_wide.swap(wide);
    }
    return *this;
  });
}

CCVStringPair& CCVStringPair::RAppend(const CCVStringPair& other) {
  return Guard([&]() -> CCVStringPair& {
    // Both sums are built before either member changes, which also lets a pair be appended to
    // itself: "ab" becomes "abab".
    std::string narrow = m_narrow + other.m_narrow.c_str();
    std::u16string wide = m_wide + other.m_wide.c_str();
    m_narrow.swap(narrow);
    m_wide.swap(wide);
    return *this;
  });
}
