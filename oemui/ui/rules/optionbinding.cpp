// Driver features bound to the pages' controls, the filter that hides from
// the driver's tree the items the pages present themselves, and the
// fix-ups that force or free particular driver items for one
// page-description language after a change.
#include <cstring>
#include <string>
#include <vector>

#include "common/devmode.h"
#include "common/formstore.h"
#include "common/graysetting.h"
#include "common/optionaccess.h"
#include "common/watermarkpool.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"

namespace {


// Commits an item changed directly, with its selection as the previous one.
void BindCommit(OEMCUIPPARAM* p, OPTITEM* pItem) {
  // Sel and the flags must already hold their new values when this is called, because the
  // selection is read from the item here.
  CCVCommon::LUpdateUISetting(p, pItem, (DWORD)pItem->Sel, OEMCUIP_DOCPROP);
}

// The plain driver item (public id 0) at a position, or null.
OPTITEM* BindPlainItem(OEMCUIPPARAM* p, int iPosition) {
  // A failed lookup and a missing item both come back as null, so callers test the pointer alone.
  // The position counts items sharing DMPUB_NONE, so it shifts when the driver adds or drops one
  // ahead of it.
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_NONE, iPosition, &pItem) != CV_OPT_OK) return nullptr;
  return pItem;
}

}  // namespace

// ---- small lookups

BOOL CCVUIContext::BGetOptionTableIndex(LPCWSTR pszFeature, const LPCWSTR* ppszTable, DWORD cTable, DWORD* pdwIndex) {
  // A null output pointer or missing UI parameter returns before anything is written. After that
  // the index is set to 0 even when nothing matches, so a caller must look at the return value to
  // tell a match on entry 0 from no match at all. The comparison is exact, case included, and null
  // table entries are skipped.
  if (m_pOEMUIParam == nullptr || pdwIndex == nullptr) return FALSE;
  *pdwIndex = 0;
  std::u16string current = SCurrentOption(pszFeature);
  if (current.empty()) return FALSE;
  for (DWORD i = 0; i < cTable; i++) {
    if (ppszTable[i] != nullptr && current == ppszTable[i]) {
      *pdwIndex = i;
      return TRUE;
    }
  }
  return FALSE;
}

// The window text is matched as a prefix of the option names, and the first hit wins. With "Plain"
// in the window and options "Plain Heavy" and "Plain", in that order, the result is 0. An empty
// window has length 0 and so matches the first option that has a readable name.
int CCVUIContext::IFindOptionByWindowText(HWND hwnd, LPCWSTR pszFeature) {
  OPTITEM* pItem = PFindItem(pszFeature);
  if (pItem == nullptr || pItem->pOptType == nullptr) return -1;
  int cch = GetWindowTextLengthW(hwnd);
  if (cch < 0) cch = 0;
  std::vector<WCHAR> text((size_t)cch + 1, 0);
  GetWindowTextW(hwnd, text.data(), cch + 1);
  const size_t len = std::char_traits<char16_t>::length(text.data());
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    const OPTPARAM& op = pItem->pOptType->pOptParam[i];
    // A null name ends the whole search, while a value that is not readable text is merely passed
    // over. The BIsNameText test has to come before the length and memcmp calls, since pData of an
    // OPTPARAM may carry a resource id instead of a string pointer.
    if (op.pData == nullptr) return -1;
    if (!BIsNameText(op.pData)) continue;
    if (std::char_traits<char16_t>::length(op.pData) >= len && std::memcmp(op.pData, text.data(), len * sizeof(WCHAR)) == 0)
      return i;
  }
  return -1;
}

// Case counts in this comparison, null entries are passed over, and a null list or null text gives
// FALSE.
BOOL CCVUIContext::BIsStringInList(const LPCWSTR* ppszList, DWORD c, LPCWSTR pszText) {
  if (ppszList == nullptr || pszText == nullptr) return FALSE;
  for (DWORD i = 0; i < c; i++)
    if (ppszList[i] != nullptr && lstrcmpW(ppszList[i], pszText) == 0) return TRUE;
  return FALSE;
}

// The size is both input and output: on entry *pcb is the room in pb, on return it is the number
// of bytes written or needed. The entry value is copied first because GetPrinterDataW takes the
// two separately. On ERROR_MORE_DATA a caller can allocate *pcb bytes and call again.
LONG CCVUIContext::LGetPrinterData(HANDLE hPrinter, LPCWSTR pszValue, BYTE* pb, DWORD* pcb) {
  if (pcb == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD cb = *pcb;
  return (LONG)GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), nullptr, pb, cb, pcb);
}

// ---- binding a feature to a page's control

