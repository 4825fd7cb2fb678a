// The asynchronous print-UI request objects.
#include "common/asyncui.h"

#include <cstring>
#include <string_view>

namespace {

constexpr DWORD kFreeLaterDelayMs = 50000;

DWORD WINAPI LFreeModuleLaterThread(LPVOID module) {
  Sleep(kFreeLaterDelayMs);
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

}  // namespace

// ------------------------------------------------------------ data object

CCVAsyncUIData::CCVAsyncUIData(const BYTE* request, ULONG cb, const GUID& type) : cbData(cb) {
  if (request && cb) {
    pData = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, cb));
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
  AddRef();
  return S_OK;
}

STDMETHODIMP CCVAsyncUIData::ReleaseData() {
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

LONG CCVAsyncUICallback::LParseReply(const WCHAR* text, size_t units) {
  std::u16string_view s(text, units);
  size_t nul = s.find(u'\0');
  if (nul != std::u16string_view::npos) s = s.substr(0, nul);
  size_t at = s.find(u"CustomUI");
  if (at == std::u16string_view::npos) at = s.find(u"CustomData");
  if (at != std::u16string_view::npos) return s.find(u"OK", at) != std::u16string_view::npos ? CV_ASYNC_REPLY_OK : CV_ASYNC_REPLY_OTHER;
  at = s.find(u"messageBoxUI");
  if (at != std::u16string_view::npos && s.find(u"<buttonID>1</buttonID>", at) != std::u16string_view::npos)
    return CV_ASYNC_REPLY_OK;
  return CV_ASYNC_REPLY_OTHER;
}

HRESULT CCVAsyncUICallback::HReadReply(IPrintAsyncNotifyDataObject* data) {
  if (!data) {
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
  lReply = bytes ? LParseReply(reinterpret_cast<const WCHAR*>(bytes), cb / sizeof(WCHAR)) : CV_ASYNC_REPLY_OTHER;
  data->ReleaseData();
  return S_OK;
}

void CCVAsyncUICallback::VSignal() {
  if (!hEvent || !SetEvent(hEvent)) OutputDebugStringA("OnEventNotify: SetEvent failed !!!\n");
}

STDMETHODIMP CCVAsyncUICallback::OnEventNotify(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject* data) {
  HRESULT hr = HReadReply(data);
  VSignal();
  if (hFreeLater) {
    HANDLE thread = CreateThread(nullptr, 0, LFreeModuleLaterThread, hFreeLater, 0, nullptr);
    if (thread) {
      hFreeLater = nullptr;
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
