// The stored watermarks: the record lists, the pool values in the printer's
// data (or, for a user who may not write it, under the user's own key), the
// built-in set and the removal of the values older drivers left behind.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "platform/base/wstring.h"
#include "oemui/ui/pages/layout/watermarkdlg.h"

namespace {

// "WatermarkPool:<n>"
std::u16string WmPoolValueName(int iIndex) {
  WCHAR sz[40] = {};
  wsprintfW(sz, u"%s%d", CV_WATERMARK_POOL_PREFIX, iIndex);
  return sz;
}

// HKCU "Software\Corvane\<guid>\CVPresetRoot\WatermarkPoolData"; false when
// the printer has no restricted-user GUID.
bool WmUserPoolKeyPath(HANDLE hPrinter, std::u16string* pPath) {
  WCHAR szGuid[260] = {};
  if (hPrinter == nullptr || !CCVCommon::BGetUserGuid(hPrinter, szGuid) || szGuid[0] == 0) return false;
  *pPath = std::u16string(CV_USER_ROOT_KEY) + szGuid + u"\\" + CV_WATERMARK_POOL_KEY;
  return true;
}

void WmCopyRecordFields(CCVWatermarkRecord* pTo, const CCVWatermarkRecord* pFrom) {
  CCVWatermarkRecord* pNext = pTo->pNext;
  CCVWatermarkRecord* pPrev = pTo->pPrev;
  std::memcpy(pTo, pFrom, sizeof *pTo);
  pTo->pNext = pNext;
  pTo->pPrev = pPrev;
}

bool WmNameIn(const std::vector<std::u16string>& names, LPCWSTR psz) {
  for (const auto& n : names)
    if (n == psz) return true;
  return false;
}

// Removes a record from any list and frees it.
void WmDropRecord(CCVWatermarkRecord* pRec, CCVWatermarkRecord** ppHead, CCVWatermarkRecord** ppTail) {
  if (pRec == nullptr) return;
  if (pRec->pPrev != nullptr) pRec->pPrev->pNext = pRec->pNext;
  else *ppHead = pRec->pNext;
  if (pRec->pNext != nullptr) pRec->pNext->pPrev = pRec->pPrev;
  else if (ppTail != nullptr) *ppTail = pRec->pPrev;
  LocalFree(pRec);
}

// A pool value as stored: its name, type and bytes. A value that could not
// be read (its name or its bytes) keeps its place in a list with fRead false.
struct WmPoolValue {
  std::u16string name;
  std::vector<BYTE> data;
  DWORD dwType = REG_BINARY;
  bool fRead = true;
};

// Where a pool is kept: the printer's data, or a restricted user's own key.
// It lists its values in their stored order, sets and removes one, and
// removes them all.
class WmPoolPlace {
 public:
  virtual ~WmPoolPlace() = default;
  virtual bool BList(std::vector<WmPoolValue>* pValues) = 0;
  virtual bool BSet(const WmPoolValue& v) = 0;
  virtual void VRemove(const std::u16string& name) = 0;
  virtual void VRemoveAll() = 0;
};

class WmPrinterPool : public WmPoolPlace {
 public:
  enum class Read { kDone, kNoPool, kFailed };