int CCVUIContext::IBindOptionToControl(BYTE bDMPubID, LPCWSTR pszFeature, HWND hwnd, BOOL* pfChanged, DWORD dwMode,
                                       int iAction, BOOL fCheckBox, int iCompare, int* piHelpIndex) {
  // Set before the first check, so the error returns below also leave a defined "no help" value
  // behind.
  if (piHelpIndex != nullptr) *piHelpIndex = -1;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  // A nonzero public id decides which item is bound, and pszFeature then plays no part in finding
  // it. With id 0 the feature keyword finds the item. The same choice returns in actions 0 and 3,
  // which hide or select through the matching helper.
  const bool byId = bDMPubID != 0;
  if (byId) {
    if (CCVCommon::IFindOptItemByDMPubID(p, bDMPubID, 0, &pItem) != CV_OPT_OK) pItem = nullptr;
  } else {
    pItem = PFindItem(pszFeature);
  }
  if (pItem == nullptr) return CV_OPT_NOT_FOUND;
  const OPTTYPE* t = pItem->pOptType;
  const int count = t != nullptr ? t->Count : 0;
  // The plug-in object is reached through the caller's parameter, not through m_pOEMUIParam. When
  // the caller's parameter or its user data is missing this yields null; actions 2 and 3 then
  // leave a check box and its option as they are and still report CV_OPT_OK.
  auto* pPlugin = [&]() -> CCVOemUI* {
    const auto* pData = m_pCallerOEMUIParam != nullptr ? static_cast<const CVDOCITEMUSERDATA*>(m_pCallerOEMUIParam->pOEMUserData) : nullptr;
    return pData != nullptr ? pData->pPlugin : nullptr;
  }();
  // A check box is the binding's only while no feature control of the
  // plug-in object drives it; the object has none of its own yet.
  auto controlFree = [&] { return pPlugin != nullptr; };

  // The option keywords of the feature (the item's own keyword on the
  // public-id path); whether the last one is the help entry.
  bool fHelp = false;
  // Returns false only when there is no feature keyword to ask for. If reading the keywords fails,
  // it still returns true with the error in *pCode, so the combo box is filled from the item's own
  // options and the caller gets the code afterwards. fHelp then stays false and the last option is
  // treated as a normal one.
  auto readKeywords = [&](int* pCode) {
    std::u16string feature = byId ? ItemFeatureKeyword(pItem) : std::u16string(pszFeature != nullptr ? pszFeature : u"");
    if (feature.empty()) return *pCode = CV_OPT_BAD_ARGUMENT, false;
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    *pCode = CCVCommon::IGetOptionKeywords(p, feature.c_str(), &ppsz, &c, dwMode);
    if (*pCode == CV_OPT_OK && c > 0 && ppsz[c - 1] != nullptr && lstrcmpW(ppsz[c - 1], u"HelpIndex") == 0) fHelp = true;
    if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
    return true;
  };
  // Turns the control's state into an option index. A combo row cannot be used directly, because
  // filling the list leaves options out: with option 1 hidden, row 1 shows option 2. The row's
  // text is therefore mapped back to the item, and -1 means that no option carries it.
  auto selectedValue = [&](int* pValue) {
    if (fCheckBox) {
      *pValue = SendMessageW(hwnd, BM_GETCHECK, 0, 0) != 0 ? 1 : 0;
      return true;
    }
    LRESULT row = SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
    *pValue = CCVCommon::IFindOptionIndexOfComboText((int)row, hwnd, pItem);
    return *pValue != -1;
  };

  // Action 0 hides the driver's item, 1 and 5 fill the combo box, 2 shows the item's selection in
  // the control, 3 writes the control's choice to the item, 4 compares that choice with iCompare,
  // and 6 hands out the help index. Other values do nothing and succeed.
  switch (iAction) {
    case 0:
      return byId ? CCVCommon::IHideItemByDMPubID(p, bDMPubID, -1) : CCVCommon::IHideFeatureItem(p, pszFeature, dwMode);
    case 1:
    case 5: {
      if (fCheckBox) return CV_OPT_OK;
      // The list of the paper source item is not cleared under either action, so its options are
      // added to whatever the combo box already holds. For other items the old rows are removed
      // first, which keeps a second fill from doubling them.
      if (pItem->DMPubID != DMPUB_DEFSOURCE || iAction == 5) {
        if (pItem->DMPubID != DMPUB_DEFSOURCE) SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
      }
      int code = CV_OPT_OK;
      if (!readKeywords(&code)) return CV_OPT_BAD_ARGUMENT;
      // With the help entry last, a count of 2 leaves one real option, which is no choice to
      // offer. The control is disabled and hidden, and the return code tells the caller so. Action
      // 5 skips this test and leaves the control's visibility alone.
      if (iAction == 1 && fHelp && count <= 2) {
        EnableWindow(hwnd, FALSE);
        ShowWindow(hwnd, SW_HIDE);
        return CV_OPT_NO_SUCH_OPTION;  // a help entry only
      }
      if (iAction == 1) ShowWindow(hwnd, SW_SHOW);
      int first = 0;
      if (iAction == 5 && byId && cvxui::SameText(ItemFeatureKeyword(pItem), u"InputBin")) first = 1;
      for (int i = first; i < count; i++) {
        const OPTPARAM& op = t->pOptParam[i];
        // The help entry is known from the keyword list but left out by its place in the option
        // list, so both lists must run in the same order with help last. The name test comes first
        // because the later calls read op.pData as a string.
        if (!BIsNameText(op.pData) || (op.Flags & OPTPF_HIDE) || (fHelp && i == count - 1)) continue;
        if (iAction == 5 && (op.Flags & OPTPF_OVERLAY_WARNING_ICON)) continue;
        if (iAction == 1 && pItem->DMPubID == DMPUB_MEDIATYPE && lstrcmpiW(op.pData, u" ") == 0) continue;
        SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(op.pData));
      }
      // This extra row comes from string 1018 and not from the item's options. CB_INSERTSTRING
      // with -1 puts it at the end and, unlike CB_ADDSTRING, does not sort it in, even in a combo
      // box with the sort style.
      if (iAction == 1 && (bDMPubID & 0xFF) == DMPUB_FORMNAME && BHasCurrentOption(u"CVSimplifiedUI") &&
          BHasCurrentOption(u"CVConsumerCustomPaper")) {
        std::u16string extra = cvxui::LoadText(*this, 1018, u"");
        SendMessageW(hwnd, CB_INSERTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(extra.c_str()));
      }
      return code;
    }
    case 2: {
      if (fCheckBox) {
        if (controlFree())
          SendMessageW(hwnd, BM_SETCHECK, pItem->Sel != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
        return CV_OPT_OK;
      }
      int code = CV_OPT_OK;
      // Row 0 is the starting value, so an item whose selection is out of range or has no readable
      // name shows the first row. A result of -1 from one of the lookups below is what leads to
      // the fallback.
      int entry = 0;
      if (t != nullptr && pItem->Sel >= 0 && pItem->Sel < count && BIsNameText(t->pOptParam[pItem->Sel].pData))
        entry = CCVCommon::IFindComboItemByText(t->pOptParam[pItem->Sel].pData, hwnd);
      // For the paper size, the form in the settings overrides the item's selection when the form
      // store knows it as borderless or as the user's own. Numbers below 5000 are lowered by one
      // before the store is asked, so 9 becomes 8 while 5000 stays 5000. A form name missing from
      // the list gives CB_ERR, which is -1, and so also reaches the fallback.
      if (BIsNameText(pItem->pName) && lstrcmpiW(pItem->pName, u"PaperSize") == 0) {
        SHORT form = PState()->sPaperSize;
        if (form < 5000) form = (SHORT)(form - 1);
        CCVFormStore* pStore = CCVFormStore::PGetInstance();
        CVFORMENTRY record{};
        if (pStore != nullptr &&
            (pStore->BIsBorderlessForm(form, p->hPrinter) || pStore->BIsUserCustomForm(form, p->hPrinter)) &&
            pStore->BGetForm(form, p->hPrinter, &record) && record.szName[0] != 0)
          entry = (int)SendMessageW(hwnd, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(record.szName));
      }
      // The fallback takes row 0 as soon as one option is readable, not hidden and free of the
      // warning overlay. For CVPrintInGrayScale it looks for the row that begins with that
      // option's text instead. If no option qualifies, entry stays -1 and CB_SETCURSEL clears the
      // selection. The return code lets the caller see that the row shown is not the item's real
      // selection.
      if (entry == -1) {
        code = CV_OPT_READ_BACK;  // shown through the fallback entry
        for (int i = 0; i < count; i++) {
          const OPTPARAM& op = t->pOptParam[i];
          if (!BIsNameText(op.pData) || (op.Flags & (OPTPF_OVERLAY_WARNING_ICON | OPTPF_HIDE))) continue;
          entry = 0;
          if (pszFeature != nullptr && lstrcmpW(pszFeature, u"CVPrintInGrayScale") == 0) {
            LRESULT at = SendMessageW(hwnd, CB_FINDSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(op.pData));
            if (at != CB_ERR) entry = (int)at;
          }
          break;
        }
      }
      SendMessageW(hwnd, CB_SETCURSEL, (WPARAM)entry, 0);
      return code;
    }
    case 3: {
      if (fCheckBox && !controlFree()) return CV_OPT_OK;
      int value = 0;
      // A combo text that belongs to no option stops here, so the item keeps its old selection.
      if (!selectedValue(&value)) return CV_OPT_NO_OPTION_FOR_TEXT;
      if (byId) CCVCommon::ISelectItemOptionByDMPubID(p, bDMPubID, -1, value);
      else CCVCommon::ISelectOptionIndex(p, pszFeature, value, dwMode);
      return CV_OPT_OK;
    }
    // This action only compares; neither the item nor the control is changed. A choice that maps
    // to option 3 with iCompare 2 reports TRUE, and a check box is compared as 1 or 0. When the
    // text matches no option, the change flag is FALSE and the return code tells the difference.
    case 4: {
      int value = 0;
      if (!selectedValue(&value)) {
        if (pfChanged != nullptr) *pfChanged = FALSE;
        return CV_OPT_NO_OPTION_FOR_TEXT;
      }
      if (pfChanged != nullptr) *pfChanged = value != iCompare;
      return CV_OPT_OK;
    }
    case 6:
      if (piHelpIndex != nullptr) *piHelpIndex = (int)pItem->HelpIndex;
      return CV_OPT_OK;
    default:
      return CV_OPT_OK;
  }
}

