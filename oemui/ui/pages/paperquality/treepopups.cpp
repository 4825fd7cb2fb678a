// The paper-size and paper-type tree pop-ups of the Paper/Quality page and
// the page's selection of a size or type by its display name.
#include "oemui/ui/pages/paperquality/treepopups.h"

#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// Runs two modal tree dialogs that let the user pick a paper size or media type, and applies the
// choice to the driver's options. The caller's parameter block arrives with WM_INITDIALOG, is
// parked in DWLP_USER once the tree is filled, and is fetched again through TpBlock for commands
// and help. The display name is the only link between a tree entry and an option: OK reads the
// text of the caret item and the page looks that text up. A size that no driver option carries is
// then sought in the form store and written straight to the public DEVMODE.
CCVUIContext* TpContext(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVUIContext*>(b->apv[1]) : nullptr; }
// Slot 4 holds the rules object only in blocks laid out by shapeFull in sheetpages.cpp. The
// layouts of other pages put the plug-in or the sheet info there, and the cast from a void pointer
// would not notice.
CCVXmlRules* TpRules(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVXmlRules*>(b->apv[4]) : nullptr; }
CCVPaperQualityTab* TpPage(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVPaperQualityTab*>(b->apv[0]) : nullptr; }
CVSHEETINFO* TpInfo(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CVSHEETINFO*>(b->apv[3]) : nullptr; }
// TpBlock does not test this slot, so a caller has to handle null itself, as the type pop-up does.
CCVOemUI* TpPlugin(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVOemUI*>(b->apv[5]) : nullptr; }

