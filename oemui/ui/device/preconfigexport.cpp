// The export of the current settings back into the pre-configuration
// library after a change on a sheet, and the export-only set-up that a
// driver shipping an ".exp" file instead of a ".cfg" file gets at printer
// initialisation. Every failure ends the export silently.
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/device/preconfig.h"

namespace {

using cvxpcf::Same;

using cvxpcf::CurrentOption;
using cvxpcf::FirstToken;
using cvxpcf::Keywords;

// Reads a physical setting back, the reverse of VApplyPhysicalItems. An empty result means there
// is nothing to export, and the caller's `put` then skips the item. An option without an export
// mapping also comes back empty, whereas PrintingValue falls back to the option's own text.
std::u16string PhysicalValue(OEMCUIPPARAM* p, const std::u16string& name) {
  std::u16string feature;
  if (!cvxpcf::BMapMailboxModes(name, &feature)) feature = name;
  if (Same(feature, u"Memory")) {
    std::u16string option = CurrentOption(p, u"Memory");
    // The feature's name depends on the driver's language, as in IApplyMemoryValue; here both
    // names are tried instead of asking for the type.
    if (option.empty()) option = CurrentOption(p, u"InstalledMemory");
    if (option.empty()) return {};
    LPSTR narrow = nullptr;
    std::u16string value;
    if (CCVCommon::BWideToNarrow(option.c_str(), &narrow, CP_ACP) && narrow != nullptr)
      value = cvxpcf::DecimalText(CCVCommon::IParseMemorySize(narrow));
    if (narrow != nullptr) LocalFree(narrow);
    return value;
  }
  std::u16string option = CurrentOption(p, feature), value;
  if (option.empty() || !cvxpcf::BExportPhysicalValue(feature, option, &value)) return {};
  return value;
}

// The configuration name of a source (kind 0) or media type (kind 1) number.
std::u16string MediaTypeValue(OEMCUIPPARAM* p, long number, int kind) {
  // Goes the way of BFindInputBinIndex backwards: number, bin name, position among the display
  // names, keyword. A number or name without a match gives an empty string.
  if (p == nullptr || p->pPrinterName == nullptr) return {};
  LPCWSTR port = u"LPT1:";
  if (kind == 0) {
    DWORD cIds = 0, cNames = 0;
    WORD* pIds = nullptr;
    LPWSTR pNames = nullptr;
    std::u16string value;
    std::u16string feature = cvxpcf::PublicItemFeature(p, DMPUB_DEFSOURCE);
    if (!feature.empty() && CCVCommon::BGetPaperSourceIndices(p->pPrinterName, port, nullptr, &cIds, &pIds) &&
        CCVCommon::BGetPaperSourceNames(p->pPrinterName, port, nullptr, &cNames, &pNames) && cIds == cNames) {
      for (DWORD i = 0; i < cIds; i++) {
        // The DEVMODE holds the number as a signed SHORT while the list is unsigned. The cast
        // makes them comparable: an id of 65534 stored as -2 becomes 65534 again.
        if (pIds[i] != (WORD)number) continue;
        std::u16string bin(pNames + i * 24, wcsnlen(pNames + i * 24, 24));
        LPWSTR* ppszNames = nullptr;
        DWORD c = 0;
        std::vector<std::u16string> keywords = Keywords(p, feature.c_str(), OEMCUIP_DOCPROP);
        if (CCVCommon::IGetOptionDisplayNames(p, feature.c_str(), &ppszNames, &c) == CV_OPT_OK) {
          for (DWORD n = 0; n < c; n++)
            if (ppszNames[n] != nullptr && Same(ppszNames[n], bin) && n + 1 < keywords.size()) {
              value = keywords[n + 1];
              break;
            }
          CCVCommon::VFreeStringArray(ppszNames, c);
        }
        // The first entry with the number settles the search, even if no keyword was found for its
        // name.
        break;
      }
    }
    if (pIds != nullptr) LocalFree(pIds);
    if (pNames != nullptr) LocalFree(pNames);
    return value;
  }
  DWORD cIds = 0, cNames = 0;
  DWORD* pIds = nullptr;
  LPWSTR pNames = nullptr;
  std::u16string value;
  // The same route for media types, with two differences: the name cells are 64 characters wide,
  // and display name n pairs with keyword n without a shift.
  if (CCVCommon::BGetMediaTypeIndices(p->pPrinterName, port, nullptr, &cIds, &pIds) &&
      CCVCommon::BGetMediaTypeNames(p->pPrinterName, port, nullptr, &cNames, &pNames) && cIds == cNames) {
    for (DWORD i = 0; i < cIds; i++) {
      if (pIds[i] != (DWORD)number) continue;
      std::u16string name(pNames + i * 64, wcsnlen(pNames + i * 64, 64));
      // the display name back to the media type's keyword
      LPWSTR* ppszNames = nullptr;
      DWORD c = 0;
      std::vector<std::u16string> keywords = Keywords(p, u"MediaType", OEMCUIP_DOCPROP);
      if (CCVCommon::IGetOptionDisplayNames(p, u"MediaType", &ppszNames, &c) == CV_OPT_OK) {
        for (DWORD n = 0; n < c && n < keywords.size(); n++)
          if (ppszNames[n] != nullptr && Same(ppszNames[n], name)) {
            value = keywords[n];
            break;
          }
        CCVCommon::VFreeStringArray(ppszNames, c);
      }
      break;
    }
  }
  if (pIds != nullptr) LocalFree(pIds);
  if (pNames != nullptr) LocalFree(pNames);
  return value;
}

// Pairs the paper numbers with the size keywords by position and returns the keyword's first
// token, the form that IFindPaperSizeIndex compares when the value is applied again. Empty if the
// printer has no name or the number is not listed.
std::u16string PaperSizeName(OEMCUIPPARAM* p, long number) {
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  (void)pdm;
  std::vector<std::u16string> keywords = Keywords(p, u"PaperSize", OEMCUIP_DOCPROP);
  if (keywords.empty()) keywords = Keywords(p, u"PageSize", OEMCUIP_DOCPROP);
  DWORD c = 0;
  WORD* pIds = nullptr;
  std::u16string value;
  if (p->pPrinterName != nullptr &&
      CCVCommon::BGetPaperSizeIndices(p->pPrinterName, u"LPT1:", p->pPublicDM, &c, &pIds)) {
    for (DWORD i = 0; i < c && i < keywords.size(); i++)
      if (pIds[i] == (WORD)number) {
        value = FirstToken(keywords[i]);
        break;
      }
  }
  if (pIds != nullptr) LocalFree(pIds);
  return value;
}

// Mirror, negative print and language level from the core's own items
// without a public number.
std::u16string MirrorNegativeValue(OEMCUIPPARAM* p, const std::u16string& name) {
  // The same ordinals as in IApplyMediaSourceValue, which writes what is read here.
  int ordinal = Same(name, u"MirrorPrint") ? 6 : Same(name, u"NegativePrint") ? 7 : 4;
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_NONE, ordinal, &pItem) != CV_OPT_OK) return {};
  // The language level is exported as the selected index itself, while for the two switches index
  // 0 stands for "True", matching the way they are applied.
  if (Same(name, u"LanguageLevel")) return cvxpcf::DecimalText(pItem->Sel);
  return pItem->Sel == 0 ? u"True" : u"False";
}

