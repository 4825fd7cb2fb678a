// Extension modules: the extension-module file (an XML list of DLLs per
// event), the twenty per-event lists, their dispatch, the modules kept
// between a sheet's INIT and DESTROY, the per-process switch and the
// file-name copies.
//
// The modules are outside code that the driver loads into every process
// that opens the driver UI. The file's name can come from the user's own
// registry (the per-user copy), so both the file and the modules it names
// are taken only as bare file names, from the driver directory (or the
// plug-in's own folder); a name with a folder part is refused.
#include <cstring>
#include <new>
#include <string>

#include "common/cvcommon.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

// The position in this table is the event number used throughout. ReadEvent turns an event name
// from the file into this index, and Dispatch uses the same index to pick the list and to name the
// export it calls in each module. Reordering entries would break callers that pass plain numbers,
// such as 13 (DocPropSheetInit) and 15 (DevPropSheetInit), whose modules stay loaded.
const LPCWSTR g_apszExtensionEvents[CV_EXTENSION_EVENT_COUNT] = {
    u"PrinterEventInitPre",  u"PrinterEventInitPost", u"PrinterEventDelete",   u"PrinterEventConnect",
    u"PrinterEventRefresh",  u"DocEventStartDocPre",  u"DocEventCreateDCPre",  u"DocEventCreateDCPost",
    u"DocEventStartDocPost", u"DocEventStartPage",    u"DocEventEndPage",      u"DocEventResetDCPre",
    u"DocEventResetDCPost",  u"DocPropSheetInit",     u"DocPropSheetDestroy",  u"DevPropSheetInit",
    u"DevPropSheetDestroy",  u"DriverEventInit",      u"DriverEventDelete",    u"CommonUIProp",
};

namespace {

constexpr WCHAR kUserRoot[] = u"Software\\Corvane\\";

// Signatures of the module exports, one per family of events. The pointer from GetProcAddress is
// cast to one of them, so the compiler cannot catch a mismatch: a changed parameter or calling
// convention here breaks existing modules at run time.
typedef int(WINAPI* PFN_PrinterEventExt)(LPCWSTR, INT, DWORD, LPARAM);
typedef int(WINAPI* PFN_DocumentEventExt)(HANDLE, HDC, INT, ULONG, PVOID, ULONG, PVOID, PINT);
typedef int(WINAPI* PFN_SheetEventExt)(PROPSHEETUI_INFO*, LPARAM);
typedef int(WINAPI* PFN_DriverEventExt)(DWORD, DWORD, LPBYTE, LPARAM);
typedef int(WINAPI* PFN_CommonUIPropExt)(DWORD, OEMCUIPPARAM*);

// The colon is refused along with the slashes because a name such as "d:x.dll" also leads to
// another folder. Null and empty names are refused too.
bool IsBareFileName(LPCWSTR psz) {
  if (psz == nullptr || *psz == 0) return false;
  std::u16string s = psz;
  return s.find_first_of(u"\\/:") == std::u16string::npos && s != u"." && s != u"..";
}

// The folder of the plug-in module, with its last backslash.
std::u16string PluginFolder() {
  WCHAR sz[256] = {};
  DWORD n = GetModuleFileNameW(HGetPluginModule(), sz, 256);
  // A return value equal to the buffer size means the path was cut, and a cut path would give a
  // wrong folder. The empty result makes ResolveFile give up the fallback.
  if (n == 0 || n >= 256) return u"";
  std::u16string path(sz, n);
  size_t at = path.find_last_of(u'\\');
  return at == std::u16string::npos ? u"" : path.substr(0, at + 1);
}

// The full path of a bare file name: among the driver's files, else beside
// the plug-in module; empty when the name is refused.
std::u16string ResolveFile(HANDLE hPrinter, LPCWSTR pszName) {
  if (!IsBareFileName(pszName)) return u"";
  LPWSTR pszPath = nullptr;
  std::u16string path;
  if (hPrinter != nullptr && CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, pszName) && pszPath != nullptr)
    path = pszPath;
  if (pszPath != nullptr) LocalFree(pszPath);
  // The fallback path is put together without testing that the file exists; a missing file shows
  // up only when it is opened or loaded.
  if (path.empty()) {
    std::u16string folder = PluginFolder();
    if (!folder.empty()) path = folder + pszName;
  }
  return path;
}

