// The renderer interface's shared behaviour (see renderer.h).
#include "commonrenderextn/frontend/renderer.h"

#include <new>

#include "platform/windows.h"

// Manages the scratch points and document name a renderer carries, and supplies the rectangle
// union and the integer enlargement of images.
CRenderer::CRenderer() {
  // One point more than the recorded capacity, zeroed.
  m_pptScratch = new (std::nothrow) POINTL[kScratchPoints + 1]();
}

CRenderer::~CRenderer() { delete[] m_pptScratch; }

void CDeviceRenderer::VSetDocName(LPCWSTR pszName) {
  m_szDocName[0] = 0;
  // The count includes the terminator, so a longer name is cut to 144 characters.
  if (pszName != nullptr) lstrcpynW(m_szDocName, pszName, 145);
}

void VUnion(RECTL* prcl, const RECTL* prclOther) {
  if (prcl == nullptr || prclOther == nullptr) return;
  if (prclOther->left < prcl->left) prcl->left = prclOther->left;
  if (prclOther->top < prcl->top) prcl->top = prclOther->top;
  if (prclOther->right > prcl->right) prcl->right = prclOther->right;
  if (prclOther->bottom > prcl->bottom) prcl->bottom = prclOther->bottom;
}

void VGetEnlargement(const SIZEL* pSource, const SIZEL* pDest, BYTE bPixelType, DWORD* pdwX, DWORD* pdwY) {
  DWORD f = 1;
  if (pSource != nullptr && pDest != nullptr &&
      (bPixelType == PIXTYPE_24BPP || bPixelType == PIXTYPE_RGB24 || bPixelType == PIXTYPE_GREY8)) {
    auto axis = [](LONG src, LONG dst) -> DWORD {
      // The src > 0 test also keeps the division away from zero.
      return src > 0 && src < dst ? (DWORD)(dst / src) : 1;
    };
    DWORD fx = axis(pSource->cx, pDest->cx), fy = axis(pSource->cy, pDest->cy);
    f = fx < fy ? fx : fy;
    // Half the smaller factor: 100x100 onto 900x1000 gives 9 and 10, so both axes get 9 / 2 = 4. A
    // factor below 4 means no enlargement.
    f = f < 4 ? 1 : f / 2;
  }
  if (pdwX != nullptr) *pdwX = f;
  if (pdwY != nullptr) *pdwY = f;
}
