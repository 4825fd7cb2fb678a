// Rolls the device reports on a roll-fed printer: which rolls are
// installed (the InstalledRolls selection) and what is loaded on each
// (name, media type, width, custom width and length), stored per user and
// as printer data and shown in the roll items of the printer properties.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "common/xmlhelper.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"

namespace {

// Turns the stored tray answers into the roll selection, the roll values and the items on the
// sheet, without asking the device itself, so the device query must have run before.
// VApplyRollMedia picks numbered or named rolls from the current InstalledRolls option. Either
// path first selects the option that fits the installed trays, then describes each roll in a
// RollTarget and passes it to VApplyLoadedRoll. The order matters for numbered rolls, where the
// new selection decides how many rolls are filled. Media types and widths need the helper
// document; names do not.
constexpr DWORD kRollMode = 2;
// Neighbouring widths in both tables lie at least 0.6 apart, so the 0.1 tolerance cannot match two
// of them and their order does not matter. An entry closer than 0.2 to another would make the
// order count.
constexpr double kNumberedWidths[] = {24, 30, 36, 42, 44, 50, 54, 60, 33.11, 23.39, 16.54, 40.55, 28.66};
// Has 18 and 44.6 beyond the numbered table, so an 18 inch roll is standard here but custom for a
// numbered roll.
constexpr double kNamedWidths[] = {24, 30, 36, 44.6, 50, 54, 60, 33.11, 23.39, 16.54, 40.55, 28.66, 18, 42, 44};

// Where a roll's values go: the value names and the public numbers of its
// items (0xFF: no item).
struct RollTarget {
  // customHeight stays empty for numbered rolls and is used only when fNamed is set.
  std::u16string name, type, width, customWidth, customHeight;
  BYTE bName, bType, bWidth, bCustomWidth;
  // Chooses the width table and whether a custom height is stored.
  bool fNamed;
};

// Null is a normal result: SetEditText and SelectByText ignore a null item, so the values are
// still stored when the sheet has no such item.
OPTITEM* FindPluginItem(OEMCUIPPARAM* p, BYTE bDMPubID) {
  if (!p || !p->pOEMOptItems || bDMPubID == 0xFF) return nullptr;
  for (DWORD i = 0; i < p->cOEMOptItems; ++i)
    if (p->pOEMOptItems[i].DMPubID == bDMPubID && p->pOEMOptItems[i].pOptType) return &p->pOEMOptItems[i];
  return nullptr;
}

// An edit item receives a fresh text of 256 characters from the sheet's heap.
void SetEditText(OEMCUIPPARAM* p, OPTITEM* pItem, const std::u16string& text) {
  // Without the sheet's heap the item keeps its present text.
  if (!pItem || !p->hOEMHeap) return;
  auto* psz = static_cast<LPWSTR>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, 256 * sizeof(WCHAR)));
  if (!psz) return;
  lstrcpynW(psz, text.c_str(), 256);
  // The item goes on using this buffer, so it must not be freed here.
  pItem->pSel = psz;
  pItem->Flags |= OPTIF_CHANGED;
}

// A combo item selects the first option whose text equals the text.
void SelectByText(OEMCUIPPARAM* p, OPTITEM* pItem, const std::u16string& text) {
  if (!pItem || !pItem->pOptType) return;
  for (int i = 0; i < pItem->pOptType->Count; ++i) {
    auto* pszOption = static_cast<LPCWSTR>(pItem->pOptType->pOptParam[i].pData);
    if (pszOption && lstrcmpiW(pszOption, text.c_str()) == 0) {
      // Taken before Sel is overwritten, because LUpdateUISetting is given the selection that was
      // replaced.
      DWORD dwPrevious = static_cast<DWORD>(pItem->Sel);
      pItem->Sel = i;
      pItem->Flags |= OPTIF_CHANGED;
      CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, kRollMode);
      return;
    }
  }
}

// Two decimals, so 17.5 becomes 17.50.
std::u16string Format2(double v) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "%1.2lf", v);
  return std::u16string(sz, sz + std::strlen(sz));
}

}  // namespace

// Answers shorter than four bytes are refused and *pdw is then left untouched, so callers use it
// only after TRUE.
BOOL CCVBidiAutoConfig::BReadRollNumber(LPCWSTR pszName, DWORD* pdw) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!BReadAnswer(pszName, &pb, &cb) || !pb) return FALSE;
  BOOL fOk = cb >= 4;
  if (fOk) std::memcpy(pdw, pb, 4);
  LocalFree(pb);
  return fOk;
}

