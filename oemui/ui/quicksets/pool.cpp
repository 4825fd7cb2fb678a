// The pool's stores: printer data for users who may write it, a per-user
// key below HKCU "Software\Corvane\<guid>" for the others. Loading, writing
// and deleting set values, the next-index counters, and hiding sets that the
// printer cannot honour.
#include <cstring>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/quicksets/storeaccess.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

namespace cvqs {

// Turns stored values into the manager's quick sets and back, and judges whether a set suits the
// current device state. m_bPerUserStore picks the store that is written, while loading reads the
// printer's values in both modes. A set and its value are tied together only by nPoolIndex, which
// is parsed from the value name on load and used to rebuild that name on replace and delete. New
// sets take their index from the next-index counters, so those must be read before a new set is
// written.
std::vector<StoredValue> EnumPrinterValues(HANDLE hPrinter, LPCWSTR pszKey) {
  std::vector<StoredValue> out;
  if (hPrinter == nullptr) return out;
  DWORD cbNeeded = 0, n = 0;
  // The call without a buffer only asks for the size. ERROR_MORE_DATA is its normal answer, and
  // success with zero bytes means the key has no values.
  DWORD rc = EnumPrinterDataExW(hPrinter, pszKey, nullptr, 0, &cbNeeded, &n);
  if ((rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) || cbNeeded == 0) return out;
  std::vector<BYTE> buffer(cbNeeded);
  if (EnumPrinterDataExW(hPrinter, pszKey, buffer.data(), cbNeeded, &cbNeeded, &n) != ERROR_SUCCESS) return out;
  // The name and data pointers of each entry point into buffer, so both are copied into v before
  // buffer goes away.
  auto* pValues = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < n; ++i) {
    StoredValue v;
    if (pValues[i].pValueName != nullptr) v.name = pValues[i].pValueName;
    v.type = pValues[i].dwType;
    if (pValues[i].pData != nullptr && pValues[i].cbData > 0)
      v.data.assign(pValues[i].pData, pValues[i].pData + pValues[i].cbData);
    out.push_back(std::move(v));
  }
  return out;
}

// An empty result means there is no per-user store. Callers must test for it before opening a key,
// because an empty path would not lead to a key of this printer.
std::u16string PerUserRoot(HANDLE hPrinter) {
  WCHAR szGuid[260] = {};
  if (hPrinter == nullptr || !CCVCommon::BGetUserGuid(hPrinter, szGuid) || szGuid[0] == 0) return {};
  return std::u16string(CV_USER_ROOT_KEY) + szGuid;
}

}  // namespace cvqs

namespace {

// For n = 7 the result is "PresetPool:7". The prefix has 11 characters and an int needs at most 11
// more, so 64 is ample.
std::u16string PoolValueName(int n) {
  WCHAR sz[64] = {};
  wsprintfW(sz, u"%s%d", CV_QS_VALUE_PREFIX, n);
  return sz;
}

PRIVATEDEVMODE* WorkingImage(OEMCUIPPARAM* p) {
  return p != nullptr ? static_cast<PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
}

// The administrator locked the setting ("PCFLockData\Printing" holds
// "Lock" under its name, case ignored).
bool IsLocked(HANDLE hPrinter, LPCWSTR pszName) {
  if (hPrinter == nullptr) return false;
  WCHAR sz[64] = {};
  DWORD dwType = 0, cbNeeded = 0;
  // The size passed is one WCHAR short of the zero-filled buffer, 126 of 128 bytes, so the text
  // stays terminated even if the stored value is not. A missing or longer value makes the call
  // fail and counts as not locked.
  if (GetPrinterDataExW(hPrinter, u"PCFLockData\\Printing", pszName, &dwType, reinterpret_cast<BYTE*>(sz),
                        sizeof(sz) - sizeof(WCHAR), &cbNeeded) != ERROR_SUCCESS) {
    return false;
  }
  return lstrcmpiW(sz, u"Lock") == 0;
}

}  // namespace

