// The custom printing shortcuts: their stored form, the store (printer data
// or the user's own key), the name dialog and the checks before a save.
#include "oemui/ui/pages/shortcuts/customshortcuts.h"

#include <cstring>
#include <string>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/quicksets/storeaccess.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

// ---- the stored form

namespace {

// Turns a shortcut record into a byte value and back, keeps such values in the printer's data or
// under the user's own registry key, and runs the dialogs that settle a name before a save. When
// m_fRestricted is set, writes and deletes go to the user's key and reads try the printer first,
// then the user; otherwise only the printer's data counts. BSaveAsCustomShortcut only decides
// whether m_szNewName may be used; BWriteCustomShortcut stores the record as a separate step.
// Names are compared without regard to case, against both the list box and the stores.
constexpr DWORD kTextAllotment = 512;
constexpr DWORD kNumberSize = 4;
// An allotment of 512 bytes is 256 characters; a text is held to 254 of them.
constexpr int kStoredTextMax = 254;  // characters of a text, so that it fits its allotment

// Stops at the limit even when no terminator has been met, so an overlong text is never scanned to
// its end. Null counts as an empty text.
size_t StoredLength(LPCWSTR psz) {
  size_t n = 0;
  if (psz != nullptr)
    while (n < (size_t)kStoredTextMax && psz[n] != 0) ++n;
  return n;
}

// The stream of the stored form through the common byte-stream writers: a
// text cut to what its allotment holds, a number in its 4-byte slot.
class StreamWriter {
 public:
  StreamWriter(BYTE* pb, DWORD cb) : m_s(CVMakeByteStream(pb, cb)) {}
  void Text(LPCWSTR psz) {
    // The zeroed buffer has one element more than the longest copy, so the text handed to the
    // writer is terminated even when it was cut.
    WCHAR sz[kStoredTextMax + 1] = {};
    const size_t n = StoredLength(psz);
    for (size_t i = 0; i < n; ++i) sz[i] = psz[i];
    CCVCommon::VWriteWideString(&m_s, sz);
  }
  void Number(DWORD v) { CCVCommon::VWriteWordSlot(&m_s, v); }

 private:
  CVBYTESTREAM m_s;
};

// Reads the stream without ever passing its end; every failure sticks.
class StreamReader {
 public:
  // The stream type serves reading and writing alike and holds a non-const pointer, hence the
  // cast; this class calls only the read functions on it.
  StreamReader(const BYTE* pb, DWORD cb) : m_s(CVMakeByteStream(const_cast<BYTE*>(pb), cb)) {}
  // Several reads may be made in a row and checked once here, but a count must be checked before
  // it sizes an allocation or a loop.
  bool Ok() const { return !m_s.fOverrun; }
  void Text(LPWSTR pszOut) { CCVCommon::VReadWideString(&m_s, pszOut, 256); }
  DWORD Number() { return CCVCommon::DWReadDword(&m_s); }
  DWORD Left() const { return m_s.pbCur <= m_s.pbEnd ? DWORD(m_s.pbEnd - m_s.pbCur) : 0; }

 private:
  CVBYTESTREAM m_s;
};

// 256 characters, the same limit that StreamReader::Text passes to the reader. The memory comes
// zeroed, so a field not yet read is an empty string.
LPWSTR NewField() { return static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR))); }

// cPairs tells how much the two arrays own. Above zero, the strings go together with their arrays;
// at zero only bare arrays can exist, which happens when parsing allocated one of the two and
// failed on the other.
void FreeItem(CCVShortcutItem* p) {
  if (p == nullptr) return;
  if (p->cPairs > 0) {
    CCVCommon::VFreeStringArray(p->ppszOptions, (DWORD)p->cPairs);
    CCVCommon::VFreeStringArray(p->ppszDisplay, (DWORD)p->cPairs);
  } else {
    if (p->ppszOptions != nullptr) LocalFree(p->ppszOptions);
    if (p->ppszDisplay != nullptr) LocalFree(p->ppszDisplay);
  }
  LocalFree(p);
}

// Takes null entries, so an array filled only in part can be released with its full count.
void FreeItems(CCVShortcutItem** pp, int c) {
  if (pp == nullptr) return;
  for (int i = 0; i < c; ++i) FreeItem(pp[i]);
  LocalFree(pp);
}

}  // namespace

