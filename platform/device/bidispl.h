// The spooler's bidirectional interface: IBidiSpl bound to a printer sends
// IBidiRequest queries ("Get" of a schema path) to the printer's device and
// hands back typed answers. Both are system classes (CoCreateInstance with
// CLSID_BidiSpl and CLSID_BidiRequest, in-process).
//
// Schema paths answered (case ignored), each a BIDI_INT unless told:
//   /Printer/PenStatus                     the pen (cartridge) status word
//   /Printer/Installableoption/Duplexunit  1 when the device reports a duplex
//                                          path, else 0
//   /Printer/InputBin                      1 when the device reports a
//                                          second input (tray 2), else 0
//   /Printer/StatusString                  BIDI_STRING: the device status
//                                          text; also kept as the printer
//                                          data CVSTSSTR
// A queue without a device, or a device that does not answer within the
// time-out, gives a request whose result is the failure and which has no
// answer; a schema path not listed gives ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/com/com.h"

#ifndef E_PENDING
#define E_PENDING ((HRESULT)0x8000000AL)
#endif

// {2A614240-A4C5-4C33-BD87-1BC709331639}
inline constexpr CLSID CLSID_BidiSpl = {0x2A614240, 0xA4C5, 0x4C33, {0xBD, 0x87, 0x1B, 0xC7, 0x09, 0x33, 0x16, 0x39}};
// {D580DC0E-DE39-4649-BAA8-BF0B85A03A97}
inline constexpr IID IID_IBidiSpl = {0xD580DC0E, 0xDE39, 0x4649, {0xBA, 0xA8, 0xBF, 0x0B, 0x85, 0xA0, 0x3A, 0x97}};
// {B9162A23-45F9-47CC-80F5-FE0FE9B9E1A2}
inline constexpr CLSID CLSID_BidiRequest = {0xB9162A23, 0x45F9, 0x47CC, {0x80, 0xF5, 0xFE, 0x0F, 0xE9, 0xB9, 0xE1, 0xA2}};
// {8F348BD7-4B47-4755-8A9D-0F422DF3DC89}
inline constexpr IID IID_IBidiRequest = {0x8F348BD7, 0x4B47, 0x4755, {0x8A, 0x9D, 0x0F, 0x42, 0x2D, 0xF3, 0xDC, 0x89}};

#define BIDI_ACCESS_ADMINISTRATOR 0x1
#define BIDI_ACCESS_USER 0x2

#define BIDI_ACTION_GET u"Get"
#define BIDI_ACTION_GET_ALL u"GetAll"

typedef enum {
  BIDI_NULL = 0,
  BIDI_INT = 1,
  BIDI_FLOAT = 2,
  BIDI_BOOL = 3,
  BIDI_STRING = 4,
  BIDI_TEXT = 5,
  BIDI_ENUM = 6,
  BIDI_BLOB = 7,
} BIDI_TYPE;

struct IBidiRequest : public IUnknown {
  STDMETHOD(SetSchema)(LPCWSTR pszSchema) PURE;
  STDMETHOD(SetInputData)(const DWORD dwType, const BYTE* pData, const UINT uSize) PURE;
  // The request's result once sent (S_OK, or why it has no answer).
  STDMETHOD(GetResult)(HRESULT* phr) PURE;
  // Answer dwIndex: its schema path (CoTaskMem text), type, data (CoTaskMem;
  // a BIDI_INT is 4 bytes, a BIDI_STRING UTF-16 with its terminator) and
  // size in bytes.
  STDMETHOD(GetOutputData)(const DWORD dwIndex, LPWSTR* ppszSchema, DWORD* pdwType, BYTE** ppData, ULONG* uSize) PURE;
  STDMETHOD(GetEnumCount)(DWORD* pdwTotal) PURE;
};

struct IBidiRequestContainer;

struct IBidiSpl : public IUnknown {
  // Binds to a printer by name; ERROR_INVALID_PRINTER_NAME for one that does
  // not exist.
  STDMETHOD(BindDevice)(LPCWSTR pszDeviceName, const DWORD dwAccess) PURE;
  STDMETHOD(UnbindDevice)() PURE;
  // Sends one request with the action "Get" (or "GetAll"); S_OK once it was
  // sent (the request's result tells how it went).
  STDMETHOD(SendRecv)(LPCWSTR pszAction, IBidiRequest* pRequest) PURE;
  // Requests in a container are not offered: E_NOTIMPL.
  STDMETHOD(MultiSendRecv)(LPCWSTR pszAction, IBidiRequestContainer* pRequestContainer) PURE;
};

namespace cvx::device {
// Asks a printer's device for its status text and keeps it as the printer
// data CVSTSSTR (REG_BINARY: the single-byte text with its terminator).
// ERROR_SUCCESS, or why not (the value then stays as it was).
DWORD RefreshStatusString(LPCWSTR printerName);
}  // namespace cvx::device
