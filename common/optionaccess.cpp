// The option access layer: features and options by keyword through the UI
// core's two item routines (read the current option, commit an OPTITEM), the
// core's own items found by keyword or by public id, hidden, disabled and
// selected, the collectors of the quick sets, and the option-list cache.
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/winctrl.h"
#include "platform/user/winuser.h"

namespace {


// The keyword lives in the USERDATA block that UserData points to. The pointer returned is
// borrowed from the item, and it is null when the item has no such block.
const char* PszItemKeyword(const OPTITEM& item) {
  auto* ud = reinterpret_cast<const USERDATA*>(item.UserData);
  return ud != nullptr ? ud->pKeyWordName : nullptr;
}

// Only the characters are copied; the terminator is the zero that LPTR left in the extra place.
// The caller frees the copy with LocalFree, and psz must not be null because wcslen reads it at
// once.
LPWSTR PszCopy(LPCWSTR psz) {
  size_t cch = wcslen(psz);
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
  if (p != nullptr) std::memcpy(p, psz, cch * sizeof(WCHAR));
  return p;
}

// At least one slot is allocated, so an empty list still gives a real array and null means nothing
// but lack of memory. The slots start as null, which lets a partly filled array be handed to
// VFreeStringArray with its full count.
LPWSTR* PAllocArray(DWORD c) {
  return static_cast<LPWSTR*>(LocalAlloc(LPTR, (c != 0 ? c : 1) * sizeof(LPWSTR)));
}

// The current option of a feature (ANSI keyword): the two-call pattern; the
// answer is a zero-filled buffer one byte longer than asked for.
int IReadSetting(OEMCUIPPARAM* p, const char* pszFeature, LPWSTR* ppszOption) {
  PFN_DrvGetDriverSetting pfn = p->poemuiobj->pOemUIProcs->DrvGetDriverSetting;
  DWORD cbNeeded = 0, cOptions = 0;
  // The first call passes no buffer and serves only to learn cbNeeded. The results of both calls
  // are ignored: a failed read shows up as a buffer that is still empty.
  pfn(p->poemuiobj, pszFeature, nullptr, 0, &cbNeeded, &cOptions);
  auto* pb = static_cast<char*>(LocalAlloc(LPTR, size_t(cbNeeded) + 1));
  if (pb == nullptr) return CV_OPT_NO_MEMORY;
  pfn(p->poemuiobj, pszFeature, pb, cbNeeded, &cbNeeded, &cOptions);
  int code = CV_OPT_OK;
  // An empty answer counts as "no current option", so the caller gets CV_OPT_NOT_FOUND and not an
  // empty string.
  if (pb[0] == 0) {
    code = CV_OPT_NOT_FOUND;
  } else if (!CCVCommon::BNarrowToWide(ppszOption, pb, CP_ACP)) {
    code = CV_OPT_CONVERSION;
  }
  LocalFree(pb);
  return code;
}

// The whole chain down to the procedure table is tested here, because IReadSetting and
// LUpdateUISetting follow these pointers without further checks.
bool HasUiObject(const OEMCUIPPARAM* p) {
  return p != nullptr && p->poemuiobj != nullptr && p->poemuiobj->pOemUIProcs != nullptr;
}

// Stores a new selection and commits it; the target option's warning mark
// is cleared around the commit and set again.
void VSelect(OEMCUIPPARAM* p, OPTITEM* pItem, LONG lIndex, DWORD dwMode) {
  // The old index is saved before Sel is overwritten, since the commit takes the changed item and
  // the previous selection as separate arguments.
  LONG lPrevious = pItem->Sel;
  pItem->Sel = lIndex;
  pItem->Flags |= OPTIF_CHANGED;
  // An index outside the option list is still stored and committed; it merely has no option whose
  // mark could be cleared.
  OPTPARAM* pParam = pItem->pOptType != nullptr && lIndex >= 0 && lIndex < pItem->pOptType->Count
                         ? &pItem->pOptType->pOptParam[lIndex]
                         : nullptr;
  // The mark is remembered from before the commit. A marked option gets it back whatever the
  // commit did to it, while an option without the mark keeps the flags that the commit left.
  bool fMarked = pParam != nullptr && (pParam->Flags & OPTPF_OVERLAY_WARNING_ICON);
  if (fMarked) pParam->Flags &= BYTE(~OPTPF_OVERLAY_WARNING_ICON);
  CCVCommon::LUpdateUISetting(p, pItem, DWORD(lPrevious), dwMode);
  if (fMarked) pParam->Flags |= OPTPF_OVERLAY_WARNING_ICON;
}

// Commits with the warning mark of an option cleared around the commit.
void VCommitUnmarked(OEMCUIPPARAM* p, OPTITEM* pItem, LONG lOption, DWORD dwPrevious, DWORD dwMode) {
  // Unlike VSelect this touches neither Sel nor OPTIF_CHANGED. The caller sets them first and
  // passes the previous selection itself.
  OPTPARAM* pParam = pItem->pOptType != nullptr && lOption >= 0 && lOption < pItem->pOptType->Count
                         ? &pItem->pOptType->pOptParam[lOption]
                         : nullptr;
  bool fMarked = pParam != nullptr && (pParam->Flags & OPTPF_OVERLAY_WARNING_ICON);
  if (fMarked) pParam->Flags &= BYTE(~OPTPF_OVERLAY_WARNING_ICON);
  CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, dwMode);
  if (fMarked) pParam->Flags |= OPTPF_OVERLAY_WARNING_ICON;
}

