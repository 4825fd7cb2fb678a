/*
 * Caches, for each user GUID, two lists of paper forms: those the spooler reports and those stored
 * as printer data or in the user's registry key. Form queries and changes take the global lock,
 * read the GUID from the printer, find or load the CCVFormList of that GUID and pass the work on.
 * A paper id below CV_STORED_FORM_BASE is a position in the printer list; from there on it is a
 * position in the stored list, so adding at the end keeps ids and removing shifts later ones.
 * LAddRef and VRelease count the users of the one store.
 */
#include "common/formstore.h"

#include <cstring>
#include <new>

#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/registry/registry.h"

namespace {

// Reads no more than cchMax characters, so a longer name is cut; a null name becomes an empty one.
std::u16string CutName(LPCWSTR psz, size_t cchMax) {
  if (psz == nullptr) return std::u16string();
  return std::u16string(psz, wcsnlen(psz, cchMax));
}

// The name comes separately because pForm->pName may point into an enumeration buffer that is
// freed after loading, while the entry must own its text.
CCVFormList::Entry EntryFromForm(const FORM_INFO_1W* pForm, WORD wFormFlags, std::u16string name) {
  CCVFormList::Entry e;
  e.Flags = pForm->Flags;
  e.Size = pForm->Size;
  e.ImageableArea = pForm->ImageableArea;
  e.wFormFlags = wFormFlags;
  e.name = std::move(name);
  return e;
}

// An entry from a stored value of cb bytes: the 32-byte record, or the
// legacy 36-byte one (*pfLegacy set); other sizes give all numbers 0.
CCVFormList::Entry EntryFromValue(const BYTE* pb, DWORD cb, std::u16string name, BOOL* pfLegacy,
                                  CCVStoredFormRecord* pRecord) {
  // Starting from zeros is what gives a value of unknown size an entry with all numbers 0.
  CCVStoredFormRecord record = {};
  *pfLegacy = FALSE;
  if (cb == sizeof(CCVStoredFormRecord)) {
    std::memcpy(&record, pb, sizeof(record));
  } else if (cb == CV_LEGACY_FORM_RECORD_SIZE) {
    // The legacy layout has the flags at bytes 0 to 3, six LONGs at 8 to 31 and the form flags at
    // 32 and 33; bytes 4 to 7 and 34 to 35 are dropped. The 24-byte copy fills lWidth to lBottom
    // at once, so those fields must stay adjacent and in this order.
    std::memcpy(&record.dwFlags, pb, 4);
    std::memcpy(&record.lWidth, pb + 8, 24);  // cx .. bottom
    std::memcpy(&record.wFormFlags, pb + 32, 2);
    *pfLegacy = TRUE;
  }
  record.wReserved = 0;
  FORM_INFO_1W form = {};
  WORD wFormFlags = 0;
  CCVFormList::BUnpackFormRecord(&record, &form, &wFormFlags);
  // Hands back the record in the 32-byte layout, which the callers write over a legacy value.
  if (pRecord != nullptr) *pRecord = record;
  return EntryFromForm(&form, wFormFlags, std::move(name));
}

// Opens the user's forms key, creating it when missing, so a user without custom forms has an
// empty key and not an error. Returns null for a missing GUID or a failed open; otherwise the
// caller must close the key.
HKEY HOpenCustomFormsKey(LPCWSTR pszGuid) {
  if (pszGuid == nullptr || *pszGuid == 0) return nullptr;
  std::u16string path = std::u16string(CV_USER_ROOT_KEY) + pszGuid + u"\\" + CV_CUSTOM_FORMS_SUBKEY;
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hKey, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return hKey;
}

// Copies an entry into the caller's structure, so that nothing outside the lock points into a
// list. A name that does not fit is cut and still terminated.
void VCopyOut(const CCVFormList::Entry& e, CVFORMENTRY* pForm) {
  pForm->Flags = e.Flags;
  pForm->Size = e.Size;
  pForm->ImageableArea = e.ImageableArea;
  pForm->wFormFlags = e.wFormFlags;
  lstrcpynW(pForm->szName, e.name.c_str(), CV_FORM_NAME_CCH);
}

// Holds the global critical section for a scope.
class CLock {
 public:
  // Tying the release to the destructor covers early returns and exceptions in the store's
  // methods.
  CLock() { EnterCriticalSection(PGetGlobalLock()); }
  ~CLock() { LeaveCriticalSection(PGetGlobalLock()); }
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;
};

}  // namespace