BOOL CCVQuickSetManager::BLoadPool() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  const int nPredefined = BReadPredefinedCount();
  std::vector<cvqs::StoredValue> values = cvqs::EnumPrinterValues(p->hPrinter, CV_QS_POOL_KEY);
  // Predefined sets not found at the printer are expected among the user's values. With a count of
  // 5 and 3 printer values, the first 2 user sets that parse become read-only. Every printer value
  // counts here, even one that is skipped below.
  int nRemaining = nPredefined - int(values.size());
  std::vector<std::u16string> printerNames;
  int nLoaded = 0;
  // The limit applies to sets kept, not values seen, so unreadable and duplicate values do not use
  // up places.
  for (size_t i = 0; i < values.size() && nLoaded < CV_QS_MAX_SETS; ++i) {
    CCVQuickSet* pSet = PAllocQuickSet();
    if (pSet == nullptr) break;
    pSet->nPoolIndex = IParsePoolIndex(values[i].name.c_str());
    const cvqs::StoredValue& v = values[i];
    if (!BParseQuickSet(v.data.data(), DWORD(v.data.size()), pSet)) {
      VFreeQuickSet(pSet);
      continue;
    }
    if (BIsReservedName(pSet->szName)) {
      // Whatever language the factory set was stored in, it takes the
      // current language's name.
      lstrcpynW(pSet->szName, m_szFactoryName, CV_QS_NAME_CCH);
      pSet->dwFlags = QSF_READONLY;
    } else {
      // With the per-user store active, printer-wide sets can be used but not replaced or deleted.
      pSet->dwFlags = m_bPerUserStore ? QSF_READONLY : QSF_USER;
    }
    // A second printer-wide value of a name already loaded could never be
    // reached by name; it is left out.
    bool fDuplicate = false;
    for (const auto& name : printerNames) fDuplicate = fDuplicate || name == pSet->szName;
    if (fDuplicate) {
      VFreeQuickSet(pSet);
      continue;
    }
    // Runs after the renaming above, so a factory set stored in another language is recognised
    // too. The first match wins.
    if (m_pFactorySet == nullptr && lstrcmpW(pSet->szName, m_szFactoryName) == 0) m_pFactorySet = pSet;
    printerNames.emplace_back(pSet->szName);
    ++nLoaded;
  }
  // A missing or unopenable user store is not an error: the printer's sets are already loaded, so
  // the exits from here on return TRUE.
  if (nLoaded >= CV_QS_MAX_SETS || !m_bPerUserStore) return TRUE;
  std::u16string root = cvqs::PerUserRoot(p->hPrinter);
  if (root.empty()) return TRUE;
  HKEY hRoot = nullptr, hPool = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hRoot, nullptr) != ERROR_SUCCESS) {
    return TRUE;
  }
  if (RegCreateKeyExW(hRoot, CV_QS_POOL_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hPool,
                      nullptr) != ERROR_SUCCESS) {
    RegCloseKey(hRoot);
    return TRUE;
  }
  int nUser = 0;
  // Both stores share the limit of 50, so 12 printer sets leave room for 38 user sets.
  for (DWORD i = 0; nUser + nLoaded < CV_QS_MAX_SETS; ++i) {
    WCHAR szName[260] = {};
    DWORD cchName = 260, dwType = 0, cbData = 0;
    LONG rc = RegEnumValueW(hPool, i, szName, &cchName, nullptr, &dwType, nullptr, &cbData);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || cbData == 0) continue;
    std::vector<BYTE> data(cbData);
    DWORD cbRead = cbData;
    // The enumeration supplied only the name and size; the data is fetched here, and cbRead then
    // holds the length that is parsed.
    if (RegQueryValueExW(hPool, szName, nullptr, &dwType, data.data(), &cbRead) != ERROR_SUCCESS) continue;
    CCVQuickSet* pSet = PAllocQuickSet();
    if (pSet == nullptr) break;
    pSet->nPoolIndex = IParsePoolIndex(szName);
    if (!BParseQuickSet(data.data(), cbRead, pSet)) {
      VFreeQuickSet(pSet);
      continue;
    }
    if (nRemaining > 0) {
      pSet->dwFlags = QSF_READONLY;
      --nRemaining;
    } else {
      pSet->dwFlags = QSF_USER;
    }
    // A user set with the name of a printer-wide one stays in the pool but is not offered. The
    // flag is added to the others, and the set still counts towards the limit.
    for (const auto& name : printerNames)
      if (name == pSet->szName) pSet->dwFlags |= QSF_HIDDEN;
    ++nUser;
  }
  RegCloseKey(hPool);
  RegCloseKey(hRoot);
  return TRUE;
}

void CCVQuickSetManager::BWriteQuickSet(CCVQuickSet* pSet, BOOL fReplace) {
  if (m_pOEMUIParam == nullptr || pSet == nullptr) return;
  BYTE* pb = nullptr;
  if (!BSerializeQuickSet(&pb, pSet)) return;
  // Replacing keeps the set's own index. A new set takes the active store's counter, which is not
  // advanced here; a second new set written before it advances would get the same value name.
  const int n = fReplace ? pSet->nPoolIndex : m_bPerUserStore ? m_nNextIndexUser : m_nNextIndexPrinter;
  pSet->nPoolIndex = n;
  // The value carries the index it is stored under.
  std::u16string name = PoolValueName(n);
  CCVUIBase::BWriteSetting(m_hWritePrinter, m_bPerUserStore, CV_QS_POOL_KEY, name.c_str(), pb, pSet->dwSize,
                           REG_BINARY);
  // The serialized buffer belongs to this method once BSerializeQuickSet succeeds.
  LocalFree(pb);
}

