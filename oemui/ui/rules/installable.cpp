// What is installed in the printer, brought into the private DEVMODE and the
// items: the model words, job storage and its constraints, and the device
// operations of the printer-properties sheet (the hardware auto-off job,
// the items that follow the storage options).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/spooler/winspool.h"

namespace {

// These tables are passed on with literal lengths (7, 3, 7, 5 and 6), so a new row also needs a
// new count at the call. The first four serve index lookups whose result is stored in the DEVMODE,
// so reordering rows would change the meaning of stored numbers.
const LPCWSTR kInstPrinterCodes[] = {u"MODEL_NOT_NEEDED", u"CVCTL5", u"CVK1010", u"CVK1020",
                                     u"CVK2010",          u"CVK2020", u"CVR7070"};
const LPCWSTR kInstColorModes[] = {u"INVALID_COLOR_MODE", u"MONOCHROME_MODE", u"COLOR_MODE"};
const LPCWSTR kInstPdlTypes[] = {u"INVALID_PDL", u"PDL_PCL5",  u"PDL_PCL6",   u"PDL_PS",
                                 u"PDL_PCL3",    u"PDL_CVGL2", u"PDL_PCL3GUI"};
const LPCWSTR kInstMaxResolutions[] = {u"PDM_INVALID_RESOLUTION", u"PDM_150DPI", u"PDM_300DPI", u"PDM_600DPI",
                                       u"PDM_1200DPI"};
// Used only as a list of accepted job mode keywords; the position of a match plays no part.
const LPCWSTR kInstJobModes[] = {u"INVALID_JRCJROPT", u"JRHDOff",     u"JRHDQuickCopy",
                                 u"JRHDProof",        u"JRHDPrivate", u"JRHDStore"};

}  // namespace

// The model words are filled only while they still hold their unset value, so numbers already in
// the DEVMODE survive repeated calls. The job retention and output bin fields are worked out again
// each time.
BOOL CCVUIContext::BInitDevmodeModelFields() {
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (m_pOEMUIParam == nullptr || w == nullptr) return FALSE;
  DWORD dw = 0;
  if (w->dwPrinterCode == 0 && BGetOptionTableIndex(u"CVPrinterCode", kInstPrinterCodes, 7, &dw)) w->dwPrinterCode = dw;
  if (w->dwColorMode == 0 && BGetOptionTableIndex(u"CVColorMode", kInstColorModes, 3, &dw)) w->dwColorMode = dw;
  // Because this block needs dwPDLType to be 0, the watermark defaults are not written again once
  // a language is stored, and a watermark chosen later is kept.
  if (w->dwPDLType == 0 && BGetOptionTableIndex(u"CVPDLType", kInstPdlTypes, 7, &dw)) {
    w->dwPDLType = dw;
    // the watermark defaults come with the language
    VGetDefaultWatermarkFont(w->szWatermarkFont);
    // One localized text serves both as the watermark's name and as its text, with the literal as
    // the fallback.
    std::u16string none = cvxui::LoadText(*this, 874, u" [none]");
    lstrcpynW(w->szWatermarkName, none.c_str(), 256);
    lstrcpynW(w->szWatermarkText, none.c_str(), 256);
  }
  // BIsStorageItem and BSelectFirstUnconstrainedOption read this copy through the persistent
  // context they are given. The language also has to be settled before VLoadStorageInstallState
  // below, which picks the memory feature by it.
  m_dwPDLType = w->dwPDLType;
  // Without the feature just this flag is cleared; the other job retention fields keep what they
  // held.
  if (!BHasCurrentOption(u"JobRetention")) {
    w->dwHasJobRetention = 0;
  } else {
    w->dwHasJobRetention = 1;
    // With no readable constraints the retention mode and the PIN requirement are reset, though
    // the feature still counts as present.
    if (!BLoadJobRetentionConstraints()) {
      w->dwJobRetentionMode = 0;
      w->dwPinRequired = 0;
    }
    std::u16string dup = SCurrentOption(u"CVDuplicateJobNameOverride");
    w->dwHasDuplicateJobNameOverride = dup.empty() ? 0 : 1;
    w->dwDuplicateJobNameSWFW = cvxui::SameText(dup, u"SWFW") ? 1 : 0;
    VLoadStorageInstallState();
  }
  w->dwHasOutputBin = PFindItem(u"OutputBin") != nullptr ? 1 : 0;
  if (w->dwMaxResolution == 0 && BGetOptionTableIndex(u"CVMaxResolution", kInstMaxResolutions, 5, &dw))
    w->dwMaxResolution = dw;
  // Unset is -1 here, not 0, because 0 is a valid selection index.
  if (w->sPrintQualityGroup == -1) {
    if (OPTITEM* pGroup = PFindItem(u"PrintQualityGroup")) w->sPrintQualityGroup = (SHORT)pGroup->Sel;
  }
  return TRUE;
}