// Display names of an item's options that have a text name, in order.
int INamesOfItem(const OPTITEM* pItem, LPWSTR** pppsz, DWORD* pc) {
  // The caller must have checked pOptType. The array has room for every option, but only the first
  // c slots are filled.
  DWORD n = pItem->pOptType->Count;
  LPWSTR* ppsz = PAllocArray(n);
  if (ppsz == nullptr) return CV_OPT_NO_MEMORY;
  DWORD c = 0;
  for (DWORD i = 0; i < n; i++) {
    LPCWSTR pszName = pItem->pOptType->pOptParam[i].pData;
    // Skipped options leave no gap, so a position in the result can differ from the option index.
    // With three options of which the second has no text, c ends at 2 and the third option's name
    // is at position 1.
    if (!BIsNameText(pszName)) continue;
    ppsz[c] = PszCopy(pszName);
    if (ppsz[c] == nullptr) {
      // Slot c is the one that failed and is null, so the c names before it are all there is to
      // free.
      CCVCommon::VFreeStringArray(ppsz, c);
      return CV_OPT_NO_MEMORY;
    }
    c++;
  }
  *pppsz = ppsz;
  *pc = c;
  return CV_OPT_OK;
}

int IHideOrDisable(OEMCUIPPARAM* p, OPTITEM* pItem, DWORD dwFlag, int iAlready, DWORD dwMode) {
  // A flag that is already set is reported with the caller's own code, and nothing is committed
  // again.
  if (pItem->Flags & dwFlag) return iAlready;
  pItem->Flags |= dwFlag;
  // The selection does not change here, so the current Sel is passed as the previous one too.
  CCVCommon::LUpdateUISetting(p, pItem, DWORD(pItem->Sel), dwMode);
  return CV_OPT_OK;
}

LPWSTR PszDecimal(LONG l) {
  // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 places are
  // enough. The last place is set to zero by hand because _snwprintf adds no terminator when the
  // text fills the buffer.
  WCHAR sz[16];
  _snwprintf(sz, 16, u"%ld", long(l));
  sz[15] = 0;
  return PszCopy(sz);
}

// ---- option-list cache entries
struct OptionListEntry {
  // An entry owns its name, its array and the strings in it. They are separate copies, so a caller
  // may free the list it was given without touching the cache.
  LPWSTR pszFeature;
  LPWSTR* ppszKeywords;
  DWORD cKeywords;
};

// Null slots stay null at the same position, so the copy has the same indexes as the source. A
// null result means lack of memory, even for c = 0, because PAllocArray still returns an array
// then.
LPWSTR* PCopyArray(LPWSTR const* ppsz, DWORD c) {
  LPWSTR* ppCopy = PAllocArray(c);
  if (ppCopy == nullptr) return nullptr;
  for (DWORD i = 0; i < c; i++) {
    if (ppsz[i] == nullptr) continue;
    ppCopy[i] = PszCopy(ppsz[i]);
    if (ppCopy[i] == nullptr) {
      CCVCommon::VFreeStringArray(ppCopy, c);
      return nullptr;
    }
  }
  return ppCopy;
}

}  // namespace

// The text returned belongs to the option and must not be freed. Null covers a missing item, an
// index out of range and an option whose pData is not a text name.
LPCWSTR PszOptionText(const OPTITEM* pItem, LONG i) {
  if (pItem == nullptr || pItem->pOptType == nullptr || i < 0 || i >= pItem->pOptType->Count) return nullptr;
  LPCWSTR psz = pItem->pOptType->pOptParam[i].pData;
  return BIsNameText(psz) ? psz : nullptr;
}

// ---- reading by keyword

int CCVCommon::IGetFeatureOption(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPWSTR* ppszOption) {
  // The output is cleared before the arguments are checked, so a caller that ignores the code
  // finds null and not an old pointer.
  if (ppszOption != nullptr) *ppszOption = nullptr;
  if (!HasUiObject(p) || pszFeature == nullptr || ppszOption == nullptr) return CV_OPT_BAD_ARGUMENT;
  // The UI core's read routine takes an ANSI keyword, so the wide feature name is converted first.
  // On success the caller owns *ppszOption and frees it with LocalFree.
  LPSTR pszAnsi = nullptr;
  if (!BWideToNarrow(pszFeature, &pszAnsi, CP_ACP)) return CV_OPT_CONVERSION;
  int code = IReadSetting(p, pszAnsi, ppszOption);
  LocalFree(pszAnsi);
  return code;
}

// Keywords are compared without regard to case, and the first matching item wins. The item stays
// owned by the UI core's array.
int CCVCommon::IFindFeatureOptItem(OEMCUIPPARAM* p, LPCWSTR pszFeature, OPTITEM** ppItem) {
  if (ppItem != nullptr) *ppItem = nullptr;
  if (p == nullptr || p->pDrvOptItems == nullptr || pszFeature == nullptr || ppItem == nullptr) {
    return CV_OPT_BAD_ARGUMENT;
  }
  LPSTR pszAnsi = nullptr;
  if (!BWideToNarrow(pszFeature, &pszAnsi, CP_ACP)) return CV_OPT_CONVERSION;
  int code = CV_OPT_NOT_FOUND;
  for (DWORD i = 0; i < p->cDrvOptItems; i++) {
    const char* pszKeyword = PszItemKeyword(p->pDrvOptItems[i]);
    if (pszKeyword == nullptr || _stricmp(pszKeyword, pszAnsi) != 0) continue;
    *ppItem = &p->pDrvOptItems[i];
    // CV_OPT_OK promises a non-null pOptType, and the callers that read Count straight away depend
    // on that. An item without one is still stored in *ppItem, but with an error code.
    code = p->pDrvOptItems[i].pOptType != nullptr ? CV_OPT_OK : CV_OPT_BAD_ARGUMENT;
    break;
  }
  LocalFree(pszAnsi);
  return code;
}

