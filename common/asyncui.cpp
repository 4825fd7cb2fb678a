// The asynchronous print-UI request objects.
#include "common/asyncui.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/wstring.h"

namespace {

constexpr DWORD kFreeLaterDelayMs = 50000;

// Runs on a thread of its own because a module cannot unmap the code it is executing.
// FreeLibraryAndExitThread drops the reference and ends the thread in one call, so nothing returns
// into the unmapped module.
DWORD WINAPI LFreeModuleLaterThread(LPVOID module) {
  Sleep(kFreeLaterDelayMs);
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

}  // namespace

// ------------------------------------------------------------ data object

CCVAsyncUIData::CCVAsyncUIData(const BYTE* request, ULONG cb, const GUID& type) : cbData(cb) {
  if (request && cb) {
    pData = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, cb));
    // When the allocation fails pData stays null although cbData keeps the requested size, which
    // is why AcquireData tests the pointer before it reports a length.
    if (pData) memcpy(pData, request, cb);
  }
  pType = static_cast<GUID*>(LocalAlloc(LMEM_FIXED, sizeof(GUID)));
  if (pType) *pType = type;
  hrStatus = S_OK;
}

CCVAsyncUIData::~CCVAsyncUIData() {
  if (pData) LocalFree(pData);
  if (pType) LocalFree(pType);
}

