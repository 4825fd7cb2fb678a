// Document events in the printing application's process: the extension
// events of the job's moments, the filter of the events the plug-in wants,
// and at the start of a document the job-storage prompt and the manual-
// duplex instructions the render plug-in asks for (its answer to escape
// 3900), shown through the document-event dialog DLL.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/component.h"
#include "common/duplexdata.h"
#include "common/escaperecords.h"
#include "common/formstore.h"
#include "common/jobstoragedata.h"
#include "oemui/ui/core/oemui.h"

namespace {

constexpr int kStartDocEscape = 3900;

// The events the plug-in asks for, in the order it lists them.
constexpr DWORD kWantedEvents[] = {
    DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_STARTDOC,    DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_CREATEDCPOST,
    DOCUMENTEVENT_RESETDCPRE,   DOCUMENTEVENT_RESETDCPOST, DOCUMENTEVENT_STARTPAGE,   DOCUMENTEVENT_ENDPAGE};
constexpr DWORD kWantedCount = sizeof kWantedEvents / sizeof kWantedEvents[0];

// The extension event of a document event; -1 for none.
int ExtensionEventOf(INT iEsc) {
  switch (iEsc) {
    case DOCUMENTEVENT_CREATEDCPRE: return 6;
    case DOCUMENTEVENT_CREATEDCPOST: return 7;
    case DOCUMENTEVENT_RESETDCPRE: return 11;
    case DOCUMENTEVENT_RESETDCPOST: return 12;
    case DOCUMENTEVENT_STARTDOC: return 5;
    case DOCUMENTEVENT_STARTPAGE: return 9;
    case DOCUMENTEVENT_ENDPAGE: return 10;
    case DOCUMENTEVENT_STARTDOCPOST: return 8;
    default: return -1;
  }
}

// The job id a STARTDOCPOST carries; 0 when the input is missing or short.
DWORD JobIdOf(ULONG cbIn, PVOID pvIn) {
  if (pvIn == nullptr || cbIn < sizeof(LONG)) return 0;
  LONG id = 0;
  std::memcpy(&id, pvIn, sizeof id);
  return (DWORD)id;
}

void CopyField(WCHAR* pOut, size_t cchOut, LPCWSTR psz) {
  if (psz != nullptr) lstrcpynW(pOut, psz, (int)cchOut);
}

// The full path of a component in the driver directory, else its bare name.
void ComponentPath(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszDefault, WCHAR* pszOut, size_t cchOut) {
  WCHAR szName[CV_COMPONENT_NAME_CCH] = {};
  BGetComponentName(hPrinter, pszKey, pszDefault, szName);
  LPWSTR pszPath = nullptr;
  if (CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, szName) && pszPath != nullptr)
    CopyField(pszOut, cchOut, pszPath);
  else
    CopyField(pszOut, cchOut, szName);
  if (pszPath != nullptr) LocalFree(pszPath);
}

// The encoding names of the record's encoding index.
LPCWSTR EncodingName(LONG i) {
  static const LPCWSTR kNames[] = {u"INVALID_CVENCODING", u"UTF8", u"7bitEncoding", u"8bitEncoding", u"UTF8Subset"};
  return i >= 0 && i < 5 ? kNames[i] : kNames[0];
}

}  // namespace

// The job-storage and accounting step of one DOCUMENTEVENT_STARTDOCPOST; the
// render plug-in's answer lives as long as the helper.
class CCVDocEventHelper {
 public:
  CCVDocEventHelper() = default;
  ~CCVDocEventHelper() {
    if (m_pInfo != nullptr) LocalFree(m_pInfo);
  }
  CCVDocEventHelper(const CCVDocEventHelper&) = delete;
  CCVDocEventHelper& operator=(const CCVDocEventHelper&) = delete;

  BOOL BOnStartDocPost(HANDLE hPrinter, HDC hdc, ULONG cbIn, PVOID pvIn);
  static BOOL BShowJobStorageDialog(HANDLE hPrinter, DWORD dwJobId, HMODULE hEvents, const CVJOBSTORAGEPROMPT& prompt);
  static BOOL BShowManualDuplexPrompt(HANDLE hPrinter, DWORD dwJobId, HMODULE hEvents, const CVDUPLEXDATA& duplex);

 private:
  CVSTARTDOCINFO* m_pInfo = nullptr;
};

