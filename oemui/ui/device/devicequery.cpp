// Asking the device for the values of the auto-configuration: each value
// named twice, by the store's value name and by its object identifier, from
// the helper document's list or from the built-in table, read in batches of
// 20 with the memory retry and, in table mode, the console language set to 1
// for the time of the query.
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/xmlhelper.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/device/deviceoids.h"

namespace {

// Turns value names into device requests and keeps the answers in the store. The input is a linked
// list of nodes, each pairing a name with a dotted identifier, made from the static table or the
// helper document. VReadBatch walks it, sends one request per batch and passes what came back to
// BStoreDeviceValue. A session must be open before a batch runs, and its one request object is
// cleared and refilled for each exchange. A failed read of the memory size only raises a flag; the
// substitute question follows once the batches are done.
constexpr WCHAR kConsoleLocalization[] = u"prtConsoleLocalization";
constexpr WCHAR kMediaPathType2[] = u"prtMediaPathType2";

// The table, built once: rows with their names, in the order asked.
struct DeviceValueTable {
  // Owns the name texts that the rows point into, so it must live as long as the rows and must not
  // change once the constructor has ended.
  std::vector<std::u16string> names;
  std::vector<CVDEVICEVALUE> rows;

  // Components are cut to one byte, so they must lie within 0 to 255. Nothing here checks the
  // length; the longest identifiers below have 13 components, and VBuildOidText reads at most 20.
  void Add(std::u16string name, bool fPrivate, std::initializer_list<int> oid) {
    names.push_back(std::move(name));
    CVDEVICEVALUE row{};
    for (int c : oid) row.abOid[row.cOid++] = static_cast<BYTE>(c);
    row.fPrivate = fPrivate ? TRUE : FALSE;
    rows.push_back(row);
  }
  std::u16string Numbered(const char16_t* format, int n) {
    WCHAR sz[64];
    wsprintfW(sz, format, n);
    return sz;
  }
  DeviceValueTable() {
    Add(u"MODEL_NAME", true, {1, 1, 3, 2, 0});
    Add(u"SERIAL_NUMBER", true, {1, 1, 3, 3, 0});
    Add(u"prtMediaPathType2", false, {1, 3, 6, 1, 2, 1, 43, 13, 4, 1, 9, 1, 2});
    Add(u"HOST-APPLICATION-AVAILABLE-MEMORY", true, {1, 1, 2, 59, 0});
    Add(u"MULTO_MODE", true, {1, 2, 4, 1, 1, 0});
    Add(u"PRINT_ENGINE_REVISION", true, {1, 4, 1, 2, 26, 0});
    Add(u"HELD-JOB-ENABLE", true, {1, 1, 6, 7, 2, 4, 0});
    for (int n = 2; n <= 4; ++n) Add(Numbered(u"hrDiskStorageMedia%d", n), false, {1, 3, 6, 1, 2, 1, 25, 3, 6, 1, 2, n});
    Add(u"hrMemorySize", false, {1, 3, 6, 1, 2, 1, 25, 2, 2, 0});
    for (int n = 1; n <= 6; ++n) Add(Numbered(u"PHD%d-MODEL", n), true, {1, 1, 4, 5, n, 1, 0});
    // Devices 2 and 3 alone have a row for the option count, so BQueryPaperHandlingOptionCounts,
    // which runs through 1 to 6, asks for just these two.
    for (int n = 2; n <= 3; ++n) Add(Numbered(u"PHD%d-NUMBER-OF-OPTIONS", n), true, {1, 1, 4, 5, n, 5, 0});
    for (int n = 1; n <= 6; ++n) Add(Numbered(u"PHD2-OPTIONS-MODEL-%d", n), true, {1, 1, 4, 5, 2, 6, n, 0});
    for (int n = 1; n <= 6; ++n) Add(Numbered(u"PHD3-OPTIONS-MODEL-%d", n), true, {1, 1, 4, 5, 3, 6, n, 0});
    for (int n = 1; n <= 6; ++n) Add(Numbered(u"PHD%d-DEVICE-MEMORY", n), true, {1, 4, 1, 7, 3, n, 4, 0});
    for (int n = 1; n <= 3; ++n) Add(Numbered(u"TRAY%d-INSTALLED", n), true, {1, 4, 1, 3, 3, n, 16, 0});
    for (int n = 1; n <= 3; ++n) Add(Numbered(u"TRAY%d-MEDIA-SIZE-LOADED", n), true, {1, 4, 1, 3, 3, n, 1, 0});
    for (int n = 1; n <= 3; ++n) Add(Numbered(u"TRAY%d-MEDIA-VENDOR", n), true, {1, 4, 1, 3, 3, n, 14, 0});
    for (int n = 1; n <= 3; ++n) Add(Numbered(u"TRAY%d-MEDIA-NAME", n), true, {1, 4, 1, 3, 3, n, 4, 0});
    for (int n = 1; n <= 3; ++n) Add(Numbered(u"TRAY%d-MEDIA-TYPE", n), true, {1, 4, 1, 3, 3, n, 6, 0});
    for (int n = 1; n <= 3; ++n) Add(Numbered(u"TRAY%d-CUSTOM-MEDIA-WIDTH", n), true, {1, 4, 1, 3, 3, n, 10, 0});
    // The numbers 13 to 26 match the default range that BApplyMediaNames reads back.
    for (int n = 13; n <= 26; ++n) Add(Numbered(u"MEDIA%d-NAME", n), true, {1, 4, 1, 8, 3, n, 1, 0});
    for (int n = 1; n <= 15; ++n)
      Add(Numbered(u"prtInputMaxCapacity%d", n), false, {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, n});
    for (int n = 1; n <= 15; ++n) Add(Numbered(u"prtInputModel%d", n), false, {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, n});
    for (int n = 1; n <= 14; ++n) Add(Numbered(u"prtOutputName%d", n), false, {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, n});
    Add(u"prtConsoleLocalization", false, {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 10, 1});
    Add(u"MEDIA-NAMES-AVAILABLE", true, {1, 4, 1, 8, 1, 1, 0});
    // The pointers are set after the last Add, because a growing vector moves its strings and
    // would leave earlier pointers dangling.
    for (size_t i = 0; i < rows.size(); ++i) rows[i].pszName = names[i].c_str();
  }
};

// Built on the first call and kept until the program ends, so row pointers and names handed out
// stay valid and are not freed by callers.
const DeviceValueTable& Table() {
  static const DeviceValueTable table;
  return table;
}

// The copy comes from LocalAlloc because VFreeQueryList releases it with LocalFree. Gives null
// when memory runs out.
LPWSTR DupText(LPCWSTR psz) {
  size_t cch = lstrlenW(psz) + 1;
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, cch * sizeof(WCHAR)));
  if (p) std::memcpy(p, psz, cch * sizeof(WCHAR));
  return p;
}

}  // namespace

