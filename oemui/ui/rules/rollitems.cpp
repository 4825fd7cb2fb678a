// Roll-media device items: the plug-in's own items on the device sheet
// that show what each roll or media source holds (name, type, width and a
// custom width), their public ids, the save of the items on Apply into the
// per-user store and printer data, and the range check of custom widths.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/loadedinput.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/unidrv/printoemui.h"

namespace {

// Builds the roll items from stored texts, saves them back on Apply and derives a job's roll width
// from the same stored texts. RollReadStored and RollWriteStored handle the values, and a public
// id links each value name to its item. RollFields bundles names and ids, so SaveFields and
// CheckCustomWidth serve both the fixed two-roll layout and the sources listed by
// "InstalledRolls". BBuildPaperSourceSummary later resolves the width for the working DEVMODE,
// asking SAutomaticRollChoice which roll an automatic source means when there are several.
constexpr LPCWSTR kRollBidiKey = u"CVBIDIInfo";


// A zeroed 512-byte block of the sheet's heap holding the text (at most
// 255 characters).
LPWSTR RollHeapText(OEMCUIPPARAM* p, LPCWSTR pszText) {
  if (p == nullptr || p->hOEMHeap == nullptr) return nullptr;
  // 512 bytes are 256 characters. Later copies into pName and pSel pass 256 as their limit and
  // rely on this size, so a smaller block would be overrun.
  auto* psz = static_cast<LPWSTR>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, 512));
  if (psz != nullptr && pszText != nullptr) lstrcpynW(psz, pszText, 256);
  return psz;
}

// The stored value (per user, else printer data); false when none.
bool RollReadStored(HANDLE hPrinter, LPCWSTR pszValue, std::u16string* pOut) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  bool f = hPrinter != nullptr && pszValue != nullptr &&
           CCVCommon::BReadUserPrinterSetting(hPrinter, kRollBidiKey, pszValue, &pb, &cb) && pb != nullptr;
  // The byte count bounds the length, since the stored data need not end in a null.
  if (f) pOut->assign(reinterpret_cast<LPCWSTR>(pb), wcsnlen(reinterpret_cast<LPCWSTR>(pb), cb / 2));
  if (pb != nullptr) LocalFree(pb);
  return f;
}

// Both stores: the per-user value and the printer data of the same name.
void RollWriteStored(OEMCUIPPARAM* p, const std::u16string& value, const std::u16string& text) {
  // The size includes the terminator, as a REG_SZ value expects.
  const DWORD cb = DWORD((text.size() + 1) * sizeof(WCHAR));
  CCVUIBase::BWriteSetting(p->hPrinter, TRUE, kRollBidiKey, value.c_str(), reinterpret_cast<const BYTE*>(text.c_str()), cb,
                           REG_SZ);
  cvxui::SetPrinterValue(p->hPrinter, p->pPrinterName, value.c_str(), REG_SZ, text.c_str(), cb);
}

// The display text of the selected option; empty when the item has no option list, its selection
// is out of range or its entry holds no usable text.
std::u16string RollSelectedText(const OPTITEM* pItem) {
  if (pItem == nullptr || pItem->pOptType == nullptr || pItem->Sel < 0 || pItem->Sel >= pItem->pOptType->Count)
    return {};
  LPCWSTR psz = pItem->pOptType->pOptParam[pItem->Sel].pData;
  return BIsNameText(psz) ? std::u16string(psz) : std::u16string();
}

// These are the ids in the bCustomWidth column of IGetMediaFieldDMPubID; a source added there
// needs its id here too, or its width shows no unit.
bool IsCustomWidthId(BYTE b) { return b == 105 || b == 106 || b == 119 || b == 120 || b == 121; }

}  // namespace

// ---- the items

