// Media names known only at run time (the user's own media, the device's
// mailbox bins), the per-user lists behind them, the combo entries drawn
// with the constraint icon and the marker the pages put before constrained
// entries.
#include <cstring>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/registry/registry.h"

namespace {

// Per-user key with one subkey per medium, holding its Name and Category; the key itself carries
// CustomMediaSelected.
const LPCWSTR kMediaListKey = u"Software\\Corvane\\AddNewPaper\\MediaList";

// A visible option whose text is a single space is a free slot for a run-time name. Once a name is
// written the option no longer matches, so a later pass goes on to the slots still free.
bool MediaIsPlaceholder(const OPTPARAM& op) {
  return BIsNameText(op.pData) && !(op.Flags & OPTPF_HIDE) && lstrcmpiW(op.pData, u" ") == 0;
}

// A copy of a name on the core's heap (at most 255 characters).
LPWSTR MediaHeapName(HANDLE hHeap, LPCWSTR pszName) {
  // Taken from the core's heap because the option keeps the pointer after the caller has returned.
  if (hHeap == nullptr || pszName == nullptr) return nullptr;
  auto* psz = static_cast<LPWSTR>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 256 * sizeof(WCHAR)));
  if (psz != nullptr) lstrcpynW(psz, pszName, 256);
  return psz;
}

// A per-user REG_MULTI_SZ list of the device's: the block and the names in it.
BOOL MediaReadList(HANDLE hPrinter, LPCWSTR pszValue, LPWSTR* ppszList, DWORD* pc) {
  // Both outputs are cleared before the read, so a failure leaves a null list and a count of 0. On
  // success the caller owns the block and releases it with LocalFree.
  if (ppszList == nullptr || pc == nullptr) return FALSE;
  *ppszList = nullptr;
  *pc = 0;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVBIDIInfo", pszValue, &pb, &cb) || pb == nullptr) {
    if (pb != nullptr) LocalFree(pb);
    return FALSE;
  }
  // made safe to walk: a terminated list whatever was stored
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, cb + 2 * sizeof(WCHAR)));
  if (psz == nullptr) {
    LocalFree(pb);
    return FALSE;
  }
  // The block is zeroed and two characters longer than the data, so the copy ends in an empty
  // string even when the stored data breaks off inside a name or has an odd length.
  std::memcpy(psz, pb, cb);
  LocalFree(pb);
  const DWORD cch = cb / sizeof(WCHAR);
  DWORD c = 0;
  // Steps from name to name until an empty one. For "A", "B" and the closing empty string the
  // offsets are 0, 2 and 4, where the loop stops with a count of 2. An empty list counts 0 and is
  // still a success.
  for (DWORD at = 0; at < cch && psz[at] != 0; at += (DWORD)std::char_traits<char16_t>::length(psz + at) + 1) c++;
  *ppszList = psz;
  *pc = c;
  return TRUE;
}

}  // namespace

// Finds the user's medium by its exact name and returns the position of its category in the table,
// 0 to 9. An unknown medium, or one whose category is not in the table, gives -1.
int CCVUIContext::IGetUserMediaCategory(LPCWSTR pszMedia) {
  if (pszMedia == nullptr) return -1;
  HKEY hList = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kMediaListKey, 0, KEY_READ, &hList) != ERROR_SUCCESS) return -1;
  // The position is the result, and BDrawMediaComboItem turns it into a one-digit option name. The
  // order is therefore fixed, and the table cannot grow past ten entries without changing that
  // code and the loop bound below.
  static const LPCWSTR kCategories[] = {u"Photo",          u"Coated inkjet",   u"Photo rag",        u"Watercolor",
                                        u"Canvas",         u"Rigid Photo rag", u"Rigid watercolor", u"Rigid Canvas",
                                        u"Brochure",       u"Plain paper"};
  int result = -1;
  for (DWORD i = 0; result < 0; i++) {
    WCHAR szSub[256] = {};
    // Set anew on each turn, because RegEnumKeyExW overwrites it with the length of the name it
    // found.
    DWORD cchSub = 256;
    if (RegEnumKeyExW(hList, i, szSub, &cchSub, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY hSub = nullptr;
    // A subkey that cannot be opened is skipped and the search goes on with the next one.
    if (RegOpenKeyExW(hList, szSub, 0, KEY_READ, &hSub) != ERROR_SUCCESS) continue;
    WCHAR szName[256] = {}, szCategory[256] = {};
    // Leaves room for a terminator in the zeroed buffer, in case the value was stored without one.
    DWORD cb = sizeof szName - sizeof(WCHAR);
    if (RegQueryValueExW(hSub, u"Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(szName), &cb) == ERROR_SUCCESS &&
        lstrcmpW(szName, pszMedia) == 0) {
      cb = sizeof szCategory - sizeof(WCHAR);
      if (RegQueryValueExW(hSub, u"Category", nullptr, nullptr, reinterpret_cast<LPBYTE>(szCategory), &cb) ==
          ERROR_SUCCESS)
        for (int k = 0; k < 10 && result < 0; k++)
          if (lstrcmpW(szCategory, kCategories[k]) == 0) result = k;
    }
    RegCloseKey(hSub);
  }
  RegCloseKey(hList);
  return result;
}

// Returns the stored number and not a truth value: -1 stands for a missing key or value, or one
// that is not a DWORD, so callers must compare and not just test for non-zero.
int BReadCustomMediaSelected() {
  HKEY hList = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kMediaListKey, 0, KEY_READ, &hList) != ERROR_SUCCESS) return -1;
  DWORD dw = 0, cb = sizeof dw, type = 0;
  LONG rc = RegQueryValueExW(hList, u"CustomMediaSelected", nullptr, &type, reinterpret_cast<LPBYTE>(&dw), &cb);
  RegCloseKey(hList);
  return rc == ERROR_SUCCESS && type == REG_DWORD ? (int)dw : -1;
}