// Supplies the items that are kept as numbers in the private DEVMODE, where a number has to be
// turned back into a keyword. An item that cannot be named gives an empty string and is not
// exported.
std::u16string MediaValue(CCVOemUI& plugin, OEMCUIPPARAM* p, const std::u16string& name) {
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  if (Same(name, u"InputBin"))
    return pdm->sCombinedSource == 15 ? std::u16string(u"AutomaticallySelect") : MediaTypeValue(p, pdm->sCombinedSource, 0);
  if (Same(name, u"MediaType") || Same(name, u"MediaTypeRest")) return MediaTypeValue(p, pdm->sCombinedMediaType, 1);
  if (Same(name, u"BackCoverMediaTypeSetting")) return MediaTypeValue(p, pdm->sBackCoverMediaType, 1);
  if (Same(name, u"InputBinRest")) return MediaTypeValue(p, pdm->sCombinedSource, 0);
  if (Same(name, u"BackCoverTrayChoice")) return MediaTypeValue(p, pdm->sBackCoverSource, 0);
  if (Same(name, u"TargetSizeChoice") || Same(name, u"BookletTargetSize")) {
    std::u16string paper = PaperSizeName(p, pdm->sFitPaperSize), value;
    // Both target size names share the translation filed under "TargetSizeChoice"; a paper without
    // a translation keeps its own name.
    return cvxpcf::BExportPrintingValue(u"TargetSizeChoice", paper, &value) ? value : paper;
  }
  if (Same(name, u"MirrorPrint") || Same(name, u"NegativePrint") || Same(name, u"LanguageLevel"))
    return MirrorNegativeValue(p, name);
  // The print quality as the helper document's "PCFUpgradeTime" macros
  // name the current quality group.
  if (Same(name, u"PrintQuality") && plugin.m_XmlRules.BIsLoaded()) {
    // The reverse of VApplyConfiguredQuality: the current group goes into szExportValue, the
    // macros run, and the configuration's name for it is read from szImportValue. The input has to
    // be in place before the run.
    CVQUALITYMACROSTATE& q = plugin.m_XmlRules.m_Quality;
    lstrcpynW(q.szExportValue, CurrentOption(p, u"PrintQualityGroup").c_str(), CV_QUALITY_VALUE_CCH);
    plugin.m_XmlRules.BRunEventMacros(plugin.m_XmlRules.PEventList(), u"PCFUpgradeTime");
    return q.szImportValue;
  }
  return {};
}