  explicit WmPrinterPool(HANDLE hPrinter) : m_hPrinter(hPrinter) {}
  // Its values as the printer's data holds them; kNoPool when the printer
  // has none, kFailed (and nothing listed) when they cannot be read.
  Read ERead(std::vector<WmPoolValue>* pValues) const {
    DWORD cb = 0, n = 0;
    DWORD rc = EnumPrinterDataExW(m_hPrinter, CV_WATERMARK_POOL_KEY, nullptr, 0, &cb, &n);
    if (rc == ERROR_FILE_NOT_FOUND) return Read::kNoPool;
    if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) return Read::kFailed;
    if (cb == 0) return Read::kDone;
    std::vector<BYTE> buffer(cb);
    if (EnumPrinterDataExW(m_hPrinter, CV_WATERMARK_POOL_KEY, buffer.data(), cb, &cb, &n) != ERROR_SUCCESS)
      return Read::kFailed;
    const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
    for (DWORD i = 0; i < n; i++) {
      WmPoolValue v{values[i].pValueName != nullptr ? values[i].pValueName : u"", {}, values[i].dwType};
      if (values[i].pData != nullptr) v.data.assign(values[i].pData, values[i].pData + values[i].cbData);
      pValues->push_back(std::move(v));
    }
    return Read::kDone;
  }
  bool BList(std::vector<WmPoolValue>* pValues) override {
    std::vector<WmPoolValue> values;
    const Read e = ERead(&values);
    for (WmPoolValue& v : values) {
      if (v.dwType != REG_BINARY) v.data.clear();
      pValues->push_back(std::move(v));
    }
    return e != Read::kFailed;
  }
  bool BSet(const WmPoolValue& v) override {
    return SetPrinterDataExW(m_hPrinter, CV_WATERMARK_POOL_KEY, v.name.c_str(), REG_BINARY,
                             const_cast<BYTE*>(v.data.data()), (DWORD)v.data.size()) == ERROR_SUCCESS;
  }
  void VRemove(const std::u16string& name) override {
    DeletePrinterDataExW(m_hPrinter, CV_WATERMARK_POOL_KEY, name.c_str());
  }
  void VRemoveAll() override { CCVWatermarkDlg::BDeleteWatermarkPool(FALSE, m_hPrinter); }

 private:
  HANDLE m_hPrinter;
};

class WmUserPool : public WmPoolPlace {
 public:
  WmUserPool(HANDLE hPrinter, std::u16string path) : m_hPrinter(hPrinter), m_path(std::move(path)) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &m_hKey, nullptr) != ERROR_SUCCESS)
      m_hKey = nullptr;
  }
  ~WmUserPool() override {
    if (m_hKey != nullptr) RegCloseKey(m_hKey);
  }
  // Its values in their stored order, those that cannot be read among
  // them (a name too long to be listed); false when the user's key cannot
  // be opened or listed (deleted meanwhile, the registry gone): the values
  // up to there are given, and the listing stops instead of asking for the
  // next index for ever.
  bool BRead(std::vector<WmPoolValue>* pValues) const {
    if (m_hKey == nullptr) return false;
    for (DWORD i = 0;; i++) {
      WCHAR szValue[260] = {};
      DWORD cchValue = 260, dwType = 0, cbData = 0;
      LONG lr = RegEnumValueW(m_hKey, i, szValue, &cchValue, nullptr, &dwType, nullptr, &cbData);
      if (lr == ERROR_NO_MORE_ITEMS) return true;
      if (lr != ERROR_SUCCESS && lr != ERROR_MORE_DATA) return false;
      WmPoolValue v;
      v.fRead = lr == ERROR_SUCCESS;
      if (v.fRead) {
        v.name = szValue;
        v.dwType = dwType;
        v.data.resize(cbData);
        if (cbData != 0) {
          v.fRead = RegQueryValueExW(m_hKey, szValue, nullptr, &v.dwType, v.data.data(), &cbData) == ERROR_SUCCESS;
          v.data.resize(v.fRead ? cbData : 0);
        }
      }
      pValues->push_back(std::move(v));
    }
  }
  bool BList(std::vector<WmPoolValue>* pValues) override {
    std::vector<WmPoolValue> values;
    if (!BRead(&values)) return false;
    for (WmPoolValue& v : values) {
      if (!v.fRead) return false;
      if (v.dwType != REG_BINARY) v.data.clear();
      pValues->push_back(std::move(v));
    }
    return true;
  }
  bool BSet(const WmPoolValue& v) override {
    return m_hKey != nullptr &&
           RegSetValueExW(m_hKey, v.name.c_str(), 0, REG_BINARY, v.data.data(), (DWORD)v.data.size()) == ERROR_SUCCESS;
  }
  void VRemove(const std::u16string& name) override {
    if (m_hKey != nullptr) RegDeleteValueW(m_hKey, name.c_str());
  }
  void VRemoveAll() override {
    if (m_hKey != nullptr) RegCloseKey(m_hKey);
    m_hKey = nullptr;
    CCVWatermarkDlg::BDeleteWatermarkPool(TRUE, m_hPrinter);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &m_hKey, nullptr) != ERROR_SUCCESS)
      m_hKey = nullptr;
  }

 private:
  HANDLE m_hPrinter;
  std::u16string m_path;
  HKEY m_hKey = nullptr;
};