// Finds the option of the media type item with exactly this text, or -1. BIsNameText comes first
// because pData does not have to point to a string.
int CCVUIContext::IFindMediaTypeOption(LPCWSTR pszName) {
  OPTITEM* pItem = PFindPublicItem(DMPUB_MEDIATYPE);
  if (pItem == nullptr || pItem->pOptType == nullptr || pszName == nullptr) return -1;
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    LPCWSTR pData = pItem->pOptType->pOptParam[i].pData;
    if (BIsNameText(pData) && lstrcmpW(pData, pszName) == 0) return i;
  }
  return -1;
}

// Translates a media id into its position in the sheet's id list. On FALSE the index is left
// unwritten.
BOOL CCVUIContext::BFindMediaTypeIndex(DWORD dwMediaId, const CVSHEETINFO* pInfo, int* piIndex) {
  if (pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr || piIndex == nullptr) return FALSE;
  for (DWORD i = 0; i < pInfo->cMediaTypes; i++) {
    if (pInfo->pdwMediaTypeIds[i] == dwMediaId) {
      *piIndex = (int)i;
      return TRUE;
    }
  }
  return FALSE;
}

// The list comes from MediaReadList, so the caller has to release it with LocalFree; the same
// holds for BReadOutputBinNames.
BOOL CCVUIContext::BReadUserDefinedMedia(HANDLE hPrinter, LPWSTR* ppszList, DWORD* pc) {
  return MediaReadList(hPrinter, u"UserDefinedMedia", ppszList, pc);
}

BOOL CCVUIContext::BReadOutputBinNames(HANDLE hPrinter, LPWSTR* ppszList, DWORD* pc) {
  return MediaReadList(hPrinter, u"OutputBinNames", ppszList, pc);
}

// Gives the stored names, in list order, to the placeholder options, in option order, until either
// runs out. If ppszNames is given it receives copies of the names used.
int CCVUIContext::IApplyUserDefinedMediaNames(LPWSTR* ppszNames, DWORD* pcNames) {
  // Cleared before the first exit, so the caller can rely on the count whatever the result.
  if (pcNames != nullptr) *pcNames = 0;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pItem = PFindPublicItem(DMPUB_MEDIATYPE);
  if (p == nullptr || pItem == nullptr || pItem->pOptType == nullptr) return CV_OPT_NOT_FOUND;
  LPWSTR pszList = nullptr;
  DWORD c = 0;
  if (!BReadUserDefinedMedia(p->hPrinter, &pszList, &c)) return CV_OPT_NOT_FOUND;
  LPCWSTR pszNext = pszList;
  DWORD used = 0;
  for (int i = 0; i < pItem->pOptType->Count && used < c; i++) {
    OPTPARAM& op = pItem->pOptType->pOptParam[i];
    if (!MediaIsPlaceholder(op)) continue;
    // If the heap fails the option stays a placeholder, but the name is still used up below, which
    // keeps the following names in their places.
    if (LPWSTR pszHeap = MediaHeapName(p->hOEMHeap, pszNext)) op.pData = pszHeap;
    // The caller's array must have room for 256 pointers, and each copy is the caller's to release
    // with LocalFree.
    if (ppszNames != nullptr && pcNames != nullptr && *pcNames < 256) {
      auto* pszCopy = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
      if (pszCopy != nullptr) {
        lstrcpynW(pszCopy, pszNext, 256);
        ppszNames[(*pcNames)++] = pszCopy;
      }
    }
    // Moves past the name and its terminator: from "Matte" at offset 0 to the next name at offset
    // 6.
    pszNext += std::char_traits<char16_t>::length(pszNext) + 1;
    used++;
  }
  LocalFree(pszList);
  return CV_OPT_OK;
}