void CCVUIContext::VInitRollHeaderItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->pOEMOptItems == nullptr || iItem < 0 || (DWORD)iItem >= p->cOEMOptItems) return;
  OPTITEM& item = p->pOEMOptItems[iItem];
  // Wipes the whole item. The edit and combo initialisers therefore call this method first and set
  // their own fields, such as level 3, afterwards.
  std::memset(&item, 0, sizeof item);
  item.cbSize = sizeof(OPTITEM);
  item.Level = 2;
  WCHAR sz[512] = {};
  item.pName = RollHeapText(p, BLoadString(uTitle, sz) ? sz : u"Paper Loaded on Roll 1");
  item.HelpIndex = dwHelp;
  item.pOIExt = pExt;
  item.Flags = pExt != nullptr ? OPTIF_HAS_POIEXT : 0;
}

// Makes an edit box whose text is the stored value, or "Unknown" when none is stored. Its text,
// type and parameters come from the sheet's heap and are not freed here.
void CCVUIContext::VInitRollEditItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt, BYTE bDMPubID,
                                     LPCWSTR pszValue, BOOL fDisabled) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  VInitRollHeaderItem(iItem, uTitle, dwHelp, pExt);
  if (p == nullptr || p->pOEMOptItems == nullptr || iItem < 0 || (DWORD)iItem >= p->cOEMOptItems) return;
  OPTITEM& item = p->pOEMOptItems[iItem];
  WCHAR sz[512] = {};
  // The header step has already put in its own default name; a title that cannot be loaded is
  // replaced by one for this kind of item.
  if (!BLoadString(uTitle, sz) && item.pName != nullptr) lstrcpynW(item.pName, u"Edit Box", 256);
  item.Level = 3;
  item.DMPubID = bDMPubID;
  item.Flags |= OPTIF_CALLBACK;
  if (fDisabled) item.Flags |= OPTIF_DISABLED;
  const std::u16string unknown = cvxui::LoadText(*this, 5091, u"Unknown");
  const std::u16string unloaded = cvxui::LoadText(*this, 4921, u"Unloaded");
  std::u16string stored;
  const bool fStored = RollReadStored(p->hPrinter, pszValue, &stored);
  item.pSel = RollHeapText(p, fStored ? stored.c_str() : unknown.c_str());
  auto* pType = static_cast<OPTTYPE*>(p->hOEMHeap ? HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)) : nullptr);
  auto* pParams =
      static_cast<OPTPARAM*>(p->hOEMHeap ? HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, 2 * sizeof(OPTPARAM)) : nullptr);
  // Without memory the item stays without an option type, a state that SaveFields and
  // CheckCustomWidth test for.
  if (pType == nullptr || pParams == nullptr) return;
  pType->cbSize = sizeof(OPTTYPE);
  pType->Type = TVOT_EDITBOX;
  pType->Count = 2;
  pType->pOptParam = pParams;
  for (int i = 0; i < 2; i++) pParams[i].cbSize = sizeof(OPTPARAM);
  // The unit is shown only behind a stored width, so the box never reads "Unknown inches" or
  // "Unloaded inches".
  if (IsCustomWidthId(bDMPubID) && fStored && lstrcmpiW(stored.c_str(), unknown.c_str()) != 0 &&
      lstrcmpiW(stored.c_str(), unloaded.c_str()) != 0)
    pParams[0].pData = RollHeapText(p, cvxui::LoadText(*this, 3333, u"inches").c_str());
  // For an edit box this field gives the size of the text buffer in characters, which matches the
  // 512-byte block behind pSel.
  pParams[1].IconID = 256;
  item.pOptType = pType;
}

