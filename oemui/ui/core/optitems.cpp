// The plug-in's own OPTITEMs on the system pages: the "Layout Options"
// group with orientation and page order on the document pages, and the
// roll or media-slot items on the device page.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

namespace {

using DocumentItemUserData = CVDOCITEMUSERDATA;
using DeviceItemUserData = CVDEVITEMUSERDATA;

// A text of at most 255 characters in a zeroed 512-byte block of the core's heap.
LPWSTR HeapText(HANDLE hHeap, const std::u16string& text) {
  if (hHeap == nullptr) return nullptr;
  auto* psz = static_cast<LPWSTR>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 512));
  if (psz != nullptr) lstrcpynW(psz, text.c_str(), 256);
  return psz;
}

// An item the plug-in cannot fill (its driver item is missing): a hidden
// header, so that the common UI never receives a zeroed item.
void HiddenHeader(OPTITEM& item, BYTE bLevel, BYTE bDMPubID, LPWSTR pszName, OIEXT* pExt) {
  std::memset(&item, 0, sizeof item);
  item.cbSize = sizeof(OPTITEM);
  item.Level = bLevel;
  item.DMPubID = bDMPubID;
  item.pName = pszName;
  item.Flags = OPTIF_HIDE | OPTIF_HAS_POIEXT;
  item.pOIExt = pExt;
}

// The names of the roll types or widths from a node list of the helper
// document; each node's names replace those of the node before.
void ReadRollNames(CCVXmlRules& rules, CCVUIContext& context, LPCWSTR pszQuery, LPWSTR** pppszNames, DWORD* pc,
                   bool* pfHasNode) {
  *pppszNames = nullptr;
  *pc = 0;
  if (pfHasNode != nullptr) *pfHasNode = false;
  IXMLDOMDocument* pDoc = rules.PDocument();
  if (!rules.BIsLoaded() || pDoc == nullptr) return;
  BSTR query = SysAllocString(pszQuery);
  IXMLDOMNodeList* pList = nullptr;
  HRESULT hr = query != nullptr ? pDoc->selectNodes(query, &pList) : E_OUTOFMEMORY;
  SysFreeString(query);
  if (FAILED(hr) || pList == nullptr) return;
  pList->reset();
  IXMLDOMNode* pNode = nullptr;
  while (SUCCEEDED(pList->nextNode(&pNode)) && pNode != nullptr) {
    if (pfHasNode != nullptr) *pfHasNode = true;
    INT** ppiIds = nullptr;
    FLOAT** ppfValues = nullptr;
    DWORD c = 0;
    if (rules.BReadBidiOptions(pNode, &ppiIds, &ppfValues, &c) && c > 0 && ppiIds != nullptr) {
      std::vector<UINT> ids(c);
      std::vector<const UINT*> pIds(c);
      for (DWORD i = 0; i < c; i++) {
        ids[i] = ppiIds[i] != nullptr ? (UINT)*ppiIds[i] : 0;
        pIds[i] = &ids[i];
      }
      if (*pppszNames != nullptr) CCVCommon::VFreeStringArray(*pppszNames, *pc);
      *pppszNames = nullptr;
      context.BLoadStringArray(pIds.data(), c, pppszNames);
      *pc = *pppszNames != nullptr ? c : 0;
    }
    // the raw entries: one cell each, then the arrays
    for (DWORD i = 0; i < c; i++) {
      if (ppiIds != nullptr && ppiIds[i] != nullptr) LocalFree(ppiIds[i]);
      if (ppfValues != nullptr && ppfValues[i] != nullptr) LocalFree(ppfValues[i]);
    }
    if (ppiIds != nullptr) LocalFree(ppiIds);
    if (ppfValues != nullptr) LocalFree(ppfValues);
    pNode->Release();
    pNode = nullptr;
  }
  pList->Release();
}