// ---- the user GUID

BOOL BReadUserGuid(HANDLE hPrinter, LPWSTR pszGuid, size_t cchGuid) {
  if (pszGuid == nullptr || cchGuid == 0) return FALSE;
  // Emptied first, so that the later failure returns leave an empty string.
  pszGuid[0] = 0;
  if (hPrinter == nullptr) return FALSE;
  // One character more than the call below may fill, and zeroed, so the text ends even if the
  // stored value has no terminator.
  WCHAR szValue[CV_FORM_NAME_CCH + 1] = {};
  DWORD dwType = 0, cbNeeded = 0;
  if (GetPrinterDataExW(hPrinter, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE, &dwType, reinterpret_cast<BYTE*>(szValue),
                        CV_FORM_NAME_CCH * sizeof(WCHAR), &cbNeeded) != ERROR_SUCCESS) {
    return FALSE;
  }
  if (dwType != REG_SZ && dwType != REG_EXPAND_SZ) return FALSE;
  size_t cch = wcsnlen(szValue, CV_FORM_NAME_CCH);
  // A GUID that does not fit is refused, not cut, since a cut one would name a different registry
  // key. With cchGuid 39, 38 characters fit and 39 do not.
  if (cch == 0 || cch >= cchGuid) return FALSE;
  std::memcpy(pszGuid, szValue, cch * sizeof(WCHAR));
  pszGuid[cch] = 0;
  return TRUE;
}

// ---- the list

BOOL CCVFormList::BPackFormRecord(const FORM_INFO_1W* pForm, WORD wFormFlags, CCVStoredFormRecord* pRecord) {
  // The values below are matched to the record by position, so they must follow its field order;
  // the last 0 is wReserved.
  if (pForm == nullptr || pRecord == nullptr) return FALSE;
  *pRecord = CCVStoredFormRecord{pForm->Flags,
                                 pForm->Size.cx,
                                 pForm->Size.cy,
                                 pForm->ImageableArea.left,
                                 pForm->ImageableArea.top,
                                 pForm->ImageableArea.right,
                                 pForm->ImageableArea.bottom,
                                 wFormFlags,
                                 0};
  return TRUE;
}

BOOL CCVFormList::BUnpackFormRecord(const CCVStoredFormRecord* pRecord, FORM_INFO_1W* pForm, WORD* pwFormFlags) {
  if (pRecord == nullptr || pForm == nullptr) return FALSE;
  pForm->Flags = pRecord->dwFlags;
  // The record holds no name: it is the name of the value the record is stored under, and callers
  // supply it themselves.
  pForm->pName = nullptr;
  pForm->Size.cx = pRecord->lWidth;
  pForm->Size.cy = pRecord->lLength;
  pForm->ImageableArea.left = pRecord->lLeft;
  pForm->ImageableArea.top = pRecord->lTop;
  pForm->ImageableArea.right = pRecord->lRight;
  pForm->ImageableArea.bottom = pRecord->lBottom;
  if (pwFormFlags != nullptr) *pwFormFlags = pRecord->wFormFlags;
  return TRUE;
}

