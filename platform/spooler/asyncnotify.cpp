// The asynchronous print-UI channel and the print-UI host behind it.
//
// SendNotification copies the request and starts a host thread for it, so
// that the answer always comes on a thread other than the sender's. The host
// decides its answer (a test may decide it instead, platform/testing.h),
// then calls the channel's callback unless the channel was closed meanwhile.
#include "platform/spooler/asyncnotify.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/com/object.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

namespace cvx::spooler {
namespace {

using cvx::testing::AsyncUIAnswer;
using cvx::testing::AsyncUIRequest;

std::mutex g_mutex;
std::condition_variable g_idle;
int g_hosts = 0;
std::function<AsyncUIAnswer(const AsyncUIRequest&)> g_handler;
std::vector<AsyncUIRequest> g_requests;

// A data object holding a copy of some bytes.
class Data final : public cvx::com::Object<IPrintAsyncNotifyDataObject, IID_IPrintAsyncNotifyDataObject> {
 public:
  Data(std::vector<BYTE> bytes, const GUID& type) : bytes_(std::move(bytes)), type_(type) {}
  STDMETHODIMP AcquireData(BYTE** data, ULONG* size, PrintAsyncNotificationType** type) override {
    if (!data || !size) return E_INVALIDARG;
    *data = bytes_.data();
    *size = static_cast<ULONG>(bytes_.size());
    if (type) *type = &type_;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP ReleaseData() override {
    Release();
    return S_OK;
  }

 private:
  std::vector<BYTE> bytes_;
  GUID type_;
};

// Holds the module whose code a caller's object runs, from the address of
// the object's Release: the module stays loaded while we hold the object,
// whoever else frees it meanwhile. Null for an object no module holds.
HMODULE PinModuleOf(IUnknown* object) {
  void* const* table = *reinterpret_cast<void* const* const*>(object);
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(table[2]), &module))
    return nullptr;
  return module;
}

// The channel keeps the sender's callback, and the module that holds its
// code, until it is closed or its last reference goes, whichever comes
// first. An answer being handed to the callback is finished before
// CloseChannel returns, so a sender that closes the channel may free what
// its callback uses at once.
class Channel final : public cvx::com::Object<IPrintAsyncNotifyChannel, IID_IPrintAsyncNotifyChannel> {
 public:
  Channel(std::u16string printer, const GUID& type, bool bidirectional, IPrintAsyncNotifyCallback* callback)
      : printer_(std::move(printer)), type_(type), bidirectional_(bidirectional), callback_(callback) {
    callback_->AddRef();
    module_ = PinModuleOf(callback_);
  }
  STDMETHODIMP SendNotification(IPrintAsyncNotifyDataObject* data) override;
  STDMETHODIMP CloseChannel(IPrintAsyncNotifyDataObject*) override {
    IPrintAsyncNotifyCallback* callback = nullptr;
    HMODULE module = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
      closed_ = true;
      // Another thread's answer under way is finished first. A callback
      // that closes its channel from inside the answer keeps what it runs
      // on until the answer returns (Answer lets them go then).
      const std::thread::id self = std::this_thread::get_id();
      const auto onlySelf = [&] {
        return std::all_of(answering_.begin(), answering_.end(), [&](std::thread::id t) { return t == self; });
      };
      answered_.wait(lock, onlySelf);
      if (!answering_.empty()) return S_OK;
      callback = callback_;
      callback_ = nullptr;
      module = module_;
      module_ = nullptr;
    }
    LetGo(callback, module);
    return S_OK;
  }
  // Hands the host's answer to the callback: OnEventNotify on a
  // bidirectional channel, ChannelClosed otherwise or without an answer.
  void Answer(const std::u16string* reply) {
    IPrintAsyncNotifyCallback* callback = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_ || !callback_) return;
      callback = callback_;
      answering_.push_back(std::this_thread::get_id());
    }
    Data* data = nullptr;
    if (reply) {
      std::vector<BYTE> bytes((reply->size() + 1) * sizeof(WCHAR), 0);
      memcpy(bytes.data(), reply->data(), reply->size() * sizeof(WCHAR));
      data = new Data(std::move(bytes), type_);
    }
    if (data && bidirectional_) callback->OnEventNotify(this, data);
    else callback->ChannelClosed(this, data);
    if (data) data->Release();
    HMODULE module = nullptr;
    callback = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answering_.erase(std::find(answering_.begin(), answering_.end(), std::this_thread::get_id()));
      if (closed_ && answering_.empty()) {
        // closed from inside an answer: let go now that none runs
        callback = callback_;
        callback_ = nullptr;
        module = module_;
        module_ = nullptr;
      }
      answered_.notify_all();
    }
    LetGo(callback, module);
  }
  const std::u16string& Printer() const { return printer_; }
  bool Bidirectional() const { return bidirectional_; }

 protected:
  ~Channel() override { LetGo(callback_, module_); }

 private:
  // The callback's last use here, then its module's.
  static void LetGo(IPrintAsyncNotifyCallback* callback, HMODULE module) {
    if (callback) callback->Release();
    if (module) FreeLibrary(module);
  }

  std::mutex mutex_;
  std::condition_variable answered_;
  std::vector<std::thread::id> answering_;  // threads handing an answer to the callback
  std::u16string printer_;
  GUID type_;
  bool bidirectional_;
  bool closed_ = false;
  IPrintAsyncNotifyCallback* callback_;
  HMODULE module_ = nullptr;
};