// The keywords of JRConstraints are read by position: the hard disk rule, whether job retention is
// required, and the minimum memory in megabytes. FALSE means the list could not be read, and
// nothing has been changed then.
BOOL CCVUIContext::BLoadJobRetentionConstraints() {
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (m_pOEMUIParam == nullptr || w == nullptr) return FALSE;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(m_pOEMUIParam, u"JRConstraints", &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK)
    return FALSE;
  // Gives an empty string for a position past the end or a null entry, so a short list needs no
  // further checks.
  auto part = [&](DWORD i) { return i < c && ppsz[i] != nullptr ? std::u16string(ppsz[i]) : std::u16string(); };
  const std::u16string hd = part(0);
  // An unrecognised keyword matches no branch and leaves the earlier constraint in place.
  // "JRCHDPartial" gives 1, the one value that makes the mode slots below matter.
  if (hd == u"INVALID_JRCHD") w->dwJRHardDiskConstraint = (DWORD)-1;
  else if (hd == u"JRCHDFull") w->dwJRHardDiskConstraint = 0;
  else if (hd == u"JRCHDPartial") w->dwJRHardDiskConstraint = 1;
  else if (hd == u"JRCHDNone") w->dwJRHardDiskConstraint = 2;
  if (c > 1) w->dwJobRetentionRequired = part(1) == u"JRCJobRet" ? 1 : 0;
  if (c > 2) w->dwJRMinimumMemoryMB = (DWORD)wcstol(part(2).c_str(), nullptr, 10);
  // Freed only now, since part() reads from the array.
  CCVCommon::VFreeStringArray(ppsz, c);
  // Cleared before the early return, so slots from an earlier load cannot outlive a change to a
  // full or absent disk constraint.
  std::memset(w->adwJRHDInstalled, 0, sizeof w->adwJRHDInstalled);
  std::memset(w->adwJRHDNotInstalled, 0, sizeof w->adwJRHDNotInstalled);
  if (w->dwJRHardDiskConstraint != 1) return TRUE;
  // Marks slots by the position in the feature's own keyword list, up to five. A list of
  // "JRHDOff", an unknown word and "JRHDProof" gives 1, 0, 1. If the list cannot be read the slots
  // stay zero.
  auto fill = [&](LPCWSTR pszFeature, DWORD* pSlots) {
    LPWSTR* ppszModes = nullptr;
    DWORD cModes = 0;
    if (CCVCommon::IGetOptionKeywords(m_pOEMUIParam, pszFeature, &ppszModes, &cModes, OEMCUIP_DOCPROP) != CV_OPT_OK)
      return;
    for (DWORD i = 0; i < cModes && i < 5; i++)
      if (ppszModes[i] != nullptr && BIsStringInList(kInstJobModes, 6, ppszModes[i])) pSlots[i] = 1;
    CCVCommon::VFreeStringArray(ppszModes, cModes);
  };
  fill(u"JRHDInstalled", w->adwJRHDInstalled);
  fill(u"JRHDNotInstalled", w->adwJRHDNotInstalled);
  return TRUE;
}