void CCVQuickSetManager::BDeleteQuickSetValue(CCVQuickSet* pSet) {
  if (m_pOEMUIParam == nullptr || pSet == nullptr) return;
  // Only the index identifies the value, so the set must come from the active store; the same
  // number in the other store names a different set.
  std::u16string name = PoolValueName(pSet->nPoolIndex);
  if (!m_bPerUserStore) {
    if (m_hWritePrinter != nullptr) DeletePrinterDataExW(m_hWritePrinter, CV_QS_POOL_KEY, name.c_str());
    return;
  }
  std::u16string root = cvqs::PerUserRoot(m_pOEMUIParam->hPrinter);
  if (root.empty()) return;
  HKEY hRoot = nullptr, hPool = nullptr;
  // The root is opened, not created, so deleting leaves no new key behind for a user who never
  // stored anything.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, KEY_ALL_ACCESS, &hRoot) != ERROR_SUCCESS) return;
  if (RegCreateKeyExW(hRoot, CV_QS_POOL_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hPool,
                      nullptr) == ERROR_SUCCESS) {
    RegDeleteValueW(hPool, name.c_str());
    RegCloseKey(hPool);
  }
  RegCloseKey(hRoot);
}

void CCVQuickSetManager::BReadMaxIndexCount() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return;
  DWORD dw = 0, dwType = 0, cbNeeded = 0;
  if (p->hPrinter != nullptr &&
      GetPrinterDataExW(p->hPrinter, CV_QS_ROOT_KEY, CV_QS_MAX_INDEX_VALUE, &dwType, reinterpret_cast<BYTE*>(&dw), 4,
                        &cbNeeded) == ERROR_SUCCESS &&
      cbNeeded == 4) {
    // The counter keeps its earlier value unless exactly four bytes were read. The same holds for
    // the user counter below.
    m_nNextIndexPrinter = int(dw);
  }
  if (!m_bPerUserStore) return;
  std::u16string root = cvqs::PerUserRoot(p->hPrinter);
  if (root.empty()) return;
  HKEY hKey = nullptr;
  std::u16string path = root + u"\\" + CV_QS_ROOT_KEY;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hKey, nullptr) != ERROR_SUCCESS) {
    return;
  }
  DWORD cb = 4;
  dw = 0;
  if (RegQueryValueExW(hKey, CV_QS_MAX_INDEX_VALUE, nullptr, &dwType, reinterpret_cast<BYTE*>(&dw), &cb) ==
          ERROR_SUCCESS &&
      cb == 4) {
    m_nNextIndexUser = int(dw);
  }
  RegCloseKey(hKey);
}

void CCVQuickSetManager::VWriteMaxIndexCount() {
  const DWORD dw = DWORD(m_bPerUserStore ? m_nNextIndexUser : m_nNextIndexPrinter);
  // Lowest byte first, the layout in which the reader loads the bytes straight into a DWORD: 300
  // is stored as 2C 01 00 00.
  const BYTE ab[4] = {BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24)};
  CCVUIBase::BWriteSetting(m_hWritePrinter, m_bPerUserStore, CV_QS_ROOT_KEY, CV_QS_MAX_INDEX_VALUE, ab, 4, REG_BINARY);
}

