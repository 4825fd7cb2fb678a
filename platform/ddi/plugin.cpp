// The render plug-in as the core loads it, and the helper interface the
// core hands it (IPrintOemDriverUni and the DRVPROCS entries).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/wstring.h"
#include "platform/ddi/rendercore_internal.h"

namespace cvx::ddi {

namespace {

// Each UTF-16 unit above 0x7F becomes one '?', so a surrogate pair gives two. The result serves
// error messages only; the module is loaded with the unchanged path.
std::string Narrow(const std::u16string& s) {
  std::string o;
  for (char16_t c : s) o.push_back(c < 0x80 ? (char)c : '?');
  return o;
}

}  // namespace

// ------------------------------------------------------------ the plug-in
std::shared_ptr<PluginHost> PluginHost::Load(const std::u16string& modulePath, std::string* error) {
  // Each resource goes into *h as soon as it is known to be good. A failed step returns nullptr,
  // which drops the only reference to *h, and the destructor then gives back whatever had been
  // stored by that point.
  auto h = std::make_shared<PluginHost>();
  h->path = modulePath;
  std::string name = Narrow(modulePath);
  h->module = LoadLibraryExW(modulePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!h->module) {
    *error = "the render plug-in " + name + " cannot be loaded (error " + std::to_string(GetLastError()) + ": " +
             cvx::base::LastModuleError() + ")";
    return nullptr;
  }
  auto get = (PFN_DllGetClassObject)GetProcAddress(h->module, "DllGetClassObject");
  if (!get) {
    *error = "the render plug-in " + name + " has no DllGetClassObject";
    return nullptr;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = get(CLSID_OEMRENDER, IID_IClassFactory, (void**)&factory);
  if (FAILED(hr) || !factory) {
    *error = "the render plug-in " + name + " serves no render plug-in class (" + base::HresultText(hr) + ")";
    return nullptr;
  }
  IPrintOemUni* uni = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IPrintOemUni, (void**)&uni);
  // The factory is needed for one object only. Releasing it before the result is checked covers
  // the failing path as well.
  factory->Release();
  if (FAILED(hr) || !uni) {
    *error = "the render plug-in " + name + " did not create its object (" + base::HresultText(hr) + ")";
    return nullptr;
  }
  h->uni = uni;
  IPrintOemUni2* uni2 = nullptr;
  // The later interface is optional, so a refusal is no error and uni2 stays unset. When it is
  // granted it carries a reference of its own, which the destructor releases apart from uni.
  if (SUCCEEDED(uni->QueryInterface(IID_IPrintOemUni2, (void**)&uni2)) && uni2) h->uni2 = uni2;
  h->helper = new Helper;
  hr = uni->PublishDriverInterface(h->helper);
  if (FAILED(hr)) {
    *error = "the render plug-in " + name + " refused the core's helper interface (" + base::HresultText(hr) + ")";
    return nullptr;
  }
  DWORD value = 0, need = 0;
  // The signature is required and a failure here rejects the plug-in, while a missing version
  // further down is tolerated.
  hr = uni->GetInfo(OEMGI_GETSIGNATURE, &value, sizeof value, &need);
  if (FAILED(hr)) {
    *error = "the render plug-in " + name + " gives no signature (" + base::HresultText(hr) + ")";
    return nullptr;
  }
  h->signature = value;
  // Cleared so that a plug-in reporting success without writing a version yields 0 and not the
  // signature again.
  value = 0;
  if (SUCCEEDED(uni->GetInfo(OEMGI_GETVERSION, &value, sizeof value, &need))) h->version = value;
  return h;
}

// The order matters. The plug-in is disabled and its interfaces released while the helper still
// exists, because it may call the helper or release it on the way out. The module goes last, since
// the code of the plug-in's objects lives in it. Each test allows for an object that Load left
// half built.
PluginHost::~PluginHost() {
  if (uni) {
    if (driverEnabled) uni->DisableDriver();
    if (uni2) uni2->Release();
    uni->Release();
  }
  if (helper) helper->Release();
  if (module) FreeLibrary(module);
}

bool PluginHost::EnableDriver(std::string* error) {
  // A repeated call succeeds without asking the plug-in again, and the hooks from the first call
  // stay in force.
  if (driverEnabled) return true;
  DRVENABLEDATA ded{};
  HRESULT hr = uni->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof ded, &ded);
  if (FAILED(hr)) {
    *error = "EnableDriver of the render plug-in failed (" + base::HresultText(hr) + ")";
    return false;
  }
  // The count comes from the plug-in and bounds the read of its table, so it is checked before
  // FromTable. A count of 0 with a null table passes as "no hooks"; a count of 3 with a null table
  // is refused.
  if (ded.c > INDEX_LAST + 1 || (ded.c && !ded.pdrvfn)) {
    *error = "EnableDriver of the render plug-in gave a damaged hook table";
    return false;
  }
  hooks = DdiFunctions::FromTable(ded.pdrvfn, ded.c);
  driverEnabled = true;
  return true;
}