// Each flag is refreshed only when its feature has a current option; otherwise the value already
// in the DEVMODE stays. The same holds for the memory size.
void CCVUIContext::VLoadStorageInstallState() {
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (w == nullptr) return;
  if (BHasCurrentOption(u"PrinterHardDisk")) w->dwHardDiskInstalled = BIsFeatureInstalled(u"PrinterHardDisk") ? 1 : 0;
  if (BHasCurrentOption(u"JobRetention")) w->dwJobRetentionInstalled = BIsFeatureInstalled(u"JobRetention") ? 1 : 0;
  std::u16string memory = SCurrentOption(w->dwPDLType == CV_PDL_PS ? u"InstalledMemory" : u"Memory");
  if (!memory.empty()) {
    // The size parser takes narrow text. Cutting each UTF-16 unit to one byte keeps ASCII keywords
    // intact.
    std::string narrow(memory.begin(), memory.end());
    w->dwInstalledMemoryMB = (DWORD)CCVCommon::IParseMemorySize(narrow.c_str());
  }
}

// ---- the device operations

BOOL CCVUIContext::BSendHardwareOffJob(HANDLE hPrinter, BOOL fSend) {
  // Sends one of two print jobs stored as resources in the plug-in, chosen by the selected option.
  // FALSE covers a missing item, a caller that did not want to send, and every failure on the way.
  if (PFindItem(u"CVHardwareAutoOff") == nullptr) return FALSE;
  std::u16string option = SCurrentOption(u"CVHardwareAutoOff");
  // The comparison is exact; any text other than "FALSE" or "TRUE" gives 0, and then nothing is
  // sent.
  WORD wResource = option == u"FALSE" ? 397 : option == u"TRUE" ? 403 : 0;
  if (!fSend || wResource == 0 || hPrinter == nullptr) return FALSE;
  HMODULE hModule = HGetPluginModule();
  HRSRC hRes = FindResourceW(hModule, MAKEINTRESOURCEW(wResource), MAKEINTRESOURCEW(275));
  DWORD cb = hRes != nullptr ? SizeofResource(hModule, hRes) : 0;
  HGLOBAL hData = hRes != nullptr ? LoadResource(hModule, hRes) : nullptr;
  const void* pb = hData != nullptr ? LockResource(hData) : nullptr;
  if (pb == nullptr || cb == 0) return FALSE;
  WCHAR szName[] = u"HardwareOff";
  WCHAR szFile[] = u"";
  // RAW makes the spooler pass the bytes on unrendered, as the resource already holds finished
  // printer data.
  WCHAR szType[] = u"RAW";
  DOC_INFO_1W info{szName, szFile, szType};
  SetLastError(0);
  // The job counts as sent only when the spooler took all of it.
  if (StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return FALSE;
  bool ok = StartPagePrinter(hPrinter) != FALSE;
  DWORD cbWritten = 0;
  // A short write counts as a failure even if the call itself succeeded.
  ok = ok && WritePrinter(hPrinter, const_cast<void*>(pb), cb, &cbWritten) && cbWritten == cb;
  // The end calls stand on the left of && so that they run even after a failed write; the other
  // way round the started document would stay open.
  ok = EndPagePrinter(hPrinter) && ok;
  ok = EndDocPrinter(hPrinter) && ok;
  return ok ? TRUE : FALSE;
}

// Tells whether the item just changed is the hard disk or the memory item. The memory keyword
// depends on the language held in the persistent context; with no such context the non-PostScript
// name is used.
BOOL CCVUIContext::BIsStorageItem(PCPSUICBPARAM pcb, CCVUIContext* pPersistent) {
  if (pcb == nullptr || pcb->pCurItem == nullptr) return FALSE;
  std::u16string keyword = ItemFeatureKeyword(pcb->pCurItem);
  if (keyword.empty()) return FALSE;
  const bool ps = pPersistent != nullptr && pPersistent->m_dwPDLType == CV_PDL_PS;
  return cvxui::SameText(keyword, u"PrinterHardDisk") || cvxui::SameText(keyword, ps ? u"InstalledMemory" : u"Memory");
}

// Walks the options from index 1, skips those with the warning icon, and selects and commits each
// of the others. The loop runs on after a hit, so the item ends on the last option without the
// icon. With four options and the icon on index 3, it passes 1 and ends on 2.
BOOL CCVUIContext::BSelectFirstUnconstrainedOption(OPTITEM* pItem, CCVUIContext* pPersistent) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->poemuiobj == nullptr || pItem == nullptr || pItem->pOptType == nullptr) return FALSE;
  const int count = pItem->pOptType->Count;
  // For PostScript the final option of the list is left out of the walk. Option 0 is not tried for
  // any language, and a list too short for the range returns FALSE.
  const int last = pPersistent != nullptr && pPersistent->m_dwPDLType == CV_PDL_PS ? count - 2 : count - 1;
  BOOL fSelected = FALSE;
  for (int i = 1; i <= last; i++) {
    if (pItem->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) continue;
    DWORD dwPrevious = (DWORD)pItem->Sel;
    pItem->Sel = i;
    pItem->Flags |= OPTIF_CHANGED;
    // Committed inside the loop, with the selection of the previous round as the old value.
    CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, OEMCUIP_PRNPROP);
    fSelected = TRUE;
  }
  return fSelected;
}

