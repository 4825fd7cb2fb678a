// Paper rules: the printer's custom range and papers larger than it, the
// half-size paper a large one is scaled onto, tray papers outside the
// range, banner, borderless, envelope and custom papers, the duplexable
// range of custom sizes, poster printing against the paper, and the
// mapping of paper, source and media keywords to DEVMODE ids.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/unidrv/printoemui.h"

namespace {


// The index may come from another list than the item's own options, as in VUpdateSelectedPaperId,
// so it is checked against Count here. An index out of range counts as unmarked.
bool PaperMarked(const OPTITEM* pItem, LONG l) {
  return pItem != nullptr && pItem->pOptType != nullptr && l >= 0 && l < pItem->pOptType->Count &&
         (pItem->pOptType->pOptParam[l].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}

// Returns an empty string for a missing item, a selection outside the option list or an option
// whose data is not text. Callers take empty as "no usable selection".
std::u16string PaperSelectedName(const OPTITEM* pItem) {
  if (pItem == nullptr || pItem->pOptType == nullptr || pItem->Sel < 0 || pItem->Sel >= pItem->pOptType->Count)
    return {};
  LPCWSTR psz = pItem->pOptType->pOptParam[pItem->Sel].pData;
  return BIsNameText(psz) ? std::u16string(psz) : std::u16string();
}

// Parallel lists, filled from two separate driver calls. keywords[i] goes with names[i] when the
// two have the same length, so callers compare the sizes or check the index first. The paper
// source feature is the exception: its names are shifted by one (see PaperLookUpId).
struct PaperNames {
  std::vector<std::u16string> keywords, names;
};

// A feature's option keywords and display names; false when either list
// cannot be read.
bool PaperReadNames(OEMCUIPPARAM* p, const std::u16string& feature, PaperNames* pOut) {
  LPWSTR* ppk = nullptr;
  LPWSTR* ppn = nullptr;
  DWORD ck = 0, cn = 0;
  // If the keyword read fails, the name read is skipped and ppn and cn stay null and zero.
  // Whatever was read is still copied below, so pOut can be partly filled when the result is
  // false.
  bool ok = CCVCommon::IGetOptionKeywords(p, feature.c_str(), &ppk, &ck, OEMCUIP_DOCPROP) == CV_OPT_OK &&
            CCVCommon::IGetOptionDisplayNames(p, feature.c_str(), &ppn, &cn) == CV_OPT_OK;
  for (DWORD i = 0; i < ck; i++) pOut->keywords.push_back(ppk[i] != nullptr ? ppk[i] : u"");
  for (DWORD i = 0; i < cn; i++) pOut->names.push_back(ppn[i] != nullptr ? ppn[i] : u"");
  CCVCommon::VFreeStringArray(ppk, ck);
  CCVCommon::VFreeStringArray(ppn, cn);
  return ok;
}

// Index of the first entry equal to s apart from case, or -1.
int PaperFindNoCase(const std::vector<std::u16string>& list, const std::u16string& s) {
  for (size_t i = 0; i < list.size(); i++)
    if (lstrcmpiW(list[i].c_str(), s.c_str()) == 0) return (int)i;
  return -1;
}

// The printer's DeviceCapabilities lists (ids and fixed-width names).
struct PaperCapList {
  // Wide enough for both the 16-bit paper and bin ids and the 32-bit media ids. The ids and names
  // are read by separate calls and may differ in number, so an index found in one list must be
  // checked against the other.
  std::vector<DWORD> ids;
  std::vector<std::u16string> names;
};

enum class CapKind { kPapers, kBins, kMedia };

PaperCapList PaperReadCaps(OEMCUIPPARAM* p, CapKind kind) {
  PaperCapList out;
  const std::u16string port = u"LPT1:";
  DWORD cIds = 0, cNames = 0;
  LPWSTR pNames = nullptr;
  // Width in characters of one name field in the packed name buffer: 64 for papers and media, 24
  // for bins. A wrong width would make the later names start in the middle of a field.
  size_t cch = 64;
  if (kind == CapKind::kPapers || kind == CapKind::kBins) {
    WORD* pw = nullptr;
    if (kind == CapKind::kPapers) {
      CCVCommon::BGetPaperSizeIndices(p->pPrinterName, port.c_str(), p->pPublicDM, &cIds, &pw);
      CCVCommon::BGetPaperSizeNames(p->pPrinterName, port.c_str(), p->pPublicDM, &cNames, &pNames);
    } else {
      cch = 24;
      CCVCommon::BGetPaperSourceIndices(p->pPrinterName, port.c_str(), p->pPublicDM, &cIds, &pw);
      CCVCommon::BGetPaperSourceNames(p->pPrinterName, port.c_str(), p->pPublicDM, &cNames, &pNames);
    }
    // The ids are copied before the driver's buffer is freed, so the returned list owns its data.
    if (pw != nullptr) out.ids.assign(pw, pw + cIds);
    if (pw != nullptr) LocalFree(pw);
  } else {
    DWORD* pdw = nullptr;
    CCVCommon::BGetMediaTypeIndices(p->pPrinterName, port.c_str(), p->pPublicDM, &cIds, &pdw);
    CCVCommon::BGetMediaTypeNames(p->pPrinterName, port.c_str(), p->pPublicDM, &cNames, &pNames);
    if (pdw != nullptr) out.ids.assign(pdw, pdw + cIds);
    if (pdw != nullptr) LocalFree(pdw);
  }
  for (DWORD i = 0; pNames != nullptr && i < cNames; i++) {
    const WCHAR* pName = pNames + i * cch;
    // A name that fills its whole field has no terminating zero, so the scan must also stop at the
    // field width.
    size_t n = 0;
    while (n < cch && pName[n] != 0) n++;
    out.names.emplace_back(pName, n);
  }
  if (pNames != nullptr) LocalFree(pNames);
  return out;
}

// Two decimal numbers from the first two '_'-separated fields.
bool PaperTwoNumbers(const std::u16string& text, DWORD* pdwFirst, DWORD* pdwSecond) {
  // "297000_431800" gives 297000 and 431800; in "1_2_3" the second number ends at the next
  // underscore and the rest is ignored. Text without an underscore returns false and leaves both
  // outputs as they were. A field that does not start with a number reads as 0.
  size_t at = text.find(u'_');
  if (text.empty() || at == std::u16string::npos) return false;
  *pdwFirst = (DWORD)wcstol(text.substr(0, at).c_str(), nullptr, 10);
  size_t end = text.find(u'_', at + 1);
  *pdwSecond = (DWORD)wcstol(text.substr(at + 1, end == std::u16string::npos ? end : end - at - 1).c_str(), nullptr, 10);
  return true;
}

}  // namespace

// ---- range and simple queries

void CCVUIContext::VGetActualCustomRange(DWORD* pdwWidth, DWORD* pdwLength) {
  // The outputs are written when both numbers could be read and are otherwise left alone, so the
  // caller should set them beforehand.
  DWORD w = 0, l = 0;
  if (pdwWidth == nullptr || pdwLength == nullptr || !PaperTwoNumbers(SCurrentOption(u"ActualCustomRange"), &w, &l)) return;
  *pdwWidth = w;
  *pdwLength = l;
}

BOOL CCVUIContext::BIsScaleFromLargePaperInstalled() { return BIsFeatureInstalled(u"ScaleFromLargePaper"); }

BOOL CCVUIContext::BIsPaperLargerThanRange(const CVSHEETINFO* pInfo) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || pInfo == nullptr || pInfo->pPaperSizes == nullptr || p->pPublicDM == nullptr ||
      !BIsScaleFromLargePaperInstalled())
    return FALSE;
  OPTITEM* pPaper = PFindPublicItem(DMPUB_FORMNAME);
  // The selection index is used directly on pInfo->pPaperSizes, so that table must be in the same
  // order as the paper item's options.
  if (pPaper == nullptr || pPaper->Sel < 0 || (DWORD)pPaper->Sel >= pInfo->cPapers) return FALSE;
  DWORD w = 0, l = 0;
  if (!PaperTwoNumbers(SCurrentOption(u"ActualCustomRange"), &w, &l)) return FALSE;
  const POINT& s = pInfo->pPaperSizes[pPaper->Sel];
  // The range is in units a hundred times finer than the paper sizes. A width of 297000 becomes
  // 2970: a paper 2970 wide still fits, one 2971 wide does not. One side over the limit is enough,
  // and the paper is not tried turned by 90 degrees.
  return (LONG)(w / 100) < s.x || (LONG)(l / 100) < s.y;
}