// ---- the fix-ups of the page-description languages

BOOL CCVUIContext::BIsWatermarkAt300Dpi() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pQuality = PFindPublicItem(DMPUB_PRINTQUALITY);
  if (p == nullptr || PState()->dwWatermarkOn == 0 || pQuality == nullptr || pQuality->pOptType == nullptr) return FALSE;
  if (pQuality->Sel < 0 || pQuality->Sel >= pQuality->pOptType->Count) return FALSE;
  // The selected option's keyword (its display name mapped back): "300dpi".
  std::u16string feature = ItemFeatureKeyword(pQuality);
  LPCWSTR pszName = pQuality->pOptType->pOptParam[pQuality->Sel].pData;
  if (feature.empty() || !BIsNameText(pszName)) return FALSE;
  LPWSTR* ppszKeys = nullptr;
  LPWSTR* ppszNames = nullptr;
  DWORD cKeys = 0, cNames = 0;
  std::u16string keyword;
  // Keywords and display names are read as parallel arrays, where the same index means the same
  // option. The loop stops at the shorter of the two and at the first name equal to the selected
  // one.
  if (CCVCommon::IGetOptionKeywords(p, feature.c_str(), &ppszKeys, &cKeys, OEMCUIP_DOCPROP) == CV_OPT_OK &&
      CCVCommon::IGetOptionDisplayNames(p, feature.c_str(), &ppszNames, &cNames) == CV_OPT_OK) {
    for (DWORD i = 0; i < cKeys && i < cNames && keyword.empty(); i++)
      if (ppszNames[i] != nullptr && ppszKeys[i] != nullptr && lstrcmpW(ppszNames[i], pszName) == 0) keyword = ppszKeys[i];
  }
  // Each array is released on its own test, because the keywords may have been read even though
  // the names then failed.
  if (ppszKeys != nullptr) CCVCommon::VFreeStringArray(ppszKeys, cKeys);
  if (ppszNames != nullptr) CCVCommon::VFreeStringArray(ppszNames, cNames);
  // The number is what stands before the last "d" of the keyword. "300dpi" gives "300" and so
  // TRUE, "600dpi" gives FALSE. For a form such as "300x300dpi" wcstol stops at the "x" and still
  // reads 300. A keyword without a "d", or none found, gives FALSE.
  size_t d = keyword.rfind(u'd');
  if (d == std::u16string::npos) return FALSE;
  std::u16string number = keyword.substr(0, d);
  return wcstol(number.c_str(), nullptr, 10) == 300;
}

// The item is known by its position alone, and VRunPdlFixUps calls this for PostScript only.
// Option 2 is turned back to option 0 while a watermark is on at 300 dpi; other selections stay. A
// second run finds 0 and does nothing.
void CCVUIContext::VResetPostScriptItemForWatermark() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->pDrvOptItems == nullptr || p->poemuiobj == nullptr) return;
  OPTITEM* pItem = BindPlainItem(p, 3);
  if (pItem == nullptr || !BIsWatermarkAt300Dpi() || pItem->Sel != 2) return;
  pItem->Sel = 0;
  pItem->Flags |= OPTIF_CHANGED;
  BindCommit(p, pItem);
}