// Both pointers are owned references; null means not created, which VCloseSession relies on to
// clean up a half-opened session.
struct CCVBidiAutoConfig::Session {
  ICVDeviceSession* pSession = nullptr;
  ICVOidRequest* pRequest = nullptr;
};

const CVDEVICEVALUE* CCVBidiAutoConfig::PGetDeviceValueTable(int* pcRows) {
  if (pcRows) *pcRows = static_cast<int>(Table().rows.size());
  return Table().rows.data();
}

// A dot precedes a component once there is text before it: hrMemorySize gives
// 1.3.6.1.2.1.25.2.2.0, while MODEL_NAME gives the private subtree followed by .1.1.3.2.0. A null
// row leaves an empty text.
void CCVBidiAutoConfig::VBuildOidText(const CVDEVICEVALUE* pRow, LPWSTR pszOid, size_t cchOid) {
  if (!pszOid || cchOid == 0) return;
  pszOid[0] = 0;
  if (!pRow) return;
  std::u16string text;
  if (pRow->fPrivate)
    for (const char* p = cvx::device::kPrivateSubtree; *p; ++p) text.push_back(static_cast<char16_t>(*p));
  for (int i = 0; i < pRow->cOid && i < 20; ++i) {
    // With at most 251 characters so far, a dot and three digits reach 255, which still fits the
    // callers' 256-character buffers with the terminator.
    if (text.size() >= 252) break;
    if (!text.empty()) text.push_back(u'.');
    WCHAR sz[8];
    wsprintfW(sz, u"%d", pRow->abOid[i]);
    text += sz;
  }
  lstrcpynW(pszOid, text.c_str(), static_cast<int>(cchOid));
}