// A missing or empty answer counts as not installed.
BOOL CCVBidiAutoConfig::BIsRollInstalled(int iRoll) {
  WCHAR szName[64];
  wsprintfW(szName, u"TRAY%d-INSTALLED", iRoll);
  BYTE* pb = nullptr;
  DWORD cb = 0;
  BOOL f = BReadAnswer(szName, &pb, &cb) && pb && cb >= 1 && pb[0] == 2;
  if (pb) LocalFree(pb);
  return f;
}

// Loads the printer's string module on first need. pfLoaded tells whether the module is there, not
// whether the text was found: a missing text gives the fallback even with the module loaded.
std::u16string CCVBidiAutoConfig::SRollText(UINT uId, LPCWSTR pszFallback, BOOL* pfLoaded) {
  if (!m_hStringModule && m_szPrinterName[0]) BLoadStringResourceModule(m_szPrinterName);
  if (pfLoaded) *pfLoaded = m_hStringModule != nullptr;
  WCHAR sz[300] = {};
  if (m_hStringModule && ILoadStringFromModule(m_hStringModule, uId, sz, 300) > 0) return sz;
  return pszFallback ? pszFallback : u"";
}

void CCVBidiAutoConfig::VStoreRollValue(LPCWSTR pszName, const std::u16string& text, BOOL fPrinterData) {
  // The size counts the terminator: Unloaded has 8 characters and is written as 18 bytes.
  DWORD cb = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
  BWriteAnswer(pszName, REG_SZ, text.c_str(), cb);
  // A sheet's handle may only read printer data: the value is then written
  // through a handle of the printer's own.
  if (fPrinterData) cvxui::SetPrinterValue(m_hPrinter, m_szPrinterName, pszName, REG_SZ, text.c_str(), cb);
}

void CCVBidiAutoConfig::VSelectRollCount() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!p) return;
  // Three installed trays choose index 1; anything less, even no tray at all, chooses index 0.
  BOOL fAll = BIsRollInstalled(1) && BIsRollInstalled(2) && BIsRollInstalled(3);
  CCVCommon::ISelectOptionIndex(p, u"InstalledRolls", fAll ? 1 : 0, kRollMode);
}

// Rolls in an option's keyword stand for trays by position, so an option of two parts needs trays
// 1 and 2. With just these two installed, a one-part option is beaten by a two-part one, and a
// three-part one fails at tray 3. If nothing fits, index 0 is selected.
void CCVBidiAutoConfig::VSelectRollSet() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!p) return;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, u"InstalledRolls", &ppsz, &c, kRollMode) != CV_OPT_OK || !ppsz) return;
  // The option naming the most rolls, all of them installed; the first of
  // equals wins.
  int iChoice = 0;
  DWORD cBest = 0;
  for (DWORD o = 0; o < c; ++o) {
    // None names no roll and must not be split as if it were a roll name.
    if (!ppsz[o] || lstrcmpW(ppsz[o], u"None") == 0) continue;
    LPWSTR* ppszParts = nullptr;
    DWORD cParts = 0;
    if (ISplitUnderscoreList(this, p, ppsz[o], &ppszParts, &cParts) != CV_OPT_OK) continue;
    if (cParts > 4) cParts = 4;
    BOOL fAll = cParts > 0;
    for (DWORD k = 1; k <= cParts && fAll; ++k) fAll = BIsRollInstalled(static_cast<int>(k));
    if (ppszParts) CCVCommon::VFreeStringArray(ppszParts, cParts);
    if (fAll && cParts > cBest) {
      cBest = cParts;
      iChoice = static_cast<int>(o);
    }
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  CCVCommon::ISelectOptionIndex(p, u"InstalledRolls", iChoice, kRollMode);
}

