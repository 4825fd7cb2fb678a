// The shortcut definitions of the helper document, the items of the
// shortcut shown (loading, texts, freeing, the comparison with the current
// settings, the check made when the sheet is built) and the simplified
// page's owner-drawn list with its pictures.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/quicksets/storeaccess.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {


// The result is null when the page block, the plug-in, the loaded document or its list of
// shortcuts is missing, so a caller that gets a pointer can use PDocSettingsList() without a check
// of its own.
CCVXmlRules* RulesOf(const CVPAGEPARAMS* pParams) {
  CCVOemUI* pPlugin = pParams != nullptr ? CCVShortcutsPageBase::PPlugin(pParams) : nullptr;
  return pPlugin != nullptr && pPlugin->m_XmlRules.BIsLoaded() && pPlugin->m_XmlRules.PDocSettingsList() != nullptr
             ? &pPlugin->m_XmlRules
             : nullptr;
}

// The text of a decimal child element, FALSE (value unchanged) without it.
bool ReadChildNumber(IXMLDOMNode* pNode, LPCWSTR pszChild, INT* pi) {
  WCHAR sz[64] = {};
  // A missing or empty element leaves *pi as it was, so the caller has to preset the value that
  // should stand in that case.
  if (!CCVXmlHelper::BReadChildText(pNode, pszChild, sz, 64) || sz[0] == 0) return false;
  std::string narrow;
  // strtod reads narrow characters. One above 127 becomes a question mark, which ends the number
  // at that place: digits "12" followed by such a character still give 12.
  for (const WCHAR* p = sz; *p != 0; ++p) narrow.push_back(*p < 128 ? (char)*p : '?');
  char* end = nullptr;
  const double v = std::strtod(narrow.c_str(), &end);
  // The range has to be tested before the cast, since converting a double that doesn't fit an INT
  // is undefined. Within the range the cast drops the fraction, so "12.7" gives 12.
  if (end == narrow.c_str() || v > 2147483647.0 || v < -2147483648.0) return false;
  *pi = (INT)v;
  return true;
}

}  // namespace

CCVShortcutsPageBase::CCVShortcutsPageBase() = default;

// A derived page may have freed the items already. That does no harm, because the first call
// leaves a null array and a count of zero.
CCVShortcutsPageBase::~CCVShortcutsPageBase() { VFreeShortcutItems(); }

// Null is accepted for the block and for its context, so callers need to test only the pointer
// they get back.
OEMCUIPPARAM* CCVShortcutsPageBase::PParam(const CVPAGEPARAMS* p) {
  const CCVUIContext* pContext = p != nullptr ? PContext(p) : nullptr;
  return pContext != nullptr ? pContext->m_pOEMUIParam : nullptr;
}

// These are the settings the sheet parameter carries in pOEMDM. They are a separate block from the
// context's m_UIState, which the pages work on while the sheet is open.
PRIVATEDEVMODE* CCVShortcutsPageBase::PSavedState() const {
  return m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM) : nullptr;
}

// ---- the items

void CCVShortcutsPageBase::VFreeShortcutItems() {
  // The array may have null slots, because loading carries on past an item whose record couldn't
  // be allocated.
  if (m_ppItems != nullptr) {
    for (int i = 0; i < m_cItems; ++i) {
      CCVDocFeatureItem* p = m_ppItems[i];
      if (p == nullptr) continue;
      p->szKeyword[0] = 0;
      // A negative count is taken as zero; converted straight to DWORD it would become a huge loop
      // limit.
      const DWORD c = p->cOptions > 0 ? (DWORD)p->cOptions : 0;
      CCVCommon::VFreeStringArray(p->ppszOptions, c);
      CCVCommon::VFreeStringArray(p->ppszDisplay, c);
      // Picture ids and flags are both arrays of separately allocated cells, so one loop frees the
      // cells first and then the array that points to them.
      for (void** ppCells : {reinterpret_cast<void**>(p->ppiBitmapIds), reinterpret_cast<void**>(p->ppdwFlags)}) {
        if (ppCells == nullptr) continue;
        for (DWORD j = 0; j < c; ++j)
          if (ppCells[j] != nullptr) LocalFree(ppCells[j]);
        LocalFree(ppCells);
      }
      p->cOptions = 0;
      p->iSelected = 0;
      p->iKind = CV_ITEM_FREED;
      LocalFree(p);
    }
    LocalFree(m_ppItems);
  }
  // The base name and the picture ids go with the items. A caller that wants to load another
  // shortcut must therefore copy the new name into m_szBaseName after this call, not before it.
  m_ppItems = nullptr;
  m_cItems = 0;
  m_szBaseName[0] = 0;
  m_iBitmapId = 0;
  m_iCustomBitmapId = 0;
}

