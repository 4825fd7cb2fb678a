// The Effects page: the watermark list's life with the document sheet.
#include "oemui/ui/pages/layout/effectstab.h"

#include "oemui/ui/core/oemui.h"

BOOL CCVEffectsTab::BLoadWatermarks(PRIVATEDEVMODE* pdm, OEMCUIPPARAM* p, BOOL fRestricted) {
  CCVWatermarkDlg& wm = m_WatermarkDlg;
  wm.m_hStringModule = m_hStringModule;
  if (p == nullptr) return TRUE;
  wm.m_pOEMUIParam = p;
  WCHAR sz[300] = {};
  if (wm.BLoadString(CV_IDS_NONE, sz)) lstrcpynW(wm.m_szNoneName, sz, 16);
  else lstrcpynW(wm.m_szNoneName, u" [none]", 14);
  if (wm.BReadWatermarkPool(p, fRestricted))
    wm.BReadPoolWatermark(p->hPrinter, p->pPrinterName, pdm, p->pPublicDM);
  else
    wm.VBuildBuiltInWatermarks();
  return wm.BSaveWatermarkPool(p);
}

void CCVEffectsTab::VFreeWatermarkLists(CCVEffectsTab* pPage) {
  if (pPage == nullptr) return;
  CCVWatermarkDlg::VFreeWatermarkList(&pPage->m_WatermarkDlg.m_pHead, &pPage->m_WatermarkDlg.m_pTail);
  CCVWatermarkDlg::VFreeWatermarkList(&pPage->m_WatermarkDlg.m_pPoolHead, &pPage->m_WatermarkDlg.m_pPoolTail);
  pPage->m_WatermarkDlg.m_pSelected = nullptr;
}

void CCVEffectsTab::VValidateSelectedWatermark(CCVEffectsTab* pPage, CVPAGEPARAMS* pParams) {
  if (pPage == nullptr || pParams == nullptr) return;
  auto* pCtx = static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  if (pCtx == nullptr) return;
  PRIVATEDEVMODE& s = pCtx->m_UIState;
  if (pPage->m_WatermarkDlg.BIsWatermarkListed(s.szWatermarkName)) return;
  WCHAR sz[300] = {};
  if (!pPage->BLoadString(CV_IDS_NONE, sz)) lstrcpynW(sz, u" [none]", 300);
  lstrcpynW(s.szWatermarkName, sz, 256);
  lstrcpynW(s.szWatermarkText, sz, 256);
  pPage->VGetDefaultWatermarkFont(s.szWatermarkFont);
  CVPAPERTABLE table{};
  if (pInfo != nullptr) table = CVPAPERTABLE{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
  s.dwWatermarkAngle = (DWORD)pCtx->IGetDiagonalAngle(pInfo != nullptr ? &table : nullptr);
  s.dwWatermarkSize = 80;
  s.dwWatermarkDirection = 0;
  s.dwWatermarkShade = 1;
  s.dwWatermarkStyle = 0;
  s.dwWatermarkColorChoice = 0;
  s.dwWatermarkOn = 0;
  s.dwWatermarkFirstPageOnly = 0;
}