// Replaces a pool by `fresh`, in this order. A value the pool already holds
// as it is given is not written again, so a pool that is current is left
// untouched; the others are written over their old values before the values
// the pool no longer holds are removed, so that at every moment the pool
// holds a user's watermarks, old or new. Only a pool whose stored order
// cannot become the order given that way is removed and written anew.
// False when a value could not be written: then nothing more is written or
// removed, so that the watermarks the pool held are still there (one may
// stand twice until a save goes through).
bool WmReplacePool(WmPoolPlace& place, const std::vector<WmPoolValue>& fresh) {
  std::vector<WmPoolValue> stored;
  bool fInPlace = place.BList(&stored);
  auto same = [](const std::u16string& a, const std::u16string& b) { return cvx::base::EqualsNoCase(a, b); };
  auto storedAt = [&](const std::u16string& name) -> const WmPoolValue* {
    for (const WmPoolValue& v : stored)
      if (same(v.name, name)) return &v;
    return nullptr;
  };
  if (fInPlace) {
    // written in place, the order becomes: the values kept, in their stored
    // order, then the new ones in the order given
    std::vector<std::u16string> order;
    for (const WmPoolValue& v : stored)
      for (const WmPoolValue& f : fresh)
        if (same(v.name, f.name)) order.push_back(f.name);
    for (const WmPoolValue& f : fresh)
      if (storedAt(f.name) == nullptr) order.push_back(f.name);
    for (size_t i = 0; i < fresh.size() && fInPlace; i++) fInPlace = same(order[i], fresh[i].name);
  }
  if (!fInPlace) {
    place.VRemoveAll();
    for (const WmPoolValue& f : fresh)
      if (!place.BSet(f)) return false;
    return true;
  }
  for (const WmPoolValue& f : fresh) {
    const WmPoolValue* now = storedAt(f.name);
    if ((now == nullptr || now->data != f.data) && !place.BSet(f)) return false;
  }
  for (const WmPoolValue& v : stored) {
    bool fKept = false;
    for (const WmPoolValue& f : fresh) fKept = fKept || same(v.name, f.name);
    if (!fKept) place.VRemove(v.name);
  }
  return true;
}

// A record as its pool value under index i.
WmPoolValue WmValueOf(const CCVWatermarkRecord* pRec, int i) {
  WmPoolValue v{WmPoolValueName(i), {}};
  BYTE* pb = nullptr;
  if (BSerializeWatermark(pRec, &pb)) {
    v.data.assign(pb, pb + CV_WATERMARK_POOL_CB);
    LocalFree(pb);
  }
  return v;
}

// The store's lists (watermark records, deleted names) are linked both ways
// through pNext and pPrev and freed with LocalFree: one allocation, append
// and release for both.
template <class T>
void WmAppend(T* p, T** ppHead, T** ppTail) {
  if (p == nullptr || ppHead == nullptr || ppTail == nullptr) return;
  p->pNext = nullptr;
  p->pPrev = *ppTail;
  if (*ppTail != nullptr) (*ppTail)->pNext = p;
  else *ppHead = p;
  *ppTail = p;
}
template <class T>
T* WmAllocAppended(T** ppHead, T** ppTail) {
  if (ppHead == nullptr || ppTail == nullptr) return nullptr;
  auto* p = static_cast<T*>(LocalAlloc(LPTR, sizeof(T)));
  if (p != nullptr) WmAppend(p, ppHead, ppTail);
  return p;
}
template <class T>
void WmFreeAll(T** ppHead, T** ppTail) {
  if (ppHead == nullptr) return;
  for (T* p = *ppHead; p != nullptr;) {
    T* pNext = p->pNext;
    LocalFree(p);
    p = pNext;
  }
  *ppHead = nullptr;
  if (ppTail != nullptr) *ppTail = nullptr;
}

}  // namespace

