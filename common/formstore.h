// The custom-forms store: per restricted user (the GUID in printer data
// "CVPresetRoot"\"CVRestrictedUserGuid"), the printer's spooler forms and the
// driver's own stored forms, which the UI and the private DEVMODE address by
// paper identifier:
//   id < 5000     printer form id (the spooler's forms in EnumFormsW order)
//   5000 + i      stored form i: first the oversize papers of the printer
//                 (printer data "CVPresetRoot\CVOversizePapers"), then the
//                 user's custom forms (HKCU "Software\Corvane\<GUID>\CVCUSTOMForms")
// Each stored form is persisted as a 32-byte record under its name; older
// 36-byte records are converted and written back when loaded.
//
// One store per module, guarded by the module's global critical section. A
// user's list is read once per module from the spooler and the registry.
// Lookups hand out copies (CVFORMENTRY) made under the lock, never pointers
// into the lists, so a form read on one thread stays intact while another
// thread saves or deletes forms.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/sync.h"
#include "platform/base/wintypes.h"
#include "platform/spooler/winspool.h"

inline constexpr SHORT CV_STORED_FORM_BASE = 5000;
// Form flags of a stored form.
inline constexpr WORD CV_FORMFLAG_USER_CUSTOM = 0x0001;  // per-user custom size (else oversize paper)
inline constexpr WORD CV_FORMFLAG_BORDERLESS = 0x0002;   // borderless twin
// Printer forms and oversize papers keep at most 31 characters of their name.
inline constexpr size_t CV_FORM_SHORT_NAME_CCH = 31;
// A stored name (and a registry value name read back) has at most 259 characters.
inline constexpr size_t CV_FORM_NAME_CCH = 260;

// The per-user root (HKCU) of every printer's settings, followed by the
// printer's GUID, and the machine-wide (HKLM) key of each printer's system
// configuration, followed by the printer's name.
inline constexpr WCHAR CV_USER_ROOT_KEY[] = u"Software\\Corvane\\";
inline constexpr WCHAR CV_SYSTEM_CONFIG_KEY[] = u"SOFTWARE\\Corvane\\CVIM Printing System Config\\";
inline constexpr WCHAR CV_PRESET_ROOT_KEY[] = u"CVPresetRoot";
inline constexpr WCHAR CV_USER_GUID_VALUE[] = u"CVRestrictedUserGuid";
inline constexpr WCHAR CV_OVERSIZE_KEY[] = u"CVPresetRoot\\CVOversizePapers";
inline constexpr WCHAR CV_CUSTOM_FORMS_SUBKEY[] = u"CVCUSTOMForms";
// HKLM key whose values (named after a form, data "Borderless") mark the
// borderless custom sizes (CCVCommon::BQueryMakerRegValue).
inline constexpr WCHAR CV_BORDERLESS_FORMS_KEY[] = u"Software\\Corvane\\CV Unidrv\\Borderless Forms";
// A keyword (null: none) that starts with the prefix.
inline bool CVKeywordStartsWith(const WCHAR* pszKeyword, const WCHAR* pszPrefix) {
  if (pszKeyword == nullptr) return false;
  for (size_t i = 0; pszPrefix[i] != 0; ++i)
    if (pszKeyword[i] != pszPrefix[i]) return false;
  return true;
}
// The printer description's own borderless papers (printed to the sheet's
// edges, no unprinted margin) have keywords that start with "CV_BORDERLESS".
inline bool CVIsBorderlessPaperKeyword(const WCHAR* pszKeyword) { return CVKeywordStartsWith(pszKeyword, u"CV_BORDERLESS"); }

// Banner papers (a long roll or fan-fold sheet) have keywords that start
// with "CV_BANNER".
inline bool CVIsBannerPaperKeyword(const WCHAR* pszKeyword) { return CVKeywordStartsWith(pszKeyword, u"CV_BANNER"); }

// The stored record, REG_BINARY, exactly 32 bytes, little-endian. The name is
// the value name.
struct CCVStoredFormRecord {
  DWORD dwFlags;      // FORM_INFO_1.Flags
  LONG lWidth;        // Size.cx, thousandths of a millimetre
  LONG lLength;       // Size.cy
  LONG lLeft;         // ImageableArea
  LONG lTop;
  LONG lRight;
  LONG lBottom;
  WORD wFormFlags;    // CV_FORMFLAG_*
  WORD wReserved;     // 0
};
static_assert(sizeof(CCVStoredFormRecord) == 32);
static_assert(offsetof(CCVStoredFormRecord, lWidth) == 4);
static_assert(offsetof(CCVStoredFormRecord, lLength) == 8);
static_assert(offsetof(CCVStoredFormRecord, lLeft) == 12);
static_assert(offsetof(CCVStoredFormRecord, lTop) == 16);
static_assert(offsetof(CCVStoredFormRecord, lRight) == 20);
static_assert(offsetof(CCVStoredFormRecord, lBottom) == 24);
static_assert(offsetof(CCVStoredFormRecord, wFormFlags) == 28);
static_assert(offsetof(CCVStoredFormRecord, wReserved) == 30);
// The older record: {Flags, a pointer slot of no meaning, cx, cy, left, top,
// right, bottom, form flags, reserved}.
inline constexpr DWORD CV_LEGACY_FORM_RECORD_SIZE = 36;

// A form as the store hands it out: a copy.
struct CVFORMENTRY {
  DWORD Flags;
  SIZEL Size;           // thousandths of a millimetre
  RECTL ImageableArea;
  WORD wFormFlags;
  WCHAR szName[CV_FORM_NAME_CCH];
};