BOOL CCVDocEventHelper::BOnStartDocPost(HANDLE hPrinter, HDC hdc, ULONG cbIn, PVOID pvIn) {
  // The user's domain for job accounting, stored once per user.
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVJobAccount", u"Domain Name", &pb, &cb) || pb == nullptr) {
    WCHAR szDomain[256] = {};
    if (CCVCommon::BGetDomainName(szDomain, nullptr)) {
      szDomain[255] = 0;
      CCVUIBase::BWriteSetting(hPrinter, TRUE, u"CVJobAccount", u"Domain Name", reinterpret_cast<const BYTE*>(szDomain),
                               (DWORD)((lstrlenW(szDomain) + 1) * sizeof(WCHAR)), REG_SZ);
    }
  }
  if (pb != nullptr) LocalFree(pb);

  m_pInfo = static_cast<CVSTARTDOCINFO*>(LocalAlloc(LPTR, sizeof(CVSTARTDOCINFO)));
  if (m_pInfo == nullptr) return TRUE;
  // A render plug-in that does not answer leaves the record zero: nothing asked.
  ExtEscape(hdc, kStartDocEscape, 0, nullptr, (int)sizeof(CVSTARTDOCINFO), reinterpret_cast<LPSTR>(m_pInfo));
  const bool fPrompt = m_pInfo->prompt.bShowPrompt == 1;
  const bool fDuplex = m_pInfo->duplex.dwRequested == 1;
  if ((!fPrompt && !fDuplex) || hPrinter == nullptr) return TRUE;
  // The DLL stays loaded: its dialogs run on threads of their own.
  HMODULE hEvents = HLoadEventsModule(hPrinter);
  if (hEvents == nullptr) return TRUE;
  const DWORD dwJobId = JobIdOf(cbIn, pvIn);
  if (fPrompt) BShowJobStorageDialog(hPrinter, dwJobId, hEvents, m_pInfo->prompt);
  if (fDuplex) BShowManualDuplexPrompt(hPrinter, dwJobId, hEvents, m_pInfo->duplex);
  return TRUE;
}

BOOL CCVDocEventHelper::BShowJobStorageDialog(HANDLE hPrinter, DWORD dwJobId, HMODULE hEvents,
                                              const CVJOBSTORAGEPROMPT& prompt) {
  CVJOBSTORAGEDATA data;
  std::memset(&data, 0, sizeof data);
  WCHAR szRecordUser[CV_PROMPT_NAME_CCH] = {};
  std::memcpy(szRecordUser, prompt.szUserName, sizeof szRecordUser);
  szRecordUser[CV_PROMPT_NAME_CCH - 1] = 0;
  CopyField(data.szUserName, CV_JOBSTORAGE_NAME_CCH, szRecordUser);
  if (prompt.bDuplicateNameWord == 1 && prompt.bDuplicateNameOverride == 1) data.dwJobNameRange1 = data.dwJobNameRange2 = 1;

  JOB_INFO_2W* pJob = nullptr;
  if (hPrinter != nullptr) {
    if (dwJobId != 0 && !CCVCommon::BGetJobInfo2(hPrinter, dwJobId, &pJob)) pJob = nullptr;
    if (pJob != nullptr && prompt.bUserNameChosen == 0) {
      // the logon name of the user who prints, in capitals
      WCHAR szLogon[256] = {};
      DWORD cch = 256;
      if (!GetUserNameW(szLogon, &cch)) szLogon[0] = 0;
      szLogon[255] = 0;
      std::memset(data.szUserName, 0, sizeof data.szUserName);
      CopyField(data.szUserName, CV_JOBSTORAGE_NAME_CCH, szLogon);
      for (WCHAR& c : data.szUserName)
        if (c >= u'a' && c <= u'z') c = (WCHAR)(c - u'a' + u'A');
    }
    PRINTER_INFO_2W* pInfo = nullptr;
    if (CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr) {
      CopyField(data.szPrinterName, CV_JOBSTORAGE_PATH_CCH, pInfo->pPrinterName);
      CopyField(data.szPortName, CV_JOBSTORAGE_PATH_CCH, pInfo->pPortName);
      CopyField(data.szLocation, CV_JOBSTORAGE_PATH_CCH, pInfo->pLocation);
    }
    if (pInfo != nullptr) LocalFree(pInfo);
  }
  if (prompt.iStorageWord == 1) {
    WCHAR szRecordJob[CV_PROMPT_NAME_CCH] = {};
    std::memcpy(szRecordJob, prompt.szJobName, sizeof szRecordJob);
    szRecordJob[CV_PROMPT_NAME_CCH - 1] = 0;
    CopyField(data.szJobName, CV_JOBSTORAGE_NAME_CCH, szRecordJob);
  } else if (pJob != nullptr) {
    WCHAR szJob[CV_JOBSTORAGE_NAME_CCH] = {};
    CCVCommon::VMakeJobName(hPrinter, dwJobId, pJob->pDocument, szJob, EncodingName(prompt.iPjlEncoding));
    szJob[CV_JOBSTORAGE_NAME_CCH - 1] = 0;
    CopyField(data.szJobName, CV_JOBSTORAGE_NAME_CCH, szJob);
  }
  if (pJob != nullptr) LocalFree(pJob);

  if (hPrinter != nullptr) {
    ComponentPath(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS, data.szStringModule, CV_JOBSTORAGE_PATH_CCH);
    DWORD dwType = 0, cb = 0;
    WCHAR szGuid[CV_JOBSTORAGE_GUID_CCH + 1] = {};
    if (GetPrinterDataExW(hPrinter, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE, &dwType, reinterpret_cast<LPBYTE>(szGuid),
                          CV_JOBSTORAGE_GUID_CCH * sizeof(WCHAR), &cb) == ERROR_SUCCESS) {
      szGuid[CV_JOBSTORAGE_GUID_CCH - 1] = 0;
      CopyField(data.szUserGuid, CV_JOBSTORAGE_GUID_CCH, szGuid);
    }
    LPWSTR pszHelp = nullptr;
    if (CCVCommon::BGetLocalizedHelpPath(hPrinter, &pszHelp) && pszHelp != nullptr)
      CopyField(data.szHelpFile, CV_JOBSTORAGE_PATH_CCH, pszHelp);
    if (pszHelp != nullptr) LocalFree(pszHelp);
  }
  auto pfnDialog =
      reinterpret_cast<PFN_VJOBSTORAGEDIALOG>(reinterpret_cast<void (*)()>(GetProcAddress(hEvents, CV_VJOBSTORAGEDIALOG_EXPORT)));
  if (pfnDialog != nullptr) pfnDialog(data);
  return TRUE;
}