// The index is found in three steps: the current option's keyword is read, mapped to its display
// name, and the name is looked up among the item's options. On failure *piIndex is left as it was.
int CCVCommon::IGetFeatureOptionIndex(OEMCUIPPARAM* p, LPCWSTR pszFeature, int* piIndex) {
  if (!HasUiObject(p) || piIndex == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  int code = IFindFeatureOptItem(p, pszFeature, &pItem);
  if (code != CV_OPT_OK) return code;
  LPWSTR pszOption = nullptr;
  code = IGetFeatureOption(p, pszFeature, &pszOption);
  if (code != CV_OPT_OK) return code;
  // The keyword moves to a local buffer so that the allocated one can be freed at once, before the
  // later returns. Text beyond 259 characters is cut off.
  WCHAR szOption[260];
  lstrcpynW(szOption, pszOption, 260);
  LocalFree(pszOption);
  // The mapping is called on an object because it gets its keywords through m_OptionListCache.
  // When the list is not cached, it is built by selecting the options one after another, so asking
  // for an index can cause commits.
  CCVCommon helper;
  LPWSTR pszName = nullptr;
  code = helper.IGetOptionDisplayNameEx(p, pszFeature, szOption, &pszName);
  if (code != CV_OPT_OK) return code;
  code = CV_OPT_NO_SUCH_OPTION;
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    LPCWSTR pszData = pItem->pOptType->pOptParam[i].pData;
    // The comparison is exact, since both texts come from the same pData. If two options share a
    // display name, the first index is the answer.
    if (BIsNameText(pszData) && wcscmp(pszData, pszName) == 0) {
      *piIndex = i;
      code = CV_OPT_OK;
      break;
    }
  }
  LocalFree(pszName);
  return code;
}

