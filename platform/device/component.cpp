// The device-communication component's classes: the probe, the device
// session, the request of up to 20 identifiers and the registration test
// object. The component modules (cvxbpro, cvxbmiapi, cvxbidi) hand out these
// class objects and register them.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/com/object.h"
#include "platform/device/devicecomm.h"
#include "platform/device/snmpclient.h"
#include "platform/registry/registry.h"

namespace cvx::device {
namespace {

// Reaches the request object behind an ICVOidRequest of this component.
// {3C7A1E52-6B0D-4F7E-9A41-2D5E8C0B7F13}
constexpr IID IID_RequestInternals = {0x3C7A1E52, 0x6B0D, 0x4F7E, {0x9A, 0x41, 0x2D, 0x5E, 0x8C, 0x0B, 0x7F, 0x13}};

// A fixed table of CVOID_MAX_ENTRIES slots addressed by index. An empty oid marks a free slot.
// Each slot keeps the answer (status, type, value) apart from the value to be sent (setType,
// setValue), so a pending value is not mistaken for one read from the device.
class RequestObj final : public cvx::com::Object<ICVOidRequest, IID_ICVOidRequest> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The private identifier yields the object itself, for SessionObj to call Run on. The stored
    // pointer is a RequestObj* and must be read back as one; the reference taken here belongs to
    // the caller.
    if (ppv && riid == IID_RequestInternals) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return Object::QueryInterface(riid, ppv);
  }