// Makes a combo box from the given names and selects the stored one. With no names, or without
// memory, the item keeps its selection but gets no option type.
void CCVUIContext::VInitRollComboItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt, LPWSTR* ppszNames,
                                      DWORD cNames, BYTE bDMPubID, LPCWSTR pszValue) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  VInitRollHeaderItem(iItem, uTitle, dwHelp, pExt);
  if (p == nullptr || p->pOEMOptItems == nullptr || iItem < 0 || (DWORD)iItem >= p->cOEMOptItems) return;
  OPTITEM& item = p->pOEMOptItems[iItem];
  WCHAR sz[512] = {};
  if (!BLoadString(uTitle, sz) && item.pName != nullptr) lstrcpynW(item.pName, u"Combo Box", 256);
  item.Level = 3;
  item.DMPubID = bDMPubID;
  item.Flags |= OPTIF_CALLBACK;
  item.Sel = IFindStoredRollOption(pszValue, ppszNames, cNames);
  if (cNames == 0 || ppszNames == nullptr || p->hOEMHeap == nullptr) return;
  auto* pType = static_cast<OPTTYPE*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)));
  auto* pParams = static_cast<OPTPARAM*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, cNames * sizeof(OPTPARAM)));
  if (pType == nullptr || pParams == nullptr) return;
  pType->cbSize = sizeof(OPTTYPE);
  pType->Type = TVOT_COMBOBOX;
  pType->Count = (WORD)cNames;
  pType->pOptParam = pParams;
  for (DWORD i = 0; i < cNames; i++) {
    pParams[i].cbSize = sizeof(OPTPARAM);
    // Each name is copied into the sheet's heap, so the item does not depend on the caller's
    // array.
    if (ppszNames[i] != nullptr) pParams[i].pData = RollHeapText(p, ppszNames[i]);
  }
  item.pOptType = pType;
}

// Finds the stored text among the names, ignoring case. No stored value and no match both give 0,
// which makes the first name the default.
int CCVUIContext::IFindStoredRollOption(LPCWSTR pszValue, LPWSTR* ppszNames, DWORD cNames) {
  std::u16string stored;
  if (m_pOEMUIParam == nullptr || ppszNames == nullptr || !RollReadStored(m_pOEMUIParam->hPrinter, pszValue, &stored))
    return 0;
  for (DWORD i = 0; i < cNames; i++)
    if (ppszNames[i] != nullptr && lstrcmpiW(ppszNames[i], stored.c_str()) == 0) return (int)i;
  return 0;
}

// ---- public ids and the roll source table

BYTE CCVUIContext::IGetRollFieldDMPubID(int iRoll, LPCWSTR pszField) {
  // 0xFF means that no such field exists, and RollOemItem turns it into a null item.
  if ((iRoll != 1 && iRoll != 2) || pszField == nullptr) return 0xFF;
  // Both rolls use the same offsets, so each id of roll 2 is one above that of roll 1: the widths
  // are 107 and 108, the names 109 and 110. The results must agree with the Roll1 and Roll2 rows
  // in IGetMediaFieldDMPubID.
  const BYTE base = iRoll == 1 ? 105 : 106;
  if (lstrcmpiW(pszField, u"Name") == 0) return BYTE(base + 4);
  if (lstrcmpiW(pszField, u"Type") == 0) return BYTE(base + 6);
  if (lstrcmpiW(pszField, u"Width") == 0) return BYTE(base + 2);
  if (lstrcmpiW(pszField, u"CustomWidth") == 0) return base;
  return 0xFF;
}

// Compares the whole value name with source plus field, so "RollWidth" gives 124 and is not
// confused with "Roll1Width", which gives 107. An unknown name gives 0xFF.
BYTE CCVUIContext::IGetMediaFieldDMPubID(LPCWSTR pszValueName) {
  static const struct {
    LPCWSTR pszSource;
    BYTE bName, bType, bWidth, bCustomWidth;
  } kSources[] = {
      {u"Roll1", 109, 111, 107, 105},      {u"Roll2", 110, 112, 108, 106}, {u"ManualFeed", 113, 116, 122, 119},
      {u"Sheet", 114, 117, 123, 120},      {u"Roll", 115, 118, 124, 121},
  };
  if (pszValueName == nullptr) return 0xFF;
  const std::u16string value = pszValueName;
  for (const auto& s : kSources) {
    const std::u16string src = s.pszSource;
    const struct {
      LPCWSTR pszField;
      BYTE b;
    } fields[] = {{u"Name", s.bName}, {u"Type", s.bType}, {u"Width", s.bWidth}, {u"CustomWidth", s.bCustomWidth}};
    for (const auto& f : fields)
      if (lstrcmpiW(value.c_str(), (src + f.pszField).c_str()) == 0) return f.b;
  }
  return 0xFF;
}