// One roll: what tray k of the device has loaded, into the target's values
// and items. *pszPreviousName carries the name of the roll before.
void CCVBidiAutoConfig::VApplyLoadedRoll(int iTray, const void* pvTarget, std::u16string* pPreviousName) {
  // The header type is void because RollTarget is known only in this source; callers must pass the
  // address of a RollTarget.
  const RollTarget& t = *static_cast<const RollTarget*>(pvTarget);
  OEMCUIPPARAM* p = m_pOEMUIParam;
  WCHAR szValue[64];
  wsprintfW(szValue, u"TRAY%d-MEDIA-SIZE-LOADED", iTray);
  DWORD dwLoaded = 0;
  // Without a size answer the roll's values, its items and the carried name all stay as they were.
  if (!BReadRollNumber(szValue, &dwLoaded)) return;
  OPTITEM* pName = FindPluginItem(p, t.bName);
  OPTITEM* pType = FindPluginItem(p, t.bType);
  OPTITEM* pWidth = FindPluginItem(p, t.bWidth);
  OPTITEM* pCustom = FindPluginItem(p, t.bCustomWidth);
  bool fRules = m_pRules && m_pRules->BIsLoaded();
  // The helper document's roll sections, when it is loaded.
  auto nodes = [&](IXMLDOMNodeList* pList) {
    std::vector<cvxml::NodeRef> list;
    if (!fRules || !pList) return list;
    for (LONG i = 0, n = cvxml::Length(pList); i < n; ++i) list.push_back(cvxml::Item(pList, i));
    return list;
  };

  // An empty tray overwrites the values so that no media from an earlier query remains. Its text
  // also becomes the carried name for the next roll.
  if (dwLoaded == 0) {
    std::u16string unloaded = SRollText(4921, u"Unloaded", nullptr);
    VStoreRollValue(t.name.c_str(), unloaded, TRUE);
    VStoreRollValue(t.type.c_str(), unloaded, TRUE);
    VStoreRollValue(t.width.c_str(), unloaded, TRUE);
    VStoreRollValue(t.customWidth.c_str(), unloaded, TRUE);
    if (t.fNamed) VStoreRollValue(t.customHeight.c_str(), unloaded, TRUE);
    SetEditText(p, pName, unloaded);
    SetEditText(p, pCustom, unloaded);
    SelectByText(p, pType, unloaded);
    SelectByText(p, pWidth, unloaded);
    *pPreviousName = unloaded;
    return;
  }
  // Other size codes change nothing for this roll.
  if (dwLoaded != 32766 && dwLoaded != 101) return;

  // The loaded media's name: vendor and name, else the roll before's.
  std::u16string name = *pPreviousName;
  BYTE* pbVendor = nullptr;
  BYTE* pbMedia = nullptr;
  DWORD cbVendor = 0, cbMedia = 0;
  wsprintfW(szValue, u"TRAY%d-MEDIA-VENDOR", iTray);
  BOOL fVendor = BReadAnswer(szValue, &pbVendor, &cbVendor) && pbVendor;
  wsprintfW(szValue, u"TRAY%d-MEDIA-NAME", iTray);
  BOOL fMedia = BReadAnswer(szValue, &pbMedia, &cbMedia) && pbMedia;
  // Both parts are needed; with one missing, the name of the roll before is used, which is empty
  // for the first roll.
  if (fVendor && fMedia) {
    auto text = [](const BYTE* pb, DWORD cb) {
      std::u16string s;
      const auto* w = reinterpret_cast<const WCHAR*>(pb);
      for (DWORD i = 0; i < cb / sizeof(WCHAR) && w[i]; ++i) s += w[i];
      return s;
    };
    name = text(pbVendor, cbVendor) + u" " + text(pbMedia, cbMedia);
    // 255 characters and the terminator fill the 256-character buffer that SetEditText allocates.
    if (name.size() > 255) name.resize(255);
  }
  if (pbVendor) LocalFree(pbVendor);
  if (pbMedia) LocalFree(pbMedia);
  VStoreRollValue(t.name.c_str(), name, TRUE);
  SetEditText(p, pName, name);
  *pPreviousName = name;

  // The media type, through the type section's bidi values.
  DWORD dwType = 0;
  wsprintfW(szValue, u"TRAY%d-MEDIA-TYPE", iTray);
  if (BReadRollNumber(szValue, &dwType)) {
    // Without a loaded document nodes gives an empty list, so the body, which uses m_pRules, does
    // not run and the stored type stays.
    for (cvxml::NodeRef& node : nodes(m_pRules ? m_pRules->PQkdRollTypeList() : nullptr)) {
      INT id = 0;
      if (!m_pRules->BFindBidiOption(node.Get(), static_cast<FLOAT>(static_cast<LONG>(dwType)), &id)) id = 4921;
      WCHAR sz[300] = {};
      if (!m_hStringModule && m_szPrinterName[0]) BLoadStringResourceModule(m_szPrinterName);
      // There is no fallback text here: without the string module or the text, neither the value
      // nor the item changes.
      if (m_hStringModule && ILoadStringFromModule(m_hStringModule, static_cast<UINT>(id), sz, 300) > 0) {
        VStoreRollValue(t.type.c_str(), sz, TRUE);
        SelectByText(p, pType, sz);
      }
    }
  }

  // The width: a standard width within a tenth of an inch, else custom.
  DWORD dwWidth = 0;
  wsprintfW(szValue, u"TRAY%d-CUSTOM-MEDIA-WIDTH", iTray);
  if (BReadRollNumber(szValue, &dwWidth)) {
    // The answer counts 720 units to the inch: 17280 gives 24.0 and 12600 gives 17.5.
    double width = static_cast<LONG>(dwWidth) / 720.0;
    std::u16string custom;
    const double* widths = t.fNamed ? kNamedWidths : kNumberedWidths;
    size_t cWidths = t.fNamed ? std::size(kNamedWidths) : std::size(kNumberedWidths);
    bool fStandard = false;
    for (size_t i = 0; i < cWidths; ++i) {
      if (widths[i] - 0.1 <= width && width <= widths[i] + 0.1) {
        // Snapped to the exact table value, so 24.03 is looked up in the helper document as 24.
        width = widths[i];
        fStandard = true;
        break;
      }
    }
    if (fStandard) {
      BOOL fModule = FALSE;
      std::u16string unknown = SRollText(4920, u"Unknown", &fModule);
      // The flag is tested because SRollText returns its fallback even without a module; in that
      // case the custom width is stored empty.
      if (fModule) custom = unknown;
    } else {
      custom = Format2(width);
      // Custom widths are looked up in the width section as -1, whatever their size; the real
      // width lives on in the text, such as 17.50.
      width = -1;
    }
    for (cvxml::NodeRef& node : nodes(m_pRules ? m_pRules->PQkdRollWidthList() : nullptr)) {
      INT id = 0;
      if (!m_pRules->BFindBidiOption(node.Get(), static_cast<FLOAT>(width), &id)) {
        // Stored per user only, and the custom width and its item are skipped for this section.
        VStoreRollValue(t.width.c_str(), SRollText(4920, u"Unknown", nullptr), FALSE);
        continue;
      }
      // The empty fallback marks a missing text, so the stored width is not replaced by nothing.
      std::u16string option = SRollText(static_cast<UINT>(id), u"", nullptr);
      if (!option.empty()) {
        VStoreRollValue(t.width.c_str(), option, TRUE);
        SelectByText(p, pWidth, option);
      }
      if (!fStandard) {
        WCHAR szCustom[256];
        lstrcpynW(szCustom, custom.c_str(), 256);
        // The check works on the buffer, so its content is copied back afterwards in case it was
        // altered.
        BCheckRollWidthRange(m_pRules, szCustom);
        custom = szCustom;
      }
      VStoreRollValue(t.customWidth.c_str(), custom, TRUE);
      if (pCustom) {
        SetEditText(p, pCustom, custom);
        // The custom width can be edited only while the loaded roll has no standard width.
        if (fStandard) {
          pCustom->Flags |= OPTIF_DISABLED;
          if (pCustom->pOptType && pCustom->pOptType->Count > 0) pCustom->pOptType->pOptParam[0].pData = nullptr;
        } else {
          pCustom->Flags &= ~OPTIF_DISABLED;
        }
      }
    }
    // Reached only when the tray gave a width answer. The built-in table has no row for the
    // length, so its answer has to be stored by other means.
    if (t.fNamed) {
      DWORD dwLength = 0;
      wsprintfW(szValue, u"TRAY%d-CUSTOM-MEDIA-LENGTH", iTray);
      if (BReadRollNumber(szValue, &dwLength))
        VStoreRollValue(t.customHeight.c_str(), Format2(static_cast<LONG>(dwLength) / 720.0), TRUE);
    }
  }
}