BOOL CCVDocEventHelper::BShowManualDuplexPrompt(HANDLE hPrinter, DWORD dwJobId, HMODULE hEvents,
                                                const CVDUPLEXDATA& duplex) {
  // A job of raw printer data or plain text is not turned by hand.
  if (dwJobId != 0 && CCVCommon::BIsRawOrTextJob(hPrinter, dwJobId)) return TRUE;
  CCVCommon::VShowManualDuplexDialog(hPrinter, duplex, hEvents, FALSE);
  return TRUE;
}

BOOL CCVOemUI::BHandleDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                    PVOID pvOut, PINT piResult) {
  if (m_pCommon == nullptr) return FALSE;
  std::u16string printer;
  if (m_UIContext.m_pOEMUIParam != nullptr && m_UIContext.m_pOEMUIParam->pPrinterName != nullptr) {
    printer = m_UIContext.m_pOEMUIParam->pPrinterName;
  } else if (hPrinter != nullptr) {
    DWORD cb = 0;
    GetPrinterW(hPrinter, 4, nullptr, 0, &cb);
    if (cb >= sizeof(PRINTER_INFO_4W) && cb < (1u << 20)) {
      auto* pInfo = static_cast<PRINTER_INFO_4W*>(LocalAlloc(LPTR, cb));
      if (pInfo != nullptr && GetPrinterW(hPrinter, 4, reinterpret_cast<LPBYTE>(pInfo), cb, &cb) &&
          pInfo->pPrinterName != nullptr)
        printer = pInfo->pPrinterName;
      if (pInfo != nullptr) LocalFree(pInfo);
    }
  }
  if (CCVCommon::BHasPostScriptPrivateDevmode(hPrinter)) m_UIContext.m_dwPDLType = CV_PDL_PS;

  BOOL fResult = TRUE;
  const int iExtension = ExtensionEventOf(iEsc);
  if (iExtension >= 0 && BLoadExtensionModuleList(hPrinter, printer.empty() ? nullptr : printer.c_str()))
    VFireDocumentExtensionEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, piResult, iExtension);
  if (iEsc == DOCUMENTEVENT_STARTDOCPOST) {
    CCVDocEventHelper helper;
    fResult = helper.BOnStartDocPost(hPrinter, hdc, cbIn, pvIn);
  } else if (iEsc == DOCUMENTEVENT_QUERYFILTER && pvOut != nullptr) {
    // Only the elements the caller allocated, and that its buffer holds, are
    // written; the count needed is always reported. A list that does not fit
    // whole is not claimed as the answer, so every event still comes.
    auto* pFilter = static_cast<DOCEVENT_FILTER*>(pvOut);
    const size_t cbHeader = offsetof(DOCEVENT_FILTER, aDocEventCall);
    if (cbOut >= cbHeader) {
      DWORD cFit = (DWORD)((cbOut - cbHeader) / sizeof(DWORD));
      DWORD c = std::min({kWantedCount, (DWORD)pFilter->cElementsAllocated, cFit});
      for (DWORD i = 0; i < c; i++) pFilter->aDocEventCall[i] = kWantedEvents[i];
      pFilter->cElementsReturned = c;
      pFilter->cElementsNeeded = kWantedCount;
      if (c == kWantedCount && piResult != nullptr) *piResult = DOCUMENTEVENT_SUCCESS;
    }
  }
  return fResult;
}