// Returns the source's position, or 4 for null or an unknown name. BBuildPaperSourceSummary uses
// the result as a table row and must test for 4 first.
int CCVUIContext::IFindRollSource(LPCWSTR pszSource) {
  static const LPCWSTR kSources[] = {u"Roll1", u"Roll2", u"Roll", u"Sheet"};
  for (int i = 0; i < 4; i++)
    if (pszSource != nullptr && lstrcmpiW(pszSource, kSources[i]) == 0) return i;
  return 4;
}

BOOL CCVUIContext::BHasRollWidthControl() {
  return m_pOEMUIParam != nullptr && BHasCurrentOption(u"CVQKDRollWidthControl");
}

// ---- save on Apply

namespace {

// What the save and the range check need to know of one roll or source. An id of 0xFF leads to no
// item, and that field is then passed over.
struct RollFields {
  std::u16string name, type, width, customWidth;  // value names
  BYTE bName, bType, bWidth, bCustomWidth;        // public ids of the items
};

// Gives null both for the id 0xFF and for an id that has no item on this sheet, so callers have
// one test to make.
OPTITEM* RollOemItem(OEMCUIPPARAM* p, BYTE b) {
  OPTITEM* pItem = nullptr;
  if (b == 0xFF || CCVCommon::IFindOEMItemByDMPubID(p, b, &pItem) != CV_OPT_OK) return nullptr;
  return pItem;
}

// Writes the four values of one roll or source to both stores. A missing width, name or type item
// leaves its stored value as it was. The custom width is written along with the width, so that a
// number from an earlier custom choice does not outlive a switch to a standard width.
void SaveFields(CCVUIContext& ctx, const RollFields& f) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  OPTITEM* pWidth = RollOemItem(p, f.bWidth);
  if (pWidth != nullptr && pWidth->pOptType != nullptr && pWidth->pOptType->Count > 0)
    RollWriteStored(p, f.width, RollSelectedText(pWidth));
  if (pWidth != nullptr) {
    std::u16string value = cvxui::LoadText(ctx, 5089, u"Unknown");
    bool fWrite = true;
    // The last width option is the custom entry. With 5 options, selection 4 stores the text typed
    // in the custom box, while 0 to 3 store "Unknown".
    if (pWidth->pOptType != nullptr && pWidth->Sel == pWidth->pOptType->Count - 1) {
      OPTITEM* pCustom = RollOemItem(p, f.bCustomWidth);
      if (pCustom == nullptr)
        fWrite = false;
      else if (BIsNameText(pCustom->pSel) && pCustom->pSel[0] != 0)
        value = pCustom->pSel;
    }
    if (fWrite) RollWriteStored(p, f.customWidth, value);
  }
  if (OPTITEM* pName = RollOemItem(p, f.bName)) {
    RollWriteStored(p, f.name,
                BIsNameText(pName->pSel) && pName->pSel[0] != 0 ? std::u16string(pName->pSel)
                                                                   : cvxui::LoadText(ctx, 5091, u"Unknown"));
  }
  OPTITEM* pType = RollOemItem(p, f.bType);
  if (pType != nullptr && pType->pOptType != nullptr && pType->pOptType->Count > 0)
    RollWriteStored(p, f.type, RollSelectedText(pType));
}

// Roll 1 gives "Roll1Name" with id 109, "Roll1Type" with 111, "Roll1Width" with 107 and
// "Roll1CustomWidth" with 105.
RollFields RollLayoutFields(int iRoll) {
  WCHAR sz[4][32] = {};
  wsprintfW(sz[0], u"Roll%dName", iRoll);
  wsprintfW(sz[1], u"Roll%dType", iRoll);
  wsprintfW(sz[2], u"Roll%dWidth", iRoll);
  wsprintfW(sz[3], u"Roll%dCustomWidth", iRoll);
  return {sz[0], sz[1], sz[2], sz[3], CCVUIContext::IGetRollFieldDMPubID(iRoll, u"Name"),
          CCVUIContext::IGetRollFieldDMPubID(iRoll, u"Type"), CCVUIContext::IGetRollFieldDMPubID(iRoll, u"Width"),
          CCVUIContext::IGetRollFieldDMPubID(iRoll, u"CustomWidth")};
}