// The forms of one user on one printer. Not locked: the store's routines
// call it under the lock.
class CCVFormList {
 public:
  struct Entry {
    DWORD Flags = 0;
    SIZEL Size = {};
    RECTL ImageableArea = {};
    WORD wFormFlags = 0;
    std::u16string name;
  };

  // Printer forms, oversize papers, then the user's custom forms (legacy
  // records rewritten). A failing step keeps what the earlier steps added.
  void VLoad(HANDLE hPrinter, LPCWSTR pszGuid);
  // Reads the per-user custom forms of the registry again; once read, they
  // replace the ones in the list (wherever those stand). A failed read keeps
  // the list.
  void VReloadCustomForms(LPCWSTR pszGuid);
  void VFree();

  // Kind 0 printer forms, 1 stored forms, any other value both.
  SHORT SGetFormCount(int iKind) const;
  const Entry* PGetForm(SHORT sPaperId) const;
  BOOL BIsBorderlessForm(SHORT sPaperId) const;
  BOOL BIsUserCustomForm(SHORT sPaperId) const;
  // The first index of the list (0 printer forms, 1 stored forms) whose name
  // equals pszName on the first 31 characters ignoring case; -1 otherwise.
  SHORT SFindFormIndex(LPCWSTR pszName, int iKind) const;
  // Printer forms first, then stored forms; *psPaperId gets the identifier.
  const Entry* PFindFormByName(LPCWSTR pszName, SHORT* psPaperId) const;
  void VSaveStoredForm(const FORM_INFO_1W* pForm, HANDLE hPrinter, LPCWSTR pszGuid, WORD wFormFlags);
  void VAddPrinterForm(const FORM_INFO_1W* pForm, WORD wFormFlags);
  void VRemovePrinterForm(LPCWSTR pszName);
  BOOL BDeleteStoredForm(SHORT sPaperId, LPCWSTR pszGuid);

  // Appends the user's custom forms of the registry.
  void VLoadCustomForms(LPCWSTR pszGuid);

  static BOOL BPackFormRecord(const FORM_INFO_1W* pForm, WORD wFormFlags, CCVStoredFormRecord* pRecord);
  static BOOL BUnpackFormRecord(const CCVStoredFormRecord* pRecord, FORM_INFO_1W* pForm, WORD* pwFormFlags);

 private:
  // The user's custom forms of the registry (legacy records rewritten);
  // FALSE when the key cannot be opened or counted.
  static BOOL BReadCustomForms(LPCWSTR pszGuid, std::vector<Entry>* pForms);

  std::vector<Entry> m_PrinterForms;
  std::vector<Entry> m_StoredForms;
};

// The one global critical section of the module. It is set up on first use
// and lives as long as the module; the attach and detach hooks keep their
// places in DllMain.
CRITICAL_SECTION* PGetGlobalLock();
void VInitFormStoreLock();
void VDeleteFormStoreLock();

class CCVFormStore {
 public:
  // Under the lock: the module's store, created with no lists on first use
  // (its reference count then set to 0).
  static CCVFormStore* PGetInstance();
  static LONG LAddRef();
  // Under the lock: when the count reaches 0 every list and the store go.
  static void VRelease();

  // Each routine below holds the lock for its whole body, loading the user's
  // list on first use. Without a user GUID in printer data they answer
  // FALSE, -1 or 0 and write nothing.
  BOOL BGetForm(SHORT sPaperId, HANDLE hPrinter, CVFORMENTRY* pForm);
  // Reads the user's custom forms of the printer again (a list without
  // stored forms is left alone).
  void VReloadForms(HANDLE hPrinter);
  BOOL BFindFormByName(LPCWSTR pszName, HANDLE hPrinter, CVFORMENTRY* pForm, SHORT* psPaperId);
  SHORT SFindFormIndex(LPCWSTR pszName, int iKind, HANDLE hPrinter);
  SHORT SGetFormCount(int iKind, HANDLE hPrinter);
  BOOL BIsBorderlessForm(SHORT sPaperId, HANDLE hPrinter);
  BOOL BIsUserCustomForm(SHORT sPaperId, HANDLE hPrinter);
  // Adds a stored form and persists it: form flags bit 0 a per-user custom
  // form under HKCU, else an oversize paper in printer data. Nothing happens
  // when the user key cannot be opened or the name is empty or longer than
  // 259 characters.
  void VSaveStoredForm(const FORM_INFO_1W* pForm, HANDLE hPrinter, WORD wFormFlags);
  // The in-memory list only (the caller has called AddFormW / DeleteFormW).
  void VAddPrinterForm(const FORM_INFO_1W* pForm, HANDLE hPrinter, WORD wFormFlags);
  void VRemovePrinterForm(LPCWSTR pszName, HANDLE hPrinter);
  // Deletes a per-user custom form (5000 + i) from the registry and the
  // list; later stored forms move down by one. FALSE for anything else.
  BOOL BDeleteStoredForm(SHORT sPaperId, HANDLE hPrinter);

 private:
  CCVFormStore() = default;
  ~CCVFormStore();
  // Not locked: the user's list, loaded on first use; null without a GUID.
  CCVFormList* PGetUserForms(HANDLE hPrinter, std::u16string* pGuid);

  struct UserEntry {
    std::u16string guid;
    CCVFormList* pList;
  };
  std::vector<UserEntry> m_Users;
};

// The restricted-user GUID of a printer (printer data "CVPresetRoot",
// "CVRestrictedUserGuid") into a buffer of cchGuid characters; FALSE when it
// is missing, empty or does not fit.
BOOL BReadUserGuid(HANDLE hPrinter, LPWSTR pszGuid, size_t cchGuid);