// Every text counts with its full 512 bytes, whatever its length. A record without items gives 2 *
// 512 + 3 * 4 = 1036; one item adds 520 and each of its pairs 1024, so one item with two pairs
// gives 1036 + 520 + 2048 = 3604. BParseCustomShortcut does the same sum, so the two must change
// together.
DWORD DwCustomShortcutSize(const CCVCustomShortcut& record) {
  DWORD cb = 2 * kTextAllotment + 3 * kNumberSize;
  for (int i = 0; i < record.cItems; ++i) {
    const CCVShortcutItem* p = record.ppItems != nullptr ? record.ppItems[i] : nullptr;
    const DWORD n = p != nullptr && p->cPairs > 0 ? (DWORD)p->cPairs : 0;
    cb += kTextAllotment + 2 * kNumberSize + n * 2 * kTextAllotment;
  }
  return cb;
}

// Returns the size of the value, or 0 on failure with *ppbOut null. On success the buffer belongs
// to the caller, who releases it with LocalFree.
DWORD DwSerializeCustomShortcut(BYTE** ppbOut, const CCVCustomShortcut& record) {
  if (ppbOut == nullptr) return 0;
  *ppbOut = nullptr;
  // Refuses the same counts the parser refuses, so a record that could not be read back is not
  // written.
  if (record.cItems < 0 || record.cItems > CV_SHORTCUT_MAX_ITEMS) return 0;
  const DWORD cb = DwCustomShortcutSize(record);
  // Zeroed memory matters here: bytes the stream does not reach are stored along with the rest.
  auto* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
  if (pb == nullptr) return 0;
  StreamWriter w(pb, cb);
  // The order of the writes is the format: two texts, then three numbers, then the items.
  // BParseCustomShortcut reads in exactly this order.
  w.Text(record.szName);
  w.Text(record.szBaseName);
  w.Number((DWORD)record.cItems);
  w.Number(record.dwReserved);
  w.Number(record.dwBitmapId);
  for (int i = 0; i < record.cItems; ++i) {
    // A missing item is written as an empty keyword with kind 0 and no pairs, which keeps the
    // number of items equal to the count already written. DwCustomShortcutSize treats it the same
    // way.
    const CCVShortcutItem* p = record.ppItems != nullptr ? record.ppItems[i] : nullptr;
    const int n = p != nullptr && p->cPairs > 0 ? p->cPairs : 0;
    w.Text(p != nullptr ? p->szKeyword : nullptr);
    w.Number(p != nullptr ? p->dwKind : 0);
    w.Number((DWORD)n);
    for (int j = 0; j < n; ++j) {
      w.Text(p->ppszOptions != nullptr ? p->ppszOptions[j] : nullptr);
      w.Text(p->ppszDisplay != nullptr ? p->ppszDisplay[j] : nullptr);
    }
  }
  *ppbOut = pb;
  return cb;
}

