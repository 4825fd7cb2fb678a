// Applying the stored configuration when a sheet is set up: the DEVMODE
// items into the work copy, the other printing items as selections of the
// driver's items, the physical items on the printer properties, the
// administrator's locks, and "PCFStatus" settled at the first application.
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/device/preconfig.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"

namespace cvxpcf {

// Resolves a configured source keyword to the driver's bin number in two hops: the keyword's
// position gives a display name, and that name is looked up among the printer's bin names, whose
// position gives the number. Returns FALSE on a null parameter, a driver without a source feature,
// an unknown keyword or a failed query. *psBin is then left as it was, so callers use it after
// TRUE only.
BOOL BFindInputBinIndex(OEMCUIPPARAM* p, const std::u16string& value, SHORT* psBin) {
  if (p == nullptr || p->pPrinterName == nullptr) return FALSE;
  std::u16string feature = PublicItemFeature(p, DMPUB_DEFSOURCE);
  if (feature.empty()) return FALSE;
  std::vector<std::u16string> keywords = Keywords(p, feature.c_str(), OEMCUIP_DOCPROP);
  std::vector<std::u16string> names = DisplayNames(p, feature.c_str());
  std::u16string bin;
  // The keyword list has one entry at its head without a display name, so keyword k belongs to
  // name k - 1: a match at keywords[2] takes names[1]. Starting at 0 would make k - 1 wrap around.
  for (size_t k = 1; k < keywords.size(); k++)
    if (Same(keywords[k], value) && k - 1 < names.size()) {
      bin = names[k - 1];
      break;
    }
  if (bin.empty()) return FALSE;
  DWORD cIds = 0, cNames = 0;
  WORD* pIds = nullptr;
  LPWSTR pNames = nullptr;
  BOOL found = FALSE;
  if (CCVCommon::BGetPaperSourceIndices(p->pPrinterName, u"LPT1:", nullptr, &cIds, &pIds) &&
      CCVCommon::BGetPaperSourceNames(p->pPrinterName, u"LPT1:", nullptr, &cNames, &pNames) && cIds == cNames) {
    // Numbers and names come from separate queries and are paired by position, hence the
    // equal-count test above. The names sit in fixed cells of 24 characters and a full cell has no
    // terminator, so wcsnlen bounds the read; the cell for i = 2 starts at character 48.
    for (DWORD i = 0; i < cNames && !found; i++)
      if (std::u16string(pNames + i * 24, wcsnlen(pNames + i * 24, 24)) == bin) {
        *psBin = (SHORT)pIds[i];
        found = TRUE;
      }
  }
  // Freed outside the condition, because the first query may already have allocated its list when
  // the second one fails.
  if (pIds != nullptr) LocalFree(pIds);
  if (pNames != nullptr) LocalFree(pNames);
  return found;
}

// One hop is enough for media types: the i-th "MediaType" keyword is paired with the i-th number,
// without the shift by one that the sources need. *psType is written on a match only.
BOOL BFindMediaTypeIndex(OEMCUIPPARAM* p, const std::u16string& value, SHORT* psType) {
  if (p == nullptr || p->pPrinterName == nullptr) return FALSE;
  std::vector<std::u16string> keywords = Keywords(p, u"MediaType", OEMCUIP_DOCPROP);
  DWORD c = 0;
  DWORD* pIds = nullptr;
  BOOL found = FALSE;
  if (CCVCommon::BGetMediaTypeIndices(p->pPrinterName, u"LPT1:", nullptr, &c, &pIds)) {
    // The keyword list and the number list may differ in length, so the shorter one bounds the
    // loop.
    for (DWORD i = 0; i < c && i < keywords.size() && !found; i++)
      if (Same(keywords[i], value)) {
        *psType = (SHORT)pIds[i];
        found = TRUE;
      }
  }
  if (pIds != nullptr) LocalFree(pIds);
  return found;
}

// Looks the size up by the first token of the driver's keyword, so that further tokens in it do
// not prevent a match. 0 means "not found", and IApplyMediaSourceValue then keeps the size already
// in the DEVMODE.
SHORT IFindPaperSizeIndex(OEMCUIPPARAM* p, const std::u16string& value) {
  if (p == nullptr || p->pPrinterName == nullptr) return 0;
  std::vector<std::u16string> keywords = Keywords(p, u"PaperSize", OEMCUIP_DOCPROP);
  if (keywords.empty()) keywords = Keywords(p, u"PageSize", OEMCUIP_DOCPROP);
  DWORD c = 0;
  WORD* pIds = nullptr;
  SHORT paper = 0;
  if (CCVCommon::BGetPaperSizeIndices(p->pPrinterName, u"LPT1:", nullptr, &c, &pIds)) {
    for (DWORD i = 0; i < c && i < keywords.size(); i++)
      if (Same(FirstToken(keywords[i]), value)) {
        paper = (SHORT)pIds[i];
        break;
      }
  }
  if (pIds != nullptr) LocalFree(pIds);
  return paper;
}

// Applies one stored item that resolved to a public item number. `read` fetches other items of the
// same store, which the source and media type need because their meaning depends on the first-page
// and back-cover choices. ApplyOptItems reports CV_OPT_NOT_FOUND and CV_OPT_NO_SUCH_OPTION as
// unknown items; a number without a case here returns CV_OPT_OK and so is not reported.
int IApplyPreConfigItem(OEMCUIPPARAM* p, int iPublic, const std::u16string& value, const ItemReader& read) {
  auto* pdm = static_cast<PRIVATEDEVMODE*>(p->pOEMDM);
  if (pdm == nullptr) return CV_OPT_BAD_ARGUMENT;
  switch (iPublic) {
    case DMPUB_COPIES_COLLATE:
      return CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_COPIES_COLLATE, 0, DecimalValue(value));
    case DMPUB_DEFSOURCE:
    case DMPUB_MEDIATYPE: {
      const bool source = iPublic == DMPUB_DEFSOURCE;
      SHORT number = 0;
      std::u16string diff, back;
      const bool haveDiff = read(u"UseDiffFirstPageChoice", &diff);
      const bool haveBack = read(u"BackCoverChoice", &back);
      // The number goes to the first page in either case. It also goes to the remaining pages
      // unless a different first page is configured, and to the back cover if that is set to
      // follow the first page. An unresolved value leaves these fields alone, but the option
      // selection below is still tried.
      if (source ? BFindInputBinIndex(p, value, &number) : BFindMediaTypeIndex(p, value, &number)) {
        (source ? pdm->sFirstPageSource : pdm->sFirstPageMediaType) = number;
        if (!haveDiff || Same(diff, u"SameFirstPage")) (source ? pdm->sCombinedSource : pdm->sCombinedMediaType) = number;
        if (haveBack && Same(back, u"UseFirstPage")) (source ? pdm->sBackCoverSource : pdm->sBackCoverMediaType) = number;
      }
      std::u16string option = value;
      // With a different first page, the driver's item shows the choice for the remaining pages,
      // so their value replaces the first page's. It has not been through the caller's translation
      // and gets it here, under the base name "InputBin" or "MediaType". If no such value is
      // stored, the driver's selection stays untouched.
      if (haveDiff && !Same(diff, u"SameFirstPage")) {
        std::u16string rest;
        if (!read(source ? u"InputBinRest" : u"MediaTypeRest", &rest)) return CV_OPT_OK;
        option = rest;
        std::u16string translated;
        if (BMapPrintingValue(source ? u"InputBin" : u"MediaType", rest, &translated)) option = translated;
      }
      std::u16string feature = PublicItemFeature(p, iPublic);
      if (feature.empty()) return CV_OPT_NOT_FOUND;
      return CCVCommon::ISelectOptionByKeyword(p, feature.c_str(), option.c_str(), OEMCUIP_DOCPROP);
    }
    case DMPUB_FORMNAME: {
      LPCWSTR feature = u"PaperSize";
      std::vector<std::u16string> keywords = Keywords(p, feature, OEMCUIP_DOCPROP);
      // The assignment inside the call keeps `feature` in step with the list, so that the
      // selection below goes to the feature that supplied the keywords.
      if (keywords.empty()) keywords = Keywords(p, feature = u"PageSize", OEMCUIP_DOCPROP);
      // The comparison uses the first token, but the selection needs the driver's full keyword.
      for (const std::u16string& k : keywords)
        if (Same(FirstToken(k), value)) return CCVCommon::ISelectOptionByKeyword(p, feature, k.c_str(), OEMCUIP_DOCPROP);
      return CV_OPT_NO_SUCH_OPTION;
    }
    case DMPUB_NUP:
      // The stored value is not used here: the index is derived from the DEVMODE, into which
      // BApplyPreConfiguration has already passed "NUpChoice". That pass has to stay ahead of
      // ApplyOptItems.
      return CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_NUP, 0, CCVCommon::IGetNupIndex(pdm));
    case DMPUB_PAGEORDER: {
      long sel = DecimalValue(value);
      int code = CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_PAGEORDER, 0, sel);
      OPTITEM* pOwn = nullptr;
      // The plug-in's own page order item follows the driver's item, but only once the driver has
      // taken the selection; otherwise the two would show different orders.
      if (code == CV_OPT_OK && CCVCommon::IFindOEMItemByDMPubID(p, 104, &pOwn) == CV_OPT_OK) {
        pOwn->Sel = sel;
        pOwn->Flags |= OPTIF_CHANGED;
      }
      return code;
    }
    default:
      return CV_OPT_OK;
  }
}

