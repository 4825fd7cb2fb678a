/*
 * Turns three schema paths of the spooler's bidirectional interface into integers kept in members.
 * Each getter makes one round trip: it resets its member, sends a GET request for its path through
 * the bound spooler object, files the returned entries by their schema and returns the member.
 * BBind has to succeed before the getters can ask, and VUnbind must follow on the same thread,
 * since COM is initialised per thread.
 */
#include "oemui/ui/device/bidisplquery.h"

#include <cstring>

namespace {
constexpr WCHAR kPenStatus[] = u"/Printer/PenStatus";
constexpr WCHAR kDuplexUnit[] = u"/Printer/Installableoption/Duplexunit";
constexpr WCHAR kInputBin[] = u"/Printer/InputBin";
}  // namespace

BOOL CCVBidiSplQuery::BBind(LPCWSTR pszPrinter) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE (COM already initialised on this thread) passes as success and still needs its own
  // CoUninitialize. A thread that is already multithreaded fails here, with nothing to undo.
  if (FAILED(hr)) {
    SetLastError(static_cast<DWORD>(hr));
    return FALSE;
  }
  // From here the object owns one initialisation of the thread.
  m_fBound = TRUE;
  hr = CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl,
                        reinterpret_cast<void**>(&m_pSpooler));
  if (SUCCEEDED(hr) && m_pSpooler) hr = m_pSpooler->BindDevice(pszPrinter, BIDI_ACCESS_USER);
  if (FAILED(hr) || !m_pSpooler) {
    SetLastError(static_cast<DWORD>(FAILED(hr) ? hr : E_FAIL));
    return FALSE;
  }
  return TRUE;
}

void CCVBidiSplQuery::VUnbind() {
  // The interface is released before CoUninitialize, which may unload the server behind it.
  // Clearing both members makes a second call do nothing.
  if (m_pSpooler) {
    m_pSpooler->UnbindDevice();
    m_pSpooler->Release();
    m_pSpooler = nullptr;
  }
  if (m_fBound) {
    CoUninitialize();
    m_fBound = FALSE;
  }
}

IBidiRequest* CCVBidiSplQuery::PCreateRequest(LPCWSTR pszSchema) {
  IBidiRequest* pRequest = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                                reinterpret_cast<void**>(&pRequest));
  if (FAILED(hr) || !pRequest) return nullptr;
  if (FAILED(pRequest->SetSchema(pszSchema))) {
    pRequest->Release();
    return nullptr;
  }
  return pRequest;
}

BOOL CCVBidiSplQuery::BStoreResponse(LPCWSTR pszSchema, DWORD dwType, const BYTE* pbData, ULONG cbData) {
  // Anything but an integer of at least four bytes is dropped, so the field keeps the initial
  // value IAsk gave it.
  if (dwType != BIDI_INT || !pszSchema || !pbData || cbData < 4) return FALSE;
  int iValue = 0;
  std::memcpy(&iValue, pbData, 4);
  if (lstrcmpiW(pszSchema, kPenStatus) == 0) m_iPenStatus = iValue;
  else if (lstrcmpiW(pszSchema, kDuplexUnit) == 0) m_iDuplexUnit = iValue;
  else if (lstrcmpiW(pszSchema, kInputBin) == 0) m_iInputBin = iValue;
  else return FALSE;
  return TRUE;
}

BOOL CCVBidiSplQuery::BReadResponse(IBidiRequest* pRequest) {
  HRESULT hrResult = S_OK;
  if (FAILED(pRequest->GetResult(&hrResult))) return FALSE;
  DWORD cEntries = 0;
  if (FAILED(pRequest->GetEnumCount(&cEntries))) return FALSE;
  for (DWORD i = 0; i < cEntries; ++i) {
    LPWSTR pszSchema = nullptr;
    DWORD dwType = 0;
    BYTE* pbData = nullptr;
    ULONG cbData = 0;
    if (FAILED(pRequest->GetOutputData(i, &pszSchema, &dwType, &pbData, &cbData))) return FALSE;
    // An entry that is not stored does not end the loop. Its schema and data belong to the caller
    // either way and are freed here.
    BStoreResponse(pszSchema, dwType, pbData, cbData);
    CoTaskMemFree(pszSchema);
    CoTaskMemFree(pbData);
  }
  return TRUE;
}

int CCVBidiSplQuery::IAsk(LPCWSTR pszSchema, int* piField, int iInitial) {
  *piField = iInitial;
  if (!m_fBound || !m_pSpooler) return iInitial;
  IBidiRequest* pRequest = PCreateRequest(pszSchema);
  if (!pRequest) return *piField;
  HRESULT hr = m_pSpooler->SendRecv(BIDI_ACTION_GET, pRequest);
  if (FAILED(hr)) SetLastError(static_cast<DWORD>(hr));
  else BReadResponse(pRequest);
  pRequest->Release();
  return *piField;
}

int CCVBidiSplQuery::IGetPenStatus() { return IAsk(kPenStatus, &m_iPenStatus, 0); }
int CCVBidiSplQuery::IGetDuplexUnit() { return IAsk(kDuplexUnit, &m_iDuplexUnit, -1); }
int CCVBidiSplQuery::IGetInputBin() { return IAsk(kInputBin, &m_iInputBin, -1); }