// The block of a pop-up with its page, context and rules object, or null
// (ERROR_INVALID_DATA).
CVPAGEPARAMS* TpBlock(HWND hDlg) {
  auto* b = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  // DWLP_USER is zero until WM_INITDIALOG stores the block, so messages that arrive while the tree
  // is still being filled end here and are ignored.
  if (b == nullptr || TpPage(b) == nullptr || TpContext(b) == nullptr || TpRules(b) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return b;
}

// Selects the option of an item whose display name is exactly pszName,
// committing it with the constraint mark lifted; -1 when none has it.
int TpSelectByName(OEMCUIPPARAM* p, OPTITEM* pItem, LPCWSTR pszName) {
  if (p == nullptr || pItem == nullptr || pItem->pOptType == nullptr || pszName == nullptr) return -1;
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    OPTPARAM& op = pItem->pOptType->pOptParam[i];
    // The entry's data is checked as text before lstrcmpW reads it. The comparison is exact and
    // case-sensitive, and the first match wins.
    if (!BIsNameText(op.pData) || lstrcmpW(op.pData, pszName) != 0) continue;
    // The selection and its changed flag are set before LUpdateUISetting, which is handed this
    // item. With options A4 and Letter, asking for Letter sets Sel to 1 and returns 1.
    pItem->Sel = i;
    pItem->Flags |= OPTIF_CHANGED;
    const bool fMarked = (op.Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
    if (fMarked) op.Flags &= ~OPTPF_OVERLAY_WARNING_ICON;
    CCVCommon::LUpdateUISetting(p, pItem, 0, OEMCUIP_DOCPROP);
    // The mark is put back whatever the update returned, so the entry looks the same in the list
    // as before the call.
    if (fMarked) op.Flags |= OPTPF_OVERLAY_WARNING_ICON;
    return i;
  }
  return -1;
}

OPTITEM* TpItem(OEMCUIPPARAM* p, BYTE bDMPubID) {
  OPTITEM* pItem = nullptr;
  // A lookup failure gives null, which TpSelectByName turns into -1, so callers can chain the two
  // without a test between them.
  if (p == nullptr || CCVCommon::IFindOptItemByDMPubID(p, bDMPubID, 0, &pItem) != CV_OPT_OK) return nullptr;
  return pItem;
}

// Returns the text of the selected tree item, or an empty string when nothing is selected or the
// control refuses the request. The buffer holds 127 characters plus the terminator, so a longer
// name comes back cut and no longer matches its option exactly.
std::u16string TpCaretText(HWND hTree) {
  WCHAR sz[128] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_PARAM;
  item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  item.pszText = sz;
  item.cchTextMax = 128;
  if (item.hItem == nullptr || !SendMessageW(hTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return {};
  return sz;
}

// The stored-size lookup the paper-size tree asks for its user sizes.
BOOL TpFindStoredSize(void* pPage, OEMCUIPPARAM* p, LPCWSTR pszName, BOOL* pfUserForm) {
  (void)pPage;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  CVFORMENTRY form{};
  SHORT sId = 0;
  // A form counts as stored only when its id is at or above CV_STORED_FORM_BASE. On failure
  // *pfUserForm is left untouched, so the caller must look at the return value first.
  if (pStore == nullptr || p == nullptr || !pStore->BFindFormByName(pszName, p->hPrinter, &form, &sId) ||
      sId < CV_STORED_FORM_BASE)
    return FALSE;
  if (pfUserForm != nullptr) *pfUserForm = pStore->BIsUserCustomForm(sId, p->hPrinter);
  return TRUE;
}

// Gathers what the tree fillers need. The paper ids are borrowed from the sheet info, not copied,
// so the result must not outlive it. A missing sheet info gives a null list with a count of zero.
CVTREEPOPUPDATA TpTreeData(CVPAGEPARAMS* b) {
  CVTREEPOPUPDATA d{};
  CCVUIContext* c = TpContext(b);
  CVSHEETINFO* pInfo = TpInfo(b);
  d.pUI = c;
  PRIVATEDEVMODE* pWork = c != nullptr ? c->PWorkDevmode() : nullptr;
  d.dwPDLType = pWork != nullptr ? pWork->dwPDLType : 0;
  d.pwPaperIds = pInfo != nullptr ? pInfo->pwPaperIds : nullptr;
  d.cPapers = pInfo != nullptr ? pInfo->cPapers : 0;
  d.pfnFindStoredSize = TpFindStoredSize;
  d.pPage = TpPage(b);
  return d;
}

// WM_HELP and WM_CONTEXTMENU of both pop-ups.
void TpOnHelp(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam, CVPAGEPARAMS* b, const int (*paTable)[2],
              int cEntries) {
  CCVUIContext* c = TpContext(b);
  PRIVATEDEVMODE* pWork = c != nullptr ? c->PWorkDevmode() : nullptr;
  // The help path lives in the working DEVMODE, so without one no help is shown. The pop-ups still
  // report the message as handled.
  if (pWork != nullptr)
    CCVUIBase::BShowControlHelp(CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam), paTable, cEntries,
                                pWork->szHelpPath);
}

// Adds the sizes without emptying the tree, so a caller that refills must delete the old items
// first. The scroll to the top makes the list start at its first entry.
void TpFillSizeTree(HWND hDlg, CVPAGEPARAMS* b) {
  HWND hTree = GetDlgItem(hDlg, IDC_TREE_PAPERSIZE_POPUP);
  CVTREEPOPUPDATA data = TpTreeData(b);
  TpRules(b)->BFillPaperSizeTree(&data, hTree);
  SendMessageW(hTree, WM_VSCROLL, SB_TOP, 0);
}

}  // namespace

// ---- selection by display name

int CCVPaperQualityTab::IGetSourceOptionIndex(CVPAGEPARAMS* pBlock, LPCWSTR pszName) {
  // The result is a success flag and not an index, and the call changes the media type as a side
  // effect. A match at option index 0 gives 0 >= 0 and so returns 1.
  CCVUIContext* c = TpContext(pBlock);
  OEMCUIPPARAM* p = c != nullptr ? c->m_pOEMUIParam : nullptr;
  if (p == nullptr || p->poemuiobj == nullptr) return 0;
  return TpSelectByName(p, TpItem(p, DMPUB_MEDIATYPE), pszName) >= 0 ? 1 : 0;
}

int CCVPaperQualityTab::VSelectPaperSizeItem(CVPAGEPARAMS* pBlock, LPCWSTR pszName) {
  CCVUIContext* c = TpContext(pBlock);
  OEMCUIPPARAM* p = c != nullptr ? c->m_pOEMUIParam : nullptr;
  if (p == nullptr || p->poemuiobj == nullptr || pszName == nullptr) return 0;
  // Driver options come first. Only a name that none of them carries is looked up in the form
  // store.
  if (TpSelectByName(p, TpItem(p, DMPUB_FORMNAME), pszName) >= 0) return 1;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  const SHORT i = pStore != nullptr ? pStore->SFindFormIndex(pszName, 1, p->hPrinter) : -1;
  if (i < 0 || p->pPublicDM == nullptr) return 0;
  // A stored form is expressed as the base plus its index, so index 2 becomes CV_STORED_FORM_BASE
  // + 2. The form-name option keeps its old selection on this path.
  p->pPublicDM->dmPaperSize = SHORT(CV_STORED_FORM_BASE + i);
  // The context's state gets the same number, so that it and the public DEVMODE name one size.
  c->PState()->sPaperSize = p->pPublicDM->dmPaperSize;
  // dmFormName holds 32 characters with the terminator, so a longer name is cut to 31.
  lstrcpynW(p->pPublicDM->dmFormName, pszName, 32);
  return 1;
}

// Fills the size pop-up's help table of control id and help id pairs; it enables nothing. The
// array passed in must have room for five rows. The label and both unit buttons share one help
// topic, and the zero pair closes the table.
void CCVPaperQualityTab::VEnablePopupItem(HWND hPopup, int (*paHelp)[2], CVPAGEPARAMS* pBlock) {
  (void)hPopup;
  (void)pBlock;
  if (paHelp == nullptr) return;
  const int kTable[5][2] = {{IDC_TREE_PAPERSIZE_POPUP, 15284}, {IDC_SB_DISPLAYIS, 15566}, {IDC_RB_ENGLISH, 15566},
                            {IDC_RB_METRIC, 15566}, {0, 0}};
  for (int i = 0; i < 5; i++) {
    paHelp[i][0] = kTable[i][0];
    paHelp[i][1] = kTable[i][1];
  }
}

// ---- the size pop-up

INT_PTR CALLBACK CCVPaperSizePopup::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* b = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    // These are the tests TpBlock makes, repeated on lParam because DWLP_USER is not set yet.
    if (b == nullptr || TpRules(b) == nullptr || TpContext(b) == nullptr || TpPage(b) == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    CCVUIContext* c = TpContext(b);
    c->VSetWindowTextFromId(849, GetDlgItem(hDlg, IDOK), u"OK");
    c->VSetWindowTextFromId(850, GetDlgItem(hDlg, IDCANCEL), u"Cancel");
    // With this option set only the title and the label are worded, and the unit buttons are left
    // alone.
    if (c->BHasCurrentOption(u"CVQKDPaperSizeTreeview")) {
      c->VSetWindowTextFromId(5936, hDlg, u"Document Size: ");
      c->VSetWindowTextFromId(5936, GetDlgItem(hDlg, IDC_SB_DISPLAYIS), u"Document Size:");
    } else {
      c->VSetWindowTextFromId(5059, hDlg, u"Size is:");
      c->VSetWindowTextFromId(5048, GetDlgItem(hDlg, IDC_RB_METRIC), u"Metric");
      c->VSetWindowTextFromId(5049, GetDlgItem(hDlg, IDC_RB_ENGLISH), u"English");
      c->VSetWindowTextFromId(5078, GetDlgItem(hDlg, IDC_SB_DISPLAYIS), u"Display only :");
      OEMCUIPPARAM* p = c->m_pOEMUIParam;
      const std::u16string keyword = c->SCurrentOption(u"CVPaperSizeTreeviewPopup");
      LPWSTR pszName = nullptr;
      if (!keyword.empty() &&
          c->IGetOptionDisplayNameEx(p, u"CVPaperSizeTreeviewPopup", keyword.c_str(), &pszName) == CV_OPT_OK &&
          pszName != nullptr) {
        // The unit is recognised by its display name, not its keyword. Any other name leaves both
        // buttons as the template made them. CheckDlgButton sends no click notification, so the
        // tree is not filled a second time from here.
        if (lstrcmpW(pszName, u"English") == 0) {
          CheckDlgButton(hDlg, IDC_RB_ENGLISH, BST_CHECKED);
          CheckDlgButton(hDlg, IDC_RB_METRIC, BST_UNCHECKED);
        } else if (lstrcmpW(pszName, u"Metric") == 0) {
          CheckDlgButton(hDlg, IDC_RB_METRIC, BST_CHECKED);
          CheckDlgButton(hDlg, IDC_RB_ENGLISH, BST_UNCHECKED);
        }
      }
      // The name is freed outside the comparison so that it is released on every path that
      // produced one.
      if (pszName != nullptr) LocalFree(pszName);
    }
    TpFillSizeTree(hDlg, b);
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(b));
    return FALSE;
  }
  if (uMsg != WM_COMMAND && uMsg != WM_HELP && uMsg != WM_CONTEXTMENU) return FALSE;
  CVPAGEPARAMS* b = TpBlock(hDlg);
  if (b == nullptr) return FALSE;
  if (uMsg != WM_COMMAND) {
    int table[5][2] = {};
    TpPage(b)->VEnablePopupItem(hDlg, table, b);
    TpOnHelp(hDlg, uMsg, wParam, lParam, b, table, 5);
    return TRUE;
  }
  // Button clicks carry notification code 0, so anything else from a control is passed over.
  if (HIWORD(wParam) != 0) return FALSE;
  const int id = LOWORD(wParam);
  if (id == IDOK) {
    const std::u16string text = TpCaretText(GetDlgItem(hDlg, IDC_TREE_PAPERSIZE_POPUP));
    // The result is not used: OK closes the dialog even when the text matches no size, for
    // instance when a group heading is selected, and the size then stays as it was.
    TpPage(b)->VSelectPaperSizeItem(b, text.c_str());
    EndDialog(hDlg, IDOK);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(hDlg, IDCANCEL);
    return TRUE;
  }
  // Only the button that ends up checked acts, so one switch causes one refill.
  if ((id == IDC_RB_METRIC || id == IDC_RB_ENGLISH) && IsDlgButtonChecked(hDlg, id) == BST_CHECKED) {
    CCVUIContext* c = TpContext(b);
    OEMCUIPPARAM* p = c->m_pOEMUIParam;
    LPWSTR* ppszNames = nullptr;
    DWORD cNames = 0;
    int index = 0;
    if (CCVCommon::IGetOptionDisplayNames(p, u"CVPaperSizeTreeviewPopup", &ppszNames, &cNames) == CV_OPT_OK) {
      index = (int)cNames;
      for (DWORD i = 0; i < cNames; i++)
        if (ppszNames[i] != nullptr && lstrcmpW(ppszNames[i], id == IDC_RB_METRIC ? u"Metric" : u"English") == 0) {
          index = (int)i;
          break;
        }
    }
    if (ppszNames != nullptr) CCVCommon::VFreeStringArray(ppszNames, cNames);
    CCVCommon::ISelectOptionIndex(p, u"CVPaperSizeTreeviewPopup", index, 1);
    // Deleting TVI_ROOT empties the tree. This comes after the option is switched, so the refill
    // runs with the new unit in force.
    SendDlgItemMessageW(hDlg, IDC_TREE_PAPERSIZE_POPUP, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    TpFillSizeTree(hDlg, b);
    return TRUE;
  }
  return FALSE;
}

