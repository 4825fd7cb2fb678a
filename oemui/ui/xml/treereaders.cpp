// The tree-view pop-ups of paper sizes and media types: the helper
// document's "groups" section puts the options under titles. The readers
// fill a tree-view control; the pop-up dialog creates it and handles the
// selection. Element names are compared exactly.
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/commctrl.h"

using cvxml::NodeRef;

namespace {

// Fills a tree-view control from the groups of the loaded document, once for media types and once
// for paper sizes. Each fill walks the groups, leaves a group as soon as its groupname is a
// different one, and hands subgroups to a helper that turns resource ids into titles and option
// keywords into display names. A keyword without a display name adds no line. The paper tree then
// gets the user's own sizes from the form store under one more title. The groups must be loaded
// first, since an empty list adds nothing to the tree.
constexpr int kTreeDisplayNameCch = 81;
constexpr UINT kIdsOversize = 5478;
constexpr UINT kIdsCustomSizes = 1018;
// Ids from here up stand for entries of the form store: store index 3 has id 5003. Lower ids are
// paper ids.
constexpr int kStoredFormBase = 5000;

std::u16string TreeNodeName(IXMLDOMNode* p) {
  std::u16string name;
  cvxml::NodeName(p, &name);
  return name;
}

std::u16string TreeNodeText(IXMLDOMNode* p) {
  std::u16string text;
  cvxml::NodeText(p, &text);
  return text;
}

void TreeExpand(HWND hwndTree, HTREEITEM hItem) {
  if (hItem != nullptr) SendMessageW(hwndTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(hItem));
}

}  // namespace

// Turns a decimal resource id into its string. A null, empty or non-digit text, a number over
// 65535 or a string that cannot be loaded gives an empty title.
std::u16string CCVXmlRules::STreeTitle(LPCWSTR pszId) {
  std::u16string id(pszId != nullptr ? pszId : u"");
  UINT uId = 0;
  for (char16_t c : id) {
    if (c < u'0' || c > u'9') return u"";
    uId = uId * 10 + UINT(c - u'0');
    // Testing after each digit keeps the sum from overflowing: it is at most 65535 before the next
    // digit and so at most 655359 after it.
    if (uId > 0xFFFF) return u"";
  }
  WCHAR sz[300] = {};
  if (id.empty() || !BLoadString(uId, sz)) return u"";
  return sz;
}

// Finds the keyword's place in the feature's keyword list and copies the name at the same place.
// Returns 0 with a name the caller frees with LocalFree, 10 when no keyword matches, 4 when memory
// runs out, and 5 for missing arguments or for lists that cannot be read or differ in length.
int CCVXmlRules::IGetOptionDisplayName(const CVTREEPOPUPDATA* pData, LPCWSTR pszFeature, LPCWSTR pszOption,
                                       LPWSTR* ppszName) {
  if (ppszName != nullptr) *ppszName = nullptr;
  if (pData == nullptr || pData->pUI == nullptr || pData->pUI->m_pOEMUIParam == nullptr || ppszName == nullptr)
    return 5;
  OEMCUIPPARAM* p = pData->pUI->m_pOEMUIParam;
  LPWSTR* ppszKeys = nullptr;
  LPWSTR* ppszNames = nullptr;
  DWORD cKeys = 0, cNames = 0;
  int code = 5;
  if (IGetOptionKeywordsCached(p, pszFeature, &ppszKeys, &cKeys, OEMCUIP_DOCPROP) == CV_OPT_OK &&
      CCVCommon::IGetOptionDisplayNames(p, pszFeature, &ppszNames, &cNames) == CV_OPT_OK && cKeys == cNames) {
    code = 10;
    for (DWORD i = 0; i < cKeys; i++) {
      if (ppszKeys[i] == nullptr || pszOption == nullptr || lstrcmpiW(ppszKeys[i], pszOption) != 0) continue;
      std::u16string name = ppszNames[i] != nullptr ? ppszNames[i] : u"";
      // The limit does not count the terminator: a name of 90 characters ends as 81 characters in
      // a buffer of 82.
      if (name.size() > kTreeDisplayNameCch) name.resize(kTreeDisplayNameCch);
      auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (name.size() + 1) * sizeof(WCHAR)));
      if (psz == nullptr) {
        code = 4;
      } else {
        lstrcpynW(psz, name.c_str(), int(name.size() + 1));
        *ppszName = psz;
        code = 0;
      }
      break;
    }
  }
  // Each array has its own test, because the keywords may have been read when reading the names
  // failed.
  if (ppszNames != nullptr) CCVCommon::VFreeStringArray(ppszNames, cNames);
  if (ppszKeys != nullptr) CCVCommon::VFreeStringArray(ppszKeys, cKeys);
  return code;
}