// Characters up to 0xFF count as plain: U+00E9 alone gives FALSE, U+20AC gives TRUE. The scan ends
// at the terminator or after 256 characters, and a watermark that is switched off never asks for
// Unicode, whatever text is still stored.
BOOL CCVUIContext::BWatermarkTextNeedsUnicode() {
  const PRIVATEDEVMODE* s = PState();
  if (s->dwWatermarkOn == 0) return FALSE;
  for (size_t i = 0; i < 256 && s->szWatermarkText[i] != 0; i++)
    if (s->szWatermarkText[i] > 0xFF) return TRUE;
  return FALSE;
}

// Only RASTERMODE is replaced; another graphics mode the user picked stays as it is. VRunPdlFixUps
// asks for this under PCL5 when the watermark text does not fit into single-byte characters.
void CCVUIContext::VSelectVectorGraphicsMode() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->poemuiobj == nullptr) return;
  if (cvxui::SameText(SCurrentOption(u"GraphicsMode"), u"RASTERMODE"))
    CCVCommon::ISelectOptionByKeyword(p, u"GraphicsMode", u"CVGL2MODE", OEMCUIP_DOCPROP);
}

// Selections go one way, from the plug-in's own items 104 and 103 to the driver's page order and
// orientation. If one item of a pair is missing, only that pair is skipped.
void CCVUIContext::VCopyPageOrderAndOrientation() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->pDrvOptItems == nullptr || p->poemuiobj == nullptr) return;
  for (auto [bDriver, bOwn] : {std::pair<BYTE, BYTE>{DMPUB_PAGEORDER, 104}, {DMPUB_ORIENTATION, 103}}) {
    OPTITEM* pDriver = PFindPublicItem(bDriver);
    OPTITEM* pOwn = nullptr;
    if (pDriver == nullptr || CCVCommon::IFindOEMItemByDMPubID(p, bOwn, &pOwn) != CV_OPT_OK || pOwn == nullptr) continue;
    if (pDriver->Sel == pOwn->Sel) continue;
    // The old selection has to be saved before it is overwritten, because the update call is given
    // it as the previous value. BindCommit would pass the new one.
    DWORD dwPrevious = (DWORD)pDriver->Sel;
    pDriver->Sel = pOwn->Sel;
    pDriver->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pDriver, dwPrevious, OEMCUIP_DOCPROP);
  }
}

// The item is held at option 0 and disabled while the page order is 1, more than one page goes on
// a sheet, or a booklet is set. With 4 pages per sheet it locks; back at 1 it is freed, again at
// option 0, since the earlier choice is not kept. An item that is not disabled is left alone in
// the free case, so the user's choice survives repeated calls.
void CCVUIContext::VUpdateFirstPlainItem() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->pDrvOptItems == nullptr || p->poemuiobj == nullptr || PWorkDevmode() == nullptr) return;
  OPTITEM* pItem = BindPlainItem(p, 0);
  if (pItem == nullptr) return;
  const PRIVATEDEVMODE* s = PState();
  OPTITEM* pOrder = PFindPublicItem(DMPUB_PAGEORDER);
  if ((pOrder != nullptr && pOrder->Sel == 1) || s->dwPagesPerSheet != 1 || s->sBooklet != 0) {
    pItem->Sel = 0;
    pItem->Flags |= OPTIF_DISABLED | OPTIF_CHANGED | OPTIF_CALLBACK;
    BindCommit(p, pItem);
  } else if (pItem->Flags & OPTIF_DISABLED) {
    pItem->Sel = 0;
    pItem->Flags &= ~(DWORD)OPTIF_DISABLED;
    pItem->Flags |= OPTIF_CHANGED | OPTIF_CALLBACK;
    BindCommit(p, pItem);
  }
}

// Gives a position among the plain items from 0 to 2: one for metafile spooling being possible and
// one for a ColorMode item. A queue on "LPT1:" without the direct or raw-only attribute, with a
// print processor that can reverse and a ColorMode item, gives 2. Printing to "file:" gives 1
// there, as the port name is upper-cased before the search. Without sheet information only the
// print processor is asked.
int CCVUIContext::IGetMetafileItemPosition(const CVSHEETINFO* pInfo) {
  bool emf = true;
  if (pInfo != nullptr) {
    std::u16string port = pInfo->szPortName;
    for (char16_t& c : port)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (port.find(u"FILE:") != std::u16string::npos) emf = false;
    if (pInfo->dwAttributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) emf = false;
  }
  if (emf) emf = CCVCommon::BCanPrintProcReverse(m_pOEMUIParam != nullptr ? m_pOEMUIParam->hPrinter : nullptr) != FALSE;
  return (emf ? 1 : 0) + (PFindItem(u"ColorMode") != nullptr ? 1 : 0);
}

// Selections 0 and 1 both end as 1 and the item is hidden from the tree. A selection of 2 or above
// is left untouched and visible.
void CCVUIContext::VForceMetafileSpoolingItem(const CVSHEETINFO* pInfo) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->poemuiobj == nullptr) return;
  OPTITEM* pItem = BindPlainItem(p, IGetMetafileItemPosition(pInfo));
  if (pItem == nullptr || pItem->pOptType == nullptr || pItem->Sel >= 2) return;
  pItem->Sel = 1;
  pItem->Flags |= OPTIF_HIDE | OPTIF_CHANGED;
  BindCommit(p, pItem);
}

// Works on the same plain item as VForceMetafileSpoolingItem, found through the same position.
// TextAsBlack at 1 holds that item at option 0 and disables it; at 0 the item is released, but
// only if it was disabled, so an enabled item keeps its selection.
void CCVUIContext::VUpdateTextAsBlackItem(const CVSHEETINFO* pInfo) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pText = PFindItem(u"TextAsBlack");
  if (p == nullptr || p->poemuiobj == nullptr || pText == nullptr || pText->pOptType == nullptr) return;
  OPTITEM* pItem = BindPlainItem(p, IGetMetafileItemPosition(pInfo));
  if (pItem == nullptr || pItem->pOptType == nullptr) return;
  if (pText->Sel == 1) {
    pItem->Sel = 0;
    pItem->Flags |= OPTIF_DISABLED | OPTIF_CHANGED;
    BindCommit(p, pItem);
  } else if (pText->Sel == 0 && (pItem->Flags & OPTIF_DISABLED)) {
    pItem->Flags &= ~(DWORD)OPTIF_DISABLED;
    pItem->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
    pItem->Sel = 0;
    BindCommit(p, pItem);
  }
}