// Handles the items that live in the private DEVMODE or need special treatment. 1 tells the caller
// to go on and select *pFeature = *pValue, which may have been rewritten here; 0 means the item is
// finished, also where its value was not found and nothing changed.
int IApplyMediaSourceValue(OEMCUIPPARAM* p, DWORD dwPDLType, std::u16string* pFeature, std::u16string* pValue) {
  if (p == nullptr || p->poemuiobj == nullptr || p->pOEMDM == nullptr) return CV_OPT_BAD_ARGUMENT;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(p->pOEMDM);
  // References to the caller's strings, not copies: an assignment through pFeature or pValue also
  // changes what f or v reads.
  const std::u16string& f = *pFeature;
  const std::u16string& v = *pValue;
  SHORT number = 0;
  if (Same(f, u"InputBinRest") || Same(f, u"BackCoverTrayChoice")) {
    if (BFindInputBinIndex(p, v, &number)) (Same(f, u"InputBinRest") ? pdm->sCombinedSource : pdm->sBackCoverSource) = number;
    return 0;
  }
  if (Same(f, u"MediaTypeRest") || Same(f, u"BackCoverMediaTypeSetting")) {
    if (BFindMediaTypeIndex(p, v, &number))
      (Same(f, u"MediaTypeRest") ? pdm->sCombinedMediaType : pdm->sBackCoverMediaType) = number;
    return 0;
  }
  if (Same(f, u"TargetSizeChoice") || Same(f, u"BookletTargetSize")) {
    // Borderless and banner keywords are not looked up in the paper list; the target size becomes
    // the document's own paper size.
    if (CVIsBorderlessPaperKeyword(v.c_str()) || CVIsBannerPaperKeyword(v.c_str())) {
      if (p->pPublicDM != nullptr) pdm->sFitPaperSize = p->pPublicDM->dmPaperSize;
    } else if (SHORT paper = IFindPaperSizeIndex(p, v)) {
      pdm->sFitPaperSize = paper;
    }
    return 0;
  }
  if (Same(f, u"MirrorPrint") || Same(f, u"NegativePrint") || Same(f, u"LanguageLevel")) {
    if (dwPDLType != CV_PDL_PS && dwPDLType != CV_PDL_PCL3) return 0;
    // For the two switches the first option is "on": "True" gives index 0 and other text gives 1.
    // The language level is a number already and is used as the index itself.
    long setting = Same(f, u"LanguageLevel") ? DecimalValue(v) : (Same(v, u"True") ? 0 : 1);
    OPTITEM* pMirror = nullptr;
    if (CCVCommon::IFindFeatureOptItem(p, u"CVMirrorPrint", &pMirror) == CV_OPT_OK) {
      CCVCommon::ISelectOptionIndex(p, u"CVMirrorPrint", (int)setting, OEMCUIP_DOCPROP);
      return 0;
    }
    // These items have no public number and are told apart by their ordinal among the DMPUB_NONE
    // items. MirrorNegativeValue in the export uses the same three ordinals, so both must change
    // together.
    int ordinal = Same(f, u"MirrorPrint") ? 6 : Same(f, u"NegativePrint") ? 7 : 4;
    OPTITEM* pItem = nullptr;
    // The range test matters for the language level, whose index comes straight from the stored
    // text.
    if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_NONE, ordinal, &pItem) == CV_OPT_OK && pItem->pOptType != nullptr &&
        setting >= 0 && setting < pItem->pOptType->Count) {
      // The old selection is saved before the change because LUpdateUISetting is given it after
      // Sel already holds the new one.
      LONG previous = pItem->Sel;
      pItem->Sel = setting;
      pItem->Flags |= OPTIF_CHANGED;
      CCVCommon::LUpdateUISetting(p, pItem, (DWORD)previous, OEMCUIP_DOCPROP);
      pdm->dwMirror = setting == 0 ? 1 : 0;
    }
    return 0;
  }
  // The core's own mirror item, which the configuration's "MirrorPrint"
  // names where the driver has it, is one setting with the driver's mirror
  // setting, by which the pages are mirrored: both take the value.
  if (Same(f, u"Mirrored Output")) {
    // The recursive call gets a name of its own, so the caller's feature stays "Mirrored Output".
    // Returning 1 then lets ApplyOptItems select that item as well.
    std::u16string mirror = u"MirrorPrint";
    IApplyMediaSourceValue(p, dwPDLType, &mirror, pValue);
    return 1;
  }
  if (Same(f, u"Orientation")) {
    // The row's position drives the code below, so inserting or reordering names changes the
    // result. A value not in the table changes nothing.
    static const char16_t* const kRows[] = {u"Portrait",        u"Landscape",       u"Landscape_CC90",
                                            u"Landscape_CC270", u"RotatedPortrait", u"RotatedLandscape"};
    for (int row = 0; row < 6; row++) {
      if (!Same(kRows[row], v)) continue;
      if (p->pOEMOptItems != nullptr && p->cOEMOptItems >= 2) {
        p->pOEMOptItems[1].Sel = (row == 1 || row == 3) ? 1 : 0;
        p->pOEMOptItems[1].Flags |= OPTIF_CHANGED;
      }
      cvxui::SetRotate180(p, pdm, row >= 2);
      break;
    }
    return 0;
  }
  if (Same(f, u"OutputBin")) {
    OPTITEM* pItem = nullptr;
    // Only notes whether the driver has an output bin item; the selection itself is left to the
    // caller through the 1.
    pdm->dwHasOutputBin = CCVCommon::IFindFeatureOptItem(p, u"OutputBin", &pItem) == CV_OPT_OK ? 1 : 0;
    return 1;
  }
  if (Same(f, u"PrintColorAsGrayOptions") || Same(f, u"ColorMode")) {
    // Depends on dwPrintAsGray being settled beforehand: BApplyPreConfiguration puts "ColorMode"
    // and "PrintColorAsGray" through IWriteDevModeItem before it comes here. When gray printing is
    // off, the value is dropped without a selection.
    if (pdm->dwPrintAsGray == 1) {
      CCVCommon::ISelectOptionByKeyword(p, dwPDLType == CV_PDL_PS ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale",
                                        v.c_str(), OEMCUIP_DOCPROP);
      cvxui::SetPrintInGray(p, pdm, true);
    }
    return 0;
  }
  if (Same(f, u"CVInputColorSpace")) {
    // PostScript drivers carry this setting as "CVRGB" with option names of their own, so "SRGB"
    // leaves here as CVRGB = sRGB_CV_colormap. Other values keep their text under the new feature
    // name.
    if (dwPDLType == CV_PDL_PS) {
      *pFeature = u"CVRGB";
      if (Same(v, u"SRGB")) *pValue = u"sRGB_CV_colormap";
      else if (Same(v, u"ADOBERGB")) *pValue = u"AdobeRGB_CV_colormap";
    }
    return 1;
  }
  return 1;
}