// Asks the plug-in once per name and keeps the answer, whether yes or no. Only S_OK counts as yes:
// S_FALSE is also a success code, so SUCCEEDED would give the wrong answer here.
bool PluginHost::Implemented(const char* method) {
  auto it = implemented_.find(method);
  if (it != implemented_.end()) return it->second;
  // The interface takes a non-const string, so the plug-in gets a writable copy instead of the
  // caller's literal.
  std::string copy = method;
  bool yes = uni->GetImplementedMethod(copy.data()) == S_OK;
  implemented_[method] = yes;
  return yes;
}

// ------------------------------------------------------------ the helper
HRESULT Helper::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Both identifiers answer with the same pointer. The caller owns the reference added here; for
  // any other identifier its pointer is set to null.
  if (riid == IID_IUnknown || riid == IID_IPrintOemDriverUni) {
    *ppv = static_cast<IPrintOemDriverUni*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG Helper::AddRef() { return ++refs_; }

ULONG Helper::Release() {
  // The count is kept in a local because refs_ no longer exists once the object has deleted
  // itself.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

namespace {

HRESULT InsufficientBuffer() { return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER); }

// A feature keyword from the plug-in: a real string of at most 255 bytes.
bool FeatureName(PCSTR f, std::string* out) {
  // Such small values are numbers passed in place of a pointer, and reading them as a string would
  // fault.
  if ((ULONG_PTR)f < 0x10000) return false;
  // The scan stops at 256 bytes, so an unterminated string is not followed further. A length of
  // 255 is accepted; 256 means no terminator was found in time.
  size_t n = strnlen(f, 256);
  if (n == 0 || n > 255) return false;
  out->assign(f, n);
  return true;
}

HRESULT GetDriverSetting(PVOID pdriverobj, PCSTR feature, PVOID out, DWORD cb, PDWORD need, PDWORD count) {
  Pdev* p = PdevOf(static_cast<PDEVOBJ>(pdriverobj));
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  std::string name;
  if ((ULONG_PTR)feature < 0x10000) {
    // the core's predefined setting numbers: none are kept by this core
    SetLastError(ERROR_NOT_SUPPORTED);
    return E_NOTIMPL;
  }
  if (!FeatureName(feature, &name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  // An unknown feature reports a needed size and count of 0, which tells it apart from a known one
  // whose buffer is too small.
  const unidrv::Option* o = p->options.Selected(name);
  if (!o) {
    if (need) *need = 0;
    if (count) *count = 0;
    SetLastError(ERROR_NOT_FOUND);
    return E_INVALIDARG;
  }
  // The size includes the terminating NUL. For the keyword "A4" n is 3: a call with cb 2 or a null
  // buffer learns the 3 and fails, and a call with cb 3 receives all three bytes.
  DWORD n = (DWORD)o->keyword.size() + 1;
  if (need) *need = n;
  if (count) *count = 1;
  if (!out || cb < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return InsufficientBuffer();
  }
  memcpy(out, o->keyword.c_str(), n);
  return S_OK;
}

// Shared by the normal and the abort write, which differ only in the flag passed to the device.
// The reported count is all or nothing: cb on success, otherwise 0.
HRESULT WriteSpool(PDEVOBJ pdevobj, PVOID buf, DWORD cb, DWORD* result, bool abortBuf) {
  if (result) *result = 0;
  Pdev* p = PdevOf(pdevobj);
  if (!p || !p->device || (cb && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  // An empty write succeeds without reaching the device, and its buffer may be null.
  if (cb == 0) return S_OK;
  if (!p->device->Write(p, buf, cb, abortBuf)) return E_FAIL;
  if (result) *result = cb;
  return S_OK;
}

LONG MasterUnits(Pdev* p, bool x) {
  const auto* d = p->options.Description();
  // Without a description the device resolution stands in, so master equals dpi in Move and its
  // conversions leave values unchanged.
  if (!d) return x ? (LONG)p->gdi.ulLogPixelsX : (LONG)p->gdi.ulLogPixelsY;
  return (LONG)(x ? d->MasterUnits().x : d->MasterUnits().y);
}

// Works in master units. With master 1200, dpi 600 and MV_GRAPHICS, a v of 100 becomes 200;
// MV_PHYSICAL with an offset of 30 pixels takes off 60, giving 140. From a cursor at 50 the move
// is 90: with MV_UPDATE the cursor becomes 140, without it the cursor stays and 90 is returned as
// the residual.
HRESULT Move(PDEVOBJ pdevobj, INT v, DWORD flags, INT* residual, bool x) {
  Pdev* p = PdevOf(pdevobj);
  if (residual) *residual = 0;
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  LONG master = MasterUnits(p, x);
  LONG dpi = x ? (LONG)p->gdi.ulLogPixelsX : (LONG)p->gdi.ulLogPixelsY;
  // Widened to 64 bits because the multiplication by master can pass the 32-bit range before the
  // division.
  int64_t m = v;
  if ((flags & MV_GRAPHICS) && dpi > 0) m = m * master / dpi;
  // References into the device record, so the assignments below persist between calls, separately
  // for each axis.
  LONG& cur = x ? p->cursorX : p->cursorY;
  LONG& last = x ? p->lastMoveX : p->lastMoveY;
  if (flags & MV_PHYSICAL) {
    LONG off = x ? p->gdi.ptlPhysOffset.x : p->gdi.ptlPhysOffset.y;
    if (dpi > 0) m -= (int64_t)off * master / dpi;
  }
  int64_t target = (flags & MV_RELATIVE) ? cur + m : m;
  // Checked before anything is stored: a refused move leaves the cursor and the last distance as
  // they were, with a residual of 0.
  if (target < INT32_MIN || target > INT32_MAX) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return E_INVALIDARG;
  }
  last = (LONG)(target - cur);
  if (!(flags & MV_UPDATE)) {
    // moving the device's cursor needs a move command, and the printer
    // description of this core carries none: the whole move is left over
    if (residual) *residual = (INT)last;
    SetLastError(ERROR_NOT_SUPPORTED);
    return E_NOTIMPL;
  }
  cur = (LONG)target;
  return S_OK;
}

HRESULT StandardVariable(PDEVOBJ pdevobj, DWORD index, PVOID buf, DWORD cb, PDWORD need) {
  Pdev* p = PdevOf(pdevobj);
  if (!p || !p->device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  DWORD v = 0;
  // The index is tested first, so the device is asked only about values below SVI_MAX. A refusal
  // by the device is reported the same way as an index out of range.
  if (index >= SVI_MAX || !p->device->StandardVariable(p, index, &v)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return E_NOTIMPL;
  }
  // Set before the buffer test, so a call with a null buffer can be used to ask for the size.
  if (need) *need = sizeof(DWORD);
  if (!buf || cb < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return InsufficientBuffer();
  }
  memcpy(buf, &v, sizeof v);
  return S_OK;
}

// No path succeeds. The needed size is 0 throughout, and the last error separates a bad device or
// type from custom data that does not exist.
HRESULT GpdData(PDEVOBJ pdevobj, DWORD type, PDWORD need) {
  Pdev* p = PdevOf(pdevobj);
  if (need) *need = 0;
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  // the printer descriptions of this system carry no data for plug-ins
  SetLastError(type == GPD_OEMCUSTOMDATA ? ERROR_NOT_FOUND : ERROR_INVALID_PARAMETER);
  return E_FAIL;
}

// On a device-managed surface EngTextOut draws into a bitmap and passes it to the device's bitBlt.
// While such a hand-over is running, another one for the same device fails, so this call then
// returns E_FAIL.
HRESULT UniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                   BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlBrushOrg, MIX mix) {
  return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlBrushOrg, mix) ? S_OK
                                                                                                          : E_FAIL;
}

HRESULT AbortBuf(PDEVOBJ pdevobj, PVOID buf, DWORD cb, DWORD wait) {
  DWORD written = 0;
  HRESULT hr = WriteSpool(pdevobj, buf, cb, &written, true);
  // Waits only after a successful write, blocking the calling thread for at most one minute: a
  // request of 90000 ms sleeps 60000.
  if (SUCCEEDED(hr) && wait) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(wait, 60000)));
  return hr;
}

}  // namespace

HRESULT Helper::DrvGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                    PDWORD pdwOptionsReturned) {
  return GetDriverSetting(pdriverobj, Feature, pOutput, cbSize, pcbNeeded, pdwOptionsReturned);
}
HRESULT Helper::DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) {
  return WriteSpool(pdevobj, pBuffer, cbSize, pdwResult, false);
}
HRESULT Helper::DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD dwFlags, INT* piResult) {
  return Move(pdevobj, x, dwFlags, piResult, true);
}
HRESULT Helper::DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD dwFlags, INT* piResult) {
  return Move(pdevobj, y, dwFlags, piResult, false);
}
HRESULT Helper::DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer, DWORD cbSize,
                                       PDWORD pcbNeeded) {
  return StandardVariable(pdevobj, dwIndex, pBuffer, cbSize, pcbNeeded);
}
// The input data, buffer and size are ignored, as there is nothing to copy out.
HRESULT Helper::DrvGetGPDData(PDEVOBJ pdevobj, DWORD dwType, PVOID, PVOID, DWORD, PDWORD pcbNeeded) {
  return GpdData(pdevobj, dwType, pcbNeeded);
}
HRESULT Helper::DrvUniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                              RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlBrushOrg, MIX mix) {
  return UniTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlBrushOrg, mix);
}
HRESULT Helper::DrvWriteAbortBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD dwWait) {
  return AbortBuf(pdevobj, pBuffer, cbSize, dwWait);
}

