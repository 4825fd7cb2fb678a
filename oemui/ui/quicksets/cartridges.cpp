// Installed-cartridge detection: the device's pen combination selects the
// matching option of "CVInstalledPrintCartridges", unless the user chose
// one by hand and the device still reports the combination it reported
// when the choice was made. Printer data remembers the last detection
// ("PrintCartrigesPrevValue") and the user's choice ("PrintCartrigesModified").
#include <string>

#include "common/devstatus.h"
#include "common/optionaccess.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

namespace {

constexpr WCHAR kCartridgeFeature[] = u"CVInstalledPrintCartridges";
constexpr WCHAR kPrevValue[] = u"PrintCartrigesPrevValue";
constexpr WCHAR kModifiedValue[] = u"PrintCartrigesModified";

bool ReadCartridgeDword(HANDLE h, const WCHAR* pszName, LONG* pl) {
  std::u16string name = pszName;
  DWORD dw = 0, type = 0, cb = 0;
  if (h == nullptr || GetPrinterDataW(h, name.data(), &type, reinterpret_cast<BYTE*>(&dw), 4, &cb) != ERROR_SUCCESS ||
      cb != 4)
    return false;
  *pl = LONG(dw);
  return true;
}

void WriteCartridgeDword(HANDLE h, const WCHAR* pszName, LONG l) {
  std::u16string name = pszName;
  DWORD dw = DWORD(l);
  if (h != nullptr) SetPrinterDataW(h, name.data(), REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4);
}

}  // namespace

BOOL CCVQuickSetManager::BQueryPenCombination(BOOL fStatusString, int* piAnswer) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  if (fStatusString) {
    // The pen-combination code of the status text the port side keeps
    // (-1 when there is none to decode).
    CCVCommon common;
    *piAnswer = common.IQueryDeviceStatus(p->hPrinter, CV_STATUS_QUERY_PENS);
    return TRUE;
  }
  return m_pDevice != nullptr && m_pDevice->BAskSpooler(p->pPrinterName, piAnswer, nullptr, nullptr);
}

int CCVQuickSetManager::IMapPenCombination(BOOL fStatusString, int iAnswer) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  auto indexOf = [&](const WCHAR* pszKeyword) {
    CVOPTIONSEARCH search{p, pszKeyword, kCartridgeFeature, nullptr};
    return CCVCommon::IFindOptionIndexByKeyword(&search);
  };
  if (iAnswer == -1) return -1;
  if (fStatusString) {
    switch (iAnswer) {
      case 40: return 6;
      case 50: return indexOf(u"TRICOLOR");
      case 60: return 7;
      case 70: return indexOf(u"BLACK");
      case 80: return indexOf(u"PHOTO");
      case 90: return indexOf(u"PHOTOBLACK");
      case 100: return indexOf(u"PHOTOGRAY");
      case 110: return indexOf(u"PHOTOPHOTOGRAY");
      case 120: return 8;
      default: return 0;
    }
  }
  switch (iAnswer) {
    case 2: return indexOf(u"TRICOLOR");
    case 4: return indexOf(u"BLACK");
    case 5: return indexOf(u"PHOTO");
    case 9: return indexOf(u"PHOTOBLACK");
    case 10: return indexOf(u"PHOTOGRAY");
    case 11: return indexOf(u"PHOTOPHOTOGRAY");
    default: return 0;
  }
}

void CCVQuickSetManager::VDetectInstalledCartridges() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pItem = nullptr;
  if (p == nullptr || CCVCommon::IFindFeatureOptItem(p, kCartridgeFeature, &pItem) != CV_OPT_OK || pItem == nullptr)
    return;
  // Windows 5.0 reads the status text; every later system asks the
  // spooler's bidirectional channel.
  const BOOL fStatusString = IGetOSVersionClass() == 1 ? TRUE : FALSE;
  int iAnswer = 0;
  int v = 0;
  if (BQueryPenCombination(fStatusString, &iAnswer))
    v = IMapPenCombination(fStatusString, iAnswer);
  else
    v = fStatusString ? -1 : 0;  // no status string; no bidi channel
  HANDLE h = p->hPrinter;
  LONG lPrev = 0, lModified = 0;
  if (!ReadCartridgeDword(h, kPrevValue, &lPrev)) {
    WriteCartridgeDword(h, kPrevValue, v);
    lPrev = 0;
  }
  if (lPrev != v) {
    if (ReadCartridgeDword(h, kModifiedValue, &lModified)) WriteCartridgeDword(h, kModifiedValue, 0);
    WriteCartridgeDword(h, kPrevValue, v);
  }
  if (v != -1 && pItem->Sel != v) {
    const bool fUserChoice = (ReadCartridgeDword(h, kModifiedValue, &lModified) && lModified == 1) ||
                             m_bCartridgeUserChoice;
    if (!fUserChoice) CCVCommon::ISelectOptionIndex(p, kCartridgeFeature, v, OEMCUIP_DOCPROP);
  }
  if (v == -1) {
    CCVCommon::ISelectOptionIndex(p, kCartridgeFeature, 0, OEMCUIP_DOCPROP);
    if (ReadCartridgeDword(h, kModifiedValue, &lModified)) WriteCartridgeDword(h, kModifiedValue, 0);
  }
}