// Appends to both lists without clearing them, so it is meant for a new list, as PGetUserForms
// uses it. A source that cannot be read adds nothing and does not stop the next one.
void CCVFormList::VLoad(HANDLE hPrinter, LPCWSTR pszGuid) {
  // 1. The spooler's forms of the printer.
  DWORD cbNeeded = 0, cReturned = 0;
  // Called without a buffer only to learn the size needed.
  EnumFormsW(hPrinter, 1, nullptr, 0, &cbNeeded, &cReturned);
  if (cbNeeded != 0) {
    std::vector<BYTE> buffer(cbNeeded);
    if (EnumFormsW(hPrinter, 1, buffer.data(), cbNeeded, &cbNeeded, &cReturned)) {
      const FORM_INFO_1W* pForms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
      for (DWORD i = 0; i < cReturned; i++) {
        // The spooler's order is kept, because the position becomes the paper id. The entry copies
        // what it needs before the buffer goes.
        m_PrinterForms.push_back(EntryFromForm(&pForms[i], 0, CutName(pForms[i].pName, CV_FORM_SHORT_NAME_CCH)));
      }
    }
  }

  // 2. Oversize papers kept with the printer.
  cbNeeded = 0;
  cReturned = 0;
  // ERROR_MORE_DATA is the expected answer to a call without a buffer; another result means there
  // is nothing to read here.
  if (EnumPrinterDataExW(hPrinter, CV_OVERSIZE_KEY, nullptr, 0, &cbNeeded, &cReturned) == ERROR_MORE_DATA &&
      cbNeeded != 0) {
    std::vector<BYTE> buffer(cbNeeded);
    if (EnumPrinterDataExW(hPrinter, CV_OVERSIZE_KEY, buffer.data(), cbNeeded, &cbNeeded, &cReturned) ==
        ERROR_SUCCESS) {
      const PRINTER_ENUM_VALUESW* pValues = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
      for (DWORD i = 0; i < cReturned; i++) {
        const PRINTER_ENUM_VALUESW& v = pValues[i];
        BOOL fLegacy = FALSE;
        CCVStoredFormRecord record;
        m_StoredForms.push_back(EntryFromValue(v.pData, v.cbData, CutName(v.pValueName, CV_FORM_SHORT_NAME_CCH),
                                               &fLegacy, &record));
        if (fLegacy) {
          // Stored back under the full value name, not the cut one, so it replaces the legacy
          // value. Once written, later loads find the 32-byte layout.
          SetPrinterDataExW(hPrinter, CV_OVERSIZE_KEY, v.pValueName, REG_BINARY, reinterpret_cast<BYTE*>(&record),
                            sizeof(record));
        }
      }
    }
  }

  // 3. The user's custom forms.
  VLoadCustomForms(pszGuid);
}

void CCVFormList::VReloadCustomForms(LPCWSTR pszGuid) {
  // The registry's forms are read first. Only once they are in hand do the
  // per-user custom forms go, wherever they stand in the list, and the new
  // ones take their place at the end; a failed read keeps the list as it was.
  std::vector<Entry> fresh;
  if (!BReadCustomForms(pszGuid, &fresh)) return;
  std::vector<Entry> forms;
  forms.reserve(m_StoredForms.size() + fresh.size());
  // Forms that are kept can move: with stored forms A, U, B, where U is a custom one, and U, V
  // read anew, the list becomes A, B, U, V. The id of B drops from CV_STORED_FORM_BASE + 2 to
  // CV_STORED_FORM_BASE + 1, so ids taken before a reload must be looked up again.
  for (const Entry& e : m_StoredForms)
    if (!(e.wFormFlags & CV_FORMFLAG_USER_CUSTOM)) forms.push_back(e);
  for (Entry& e : fresh) forms.push_back(std::move(e));
  // Swapping cannot fail, and it comes last, so running out of memory earlier leaves the old list
  // whole.
  m_StoredForms.swap(forms);
}

void CCVFormList::VLoadCustomForms(LPCWSTR pszGuid) {
  std::vector<Entry> fresh;
  if (!BReadCustomForms(pszGuid, &fresh)) return;
  for (Entry& e : fresh) m_StoredForms.push_back(std::move(e));
}