// Carries the choice of PrintAllTextAsBlack, which the filter hides, over to the TextAsBlack item
// that stays visible. VFollowTextAsBlackChoice goes the other way. For example, a locked "FALSE"
// turns a shown "TRUE" off, while an unlocked "FALSE" leaves it on.
void CCVUIContext::VJoinTextAsBlackItems() {
  OPTITEM* pText = PFindItem(u"TextAsBlack");
  OPTITEM* pAll = PFindItem(u"PrintAllTextAsBlack");
  if (m_pOEMUIParam == nullptr || pText == nullptr || pAll == nullptr) return;
  // Locked, the configuration's choice holds either way (a shown item left on
  // beside a locked "off" printed the text black and could not be changed);
  // otherwise the shown item is only turned on, so a user's own choice stays.
  const bool fLocked = (pAll->Flags & OPTIF_DISABLED) != 0;
  const std::u16string all = SCurrentOption(u"PrintAllTextAsBlack");
  if ((fLocked ? !all.empty() : lstrcmpiW(all.c_str(), u"TRUE") == 0) &&
      lstrcmpiW(SCurrentOption(u"TextAsBlack").c_str(), all.c_str()) != 0)
    CCVCommon::ISelectOptionByKeyword(m_pOEMUIParam, u"TextAsBlack", all.c_str(), OEMCUIP_DOCPROP);
  // The shown item takes over the lock together with the help index, so its help matches the item
  // that caused the lock. An item already disabled is not marked as changed again.
  if (fLocked && !(pText->Flags & OPTIF_DISABLED)) {
    pText->Flags |= OPTIF_DISABLED | OPTIF_CHANGED;
    pText->HelpIndex = pAll->HelpIndex;
  }
}

// Here "off" is passed on as well as "on", unlike the unlocked case of VJoinTextAsBlackItems.
// Items that already agree are not selected again.
void CCVUIContext::VFollowTextAsBlackChoice() {
  if (m_pOEMUIParam == nullptr || PFindItem(u"PrintAllTextAsBlack") == nullptr) return;
  const std::u16string shown = SCurrentOption(u"TextAsBlack");
  if (!shown.empty() && lstrcmpiW(SCurrentOption(u"PrintAllTextAsBlack").c_str(), shown.c_str()) != 0)
    CCVCommon::ISelectOptionByKeyword(m_pOEMUIParam, u"PrintAllTextAsBlack", shown.c_str(), OEMCUIP_DOCPROP);
}

// Goes from the tree item to the settings: keyword, then display name, then the record stored
// under that name. If no display name can be had, the keyword serves as the name.
// VShowWatermarkOnItem does the reverse.
void CCVUIContext::VFollowWatermarkChoice() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return;
  const std::u16string keyword = SCurrentOption(u"Watermarks");
  if (keyword.empty()) return;
  const bool fOn = lstrcmpiW(keyword.c_str(), u"None") != 0;
  std::u16string name = CV_WATERMARK_NONE;
  if (fOn) {
    CCVCommon common;
    LPWSTR pszName = nullptr;
    if (common.IGetOptionDisplayNameEx(p, u"Watermarks", keyword.c_str(), &pszName) == CV_OPT_OK && pszName != nullptr)
      name = pszName;
    else
      name = keyword;
    // The name was returned in a buffer this method must release; it has been copied into a string
    // by now.
    if (pszName != nullptr) LocalFree(pszName);
  }
  // the whole watermark the printer keeps under that name (its font, size,
  // angle, shade, style and colour), as the watermark lists take it
  CCVWatermarkRecord stored{};
  // The pool is not searched when the watermark is off. If no record is found, null is passed on,
  // and the name then also becomes the printed text.
  const bool fStored = fOn && BCVFindPrinterPoolWatermark(p->hPrinter, name.c_str(), &stored);
  VSetSettingsWatermark(fOn, name, fStored ? &stored : nullptr);
}

void CCVUIContext::VSetSettingsWatermark(bool fOn, const std::u16string& name, const CCVWatermarkRecord* pRecord) {
  // The working devmode and the pages' state are written alike, so neither keeps an older
  // watermark. Without a record only name and text change, cut to 255 characters plus the
  // terminator, and font, angle and the rest keep their previous values.
  for (PRIVATEDEVMODE* pdm : {PWorkDevmode(), PState()}) {
    if (pdm == nullptr) continue;
    if (pRecord != nullptr) {
      VCVTakeWatermarkRecord(pdm, pRecord);
    } else {
      lstrcpynW(pdm->szWatermarkName, name.c_str(), 256);
      lstrcpynW(pdm->szWatermarkText, name.c_str(), 256);
    }
    pdm->dwWatermarkOn = fOn ? 1 : 0;
    // Cleared with the watermark, so that the next one switched on does not start limited to the
    // first page.
    if (!fOn) pdm->dwWatermarkFirstPageOnly = 0;
  }
}

void CCVUIContext::VShowWatermarkOnItem() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pItem = PFindItem(u"Watermarks");
  if (p == nullptr || pItem == nullptr) return;
  const PRIVATEDEVMODE* s = PState();
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, u"Watermarks", &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK) return;
  std::u16string shown;
  CCVCommon common;
  for (DWORD i = 0; i < c && shown.empty(); i++) {
    if (ppsz[i] == nullptr) continue;
    const bool fNone = lstrcmpiW(ppsz[i], u"None") == 0;
    // With the watermark off, the search is for the "None" keyword alone. Otherwise "None" is
    // skipped and an option fits when its display name equals the stored watermark name exactly,
    // case included. The loop ends at the first fit.
    if (s->dwWatermarkOn == 0) {
      if (fNone) shown = ppsz[i];
      continue;
    }
    LPWSTR pszName = nullptr;
    if (!fNone && common.IGetOptionDisplayNameEx(p, u"Watermarks", ppsz[i], &pszName) == CV_OPT_OK &&
        pszName != nullptr && lstrcmpW(pszName, s->szWatermarkName) == 0)
      shown = ppsz[i];
    if (pszName != nullptr) LocalFree(pszName);
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  // (a watermark of the user's own, which the item does not list, leaves it)
  if (!shown.empty() && lstrcmpiW(SCurrentOption(u"Watermarks").c_str(), shown.c_str()) != 0)
    CCVCommon::ISelectOptionByKeyword(p, u"Watermarks", shown.c_str(), OEMCUIP_DOCPROP);
}