// Chooses the source of a printing value: media and source items first, then watermark and layout
// items from the DEVMODE, and what remains from the driver's items. Number 0 means that the item
// is reached by feature keyword, another number that it is reached by public item number.
std::u16string PrintingValue(CCVOemUI& plugin, OEMCUIPPARAM* p, const std::u16string& name) {
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  if (cvxpcf::IsMediaSourceItem(name)) return MediaValue(plugin, p, name);
  if (cvxpcf::IsWatermarkOrLayoutItem(name)) {
    std::u16string value = cvxpcf::ExportDevModeValue(p, name);
    if (Same(name, u"Watermarks")) {
      WCHAR szNone[512] = {};
      // The text for "no watermark" depends on the interface language, so the loaded string is
      // compared as well as the fixed one; both are exported as the neutral "None".
      std::u16string none = plugin.m_UIBase.BLoadString(CV_IDS_NONE, szNone) ? std::u16string(szNone) : u" [none]";
      if (value == none || value == u" [none]") value = u"None";
    }
    return value;
  }
  std::u16string feature, value;
  int number = 0;
  cvxpcf::IResolvePreConfigFeature(p, name, &feature, &number);
  OPTITEM* pItem = nullptr;
  if (number == 0) {
    std::u16string option = CurrentOption(p, feature);
    if (!option.empty() && !cvxpcf::BExportPrintingValue(name, option, &value)) value = option;
    // The configuration knows stapling only as on or off, so an option other than "None" becomes
    // "TRUE".
    if (Same(name, u"StaplerChoice") && !value.empty()) value = Same(value, u"None") ? u"FALSE" : u"TRUE";
  } else if (CCVCommon::IFindOptItemByDMPubID(p, (BYTE)number, 0, &pItem) == CV_OPT_OK) {
    if (number == DMPUB_DUPLEX) {
      value = pItem->Sel != 0 ? u"TRUE" : u"FALSE";
    } else if (number == DMPUB_PAGEORDER) {
      value = pItem->Sel != 0 ? u"BackToFront" : u"FrontToBack";
    } else if (number == DMPUB_COPIES_COLLATE) {
      value = cvxpcf::DecimalText(pItem->Sel);
    } else if (number == DMPUB_FORMNAME) {
      std::u16string option = CurrentOption(p, u"PaperSize");
      if (option.empty()) option = CurrentOption(p, u"PageSize");
      option = FirstToken(option);
      if (!option.empty() && !cvxpcf::BExportPrintingValue(u"PaperSize", option, &value)) value = option;
    } else {
      LPWSTR psz = nullptr;
      // The name is allocated for the caller and therefore freed below whether or not it was used.
      // Without an export mapping the selection's name is exported as it is.
      if (CCVCommon::IGetItemSelectionNameByDMPubID(p, (BYTE)number, &psz) == CV_OPT_OK && psz != nullptr) {
        std::u16string selection = psz;
        if (!cvxpcf::BExportPrintingValue(name, selection, &value)) value = selection;
      }
      if (psz != nullptr) LocalFree(psz);
    }
  }
  // With the driver's duplex off or absent, manual duplex decides: selection 0 with dwManualDuplex
  // 1 still exports "TRUE".
  if (Same(name, u"Duplex") && (pItem == nullptr || pItem->Sel == 0))
    value = pdm->dwManualDuplex == 1 ? u"TRUE" : u"FALSE";
  return value;
}

