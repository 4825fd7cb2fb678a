// The objects of an asynchronous print-UI request: the data object that
// carries the request document and its record, and the callback that turns
// the host's answer into a reply value and signals the sender.
#pragma once

#include <atomic>
#include <string>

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

// ---- sending a request and waiting for its answer

// Longest request document of the message-box sender, in UTF-16 units
// (without its NUL).
inline constexpr size_t CV_ASYNC_MESSAGEBOX_MAX_CCH = 4096;

// Sends a request (document, NUL and any record after it) on the printer's
// asynchronous channel and waits for the reply. The channel kind, compared
// ignoring case, is "bidi" (this user, answered) or "unidi" (all users, one
// way); any other word opens no channel. hFreeLater, when not null, is
// unloaded 50 seconds after the reply. TRUE only when the reply was OK (or
// button 1); FALSE without a channel, when sending fails, or for any other
// answer. *plReply, when given, tells which: CV_ASYNC_REPLY_NONE when no
// reply came (no channel, nothing sent), CV_ASYNC_REPLY_OK, or
// CV_ASYNC_REPLY_OTHER.
BOOL BSendAsyncUIRequest(LPCWSTR pszPrinter, LPCWSTR pszChannel, const BYTE* pRequest, ULONG cbRequest,
                         HMODULE hFreeLater, LONG* plReply = nullptr);

// The request document that asks the print-UI host to load the module named
// `pszModule` (a file name in the driver's folder) and call its export
// `pszEntryPoint` with the record that follows the document; the reply comes
// back on the bidirectional channel.
std::u16string BuildCustomDataRequest(LPCWSTR pszModule, LPCWSTR pszEntryPoint);

// The message-box request document: title, body and the buttons of the
// message-box type (MB_OK: IDOK alone; otherwise IDOK and IDCANCEL). Title
// and body are escaped as XML text, and cut, whole characters at a time, so
// that the document keeps its closing elements within
// CV_ASYNC_MESSAGEBOX_MAX_CCH units.
std::u16string BuildMessageBoxRequest(LPCWSTR pszTitle, LPCWSTR pszBody, UINT uButtons);

// The message box on the "bidi" channel of the printer (named as its
// PRINTER_INFO_4 gives it): TRUE when the user chose OK.
BOOL BSendMessageBoxRequest(HANDLE hPrinter, LPCWSTR pszTitle, LPCWSTR pszBody, UINT uButtons);