// Collects the forms in a list of the caller's and does not touch the members, which lets
// VReloadCustomForms decide when to replace its own. FALSE means that the key could not be opened
// or counted; an empty key gives TRUE and no forms.
BOOL CCVFormList::BReadCustomForms(LPCWSTR pszGuid, std::vector<Entry>* pForms) {
  HKEY hKey = HOpenCustomFormsKey(pszGuid);
  if (hKey == nullptr) return FALSE;
  DWORD cValues = 0;
  if (RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cValues, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    RegCloseKey(hKey);
    return FALSE;
  }
  for (DWORD i = 0; i < cValues; i++) {
    WCHAR szName[CV_FORM_NAME_CCH] = {};
    // The legacy record is the larger of the two layouts, so this buffer holds either.
    BYTE abData[CV_LEGACY_FORM_RECORD_SIZE] = {};
    DWORD cchName = CV_FORM_NAME_CCH;
    DWORD cbData = sizeof(abData);
    DWORD dwType = 0;
    LONG lResult = RegEnumValueW(hKey, i, szName, &cchName, nullptr, &dwType, abData, &cbData);
    if (lResult == ERROR_MORE_DATA) {
      // A value larger than any record: its name, and no numbers.
      cchName = CV_FORM_NAME_CCH;
      // The length was set again because the first call may have changed it. Asking for no data
      // leaves the name as the only thing that can be too long.
      lResult = RegEnumValueW(hKey, i, szName, &cchName, nullptr, &dwType, nullptr, nullptr);
      // Size 0 matches neither layout, so EntryFromValue ignores the buffer and the form still
      // takes its place in the list.
      cbData = 0;
    }
    if (lResult != ERROR_SUCCESS) break;
    BOOL fLegacy = FALSE;
    CCVStoredFormRecord record;
    // The name is kept whole here, unlike the spooler's and oversize names, because
    // BDeleteStoredForm needs it to delete the registry value.
    pForms->push_back(EntryFromValue(abData, cbData, std::u16string(szName, cchName), &fLegacy, &record));
    if (fLegacy) {
      RegSetValueExW(hKey, szName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof(record));
    }
  }
  RegCloseKey(hKey);
  return TRUE;
}

void CCVFormList::VFree() {
  m_PrinterForms.clear();
  m_StoredForms.clear();
}

// Kind 0 counts the printer's forms, 1 the stored ones, and other values both. The cap keeps the
// result positive: 40000 forms cast to SHORT would give -25536.
SHORT CCVFormList::SGetFormCount(int iKind) const {
  size_t c = iKind == 0 ? m_PrinterForms.size() : iKind == 1 ? m_StoredForms.size()
                                                             : m_PrinterForms.size() + m_StoredForms.size();
  return static_cast<SHORT>(c > 0x7FFF ? 0x7FFF : c);
}

// Turns a paper id into an entry: CV_STORED_FORM_BASE + 2 is m_StoredForms[2]. Null for a negative
// id or one past its list. The pointer holds only until that list changes, so callers must use it
// under the lock.
const CCVFormList::Entry* CCVFormList::PGetForm(SHORT sPaperId) const {
  if (sPaperId < 0) return nullptr;
  if (sPaperId < CV_STORED_FORM_BASE) {
    return static_cast<size_t>(sPaperId) < m_PrinterForms.size() ? &m_PrinterForms[sPaperId] : nullptr;
  }
  size_t i = static_cast<size_t>(sPaperId - CV_STORED_FORM_BASE);
  return i < m_StoredForms.size() ? &m_StoredForms[i] : nullptr;
}

BOOL CCVFormList::BIsBorderlessForm(SHORT sPaperId) const {
  const Entry* e = PGetForm(sPaperId);
  return e != nullptr && (e->wFormFlags & CV_FORMFLAG_BORDERLESS) != 0;
}

BOOL CCVFormList::BIsUserCustomForm(SHORT sPaperId) const {
  // Printer forms are ruled out by id, whatever flags VAddPrinterForm gave them.
  if (sPaperId < CV_STORED_FORM_BASE) return FALSE;
  const Entry* e = PGetForm(sPaperId);
  return e != nullptr && (e->wFormFlags & CV_FORMFLAG_USER_CUSTOM) != 0;
}

// Returns the position in the chosen list, not a paper id, or -1 for no match, a null name or
// another kind. The first match wins.
SHORT CCVFormList::SFindFormIndex(LPCWSTR pszName, int iKind) const {
  if (pszName == nullptr || (iKind != 0 && iKind != 1)) return -1;
  const std::vector<Entry>& list = iKind == 0 ? m_PrinterForms : m_StoredForms;
  for (size_t i = 0; i < list.size() && i < 0x7FFF; i++) {
    // Compares without regard to case and only up to the length at which CutName cuts, so a full
    // name still finds its shortened entry.
    if (_wcsnicmp(list[i].name.c_str(), pszName, CV_FORM_SHORT_NAME_CCH) == 0) return static_cast<SHORT>(i);
  }
  return -1;
}