// ---- construction

CCVWatermarkDlg::CCVWatermarkDlg() = default;

CCVWatermarkDlg::~CCVWatermarkDlg() {
  VFreeNameList(&m_pDeletedHead, &m_pDeletedTail);
  VFreeWatermarkList(&m_pHead, &m_pTail);
  VFreeWatermarkList(&m_pPoolHead, &m_pPoolTail);
  if (m_pEdit != nullptr) LocalFree(m_pEdit);
  m_pEdit = nullptr;
}

// ---- list primitives

CCVWatermarkRecord* CCVWatermarkDlg::PAllocWatermark(CCVWatermarkRecord** ppHead, CCVWatermarkRecord** ppTail) {
  return WmAllocAppended(ppHead, ppTail);
}

void CCVWatermarkDlg::VAppendWatermark(CCVWatermarkRecord* pRec, CCVWatermarkRecord** ppHead,
                                       CCVWatermarkRecord** ppTail) {
  WmAppend(pRec, ppHead, ppTail);
}

void CCVWatermarkDlg::VUnlinkWatermark(CCVWatermarkRecord* pRec) {
  if (pRec == nullptr) return;
  if (m_pSelected == pRec) m_pSelected = nullptr;
  WmDropRecord(pRec, &m_pHead, &m_pTail);
}

void CCVWatermarkDlg::VFreeWatermarkList(CCVWatermarkRecord** ppHead, CCVWatermarkRecord** ppTail) {
  WmFreeAll(ppHead, ppTail);
}

CVWMNAMEENTRY* CCVWatermarkDlg::PAllocNameEntry(CVWMNAMEENTRY** ppHead, CVWMNAMEENTRY** ppTail) {
  return WmAllocAppended(ppHead, ppTail);
}

void CCVWatermarkDlg::VAppendNameEntry(CVWMNAMEENTRY* pEntry, CVWMNAMEENTRY** ppHead, CVWMNAMEENTRY** ppTail) {
  WmAppend(pEntry, ppHead, ppTail);
}

void CCVWatermarkDlg::VFreeNameList(CVWMNAMEENTRY** ppHead, CVWMNAMEENTRY** ppTail) { WmFreeAll(ppHead, ppTail); }

CCVWatermarkRecord* CCVWatermarkDlg::PFindWatermark(LPCWSTR pszName) const {
  if (pszName == nullptr) return nullptr;
  for (CCVWatermarkRecord* p = m_pHead; p != nullptr; p = p->pNext)
    if (lstrcmpW(p->szName, pszName) == 0) return p;
  return nullptr;
}

int CCVWatermarkDlg::ICountWatermarks() const {
  int n = 0;
  for (CCVWatermarkRecord* p = m_pHead; p != nullptr; p = p->pNext) n++;
  return n;
}

int CCVWatermarkDlg::ICountDuplicateEntries() const {
  int n = 0;
  for (CCVWatermarkRecord* p = m_pHead; p != nullptr; p = p->pNext)
    if (p->dwFlags & WMREC_SHADOWED) n++;
  return n;
}

BOOL CCVWatermarkDlg::BIsWatermarkListed(LPCWSTR pszName) const { return PFindWatermark(pszName) != nullptr; }

std::vector<std::u16string> CCVWatermarkDlg::ListedNames() {
  VEnsureNoneWatermark();
  std::vector<std::u16string> names;
  for (CCVWatermarkRecord* p = m_pHead; p != nullptr; p = p->pNext) {
    if (p->szName[0] == 0 || (p->dwFlags & WMREC_SHADOWED)) continue;
    // (a list box finds its entries without regard to case)
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::u16string& n) { return lstrcmpiW(n.c_str(), p->szName) == 0; }))
      names.emplace_back(p->szName);
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
  return names;
}

