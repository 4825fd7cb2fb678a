// The "Color Settings" sheet: its callbacks, the tree items built from the
// UI context's HueGuard list, and the working copy the tree edits.
#include "oemui/ui/pages/color/colorsettingstree.h"

#include <cstdlib>
#include <cstring>

#include "common/devmode.h"
#include "oemui/ui/core/oemui.h"

namespace {

// Shows the HueGuard options as a tree in a common property sheet and carries the choices back to
// the UI context. LShowSheet runs the sheet; at its INIT reason the sheet procedure stores the
// page parameters, allocates a working list as long as the context's, builds the tree items and
// inserts them as one page. Selection changes pass through the item callback into the working
// list, and the apply reason copies that list over the context's. One shared tree object holds the
// parameters, list and item arrays, so they belong to one open sheet at a time, until DESTROY
// frees list and arrays.
constexpr BYTE kTreeHeaderPubId = 101;
// The item callback reacts to selection changes only on items with this id; group headers carry
// the other one and are ignored.
constexpr BYTE kTreeSubFeaturePubId = 102;

// Copies the contents but not pNext and pPrevious, so the target stays linked in its own list. A
// field added to the node must be added here too, or it is lost between the two lists.
void TreeCopyNode(const HueGuardOptionNode& from, HueGuardOptionNode* pTo) {
  pTo->iKind = from.iKind;
  pTo->iIndex = from.iIndex;
  std::memcpy(pTo->szName, from.szName, sizeof pTo->szName);
  std::memcpy(pTo->szOptionName, from.szOptionName, sizeof pTo->szOptionName);
  pTo->iNumber1 = from.iNumber1;
  pTo->iNumber2 = from.iNumber2;
  std::memcpy(pTo->szText, from.szText, sizeof pTo->szText);
}

}  // namespace

CCVColorSettingsTree::CCVColorSettingsTree() = default;

CCVColorSettingsTree::~CCVColorSettingsTree() {
  VFreeWorkingList();
  VFreeItems();
}

CCVColorSettingsTree& CCVColorSettingsTree::Instance() {
  // made on first use, destroyed with the process's other statics
  static CCVColorSettingsTree tree;
  return tree;
}