// The ids are looked up from the finished value names: "Sheet" gives "SheetWidth" and id 123. A
// source without a table row gets 0xFF for all four.
RollFields SourceFields(const std::u16string& source) {
  RollFields f{source + u"Name", source + u"Type", source + u"Width", source + u"CustomWidth", 0, 0, 0, 0};
  f.bName = CCVUIContext::IGetMediaFieldDMPubID(f.name.c_str());
  f.bType = CCVUIContext::IGetMediaFieldDMPubID(f.type.c_str());
  f.bWidth = CCVUIContext::IGetMediaFieldDMPubID(f.width.c_str());
  f.bCustomWidth = CCVUIContext::IGetMediaFieldDMPubID(f.customWidth.c_str());
  return f;
}

// The sources named by the options of "InstalledRolls" (source layout);
// false when the list cannot be read or split.
bool SourcesOfInstalledRolls(CCVUIContext& ctx, std::vector<std::u16string>* pSources) {
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(ctx.m_pOEMUIParam, u"InstalledRolls", &ppsz, &c, OEMCUIP_PRNPROP) != CV_OPT_OK)
    return false;
  // A list that cannot be split ends the loop but not the cleanup. The sources gathered before it
  // stay in pSources, and the callers work with those.
  bool ok = true;
  for (DWORD i = 0; i < c && ok; i++) {
    if (ppsz[i] == nullptr || lstrcmpW(ppsz[i], u"None") == 0) continue;
    LPWSTR* ppParts = nullptr;
    DWORD cParts = 0;
    if (ISplitUnderscoreList(&ctx, ctx.m_pOEMUIParam, ppsz[i], &ppParts, &cParts) != CV_OPT_OK) {
      ok = false;
      break;
    }
    for (DWORD k = 0; k < cParts; k++)
      if (ppParts[k] != nullptr) pSources->push_back(ppParts[k]);
    CCVCommon::VFreeStringArray(ppParts, cParts);
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  return ok;
}

// The range check of one custom width (its Width item on the custom entry).
void CheckCustomWidth(CCVUIContext& ctx, CCVXmlRules* pRules, const RollFields& f) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  OPTITEM* pWidth = RollOemItem(p, f.bWidth);
  OPTITEM* pCustom = RollOemItem(p, f.bCustomWidth);
  // A typed width matters only while the last width option, the custom entry, is selected;
  // otherwise the text is left alone.
  if (pWidth == nullptr || pWidth->pOptType == nullptr || pWidth->Sel != pWidth->pOptType->Count - 1 ||
      pCustom == nullptr || !BIsNameText(pCustom->pSel))
    return;
  if (ctx.BCheckRollWidthRange(pRules, pCustom->pSel)) {
    // Out of range: the width reads "Unknown" and stays so, so the next
    // Apply does not store a width of 0.00 inches.
    pCustom->Flags |= OPTIF_CHANGED;
    return;
  }
  // Text that BIsDecimalString rejects is replaced by the number at its start with two decimals,
  // so a rejected "36 in" becomes "36.00".
  if (!CCVUIBase::BIsDecimalString(pCustom->pSel)) {
    WCHAR sz[64] = {};
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, "%1.2lf", wcstod(pCustom->pSel, nullptr));
    // Digits, sign and point are plain ASCII, so widening them one by one is enough. The limit of
    // 63 keeps the last element as terminator.
    for (size_t i = 0; narrow[i] != 0 && i < 63; i++) sz[i] = (WCHAR)narrow[i];
    lstrcpynW(pCustom->pSel, sz, 256);
    pCustom->Flags |= OPTIF_CHANGED;
  }
}

}  // namespace

// Saves the two-roll layout, and only when the sheet has the "InstalledRolls" item.
void CCVUIContext::VSaveRollItems() {
  if (m_pOEMUIParam == nullptr || PFindItem(u"InstalledRolls") == nullptr) return;
  for (int r = 1; r <= 2; r++) SaveFields(*this, RollLayoutFields(r));
}

// Saves the source layout: the options of "InstalledRolls" name the sources, and each one's value
// names are built from its own name.
void CCVUIContext::VSaveSourceMediaItems() {
  if (m_pOEMUIParam == nullptr) return;
  std::vector<std::u16string> sources;
  SourcesOfInstalledRolls(*this, &sources);
  for (const auto& s : sources) SaveFields(*this, SourceFields(s));
}