// The node owns copies of both texts, so the caller may free its own at once. Zeroed memory leaves
// pNext null, which ends the list.
CVQUERYNODE* CCVBidiAutoConfig::PNewNode(LPCWSTR pszName, LPCWSTR pszOid) {
  auto* node = static_cast<CVQUERYNODE*>(LocalAlloc(LPTR, sizeof(CVQUERYNODE)));
  if (!node) return nullptr;
  node->pszName = DupText(pszName);
  node->pszOid = DupText(pszOid);
  // A node is complete or not made at all; LocalFree accepts the null of the copy that failed.
  if (!node->pszName || !node->pszOid) {
    LocalFree(node->pszName);
    LocalFree(node->pszOid);
    LocalFree(node);
    return nullptr;
  }
  return node;
}

void CCVBidiAutoConfig::VFreeQueryList(CVQUERYNODE* pHead) {
  while (pHead) {
    // The link is read before the node that holds it is freed.
    CVQUERYNODE* next = pHead->pNext;
    LocalFree(pHead->pszName);
    LocalFree(pHead->pszOid);
    LocalFree(pHead);
    pHead = next;
  }
}

// FALSE means there is no loaded document or no value list in it; TRUE can still come with an
// empty list. The caller frees the result with VFreeQueryList.
BOOL CCVBidiAutoConfig::BBuildQueryList(CVQUERYNODE** ppHead) {
  if (!ppHead) return FALSE;
  *ppHead = nullptr;
  if (!m_pRules || !m_pRules->BIsLoaded() || !m_pRules->PPmlList()) return FALSE;
  IXMLDOMNodeList* pList = m_pRules->PPmlList();
  // The list object belongs to the rules and remembers its position, so without the reset a second
  // walk would start where the first one stopped.
  pList->reset();
  CVQUERYNODE** ppTail = ppHead;
  IXMLDOMNode* pNode = nullptr;
  while (pList->nextNode(&pNode) == S_OK && pNode) {
    LPWSTR pszName = nullptr, pszOid = nullptr;
    // An entry that cannot be read is left out and the walk goes on.
    if (m_pRules->BReadPmlData(pNode, &pszName, &pszOid)) {
      CVQUERYNODE* node = PNewNode(pszName, pszOid);
      if (node) {
        *ppTail = node;
        ppTail = &node->pNext;
      }
    }
    LocalFree(pszName);
    LocalFree(pszOid);
    pNode->Release();
    pNode = nullptr;
  }
  return TRUE;
}

// On failure the session is already cleaned up, so callers return without closing it.
BOOL CCVBidiAutoConfig::BOpenSession(Session* s) {
  *s = Session{};
  if (FAILED(CoCreateInstance(CLSID_CVDeviceSession, nullptr, CLSCTX_ALL, IID_ICVDeviceSession,
                              reinterpret_cast<void**>(&s->pSession))) ||
      !s->pSession)
    return FALSE;
  PRINTER_INFO_2W* pInfo = nullptr;
  BOOL fOk = CCVCommon::BGetPrinterInfo2(m_hPrinter, nullptr, nullptr, &pInfo) && pInfo && pInfo->pPrinterName &&
             SUCCEEDED(s->pSession->Open(pInfo->pPrinterName));
  if (pInfo) LocalFree(pInfo);
  if (fOk) {
    s->pSession->SetOptions(0, 0, 1, -1, -1, -1, -1);
    fOk = SUCCEEDED(CoCreateInstance(CLSID_CVOidRequest, nullptr, CLSCTX_ALL, IID_ICVOidRequest,
                                     reinterpret_cast<void**>(&s->pRequest))) &&
          s->pRequest;
  }
  if (!fOk) {
    VCloseSession(s);
    return FALSE;
  }
  return TRUE;
}

// The pointers are cleared at the end, so closing the same session again does nothing.
void CCVBidiAutoConfig::VCloseSession(Session* s) {
  if (s->pSession) {
    s->pSession->Close();
    s->pSession->Release();
  }
  if (s->pRequest) {
    s->pRequest->Clear();
    s->pRequest->Release();
  }
  *s = Session{};
}