void CCVUIContext::VFollowGrayChoice(LPCWSTR pszFeature) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || pszFeature == nullptr) return;
  const std::u16string option = SCurrentOption(pszFeature);
  // An empty option must stop here. Further down, CVColorOptions and CVPrintInGrayScale count
  // whatever is not "Color" or "FALSE" as gray, so a missing value would switch the job to gray.
  if (option.empty()) return;
  bool fGray = false;
  if (lstrcmpiW(pszFeature, u"ColorMode") == 0) fGray = CVIsMonochromeColorMode(option);
  else if (lstrcmpiW(pszFeature, u"CVColorasGray") == 0) fGray = lstrcmpiW(option.c_str(), u"TRUE") == 0;
  else if (lstrcmpiW(pszFeature, u"CVColorOptions") == 0) fGray = lstrcmpiW(option.c_str(), u"Color") != 0;
  else if (lstrcmpiW(pszFeature, u"CVPrintInGrayScale") == 0) fGray = lstrcmpiW(option.c_str(), u"FALSE") != 0;
  else return;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  // One gray decision is written to the working devmode, the pages' state, the driver's colour
  // item and the public devmode, so that they agree. In the colour item option 0 is gray and
  // option 1 is colour.
  cvxui::SetPrintInGray(p, pdm, fGray);
  PRIVATEDEVMODE* s = PState();
  // The state may be the very devmode handled just above, in which case it needs no second update.
  if (s != pdm) CVSetPrintInGray(s, nullptr, fGray);
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_COLOR, 0, fGray ? 0 : 1);
  if (p->pPublicDM != nullptr) {
    p->pPublicDM->dmColor = fGray ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    // A DEVMODE member counts only when its bit is set in dmFields; without DM_COLOR the new
    // dmColor could be ignored.
    p->pPublicDM->dmFields |= DM_COLOR;
  }
}

void CCVUIContext::VRunPdlFixUps(BOOL fItemChanged) {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr) return;
  if (pdm->dwPDLType == CV_PDL_PS) VResetPostScriptItemForWatermark();
  if (pdm->dwPDLType == CV_PDL_PCL5 && BWatermarkTextNeedsUnicode()) VSelectVectorGraphicsMode();
  // The copy has to come before VUpdateFirstPlainItem, which reads the driver's page order to
  // decide on its lock. In the other order, the lock would follow the page order from before the
  // change.
  if (fItemChanged) VCopyPageOrderAndOrientation();
  VUpdateFirstPlainItem();
}

// ---- the driver-item filter