namespace {
// The paper feature has a different keyword in the PostScript driver. A null devmode is treated
// like the other drivers.
std::u16string PaperFeatureOf(PRIVATEDEVMODE* pdm) {
  return pdm != nullptr && pdm->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
}
}  // namespace

BOOL CCVUIContext::BIsEnvelopeSelected() {
  // Matches ENV anywhere in the keyword, in capitals only.
  return SCurrentOption(PaperFeatureOf(PWorkDevmode()).c_str()).find(u"ENV") != std::u16string::npos;
}

BOOL CCVUIContext::BHasQKDPaperSizeTreeview() { return BHasCurrentOption(u"CVQKDPaperSizeTreeview"); }

BOOL CCVUIContext::BIsPaperSizeTreeviewPopup() {
  return BHasCurrentOption(u"CVPaperSizeTreeviewPopup") || BHasQKDPaperSizeTreeview();
}

BOOL CCVUIContext::BIsUnnamedBannerPaper(LPCWSTR pszKeyword, LPCWSTR pszName) {
  if (!CVIsBannerPaperKeyword(pszKeyword)) return FALSE;
  // A banner keyword is "unnamed" when its display name is none of these six string resources. If
  // one of the strings cannot be loaded, the comparison is incomplete and the answer is FALSE. A
  // null name matches none of them and so counts as unnamed.
  for (UINT id : {1026u, 1027u, 1028u, 1029u, 3319u, 3320u}) {
    WCHAR sz[512] = {};
    if (!BLoadString(id, sz)) return FALSE;
    if (pszName != nullptr && lstrcmpiW(sz, pszName) == 0) return FALSE;
  }
  return TRUE;
}