// Selects the memory option nearest below the configured amount, since the driver may not list
// that exact size. Returns 1 for other features, which the caller then selects normally, and 0 for
// memory even when nothing could be selected.
int IApplyMemoryValue(OEMCUIPPARAM* p, DWORD dwPDLType, const std::u16string& feature, const std::u16string& value) {
  if (!Same(feature, u"Memory")) return 1;
  LPCWSTR pszFeature = dwPDLType == CV_PDL_PS ? u"InstalledMemory" : u"Memory";
  std::vector<std::u16string> options = Keywords(p, pszFeature, OEMCUIP_PRNPROP);
  if (dwPDLType == CV_PDL_PS && !options.empty() && Same(options.back(), u"HelpIndex")) options.pop_back();
  // The options whose keyword names a size, with their lower bounds.
  std::vector<std::u16string> usable;
  // Filled together with `usable`, so one index serves both. Options whose text does not parse as
  // a size enter neither list.
  std::vector<long> bounds;
  for (const std::u16string& o : options) {
    LPSTR narrow = nullptr;
    DWORD low = 0, high = 0;
    if (CCVCommon::BWideToNarrow(o.c_str(), &narrow, CP_ACP) && narrow != nullptr &&
        CCVCommon::BParseMemoryText((int)dwPDLType, narrow, &low, &high)) {
      usable.push_back(o);
      bounds.push_back((long)low);
    }
    if (narrow != nullptr) LocalFree(narrow);
  }
  if (usable.empty()) return 0;  // nothing to choose from: nothing selected
  options = usable;
  long mb = DecimalValue(value);
  // Assumes ascending bounds. With bounds 64, 128 and 256, a value of 200 picks index 1, because
  // 128 <= 200 < 256; 32 picks the first option, and 512 matches no interval and keeps the last
  // one set here.
  size_t pick = options.size() - 1;
  if (mb <= bounds[0]) {
    pick = 0;
  } else {
    for (size_t i = 0; i + 1 < options.size(); i++)
      if (bounds[i] <= mb && bounds[i + 1] > mb) {
        pick = i;
        break;
      }
  }
  CCVCommon::ISelectOptionByKeyword(p, pszFeature, options[pick].c_str(), OEMCUIP_PRNPROP);
  return 0;
}

