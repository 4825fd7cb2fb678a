// Installable options from the device's answers: memory, duplex unit and
// hard disk selected in the printer properties from the stored answers.
#include <cstring>
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"

namespace {

constexpr DWORD kPrinterMode = 2;  // selections of the printer properties

bool HasItems(OEMCUIPPARAM* p) { return p && p->poemuiobj && p->pDrvOptItems && p->cDrvOptItems; }

}  // namespace

BOOL CCVBidiAutoConfig::BReadAnsweredNumber(LPCWSTR pszName, DWORD* pdw) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!BReadAnswer(pszName, &pb, &cb) || !pb) return FALSE;
  BOOL fAnswered = FALSE;
  if (cb >= 4) {
    DWORD v = static_cast<DWORD>(pb[0] | pb[1] << 8 | pb[2] << 16 | static_cast<DWORD>(pb[3]) << 24);
    // A list from the helper document prepares numbers as the text " ",
    // whose first four bytes read 32.
    fAnswered = v != CV_BIDI_NUMBER_PLACEHOLDER && v != 32 &&
                lstrcmpW(reinterpret_cast<LPCWSTR>(pb), CV_BIDI_TEXT_PLACEHOLDER) != 0;
    if (fAnswered && pdw) *pdw = v;
  }
  LocalFree(pb);
  return fAnswered;
}

int CCVBidiAutoConfig::ISelectOptionKeepMark(OEMCUIPPARAM* p, LPCWSTR pszFeature, int iIndex, DWORD dwMode) {
  if (!p || !p->poemuiobj) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  int code = CCVCommon::IFindFeatureOptItem(p, pszFeature, &pItem);
  if (code != CV_OPT_OK || !pItem) return code != CV_OPT_OK ? code : CV_OPT_NOT_FOUND;
  if (!pItem->pOptType || iIndex < 0 || iIndex >= pItem->pOptType->Count) return CV_OPT_BAD_ARGUMENT;
  // The constraint mark of the option is cleared while it is selected, so
  // that the core takes the selection, and put back afterwards.
  OPTPARAM* pParam = &pItem->pOptType->pOptParam[iIndex];
  BYTE bMark = pParam->Flags & OPTPF_OVERLAY_WARNING_ICON;
  pParam->Flags &= ~OPTPF_OVERLAY_WARNING_ICON;
  if (pItem->Sel != iIndex) {
    DWORD dwPrevious = static_cast<DWORD>(pItem->Sel);
    pItem->Sel = iIndex;
    pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, dwMode);
  }
  pParam->Flags |= bMark;
  return CV_OPT_OK;
}

void CCVBidiAutoConfig::VSetOptionInstalled(LPCWSTR pszFeature, BOOL fInstalled) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!HasItems(p)) return;
  LPWSTR pszCurrent = nullptr;
  if (CCVCommon::IGetFeatureOption(p, pszFeature, &pszCurrent) != CV_OPT_OK || !pszCurrent) return;
  BOOL fNow = lstrcmpiW(pszCurrent, u"TRUE") == 0 || lstrcmpiW(pszCurrent, u"INSTALLED") == 0;
  LocalFree(pszCurrent);
  // The option positions carry the meaning: 0 not installed, 1 installed.
  if ((fNow != FALSE) != (fInstalled != FALSE)) ISelectOptionKeepMark(p, pszFeature, fInstalled ? 1 : 0, kPrinterMode);
}

void CCVBidiAutoConfig::VSetInstalledMemory(DWORD dwKilobytes) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!HasItems(p)) return;
  LPCWSTR pszFeature = m_dwPDLType == 3 ? u"InstalledMemory" : u"Memory";
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, pszFeature, &ppsz, &c, kPrinterMode) != CV_OPT_OK || !ppsz) return;
  if (m_dwPDLType == 3 && c > 0 && lstrcmpiW(ppsz[c - 1], u"HelpIndex") == 0) --c;
  DWORD cOptions = c > 256 ? 256 : c;
  DWORD adwSize[256] = {};
  for (DWORD i = 0; i < cOptions; ++i) {
    LPSTR pszAnsi = nullptr;
    if (BWideToNarrow(ppsz[i], &pszAnsi, CP_ACP) && pszAnsi) {
      DWORD dwHigh = 0;
      // A keyword that does not parse counts as 0 MB.
      if (!CCVCommon::BParseMemoryText(static_cast<int>(m_dwPDLType), pszAnsi, &adwSize[i], &dwHigh)) adwSize[i] = 0;
    }
    LocalFree(pszAnsi);
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  if (cOptions == 0) return;
  DWORD dwMegabytes = dwKilobytes / 1024;
  int iIndex = 0;
  if (dwMegabytes > adwSize[0]) {
    iIndex = static_cast<int>(cOptions) - 1;
    for (DWORD i = 0; i + 1 < cOptions; ++i) {
      if (adwSize[i] <= dwMegabytes && dwMegabytes < adwSize[i + 1]) {
        iIndex = static_cast<int>(i);
        break;
      }
    }
  }
  ISelectOptionKeepMark(p, pszFeature, iIndex, kPrinterMode);
}

void CCVBidiAutoConfig::VApplyMemorySize() {
  DWORD dw = 0;
  // The device's memory size is a signed 32-bit number of kilobytes that is
  // never negative: a negative answer is no size, and the installed memory
  // stays as it is (read unsigned, it chose the largest option).
  if (BReadAnsweredNumber(u"hrMemorySize", &dw) && dw <= 0x7FFFFFFFu) VSetInstalledMemory(dw);
}

void CCVBidiAutoConfig::VApplyDuplexUnit() {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!BReadAnswer(u"prtMediaPathType2", &pb, &cb)) return;
  LocalFree(pb);
  VSetOptionInstalled(u"DuplexUnit", BReadAnsweredNumber(u"prtMediaPathType2", nullptr));
}

void CCVBidiAutoConfig::VApplyHardDisk() {
  BOOL fInstalled = FALSE;
  for (int d = 2; d <= 4 && !fInstalled; ++d) {
    WCHAR szName[32];
    wsprintfW(szName, u"hrDiskStorageMedia%d", d);
    DWORD v = 0;
    fInstalled = BReadAnsweredNumber(szName, &v) && v == 3;
  }
  VSetOptionInstalled(u"PrinterHardDisk", fInstalled);
}

void CCVBidiAutoConfig::VHideInstallableTrayItems() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!p || !p->pDrvOptItems) return;
  for (LPCWSTR f : {u"CVInstallableTrayFeatureName", u"CVInstallableTraySize", u"CVInstallableTrayName",
                    u"CVInstallableHCO", u"CVInstallableFinisher"})
    CCVCommon::IHideFeatureItem(p, f, kPrinterMode);
}
