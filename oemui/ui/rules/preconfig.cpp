// Values an administrator pre-configured for the queue, applied when the
// document sheet is built at installation time: the watermark (with its
// entry in the queue's watermark pool) and the print quality the helper
// document's macros worked out; and whether a feature is locked.
#include <cstring>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/uicontext.h"
#include "common/watermarkpool.h"
#include "oemui/ui/xml/xmlrules.h"

namespace {

// Brings values stored with the queue into the working DEVMODE, the watermark pool and the sheet's
// option items. PreconfigText is the single reader behind the watermark, its font and the lock
// queries, and a value it cannot read counts as not configured. The print quality comes instead
// from m_Quality in CCVXmlRules, which must already be filled: VApplyPreconfigQuality turns it
// into hidden and disabled flags, VApplyPreconfigQualityOptions into selections.
const LPCWSTR kPreconfigItems = u"PCFDriverData\\Printing\\DevModeItems";

// A REG_SZ pre-configuration value; false when it cannot be read.
bool PreconfigText(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, std::u16string* pText) {
  BYTE* pb = nullptr;
  if (hPrinter == nullptr || !BReadPrinterDataEx(hPrinter, pszKey, pszValue, &pb) || pb == nullptr) {
    if (pb != nullptr) LocalFree(pb);
    return false;
  }
  // The stored bytes need not end in a null, so the block's size bounds the length: 10 bytes give
  // at most 5 characters.
  const auto* psz = reinterpret_cast<LPCWSTR>(pb);
  *pText = std::u16string(psz, wcsnlen(psz, LocalSize(pb) / sizeof(WCHAR)));
  LocalFree(pb);
  return true;
}

}  // namespace

// Returns 1 on every path so that the enumeration runs to its end. The WMFont face is copied only
// when an installed TrueType font bears exactly that name, case included; a face missing from the
// system leaves szWatermarkFont unchanged.
int CALLBACK IEnumWatermarkFontProc(const LOGFONTW* pFont, const TEXTMETRICW* pMetric, DWORD dwType, LPARAM lParam) {
  (void)pMetric;
  auto* p = reinterpret_cast<OEMCUIPPARAM*>(lParam);
  if (p == nullptr || pFont == nullptr || p->pOEMDM == nullptr) return 1;
  std::u16string face;
  if (dwType == TRUETYPE_FONTTYPE && PreconfigText(p->hPrinter, kPreconfigItems, u"WMFont", &face) &&
      face == pFont->lfFaceName)
    lstrcpynW(static_cast<PRIVATEDEVMODE*>(p->pOEMDM)->szWatermarkFont, face.c_str(), 256);
  return 1;
}

// Three cases decide the pool slot. "Confidential" matches a row, takes its name from string 879
// and goes to slot 1; a text that matches no row is used as it stands and goes to slot 4; without
// a stored value the name stays and slot 0 is written. The result is TRUE only when a value was
// read and a matched row's string could be loaded.
BOOL CCVUIContext::BApplyPreconfigWatermark() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (p == nullptr || w == nullptr) return FALSE;
  BOOL fApplied = FALSE;
  int pool = 0;
  std::u16string value;
  if (PreconfigText(p->hPrinter, kPreconfigItems, u"Watermarks", &value)) {
    struct Row {
      LPCWSTR pszKeyword;
      UINT uString;
      int iPool;
    };
    static const Row kRows[] = {{u"Draft", 878, 2}, {u"Confidential", 879, 1}, {u"SAMPLE", 880, 3}, {u"None", 874, 0}};
    std::u16string name = value;
    pool = 4;
    fApplied = TRUE;
    for (const Row& r : kRows) {
      if (!cvxui::SameText(value, r.pszKeyword)) continue;
      WCHAR sz[300] = {};
      if (BLoadString(r.uString, sz)) {
        name = sz;
        pool = r.iPool;
      } else {
        // A matched keyword whose string cannot be loaded still overwrites name and text, with
        // this fallback, but reports FALSE.
        name = u" [none]";
        pool = 0;
        fApplied = FALSE;
      }
      break;
    }
    lstrcpynW(w->szWatermarkName, name.c_str(), 256);
    lstrcpynW(w->szWatermarkText, name.c_str(), 256);
  }
  HDC hdc = GetDC(nullptr);
  if (hdc != nullptr) {
    EnumFontsW(hdc, nullptr, reinterpret_cast<FONTENUMPROCW>(IEnumWatermarkFontProc), reinterpret_cast<LPARAM>(p));
    ReleaseDC(nullptr, hdc);
  }
  BStoreWatermarkPoolEntry(pool);
  return fApplied;
}