void VApplyPhysicalItems(OEMCUIPPARAM* p, DWORD dwPDLType, const std::vector<std::pair<std::u16string, std::u16string>>& items,
                         std::vector<std::u16string>* pUnknown) {
  for (const auto& [name, value] : items) {
    std::u16string feature;
    if (!BMapMailboxModes(name, &feature)) feature = name;
    // "DeviceVal" serves as the marker for "use the configured value as it is": it stands when the
    // mapping leaves it alone, and the mapping may also yield it.
    std::u16string option = u"DeviceVal";
    BMapPhysicalValue(feature, value, &option);
    if (Same(option, u"DeviceVal")) option = value;
    // The order of the tests matters. Memory must be tried first, since its 0 prevents a selection
    // by exact keyword, and the test of pUnknown comes last so that the selection happens even
    // when no list is wanted.
    if (IApplyMemoryValue(p, dwPDLType, feature, value) == 1 &&
        CCVCommon::ISelectOptionByKeyword(p, feature.c_str(), option.c_str(), OEMCUIP_PRNPROP) != CV_OPT_OK &&
        pUnknown != nullptr)
      pUnknown->push_back(name + u" = " + value);
  }
}

// Brings the dependent settings into line after the single items have been applied. The flag
// decides which duplex value the driver's item shows for a booklet: the configured one when it is
// set before the booklet block, or the short-edge duplex which that block forces when it is set
// afterwards.
void VFinishOptItems(OEMCUIPPARAM* p, bool fDuplexBeforeBooklet) {
  auto* pdm = static_cast<PRIVATEDEVMODE*>(p->pOEMDM);
  if (pdm == nullptr) return;
  // Reads sDuplex at the moment of the call: DMDUP_VERTICAL selects option 1, DMDUP_HORIZONTAL
  // option 2 and anything else option 0.
  auto duplex = [&] {
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DUPLEX, 0,
                                          pdm->sDuplex == DMDUP_VERTICAL ? 1 : pdm->sDuplex == DMDUP_HORIZONTAL ? 2 : 0);
  };
  if (fDuplexBeforeBooklet) duplex();
  // A booklet overrides scaling, pages per sheet, back cover and duplex. Setting dwFitToOtherSize
  // also keeps the next step from replacing the booklet's target size with the document's paper
  // size.
  if (pdm->sBooklet != 0) {
    pdm->sScaling = 100;
    pdm->dwScalePage = 1;
    pdm->dwFitToOtherSize = 1;
    pdm->dwBackCover = 0;
    pdm->dwPagesPerSheet = 2;
    pdm->sDuplex = DMDUP_HORIZONTAL;
  }
  if (pdm->dwFitToOtherSize == 0 && p->pPublicDM != nullptr) pdm->sFitPaperSize = p->pPublicDM->dmPaperSize;
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, 0, pdm->sOrientation == DMORIENT_PORTRAIT ? 0 : 1);
  OPTITEM* pOwn = nullptr;
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK) {
    // The item counts from 0 and the DEVMODE from 1: DMORIENT_PORTRAIT (1) gives 0 and
    // DMORIENT_LANDSCAPE (2) gives 1.
    pOwn->Sel = pdm->sOrientation - 1;
    pOwn->Flags |= OPTIF_CHANGED;
  }
  if (!fDuplexBeforeBooklet) duplex();
  // Comes last because it is computed from the pages per sheet and the duplex, which the booklet
  // block may have changed.
  pdm->dwNupOrientationSwitch = (DWORD)IComputeDuplexFlip(pdm->dwPagesPerSheet, pdm->sOrientation, pdm->sDuplex);
}