// ---- pool

BOOL CCVWatermarkDlg::BDeleteWatermarkPool(BOOL fRestricted, HANDLE hPrinter) {
  if (hPrinter == nullptr) return FALSE;
  if (!fRestricted) return DeletePrinterKeyW(hPrinter, CV_WATERMARK_POOL_KEY) == ERROR_SUCCESS;
  std::u16string path;
  if (!WmUserPoolKeyPath(hPrinter, &path)) return FALSE;
  return RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()) == ERROR_SUCCESS;
}

int CCVWatermarkDlg::IReadPrinterPool(HANDLE hPrinter, BOOL fRestricted, CCVWatermarkRecord** ppHead,
                                      CCVWatermarkRecord** ppTail) {
  if (hPrinter == nullptr) return -1;
  std::vector<CVSTOREDWATERMARK> values;
  const int cValues = ICVReadPrinterWatermarkPool(hPrinter, &values);
  if (cValues < 0) return -1;
  const int n = cValues > CV_WATERMARK_LIST_MAX ? CV_WATERMARK_LIST_MAX : cValues;
  for (int i = 0; i < n; i++) {
    if (!values[(size_t)i].fRead) continue;
    CCVWatermarkRecord* pRec = PAllocWatermark(ppHead, ppTail);
    if (pRec == nullptr) break;
    WmCopyRecordFields(pRec, &values[(size_t)i].rec);
    pRec->dwFlags = (fRestricted && lstrcmpW(pRec->szName, m_szNoneName) != 0) ? WMREC_SHARED : WMREC_USERPOOL;
  }
  return n;
}

BOOL CCVWatermarkDlg::BReadWatermarkPool(OEMCUIPPARAM* p, BOOL fRestricted) {
  if (p == nullptr || p->hPrinter == nullptr) return FALSE;
  CCVWatermarkRecord* pFirstNew = nullptr;
  CCVWatermarkRecord* pTailBefore = m_pTail;
  int n = IReadPrinterPool(p->hPrinter, fRestricted, &m_pHead, &m_pTail);
  if (n < 0) n = 0;
  pFirstNew = pTailBefore != nullptr ? pTailBefore->pNext : m_pHead;
  BOOL fResult = pFirstNew != nullptr;
  if (n >= CV_WATERMARK_LIST_MAX) return fResult;
  // the names the printer pool holds
  std::vector<std::u16string> printerNames;
  for (CCVWatermarkRecord* r = pFirstNew; r != nullptr; r = r->pNext) printerNames.emplace_back(r->szName);
  std::u16string path;
  if (!fRestricted || !WmUserPoolKeyPath(p->hPrinter, &path)) return fResult;
  std::vector<WmPoolValue> values;
  WmUserPool(p->hPrinter, path).BRead(&values);
  // a value that cannot be read is passed over, and takes its place in the count
  for (size_t i = 0; i < values.size() && (int)i + n < CV_WATERMARK_LIST_MAX; i++) {
    if (!values[i].fRead || values[i].data.empty()) continue;
    CCVWatermarkRecord* pRec = PAllocWatermark(&m_pHead, &m_pTail);
    if (pRec == nullptr) break;
    if (!BParseWatermark(values[i].data.data(), (DWORD)values[i].data.size(), pRec)) {
      WmDropRecord(pRec, &m_pHead, &m_pTail);
      continue;
    }
    pRec->dwFlags = WMREC_USERPOOL;
    if (WmNameIn(printerNames, pRec->szName)) pRec->dwFlags |= WMREC_SHADOWED;
    fResult = TRUE;
  }
  return fResult;
}

void CCVWatermarkDlg::VAppendPrinterPoolWatermarks(BOOL fRestricted, OEMCUIPPARAM* p, int cInList) {
  if (p == nullptr) return;
  VFreeWatermarkList(&m_pPoolHead, &m_pPoolTail);
  IReadPrinterPool(p->hPrinter, fRestricted, &m_pPoolHead, &m_pPoolTail);
  int i = cInList;
  for (CCVWatermarkRecord* r = m_pPoolHead; r != nullptr && i < CV_WATERMARK_LIST_MAX; r = r->pNext) {
    if (PFindWatermark(r->szName) != nullptr) continue;
    CCVWatermarkRecord* pCopy = PAllocWatermark(&m_pHead, &m_pTail);
    if (pCopy == nullptr) break;
    WmCopyRecordFields(pCopy, r);
    i++;
  }
}