// A value of HKEY_CURRENT_USER (the key created when missing) into a
// LocalAlloc'd buffer with room for a terminator.
BOOL BReadRegistryBinary(LPCWSTR pszSubKey, LPCWSTR pszValue, BYTE** ppData) {
  *ppData = nullptr;
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &hKey,
                      nullptr) != ERROR_SUCCESS)
    return FALSE;
  DWORD type = 0, cb = 0;
  BOOL f = FALSE;
  if (RegQueryValueExW(hKey, pszValue, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS && cb > 0 && cb < 65536) {
    // The zeroed extra WCHAR ends a text stored without its terminator: 10 bytes of text get a
    // 12-byte buffer.
    BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb + sizeof(WCHAR)));
    if (pb != nullptr && RegQueryValueExW(hKey, pszValue, nullptr, &type, pb, &cb) == ERROR_SUCCESS) {
      *ppData = pb;
      f = TRUE;
    } else if (pb != nullptr) {
      LocalFree(pb);
    }
  }
  RegCloseKey(hKey);
  return f;
}

// A DWORD value of an open key: at least 4 bytes, its first DWORD.
bool ReadKeyDword(HKEY hKey, LPCWSTR pszValue, DWORD* pdw) {
  // The type is not checked, and a longer value counts by its first 4 bytes. The size is tested
  // again after the second query because the value can change in between. *pdw keeps its old
  // content on failure, so callers set it to 0 first.
  DWORD type = 0, cb = 0;
  if (RegQueryValueExW(hKey, pszValue, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS || cb < sizeof(DWORD) ||
      cb > 65536)
    return false;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
  bool f = pb != nullptr && RegQueryValueExW(hKey, pszValue, nullptr, &type, pb, &cb) == ERROR_SUCCESS &&
           cb >= sizeof(DWORD);
  if (f) std::memcpy(pdw, pb, sizeof(DWORD));
  if (pb != nullptr) LocalFree(pb);
  return f;
}

// The text of a node (its first child's value or its own text).
std::u16string NodeText(IXMLDOMNode* pNode) {
  std::u16string text;
  BSTR b = nullptr;
  if (pNode != nullptr && SUCCEEDED(pNode->get_text(&b)) && b != nullptr) text = b;
  // get_text hands over a BSTR the caller must free; SysFreeString accepts null, so the failure
  // path needs no test of its own.
  SysFreeString(b);
  return text;
}

// Comments and plain text between elements are nodes too, so ReadModule needs this test before it
// goes a level deeper.
bool IsElement(IXMLDOMNode* pNode) {
  DOMNodeType type = NODE_INVALID;
  return pNode != nullptr && SUCCEEDED(pNode->get_nodeType(&type)) && type == NODE_ELEMENT;
}

// The reader of the extension-module file.
class CCVEventHookFile : public CCVUIBase {
 public:
  explicit CCVEventHookFile(LPCWSTR pszPath) : CCVUIBase(CVUIBASE_PLAIN{}) {
    // The constructor cannot report a failure. It leaves m_pEvents null, and PBuildEventLists then
    // answers null.
    if (pszPath != nullptr) BSelectEvents(pszPath);
  }
  ~CCVEventHookFile() override {
    // The destructor body runs before the members are destroyed, so the node list is released
    // while m_Xml still exists.
    if (m_pEvents != nullptr) m_pEvents->Release();
  }

  BOOL BSelectEvents(LPCWSTR pszPath) {
    // The result is ignored on purpose: what counts is whether a document is there afterwards.
    m_Xml.BOpen(pszPath);  // its other selections do not matter here
    IXMLDOMDocument* pDoc = m_Xml.PDocument();
    if (pDoc == nullptr) return FALSE;
    BSTR query = SysAllocString(u"//events/event");
    HRESULT hr = query != nullptr ? pDoc->selectNodes(query, &m_pEvents) : E_OUTOFMEMORY;
    SysFreeString(query);
    return SUCCEEDED(hr) && m_pEvents != nullptr;
  }

  // The twenty lists; null when the file gave no event list.
  CCVEventModuleList* PBuildEventLists() {
    // The caller takes over the array. A document without event elements still gives twenty empty
    // lists rather than null, so BLoadExtensionModuleList counts it as loaded and does not read
    // the file again.
    if (m_pEvents == nullptr) return nullptr;
    auto* pLists = new (std::nothrow) CCVEventModuleList[CV_EXTENSION_EVENT_COUNT];
    if (pLists == nullptr) return nullptr;
    LONG n = 0;
    m_pEvents->get_length(&n);
    for (LONG i = 0; i < n; i++) {
      IXMLDOMNode* pEvent = nullptr;
      if (SUCCEEDED(m_pEvents->get_item(i, &pEvent)) && pEvent != nullptr) {
        ReadEvent(pEvent, pLists);
        pEvent->Release();
      }
    }
    return pLists;
  }

 private:
  // The text of the first child names the event, and the children after it are its modules. A
  // first child reading "DocPropSheetInit" gives index 13, and the modules go to pLists[13]. Two
  // elements for the same event add to the same list, in file order.
  void ReadEvent(IXMLDOMNode* pEvent, CCVEventModuleList* pLists) {
    BSTR name = nullptr;
    if (FAILED(pEvent->get_nodeName(&name)) || name == nullptr || lstrcmpW(name, u"event") != 0) {
      SysFreeString(name);
      return;
    }
    SysFreeString(name);
    IXMLDOMNodeList* pChildren = nullptr;
    if (FAILED(pEvent->get_childNodes(&pChildren)) || pChildren == nullptr) return;
    LONG n = 0;
    pChildren->get_length(&n);
    IXMLDOMNode* pFirst = nullptr;
    // A name that is not in the table leaves -1, and the module loop is then skipped, so an
    // unknown event is ignored without failing the file.
    int index = -1;
    if (n > 0 && SUCCEEDED(pChildren->get_item(0, &pFirst)) && pFirst != nullptr) {
      std::u16string eventName = NodeText(pFirst);
      for (int e = 0; e < CV_EXTENSION_EVENT_COUNT; e++)
        if (eventName == g_apszExtensionEvents[e]) index = e;
      pFirst->Release();
    }
    for (LONG c = 1; index >= 0 && c < n; c++) {
      IXMLDOMNode* pChild = nullptr;
      if (FAILED(pChildren->get_item(c, &pChild)) || pChild == nullptr) break;
      bool fRead = ReadModule(pChild, &pLists[index]);
      pChild->Release();
      // The first child that is not a readable module ends this event's list; the modules before
      // it stay.
      if (!fRead) break;
    }
    pChildren->Release();
  }

  // A module: an element whose first child is an element holding the name.
  bool ReadModule(IXMLDOMNode* pChild, CCVEventModuleList* pList) {
    IXMLDOMNode* pInner = nullptr;
    // A node without children gives a null first child without an error code, so the pointer is
    // tested as well as the result.
    if (!IsElement(pChild) || FAILED(pChild->get_firstChild(&pInner)) || pInner == nullptr) return false;
    bool fOk = false;
    if (IsElement(pInner)) {
      IXMLDOMNode* pText = nullptr;
      if (SUCCEEDED(pInner->get_firstChild(&pText)) && pText != nullptr) {
        std::u16string text = NodeText(pText);
        if (!text.empty()) {
          WCHAR sz[256] = {};
          // A longer name is cut to 255 characters and the terminator.
          lstrcpynW(sz, text.c_str(), 256);
          AppendModuleName(pList, sz);
          fOk = true;
        }
        pText->Release();
      }
    }
    pInner->Release();
    return fOk;
  }

  // The node and its text are two allocations, and the list is touched only when both succeed.
  // LPTR zeroes the node, which makes pNext null and the node a valid tail.
  static bool AppendModuleName(CCVEventModuleList* pList, LPCWSTR pszName) {
    auto* pNode = static_cast<CVEVENTMODULENODE*>(LocalAlloc(LPTR, sizeof(CVEVENTMODULENODE)));
    if (pNode == nullptr) return false;
    size_t cch = (size_t)lstrlenW(pszName) + 1;
    pNode->pszName = static_cast<LPWSTR>(LocalAlloc(LPTR, cch * sizeof(WCHAR)));
    if (pNode->pszName == nullptr) {
      LocalFree(pNode);
      return false;
    }
    std::memcpy(pNode->pszName, pszName, cch * sizeof(WCHAR));
    if (pList->pFirst == nullptr) {
      // Dispatch starts at pCursor, not pFirst, so the first node has to set both.
      pList->pFirst = pList->pCursor = pNode;
    } else {
      CVEVENTMODULENODE* p = pList->pFirst;
      while (p->pNext != nullptr) p = p->pNext;
      // Modules are called in list order, so appending at the tail keeps the order of the file.
      p->pNext = pNode;
    }
    return true;
  }

  CCVXmlHelper m_Xml;
  IXMLDOMNodeList* m_pEvents = nullptr;
};

}  // namespace

