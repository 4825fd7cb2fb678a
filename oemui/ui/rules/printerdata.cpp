// Printer-data tables written by the UI: what the render plug-in, the print
// processor and the filter UI need to know of the printer's feature lists
// at print time (papers and media that need manual duplex, the duplexable
// custom sizes, the resolutions, the custom-size limits, combined media,
// the custom range and the date of the last device-settings change). The
// layouts are shared with those readers; values are overwritten, never
// deleted.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/unidrv/printoemui.h"

namespace {

// Turns feature option lists and settings into registry values that other components read. Option
// keywords are fetched into owning structs that free them on each early return, then reshaped as a
// slot table, a multi-string or a number and passed to DataWriteValue, which writes through
// cvxui::SetPrinterValue. BWriteCustomSizeLimits differs: it runs the helper document's macros and
// collects what they leave in the CCVXmlRules members. Where a source list cannot be read, the
// writers return before touching the stored values.
struct DataStringList {
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  ~DataStringList() { CCVCommon::VFreeStringArray(ppsz, c); }
};

// Owns a LocalAlloc block that a callee returns through the address of p. Like DataStringList it
// must not be copied, since both copies would free the same block.
template <typename T>
struct DataLocalBlock {
  T* p = nullptr;
  ~DataLocalBlock() {
    if (p != nullptr) LocalFree(p);
  }
};

// The write's result is dropped here, so TRUE from the methods that use this helper does not prove
// that a value was stored.
void DataWriteValue(OEMCUIPPARAM* p, LPCWSTR pszValue, DWORD dwType, const void* pData, DWORD cb) {
  cvxui::SetPrinterValue(p->hPrinter, p->pPrinterName, pszValue, dwType, pData, cb);
}

void DataWriteDword(OEMCUIPPARAM* p, LPCWSTR pszValue, DWORD dw) { DataWriteValue(p, pszValue, REG_DWORD, &dw, sizeof dw); }

// A REG_MULTI_SZ of the given strings (each terminated, then the list's end).
void DataWriteMultiString(OEMCUIPPARAM* p, LPCWSTR pszValue, const std::vector<std::u16string>& strings) {
  // The strings "A" and "BC" become A, null, B, C, null, null: 6 characters, 12 bytes. An empty
  // list becomes a single null.
  std::u16string data;
  for (const auto& s : strings) {
    data += s;
    data.push_back(u'\0');
  }
  data.push_back(u'\0');
  DataWriteValue(p, pszValue, REG_MULTI_SZ, data.data(), DWORD(data.size() * sizeof(WCHAR)));
}

// One slot table: for each option of the constraint feature, the
// DeviceCapabilities id of the paper (or media) option with that keyword.
// fMedia: media types (DMPUB_MEDIATYPE, DC_MEDIATYPES) instead of papers.
BOOL DataWriteSlotTable(CCVUIContext& ctx, LPCWSTR pszConstraint, bool fMedia, LPCWSTR pszCountValue,
                    LPCWSTR pszTableValue) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  DataStringList constraint;
  if (CCVCommon::IGetOptionKeywords(p, pszConstraint, &constraint.ppsz, &constraint.c, OEMCUIP_DOCPROP) !=
          CV_OPT_OK ||
      constraint.c == 0)
    return FALSE;

  // the printer's ids and names
  std::vector<DWORD> ids;
  DWORD cIds = 0, cNames = 0;
  DataLocalBlock<WCHAR> names;
  const std::u16string port = u"LPT1:";
  if (fMedia) {
    DataLocalBlock<DWORD> pIds;
    CCVCommon::BGetMediaTypeIndices(p->pPrinterName, port.c_str(), p->pPublicDM, &cIds, &pIds.p);
    if (pIds.p != nullptr) ids.assign(pIds.p, pIds.p + cIds);
    CCVCommon::BGetMediaTypeNames(p->pPrinterName, port.c_str(), p->pPublicDM, &cNames, &names.p);
  } else {
    DataLocalBlock<WORD> pIds;
    CCVCommon::BGetPaperSizeIndices(p->pPrinterName, port.c_str(), p->pPublicDM, &cIds, &pIds.p);
    if (pIds.p != nullptr) ids.assign(pIds.p, pIds.p + cIds);
    CCVCommon::BGetPaperSizeNames(p->pPrinterName, port.c_str(), p->pPublicDM, &cNames, &names.p);
  }
  OPTITEM* pItem = ctx.PFindPublicItem(fMedia ? DMPUB_MEDIATYPE : DMPUB_FORMNAME);
  // Ids and names come from separate calls and are paired by position, so differing counts make
  // the pairing meaningless and nothing is written.
  if (ids.empty() || ids.size() != cNames || names.p == nullptr || pItem == nullptr) return FALSE;