// The export of one section; the library's pass is open.
void ExportSection(CCVOemUI& plugin, const CVPCFENTRYPOINTS& pcf, OEMCUIPPARAM* p, LPCWSTR pszSection) {
  // One buffer for each nesting level, because the outer enumeration is still under way while the
  // inner ones run; a shared buffer would destroy its remaining tokens.
  std::vector<WCHAR> list(CV_PCF_LIST_CCH, 0), sub(CV_PCF_LIST_CCH, 0), sub2(CV_PCF_LIST_CCH, 0);
  WCHAR name[CV_PCF_VALUE_CCH] = {}, token[CV_PCF_VALUE_CCH] = {}, token2[CV_PCF_VALUE_CCH] = {};
  auto put = [&](LPCWSTR pszName, const std::u16string& value) {
    // Empty stands for "could not be determined", so nothing is sent for it.
    if (!value.empty()) pcf.pfnSetExport(pszName, value.c_str());
  };
  if (Same(pszSection, u"Physical/")) {
    // The factory context supplies the names and the current context receives the values, so the
    // switch has to come between the enumeration and the first pfnSetExport.
    pcf.pfnSetContextPRV(u"factory/physical/");
    int listed = pcf.pfnEnumFeatures(u"", list.data());
    list.back() = 0;
    pcf.pfnSetContextPRV(u"current/physical/");
    int row = 0;  // carried from one accessory item to the next
    while (listed == 1 && pcf.pfnEnumListToken(name, list.data()) == 1) {
      name[CV_PCF_VALUE_CCH - 1] = 0;
      std::u16string item = name;
      if (Same(item, u"AccessoryOutputBins") || Same(item, u"CVPunchUnitType") || Same(item, u"CVPostInsertionKit") ||
          Same(item, u"OptionalPaperSources")) {
        std::u16string option = CurrentOption(p, item);
        if (option.empty()) continue;
        std::u16string value = option;
        bool hit = cvxpcf::BFindAccessoryValue(option, &row, &value) != FALSE;
        // A refused value: the next row that installs the same option.
        while (pcf.pfnSetExport(name, value.c_str()) != 1 && hit) {
          value = option;
          hit = cvxpcf::BFindAccessoryValue(option, &row, &value) != FALSE;
          if (!hit) break;
        }
        continue;
      }
      put(name, PhysicalValue(p, item));
    }
  } else if (Same(pszSection, u"Printing/")) {
    pcf.pfnSetContextPRV(u"factory/Printing/");
    int listed = pcf.pfnEnumFeatures(u"", list.data());
    list.back() = 0;
    pcf.pfnSetContextPRV(u"current/Printing/");
    while (listed == 1 && pcf.pfnEnumListToken(name, list.data()) == 1) {
      name[CV_PCF_VALUE_CCH - 1] = 0;
      // The item itself is exported while the context still stands on its parent; only then are
      // its sub-features entered.
      put(name, PrintingValue(plugin, p, name));
      if (pcf.pfnEnumFeatures(name, sub.data()) != 1) continue;
      sub.back() = 0;
      // An item without sub-features may answer with this placeholder text, which must not be
      // taken for a feature name.
      if (Same(sub.data(), CV_PCF_EMPTY_LIST)) continue;
      pcf.pfnSetContextRelative(name);
      while (pcf.pfnEnumListToken(token, sub.data()) == 1) {
        token[CV_PCF_VALUE_CCH - 1] = 0;
        put(token, PrintingValue(plugin, p, token));
        if (pcf.pfnEnumFeatures(token, sub2.data()) != 1) continue;
        sub2.back() = 0;
        if (Same(sub2.data(), CV_PCF_EMPTY_LIST)) continue;
        pcf.pfnSetContextRelative(token);
        while (pcf.pfnEnumListToken(token2, sub2.data()) == 1) {
          token2[CV_PCF_VALUE_CCH - 1] = 0;
          put(token2, PrintingValue(plugin, p, token2));
        }
        // The way back up is by full path, not by a relative step: for an item "Duplex" this gives
        // "Printing/Duplex". Without it, the next token of the middle level would be set in the
        // context of the one just left.
        std::u16string back = std::u16string(pszSection) + name;
        pcf.pfnSetContext(back.c_str());
      }
      pcf.pfnSetContext(pszSection);
    }
  }
}

}  // namespace