// An item carries display names but no option keywords. They are therefore found by selecting the
// options in turn and reading back the feature's setting, with the starting selection restored at
// the end.
int CCVCommon::IGetOptionKeywords(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPWSTR** pppsz, DWORD* pc, DWORD dwMode) {
  if (pppsz != nullptr) *pppsz = nullptr;
  if (pc != nullptr) *pc = 0;
  if (!HasUiObject(p) || pppsz == nullptr || pc == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  // Any failure to find the item leads here, not just a missing one. Bad input, such as a null
  // feature name, is then refused by IGetFeatureOption.
  if (IFindFeatureOptItem(p, pszFeature, &pItem) != CV_OPT_OK) {
    // No item of its own: the one current option.
    LPWSTR pszOption = nullptr;
    int code = IGetFeatureOption(p, pszFeature, &pszOption);
    if (code != CV_OPT_OK) return code;
    LPWSTR* ppsz = PAllocArray(1);
    if (ppsz == nullptr) {
      LocalFree(pszOption);
      return CV_OPT_NO_MEMORY;
    }
    // The array takes over the string, so one VFreeStringArray call by the caller releases both.
    ppsz[0] = pszOption;
    *pppsz = ppsz;
    *pc = 1;
    return CV_OPT_OK;
  }
  DWORD n = pItem->pOptType->Count;
  LPWSTR* ppsz = PAllocArray(n);
  if (ppsz == nullptr) return CV_OPT_NO_MEMORY;
  LONG lStart = pItem->Sel;
  int code = CV_OPT_OK;
  for (DWORD i = 0; i < n; i++) {
    // With three options and Sel at 1, the commits are 0, 1, 2 and then 1 again. Slot i must hold
    // the keyword of option i, because IMapKeywordToName pairs keywords and names by position.
    VSelect(p, pItem, LONG(i), dwMode);
    if (IGetFeatureOption(p, pszFeature, &ppsz[i]) != CV_OPT_OK) {
      // One unreadable option spoils the positions, so the whole list is dropped. The loop is left
      // with break and not return, so that the selection is still restored below.
      VFreeStringArray(ppsz, n);
      ppsz = nullptr;
      code = CV_OPT_READ_BACK;
      break;
    }
  }
  // This runs before the code is tested, so a failed enumeration also gives back the starting
  // option. No commit is needed when the walk ended on that option.
  if (pItem->Sel != lStart) VSelect(p, pItem, lStart, dwMode);
  if (code != CV_OPT_OK) return code;
  *pppsz = ppsz;
  *pc = n;
  return CV_OPT_OK;
}

int CCVCommon::IGetOptionDisplayNames(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPWSTR** pppsz, DWORD* pc) {
  if (pppsz != nullptr) *pppsz = nullptr;
  if (pc != nullptr) *pc = 0;
  if (p == nullptr || pppsz == nullptr || pc == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  // The names are read directly from the item, so unlike IGetOptionKeywords this changes no
  // selection and needs no UI object.
  int code = IFindFeatureOptItem(p, pszFeature, &pItem);
  if (code != CV_OPT_OK) return code;
  return INamesOfItem(pItem, pppsz, pc);
}

namespace {

// The display name at the keyword's position; with fSkipFirst the first
// keyword has no name (a paper source list one longer than its names).
int IMapKeywordToName(CCVCommon* pCommon, OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszOption,
                      LPWSTR* ppszName, bool fSourceRule) {
  if (ppszName != nullptr) *ppszName = nullptr;
  if (p == nullptr || pszOption == nullptr || ppszName == nullptr) return CV_OPT_BAD_ARGUMENT;
  LPWSTR* ppszKeywords = nullptr;
  LPWSTR* ppszNames = nullptr;
  DWORD cKeywords = 0, cNames = 0;
  // The two lists share no key except the position, so both are fetched in full and compared by
  // length before any keyword is mapped.
  int codeKeywords = pCommon->IGetOptionKeywordsCached(p, pszFeature, &ppszKeywords, &cKeywords, OEMCUIP_DOCPROP);
  int codeNames = CCVCommon::IGetOptionDisplayNames(p, pszFeature, &ppszNames, &cNames);
  // This code stands for a list that could not be read as well as for lengths that do not match;
  // the more exact codes of the two fetches are not passed on.
  int code = CV_OPT_BAD_ARGUMENT;
  if (codeKeywords == CV_OPT_OK && codeNames == CV_OPT_OK) {
    DWORD first = 0;
    bool fOk = cKeywords == cNames;
    // With 4 keywords and 3 names for InputBin, first becomes 1, so keyword 1 maps to name 0 and
    // keyword 3 to name 2. Keyword 0 is not compared at all, and asking for it gives
    // CV_OPT_NO_SUCH_OPTION. The feature name cannot be null here, because the cached fetch has
    // refused that.
    if (!fOk && fSourceRule &&
        (wcscmp(pszFeature, u"InputBin") == 0 || wcscmp(pszFeature, u"InputSlot") == 0) &&
        cKeywords == cNames + 1) {
      first = 1;
      fOk = true;
    }
    if (fOk) {
      code = CV_OPT_NO_SUCH_OPTION;
      for (DWORD k = first; k < cKeywords; k++) {
        if (ppszKeywords[k] == nullptr || _wcsicmp(ppszKeywords[k], pszOption) != 0) continue;
        LPCWSTR pszName = ppszNames[k - first];
        *ppszName = pszName != nullptr ? PszCopy(pszName) : nullptr;
        code = *ppszName != nullptr ? CV_OPT_OK : CV_OPT_NO_MEMORY;
        break;
      }
    }
  }
  // Both lists are private copies and are freed on success and failure alike; the name handed out
  // is a copy of its own.
  CCVCommon::VFreeStringArray(ppszKeywords, cKeywords);
  CCVCommon::VFreeStringArray(ppszNames, cNames);
  return code;
}

}  // namespace

// This form demands lists of equal length for all features.
int CCVCommon::IGetOptionDisplayName(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszOption, LPWSTR* ppszName) {
  return IMapKeywordToName(this, p, pszFeature, pszOption, ppszName, false);
}

// This form also accepts one extra keyword at the front of the InputBin and InputSlot lists.
int CCVCommon::IGetOptionDisplayNameEx(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszOption, LPWSTR* ppszName) {
  return IMapKeywordToName(this, p, pszFeature, pszOption, ppszName, true);
}

// The search selects options in turn and compares the keyword read back. It returns -1 for
// unusable arguments or a missing item, but pOptType->Count when no option matches, so a caller
// has to test the upper bound as well.
int CCVCommon::IFindOptionIndexByKeyword(CVOPTIONSEARCH* pSearch) {
  if (pSearch == nullptr || pSearch->pszFeature == nullptr || pSearch->pszOption == nullptr ||
      !HasUiObject(pSearch->pParam)) {
    return -1;
  }
  OEMCUIPPARAM* p = pSearch->pParam;
  OPTITEM* pItem = pSearch->pItem;
  // An item supplied by the caller saves the lookup; otherwise it is found by the feature keyword.
  if (pItem == nullptr && IFindFeatureOptItem(p, pSearch->pszFeature, &pItem) != CV_OPT_OK) pItem = nullptr;
  if (pItem == nullptr || pItem->pOptType == nullptr) return -1;
  LONG lStart = pItem->Sel;
  int i = 0;
  for (; i < pItem->pOptType->Count; i++) {
    VSelect(p, pItem, i, OEMCUIP_DOCPROP);
    LPWSTR pszOption = nullptr;
    // The comparison runs only after a successful read, which keeps a null pszOption away from
    // _wcsicmp.
    bool fMatch = IGetFeatureOption(p, pSearch->pszFeature, &pszOption) == CV_OPT_OK &&
                  _wcsicmp(pszOption, pSearch->pszOption) == 0;
    if (pszOption != nullptr) LocalFree(pszOption);
    if (fMatch) break;
  }
  // The starting selection is always committed again.
  LONG lPrevious = pItem->Sel;
  if (pItem->Sel != lStart) {
    pItem->Sel = lStart;
    pItem->Flags |= OPTIF_CHANGED;
  }
  // The option that the search stopped on is passed as the previous one; it was saved before Sel
  // was put back.
  VCommitUnmarked(p, pItem, lStart, DWORD(lPrevious), OEMCUIP_DOCPROP);
  return i;
}

// The two arrays run in parallel: slot k holds a feature and its current option. They are handed
// out even when the return code reports a problem, and an option that could not be read is null,
// so callers must check the slots.
int CCVCommon::IGetAllFeatureSettings(OEMCUIPPARAM* p, LPWSTR** pppszFeatures, LPWSTR** pppszOptions, DWORD* pc) {
  if (pppszFeatures != nullptr) *pppszFeatures = nullptr;
  if (pppszOptions != nullptr) *pppszOptions = nullptr;
  if (pc != nullptr) *pc = 0;
  if (!HasUiObject(p) || p->pDrvOptItems == nullptr || pppszFeatures == nullptr || pppszOptions == nullptr ||
      pc == nullptr) {
    return CV_OPT_BAD_ARGUMENT;
  }
  LPWSTR* ppszFeatures = PAllocArray(p->cDrvOptItems);
  LPWSTR* ppszOptions = PAllocArray(p->cDrvOptItems);
  if (ppszFeatures == nullptr || ppszOptions == nullptr) {
    if (ppszFeatures != nullptr) LocalFree(ppszFeatures);
    if (ppszOptions != nullptr) LocalFree(ppszOptions);
    return CV_OPT_NO_MEMORY;
  }
  int code = CV_OPT_OK;
  DWORD k = 0;
  for (DWORD i = 0; i < p->cDrvOptItems; i++) {
    const char* pszKeyword = PszItemKeyword(p->pDrvOptItems[i]);
    if (pszKeyword == nullptr) continue;
    if (!BNarrowToWide(&ppszFeatures[k], pszKeyword, CP_ACP)) {
      // k does not move, so the next item uses this slot and no feature without a name appears in
      // the result.
      code = CV_OPT_CONVERSION;
      continue;
    }
    int read = IReadSetting(p, pszKeyword, &ppszOptions[k]);
    if (read == CV_OPT_NO_MEMORY) {
      // Both arrays go: nothing half-made is handed out.
      VFreeStringArray(ppszFeatures, p->cDrvOptItems);
      // The full item count is used and not k, because slot k already holds a feature name that k
      // does not count yet.
      VFreeStringArray(ppszOptions, p->cDrvOptItems);
      return CV_OPT_NO_MEMORY;
    }
    if (read == CV_OPT_NOT_FOUND) {
      if (strcmp(pszKeyword, "PaperSize") == 0 || strcmp(pszKeyword, "PageSize") == 0) {
        // A stored form as the paper: the custom size.
        CCVFormStore* pStore = CCVFormStore::PGetInstance();
        // dmFormName is looked up in the form store, and an index of 0 or more means the form is
        // known there.
        if (p->pPublicDM != nullptr && pStore != nullptr &&
            pStore->SFindFormIndex(p->pPublicDM->dmFormName, 1, p->hPrinter) >= 0) {
          ppszOptions[k] = PszCopy(u"CUSTOMSIZE");
        }
        code = CV_OPT_OK;
      } else {
        code = CV_OPT_NOT_FOUND;
      }
    } else if (read != CV_OPT_OK) {
      code = read;
    }
    // The position advances even when the option is null, which keeps features and options
    // aligned.
    k++;
  }
  *pppszFeatures = ppszFeatures;
  *pppszOptions = ppszOptions;
  *pc = k;
  return code;
}

// Only the selected option of an item counts; a warning mark on any other option is no conflict.
BOOL CCVCommon::BAnyOptionInConflict(OEMCUIPPARAM* p) {
  if (p == nullptr || p->pDrvOptItems == nullptr) return FALSE;
  for (DWORD i = 0; i < p->cDrvOptItems; i++) {
    const OPTITEM& item = p->pDrvOptItems[i];
    // Items without a text name are passed over, except the form name item, which is tested in any
    // case.
    if (!BIsNameText(item.pName) && item.DMPubID != DMPUB_FORMNAME) continue;
    // Sel is not an option index for every item: the copies item holds a plain number there. The
    // range test must come before the array access.
    if (item.pOptType == nullptr || item.Sel < 0 || item.Sel >= item.pOptType->Count) continue;
    if (item.pOptType->pOptParam[item.Sel].Flags & OPTPF_OVERLAY_WARNING_ICON) return TRUE;
  }
  return FALSE;
}

// A combo box position need not equal an option index, so the entry's text is matched against the
// option names.
int CCVCommon::IFindOptionIndexOfComboText(int iComboItem, HWND hwndCombo, const OPTITEM* pItem) {
  if (hwndCombo == nullptr || pItem == nullptr || pItem->pOptType == nullptr) return -1;
  LRESULT cch = SendMessageW(hwndCombo, CB_GETLBTEXTLEN, WPARAM(iComboItem), 0);
  if (cch < 0) return -1;
  // CB_GETLBTEXTLEN does not count the terminator, hence the extra place.
  std::vector<WCHAR> text(size_t(cch) + 1, 0);
  if (SendMessageW(hwndCombo, CB_GETLBTEXT, WPARAM(iComboItem), LPARAM(text.data())) < 0) return -1;
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    LPCWSTR pszData = pItem->pOptType->pOptParam[i].pData;
    // A null pData ends the search, whereas an option that merely has no text name is skipped.
    if (pszData == nullptr) return -1;
    if (BIsNameText(pszData) && wcscmp(pszData, text.data()) == 0) return i;
  }
  return -1;
}

// Case is ignored here, unlike in IFindOptionIndexOfComboText, and the first match wins. If the
// count cannot be read it is negative, so the loop does not run and -1 is returned.
int CCVCommon::IFindComboItemByText(LPCWSTR pszText, HWND hwndCombo) {
  if (pszText == nullptr || hwndCombo == nullptr) return -1;
  LRESULT n = SendMessageW(hwndCombo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    LRESULT cch = SendMessageW(hwndCombo, CB_GETLBTEXTLEN, WPARAM(i), 0);
    if (cch < 0) continue;
    std::vector<WCHAR> text(size_t(cch) + 1, 0);
    SendMessageW(hwndCombo, CB_GETLBTEXT, WPARAM(i), LPARAM(text.data()));
    if (_wcsicmp(text.data(), pszText) == 0) return int(i);
  }
  return -1;
}

// ---- public items

int CCVCommon::IFindOptItemByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, OPTITEM** ppItem) {
  if (ppItem != nullptr) *ppItem = nullptr;
  if (p == nullptr || p->pDrvOptItems == nullptr || ppItem == nullptr) return CV_OPT_BAD_ARGUMENT;
  int seen = 0;
  for (DWORD i = 0; i < p->cDrvOptItems; i++) {
    if (p->pDrvOptItems[i].DMPubID != bDMPubID) continue;
    // The ordinal matters only for id 0, which several items may share: ordinal 2 picks the third
    // of them. For any other id the first match is taken and the ordinal is ignored.
    if (bDMPubID != 0 || seen++ == iOrdinal) {
      *ppItem = &p->pDrvOptItems[i];
      // Success says nothing about pOptType, unlike IFindFeatureOptItem, so callers that need the
      // options test it themselves.
      return CV_OPT_OK;
    }
  }
  return CV_OPT_NOT_FOUND;
}