// The custom-width edit is enabled only while the stored width is "Custom".
void UpdateCustomWidthDisabled(CCVUIContext& context, HANDLE hPrinter, LPCWSTR pszValue, BOOL* pfDisabled) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (hPrinter != nullptr && CCVUIBase::BReadDefaultUserSetting(hPrinter, u"CVBIDIInfo", pszValue, &pb, &cb) &&
      pb != nullptr) {
    std::u16string stored(reinterpret_cast<LPCWSTR>(pb), wcsnlen(reinterpret_cast<LPCWSTR>(pb), cb / 2));
    std::u16string custom = cvxui::LoadText(context, 5088, u"Custom");
    *pfDisabled = lstrcmpiW(stored.c_str(), custom.c_str()) != 0;
  }
  if (pb != nullptr) LocalFree(pb);
}

// A choice on the tree page of items goes through the constraint rules as
// a choice on the plug-in's own pages does (the paper item is checked by the
// document callback itself). When the user cancels the rules' box, the
// choice is taken back, as the pages take theirs back.
LONG LCheckItemConstraint(PCPSUICBPARAM pParam, OEMCUIPPARAM* p) {
  if (pParam->Reason != CPSUICB_REASON_SEL_CHANGED || pParam->pCurItem == nullptr || p->pDrvOptItems == nullptr)
    return CPSUICB_ACTION_NONE;
  OPTITEM* pItem = pParam->pCurItem;
  if (pItem < p->pDrvOptItems || pItem >= p->pDrvOptItems + p->cDrvOptItems || pItem->DMPubID == DMPUB_FORMNAME)
    return CPSUICB_ACTION_NONE;
  const auto* pData = static_cast<const DocumentItemUserData*>(p->pOEMUserData);
  const auto* pUser = reinterpret_cast<const USERDATA*>(pItem->UserData);
  if (pData == nullptr || pData->pPlugin == nullptr || pUser == nullptr || pUser->pKeyWordName == nullptr)
    return CPSUICB_ACTION_NONE;
  LPWSTR pszFeature = nullptr;
  if (!CCVCommon::BNarrowToWide(&pszFeature, pUser->pKeyWordName, CP_ACP) || pszFeature == nullptr)
    return CPSUICB_ACTION_NONE;
  int iCancelled = 0;
  pData->pPlugin->BCheckFeatureConstraint(pszFeature, pParam->hDlg, &iCancelled);
  if (iCancelled != 0 && pParam->OldSel >= 0)
    CCVCommon::ISelectOptionIndex(p, pszFeature, (int)pParam->OldSel, OEMCUIP_DOCPROP);
  LocalFree(pszFeature);
  return CPSUICB_ACTION_OPTIF_CHANGED;
}

// The document item callback the core calls: the UI context's, then the
// constraint rules for a choice on the tree page (their messages come when
// an option is chosen; OK applies what the sheet holds).
LONG APIENTRY LCoreDocumentItemCallback(PCPSUICBPARAM pParam, OEMCUIPPARAM* pOEMUIParam) {
  LONG lAction = LDocumentPropertyCallback(pParam, pOEMUIParam);
  if (pParam != nullptr && pOEMUIParam != nullptr) {
    LONG lChecked = LCheckItemConstraint(pParam, pOEMUIParam);
    if (lChecked != CPSUICB_ACTION_NONE && lAction == CPSUICB_ACTION_NONE) lAction = lChecked;
  }
  return lAction;
}

}  // namespace

