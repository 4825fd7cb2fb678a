// Render-side job helpers: paper margins per input bin, the printable area
// of stored custom forms, the document name of the job header.
#include "commonrenderextn/frontend/jobhelpers.h"

#include <string>

#include "common/cvcommon.h"
#include "commonrenderextn/frontend/rendersettings.h"
#include "platform/windows.h"

BOOL BGetPaperMargins(PDEVOBJ pdevobj, IPrintOemDriverUni* pHelper, LONG* plTop, LONG* plLeft, LONG* plRight,
                      LONG* plBottom) {
  *plTop = *plLeft = *plRight = *plBottom = 0;
  if (pdevobj == nullptr || pHelper == nullptr || pdevobj->pPublicDM == nullptr) return FALSE;
  WCHAR sz[kOptionCch];
  if (IGetOptionFromHelper(pdevobj, pHelper, u"CVPrintWithMargins", sz) == 1 && lstrcmpiW(sz, u"Standard") != 0)
    return TRUE;
  LPCWSTR pszOption = u"CVPaperMarginValueDefault";
  if (IGetOptionFromHelper(pdevobj, pHelper, u"InputBin", sz) == 1) {
    if (lstrcmpiW(sz, u"Sheet") == 0) pszOption = u"CVPaperMarginValueSheet";
    else if (lstrcmpiW(sz, u"Roll") == 0) pszOption = u"CVPaperMarginValueRoll";
  }
  if (IGetOptionFromHelper(pdevobj, pHelper, pszOption, sz) != 1) return FALSE;
  LONG v[4] = {};
  int n = 0;
  LONG cur = 0;
  for (LPCWSTR p = sz;; ++p) {
    if (*p == 0 || *p == u'_') {
      if (n < 4) v[n++] = cur;
      cur = 0;
      if (*p == 0) break;
    } else if (*p >= u'0' && *p <= u'9') {
      cur = cur * 10 + (*p - u'0');
    }
  }
  LONG res = pdevobj->pPublicDM->dmYResolution;
  if (res <= 0) return FALSE;  // a quality code, not a resolution
  *plTop = v[0] * res / 720;
  *plLeft = v[1] * res / 720;
  *plRight = v[2] * res / 720;
  *plBottom = v[3] * res / 720;
  return TRUE;
}

void VApplyCustomFormSize(PDEVOBJ pdevobj, RENDERSTATE* pState, const PRIVATEDEVMODE* pdm, GDIINFO* pGdi) {
  if (pdevobj == nullptr || pdm == nullptr || pGdi == nullptr || pdevobj->pPublicDM == nullptr) return;
  if (pdm->sPaperSize <= 4999 || pdm->sScaling != 100) return;
  const DEVMODEW* dm = pdevobj->pPublicDM;
  LONG w = 0, h = 0;
  if (!CCVCommon::BGetPaperSizeForScaling(pdevobj->hPrinter, dm, dm->dmPaperSize, &w, &h, pdm)) return;
  if (dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  LONG dpi = (LONG)pGdi->ulLogPixelsX;
  if (dpi == 0) return;
  LONG pw = w * dpi / 254, ph = h * dpi / 254;
  LONG top = 0, left = 0, right = 0, bottom = 0;
  IPrintOemDriverUni* pHelper = pState != nullptr && pState->pHelper != nullptr ? *pState->pHelper : nullptr;
  BGetPaperMargins(pdevobj, pHelper, &top, &left, &right, &bottom);
  LONG cw = pw - pGdi->ptlPhysOffset.x - right;
  LONG ch = ph - pGdi->ptlPhysOffset.y - bottom;
  pGdi->szlPhysSize = SIZEL{pw, ph};
  pGdi->ulHorzRes = (ULONG)(cw > 0 ? cw : 0);
  pGdi->ulVertRes = (ULONG)(ch > 0 ? ch : 0);
  pGdi->ulHorzSize = (ULONG)(((LONG)pGdi->ulHorzRes * 254 / dpi + 5) / 10);
  pGdi->ulVertSize = (ULONG)(((LONG)pGdi->ulVertRes * 254 / dpi + 5) / 10);
}

void VReduceDocumentName(RENDERSTATE* pState, HANDLE hPrinter, DWORD dwJobId) {
  if (pState == nullptr || hPrinter == nullptr || dwJobId == 0) return;
  std::u16string name(pState->szDocName, std::char_traits<char16_t>::length(pState->szDocName) > 255
                                             ? 255
                                             : std::char_traits<char16_t>::length(pState->szDocName));
  size_t slash = name.find_last_of(u'/');
  if (slash != std::u16string::npos) name = name.substr(slash + 1);
  size_t back = name.find_last_of(u'\\');
  if (back != std::u16string::npos) name = name.substr(back + 1);
  lstrcpynW(pState->szDocName, name.c_str(), 256);
}