int CCVCommon::IFindOEMItemByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, OPTITEM** ppItem) {
  if (ppItem != nullptr) *ppItem = nullptr;
  if (p == nullptr || p->pDrvOptItems == nullptr || ppItem == nullptr) return CV_OPT_BAD_ARGUMENT;
  // A missing OEM array is treated like an empty one and ends in CV_OPT_NOT_FOUND.
  for (DWORD i = 0; p->pOEMOptItems != nullptr && i < p->cOEMOptItems; i++) {
    if (p->pOEMOptItems[i].DMPubID == bDMPubID) {
      *ppItem = &p->pOEMOptItems[i];
      return CV_OPT_OK;
    }
  }
  return CV_OPT_NOT_FOUND;
}

int CCVCommon::IGetItemOptionNamesByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, LPWSTR** pppsz,
                                            DWORD* pc) {
  if (pppsz != nullptr) *pppsz = nullptr;
  if (pc != nullptr) *pc = 0;
  if (pppsz == nullptr || pc == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  int code = IFindOptItemByDMPubID(p, bDMPubID, iOrdinal, &pItem);
  if (code != CV_OPT_OK) return code;
  if (pItem->pOptType == nullptr) return CV_OPT_BAD_ARGUMENT;
  return INamesOfItem(pItem, pppsz, pc);
}

int CCVCommon::IGetItemSelectionNameByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, LPWSTR* ppszName) {
  if (ppszName != nullptr) *ppszName = nullptr;
  if (ppszName == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  int code = IFindOptItemByDMPubID(p, bDMPubID, 0, &pItem);
  if (code != CV_OPT_OK) return code;
  // The selection must be a valid option index before its text can be read.
  if (pItem->pOptType == nullptr || pItem->Sel < 0 || pItem->Sel >= pItem->pOptType->Count) {
    return CV_OPT_NO_SUCH_OPTION;
  }
  LPCWSTR pszData = pItem->pOptType->pOptParam[pItem->Sel].pData;
  if (!BIsNameText(pszData)) return CV_OPT_NO_SUCH_OPTION;
  *ppszName = PszCopy(pszData);
  return *ppszName != nullptr ? CV_OPT_OK : CV_OPT_NO_MEMORY;
}

// Up to three name and value pairs are collected, with each value being the item's Sel as decimal
// text. Copies and PageOrder are left out when their item is missing, while Duplex is present in
// every successful result.
int CCVCommon::IGetPublicItemSettings(OEMCUIPPARAM* p, LPWSTR** pppszNames, LPWSTR** pppszValues, DWORD* pc) {
  if (pppszNames != nullptr) *pppszNames = nullptr;
  if (pppszValues != nullptr) *pppszValues = nullptr;
  if (pc != nullptr) *pc = 0;
  if (p == nullptr || pppszNames == nullptr || pppszValues == nullptr || pc == nullptr) return CV_OPT_BAD_ARGUMENT;
  LPWSTR* ppszNames = PAllocArray(3);
  LPWSTR* ppszValues = PAllocArray(3);
  if (ppszNames == nullptr || ppszValues == nullptr) {
    if (ppszNames != nullptr) LocalFree(ppszNames);
    if (ppszValues != nullptr) LocalFree(ppszValues);
    return CV_OPT_NO_MEMORY;
  }
  int code = CV_OPT_OK;
  DWORD c = 0;
  auto add = [&](LPCWSTR pszName, LPWSTR pszValue) {
    ppszNames[c] = PszCopy(pszName);
    // The value is stored before it is tested, so the array owns it even when copying the name
    // failed, and the cleanup below frees it. c counts complete pairs only.
    ppszValues[c] = pszValue;
    if (ppszNames[c] == nullptr || pszValue == nullptr) {
      code = CV_OPT_NO_MEMORY;
      return false;
    }
    c++;
    return true;
  };
  OPTITEM* pItem = nullptr;
  bool fOk = true;
  code = IFindOptItemByDMPubID(p, DMPUB_COPIES_COLLATE, 0, &pItem);
  if (code == CV_OPT_OK) fOk = add(u"Copies", PszDecimal(pItem->Sel));
  if (fOk) {
    // This overwrites the code of the copies lookup, so a missing item does not make the whole
    // call fail.
    code = IFindOEMItemByDMPubID(p, 104, &pItem);
    if (code == CV_OPT_OK) fOk = add(u"PageOrder", PszDecimal(pItem->Sel));
  }
  if (fOk) {
    // Duplex with its selection when the printer has the item, else "NONE".
    if (IFindOptItemByDMPubID(p, DMPUB_DUPLEX, 0, &pItem) == CV_OPT_OK) {
      code = CV_OPT_OK;
      fOk = add(u"Duplex", PszDecimal(pItem->Sel));
    } else {
      code = CV_OPT_OK;
      fOk = add(u"Duplex", PszCopy(u"NONE"));
    }
  }
  if (!fOk) {
    // All three slots are covered and not just c, because the add that failed may have left half a
    // pair at position c.
    VFreeStringArray(ppszNames, 3);
    VFreeStringArray(ppszValues, 3);
    return CV_OPT_NO_MEMORY;
  }
  *pppszNames = ppszNames;
  *pppszValues = ppszValues;
  *pc = c;
  return code;
}

// ---- changes

int CCVCommon::IHideFeatureItem(OEMCUIPPARAM* p, LPCWSTR pszFeature, DWORD dwMode) {
  // The lookup works without a UI object, so it is tested here. Otherwise the flag would be set on
  // the item while LUpdateUISetting refused the commit.
  if (!HasUiObject(p)) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  int code = IFindFeatureOptItem(p, pszFeature, &pItem);
  if (code != CV_OPT_OK) return code;
  return IHideOrDisable(p, pItem, OPTIF_HIDE, CV_OPT_ALREADY_HIDDEN, dwMode);
}

int CCVCommon::IDisableFeatureItem(OEMCUIPPARAM* p, LPCWSTR pszFeature, DWORD dwMode) {
  if (!HasUiObject(p)) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  int code = IFindFeatureOptItem(p, pszFeature, &pItem);
  if (code != CV_OPT_OK) return code;
  return IHideOrDisable(p, pItem, OPTIF_DISABLED, CV_OPT_ALREADY_DISABLED, dwMode);
}

// The options are committed in order from 0 until one reads back as the wanted keyword, and that
// one simply stays selected. With Sel at 2 and the match at 1, the commits are 0 and 1.
int CCVCommon::ISelectOptionByKeyword(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszOption, DWORD dwMode) {
  if (!HasUiObject(p) || pszOption == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  int code = IFindFeatureOptItem(p, pszFeature, &pItem);
  if (code != CV_OPT_OK) return code;
  LONG lStart = pItem->Sel;
  bool fFound = false;
  for (int i = 0; i < pItem->pOptType->Count && !fFound; i++) {
    VSelect(p, pItem, i, dwMode);
    LPWSTR pszRead = nullptr;
    int read = IGetFeatureOption(p, pszFeature, &pszRead);
    if (read == CV_OPT_OK) {
      fFound = _wcsicmp(pszRead, pszOption) == 0;
      LocalFree(pszRead);
    } else {
      // An option that cannot be read does not stop the search. Its code is kept and returned only
      // if no later option matches.
      code = read;
    }
  }
  if (fFound) return CV_OPT_OK;
  // No option has the keyword: the starting one stays selected and the
  // caller is told.
  if (pItem->Sel != lStart) {
    LONG lPrevious = pItem->Sel;
    pItem->Sel = lStart;
    pItem->Flags |= OPTIF_CHANGED;
    VCommitUnmarked(p, pItem, lStart, DWORD(lPrevious), dwMode);
  }
  return code != CV_OPT_OK ? code : CV_OPT_NO_SUCH_OPTION;
}

int CCVCommon::ISelectOptionIndex(OEMCUIPPARAM* p, LPCWSTR pszFeature, int iIndex, DWORD dwMode) {
  OPTITEM* pItem = nullptr;
  int code = IFindFeatureOptItem(p, pszFeature, &pItem);
  if (code != CV_OPT_OK) return code;
  if (iIndex < 0 || iIndex >= pItem->pOptType->Count) return CV_OPT_BAD_ARGUMENT;
  // Choosing the option that is already selected succeeds without a commit.
  if (iIndex != pItem->Sel) VSelect(p, pItem, iIndex, dwMode);
  return CV_OPT_OK;
}

int CCVCommon::ISelectOptionByDisplayName(OEMCUIPPARAM* p, OPTITEM* pItem, LPCWSTR pszName, DWORD dwMode) {
  if (p == nullptr || pItem == nullptr || pszName == nullptr || pItem->pOptType == nullptr) {
    return CV_OPT_BAD_ARGUMENT;
  }
  // The first option whose name matches exactly, case included, is taken. Options without a text
  // name cannot be chosen this way.
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    LPCWSTR pszData = pItem->pOptType->pOptParam[i].pData;
    if (!BIsNameText(pszData) || wcscmp(pszData, pszName) != 0) continue;
    pItem->Sel = i;
    VCommitUnmarked(p, pItem, i, 0, dwMode);
    return CV_OPT_OK;
  }
  return CV_OPT_NO_SUCH_OPTION;
}

// iOrdinal tells items apart only when bDMPubID is 0; see IFindOptItemByDMPubID.
int CCVCommon::IHideItemByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal) {
  OPTITEM* pItem = nullptr;
  int code = IFindOptItemByDMPubID(p, bDMPubID, iOrdinal, &pItem);
  if (code != CV_OPT_OK) return code;
  return IHideOrDisable(p, pItem, OPTIF_HIDE, CV_OPT_ALREADY_HIDDEN, OEMCUIP_DOCPROP);
}

