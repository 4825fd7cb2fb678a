// Maintenance jobs: command streams of the command-stream module sent
// unchanged as RAW jobs, the cleaning table of the printer description, and
// the alignment choices sent as PML set requests.
#include <cstring>
#include <vector>

#include "common/exceptions.h"
#include "common/optionaccess.h"
#include "services/services.h"

namespace {

// The objects the alignment settings write (length byte, identifier bytes).
const CVPMLOBJECT kAlignObjects[11] = {
    {7, {1, 4, 1, 5, 3, 1, 7}},  // set C
    {7, {1, 4, 1, 5, 3, 2, 5}},  // set A
    {7, {1, 4, 1, 5, 3, 2, 6}},  // set B
    {7, {1, 4, 1, 5, 3, 2, 7}},  // set D
    {7, {1, 4, 1, 5, 3, 3, 5}},  {7, {1, 4, 1, 5, 3, 3, 6}}, {7, {1, 4, 1, 5, 3, 3, 7}},
    {7, {1, 4, 1, 5, 3, 4, 5}},  {7, {1, 4, 1, 5, 3, 4, 6}}, {7, {1, 4, 1, 5, 3, 4, 7}},
    {6, {1, 4, 1, 5, 1, 1, 0}},  // the alignment mode
};
// These three lists index kAlignObjects in the order the values are sent, so a change to the order
// there has to be followed here. List 105 writes set C, set D, then entries 6 and 9.
const WORD kObjects103[] = {1, 4, 7};
const WORD kObjects104[] = {2, 5, 8};
const WORD kObjects105[] = {0, 3, 6, 9};

constexpr BYTE kPmlSet = 0x04;
constexpr BYTE kPmlEnumeration = 1;
constexpr BYTE kPmlSigned = 2;
constexpr size_t kMaxRequest = 64;

// One RAW job of the bytes: TRUE only when the page was started and every
// byte was written.
BOOL BSendRawJob(LPCWSTR pszPrinter, LPCWSTR pszJobName, const BYTE* pb, DWORD cb) {
  HANDLE hPrinter = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(pszPrinter), &hPrinter, nullptr)) return FALSE;
  DOC_INFO_1W info{};
  info.pDocName = const_cast<LPWSTR>(pszJobName);
  info.pOutputFile = const_cast<LPWSTR>(u"");
  // RAW makes the spooler pass the bytes on without rendering them, which printer commands need.
  info.pDatatype = const_cast<LPWSTR>(u"RAW");
  BOOL fOk = FALSE;
  if (StartDocPrinterW(hPrinter, 1, reinterpret_cast<BYTE*>(&info)) != 0) {
    if (StartPagePrinter(hPrinter)) {
      DWORD cbWritten = 0;
      // The call can succeed with a short count, so the count is compared as well.
      fOk = WritePrinter(hPrinter, const_cast<BYTE*>(pb), cb, &cbWritten) && cbWritten == cb;
      EndPagePrinter(hPrinter);
    }
    // A job that could not be written whole is not left to print a part.
    if (!fOk) AbortPrinter(hPrinter);
    else fOk = EndDocPrinter(hPrinter);
  }
  ClosePrinter(hPrinter);
  return fOk;
}

// The value bytes of a set request, most significant first, in the
// shortest form of the type.
size_t EncodeValue(BYTE bType, const void* pValue, DWORD cbValue, BYTE* pbOut) {
  uint32_t u = 0;
  // Takes the bytes in memory order, low byte first; a shorter value leaves the upper bytes of u
  // zero.
  std::memcpy(&u, pValue, cbValue < 4 ? cbValue : 4);
  if (cbValue < 4 && bType == kPmlSigned && cbValue > 0) {
    // A shorter signed value is widened with its sign.
    int shift = 32 - 8 * static_cast<int>(cbValue);
    u = static_cast<uint32_t>(static_cast<int32_t>(u << shift) >> shift);
  }
  // Zero is sent with no value bytes at all, only a length of 0.
  if (u == 0) return 0;
  BYTE ab[4] = {BYTE(u >> 24), BYTE(u >> 16), BYTE(u >> 8), BYTE(u)};
  size_t i = 0;
  // Leading bytes go only while the sign bit of the next byte still tells the same sign. Signed
  // 200 stays two bytes, 00 C8, because C8 alone would read as negative; as an enumeration it is
  // just C8. Signed -3 shrinks to FD.
  if (bType == kPmlSigned) {
    if (static_cast<int32_t>(u) < 0) {
      while (i < 3 && ab[i] == 0xFF && (ab[i + 1] & 0x80)) ++i;
    } else {
      while (i < 3 && ab[i] == 0x00 && !(ab[i + 1] & 0x80)) ++i;
    }
  } else {
    while (i < 3 && ab[i] == 0x00) ++i;
  }
  std::memcpy(pbOut, ab + i, 4 - i);
  return 4 - i;
}

}  // namespace