BOOL CCVOemUI::BBuildDocumentOptItems() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  OEMCUIPPARAM* pCaller = m_UIContext.m_pCallerOEMUIParam;
  if (p == nullptr || pCaller == nullptr || p->pOEMOptItems == nullptr) return TRUE;
  std::memset(p->pOEMOptItems, 0, p->cOEMOptItems * sizeof(OPTITEM));
  auto* pdm = static_cast<PRIVATEDEVMODE*>(p->pOEMDM);
  const bool fHidden = BIsNativeUIHidden(p->pPrinterName, p->hPrinter, pdm) != FALSE;
  const bool fReverse = CCVCommon::BCanPrintProcReverse(p->hPrinter) != FALSE;
  HANDLE hHeap = p->hOEMHeap;
  if (p->cOEMOptItems >= 1) {
    OPTITEM& item = p->pOEMOptItems[0];
    item.cbSize = sizeof(OPTITEM);
    item.Level = 1;
    item.HelpIndex = 15251;
    item.pName = HeapText(hHeap, cvxui::LoadText(m_UIContext, 3004, u"Layout Options"));
    item.Flags = OPTIF_HAS_POIEXT | ((fHidden || !fReverse) ? OPTIF_HIDE : 0);
    item.pOIExt = &m_OIExt;
  }
  if (p->cOEMOptItems >= 2) {
    OPTITEM& item = p->pOEMOptItems[1];
    OPTITEM* pDriver = nullptr;
    LPWSTR pszName = HeapText(hHeap, cvxui::LoadText(m_UIContext, 3021, u"Orientation"));
    if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_ORIENTATION, 0, &pDriver) == CV_OPT_OK && pDriver->pOptType != nullptr &&
        pDriver->pOptType->Count >= 2) {
      item.cbSize = sizeof(OPTITEM);
      item.Level = 2;
      item.DMPubID = 103;
      item.HelpIndex = 15200;
      item.Flags = pDriver->Flags | OPTIF_HAS_POIEXT;
      item.pOIExt = &m_OIExt;
      item.pName = pszName;
      item.Sel = p->pPublicDM != nullptr && p->pPublicDM->dmOrientation == DMORIENT_PORTRAIT ? 0 : 1;
      item.pOptType = pDriver->pOptType;
      OPTPARAM* pParams = pDriver->pOptType->pOptParam;
      pParams[0].pData = HeapText(hHeap, cvxui::LoadText(m_UIContext, 3072, u"Portrait"));
      pParams[0].IconID = 0;
      pParams[1].pData = HeapText(hHeap, cvxui::LoadText(m_UIContext, 3073, u"Landscape"));
      pParams[1].IconID = 0;
    } else {
      HiddenHeader(item, 2, 103, pszName, &m_OIExt);
    }
  }
  if (p->cOEMOptItems >= 3) {
    OPTITEM& item = p->pOEMOptItems[2];
    OPTITEM* pDriver = nullptr;
    if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_PAGEORDER, 0, &pDriver) == CV_OPT_OK && pDriver->pOptType != nullptr &&
        pDriver->pOptType->Count >= 2) {
      item.cbSize = sizeof(OPTITEM);
      item.Level = 2;
      item.DMPubID = 104;
      item.HelpIndex = 15201;
      item.Flags = (pDriver->Flags | OPTIF_HAS_POIEXT) & ~(DWORD)OPTIF_HIDE;
      if (fHidden) item.Flags |= OPTIF_HIDE;
      item.pOIExt = &m_OIExt;
      item.pName = pDriver->pName;
      item.Sel = pDriver->Sel;
      item.pOptType = pDriver->pOptType;
      OPTPARAM* pParams = pDriver->pOptType->pOptParam;
      pParams[0].pData = HeapText(hHeap, cvxui::LoadText(m_UIContext, 3074, u"Front to Back"));
      pParams[1].pData = HeapText(hHeap, cvxui::LoadText(m_UIContext, 3075, u"Back to Front"));
    } else {
      HiddenHeader(item, 2, 104, HeapText(hHeap, u"Page Order"), &m_OIExt);
    }
  }
  if (p->cOEMOptItems >= 4) {
    OPTITEM& item = p->pOEMOptItems[3];
    OPTITEM* pDriver = nullptr;
    // (a sheet whose pages list no watermarks, the large-format printer's,
    // keeps the core's item)
    if (CCVCommon::IFindFeatureOptItem(p, u"Watermarks", &pDriver) == CV_OPT_OK && pDriver != nullptr &&
        !(pDriver->Flags & OPTIF_HIDE) && !ListedWatermarks().empty()) {
      // the core's item gives way to the plug-in's, which lists what the
      // Effects page lists
      pDriver->Flags |= OPTIF_HIDE;
      item.cbSize = sizeof(OPTITEM);
      item.Level = 1;
      item.HelpIndex = pDriver->HelpIndex;
      item.pName = pDriver->pName;
      item.Flags = OPTIF_CALLBACK | OPTIF_HAS_POIEXT | OPTIF_HIDE;
      item.pOIExt = &m_OIExt;
      BRefreshWatermarkItem();
    } else {
      HiddenHeader(item, 1, 0, HeapText(hHeap, u"Watermarks"), &m_OIExt);
    }
  }
  pCaller->OEMCUIPCallback = LCoreDocumentItemCallback;
  auto* pData = hHeap != nullptr
                    ? static_cast<DocumentItemUserData*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(DocumentItemUserData)))
                    : nullptr;
  if (pData == nullptr) return TRUE;
  pData->pContext = &m_UIContext;
  pData->pSheetInfo = &m_SheetInfo;
  pData->pRules = &m_XmlRules;
  pData->pUIState = &m_UIContext.m_UIState;
  pData->pPlugin = this;
  pCaller->pOEMUserData = pData;
  return TRUE;
}