// The index in the request equals the index in batch, which is how an answer finds its name again.
// pNode is a copy, so callers can pass the address of the same variable as ppNext.
void CCVBidiAutoConfig::VReadBatch(Session* s, CVQUERYNODE* pNode, CVQUERYNODE** ppNext, BOOL* pfMemoryRetry,
                                   BOOL fListMode) {
  CVQUERYNODE* batch[CV_BIDI_BATCH] = {};
  int c = 0;
  s->pRequest->Clear();
  for (; pNode && c < CV_BIDI_BATCH; pNode = pNode->pNext) {
    s->pRequest->AddOid(static_cast<DWORD>(c), pNode->pszOid);
    batch[c++] = pNode;
  }
  if (ppNext) *ppNext = pNode;
  s->pSession->Get(s->pRequest);
  for (int i = 0; i < c; ++i) {
    // Starts as a failure, so a status that is not filled in counts as not answered.
    HRESULT hrStatus = E_FAIL;
    s->pRequest->GetStatus(static_cast<DWORD>(i), &hrStatus);
    if (hrStatus == S_OK) {
      BYTE bType = 0xFF;
      BYTE* pb = nullptr;
      DWORD cb = 0;
      s->pRequest->GetValue(static_cast<DWORD>(i), &bType, &pb, &cb);
      BStoreDeviceValue(batch[i]->pszName, m_hPrinter, pb, cb, bType);
      // Memory from the request is freed with CoTaskMemFree, unlike answers from the store, which
      // take LocalFree.
      CoTaskMemFree(pb);
    } else {
      // Matched by identifier, not by name, because a helper document chooses its own names. A
      // null pfMemoryRetry means the caller wants no retry.
      if (pfMemoryRetry && lstrcmpiW(batch[i]->pszOid, CV_BIDI_MEMORY_OID) == 0) *pfMemoryRetry = TRUE;
      // A list from the helper document prepared this slot with the text
      // placeholder; the number placeholder is what the readers test.
      if (fListMode && lstrcmpiW(batch[i]->pszName, kMediaPathType2) == 0)
        BWriteNumber(kMediaPathType2, CV_BIDI_NUMBER_PLACEHOLDER);
    }
  }
}

// Asks for the memory size under a second identifier and stores it as hrMemorySize, whatever name
// the failed entry had. If this fails too, the stored value is left alone.
void CCVBidiAutoConfig::VRunMemoryRetry(Session* s) {
  s->pRequest->Clear();
  s->pRequest->AddOid(0, CV_BIDI_MEMORY_RETRY_OID);
  if (FAILED(s->pSession->Get(s->pRequest))) return;
  HRESULT hrStatus = E_FAIL;
  s->pRequest->GetStatus(0, &hrStatus);
  if (hrStatus != S_OK) return;
  BYTE bType = 0xFF;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  s->pRequest->GetValue(0, &bType, &pb, &cb);
  BStoreDeviceValue(u"hrMemorySize", m_hPrinter, pb, cb, bType);
  CoTaskMemFree(pb);
}