// Appends one framed request and moves *ppbWrite past it. For setting 101 the request is 04 00 06,
// the six object bytes, 04 (type 1 * 4), 01 and 64: 12 bytes. The frame in front says 16, since
// the four characters "PML " count too, and the whole takes 22 bytes.
BOOL BAppendPmlSetRequest(const CVPMLOBJECT* pObject, BYTE bType, const void* pValue, DWORD cbValue,
                          BYTE** ppbWrite, BYTE* pbEnd) {
  if (pObject == nullptr || pValue == nullptr || ppbWrite == nullptr || *ppbWrite == nullptr || pbEnd == nullptr ||
      *ppbWrite >= pbEnd || pObject->cb > sizeof pObject->ab)
    return FALSE;
  BYTE abRequest[kMaxRequest];
  size_t cb = 0;
  abRequest[cb++] = kPmlSet;
  abRequest[cb++] = 0x00;
  abRequest[cb++] = pObject->cb;
  for (BYTE i = 0; i < pObject->cb; ++i) abRequest[cb++] = pObject->ab[i];
  abRequest[cb++] = static_cast<BYTE>(bType * 4);
  BYTE abValue[4];
  size_t cbData = EncodeValue(bType, pValue, cbValue, abValue);
  abRequest[cb++] = static_cast<BYTE>(cbData);
  for (size_t i = 0; i < cbData && cb < kMaxRequest; ++i) abRequest[cb++] = abValue[i];

  char szFrame[32];
  int cchFrame = std::snprintf(szFrame, sizeof szFrame, "\x1b&b%dWPML ", static_cast<int>(cb + 4));
  // Room for both parts is checked before either is copied, so a full buffer leaves the write
  // position where it was. The terminator of szFrame is not counted or copied.
  if (cchFrame <= 0 || static_cast<size_t>(pbEnd - *ppbWrite) < static_cast<size_t>(cchFrame) + cb) return FALSE;
  std::memcpy(*ppbWrite, szFrame, static_cast<size_t>(cchFrame));
  *ppbWrite += cchFrame;
  std::memcpy(*ppbWrite, abRequest, cb);
  *ppbWrite += cb;
  return TRUE;
}

// iFirst shifts the values only; the objects are always taken from the start of their list. At
// most four values are sent.
BOOL BAppendPmlValues(int iFirst, int cValues, const WORD* pwObjects, const int* piValues, BYTE** ppbWrite,
                      BYTE* pbEnd) {
  if (cValues <= 0) return TRUE;
  if (pwObjects == nullptr || piValues == nullptr) return FALSE;
  for (int i = 0; i < cValues && i < 4; ++i) {
    WORD wObject = pwObjects[i];
    if (wObject > 10) return FALSE;
    int32_t v = piValues[iFirst + i];
    // A failure here leaves the earlier requests in the buffer and the write position moved, so
    // the caller has to drop the whole buffer, as BSelections does.
    if (!BAppendPmlSetRequest(&kAlignObjects[wObject], kPmlSigned, &v, 4, ppbWrite, pbEnd)) return FALSE;
  }
  return TRUE;
}