OPTITEM* CCVOemUI::PWatermarkItem() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || p->pOEMOptItems == nullptr || p->cOEMOptItems < 4) return nullptr;
  OPTITEM* pItem = &p->pOEMOptItems[3];
  return pItem->cbSize == sizeof(OPTITEM) && (pItem->Flags & OPTIF_CALLBACK) ? pItem : nullptr;
}

BOOL CCVOemUI::BRefreshWatermarkItem() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  OPTITEM* pItem = PWatermarkItem();
  if (p == nullptr || pItem == nullptr || p->hOEMHeap == nullptr) return FALSE;
  const std::vector<std::u16string> names = ListedWatermarks();
  BOOL fChanged = FALSE;
  // the list anew when the Effects page's list is another (a watermark
  // made or deleted in the editor)
  bool fSame = pItem->pOptType != nullptr && pItem->pOptType->Count == names.size();
  for (size_t i = 0; fSame && i < names.size(); i++)
    fSame = pItem->pOptType->pOptParam[i].pData != nullptr && names[i] == pItem->pOptType->pOptParam[i].pData;
  if (!fSame && !names.empty()) {
    auto* pType = static_cast<OPTTYPE*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)));
    auto* pParams =
        static_cast<OPTPARAM*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, names.size() * sizeof(OPTPARAM)));
    if (pType == nullptr || pParams == nullptr) return FALSE;
    for (size_t i = 0; i < names.size(); i++) {
      pParams[i].cbSize = sizeof(OPTPARAM);
      pParams[i].pData = HeapText(p->hOEMHeap, names[i]);
    }
    pType->cbSize = sizeof(OPTTYPE);
    pType->Type = TVOT_COMBOBOX;
    pType->Count = (WORD)names.size();
    pType->pOptParam = pParams;
    pItem->pOptType = pType;
    fChanged = TRUE;
  }
  if (pItem->pOptType == nullptr) return fChanged;
  // the watermark the settings hold, else the no-watermark entry
  const PRIVATEDEVMODE& s = m_UIContext.m_UIState;
  const std::u16string none = NoWatermarkName();
  auto row = [&](const std::u16string& name) -> LONG {
    for (size_t i = 0; i < names.size(); i++)
      if (names[i] == name) return (LONG)i;
    return -1;
  };
  LONG sel = s.dwWatermarkOn != 0 ? row(std::u16string(s.szWatermarkName, wcsnlen(s.szWatermarkName, 256))) : -1;
  if (sel < 0) sel = row(none);
  if (sel < 0) sel = 0;
  if (pItem->Sel != sel) {
    pItem->Sel = sel;
    fChanged = TRUE;
  }
  if (pItem->Flags & OPTIF_HIDE) {
    pItem->Flags &= ~(DWORD)OPTIF_HIDE;
    fChanged = TRUE;
  }
  if (fChanged) pItem->Flags |= OPTIF_CHANGED;
  return fChanged;
}

