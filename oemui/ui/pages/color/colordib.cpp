// Pictures of the colour dialogs through a pixel transform.
#include "oemui/ui/pages/color/colordib.h"

#include <cstdlib>
#include <cstring>

// Copies a packed bitmap out of the module's resources and runs its colours through a callback,
// leaving the resource unchanged. The header is checked before pOut is touched, so a failed call
// leaves the caller's structure as it was. For 1, 4 and 8 bits pBits points into the resource, so
// the module must stay loaded while the picture is in use. HCreateDibPalette then reads the
// changed colour table through pInfo.
BOOL BTransformDibResource(HMODULE hModule, UINT uBitmapId, const std::function<void(BYTE*, BYTE*, BYTE*)>& fn,
                           CVTRANSFORMEDDIB* pOut) {
  if (hModule == nullptr || pOut == nullptr) return FALSE;
  HRSRC hRes = FindResourceW(hModule, MAKEINTRESOURCEW(uBitmapId), reinterpret_cast<LPCWSTR>(RT_BITMAP));
  HGLOBAL hData = hRes != nullptr ? LoadResource(hModule, hRes) : nullptr;
  const BYTE* pb = hData != nullptr ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
  const DWORD cb = hRes != nullptr ? SizeofResource(hModule, hRes) : 0;
  if (pb == nullptr || cb < sizeof(BITMAPINFOHEADER)) return FALSE;
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, pb, sizeof bih);
  if (bih.biSize < sizeof(BITMAPINFOHEADER) || bih.biSize > cb || bih.biWidth <= 0 || bih.biHeight == 0 ||
      bih.biWidth > 4096 || std::abs(bih.biHeight) > 4096 || bih.biPlanes != 1 || bih.biCompression != BI_RGB)
    return FALSE;
  const WORD wBits = bih.biBitCount;
  if (wBits != 1 && wBits != 4 && wBits != 8 && wBits != 24) return FALSE;
  const DWORD cColors = wBits == 24 ? 0 : (bih.biClrUsed != 0 ? bih.biClrUsed : (1u << wBits));
  if (cColors > 256) return FALSE;
  // Rows are padded to four bytes: a 24-bit row of 5 pixels has 120 bits and takes 16 bytes.
  const size_t cbStride = ((size_t)bih.biWidth * wBits + 31) / 32 * 4;
  const size_t cbPixels = cbStride * (size_t)std::abs(bih.biHeight);
  const size_t cbHead = bih.biSize + (size_t)cColors * sizeof(RGBQUAD);
  if (cbHead + cbPixels > cb) return FALSE;

  pOut->cx = bih.biWidth;
  pOut->cy = std::abs(bih.biHeight);
  pOut->cColors = (int)cColors;
  if (wBits == 24) {
    // the header and the pixels, every pixel through the transform
    pOut->buffer.assign(pb, pb + bih.biSize + cbPixels);
    BYTE* pPixels = pOut->buffer.data() + bih.biSize;
    for (int y = 0; y < pOut->cy; ++y) {
      BYTE* pRow = pPixels + cbStride * (size_t)y;
      // The pixels are stored blue, green, red, so the offsets run backwards to hand over red
      // first.
      for (int x = 0; x < pOut->cx; ++x) fn(&pRow[3 * x + 2], &pRow[3 * x + 1], &pRow[3 * x]);
    }
    pOut->pBits = pPixels;
  } else {
    // the header and the colour table; the pixels stay the resource's own
    pOut->buffer.assign(pb, pb + cbHead);
    auto* pTable = reinterpret_cast<RGBQUAD*>(pOut->buffer.data() + bih.biSize);
    for (DWORD i = 0; i < cColors; ++i) fn(&pTable[i].rgbRed, &pTable[i].rgbGreen, &pTable[i].rgbBlue);
    pOut->pBits = pb + cbHead;
  }
  // Set after the buffer has its final storage. A copy of the structure would still point into
  // this buffer.
  pOut->pInfo = reinterpret_cast<const BITMAPINFO*>(pOut->buffer.data());
  return TRUE;
}

HPALETTE HCreateDibPalette(const CVTRANSFORMEDDIB& dib) {
  if (dib.cColors <= 0) return nullptr;
  // LOGPALETTE already holds one entry, so the buffer has one to spare. The caller owns the
  // palette and frees it with DeleteObject.
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (size_t)dib.cColors);
  auto* pPal = reinterpret_cast<LOGPALETTE*>(buf.data());
  pPal->palVersion = 0x300;
  pPal->palNumEntries = (WORD)dib.cColors;
  const RGBQUAD* pTable = dib.pInfo->bmiColors;
  for (int i = 0; i < dib.cColors; ++i)
    pPal->palPalEntry[i] = PALETTEENTRY{pTable[i].rgbRed, pTable[i].rgbGreen, pTable[i].rgbBlue, 0};
  return CreatePalette(pPal);
}