STDMETHODIMP CCVAsyncUIData::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPrintAsyncNotifyDataObject) {
    *ppv = static_cast<IPrintAsyncNotifyDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CCVAsyncUIData::AddRef() { return static_cast<ULONG>(++lRefs); }

STDMETHODIMP_(ULONG) CCVAsyncUIData::Release() {
  // The new count is kept in a local because the object may be gone after the delete, so lRefs
  // cannot be read for the return value.
  LONG n = --lRefs;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP CCVAsyncUIData::AcquireData(BYTE** ppData, ULONG* pcb, PrintAsyncNotificationType** ppType) {
  if (FAILED(hrStatus)) return hrStatus;
  if (!ppData || !pcb || !ppType) return E_INVALIDARG;
  *ppData = pData;
  *pcb = pData ? cbData : 0;
  *ppType = pType;
  // The pointers handed out belong to this object and are not copies. The extra reference keeps
  // them alive until the matching ReleaseData, so each successful AcquireData needs exactly one.
  AddRef();
  return S_OK;
}

STDMETHODIMP CCVAsyncUIData::ReleaseData() {
  // The status is read first because Release may drop the last reference and delete the object.
  HRESULT status = hrStatus;
  Release();
  return status;
}

// ------------------------------------------------------------ callback

CCVAsyncUICallback::CCVAsyncUICallback(HANDLE replyEvent, HMODULE freeLater)
    : hEvent(replyEvent), hFreeLater(freeLater) {}

STDMETHODIMP CCVAsyncUICallback::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPrintAsyncNotifyCallback) {
    *ppv = static_cast<IPrintAsyncNotifyCallback*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CCVAsyncUICallback::AddRef() { return static_cast<ULONG>(++lRefs); }

STDMETHODIMP_(ULONG) CCVAsyncUICallback::Release() {
  LONG n = --lRefs;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// Classifies the answer by case-sensitive text search, not by parsing the XML. For a custom
// answer, any "OK" after the element name counts: "<CustomData>OK" gives CV_ASYNC_REPLY_OK, while
// "OK<CustomData>" gives CV_ASYNC_REPLY_OTHER because the search starts at the name. A text that
// holds neither custom name is tried as a message-box answer.
LONG CCVAsyncUICallback::LParseReply(const WCHAR* text, size_t units) {
  std::u16string_view s(text, units);
  size_t nul = s.find(u'\0');
  // The length covers the whole data buffer, so the text is cut at its first NUL and whatever
  // follows cannot match.
  if (nul != std::u16string_view::npos) s = s.substr(0, nul);
  size_t at = s.find(u"CustomUI");
  if (at == std::u16string_view::npos) at = s.find(u"CustomData");
  if (at != std::u16string_view::npos) return s.find(u"OK", at) != std::u16string_view::npos ? CV_ASYNC_REPLY_OK : CV_ASYNC_REPLY_OTHER;
  at = s.find(u"messageBoxUI");
  // Button 1 is IDOK. The number must stand between its tags exactly as written here, so 10 or a
  // padded 1 does not match.
  if (at != std::u16string_view::npos && s.find(u"<buttonID>1</buttonID>", at) != std::u16string_view::npos)
    return CV_ASYNC_REPLY_OK;
  return CV_ASYNC_REPLY_OTHER;
}

HRESULT CCVAsyncUICallback::HReadReply(IPrintAsyncNotifyDataObject* data) {
  if (!data) {
    // Without data an earlier reply is kept. If OnEventNotify has stored CV_ASYNC_REPLY_OK and
    // ChannelClosed then arrives with null data, the reply stays OK; only a reply that is still
    // NONE becomes OTHER.
    if (lReply.load() == CV_ASYNC_REPLY_NONE) lReply = CV_ASYNC_REPLY_OTHER;
    return E_FAIL;
  }
  BYTE* bytes = nullptr;
  ULONG cb = 0;
  PrintAsyncNotificationType* type = nullptr;
  HRESULT hr = data->AcquireData(&bytes, &cb, &type);
  if (FAILED(hr)) {
    if (lReply.load() == CV_ASYNC_REPLY_NONE) lReply = CV_ASYNC_REPLY_OTHER;
    return hr;
  }
  // Parsing must come before ReleaseData, since the bytes belong to the data object. The division
  // turns bytes into UTF-16 units and drops an odd last byte. Unlike the failure paths, this line
  // overwrites an earlier reply.
  lReply = bytes ? LParseReply(reinterpret_cast<const WCHAR*>(bytes), cb / sizeof(WCHAR)) : CV_ASYNC_REPLY_OTHER;
  data->ReleaseData();
  return S_OK;
}

void CCVAsyncUICallback::VSignal() {
  if (!hEvent || !SetEvent(hEvent)) OutputDebugStringA("OnEventNotify: SetEvent failed !!!\n");
}

STDMETHODIMP CCVAsyncUICallback::OnEventNotify(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject* data) {
  HRESULT hr = HReadReply(data);
  // The reply is stored before the event is set, so the sender that wakes up in
  // BSendAsyncUIRequest reads the finished value.
  VSignal();
  if (hFreeLater) {
    HANDLE thread = CreateThread(nullptr, 0, LFreeModuleLaterThread, hFreeLater, 0, nullptr);
    if (thread) {
      // Cleared only once the thread exists: a second notification then does not free the module
      // again, while a failed CreateThread leaves the handle for a later notification to try.
      hFreeLater = nullptr;
      // Closing the handle does not stop the thread; it only gives up this side's reference to it.
      CloseHandle(thread);
    }
  }
  return hr;
}

STDMETHODIMP CCVAsyncUICallback::ChannelClosed(IPrintAsyncNotifyChannel* channel, IPrintAsyncNotifyDataObject* data) {
  HRESULT hr = HReadReply(data);
  VSignal();
  return channel ? hr : E_FAIL;
}

// ------------------------------------------------------------ sending

namespace {

// The documented namespace of the print-UI host's request schema, version 1.
constexpr char16_t kRequestNamespace[] = u"http://schemas.microsoft.com/2003/print/asyncui/v1/request";

// The XML form of one character of text.
std::u16string_view EscapeOf(char16_t c) {
  switch (c) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    case u'"': return u"&quot;";
    default: return {};
  }
}

// Appends the escaped text, as much of it as fits in `room` units; a
// character (its entity, or a surrogate pair) is never split.
void AppendEscaped(std::u16string* out, LPCWSTR text, size_t room) {
  if (text == nullptr) return;
  size_t used = 0;
  for (LPCWSTR p = text; *p; ++p) {
    std::u16string_view e = EscapeOf(*p);
    // Units the next character needs: the entity's length, 2 for a valid surrogate pair, otherwise
    // 1. A lone surrogate counts as 1 and is copied as it is.
    size_t n = e.empty() ? (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF ? 2 : 1) : e.size();
    // Stops at the first character that does not fit instead of trying shorter ones later. With 4
    // units left, "&" needs 5 for its entity, so the text ends before it.
    if (used + n > room) return;
    if (!e.empty()) {
      out->append(e);
    } else {
      out->append(p, n);
      // The loop adds 1 itself, so a pair moves on by 2 in total.
      p += n - 1;
    }
    used += n;
  }
}

}  // namespace

std::u16string BuildCustomDataRequest(LPCWSTR pszModule, LPCWSTR pszEntryPoint) {
  std::u16string text = u"<?xml version=\"1.0\" ?><asyncPrintUIRequest xmlns=\"";
  text += kRequestNamespace;
  text += u"\"><v1><requestOpen><customData dll=\"";
  text += pszModule != nullptr ? pszModule : u"";
  text += u"\" entrypoint=\"";
  text += pszEntryPoint != nullptr ? pszEntryPoint : u"";
  text += u"\" bidi=\"true\"></customData></requestOpen></v1></asyncPrintUIRequest>";
  return text;
}

std::u16string BuildMessageBoxRequest(LPCWSTR pszTitle, LPCWSTR pszBody, UINT uButtons) {
  std::u16string head = u"<?xml version=\"1.0\" ?><asyncPrintUIRequest xmlns=\"";
  head += kRequestNamespace;
  head += u"\"><v1><requestOpen><messageBoxUI><title>";
  const std::u16string middle = u"</title><body>";
  std::u16string tail = u"</body><buttons><button buttonID=\"IDOK\"/>";
  // MB_OK (0) has its IDOK button alone; every other set has both.
  if ((uButtons & 0xF) != 0) tail += u"<button buttonID=\"IDCANCEL\"/>";
  tail += u"</buttons></messageBoxUI></requestOpen></v1></asyncPrintUIRequest>";
  const size_t fixed = head.size() + middle.size() + tail.size();
  // The tail is complete by now, so its real length is reserved. The title draws on the room first
  // and the body gets what is left; a title that fills it leaves the body empty.
  size_t room = CV_ASYNC_MESSAGEBOX_MAX_CCH - fixed;
  std::u16string text = head;
  size_t before = text.size();
  AppendEscaped(&text, pszTitle, room);
  room -= text.size() - before;
  text += middle;
  AppendEscaped(&text, pszBody, room);
  text += tail;
  return text;
}

BOOL BSendAsyncUIRequest(LPCWSTR pszPrinter, LPCWSTR pszChannel, const BYTE* pRequest, ULONG cbRequest,
                         HMODULE hFreeLater, LONG* plReply) {
  if (plReply != nullptr) *plReply = CV_ASYNC_REPLY_NONE;
  if (pszPrinter == nullptr || pszChannel == nullptr) return FALSE;
  PrintAsyncNotifyUserFilter filter;
  PrintAsyncNotifyConversationStyle style;
  if (lstrcmpiW(pszChannel, u"bidi") == 0) {
    filter = kPerUser;
    style = kBiDirectional;
  } else if (lstrcmpiW(pszChannel, u"unidi") == 0) {
    filter = kAllUsers;
    style = kUniDirectional;
  } else {
    return FALSE;
  }
  HANDLE hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (hEvent == nullptr) return FALSE;
  // The callback starts with one reference, owned by this function and dropped after the reply has
  // been read.
  auto* callback = new CCVAsyncUICallback(hEvent, hFreeLater);
  GUID type = CV_ASYNC_UI_NOTIFICATION_TYPE;
  IPrintAsyncNotifyChannel* channel = nullptr;
  HRESULT hr = CreatePrintAsyncNotifyChannel(pszPrinter, &type, filter, style, callback, &channel);
  if (SUCCEEDED(hr) && channel != nullptr) {
    auto* data = new CCVAsyncUIData(pRequest, cbRequest, type);
    hr = channel->SendNotification(data);
    // Gives up the creator's reference whether or not sending worked.
    data->Release();
    if (FAILED(hr)) {
      OutputDebugStringA("##########  SndNotification failed !!!!!! \n");
      channel->CloseChannel(nullptr);
    } else {
      // The event keeps its signal until a wait consumes it, so an answer that arrives before this
      // line is not lost.
      WaitForSingleObject(hEvent, INFINITE);
      // The event is set from inside the callback, so the sender can wake while OnEventNotify is
      // still running; the pause comes before the channel and the callback are released.
      Sleep(50);
    }
    channel->Release();
  }
  LONG reply = callback->LReply();
  callback->Release();
  CloseHandle(hEvent);
  const BOOL fSent = SUCCEEDED(hr) && channel != nullptr;
  // Closing the channel after a failed send may have stored a reply, so an unsent request is
  // reported as NONE whatever the callback holds.
  if (plReply != nullptr) *plReply = fSent ? reply : CV_ASYNC_REPLY_NONE;
  return fSent && reply == CV_ASYNC_REPLY_OK;
}

BOOL BSendMessageBoxRequest(HANDLE hPrinter, LPCWSTR pszTitle, LPCWSTR pszBody, UINT uButtons) {
  if (hPrinter == nullptr) return FALSE;
  DWORD cbNeeded = 0;
  // This call only asks for the size, so its result is ignored and cbNeeded is tested instead.
  GetPrinterW(hPrinter, 4, nullptr, 0, &cbNeeded);
  if (cbNeeded == 0) return FALSE;
  std::vector<BYTE> info(cbNeeded);
  if (!GetPrinterW(hPrinter, 4, info.data(), cbNeeded, &cbNeeded)) return FALSE;
  // The name points into the info buffer, which therefore has to live until the request has been
  // sent.
  LPCWSTR pszName = reinterpret_cast<const PRINTER_INFO_4W*>(info.data())->pPrinterName;
  if (pszName == nullptr) return FALSE;
  std::u16string text = BuildMessageBoxRequest(pszTitle, pszBody, uButtons);
  return BSendAsyncUIRequest(pszName, u"bidi", reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<ULONG>((text.size() + 1) * sizeof(WCHAR)), nullptr);
}