// Runs only when the stored installation state fits the caller's phase. A value of 1 goes with
// fAfterInstall set; any other value, or one that cannot be read, goes with it clear.
BOOL CCVUIContext::BRefreshStorageDependentItems(CCVUIContext* pPersistent, BOOL fAfterInstall) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  DWORD dw = 0;
  const bool capture = cvxui::ReadInstallationComplete(p->hPrinter, &dw) && dw == 1;
  if (capture != (fAfterInstall != FALSE)) return FALSE;
  BOOL fAny = FALSE;
  // The call stands before "|| fAny" so that the second item is still handled after the first one
  // succeeded.
  for (LPCWSTR f : {u"JobRetention", u"DeviceIsMopier"})
    if (OPTITEM* pItem = PFindItem(f)) fAny = BSelectFirstUnconstrainedOption(pItem, pPersistent) || fAny;
  return fAny;
}

// ---- help entries and the printer sheet's items

namespace {

// The printer's default DEVMODE carries the core driver's part besides the
// plug-in's own.
bool InstHasCorePart(HANDLE hPrinter) {
  DWORD need = 0;
  // The first call only asks for the size; it is expected to fail and to report the needed bytes.
  GetPrinterW(hPrinter, 2, nullptr, 0, &need);
  if (need == 0) return false;
  std::vector<BYTE> info(need);
  if (!GetPrinterW(hPrinter, 2, info.data(), need, &need)) return false;
  // pDevMode points into the info buffer, so it may be used only while that vector is alive.
  const DEVMODEW* pdm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  // More private data than the plug-in's own packed size means that another part is present as
  // well.
  return pdm != nullptr && pdm->dmDriverExtra > CV_PACKED_DEVMODE_SIZE;
}

}  // namespace

