// The spooler's bidirectional interface over the printer's device: IBidiSpl
// and IBidiRequest as system classes, each question one SNMP request.
#include "platform/device/bidispl.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/com/object.h"
#include "platform/device/devicecomm.h"
#include "platform/device/deviceoids.h"
#include "platform/device/snmpclient.h"
#include "platform/spooler/winspool.h"

namespace cvx::device {
namespace {

// {6D0B5A3E-1F27-4C8B-8E52-7A9C3D41B0E6}: the request object behind an
// IBidiRequest of this process.
constexpr IID IID_BidiRequestInternals = {0x6D0B5A3E, 0x1F27, 0x4C8B, {0x8E, 0x52, 0x7A, 0x9C, 0x3D, 0x41, 0xB0, 0xE6}};

// One typed answer: data holds the raw bytes, and type tells the reader how to take them.
struct BidiAnswer {
  std::u16string schema;
  DWORD type = BIDI_NULL;
  std::string data;
};

// A request is filled by SetSchema, answered by Finish and then read through GetResult,
// GetEnumCount and GetOutputData. It can be sent again: Finish replaces the earlier result and
// answers as a whole.
class BidiRequestObj final : public cvx::com::Object<IBidiRequest, IID_IBidiRequest> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The private identifier yields the object itself, so SendRecv can reach Schema and Finish,
    // which IBidiRequest does not offer. The pointer stored is a BidiRequestObj*, and the caller
    // must read it back as that type and release it.
    if (ppv && riid == IID_BidiRequestInternals) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return Object::QueryInterface(riid, ppv);
  }
  STDMETHODIMP SetSchema(LPCWSTR schema) override {
    if (!schema || !*schema || cvx::base::WLen(schema) > 512) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    schema_ = schema;
    return S_OK;
  }
  STDMETHODIMP SetInputData(const DWORD type, const BYTE* data, const UINT size) override {
    if (type > BIDI_BLOB || (!data && size) || size > 65536) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    inputType_ = type;
    input_.assign(reinterpret_cast<const char*>(data), size);
    return S_OK;
  }
  STDMETHODIMP GetResult(HRESULT* phr) override {
    if (!phr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // E_PENDING here is the return value of the call; *phr is left unwritten until Finish has run.
    if (!sent_) return E_PENDING;
    *phr = result_;
    return S_OK;
  }
  STDMETHODIMP GetOutputData(const DWORD index, LPWSTR* ppszSchema, DWORD* pdwType, BYTE** ppData,
                             ULONG* puSize) override {
    // Both pointers are cleared before the checks, so a caller that frees them after a failure
    // frees null. Type and size are written on success only.
    if (ppszSchema) *ppszSchema = nullptr;
    if (ppData) *ppData = nullptr;
    if (!ppszSchema || !pdwType || !ppData || !puSize) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // Before the first send the list is empty, so index 0 already ends the enumeration.
    if (index >= answers_.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
    const BidiAnswer& a = answers_[index];
    // Bytes, not characters, with the terminator: "/Printer/PenStatus" has 18 characters and takes
    // (18 + 1) * 2 = 38 bytes.
    size_t textBytes = (a.schema.size() + 1) * sizeof(WCHAR);
    auto* text = static_cast<LPWSTR>(CoTaskMemAlloc(textBytes));
    auto* data = static_cast<BYTE*>(CoTaskMemAlloc(a.data.size()));
    // Either allocation may have failed alone; CoTaskMemFree ignores null, so both can be freed
    // without asking which.
    if (!text || !data) {
      CoTaskMemFree(text);
      CoTaskMemFree(data);
      return E_OUTOFMEMORY;
    }
    std::memcpy(text, a.schema.c_str(), textBytes);
    if (!a.data.empty()) std::memcpy(data, a.data.data(), a.data.size());
    *ppszSchema = text;
    *pdwType = a.type;
    *ppData = data;
    *puSize = static_cast<ULONG>(a.data.size());
    return S_OK;
  }
  STDMETHODIMP GetEnumCount(DWORD* total) override {
    if (!total) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sent_) return E_PENDING;
    *total = static_cast<DWORD>(answers_.size());
    return S_OK;
  }

  // Returns a copy, so Ask can work on the path without holding the lock during the exchange.
  std::u16string Schema() {
    std::lock_guard<std::mutex> lock(mutex_);
    return schema_;
  }
  // Sets all three fields under one lock, so a reader never sees the new result together with the
  // old answers.
  void Finish(HRESULT result, std::vector<BidiAnswer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_ = true;
    result_ = result;
    answers_ = std::move(answers);
  }

 private:
  std::mutex mutex_;
  std::u16string schema_;
  DWORD inputType_ = BIDI_NULL;
  std::string input_;
  bool sent_ = false;
  HRESULT result_ = E_PENDING;
  std::vector<BidiAnswer> answers_;
};

// Packs the number lowest byte first whatever the host's byte order: 258 (0x0102) becomes 02 01 00
// 00. The schema is echoed in the caller's own spelling.
BidiAnswer IntAnswer(const std::u16string& schema, DWORD v) {
  BidiAnswer a;
  a.schema = schema;
  a.type = BIDI_INT;
  char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
  a.data.assign(b, 4);
  return a;
}

// The reverse of IntAnswer's packing. It starts at the last byte: 02 01 00 00 gives 0, 0, 1, then
// (1 << 8) | 2 = 258. No bytes give 0; of more than four, the first four remain. The unsigned cast
// keeps a byte such as 0x80 from being sign-extended over the higher bits.
DWORD LittleEndian(const std::string& bytes) {
  DWORD v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

// The device's status text as it came (bytes), or the failure.
HRESULT ReadStatusText(const DeviceTarget& target, std::string* text) {
  std::vector<WireEntry> e(1);
  e[0].oid = kStatusStringOid;
  HRESULT hr = Exchange(target, WireOp::Get, e);
  if (FAILED(hr)) return hr;
  // The exchange can succeed while this one identifier failed, so both results are checked before
  // the value is used.
  if (FAILED(e[0].status)) return e[0].status;
  if (e[0].type != CVOID_TYPE_STRING) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  // Kept as single-byte text up to its first zero; readers take at most 512 bytes.
  *text = e[0].value.substr(0, e[0].value.find('\0'));
  // With the terminator added by StoreStatusText the stored value is at most 1024 bytes.
  if (text->size() > 1023) text->resize(1023);
  return S_OK;
}

// Returns a Win32 code, not an HRESULT; RefreshStatusString passes it on unchanged.
DWORD StoreStatusText(LPCWSTR printer, const std::string& text) {
  HANDLE h = nullptr;
  // Writing printer data needs administer access, which the default open does not ask for. A
  // caller without that right fails at OpenPrinterW.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, &access)) return GetLastError();
  std::string bytes = text;
  bytes.push_back('\0');
  DWORD rc = SetPrinterDataW(h, const_cast<LPWSTR>(u"CVSTSSTR"), REG_BINARY,
                             reinterpret_cast<LPBYTE>(bytes.data()), static_cast<DWORD>(bytes.size()));
  ClosePrinter(h);
  return rc;
}

// One question to the device; the request's result and answers.
void Ask(const std::u16string& printer, const DeviceTarget& target, BidiRequestObj* request) {
  // Each branch below ends in exactly one Finish; without it the request would stay at E_PENDING
  // although SendRecv returned S_OK.
  std::u16string schema = request->Schema();
  std::vector<BidiAnswer> answers;
  if (schema.empty()) {
    request->Finish(E_INVALIDARG, {});
    return;
  }
  if (cvx::base::EqualsNoCase(schema, u"/Printer/PenStatus")) {
    std::vector<WireEntry> e(1);
    e[0].oid = kPenStatusOid;
    HRESULT hr = Exchange(target, WireOp::Get, e);
    // Here a failed identifier fails the whole request, unlike the two option questions below.
    if (SUCCEEDED(hr)) hr = e[0].status;
    if (SUCCEEDED(hr) && e[0].type != CVOID_TYPE_INT) hr = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    if (SUCCEEDED(hr)) answers.push_back(IntAnswer(schema, LittleEndian(e[0].value)));
    request->Finish(hr, std::move(answers));
  } else if (cvx::base::EqualsNoCase(schema, u"/Printer/Installableoption/Duplexunit")) {
    std::vector<WireEntry> e(1);
    e[0].oid = kMediaPathType2Oid;
    HRESULT hr = Exchange(target, WireOp::Get, e);
    // A failed identifier is itself the answer 0, "not there"; only a failed exchange leaves the
    // request without one.
    if (SUCCEEDED(hr)) answers.push_back(IntAnswer(schema, SUCCEEDED(e[0].status) ? 1 : 0));
    request->Finish(hr, std::move(answers));
  } else if (cvx::base::EqualsNoCase(schema, u"/Printer/InputBin")) {
    // The second input (tray 2) is the installable one.
    std::vector<WireEntry> e(1);
    // The last part of the identifier picks the input, so "2" is appended to the prefix.
    e[0].oid = std::string(kInputMaxCapacityPrefix) + "2";
    HRESULT hr = Exchange(target, WireOp::Get, e);
    if (SUCCEEDED(hr)) answers.push_back(IntAnswer(schema, SUCCEEDED(e[0].status) ? 1 : 0));
    request->Finish(hr, std::move(answers));
  } else if (cvx::base::EqualsNoCase(schema, u"/Printer/StatusString")) {
    std::string text;
    HRESULT hr = ReadStatusText(target, &text);
    if (SUCCEEDED(hr)) {
      // The outcome is not passed on: a caller who may not write printer data still gets the text.
      StoreStatusText(printer.c_str(), text);
      BidiAnswer a;
      a.schema = schema;
      a.type = BIDI_STRING;
      std::u16string wide;
      // Each byte becomes one UTF-16 unit of the same value. The unsigned cast matters above 0x7F:
      // 0xE9 must become 0x00E9, not 0xFFE9.
      for (char c : text) wide.push_back(static_cast<unsigned char>(c));
      // The size includes the terminator: "Ready" gives (5 + 1) * 2 = 12 bytes.
      a.data.assign(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(char16_t));
      answers.push_back(std::move(a));
    }
    request->Finish(hr, std::move(answers));
  } else {
    request->Finish(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), {});
  }
}

// Holds one binding at a time; SendRecv works on a copy of it.
class BidiSplObj final : public cvx::com::Object<IBidiSpl, IID_IBidiSpl> {
 public:
  STDMETHODIMP BindDevice(LPCWSTR device, const DWORD access) override {
    if (!device || !*device) return E_INVALIDARG;
    if (access != BIDI_ACCESS_USER && access != BIDI_ACCESS_ADMINISTRATOR) return E_INVALIDARG;
    DeviceTarget target;
    // Looked up before the lock is taken, so a slow lookup does not hold up other calls.
    if (!TargetForPrinter(device, &target)) return HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME);
    std::lock_guard<std::mutex> lock(mutex_);
    // A second bind is refused, even to the same printer, until UnbindDevice.
    if (bound_) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    printer_ = device;
    target_ = target;
    bound_ = true;
    return S_OK;
  }
  STDMETHODIMP UnbindDevice() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!bound_) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    // Name and target stay behind but are not used while bound_ is false; the next bind overwrites
    // them.
    bound_ = false;
    return S_OK;
  }
  STDMETHODIMP SendRecv(LPCWSTR action, IBidiRequest* request) override {
    if (!action || !request) return E_INVALIDARG;
    // Both actions take the same path: one schema, at most one answer.
    if (!cvx::base::EqualsNoCase(action, BIDI_ACTION_GET) && !cvx::base::EqualsNoCase(action, BIDI_ACTION_GET_ALL))
      return E_NOTIMPL;
    BidiRequestObj* impl = nullptr;
    // A foreign implementation of IBidiRequest does not know this identifier and is refused. On
    // success impl carries a reference that each later exit must release.
    if (request->QueryInterface(IID_BidiRequestInternals, reinterpret_cast<void**>(&impl)) != S_OK || !impl)
      return E_INVALIDARG;
    std::u16string printer;
    DeviceTarget target;
    {
      // The binding is copied and the lock dropped before the exchange, so an unbind need not wait
      // for the device and does not disturb a question under way.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!bound_) {
        impl->Release();
        return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
      }
      printer = printer_;
      target = target_;
    }
    Ask(printer, target, impl);
    impl->Release();
    return S_OK;
  }
  STDMETHODIMP MultiSendRecv(LPCWSTR, IBidiRequestContainer*) override { return E_NOTIMPL; }

 private:
  std::mutex mutex_;
  bool bound_ = false;
  std::u16string printer_;
  DeviceTarget target_;
};