// Searches the printer's forms first, so a stored form of the same name is found only when the
// printer has none.
const CCVFormList::Entry* CCVFormList::PFindFormByName(LPCWSTR pszName, SHORT* psPaperId) const {
  SHORT i = SFindFormIndex(pszName, 0);
  SHORT sId = i;
  if (i < 0) {
    i = SFindFormIndex(pszName, 1);
    // Keeps the sum with CV_STORED_FORM_BASE within a SHORT; a larger one would turn into a
    // negative id.
    if (i < 0 || i >= 0x7FFF - CV_STORED_FORM_BASE) return nullptr;
    sId = static_cast<SHORT>(CV_STORED_FORM_BASE + i);
  }
  if (psPaperId != nullptr) *psPaperId = sId;
  return PGetForm(sId);
}

void CCVFormList::VSaveStoredForm(const FORM_INFO_1W* pForm, HANDLE hPrinter, LPCWSTR pszGuid, WORD wFormFlags) {
  // The name serves as the name of the stored value, so a form without one cannot be saved.
  if (pForm == nullptr || pForm->pName == nullptr || pForm->pName[0] == 0) return;
  if (wcsnlen(pForm->pName, CV_FORM_NAME_CCH) >= CV_FORM_NAME_CCH) return;  // could not be read back
  // Needed for both kinds of form: without the user's key an oversize paper is not saved either.
  HKEY hKey = HOpenCustomFormsKey(pszGuid);
  if (hKey == nullptr) return;
  m_StoredForms.push_back(EntryFromForm(pForm, wFormFlags, pForm->pName));
  CCVStoredFormRecord record;
  BPackFormRecord(pForm, wFormFlags, &record);
  // The flag picks the place: custom forms go to the user's registry key, others to the printer's
  // data. VLoad reads both.
  if (wFormFlags & CV_FORMFLAG_USER_CUSTOM) {
    RegSetValueExW(hKey, pForm->pName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof(record));
  } else {
    SetPrinterDataExW(hPrinter, CV_OVERSIZE_KEY, pForm->pName, REG_BINARY, reinterpret_cast<BYTE*>(&record),
                      sizeof(record));
  }
  RegCloseKey(hKey);
}

// Changes only the list in memory; the spooler is not told. The name is cut as in VLoad, so both
// kinds of entry compare alike.
void CCVFormList::VAddPrinterForm(const FORM_INFO_1W* pForm, WORD wFormFlags) {
  if (pForm == nullptr) return;
  m_PrinterForms.push_back(EntryFromForm(pForm, wFormFlags, CutName(pForm->pName, CV_FORM_SHORT_NAME_CCH)));
}

void CCVFormList::VRemovePrinterForm(LPCWSTR pszName) {
  SHORT i = SFindFormIndex(pszName, 0);
  // Later forms move down by one: after removing position 1, the form with id 2 has id 1.
  if (i >= 0) m_PrinterForms.erase(m_PrinterForms.begin() + i);
}

// Deletes only custom forms of the user; an oversize paper or a printer form gives FALSE.
BOOL CCVFormList::BDeleteStoredForm(SHORT sPaperId, LPCWSTR pszGuid) {
  if (sPaperId < CV_STORED_FORM_BASE) return FALSE;
  size_t i = static_cast<size_t>(sPaperId - CV_STORED_FORM_BASE);
  if (i >= m_StoredForms.size() || (m_StoredForms[i].wFormFlags & CV_FORMFLAG_USER_CUSTOM) == 0) return FALSE;
  HKEY hKey = HOpenCustomFormsKey(pszGuid);
  if (hKey == nullptr) return FALSE;
  LONG lResult = RegDeleteValueW(hKey, m_StoredForms[i].name.c_str());
  RegCloseKey(hKey);
  // The registry goes first, so a value that could not be deleted keeps its entry and the two stay
  // in step.
  if (lResult != ERROR_SUCCESS) return FALSE;
  m_StoredForms.erase(m_StoredForms.begin() + static_cast<std::ptrdiff_t>(i));
  return TRUE;
}

// ---- the global critical section