  // the paper (media) feature's keywords and display names
  const auto* pUser = reinterpret_cast<const USERDATA*>(pItem->UserData);
  // From here on a failed lookup returns TRUE, yet still writes nothing, and the earlier values
  // stay.
  if (pUser == nullptr || pUser->pKeyWordName == nullptr) return TRUE;
  DataLocalBlock<WCHAR> feature;
  if (!CCVCommon::BNarrowToWide(&feature.p, pUser->pKeyWordName, CP_ACP) || feature.p == nullptr) return TRUE;
  DataStringList keywords, display;
  if (CCVCommon::IGetOptionKeywords(p, feature.p, &keywords.ppsz, &keywords.c, OEMCUIP_DOCPROP) != CV_OPT_OK ||
      CCVCommon::IGetOptionDisplayNames(p, feature.p, &display.ppsz, &display.c) != CV_OPT_OK ||
      keywords.c != display.c)
    return TRUE;

  // Four zeroed bytes per constraint option. The table keeps this full size even when fewer slots
  // are filled.
  std::vector<BYTE> table(size_t(constraint.c) * 4, 0);
  size_t next = 0;
  for (DWORD i = 0; i < constraint.c; i++) {
    if (constraint.ppsz[i] == nullptr) continue;
    // The keyword count serves as the "not found" mark, which also ends the search loop at the
    // first match.
    DWORD m = keywords.c;
    for (DWORD k = 0; k < keywords.c && m == keywords.c; k++)
      if (keywords.ppsz[k] != nullptr && lstrcmpiW(keywords.ppsz[k], constraint.ppsz[i]) == 0) m = k;
    if (m == keywords.c) continue;
    DWORD id = 0;
    for (DWORD n = 0; n < cNames && display.ppsz[m] != nullptr; n++) {
      // A name fills a field of 64 characters and has no terminator when it uses them all, hence
      // the buffer of 65.
      WCHAR sz[65] = {};
      lstrcpynW(sz, names.p + size_t(n) * 64, 65);
      if (lstrcmpiW(sz, display.ppsz[m]) == 0) {
        id = ids[n];
        break;
      }
    }
    // The id's low 16 bits are stored low byte first: id 258 gives the bytes 2, 1, 0, 0. A keyword
    // whose display name matches no printer name still takes a slot, with id 0.
    table[next * 4] = BYTE(id & 0xFF);
    table[next * 4 + 1] = BYTE((id >> 8) & 0xFF);
    // Advances only for matched keywords, so the filled slots stand together at the front and the
    // unused ones trail as zeros.
    next++;
  }
  // This is the number of constraint options, not of filled slots: with 5 options and 4 matches it
  // is 5 and the table has 20 bytes.
  DataWriteDword(p, pszCountValue, constraint.c);
  DataWriteValue(p, pszTableValue, REG_BINARY, table.data(), DWORD(table.size()));
  return TRUE;
}

}  // namespace

BOOL CCVUIContext::BWriteDuplexPaperConstraints() {
  return DataWriteSlotTable(*this, u"CVPaperSizeDuplexConstraints", false, u"CVFormCount", u"CVFORMINFOREGDATA");
}

BOOL CCVUIContext::BWriteDuplexMediaConstraints() {
  return DataWriteSlotTable(*this, u"CVMediaTypeDuplexConstraints", true, u"CVMediaTypeCountRegKey",
                        u"CVMediaTypeInfoRegKey");
}

BOOL CCVUIContext::BWriteALMPaperConstraints() {
  return DataWriteSlotTable(*this, u"CVPaperSizeALMConstraints", false, u"CVConstraintFormCount",
                        u"CVCONSTRAINTFORMINFOREGDATA");
}

// When the feature has no item on the sheet, its current option is the one range. Otherwise all
// its options are joined with "^" into a single string, so "a" and "b" give the count 2 and the
// text "a^b"; the count is of ranges, not of strings in the multi-string.
BOOL CCVUIContext::BWriteCustomPaperRanges() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  const LPCWSTR pszFeature = u"CVCustomDUplexableRange";
  if (PFindItem(pszFeature) == nullptr) {
    // a plain setting: its one value
    std::u16string current = SCurrentOption(pszFeature);
    if (current.empty()) return FALSE;
    DataWriteDword(p, u"CVCustomPaperSizeCount", 1);
    DataWriteMultiString(p, u"CVCustomPaperSizeDimensions", {current});
    return TRUE;
  }
  DataStringList ranges;
  if (CCVCommon::IGetOptionKeywords(p, pszFeature, &ranges.ppsz, &ranges.c, OEMCUIP_DOCPROP) != CV_OPT_OK ||
      ranges.c == 0)
    return FALSE;
  DataWriteDword(p, u"CVCustomPaperSizeCount", ranges.c);
  std::u16string joined;
  for (DWORD i = 0; i < ranges.c; i++) {
    // The separator is added even around a null keyword, which keeps the number of positions equal
    // to the count.
    if (i > 0) joined += u"^";
    if (ranges.ppsz[i] != nullptr) joined += ranges.ppsz[i];
  }
  DataWriteMultiString(p, u"CVCustomPaperSizeDimensions", {joined});
  return TRUE;
}

