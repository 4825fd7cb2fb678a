// The pool value of a stored watermark: its three strings and numbers in
// the layout older drivers wrote, so that every driver reads the others'.
#include "common/watermarkpool.h"

#include <vector>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "platform/spooler/winspool.h"

// Converts watermark records to and from the fixed-size binary values of the printer's pool, and
// carries a chosen one into the private devmode. The path is enumerate, parse, find by name, then
// copy into the settings. Writer and reader share a layout without tags or lengths, so a change to
// the order or width of a field must be made in both. The writer's block is LocalAlloc'd and
// passes to the caller, who gets null on failure.
BOOL BSerializeWatermark(const CCVWatermarkRecord* pRec, BYTE** ppBlob) {
  if (ppBlob == nullptr) return FALSE;
  *ppBlob = nullptr;
  if (pRec == nullptr) return FALSE;
  auto* pb = static_cast<BYTE*>(LocalAlloc(LPTR, CV_WATERMARK_POOL_CB));
  if (pb == nullptr) return FALSE;
  // the strings are cut to 255 units so that every value fits its 1568 bytes
  WCHAR sz[256];
  CVBYTESTREAM s = CVMakeByteStream(pb, CV_WATERMARK_POOL_CB);
  for (LPCWSTR psz : {pRec->szName, pRec->szMessage, pRec->szFont}) {
    lstrcpynW(sz, psz, 256);
    CCVCommon::VWriteWideString(&s, sz);
  }
  CCVCommon::VWriteWordSlot(&s, pRec->dwAngle);
  CCVCommon::VWriteWordSlot(&s, pRec->dwSize);
  CCVCommon::VWriteByte(&s, BYTE(pRec->dwAngleMode));
  CCVCommon::VWriteByte(&s, BYTE(pRec->lShade));
  CCVCommon::VWriteByte(&s, BYTE(pRec->lStyle));
  CCVCommon::VWriteDword(&s, CV_WMPOOL_GRAY);
  CCVCommon::VWriteWordSlot(&s, pRec->dwColor);
  CCVCommon::VWriteDword(&s, CV_WMPOOL_GRAY);
  *ppBlob = pb;
  return TRUE;
}

BOOL BParseWatermark(const BYTE* pbData, DWORD cbData, CCVWatermarkRecord* pRec) {
  if (pbData == nullptr || cbData == 0 || pRec == nullptr) return FALSE;
  // The cast only suits the stream type; the calls below read and never write.
  CVBYTESTREAM s = CVMakeByteStream(const_cast<BYTE*>(pbData), cbData);
  CCVCommon::VReadWideString(&s, pRec->szName, 256);
  CCVCommon::VReadWideString(&s, pRec->szMessage, 256);
  CCVCommon::VReadWideString(&s, pRec->szFont, 256);
  // The writer puts 16-bit numbers in 4-byte slots, so the whole slot is consumed to keep the next
  // field aligned.
  pRec->dwAngle = CCVCommon::DWReadDword(&s);
  pRec->dwSize = CCVCommon::DWReadDword(&s);
  pRec->dwAngleMode = CCVCommon::BReadByte(&s);
  pRec->lShade = CCVCommon::BReadByte(&s);
  pRec->lStyle = CCVCommon::BReadByte(&s);
  (void)CCVCommon::DWReadDword(&s);
  pRec->dwColor = CCVCommon::DWReadDword(&s);
  (void)CCVCommon::DWReadDword(&s);
  // A short value reads as zeros from where it ends.
  return TRUE;
}


int ICVReadPrinterWatermarkPool(HANDLE hPrinter, std::vector<CVSTOREDWATERMARK>* pValues) {
  if (hPrinter == nullptr || pValues == nullptr) return -1;
  DWORD cb = 0, n = 0;
  DWORD rc = EnumPrinterDataExW(hPrinter, CV_WATERMARK_POOL_KEY, nullptr, 0, &cb, &n);
  // The first call only asks for the size; success with zero bytes means an empty pool, which
  // gives 0 rather than -1.
  if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) return -1;
  if (cb == 0) return 0;
  std::vector<BYTE> buffer(cb);
  if (EnumPrinterDataExW(hPrinter, CV_WATERMARK_POOL_KEY, buffer.data(), cb, &cb, &n) != ERROR_SUCCESS) return -1;
  const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < n; i++) {
    CVSTOREDWATERMARK v;
    // The pData pointers lead into buffer, so each value is parsed into its own record before
    // buffer goes. Unreadable values are still listed, keeping index and stored position equal.
    v.fRead = values[i].dwType == REG_BINARY && values[i].pData != nullptr &&
              BParseWatermark(values[i].pData, values[i].cbData, &v.rec);
    pValues->push_back(v);
  }
  return (int)n;
}

BOOL BCVFindPrinterPoolWatermark(HANDLE hPrinter, LPCWSTR pszName, CCVWatermarkRecord* pRec) {
  if (pszName == nullptr || pRec == nullptr) return FALSE;
  std::vector<CVSTOREDWATERMARK> values;
  const int n = ICVReadPrinterWatermarkPool(hPrinter, &values);
  // Unreadable values count towards the limit too: a match at index 30 is found, one at index 31
  // is not. A failed read gives -1 and skips the loop.
  for (int i = 0; i < n && i < CV_WATERMARK_LIST_MAX; i++) {
    if (!values[(size_t)i].fRead || lstrcmpW(values[(size_t)i].rec.szName, pszName) != 0) continue;
    *pRec = values[(size_t)i].rec;
    // The copy belongs to no list, so it must not carry links.
    pRec->pNext = pRec->pPrev = nullptr;
    return TRUE;
  }
  return FALSE;
}

void VCVTakeWatermarkRecord(PRIVATEDEVMODE* pdm, const CCVWatermarkRecord* pRec) {
  if (pdm == nullptr || pRec == nullptr) return;
  lstrcpynW(pdm->szWatermarkName, pRec->szName, 256);
  lstrcpynW(pdm->szWatermarkText, pRec->szMessage, 256);
  lstrcpynW(pdm->szWatermarkFont, pRec->szFont, 256);
  pdm->dwWatermarkAngle = pRec->dwAngle;
  pdm->dwWatermarkSize = pRec->dwSize;
  pdm->dwWatermarkDirection = pRec->dwAngleMode;
  pdm->dwWatermarkShade = (DWORD)pRec->lShade;
  pdm->dwWatermarkStyle = (DWORD)pRec->lStyle;
  pdm->dwWatermarkColorChoice = pRec->dwColor;
}
