// The simplified Printing Shortcuts page: the quick sets of the printer in
// a combo box, with Save and Delete. Picking a set applies it to the pages'
// settings and the sheet's items at once; the sheet's OK keeps them.
#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "platform/windows.h"

CCVPrintingShortcutsSUITab::CCVPrintingShortcutsSUITab() {
  m_fSimplified = TRUE;
  VResetScaleValues();
}

CCVPrintingShortcutsSUITab::~CCVPrintingShortcutsSUITab() = default;

void CCVPrintingShortcutsSUITab::VResetScaleValues() {
  for (int& v : m_aiOverride) v = kOverrideNotSet;
}

void CCVPrintingShortcutsSUITab::VInitShortcuts(CCVPrintingShortcutsSUITab*, CVPAGEPARAMS*) {}

namespace {

struct QuickSetGroup {
  HWND hwndGroup = nullptr, hwndCombo = nullptr, hwndSave = nullptr, hwndDelete = nullptr;
};
QuickSetGroup GroupOf(HWND hDlg) {
  return {GetDlgItem(hDlg, IDC_GB_PRE_SETS), GetDlgItem(hDlg, IDC_CBO_PRESET), GetDlgItem(hDlg, IDC_BTN_SAVE_PRESET),
          GetDlgItem(hDlg, IDC_BTN_DELETE_PRESET)};
}

struct ShortcutsPage {
  CCVPrintingShortcutsSUITab* pPage;
  CCVOemUI* pPlugin;
};

ShortcutsPage PageOf(HWND hDlg) {
  const CVPAGEPARAMS* pParams = PPlaceholderPageParams(hDlg);
  if (pParams == nullptr) return {};
  return {static_cast<CCVPrintingShortcutsSUITab*>(pParams->apv[0]), static_cast<CCVOemUI*>(pParams->apv[5])};
}

constexpr LONG kShortcutsTitleId = 4255;

PRIVATEDEVMODE* ActiveImage(CCVUIContext& ctx) {
  return ctx.m_pOEMUIParam != nullptr ? static_cast<PRIVATEDEVMODE*>(ctx.m_pOEMUIParam->pOEMDM) : nullptr;
}

LRESULT LApply(CCVPrintingShortcutsSUITab& page, CCVOemUI* pPlugin) {
  CCVUIContext& ctx = pPlugin->m_UIContext;
  ctx.IRenotifyConstrainedSelections();
  // the last page shown commits the settings for the whole sheet
  const int iIndex = ctx.IGetPageIndex(ActiveImage(ctx), CV_PAGE_SHORTCUTS);
  if (iIndex == ctx.m_iHighestPageIndex) pPlugin->VSyncAfterPageChange();
  pPlugin->m_QuickSets.m_bSheetChanged = FALSE;
  // the page's result for the sheet
  const LRESULT result = page.LReportSheetResult(iIndex);
  // the committing page also hands the settings to the administrator's
  // configuration
  if (iIndex == ctx.m_iHighestPageIndex) pPlugin->VExportPreConfiguration(u"Printing/");
  return result;
}

void VSyncDuplexItem(CCVOemUI* pPlugin) {
  OEMCUIPPARAM* p = pPlugin->m_UIContext.m_pOEMUIParam;
  LPCWSTR pszOption = nullptr;
  switch (pPlugin->m_UIContext.m_UIState.sDuplex) {
    case DMDUP_SIMPLEX: pszOption = u"NONE"; break;
    case DMDUP_VERTICAL: pszOption = u"VERTICAL"; break;
    case DMDUP_HORIZONTAL: pszOption = u"HORIZONTAL"; break;
    default: return;  // a set without a duplex word leaves the item alone
  }
  if (p != nullptr) CCVCommon::ISelectOptionByKeyword(p, u"Duplex", pszOption, OEMCUIP_DOCPROP);
}

void VApplyPickedSet(HWND hDlg, CCVOemUI* pPlugin) {
  CCVQuickSetManager& qs = pPlugin->m_QuickSets;
  QuickSetGroup g = GroupOf(hDlg);
  qs.VApplySelected(g.hwndCombo, g.hwndSave, g.hwndDelete, pPlugin);
  VSyncDuplexItem(pPlugin);
  pPlugin->VSyncAfterPageChange();
  qs.VMarkChanged(hDlg);
}

}  // namespace