// Serializes the working DEVMODE's watermark into the REG_BINARY value "WatermarkPool:<iPool>", so
// slot 4 becomes "WatermarkPool:4". The result is 0 on every path and says nothing about success.
int CCVUIContext::BStoreWatermarkPoolEntry(int iPool) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (p == nullptr || w == nullptr) return 0;
  CCVWatermarkRecord wm{};
  lstrcpynW(wm.szName, w->szWatermarkName, 256);
  lstrcpynW(wm.szMessage, w->szWatermarkName, 256);
  lstrcpynW(wm.szFont, w->szWatermarkFont, 256);
  wm.dwAngle = w->dwWatermarkAngle;
  wm.dwSize = w->dwWatermarkSize;
  wm.dwAngleMode = w->dwWatermarkDirection;
  wm.lShade = (LONG)w->dwWatermarkShade;
  wm.lStyle = (LONG)w->dwWatermarkStyle;
  wm.dwColor = w->dwWatermarkColorChoice;
  BYTE* pbValue = nullptr;
  if (!BSerializeWatermark(&wm, &pbValue)) return 0;
  // The copy lets the serialized block be freed at once and serves both write attempts below.
  std::vector<BYTE> record(pbValue, pbValue + CV_WATERMARK_POOL_CB);
  LocalFree(pbValue);
  std::string name = "WatermarkPool:" + std::to_string(iPool);
  std::u16string valueName(name.begin(), name.end());
  // The sheet's handle may only read (the installation's capture): the
  // entry then goes through a handle opened by name for the write.
  if (SetPrinterDataExW(p->hPrinter, u"CVPresetRoot\\WatermarkPoolData", valueName.c_str(), REG_BINARY,
                        record.data(), (DWORD)record.size()) != ERROR_SUCCESS &&
      p->pPrinterName != nullptr) {
    std::u16string printer = p->pPrinterName;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE hAdmin = nullptr;
    if (OpenPrinterW(printer.data(), &hAdmin, &all)) {
      SetPrinterDataExW(hAdmin, u"CVPresetRoot\\WatermarkPoolData", valueName.c_str(), REG_BINARY, record.data(),
                        (DWORD)record.size());
      ClosePrinter(hAdmin);
    }
  }
  return 0;
}

// Sets or clears each flag from the macro state, so it can run again after the macros change their
// mind. A group entry is hidden at state 1; the turbo and photo-paper items are disabled at state
// 2. Selections stay as they are.
void CCVUIContext::VApplyPreconfigQuality(CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (p == nullptr || p->poemuiobj == nullptr || w == nullptr || pRules == nullptr) return;
  const CVQUALITYMACROSTATE& q = pRules->m_Quality;
  if (OPTITEM* pGroup = PFindItem(u"PrintQualityGroup"); pGroup != nullptr && pGroup->pOptType != nullptr) {
    for (int i = 0; i < CV_QUALITY_GROUP_COUNT && i < pGroup->pOptType->Count; i++) {
      if (q.aiGroupHidden[i] == 1) pGroup->pOptType->pOptParam[i].Flags |= OPTPF_HIDE;
      else pGroup->pOptType->pOptParam[i].Flags &= ~(DWORD)OPTPF_HIDE;
    }
    // Only flags changed, so the current selection is passed as the previous one.
    CCVCommon::LUpdateUISetting(p, pGroup, (DWORD)pGroup->Sel, OEMCUIP_DOCPROP);
  }
  auto disableWhen = [&](LPCWSTR pszFeature, bool fDisabled) {
    OPTITEM* pItem = PFindItem(pszFeature);
    if (pItem == nullptr) return;
    if (fDisabled) pItem->Flags |= OPTIF_DISABLED;
    else pItem->Flags &= ~(DWORD)OPTIF_DISABLED;
    CCVCommon::LUpdateUISetting(p, pItem, (DWORD)pItem->Sel, OEMCUIP_DOCPROP);
  };
  disableWhen(w->dwPDLType == CV_PDL_PS ? u"JCLCVTurboMode" : u"CVTurboMode", q.iTurboState == 2);
  disableWhen(u"CVPhotoPaperPrinting", q.iPhotoPaperState == 2);
}