  STDMETHODIMP GetCapacity(DWORD* pc) override {
    if (!pc) return E_POINTER;
    *pc = CVOID_MAX_ENTRIES;
    return S_OK;
  }
  STDMETHODIMP GetCount(DWORD* pc) override {
    if (!pc) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    DWORD n = 0;
    // Slots may be filled with gaps, so the used ones are counted; the count is not the highest
    // index plus one.
    for (const WireEntry& e : entries_) n += e.oid.empty() ? 0 : 1;
    *pc = n;
    return S_OK;
  }
  STDMETHODIMP GetOid(DWORD i, LPWSTR* ppsz) override {
    if (!ppsz) return E_POINTER;
    *ppsz = nullptr;
    if (i >= CVOID_MAX_ENTRIES) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_[i].oid.empty()) return CVDEV_E_NOT_ASKED;
    std::u16string text = cvx::base::Utf8ToWide(entries_[i].oid);
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *ppsz = out;
    return S_OK;
  }
  STDMETHODIMP AddOid(DWORD i, LPCWSTR psz) override {
    if (i >= CVOID_MAX_ENTRIES || !psz) return E_INVALIDARG;
    size_t n = cvx::base::WLen(psz);
    if (n > 1024) return E_INVALIDARG;
    // Stored in canonical form, so GetOid may return another spelling than the one given. An empty
    // result means the text was no valid identifier; storing it would make the slot look free.
    std::string oid = CanonicalOid(cvx::base::WideToUtf8(std::u16string_view(psz, n)));
    if (oid.empty()) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    // The whole slot is replaced: an earlier answer and a pending value from SetValue go with the
    // old identifier. AddOid therefore has to come before SetValue.
    entries_[i] = WireEntry{};
    entries_[i].oid = oid;
    entries_[i].status = CVDEV_E_NOT_ASKED;
    return S_OK;
  }
  STDMETHODIMP RemoveOid(DWORD i) override {
    if (i >= CVOID_MAX_ENTRIES) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[i] = Fresh();
    return S_OK;
  }
  STDMETHODIMP Clear() override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (WireEntry& e : entries_) e = Fresh();
    return S_OK;
  }
  STDMETHODIMP GetValueType(DWORD i, BYTE* pb) override {
    if (!pb) return E_POINTER;
    *pb = CVOID_TYPE_NONE;
    if (i >= CVOID_MAX_ENTRIES) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    // Any failed status is reported here as "not asked"; the actual reason, such as a silent
    // device, comes from GetStatus. GetValueLength, CopyValue, GetDwordValue and GetValue do the
    // same.
    if (FAILED(entries_[i].status)) return CVDEV_E_NOT_ASKED;
    *pb = entries_[i].type;
    return S_OK;
  }
  STDMETHODIMP GetValueLength(DWORD i, DWORD* pcb) override {
    if (!pcb) return E_POINTER;
    *pcb = 0;
    if (i >= CVOID_MAX_ENTRIES) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    if (FAILED(entries_[i].status)) return CVDEV_E_NOT_ASKED;
    *pcb = static_cast<DWORD>(entries_[i].value.size());
    return S_OK;
  }
  STDMETHODIMP CopyValue(DWORD i, BYTE* pb, DWORD cb, DWORD* pcbCopied) override {
    if (pcbCopied) *pcbCopied = 0;
    if (i >= CVOID_MAX_ENTRIES || (!pb && cb)) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    const WireEntry& e = entries_[i];
    if (FAILED(e.status)) return CVDEV_E_NOT_ASKED;
    // Nothing is copied in part, and *pcbCopied stays 0; the size needed comes from
    // GetValueLength.
    if (e.value.size() > cb) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (!e.value.empty()) std::memcpy(pb, e.value.data(), e.value.size());
    if (pcbCopied) *pcbCopied = static_cast<DWORD>(e.value.size());
    return S_OK;
  }
  STDMETHODIMP GetDwordValue(DWORD i, DWORD* pdw) override {
    if (!pdw) return E_POINTER;
    *pdw = 0;
    if (i >= CVOID_MAX_ENTRIES) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    const WireEntry& e = entries_[i];
    if (FAILED(e.status)) return CVDEV_E_NOT_ASKED;
    // Checks the length as well as the type, since the loop below reads exactly four bytes.
    if (e.type != CVOID_TYPE_INT || e.value.size() != 4) return DISP_E_TYPEMISMATCH;
    DWORD v = 0;
    // Lowest byte first in the value, so the loop runs from the last: 39 05 00 00 gives 0, 0,
    // 0x05, then 0x0539 = 1337.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(e.value[k]);
    *pdw = v;
    return S_OK;
  }
  STDMETHODIMP SetValue(DWORD i, BYTE type, const void* data, DWORD cb) override {
    // Null data is accepted with a length of 0, which sets an empty string, for example.
    if (i >= CVOID_MAX_ENTRIES || (!data && cb) || cb > 65000) return E_INVALIDARG;
    // Only the two fixed-size types have their length checked; the others take any length up to
    // the limit above.
    switch (type) {
      case CVOID_TYPE_BYTE:
        if (cb != 1) return E_INVALIDARG;
        break;
      case CVOID_TYPE_INT:
        if (cb != 4) return E_INVALIDARG;
        break;
      case CVOID_TYPE_OID:
      case CVOID_TYPE_STRING:
      case CVOID_TYPE_BYTES:
      case CVOID_TYPE_BITS:
        break;
      default:
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    WireEntry& e = entries_[i];
    // A value needs an identifier to go to, so a free slot is refused.
    if (e.oid.empty()) return CVDEV_E_NOT_ASKED;
    // Only the pending value changes; the last answer stays readable until the next exchange.
    e.setType = type;
    e.setValue.assign(static_cast<const char*>(data), cb);
    return S_OK;
  }
  STDMETHODIMP GetValue(DWORD i, BYTE* pbType, BYTE** ppData, DWORD* pcb) override {
    if (pbType) *pbType = CVOID_TYPE_NONE;
    if (ppData) *ppData = nullptr;
    if (pcb) *pcb = 0;
    if (!pbType || !ppData || !pcb) return E_POINTER;
    if (i >= CVOID_MAX_ENTRIES) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    const WireEntry& e = entries_[i];
    if (FAILED(e.status)) return CVDEV_E_NOT_ASKED;
    // An empty value succeeds with a null pointer and length 0, so callers must go by the return
    // value and not by the pointer.
    if (!e.value.empty()) {
      auto* out = static_cast<BYTE*>(CoTaskMemAlloc(e.value.size()));
      if (!out) return E_OUTOFMEMORY;
      std::memcpy(out, e.value.data(), e.value.size());
      *ppData = out;
    }
    *pbType = e.type;
    *pcb = static_cast<DWORD>(e.value.size());
    return S_OK;
  }
  STDMETHODIMP SetDwordValue(DWORD i, DWORD dw) override {
    // Lowest byte first, as GetDwordValue reads it: 0x01020304 is stored as 04 03 02 01. SetValue
    // does the index check and the locking.
    BYTE b[4] = {BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24)};
    return SetValue(i, CVOID_TYPE_INT, b, 4);
  }
  STDMETHODIMP SetStringValue(DWORD i, LPCWSTR psz) override {
    if (!psz) return E_INVALIDARG;
    // Sent as UTF-8 without a terminator; the length limit in SetValue counts these bytes, not the
    // characters.
    std::string bytes = cvx::base::WideToUtf8(psz);
    return SetValue(i, CVOID_TYPE_STRING, bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  STDMETHODIMP ClearValue(DWORD i) override {
    if (i >= CVOID_MAX_ENTRIES) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    // With no type set, the slot is left out of the next Set; its identifier and last answer stay.
    entries_[i].setType = CVOID_TYPE_NONE;
    entries_[i].setValue.clear();
    return S_OK;
  }
  // Succeeds for a free slot too and then gives CVDEV_E_NOT_ASKED.
  STDMETHODIMP GetStatus(DWORD i, HRESULT* phr) override {
    if (!phr) return E_POINTER;
    if (i >= CVOID_MAX_ENTRIES) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    *phr = entries_[i].status;
    return S_OK;
  }

  // The session's exchange: entries taken out under the lock, sent without
  // it, answers put back.
  HRESULT Run(const DeviceTarget& target, WireOp op, bool deviceSilent) {
    // Working on a copy keeps the lock free while the device is waited for, so other calls on this
    // request are not held up by a time-out.
    std::vector<WireEntry> work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work = entries_;
    }
    // For a Set, a slot without a pending value is blanked in the copy only, so it counts as free
    // there; the identifier in entries_ is untouched.
    for (WireEntry& e : work)
      if (op == WireOp::Set && !e.oid.empty() && e.setType == CVOID_TYPE_NONE) e.oid.clear();
    HRESULT hr;
    // The answer a silent device would give, filled in without sending anything, so the caller
    // finds the same status in each slot without the wait.
    if (deviceSilent) {
      for (WireEntry& e : work) {
        e.status = CVDEV_E_NO_DEVICE;
        e.type = CVOID_TYPE_NONE;
        e.value.clear();
      }
      hr = CVDEV_E_NO_DEVICE;
    } else {
      hr = Exchange(target, op, work);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < work.size(); ++i) {
      // Slots free by now, including any removed during the exchange, take no answer.
      if (entries_[i].oid.empty()) continue;
      // These slots were not part of the Set and keep the answer of an earlier Get.
      if (op == WireOp::Set && entries_[i].setType == CVOID_TYPE_NONE) continue;
      // The slot moves on to the identifier the device answered with, so calling GetNext again
      // with the same request walks on from there. On failure the old identifier stays.
      if (op == WireOp::GetNext && SUCCEEDED(work[i].status)) entries_[i].oid = work[i].oid;
      entries_[i].status = work[i].status;
      entries_[i].type = work[i].type;
      entries_[i].value = std::move(work[i].value);
    }
    return hr;
  }

 private:
  // The state of a free slot. The status is set to a failure explicitly, so the value getters
  // refuse a slot that was not asked.
  static WireEntry Fresh() {
    WireEntry e;
    e.status = CVDEV_E_NOT_ASKED;
    return e;
  }
  // Guards entries_. It is not recursive, so a method must not call another locking method while
  // holding it; SetDwordValue and SetStringValue call SetValue without it.
  std::mutex mutex_;
  // The size stays at CVOID_MAX_ENTRIES for the object's life, so the index checks against that
  // constant are enough.
  std::vector<WireEntry> entries_ = std::vector<WireEntry>(CVOID_MAX_ENTRIES, Fresh());
};