// The keyword alone decides the kind of control, compared without regard to case. A null record or
// a keyword not named here gives a drop-down, so a new feature in the document needs no change
// here unless it wants another control.
int CCVShortcutsPageBase::IGetItemControlKind(CVPAGEPARAMS* pParams, const CCVDocFeatureItem* pItem) const {
  if (pItem == nullptr) return CV_ITEM_COMBO;
  LPCWSTR k = pItem->szKeyword;
  if (lstrcmpiW(k, u"DigitalPhotography") == 0) return CV_ITEM_BUTTON;
  if (lstrcmpiW(k, u"Scaling") == 0 || lstrcmpiW(k, u"Copies") == 0) return CV_ITEM_NUMBER;
  if (lstrcmpiW(k, u"BorderlessAutoFit") == 0 || lstrcmpiW(k, u"Collate") == 0) return CV_ITEM_CHECKBOX;
  // Sliders exist on the simplified page only; the plain page shows the same two features as
  // drop-downs.
  if (m_fSimplified) {
    if (lstrcmpiW(k, u"StandardPrintQuality") == 0) return CV_ITEM_SLIDER;
    if (lstrcmpiW(k, u"CVSlider") == 0) {
      // Without a page block the printer can't be asked for its width, and the feature falls back
      // to a drop-down.
      CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
      return pContext != nullptr && pContext->BIsWidebedPrinter() ? CV_ITEM_SLIDER : CV_ITEM_COMBO;
    }
  }
  return CV_ITEM_COMBO;
}

// Finds the sheet's own item for a feature keyword. Features with a public DMPUB id are looked up
// by that id and the others by keyword; FALSE tells the caller to take the option texts from the
// document's string ids instead.
BOOL CCVShortcutsPageBase::BFindItemOptItem(LPCWSTR pszFeature, OPTITEM** ppItem, CVPAGEPARAMS* pParams) const {
  OEMCUIPPARAM* p = PParam(pParams);
  if (pszFeature == nullptr || ppItem == nullptr || p == nullptr) return FALSE;
  *ppItem = nullptr;
  // the features the sheet shows as its own items, by their DMPubID
  int id = -1;
  // The simplified page compares with the keywords held in its members, which must be filled
  // before this is called. The plain page uses fixed ones. Both comparisons are case-sensitive,
  // unlike those in IGetItemControlKind.
  const bool fPaper = m_fSimplified ? lstrcmpW(pszFeature, m_szPaperSizeKey) == 0 : lstrcmpW(pszFeature, u"PaperSize") == 0;
  const bool fOrientation =
      m_fSimplified ? lstrcmpW(pszFeature, m_szOrientationKey) == 0 : lstrcmpW(pszFeature, u"Orientation") == 0;
  const bool fSource = m_fSimplified ? lstrcmpW(pszFeature, m_szSourceKey) == 0
                                     : (lstrcmpW(pszFeature, u"InputBin") == 0 || lstrcmpW(pszFeature, u"InputSlot") == 0);
  if (fPaper) id = DMPUB_FORMNAME;
  else if (lstrcmpW(pszFeature, u"MediaType") == 0) id = DMPUB_MEDIATYPE;
  else if (fOrientation) id = DMPUB_ORIENTATION;
  else if (lstrcmpW(pszFeature, u"Duplex") == 0) {
    // On the plain page duplex is reported as having no sheet item, so its option texts are built
    // from string ids.
    if (!m_fSimplified) return FALSE;
    id = DMPUB_DUPLEX;
  } else if (fSource) id = DMPUB_DEFSOURCE;
  else if (lstrcmpW(pszFeature, u"Copies") == 0 || lstrcmpW(pszFeature, u"Collate") == 0) id = DMPUB_COPIES_COLLATE;
  // An id still at -1 means none of the public features matched, and the keyword search takes
  // over. Copies and Collate arrive here with the same id, as the sheet has one item for both.
  const int rc = id >= 0 ? CCVCommon::IFindOptItemByDMPubID(p, (BYTE)id, -1, ppItem)
                         : CCVCommon::IFindFeatureOptItem(p, pszFeature, ppItem);
  return rc == CV_OPT_OK && *ppItem != nullptr;
}