// Checks the typed widths of rolls 1 and 2. It may rewrite the text in the boxes, so it has to run
// before a save that should store the corrected text.
void CCVUIContext::VCheckRollCustomWidths(CCVXmlRules* pRules) {
  if (m_pOEMUIParam == nullptr) return;
  for (int r = 1; r <= 2; r++) CheckCustomWidth(*this, pRules, RollLayoutFields(r));
}

void CCVUIContext::VCheckSourceCustomWidths(CCVXmlRules* pRules) {
  if (m_pOEMUIParam == nullptr) return;
  std::vector<std::u16string> sources;
  SourcesOfInstalledRolls(*this, &sources);
  for (const auto& s : sources) CheckCustomWidth(*this, pRules, SourceFields(s));
}

// ---- the roll width of a job

namespace {

// w x 254 to the nearest whole number, halves rounded down.
DWORD RollTenthsRoundHalfDown(double inches) {
  const double v = inches * 254.0;
  // Rounds up first and steps down when that added half or more: 0.25 inches is 63.5 and gives 63,
  // 24 inches gives exactly 6096. A negative width gives 0.
  double c = std::ceil(v);
  if (c - v >= 0.5) c = std::floor(v);
  return c < 0 ? 0 : (DWORD)c;
}

std::u16string RollFormat(const char* pszFormat, double v, size_t cchMax) {
  char sz[64];
  std::snprintf(sz, sizeof sz, pszFormat, v);
  std::u16string out;
  for (size_t i = 0; sz[i] != 0 && out.size() < cchMax; i++) out.push_back((char16_t)sz[i]);
  return out;
}

}  // namespace