// Prepares help for the installable items in one of two ways. With a core part in the default
// DEVMODE, the help number is taken from an extra last option; without one, the item's help file
// is replaced by the localized one.
BOOL CCVUIContext::BInitInstallableOptionItems(OIEXT* pExt, DWORD dwMode, const CVSHEETINFO* pInfo) {
  (void)pInfo;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->poemuiobj == nullptr || p->pDrvOptItems == nullptr) return FALSE;
  const size_t cchHelp = std::char_traits<char16_t>::length(u"HelpIndex");
  for (DWORD i = 0; i < p->cDrvOptItems; i++) {
    DWORD dw = 1;
    // Asked anew for each item. The pass goes on only while the stored value reads as 0; a failed
    // read or any other value ends it, and the method still returns TRUE.
    if (!cvxui::ReadInstallationComplete(p->hPrinter, &dw) || dw != 0) break;
    OPTITEM& item = p->pDrvOptItems[i];
    if (!BIsNameText(item.pName) || item.pOptType == nullptr) continue;
    if (InstHasCorePart(p->hPrinter)) {
      std::u16string feature = ItemFeatureKeyword(&item);
      LPWSTR* ppsz = nullptr;
      DWORD c = 0;
      if (feature.empty() || CCVCommon::IGetOptionKeywords(p, feature.c_str(), &ppsz, &c, dwMode) != CV_OPT_OK) continue;
      // The last option can be a carrier for the help number instead of a real choice, recognised
      // by its keyword. The result is kept in a bool because the array is freed on the next line.
      const bool help = c > 0 && ppsz[c - 1] != nullptr && lstrcmpW(ppsz[c - 1], u"HelpIndex") == 0;
      CCVCommon::VFreeStringArray(ppsz, c);
      const int last = item.pOptType->Count - 1;
      if (!help || last < 0) continue;
      LPCWSTR pszName = item.pOptType->pOptParam[last].pData;
      // The number follows "HelpIndex" and one separator; a display name
      // too short to hold it gives no help entry.
      if (!BIsNameText(pszName)) continue;
      // The copy is capped at 256 characters.
      std::u16string name(pszName, std::min<size_t>(std::char_traits<char16_t>::length(pszName), 256));
      // "HelpIndex" has nine characters, so the digits start at offset 10: "HelpIndex_1234" gives
      // 1234, while "HelpIndex_" is too short and is skipped.
      if (name.size() <= cchHelp + 1) continue;
      const DWORD n = (DWORD)wcstoul(name.c_str() + cchHelp + 1, nullptr, 10);
      // All items share the one pExt, which therefore has to live as long as the items do.
      item.pOIExt = pExt;
      item.HelpIndex = n;
      item.Flags |= OPTIF_HAS_POIEXT;
      // Hidden because the option only carries the number and must not be offered as a choice.
      item.pOptType->pOptParam[last].Flags |= OPTPF_HIDE;
      CCVCommon::LUpdateUISetting(p, &item, (DWORD)item.Sel, dwMode);
    } else if (item.pOIExt != nullptr && item.pOIExt->pHelpFile != nullptr && p->hOEMHeap != nullptr) {
      LPWSTR pszHelp = nullptr;
      if (CCVCommon::BGetLocalizedHelpFile(p->hPrinter, &pszHelp) && pszHelp != nullptr) {
        size_t cch = std::char_traits<char16_t>::length(pszHelp) + 1;
        // The item keeps this pointer after the method returns, so the path is copied to the OEM
        // heap; the LocalAlloc'd original is freed below.
        auto* pszHeap = static_cast<LPWSTR>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, cch * sizeof(WCHAR)));
        if (pszHeap != nullptr) {
          std::memcpy(pszHeap, pszHelp, cch * sizeof(WCHAR));
          item.pOIExt->pHelpFile = pszHeap;
          CCVCommon::LUpdateUISetting(p, &item, (DWORD)item.Sel, dwMode);
        }
      }
      if (pszHelp != nullptr) LocalFree(pszHelp);
    }
  }
  return TRUE;
}