void CCVWatermarkDlg::VLoadNoneName(LPWSTR pszOut, int cchOut) {
  WCHAR sz[300] = {};
  if (!BLoadString(CV_IDS_NONE, sz)) lstrcpynW(sz, u" [none]", 300);
  lstrcpynW(pszOut, sz, cchOut);
}

BOOL CCVWatermarkDlg::BReadPoolWatermark(HANDLE hPrinter, LPCWSTR pszPrinter, PRIVATEDEVMODE* pPrivate,
                                         DEVMODEW* pPublic) {
  (void)pPrivate;
  if (hPrinter == nullptr || pszPrinter == nullptr || pPublic == nullptr) return FALSE;
  if (m_pHead == nullptr || m_pHead->pNext == nullptr) return FALSE;
  std::vector<BYTE> value(CV_WATERMARK_POOL_CB, 0);
  DWORD dwType = 0, cbNeeded = 0;
  std::u16string name = WmPoolValueName(0);
  if (GetPrinterDataExW(hPrinter, CV_WATERMARK_POOL_KEY, name.c_str(), &dwType, value.data(), CV_WATERMARK_POOL_CB,
                        &cbNeeded) != ERROR_SUCCESS)
    return FALSE;
  DWORD cb = cbNeeded < CV_WATERMARK_POOL_CB ? cbNeeded : CV_WATERMARK_POOL_CB;
  CCVWatermarkRecord stored{};
  if (!BParseWatermark(value.data(), cb, &stored)) return FALSE;
  CCVWatermarkRecord* pFirst = m_pHead;
  lstrcpynW(pFirst->szName, stored.szName, 256);
  lstrcpynW(pFirst->szMessage, stored.szMessage, 256);
  WCHAR szNone[300] = {};
  VLoadNoneName(szNone, 300);
  if (lstrcmpiW(stored.szName, szNone) == 0) return FALSE;
  // stored under the no-watermark name of another language
  lstrcpynW(pFirst->szName, szNone, 256);
  lstrcpynW(pFirst->szMessage, szNone, 256);
  lstrcpynW(pFirst->szFont, stored.szFont, 256);
  pFirst->dwAngle = stored.dwAngle;
  pFirst->dwSize = stored.dwSize;
  pFirst->dwAngleMode = stored.dwAngleMode;
  pFirst->lShade = stored.lShade;
  pFirst->lStyle = stored.lStyle;
  pFirst->dwColor = stored.dwColor;
  return TRUE;
}

void CCVWatermarkDlg::VFillNoneRecord(CCVWatermarkRecord* pRec, LPCWSTR pszName) {
  lstrcpynW(pRec->szName, pszName, 256);
  lstrcpynW(pRec->szMessage, pszName, 256);
  VGetDefaultWatermarkFont(pRec->szFont);
  pRec->dwSize = 80;
  pRec->dwAngleMode = 0;
  pRec->lShade = 1;
  pRec->lStyle = 0;
  pRec->dwColor = 0;
}

namespace {

struct WmBuiltIn {
  UINT uString;
  LPCWSTR pszFallback;
  int iSizeKind;
};
constexpr WmBuiltIn kWmBuiltIns[] = {{879, u"Confidential", 0}, {878, u"Draft", 1}, {880, u"SAMPLE", 2}};

}  // namespace