cvx::com::ClassObject<BidiSplObj> g_bidiSplClass;
cvx::com::ClassObject<BidiRequestObj> g_bidiRequestClass;

HRESULT GetBidiSplClass(REFIID riid, void** ppv) { return g_bidiSplClass.QueryInterface(riid, ppv); }
HRESULT GetBidiRequestClass(REFIID riid, void** ppv) { return g_bidiRequestClass.QueryInterface(riid, ppv); }

// Initialised for its effect: it registers both classes at load time. It stands after the two
// class objects because initialisation within a source file follows the order of definition.
[[maybe_unused]] const bool g_bidiRegistered = [] {
  cvx::com::RegisterSystemClass(CLSID_BidiSpl, &GetBidiSplClass);
  cvx::com::RegisterSystemClass(CLSID_BidiRequest, &GetBidiRequestClass);
  return true;
}();

}  // namespace

DWORD RefreshStatusString(LPCWSTR printerName) {
  if (!printerName || !*printerName) return ERROR_INVALID_PARAMETER;
  DeviceTarget target;
  if (!TargetForPrinter(printerName, &target)) return GetLastError() ? GetLastError() : ERROR_INVALID_PRINTER_NAME;
  std::string text;
  HRESULT hr = ReadStatusText(target, &text);
  // Keeps the low 16 bits: 0x8007000D gives 13, ERROR_INVALID_DATA. If they are zero,
  // ERROR_GEN_FAILURE stands in, so a failure is never returned as ERROR_SUCCESS.
  if (FAILED(hr)) return HRESULT_CODE(hr) ? static_cast<DWORD>(HRESULT_CODE(hr)) : ERROR_GEN_FAILURE;
  return StoreStatusText(printerName, text);
}

}  // namespace cvx::device
