// The printer's status text: finding the status field in the stored value,
// decoding its hex digits by layout version, and the answers built on the
// decoded pens. Everything here reads device data, so every position is
// checked against the field's length: a position past the end reads as 0.
#include <cstring>
#include <vector>

#include "common/cvcommon.h"
#include "platform/spooler/winspool.h"

namespace {

// The working copy of the stored value is at most this long.
constexpr size_t kStatusCopyMax = 512;

// A character that is no hex digit yields 0, so damaged text reads like the digit 0 and raises no
// error.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Reads a status field by position; nothing past its length.
class StatusFieldReader {
 public:
  StatusFieldReader(LPCSTR psz, size_t cch) : m_psz(psz), m_cch(cch) {}
  bool Inside(size_t pos) const { return pos < m_cch; }
  int Digit(size_t pos) const { return Inside(pos) ? HexDigitValue(m_psz[pos]) : 0; }
  // The shift binds tighter than the OR: "1F" gives 1 << 4 | 15 = 31. When just the first digit
  // lies inside the field it still counts as the high one, so a final "1" gives 16.
  int Byte(size_t pos) const { return Digit(pos) << 4 | Digit(pos + 1); }
  // The cast to signed char fixes the sign on compilers whose plain char is unsigned: code 0xE9
  // comes out as -23.
  int Char(size_t pos) const { return Inside(pos) ? int(static_cast<signed char>(m_psz[pos])) : 0; }
  // Up to cDigits characters as one number, first character highest.
  DWORD Group(size_t pos, size_t cDigits) const {
    DWORD v = 0;
    // Reading stops at the end of the field without padding, so a group cut to "ABC" gives 0xABC
    // and its digits land in the low bits.
    for (size_t i = 0; i < cDigits && Inside(pos + i); i++) v = v << 4 | DWORD(HexDigitValue(m_psz[pos + i]));
    return v;
  }

 private:
  LPCSTR m_psz;
  size_t m_cch;
};

// Example: 0x4A0D1E64 splits into iA 1, iType 10, iC 1, iD 5, iE 0, iF 0, iG 30 and iH 100.
CVPENINFO PenFromWord32(DWORD w) {
  CVPENINFO p;
  p.iA = int(w >> 30 & 0x3);
  p.iType = int(w >> 24 & 0x3F);
  p.iC = int(w >> 19 & 0x1F);
  p.iD = int(w >> 16 & 0x7);
  p.iE = int(w >> 14 & 0x3);
  p.iF = int(w >> 13 & 0x1);
  p.iG = int(w >> 8 & 0x1F);
  p.iH = int(w & 0xFF);
  return p;
}

// The short word has no type bits: iType, iC, iF and iG keep their default 0, so VClassifyPen sets
// no flag for such a pen. Example: 0xA5C3 gives iA 10, iD 2, iE 3, iH 67.
CVPENINFO PenFromWord16(DWORD w) {
  CVPENINFO p;
  p.iA = int(w >> 12 & 0xF);
  p.iD = int(w >> 9 & 0x7);
  p.iE = int(w >> 7 & 0x3);
  p.iH = int(w & 0x7F);
  return p;
}

// Marks an empty pen position in layouts 3 and 4. It splits into iA 3 and zeros elsewhere, so its
// type is 0.
constexpr DWORD kNoPenWord = 0xC0000000u;

// Flag index of a pen type; -1 for the types that set none.
int PenKindIndex(int iType) {
  // The results index m_afPenKind and run from 0 to 12, so the array needs at least 13 entries. A
  // type added here with a new index needs room there too.
  switch (iType) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    case 8: return 7;
    case 10: return 8;
    case 11: return 9;
    case 12: return 10;
    case 17: return 11;
    case 18:
    case 19: return 12;
    default: return -1;
  }
}

}  // namespace