BOOL CCVUIContext::BIsBannerPaperSelected() {
  std::u16string keyword = SCurrentOption(PaperFeatureOf(PWorkDevmode()).c_str());
  if (!CVIsBannerPaperKeyword(keyword.c_str())) return FALSE;
  // The keyword comes from the current option and the name from the paper item, so both must
  // already show the same selection. An item without a readable name passes an empty string, which
  // counts as unnamed unless a resource is empty too.
  return BIsUnnamedBannerPaper(keyword.c_str(), PaperSelectedName(PFindPublicItem(DMPUB_FORMNAME)).c_str());
}

BOOL CCVUIContext::BIsBorderlessPaperSelected() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  const std::u16string name = PaperSelectedName(PFindPublicItem(DMPUB_FORMNAME));
  if (name.empty()) return FALSE;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  const std::u16string feature = PaperFeatureOf(pdm);
  bool fMap = true;
  // Outside PostScript the form store is asked first. For a form with Flags 0 the registry value
  // alone decides, and the keyword mapping below is not reached.
  if (pdm == nullptr || pdm->dwPDLType != CV_PDL_PS) {
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    CVFORMENTRY form{};
    SHORT sId = 0;
    if (pStore != nullptr && pStore->BFindFormByName(name.c_str(), p->hPrinter, &form, &sId) && form.Flags == 0)
      return BQueryMakerRegValue(name.c_str());  // a user-defined form
  }
  PaperNames names;
  std::u16string keyword;
  // The name is turned into a keyword by its position, which works just when both lists have the
  // same length. Otherwise the keyword stays empty and the paper is reported as not borderless.
  if (fMap && PaperReadNames(p, feature, &names) && names.keywords.size() == names.names.size()) {
    int i = PaperFindNoCase(names.names, name);
    if (i >= 0) keyword = names.keywords[(size_t)i];
  }
  if (keyword.empty()) return FALSE;
  return CVIsBorderlessPaperKeyword(keyword.c_str()) || BQueryMakerRegValue(name.c_str());
}

// Returns 1 when the custom size lies inside every duplexable range, 2 at the first range it falls
// outside, and 0 when there is no answer: another paper is selected, the size or the ranges cannot
// be read, or a range has fewer than four numbers.
int CCVUIContext::IGetCustomSizeDuplexRange() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->pPublicDM == nullptr) return 0;
  std::u16string keyword = SCurrentOption(PaperFeatureOf(PWorkDevmode()).c_str());
  if (keyword != u"CUSTOMSIZE" && keyword != u"CustomPageSize") return 0;
  // the size in inches, to two decimals
  WORD* pwIds = nullptr;
  POINT* pSizes = nullptr;
  DWORD cIds = 0, cSizes = 0;
  CCVCommon::BGetPaperSizeIndices(p->pPrinterName, u"LPT1:", p->pPublicDM, &cIds, &pwIds);
  CCVCommon::BGetPaperSizes(p->pPrinterName, u"LPT1:", p->pPublicDM, &cSizes, &pSizes);
  // The table only borrows the two buffers, so they are freed after BGetPaperDimensions has run.
  // The smaller count keeps it inside both lists.
  CVPAPERTABLE table{std::min(cIds, cSizes), pwIds, pSizes};
  LONG lw = 0, ll = 0;
  BOOL fSize = pwIds != nullptr && pSizes != nullptr && BGetPaperDimensions(p->pPublicDM->dmPaperSize, &lw, &ll, &table);
  if (pwIds != nullptr) LocalFree(pwIds);
  if (pSizes != nullptr) LocalFree(pSizes);
  if (!fSize) return 0;
  // Rounds through text so that a size converted from inches meets its own limit again. 2160
  // tenths of a millimetre are 8.5039 inches, which would exceed a limit of 8.5, but become 8.50
  // here.
  auto inches = [](LONG tenths) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%2.2f", tenths / 254.0);
    return std::strtod(sz, nullptr);
  };
  const double w = inches(lw), l = inches(ll);
  std::vector<std::u16string> ranges;
  // With the feature present as an item, the keywords of all its options are used as ranges and
  // the size must satisfy each. Without the item, its current option is the single range.
  if (PFindItem(u"CVCustomDUplexableRange") != nullptr) {
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    if (CCVCommon::IGetOptionKeywords(p, u"CVCustomDUplexableRange", &ppsz, &c, OEMCUIP_DOCPROP) == CV_OPT_OK)
      for (DWORD i = 0; i < c; i++) ranges.push_back(ppsz[i] != nullptr ? ppsz[i] : u"");
    CCVCommon::VFreeStringArray(ppsz, c);
  } else {
    std::u16string current = SCurrentOption(u"CVCustomDUplexableRange");
    if (!current.empty()) ranges.push_back(current);
  }
  if (ranges.empty()) return 0;
  for (const std::u16string& range : ranges) {
    std::vector<double> v;
    size_t from = 0;
    // Splits at x and underscore and skips empty pieces: "3.5x5_8.5x14" gives 3.5, 5, 8.5, 14.
    // After the last piece, from becomes size + 1, which ends the loop.
    while (from <= range.size()) {
      size_t at = range.find_first_of(u"x_", from);
      if (at == std::u16string::npos) at = range.size();
      if (at > from) v.push_back(wcstod(range.substr(from, at - from).c_str(), nullptr));
      from = at + 1;
    }
    if (v.size() < 4) return 0;
    // The order is least width, least length, greatest width, greatest length, with the limits
    // included. With 3.5, 5, 8.5, 14, a sheet of 8.27 by 11.69 passes and one 8.6 wide returns 2.
    if (!(v[0] <= w && w <= v[2] && v[1] <= l && l <= v[3])) return 2;
  }
  return 1;
}