// Brings the printer sheet's items in line with the device: it hides those that are not the user's
// to set and takes the duplexer state from the printer data. Only a missing sheet gives FALSE;
// single steps that fail are passed over.
BOOL CCVUIContext::BInitInstallableDeviceItems() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->poemuiobj == nullptr) return FALSE;
  auto hide = [&](LPCWSTR f) { CCVCommon::IHideFeatureItem(p, f, OEMCUIP_PRNPROP); };
  // 1. the duplex unit
  if (BHasCurrentOption(u"DuplexUnitStatus")) {
    // A duplex unit that is always there leaves nothing to choose, so its item is hidden.
    if (cvxui::SameText(SCurrentOption(u"DuplexUnitStatus"), u"AlwaysInstalled")) hide(u"DuplexUnit");
  } else if (BHasCurrentOption(u"DuplexUnit")) {
    // One character more than the size given to the read below, and zeroed, so the text is
    // terminated even if the stored value is not.
    WCHAR sz[257] = {};
    DWORD type = 0, cb = 0;
    if (GetPrinterDataExW(p->hPrinter, u"PrinterDriverData", u"DuplexerInstalled", &type, reinterpret_cast<LPBYTE>(sz),
                          sizeof sz - sizeof(WCHAR), &cb) != ERROR_SUCCESS)
      sz[0] = 0;
    if (std::u16string(sz) == u"FALSE") {
      // Option 0 is the fallback when the item has no "NOTINSTALLED" keyword.
      if (CCVCommon::ISelectOptionByKeyword(p, u"DuplexUnit", u"NOTINSTALLED", OEMCUIP_PRNPROP) != CV_OPT_OK)
        CCVCommon::ISelectOptionIndex(p, u"DuplexUnit", 0, OEMCUIP_PRNPROP);
      hide(u"DuplexUnit");
    } else if (OPTITEM* pUnit = PFindItem(u"DuplexUnit")) {
      // Any other stored text, or none, keeps the current selection and merely commits it again.
      CCVCommon::LUpdateUISetting(p, pUnit, (DWORD)pUnit->Sel, OEMCUIP_PRNPROP);
    }
  }
  // 2 to 4
  hide(u"ScaleFromLargePaper");
  DWORD dwTrays = 0;
  if (BReadPrinterDataDword(p->hPrinter, u"CVTrayCount", &dwTrays) && dwTrays > 0 && p->pDrvOptItems != nullptr) {
    // The bound is inclusive: a tray count of 3 hides items 0 to 3, the first four of the driver's
    // list. The second test keeps the index inside that list.
    for (DWORD i = 0; i <= dwTrays && i < p->cDrvOptItems; i++) {
      p->pDrvOptItems[i].Flags |= OPTIF_HIDE;
      CCVCommon::LUpdateUISetting(p, &p->pDrvOptItems[i], (DWORD)p->pDrvOptItems[i].Sel, OEMCUIP_PRNPROP);
    }
  }
  for (LPCWSTR f : {u"CVCleaningFilesData", u"PSServicesOption", u"CVDisplayDocUITab", u"CVPrnPropResourceData"}) hide(f);
  if (BHasCurrentOption(u"CVSimplifiedUI")) hide(u"ManualDuplex");
  // 5. "no roll" is not a choice of the installed rolls
  if (OPTITEM* pRolls = PFindItem(u"InstalledRolls"); pRolls != nullptr && pRolls->pOptType != nullptr &&
                                                       pRolls->pOptType->Count > 0) {
    // The keyword count must equal the option count, since only then does the last keyword belong
    // to the last option. If they differ, nothing is hidden.
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    if (CCVCommon::IGetOptionKeywords(p, u"InstalledRolls", &ppsz, &c, OEMCUIP_PRNPROP) == CV_OPT_OK && c > 0 &&
        c == (DWORD)pRolls->pOptType->Count && ppsz[c - 1] != nullptr && lstrcmpiW(ppsz[c - 1], u"NONE") == 0)
      pRolls->pOptType->pOptParam[c - 1].Flags |= OPTPF_HIDE;
    // The array is freed whatever the test above decided.
    if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
  }
  return TRUE;
}

BOOL CCVUIContext::BIsAutoConfigurationInstalled() {
  if (m_pOEMUIParam == nullptr) return FALSE;
  return cvxui::SameText(SCurrentOption(u"AutoConfiguration"), u"NOTINSTALLED") ? TRUE : FALSE;
}

// Condenses the Windows version to a small number: 5.0 gives 1, 5.1 gives 2, 5.2 gives 3, anything
// later 4, and anything older or a failed query 0. IUpdateInstallableOptionsFromStatus asks only
// for class 1.
int IGetOSVersionClass() {
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless the structure size is set first.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return 0;
  if (info.dwMajorVersion > 5) return 4;
  if (info.dwMajorVersion < 5) return 0;
  switch (info.dwMinorVersion) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 4;
  }
}

// Turns the hex digits of the status field into 13 entries. The first entry takes two digits and
// each later one a single digit: "1A305" gives 26, 3, 0, 5 and then zeros. FALSE is returned only
// for a null argument.
BOOL CCVUIContext::BDecodeStatusString(LPCSTR pszValue, CVSTATUSRECORD* pStatus) {
  if (pszValue == nullptr || pStatus == nullptr) return FALSE;
  *pStatus = CVSTATUSRECORD{};
  LPCSTR pszField = nullptr;
  size_t cchField = 0;
  // A value without a status field decodes as all zeros.
  if (!CCVCommon::BFindStatusField(pszValue, std::strlen(pszValue), &pszField, &cchField)) return TRUE;
  // Digits beyond the end of the field read as 0, so a short field is valid. The cast through
  // unsigned char keeps bytes above 127 from turning into negative values.
  auto digit = [&](size_t i) {
    return i < cchField ? CCVUIBase::IHexDigitValue((WCHAR)(unsigned char)pszField[i]) : 0;
  };
  pStatus->aiEntry[0] = digit(0) * 16 + digit(1);
  // The index is shifted by one because entry 0 used up two digits.
  for (int k = 1; k < 13; k++) pStatus->aiEntry[k] = digit((size_t)k + 1);
  return TRUE;
}