namespace {

struct CGlobalSection {
  CGlobalSection() { InitializeCriticalSection(&cs); }
  ~CGlobalSection() { DeleteCriticalSection(&cs); }
  CRITICAL_SECTION cs;
};

// Null while no store exists. Creating and deleting the store both happen under the global lock.
CCVFormStore* g_pStore = nullptr;
LONG g_lStoreRefs = 0;

}  // namespace

// Never destroyed: the module stays mapped to the end of the process, and
// its idle thread may still release the store while the process's exit
// handlers run (a static lock would be deleted under it there).
CRITICAL_SECTION* PGetGlobalLock() {
  // The language runs this initialization once even if several threads arrive together, so they
  // all get the same lock.
  static CGlobalSection* const s_lock = new CGlobalSection();
  return &s_lock->cs;
}

// Creates the lock ahead of its first use by a store method.
void VInitFormStoreLock() { PGetGlobalLock(); }

// The lock lives as long as the module: a thread still inside a store
// routine at detach time must not find it deleted under its feet.
void VDeleteFormStoreLock() {}

// ---- the store

CCVFormStore* CCVFormStore::PGetInstance() {
  // Makes the check and the creation one step, so two threads cannot create two stores. The new
  // store starts with a count of 0, and the caller adds its own reference with LAddRef. Null when
  // memory runs out.
  CLock lock;
  if (g_pStore == nullptr) {
    g_pStore = new (std::nothrow) CCVFormStore();
    g_lStoreRefs = 0;
  }
  return g_pStore;
}

LONG CCVFormStore::LAddRef() { return InterlockedIncrement(&g_lStoreRefs); }

void CCVFormStore::VRelease() {
  CLock lock;
  // With two references the first release leaves 1 and the store stays; the second reaches 0 and
  // deletes it. The lock keeps PGetInstance from handing out the store during the deletion.
  if (InterlockedDecrement(&g_lStoreRefs) <= 0) {
    delete g_pStore;
    g_pStore = nullptr;
    g_lStoreRefs = 0;
  }
}

// The store owns the lists through plain pointers, so they must be deleted here before the array
// is cleared.
CCVFormStore::~CCVFormStore() {
  for (UserEntry& u : m_Users) {
    u.pList->VFree();
    delete u.pList;
  }
  m_Users.clear();
}

// Finds the list of the printer's user GUID, or creates and loads it at first use. The caller must
// hold the global lock and must not delete the result. Null without a readable GUID. Lists are
// matched by GUID alone, so the handle serves for loading only the first time.
CCVFormList* CCVFormStore::PGetUserForms(HANDLE hPrinter, std::u16string* pGuid) {
  WCHAR szGuid[CV_FORM_NAME_CCH];
  if (!BReadUserGuid(hPrinter, szGuid, CV_FORM_NAME_CCH)) return nullptr;
  if (pGuid != nullptr) *pGuid = szGuid;
  for (UserEntry& u : m_Users) {
    if (u.guid == szGuid) return u.pList;
  }
  CCVFormList* pList = new (std::nothrow) CCVFormList();
  if (pList == nullptr) return nullptr;
  try {
    // Entering the list before loading gives it an owner. If VLoad then runs out of memory, the
    // last entry is this list and it is returned part-filled; if the array could not grow, the
    // list is not there and must be deleted.
    m_Users.push_back(UserEntry{szGuid, pList});
    pList->VLoad(hPrinter, szGuid);
  } catch (const std::bad_alloc&) {
    // Whatever was loaded stays; a failed growth of the user array leaves it
    // as it was.
    if (m_Users.empty() || m_Users.back().pList != pList) {
      delete pList;
      return nullptr;
    }
  }
  return pList;
}

void CCVFormStore::VReloadForms(HANDLE hPrinter) {
  CLock lock;
  std::u16string guid;
  CCVFormList* pList = PGetUserForms(hPrinter, &guid);
  if (pList == nullptr || pList->SGetFormCount(1) == 0) return;
  try {
    // Uses the GUID just read for the list, so the forms come from the key that belongs to it.
    pList->VReloadCustomForms(guid.c_str());
  } catch (const std::bad_alloc&) {
    // what was read stays
  }
}