// ---- the type pop-up

INT_PTR CALLBACK CCVMediaTypePopup::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* b = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    if (b == nullptr || TpRules(b) == nullptr || TpContext(b) == nullptr || TpPage(b) == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    CCVUIContext* c = TpContext(b);
    c->VSetWindowTextFromId(849, GetDlgItem(hDlg, IDOK), u"OK");
    c->VSetWindowTextFromId(850, GetDlgItem(hDlg, IDCANCEL), u"Cancel");
    c->VSetWindowTextFromId(3152, hDlg, u"Type is:");
    HWND hTree = GetDlgItem(hDlg, IDC_TREE_MEDIATYPE_POPUP);
    CVTREEPOPUPDATA data = TpTreeData(b);
    // The rules fill the tree first, so the plug-in's own groups come after the standard types.
    TpRules(b)->BFillMediaTypeTree(hTree, &data);
    CCVOemUI* pPlugin = TpPlugin(b);
    auto addGroup = [&](LPCWSTR pszTitle, const std::vector<std::u16string>& names) {
      // An empty list adds no heading. The group is expanded last because a tree item without
      // children cannot be expanded.
      if (names.empty()) return;
      HTREEITEM hGroup = CCVUIBase::HInsertTreeItem(hTree, pszTitle, 2);
      for (const std::u16string& n : names) CCVUIBase::HInsertTreeItem(hTree, n.c_str(), 3);
      if (hGroup != nullptr) SendMessageW(hTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(hGroup));
    };
    // The paper list is used only on a wide-bed printer that has entries in it; otherwise the
    // plug-in's media names are tried. Entries of any category but the two tested below are not
    // added.
    if (pPlugin != nullptr && c->BIsWidebedPrinter() && !pPlugin->m_PaperList.empty()) {
      std::vector<std::u16string> extended, custom;
      for (const CVPAPERLISTENTRY& e : pPlugin->m_PaperList) {
        if (e.categoryId == u"CV_EXTENDED_MEDIA") extended.push_back(e.name);
        else if (e.categoryId == u"CUSTOM") custom.push_back(e.name);
      }
      WCHAR szTitle[300] = {};
      if (!c->BLoadString(6579, szTitle)) lstrcpynW(szTitle, u"Additional CV Media", 300);
      addGroup(szTitle, extended);
      addGroup(u"Custom", custom);
    } else if (pPlugin != nullptr && pPlugin->m_cMediaNames > 0) {
      std::vector<std::u16string> names;
      // At most 256 names are read whatever the count says, so a count of 300 gives the first 256.
      // Null entries are skipped.
      for (DWORD i = 0; i < pPlugin->m_cMediaNames && i < 256; i++)
        if (pPlugin->m_apszMediaNames[i] != nullptr) names.push_back(pPlugin->m_apszMediaNames[i]);
      addGroup(u"Custom", names);
    }
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(b));
    return FALSE;
  }
  if (uMsg != WM_COMMAND && uMsg != WM_HELP && uMsg != WM_CONTEXTMENU) return FALSE;
  CVPAGEPARAMS* b = TpBlock(hDlg);
  if (b == nullptr) return FALSE;
  CCVUIContext* c = TpContext(b);
  CCVPaperQualityTab* pPage = TpPage(b);
  if (uMsg != WM_COMMAND) {
    int help = -1;
    // Called with no controls, only to learn the help id of the media type option. The id stays -1
    // if the call does not supply one.
    c->IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, nullptr, nullptr, OEMCUIP_DOCPROP, 6, FALSE, 0, &help);
    const int table[2][2] = {{IDC_TREE_MEDIATYPE_POPUP, help}, {0, 0}};
    TpOnHelp(hDlg, uMsg, wParam, lParam, b, table, 2);
    return TRUE;
  }
  if (HIWORD(wParam) != 0) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    const std::u16string text = TpCaretText(GetDlgItem(hDlg, IDC_TREE_MEDIATYPE_POPUP));
    // Cleared before the selection and the refill below, and whether or not a type is then
    // matched.
    if (c->BIsWidebedPrinter()) pPage->m_fLoadedType = FALSE;
    if (pPage->IGetSourceOptionIndex(b, text.c_str()) == 1) {
      // The list is refilled only after a match. The repair flag is cleared first, so the fill
      // already sees it off.
      pPage->m_fTypeListRepair = FALSE;
      pPage->VFillMediaTypeList(b, text.c_str());
    }
    EndDialog(hDlg, IDOK);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    // Cancel sets the flag that OK clears, on wide-bed printers only.
    if (c->BIsWidebedPrinter()) pPage->m_fLoadedType = TRUE;
    EndDialog(hDlg, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}