namespace {

// Selects an installable option found from the device: the selection, the
// callback and changed marks, committed in printer mode.
void InstSelectFromDevice(OEMCUIPPARAM* p, OPTITEM* pItem, int iSel) {
  // Only the upper bound is checked; the caller has to keep its "no answer" value of -1 away from
  // here.
  if (pItem == nullptr || pItem->pOptType == nullptr || iSel >= pItem->pOptType->Count) return;
  const DWORD dwPrevious = (DWORD)pItem->Sel;
  pItem->Sel = iSel;
  pItem->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
  CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, OEMCUIP_PRNPROP);
}

// The printer's status text after the port side refreshed it: an empty RAW
// job asks for it. Empty when the job could not be made or nothing came.
std::string InstRefreshStatusText(HANDLE hPrinter) {
  WCHAR szValue[] = u"CVSTSSTR";
  // The old value is removed first, so whatever is read later was written after this request.
  DeletePrinterDataW(hPrinter, szValue);
  WCHAR szName[] = u"UpdateNow2KJob";
  WCHAR szFile[] = u"";
  WCHAR szType[] = u"RAW";
  DOC_INFO_1W info{szName, szFile, szType};
  if (StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return {};
  if (!EndDocPrinter(hPrinter)) return {};
  // Gives the port side two seconds to store its answer. The calling thread is blocked meanwhile.
  Sleep(2000);
  DWORD type = 0, cb = 0;
  GetPrinterDataW(hPrinter, szValue, &type, nullptr, 0, &cb);
  if (cb == 0) return {};
  // The extra zero byte terminates the text even if it was stored without a terminator.
  std::vector<BYTE> data(cb + 1, 0);
  if (GetPrinterDataW(hPrinter, szValue, &type, data.data(), cb, &cb) != ERROR_SUCCESS) return {};
  // the stored text, cut at its terminator
  return std::string(reinterpret_cast<const char*>(data.data()));
}

}  // namespace

// Leaves the AutoConfiguration item visible when the installer component is found or
// CVEnableDeviceIDACX is present, and hides it otherwise.
void CCVUIContext::VCheckAutoConfigurationSupport() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || PFindItem(u"AutoConfiguration") == nullptr) return;
  WCHAR szPrinter[256] = {};
  lstrcpynW(szPrinter, p->pPrinterName != nullptr ? p->pPrinterName : u"", 256);
  const BOOL fInstaller = m_pDevice != nullptr && m_pDevice->BHasInstallerComponent(p->hPrinter, szPrinter);
  if (fInstaller || BHasCurrentOption(u"CVEnableDeviceIDACX")) return;
  CCVCommon::IHideFeatureItem(p, u"AutoConfiguration", OEMCUIP_PRNPROP);
  // On a wide-bed printer the hidden item is also set to its first option, so no earlier choice
  // stays in force unseen.
  if (BIsWidebedPrinter()) CCVCommon::ISelectOptionIndex(p, u"AutoConfiguration", 0, OEMCUIP_PRNPROP);
}

