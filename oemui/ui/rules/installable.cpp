// What is installed in the printer, brought into the private DEVMODE and the
// items: the model words, job storage and its constraints, and the device
// operations of the printer-properties sheet (the hardware auto-off job,
// the items that follow the storage options).
#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/rules/uicontext.h"
#include "platform/spooler/winspool.h"

namespace {

const LPCWSTR kInstPrinterCodes[] = {u"MODEL_NOT_NEEDED", u"CVCTL5", u"CVK1010", u"CVK1020",
                                     u"CVK2010",          u"CVK2020", u"CVR7070"};
const LPCWSTR kInstColorModes[] = {u"INVALID_COLOR_MODE", u"MONOCHROME_MODE", u"COLOR_MODE"};
const LPCWSTR kInstPdlTypes[] = {u"INVALID_PDL", u"PDL_PCL5",  u"PDL_PCL6",   u"PDL_PS",
                                 u"PDL_PCL3",    u"PDL_CVGL2", u"PDL_PCL3GUI"};
const LPCWSTR kInstMaxResolutions[] = {u"PDM_INVALID_RESOLUTION", u"PDM_150DPI", u"PDM_300DPI", u"PDM_600DPI",
                                       u"PDM_1200DPI"};
const LPCWSTR kInstJobModes[] = {u"INVALID_JRCJROPT", u"JRHDOff",     u"JRHDQuickCopy",
                                 u"JRHDProof",        u"JRHDPrivate", u"JRHDStore"};

std::u16string InstItemKeyword(const OPTITEM* pItem) {
  if (pItem == nullptr || pItem->UserData == 0) return {};
  const auto* pUser = reinterpret_cast<const USERDATA*>(pItem->UserData);
  if (pUser->pKeyWordName == nullptr) return {};
  LPWSTR psz = nullptr;
  std::u16string s;
  if (CCVCommon::BNarrowToWide(&psz, pUser->pKeyWordName, CP_ACP) && psz != nullptr) s = psz;
  if (psz != nullptr) LocalFree(psz);
  return s;
}

}  // namespace