// TRUE says that the session opened, not that the device answered.
BOOL CCVBidiAutoConfig::BQueryDeviceTable() {
  Session s;
  if (!BOpenSession(&s)) return FALSE;
  int cRows = 0;
  const CVDEVICEVALUE* rows = PGetDeviceValueTable(&cRows);
  CVQUERYNODE* head = nullptr;
  CVQUERYNODE** tail = &head;
  WCHAR szConsoleOid[256] = {};
  for (int i = 0; i < cRows; ++i) {
    BYTE* pb = nullptr;
    DWORD cb = 0;
    // Only the presence of a stored answer counts here: a value that the store does not hold is
    // not asked for.
    BOOL fStored = BReadAnswer(rows[i].pszName, &pb, &cb);
    if (pb) LocalFree(pb);
    if (!fStored) continue;
    WCHAR szOid[256];
    VBuildOidText(&rows[i], szOid, 256);
    CVQUERYNODE* node = PNewNode(rows[i].pszName, szOid);
    if (!node) continue;
    *tail = node;
    tail = &node->pNext;
    // Stays empty when the console value is not stored, and the language steps are then skipped.
    if (lstrcmpiW(rows[i].pszName, kConsoleLocalization) == 0) lstrcpynW(szConsoleOid, szOid, 256);
  }

  // The console language: the device answers in language 1 while asked.
  DWORD dwOldLanguage = 1;
  BOOL fRestore = FALSE;
  if (szConsoleOid[0]) {
    s.pRequest->Clear();
    s.pRequest->AddOid(0, szConsoleOid);
    s.pSession->Get(s.pRequest);
    BYTE bType = 0xFF;
    BYTE* pb = nullptr;
    DWORD cb = 0;
    s.pRequest->GetValue(0, &bType, &pb, &cb);
    // No answer counts as language 1, so nothing is switched. An answer of 3 sets 1 now and writes
    // 3 back at the end.
    dwOldLanguage = (pb && cb) ? pb[0] : 1;
    CoTaskMemFree(pb);
    if (dwOldLanguage != 1) {
      DWORD dwOne = 1;
      // The request still holds the console identifier at index 0 from the read above, so no new
      // AddOid is needed.
      s.pRequest->SetValue(0, 2, &dwOne, 4);
      s.pSession->Set(s.pRequest);
      fRestore = TRUE;
    }
  }

  BOOL fMemoryRetry = FALSE;
  // 45 nodes take three calls, of 20, 20 and 5; each call moves node to the first one not yet
  // asked.
  for (CVQUERYNODE* node = head; node;) VReadBatch(&s, node, &node, &fMemoryRetry, FALSE);
  if (fMemoryRetry) VRunMemoryRetry(&s);

  if (fRestore) {
    // The batches have replaced the contents of the request, so the console identifier must be
    // added again before the old language is written.
    s.pRequest->Clear();
    s.pRequest->AddOid(0, szConsoleOid);
    s.pRequest->SetValue(0, 2, &dwOldLanguage, 4);
    s.pSession->Set(s.pRequest);
  }
  VCloseSession(&s);
  VFreeQueryList(head);
  return TRUE;
}

// Asks for the whole list without looking at the store and without changing the console language.
// The list stays the caller's to free.
BOOL CCVBidiAutoConfig::BQueryDeviceList(CVQUERYNODE* pHead) {
  Session s;
  if (!BOpenSession(&s)) return FALSE;
  BOOL fMemoryRetry = FALSE;
  // The helper document's list goes in batches of 20 as the table does, so
  // a device that answers slowly costs one wait for every 20 values.
  for (CVQUERYNODE* node = pHead; node;) VReadBatch(&s, node, &node, &fMemoryRetry, TRUE);
  if (fMemoryRetry) VRunMemoryRetry(&s);
  VCloseSession(&s);
  return TRUE;
}

BOOL CCVBidiAutoConfig::BQueryPaperHandlingOptionCounts() {
  Session s;
  // Opened before any count is set to zero, so an unreachable device leaves the earlier counts in
  // place.
  if (!BOpenSession(&s)) return FALSE;
  int cRows = 0;
  const CVDEVICEVALUE* rows = PGetDeviceValueTable(&cRows);
  CVQUERYNODE* head = nullptr;
  CVQUERYNODE** tail = &head;
  for (int d = 1; d <= 6; ++d) {
    WCHAR szName[64];
    wsprintfW(szName, u"PHD%d-NUMBER-OF-OPTIONS", d);
    // Zero first, so a count the device does not answer reads as no options instead of an old
    // number.
    BWriteNumber(szName, 0);
    for (int i = 0; i < cRows; ++i) {
      if (lstrcmpW(rows[i].pszName, szName) != 0) continue;
      BYTE* pb = nullptr;
      DWORD cb = 0;
      BOOL fStored = BReadAnswer(szName, &pb, &cb);
      if (pb) LocalFree(pb);
      if (!fStored) break;
      WCHAR szOid[256];
      VBuildOidText(&rows[i], szOid, 256);
      if (CVQUERYNODE* node = PNewNode(szName, szOid)) {
        *tail = node;
        tail = &node->pNext;
      }
      break;
    }
  }
  for (CVQUERYNODE* node = head; node;) VReadBatch(&s, node, &node, nullptr, FALSE);
  VCloseSession(&s);
  VFreeQueryList(head);
  return TRUE;
}