// ------------------------------------------------------------ DRVPROCS
namespace {
// The plain function form has no HRESULT, so failure shows only as 0 bytes. An empty write also
// returns 0.
DWORD ProcWriteSpoolBuf(PDEVOBJ p, PVOID b, DWORD cb) {
  DWORD n = 0;
  WriteSpool(p, b, cb, &n, false);
  return n;
}
// Returns the residual. A completed move gives 0, but so does one refused for a bad device or a
// position out of range.
INT ProcXMoveTo(PDEVOBJ p, INT x, DWORD f) {
  INT r = 0;
  Move(p, x, f, &r, true);
  return r;
}
INT ProcYMoveTo(PDEVOBJ p, INT y, DWORD f) {
  INT r = 0;
  Move(p, y, f, &r, false);
  return r;
}
// A buffer that is too small also yields FALSE; the needed size and the last error are still set
// for the caller to retry.
BOOL ProcGetDriverSetting(PVOID o, PCSTR f, PVOID out, DWORD cb, PDWORD need, PDWORD count) {
  return SUCCEEDED(GetDriverSetting(o, f, out, cb, need, count));
}
BOOL ProcGetStandardVariable(PDEVOBJ p, DWORD i, PVOID b, DWORD cb, PDWORD need) {
  return SUCCEEDED(StandardVariable(p, i, b, cb, need));
}
BOOL ProcGetGPDData(PDEVOBJ p, DWORD t, PVOID, PVOID, DWORD, PDWORD need) { return SUCCEEDED(GpdData(p, t, need)); }
BOOL ProcUniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlBrushOrg, MIX mix) {
  return SUCCEEDED(UniTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlBrushOrg, mix));
}
// The count is cb itself because the write underneath is never partial.
DWORD ProcWriteAbortBuf(PDEVOBJ p, PVOID b, DWORD cb, DWORD wait) { return SUCCEEDED(AbortBuf(p, b, cb, wait)) ? cb : 0; }
}  // namespace

// Sets every member of DRVPROCS and does not clear the record first, so a member added to the
// structure needs its assignment here.
void FillDrvProcs(DRVPROCS* procs) {
  procs->DrvWriteSpoolBuf = ProcWriteSpoolBuf;
  procs->DrvXMoveTo = ProcXMoveTo;
  procs->DrvYMoveTo = ProcYMoveTo;
  procs->DrvGetDriverSetting = ProcGetDriverSetting;
  procs->DrvGetStandardVariable = ProcGetStandardVariable;
  procs->DrvGetGPDData = ProcGetGPDData;
  procs->DrvUniTextOut = ProcUniTextOut;
  procs->DrvWriteAbortBuf = ProcWriteAbortBuf;
}

}  // namespace cvx::ddi
