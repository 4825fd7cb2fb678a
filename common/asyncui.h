// The objects of an asynchronous print-UI request: the data object that
// carries the request document and its record, and the callback that turns
// the host's answer into a reply value and signals the sender.
#pragma once

#include <atomic>

#include "platform/windows.h"

// The notification type of the package's requests.
// {F6853F92-EB31-4E23-B6E7-FD69056153F0}
inline constexpr GUID CV_ASYNC_UI_NOTIFICATION_TYPE = {
    0xF6853F92, 0xEB31, 0x4E23, {0xB6, 0xE7, 0xFD, 0x69, 0x05, 0x61, 0x53, 0xF0}};

// Reply values kept by the callback.
inline constexpr LONG CV_ASYNC_REPLY_NONE = 0;
inline constexpr LONG CV_ASYNC_REPLY_OK = 1;
inline constexpr LONG CV_ASYNC_REPLY_OTHER = 2;

class CCVAsyncUIData final : public IPrintAsyncNotifyDataObject {
 public:
  // Copies the request and the type; the caller keeps its buffer.
  CCVAsyncUIData(const BYTE* pRequest, ULONG cbRequest, const GUID& type);
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP AcquireData(BYTE** ppData, ULONG* pcb, PrintAsyncNotificationType** ppType) override;
  STDMETHODIMP ReleaseData() override;

 private:
  ~CCVAsyncUIData();
  HRESULT hrStatus = E_FAIL;
  BYTE* pData = nullptr;
  ULONG cbData = 0;
  GUID* pType = nullptr;
  std::atomic<LONG> lRefs{1};
};

class CCVAsyncUICallback final : public IPrintAsyncNotifyCallback {
 public:
  // The reply event (auto-reset, not signalled) and a module to unload 50
  // seconds after the reply, or null; the sender owns the event.
  CCVAsyncUICallback(HANDLE hReplyEvent, HMODULE hFreeLater);
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Both set the reply from the data and always signal the reply event, so
  // that the sender never waits for an answer that cannot come.
  STDMETHODIMP OnEventNotify(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) override;
  STDMETHODIMP ChannelClosed(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) override;

  LONG LReply() const { return lReply.load(); }
  HANDLE HReplyEvent() const { return hEvent; }

  // The reply value of an answer text (UTF-16, `units` long).
  static LONG LParseReply(const WCHAR* text, size_t units);

 private:
  ~CCVAsyncUICallback() = default;
  HRESULT HReadReply(IPrintAsyncNotifyDataObject* pData);
  void VSignal();
  std::atomic<LONG> lRefs{1};
  std::atomic<LONG> lReply{CV_ASYNC_REPLY_NONE};
  HANDLE hEvent;
  HMODULE hFreeLater;
};