// Hands the configured quality to the rule macros and lets the UI context apply the outcome. Both
// input fields must be filled before the macros run. The media type is read from the driver's
// current selection, so this has to follow ApplyOptItems. Without loaded rules the quality is left
// alone.
void VApplyConfiguredQuality(CCVOemUI& plugin, OEMCUIPPARAM* p, const std::u16string& quality) {
  CCVXmlRules& rules = plugin.m_XmlRules;
  if (!rules.BIsLoaded()) return;
  CVQUALITYMACROSTATE& q = rules.m_Quality;
  lstrcpynW(q.szImportValue, quality.c_str(), CV_QUALITY_VALUE_CCH);
  // The macros switch on the media type's keyword, as the helper document
  // writes its cases.
  std::u16string media = PublicItemFeature(p, DMPUB_MEDIATYPE);
  lstrcpynW(q.szMediaTypeValue, media.empty() ? u"" : CurrentOption(p, media).c_str(), CV_QUALITY_VALUE_CCH);
  rules.BRunEventMacros(rules.PEventList(), u"PCFInstallTime");
  plugin.m_UIContext.VApplyPreconfigQuality(&rules);
  plugin.m_UIContext.VApplyPreconfigQualityOptions(&rules);
}

}  // namespace cvxpcf

namespace {

using cvxpcf::Same;

// Reads the store afresh at each call, so the answer can change once ApplyOptItems has deleted
// values; BApplyPreConfiguration therefore asks before it applies.
bool HasValues(HANDLE hPrinter, LPCWSTR pszKey) { return !cvxpcf::EnumPrinterTexts(hPrinter, pszKey).empty(); }

// The items that the apply could not take: the driver has no such setting
// or no such value for it. Kept as printer data (`pszValue`, "Name =
// Value" joined by ", "; none when every item was taken), written only when
// it changes, so that whoever installed the configuration can be told.
void RecordUnknownItems(HANDLE h, LPCWSTR pszValue, const std::vector<std::u16string>& unknown) {
  std::u16string text;
  for (const std::u16string& item : unknown) text += (text.empty() ? u"" : u", ") + item;
  std::u16string stored;
  const bool had = cvxpcf::ReadPrinterText(h, nullptr, pszValue, &stored);
  if (text.empty()) {
    if (had) DeletePrinterDataW(h, const_cast<LPWSTR>(pszValue));
  } else if (!had || stored != text) {
    // The size is in bytes and includes the terminator that REG_SZ data needs: a text of 5
    // characters is written as 12 bytes.
    SetPrinterDataW(h, const_cast<LPWSTR>(pszValue), REG_SZ, reinterpret_cast<LPBYTE>(text.data()),
                    DWORD((text.size() + 1) * sizeof(char16_t)));
  }
}

// The option items of printer data: translated, resolved and selected; a
// value already in effect is removed from the store. Items the driver has
// no setting or value for go to `unknown`.
void ApplyOptItems(OEMCUIPPARAM* p, DWORD dwPDLType, HANDLE h, std::vector<std::u16string>* unknown) {
  cvxpcf::ItemReader read = [h](LPCWSTR pszName, std::u16string* pValue) {
    return cvxpcf::ReadPrinterText(h, cvxpcf::kOptItemsKey, pszName, pValue);
  };
  // The list is complete before the loop starts, so deleting values inside it does not disturb the
  // enumeration. Name and value are copies, which the mapping below may overwrite.
  for (auto [name, value] : cvxpcf::EnumPrinterTexts(h, cvxpcf::kOptItemsKey)) {
    if (value.empty()) continue;
    // Keeps the text as configured, so that an unknown item is reported in the form the installer
    // wrote, not in its translation.
    std::u16string stored = value, translated;
    if (cvxpcf::BMapPrintingValue(name, value, &translated)) value = translated;
    std::u16string feature;
    int number = 0;
    cvxpcf::IResolvePreConfigFeature(p, name, &feature, &number);
    if (number != 0) {
      bool inEffect = false;
      if (number == DMPUB_DEFSOURCE) {
        // the automatic source at the top of the list counts as in effect
        std::vector<std::u16string> keywords = cvxpcf::Keywords(p, feature.c_str(), OEMCUIP_DOCPROP);
        OPTITEM* pItem = nullptr;
        // Keyword 1 belongs to item index 0, the same shift as in BFindInputBinIndex. A match
        // further down the list does not count as in effect, even if it is selected, and is
        // applied again.
        for (size_t i = 0; i < keywords.size(); i++)
          if (Same(keywords[i], value)) {
            inEffect = i == 1 && CCVCommon::IFindOptItemByDMPubID(p, DMPUB_DEFSOURCE, 0, &pItem) == CV_OPT_OK &&
                       pItem->Sel == 0;
            break;
          }
      } else if (number == DMPUB_FORMNAME) {
        inEffect = Same(cvxpcf::FirstToken(cvxpcf::CurrentOption(p, feature)), value);
      } else {
        inEffect = Same(cvxpcf::CurrentOption(p, feature), value);
      }
      if (inEffect) {
        DeletePrinterDataExW(h, cvxpcf::kOptItemsKey, name.c_str());
        continue;
      }
      const int code = cvxpcf::IApplyPreConfigItem(p, number, value, read);
      if (code == CV_OPT_NOT_FOUND || code == CV_OPT_NO_SUCH_OPTION) unknown->push_back(name + u" = " + stored);
      continue;
    }
    if (cvxpcf::IApplyMediaSourceValue(p, dwPDLType, &feature, &value) != 1) continue;
    // Read after the call above because that may have renamed the feature. An empty result is not
    // taken as in effect; the selection is tried and its failure puts the item on the unknown
    // list.
    std::u16string current = cvxpcf::CurrentOption(p, feature);
    if (!current.empty() && Same(current, value)) DeletePrinterDataExW(h, cvxpcf::kOptItemsKey, name.c_str());
    else if (CCVCommon::ISelectOptionByKeyword(p, feature.c_str(), value.c_str(), OEMCUIP_DOCPROP) != CV_OPT_OK)
      unknown->push_back(name + u" = " + stored);
  }
  // Must follow the loop: it derives settings from DEVMODE fields that the items above may still
  // change.
  cvxpcf::VFinishOptItems(p, false);
}

}  // namespace

