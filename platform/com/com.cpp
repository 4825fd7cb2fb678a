/*
 * Provides the COM basics for a process: apartment counting per thread, task memory, GUID creation
 * and text, and the lookup of class objects. CoCreateInstance gets a factory from
 * CoGetClassObject, which tries objects registered by the program, then the system's own getters,
 * loading the XML library if needed, and last a server module named in the registry. That lookup
 * needs a prior CoInitializeEx on the calling thread, or a multithreaded apartment alive on
 * another. One mutex guards both class lists and is let go before class objects, getters or
 * modules are called.
 */
#include "platform/com/com.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/module.h"
#include "platform/registry/registry.h"
#include "platform/xml/xmldom.h"

namespace {

// ---- apartments

struct ThreadApartment {
  // Counts the successful CoInitializeEx calls not yet undone on this thread. `model` has meaning
  // only while this is above 0.
  int count = 0;
  DWORD model = COINIT_MULTITHREADED;
};
thread_local ThreadApartment t_apartment;
// Threads of the process in the multithreaded apartment; while there is one,
// every thread may use COM (as the implicit multithreaded apartment).
std::atomic<int> g_mtaThreads{0};

bool ComUsable() { return t_apartment.count > 0 || g_mtaThreads.load() > 0; }

// ---- GUID text

constexpr int kGuidChars = 38;  // without the terminator

// Returns -1 for anything that is not a hex digit, the terminator included.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at s[pos]; false on anything else.
bool ReadHex(const OLECHAR* s, int pos, int digits, uint32_t* out) {
  // Holds at most 8 digits. "1F" gives 1, then 1 * 16 + 15 = 31.
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexValue(s[pos + i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", nothing before or after.
bool ParseGuid(const OLECHAR* s, GUID* g) {
  // Proves that all 38 characters exist before the fixed positions below are read, and stops at
  // the first terminator so that a short string is not overrun.
  for (int i = 0; i < kGuidChars; ++i)
    if (s[i] == 0) return false;
  if (s[kGuidChars] != 0) return false;
  if (s[0] != u'{' || s[9] != u'-' || s[14] != u'-' || s[19] != u'-' || s[24] != u'-' || s[37] != u'}') return false;
  uint32_t v = 0;
  // Filled locally and copied out only at the end, so a failed parse leaves *g alone.
  // CLSIDFromString counts on this to keep CLSID_NULL in its output.
  GUID r{};
  if (!ReadHex(s, 1, 8, &v)) return false;
  r.Data1 = v;
  if (!ReadHex(s, 10, 4, &v)) return false;
  r.Data2 = static_cast<WORD>(v);
  if (!ReadHex(s, 15, 4, &v)) return false;
  r.Data3 = static_cast<WORD>(v);
  // Start of each two-digit byte of Data4. The step from 22 to 25 skips the dash at 24.
  static const int kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(s, kBytePos[i], 2, &v)) return false;
    r.Data4[i] = static_cast<BYTE>(v);
  }
  *g = r;
  return true;
}

// On success the caller owns the text and frees it with CoTaskMemFree.
HRESULT AllocGuidText(REFGUID g, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  StringFromGUID2(g, *out, kGuidChars + 1);
  return S_OK;
}

// ---- class registry

struct ClassEntry {
  // One registration by CoRegisterClassObject. It owns a reference on `object`, which
  // CoRevokeClassObject gives back.
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  DWORD context;
  DWORD flags;
  // Such an entry is passed over by lookups but stays in the list, so its cookie can still be
  // revoked.
  bool used;  // a single-use registration that has been handed out
};

// Guards Classes(), SystemClasses() and g_nextCookie. It is not recursive, so nothing that may
// call back into these functions should run under it.
std::mutex g_classMutex;
std::vector<ClassEntry>& Classes() {
  static auto* classes = new std::vector<ClassEntry>;
  return *classes;
}
// Starts at 1 because CoRegisterClassObject stores 0 to show that nothing was registered.
DWORD g_nextCookie = 1;

struct SystemClass {
  CLSID clsid;
  cvx::com::SystemClassGetter getter;
};
// Built on first use, so a class can register itself from a static initialiser, and never
// destroyed, so it outlasts other statics at exit.
std::vector<SystemClass>& SystemClasses() {
  static auto* classes = new std::vector<SystemClass>;
  return *classes;
}

// The test control's sequence of GUIDs (cvx::testing::SetGuidSequence).
struct GuidSequence {
  // Has its own lock, apart from the class mutex. `next` is the value the next CoCreateGuid call
  // returns while `on` is set.
  std::mutex mutex;
  bool on = false;
  GUID next{};
};
GuidSequence& Sequence() {
  static GuidSequence seq;
  return seq;
}

// A class registered in the class registry by its server module
// (HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 naming the module): the
// module is loaded, and stays loaded, and its DllGetClassObject is asked.
HRESULT RegisteredServerClass(REFCLSID rclsid, REFIID riid, void** ppv) {
  OLECHAR guid[kGuidChars + 1];
  StringFromGUID2(rclsid, guid, kGuidChars + 1);
  std::u16string key = std::u16string(u"CLSID\\") + guid + u"\\InprocServer32";
  OLECHAR path[MAX_PATH];
  // The size is in bytes, not characters, as the registry call expects.
  DWORD size = sizeof path;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS ||
      path[0] == 0)
    return REGDB_E_CLASSNOTREG;
  // There is no matching FreeLibrary: the class objects handed out run code inside the module.
  HMODULE module = LoadLibraryW(path);
  if (!module) return CO_E_DLLNOTFOUND;
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
  auto get = reinterpret_cast<GetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) return CO_E_ERRORINDLL;
  return get(rclsid, riid, ppv);
}