// Keeps of each keyword the first run of characters other than lower-case d, p and i: "600x600dpi"
// gives "600x600". Whatever follows that run is dropped.
BOOL CCVUIContext::BWriteResolutionList() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  DataStringList keywords;
  if (CCVCommon::IGetOptionKeywords(p, u"Resolution", &keywords.ppsz, &keywords.c, OEMCUIP_DOCPROP) != CV_OPT_OK ||
      keywords.c == 0)
    return FALSE;
  auto unit = [](char16_t c) { return c == u'd' || c == u'p' || c == u'i'; };
  std::vector<std::u16string> pieces;
  for (DWORD i = 0; i < keywords.c; i++) {
    if (keywords.ppsz[i] == nullptr) continue;
    std::u16string k = keywords.ppsz[i];
    size_t from = 0;
    while (from < k.size() && unit(k[from])) from++;
    size_t to = from;
    while (to < k.size() && !unit(k[to])) to++;
    // a keyword made only of unit letters names no resolution
    if (to > from) pieces.push_back(k.substr(from, to - from));
  }
  DataWriteMultiString(p, u"CVResolutions", pieces);
  // Counts the pieces kept, which can be fewer than the feature's options.
  DataWriteDword(p, u"CVResolutionsCount", DWORD(pieces.size()));
  return TRUE;
}

// Learns which limits the macros set by marking the four members, running the "CustomSize" macros
// and looking for marks that survived. Rules that are not loaded count as nothing to do and return
// TRUE.
BOOL CCVUIContext::BWriteCustomSizeLimits(HANDLE hPrinter, CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (hPrinter == nullptr || pRules == nullptr || !pRules->BIsLoaded() || p == nullptr) return TRUE;
  // Only the limits the macros set are written: a limit the helper
  // document does not give stays unwritten rather than reading as 0.
  struct Limit {
    INT CCVXmlRules::*member;
    LPCWSTR pszValue;
    INT iSaved;
  } limits[] = {
      {&CCVXmlRules::m_iMinLength, u"CVCustomMinLength", 0},
      {&CCVXmlRules::m_iMaxLength, u"CVCustomMaxLength", 0},
      {&CCVXmlRules::m_iMaxWidth, u"CVCustomMaxWidth", 0},
      {&CCVXmlRules::m_iMinWidth, u"CVCustomMinWidth", 0},
  };
  // The mark is INT_MIN and not 0, because 0 is a value the macros may set and is then written.
  constexpr INT kUnset = INT_MIN;
  for (Limit& l : limits) {
    l.iSaved = pRules->*l.member;
    pRules->*l.member = kUnset;
  }
  pRules->BRunFeatureMacros(u"CustomSize", nullptr, p);
  for (Limit& l : limits) {
    INT v = pRules->*l.member;
    if (v == kUnset) {
      // Puts the old value back, so that later users of pRules do not meet the mark.
      pRules->*l.member = l.iSaved;
      continue;
    }
    // A negative limit from the macros stays in the member but is not written.
    if (v < 0) continue;
    DWORD dw = (DWORD)v;
    cvxui::SetPrinterValue(hPrinter, p->pPrinterName, l.pszValue, REG_DWORD, &dw, sizeof dw);
    if (l.member == &CCVXmlRules::m_iMaxWidth) {
      // The maximum width is stored a second time at a hundredth, rounded down: 60960 gives 609.
      DWORD dwTenths = dw / 100;
      cvxui::SetPrinterValue(hPrinter, p->pPrinterName, u"MaxPaperWidth", REG_DWORD, &dwTenths, sizeof dwTenths);
    }
  }
  return TRUE;
}

BOOL CCVUIContext::BWriteCombinedMediaStatus() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  DataWriteDword(p, u"CombinedMediaStatus", BIsFeatureInstalled(u"CombineMediaTypesAndInputBins") ? 1 : 0);
  return TRUE;
}

// Does nothing until the installation-complete value reads 1; an empty option leaves the stored
// range alone.
void CCVUIContext::VWriteCustomRange() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return;
  DWORD dw = 0;
  if (!cvxui::ReadInstallationComplete(p->hPrinter, &dw) || dw != 1) return;
  std::u16string range = SCurrentOption(u"ActualCustomRange");
  if (range.empty()) return;
  DataWriteValue(p, u"CustomRange", REG_SZ, range.c_str(), DWORD((range.size() + 1) * sizeof(WCHAR)));
}

// Stores the current time in UTC as month/day/year:hour:minute:second, zero-padded. Here the
// result does report whether the write succeeded.
BOOL CCVUIContext::BWriteNotifyDate(HANDLE hPrinter) {
  if (hPrinter == nullptr) return FALSE;
  SYSTEMTIME st{};
  GetSystemTime(&st);
  WCHAR sz[256] = {};
  if (wsprintfW(sz, u"%02d/%02d/%04d:%02d:%02d:%02d", st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute,
                st.wSecond) <= 0)
    return FALSE;
  LPCWSTR pszPrinter = m_pOEMUIParam != nullptr ? m_pOEMUIParam->pPrinterName : nullptr;
  return cvxui::SetPrinterValue(hPrinter, pszPrinter, u"NotifyDate", REG_SZ, sz,
                                DWORD((lstrlenW(sz) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}