BOOL CCVBidiAutoConfig::BApplyNumberedRolls() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!p || !p->poemuiobj) return FALSE;
  LPWSTR pszRolls = nullptr;
  // Three rolls are assumed unless the option reads 2Rolls, also when it cannot be read.
  int cRolls = 3;
  if (CCVCommon::IGetFeatureOption(p, u"InstalledRolls", &pszRolls) == CV_OPT_OK && pszRolls &&
      lstrcmpiW(pszRolls, u"2Rolls") == 0)
    cRolls = 2;
  if (pszRolls) LocalFree(pszRolls);
  // Shared by the rolls of the loop, so roll 2 can take over the name of roll 1.
  std::u16string previous;
  for (int n = 1; n <= cRolls; ++n) {
    WCHAR sz[4][64];
    wsprintfW(sz[0], u"Roll%dName", n);
    wsprintfW(sz[1], u"Roll%dType", n);
    wsprintfW(sz[2], u"Roll%dWidth", n);
    wsprintfW(sz[3], u"Roll%dCustomWidth", n);
    RollTarget t{sz[0], sz[1], sz[2], sz[3], u"", IGetRollFieldDMPubID(n, u"Name"), IGetRollFieldDMPubID(n, u"Type"),
                 IGetRollFieldDMPubID(n, u"Width"), IGetRollFieldDMPubID(n, u"CustomWidth"), false};
    VApplyLoadedRoll(n, &t, &previous);
  }
  return TRUE;
}

