// The asynchronous print-UI channel: code that runs for a printer or a job
// opens a channel on the printer and sends a request document; the print-UI
// host of the user's session answers on another thread, through the sender's
// callback (OnEventNotify with the answer, or ChannelClosed).
//
// The host reads requests of the asyncPrintUIRequest form:
// - a customData element names a module (looked up in the printer's driver
//   directory) and an entry point; the host calls it with the address of the
//   binary record that follows the document's terminating NUL (zeros follow
//   it, so that an entry point that reads more than came reads zeros), takes the
//   UTF-16 text it returns (a malloc'd buffer, freed by the host) and answers
//   "<CustomUI>text</CustomUI>" inside its response document; a module or
//   entry point that cannot be found closes the channel without data;
// - a messageBoxUI element is answered with the default button
//   ("<messageBoxUI><buttonID>1</buttonID></messageBoxUI>").
// A bidirectional channel gets the answer through OnEventNotify, a
// unidirectional one through ChannelClosed. Tests decide the host's answer
// through platform/testing.h. Before system version 6 there is no channel
// (CreatePrintAsyncNotifyChannel answers E_NOTIMPL).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/com/com.h"

typedef GUID PrintAsyncNotificationType;

enum PrintAsyncNotifyUserFilter { kPerUser = 0, kAllUsers = 1 };
enum PrintAsyncNotifyConversationStyle { kBiDirectional = 0, kUniDirectional = 1 };

// {77CF513E-5D49-4789-9F30-D0822B335C0D}
inline constexpr IID IID_IPrintAsyncNotifyDataObject = {
    0x77CF513E, 0x5D49, 0x4789, {0x9F, 0x30, 0xD0, 0x82, 0x2B, 0x33, 0x5C, 0x0D}};
// {7DEF34C1-9D92-4C99-B3B3-DB94A9D4191B}
inline constexpr IID IID_IPrintAsyncNotifyCallback = {
    0x7DEF34C1, 0x9D92, 0x4C99, {0xB3, 0xB3, 0xDB, 0x94, 0xA9, 0xD4, 0x19, 0x1B}};
// The channel's own id in this system: {6304A62F-8D03-4984-B664-0D4FB4F49211}
inline constexpr IID IID_IPrintAsyncNotifyChannel = {
    0x6304A62F, 0x8D03, 0x4984, {0xB6, 0x64, 0x0D, 0x4F, 0xB4, 0xF4, 0x92, 0x11}};

struct IPrintAsyncNotifyDataObject : public IUnknown {
  // Pointers to the object's own data, size and type; one more reference
  // until ReleaseData.
  STDMETHOD(AcquireData)(BYTE** ppNotificationData, ULONG* pSize, PrintAsyncNotificationType** ppSchema) PURE;
  STDMETHOD(ReleaseData)() PURE;
};

struct IPrintAsyncNotifyChannel;

struct IPrintAsyncNotifyCallback : public IUnknown {
  STDMETHOD(OnEventNotify)(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) PURE;
  STDMETHOD(ChannelClosed)(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) PURE;
};

struct IPrintAsyncNotifyChannel : public IUnknown {
  // Copies the data and hands it to the host; the caller keeps its object.
  STDMETHOD(SendNotification)(IPrintAsyncNotifyDataObject* pData) PURE;
  // No answer reaches the callback any more; the channel lets it go.
  STDMETHOD(CloseChannel)(IPrintAsyncNotifyDataObject* pData) PURE;
};

extern "C" {
// Opens a channel on an installed printer. E_INVALIDARG for a null argument,
// HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME) for an unknown printer,
// E_NOTIMPL before system version 6. The channel holds a reference on the
// callback until it is closed or released.
HRESULT CreatePrintAsyncNotifyChannel(LPCWSTR pszName, PrintAsyncNotificationType* pNotificationType,
                                      PrintAsyncNotifyUserFilter eUserFilter,
                                      PrintAsyncNotifyConversationStyle eConversationStyle,
                                      IPrintAsyncNotifyCallback* pCallback, IPrintAsyncNotifyChannel** ppChannel);
}
