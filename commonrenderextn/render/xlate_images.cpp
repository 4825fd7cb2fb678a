// Image descriptions of the translation layer (see xlate_images.h).
#include "commonrenderextn/render/xlate_images.h"

#include <new>

#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/imaging/scaledsource.h"

namespace {

const DWORD kBlackWhite[2] = {0x000000, 0xFFFFFF};
const DWORD kWhiteBlack[2] = {0xFFFFFF, 0x000000};

// Largest translation table taken as a palette.
constexpr ULONG kMaxPaletteEntries = 65536;

void VFreePalette(IMAGEDESC* pDesc) {
  if (pDesc->pPalette != nullptr && !BIsBuiltInPalette(pDesc->pPalette)) delete[] pDesc->pPalette;
  pDesc->pPalette = nullptr;
  pDesc->cPalette = 0;
}

void VFreeConverter(IMAGEDESC* pDesc) {
  delete PConverterOf(pDesc);
  pDesc->pConversion = nullptr;
}

}  // namespace

void VInitImageDesc(IMAGEDESC* pDesc) {
  if (pDesc == nullptr) return;
  *pDesc = IMAGEDESC{};
  pDesc->bPixelType = PIXTYPE_24BPP;
}

BYTE BPixelTypeOfFormat(ULONG iBitmapFormat) {
  return iBitmapFormat >= BMF_1BPP && iBitmapFormat <= BMF_32BPP ? BYTE(iBitmapFormat) : 0;
}

BOOL BIsBuiltInPalette(const DWORD* pPalette) { return pPalette == kBlackWhite || pPalette == kWhiteBlack; }

BOOL BSetImagePalette(IMAGEDESC* pDesc, DWORD cEntries, DWORD dwKind) {
  if (pDesc == nullptr) return FALSE;
  VFreePalette(pDesc);
  if (cEntries == 0) return TRUE;
  if (dwKind == IMAGEPAL_BLACK_WHITE || dwKind == IMAGEPAL_WHITE_BLACK) {
    pDesc->pPalette = const_cast<DWORD*>(dwKind == IMAGEPAL_BLACK_WHITE ? kBlackWhite : kWhiteBlack);
    pDesc->cPalette = 2;
    return TRUE;
  }
  if (cEntries > kMaxPaletteEntries) return FALSE;
  pDesc->pPalette = new (std::nothrow) DWORD[cEntries]();
  if (pDesc->pPalette == nullptr) return FALSE;
  pDesc->cPalette = cEntries;
  return TRUE;
}

BOOL BAttachPixelConverter(IMAGEDESC* pDesc, BYTE bSource, BYTE bWanted, CColorContext* pContext, XLATEOBJ* pxlo) {
  if (pDesc == nullptr) return FALSE;
  VFreeConverter(pDesc);
  const BOOL fTable = pContext != nullptr && pContext->PColorTable() != nullptr;
  if (bSource == bWanted &&
      !(fTable && (bSource == PIXTYPE_24BPP || bSource == PIXTYPE_32BPP || bSource == PIXTYPE_RGB24)))
    return TRUE;
  CPixelConverter* p = nullptr;
  switch (bSource) {
    case PIXTYPE_1BPP:
    case PIXTYPE_4BPP:
    case PIXTYPE_8BPP:
      p = new (std::nothrow) CPixelConverter(bSource, pDesc->pPalette, pDesc->cPalette);
      break;
    case PIXTYPE_16BPP:
    case PIXTYPE_32BPP:
      p = new (std::nothrow) CPixelConverter(bSource, pContext, pxlo);
      break;
    case PIXTYPE_24BPP:
    case PIXTYPE_RGB24:
    case PIXTYPE_GREY8:
      p = new (std::nothrow) CPixelConverter(bSource, pContext);
      break;
    case PIXTYPE_PLANES3:
    case PIXTYPE_PLANES4:
      p = new (std::nothrow) CPixelConverter(PIXTYPE_PLANES3, static_cast<CColorContext*>(nullptr));
      break;
    default:
      return FALSE;
  }
  if (p == nullptr) return FALSE;
  p->bTargetType = bWanted;
  pDesc->pConversion = p;
  return TRUE;
}