// The value of attribute `name` in the element that starts at `from`.
std::u16string Attribute(const std::u16string& text, size_t from, const std::u16string& name) {
  size_t end = text.find(u'>', from);
  if (end == std::u16string::npos) return {};
  for (size_t at = text.find(name + u"=\"", from); at != std::u16string::npos && at < end;
       at = text.find(name + u"=\"", at + 1)) {
    const char16_t before = text[at - 1];
    if (before != u' ' && before != u'\t' && before != u'\r' && before != u'\n') continue;
    size_t start = at + name.size() + 2, close = text.find(u'"', start);
    if (close == std::u16string::npos || close > end) return {};
    return text.substr(start, close - start);
  }
  return {};
}

// Splits a request into its document and the record after the NUL.
bool ParseRequest(const std::vector<BYTE>& bytes, AsyncUIRequest* out) {
  const size_t units = bytes.size() / sizeof(WCHAR);
  std::u16string text;
  size_t n = 0;
  for (; n < units; ++n) {
    char16_t c;
    memcpy(&c, bytes.data() + n * sizeof(WCHAR), sizeof c);
    if (!c) break;
    text.push_back(c);
  }
  if (n == units || text.find(u"<asyncPrintUIRequest") == std::u16string::npos) return false;
  out->text = text;
  out->record.assign(bytes.begin() + static_cast<long>((n + 1) * sizeof(WCHAR)), bytes.end());
  size_t custom = text.find(u"<customData");
  if (custom != std::u16string::npos) {
    out->dll = Attribute(text, custom, u"dll");
    out->entryPoint = Attribute(text, custom, u"entrypoint");
  }
  return true;
}

typedef LPVOID(WINAPI* PFN_AsyncUIEntryPoint)(LPVOID record);

// Zero bytes behind the record handed to an entry point: room for the
// largest record a package entry point reads (a preview block and its
// page records).
constexpr size_t kEntryPointSlack = size_t(1) << 20;

// Runs the entry point the request names, from the printer's driver
// directory; false when it cannot be reached.
bool RunModule(const AsyncUIRequest& request, std::u16string* answer) {
  if (request.dll.empty() || request.entryPoint.empty()) return false;
  if (request.dll.find_first_of(u"\\/:") != std::u16string::npos) return false;
  std::u16string printer = request.printer;
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  BOOL ok = needed && GetPrinterDriverW(h, nullptr, 2, info.data(), needed, &needed);
  ClosePrinter(h);
  if (!ok) return false;
  const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  if (!driver->pDriverPath) return false;
  std::u16string folder = driver->pDriverPath;
  size_t slash = folder.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return false;
  std::u16string path = folder.substr(0, slash + 1) + request.dll;
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return false;
  std::string entry(request.entryPoint.begin(), request.entryPoint.end());
  auto call = reinterpret_cast<PFN_AsyncUIEntryPoint>(GetProcAddress(module, entry.c_str()));
  bool done = false;
  if (call) {
    // The record stays the host's; the entry point gets its address. An
    // entry point knows its record's size only by its kind, so zeros follow
    // the record: one that came short is read as zeros, never past the end.
    std::vector<BYTE> record = request.record;
    if (!record.empty()) record.resize(record.size() + kEntryPointSlack);
    LPVOID reply = call(record.empty() ? nullptr : record.data());
    if (reply) {
      // The entry points answer in a 520-byte buffer.
      const auto* text = static_cast<const char16_t*>(reply);
      size_t len = 0;
      while (len < 260 && text[len]) ++len;
      answer->assign(text, len);
      free(reply);
    }
    done = true;
  }
  FreeLibrary(module);
  return done;
}