// Returns S_OK with a copy the caller frees with LocalFree, S_FALSE when the attribute holds no
// string, or a failure code. The output is null in every case but the first.
HRESULT CCVXmlRules::HGetTypeAttribute(IXMLDOMNode* pElement, LPWSTR* ppszType) {
  if (ppszType != nullptr) *ppszType = nullptr;
  if (pElement == nullptr || ppszType == nullptr) return E_POINTER;
  cvxml::Ref<IXMLDOMElement> element;
  HRESULT hr = pElement->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.Out()));
  if (FAILED(hr)) return hr;
  BSTR name = SysAllocString(u"type");
  VARIANT v;
  VariantInit(&v);
  hr = element->getAttribute(name, &v);
  SysFreeString(name);
  if (hr == S_OK && v.vt == VT_BSTR && v.bstrVal != nullptr) {
    UINT n = SysStringLen(v.bstrVal);
    auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (n + 1) * sizeof(WCHAR)));
    if (psz == nullptr) {
      hr = E_OUTOFMEMORY;
    } else {
      lstrcpynW(psz, v.bstrVal, int(n + 1));
      *ppszType = psz;
    }
  } else if (hr == S_OK) {
    hr = S_FALSE;
  }
  // Clearing the variant frees its BSTR, so it has to wait until the text is copied.
  VariantClear(&v);
  return hr;
}

// ---- media types

void CCVXmlRules::VAddMediaTypeSubgroup(const CVTREEPOPUPDATA* pData, IXMLDOMNode* pSubgroup, HWND hwndTree) {
  // The title goes in with 2 and the options with 3, one step deeper than the 1 and 2 that
  // BFillMediaTypeTree uses for the group itself.
  HTREEITEM hTitle = nullptr;
  cvxml::ForEachElementChild(pSubgroup, [&](IXMLDOMNode* c) {
    const std::u16string name = TreeNodeName(c);
    if (name == u"resource_id") {
      hTitle = HInsertTreeItem(hwndTree, STreeTitle(TreeNodeText(c).c_str()).c_str(), 2);
    } else if (name == u"name") {
      LPWSTR psz = nullptr;
      if (IGetOptionDisplayName(pData, u"MediaType", TreeNodeText(c).c_str(), &psz) == 0 && psz != nullptr)
        HInsertTreeItem(hwndTree, psz, 3);
      if (psz != nullptr) LocalFree(psz);
    }
    return true;
  });
  // Expanding waits until the options are in, because an item without children has nothing to
  // expand.
  TreeExpand(hwndTree, hTitle);
}

BOOL CCVXmlRules::BFillMediaTypeTree(HWND hwndTree, const CVTREEPOPUPDATA* pData) {
  for (LONG g = 0, n = cvxml::Length(PGroupList()); g < n; g++) {
    NodeRef group = cvxml::Item(PGroupList(), g);
    HTREEITEM hGroup = nullptr;
    cvxml::ForEachElementChild(group.Get(), [&](IXMLDOMNode* c) {
      const std::u16string name = TreeNodeName(c);
      // False ends the walk of this group alone. Children are read in document order, so groupname
      // has to stand before titles and names, or those would already be in the tree.
      if (name == u"groupname" && TreeNodeText(c) != u"PaperType") return false;
      if (name == u"resource_id") {
        hGroup = HInsertTreeItem(hwndTree, STreeTitle(TreeNodeText(c).c_str()).c_str(), 1);
      } else if (name == u"name") {
        LPWSTR psz = nullptr;
        if (IGetOptionDisplayName(pData, u"MediaType", TreeNodeText(c).c_str(), &psz) == 0 && psz != nullptr)
          TreeExpand(hwndTree, HInsertTreeItem(hwndTree, psz, 2));
        if (psz != nullptr) LocalFree(psz);
      } else if (name == u"subgroup") {
        VAddMediaTypeSubgroup(pData, c, hwndTree);
      }
      // Repeated after each child, so the title is expanded again once it has children. The second
      // message scrolls the title to the top and leaves the selection alone.
      if (hGroup != nullptr) {
        TreeExpand(hwndTree, hGroup);
        SendMessageW(hwndTree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(hGroup));
      }
      return true;
    });
  }
  return TRUE;
}