INT_PTR CALLBACK CCVPrintingShortcutsSUITab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      IPlaceholderPageProc(hDlg, uMsg, wParam, lParam);
      ShortcutsPage pg = PageOf(hDlg);
      if (pg.pPage == nullptr || pg.pPlugin == nullptr) return TRUE;
      CCVQuickSetManager& qs = pg.pPlugin->m_QuickSets;
      QuickSetGroup g;
      qs.VInitPageControls(hDlg, &g.hwndGroup, &g.hwndCombo, &g.hwndSave, &g.hwndDelete);
      qs.VRefreshCombo(g.hwndCombo, g.hwndSave, g.hwndDelete);
      return TRUE;
    }
    case WM_COMMAND: {
      ShortcutsPage pg = PageOf(hDlg);
      if (pg.pPage == nullptr || pg.pPlugin == nullptr) return FALSE;
      QuickSetGroup page = GroupOf(hDlg);
      CCVQuickSetManager& qs = pg.pPlugin->m_QuickSets;
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDC_CBO_PRESET && code == CBN_SELCHANGE) {
        VApplyPickedSet(hDlg, pg.pPlugin);
        return TRUE;
      }
      if (id == IDC_CBO_PRESET && code == CBN_EDITCHANGE) {
        qs.VOnNameEdited(page.hwndCombo, page.hwndSave, page.hwndDelete);
        return TRUE;
      }
      if (id == IDC_BTN_SAVE_PRESET && code == BN_CLICKED) {
        WCHAR szName[CV_QS_NAME_CCH] = {};
        GetWindowTextW(page.hwndCombo, szName, CV_QS_NAME_CCH);
        if (qs.BSaveCurrentAs(hDlg, szName, page.hwndSave, page.hwndDelete, &pg.pPlugin->m_UIContext.m_UIState,
                              pg.pPlugin->m_UIContext.m_fRightToLeft))
          qs.VRefreshCombo(page.hwndCombo, page.hwndSave, page.hwndDelete);
        return TRUE;
      }
      if (id == IDC_BTN_DELETE_PRESET && code == BN_CLICKED) {
        qs.VDeleteSelected(hDlg, page.hwndCombo, page.hwndSave, page.hwndDelete);
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      ShortcutsPage pg = PageOf(hDlg);
      if (pHdr == nullptr || pg.pPage == nullptr || pg.pPlugin == nullptr)
        return IPlaceholderPageProc(hDlg, uMsg, wParam, lParam);
      CCVQuickSetManager& qs = pg.pPlugin->m_QuickSets;
      switch (pHdr->code) {
        case PSN_SETACTIVE: {
          CCVUIContext& ctx = pg.pPlugin->m_UIContext;
          const int iIndex = ctx.IGetPageIndex(ActiveImage(ctx), CV_PAGE_SHORTCUTS);
          if (ctx.m_iHighestPageIndex < iIndex) ctx.m_iHighestPageIndex = iIndex;
          QuickSetGroup g = GroupOf(hDlg);
          qs.VRefreshCombo(g.hwndCombo, g.hwndSave, g.hwndDelete);
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
          return TRUE;
        }
        case PSN_KILLACTIVE:
          // the sheet opens on this page the next time; the settings the
          // other pages are compared with from now on
          pg.pPlugin->m_UIContext.m_UIState.lStartPage = kShortcutsTitleId;
          qs.VCaptureBaseline(&pg.pPlugin->m_UIContext.m_UIState);
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, FALSE);
          return TRUE;
        case PSN_APPLY:
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, LApply(*pg.pPage, pg.pPlugin));
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