void Host(Channel* channel, std::vector<BYTE> bytes) {
  AsyncUIRequest request;
  request.printer = channel->Printer();
  request.bidirectional = channel->Bidirectional();
  bool parsed = ParseRequest(bytes, &request);
  std::function<AsyncUIAnswer(const AsyncUIRequest&)> handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_requests.push_back(request);
    handler = g_handler;
  }
  AsyncUIAnswer decided;
  if (parsed && handler) decided = handler(request);
  std::u16string reply;
  bool answered = false;
  if (!parsed) {
    decided.kind = AsyncUIAnswer::kCloseChannel;
  } else if (decided.kind == AsyncUIAnswer::kRunModule) {
    if (request.text.find(u"<messageBoxUI") != std::u16string::npos) {
      decided.text = u"1";
      answered = true;
    } else {
      answered = RunModule(request, &decided.text);
    }
  } else {
    answered = decided.kind == AsyncUIAnswer::kReply;
  }
  if (answered) {
    const bool box = request.dll.empty() && request.text.find(u"<messageBoxUI") != std::u16string::npos;
    reply = u"<?xml version=\"1.0\" ?><asyncPrintUIResponse><v1><response>";
    reply += box ? u"<messageBoxUI><buttonID>" + decided.text + u"</buttonID></messageBoxUI>"
                 : u"<CustomUI>" + decided.text + u"</CustomUI>";
    reply += u"</response></v1></asyncPrintUIResponse>";
    channel->Answer(&reply);
  } else if (decided.kind != AsyncUIAnswer::kNoAnswer) {
    channel->Answer(nullptr);
  }
  channel->Release();
  std::lock_guard<std::mutex> lock(g_mutex);
  --g_hosts;
  g_idle.notify_all();
}

STDMETHODIMP Channel::SendNotification(IPrintAsyncNotifyDataObject* data) {
  if (!data) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  }
  BYTE* bytes = nullptr;
  ULONG size = 0;
  PrintAsyncNotificationType* type = nullptr;
  HRESULT hr = data->AcquireData(&bytes, &size, &type);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> copy;
  if (bytes && size) copy.assign(bytes, bytes + size);
  const bool typeMatches = type && *type == type_;
  data->ReleaseData();
  if (!typeMatches) return E_INVALIDARG;
  AddRef();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_hosts;
  }
  std::thread(Host, this, std::move(copy)).detach();
  return S_OK;
}

}  // namespace

void WaitForPrintUIHosts() {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_idle.wait(lock, [] { return g_hosts == 0; });
}

}  // namespace cvx::spooler

extern "C" HRESULT CreatePrintAsyncNotifyChannel(LPCWSTR pszName, PrintAsyncNotificationType* pNotificationType,
                                                 PrintAsyncNotifyUserFilter eUserFilter,
                                                 PrintAsyncNotifyConversationStyle eConversationStyle,
                                                 IPrintAsyncNotifyCallback* pCallback,
                                                 IPrintAsyncNotifyChannel** ppChannel) {
  if (!ppChannel) return E_POINTER;
  *ppChannel = nullptr;
  if (!pszName || !pNotificationType || !pCallback) return E_INVALIDARG;
  if ((eUserFilter != kPerUser && eUserFilter != kAllUsers) ||
      (eConversationStyle != kBiDirectional && eConversationStyle != kUniDirectional))
    return E_INVALIDARG;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version) || version.dwMajorVersion < 6) return E_NOTIMPL;
  std::u16string printer = pszName;
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME);
  ClosePrinter(h);
  *ppChannel = new cvx::spooler::Channel(printer, *pNotificationType, eConversationStyle == kBiDirectional, pCallback);
  return S_OK;
}

// ---- test controls
namespace cvx::testing {

void SetAsyncUIHostHandler(std::function<AsyncUIAnswer(const AsyncUIRequest&)> handler) {
  std::lock_guard<std::mutex> lock(cvx::spooler::g_mutex);
  cvx::spooler::g_handler = std::move(handler);
}

std::vector<AsyncUIRequest> TakeAsyncUIRequests() {
  std::lock_guard<std::mutex> lock(cvx::spooler::g_mutex);
  std::vector<AsyncUIRequest> out;
  out.swap(cvx::spooler::g_requests);
  return out;
}

void WaitForAsyncUIHost() { cvx::spooler::WaitForPrintUIHosts(); }

void ResetAsyncUI() {
  WaitForAsyncUIHost();
  std::lock_guard<std::mutex> lock(cvx::spooler::g_mutex);
  cvx::spooler::g_handler = nullptr;
  cvx::spooler::g_requests.clear();
}

}  // namespace cvx::testing

namespace {
// winspool.drv's export that modules look up by name.
const bool kAsyncChannelExportRegistered = [] {
  cvx::base::RegisterSystemExport(
      u"winspool.drv", "CreatePrintAsyncNotifyChannel",
      reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&CreatePrintAsyncNotifyChannel)));
  return true;
}();
}  // namespace