// ---- paper sizes

void CCVXmlRules::VAddPaperSizeSubgroup(const CVTREEPOPUPDATA* pData, IXMLDOMNode* pSubgroup, HWND hwndTree) {
  // The title is held back until an option passes the type test, so a subgroup whose options all
  // fail it adds no title.
  std::u16string pending;
  bool fPendingInserted = true;  // nothing pending yet
  HTREEITEM hTitle = nullptr;
  const LPCWSTR pszFeature = pData != nullptr && pData->dwPDLType == 3 ? u"PageSize" : u"PaperSize";
  cvxml::ForEachElementChild(pSubgroup, [&](IXMLDOMNode* c) {
    const std::u16string name = TreeNodeName(c);
    if (name == u"resource_id") {
      pending = STreeTitle(TreeNodeText(c).c_str());
      fPendingInserted = false;
      return true;
    }
    if (name != u"name") return true;
    LPWSTR pszType = nullptr;
    // A name without a type attribute is skipped, so an entry must state when it is to be shown.
    if (HGetTypeAttribute(c, &pszType) != S_OK || pszType == nullptr) return true;
    std::u16string type = pszType;
    LocalFree(pszType);
    LPWSTR pszCurrent = nullptr;
    // "All" passes at once. Another type must equal the current option of
    // CVPaperSizeTreeviewPopup, letter case included, and if that option cannot be read the entry
    // stays out.
    bool fShown = type == u"All";
    if (!fShown && pData != nullptr && pData->pUI != nullptr &&
        CCVCommon::IGetFeatureOption(pData->pUI->m_pOEMUIParam, u"CVPaperSizeTreeviewPopup", &pszCurrent) ==
            CV_OPT_OK &&
        pszCurrent != nullptr)
      fShown = type == pszCurrent;
    if (pszCurrent != nullptr) LocalFree(pszCurrent);
    if (!fShown) return true;
    if (!fPendingInserted) {
      // A later resource_id in the same subgroup starts a new title, so the old one is expanded
      // here while its handle is still held. For the first title the handle is null and nothing
      // happens.
      TreeExpand(hwndTree, hTitle);
      hTitle = HInsertTreeItem(hwndTree, pending.c_str(), 1);
      fPendingInserted = true;
    }
    std::u16string option = TreeNodeText(c);
    // Searching back from position 0 tests the start of the text alone. "OSZ_A4" is looked up as
    // "A4"; with the display name "A4" and no loadable prefix string it is shown as "Oversize:
    // A4".
    const bool fOversize = option.rfind(u"OSZ_", 0) == 0;
    if (fOversize) option = option.substr(4);
    LPWSTR psz = nullptr;
    if (IGetOptionDisplayName(pData, pszFeature, option.c_str(), &psz) == 0 && psz != nullptr) {
      std::u16string text = psz;
      if (fOversize) {
        WCHAR sz[300] = {};
        text = std::u16string(BLoadString(kIdsOversize, sz) ? sz : u"Oversize") + u": " + text;
      }
      HInsertTreeItem(hwndTree, text.c_str(), 2);
    }
    if (psz != nullptr) LocalFree(psz);
    return true;
  });
  TreeExpand(hwndTree, hTitle);
}