namespace {

// The display text and flag of each option: the option's name on the
// sheet, else its string, else its keyword (not offered in a drop-down).
BOOL BuildTexts(CCVShortcutsPageBase& page, bool fFromItem, const INT* const* ppiStringIds, LPWSTR* ppszOptions, int n,
                CCVDocFeatureItem* pRecord, CVPAGEPARAMS* pParams, LPWSTR** pppszDisplay, DWORD*** pppdwFlags) {
  if (pppszDisplay == nullptr || pppdwFlags == nullptr) return FALSE;
  // At least one cell is allocated, so a feature with no options still gets arrays that aren't
  // null and the test below can't mistake it for a failed allocation.
  const size_t c = n > 0 ? (size_t)n : 1;
  *pppszDisplay = static_cast<LPWSTR*>(LocalAlloc(LPTR, c * sizeof(LPWSTR)));
  *pppdwFlags = static_cast<DWORD**>(LocalAlloc(LPTR, c * sizeof(DWORD*)));
  // Nothing is freed on failure. The loader passes the record's own pointers, so whatever was
  // allocated up to here is released later by VFreeShortcutItems.
  if (*pppszDisplay == nullptr || *pppdwFlags == nullptr) return FALSE;
  OEMCUIPPARAM* p = CCVShortcutsPageBase::PParam(pParams);
  // The kind comes from the record's keyword, which must be filled in before the texts are built.
  const int kind = page.IGetItemControlKind(pParams, pRecord);
  for (int i = 0; i < n; ++i) {
    auto* pdw = static_cast<DWORD*>(LocalAlloc(LPTR, sizeof(DWORD)));
    // LPTR clears the cell, so an option's flag is 0 unless the keyword fallback below sets it.
    if (pdw == nullptr) return FALSE;
    (*pppdwFlags)[i] = pdw;
    std::u16string source;
    LPWSTR pszName = nullptr;
    // The sheet's name is asked for only when fFromItem is set and the option has a keyword. If
    // the lookup fails or yields no name, the string id is tried next.
    if (fFromItem && p != nullptr && ppszOptions != nullptr && ppszOptions[i] != nullptr &&
        page.IGetOptionDisplayNameEx(p, pRecord->szKeyword, ppszOptions[i], &pszName) == CV_OPT_OK &&
        pszName != nullptr) {
      source = pszName;
    } else {
      WCHAR sz[300] = {};
      // An id of 0 stands for no string and goes on to the keyword.
      const INT id = ppiStringIds != nullptr && ppiStringIds[i] != nullptr ? *ppiStringIds[i] : 0;
      if (id != 0 && page.BLoadString((UINT)id, sz)) {
        source = sz;
      } else {
        // Having only a keyword sets the flag to 1 for a drop-down. A slider, number field, check
        // box or button keeps 0, so its option isn't marked.
        source = ppszOptions != nullptr && ppszOptions[i] != nullptr ? ppszOptions[i] : u"";
        *pdw = kind == CV_ITEM_COMBO ? 1 : 0;
      }
    }
    // The name returned by the lookup is a LocalAlloc block owned by this loop; source has its own
    // copy by now.
    if (pszName != nullptr) LocalFree(pszName);
    LPWSTR pszCopy = nullptr;
    // The copy belongs to the display array from here on. If copying fails, the cell stays null
    // from the zeroed allocation.
    if (CCVPrintingShortcutsSUITab::BCopyWithoutMnemonics(source.c_str(), &pszCopy)) (*pppszDisplay)[i] = pszCopy;
  }
  return TRUE;
}

}  // namespace

// The OPTITEM isn't read: names are looked up by the record's keyword. This is why
// BLoadShortcutItems changes that keyword for a moment when it wants the names of another feature.
BOOL CCVShortcutsPageBase::BBuildItemTexts(OPTITEM*, const INT* const* ppiStringIds, LPWSTR* ppszOptions, int n,
                                           CCVDocFeatureItem* pRecord, CVPAGEPARAMS* pParams, LPWSTR** pppszDisplay,
                                           DWORD*** pppdwFlags) {
  return BuildTexts(*this, true, ppiStringIds, ppszOptions, n, pRecord, pParams, pppszDisplay, pppdwFlags);
}

// Same result as BBuildItemTexts, but the sheet's names are skipped and each text starts from its
// string id.
BOOL CCVShortcutsPageBase::BBuildItemTextsFromIds(const INT* const* ppiStringIds, LPWSTR* ppszOptions, int n,
                                                  CCVDocFeatureItem* pRecord, CVPAGEPARAMS* pParams,
                                                  LPWSTR** pppszDisplay, DWORD*** pppdwFlags) {
  return BuildTexts(*this, false, ppiStringIds, ppszOptions, n, pRecord, pParams, pppszDisplay, pppdwFlags);
}