// Sets dwMaxPaperWidth in the working DEVMODE and fills the limit texts. A width chosen by the
// user comes first, then the width stored for the roll in use, then the helper document's own. The
// result tells only whether the limits were read; the width may have been set even when it is
// FALSE.
BOOL CCVUIContext::BBuildPaperSourceSummary(CCVXmlRules* pRules, CVROLLLIMITTEXTS* pLimits) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (p == nullptr || pdm == nullptr || !BIsWidebedPrinter() || pRules == nullptr || !pRules->BIsLoaded()) return FALSE;
  std::u16string rolls = SCurrentOption(u"NumberofRolls");
  // An empty "NumberofRolls" counts as a single roll.
  const bool fMulti = !rolls.empty() && lstrcmpiW(rolls.c_str(), u"1") != 0;
  // 1. the roll-sheet limits of the helper document
  LPWSTR psz[5] = {};
  BOOL fLimits = FALSE;
  if (IXMLDOMNode* pFirst = pRules->PFirstRollSheet()) {
    fLimits = pRules->BReadRollLimits(pFirst, &psz[0], &psz[1], &psz[2], &psz[3], &psz[4]);
    pFirst->Release();
  }
  // The third limit text is the starting width and stays in force when nothing below finds a
  // better one.
  bool fWidth = psz[2] != nullptr;
  std::u16string width = fWidth ? std::u16string(psz[2]) : std::u16string();
  const PRIVATEDEVMODE* s = PState();
  if (s->sMediaWord5260 != 0) {
    // 2. the width the user chose
    const double w = s->flMediaValue5264;
    pdm->dwMaxPaperWidth = RollTenthsRoundHalfDown(w);
    // Nine characters hold "24.500000" in full; a three-digit width loses its last decimal.
    width = RollFormat("%f", w, 9);
    fWidth = true;
  } else {
    // 3. the width loaded on the roll the job prints on
    std::vector<std::u16string> optionTexts;
    std::vector<float> optionValues;
    if (IXMLDOMNodeList* pList = pRules->PQkdRollWidthList()) {
      pList->reset();
      IXMLDOMNode* pNode = nullptr;
      if (SUCCEEDED(pList->nextNode(&pNode)) && pNode != nullptr) {
        INT** ppiIds = nullptr;
        FLOAT** ppfValues = nullptr;
        DWORD c = 0;
        if (pRules->BReadBidiOptions(pNode, &ppiIds, &ppfValues, &c)) {
          for (DWORD i = 0; i < c; i++) {
            WCHAR sz[512] = {};
            // The two arrays are parallel and may have null entries. Pushing a text and a value
            // for each index, even an empty text or 0, keeps both vectors aligned for the lookup
            // below.
            const UINT id = ppiIds != nullptr && ppiIds[i] != nullptr ? (UINT)*ppiIds[i] : 0;
            optionTexts.push_back(BLoadString(id, sz) ? sz : u"");
            optionValues.push_back(ppfValues != nullptr && ppfValues[i] != nullptr ? *ppfValues[i] : 0.0f);
          }
        }
        // Each entry is a block of its own, so the entries are freed before the arrays that hold
        // them.
        for (DWORD i = 0; i < c; i++) {
          if (ppiIds != nullptr && ppiIds[i] != nullptr) LocalFree(ppiIds[i]);
          if (ppfValues != nullptr && ppfValues[i] != nullptr) LocalFree(ppfValues[i]);
        }
        if (ppiIds != nullptr) LocalFree(ppiIds);
        if (ppfValues != nullptr) LocalFree(ppfValues);
        pNode->Release();
      }
    }
    std::u16string source = SCurrentOption(pdm->dwPDLType == CV_PDL_PS ? u"InputSlot" : u"InputBin");
    if (!source.empty()) {
      if (CVIsAutomaticSource(source)) {
        if (!fMulti) {
          std::u16string installed = SCurrentOption(u"InstalledRolls");
          // With one roll, "InstalledRolls" decides which stored names apply: empty or containing
          // "_" means the source "Roll", anything else "Roll1".
          source = installed.empty() || installed.find(u'_') != std::u16string::npos ? u"Roll" : u"Roll1";
        } else {
          // An empty answer here matches no source below, and the width found so far stays.
          source = SAutomaticRollChoice();
        }
      }
      static const LPCWSTR kWidthValues[][2] = {{u"Roll1Width", u"Roll1CustomWidth"},
                                                {u"Roll2Width", u"Roll2CustomWidth"},
                                                {u"RollWidth", u"RollCustomWidth"},
                                                {u"ManualFeedWidth", u"ManualFeedCustomWidth"}};
      const int row = IFindRollSource(source.c_str());
      std::u16string stored;
      if (row < 4 && RollReadStored(p->hPrinter, kWidthValues[row][0], &stored)) {
        const std::u16string custom = cvxui::LoadText(*this, 5088, u"Custom");
        // The stored width is an option's display text and not a number. "Custom" leads to the
        // separately stored custom width; any other text is looked up among the option texts to
        // get its value.
        if (lstrcmpiW(stored.c_str(), custom.c_str()) != 0) {
          for (size_t i = 0; i < optionTexts.size(); i++) {
            if (lstrcmpiW(optionTexts[i].c_str(), stored.c_str()) != 0) continue;
            // A value of 0 means the option has no known width, so it does not replace the one
            // found so far.
            if (optionValues[i] != 0.0f) {
              width = RollFormat("%1.2lf", optionValues[i], 255);
              fWidth = true;
            }
            break;
          }
        } else {
          std::u16string customWidth;
          if (RollReadStored(p->hPrinter, kWidthValues[row][1], &customWidth) &&
              customWidth != cvxui::LoadText(*this, 4920, u"Unknown")) {
            width = customWidth;
            fWidth = true;
          }
        }
      }
    }
    // 4. stored in tenths of a millimetre
    const double w = fWidth ? wcstod(width.c_str(), nullptr) : 0.0;
    // Several rolls cut the fraction off, a single roll rounds: 24.01 inches is 6098.54, stored as
    // 6098 or 6099. Without any width the result is 0.
    pdm->dwMaxPaperWidth = fMulti ? (DWORD)std::max(0.0, w * 254.0) : RollTenthsRoundHalfDown(w);
  }
  // 5. the limits for the page sketch, the width in the roll-width place
  if (fLimits && pLimits != nullptr) {
    for (int i = 0; i < 5; i++) pLimits->aszText[i] = psz[i] != nullptr ? psz[i] : u"";
    // The third text gives way to the width found above, so the sketch shows the roll in use and
    // not the document's default.
    pLimits->aszText[2] = width;
  }
  for (LPWSTR t : psz)
    if (t != nullptr) LocalFree(t);
  return fLimits;
}