void CCVQuickSetManager::VHideIfNotApplicable(CCVQuickSet* pSet) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = WorkingImage(p);
  // pdm is null whenever p is, so testing it first also protects p->poemuiobj.
  if (pSet == nullptr || pdm == nullptr || p->poemuiobj == nullptr) return;
  const CVQUICKSETSETTINGS& s = pSet->Settings;
  // 1 duplex
  if (!BIsDuplexUnitAvailable(FALSE) && !BIsManualDuplexAvailable() && s.sDuplex != 1) {
    pSet->dwFlags |= QSF_HIDDEN;
    return;
  }
  // 2 hard disk
  std::u16string disk = SCurrentOption(u"PrinterHardDisk");
  if ((lstrcmpiW(disk.c_str(), u"NOTINSTALLED") == 0 || lstrcmpiW(disk.c_str(), u"FALSE") == 0) &&
      (s.dwJobRetentionMode == 3 || s.dwJobRetentionMode == 4)) {
    pSet->dwFlags |= QSF_HIDDEN;
  }
  // 3 job retention
  if (BHasCurrentOption(u"JobRetention") && !BIsFeatureInstalled(u"JobRetention") && s.dwJobRetentionMode != 0) {
    pSet->dwFlags |= QSF_HIDDEN;
    return;
  }
  // 4 options the driver disables now
  WCHAR szPhotoTray[512] = {};
  VLoadText(1035, u"Photo Tray", szPhotoTray, 512);
  static const LPCWSTR kFeatures[] = {u"OutputBin",  u"Stapling", u"StapleLocation",
                                      u"InputBin",   u"InputSlot", u"Punching",
                                      u"Folding",    u"Front_Cover_from_Feeder_InputBin",
                                      u"Back_Cover_from_Feeder_InputBin"};
  for (LPCWSTR pszFeature : kFeatures) {
    WCHAR szSetOption[CV_QS_PAIR_CCH] = {};
    // A feature the set does not mention cannot conflict, so its item is left untouched.
    if (PFindPair(pSet->pPairs, pszFeature, szSetOption) == nullptr) continue;
    OPTITEM* pItem = nullptr;
    if (CCVCommon::IFindFeatureOptItem(p, pszFeature, &pItem) != CV_OPT_OK || pItem == nullptr ||
        pItem->pOptType == nullptr) {
      continue;
    }
    const LONG lSaved = pItem->Sel;
    const bool fTray = lstrcmpW(pszFeature, u"InputBin") == 0 ||
                       (lstrcmpW(pszFeature, u"InputSlot") == 0 && pdm->dwPDLType == CV_PDL_PS);
    bool fHide = false;
    // The set stores an option name but the item knows only positions, so each choice is selected
    // in turn until the driver reports the set's option as current. If none matches, this feature
    // does not hide the set.
    for (LONG k = 0; k < pItem->pOptType->Count; ++k) {
      OPTPARAM& param = pItem->pOptType->pOptParam[k];
      const LONG lPrevious = pItem->Sel;
      pItem->Sel = k;
      pItem->Flags |= OPTIF_CHANGED;
      bool fDisabled = false;
      const bool fMarked = (param.Flags & OPTPF_DISABLED) != 0;
      if (fMarked) {
        // The disabled mark is lifted for the trial selection and put back after the update. A
        // tray whose display text is the photo tray's does not count as disabled, even when
        // marked.
        param.Flags &= BYTE(~OPTPF_DISABLED);
        fDisabled = true;
        if (fTray && param.pData != nullptr && lstrcmpiW(static_cast<LPCWSTR>(param.pData), szPhotoTray) == 0)
          fDisabled = false;
      }
      CCVCommon::LUpdateUISetting(p, pItem, DWORD(lPrevious), OEMCUIP_DOCPROP);
      if (fMarked) param.Flags |= OPTPF_DISABLED;
      if (lstrcmpiW(SCurrentOption(pszFeature).c_str(), szSetOption) == 0) {
        // Only the matching choice decides; disabled choices passed on the way have no effect.
        fHide = fDisabled;
        break;
      }
    }
    // The trials changed the live setting, so the user's choice is selected again and passed to
    // the driver. This must come before the return below, or judging a set would alter the
    // document's settings.
    if (pItem->Sel != lSaved) {
      const LONG lPrevious = pItem->Sel;
      pItem->Sel = lSaved;
      pItem->Flags |= OPTIF_CHANGED;
      CCVCommon::LUpdateUISetting(p, pItem, DWORD(lPrevious), OEMCUIP_DOCPROP);
    }
    if (fHide) {
      pSet->dwFlags |= QSF_HIDDEN;
      return;
    }
  }
  // 5 administrator locks, against the factory set
  CCVQuickSet* pFactory = PFindFirstReservedSet();
  // Locks are judged by difference from the factory set, so without one they hide nothing.
  if (pFactory == nullptr || p->hPrinter == nullptr) return;
  const CVQUICKSETSETTINGS& f = pFactory->Settings;
  auto hide = [&]() { pSet->dwFlags |= QSF_HIDDEN; };
  if ((IsLocked(p->hPrinter, u"InputBin") || (pdm->dwPDLType == CV_PDL_PS && IsLocked(p->hPrinter, u"InputSlot"))) &&
      s.lPaperSource != f.lPaperSource) {
    return hide();
  }
  if (IsLocked(p->hPrinter, u"MediaType") && s.lMediaType != f.lMediaType) return hide();
  if (IsLocked(p->hPrinter, u"PrintColorAsGray") && s.dwPrintAsGray != f.dwPrintAsGray) return hide();
  // Only one-sided against two-sided counts. With a factory value of 2, a set with 3 passes and a
  // set with 1 is hidden.
  if (IsLocked(p->hPrinter, u"Duplex") && ((s.sDuplex == 1) != (f.sDuplex == 1))) return hide();
  if (IsLocked(p->hPrinter, u"OutputBin")) {
    // A set without an "OutputBin" pair keeps the printer's choice and is
    // not in conflict with the lock.
    WCHAR szSet[CV_QS_PAIR_CCH] = {}, szFactory[CV_QS_PAIR_CCH] = {};
    if (PFindPair(pSet->pPairs, u"OutputBin", szSet) != nullptr &&
        PFindPair(pFactory->pPairs, u"OutputBin", szFactory) != nullptr && lstrcmpiW(szSet, szFactory) != 0) {
      hide();
    }
  }
}
