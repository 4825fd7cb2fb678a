// Small utilities of the helper object: memory-size texts, the job-retention
// check and the byte stream of the stored pools.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/cvcommon.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The integer part of a decimal number at the start of the text, within
// 0 .. 0xFFFFFFFF.
DWORD DwReadNumber(const char* psz) {
  double d = std::strtod(psz, nullptr);
  // Written as a negation so that NaN, which strtod returns for a text such as "nan", also gives 0
  // and never reaches the cast.
  if (!(d > 0)) return 0;
  // Converting a double outside DWORD's range is undefined, so large values saturate here first.
  if (d >= 4294967295.0) return 0xFFFFFFFF;
  return static_cast<DWORD>(d);
}

// The text from its third character ("X 32MB" -> "32MB").
const char* PszAfterPrefix(const char* psz) { return std::strlen(psz) >= 2 ? psz + 2 : ""; }

}  // namespace

// Mode 3 reads a range: "64-128MB" gives 64 and 128, and "32MB" gives 32 for both. Every other
// mode reads one number and stores it in both outputs. The outputs are written only on success, so
// a caller's values survive a FALSE.
BOOL CCVCommon::BParseMemoryText(int iMode, LPCSTR pszText, DWORD* pdwLow, DWORD* pdwHigh) {
  if (pszText == nullptr || pdwLow == nullptr || pdwHigh == nullptr) return FALSE;
  if (iMode == 3) {
    DWORD dwLow = DwReadNumber(pszText);
    DWORD dwHigh = dwLow;
    const char* pszDash = std::strchr(pszText, '-');
    if (pszDash != nullptr) {
      // The M is looked for after the dash only, so "64M-128" fails although its first number has
      // one.
      const char* pszM = std::strchr(pszDash + 1, 'M');
      if (pszM == nullptr) return FALSE;
      dwHigh = DwReadNumber(std::string(pszDash + 1, pszM).c_str());
    } else if (std::strchr(pszText, 'M') == nullptr) {
      return FALSE;
    }
    *pdwLow = dwLow;
    *pdwHigh = dwHigh;
    return TRUE;
  }
  DWORD dwLow;
  // A text that starts with a letter needs no M. One too short to hold a number still succeeds,
  // with 0.
  if (IsAsciiLetter(pszText[0])) {
    dwLow = DwReadNumber(PszAfterPrefix(pszText));
  } else {
    if (std::strchr(pszText, 'M') == nullptr) return FALSE;
    dwLow = DwReadNumber(pszText);
  }
  *pdwLow = *pdwHigh = dwLow;
  return TRUE;
}

// Takes the upper end of a range: "64-128MB" gives 128. Unlike BParseMemoryText it accepts a text
// without an M, and a result of 0 does not tell a null or unreadable text from a real zero.
int CCVCommon::IParseMemorySize(LPCSTR pszText) {
  if (pszText == nullptr) return 0;
  if (IsAsciiLetter(pszText[0])) return std::atoi(PszAfterPrefix(pszText));
  const char* pszStart = std::strchr(pszText, '-');
  pszStart = pszStart != nullptr ? pszStart + 1 : pszText;
  const char* pszEnd = std::strchr(pszStart, 'M');
  size_t cch = pszEnd != nullptr ? static_cast<size_t>(pszEnd - pszStart) : std::strlen(pszStart);
  if (cch > 255) cch = 255;
  return std::atoi(std::string(pszStart, cch).c_str());
}

BOOL CCVCommon::BIsJobRetentionAllowed(const PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr || pdm->dwHasJobRetention == 0) return FALSE;
  // A requirement of 0 means none; any other value must match the installed one exactly.
  bool fRequirementHolds = pdm->dwJobRetentionRequired == 0 || pdm->dwJobRetentionInstalled == pdm->dwJobRetentionRequired;
  bool fMemorySuffices = pdm->dwJRMinimumMemoryMB <= pdm->dwInstalledMemoryMB;
  if (!fRequirementHolds || !fMemorySuffices) return FALSE;
  switch (pdm->dwJRHardDiskConstraint) {
    case 0:  // JRCHDFull
      return pdm->dwHardDiskInstalled != 0;
    case 2:  // JRCHDNone
      return TRUE;
    case 1: {  // JRCHDPartial
      const DWORD* pdwFlags = pdm->dwHardDiskInstalled != 0 ? pdm->adwJRHDInstalled : pdm->adwJRHDNotInstalled;
      int cSet = 0;
      for (int i = 0; i < 4; i++) cSet += pdwFlags[i] != 0;
      // Refuses only when the first flag is the single one set among these four: {1,0,0,0} fails,
      // while {1,1,0,0} and {0,1,0,0} pass.
      return cSet >= 2 || pdwFlags[0] == 0;
    }
    default:
      return FALSE;
  }
}

BOOL CCVCommon::BIsJobRetentionModeOffered(const PRIVATEDEVMODE* pdm, DWORD dwMode) {
  // The upper bound also keeps dwMode a valid index for the flag lookup below.
  if (pdm == nullptr || dwMode > 4) return FALSE;
  if (pdm->dwJRHardDiskConstraint != 1) return TRUE;  // only JRCHDPartial lists its modes
  const DWORD* pdwFlags = pdm->dwHardDiskInstalled != 0 ? pdm->adwJRHDInstalled : pdm->adwJRHDNotInstalled;
  // Mode 4 depends on mode 3: it is offered only when both flags are set.
  return pdwFlags[dwMode] != 0 && (dwMode != 4 || pdwFlags[3] != 0);
}