BOOL CCVOemUI::BLoadExtensionModuleList(HANDLE hPrinter, LPCWSTR pszName) {
  // The lists are read once per plug-in object. A failed load leaves the pointer null, so the next
  // call tries again.
  if (m_pEventLists != nullptr) return TRUE;
  if (pszName == nullptr) return FALSE;
  LPWSTR pszFile = nullptr;
  // The driver's machine-wide entry comes first, and the user's saved copy is read only when that
  // fails. Either way pszFile is a LocalAlloc'd text to be freed here.
  if (!BGetExtensionFileName(hPrinter, pszName, &pszFile) && !BGetSavedExtensionFileName(pszName, &pszFile)) return FALSE;
  std::u16string path = ResolveFile(hPrinter, pszFile);
  LocalFree(pszFile);
  if (path.empty()) return FALSE;
  // The reader lives only in this function. The lists stay valid after it because their nodes hold
  // copies of the names, not references into the document.
  CCVEventHookFile file(path.c_str());
  m_pEventLists = file.PBuildEventLists();
  return m_pEventLists != nullptr;
}

namespace {

// Walks one event's list: each module loaded, its export called, freed
// again (kept at the sheet INIT events 13 and 15).
template <class Call>
int Dispatch(CCVOemUI& plugin, int iEvent, HANDLE hPrinter, Call call) {
  // The result is that of the last export called, or 0 when none was. A module without the export
  // is loaded and released without changing it.
  if (plugin.m_pEventLists == nullptr || iEvent < 0 || iEvent >= CV_EXTENSION_EVENT_COUNT) return 0;
  LPSTR pszExport = nullptr;
  if (!CCVCommon::BWideToNarrow(g_apszExtensionEvents[iEvent], &pszExport, CP_ACP) || pszExport == nullptr) return 0;
  CCVEventModuleList& list = plugin.m_pEventLists[iEvent];
  int result = 0;
  while (list.pCursor != nullptr) {
    CVEVENTMODULENODE* pNode = list.pCursor;
    // The cursor moves on before the module is tried, so each continue below goes to the next node
    // instead of trying the same one forever.
    list.pCursor = pNode->pNext;
    std::u16string path = ResolveFile(hPrinter, pNode->pszName);
    if (path.empty()) continue;
    // With this flag Windows looks for the module's own dependent DLLs in the module's folder
    // rather than in that of the running application. It needs a full path, which ResolveFile
    // supplies.
    HMODULE hModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (hModule == nullptr) continue;
    FARPROC pfn = GetProcAddress(hModule, pszExport);
    if (pfn != nullptr) result = call(pfn);
    // Code and data a module hands to the sheet at INIT must stay mapped while the sheet is open,
    // so its handle is kept for VFreeExtensionModules. For other events the reference is dropped
    // at once.
    if (iEvent == 13 || iEvent == 15) plugin.m_KeptModules.push_back(hModule);
    else FreeLibrary(hModule);
  }
  // Without this reset the cursor would stay null, and the next firing of the same event would
  // call nothing.
  list.pCursor = list.pFirst;
  LocalFree(pszExport);
  return result;
}

// Without the UI parameter the handle is null, and ResolveFile then looks only beside the plug-in
// module.
HANDLE SheetPrinter(CCVOemUI& plugin) {
  return plugin.m_UIContext.m_pOEMUIParam != nullptr ? plugin.m_UIContext.m_pOEMUIParam->hPrinter : nullptr;
}

}  // namespace