// A missing "AlwaysExport" value counts as off.
BOOL CCVOemUI::BIsAlwaysExport(HANDLE hPrinter) {
  DWORD dw = 0;
  return hPrinter != nullptr && BReadPrinterDataDword(hPrinter, u"AlwaysExport", &dw) && dw != 0;
}

// Exports only when the sheet runs inside Explorer or the printer asks for it with "AlwaysExport",
// so that settings changed in an application's print dialog do not normally reach the
// configuration.
void CCVOemUI::VExportPreConfiguration(LPCWSTR pszSection) {
  OEMCUIPPARAM* p = m_pCuiParamCopy;
  WCHAR szModule[261] = {};
  GetModuleFileNameW(nullptr, szModule, 260);
  std::u16string module = szModule;
  // Leaves the bare file name of the running process: "C:\Windows\explorer.exe" becomes
  // "explorer.exe".
  size_t cut = module.find_last_of(u"\\/,");
  if (cut != std::u16string::npos) module = module.substr(cut + 1);
  if (!Same(module, u"explorer.exe") && !(p != nullptr && BIsAlwaysExport(p->hPrinter))) return;
  const bool fMark = m_pCommon != nullptr && p != nullptr && p->pPrinterName != nullptr && p->hPrinter != nullptr;
  DWORD dw = 1;
  // Marks the export as running for its duration. The mark is cleared here and not in
  // VRunPreConfigExport, which has several early returns, and both writes depend on the same fMark
  // so that they stay paired.
  if (fMark) CCVCommon::BWriteUserBinary(p->pPrinterName, u"PCFExportActive", reinterpret_cast<BYTE*>(&dw), sizeof dw);
  VRunPreConfigExport(pszSection);
  dw = 0;
  if (fMark) CCVCommon::BWriteUserBinary(p->pPrinterName, u"PCFExportActive", reinterpret_cast<BYTE*>(&dw), sizeof dw);
}