// Holds the target and whether it is worth asking; the entries live in the request. Open comes
// first: Get, GetNext, Set and SetOptions give E_UNEXPECTED without it.
class SessionObj final : public cvx::com::Object<ICVDeviceSession, IID_ICVDeviceSession> {
 public:
  STDMETHODIMP Open(LPCWSTR printer) override {
    if (!printer || !*printer) return E_INVALIDARG;
    DeviceTarget target;
    if (!TargetForPrinter(printer, &target)) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_INVALID_PRINTER_NAME);
    std::lock_guard<std::mutex> lock(mutex_);
    // Opening an open session is allowed and replaces the target, so time-out and retries from
    // SetOptions are lost and a silent mark is set anew.
    target_ = target;
    open_ = true;
    // A printer without a device still opens; its requests then fail at once with
    // CVDEV_E_NO_DEVICE.
    silent_ = !target.hasDevice;
    return S_OK;
  }
  STDMETHODIMP IsOpen(BOOL* pf) override {
    if (!pf) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *pf = open_ ? TRUE : FALSE;
    return S_OK;
  }
  STDMETHODIMP Get(ICVOidRequest* request) override { return Run(request, WireOp::Get); }
  STDMETHODIMP GetNext(ICVOidRequest* request) override { return Run(request, WireOp::GetNext); }
  STDMETHODIMP Set(ICVOidRequest* request) override { return Run(request, WireOp::Set); }
  STDMETHODIMP Close() override {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    return S_OK;
  }
  STDMETHODIMP SetOptions(DWORD reserved1, DWORD reserved2, DWORD verify, LONG timeoutMs, LONG retries,
                          LONG reserved3, LONG reserved4) override {
    // The reserved arguments must have their neutral values, 0 for the first two and -1 for the
    // last two.
    if (reserved1 || reserved2 || reserved3 != -1 || reserved4 != -1) return E_INVALIDARG;
    // -1 leaves the setting as it is; the same holds for retries, where 0 is a real value meaning
    // no retry.
    if (timeoutMs != -1 && (timeoutMs < 10 || timeoutMs > 60000)) return E_INVALIDARG;
    if (retries != -1 && (retries < 0 || retries > 5)) return E_INVALIDARG;
    {
      // This block ends before the probe below, because Run takes the same mutex and would
      // otherwise deadlock. The options are kept even if the probe then fails.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!open_) return E_UNEXPECTED;
      if (timeoutMs != -1) target_.timeoutMs = static_cast<DWORD>(timeoutMs);
      if (retries != -1) target_.retries = retries;
    }
    if (!verify) return S_OK;
    // One object every agent has: any answer, even "no such object", shows
    // that the device is there.
    RequestObj* probe = new RequestObj();
    probe->AddOid(0, u"1.3.6.1.2.1.1.1.0");
    HRESULT hr = Run(probe, WireOp::Get);
    // Gives up the reference from new. Run has already released its own, so the object ends here.
    probe->Release();
    return hr;
  }

 private:
  HRESULT Run(ICVOidRequest* request, WireOp op) {
    if (!request) return E_POINTER;
    RequestObj* impl = nullptr;
    // Only requests made by this component know the private identifier; another implementation of
    // the interface is refused. On success impl carries a reference, released on both ways out.
    if (request->QueryInterface(IID_RequestInternals, reinterpret_cast<void**>(&impl)) != S_OK || !impl)
      return E_INVALIDARG;
    DeviceTarget target;
    bool silent;
    {
      // Target and mark are copied together, so Close or SetOptions on another thread does not
      // change an exchange under way.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!open_) {
        impl->Release();
        return E_UNEXPECTED;
      }
      target = target_;
      silent = silent_;
    }
    HRESULT hr = impl->Run(target, op, silent);
    impl->Release();
    if (hr == CVDEV_E_NO_DEVICE) {
      // A device that did not answer once is taken as gone for the rest of
      // the session: the next request would only wait for the time-out again.
      std::lock_guard<std::mutex> lock(mutex_);
      // Only the next Open sets the mark anew; Close and SetOptions leave it.
      silent_ = true;
    }
    return hr;
  }

  // Guards the three fields below; it is not held during an exchange.
  std::mutex mutex_;
  DeviceTarget target_;
  bool open_ = false;
  bool silent_ = false;
};

