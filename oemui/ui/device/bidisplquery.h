// Three device facts asked through the spooler's bidirectional interface:
// the pen status, whether a duplex unit is installed and the input bin.
// Made on the stack, bound to a printer, asked, unbound.
#pragma once

#include "platform/device/bidispl.h"
#include "platform/windows.h"

class CCVBidiSplQuery {
 public:
  CCVBidiSplQuery() = default;
  ~CCVBidiSplQuery() = default;
  CCVBidiSplQuery(const CCVBidiSplQuery&) = delete;
  CCVBidiSplQuery& operator=(const CCVBidiSplQuery&) = delete;

  // COM for the thread (single-threaded apartment), the spooler object and
  // its binding; the failing step's HRESULT becomes the thread's last error.
  BOOL BBind(LPCWSTR pszPrinter);
  // 0, -1 and -1 when there is no answer.
  int IGetPenStatus();
  int IGetDuplexUnit();
  int IGetInputBin();
  // Ends the binding (also after a failed BBind).
  void VUnbind();

 private:
  IBidiRequest* PCreateRequest(LPCWSTR pszSchema);
  BOOL BReadResponse(IBidiRequest* pRequest);
  BOOL BStoreResponse(LPCWSTR pszSchema, DWORD dwType, const BYTE* pbData, ULONG cbData);
  int IAsk(LPCWSTR pszSchema, int* piField, int iInitial);

  IBidiSpl* m_pSpooler = nullptr;
  int m_iPenStatus = 0;
  int m_iDuplexUnit = -1;
  BOOL m_fBound = FALSE;
  int m_iInputBin = -1;
};