void CCVUIContext::VHideDriverOptItems(const CVSHEETINFO* pInfo) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (p == nullptr || pdm == nullptr) return;
  // PostScript printers carry several features under other keywords, such as JCLEconomode for
  // Economode or StapleLocation for Stapling. This flag picks the spelling to hide in the lists
  // below.
  const bool ps = pdm->dwPDLType == CV_PDL_PS;
  const bool simplified = BHasCurrentOption(u"CVSimplifiedUI") != FALSE;
  auto hide = [&](std::initializer_list<LPCWSTR> features) {
    // The result is ignored on purpose of the loop: one list serves many printers, and a feature
    // that cannot be hidden does not stop the ones after it.
    for (LPCWSTR f : features) CCVCommon::IHideFeatureItem(p, f, OEMCUIP_DOCPROP);
  };
  auto hidePrinter = [&](LPCWSTR f) { CCVCommon::IHideFeatureItem(p, f, OEMCUIP_PRNPROP); };
  // Returns its code, unlike the two helpers above, because the media type step further down needs
  // to know whether the item was really hidden.
  auto hideId = [&](BYTE b) { return CCVCommon::IHideItemByDMPubID(p, b, -1); };

  // 1, 2: pages per sheet, quality and the features the pages show
  VHideNupItem();
  hideId(DMPUB_PRINTQUALITY);
  hide({u"PrintQualityGroup", u"PrintQuality", u"PrintFinish", u"CVXMLFileUsed", u"CVPrintPreview",
        u"CVEWSPrintPreview", u"CVScaleToPaper", u"CVMarginType", u"CVLayoutType", u"CVPrintWithMargins",
        u"CVBorderless", u"CVCenterOnPage", ps ? u"JCLEconomode" : u"Economode", u"OHTInterleave", u"OutputBin",
        ps ? u"StapleLocation" : u"Stapling", u"CVEmulateTonerlineMargins", u"CVSymmetricMargins",
        u"CVAutoDuplexScaling", u"ColorMode", u"CVOrientRotate180", u"CVOrientation", u"CVDriverData",
        u"CVTransverse", u"DeviceResolution", u"CVAutoEnhance", u"CVPicMend"});
  // 3, 4: the simplified UI and the print path
  if (!simplified) {
    hide({u"CVMirrorPrint", u"CVQuietPrinting", u"CVMinimizeMargins", u"CVPosterPrintingOptionSUI"});
  } else if (ps || !BIsWidebedPrinter()) {
    hideId(DMPUB_ICMINTENT);
    hideId(DMPUB_ICMMETHOD);
    hideId(DMPUB_COPIES_COLLATE);
    hidePrinter(u"ManualDuplex");
  }
  if (pdm->dwEMFLevel == 1) hide({u"CVMinimizeMargins", u"CVPosterPrintingOptionSUI"});
  // 5: the PostScript mirror item
  if (ps) {
    // The mirror item is a plain one and can be found only by position. It is committed only when
    // the hide flag is newly set, so running the filter again does not send another update.
    if (OPTITEM* pMirror = BindPlainItem(p, IGetMirrorItemPosition(pInfo))) {
      if (!(pMirror->Flags & OPTIF_HIDE)) {
        pMirror->Flags |= OPTIF_HIDE;
        BindCommit(p, pMirror);
      }
    }
  }
  // 6 to 8: colour, drying and folding data
  hide({u"CVCMYK", u"CVRGB", u"CVBlackPoint", u"CVQKDColorMgmt", u"CVPantone", u"CVCyanBrightness",
        u"CVMagentaBrightness", u"CVYellowBrightness", u"CVBlackBrightness", u"CVAdvColorAdjustments",
        u"CVAdvancedAdjstmentsRange", u"CVBidiInputBin"});
  if (ps) hide({u"JCLCVDryTime", u"JCLCVInkVolume"});
  else hide({u"CVDryTime", u"CVInkVolume", u"CVOverSpray"});
  hide({u"FaceControl", u"CVImageShiftKestrel", u"CVPewterFoldAdjustments", u"FoldInward", u"FoldReverseOpening",
        u"FoldReverseStackOrder", u"FoldCreaseOnly", u"FoldFineTune1", u"FoldFineTune2"});
  // 9, 10: colour management that proof printing or ICM input decides
  if (BIsPrintProofOn(p->hPrinter)) {
    hideId(DMPUB_ICMINTENT);
    hideId(DMPUB_ICMMETHOD);
    hideId(DMPUB_COPIES_COLLATE);
  }
  {
    // It is enough that "ICM" is among the options of CVInputColorSpace; it need not be the
    // selected one. The keywords are read here, ahead of the step that hides that feature.
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    bool icm = false;
    if (CCVCommon::IGetOptionKeywords(p, u"CVInputColorSpace", &ppsz, &c, OEMCUIP_DOCPROP) == CV_OPT_OK)
      for (DWORD i = 0; i < c && !icm; i++) icm = ppsz[i] != nullptr && lstrcmpiW(ppsz[i], u"ICM") == 0;
    if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
    if (icm) {
      hideId(DMPUB_ICMINTENT);
      hideId(DMPUB_ICMMETHOD);
    }
  }
  // 11: links and service entries
  hide({u"CVPaperSizeALMConstraints", u"CVImageShift", u"CVLinkDeck_Onlinediagnostictools",
        u"CVLinkDeck_Supportandtroubleshooting", u"CVLinkDeck_Productmanuals", u"CVLinkDeck_Checkfordriverupdates",
        u"CVLinkDeck_Colorprintingaccessusage", u"CVLinkDeck_Ordersupplies", u"CVLinkDeck_Showmehow",
        u"PSServices_DeviceandSuppliesStatus", u"PSServices_Printcolorusagejoblog",
        u"PSServices_LaunchEmbeddedWebServer", u"PSServices_StatusofMyPrinter", u"PSServices_StatusofMyPrinterMediaInk",
        u"PSServices_AccessUserDocumentation", u"CVCustomDUplexableRange", u"CVReverseOrderForFold_Stitch"});
  // 12, 13
  if (ps) {
    hideId(DMPUB_SCALE);
    // Only option 2 of the orientation is hidden here; the item and its other options stay in the
    // tree.
    CCVCommon::IHideItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, 2);
    hide({u"CMYKInks", u"JCLQuickDots", u"CVColorasGray"});
  }
  hide({u"QuickDots", u"CVLpiSelection", u"CVStaplingOpposed", u"CVStraightPaperPath", u"CVVersionString",
        u"CVTilingSelection", u"CVPrintInSepia"});
  hide({PFindItem(u"JCLCVPrintInGrayScale") != nullptr ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale",
        u"CVNeutralGrays"});
  // 14: the public items the pages show
  hideId(DMPUB_DEFSOURCE);
  // Remembered only when the hide succeeded. This method sets the flag but does not reset it.
  if (hideId(DMPUB_MEDIATYPE) == CV_OPT_OK) m_fMediaItemHidden = TRUE;
  hideId(DMPUB_QUALITY);
  hideId(DMPUB_OUTPUTBIN);
  hideId(DMPUB_COLOR);
  // 15 to 17: data carriers and features the pages present
  hide({u"JRConstraints", u"JRHDInstalled", u"JRHDNotInstalled", u"CVHueGuard", u"CVPrintQuality",
        u"CVManualDuplexDialogItems", u"CVManualFeedOrientation", u"CVOutputBinOrientation", u"Punching", u"Folding",
        u"CVPaperSizeDuplexConstraints", u"CVMediaTypeDuplexConstraints", u"CVBorderLessAutoFit", u"CVBorderLessPhoto",
        u"CVCovers", u"Front_Cover_from_Feeder_InputBin", u"Front_Cover_InputBin", u"Back_Cover_from_Feeder_InputBin",
        u"Back_Cover_InputBin", u"First_Page_State", u"Other_Pages_State", u"Last_Page_State",
        u"Front_Cover_from_Feeder_ChkBox", u"Front_Cover_ChkBox", u"Back_Cover_ChkBox", u"Back_Cover_from_Feeder_ChkBox"});
  hide({ps ? u"JCLCVPrintOnBothSidesManually" : u"CVPrintOnBothSidesManually"});
  hide({u"CVPosterPrinting", u"CVPosterPrintingOption", u"CVMediaTypeTreeviewPopup", u"CVTLMargins", u"CVSendPJLUsageCmd",
        u"PQDPI", u"CVDuplicateJobNameOverride", u"CVRedEyeReduction", u"CVEdgeBoost", u"CVSharpness", u"CVShadowLift",
        u"CVContrast", u"CVSmoothing", u"CVLumagraph", u"CVInputColorSpace", u"CVIntent", u"CVInstalledPrintCartridges",
        u"CVAdvancedColorSetting", u"CVICCProfileName"});
  // 18: letterhead stays where the automatic duplex unit and the own
  // print processor serve it
  if (!(BIsDuplexUnitAvailable(FALSE) && pdm->dwEMFLevel == 3)) hide({u"AlternateLetterHead"});
  // 19
  hide({u"PostScriptCustomPageSize", u"CVDisplayPrintingHelp"});
  hidePrinter(u"CVCleaningFilesData");
  hidePrinter(u"PSServicesOption");
  hide({u"CVMaximumDetail", u"CVOptimizeFor", u"CVEnableCropLines", u"CVRemoveMarginsBetweenPages",
        u"CVDisableAutoCutter", u"CVSaveRollPaper", u"CVPSAutoScaling", u"CVPSDocumentOptions",
        u"CVReportSymmetricMargins", u"CVDocPropResourceData", u"RGBColor", u"CVLinkDeck", u"CVColorOptions",
        u"CVColorMgmt", u"CVUseAutoDuplexUnit", u"CVAutorotate", u"CVAccountingTabDisplay", u"CVEmulatedPrinters",
        u"CVColorMgmtOptions", u"CVPaperSizeTreeviewPopup", u"CVPageExceptions", u"CVQKDPQSettings", u"CVMorePasses",
        u"CVQKDGlossEnhancer", u"StandardPrintQuality", u"CVSlider", u"CVPhotoResolution", u"CVEconomode"});
  // 20: the "off" choice of the grayscale item is the page's own
  if (OPTITEM* pGray = PFindItem(u"CVPrintInGrayScale"); pGray != nullptr && pGray->pOptType != nullptr) {
    // The keyword index is used directly as the option index, so the loop is limited by both
    // counts. The item loses just its "FALSE" choice, and hiding by keyword keeps this independent
    // of the display language.
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    if (CCVCommon::IGetOptionKeywords(p, u"CVPrintInGrayScale", &ppsz, &c, OEMCUIP_DOCPROP) == CV_OPT_OK) {
      for (DWORD i = 0; i < c && i < pGray->pOptType->Count; i++) {
        if (ppsz[i] != nullptr && lstrcmpiW(ppsz[i], u"FALSE") == 0) {
          pGray->pOptType->pOptParam[i].Flags |= OPTPF_HIDE;
          break;
        }
      }
    }
    if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
  }
  // 21: items that would print nothing of their own: the graphics mode
  // outside PCL5 (the printer language decides how pages are sent), the
  // second item of printing all text black (the first one stands for both)
  // and the Printing Shortcuts page's copy of the gloss enhancer (the
  // printer takes the one the print-quality options set)
  if (pdm->dwPDLType != CV_PDL_PCL5) hide({u"GraphicsMode"});
  hide({u"PrintAllTextAsBlack", u"CVICDGlossEnhancer"});
  // The universal driver's own TrueType item stands beside the printer's
  // "TrueType Font" (TTAsBitmapsSetting), which decides whether a bit-image
  // choice holds (the settings turn it into a download otherwise): the
  // tree shows the printer's item alone.
  if (PFindItem(u"TTAsBitmapsSetting") != nullptr) hideId(DMPUB_TTOPTION);
  // 22: the raster renderer draws nothing given as objects, so a printer
  // that renders with it prints bitmaps whatever the job asks: while it is
  // the renderer, how the job is sent offers the bitmap choices only, and
  // shows one of them
  VOfferWhatTheRendererSends();
}

