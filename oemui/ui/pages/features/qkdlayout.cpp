// The large-format Features page's resizing and paper-saving groups: the
// pages-per-sheet and page-order lists, the resizing mode's controls and
// the print scale factor.
#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/pages/features/qkdfeaturestab.h"
#include "oemui/ui/rules/uicontext.h"
#include "platform/windows.h"

void CCVFeaturesTabQKD::VFillLayoutCombos(CVPAGEPARAMS* pParams) {
  (void)pParams;
  auto add = [&](HWND hList, UINT uId) {
    WCHAR sz[300] = {};
    if (!BLoadString(uId, sz)) sz[0] = 0;
    SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sz));
    SendMessageW(hList, CB_SETCURSEL, 0, 0);
  };
  for (UINT id = 3300; id <= 3305; id++) add(m_hPagesList, id);
  for (UINT id = 700; id <= 703; id++) add(m_hOrderList, id);
}

void CCVFeaturesTabQKD::VEnablePageOrderControls(CVPAGEPARAMS* pParams) {
  const LRESULT sel = SendMessageW(m_hPagesList, CB_GETCURSEL, 0, 0);
  if (CCVCommon::INupIndexToChoice(sel == CB_ERR ? 0 : (int)sel) != 1) {
    EnableWindow(m_hOrderLabel, TRUE);
    EnableWindow(m_hOrderList, TRUE);
    EnableWindow(m_hBorders, TRUE);
    return;
  }
  (void)pParams;
  if (SendMessageW(m_hOrderList, CB_SETCURSEL, 0, 0) == CB_ERR) return;
  EnableWindow(m_hOrderLabel, FALSE);
  EnableWindow(m_hOrderList, FALSE);
  SendMessageW(m_hBorders, BM_SETCHECK, BST_UNCHECKED, 0);
  EnableWindow(m_hBorders, FALSE);
}

void CCVFeaturesTabQKD::VApplyResizingMode(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  if (ctx.PState()->dwPagesPerSheet > 1) m_iResizeMode = 0;
  // choosing another paper is not offered on this page: a job that already
  // prints on another paper shows it, and keeps it until another mode is
  // chosen
  EnableWindow(m_hPrintOn, FALSE);
  EnableWindow(m_hPaperList, FALSE);
  CheckRadioButton(m_hDlg, 991, 993, m_iResizeMode == 2 ? 993 : m_iResizeMode == 1 ? 992 : 991);
  if (m_iResizeMode == 1) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, m_iScaleMin, m_iScaleMax + 9, 10, 100, 0};
    SetScrollInfo(m_hScroll, SB_CTL, &si, TRUE);
    EnableWindow(m_hScaleBox, FALSE);
    EnableWindow(m_hScroll, FALSE);
  } else if (m_iResizeMode == 0) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, m_iScaleMin, m_iScaleMax + 9, 10, 100, 0};
    SetScrollInfo(m_hScroll, SB_CTL, &si, TRUE);
    EnableWindow(m_hScaleBox, FALSE);
    SetDlgItemInt(m_hDlg, 994, 100, FALSE);
    ctx.PState()->sScaling = 100;
    EnableWindow(m_hScroll, FALSE);
  } else {
    BOOL fOk = FALSE;
    const UINT shown = GetDlgItemInt(m_hDlg, 994, &fOk, FALSE);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, m_iScaleMin, m_iScaleMax + 9, 10, fOk ? (int)shown : 100, 0};
    SetScrollInfo(m_hScroll, SB_CTL, &si, TRUE);
    EnableWindow(m_hScaleBox, TRUE);
    EnableWindow(m_hScroll, TRUE);
  }
}

void CCVFeaturesTabQKD::VStoreScaleFactor(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  PRIVATEDEVMODE* s = ctx.PState();
  // a job printing on another paper keeps the factor it was given for it;
  // on its own paper the factor is the scale's
  if (s->dwFitToOtherSize == 1 && s->sScaling == 100) return;
  s->flScalingFactor = s->sScaling != 100 ? (FLOAT)s->sScaling / 100.0f : 1.0f;
}