int CCVOemUI::VFirePrinterExtensionEvent(LPCWSTR pszPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam,
                                         int iEvent) {
  if (pszPrinterName == nullptr) return 0;
  std::u16string name = pszPrinterName;
  HANDLE hPrinter = nullptr;
  // The caller gives only a name, but Dispatch needs a handle to find the driver directory. The
  // handle stays open until the last module has been called.
  if (!OpenPrinterW(name.data(), &hPrinter, nullptr)) return 0;
  int r = Dispatch(*this, iEvent, hPrinter, [&](FARPROC pfn) {
    return reinterpret_cast<PFN_PrinterEventExt>(pfn)(pszPrinterName, iDriverEvent, dwFlags, lParam);
  });
  ClosePrinter(hPrinter);
  return r;
}

int CCVOemUI::VFireDocumentExtensionEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                          PVOID pvOut, PINT piResult, int iEvent) {
  return Dispatch(*this, iEvent, hPrinter, [&](FARPROC pfn) {
    return reinterpret_cast<PFN_DocumentEventExt>(pfn)(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, piResult);
  });
}

int CCVOemUI::IFirePropSheetExtensionEvent(PROPSHEETUI_INFO* pInfo, LPARAM lParam, int iEvent) {
  int r = Dispatch(*this, iEvent, SheetPrinter(*this), [&](FARPROC pfn) {
    return reinterpret_cast<PFN_SheetEventExt>(pfn)(pInfo, lParam);
  });
  // At 14 or 16 the module is loaded again, its DESTROY export runs, and only then is the INIT
  // reference given up. A module loaded once at 13 thus goes from 1 to 2, back to 1 after the call
  // and to 0 here. Freeing before the dispatch could unload it and lose its state.
  if (iEvent != 13 && iEvent != 15) VFreeExtensionModules();
  return r;
}