BOOL CCVWatermarkDlg::VBuildBuiltInWatermarks() {
  CCVWatermarkRecord* r = m_pHead;
  for (int i = 0; i < 4 && r != nullptr; i++, r = r->pNext) {
    if (i == 0) {
      VFillNoneRecord(r, m_szNoneName);
    } else {
      const WmBuiltIn& b = kWmBuiltIns[i - 1];
      WCHAR sz[300] = {};
      if (!BLoadString(b.uString, sz)) lstrcpynW(sz, b.pszFallback, 300);
      VFillNoneRecord(r, sz);
      r->dwSize = (DWORD)IGetDefaultWatermarkFontSize(b.iSizeKind);
      r->lStyle = 1;
    }
    r->dwAngle = (DWORD)m_lDiagonalAngle;
  }
  return ICountWatermarks() >= 4;
}

void CCVWatermarkDlg::VEnsureNoneWatermark() {
  if (PFindWatermark(m_szNoneName) != nullptr) return;
  CCVWatermarkRecord* r = PAllocWatermark(&m_pHead, &m_pTail);
  if (r == nullptr) return;
  VFillNoneRecord(r, m_szNoneName);
  r->dwAngle = (DWORD)m_lDiagonalAngle;
  r->dwFlags = WMREC_USERPOOL;
}

BOOL CCVWatermarkDlg::BBuildDefaultList(OEMCUIPPARAM* p, BOOL fRestricted) {
  if (fRestricted || p == nullptr) return FALSE;
  WCHAR szNone[300] = {};
  VLoadNoneName(szNone, 300);
  int cAppended = 0;
  auto append = [&](LPCWSTR pszName) -> CCVWatermarkRecord* {
    // names already present are not appended twice
    if (PFindWatermark(pszName) != nullptr) return nullptr;
    CCVWatermarkRecord* r = PAllocWatermark(&m_pHead, &m_pTail);
    if (r == nullptr) return nullptr;
    VFillNoneRecord(r, pszName);
    r->dwAngle = CV_WATERMARK_ANGLE_DEFAULT;
    r->dwFlags = WMREC_USERPOOL;
    cAppended++;
    return r;
  };
  append(szNone);
  for (const WmBuiltIn& b : kWmBuiltIns) {
    WCHAR sz[300] = {};
    if (!BLoadString(b.uString, sz)) lstrcpynW(sz, b.pszFallback, 300);
    if (CCVWatermarkRecord* r = append(sz)) {
      r->dwSize = (DWORD)IGetDefaultWatermarkFontSize(b.iSizeKind);
      r->lStyle = 1;
    }
  }
  VAppendPrinterPoolWatermarks(FALSE, p, ICountWatermarks());
  VSyncFromDevmode(static_cast<PRIVATEDEVMODE*>(p->pOEMDM));
  BSaveWatermarkPool(p);
  (void)cAppended;
  return TRUE;
}

void CCVWatermarkDlg::VSyncFromDevmode(PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr) return;
  for (CCVWatermarkRecord* r = m_pHead; r != nullptr; r = r->pNext) {
    if (lstrcmpW(r->szName, pdm->szWatermarkName) != 0) continue;
    lstrcpynW(r->szMessage, pdm->szWatermarkText, 256);
    lstrcpynW(r->szFont, pdm->szWatermarkFont, 256);
    r->dwAngle = pdm->dwWatermarkAngle;
    r->dwSize = pdm->dwWatermarkSize;
    r->dwAngleMode = pdm->dwWatermarkDirection;
    r->lShade = (LONG)pdm->dwWatermarkShade;
    r->lStyle = (LONG)pdm->dwWatermarkStyle;
    r->dwColor = pdm->dwWatermarkColorChoice;
    if (pdm->dwWatermarkDirection == 0) {
      pdm->dwWatermarkAngle = (DWORD)m_lDiagonalAngle;
      r->dwAngle = (DWORD)m_lDiagonalAngle;
    }
  }
}

BOOL CCVWatermarkDlg::BSaveWatermarkPool(CCVWatermarkDlg* pEditor, OEMCUIPPARAM* p) {
  return pEditor != nullptr ? pEditor->BSaveWatermarkPool(p) : FALSE;
}