// Chooses between two rolls for an automatic source. The roll whose stored media name alone
// matches the selected media wins. If both match, neither matches or the media is "Any", the
// narrower roll is taken, and roll 2 when they are equal. The result is empty when the media or
// the roll names do not allow a decision.
std::u16string CCVUIContext::SAutomaticRollChoice() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  const std::u16string unknown = cvxui::LoadText(*this, 5089, u"Unknown");
  const std::u16string unloaded = cvxui::LoadText(*this, 5092, u"Unloaded");
  auto loadedWidth = [&](LPCWSTR pszWidth, LPCWSTR pszTrayWidth) {
    std::u16string stored;
    // A roll that is unknown, unloaded or unreadable counts as 1000 inches wide and so loses to a
    // roll of ordinary width.
    double w = 1000.0;
    if (RollReadStored(p->hPrinter, pszWidth, &stored) && stored != unknown && stored != unloaded) {
      BYTE* pb = nullptr;
      DWORD cb = 0;
      if (CCVCommon::BReadUserPrinterSetting(p->hPrinter, kRollBidiKey, pszTrayWidth, &pb, &cb) && pb != nullptr &&
          cb >= 4) {
        DWORD dw = 0;
        std::memcpy(&dw, pb, 4);
        // The low 16 bits hold the width in 1/720 inch: 17280 gives 24 inches.
        w = (dw & 0xFFFF) / 720.0;
      }
      if (pb != nullptr) LocalFree(pb);
    }
    return w;
  };
  const double w1 = loadedWidth(u"Roll1Width", u"TRAY2-CUSTOM-MEDIA-WIDTH");
  const double w2 = loadedWidth(u"Roll2Width", u"TRAY3-CUSTOM-MEDIA-WIDTH");
  OPTITEM* pMedia = PFindPublicItem(DMPUB_MEDIATYPE);
  if (pMedia == nullptr || pMedia->pOptType == nullptr || pMedia->Sel < 0 || pMedia->Sel >= pMedia->pOptType->Count ||
      !BIsNameText(pMedia->pOptType->pOptParam[pMedia->Sel].pData))
    return {};
  const std::u16string t = pMedia->pOptType->pOptParam[pMedia->Sel].pData;
  std::u16string r1, r2;
  bool f1 = false, f2 = false;
  // the media names of the rolls are read when the media name is an option of "MediaType"
  LPWSTR* ppszNames = nullptr;
  DWORD cNames = 0;
  // Stays false when the selected media is not an option of "MediaType". The roll names are then
  // not read, and only "Any" can still lead to a choice.
  bool fKnown = false;
  if (CCVCommon::IGetOptionDisplayNames(p, u"MediaType", &ppszNames, &cNames) == CV_OPT_OK)
    for (DWORD i = 0; i < cNames && !fKnown; i++) fKnown = ppszNames[i] != nullptr && lstrcmpiW(ppszNames[i], t.c_str()) == 0;
  CCVCommon::VFreeStringArray(ppszNames, cNames);
  if (fKnown) {
    f1 = RollReadStored(p->hPrinter, u"TRAY2-MEDIA-NAME", &r1);
    f2 = RollReadStored(p->hPrinter, u"TRAY3-MEDIA-NAME", &r2);
  }
  auto same = [](const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; };
  if (f1 && f2 && same(t, r1) && !same(t, r2)) return u"Roll1";
  if (f1 && f2 && !same(t, r1) && same(t, r2)) return u"Roll2";
  const std::u16string any = cvxui::LoadText(*this, 4940, u"Any");
  // The names decided nothing, so the width does: 36 inches on roll 1 and 24 on roll 2 give
  // "Roll2".
  if (same(t, any) || (f1 && f2 && same(t, r1) == same(t, r2))) return w2 <= w1 ? u"Roll2" : u"Roll1";
  return {};
}