int CCVOemUI::VFireDriverExtensionEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam,
                                        int iEvent) {
  return Dispatch(*this, iEvent, SheetPrinter(*this), [&](FARPROC pfn) {
    return reinterpret_cast<PFN_DriverEventExt>(pfn)(dwDriverEvent, dwLevel, pDriverInfo, lParam);
  });
}

int CCVOemUI::VFireCommonUIPropExtensionEvent(DWORD dwMode, OEMCUIPPARAM* pParam, int iEvent) {
  return Dispatch(*this, iEvent, SheetPrinter(*this), [&](FARPROC pfn) {
    return reinterpret_cast<PFN_CommonUIPropExt>(pfn)(dwMode, pParam);
  });
}

void CCVOemUI::VFreeExtensionModules() {
  // A module kept twice is in the list twice, so each load is matched by one FreeLibrary. Clearing
  // the list afterwards makes a second call harmless.
  for (HMODULE h : m_KeptModules) FreeLibrary(h);
  m_KeptModules.clear();
}

// ---- the per-process switch

BOOL CCVOemUI::BIsExtensionDisabledForProcess(const PRIVATEDEVMODE* pdm) {
  WCHAR szPath[260] = {};
  if (!CCVCommon::BBuildProcessKeyPath(pdm, szPath, 260)) return FALSE;
  HKEY hKey = nullptr;
  // The key is opened, not created, so merely asking leaves nothing in the registry. A missing key
  // or value, or a value other than 1, means not disabled.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, szPath, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  DWORD dw = 0;
  bool f = ReadKeyDword(hKey, u"DisableDPSExtension", &dw) && dw == 1;
  RegCloseKey(hKey);
  return f;
}