// The getter of a class of the system, null when none is registered.
cvx::com::SystemClassGetter SystemGetter(REFCLSID rclsid) {
  std::lock_guard<std::mutex> lock(g_classMutex);
  // The first match wins if a class was registered twice.
  for (const SystemClass& c : SystemClasses())
    if (c.clsid == rclsid) return c.getter;
  return nullptr;
}

// The system's classes that live in a library of the platform of their own,
// loaded at the first instance asked for, as a class's server module is:
// the XML document and namespace manager, with the XML parser below them,
// which a program that reads no XML never maps. Its classes register
// themselves as it loads. S_FALSE for a class not served by such a library;
// CO_E_DLLNOTFOUND when its library cannot be loaded (LastModuleError()
// says why).
HRESULT LoadClassLibrary(REFCLSID rclsid) {
  if (!IsXmlLibraryClass(rclsid)) return S_FALSE;
  return cvx::base::LoadPlatformLibrary("libcvxplatform_xml.so") != nullptr ? S_OK : CO_E_DLLNOTFOUND;
}

}  // namespace

void cvx::com::RegisterSystemClass(REFCLSID clsid, SystemClassGetter getter) {
  std::lock_guard<std::mutex> lock(g_classMutex);
  SystemClasses().push_back(SystemClass{clsid, getter});
}

extern "C" {

// Asks for a single-threaded apartment, so it fails with RPC_E_CHANGED_MODE on a thread that is
// already multithreaded.
HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved) return E_INVALIDARG;
  if (dwCoInit & ~DWORD(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY))
    return E_INVALIDARG;
  // COINIT_MULTITHREADED is 0, so a call without the apartment flag asks for the multithreaded
  // model. The other two flags are accepted but have no effect.
  DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  ThreadApartment& a = t_apartment;
  if (a.count > 0) {
    // The count is left as it was, so this failure must not be paired with a CoUninitialize.
    // S_FALSE below does count and needs one.
    if (a.model != model) return RPC_E_CHANGED_MODE;
    ++a.count;
    return S_FALSE;
  }
  a.count = 1;
  a.model = model;
  // Reached only on a thread's first call, so g_mtaThreads counts threads and not nested calls.
  if (model == COINIT_MULTITHREADED) ++g_mtaThreads;
  return S_OK;
}

void CoUninitialize() {
  ThreadApartment& a = t_apartment;
  // A surplus call is ignored; otherwise the count would go negative and upset later calls.
  if (a.count == 0) return;
  if (--a.count == 0 && a.model == COINIT_MULTITHREADED) --g_mtaThreads;
}

// malloc(0) may return null, which callers would take for lack of memory, so one byte is asked for
// instead.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

// A null block makes this an allocation and size 0 makes it a free that returns null. When realloc
// fails it also returns null, but the old block then still belongs to the caller.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  if (cvx::base::InjectedFailure("CoCreateGuid")) return HRESULT_FROM_WIN32(GetLastError());
  {
    GuidSequence& seq = Sequence();
    std::lock_guard<std::mutex> lock(seq.mutex);
    if (seq.on) {
      GUID g = seq.next;
      // Only Data1 moves on, so the GUIDs in a sequence differ in their first eight digits alone.
      ++seq.next.Data1;
      *pguid = g;
      return S_OK;
    }
  }
  BYTE b[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until all 16 are there.
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    }
    got += static_cast<size_t>(n);
  }
  GUID g;
  std::memcpy(&g, b, sizeof g);
  // Replaces the top four bits: 0xABCD becomes 0x4BCD. The next line does the same for the top two
  // bits of Data4[0], where 0xFF becomes 0xBF.
  g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);         // version 4
  g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);       // RFC 4122 variant
  *pguid = g;
  return S_OK;
}