// Builds the result in a local record and hands it over only when everything was read, so on FALSE
// *pRecord is left as it was. *pRecord must be initialized beforehand, because its old items are
// freed on success.
BOOL BParseCustomShortcut(const BYTE* pb, DWORD cb, CCVCustomShortcut* pRecord) {
  if (pb == nullptr || pRecord == nullptr) return FALSE;
  StreamReader r(pb, cb);
  CCVCustomShortcut rec{};
  r.Text(rec.szName);
  r.Text(rec.szBaseName);
  const DWORD cItems = r.Number();
  rec.dwReserved = r.Number();
  rec.dwBitmapId = r.Number();
  // The count is checked before it sizes the pointer array, so a damaged value cannot ask for a
  // huge allocation.
  if (!r.Ok() || cItems > (DWORD)CV_SHORTCUT_MAX_ITEMS) return FALSE;
  // the value holds every allotment its counts give; a shorter one was cut
  DWORD cbAllotted = 2 * kTextAllotment + 3 * kNumberSize;
  if (cItems > 0) {
    rec.ppItems = static_cast<CCVShortcutItem**>(LocalAlloc(LPTR, cItems * sizeof(CCVShortcutItem*)));
    if (rec.ppItems == nullptr) return FALSE;
  }
  // Set before the items are read, so the cleanup covers the whole array; slots not yet filled are
  // null from LPTR and are skipped.
  rec.cItems = (int)cItems;
  bool fOk = true;
  for (DWORD i = 0; i < cItems && fOk; ++i) {
    auto* p = static_cast<CCVShortcutItem*>(LocalAlloc(LPTR, sizeof(CCVShortcutItem)));
    if (p == nullptr) {
      fOk = false;
      break;
    }
    // Stored in the array at once, so that a failure further on frees this item with the others.
    rec.ppItems[i] = p;
    r.Text(p->szKeyword);
    p->dwKind = r.Number();
    const DWORD n = r.Number();
    // each pair takes at least six bytes of the stream and 1024 of the value
    if (!r.Ok() || n > r.Left() / 6 || n > (cb - cbAllotted) / (2 * kTextAllotment)) {
      fOk = false;
      break;
    }
    cbAllotted += kTextAllotment + 2 * kNumberSize + n * 2 * kTextAllotment;
    if (n > 0) {
      p->ppszOptions = static_cast<LPWSTR*>(LocalAlloc(LPTR, n * sizeof(LPWSTR)));
      p->ppszDisplay = static_cast<LPWSTR*>(LocalAlloc(LPTR, n * sizeof(LPWSTR)));
      if (p->ppszOptions == nullptr || p->ppszDisplay == nullptr) {
        fOk = false;
        break;
      }
      // Set only once both arrays exist, since FreeItem takes a positive count to mean that it can
      // walk both of them.
      p->cPairs = (int)n;
      for (DWORD j = 0; j < n && fOk; ++j) {
        p->ppszOptions[j] = NewField();
        p->ppszDisplay[j] = NewField();
        if (p->ppszOptions[j] == nullptr || p->ppszDisplay[j] == nullptr) {
          fOk = false;
          break;
        }
        r.Text(p->ppszOptions[j]);
        r.Text(p->ppszDisplay[j]);
        fOk = r.Ok();
      }
    }
  }
  // The single exit for failures after the array was allocated. A value whose counts call for more
  // than cb bytes is refused here even if all its texts could be read.
  if (!fOk || !r.Ok() || cbAllotted > cb) {
    FreeItems(rec.ppItems, rec.cItems);
    return FALSE;
  }
  // The old items must go first, as the assignment overwrites the only pointers to them. The
  // assignment copies pointers, so from then on pRecord owns the items and rec must not free them.
  VClearCustomShortcut(pRecord);
  *pRecord = rec;
  return TRUE;
}

// Frees the items and empties the name, leaving the base name and the numbers alone. Pointer and
// count are reset, so a second call does no harm and the record can be filled again.
void VClearCustomShortcut(CCVCustomShortcut* pRecord) {
  if (pRecord == nullptr) return;
  FreeItems(pRecord->ppItems, pRecord->cItems);
  pRecord->ppItems = nullptr;
  pRecord->cItems = 0;
  pRecord->szName[0] = 0;
}

// ---- the store of the page's printer