void CCVOemUI::VSetExtensionDisabledForProcess(const PRIVATEDEVMODE* pdm) {
  WCHAR szPath[260] = {};
  if (!CCVCommon::BBuildProcessKeyPath(pdm, szPath, 260)) return;
  HKEY hKey = nullptr;
  // Unlike the query, this creates the key when it is missing. The same pdm must be given to the
  // query and to the clearing function, since the path is built from it.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, szPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                      nullptr) != ERROR_SUCCESS)
    return;
  DWORD one = 1;
  RegSetValueExW(hKey, u"DisableDPSExtension", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(hKey);
}

void CCVOemUI::VClearExtensionDisabledForProcess(const PRIVATEDEVMODE* pdm) {
  WCHAR szPath[260] = {};
  if (!CCVCommon::BBuildProcessKeyPath(pdm, szPath, 260)) return;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, szPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return;
  RegDeleteValueW(hKey, u"DisableDPSExtension");
  RegCloseKey(hKey);
  // The key goes after its handle is closed. RegDeleteKeyW refuses a key that has sub-keys, so in
  // that case only the value is gone.
  RegDeleteKeyW(HKEY_CURRENT_USER, szPath);
}

void CCVOemUI::VDeleteStaleProcessKey() {
  WCHAR szPath[260] = {};
  // Here the path is built without a devmode, and the key goes together with everything below it.
  if (CCVCommon::BBuildProcessKeyPath(nullptr, szPath, 260)) RegDeleteTreeW(HKEY_CURRENT_USER, szPath);
}

// ---- the file name and its per-user copy

BOOL CCVOemUI::BGetDriverRegistryPath(HANDLE hPrinter, LPWSTR* ppszDriver) {
  *ppszDriver = nullptr;
  if (hPrinter == nullptr) return FALSE;
  DWORD cb = 0;
  // This call is expected to fail; it only fills in the size needed.
  GetPrinterDriverW(hPrinter, nullptr, 1, nullptr, 0, &cb);
  if (cb == 0 || cb > (1u << 20)) return FALSE;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
  BOOL f = FALSE;
  if (pb != nullptr && GetPrinterDriverW(hPrinter, nullptr, 1, pb, cb, &cb)) {
    LPWSTR pszName = reinterpret_cast<DRIVER_INFO_1W*>(pb)->pName;
    if (pszName != nullptr) {
      // pName points into pb, so the text is copied before pb is freed. What the caller receives
      // is the driver's name, to be released with LocalFree.
      size_t cch = (size_t)lstrlenW(pszName) + 1;
      *ppszDriver = static_cast<LPWSTR>(LocalAlloc(LPTR, cch * sizeof(WCHAR)));
      if (*ppszDriver != nullptr) {
        std::memcpy(*ppszDriver, pszName, cch * sizeof(WCHAR));
        f = TRUE;
      }
    }
  }
  if (pb != nullptr) LocalFree(pb);
  return f;
}

// The driver name read from the printer is tried first, and pszName only when that gives no key,
// for example with a null handle. m_pCommon is used without a test, so the caller must have
// checked it. The result is freed by the caller with LocalFree.
LPWSTR CCVOemUI::PszDriverKey(HANDLE hPrinter, LPCWSTR pszName) {
  LPWSTR pszKey = nullptr;
  LPWSTR pszDriver = nullptr;
  if (BGetDriverRegistryPath(hPrinter, &pszDriver) && pszDriver != nullptr)
    m_pCommon->BGetDriverDirectory(hPrinter, pszDriver, &pszKey);
  if (pszDriver != nullptr) LocalFree(pszDriver);
  if (pszKey == nullptr && pszName != nullptr) m_pCommon->BGetDriverDirectory(hPrinter, pszName, &pszKey);
  return pszKey;
}

// The name comes from HKEY_LOCAL_MACHINE under the driver's key. On TRUE the caller owns the text;
// on FALSE *ppszFile is null, which lets BLoadExtensionModuleList go on to the saved copy without
// freeing anything.
BOOL CCVOemUI::BGetExtensionFileName(HANDLE hPrinter, LPCWSTR pszName, LPWSTR* ppszFile) {
  *ppszFile = nullptr;
  if (m_pCommon == nullptr) return FALSE;
  LPWSTR pszKey = PszDriverKey(hPrinter, pszName);
  if (pszKey == nullptr) return FALSE;
  HKEY hKey = nullptr;
  BOOL f = FALSE;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    DWORD type = 0, cb = 0;
    // An empty value, or one of 4096 bytes or more, counts as no file name.
    if (RegQueryValueExW(hKey, u"DEMFileName", nullptr, &type, nullptr, &cb) == ERROR_SUCCESS && cb > 0 && cb < 4096) {
      // room for one more character: a value stored without its terminator still ends
      auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, cb + sizeof(WCHAR)));
      if (psz != nullptr && RegQueryValueExW(hKey, u"DEMFileName", nullptr, &type, reinterpret_cast<LPBYTE>(psz), &cb) ==
                                ERROR_SUCCESS) {
        *ppszFile = psz;
        f = TRUE;
      } else if (psz != nullptr) {
        LocalFree(psz);
      }
    }
    RegCloseKey(hKey);
  }
  LocalFree(pszKey);
  return f;
}