// Finds the pre-configuration library, loads it and runs one export pass for the section. Either
// "PCFExist" or "PCFExportOnly" must be readable on the printer; what they contain is not looked
// at.
void CCVOemUI::VRunPreConfigExport(LPCWSTR pszSection) {
  OEMCUIPPARAM* p = m_pCuiParamCopy;
  if (p == nullptr || p->hPrinter == nullptr || p->pOEMDM == nullptr || pszSection == nullptr) return;
  std::u16string exist, exportOnly;
  if (!cvxpcf::ReadPrinterText(p->hPrinter, nullptr, u"PCFExist", &exist) &&
      !cvxpcf::ReadPrinterText(p->hPrinter, nullptr, u"PCFExportOnly", &exportOnly))
    return;
  cvxpcf::PreConfigFiles files = cvxpcf::FindPreConfigFiles(p->hPrinter, cvxpcf::kLibraryFile);
  std::u16string library = files.library;
  if (!files.found && files.exportOnly) {
    // the library of the export-only mode: the listed one, found by name
    DRIVER_INFO_3W* pInfo = nullptr;
    if (CCVCommon::BGetDriverInfo3(p->hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr) {
      // The dependent files form a list of terminated strings that ends with an empty one, so each
      // step skips the text and its terminator.
      for (LPCWSTR f = pInfo->pDependentFiles; f != nullptr && *f != 0; f += lstrlenW(f) + 1) {
        std::u16string entry = f;
        size_t slash = entry.find_last_of(u'\\');
        if (Same(slash == std::u16string::npos ? entry : entry.substr(slash + 1), cvxpcf::kLibraryFile)) library = entry;
      }
      LocalFree(pInfo);
    }
  }
  if (library.empty()) return;
  HMODULE hLibrary = LoadLibraryW(library.c_str());
  if (hLibrary == nullptr) return;
  CVPCFENTRYPOINTS pcf{};
  if (cvxpcf::BResolvePreConfigEntryPoints(&pcf, hLibrary)) {
    // Any earlier registration is dropped first and the result ignored, since there may be none;
    // only the registration that follows must succeed before a pass is started.
    pcf.pfnUnregisterServer();
    if (pcf.pfnRegisterServer() == S_OK && p->pPrinterName != nullptr &&
        pcf.pfnStartExport(p->pPrinterName, u"PCF_DRIVER", 1) == 1) {
      ExportSection(*this, pcf, p, pszSection);
      // The sheet's handle may only read: "Stale" goes through one of its own.
      HANDLE hWrite = nullptr;
      std::u16string name = p->pPrinterName;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      if (!OpenPrinterW(name.data(), &hWrite, &all)) hWrite = nullptr;
      // Written through the sheet's handle if no handle with full access could be opened. It comes
      // after the section's export, and the pass is closed after it.
      cvxpcf::WritePrinterText(hWrite != nullptr ? hWrite : p->hPrinter, nullptr, u"Stale", u"False");
      if (hWrite != nullptr) ClosePrinter(hWrite);
      pcf.pfnEndExport();
    }
  }
  FreeLibrary(hLibrary);
}

// Sets up the export-only mode: copies the ".exp" file under a fresh id as a ".cfg" file and
// records its path for the printer. FALSE means that this mode does not apply or the printer could
// not be opened. From the copy onwards the result is TRUE, even if the copy or the registry write
// fails.
BOOL CCVOemUI::BExportConfigFile(LPCWSTR pszPrinterName) {
  if (pszPrinterName == nullptr) return FALSE;
  std::u16string name = pszPrinterName;
  HANDLE hPrinter = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &hPrinter, &all)) return FALSE;
  cvxpcf::PreConfigFiles files = cvxpcf::FindPreConfigFiles(hPrinter, cvxpcf::kLibraryFile);
  if (!files.exportOnly && files.exportFile.empty()) {
    ClosePrinter(hPrinter);
    return FALSE;
  }
  // Both files must be listed; a ".cfg" beside them is not this mode's.
  DRIVER_INFO_3W* pInfo = nullptr;
  bool library = false;
  if (CCVCommon::BGetDriverInfo3(hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr) {
    for (LPCWSTR f = pInfo->pDependentFiles; f != nullptr && *f != 0; f += lstrlenW(f) + 1) {
      std::u16string entry = f;
      size_t slash = entry.find_last_of(u'\\');
      if (Same(slash == std::u16string::npos ? entry : entry.substr(slash + 1), cvxpcf::kLibraryFile)) library = true;
    }
    LocalFree(pInfo);
  }
  if (!library || files.exportFile.empty()) {
    ClosePrinter(hPrinter);
    return FALSE;
  }
  WCHAR szId[CV_CONFIGID_CCH] = {};
  CCVUIBase::VMakeConfigId(szId);
  // Keeps the trailing backslash, so the copy lands beside the original. Without a backslash, npos
  // + 1 wraps to 0 and the directory part is empty.
  std::u16string dir = files.exportFile.substr(0, files.exportFile.find_last_of(u'\\') + 1);
  std::u16string copy = dir + szId + u".cfg";
  if (!CopyFileW(files.exportFile.c_str(), copy.c_str(), FALSE)) {
    ClosePrinter(hPrinter);
    return TRUE;
  }
  char szPath[261] = {};
  int cb = WideCharToMultiByte(CP_ACP, 0, copy.c_str(), -1, szPath, 260, nullptr, nullptr);
  PRINTER_INFO_2W* pInfo2 = nullptr;
  // The count includes the terminator: 0 is a failed conversion and 1 an empty path, so both are
  // refused. The value is stored as ANSI bytes without the terminator, hence cb - 1 in the write
  // below.
  if (cb > 1 && CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo2) && pInfo2 != nullptr &&
      pInfo2->pPrinterName != nullptr) {
    std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + pInfo2->pPrinterName;
    // The "PCFExportOnly" mark depends on the registry write, so VRunPreConfigExport does not find
    // the mode switched on for a printer whose file path was not recorded.
    if (key.size() <= 256 &&
        CCVUIBase::BWriteRegistryValue(HKEY_LOCAL_MACHINE, key.c_str(), u"ConfigFile", REG_BINARY,
                                       reinterpret_cast<const BYTE*>(szPath), (DWORD)(cb - 1)))
      cvxpcf::WritePrinterText(hPrinter, nullptr, u"PCFExportOnly", u"True");
  }
  if (pInfo2 != nullptr) LocalFree(pInfo2);
  ClosePrinter(hPrinter);
  return TRUE;
}
