// The device-communication component: COM objects through which the driver
// asks a printer for its values by object identifier, and sets them.
//
// The component reaches the printer at the host of its queue's TCP port
// ("host:port") over SNMP (v2c unless the port's settings say 1, community
// "public" unless they name another, agent port 161 unless they name
// another); a queue on any other port (a file, FILE:, NUL:) has no device
// and answers as an unreachable printer does. The port's settings are the
// values "SNMP Community" (REG_SZ), "SNMP Port", "SNMP Version" and
// "SNMP Timeout" (milliseconds per request; REG_DWORD) under
// HKEY_LOCAL_MACHINE, key SYSTEM\CurrentControlSet\Control\Print\Monitors
// \Standard TCP/IP Port\Ports\<port name>.
//
// Time-outs: a request waits for the device's answer for the port's time-out
// (default 1000 ms) and is sent twice at most; once a session's device has
// not answered, every later request of that session fails at once, so a
// device that does not answer costs one time-out per session, never more.
//
// The classes live in the modules cvxbpro (probe), cvxbmiapi (session and
// request) and cvxbidi (component test), which register them under
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 through DllRegisterServer.
#pragma once

#include "platform/com/com.h"

// ---- class and interface identifiers
// {5A5AA0AA-1DEB-4683-96B0-B43301E83971}
inline constexpr CLSID CLSID_CVBidiProbe = {0x5A5AA0AA, 0x1DEB, 0x4683, {0x96, 0xB0, 0xB4, 0x33, 0x01, 0xE8, 0x39, 0x71}};
// {454CB2AB-0024-4434-A5C0-0DF0FB3C3E74}
inline constexpr IID IID_ICVBidiProbe = {0x454CB2AB, 0x0024, 0x4434, {0xA5, 0xC0, 0x0D, 0xF0, 0xFB, 0x3C, 0x3E, 0x74}};
// {88721C50-BC58-11D3-A99D-81EAEC5E8E45}
inline constexpr CLSID CLSID_CVDeviceSession = {0x88721C50, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
// {88721C4F-BC58-11D3-A99D-81EAEC5E8E45}
inline constexpr IID IID_ICVDeviceSession = {0x88721C4F, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
// {88721C4D-BC58-11D3-A99D-81EAEC5E8E45}
inline constexpr CLSID CLSID_CVOidRequest = {0x88721C4D, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
// {88721C4C-BC58-11D3-A99D-81EAEC5E8E45}
inline constexpr IID IID_ICVOidRequest = {0x88721C4C, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
// {D713F357-7920-4B91-9EB6-49054709EC7A}
inline constexpr CLSID CLSID_CVBidiComponent = {0xD713F357, 0x7920, 0x4B91, {0x9E, 0xB6, 0x49, 0x05, 0x47, 0x09, 0xEC, 0x7A}};
// {8AF30D93-D46B-456E-8F70-ED6A07197A3F}
inline constexpr IID IID_ICVBidiComponent = {0x8AF30D93, 0xD46B, 0x456E, {0x8F, 0x70, 0xED, 0x6A, 0x07, 0x19, 0x7A, 0x3F}};

// ---- value types of a request entry
#define CVOID_TYPE_OID 0     // an object identifier, as its dotted text (no terminator)
#define CVOID_TYPE_BYTE 1    // a number of one byte
#define CVOID_TYPE_INT 2     // a 32-bit number, little-endian (INTEGER, Counter32, Gauge32, TimeTicks)
#define CVOID_TYPE_STRING 4  // a byte string (OCTET STRING)
#define CVOID_TYPE_BYTES 5   // other raw bytes: IpAddress, Opaque, Counter64 (big-endian)
#define CVOID_TYPE_BITS 8    // a bit field, big-endian bytes
#define CVOID_TYPE_NONE 0xFF // no value

// Entries of one request.
#define CVOID_MAX_ENTRIES 20

// Results of an entry or a call beyond the common ones.
// The device did not answer within the time-out (or an earlier request of
// the session found it silent); also the answer of a queue without a device.
#define CVDEV_E_NO_DEVICE HRESULT_FROM_WIN32(ERROR_TIMEOUT)
// The device answered that it has no such object (noSuchObject,
// noSuchInstance, endOfMibView, or noSuchName in SNMPv1).
#define CVDEV_E_NO_SUCH_OBJECT HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
// The device refused the request (an SNMP error status other than noSuchName).
#define CVDEV_E_REFUSED HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
// The entry has no object identifier, or Get was not called since it was set.
#define CVDEV_E_NOT_ASKED HRESULT_FROM_WIN32(232L)  // ERROR_NO_DATA

// ---- interfaces. Method order is the table order the driver calls by.

// Whether a printer's device answers at all.
struct ICVBidiProbe : public IUnknown {
  // (3) *pdwReachable 1 and S_OK when the device at the port answers;
  // S_OK with 0 when it does not. *pdwVersion: the SNMP version that
  // answered (1 or 2), 0 without an answer.
  STDMETHOD(ProbeDevice)(LPCWSTR pszPrinter, LPCWSTR pszPort, DWORD* pdwReachable, DWORD* pdwVersion) PURE;
};

struct ICVOidRequest;

// A conversation with one printer's device.
struct ICVDeviceSession : public IUnknown {
  // (3) Binds the session to a printer queue (its port decides the device).
  // Fails for a printer that does not exist; a queue without a device opens.
  STDMETHOD(Open)(LPCWSTR pszPrinter) PURE;
  // (4) *pfOpen TRUE while the session is bound.
  STDMETHOD(IsOpen)(BOOL* pfOpen) PURE;
  // (5) Reads every entry of the request that has an object identifier.
  // S_OK when the device answered (each entry's status tells its own
  // result); CVDEV_E_NO_DEVICE (every entry with that status) when it did not.
  STDMETHOD(Get)(ICVOidRequest* pRequest) PURE;
  // (6) As Get, for the object that follows each entry's identifier; the
  // entry's identifier becomes the one answered.
  STDMETHOD(GetNext)(ICVOidRequest* pRequest) PURE;
  // (7) Writes the values of the request's entries (each entry's status
  // tells its result).
  STDMETHOD(Set)(ICVOidRequest* pRequest) PURE;
  // (8) Ends the binding.
  STDMETHOD(Close)() PURE;
  // (9) Options: dwReserved1 and dwReserved2 must be 0; fVerify non-zero
  // asks the device once and fails (CVDEV_E_NO_DEVICE) when it does not
  // answer; lTimeoutMs and lRetries replace the port's time-out (ms, at
  // least 10) and the number of repeats (0..5), -1 keeps them; lReserved3
  // and lReserved4 must be -1.
  STDMETHOD(SetOptions)(DWORD dwReserved1, DWORD dwReserved2, DWORD fVerify, LONG lTimeoutMs, LONG lRetries,
                        LONG lReserved3, LONG lReserved4) PURE;
};

// Up to 20 entries, each an object identifier in dotted decimal text, a
// value and the status of its last Get or Set.
struct ICVOidRequest : public IUnknown {
  STDMETHOD(GetCapacity)(DWORD* pcEntries) PURE;                          // (3) 20
  STDMETHOD(GetCount)(DWORD* pcEntries) PURE;                             // (4) entries with an identifier
  STDMETHOD(GetOid)(DWORD dwIndex, LPWSTR* ppszOid) PURE;                 // (5) CoTaskMem text
  // (6) Sets the entry's identifier (dotted decimal; a text not starting
  // with "1.3." lies under the printer's private subtree) and clears its
  // value and status. E_INVALIDARG for an index of 20 or more or a text
  // that is not an identifier.
  STDMETHOD(AddOid)(DWORD dwIndex, LPCWSTR pszOid) PURE;
  STDMETHOD(RemoveOid)(DWORD dwIndex) PURE;                               // (7)
  STDMETHOD(Clear)() PURE;                                                // (8) every entry
  STDMETHOD(GetValueType)(DWORD dwIndex, BYTE* pbType) PURE;              // (9)
  STDMETHOD(GetValueLength)(DWORD dwIndex, DWORD* pcbValue) PURE;         // (10)
  STDMETHOD(CopyValue)(DWORD dwIndex, BYTE* pb, DWORD cb, DWORD* pcbCopied) PURE;  // (11)
  STDMETHOD(GetDwordValue)(DWORD dwIndex, DWORD* pdw) PURE;               // (12) types 1, 2
  // (13) The value a Set writes: types 1 and 2 an INTEGER (1 or 4 bytes),
  // 4, 5 and 8 an OCTET STRING of the bytes, 0 an object identifier text.
  STDMETHOD(SetValue)(DWORD dwIndex, BYTE bType, const void* pData, DWORD cbData) PURE;
  // (14) The value of the last answer: type, a copy of the bytes in COM task
  // memory (freed by the caller; null for no bytes) and their length.
  // CVDEV_E_NOT_ASKED (type 0xFF, no data) for an entry without an answer.
  STDMETHOD(GetValue)(DWORD dwIndex, BYTE* pbType, BYTE** ppData, DWORD* pcbData) PURE;
  STDMETHOD(SetDwordValue)(DWORD dwIndex, DWORD dw) PURE;                 // (15) as SetValue type 2
  STDMETHOD(SetStringValue)(DWORD dwIndex, LPCWSTR psz) PURE;             // (16) type 4, UTF-8 bytes
  STDMETHOD(ClearValue)(DWORD dwIndex) PURE;                              // (17)
  // (18) The entry's status: S_OK when its last Get or Set was answered.
  STDMETHOD(GetStatus)(DWORD dwIndex, HRESULT* phrStatus) PURE;
};

// Made and released to learn whether the component is registered.
struct ICVBidiComponent : public IUnknown {
  STDMETHOD(GetVersion)(DWORD* pdwVersion) PURE;  // (3)
};

namespace cvx::device {
// The class objects of the component, for the component modules' own
// DllGetClassObject. CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT GetComponentClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// The component module's registration: writes (or removes) the classes'
// InprocServer32 keys naming `modulePath`, with ThreadingModel "Both".
HRESULT RegisterComponentClasses(const CLSID* classes, size_t count, LPCWSTR modulePath);
HRESULT UnregisterComponentClasses(const CLSID* classes, size_t count);
}  // namespace cvx::device