namespace {


// The user's store key under HKEY_CURRENT_USER, empty without the user's GUID.
std::u16string UserStoreKey(HANDLE hPrinter) {
  std::u16string root = cvqs::PerUserRoot(hPrinter);
  return root.empty() ? root : root + u"\\" + CV_CUSTOM_SHORTCUT_KEY;
}

// The named value of the user's store, empty when it is missing.
bool ReadUserValue(HANDLE hPrinter, LPCWSTR pszName, std::vector<BYTE>* pData) {
  const std::u16string key = UserStoreKey(hPrinter);
  if (key.empty() || pszName == nullptr) return false;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD dwType = 0, cb = 0;
  bool fOk = RegQueryValueExW(h, pszName, nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS && cb > 0;
  if (fOk) {
    pData->assign(cb, 0);
    fOk = RegQueryValueExW(h, pszName, nullptr, &dwType, pData->data(), &cb) == ERROR_SUCCESS &&
          dwType == REG_BINARY;
    // The second query puts the number of bytes it delivered into cb, which may be less than the
    // first one reported.
    pData->resize(cb);
  }
  RegCloseKey(h);
  return fOk;
}

// The names of the user's store's values, in enumeration order.
std::vector<std::u16string> UserValueNames(HANDLE hPrinter) {
  std::vector<std::u16string> names;
  const std::u16string key = UserStoreKey(hPrinter);
  HKEY h = nullptr;
  if (key.empty() || RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    WCHAR sz[260] = {};
    // The call replaces cch with the length of the name, so it has to start at the full buffer
    // size for every value.
    DWORD cch = 260;
    const LONG rc = RegEnumValueW(h, i, sz, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // A name that does not fit the buffer makes the call fail; it is left out and the loop goes on
    // with the next index.
    if (rc == ERROR_SUCCESS) names.emplace_back(sz);
  }
  RegCloseKey(h);
  return names;
}

// Ignores case, as registry value names do. Null equals nothing, not even another null.
bool SameName(LPCWSTR a, LPCWSTR b) { return a != nullptr && b != nullptr && lstrcmpiW(a, b) == 0; }

int ShowBox(CCVUIBase& ui, HWND hwndOwner, UINT uText, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType) {
  return MessageBoxW(hwndOwner, cvxui::LoadText(ui, uText, pszText).c_str(), pszCaption, uType);
}

}  // namespace

// Lists every value under the key without looking at type or content, so a damaged shortcut still
// counts and still occupies its name.
std::vector<std::u16string> CCVPrintingShortcutsSUITab::VPrinterShortcutNames() const {
  std::vector<std::u16string> names;
  for (const cvqs::StoredValue& v : cvqs::EnumPrinterValues(m_hPrinter, CV_CUSTOM_SHORTCUT_KEY))
    names.push_back(v.name);
  return names;
}

std::vector<std::u16string> CCVPrintingShortcutsSUITab::VUserShortcutNames() const { return UserValueNames(m_hPrinter); }

// The page travels in lParam of WM_INITDIALOG and is kept in DWLP_USER for later messages.
// Messages that arrive before WM_INITDIALOG find no page there and are left to the default
// handling.
INT_PTR CALLBACK CCVPrintingShortcutsSUITab::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pPage = reinterpret_cast<CCVPrintingShortcutsSUITab*>(lParam);
    if (pPage == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    // Must come before the texts are set, because changing controls can send messages back to this
    // procedure, which then looks for the page here.
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    pPage->VSetNameDlgTexts(hDlg);
    return TRUE;
  }
  auto* pPage = reinterpret_cast<CCVPrintingShortcutsSUITab*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  if (pPage == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_TXT_PRESET_NAME && HIWORD(wParam) == EN_CHANGE) {
        WCHAR sz[CV_CUSTOM_SHORTCUT_NAME_CCH + 1] = {}, szPlaceholder[300] = {};
        GetDlgItemTextW(hDlg, IDC_TXT_PRESET_NAME, sz, CV_CUSTOM_SHORTCUT_NAME_CCH + 1);
        const bool fPlaceholder = pPage->BLoadString(5149, szPlaceholder) && lstrcmpW(sz, szPlaceholder) == 0;
        // The placeholder is refused as a name because BSaveAsCustomShortcut takes it as the sign
        // that no name has been chosen yet.
        EnableWindow(GetDlgItem(hDlg, IDOK), BIsValidPresetName(sz) && !fPlaceholder);
        return TRUE;
      }
      if (LOWORD(wParam) == IDOK) {
        // Copies the text while the edit control still exists; after the dialog has closed,
        // m_szNewName is the only place that holds it.
        pPage->VGetTypedName();
        EndDialog(hDlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void CCVPrintingShortcutsSUITab::VSetNameDlgTexts(HWND hDlg) {
  m_hwndNameEdit = GetDlgItem(hDlg, IDC_TXT_PRESET_NAME);
  VSetWindowTextFromId(6618, hDlg, u"Save Printing Shortcut");
  VSetWindowTextFromId(5150, GetDlgItem(hDlg, IDC_STA_PRESET_NAME), u"Please type a name for the new printing shortcut.");
  VSetWindowTextFromId(3013, GetDlgItem(hDlg, IDC_GB_PRESET_NAME), u"Name");
  VSetWindowTextFromId(849, GetDlgItem(hDlg, IDOK), u"OK");
  VSetWindowTextFromId(850, GetDlgItem(hDlg, IDCANCEL), u"Cancel");
  // OK starts disabled, and the EN_CHANGE branch of IDlgProc enables it once a usable name is
  // typed.
  EnableWindow(GetDlgItem(hDlg, IDOK), FALSE);
  SendMessageW(m_hwndNameEdit, EM_LIMITTEXT, CV_CUSTOM_SHORTCUT_NAME_CCH, 0);
}

void CCVPrintingShortcutsSUITab::VGetTypedName() {
  m_szNewName[0] = 0;
  if (m_hwndNameEdit != nullptr) GetWindowTextW(m_hwndNameEdit, m_szNewName, CV_CUSTOM_SHORTCUT_NAME_CCH + 1);
}

// LB_ERR is negative and becomes 0, so callers can loop up to the result without a check of their
// own.
int CCVPrintingShortcutsSUITab::IListCount() const {
  const LRESULT n = m_hwndList != nullptr ? SendMessageW(m_hwndList, LB_GETCOUNT, 0, 0) : 0;
  return n > 0 ? (int)n : 0;
}

std::u16string CCVPrintingShortcutsSUITab::SListText(int i) const {
  std::u16string text = ListEntryText(m_hwndList, i);
  // Names are handled in buffers of 256 characters, so a longer text is treated as no text instead
  // of being cut to a different name.
  return text.size() > 255 ? std::u16string() : text;
}

int CCVPrintingShortcutsSUITab::IFindListEntry(LPCWSTR pszName, int iLast) const {
  const int n = IListCount();
  // iLast is the last index to look at, itself included; a negative one or one past the end means
  // the whole list. With 10 entries, 3 searches 0 to 3, while -1 and 10 search 0 to 9. An empty
  // list gives last = -1 and the loop does not run.
  const int last = iLast < 0 || iLast >= n ? n - 1 : iLast;
  for (int i = 0; i <= last; ++i)
    if (SameName(SListText(i).c_str(), pszName)) return i;
  return -1;
}

int CCVPrintingShortcutsSUITab::ICountPredefined(CVPAGEPARAMS* pParams) const {
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (pPlugin == nullptr || !pPlugin->m_XmlRules.BIsLoaded() || pPlugin->m_XmlRules.PDocSettingsList() == nullptr)
    return 0;
  LONG n = 0;
  pPlugin->m_XmlRules.PDocSettingsList()->get_length(&n);
  return (int)n;
}

// TRUE means that the name in m_szNewName may be stored; nothing has been written yet. m_fReplaced
// then tells whether the user agreed to replace an existing shortcut.
BOOL CCVPrintingShortcutsSUITab::BSaveAsCustomShortcut(CVPAGEPARAMS* pParams, HWND hwndOwner, PRIVATEDEVMODE*,
                                                       BOOL fRightToLeft) {
  m_fReplaced = FALSE;
  // a name of blanks only, or one longer than a name may be, is never stored
  if (!BIsValidPresetName(m_szNewName) || lstrlenW(m_szNewName) > CV_CUSTOM_SHORTCUT_NAME_CCH) return FALSE;
  m_cPredefinedAndPrinter = ICountPredefined(pParams) + (int)VPrinterShortcutNames().size();
  int t = m_cPredefinedAndPrinter;
  // A restricted user's own shortcuts take up room in the list too, so they count towards the
  // maximum.
  if (m_fRestricted) t += ICountUserShortcuts();
  BOOL r = FALSE;
  WCHAR szPlaceholder[300] = {};
  if (BLoadString(5149, szPlaceholder) && lstrcmpW(m_szNewName, szPlaceholder) == 0) {
    CCVOemUI* pPlugin = PPlugin(pParams);
    const INT_PTR rc = DialogBoxParamW(pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr,
                                       MAKEINTRESOURCEW(fRightToLeft ? IDD_DLG_PRESET_NAME_RTL : IDD_DLG_PRESET_NAME),
                                       hwndOwner, &CCVPrintingShortcutsSUITab::IDlgProc, (LPARAM)this);
    if (rc != IDOK) return FALSE;
    r = BConfirmReplace(pParams, hwndOwner);
    VDisableSaveAndDelete();
  } else {
    r = BConfirmReplace(pParams, hwndOwner);
  }
  // An existing entry needs no further room, so the answer from BConfirmReplace stands. A refusal
  // always ends here: it needs a match within the first entries, and this search covers at least
  // the same ones. The count t serves as an inclusive index, so t = 5 looks at entries 0 to 5.
  if (IFindListEntry(m_szNewName, t) >= 0) return r;
  if (t >= CV_MAX_SHORTCUTS) {
    const std::u16string caption = cvxui::LoadText(*this, 4255, u"Printing shortcut:");
    ShowBox(*this, hwndOwner, 5414,
            u"The maximum number of Printing Shortcuts has been saved on your computer.  You must delete some "
            u"before more can be saved.",
            caption.c_str(), MB_ICONWARNING);
    SetFocus(m_hwndList);
    return FALSE;
  }
  return TRUE;
}

BOOL CCVPrintingShortcutsSUITab::BConfirmReplace(CVPAGEPARAMS* pParams, HWND hwndOwner) {
  m_fReplaced = FALSE;
  const int t = ICountPredefined(pParams) + (int)VPrinterShortcutNames().size();
  if (IFindListEntry(m_szNewName, t) < 0) return TRUE;
  // Three kinds of names cannot be replaced: a predefined shortcut, the entry with the customized
  // text, and, for a restricted user, one that is not in the user's own store and so belongs to
  // the printer.
  const bool fProtected = BIsPredefinedShortcut(pParams, m_szNewName) || SameName(m_szNewName, m_szCustomizedText) ||
                          (m_fRestricted && !BReadUserShortcut(m_szNewName));
  if (fProtected) {
    ShowBox(*this, hwndOwner, 5337,
            u"A Print Task Quick Set with that name already exists and cannot be replaced.  Please use another name.",
            m_szNewName, MB_ICONERROR);
    return FALSE;
  }
  if (ShowBox(*this, hwndOwner, 5336,
              u"A Printing Shortcut with that name already exists. Do you want to replace it with the current settings?",
              m_szNewName, MB_ICONQUESTION | MB_YESNO) != IDYES)
    return FALSE;
  // Set only after a clear Yes; every other way out leaves it FALSE from the start of the method.
  m_fReplaced = TRUE;
  return TRUE;
}

BOOL CCVPrintingShortcutsSUITab::BWriteCustomShortcut(CVPAGEPARAMS*, const CCVCustomShortcut& record) {
  BYTE* pb = nullptr;
  const DWORD cb = DwSerializeCustomShortcut(&pb, record);
  if (cb == 0) return FALSE;
  LPWSTR pszPrinter = nullptr;
  HANDLE hOpened = nullptr;
  if (CCVCommon::BGetPrinterName(m_hPrinter, &pszPrinter) && pszPrinter != nullptr) {
    // Asks for full access to write printer data, but only for use access when restricted, where
    // the setting goes to the user's side. If the printer cannot be opened this way, the page's
    // own handle is used.
    PRINTER_DEFAULTSW defaults{nullptr, m_pPublicDM,
                               static_cast<ACCESS_MASK>(m_fRestricted ? PRINTER_ACCESS_USE : PRINTER_ALL_ACCESS)};
    if (!OpenPrinterW(pszPrinter, &hOpened, &defaults)) hOpened = nullptr;
  }
  if (pszPrinter != nullptr) LocalFree(pszPrinter);
  const BOOL fOk = BWriteSetting(hOpened != nullptr ? hOpened : m_hPrinter, m_fRestricted,
                                 CV_CUSTOM_SHORTCUT_KEY, record.szName, pb, cb,
                                 REG_BINARY);
  if (hOpened != nullptr) ClosePrinter(hOpened);
  LocalFree(pb);
  return fOk;
}

// Looks up the name in pRecord->szName and fills the record from the printer's value or, for a
// restricted user, from the user's own. A printer value of that name settles the matter even if it
// cannot be parsed; the user's store is then not asked.
BOOL CCVPrintingShortcutsSUITab::BReadCustomShortcuts(CVPAGEPARAMS*, CCVCustomShortcut* pRecord) {
  if (pRecord == nullptr) return FALSE;
  WCHAR szName[256];
  // A copy is needed because a successful parse overwrites the record's name with the one inside
  // the value.
  lstrcpynW(szName, pRecord->szName, 256);
  for (const cvqs::StoredValue& v : cvqs::EnumPrinterValues(m_hPrinter, CV_CUSTOM_SHORTCUT_KEY)) {
    if (!SameName(v.name.c_str(), szName)) continue;
    if (v.type == REG_BINARY && BParseCustomShortcut(v.data.data(), (DWORD)v.data.size(), pRecord)) {
      // The name of the value counts, not the one stored within it, so the record can be found
      // again under the same name.
      lstrcpynW(pRecord->szName, v.name.c_str(), 256);
      return TRUE;
    }
    return FALSE;  // a damaged value: the record keeps only its name
  }
  std::vector<BYTE> data;
  if (m_fRestricted && ReadUserValue(m_hPrinter, szName, &data) &&
      BParseCustomShortcut(data.data(), (DWORD)data.size(), pRecord)) {
    lstrcpynW(pRecord->szName, szName, 256);
    return TRUE;
  }
  return FALSE;
}

// pszName goes in as the shortcut's name and comes out as its base name, so it must have room for
// 256 characters. It comes out empty when the shortcut cannot be read.
void CCVPrintingShortcutsSUITab::VLoadCustomShortcut(CVPAGEPARAMS* pParams, LPWSTR pszName) {
  if (pszName == nullptr) return;
  lstrcpynW(m_Record.szName, pszName, 256);
  // A failed read leaves the record untouched, so without this the base name of an earlier
  // shortcut would be returned.
  m_Record.szBaseName[0] = 0;
  BReadCustomShortcuts(pParams, &m_Record);
  lstrcpynW(pszName, m_Record.szBaseName, 256);
  VClearCustomShortcut(&m_Record);
}

void CCVPrintingShortcutsSUITab::VReloadCustomShortcut(CVPAGEPARAMS* pParams, LPCWSTR pszName, LPWSTR pszBaseName) {
  if (pszName == nullptr || pszBaseName == nullptr) return;
  if (BIsPredefinedShortcut(pParams, pszName)) {
    // A predefined shortcut is its own base, and the members for the custom one stay as they are.
    lstrcpynW(pszBaseName, pszName, 256);
    return;
  }
  // These are set before the read and stay set even if it fails; pszBaseName is then empty.
  lstrcpynW(m_szCustomName, pszName, 256);
  m_fCustom = TRUE;
  CCVCustomShortcut record{};
  lstrcpynW(record.szName, pszName, 256);
  BReadCustomShortcuts(pParams, &record);
  lstrcpynW(pszBaseName, record.szBaseName, 256);
  VClearCustomShortcut(&record);
}

// A restricted user can delete only from the user's own key; a printer shortcut of that name
// stays. The outcome is not reported to the caller.
void CCVPrintingShortcutsSUITab::VDeleteCustomShortcut(CVPAGEPARAMS*, LPCWSTR pszName) {
  if (pszName == nullptr) return;
  if (m_fRestricted) {
    const std::u16string key = UserStoreKey(m_hPrinter);
    HKEY h = nullptr;
    if (!key.empty() && RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &h, nullptr) == ERROR_SUCCESS) {
      RegDeleteValueW(h, pszName);
      RegCloseKey(h);
    }
    return;
  }
  if (DeletePrinterDataExW(m_hPrinter, CV_CUSTOM_SHORTCUT_KEY, pszName) == ERROR_SUCCESS) return;
  // the sheet's handle may lack the right: once more through a handle with full access
  LPWSTR pszPrinter = nullptr;
  if (!CCVCommon::BGetPrinterName(m_hPrinter, &pszPrinter) || pszPrinter == nullptr) return;
  PRINTER_DEFAULTSW defaults{nullptr, m_pPublicDM, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (OpenPrinterW(pszPrinter, &h, &defaults)) {
    DeletePrinterDataExW(h, CV_CUSTOM_SHORTCUT_KEY, pszName);
    ClosePrinter(h);
  }
  LocalFree(pszPrinter);
}

BOOL CCVPrintingShortcutsSUITab::BIsPredefinedShortcut(CVPAGEPARAMS* pParams, LPCWSTR pszName) {
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (pszName == nullptr || pPlugin == nullptr || !pPlugin->m_XmlRules.BIsLoaded()) return FALSE;
  IXMLDOMNodeList* pList = pPlugin->m_XmlRules.PDocSettingsList();
  if (pList == nullptr) return FALSE;
  // The list keeps its position between calls, and an earlier search may have stopped midway at a
  // match, so each search has to rewind first.
  pList->reset();
  BOOL fFound = FALSE;
  IXMLDOMNode* pNode = nullptr;
  while (!fFound && pList->nextNode(&pNode) == S_OK && pNode != nullptr) {
    WCHAR sz[256] = {};
    if (pPlugin->m_XmlRules.BGetNodeDisplayName(pNode, sz) && lstrcmpiW(sz, pszName) == 0) fFound = TRUE;
    // nextNode hands out a reference for each node, so it is released whether or not the name
    // matched.
    pNode->Release();
    pNode = nullptr;
  }
  return fFound;
}

BOOL CCVPrintingShortcutsSUITab::BHasPrinterShortcut(CVPAGEPARAMS*, LPCWSTR pszName) {
  for (const std::u16string& n : VPrinterShortcutNames())
    if (SameName(n.c_str(), pszName)) return TRUE;
  return FALSE;
}

BOOL CCVPrintingShortcutsSUITab::BReadUserShortcut(LPCWSTR pszName) {
  std::vector<BYTE> data;
  return ReadUserValue(m_hPrinter, pszName, &data) ? TRUE : FALSE;
}

// Leaves out values that are empty or not binary, so the result can be lower than the number of
// names.
int CCVPrintingShortcutsSUITab::ICountUserShortcuts() {
  int n = 0;
  for (const std::u16string& name : UserValueNames(m_hPrinter)) {
    std::vector<BYTE> data;
    if (ReadUserValue(m_hPrinter, name.c_str(), &data)) ++n;
  }
  return n;
}

void CCVPrintingShortcutsSUITab::VUpdateDeleteButton(CVPAGEPARAMS* pParams, LPCWSTR pszName) {
  if (pszName == nullptr || BIsPredefinedShortcut(pParams, pszName) || SameName(pszName, m_szCustomizedText)) {
    EnableWindow(m_hwndDelete, FALSE);
    return;
  }
  lstrcpynW(m_szCustomName, pszName, 256);
  if (!m_fRestricted) {
    EnableWindow(m_hwndDelete, TRUE);
  } else if (BHasPrinterShortcut(pParams, pszName)) {
    // The printer's store is asked first: a restricted user cannot delete a shortcut found there,
    // even if the user's store has one of the same name.
    EnableWindow(m_hwndDelete, FALSE);
  } else if (BReadUserShortcut(pszName)) {
    EnableWindow(m_hwndDelete, TRUE);
  }
}

// Besides setting the buttons, this goes through VReloadCustomShortcut and so may change
// m_szCustomName and m_fCustom. The anchor name changes only when a base name was found; otherwise
// the previous one is kept.
void CCVPrintingShortcutsSUITab::VSyncSelectedShortcut(CVPAGEPARAMS* pParams, BOOL fDiffers) {
  const LRESULT i = m_hwndList != nullptr ? SendMessageW(m_hwndList, LB_GETCURSEL, 0, 0) : LB_ERR;
  const std::u16string text = SListText((int)i);
  if (!text.empty() && !SameName(text.c_str(), m_szCustomizedText)) {
    WCHAR szBase[256] = {};
    VReloadCustomShortcut(pParams, text.c_str(), szBase);
    if (szBase[0] != 0) lstrcpynW(m_szAnchorName, szBase, 256);
  }
  EnableWindow(m_hwndSave, fDiffers ? TRUE : FALSE);
  EnableWindow(m_hwndReset, fDiffers ? TRUE : FALSE);
}

// Takes the entry with the customized text out of the list; without such an entry nothing happens.
void CCVPrintingShortcutsSUITab::VRemoveListItem() {
  const int i = IFindListEntry(m_szCustomizedText, -1);
  if (i < 0) return;
  // Bitmaps and list entries share their index, so both must be removed at the same i. The bitmap
  // is deleted first, while its handle can still be fetched from the array.
  if (auto h = static_cast<HBITMAP>(m_ListBitmaps.PGetAt(i)); h != nullptr) DeleteObject(h);
  m_ListBitmaps.BRemoveAt(i);
  SendMessageW(m_hwndList, LB_DELETESTRING, (WPARAM)i, 0);
}