// Runs once per sheet type: the document sheet takes the printing items, the printer sheet the
// physical ones, and the status is settled at the end. It returns TRUE on each path, so unknown
// items show in the printer data and not in the result.
BOOL CCVOemUI::BApplyPreConfiguration(int iMode) {
  OEMCUIPPARAM* p = m_pCuiParamCopy;
  if (p == nullptr || p->hPrinter == nullptr) return TRUE;
  HANDLE h = p->hPrinter;
  DWORD dwInstall = 0;
  // Stops only if the flag can be read and is 0; a printer without the flag is configured as
  // usual.
  if (cvxui::ReadInstallationComplete(h, &dwInstall) && dwInstall == 0) return TRUE;
  // The sheet's handle may only read: the status and the values already in
  // effect are written through a handle of its own.
  HANDLE hWrite = nullptr;
  if (p->pPrinterName != nullptr) {
    std::u16string name = p->pPrinterName;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(name.data(), &hWrite, &all)) h = hWrite;
    else hWrite = nullptr;
  }
  // Needed before anything is applied, since the memory, gray and colour space steps choose their
  // feature names by it.
  if (m_UIContext.m_dwPDLType == CV_PDL_INVALID) m_UIContext.BLoadPDLType();
  const DWORD dwPDLType = m_UIContext.m_dwPDLType;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(p->pOEMDM);
  bool fDocumentApplied = false, fPhysicalApplied = false;
  if (iMode == OEMCUIP_DOCPROP && pdm != nullptr) {
    // applied when the configuration holds printing items, also when each
    // of them was already in effect (and so is taken out of the store below)
    fDocumentApplied = HasValues(h, cvxpcf::kDevModeItemsKey) || HasValues(h, cvxpcf::kOptItemsKey);
    std::vector<std::u16string> unknown;
    for (const auto& [name, value] : cvxpcf::EnumPrinterTexts(h, cvxpcf::kDevModeItemsKey))
      // (the watermark and the quality are applied on their own below)
      if (cvxpcf::IWriteDevModeItem(pdm, name, value, p) != 0 && !Same(name, u"Watermarks") && !Same(name, u"PrintQuality"))
        unknown.push_back(name + u" = " + value);
    // These option items also go into the DEVMODE, ahead of ApplyOptItems, because steps in there
    // read the pages per sheet and the gray setting from it.
    for (LPCWSTR pszName : {u"InkVolume", u"EconoMode", u"NUpChoice", u"Orientation", u"PageOrder", u"ColorMode",
                            u"PrintColorAsGray"}) {
      std::u16string value;
      if (cvxpcf::ReadPrinterText(h, cvxpcf::kOptItemsKey, pszName, &value)) cvxpcf::IWriteDevModeItem(pdm, pszName, value, p);
    }
    m_UIContext.BApplyPreconfigWatermark();
    ApplyOptItems(p, dwPDLType, h, &unknown);
    RecordUnknownItems(h, u"PCFUnknownPrinting", unknown);
    if (std::u16string quality; cvxpcf::ReadPrinterText(h, cvxpcf::kDevModeItemsKey, u"PrintQuality", &quality))
      cvxpcf::VApplyConfiguredQuality(*this, p, quality.substr(0, 255));
  } else if (iMode == OEMCUIP_PRNPROP) {
    BYTE* pb = nullptr;
    DWORD cb = 0;
    // Only the presence of "DevSetUpdate" counts; its data is freed unread. When it is there, the
    // configured physical items are not applied.
    const bool fAutoConfigured = CCVCommon::BReadUserPrinterSetting(h, u"CVBIDIInfo", u"DevSetUpdate", &pb, &cb) != FALSE;
    if (pb != nullptr) LocalFree(pb);
    if (!fAutoConfigured) {
      auto items = cvxpcf::EnumPrinterTexts(h, cvxpcf::kPhysicalKey);
      std::vector<std::u16string> unknown;
      cvxpcf::VApplyPhysicalItems(p, dwPDLType, items, &unknown);
      RecordUnknownItems(h, u"PCFUnknownPhysical", unknown);
      if (!items.empty()) {
        fPhysicalApplied = true;
        DWORD one = 1;
        SetPrinterDataW(h, const_cast<LPWSTR>(u"PrnPropChng"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one);
      }
    }
  }
  // The status is settled once, while it is absent.
  DWORD dwStatus = 0;
  // 3 is written when either kind of item was applied. A document sheet with nothing to apply
  // writes 2, or 1 if physical items alone are stored and "ACXStatus" holds 3. A printer sheet
  // with nothing applied writes no status, which leaves it open for a later call.
  if (!BReadPrinterDataDword(h, u"PCFStatus", &dwStatus)) {
    DWORD dw = 0;
    bool write = true;
    if (fDocumentApplied || fPhysicalApplied) {
      dw = 3;
    } else if (iMode == OEMCUIP_DOCPROP) {
      dw = 2;
      if (HasValues(h, cvxpcf::kPhysicalKey) && !HasValues(h, cvxpcf::kDevModeItemsKey) &&
          !HasValues(h, cvxpcf::kOptItemsKey)) {
        BYTE* pb = nullptr;
        DWORD cb = 0;
        if (CCVCommon::BReadUserPrinterSetting(h, u"CVBIDIInfo", u"ACXStatus", &pb, &cb) && pb != nullptr && cb >= 4) {
          DWORD acx = 0;
          // Copied bytewise because the setting arrives as a plain byte buffer; the size test
          // before it makes sure that four bytes are there.
          std::memcpy(&acx, pb, 4);
          if (acx == 3) dw = 1;
        }
        if (pb != nullptr) LocalFree(pb);
      }
    } else {
      write = false;
    }
    if (write) SetPrinterDataW(h, const_cast<LPWSTR>(u"PCFStatus"), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw);
  }
  if (hWrite != nullptr) ClosePrinter(hWrite);
  return TRUE;
}