// Builds the item records from the shortcut's DocFeature children. Call VFreeShortcutItems first,
// since the array pointer is overwritten, and set m_szBaseName before the call, since the
// simplified page looks up the last choice under that name.
BOOL CCVShortcutsPageBase::BLoadShortcutItems(IXMLDOMNode* pSetting, CVPAGEPARAMS* pParams) {
  CCVXmlRules* pRules = RulesOf(pParams);
  if (pSetting == nullptr || pRules == nullptr) return FALSE;
  // A shortcut without this element keeps the 0 that VFreeShortcutItems left, which the pages
  // treat as having no picture of its own.
  ReadChildNumber(pSetting, u"bitmap_id", &m_iBitmapId);
  if (m_fSimplified) ReadChildNumber(pSetting, u"custbitmap_id", &m_iCustomBitmapId);
  std::vector<cvxml::NodeRef> features;
  cvxml::ForEachElementChild(pSetting, [&](IXMLDOMNode* c) {
    std::u16string name;
    if (cvxml::NodeName(c, &name) && name == u"DocFeature") {
      // The nodes are used after the walk has ended, so each one kept takes a reference first.
      c->AddRef();
      features.emplace_back(c);
    }
    // Collecting one node more than the maximum is enough for the check below to refuse the
    // shortcut.
    return features.size() <= (size_t)CV_SHORTCUT_MAX_ITEMS;
  });
  // a shortcut with more items than the page has places for is unusable
  if (features.empty() || features.size() > (size_t)CV_SHORTCUT_MAX_ITEMS) return FALSE;
  const size_t cFeatures = features.size();
  m_ppItems = static_cast<CCVDocFeatureItem**>(LocalAlloc(LPTR, cFeatures * sizeof(CCVDocFeatureItem*)));
  if (m_ppItems == nullptr) return FALSE;
  // The count is set before the records exist, so that freeing covers the whole array even if the
  // loop fills only part of it.
  m_cItems = (int)cFeatures;
  bool fAny = false;
  for (size_t i = 0; i < cFeatures; ++i) {
    auto* pItem = static_cast<CCVDocFeatureItem*>(LocalAlloc(LPTR, sizeof(CCVDocFeatureItem)));
    // The slot stays null, and the loops over m_ppItems skip it. Item numbers therefore keep
    // matching the order in the document.
    if (pItem == nullptr) continue;
    m_ppItems[i] = pItem;
    WCHAR szDefault[256] = {};
    DWORD cOptions = 0;
    INT** ppiStringIds = nullptr;
    // The two readers fill the same fields, except that the simplified one also returns
    // szDisabled.
    if (m_fSimplified)
      pRules->BReadDocFeatureSUI(features[i].Get(), pItem->szKeyword, &pItem->iLabelStringId, &pItem->iHelpId,
                                 pItem->szHidden, szDefault, &pItem->iSelected, &pItem->ppszOptions,
                                 &pItem->ppiBitmapIds, &cOptions, &ppiStringIds, pItem->szDisabled);
    else
      pRules->BReadDocFeature(features[i].Get(), pItem->szKeyword, &pItem->iLabelStringId, &pItem->iHelpId,
                              pItem->szHidden, szDefault, &pItem->iSelected, &pItem->ppszOptions,
                              &pItem->ppiBitmapIds, &cOptions, &ppiStringIds);
    pItem->cOptions = (int)cOptions;
    fAny = true;
    if (m_fSimplified) {
      // the option the user chose last for this shortcut, when it is still offered
      const int iInitial = static_cast<CCVPrintingShortcutsSUITab*>(this)->BFindMemberValue(
          pParams, m_szBaseName, pItem->szKeyword, (int)cOptions, pItem->ppszOptions, szDefault);
      // The looked-up choice replaces the selection the reader has just stored, and is also kept
      // as the initial one.
      pItem->iInitial = iInitial;
      pItem->iSelected = iInitial;
      // A hidden feature with exactly one option leaves nothing to choose and gets its own kind. A
      // hidden one with two or more options is still given the kind its keyword asks for.
      pItem->iKind = lstrcmpW(pItem->szHidden, u"True") == 0 && cOptions == 1 ? IGetHiddenItemKind(pParams)
                                                                             : IGetItemControlKind(pParams, pItem);
    } else {
      pItem->iKind = IGetItemControlKind(pParams, pItem);
    }
    // display texts from the sheet's own item, else from the options' strings
    OPTITEM* pOptItem = nullptr;
    // The options of this feature are named like paper sizes, but the text builder looks names up
    // by the record's keyword. The keyword is therefore set to PaperSize while the texts are built
    // and must be put back before the record is used further.
    if (m_fSimplified && lstrcmpiW(pItem->szKeyword, u"CVScaleToPaper") == 0) {
      lstrcpynW(pItem->szKeyword, u"PaperSize", 256);
      OEMCUIPPARAM* p = PParam(pParams);
      if (p != nullptr && CCVCommon::IFindOptItemByDMPubID(p, DMPUB_FORMNAME, -1, &pOptItem) == CV_OPT_OK)
        BBuildItemTexts(pOptItem, ppiStringIds, pItem->ppszOptions, (int)cOptions, pItem, pParams, &pItem->ppszDisplay,
                        &pItem->ppdwFlags);
      else
        BBuildItemTextsFromIds(ppiStringIds, pItem->ppszOptions, (int)cOptions, pItem, pParams, &pItem->ppszDisplay,
                               &pItem->ppdwFlags);
      lstrcpynW(pItem->szKeyword, u"CVScaleToPaper", 256);
    } else if (BFindItemOptItem(pItem->szKeyword, &pOptItem, pParams)) {
      BBuildItemTexts(pOptItem, ppiStringIds, pItem->ppszOptions, (int)cOptions, pItem, pParams, &pItem->ppszDisplay,
                      &pItem->ppdwFlags);
    } else {
      BBuildItemTextsFromIds(ppiStringIds, pItem->ppszOptions, (int)cOptions, pItem, pParams, &pItem->ppszDisplay,
                             &pItem->ppdwFlags);
    }
    // The string ids were needed only for the texts and aren't part of the record, so
    // VFreeShortcutItems wouldn't reach them. The cells go first, then their array.
    if (ppiStringIds != nullptr) {
      for (DWORD j = 0; j < cOptions; ++j)
        if (ppiStringIds[j] != nullptr) LocalFree(ppiStringIds[j]);
      LocalFree(ppiStringIds);
    }
  }
  // One allocated record is enough for success, so callers still have to expect null slots.
  return fAny ? TRUE : FALSE;
}