DWORD CCVCommon::DWHexTextToNumber(LPCSTR pszText) {
  if (pszText == nullptr) return 0;
  // The length scan stops after 8 characters, so a full 8-digit text needs no terminator. Shorter
  // text is right-aligned: "1F" gives 31, and empty text gives 0.
  return StatusFieldReader(pszText, strnlen(pszText, 8)).Group(0, 8);
}

BOOL CCVCommon::BParseStatusField(LPCSTR pszField, size_t cchField, CVDEVSTATUS* pStatus) {
  if (pszField == nullptr || pStatus == nullptr || cchField == 0) return FALSE;
  const StatusFieldReader f(pszField, cchField);
  // Decoded into a local first, so an unknown version leaves the caller's record untouched.
  CVDEVSTATUS s;
  s.iVersion = f.Byte(0);
  for (int i = 0; i < 5; i++) s.aiHeader[i] = f.Digit(2 + i);
  s.iMark = f.Char(7);
  for (int i = 0; i < 6; i++) s.aiMore[i] = f.Digit(8 + i);
  switch (s.iVersion) {
    case 0:
    case 1:
    case 2: {
      s.iState = f.Byte(14);
      s.iPenCount = f.Digit(16);
      // Pens beyond this number stay all zero. The pen count comes from its own digit and is
      // independent of it.
      const int cPens = s.iVersion == 0 ? 2 : s.iVersion == 1 ? 6 : 8;
      for (int k = 0; k < cPens; k++) {
        if (s.iVersion == 2)
          s.pens[k] = PenFromWord16(f.Group(17 + 4 * size_t(k), 4));
        else
          s.pens[k] = PenFromWord32(f.Group(17 + 8 * size_t(k), 8));
      }
      break;
    }
    case 3: {
      s.iState = f.Byte(16);
      // A first digit of 8, 9, A or B marks a word to skip. A word cut short by the end of the
      // field is below 2^28, so its top bits are 0 and the loop stops there.
      size_t pos = 19;
      // Words whose top two bits are 1 then 0 come before the pens.
      while (f.Inside(pos) && (f.Group(pos, 8) >> 30) == 2) pos += 8;
      DWORD words[8];
      int cCounted = 0;
      for (size_t k = 0; k < 8; k++) {
        const size_t at = pos + 8 * k;
        words[k] = f.Inside(at) ? f.Group(at, 8) : 0;
        if (words[k] != 0 && words[k] != kNoPenWord) cCounted++;
      }
      s.iPenCount = cCounted;
      // The first three pens are filled whatever the count, because IGetStatusKind30 looks through
      // three positions even for one or two pens. Later ones need the count to reach them: a count
      // of 5 fills pens 0 to 4.
      for (int k = 0; k < 8; k++)
        if (k < 3 || s.iPenCount >= k + 1) s.pens[k] = PenFromWord32(words[k]);
      break;
    }
    case 4: {
      s.iState = f.Byte(20);
      const DWORD w1 = f.Group(23, 8), w2 = f.Group(31, 8);
      // Unlike layout 3, a word of 0 counts as a pen here.
      s.iPenCount = (w1 != kNoPenWord ? 1 : 0) + (w2 != kNoPenWord ? 1 : 0);
      s.pens[0] = PenFromWord32(w1);
      s.pens[1] = PenFromWord32(w2);
      break;
    }
    default:
      return FALSE;
  }
  *pStatus = s;
  return TRUE;
}

int CCVCommon::IGetStatusKind10(const CVDEVSTATUS* pStatus) { return pStatus != nullptr ? pStatus->aiHeader[3] : -1; }

int CCVCommon::IGetStatusKind20(const CVDEVSTATUS* pStatus) { return pStatus != nullptr ? pStatus->aiHeader[2] : -1; }

void CCVCommon::VClearPenKinds() {
  for (BOOL& f : m_afPenKind) f = FALSE;
}