int CCVCommon::IDisableItemByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal) {
  OPTITEM* pItem = nullptr;
  int code = IFindOptItemByDMPubID(p, bDMPubID, iOrdinal, &pItem);
  if (code != CV_OPT_OK) return code;
  return IHideOrDisable(p, pItem, OPTIF_DISABLED, CV_OPT_ALREADY_DISABLED, OEMCUIP_DOCPROP);
}

int CCVCommon::IHideItemOptionByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, int iOption) {
  OPTITEM* pItem = nullptr;
  int code = IFindOptItemByDMPubID(p, bDMPubID, iOrdinal, &pItem);
  if (code != CV_OPT_OK) return code;
  if (pItem->pOptType == nullptr || iOption < 0 || iOption >= pItem->pOptType->Count) return CV_OPT_BAD_ARGUMENT;
  OPTPARAM& param = pItem->pOptType->pOptParam[iOption];
  // An option with the warning mark is reported as hidden already, and its hide flag is not set.
  if (param.Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON)) return CV_OPT_ALREADY_HIDDEN;
  param.Flags |= OPTPF_HIDE;
  LUpdateUISetting(p, pItem, DWORD(pItem->Sel), OEMCUIP_DOCPROP);
  return CV_OPT_OK;
}

int CCVCommon::ISelectItemOptionByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, LONG lValue) {
  OPTITEM* pItem = nullptr;
  int code = IFindOptItemByDMPubID(p, bDMPubID, iOrdinal, &pItem);
  if (code != CV_OPT_OK) return code;
  // For the copies item lValue is a number and not an option index, so it is stored without the
  // range check that follows for other items.
  if (bDMPubID == DMPUB_COPIES_COLLATE) {
    LONG lPrevious = pItem->Sel;
    pItem->Sel = lValue;
    LUpdateUISetting(p, pItem, DWORD(lPrevious), OEMCUIP_DOCPROP);
    return CV_OPT_OK;
  }
  // A value outside the option list changes nothing and still returns CV_OPT_OK, so the code does
  // not prove that lValue was selected.
  if (pItem->pOptType == nullptr || lValue < 0 || lValue >= pItem->pOptType->Count) return CV_OPT_OK;
  OPTPARAM& param = pItem->pOptType->pOptParam[lValue];
  bool fMarked = param.Flags & OPTPF_OVERLAY_WARNING_ICON;
  if (fMarked) param.Flags &= BYTE(~OPTPF_OVERLAY_WARNING_ICON);
  if (lValue != pItem->Sel) {
    LONG lPrevious = pItem->Sel;
    pItem->Sel = lValue;
    pItem->Flags |= OPTIF_CHANGED;
    LUpdateUISetting(p, pItem, DWORD(lPrevious), OEMCUIP_DOCPROP);
  }
  if (fMarked) param.Flags |= OPTPF_OVERLAY_WARNING_ICON;
  return CV_OPT_OK;
}