// ---- half-size paper

BOOL CCVUIContext::BGetHalfSizePaperName(LPWSTR* ppszName) {
  // On success the caller owns the returned string and must release it with LocalFree, as
  // VUpdateSelectedPaperId does. On failure past the first check the pointer is null.
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (ppszName == nullptr || p == nullptr) return FALSE;
  *ppszName = nullptr;
  OPTITEM* pPaper = PFindPublicItem(DMPUB_FORMNAME);
  const std::u16string feature = ItemFeatureKeyword(pPaper);
  PaperNames names;
  if (feature.empty() || !PaperReadNames(p, feature, &names) || names.keywords.size() != names.names.size()) return FALSE;
  const int iSelected = PaperFindNoCase(names.names, PaperSelectedName(pPaper));
  if (iSelected < 0) return FALSE;
  const std::u16string keyword = names.keywords[(size_t)iSelected];
  // Maps a paper keyword to the display name of its half size. The name comes from the string
  // resource, or from the default text when the id is 0 or the string cannot be loaded. Keywords
  // are compared exactly, including case.
  static const struct {
    LPCWSTR pszKeyword;
    UINT uId;
    LPCWSTR pszDefault;
  } kHalf[] = {
      {u"A3", 3477, u"A4"},        {u"A2", 3475, u"A3"},       {u"CSHEET", 0, u"TABLOID"},
      {u"B4", 3477, u"A4"},        {u"11X17", 0, u"LETTER"},   {u"TABLOID", 0, u"LETTER"},
      {u"8K", 10, u"16K"},         {u"8K_273_394", 6241, u"16K 197x273 mm"},
      {u"8K_270_390", 6212, u"16K 195x270 mm"}, {u"8K_260_368", 6213, u"16K 184x260 mm"},
  };
  // Papers that are not in the table are scaled onto Letter.
  std::u16string wanted = u"LETTER";
  for (const auto& h : kHalf) {
    if (keyword != h.pszKeyword) continue;
    WCHAR sz[512] = {};
    // Cut to 63 characters so that the name fits the 64-character buffer returned at the end.
    wanted = h.uId != 0 && BLoadString(h.uId, sz) ? std::u16string(sz).substr(0, 63) : h.pszDefault;
    // The half of CSHEET may be listed under either of two names. If TABLOID is not among the
    // display names, 11x17 is tried, and after that the Letter fallback below.
    if (keyword == u"CSHEET" && PaperFindNoCase(names.names, wanted) < 0) wanted = u"11x17";
    break;
  }
  int i = PaperFindNoCase(names.names, wanted);
  if (i < 0) i = PaperFindNoCase(names.names, u"LETTER");
  // The driver's own spelling of the name is returned when there is one. The literal is a last
  // resort and may match no paper in the list.
  const std::u16string result = i >= 0 ? names.names[(size_t)i] : u"LETTER";
  *ppszName = static_cast<LPWSTR>(LocalAlloc(LPTR, 64 * sizeof(WCHAR)));
  if (*ppszName == nullptr) return FALSE;
  lstrcpynW(*ppszName, result.c_str(), 64);
  return TRUE;
}