void CCVOemUI::VTakeWatermarkItemChoice(CCVUIContext& ctx) {
  OPTITEM* pItem = PWatermarkItem();
  if (pItem == nullptr || pItem->pOptType == nullptr || pItem->Sel < 0 || pItem->Sel >= pItem->pOptType->Count)
    return;
  const LPCWSTR pszName = pItem->pOptType->pOptParam[pItem->Sel].pData;
  if (pszName == nullptr) return;
  const bool fOn = NoWatermarkName() != pszName;
  ctx.VSetSettingsWatermark(fOn, pszName, PFindListedWatermark(pszName));
  if (PRIVATEDEVMODE* s = ctx.PState()) s->sWatermarkWord = (SHORT)pItem->Sel;
  // the description's own item, and the settings' option with it, name it
  // where the description knows it
  ctx.VShowWatermarkOnItem();
}

namespace {

// After the device items: the "InstalledRolls" item gets no help, the
// callback and the user data are installed.
void FinishDeviceItems(CCVOemUI& plugin, bool fBuilt) {
  CCVUIContext& context = plugin.m_UIContext;
  OEMCUIPPARAM* p = context.m_pOEMUIParam;
  OEMCUIPPARAM* pCaller = context.m_pCallerOEMUIParam;
  if (fBuilt) {
    OPTITEM* pRolls = nullptr;
    if (CCVCommon::IFindFeatureOptItem(p, u"InstalledRolls", &pRolls) == CV_OPT_OK) {
      pRolls->HelpIndex = (DWORD)-1;
      CCVCommon::LUpdateUISetting(p, pRolls, (DWORD)pRolls->Sel, OEMCUIP_PRNPROP);
    }
  }
  pCaller->OEMCUIPCallback = LDevicePropertyCallback;
  auto* pData = p->hOEMHeap != nullptr ? static_cast<DeviceItemUserData*>(
                                             HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(DeviceItemUserData)))
                                       : nullptr;
  if (pData == nullptr) return;
  pData->hStringModule = context.m_hStringModule;
  lstrcpynW(pData->szHelpPath, plugin.m_SheetInfo.szHelpFile, 256);
  pData->pContext = &context;
  pData->pPlugin = &plugin;
  pCaller->pOEMUserData = pData;
}

// Whether the device items are built: after installation, with items to fill.
bool BuildDeviceItems(OEMCUIPPARAM* p) {
  if (p == nullptr || p->pOEMOptItems == nullptr) return false;
  std::memset(p->pOEMOptItems, 0, p->cOEMOptItems * sizeof(OPTITEM));
  DWORD dw = 1;
  return cvxui::ReadInstallationComplete(p->hPrinter, &dw) && dw == 0 && p->cOEMOptItems != 0;
}

}  // namespace