// Reads the chosen name from the list, drops the loaded items and finds the shortcut's node, which
// the caller must release. A failure to read the name leaves the old items in place; after that
// they are gone even when no node is found.
BOOL CCVShortcutsPageBase::BGetSelectedShortcut(CVPAGEPARAMS* pParams, IXMLDOMNode** ppNode) {
  if (ppNode == nullptr) return FALSE;
  *ppNode = nullptr;
  WCHAR szName[256] = {};
  if (m_hwndList == nullptr) return FALSE;
  if (m_fSimplified) {
    const LRESULT i = SendMessageW(m_hwndList, LB_GETCURSEL, 0, 0);
    // 255 characters and the terminating null just fill szName. LB_GETTEXT has no size argument,
    // so a longer text has to be refused before it is fetched.
    if (i == LB_ERR || SendMessageW(m_hwndList, LB_GETTEXTLEN, (WPARAM)i, 0) > 255) return FALSE;
    SendMessageW(m_hwndList, LB_GETTEXT, (WPARAM)i, (LPARAM)szName);
    auto* pPage = static_cast<CCVPrintingShortcutsSUITab*>(this);
    // The entry for customized settings has no node of its own. It is replaced by the anchor name,
    // which VLoadShortcutList takes from the first shortcut in the document.
    if (lstrcmpiW(szName, pPage->m_szCustomizedText) == 0) lstrcpynW(szName, pPage->m_szAnchorName, 256);
    // For a custom shortcut szName is changed to that of its base, so the base name and the node
    // found below are those of the predefined shortcut.
    if (!pPage->BIsPredefinedShortcut(pParams, szName)) {
      pPage->m_fCustom = TRUE;
      pPage->VLoadCustomShortcut(pParams, szName);  // the name it was saved from
    } else {
      pPage->m_fCustom = FALSE;
    }
  } else {
    const LRESULT i = SendMessageW(m_hwndList, CB_GETCURSEL, 0, 0);
    // The same limit as for the list box, with the combo box messages of the plain page.
    if (i == CB_ERR || SendMessageW(m_hwndList, CB_GETLBTEXTLEN, (WPARAM)i, 0) > 255) return FALSE;
    SendMessageW(m_hwndList, CB_GETLBTEXT, (WPARAM)i, (LPARAM)szName);
  }
  // This has to come before the copy below, because it clears m_szBaseName.
  VFreeShortcutItems();
  lstrcpynW(m_szBaseName, szName, 256);
  return BFindShortcutNode(pParams, szName, ppNode);
}

// The first node whose display name matches, ignoring case, is handed over with its reference.
BOOL CCVShortcutsPageBase::BFindShortcutNode(CVPAGEPARAMS* pParams, LPCWSTR pszName, IXMLDOMNode** ppNode) {
  *ppNode = nullptr;
  CCVXmlRules* pRules = RulesOf(pParams);
  if (pRules == nullptr || pszName == nullptr || pszName[0] == 0) return FALSE;
  IXMLDOMNodeList* pList = pRules->PDocSettingsList();
  // The list is shared and remembers its position, so without the reset the search would begin
  // where the previous walk stopped.
  pList->reset();
  IXMLDOMNode* pNode = nullptr;
  while (pList->nextNode(&pNode) == S_OK && pNode != nullptr) {
    WCHAR sz[256] = {};
    if (pRules->BGetNodeDisplayName(pNode, sz) && lstrcmpiW(sz, pszName) == 0) {
      *ppNode = pNode;
      return TRUE;
    }
    // A node that doesn't match is released at once, and the pointer is cleared so that the loop
    // test can't see a stale one.
    pNode->Release();
    pNode = nullptr;
  }
  return FALSE;
}

// Only paper size, print quality, media type, orientation and duplex are compared. A change in
// another item of the shortcut doesn't count as leaving it, and the first difference found ends
// the search.
BOOL CCVShortcutsPageBase::BDiffersFromSettings(CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (p == nullptr || pContext == nullptr) return FALSE;
  const PRIVATEDEVMODE& ui = pContext->m_UIState;
  for (int i = 0; i < m_cItems; ++i) {
    const CCVDocFeatureItem* pItem = m_ppItems[i];
    // An item without a valid selection has nothing to compare and can't make the settings count
    // as changed.
    if (pItem == nullptr || pItem->iSelected < 0 || pItem->iSelected >= pItem->cOptions ||
        pItem->ppszOptions == nullptr || pItem->ppszOptions[pItem->iSelected] == nullptr)
      continue;
    LPCWSTR pszChosen = pItem->ppszOptions[pItem->iSelected];
    const std::u16string current = cvxui::CurrentOption(p, pItem->szKeyword);
    LPCWSTR k = pItem->szKeyword;
    const bool fOrientation = lstrcmpW(k, m_fSimplified ? m_szOrientationKey : u"Orientation") == 0;
    if (lstrcmpW(k, u"PaperSize") == 0 || lstrcmpW(k, u"PrintQuality") == 0 || lstrcmpW(k, u"MediaType") == 0 ||
        fOrientation) {
      if (lstrcmpiW(current.c_str(), pszChosen) != 0) return TRUE;
    } else if (lstrcmpW(k, u"Duplex") == 0) {
      // one-sided when neither manual duplex nor a duplex mode is on; a
      // two-sided choice differs while the job is one-sided
      const bool fOneSided = ui.dwManualDuplex == 0 && ui.sDuplex == DMDUP_SIMPLEX;
      // A choice of NONE with sDuplex at DMDUP_VERTICAL gives TRUE. A two-sided choice is
      // satisfied by manual duplex or by either binding edge, so a difference between long and
      // short edge isn't reported.
      if (lstrcmpiW(pszChosen, u"NONE") == 0 ? !fOneSided : fOneSided) return TRUE;
    }
  }
  return FALSE;
}