void CCVUIContext::VUpdateSelectedPaperId() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  LPWSTR pszHalf = nullptr;
  if (p == nullptr || !BGetHalfSizePaperName(&pszHalf) || pszHalf == nullptr) return;
  PaperCapList papers = PaperReadCaps(p, CapKind::kPapers);
  OPTITEM* pPaper = PFindPublicItem(DMPUB_FORMNAME);
  // Finds the half-size paper's id by its name in the capability list. If the name is not there,
  // sFitPaperSize keeps its old value.
  for (size_t i = 0; i < papers.names.size() && i < papers.ids.size(); i++) {
    if (lstrcmpiW(papers.names[i].c_str(), pszHalf) != 0) continue;
    // The capability index is also used as an option index in the paper item, so both lists must
    // be in the same order. A paper that carries the warning icon is not used as target; the first
    // id in the list takes its place.
    PState()->sFitPaperSize = (SHORT)(PaperMarked(pPaper, (LONG)i) ? papers.ids[0] : papers.ids[i]);
    break;
  }
  LocalFree(pszHalf);
}

// ---- tray papers outside the range

namespace {

// Shared by the two tray functions below. With fOversizedFamily set it needs the
// ScaleFromLargePaper feature and hides every tray item whose name contains HelpIndex. Without it,
// such an item is hidden when its name is not a known bin. Both then hide tray papers beyond the
// custom range.
void PaperHideTray(CCVUIContext& ctx, bool fOversizedFamily) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr || p->pDrvOptItems == nullptr) return;
  if (fOversizedFamily && !ctx.BIsScaleFromLargePaperInstalled()) return;
  POINT* pSizes = nullptr;
  DWORD cSizes = 0;
  CCVCommon::BGetPaperSizes(p->pPrinterName, u"LPT1:", p->pPublicDM, &cSizes, &pSizes);
  // Only the count matters here: without any paper sizes nothing is hidden.
  if (pSizes != nullptr) LocalFree(pSizes);
  PaperCapList bins = PaperReadCaps(p, CapKind::kBins);
  DWORD dwTrays = 0;
  if (cSizes == 0 || bins.names.empty() || !BReadPrinterDataDword(p->hPrinter, u"CVTrayCount", &dwTrays)) return;
  DWORD w = 0, l = 0;
  if (!PaperTwoNumbers(ctx.SCurrentOption(u"ActualCustomRange"), &w, &l)) return;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  // The tray items are expected directly after item 0, one for each tray counted in CVTrayCount.
  // The walk ends early at an item without a text name.
  for (DWORD t = 1; t <= dwTrays && t < p->cDrvOptItems; t++) {
    OPTITEM& item = p->pDrvOptItems[t];
    if (!BIsNameText(item.pName)) break;
    const bool fHelp = std::u16string(item.pName).find(u"HelpIndex") != std::u16string::npos;
    if (fHelp && (fOversizedFamily || PaperFindNoCase(bins.names, item.pName) < 0)) {
      // An item that is already hidden is not reported again, so repeated calls send no further
      // updates.
      if (!(item.Flags & OPTIF_HIDE)) {
        item.Flags |= OPTIF_HIDE;
        CCVCommon::LUpdateUISetting(p, &item, (DWORD)item.Sel, OEMCUIP_PRNPROP);
      }
      if (fOversizedFamily) continue;
    }
    if (item.pOptType == nullptr || pStore == nullptr) continue;
    for (LONG o = 0; o < item.pOptType->Count; o++) {
      OPTPARAM& opt = item.pOptType->pOptParam[o];
      // Options already hidden or marked with the warning icon are left as they are.
      if ((opt.Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON)) || !BIsNameText(opt.pData)) continue;
      CVFORMENTRY form{};
      SHORT sId = 0;
      if (!pStore->BFindFormByName(opt.pData, p->hPrinter, &form, &sId)) continue;
      // Form sizes are compared with the range undivided, unlike in BIsPaperLargerThanRange. With
      // a width limit of 297000, a form 297000 wide stays and one 297001 wide is hidden.
      if ((DWORD)form.Size.cx > w || (DWORD)form.Size.cy > l) {
        opt.Flags |= OPTPF_HIDE;
        CCVCommon::LUpdateUISetting(p, &p->pDrvOptItems[0], (DWORD)p->pDrvOptItems[0].Sel, OEMCUIP_PRNPROP);
      }
    }
  }
}

}  // namespace

void CCVUIContext::VHideOversizedTrayPapers() { PaperHideTray(*this, true); }
void CCVUIContext::VHideTrayPapersOutsideRange() { PaperHideTray(*this, false); }

// ---- poster printing against the paper