// Fills the placeholders from the records of one kind. With the records CUSTOM "A",
// CV_EXTENDED_MEDIA "X", CUSTOM "B" and the kind CUSTOM, the first two placeholders become "A" and
// "B".
int CCVUIContext::IApplyMediaRecordNames(DWORD cRecords, const CVMEDIARECORD* pRecords, LPCWSTR pszKind) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pItem = PFindPublicItem(DMPUB_MEDIATYPE);
  if (p == nullptr || pItem == nullptr || pItem->pOptType == nullptr) return CV_OPT_NOT_FOUND;
  if (pRecords == nullptr || pszKind == nullptr) return CV_OPT_BAD_ARGUMENT;
  DWORD next = 0;
  for (int i = 0; i < pItem->pOptType->Count && next < cRecords; i++) {
    OPTPARAM& op = pItem->pOptType->pOptParam[i];
    if (!MediaIsPlaceholder(op)) continue;
    // records of the other kind are passed over
    while (next < cRecords && (pRecords[next].pszKind == nullptr || lstrcmpW(pRecords[next].pszKind, pszKind) != 0))
      next++;
    // No record of this kind is left, so the remaining placeholders stay as they are.
    if (next == cRecords) break;
    // A record without a name still uses up its slot, so the next record goes to the next
    // placeholder.
    if (pRecords[next].pszName != nullptr && pRecords[next].pszName[0] != 0)
      if (LPWSTR pszHeap = MediaHeapName(p->hOEMHeap, pRecords[next].pszName)) op.pData = pszHeap;
    next++;
  }
  return CV_OPT_OK;
}

int CCVUIContext::IApplyCustomMediaNames(DWORD cRecords, const CVMEDIARECORD* pRecords) {
  return IApplyMediaRecordNames(cRecords, pRecords, u"CUSTOM");
}

// Works on the same placeholders as IApplyCustomMediaNames, so whichever runs second gets the
// slots the first one left.
int CCVUIContext::IApplyExtendedMediaNames(DWORD cRecords, const CVMEDIARECORD* pRecords) {
  return IApplyMediaRecordNames(cRecords, pRecords, u"CV_EXTENDED_MEDIA");
}

// Puts the device's bin names on the options of the output bin item, matching options by keyword
// and not by position in the list.
BOOL CCVUIContext::BApplyOutputBinNames() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pItem = PFindItem(u"OutputBin");
  if (p == nullptr || pItem == nullptr || pItem->pOptType == nullptr) return FALSE;
  LPWSTR pszList = nullptr;
  DWORD c = 0;
  if (!BReadOutputBinNames(p->hPrinter, &pszList, &c)) return FALSE;
  LPWSTR* ppsz = nullptr;
  DWORD cKeys = 0;
  int code = CCVCommon::IGetOptionKeywords(p, u"OutputBin", &ppsz, &cKeys, OEMCUIP_DOCPROP);
  if (code == CV_OPT_OK) {
    LPCWSTR pszNext = pszList;
    DWORD used = 0;
    const int count = pItem->pOptType->Count;
    for (int n = 1; n <= count && used < c; n++) {
      std::u16string wanted = u"OutputBin" + std::u16string(std::to_string(n).begin(), std::to_string(n).end());
      // The keyword index is also used on the option list, so it is bounded by both lengths.
      for (DWORD k = 0; k < cKeys && (int)k < count; k++) {
        OPTPARAM& op = pItem->pOptType->pOptParam[k];
        // An option that is hidden or has no text is passed over without using up a name; the name
        // then goes to the next bin that can show it.
        if (ppsz[k] == nullptr || wanted != ppsz[k] || !BIsNameText(op.pData) ||
            (op.Flags & OPTPF_HIDE))
          continue;
        if (LPWSTR pszHeap = MediaHeapName(p->hOEMHeap, pszNext)) op.pData = pszHeap;
        pszNext += std::char_traits<char16_t>::length(pszNext) + 1;
        used++;
        break;
      }
    }
  }
  if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, cKeys);
  LocalFree(pszList);
  // TRUE says that the names and the keywords could be read, even if no option took a name.
  return code == CV_OPT_OK;
}

// Finds the marker anywhere in the text, while BStripMarkerPrefix removes it only from the start.
BOOL CCVUIContext::BHasMarkerPrefix(LPCWSTR pszText) {
  return pszText != nullptr && std::u16string(pszText).find(u"<< ") != std::u16string::npos;
}