// Compares the first shortcut of the document with the current settings and records in the private
// devmode whether they follow it. The items are loaded for this check alone and freed again at the
// end.
void CCVShortcutsPageBase::VInitShortcutsCheck(CVPAGEPARAMS* pParams) {
  m_fDialogReady = FALSE;
  OEMCUIPPARAM* p = PParam(pParams);
  if (p != nullptr) m_pPublicDM = p->pPublicDM;
  CCVXmlRules* pRules = RulesOf(pParams);
  PRIVATEDEVMODE* pdm = p != nullptr ? static_cast<PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
  if (pRules == nullptr || pdm == nullptr) return;
  IXMLDOMNodeList* pList = pRules->PDocSettingsList();
  pList->reset();
  IXMLDOMNode* pNode = nullptr;
  // An empty list ends the check here with the devmode unchanged.
  if (pList->nextNode(&pNode) != S_OK || pNode == nullptr) return;
  // Loading overwrites the array pointer, and this call clears the base name, so it has to precede
  // both the load and the copy of the name.
  VFreeShortcutItems();
  WCHAR szName[256] = {};
  pRules->BGetNodeDisplayName(pNode, szName);
  lstrcpynW(m_szBaseName, szName, 256);
  if (BLoadShortcutItems(pNode, pParams)) {
    // With a difference, only the flag and the name are written and the words per item keep their
    // old values.
    if (BDiffersFromSettings(pParams)) {
      pdm->dwShortcutModified = 1;
      if (m_fSimplified) {
        lstrcpynW(pdm->szShortcutName, u"Custom Print Settings", 256);
      } else {
        WCHAR sz[300] = {};
        lstrcpynW(pdm->szShortcutName, BLoadString(4265, sz) ? sz : u"Custom Print Settings", 256);
      }
    } else {
      lstrcpynW(pdm->szShortcutName, m_szBaseName, 256);
      // The selected option of each item is stored by position and the remaining words are
      // cleared: with four items, words 0 to 3 hold selections and the rest are 0.
      for (int i = 0; i < CV_SHORTCUT_MAX_ITEMS; ++i)
        pdm->adwShortcutWords[i] = i < m_cItems && m_ppItems[i] != nullptr ? (DWORD)m_ppItems[i]->iSelected : 0;
      pdm->sShortcutWord5848 = 100;
      pdm->sShortcutWord5850 = 1;
    }
  }
  VFreeShortcutItems();
  pNode->Release();
}

// ---- the simplified page's list

void CCVPrintingShortcutsSUITab::VInitShortcuts(CCVPrintingShortcutsSUITab* pPage, CVPAGEPARAMS* pParams) {
  if (pPage != nullptr) pPage->VInitShortcutsCheck(pParams);
}

// A name with no quick set counts as hidden, just like a set that carries the flag. The list is
// therefore limited to shortcuts that can be applied by name.
BOOL CCVPrintingShortcutsSUITab::BIsSetVisible(CVPAGEPARAMS* pParams, LPCWSTR pszName) {
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (pPlugin == nullptr || pszName == nullptr) return FALSE;
  const CCVQuickSet* pSet = pPlugin->m_QuickSets.PFindQuickSet(pszName);
  return pSet != nullptr && (pSet->dwFlags & QSF_HIDDEN) == 0;
}

// An id of 0 loads the default picture. The caller owns the bitmap and has to pass it on or delete
// it.
HBITMAP CCVPrintingShortcutsSUITab::HLoadShortcutBitmap(int iBitmapId, CVPAGEPARAMS* pParams) {
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (pPlugin == nullptr || pPlugin->m_hResourceModule == nullptr) return nullptr;
  const int id = iBitmapId != 0 ? iBitmapId : CV_SHORTCUT_DEFAULT_BITMAP;
  return LoadBitmapW(pPlugin->m_hResourceModule, MAKEINTRESOURCEW(id));
}

void CCVPrintingShortcutsSUITab::VClearList() {
  // The array holds the handles but doesn't delete them, so this must happen before the reset
  // loses them.
  for (int i = 0; i < m_ListBitmaps.ICount(); ++i)
    if (auto h = static_cast<HBITMAP>(m_ListBitmaps.PGetAt(i)); h != nullptr) DeleteObject(h);
  m_ListBitmaps.VReset();
  if (m_hwndList != nullptr) SendMessageW(m_hwndList, LB_RESETCONTENT, 0, 0);
}