void CCVXmlRules::VAddOtherPaperSizes(const CVTREEPOPUPDATA* pData, HWND hwndTree) {
  if (pData == nullptr || pData->pUI == nullptr || pData->pUI->m_pOEMUIParam == nullptr) return;
  OEMCUIPPARAM* p = pData->pUI->m_pOEMUIParam;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr || pData->pfnFindStoredSize == nullptr) return;
  WCHAR szTitle[300] = {};
  if (!BLoadString(kIdsCustomSizes, szTitle)) szTitle[0] = 0;
  // The candidates: name and paper id (the id of a form-item option is none).
  std::vector<std::pair<std::u16string, int>> candidates;
  if (pData->dwPDLType == 3) {
    OPTITEM* pItem = nullptr;
    if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_FORMNAME, 0, &pItem) == CV_OPT_OK && pItem->pOptType != nullptr)
      for (WORD i = 0; i < pItem->pOptType->Count; i++) {
        LPCWSTR psz = pItem->pOptType->pOptParam[i].pData;
        // A value under 0x10000 is a resource id, not a pointer, and cannot be read as a name. The
        // others get 5000 as their id, which keeps them out of the duplicate test below.
        if (reinterpret_cast<ULONG_PTR>(psz) >= 0x10000) candidates.emplace_back(psz, kStoredFormBase);
      }
  } else {
    for (DWORD i = 0; i < pData->cPapers && pData->pwPaperIds != nullptr; i++) {
      const int id = pData->pwPaperIds[i];
      CVFORMENTRY form{};
      // Paper ids count from 1 and form indexes from 0, so id 9 asks for index 8. Ids from 5000 up
      // go through unchanged.
      SHORT sIndex = SHORT(id < kStoredFormBase ? id - 1 : id);
      if (pStore->BGetForm(sIndex, p->hPrinter, &form)) candidates.emplace_back(form.szName, id);
    }
  }
  HTREEITEM hTitle = nullptr;
  for (const auto& [name, id] : candidates) {
    BOOL fUserForm = FALSE;
    if (!pData->pfnFindStoredSize(pData->pPage, p, name.c_str(), &fUserForm) || !fUserForm) continue;
    const SHORT sIndex = pStore->SFindFormIndex(name.c_str(), 1, p->hPrinter);
    const SHORT sStored = SHORT(kStoredFormBase + sIndex);
    // A negative index means the store has no such form. The index test stands first so that the
    // id built from it is not used then.
    const bool fBorderlessOnly = sIndex >= 0 && pStore->BIsBorderlessForm(sStored, p->hPrinter) &&
                                 !pStore->BIsUserCustomForm(sStored, p->hPrinter);
    // A candidate with an id below 5000 whose name is also in the store adds no line of its own,
    // though it can still bring in the title. With store index 2, id 300 is such a duplicate and
    // id 5002 is not.
    const bool fDuplicate = id < kStoredFormBase && sIndex >= 0;
    if (fBorderlessOnly) continue;
    if (hTitle == nullptr) hTitle = HInsertTreeItem(hwndTree, szTitle, 1);
    if (!fDuplicate) HInsertTreeItem(hwndTree, name.c_str(), 2);
  }
  TreeExpand(hwndTree, hTitle);
}

// Subgroup titles stand at the top level here, and names directly under a group are ignored. The
// user's sizes follow once, after all groups, provided a group named PaperSize was met.
BOOL CCVXmlRules::BFillPaperSizeTree(const CVTREEPOPUPDATA* pData, HWND hwndTree) {
  bool fPaperGroup = false;
  for (LONG g = 0, n = cvxml::Length(PGroupList()); g < n; g++) {
    NodeRef group = cvxml::Item(PGroupList(), g);
    cvxml::ForEachElementChild(group.Get(), [&](IXMLDOMNode* c) {
      const std::u16string name = TreeNodeName(c);
      if (name == u"groupname") {
        if (TreeNodeText(c) != u"PaperSize") return false;
        fPaperGroup = true;
      } else if (name == u"subgroup") {
        VAddPaperSizeSubgroup(pData, c, hwndTree);
      }
      return true;
    });
  }
  if (fPaperGroup) VAddOtherPaperSizes(pData, hwndTree);
  return TRUE;
}