void CCVUIContext::VCheckPosterPrintingConstraints(const CVSHEETINFO* pInfo, PRIVATEDEVMODE* pState) {
  if (m_pOEMUIParam == nullptr || pState == nullptr) return;
  if (BIsPaperLargerThanRange(pInfo)) {
    // Scaling is turned on only if it was off, so a target paper chosen earlier is kept. The new
    // target id is written through PState(), the two switches to the pState passed in.
    if (m_UIState.dwFitToOtherSize == 0) {
      VUpdateSelectedPaperId();
      pState->dwFitToOtherSize = 1;
      pState->dwScalePage = 1;
    }
    // A booklet keeps its pages per sheet; any other layout goes back to one page.
    if (pState->sBooklet == 0) pState->dwPagesPerSheet = 1;
    CCVCommon::ISelectOptionIndex(m_pOEMUIParam, u"CVPosterPrinting", 0, OEMCUIP_DOCPROP);
  }
  if (BIsBannerPaperSelected() || BIsBorderlessPaperSelected()) {
    if (SCurrentOption(PaperFeatureOf(PWorkDevmode()).c_str()) == u"HAGAKI") pState->dwPagesPerSheet = 1;
    CCVCommon::ISelectOptionIndex(m_pOEMUIParam, u"CVPosterPrinting", 0, OEMCUIP_DOCPROP);
  }
  OPTITEM* pOrientation = PFindPublicItem(DMPUB_ORIENTATION);
  // A missing orientation item counts as portrait.
  pState->sOrientation = pOrientation != nullptr && pOrientation->Sel == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

// ---- keyword-to-id lookups

namespace {

// Goes from keyword to position, from there to the display name, and from the name to the id in
// the capability list. The name is the only link between the driver's options and the DEVMODE ids.
BOOL PaperLookUpId(CCVUIContext& ctx, BYTE bDMPubID, CapKind kind, LPCWSTR pszKeyword, DWORD* pdwId) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr || pszKeyword == nullptr || pdwId == nullptr || lstrlenW(pszKeyword) >= 256) return FALSE;
  OPTITEM* pItem = ctx.PFindPublicItem(bDMPubID);
  const std::u16string feature = ItemFeatureKeyword(pItem);
  PaperNames names;
  if (feature.empty() || !PaperReadNames(p, feature, &names)) return FALSE;
  PaperCapList caps = PaperReadCaps(p, kind);
  const DWORD dwFirst = caps.ids.empty() ? 0 : caps.ids[0];
  if (kind == CapKind::kBins) {
    // The source keywords begin with the form source, which has no name
    // in the item: keyword k has the display name k - 1.
    int k = -1;
    // Starts at 1 to pass over the form source. With keywords FORM, T1, T2 and names "Tray 1",
    // "Tray 2", the keyword T2 is found at 2 and takes names[1], "Tray 2".
    for (size_t i = 1; i < names.keywords.size() && k < 0; i++)
      if (lstrcmpiW(names.keywords[i].c_str(), pszKeyword) == 0) k = (int)i;
    // An unknown source keyword returns FALSE but still sets the first bin's id, so the output is
    // usable as a default.
    if (k < 0 || (size_t)(k - 1) >= names.names.size()) {
      *pdwId = dwFirst;
      return FALSE;
    }
    // Bin names in the capability list are at most 24 characters long, so longer display names are
    // cut off there. Both sides are compared by their first 22 characters, and case matters.
    const std::u16string name = names.names[(size_t)k - 1].substr(0, 22);
    *pdwId = 0;
    for (size_t i = 0; i < caps.names.size() && i < caps.ids.size(); i++)
      if (caps.names[i].substr(0, 22) == name) {
        *pdwId = caps.ids[i];
        break;
      }
    // TRUE means that the keyword was known. The id is 0 when no bin has the matching name.
    return TRUE;
  }
  int k = PaperFindNoCase(names.keywords, pszKeyword);
  // Unlike for sources, an unknown paper or media keyword leaves *pdwId untouched. A known keyword
  // whose name has no id gets the first id and TRUE.
  if (k < 0 || (size_t)k >= names.names.size()) return FALSE;
  int n = PaperFindNoCase(caps.names, names.names[(size_t)k]);
  *pdwId = n >= 0 && (size_t)n < caps.ids.size() ? caps.ids[(size_t)n] : dwFirst;
  return TRUE;
}

}  // namespace

BOOL CCVUIContext::BLookupPaperSizeId(LPCWSTR pszKeyword, DWORD* pdwId) {
  return PaperLookUpId(*this, DMPUB_FORMNAME, CapKind::kPapers, pszKeyword, pdwId);
}

BOOL CCVUIContext::BLookupMediaTypeId(LPCWSTR pszKeyword, DWORD* pdwId) {
  return PaperLookUpId(*this, DMPUB_MEDIATYPE, CapKind::kMedia, pszKeyword, pdwId);
}

BOOL CCVUIContext::BLookupPaperSourceBinId(LPCWSTR pszKeyword, DWORD* pdwId) {
  return PaperLookUpId(*this, DMPUB_DEFSOURCE, CapKind::kBins, pszKeyword, pdwId);
}

// ---- more paper queries