// Takes over hBitmap whatever the outcome: it is either kept beside the entry or deleted here, and
// the caller must not use it again.
int CCVPrintingShortcutsSUITab::IInsertListEntry(int iIndex, LPCWSTR pszName, HBITMAP hBitmap) {
  const int n = IListCount();
  // An index outside the list means the end. With five entries both -1 and 9 become 5, which is
  // then sent as -1 to append.
  const int at = iIndex < 0 || iIndex > n ? n : iIndex;
  // LB_INSERTSTRING doesn't sort, even in a sorted list box, so the entry stays where it was put
  // and its bitmap can be inserted at the same index.
  const LRESULT r = SendMessageW(m_hwndList, LB_INSERTSTRING, at == n ? (WPARAM)-1 : (WPARAM)at, (LPARAM)pszName);
  if (r == LB_ERR || r == LB_ERRSPACE) {
    if (hBitmap != nullptr) DeleteObject(hBitmap);
    return -1;
  }
  // entry n shows bitmap n: an entry whose bitmap can't be kept draws the default
  if (!m_ListBitmaps.BInsertAt((int)r, hBitmap) && hBitmap != nullptr) DeleteObject(hBitmap);
  return (int)r;
}

void CCVPrintingShortcutsSUITab::VInsertCustomShortcut(CVPAGEPARAMS* pParams, LPCWSTR pszName) {
  CCVCustomShortcut record{};
  lstrcpynW(record.szName, pszName, 256);
  // A shortcut that can't be read is left out of the list.
  if (BReadCustomShortcuts(pParams, &record)) {
    const int iBase = IFindListEntry(record.szBaseName, -1);
    // The base must be listed and the name must be new. With the base at 2 the entry goes to 3; a
    // second one saved from the same base also goes to 3 and moves the earlier one to 4.
    if (iBase >= 0 && IFindListEntry(pszName, -1) < 0)
      IInsertListEntry(iBase + 1, pszName, HLoadShortcutBitmap((int)record.dwBitmapId, pParams));
  }
  // The record starts zeroed, so it can be cleared after a failed read too.
  VClearCustomShortcut(&record);
}

// Predefined shortcuts have to go in first, because a custom one is placed by looking up its base
// among the entries already there. With fSelectFirst the saved name is ignored.
void CCVPrintingShortcutsSUITab::VLoadShortcutList(CVPAGEPARAMS* pParams, BOOL fSelectFirst) {
  const std::vector<std::u16string> printerNames = VPrinterShortcutNames();
  CCVXmlRules* pRules = RulesOf(pParams);
  int d = 0;
  if (pRules != nullptr && m_hwndList != nullptr) {
    VClearList();
    const PRIVATEDEVMODE* pdm = PSavedState();
    IXMLDOMNodeList* pList = pRules->PDocSettingsList();
    pList->reset();
    IXMLDOMNode* pNode = nullptr;
    int iSelect = 0;
    while (pList->nextNode(&pNode) == S_OK && pNode != nullptr) {
      INT iBitmap = 0;
      pRules->BGetNodeBitmapId(pNode, &iBitmap);
      // These ids are indexed by position in the document. Hidden shortcuts take a place too, so
      // the index isn't the entry number of the list.
      if (d < kMaxListBitmaps) m_aiShortcutBitmaps[d] = iBitmap;
      WCHAR szName[256] = {};
      const BOOL fName = pRules->BGetNodeDisplayName(pNode, szName);
      // The first node gives the anchor name even when its entry is hidden.
      if (d == 0) lstrcpynW(m_szAnchorName, szName, 256);
      if (fName && szName[0] != 0 && BIsSetVisible(pParams, szName)) {
        const int i = IInsertListEntry(-1, szName, HLoadShortcutBitmap(iBitmap, pParams));
        // Without a match iSelect stays 0 and the first entry is selected.
        if (!fSelectFirst && i >= 0 && pdm != nullptr && lstrcmpiW(szName, pdm->szShortcutName) == 0) iSelect = i;
      }
      ++d;
      pNode->Release();
      pNode = nullptr;
    }
    SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)iSelect, 0);
    // The default picture is loaded once and survives a refill, since VClearList deletes only
    // those in m_ListBitmaps.
    if (m_ahBitmaps[0] == nullptr) m_ahBitmaps[0] = HLoadShortcutBitmap(CV_SHORTCUT_DEFAULT_BITMAP, pParams);
  }
  // The totals count hidden shortcuts as well: 8 in the document and 2 of the printer give 10, and
  // 3 of the user then make 13 in all.
  m_cPredefinedAndPrinter = d + (int)printerNames.size();
  // the custom shortcuts, each right after the shortcut it was saved from
  for (const std::u16string& name : printerNames)
    if (BIsSetVisible(pParams, name.c_str())) VInsertCustomShortcut(pParams, name.c_str());
  int u = 0;
  if (m_fRestricted) {
    const std::vector<std::u16string> userNames = VUserShortcutNames();
    u = (int)userNames.size();
    for (const std::u16string& name : userNames)
      if (BIsSetVisible(pParams, name.c_str())) VInsertCustomShortcut(pParams, name.c_str());
  }
  m_cAllShortcuts = m_cPredefinedAndPrinter + u;
}