// Blocks until the sheet closes. The parameter block travels as the sheet's init parameter and
// comes back to LColorSettingsSheetProc at INIT; the result starts as CPSUI_CANCEL, so a call that
// sets none reads as a cancel.
LONG CCVColorSettingsTree::LShowSheet(HWND hwndPage, CVPAGEPARAMS* pParams, DWORD* pdwResult) {
  if (pParams == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  // Set before the call, because the sheet asks for its header, and with it the parent window,
  // while the call is running.
  Instance().m_hwndOwner = hwndPage;
  DWORD dwResult = CPSUI_CANCEL;
  const LONG r = CommonPropertySheetUIW(hwndPage, LColorSettingsSheetProc, reinterpret_cast<LPARAM>(pParams), &dwResult);
  if (pdwResult != nullptr) *pdwResult = dwResult;
  return r;
}

// Null until INIT has stored the page parameters; the list methods then do nothing.
CCVUIContext* CCVColorSettingsTree::PContext() const {
  return m_pParams != nullptr ? static_cast<CCVUIContext*>(m_pParams->apv[1]) : nullptr;
}

// The list takes over the node and later releases it with LocalFree, so it must come from
// LocalAlloc. Both links are overwritten, and the first node becomes head and tail at once.
void CCVColorSettingsTree::VAppendNode(HueGuardOptionNode* pNode) {
  if (pNode == nullptr) return;
  pNode->pNext = nullptr;
  pNode->pPrevious = m_pTail;
  if (m_pTail != nullptr) m_pTail->pNext = pNode;
  else m_pHead = pNode;
  m_pTail = pNode;
}

// Makes one blank node for each context node and drops an earlier list first. The contents come
// later from VCopyContextList, which pairs the two lists by position.
void CCVColorSettingsTree::VAllocWorkingList() {
  VFreeWorkingList();
  CCVUIContext* pContext = PContext();
  if (pContext == nullptr) return;
  for (HueGuardOptionNode* p = pContext->m_pPresetHead; p != nullptr; p = p->pNext) {
    auto* pNode = static_cast<HueGuardOptionNode*>(LocalAlloc(LPTR, sizeof(HueGuardOptionNode)));
    // a node that cannot be had is left out; the copies stop at the shorter list
    if (pNode != nullptr) VAppendNode(pNode);
  }
}

void CCVColorSettingsTree::VFreeWorkingList() {
  for (HueGuardOptionNode* p = m_pHead; p != nullptr;) {
    // The link is read before the node is freed, as it is gone afterwards.
    HueGuardOptionNode* pNext = p->pNext;
    LocalFree(p);
    p = pNext;
  }
  m_pHead = m_pTail = nullptr;
}

// Releases the three arrays only: the strings they point to lie in the context's nodes. Pointers
// and counts are reset, so a second call does nothing and VBuildOptItems can count from zero.
void CCVColorSettingsTree::VFreeItems() {
  if (m_pOptParams != nullptr) LocalFree(m_pOptParams);
  if (m_pOptTypes != nullptr) LocalFree(m_pOptTypes);
  if (m_pOptItems != nullptr) LocalFree(m_pOptItems);
  m_pOptParams = nullptr;
  m_pOptTypes = nullptr;
  m_pOptItems = nullptr;
  m_cHeaders = m_cSubFeatures = m_cOptions = 0;
}

void CCVColorSettingsTree::VCopyContextList() {
  CCVUIContext* pContext = PContext();
  if (pContext == nullptr) return;
  HueGuardOptionNode* pFrom = pContext->m_pPresetHead;
  for (HueGuardOptionNode* pTo = m_pHead; pFrom != nullptr && pTo != nullptr; pFrom = pFrom->pNext, pTo = pTo->pNext)
    TreeCopyNode(*pFrom, pTo);
}

// The reverse of VCopyContextList, again node by node in step. The context's nodes keep their
// addresses, so item names pointing into them stay valid.
void CCVColorSettingsTree::VApplyWorkingList() {
  CCVUIContext* pContext = PContext();
  if (pContext == nullptr) return;
  HueGuardOptionNode* pTo = pContext->m_pPresetHead;
  for (HueGuardOptionNode* pFrom = m_pHead; pFrom != nullptr && pTo != nullptr; pFrom = pFrom->pNext, pTo = pTo->pNext)
    TreeCopyNode(*pFrom, pTo);
}

// Walks the context's list three times: to count the kinds, to fill the option parameters, and to
// fill the items with their types. Kind 1 is a group header, 2 a sub-feature, 3 an option of the
// sub-feature before it.
void CCVColorSettingsTree::VBuildOptItems() {
  VFreeItems();
  CCVUIContext* pContext = PContext();
  if (pContext == nullptr || pContext->m_pPresetHead == nullptr) return;
  for (HueGuardOptionNode* p = pContext->m_pPresetHead; p != nullptr; p = p->pNext) {
    if (p->iKind == 1) ++m_cHeaders;
    else if (p->iKind == 2) ++m_cSubFeatures;
    else if (p->iKind == 3) ++m_cOptions;
  }
  const DWORD cItems = m_cHeaders + m_cSubFeatures;
  // At least one element is requested, so that a null result means failure and not an empty list.
  m_pOptItems = static_cast<OPTITEM*>(LocalAlloc(LPTR, sizeof(OPTITEM) * (cItems ? cItems : 1)));
  if (m_pOptItems == nullptr) return;
  m_pOptTypes = static_cast<OPTTYPE*>(LocalAlloc(LPTR, sizeof(OPTTYPE) * (m_cSubFeatures ? m_cSubFeatures : 1)));
  if (m_pOptTypes == nullptr) return;
  m_pOptParams = static_cast<OPTPARAM*>(LocalAlloc(LPTR, sizeof(OPTPARAM) * (m_cOptions ? m_cOptions : 1)));
  if (m_pOptParams == nullptr) return;

  DWORD iParam = 0;
  for (HueGuardOptionNode* p = pContext->m_pPresetHead; p != nullptr; p = p->pNext) {
    if (p->iKind != 3 || iParam >= m_cOptions) continue;
    OPTPARAM& op = m_pOptParams[iParam++];
    op.cbSize = sizeof(OPTPARAM);
    // Points into the context's node, so that list must outlive the items.
    op.pData = p->szOptionName;
  }
  DWORD iType = 0, iItem = 0;
  // From here iParam counts the options already passed, which makes it the index of the next
  // sub-feature's first option. With sub-feature A (2 options) followed by B (3 options), A gets
  // parameters 0 to 1 and B starts at index 2.
  iParam = 0;
  for (HueGuardOptionNode* p = pContext->m_pPresetHead; p != nullptr; p = p->pNext) {
    if (p->iKind == 3) {
      ++iParam;
      continue;
    }
    if (p->iKind != 1 && p->iKind != 2) continue;
    // the display name from the node's string, else its name
    WCHAR sz[300] = {};
    if (p->iNumber1 > 0 && BLoadString((UINT)p->iNumber1, sz)) lstrcpynW(p->szOptionName, sz, 256);
    else lstrcpynW(p->szOptionName, p->szName, 256);
    if (iItem >= m_cHeaders + m_cSubFeatures) break;
    OPTITEM& it = m_pOptItems[iItem++];
    it.cbSize = sizeof(OPTITEM);
    it.pName = p->szOptionName;
    it.HelpIndex = (DWORD)p->iNumber2;
    if (p->iKind == 1) {
      it.Level = 1;
      it.DMPubID = kTreeHeaderPubId;
      continue;
    }
    it.Level = 2;
    it.Flags = OPTIF_CALLBACK;
    it.Sel = p->iIndex;
    it.DMPubID = kTreeSubFeaturePubId;
    if (iType >= m_cSubFeatures) continue;
    OPTTYPE& ot = m_pOptTypes[iType++];
    ot.cbSize = sizeof(OPTTYPE);
    ot.Type = TVOT_COMBOBOX;
    WORD cOptions = 0;
    // The options of a sub-feature must follow it directly; a node of another kind ends the run.
    for (HueGuardOptionNode* q = p->pNext; q != nullptr && q->iKind == 3; q = q->pNext) ++cOptions;
    ot.Count = cOptions;
    ot.pOptParam = cOptions != 0 ? &m_pOptParams[iParam] : nullptr;
    // a drop-down without choices cannot be shown: such a sub-feature is
    // listed by its name only
    it.pOptType = cOptions != 0 ? &ot : nullptr;
  }
}

BOOL CCVColorSettingsTree::BFillPropSheetUI(CVCOLORSETTINGSSHEET* pSheet) {
  COMPROPSHEETUI& ui = pSheet->CompPropSheetUI;
  std::memset(&ui, 0, sizeof ui);
  VBuildOptItems();
  // Must follow VBuildOptItems, which writes the display names into the context's nodes.
  // VOnSelectionChanged compares these names with the item names, so copies taken earlier would
  // not match.
  VCopyContextList();
  WCHAR sz[300] = {};
  if (BLoadString(882, sz)) lstrcpynW(m_szCallerName, sz, 256);
  else lstrcpynW(m_szCallerName, u"Color Settings", 256);
  m_szItemName[0] = 0;
  CCVUIContext* pContext = PContext();
  ui.cbSize = sizeof(COMPROPSHEETUI);
  ui.Flags = CPSUIF_UPDATE_PERMISSION | CPSUIF_ICONID_AS_HICON;
  ui.hInstCaller = reinterpret_cast<HINSTANCE>(HGetPluginModule());
  ui.pCallerName = m_szCallerName;
  // Comes back as UserData in the item callback, which finds the tree by it.
  ui.UserData = reinterpret_cast<ULONG_PTR>(this);
  ui.pHelpFile = pContext != nullptr ? pContext->m_UIState.szHelpPath : nullptr;
  ui.pfnCallBack = LColorSettingsItemCallback;
  ui.pOptItem = m_pOptItems;
  ui.pDlgPage = CPSUI_PDLGPAGE_TREEVIEWONLY;
  ui.cOptItem = m_pOptItems != nullptr ? (WORD)(m_cHeaders + m_cSubFeatures) : 0;
  ui.cDlgPage = 0;
  ui.IconID = reinterpret_cast<ULONG_PTR>(pSheet->hIcon);
  ui.pOptItemName = m_szItemName;
  return TRUE;
}

// Translates a tree item into a working node by names, since items and nodes are numbered
// differently: options are nodes but not items. Only the working list changes here.
void CCVColorSettingsTree::VOnSelectionChanged(const OPTITEM* pItem) {
  if (pItem == nullptr || m_pOptItems == nullptr || pItem < m_pOptItems) return;
  // the group of the item: the nearest header before it
  const OPTITEM* pHeader = nullptr;
  // Headers are the items at level 1. An item with none before it is dropped below.
  for (const OPTITEM* q = pItem; q >= m_pOptItems; --q)
    if (q->Level == 1) {
      pHeader = q;
      break;
    }
  if (pHeader == nullptr || pHeader->pName == nullptr || pItem->pName == nullptr) return;
  // matching starts once the group's header has been passed, so that two
  // groups with sub-features of the same name keep their own choices
  bool fPassedHeader = false;
  for (HueGuardOptionNode* p = m_pHead; p != nullptr; p = p->pNext) {
    if (p->iKind == 1 && lstrcmpW(p->szOptionName, pHeader->pName) == 0) fPassedHeader = true;
    if (fPassedHeader && p->iKind == 2 && lstrcmpW(p->szOptionName, pItem->pName) == 0) {
      p->iIndex = pItem->Sel;
      return;
    }
  }
}

// Connects the tree view with the working list: a new selection is stored there, and the apply
// reason sends the whole list to the context.
LONG CALLBACK LColorSettingsItemCallback(PCPSUICBPARAM pParam) {
  if (pParam == nullptr) return CPSUICB_ACTION_NONE;
  auto* pTree = reinterpret_cast<CCVColorSettingsTree*>(pParam->UserData);
  if (pTree == nullptr) return CPSUICB_ACTION_NONE;
  switch (pParam->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
      if (pParam->pCurItem == nullptr || pParam->pCurItem->DMPubID != kTreeSubFeaturePubId) return CPSUICB_ACTION_NONE;
      pTree->VOnSelectionChanged(pParam->pCurItem);
      // The flag marks the item itself, the return value tells the sheet that item flags have
      // changed.
      pParam->pCurItem->Flags |= OPTIF_CHANGED;
      return CPSUICB_ACTION_OPTIF_CHANGED;
    case CPSUICB_REASON_APPLYNOW:
      pTree->VApplyWorkingList();
      return CPSUICB_ACTION_NONE;
    default:
      return CPSUICB_ACTION_NONE;
  }
}

LONG CALLBACK LColorSettingsSheetProc(PROPSHEETUI_INFO* pInfo, LPARAM lParam) {
  if (pInfo == nullptr) return 0;
  CCVColorSettingsTree& tree = CCVColorSettingsTree::Instance();
  auto* pSheet = reinterpret_cast<CVCOLORSETTINGSSHEET*>(pInfo->UserData);
  switch (pInfo->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      // The init parameter is taken from the message, or from the sheet's record when the message
      // brings none.
      auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(lParam != 0 ? lParam : pInfo->lParamInit);
      if (pParams == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
      }
      // Must come before VAllocWorkingList, which reaches the context through m_pParams.
      tree.m_pParams = pParams;
      tree.VAllocWorkingList();
      if (auto* pPage = static_cast<CCVPropertyPage*>(pParams->apv[0])) tree.m_hStringModule = pPage->m_hStringModule;
      pSheet = static_cast<CVCOLORSETTINGSSHEET*>(LocalAlloc(LPTR, sizeof(CVCOLORSETTINGSSHEET)));
      if (pSheet == nullptr) return -1;
      // Later reasons find the record here, and DESTROY frees it.
      pInfo->UserData = reinterpret_cast<ULONG_PTR>(pSheet);
      pSheet->hComPropSheet = pInfo->hComPropSheet;
      pSheet->pfnComPropSheet = pInfo->pfnComPropSheet;
      auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[4]);
      if (pPlugin != nullptr && pPlugin->m_hResourceModule != nullptr)
        pSheet->hIcon = LoadIconW(pPlugin->m_hResourceModule, MAKEINTRESOURCEW(IDI_COLOR_SETTINGS));
      tree.BFillPropSheetUI(pSheet);
      INSERTPSUIPAGE_INFO insert{};
      insert.cbSize = 16;
      insert.Type = PSUIPAGEINSERT_PCOMPROPSHEETUI;
      insert.Mode = INSPSUIPAGE_MODE_INDEX;
      insert.dwData1 = reinterpret_cast<ULONG_PTR>(&pSheet->CompPropSheetUI);
      if (pSheet->pfnComPropSheet != nullptr)
        pSheet->hTreePage = reinterpret_cast<HANDLE>(pSheet->pfnComPropSheet(
            pSheet->hComPropSheet, CPSFUNC_INSERT_PSUIPAGEW, 0, reinterpret_cast<LPARAM>(&insert)));
      // Without an inserted page the sheet has nothing to show, so INIT fails.
      return pSheet->hTreePage != nullptr ? 1 : -1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* pHeader = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (pHeader == nullptr) return -1;
      // The title was loaded by BFillPropSheetUI during INIT; the buffer belongs to the tree and
      // outlives this call.
      pHeader->pTitle = tree.m_szCallerName;
      pHeader->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_USEHICON | PSUIHDRF_EXACT_PTITLE;
      pHeader->hWndParent = tree.m_hwndOwner;
      pHeader->hInst = reinterpret_cast<HINSTANCE>(HGetPluginModule());
      if (pSheet != nullptr) pHeader->hIcon = pSheet->hIcon;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      if (pSheet != nullptr) {
        if (pSheet->hIcon != nullptr) DestroyIcon(pSheet->hIcon);
        LocalFree(pSheet);
        tree.VFreeWorkingList();
        tree.VFreeItems();
        // Cleared so that a further DESTROY finds no record to free.
        pInfo->UserData = 0;
      }
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* pResult = reinterpret_cast<SETRESULT_INFO*>(lParam);
      // Accepts a result only from the tree page inserted at INIT, then passes it on as the
      // sheet's own.
      if (pSheet == nullptr || pResult == nullptr || pSheet->hTreePage != pResult->hSetResult) return -1;
      pInfo->Result = (ULONG_PTR)pResult->Result;
      return 1;
    }
    default:
      return -1;
  }
}