// Turns a setting code into requests: 101 and 102 write the mode object, the others write values
// to a list of objects. An unlisted code is FALSE, while a listed one without values is TRUE with
// nothing appended.
BOOL BAppendAlignmentSetting(int iCode, const int* piValues, WORD cValues, BYTE** ppbWrite, BYTE* pbEnd) {
  if ((piValues == nullptr && cValues != 0) || ppbWrite == nullptr || *ppbWrite == nullptr || pbEnd == nullptr ||
      *ppbWrite >= pbEnd)
    return FALSE;
  switch (iCode) {
    case 101:
    case 102: {
      int32_t v = iCode == 101 ? 100 : 200;
      return BAppendPmlSetRequest(&kAlignObjects[10], kPmlEnumeration, &v, 4, ppbWrite, pbEnd);
    }
    case 103:
      // The first value is skipped for 103 and 104. With {0, 5} under 103, one request goes out: 5
      // to entry 1, set A.
      return cValues == 0 || BAppendPmlValues(1, cValues - 1, kObjects103, piValues, ppbWrite, pbEnd);
    case 104:
      return cValues == 0 || BAppendPmlValues(1, cValues - 1, kObjects104, piValues, ppbWrite, pbEnd);
    case 105:
    case 112:
      // Here nothing is skipped; the first value goes to entry 0, set C.
      return BAppendPmlValues(0, cValues, kObjects105, piValues, ppbWrite, pbEnd);
    default:
      return FALSE;
  }
}

BOOL BPrintByteRange(LPCWSTR pszPrinter, const BYTE* pbFirst, const BYTE* pbEnd, LPCWSTR pszJobName) {
  // pbEnd lies one past the last byte, so equal pointers are an empty range, which is refused
  // rather than sent as an empty job.
  if (pszPrinter == nullptr || pbFirst == nullptr || pbEnd == nullptr || pbFirst >= pbEnd) return FALSE;
  return BSendRawJob(pszPrinter, pszJobName != nullptr ? pszJobName : u"Printer Service", pbFirst,
                     static_cast<DWORD>(pbEnd - pbFirst));
}

// Tries string uId, then string 88, then the fallback. The buffer must hold 63 characters,
// terminator included, as szJob does in BSendCommandStream.
void CCVServicesPage::VGetJobName(UINT uId, LPWSTR pszOut, LPCWSTR pszFallback) {
  pszOut[0] = 0;
  if (m_pComponent != nullptr && m_pComponent->ILoadString(uId, pszOut, 63) == 0 &&
      m_pComponent->ILoadString(88, pszOut, 63) == 0)
    pszOut[0] = 0;
  if (pszOut[0] == 0) lstrcpynW(pszOut, pszFallback, 63);
}

// Looks the stream up by number and sends it as one job to the page's printer. Only a stream that
// is not found sets the last error here.
BOOL CCVServicesPage::BSendCommandStream(UINT uStream, UINT uJobName) {
  try {
    if (!BIsValid()) return FALSE;
    WCHAR szJob[63];
    VGetJobName(uJobName, szJob, u"Maintenance");
    DWORD cb = 0;
    const BYTE* pb = PGetCommandStream(uStream, &cb);
    if (pb == nullptr) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return FALSE;
    }
    return BSendRawJob(m_pszPrinterName, szJob, pb, cb);
  } catch (...) {
    return FALSE;
  }
}

// In these calls the first number picks the stream and the second the string used as the job's
// name.
BOOL CCVServicesPage::BSendStream12() { return BSendCommandStream(12, 149); }
BOOL CCVServicesPage::BSendStream13() { return BSendCommandStream(13, 90); }
BOOL CCVServicesPage::BSendStream2() { return BSendCommandStream(2, 61); }
BOOL CCVServicesPage::BSendStream4() { return BSendCommandStream(4, 91); }

BOOL CCVDeviceServicesPage::BSendStream12() {
  // Stream 12 goes out on this page only with a cartridge code from 1 to 5; otherwise nothing is
  // sent.
  if (m_iCartridgeCode < 1 || m_iCartridgeCode > 5) return FALSE;
  return BSendCommandStream(12, 149);
}