BOOL CCVFormStore::BGetForm(SHORT sPaperId, HANDLE hPrinter, CVFORMENTRY* pForm) {
  if (pForm == nullptr) return FALSE;
  CLock lock;
  CCVFormList* pList = PGetUserForms(hPrinter, nullptr);
  const CCVFormList::Entry* e = pList != nullptr ? pList->PGetForm(sPaperId) : nullptr;
  if (e == nullptr) return FALSE;
  // Copied while the lock is held, since another thread could change the list right after.
  VCopyOut(*e, pForm);
  return TRUE;
}

// Both outputs are optional and are written only when the form is found. The id tells which list
// it came from.
BOOL CCVFormStore::BFindFormByName(LPCWSTR pszName, HANDLE hPrinter, CVFORMENTRY* pForm, SHORT* psPaperId) {
  CLock lock;
  CCVFormList* pList = PGetUserForms(hPrinter, nullptr);
  SHORT sId = -1;
  const CCVFormList::Entry* e = pList != nullptr ? pList->PFindFormByName(pszName, &sId) : nullptr;
  if (e == nullptr) return FALSE;
  if (pForm != nullptr) VCopyOut(*e, pForm);
  if (psPaperId != nullptr) *psPaperId = sId;
  return TRUE;
}

// For kind 1 the result is a position in the stored list; CV_STORED_FORM_BASE must be added to
// make it a paper id.
SHORT CCVFormStore::SFindFormIndex(LPCWSTR pszName, int iKind, HANDLE hPrinter) {
  CLock lock;
  CCVFormList* pList = PGetUserForms(hPrinter, nullptr);
  return pList != nullptr ? pList->SFindFormIndex(pszName, iKind) : -1;
}

SHORT CCVFormStore::SGetFormCount(int iKind, HANDLE hPrinter) {
  CLock lock;
  CCVFormList* pList = PGetUserForms(hPrinter, nullptr);
  // Without a user list there are no forms to count, so the answer is 0 and not an error.
  return pList != nullptr ? pList->SGetFormCount(iKind) : 0;
}

BOOL CCVFormStore::BIsBorderlessForm(SHORT sPaperId, HANDLE hPrinter) {
  CLock lock;
  CCVFormList* pList = PGetUserForms(hPrinter, nullptr);
  return pList != nullptr && pList->BIsBorderlessForm(sPaperId);
}

BOOL CCVFormStore::BIsUserCustomForm(SHORT sPaperId, HANDLE hPrinter) {
  CLock lock;
  CCVFormList* pList = PGetUserForms(hPrinter, nullptr);
  return pList != nullptr && pList->BIsUserCustomForm(sPaperId);
}

// Does nothing when the printer has no user GUID. Running out of memory while saving ends here and
// is not passed to the caller.
void CCVFormStore::VSaveStoredForm(const FORM_INFO_1W* pForm, HANDLE hPrinter, WORD wFormFlags) {
  CLock lock;
  std::u16string guid;
  CCVFormList* pList = PGetUserForms(hPrinter, &guid);
  if (pList == nullptr) return;
  try {
    pList->VSaveStoredForm(pForm, hPrinter, guid.c_str(), wFormFlags);
  } catch (const std::bad_alloc&) {
  }
}

void CCVFormStore::VAddPrinterForm(const FORM_INFO_1W* pForm, HANDLE hPrinter, WORD wFormFlags) {
  CLock lock;
  CCVFormList* pList = PGetUserForms(hPrinter, nullptr);
  if (pList == nullptr) return;
  try {
    pList->VAddPrinterForm(pForm, wFormFlags);
  } catch (const std::bad_alloc&) {
  }
}

void CCVFormStore::VRemovePrinterForm(LPCWSTR pszName, HANDLE hPrinter) {
  CLock lock;
  CCVFormList* pList = PGetUserForms(hPrinter, nullptr);
  if (pList != nullptr) pList->VRemovePrinterForm(pszName);
}

BOOL CCVFormStore::BDeleteStoredForm(SHORT sPaperId, HANDLE hPrinter) {
  CLock lock;
  std::u16string guid;
  CCVFormList* pList = PGetUserForms(hPrinter, &guid);
  // The GUID and the list come from the same lookup, so the value is deleted from the key of the
  // user whose list loses the entry.
  return pList != nullptr && pList->BDeleteStoredForm(sPaperId, guid.c_str());
}