// Asks the device about the duplex unit and tray 2 and selects the matching options. Returns 1
// when an answer was obtained and 0 when not, whether or not the items exist on the sheet.
int CCVUIContext::IUpdateInstallableOptionsFromStatus() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || !BIsFeatureInstalled(u"CVEnableDeviceIDACX")) return 0;
  const bool fTray2 = !BIsFeatureInstalled(u"CVNQueryTray2");
  // -1 stands for "not asked or not answered" and keeps the item from being touched at the end.
  int iDuplex = -1, iTray2 = -1;
  int result = 0;
  if (IGetOSVersionClass() == 1) {
    // The port side keeps the device's status text as printer data.
    DWORD cbInfo = 0;
    GetPrinterW(p->hPrinter, 2, nullptr, 0, &cbInfo);
    std::vector<BYTE> info(cbInfo != 0 ? cbInfo : 1);
    // Serves as a check that the printer can be queried; the data itself is not used further on.
    if (cbInfo == 0 || !GetPrinterW(p->hPrinter, 2, info.data(), cbInfo, &cbInfo)) return 0;
    const std::string text = InstRefreshStatusText(p->hPrinter);
    CVSTATUSRECORD status{};
    if (text.empty() || !BDecodeStatusString(text.c_str(), &status)) return 0;
    result = 1;
    // Tests the top bit of a single hex digit: 9 means installed, 7 means not.
    iDuplex = status.aiEntry[3] >= 8 ? 1 : 0;
    if (fTray2) iTray2 = status.aiEntry[6] != 0 ? 1 : 0;
  } else {
    // The spooler's bidirectional channel; an installable option the device
    // answered for counts as learnt even when the other one got no answer.
    if (m_pDevice == nullptr ||
        !m_pDevice->BAskSpooler(p->pPrinterName, nullptr, &iDuplex, fTray2 ? &iTray2 : nullptr))
      return 0;
    if (iDuplex != -1) {
      result = 1;
      // Reduces the answer to an option index: 1 stays 1, and any other answer becomes 0.
      iDuplex = iDuplex == 1 ? 1 : 0;
    }
    if (iTray2 != -1) {
      result = 1;
      iTray2 = iTray2 == 1 ? 1 : 0;
    }
  }
  // Selection waits until both answers are in, so the early returns above leave the items
  // unchanged.
  if (iDuplex != -1) InstSelectFromDevice(p, PFindItem(u"DuplexUnit"), iDuplex);
  if (iTray2 != -1) InstSelectFromDevice(p, PFindItem(u"Tray2"), iTray2);
  return result;
}

// Returns the cartridge status from the spooler, 0 when there was no answer, or -1 without a
// sheet. fManual records whether the user picks the cartridges; it starts as TRUE and is cleared
// only after a nonzero status.
int CCVUIContext::IUpdateCartridgeConfigItems(LPCWSTR pszPrinter) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return -1;
  int status = 0;
  BOOL fManual = TRUE;
  if (m_pDevice != nullptr && pszPrinter != nullptr && m_pDevice->BAskSpooler(pszPrinter, &status, nullptr, nullptr))
    fManual = status == 0;
  else
    status = 0;
  // With a usable status the sheet's own setting has the last word: "FALSE" means manual, any
  // other text automatic.
  if (status != 0 && BHasCurrentOption(u"CVConfigureCartridge"))
    fManual = cvxui::SameText(SCurrentOption(u"CVConfigureCartridge"), u"FALSE");
  if (fManual) {
    if (OPTITEM* pItem = PFindItem(u"CVConfigureCartridge")) {
      const DWORD dwPrevious = (DWORD)pItem->Sel;
      pItem->Sel = 0;
      CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, OEMCUIP_PRNPROP);
    }
  }
  if (OPTITEM* pOption = PFindItem(u"CVConfigureCartridgeOption")) {
    // Saved before the selection may change, because the commit below needs the old value.
    const DWORD dwPrevious = (DWORD)pOption->Sel;
    if (!fManual) {
      // the pen status names the cartridges the device holds
      static const int kOptionOfStatus[] = {-1, 1, 0, 3, 2, 4};
      // Status 1 to 5 maps to options 1, 0, 3, 2 and 4, so status 3 selects option 3. The range
      // test keeps the -1 in slot 0 from being used, and the count test drops options this model
      // does not list.
      if (status >= 1 && status <= 5 && pOption->pOptType != nullptr &&
          kOptionOfStatus[status] < pOption->pOptType->Count)
        pOption->Sel = kOptionOfStatus[status];
    }
    // With status 0 the item keeps its selection, its flags and its enabled state.
    if (status != 0) {
      pOption->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
      if (fManual) {
        // In manual mode the user may choose, so the item is enabled; in automatic mode it only
        // shows what the device reported.
        pOption->Flags &= ~(DWORD)OPTIF_DISABLED;
      } else {
        CCVCommon::IDisableFeatureItem(p, u"CVConfigureCartridgeOption", OEMCUIP_PRNPROP);
      }
      CCVCommon::LUpdateUISetting(p, pOption, dwPrevious, OEMCUIP_PRNPROP);
    }
  }
  return status;
}
