// The DeviceCapabilitiesW wrappers: the printer's paper, source and media
// lists in LocalAlloc'd arrays, retried while the spooler answers -1, and
// the pages-per-sheet conversions.
#include <cstring>
#include <string>

#include "common/cvcommon.h"
#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/spooler/winspool.h"

namespace {

// Retries come on top of the first call, so a query that keeps answering -1 costs five calls and 4
// x 500 = 2000 ms of sleeping. The size query and the fetch each have this budget.
constexpr int kRetries = 4;
constexpr DWORD kRetryDelayMs = 500;

// Tells which of the two answers becomes the caller's count, since the driver may return different
// numbers for the size query and the fetch.
enum class Counted { kFetch, kSize };

struct CapabilitySpec {
  const char16_t* pszOperation;  // names the member in the debug lines
  WORD wCapability;
  size_t cbElement;
  Counted counted;
  bool fFailedLineOnSize;   // "DeviceCapabilities failed\n" when the size query fails
  bool fResultLineOnSize;   // "... failed\n" / "... Passed\n" after a retried size query
};

void VDebugNumber(const char16_t* pszFormat, DWORD dw) {
  WCHAR sz[64];
  _snwprintf(sz, 64, pszFormat, unsigned(dw));
  // _snwprintf leaves the buffer unterminated when the text fills it, so the last character is
  // forced to zero.
  sz[63] = 0;
  OutputDebugStringW(sz);
}

// One DeviceCapabilitiesW call with the retry scheme; phase 1 the size
// query, 2 the fetch.
int IAskWithRetries(const CapabilitySpec& cap, int iPhase, LPCWSTR pszDevice, LPCWSTR pszPort, LPWSTR pOut,
                    const DEVMODEW* pdm) {
  int n = DeviceCapabilitiesW(pszDevice, pszPort, cap.wCapability, pOut, pdm);
  // Only -1 is retried. A count of zero or more returns at once and writes no debug line.
  if (n != -1) return n;
  std::u16string first = u"\nCCVCommon::";
  first += cap.pszOperation;
  // The member name becomes part of the format string, so pszOperation must not contain a percent
  // sign.
  first += iPhase == 1 ? u"(1)::- %u " : u"(2)::- %u ";
  VDebugNumber(first.c_str(), GetLastError());
  for (int i = 0; i < kRetries && n == -1; i++) {
    Sleep(kRetryDelayMs);
    n = DeviceCapabilitiesW(pszDevice, pszPort, cap.wCapability, pOut, pdm);
    VDebugNumber(u"\n%u ", GetLastError());
  }
  // A retried size query with fResultLineOnSize reports either outcome. Otherwise success is
  // always reported, without a line break, and failure only for a size query with
  // fFailedLineOnSize.
  if (iPhase == 1 && cap.fResultLineOnSize) {
    OutputDebugStringW(n == -1 ? u"DeviceCapabilities failed\n" : u"DeviceCapabilities Passed\n");
  } else if (n != -1) {
    OutputDebugStringW(u"DeviceCapabilities Passed");
  } else if (iPhase == 1 && cap.fFailedLineOnSize) {
    OutputDebugStringW(u"DeviceCapabilities failed\n");
  }
  return n;
}

BOOL BGetCapability(const CapabilitySpec& cap, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                    void** ppOut) {
  // Both outputs are cleared before the driver is asked, so a failure leaves a null array and a
  // zero count. On success the caller owns the array and releases it with LocalFree.
  if (pc == nullptr || ppOut == nullptr) return FALSE;
  *ppOut = nullptr;
  *pc = 0;
  int nSize = IAskWithRetries(cap, 1, pszDevice, pszPort, nullptr, pdm);
  if (nSize < 0) return FALSE;
  // One zeroed element is allocated beyond the count: three paper names take (3 + 1) x 128 = 512
  // bytes. A count of zero therefore still gives a real, non-null array.
  void* pBuffer = LocalAlloc(LPTR, (size_t(nSize) + 1) * cap.cbElement);
  if (pBuffer == nullptr) return FALSE;
  int nFetch = IAskWithRetries(cap, 2, pszDevice, pszPort, static_cast<LPWSTR>(pBuffer), pdm);
  if (nFetch < 0) {
    LocalFree(pBuffer);
    return FALSE;
  }
  *pc = DWORD(cap.counted == Counted::kFetch ? nFetch : nSize);
  *ppOut = pBuffer;
  return TRUE;
}

// cbElement is in bytes and must match the element type of the public method: 128 is a name of 64
// WCHARs, 8 a POINT, 48 a name of 24 WCHARs. The cast in BGet does not check this.
constexpr CapabilitySpec kPaperNames{u"BGetPaperSizeNames", DC_PAPERNAMES, 128, Counted::kFetch, false, false};
constexpr CapabilitySpec kPaperSizes{u"BGetPaperSizes", DC_PAPERSIZE, 8, Counted::kFetch, false, false};
constexpr CapabilitySpec kPaperIndices{u"BGetPaperSizeIndices", DC_PAPERS, 2, Counted::kFetch, true, false};
constexpr CapabilitySpec kSourceNames{u"BGetPaperSourceNames", DC_BINNAMES, 48, Counted::kSize, false, false};
constexpr CapabilitySpec kSourceIndices{u"BGetPaperSourceIndices", DC_BINS, 2, Counted::kSize, false, false};
constexpr CapabilitySpec kMediaNames{u"BGetMediaTypeNames", DC_MEDIATYPENAMES, 128, Counted::kSize, false, true};
constexpr CapabilitySpec kMediaIndices{u"BGetMediaTypeIndices", DC_MEDIATYPES, 4, Counted::kSize, false, false};

template <typename T>
BOOL BGet(const CapabilitySpec& cap, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc, T** ppOut) {
  // A T** cannot be passed as void**, so the array arrives in a local. It stays null on failure,
  // and so does the caller's pointer.
  void* p = nullptr;
  BOOL f = BGetCapability(cap, pszDevice, pszPort, pdm, pc, &p);
  if (ppOut != nullptr) *ppOut = static_cast<T*>(p);
  return f;
}

}  // namespace