// Disables the item behind each name in the lock key and points its help at the topic for locked
// settings. The value's text does not matter as long as it is not empty. Names the driver does not
// have are passed over.
void CCVOemUI::VApplyPreConfigLocks(OEMCUIPPARAM* pParam) {
  if (pParam == nullptr || pParam->hPrinter == nullptr) return;
  for (const auto& [name, value] : cvxpcf::EnumPrinterTexts(pParam->hPrinter, cvxpcf::kLockPrintingKey)) {
    if (value.empty()) continue;
    std::u16string feature;
    int number = 0;
    cvxpcf::IResolvePreConfigFeature(pParam, name, &feature, &number);
    OPTITEM* pItem = nullptr;
    if (number != 0) {
      if (CCVCommon::IDisableItemByDMPubID(pParam, (BYTE)number, 0) == CV_OPT_OK &&
          CCVCommon::IFindOptItemByDMPubID(pParam, (BYTE)number, 0, &pItem) == CV_OPT_OK)
        pItem->HelpIndex = cvxpcf::kLockedHelpTopic;
    } else if (CCVCommon::IDisableFeatureItem(pParam, feature.c_str(), OEMCUIP_DOCPROP) == CV_OPT_OK &&
               CCVCommon::IFindFeatureOptItem(pParam, feature.c_str(), &pItem) == CV_OPT_OK) {
      pItem->HelpIndex = cvxpcf::kLockedHelpTopic;
      // a setting the sheet carries in two items is locked in both (a
      // choice on the other item is made on the locked one too)
      static constexpr const char16_t* kTwins[][2] = {{u"TextAsBlack", u"PrintAllTextAsBlack"},
                                                       {u"CVMirrorPrint", u"Mirrored Output"}};
      // 1 - i names the other half of the pair: a lock on "CVMirrorPrint" matches at i = 0 and
      // also locks twin[1], "Mirrored Output"; a lock on the latter matches at i = 1 and reaches
      // back to twin[0].
      for (const auto& twin : kTwins)
        for (int i = 0; i < 2; i++)
          if (Same(feature, twin[i]) && CCVCommon::IDisableFeatureItem(pParam, twin[1 - i], OEMCUIP_DOCPROP) == CV_OPT_OK &&
              CCVCommon::IFindFeatureOptItem(pParam, twin[1 - i], &pItem) == CV_OPT_OK)
            pItem->HelpIndex = cvxpcf::kLockedHelpTopic;
    }
  }
}
