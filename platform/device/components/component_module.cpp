// One module of the device-communication component. The classes it serves
// are chosen when it is built: the probe (cvxbpro), the device session and
// request (cvxbmiapi), the component test object (cvxbidi); the proxy
// modules (cvxbproPS, Cvxbidips) serve no class and register the entries of
// the interfaces they stand for under HKEY_CLASSES_ROOT\Interface.
#include <iterator>
#include <string>

#include "platform/base/module.h"
#include "platform/base/wstring.h"
#include "platform/com/com.h"
#include "platform/device/devicecomm.h"
#include "platform/registry/registry.h"


namespace {

// Answers COM's standard DLL entry points for whichever module the build macro selects. The macro
// fixes two tables, classes and interfaces, and in each build one of them is empty. DllMain stores
// the module handle, from which DllRegisterServer later derives the path to register. Class
// lookups and class registration are handed to cvx::device, while interface entries are written
// and removed here.
HINSTANCE g_module = nullptr;

#if defined(CVX_DEVICE_MODULE_CVXBPRO)
const CLSID kClasses[] = {CLSID_CVBidiProbe};
// Null with a count of 0 lets the interface loops below compile in every build and run zero times
// here.
const IID* const kInterfaces = nullptr;
constexpr size_t kInterfaceCount = 0;
#elif defined(CVX_DEVICE_MODULE_CVXBMIAPI)
const CLSID kClasses[] = {CLSID_CVDeviceSession, CLSID_CVOidRequest};
const IID* const kInterfaces = nullptr;
constexpr size_t kInterfaceCount = 0;
#elif defined(CVX_DEVICE_MODULE_CVXBIDI)
const CLSID kClasses[] = {CLSID_CVBidiComponent};
const IID* const kInterfaces = nullptr;
constexpr size_t kInterfaceCount = 0;
#elif defined(CVX_DEVICE_MODULE_CVXBPROPS)
const CLSID* const kClasses = nullptr;
const IID kInterfaceList[] = {IID_ICVBidiProbe};
const IID* const kInterfaces = kInterfaceList;
constexpr size_t kInterfaceCount = 1;
#elif defined(CVX_DEVICE_MODULE_CVXBIDIPS)
const CLSID* const kClasses = nullptr;
const IID kInterfaceList[] = {IID_ICVBidiComponent};
const IID* const kInterfaces = kInterfaceList;
constexpr size_t kInterfaceCount = 1;
#else
#error "which module of the device-communication component?"
#endif

constexpr size_t ClassCount() {
#if defined(CVX_DEVICE_MODULE_CVXBPROPS) || defined(CVX_DEVICE_MODULE_CVXBIDIPS)
  // kClasses is a null pointer in these builds, and std::size accepts only arrays, so the zero is
  // spelled out.
  return 0;
#else
  return std::size(kClasses);
#endif
}

std::u16string ModulePath() {
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
  // A return equal to the buffer size means the path was cut off; it counts as failure, so a
  // truncated path is never registered.
  if (n == 0 || n >= MAX_PATH) return {};
  return std::u16string(path, n);
}

std::u16string InterfaceKey(REFIID iid) {
  WCHAR text[40];
  StringFromGUID2(iid, text, 40);
  return std::u16string(u"Interface\\") + text;
}

}  // namespace

CVX_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // With a null handle GetModuleFileNameW would name the host executable instead of this DLL.
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

CVX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (size_t i = 0; i < ClassCount(); ++i)
    if (kClasses[i] == clsid) return cvx::device::GetComponentClassObject(clsid, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_FALSE keeps the DLL loaded when COM looks for unused libraries, so no count of live objects is
// needed here.
CVX_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }

CVX_EXPORT HRESULT DllRegisterServer() {
  std::u16string path = ModulePath();
  if (path.empty()) return E_UNEXPECTED;
  // Class modules finish here; only the proxy modules reach the loop.
  if (ClassCount()) return cvx::device::RegisterComponentClasses(kClasses, ClassCount(), path.c_str());
  for (size_t i = 0; i < kInterfaceCount; ++i) {
    std::u16string key = InterfaceKey(kInterfaces[i]) + u"\\ProxyStubClsid32";
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    WCHAR text[40];
    StringFromGUID2(kInterfaces[i], text, 40);
    // A GUID in braces is 38 characters; with the terminator, which REG_SZ data should include,
    // that makes 39.
    rc = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 39 * sizeof(WCHAR));
    // Closed before rc is tested, so the failure return does not leak the key.
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  }
  return S_OK;
}

CVX_EXPORT HRESULT DllUnregisterServer() {
  if (ClassCount()) return cvx::device::UnregisterComponentClasses(kClasses, ClassCount());
  for (size_t i = 0; i < kInterfaceCount; ++i) {
    // Removes the interface's whole key, not just ProxyStubClsid32. A key already gone counts as
    // success, so unregistering twice works.
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, InterfaceKey(kInterfaces[i]).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(rc);
  }
  return S_OK;
}