// cchMax counts characters, terminator included. The result is 39 on success, or 0 with nothing
// written when the buffer is missing or too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < kGuidChars + 1) return 0;
  char text[kGuidChars + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(rguid.Data1), rguid.Data2, rguid.Data3, rguid.Data4[0], rguid.Data4[1],
                rguid.Data4[2], rguid.Data4[3], rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
  for (int i = 0; i <= kGuidChars; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  return kGuidChars + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return AllocGuidText(rclsid, lplpsz); }

HRESULT StringFromIID(REFIID riid, LPOLESTR* lplpsz) { return AllocGuidText(riid, lplpsz); }

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = IID_NULL;
    return S_OK;
  }
  // On malformed text *lpiid keeps its old value, unlike in CLSIDFromString, which clears its
  // output first.
  return ParseGuid(lpsz, lpiid) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = CLSID_NULL;
  std::u16string key(lpszProgID);
  key += u"\\CLSID";
  OLECHAR text[64];
  DWORD size = sizeof text;
  // Reads the default value of the key ProgID\CLSID. A missing key, a value that is no string or
  // one too long for the buffer all give CO_E_CLASSSTRING, with CLSID_NULL in the output.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return CO_E_CLASSSTRING;
  return ParseGuid(text, lpclsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = CLSID_NULL;
  if (!lpsz) return S_OK;
  if (ParseGuid(lpsz, pclsid)) return S_OK;
  // Text that opens with a brace was meant as a GUID, so it is reported as malformed rather than
  // looked up as a ProgID. An empty string ends here too.
  if (lpsz[0] == u'{' || lpsz[0] == 0) return CO_E_CLASSSTRING;
  return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
  // Cleared before the checks, so the caller sees 0 on every failure. A null pointer is refused
  // below, since without the cookie the class could not be revoked.
  if (lpdwRegister) *lpdwRegister = 0;
  if (!pUnk || !lpdwRegister || !(dwClsContext & CLSCTX_ALL)) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(g_classMutex);
  // Two registrations of one class may stand side by side if their contexts share no bit. A
  // used-up single-use entry does not block a new one.
  for (const ClassEntry& e : Classes())
    if (e.clsid == rclsid && !e.used && (e.context & dwClsContext)) return CO_E_OBJISREG;
  pUnk->AddRef();
  DWORD cookie = g_nextCookie++;
  Classes().push_back(ClassEntry{cookie, rclsid, pUnk, dwClsContext, flags, false});
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_classMutex);
    auto& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        classes.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  // Done after the lock is gone, because the last release may destroy the object, and its cleanup
  // may call back into COM.
  object->Release();
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!ComUsable()) return CO_E_NOTINITIALIZED;
  IUnknown* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_classMutex);
    for (ClassEntry& e : Classes()) {
      if (e.clsid == rclsid && !e.used && (e.context & dwClsContext)) {
        object = e.object;
        // The reference is taken under the lock, so a CoRevokeClassObject on another thread cannot
        // free the object before it is used below.
        object->AddRef();
        // Without either flag the registration is single-use. Marking it under the lock ensures
        // that two threads cannot both get it.
        if (!(e.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE))) e.used = true;
        break;
      }
    }
  }
  if (!object && (dwClsContext & CLSCTX_INPROC_SERVER)) {
    cvx::com::SystemClassGetter systemGetter = SystemGetter(rclsid);
    if (!systemGetter) {
      // Must run without g_classMutex: the library's classes call RegisterSystemClass while it
      // loads, and that takes the mutex. This is also why the getter is looked up a second time
      // afterwards.
      const HRESULT loaded = LoadClassLibrary(rclsid);
      if (FAILED(loaded)) return loaded;
      if (loaded == S_OK) systemGetter = SystemGetter(rclsid);
    }
    if (systemGetter) return systemGetter(riid, ppv);
  }
  // The registry comes last, and only for in-process requests, so an object registered by the
  // program or a system class takes precedence over a server module.
  if (!object) return (dwClsContext & CLSCTX_INPROC_SERVER) ? RegisteredServerClass(rclsid, riid, ppv)
                                                             : REGDB_E_CLASSNOTREG;
  // The object is asked outside the lock: it may call back into COM.
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// The factory is needed only for this one call and is released whether or not it made an object.
// The outer object is passed on to it unchecked.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  // Makes sure the caller sees null on failure, whatever the factory left there.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

}  // extern "C"

namespace cvx::testing {
// Null switches back to random GUIDs. Otherwise *first is copied and is itself the first value
// handed out.
void SetGuidSequence(const GUID* first) {
  GuidSequence& seq = Sequence();
  std::lock_guard<std::mutex> lock(seq.mutex);
  seq.on = first != nullptr;
  if (first) seq.next = *first;
}
}  // namespace cvx::testing