// This gives the same kind of selection as ISelectItemOptionByDMPubID, but leaves the mark
// handling and the commit to VSelect.
int CCVCommon::IApplyItemOptionByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, LONG lValue) {
  OPTITEM* pItem = nullptr;
  int code = IFindOptItemByDMPubID(p, bDMPubID, iOrdinal, &pItem);
  if (code != CV_OPT_OK) return code;
  if (bDMPubID == DMPUB_COPIES_COLLATE) {
    LONG lPrevious = pItem->Sel;
    pItem->Sel = lValue;
    LUpdateUISetting(p, pItem, DWORD(lPrevious), OEMCUIP_DOCPROP);
    return CV_OPT_OK;
  }
  if (pItem->pOptType == nullptr || lValue < 0 || lValue >= pItem->pOptType->Count || lValue == pItem->Sel) {
    return CV_OPT_OK;
  }
  VSelect(p, pItem, lValue, OEMCUIP_DOCPROP);
  return CV_OPT_OK;
}

// All commits made here pass through this method. It keeps the paper steady: if the paper before
// the commit was a borderless or user custom form, its id and name are written back afterwards,
// whatever the commit put in their place.
BOOL CCVCommon::LUpdateUISetting(OEMCUIPPARAM* p, OPTITEM* pItem, DWORD dwPrevious, DWORD dwMode) {
  if (!HasUiObject(p) || pItem == nullptr) return FALSE;
  // The id has to be read before the commit, which may change the DEVMODE. Zero stands for no
  // paper to restore.
  SHORT sPaper = p->pPublicDM != nullptr ? p->pPublicDM->dmPaperSize : 0;
  BOOL fResult = p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, pItem, dwPrevious, dwMode);
  if (p->pPublicDM == nullptr || sPaper == 0) return fResult;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr) return fResult;
  // This runs whatever the commit returned, and fResult is passed on unchanged.
  if (pStore->BIsBorderlessForm(sPaper, p->hPrinter) || pStore->BIsUserCustomForm(sPaper, p->hPrinter)) {
    p->pPublicDM->dmPaperSize = sPaper;
    CVFORMENTRY form;
    if (pStore->BGetForm(sPaper, p->hPrinter, &form)) {
      // dmFormName has 32 places, so a longer form name is cut to 31 characters and a terminator.
      lstrcpynW(p->pPublicDM->dmFormName, form.szName, 32);
      p->pPublicDM->dmFormName[31] = 0;
    }
  }
  return fResult;
}