BOOL CCVWatermarkDlg::BSaveWatermarkPool(OEMCUIPPARAM* p) {
  if (p == nullptr || p->hPrinter == nullptr) return FALSE;
  HANDLE hWrite = nullptr;
  BOOL fOpened = FALSE;
  const BOOL fRestricted = BOpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM, &hWrite, &fOpened);
  auto done = [&](BOOL f) {
    if (fOpened && hWrite != nullptr) ClosePrinter(hWrite);
    return f;
  };
  if (m_pHead == nullptr || hWrite == nullptr) return done(FALSE);
  // a restricted user's values as they stand, to keep those the list left out
  std::vector<CCVWatermarkRecord> old;
  std::u16string path;
  const bool fUserPool = fRestricted && WmUserPoolKeyPath(hWrite, &path);
  if (fUserPool) {
    std::vector<WmPoolValue> values;
    // the values the list left out would be lost unseen
    if (!WmUserPool(hWrite, path).BRead(&values)) return done(FALSE);
    for (const WmPoolValue& v : values) {
      CCVWatermarkRecord r{};
      if (v.fRead && !v.data.empty() && BParseWatermark(v.data.data(), (DWORD)v.data.size(), &r)) old.push_back(r);
    }
  }
  if (!fRestricted) {
    std::vector<WmPoolValue> fresh;
    for (CCVWatermarkRecord* r = m_pHead; r != nullptr; r = r->pNext)
      if (r->dwFlags & WMREC_USERPOOL) fresh.push_back(WmValueOf(r, (int)fresh.size()));
    WmPrinterPool place(hWrite);
    return done(WmReplacePool(place, fresh) ? TRUE : FALSE);
  }
  if (fUserPool) {
    std::vector<const CCVWatermarkRecord*> kept;
    std::vector<std::u16string> names;
    for (CCVWatermarkRecord* r = m_pHead; r != nullptr; r = r->pNext) {
      if (!(r->dwFlags & WMREC_USERPOOL) || lstrcmpW(r->szName, m_szNoneName) == 0) continue;
      kept.push_back(r);
      names.emplace_back(r->szName);
    }
    for (const CCVWatermarkRecord& r : old) {
      bool fDeleted = false;
      for (CVWMNAMEENTRY* d = m_pDeletedHead; d != nullptr && !fDeleted; d = d->pNext)
        fDeleted = lstrcmpW(d->szName, r.szName) == 0;
      if (fDeleted || WmNameIn(names, r.szName)) continue;
      kept.push_back(&r);
      names.emplace_back(r.szName);
    }
    std::vector<WmPoolValue> fresh;
    for (size_t i = 0; i < kept.size() && i < (size_t)CV_WATERMARK_USER_SAVE_MAX; i++)
      fresh.push_back(WmValueOf(kept[i], (int)i));
    WmUserPool place(hWrite, path);
    if (!WmReplacePool(place, fresh)) return done(FALSE);  // the deletions are tried again at the next save
    VFreeNameList(&m_pDeletedHead, &m_pDeletedTail);
  }
  return done(TRUE);
}

// ---- values of older drivers

void VRemoveLegacyWatermarkData(OEMCUIPPARAM* p) {
  if (p == nullptr || p->hPrinter == nullptr) return;
  BYTE ab[4] = {};
  DWORD dwType = 0, cbNeeded = 0;
  WCHAR szCount[] = u"CVWMREGDATA";
  if (GetPrinterDataW(p->hPrinter, szCount, &dwType, ab, sizeof ab, &cbNeeded) != ERROR_SUCCESS) return;
  DWORD n = DWORD(ab[0]) | DWORD(ab[1]) << 8 | DWORD(ab[2]) << 16 | DWORD(ab[3]) << 24;
  // Names are made in 20 units: indexes of more than four digits cannot
  // have been stored, so a damaged count ends there.
  for (DWORD i = 0; i < n && i < 10000; i++) {
    WCHAR szName[20] = {};
    wsprintfW(szName, u"%s%d", u"CVWATERMARKDATA", (int)i);
    DeletePrinterDataW(p->hPrinter, szName);
  }
  DeletePrinterDataW(p->hPrinter, szCount);
}