BOOL CCVOemUI::BBuildRollOptItems() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || m_UIContext.m_pCallerOEMUIParam == nullptr) return TRUE;
  // a printer without rolls has nothing loaded on them to show
  const bool fBuild = BuildDeviceItems(p) && cvxui::CurrentOption(p, u"InstalledRolls") != u"None";
  if (fBuild) {
    const int n = (int)p->cOEMOptItems;
    OPTITEM* pRolls = nullptr;
    bool fTwo = true;
    if (CCVCommon::IFindFeatureOptItem(p, u"InstalledRolls", &pRolls) == CV_OPT_OK)
      fTwo = !cvxui::SameText(cvxui::CurrentOption(p, u"InstalledRolls"), u"Roll1");
    else
      fTwo = !cvxui::SameText(cvxui::CurrentOption(p, u"InstalledRolls"), u"Roll1");
    auto header = [&](int i, UINT id) {
      if (i < n) m_UIContext.VInitRollHeaderItem(i, id, (DWORD)-1, &m_OIExt);
    };
    auto edit = [&](int i, UINT id, BYTE dm, LPCWSTR value, BOOL fDisabled) {
      if (i < n) m_UIContext.VInitRollEditItem(i, id, (DWORD)-1, &m_OIExt, dm, value, fDisabled);
    };
    auto combo = [&](int i, UINT id, LPWSTR* names, DWORD c, BYTE dm, LPCWSTR value) {
      if (i < n) m_UIContext.VInitRollComboItem(i, id, (DWORD)-1, &m_OIExt, names, c, dm, value);
    };
    header(0, 4922);
    if (fTwo) header(5, 4923);
    edit(1, 4924, 109, u"Roll1Name", FALSE);
    if (fTwo) edit(6, 4924, 110, u"Roll2Name", FALSE);
    LPWSTR* ppszTypes = nullptr;
    DWORD cTypes = 0;
    ReadRollNames(m_XmlRules, m_UIContext, u"//helper/QKDDeviceSetting/RollType", &ppszTypes, &cTypes, nullptr);
    if (fTwo) {
      combo(2, 4925, ppszTypes, cTypes, 111, u"Roll1Type");
      combo(7, 4925, ppszTypes, cTypes, 112, u"Roll2Type");
    }
    if (ppszTypes != nullptr) CCVCommon::VFreeStringArray(ppszTypes, cTypes);
    LPWSTR* ppszWidths = nullptr;
    DWORD cWidths = 0;
    ReadRollNames(m_XmlRules, m_UIContext, u"//helper/QKDDeviceSetting/RollWidth", &ppszWidths, &cWidths, nullptr);
    combo(fTwo ? 3 : 2, 4926, ppszWidths, cWidths, 107, u"Roll1Width");
    if (fTwo) combo(8, 4926, ppszWidths, cWidths, 108, u"Roll2Width");
    if (ppszWidths != nullptr) CCVCommon::VFreeStringArray(ppszWidths, cWidths);
    BOOL fDisabled = FALSE;
    UpdateCustomWidthDisabled(m_UIContext, p->hPrinter, u"Roll1Width", &fDisabled);
    edit(fTwo ? 4 : 3, 4983, 105, u"Roll1CustomWidth", fDisabled);
    UpdateCustomWidthDisabled(m_UIContext, p->hPrinter, u"Roll2Width", &fDisabled);
    if (fTwo) edit(9, 4983, 106, u"Roll2CustomWidth", fDisabled);
    // what the layout left unused stays out of sight
    for (int i = fTwo ? 10 : 4; i < n; i++) HiddenHeader(p->pOEMOptItems[i], 2, 0, HeapText(p->hOEMHeap, u""), &m_OIExt);
  } else if (p->pOEMOptItems != nullptr) {
    for (DWORD i = 0; i < p->cOEMOptItems; i++) HiddenHeader(p->pOEMOptItems[i], 2, 0, HeapText(p->hOEMHeap, u""), &m_OIExt);
  }
  FinishDeviceItems(*this, fBuild);
  return TRUE;
}

DWORD CCVOemUI::DWGetRollItemCount(OEMCUIPPARAM* p) {
  if (!cvxui::HasCurrentOption(p, u"InstalledRolls")) return DWGetDeviceItemCount();
  // Each input the installed rolls name has up to five items (a header, its
  // name, type, width and custom width); the two rolls of the numbered form
  // fill ten. The items are made after the rolls the device reports are
  // selected, so there is room for the choice that names the most inputs.
  std::vector<std::u16string> choices{cvxui::CurrentOption(p, u"InstalledRolls")};
  LPWSTR* ppszOptions = nullptr;
  DWORD cOptions = 0;
  if (m_pCommon != nullptr &&
      m_pCommon->IGetOptionKeywordsCached(p, u"InstalledRolls", &ppszOptions, &cOptions, OEMCUIP_PRNPROP) == CV_OPT_OK) {
    for (DWORD o = 0; o < cOptions; o++)
      if (ppszOptions[o] != nullptr) choices.emplace_back(ppszOptions[o]);
    CCVCommon::VFreeStringArray(ppszOptions, cOptions);
  }
  DWORD inputs = 2;
  for (const std::u16string& c : choices) inputs = std::max<DWORD>(inputs, 1 + (DWORD)std::count(c.begin(), c.end(), u'_'));
  return 5 * inputs;
}