class ProbeObj final : public cvx::com::Object<ICVBidiProbe, IID_ICVBidiProbe> {
 public:
  STDMETHODIMP ProbeDevice(LPCWSTR printer, LPCWSTR port, DWORD* reachable, DWORD* version) override {
    if (reachable) *reachable = 0;
    if (version) *version = 0;
    if (!reachable || !version) return E_POINTER;
    DeviceTarget target;
    // The port wins when both are given; the printer name is then not looked at.
    if (port && *port) {
      target = TargetForPort(port);
    } else if (printer && *printer) {
      if (!TargetForPrinter(printer, &target)) return HRESULT_FROM_WIN32(GetLastError());
    } else {
      return E_INVALIDARG;
    }
    std::vector<WireEntry> entries(1);
    entries[0].oid = "1.3.6.1.2.1.1.1.0";
    // An unreachable device is not an error of the call: it returns S_OK with *reachable and
    // *version at 0.
    if (Exchange(target, WireOp::Get, entries) == S_OK) {
      *reachable = 1;
      *version = static_cast<DWORD>(target.version);
    }
    return S_OK;
  }
};

class ComponentObj final : public cvx::com::Object<ICVBidiComponent, IID_ICVBidiComponent> {
 public:
  STDMETHODIMP GetVersion(DWORD* pdw) override {
    if (!pdw) return E_POINTER;
    *pdw = 0x00010000;
    return S_OK;
  }
};