// Each step stands alone: a missing feature, an empty keyword or an index out of range skips that
// step and leaves its selection untouched.
void CCVUIContext::VApplyPreconfigQualityOptions(CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->poemuiobj == nullptr || pRules == nullptr) return;
  const CVQUALITYMACROSTATE& q = pRules->m_Quality;
  const bool ps = PState()->dwPDLType == CV_PDL_PS;
  auto setIndex = [&](OPTITEM* pItem, int iIndex) {
    if (pItem == nullptr || pItem->pOptType == nullptr || iIndex < 0 || iIndex >= pItem->pOptType->Count) return;
    // Saved before Sel is overwritten, because LUpdateUISetting is given the old selection.
    DWORD dwPrevious = (DWORD)pItem->Sel;
    pItem->Sel = iIndex;
    pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, OEMCUIP_DOCPROP);
  };
  auto byKeyword = [&](LPCWSTR pszFeature, LPCWSTR pszOption) {
    if (pszOption != nullptr && pszOption[0] != 0 && PFindItem(pszFeature) != nullptr)
      CCVCommon::ISelectOptionByKeyword(p, pszFeature, pszOption, OEMCUIP_DOCPROP);
  };
  // 1. the quality group, unless the one the macros chose is hidden
  if (OPTITEM* pGroup = PFindItem(u"PrintQualityGroup")) {
    // The range test must come first, as it guards the array index; a group number out of range
    // counts as not hidden.
    const bool hidden = q.iSelectedGroup >= 0 && q.iSelectedGroup < CV_QUALITY_GROUP_COUNT &&
                        q.aiGroupHidden[q.iSelectedGroup] == 1;
    if (!hidden) {
      CVOPTIONSEARCH search{};
      search.pParam = p;
      search.pszFeature = u"PrintQualityGroup";
      search.pszOption = q.szExportValue;
      int index = CCVCommon::IFindOptionIndexByKeyword(&search);
      if (index >= 0) setIndex(pGroup, index);
    }
    byKeyword(u"PrintQuality", q.szPrintQuality);
  }
  // 2, 3
  if (OPTITEM* pTurbo = PFindItem(ps ? u"JCLCVTurboMode" : u"CVTurboMode"))
    setIndex(pTurbo, q.iTurboState == 2 ? 0 : q.iTurboSelection);
  // State 2, at which VApplyPreconfigQuality disables the item, forces index 0 whatever the macros
  // chose.
  if (OPTITEM* pPhoto = PFindItem(u"CVPhotoPaperPrinting"))
    setIndex(pPhoto, q.iPhotoPaperState == 2 ? 0 : q.iPhotoPaperChoice);
  // 4. the resolution, on the feature behind the print-quality item
  if (OPTITEM* pQuality = PFindPublicItem(DMPUB_PRINTQUALITY); pQuality != nullptr && pQuality->UserData != 0) {
    const auto* pUser = reinterpret_cast<const USERDATA*>(pQuality->UserData);
    LPWSTR pszFeature = nullptr;
    if (pUser->pKeyWordName != nullptr && CCVCommon::BNarrowToWide(&pszFeature, pUser->pKeyWordName, CP_ACP) &&
        pszFeature != nullptr)
      byKeyword(pszFeature, q.szResolution);
    if (pszFeature != nullptr) LocalFree(pszFeature);
  }
  // 5
  byKeyword(ps ? u"JCLQuickDots" : u"QuickDots", q.szQuickDots);
  byKeyword(u"CVLpiSelection", q.szLpi);
}

// Hands out the stored text whether or not it means locked; the caller owns it and releases it
// with LocalFree. The text is null when the value cannot be read or the allocation fails, and in
// the latter case the returned lock state still holds.
BOOL CCVUIContext::BIsPreconfigValueLocked(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, LPWSTR* ppszText) {
  if (ppszText != nullptr) *ppszText = nullptr;
  std::u16string text;
  if (!PreconfigText(hPrinter, pszKey, pszValue, &text)) return FALSE;
  if (ppszText != nullptr) {
    auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR)));
    if (psz != nullptr) std::memcpy(psz, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *ppszText = psz;
  }
  return cvxui::SameText(text, u"Lock") ? TRUE : FALSE;
}

BOOL CCVUIContext::BIsControlSettingLocked(HANDLE hPrinter, HWND hwndControl, const CVLOCKEDSETTING* paLocks,
                                           int cLocks) {
  // Id 0 stands for no window or no id and ends the search before it starts; otherwise the first
  // table row with the id decides.
  const int iId = hwndControl != nullptr ? GetDlgCtrlID(hwndControl) : 0;
  for (int i = 0; iId != 0 && paLocks != nullptr && i < cLocks; i++)
    if (paLocks[i].iControl == iId)
      return BIsPreconfigValueLocked(hPrinter, u"PCFLockData\\Printing", paLocks[i].pszValue, nullptr);
  return FALSE;
}