// Goes through each option except None, not just the selected one, so rolls of options not chosen
// get values too.
BOOL CCVBidiAutoConfig::BApplyNamedRolls() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!p || !p->poemuiobj) return FALSE;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, u"InstalledRolls", &ppsz, &c, kRollMode) != CV_OPT_OK || !ppsz) return FALSE;
  BOOL fOk = TRUE;
  for (DWORD o = 0; o < c && fOk; ++o) {
    if (!ppsz[o] || lstrcmpW(ppsz[o], u"None") == 0) continue;
    LPWSTR* ppszParts = nullptr;
    DWORD cParts = 0;
    if (ISplitUnderscoreList(this, p, ppsz[o], &ppszParts, &cParts) != CV_OPT_OK) {
      // A keyword that cannot be split ends the work with FALSE; rolls applied before it keep
      // their new values.
      fOk = FALSE;
      break;
    }
    // Starts empty for each option, so a name is not carried from one option's rolls into the
    // next.
    std::u16string previous;
    for (DWORD k = 0; k < cParts && k < 4; ++k) {
      std::u16string part = ppszParts[k];
      // The part is the prefix of the value names and its position is the tray: in an option A_B,
      // AName is filled from tray 1 and BName from tray 2.
      RollTarget t{part + u"Name", part + u"Type", part + u"Width", part + u"CustomWidth", part + u"CustomHeight",
                   0, 0, 0, 0, true};
      t.bName = IGetMediaFieldDMPubID(t.name.c_str());
      t.bType = IGetMediaFieldDMPubID(t.type.c_str());
      t.bWidth = IGetMediaFieldDMPubID(t.width.c_str());
      t.bCustomWidth = IGetMediaFieldDMPubID(t.customWidth.c_str());
      VApplyLoadedRoll(static_cast<int>(k + 1), &t, &previous);
    }
    if (ppszParts) CCVCommon::VFreeStringArray(ppszParts, cParts);
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  return fOk;
}

// The selection comes first because BApplyNumberedRolls reads InstalledRolls back to get its
// count.
void CCVBidiAutoConfig::VApplyNumberedRollMedia() {
  VSelectRollCount();
  BApplyNumberedRolls();
}

void CCVBidiAutoConfig::VApplyNamedRollMedia() {
  VSelectRollSet();
  BApplyNamedRolls();
}

void CCVBidiAutoConfig::VApplyLoadedRollMedia() { VApplyNamedRollMedia(); }

// Runs the numbered-roll path; nothing specific to sheets happens here.
void CCVBidiAutoConfig::VApplyLoadedSheetMedia() { VApplyNumberedRollMedia(); }

void CCVBidiAutoConfig::VApplyRollMedia() {
  LPWSTR pszRolls = nullptr;
  // An underscore in the current option means a list of roll names. A single name, None or an
  // unreadable option takes the numbered path. The test is made before either path changes the
  // selection.
  BOOL fNamed = CCVCommon::IGetFeatureOption(m_pOEMUIParam, u"InstalledRolls", &pszRolls) == CV_OPT_OK && pszRolls &&
                std::u16string(pszRolls).find(u'_') != std::u16string::npos;
  if (pszRolls) LocalFree(pszRolls);
  if (fNamed)
    VApplyLoadedRollMedia();
  else
    VApplyLoadedSheetMedia();
}
