// The pool value of a stored watermark: its three strings and numbers in
// the layout older drivers wrote, so that every driver reads the others'.
#include "oemui/ui/rules/watermarkpool.h"

#include "common/cvcommon.h"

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
  CVBYTESTREAM s = CVMakeByteStream(const_cast<BYTE*>(pbData), cbData);
  CCVCommon::VReadWideString(&s, pRec->szName, 256);
  CCVCommon::VReadWideString(&s, pRec->szMessage, 256);
  CCVCommon::VReadWideString(&s, pRec->szFont, 256);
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