// ---- byte stream

namespace {

// Checks the whole item before anything moves, so a failed call leaves the cursor in place and
// sets fOverrun. Readers then return 0, which only that flag tells from a stored zero. A null
// stream or cursor fails without setting it.
bool Room(CVBYTESTREAM* ps, size_t cb) {
  if (ps == nullptr || ps->pbCur == nullptr) return false;
  // The order matters: with the cursor past the end, the difference would be negative and turn
  // into a huge size_t.
  if (ps->pbCur > ps->pbEnd || static_cast<size_t>(ps->pbEnd - ps->pbCur) < cb) {
    ps->fOverrun = TRUE;
    return false;
  }
  return true;
}

}  // namespace

BYTE CCVCommon::BReadByte(CVBYTESTREAM* ps) {
  if (!Room(ps, 1)) return 0;
  return *ps->pbCur++;
}

void CCVCommon::VWriteByte(CVBYTESTREAM* ps, BYTE b) {
  if (!Room(ps, 1)) return;
  *ps->pbCur++ = b;
}

// Only the low 16 bits are stored, low byte first, yet the cursor moves four bytes: 0x12345 is
// written as 45 23. The slot's other two bytes keep what the buffer held, and WReadWordSlot skips
// them.
void CCVCommon::VWriteWordSlot(CVBYTESTREAM* ps, DWORD dwValue) {
  if (!Room(ps, 4)) return;
  ps->pbCur[0] = static_cast<BYTE>(dwValue);
  ps->pbCur[1] = static_cast<BYTE>(dwValue >> 8);
  ps->pbCur += 4;
}

WORD CCVCommon::WReadWordSlot(CVBYTESTREAM* ps) {
  if (!Room(ps, 4)) return 0;
  WORD w = static_cast<WORD>(ps->pbCur[0] | (ps->pbCur[1] << 8));
  ps->pbCur += 4;
  return w;
}

DWORD CCVCommon::DWReadDword(CVBYTESTREAM* ps) {
  if (!Room(ps, 4)) return 0;
  const BYTE* p = ps->pbCur;
  // Each byte is widened before its shift, since a promoted int would overflow into the sign bit
  // at 24.
  DWORD dw = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
             (static_cast<DWORD>(p[3]) << 24);
  ps->pbCur += 4;
  return dw;
}

void CCVCommon::VWriteDword(CVBYTESTREAM* ps, DWORD dw) {
  if (!Room(ps, 4)) return;
  for (int i = 0; i < 4; i++) ps->pbCur[i] = static_cast<BYTE>(dw >> (8 * i));
  ps->pbCur += 4;
}

void CCVCommon::VWriteWideString(CVBYTESTREAM* ps, LPCWSTR psz) {
  size_t cch = 0;
  if (psz != nullptr) {
    while (psz[cch] != 0) cch++;
  }
  // The size is checked for the entire string, so it is written whole or not at all. "AB" takes 7
  // bytes, and a null pointer is stored like an empty string in 3.
  if (!Room(ps, 2 * cch + 3)) return;
  BYTE* p = ps->pbCur;
  for (size_t i = 0; i < cch; i++) {
    *p++ = static_cast<BYTE>(psz[i]);
    *p++ = static_cast<BYTE>(psz[i] >> 8);
  }
  *p++ = 0;  // terminator
  *p++ = 0;
  *p++ = 0;  // the further zero byte of the format
  ps->pbCur = p;
}

// Cuts a string too long for pszOut but still moves past all of it, so the next item is read from
// its right place. A null pszOut skips the string.
void CCVCommon::VReadWideString(CVBYTESTREAM* ps, LPWSTR pszOut, size_t cchOut) {
  if (pszOut != nullptr && cchOut > 0) pszOut[0] = 0;
  if (ps == nullptr || ps->pbCur == nullptr) return;
  // Find the terminating code unit within the stream.
  size_t cbLeft = ps->pbCur <= ps->pbEnd ? static_cast<size_t>(ps->pbEnd - ps->pbCur) : 0;
  size_t cch = 0;
  const BYTE* p = ps->pbCur;
  while (true) {
    if (2 * cch + 2 > cbLeft) {
      ps->fOverrun = TRUE;
      // Unlike the fixed-size readers, a failure here moves the cursor to the end, so later reads
      // fail too.
      ps->pbCur = ps->pbEnd;
      return;
    }
    WCHAR ch = static_cast<WCHAR>(p[2 * cch] | (p[2 * cch + 1] << 8));
    if (ch == 0) break;
    cch++;
  }
  if (pszOut != nullptr && cchOut > 0) {
    size_t cchCopy = cch < cchOut - 1 ? cch : cchOut - 1;
    for (size_t i = 0; i < cchCopy; i++) pszOut[i] = static_cast<WCHAR>(p[2 * i] | (p[2 * i + 1] << 8));
    pszOut[cchCopy] = 0;
  }
  // The characters, the terminator and the further zero byte.
  size_t cbString = 2 * cch + 3;
  // If just the last zero byte is missing, pszOut already holds the text, but the stream is still
  // marked as overrun.
  if (cbString > cbLeft) {
    ps->fOverrun = TRUE;
    ps->pbCur = ps->pbEnd;
    return;
  }
  ps->pbCur += cbString;
}