void CCVUIContext::VGetPaperSizeTreeviewRange(DWORD* pdwFirst, DWORD* pdwSecond) {
  DWORD a = 0, b = 0;
  if (pdwFirst == nullptr || pdwSecond == nullptr || !PaperTwoNumbers(SCurrentOption(u"CVQKDPaperSizeTreeview"), &a, &b))
    return;
  *pdwFirst = a;
  *pdwSecond = b;
}

int CCVUIContext::IGetPaperTreeviewCount() {
  if (!BIsWidebedPrinter()) return 3;
  DWORD a = 0, b = 0;
  // The second number of the option is the count, so "2_5" gives 5. If the option cannot be read,
  // b stays 0.
  VGetPaperSizeTreeviewRange(&a, &b);
  return (int)b;
}

int CCVUIContext::IGetMediaTreeviewCount() {
  if (!BIsWidebedPrinter()) return 3;
  std::u16string count = SCurrentOption(u"CVQKDMediaTypeTreeviewCount");
  return count.empty() ? 0 : (int)wcstol(count.c_str(), nullptr, 10);
}

BOOL CCVUIContext::BHasSeveralPaperSources() {
  OPTITEM* pItem = PFindPublicItem(DMPUB_DEFSOURCE);
  // At least three options are needed; two are not counted as several.
  return pItem != nullptr && pItem->pOptType != nullptr && pItem->pOptType->Count > 2;
}

// Compares the saved settings with the current state, group by group. Sources count only if there
// are several to choose from, media types only while the driver's media item is hidden, and the
// switches in every case. A new entry field has to be added here, or a change to it goes
// unnoticed.
BOOL CCVUIContext::BPaperEntriesDiffer(const PRIVATEDEVMODE& saved) {
  const PRIVATEDEVMODE* pdm = &saved;
  const PRIVATEDEVMODE* s = PState();
  bool changed = false;
  // the sources of the entries
  if (BHasSeveralPaperSources()) {
    changed = changed || pdm->sFirstPageSource != s->sFirstPageSource || pdm->sCombinedSource != s->sCombinedSource ||
              pdm->sBackCoverSource != s->sBackCoverSource;
    for (int i = 0; i < 4; i++) changed = changed || pdm->aSourceMedia[i].sSource != s->aSourceMedia[i].sSource;
  }
  // their media, where the page shows the media type for the driver
  if (m_fMediaItemHidden) {
    changed = changed || pdm->sFirstPageMediaType != s->sFirstPageMediaType ||
              pdm->sCombinedMediaType != s->sCombinedMediaType || pdm->sBackCoverMediaType != s->sBackCoverMediaType;
    for (int i = 0; i < 4; i++) changed = changed || pdm->aSourceMedia[i].sMediaType != s->aSourceMedia[i].sMediaType;
  }
  // the switches of the entries
  changed = changed || pdm->dwDifferentFirstPage != s->dwDifferentFirstPage || pdm->dwBackCover != s->dwBackCover ||
            pdm->dwMediaWord7276 != s->dwMediaWord7276 || pdm->dwMediaWord7280 != s->dwMediaWord7280 ||
            pdm->dwMediaWord7284 != s->dwMediaWord7284;
  return changed ? TRUE : FALSE;
}

BOOL CCVUIContext::BIsPageSizeCustomForm() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  // Looks at the PageSize item alone, so without that item the answer is FALSE.
  const std::u16string name = PaperSelectedName(PFindItem(u"PageSize"));
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (p == nullptr || name.empty() || pStore == nullptr) return FALSE;
  CVFORMENTRY form{};
  SHORT sId = 0;
  return pStore->BFindFormByName(name.c_str(), p->hPrinter, &form, &sId) && form.Flags == 0;
}

BOOL CCVUIContext::BIsBinNameKnown(LPCWSTR pNames, DWORD cNames, LPCWSTR pszName) {
  if (pNames == nullptr || pszName == nullptr) return FALSE;
  for (DWORD i = 0; i < cNames; i++) {
    // One character more than the 24 of a name field, so that a name filling its field is copied
    // whole and still terminated.
    WCHAR sz[25] = {};
    lstrcpynW(sz, pNames + size_t(i) * 24, 25);
    if (lstrcmpiW(sz, pszName) == 0) return TRUE;
  }
  return FALSE;
}

void CCVUIContext::VTurnOffPosterPrinting(BOOL fWatermark, LPCWSTR pszName) {
  if (m_pOEMUIParam == nullptr) return;
  PRIVATEDEVMODE* s = PState();
  // The flag selects one of two separate jobs: clearing the watermark, or turning poster printing
  // off and going back to one page per sheet. The watermark branch returns before the poster
  // option is touched.
  if (fWatermark) {
    s->dwWatermarkOn = 0;
    s->dwWatermarkFirstPageOnly = 0;
    if (pszName != nullptr) {
      lstrcpynW(s->szWatermarkName, pszName, 256);
      lstrcpynW(s->szWatermarkText, pszName, 256);
    }
    return;
  }
  CCVCommon::ISelectOptionIndex(m_pOEMUIParam, u"CVPosterPrinting", 0, OEMCUIP_DOCPROP);
  s->dwPagesPerSheet = 1;
}