BOOL CCVOemUI::BGetSavedExtensionFileName(LPCWSTR pszName, LPWSTR* ppszFile) {
  *ppszFile = nullptr;
  if (pszName == nullptr) return FALSE;
  std::u16string key = std::u16string(kUserRoot) + u"DEMFileData\\" + pszName;
  // The fixed part has 29 characters (17 + 12), so names of up to 226 characters pass.
  if (key.size() >= 256) return FALSE;
  BYTE* pb = nullptr;
  if (!BReadRegistryBinary(key.c_str(), u"DEMFile", &pb)) return FALSE;
  *ppszFile = reinterpret_cast<LPWSTR>(pb);
  return TRUE;
}

BOOL CCVOemUI::BSaveExtensionFileCopy(LPCWSTR pszName, HANDLE hPrinter) {
  if (pszName == nullptr) return FALSE;
  std::u16string key = std::u16string(kUserRoot) + u"DEMFileData\\" + pszName;
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hKey, nullptr) != ERROR_SUCCESS)
    return FALSE;
  LPWSTR pszFile = nullptr;
  BOOL f = FALSE;
  if (BGetExtensionFileName(hPrinter, pszName, &pszFile) && pszFile != nullptr) {
    // The size is in bytes and includes the terminator: "a.xml" is stored as 12 bytes.
    f = RegSetValueExW(hKey, u"DEMFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(pszFile),
                       (DWORD)((lstrlenW(pszFile) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
    LocalFree(pszFile);
  }
  RegCloseKey(hKey);
  return f;
}

void CCVOemUI::VStoreExtensionFileName(LPCWSTR pszPrinter, HANDLE hPrinter) {
  HANDLE h = hPrinter;
  bool fOpened = false;
  if (h == nullptr && pszPrinter != nullptr) {
    std::u16string name = pszPrinter;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return;
    // Only a handle opened here is closed at the end; one passed in stays with the caller.
    fOpened = true;
  }
  LPWSTR pszDriver = nullptr;
  if (BGetDriverRegistryPath(h, &pszDriver) && pszDriver != nullptr) {
    LPWSTR pszFile = nullptr;
    // The name is read first only to see that there is one. BSaveExtensionFileCopy creates its key
    // before it reads the name, so calling it without this test would leave an empty key for
    // drivers that have no such file.
    if (BGetExtensionFileName(h, pszDriver, &pszFile)) BSaveExtensionFileCopy(pszDriver, h);
    if (pszFile != nullptr) LocalFree(pszFile);
  }
  if (pszDriver != nullptr) LocalFree(pszDriver);
  if (fOpened) ClosePrinter(h);
}

// The switch belongs to the driver, so the key is found from the printer's driver name alone, with
// no fallback name. A null handle, a missing key or value, or a value other than 1 gives FALSE.
BOOL CCVOemUI::BIsPSDocumentEventEnabled(HANDLE hPrinter) {
  if (m_pCommon == nullptr) return FALSE;
  LPWSTR pszDriver = nullptr;
  LPWSTR pszKey = nullptr;
  if (BGetDriverRegistryPath(hPrinter, &pszDriver) && pszDriver != nullptr)
    m_pCommon->BGetDriverDirectory(hPrinter, pszDriver, &pszKey);
  if (pszDriver != nullptr) LocalFree(pszDriver);
  if (pszKey == nullptr) return FALSE;
  HKEY hKey = nullptr;
  DWORD dw = 0;
  bool f = false;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    f = ReadKeyDword(hKey, u"EnablePSDocumentEvent", &dw) && dw == 1;
    RegCloseKey(hKey);
  }
  LocalFree(pszKey);
  return f;
}