BOOL CCVCommon::BGetPaperSizeNames(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                   LPWSTR* ppOut) {
  return BGet(kPaperNames, pszDevice, pszPort, pdm, pc, ppOut);
}

BOOL CCVCommon::BGetPaperSizes(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc, POINT** ppOut) {
  return BGet(kPaperSizes, pszDevice, pszPort, pdm, pc, ppOut);
}

BOOL CCVCommon::BGetPaperSizeIndices(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                     WORD** ppOut) {
  return BGet(kPaperIndices, pszDevice, pszPort, pdm, pc, ppOut);
}

BOOL CCVCommon::BGetPaperSourceNames(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                     LPWSTR* ppOut) {
  if (!BGet(kSourceNames, pszDevice, pszPort, pdm, pc, ppOut)) return FALSE;
  // One leading blank comes off every name.
  for (DWORD i = 0; i < *pc; i++) {
    // Names lie at a fixed step of 24 characters, the 48 bytes of kSourceNames, whatever their
    // length.
    WCHAR* pName = *ppOut + size_t(i) * 24;
    if (pName[0] == u' ') {
      // The ranges overlap, hence memmove. " Tray 1" becomes "Tray 1"; a second leading blank
      // would stay.
      std::memmove(pName, pName + 1, 23 * sizeof(WCHAR));
      pName[23] = 0;
    }
  }
  return TRUE;
}

BOOL CCVCommon::BGetPaperSourceIndices(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                       WORD** ppOut) {
  return BGet(kSourceIndices, pszDevice, pszPort, pdm, pc, ppOut);
}

BOOL CCVCommon::BGetMediaTypeNames(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                   LPWSTR* ppOut) {
  return BGet(kMediaNames, pszDevice, pszPort, pdm, pc, ppOut);
}

BOOL CCVCommon::BGetMediaTypeIndices(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                     DWORD** ppOut) {
  return BGet(kMediaIndices, pszDevice, pszPort, pdm, pc, ppOut);
}

// ---- pages per sheet

int CCVCommon::IGetNupIndex(const PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr) return 0;
  // Booklet wins over the stored pages-per-sheet choice and has index 6, which INupChoiceToIndex
  // never returns.
  if (pdm->sBooklet != 0) return 6;
  return INupChoiceToIndex(int(pdm->dwPagesPerSheet));
}

// Choices 2 to 6 become 1 to 5 and everything else 0, so 4 gives 3 while 1 and 9 give 0.
int CCVCommon::INupChoiceToIndex(int iChoice) { return iChoice >= 2 && iChoice <= 6 ? iChoice - 1 : 0; }

// Reverses INupChoiceToIndex for 1 to 5. Other indices, the booklet's 6 included, give choice 1.
int CCVCommon::INupIndexToChoice(int iIndex) { return iIndex >= 1 && iIndex <= 5 ? iIndex + 1 : 1; }

int CCVCommon::IGetPosterType(int iIndex) { return iIndex >= 1 && iIndex <= 3 ? iIndex : 0; }