void CCVUIContext::VUpdateMediaWidthSensor(int iMode, LPCWSTR pszPaper) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  // Acts only while the sensor option reads NOTINSTALLED. The option is switched on for a wide
  // paper and is not switched back for a narrow one.
  if (p == nullptr || !cvxui::SameText(SCurrentOption(u"MediaWidthSensor"), u"NOTINSTALLED")) return;
  bool fWide = false;
  if (iMode == 1 && pszPaper != nullptr) {
    const std::u16string paper = pszPaper;
    // Matches the start of the keyword, so A3 also covers longer keywords that begin with it.
    for (LPCWSTR prefix : {u"11X17", u"SUPER_B", u"A3", u"B4"})
      if (paper.rfind(prefix, 0) == 0) fWide = true;
  } else if (iMode == 2) {
    // Mode 2 judges the paper that the page is scaled onto, not the selected one. Super B is
    // recognised by its form name, which is looked up only if the id has not settled the matter.
    const SHORT id = PState()->sFitPaperSize;
    fWide = id == 8 || id == 3 || id == 12;
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    CVFORMENTRY form{};
    if (!fWide && pStore != nullptr && pStore->BGetForm(id, p->hPrinter, &form))
      fWide = lstrcmpiW(form.szName, u"Super B") == 0;
  } else {
    return;
  }
  if (fWide) CCVCommon::ISelectOptionIndex(p, u"MediaWidthSensor", 1, OEMCUIP_PRNPROP);
}

BOOL CCVUIContext::BFindPaperSourceIndex(WORD wBinId, int* piIndex) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || piIndex == nullptr) return FALSE;
  PaperCapList bins = PaperReadCaps(p, CapKind::kBins);
  // The list size stands for "not found". The second test below also rejects an id that has no
  // name beside it.
  size_t at = bins.ids.size();
  for (size_t i = 0; i < bins.ids.size() && at == bins.ids.size(); i++)
    if (bins.ids[i] == wBinId) at = i;
  if (at == bins.ids.size() || at >= bins.names.size()) return FALSE;
  *piIndex = 0;
  OPTITEM* pSource = PFindPublicItem(DMPUB_DEFSOURCE);
  for (LONG o = 0; pSource != nullptr && pSource->pOptType != nullptr && o < pSource->pOptType->Count; o++) {
    LPCWSTR psz = pSource->pOptType->pOptParam[o].pData;
    // The option text is cut to the 24 characters a capability name can hold; otherwise a longer
    // name could not match.
    if (BIsNameText(psz) && lstrcmpiW(std::u16string(psz).substr(0, 24).c_str(), bins.names[at].c_str()) == 0) {
      *piIndex = (int)o;
      break;
    }
  }
  // TRUE means that the bin exists. If no option carries its name, the index is 0.
  return TRUE;
}

BOOL CCVUIContext::BSetUpEdgeToEdgePage(LPCWSTR pszPosterFeature) {
  const BOOL fBanner = BIsBannerPaperSelected();
  const PRIVATEDEVMODE* pdm = PWorkDevmode();
  LPCWSTR pszPaper = pdm != nullptr && pdm->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
  // A banner paper passes at once. Any other paper must be borderless and must not have HAGAKI in
  // its keyword; otherwise nothing is changed.
  if (!fBanner && (!BIsBorderlessPaperSelected() || SCurrentOption(pszPaper).find(u"HAGAKI") != std::u16string::npos))
    return FALSE;
  // one page a side, on one side of the sheet, at its own size
  PRIVATEDEVMODE* s = PState();
  m_iBookletSelection = 0;
  s->sBooklet = 0;
  s->sDuplex = DMDUP_SIMPLEX;
  s->dwPagesPerSheet = 1;
  s->dwFitToOtherSize = 0;
  s->dwScalePage = 0;
  s->sScaling = 100;
  // The state above is reset even without driver parameters; only the updates to the driver's
  // items are left out.
  if (m_pOEMUIParam == nullptr) return TRUE;
  if (PFindItem(pszPosterFeature) != nullptr)
    CCVCommon::ISelectOptionIndex(m_pOEMUIParam, pszPosterFeature, 0, OEMCUIP_DOCPROP);
  CCVCommon::ISelectItemOptionByDMPubID(m_pOEMUIParam, DMPUB_DUPLEX, -1, 0);
  VUpdateDuplexSelection();
  // a banner comes off the printer last page first
  if (fBanner) ISetPageOrderItems(1);
  return TRUE;
}