BOOL CCVUIContext::BInitDevmodeModelFields() {
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (m_pOEMUIParam == nullptr || w == nullptr) return FALSE;
  DWORD dw = 0;
  if (w->dwPrinterCode == 0 && BGetOptionTableIndex(u"CVPrinterCode", kInstPrinterCodes, 7, &dw)) w->dwPrinterCode = dw;
  if (w->dwColorMode == 0 && BGetOptionTableIndex(u"CVColorMode", kInstColorModes, 3, &dw)) w->dwColorMode = dw;
  if (w->dwPDLType == 0 && BGetOptionTableIndex(u"CVPDLType", kInstPdlTypes, 7, &dw)) {
    w->dwPDLType = dw;
    // the watermark defaults come with the language
    VGetDefaultWatermarkFont(w->szWatermarkFont);
    std::u16string none = cvxui::LoadText(*this, 874, u" [none]");
    lstrcpynW(w->szWatermarkName, none.c_str(), 256);
    lstrcpynW(w->szWatermarkText, none.c_str(), 256);
  }
  m_dwPDLType = w->dwPDLType;
  if (!BHasCurrentOption(u"JobRetention")) {
    w->dwHasJobRetention = 0;
  } else {
    w->dwHasJobRetention = 1;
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
  if (w->sPrintQualityGroup == -1) {
    if (OPTITEM* pGroup = PFindItem(u"PrintQualityGroup")) w->sPrintQualityGroup = (SHORT)pGroup->Sel;
  }
  return TRUE;
}

BOOL CCVUIContext::BLoadJobRetentionConstraints() {
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (m_pOEMUIParam == nullptr || w == nullptr) return FALSE;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(m_pOEMUIParam, u"JRConstraints", &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK)
    return FALSE;
  auto part = [&](DWORD i) { return i < c && ppsz[i] != nullptr ? std::u16string(ppsz[i]) : std::u16string(); };
  const std::u16string hd = part(0);
  if (hd == u"INVALID_JRCHD") w->dwJRHardDiskConstraint = (DWORD)-1;
  else if (hd == u"JRCHDFull") w->dwJRHardDiskConstraint = 0;
  else if (hd == u"JRCHDPartial") w->dwJRHardDiskConstraint = 1;
  else if (hd == u"JRCHDNone") w->dwJRHardDiskConstraint = 2;
  if (c > 1) w->dwJobRetentionRequired = part(1) == u"JRCJobRet" ? 1 : 0;
  if (c > 2) w->dwJRMinimumMemoryMB = (DWORD)wcstol(part(2).c_str(), nullptr, 10);
  CCVCommon::VFreeStringArray(ppsz, c);
  std::memset(w->adwJRHDInstalled, 0, sizeof w->adwJRHDInstalled);
  std::memset(w->adwJRHDNotInstalled, 0, sizeof w->adwJRHDNotInstalled);
  if (w->dwJRHardDiskConstraint != 1) return TRUE;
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

void CCVUIContext::VLoadStorageInstallState() {
  PRIVATEDEVMODE* w = PWorkDevmode();
  if (w == nullptr) return;
  if (BHasCurrentOption(u"PrinterHardDisk")) w->dwHardDiskInstalled = BIsFeatureInstalled(u"PrinterHardDisk") ? 1 : 0;
  if (BHasCurrentOption(u"JobRetention")) w->dwJobRetentionInstalled = BIsFeatureInstalled(u"JobRetention") ? 1 : 0;
  std::u16string memory = SCurrentOption(w->dwPDLType == CV_PDL_PS ? u"InstalledMemory" : u"Memory");
  if (!memory.empty()) {
    std::string narrow(memory.begin(), memory.end());
    w->dwInstalledMemoryMB = (DWORD)CCVCommon::IParseMemorySize(narrow.c_str());
  }
}

// ---- the device operations

BOOL CCVUIContext::BSendHardwareOffJob(HANDLE hPrinter, BOOL fSend) {
  if (PFindItem(u"CVHardwareAutoOff") == nullptr) return FALSE;
  std::u16string option = SCurrentOption(u"CVHardwareAutoOff");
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
  WCHAR szType[] = u"RAW";
  DOC_INFO_1W info{szName, szFile, szType};
  SetLastError(0);
  // The job counts as sent only when the spooler took all of it.
  if (StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return FALSE;
  bool ok = StartPagePrinter(hPrinter) != FALSE;
  DWORD cbWritten = 0;
  ok = ok && WritePrinter(hPrinter, const_cast<void*>(pb), cb, &cbWritten) && cbWritten == cb;
  ok = EndPagePrinter(hPrinter) && ok;
  ok = EndDocPrinter(hPrinter) && ok;
  return ok ? TRUE : FALSE;
}

BOOL CCVUIContext::BIsStorageItem(PCPSUICBPARAM pcb, CCVUIContext* pPersistent) {
  if (pcb == nullptr || pcb->pCurItem == nullptr) return FALSE;
  std::u16string keyword = InstItemKeyword(pcb->pCurItem);
  if (keyword.empty()) return FALSE;
  const bool ps = pPersistent != nullptr && pPersistent->m_dwPDLType == CV_PDL_PS;
  return cvxui::SameText(keyword, u"PrinterHardDisk") || cvxui::SameText(keyword, ps ? u"InstalledMemory" : u"Memory");
}

BOOL CCVUIContext::BSelectFirstUnconstrainedOption(OPTITEM* pItem, CCVUIContext* pPersistent) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->poemuiobj == nullptr || pItem == nullptr || pItem->pOptType == nullptr) return FALSE;
  const int count = pItem->pOptType->Count;
  const int last = pPersistent != nullptr && pPersistent->m_dwPDLType == CV_PDL_PS ? count - 2 : count - 1;
  BOOL fSelected = FALSE;
  for (int i = 1; i <= last; i++) {
    if (pItem->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) continue;
    DWORD dwPrevious = (DWORD)pItem->Sel;
    pItem->Sel = i;
    pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, OEMCUIP_PRNPROP);
    fSelected = TRUE;
  }
  return fSelected;
}

BOOL CCVUIContext::BRefreshStorageDependentItems(CCVUIContext* pPersistent, BOOL fAfterInstall) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  DWORD dw = 0;
  const bool capture = cvxui::ReadInstallationComplete(p->hPrinter, &dw) && dw == 1;
  if (capture != (fAfterInstall != FALSE)) return FALSE;
  BOOL fAny = FALSE;
  for (LPCWSTR f : {u"JobRetention", u"DeviceIsMopier"})
    if (OPTITEM* pItem = PFindItem(f)) fAny = BSelectFirstUnconstrainedOption(pItem, pPersistent) || fAny;
  return fAny;
}