BOOL CCVOemUI::BBuildMediaSlotOptItems() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || m_UIContext.m_pCallerOEMUIParam == nullptr) return TRUE;
  const bool fBuild = BuildDeviceItems(p);
  int next = 0;
  if (fBuild) {
    const int n = (int)p->cOEMOptItems;
    // The inputs of the installed rolls, as the printer is set up: the
    // choices it is not set up with name inputs it may not have.
    const std::u16string installed = cvxui::CurrentOption(p, u"InstalledRolls");
    if (!installed.empty() && installed != u"None") {
      struct Slot {
        LPCWSTR part;
        UINT header;
        BYTE name, type, width, custom;
      };
      static const Slot kSlots[] = {{u"Sheet", 6039, 114, 117, 123, 120},
                                    {u"Roll", 6041, 115, 118, 124, 121},
                                    {u"ManualFeed", 6040, 113, 116, 122, 119},
                                    {u"Roll1", 4922, 109, 111, 107, 105},
                                    {u"Roll2", 4923, 110, 112, 108, 106}};
      LPWSTR* ppszParts = nullptr;
      DWORD cParts = 0;
      if (ISplitUnderscoreList(&m_UIContext, p, installed.c_str(), &ppszParts, &cParts) == CV_OPT_OK) {
        LPWSTR* ppszTypes = nullptr;
        DWORD cTypes = 0;
        bool fTypeNode = false;
        ReadRollNames(m_XmlRules, m_UIContext, u"//helper/QKDDeviceSetting/RollType", &ppszTypes, &cTypes, &fTypeNode);
        LPWSTR* ppszWidths = nullptr;
        DWORD cWidths = 0;
        ReadRollNames(m_XmlRules, m_UIContext, u"//helper/QKDDeviceSetting/RollWidth", &ppszWidths, &cWidths, nullptr);
        for (DWORD i = 0; i < cParts; i++) {
          const Slot* pSlot = nullptr;
          for (const Slot& s : kSlots)
            if (lstrcmpW(ppszParts[i], s.part) == 0) pSlot = &s;
          if (pSlot == nullptr) continue;
          std::u16string part = ppszParts[i];
          if (next < n) m_UIContext.VInitRollHeaderItem(next++, pSlot->header, (DWORD)-1, &m_OIExt);
          if (next < n)
            m_UIContext.VInitRollEditItem(next++, 4924, (DWORD)-1, &m_OIExt, pSlot->name, (part + u"Name").c_str(), FALSE);
          if (fTypeNode && next < n)
            m_UIContext.VInitRollComboItem(next++, 4925, (DWORD)-1, &m_OIExt, ppszTypes, cTypes, pSlot->type,
                                           (part + u"Type").c_str());
          if (next < n)
            m_UIContext.VInitRollComboItem(next++, 4926, (DWORD)-1, &m_OIExt, ppszWidths, cWidths, pSlot->width,
                                           (part + u"Width").c_str());
          BOOL fDisabled = FALSE;
          UpdateCustomWidthDisabled(m_UIContext, p->hPrinter, (part + u"Width").c_str(), &fDisabled);
          if (next < n)
            m_UIContext.VInitRollEditItem(next++, 4983, (DWORD)-1, &m_OIExt, pSlot->custom,
                                          (part + u"CustomWidth").c_str(), fDisabled);
        }
        CCVCommon::VFreeStringArray(ppszParts, cParts);
        if (ppszTypes != nullptr) CCVCommon::VFreeStringArray(ppszTypes, cTypes);
        if (ppszWidths != nullptr) CCVCommon::VFreeStringArray(ppszWidths, cWidths);
      }
    }
  }
  if (p->pOEMOptItems != nullptr)
    for (DWORD i = (DWORD)next; i < p->cOEMOptItems; i++) HiddenHeader(p->pOEMOptItems[i], 2, 0, HeapText(p->hOEMHeap, u""), &m_OIExt);
  FinishDeviceItems(*this, fBuild);
  return TRUE;
}