BOOL BBuildImageDesc(SURFOBJ* pso, XLATEOBJ* pxlo, const RECTL* prclSrc, CColorContext* pContext, BYTE bWanted,
                     IMAGEDESC* pDesc) {
  if (pDesc == nullptr) return FALSE;
  VFreePalette(pDesc);
  VFreeConverter(pDesc);
  pDesc->pSource = nullptr;
  if (pso == nullptr || pso->iType != STYPE_BITMAP || pso->pvBits == nullptr || pso->sizlBitmap.cx <= 0 ||
      pso->sizlBitmap.cy <= 0)
    return FALSE;
  BYTE type = BPixelTypeOfFormat(pso->iBitmapFormat);
  const int bits = CPixelFormat::IBitsPerPixel(type);
  if (type == 0 || bits == 0) return FALSE;
  // The rows the surface claims must lie inside its pixel memory.
  const ULONGLONG stride = ULONGLONG(pso->lDelta < 0 ? -LONGLONG(pso->lDelta) : LONGLONG(pso->lDelta));
  if (stride * 8 < ULONGLONG(pso->sizlBitmap.cx) * ULONGLONG(bits) ||
      (pso->cjBits != 0 && stride * ULONGLONG(pso->sizlBitmap.cy) > pso->cjBits))
    return FALSE;
  if (type == PIXTYPE_24BPP &&
      (pxlo != nullptr ? XLATEOBJ_iXlate(pxlo, 0xFF) == 0xFF : pso->hdev != nullptr))
    type = PIXTYPE_RGB24;
  pDesc->bPixelType = type;

  auto* pSource = new (std::nothrow) CBitmapImageSource();
  if (pSource == nullptr) return FALSE;
  pSource->VSetBitmap(pso->sizlBitmap.cx, pso->sizlBitmap.cy, DWORD(bits), 1, pso->lDelta,
                      static_cast<BYTE*>(pso->pvBits));
  pDesc->pSource = pSource;
  pDesc->rclSource = prclSrc != nullptr ? *prclSrc : RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};

  BOOL fOk = TRUE;
  if (bits <= 8) {
    if (pxlo == nullptr) {
      fOk = BSetImagePalette(pDesc, 2, IMAGEPAL_BLACK_WHITE);
    } else {
      const ULONG* pul = pxlo->pulXlate != nullptr ? pxlo->pulXlate : XLATEOBJ_piVector(pxlo);
      fOk = (pxlo->flXlate & XO_TABLE) != 0 && pxlo->cEntries >= (1u << bits) && pul != nullptr &&
            BSetImagePalette(pDesc, pxlo->cEntries, IMAGEPAL_NEW);
      if (fOk) {
        for (ULONG i = 0; i < pxlo->cEntries; ++i) pDesc->pPalette[i] = pul[i];
        if (pContext != nullptr) pContext->VConvertColors(pDesc->pPalette, pDesc->cPalette);
      }
    }
  }
  if (fOk) fOk = BAttachPixelConverter(pDesc, type, bWanted, pContext, pxlo);
  if (!fOk) VFreeImageDesc(pDesc);
  return fOk;
}

BOOL BFitImageDesc(const SIZEL* pTarget, IMAGEDESC* pDesc, DWORD dwEnlargeX, DWORD) {
  if (pTarget == nullptr || pDesc == nullptr) return FALSE;
  if (pTarget->cx <= 0 || pTarget->cy <= 0) return FALSE;
  const CPixelConverter* pConv = PConverterOf(pDesc);
  const int bits = pConv != nullptr ? pConv->ITargetBits() : CPixelFormat::IBitsPerPixel(pDesc->bPixelType);
  if (dwEnlargeX > 1 && pDesc->pSource != nullptr && (bits == 8 || bits == 24 || bits == 32)) {
    const LONGLONG f = dwEnlargeX;
    const LONGLONG l = pDesc->rclSource.left * f, t = pDesc->rclSource.top * f;
    const LONGLONG r = pDesc->rclSource.right * f, b = pDesc->rclSource.bottom * f;
    auto fits = [](LONGLONG v) { return v >= -0x7FFFFFFFLL && v <= 0x7FFFFFFFLL; };
    if (fits(l) && fits(t) && fits(r) && fits(b)) {
      auto* p = new (std::nothrow) CScaledImageSource(pDesc->pSource, DWORD(bits));
      if (p != nullptr) {
        p->dwFactor = dwEnlargeX;
        pDesc->pUnenlarged = pDesc->pSource;
        pDesc->pSource = p;
        pDesc->rclSource = RECTL{LONG(l), LONG(t), LONG(r), LONG(b)};
      }
    }
  }
  if (pDesc->pSource == nullptr) return TRUE;
  const LONGLONG w = LONGLONG(pDesc->rclSource.right) - pDesc->rclSource.left;
  const LONGLONG h = LONGLONG(pDesc->rclSource.bottom) - pDesc->rclSource.top;
  if (w == pTarget->cx && h == pTarget->cy) return TRUE;
  auto* p = new (std::nothrow) CTransformedImageSource(pDesc->pSource, DWORD(bits));
  if (p == nullptr) return FALSE;
  p->VSetup(&pDesc->rclSource, pTarget->cx, pTarget->cy);
  pDesc->pUnstretched = pDesc->pSource;
  pDesc->pSource = p;
  pDesc->rclSource = RECTL{0, 0, pTarget->cx, pTarget->cy};
  return TRUE;
}

void VFreeImageDesc(IMAGEDESC* pDesc) {
  if (pDesc == nullptr) return;
  delete pDesc->pSource;
  delete pDesc->pUnstretched;
  delete pDesc->pUnenlarged;
  pDesc->pSource = pDesc->pUnstretched = pDesc->pUnenlarged = nullptr;
  VFreeConverter(pDesc);
  VFreePalette(pDesc);
}