BOOL CCVUIContext::BStripMarkerPrefix(LPWSTR pszText) {
  if (pszText == nullptr || std::u16string(pszText, std::min<size_t>(std::char_traits<char16_t>::length(pszText), 256))
                                    .rfind(u"<< ", 0) != 0)
    return FALSE;
  // Copied out first because source and target overlap: "<< Gloss" becomes "Gloss" in the same
  // buffer.
  std::u16string rest = pszText + 3;
  lstrcpynW(pszText, rest.c_str(), 256);
  return TRUE;
}

// Paints one combo entry and, where it applies, the constraint icon. The result tells whether the
// icon question was settled for this item, so FALSE can come back after the text has been drawn.
BOOL CCVUIContext::BDrawMediaComboItem(LPCWSTR pszFeature, BYTE bDMPubID, const DRAWITEMSTRUCT* pDraw, HWND hwndCombo) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  // A non-zero public id takes precedence; the feature name is used when the id is 0.
  OPTITEM* pItem = bDMPubID != 0 ? PFindPublicItem(bDMPubID) : PFindItem(pszFeature);
  if (pItem == nullptr || pItem->pOptType == nullptr || PWorkDevmode() == nullptr || pDraw == nullptr) return FALSE;
  // An item id of -1, sent for an empty combo box, becomes negative here and is turned away.
  const int entry = (int)pDraw->itemID;
  if (entry < 0 || entry > pItem->pOptType->Count) return FALSE;
  HDC hdc = pDraw->hDC;
  RECT rc = pDraw->rcItem;
  if (pDraw->itemState & ODS_FOCUS) DrawFocusRect(hdc, &rc);
  const bool selected = (pDraw->itemState & ODS_SELECTED) != 0;
  COLORREF textOld = SetTextColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  COLORREF backOld = SetBkColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  HBRUSH hBrush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(hdc, &rc, hBrush);
  WCHAR szText[256] = {};
  LRESULT len = SendMessageW(hwndCombo, CB_GETLBTEXTLEN, (WPARAM)entry, 0);
  // The text is fetched only if it fits with its terminator; a longer one leaves szText empty and
  // the row is drawn blank.
  if (len >= 0 && len < 256) SendMessageW(hwndCombo, CB_GETLBTEXT, (WPARAM)entry, reinterpret_cast<LPARAM>(szText));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  // With a base unit width of 8 the text starts 2 * 2 + 27 = 31 pixels from the left edge.
  const int x = rc.left + 2 * (LOWORD(GetDialogBaseUnits()) / 4) + 27;
  const int y = rc.top + ((rc.bottom - rc.top) - tm.tmHeight) / 2;
  ExtTextOutW(hdc, x, y, ETO_CLIPPED | ETO_OPAQUE, &rc, szText, (UINT)std::char_traits<char16_t>::length(szText), nullptr);
  // The device context belongs to the caller, so both colours are put back before leaving.
  SetTextColor(hdc, textOld);
  SetBkColor(hdc, backOld);
  const BYTE id = pItem->DMPubID;
  bool decided = false;
  // Paper sources get no icon from here, and paper sizes get one only for PostScript.
  if (id != DMPUB_DEFSOURCE && (id != DMPUB_FORMNAME || PWorkDevmode()->dwPDLType == CV_PDL_PS)) {
    bool icon = false;
    int option = CCVCommon::IFindOptionIndexOfComboText(entry, hwndCombo, pItem);
    // The text matches no option, so it may be one of the user's own media. Its category then
    // stands in for it: category 3 looks for the option named "3" and takes over that option's
    // warning flag.
    if (option < 0) {
      int category = IGetUserMediaCategory(szText);
      if (category >= 0) {
        std::u16string digit(1, char16_t(u'0' + category));
        int named = IFindMediaTypeOption(digit.c_str());
        if (named >= 0) icon = (pItem->pOptType->pOptParam[named].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
      }
    } else if (option < pItem->pOptType->Count) {
      icon = (pItem->pOptType->pOptParam[option].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
      // On the PostScript paper item a form the user stored carries the
      // core's mark the other way round.
      if (id == DMPUB_FORMNAME && BIsStoredFormAt(option)) icon = !icon;
    }
    // Drawn after the text, whose opaque background would otherwise cover the icon.
    if (icon && m_hConstraintIcon != nullptr)
      DrawIconEx(hdc, rc.left + 2, rc.top + ((rc.bottom - rc.top) - 32) / 2, m_hConstraintIcon, 32, 32, 0, nullptr,
                 DI_NORMAL);
    decided = true;
  }
  DeleteObject(hBrush);
  (void)p;
  return decided ? TRUE : FALSE;
}