cvx::com::ClassObject<ProbeObj> g_probeClass;
cvx::com::ClassObject<SessionObj> g_sessionClass;
cvx::com::ClassObject<RequestObj> g_requestClass;
cvx::com::ClassObject<ComponentObj> g_componentClass;

std::u16string ClassKey(REFCLSID clsid) {
  // The braced form has 38 characters, 39 with the terminator, so 40 always suffices.
  WCHAR text[40];
  StringFromGUID2(clsid, text, 40);
  return std::u16string(u"CLSID\\") + text;
}

}  // namespace

// Maps a class identifier to its static class object. An unknown class and a known class without
// the wanted interface fail differently: CLASS_E_CLASSNOTAVAILABLE here, the result of
// QueryInterface below.
HRESULT GetComponentClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  if (clsid == CLSID_CVBidiProbe) factory = &g_probeClass;
  else if (clsid == CLSID_CVDeviceSession) factory = &g_sessionClass;
  else if (clsid == CLSID_CVOidRequest) factory = &g_requestClass;
  else if (clsid == CLSID_CVBidiComponent) factory = &g_componentClass;
  if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(riid, ppv);
}

// Writes InprocServer32 for each class: the module path as default value, then the threading
// model. It stops at the first failure, and classes already written stay registered. A count of 0
// succeeds without writing.
HRESULT RegisterComponentClasses(const CLSID* classes, size_t count, LPCWSTR modulePath) {
  if (!classes || !modulePath || !*modulePath) return E_INVALIDARG;
  for (size_t i = 0; i < count; ++i) {
    std::u16string key = ClassKey(classes[i]) + u"\\InprocServer32";
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    // Registry text sizes are in bytes and include the terminator; so does sizeof kBoth below, (4
    // + 1) * 2 = 10.
    rc = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(modulePath),
                        static_cast<DWORD>((cvx::base::WLen(modulePath) + 1) * sizeof(WCHAR)));
    static const char16_t kBoth[] = u"Both";
    if (rc == ERROR_SUCCESS)
      rc = RegSetValueExW(h, u"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBoth), sizeof kBoth);
    // Closed before rc is looked at, so a failed write does not leak the key.
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  }
  return S_OK;
}

// Removes each class key with everything under it. Unlike registration it goes on after a failure,
// so one stuck key does not keep the others; the last failure is returned.
HRESULT UnregisterComponentClasses(const CLSID* classes, size_t count) {
  if (!classes) return E_INVALIDARG;
  HRESULT result = S_OK;
  for (size_t i = 0; i < count; ++i) {
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(classes[i]).c_str());
    // A key that is already gone counts as removed, so unregistering twice succeeds.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) result = HRESULT_FROM_WIN32(rc);
  }
  return result;
}

}  // namespace cvx::device