// ---- option-list cache

int CCVCommon::IGetOptionKeywordsCached(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPWSTR** pppsz, DWORD* pc,
                                        DWORD dwMode) {
  if (pppsz != nullptr) *pppsz = nullptr;
  if (pc != nullptr) *pc = 0;
  if (pszFeature == nullptr || pppsz == nullptr || pc == nullptr) return CV_OPT_BAD_ARGUMENT;
  // The feature name is the whole key, compared with case. dwMode and p play no part in a hit, so
  // a cached list is returned even for a null p and whatever mode it was built with.
  for (INT_PTR i = 0; i < m_OptionListCache.IGetCount(); i++) {
    auto* pEntry = reinterpret_cast<OptionListEntry*>(m_OptionListCache.GetAt(i));
    if (pEntry == nullptr || wcscmp(pEntry->pszFeature, pszFeature) != 0) continue;
    // The caller gets a copy to free, so the cached strings stay valid for later calls.
    LPWSTR* ppsz = PCopyArray(pEntry->ppszKeywords, pEntry->cKeywords);
    if (ppsz == nullptr) return CV_OPT_NO_MEMORY;
    *pppsz = ppsz;
    *pc = pEntry->cKeywords;
    return CV_OPT_OK;
  }
  if (p == nullptr) return CV_OPT_BAD_ARGUMENT;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  // Enumerating commits every option once, which is the cost that a hit avoids.
  int code = IGetOptionKeywords(p, pszFeature, &ppsz, &c, dwMode);
  if (code != CV_OPT_OK) return code;
  // Kept as enumerated; a failure is never kept.
  auto* pEntry = static_cast<OptionListEntry*>(LocalAlloc(LPTR, sizeof(OptionListEntry)));
  // Failing to store the list does not fail the call: the caller still gets ppsz, and the next
  // request enumerates again.
  if (pEntry != nullptr) {
    pEntry->pszFeature = PszCopy(pszFeature);
    pEntry->ppszKeywords = PCopyArray(ppsz, c);
    pEntry->cKeywords = c;
    ULONG_PTR value = reinterpret_cast<ULONG_PTR>(pEntry);
    // Both copies must exist before the entry is appended at the end of the array. An entry that
    // is freed below is therefore not referenced by the cache, and a stored one is complete.
    if (pEntry->pszFeature == nullptr || pEntry->ppszKeywords == nullptr ||
        !m_OptionListCache.VSetAtGrow(m_OptionListCache.IGetCount(), &value)) {
      if (pEntry->pszFeature != nullptr) LocalFree(pEntry->pszFeature);
      VFreeStringArray(pEntry->ppszKeywords, c);
      LocalFree(pEntry);
    }
  }
  *pppsz = ppsz;
  *pc = c;
  return CV_OPT_OK;
}

// The cache owns its entries as plain pointer values, so the strings, the array and the entry are
// freed by hand, with the entry last because the others are reached through it.
void CCVCommon::VFreeOptionListCache() {
  for (INT_PTR i = 0; i < m_OptionListCache.IGetCount(); i++) {
    auto* pEntry = reinterpret_cast<OptionListEntry*>(m_OptionListCache.GetAt(i));
    if (pEntry == nullptr) continue;
    if (pEntry->pszFeature != nullptr) LocalFree(pEntry->pszFeature);
    VFreeStringArray(pEntry->ppszKeywords, pEntry->cKeywords);
    LocalFree(pEntry);
  }
  // Dropping the freed pointers lets the cache be filled again and makes a second call harmless.
  m_OptionListCache.VSetSize(0);
}