void CCVPrintingShortcutsSUITab::VDrawShortcutItem(const DRAWITEMSTRUCT* pDraw, HWND hwndList, CCVUIContext* pContext) {
  // Windows sends an item id of -1 for an empty list box that has the focus; there is no entry to
  // draw then.
  if (pDraw == nullptr || pContext == nullptr || pContext->m_pOEMUIParam == nullptr || pDraw->itemID == (UINT)-1)
    return;
  HDC hdc = pDraw->hDC;
  const RECT& rc = pDraw->rcItem;
  const bool fSelected = (pDraw->itemState & ODS_SELECTED) != 0;
  const bool fFocus = (pDraw->itemState & ODS_FOCUS) != 0;
  if (fFocus) DrawFocusRect(hdc, &rc);
  const COLORREF crText = GetSysColor(fSelected && fFocus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  // A selected entry keeps a paler background when the list loses the focus, so the choice stays
  // visible.
  const COLORREF crBack =
      GetSysColor(fSelected ? (fFocus ? COLOR_HIGHLIGHT : COLOR_INACTIVEBORDER) : COLOR_WINDOW);
  const COLORREF crOldText = SetTextColor(hdc, crText);
  const COLORREF crOldBack = SetBkColor(hdc, crBack);
  HBRUSH hBrush = CreateSolidBrush(fSelected ? crBack : GetBkColor(hdc));
  FillRect(hdc, &rc, hBrush);
  DeleteObject(hBrush);
  WCHAR szText[256] = {};
  // A longer text would overrun the buffer, so such an entry is drawn without one.
  if (SendMessageW(hwndList, LB_GETTEXTLEN, pDraw->itemID, 0) <= 255)
    SendMessageW(hwndList, LB_GETTEXT, pDraw->itemID, (LPARAM)szText);
  const int cch = lstrlenW(szText);
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  // Centres the line: a row from 40 to 80 with a text height of 16 gives (40 + 80 - 16) / 2 = 52.
  const int y = (rc.top + rc.bottom - (int)tm.tmHeight) / 2;
  // A quarter of the base width is one horizontal dialog unit in pixels. With a base of 8, u is 2
  // and the text below starts at 20 * 2 + 37 = 77.
  const int u = LOWORD(GetDialogBaseUnits()) / 4;
  if (!pContext->BIsWidebedPrinter()) {
    ExtTextOutW(hdc, 20 * u + 37, y, ETO_CLIPPED | ETO_OPAQUE, &rc, szText, (UINT)cch, nullptr);
  } else {
    const int x = 2 * u + 51;
    const int avail = (rc.right - rc.left) - 56;
    SIZE size{};
    GetTextExtentPoint32W(hdc, szText, cch, &size);
    if (size.cx > avail && cch > 1) {
      // as many characters as fit, broken at the last blank before them
      int n = (int)((double)avail / ((double)size.cx / cch));
      if (n > cch) n = cch;
      while (n > 1) {
        SIZE part{};
        GetTextExtentPoint32W(hdc, szText, n, &part);
        if (part.cx <= avail) break;
        --n;
      }
      int brk = n - 1;
      while (brk > 0 && szText[brk] != u' ') --brk;
      // Without a blank the text is cut two places before the limit: n = 20 gives brk = 18, and
      // the first line takes 19 characters.
      if (brk <= 0) brk = n > 2 ? n - 2 : 0;
      // The character at brk ends the first line, so a blank there doesn't indent the second. The
      // lines stand 7 pixels above and below the centred position.
      ExtTextOutW(hdc, x, y - 7, ETO_CLIPPED, &rc, szText, (UINT)(brk + 1), nullptr);
      ExtTextOutW(hdc, x, y + 7, ETO_CLIPPED, &rc, szText + brk + 1, (UINT)(cch - brk - 1), nullptr);
    } else {
      ExtTextOutW(hdc, x, y, ETO_CLIPPED, &rc, szText, (UINT)cch, nullptr);
    }
  }
  // The list box lends out the device context, so the colours must be put back.
  SetTextColor(hdc, crOldText);
  SetBkColor(hdc, crOldBack);
  if (pDraw->itemID <= 50) {
    // Entry and bitmap share one index, and an entry without a bitmap of its own gets the default.
    // Entries after number 50 show no picture.
    auto hBitmap = static_cast<HBITMAP>(m_ListBitmaps.PGetAt((int)pDraw->itemID));
    if (hBitmap == nullptr) hBitmap = m_ahBitmaps[0];
    if (hBitmap != nullptr) VDrawTransparent(hdc, hBitmap, rc.left + 2, rc.top + 2);
  }
}

BOOL CCVShortcutsPageBase::BFindItemIndex(LPCWSTR pszFeature, int* piIndex) const {
  // The index is 0 on failure too, which is also a valid item, so the caller has to test the
  // return value.
  if (piIndex != nullptr) *piIndex = 0;
  if (pszFeature == nullptr || piIndex == nullptr) return FALSE;
  for (int i = 0; i < m_cItems; ++i)
    if (m_ppItems[i] != nullptr && lstrcmpiW(m_ppItems[i]->szKeyword, pszFeature) == 0) {
      *piIndex = i;
      return TRUE;
    }
  return FALSE;
}
