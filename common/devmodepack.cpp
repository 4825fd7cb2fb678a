// Packing of the private DEVMODE part: the working form compressed with zlib
// behind a 12-byte header.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/cvcommon.h"

namespace {

constexpr DWORD kcbUncompressScratch = 20480;

DWORD DwAt(const void* p, size_t off) {
  DWORD dw;
  std::memcpy(&dw, static_cast<const BYTE*>(p) + off, sizeof(dw));
  return dw;
}

void PutDw(void* p, size_t off, DWORD dw) { std::memcpy(static_cast<BYTE*>(p) + off, &dw, sizeof(dw)); }

}  // namespace

BOOL BZlibCompress(BYTE* pbOut, DWORD* pcb, const BYTE* pbSource, DWORD cbSource) {
  if (pcb == nullptr || cbSource == 0 || pbSource == nullptr) return FALSE;
  if (pbOut != nullptr && *pcb != 0) {
    uLongf cbOut = *pcb;
    int iResult = compress2(pbOut, &cbOut, pbSource, cbSource, Z_DEFAULT_COMPRESSION);
    if (iResult != Z_OK) return FALSE;
    *pcb = static_cast<DWORD>(cbOut);
    return TRUE;
  }
  uLongf cbScratch = std::max<uLongf>(static_cast<uLongf>(cbSource) + 100, compressBound(cbSource));
  std::unique_ptr<BYTE[]> pScratch(new (std::nothrow) BYTE[cbScratch]());
  if (!pScratch) return FALSE;
  int iResult = compress2(pScratch.get(), &cbScratch, pbSource, cbSource, Z_DEFAULT_COMPRESSION);
  if (iResult != Z_OK) return FALSE;
  *pcb = static_cast<DWORD>(cbScratch);
  return TRUE;
}

BOOL BZlibUncompress(BYTE* pbOut, DWORD* pcb, const BYTE* pbSource, DWORD cbSource) {
  if (pcb == nullptr || cbSource == 0 || pbSource == nullptr) return FALSE;
  if (pbOut != nullptr && *pcb != 0) {
    uLongf cbOut = *pcb;
    int iResult = uncompress(pbOut, &cbOut, pbSource, cbSource);
    if (iResult != Z_OK) return FALSE;
    *pcb = static_cast<DWORD>(cbOut);
    return TRUE;
  }
  std::unique_ptr<BYTE[]> pScratch(new (std::nothrow) BYTE[kcbUncompressScratch]());
  if (!pScratch) return FALSE;
  uLongf cbOut = kcbUncompressScratch;
  int iResult = uncompress(pScratch.get(), &cbOut, pbSource, cbSource);
  if (iResult != Z_OK) return FALSE;
  *pcb = static_cast<DWORD>(cbOut);
  return TRUE;
}

BOOL CCVCommon::BCompressPrivateBlock(const PRIVATEDEVMODE* pdm, void* pPacked) {
  if (pdm == nullptr || pPacked == nullptr) return FALSE;
  DWORD cbStream = CV_PACKED_STREAM_ROOM;
  if (!BZlibCompress(static_cast<BYTE*>(pPacked) + CV_PACKED_HEADER_SIZE, &cbStream,
                     reinterpret_cast<const BYTE*>(pdm), CV_PRIVATE_DEVMODE_SIZE)) {
    return FALSE;
  }
  PutDw(pPacked, 0, CV_PACKED_DEVMODE_SIZE);
  PutDw(pPacked, 4, CV_SIGNATURE_PACKED);
  PutDw(pPacked, 8, CV_DEVMODE_VERSION);
  return TRUE;
}

BOOL CCVCommon::BDecompressPrivateBlock(const void* pPacked, void* pImage, DWORD* pcb) {
  if (pPacked == nullptr || pcb == nullptr) return FALSE;
  const BYTE* pbStream = static_cast<const BYTE*>(pPacked) + CV_PACKED_HEADER_SIZE;
  if (pImage == nullptr) return BZlibUncompress(nullptr, pcb, pbStream, CV_PACKED_STREAM_ROOM);
  // The image must at least hold the header whose signature is rewritten.
  if (static_cast<LONG>(*pcb) <= 0 || *pcb < CV_PACKED_HEADER_SIZE) return FALSE;
  DWORD cbCapacity = *pcb;
  DWORD cb = cbCapacity;
  if (!BZlibUncompress(static_cast<BYTE*>(pImage), &cb, pbStream, CV_PACKED_STREAM_ROOM)) return FALSE;
  if (cb < CV_PACKED_HEADER_SIZE) return FALSE;
  // Whatever the stream did not fill carries nothing.
  std::memset(static_cast<BYTE*>(pImage) + cb, 0, cbCapacity - cb);
  PutDw(pImage, 4, CV_SIGNATURE_WORKING);
  *pcb = cb;
  return TRUE;
}

BOOL CCVCommon::BIsCompressedBlockCurrent(const void* pPacked) {
  return pPacked != nullptr && DwAt(pPacked, 4) == CV_SIGNATURE_PACKED;
}

BOOL CCVCommon::BIsPrivateBlockCurrent(const void* pImage) {
  return pImage != nullptr && DwAt(pImage, 4) == CV_SIGNATURE_WORKING;
}