// Fills the stream numbers BSendCleanLevel uses: the first name gives the final stream, the other
// three one row for each level. A second name "x_12_13" makes row 0 {12, 13, 0}.
BOOL CCVServicesPage::BReadCleaningFiles() {
  // Cleared before anything can fail, so numbers from an earlier read do not survive a FALSE. Zero
  // also marks a column as unused.
  m_iFinalCleanStream = 0;
  std::memset(m_aiCleanStreams, 0, sizeof m_aiCleanStreams);
  LPWSTR* ppszNames = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionDisplayNames(m_pOemCUIPParam, u"CVCleaningFilesData", &ppszNames, &c) != CV_OPT_OK ||
      ppszNames == nullptr)
    return FALSE;
  if (c != 4) {
    CCVCommon::VFreeStringArray(ppszNames, c);
    return FALSE;
  }
  for (DWORD i = 0; i < 4; ++i) {
    if (ppszNames[i] == nullptr) continue;
    WCHAR sz[256];
    lstrcpynW(sz, ppszNames[i], 256);
    int iColumn = 0;
    // Pieces after the first "_", read as decimal numbers cut to 16 bits.
    std::u16string text(sz);
    size_t at = text.find(u'_');
    // A name without "_" adds nothing, and a piece without digits counts as 0.
    while (at != std::u16string::npos) {
      size_t next = text.find(u'_', at + 1);
      std::u16string piece = text.substr(at + 1, next == std::u16string::npos ? std::u16string::npos : next - at - 1);
      long v = 0;
      bool negative = false;
      size_t k = 0;
      while (k < piece.size() && piece[k] == u' ') ++k;
      if (k < piece.size() && (piece[k] == u'-' || piece[k] == u'+')) negative = piece[k++] == u'-';
      // The mask keeps a long run of digits from overflowing v and does not disturb the low 16
      // bits, the only ones used. "70000" ends as 4464, and "40000" as -25536.
      for (; k < piece.size() && piece[k] >= u'0' && piece[k] <= u'9'; ++k) v = (v * 10 + (piece[k] - u'0')) & 0xFFFFF;
      int32_t id = static_cast<int16_t>(static_cast<uint16_t>(negative ? -v : v));
      if (i == 0) {
        // Each further number replaces the one before, so the last one in the first name counts;
        // in the other names numbers after the third are dropped.
        m_iFinalCleanStream = id;
      } else if (iColumn < 3) {
        m_aiCleanStreams[i - 1][iColumn++] = id;
      }
      at = next;
    }
  }
  CCVCommon::VFreeStringArray(ppszNames, c);
  return TRUE;
}

// Sends the level's own streams in column order and then the final stream, each as a job of its
// own. A failed stream of the row does not stop the rest: the result is that of the final one.
BOOL CCVDeviceServicesPage::BSendCleanLevel(int iLevel) {
  try {
    if (!BIsValid() || iLevel < 0 || iLevel > 2) return FALSE;
    UINT uJob = iLevel == 2 ? 91 : 61;
    for (int i = 0; i < 3; ++i)
      if (m_aiCleanStreams[iLevel][i] != 0) BSendCommandStream(static_cast<UINT>(m_aiCleanStreams[iLevel][i]), uJob);
    return BSendCommandStream(static_cast<UINT>(m_iFinalCleanStream), uJob);
  } catch (...) {
    return FALSE;
  }
}

BOOL CCVDeviceServicesPage::BSelections() {
  try {
    if (!BIsValid()) return FALSE;
    WCHAR szJob[63];
    if (m_pComponent->ILoadString(89, szJob, 63) == 0) lstrcpynW(szJob, u"Selections", 63);
    // Room enough: a seven-byte object with a four-byte value makes a 16-byte request and a
    // 10-byte frame, so four of them take at most 104 bytes.
    std::vector<BYTE> buffer(256);
    BYTE* pbWrite = buffer.data();
    BYTE* pbEnd = buffer.data() + buffer.size();
    // The leading 0 fills the place that settings 103 and 104 skip. The four choices thus reach
    // sets A, B, C and D in turn; 105 skips nothing, so its pair has no filler.
    const int aiA[2] = {0, m_aiAlign[0]};
    const int aiB[2] = {0, m_aiAlign[1]};
    const int aiCD[2] = {m_aiAlign[2], m_aiAlign[3]};
    // All four requests are gathered before anything is sent, so the printer gets them as one job
    // or, if one cannot be built, not at all.
    if (!BAppendAlignmentSetting(103, aiA, 2, &pbWrite, pbEnd) || !BAppendAlignmentSetting(104, aiB, 2, &pbWrite, pbEnd) ||
        !BAppendAlignmentSetting(105, aiCD, 2, &pbWrite, pbEnd)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!BPrintByteRange(m_pszPrinterName, buffer.data(), pbWrite, szJob)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}