// Flags add up over calls, so a new question has to start with VClearPenKinds.
void CCVCommon::VClassifyPen(const CVPENINFO& pen) {
  const int i = PenKindIndex(pen.iType);
  if (i >= 0) m_afPenKind[i] = TRUE;
}

// Tests for a subset: further flags may be set as well. A type without a flag makes the answer
// FALSE.
BOOL CCVCommon::BHasPenTypes(std::initializer_list<int> types) const {
  for (int t : types) {
    const int i = PenKindIndex(t);
    if (i < 0 || !m_afPenKind[i]) return FALSE;
  }
  return TRUE;
}

int CCVCommon::IGetStatusKind30(const CVDEVSTATUS* pStatus) {
  VClearPenKinds();
  if (pStatus == nullptr || pStatus->iState == CV_DEVSTATE_NO_STATUS) return -1;
  const CVPENINFO* pens = pStatus->pens;
  struct Test {
    std::initializer_list<int> types;
    int iAnswer;
  };
  // The first matching row wins, so row order matters when several sets are present. The type
  // lists are temporaries of the call and must not be kept after it.
  auto firstHolding = [this](std::initializer_list<Test> tests) {
    for (const Test& t : tests)
      if (BHasPenTypes(t.types)) return t.iAnswer;
    return -1;
  };
  switch (pStatus->iPenCount) {
    case 1:
      // The single pen may sit in any of the first three positions. If all three types are 0, no
      // flag is set and the answer is -1.
      VClassifyPen(pens[0].iType != 0 ? pens[0] : pens[1].iType != 0 ? pens[1] : pens[2]);
      return firstHolding({{{1}, 40}, {{2}, 50}, {{3}, 60}, {{10}, 120}, {{11}, 200}});
    case 2:
      // Three positions are read for two pens, since one may be empty and type 0 sets nothing.
      // Types 2 and 10 at positions 0 and 2 give 100.
      for (int k = 0; k < 3; k++) VClassifyPen(pens[k]);
      return firstHolding({{{1, 2}, 70}, {{2, 3}, 80}, {{2, 10}, 100}, {{2, 11}, 190}});
    case 3:
      for (int k = 0; k < 3; k++) VClassifyPen(pens[k]);
      return firstHolding({{{1, 2, 3}, 90}, {{2, 3, 10}, 110}, {{1, 2, 11}, 180}});
    case 6:
      for (int k = 0; k < 6; k++) VClassifyPen(pens[k]);
      return firstHolding({{{1, 4, 5, 6, 7, 8}, 80}});
    case 8:
      for (int k = 0; k < 8; k++) VClassifyPen(pens[k]);
      // 18 and 19 share one flag.
      return firstHolding({{{1, 4, 5, 6, 7, 8, 17, 18}, 350}});
    default:
      return -1;
  }
}

int CCVCommon::IGetStatusByKind(const CVDEVSTATUS* pStatus, int iKind) {
  VClearPenKinds();
  // The range check keeps iKind - 1 inside pens. The answer without a result is 1 here, not the -1
  // of the other queries.
  if (pStatus == nullptr || iKind < 1 || iKind > 6 || pStatus->iState == CV_DEVSTATE_NO_STATUS) return 1;
  VClassifyPen(pStatus->pens[iKind - 1]);
  static constexpr struct {
    int iType, iCode;
  } kCodes[] = {{1, 120}, {2, 130}, {3, 150}, {10, 140}, {11, 170}, {4, 310}, {7, 320}, {5, 330}, {8, 340}, {6, 300}};
  // One pen was classified after clearing, so at most one row can match and the order of the rows
  // is free.
  for (const auto& c : kCodes)
    if (BHasPenTypes({c.iType})) return c.iCode;
  if (iKind == 1 && BHasPenTypes({12})) return 80;
  return 1;
}