// Works in both directions: ObjectMode is hidden while CVRenderExtension is RENDER_PCL3 and shown
// again under another renderer, so it can be called after each change of renderer.
void CCVUIContext::VOfferWhatTheRendererSends() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pSend = PFindItem(u"CVSendJobAsBitmap");
  if (p == nullptr || pSend == nullptr || pSend->pOptType == nullptr || pSend->pOptType->pOptParam == nullptr) return;
  const bool raster = cvxui::SameText(SCurrentOption(u"CVRenderExtension"), u"RENDER_PCL3");
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, u"CVSendJobAsBitmap", &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK) {
    if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
    return;
  }
  std::u16string bitmap;
  bool objectsChosen = false;
  for (DWORD i = 0; i < c && i < pSend->pOptType->Count; i++) {
    if (ppsz[i] == nullptr) continue;
    OPTPARAM& op = pSend->pOptType->pOptParam[i];
    // The first option that is neither ObjectMode nor hidden is kept as the replacement in case
    // the current choice has to go.
    if (lstrcmpiW(ppsz[i], u"ObjectMode") != 0) {
      if (bitmap.empty() && !(op.Flags & OPTPF_HIDE)) bitmap = ppsz[i];
      continue;
    }
    objectsChosen = pSend->Sel == LONG(i);
    // The new flags are worked out first and stored only if they differ, so the item is not marked
    // as changed for nothing.
    const BYTE flags = raster ? BYTE(op.Flags | OPTPF_HIDE) : BYTE(op.Flags & ~OPTPF_HIDE);
    if (flags != op.Flags) {
      op.Flags = flags;
      pSend->Flags |= OPTIF_CHANGED;
    }
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  // A hidden option must not stay selected. With ObjectMode at index 0, Sel 0 and a visible option
  // at index 1, the raster renderer hides option 0 and selects option 1. If no visible bitmap
  // choice exists, the selection stays.
  if (raster && objectsChosen && !bitmap.empty())
    CCVCommon::ISelectOptionByKeyword(p, u"CVSendJobAsBitmap", bitmap.c_str(), OEMCUIP_DOCPROP);
}

// The driver keeps a USERDATA record behind the item's UserData, and its keyword is a narrow
// string that is converted with the ANSI code page. Items without a record or keyword give an
// empty string, which callers must test for.
std::u16string ItemFeatureKeyword(const OPTITEM* pItem) {
  if (pItem == nullptr || pItem->UserData == 0) return {};
  const auto* pUser = reinterpret_cast<const USERDATA*>(pItem->UserData);
  if (pUser->pKeyWordName == nullptr) return {};
  LPWSTR psz = nullptr;
  std::u16string s;
  if (CCVCommon::BNarrowToWide(&psz, pUser->pKeyWordName, CP_ACP) && psz != nullptr) s = psz;
  // The converted buffer is released here; the returned string holds its own copy.
  if (psz != nullptr) LocalFree(psz);
  return s;
}