// The field returned points into pszText and is not terminated; it is valid as long as that text.
// Both output pointers must be non-null.
BOOL CCVCommon::BFindStatusField(LPCSTR pszText, size_t cchText, LPCSTR* ppszField, size_t* pcchField) {
  *ppszField = nullptr;
  *pcchField = 0;
  if (pszText == nullptr) return FALSE;
  // Walk the "key:value;" fields; a later status field replaces an earlier one.
  size_t pos = 0;
  while (pos < cchText) {
    const char* pColon = static_cast<const char*>(memchr(pszText + pos, ':', cchText - pos));
    if (pColon == nullptr) break;
    const size_t colon = size_t(pColon - pszText);
    // The key length includes the colon, which makes the comparison exact. In "A:1;S:03F;" the
    // second key starts at 4 with its colon at 5, and the field is the 3 characters up to the
    // semicolon at 9.
    const size_t cchKey = colon + 1 - pos;
    const char* pszKey = pszText + pos;
    const bool fMatch = (cchKey == 8 && memcmp(pszKey, "VSTATUS:", 8) == 0) || (cchKey == 2 && memcmp(pszKey, "S:", 2) == 0);
    const char* pSemi = static_cast<const char*>(memchr(pColon + 1, ';', cchText - colon - 1));
    const size_t end = pSemi != nullptr ? size_t(pSemi - pszText) : cchText;
    if (fMatch) {
      *ppszField = pColon + 1;
      *pcchField = end - colon - 1;
    }
    if (pSemi == nullptr) break;
    pos = end + 1;
  }
  // An empty field such as "S:;" still counts as found, with length 0; BParseStatusField then
  // rejects it.
  return *ppszField != nullptr;
}

int CCVCommon::IQueryStatusText(const BYTE* pbValue, DWORD cbValue, int iKind) {
  if (pbValue == nullptr) return -1;
  // The working copy: at most 512 bytes, its last byte the terminator.
  const size_t cb = cbValue < kStatusCopyMax ? cbValue : kStatusCopyMax;
  if (cb == 0) return -1;
  std::vector<char> text(pbValue, pbValue + cb);
  // Overwrites the last byte even if it held text, so strlen stays inside the copy. The check for
  // an empty value must come first, or cb - 1 would wrap.
  text[cb - 1] = 0;
  const size_t cch = strlen(text.data());

  const char* pszField = nullptr;
  size_t cchField = 0;
  BFindStatusField(text.data(), cch, &pszField, &cchField);
  CVDEVSTATUS status;
  if (pszField == nullptr || !BParseStatusField(pszField, cchField, &status)) return -1;
  switch (iKind) {
    case CV_STATUS_QUERY_DIGIT5: return IGetStatusKind10(&status);
    case CV_STATUS_QUERY_DIGIT4: return IGetStatusKind20(&status);
    case CV_STATUS_QUERY_PENS: return IGetStatusKind30(&status);
    default: return IGetStatusByKind(&status, iKind);
  }
}

int CCVCommon::IQueryDeviceStatus(HANDLE hPrinter, int iKind) {
  if (hPrinter == nullptr) return -1;
  WCHAR szValue[] = u"CVSTSSTR";
  DWORD dwType = 0, cbNeeded = 0;
  // The first call passes no buffer and just asks for the size; the second reads the data. If the
  // value grows in between, the second call fails and the result is -1.
  const DWORD rc = GetPrinterDataW(hPrinter, szValue, &dwType, nullptr, 0, &cbNeeded);
  if (rc != ERROR_MORE_DATA && cbNeeded == 0) return -1;
  if (cbNeeded == 0) return -1;
  std::vector<BYTE> data(cbNeeded, 0);
  DWORD cbRead = 0;
  if (GetPrinterDataW(hPrinter, szValue, &dwType, data.data(), cbNeeded, &cbRead) != ERROR_SUCCESS) return -1;
  if (cbRead > cbNeeded) cbRead = cbNeeded;
  return IQueryStatusText(data.data(), cbRead, iKind);
}
