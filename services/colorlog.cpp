// The colour-usage job log: the device's answer for the log object kept in
// printer data "hrColorUsageLog", then the device asked to print the log.
#include <string>
#include <vector>

#include "platform/device/devicecomm.h"
#include "services/services.h"

namespace {

// The one device object this job uses: it is read for the stored answer and then written to start
// the print.
constexpr char16_t kLogObject[] = u"1.1.6.5.28.32";

// Printable bytes; a single NUL at the end is allowed.
bool IsPrintable(const BYTE* pb, DWORD cb) {
  // An empty range passes, so an answer holding nothing but its two symbol-set bytes still counts
  // as text.
  for (DWORD i = 0; i < cb; ++i) {
    if (pb[i] >= 0x20 && pb[i] <= 0x7E) continue;
    if (pb[i] == 0 && i + 1 == cb) continue;
    return false;
  }
  return true;
}

DWORD SetText(HANDLE hPrinter, LPCWSTR pszValue, const std::u16string& text) {
  // The size is in bytes and takes in the terminator: "ab" is stored as 6 bytes.
  return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), REG_SZ,
                         reinterpret_cast<BYTE*>(const_cast<char16_t*>(text.c_str())),
                         static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

std::u16string Widened(const BYTE* pb, DWORD cb) {
  std::u16string s;
  // Each byte becomes the character of the same value, so 0xE9 turns into U+00E9; a NUL in the
  // middle stays.
  for (DWORD i = 0; i < cb; ++i) s.push_back(static_cast<char16_t>(pb[i]));
  // A terminator the device sent is not part of the text.
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

}  // namespace

// Picks the stored form by the answer's type, then by its first bytes. TRUE also stands for an
// answer left unstored: an unlisted type, or a number that is not four bytes long.
BOOL BStoreDeviceAnswer(LPCWSTR pszValue, HANDLE hPrinter, const BYTE* pbData, DWORD cbData, BYTE bType) {
  if (pszValue == nullptr || (pbData == nullptr && cbData != 0)) return FALSE;
  switch (bType) {
    case 1:
    case 2:
    case 8:
      if (cbData != 4) return TRUE;
      return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), REG_DWORD, const_cast<BYTE*>(pbData), 4) ==
             ERROR_SUCCESS;
    case 0:
    case 4:
    case 5: {
      // Only the type of the present value matters: where it is REG_SZ, unprintable bytes are
      // still written as text. REG_NONE stands if the call sets no type.
      DWORD dwPresent = REG_NONE, cbNeeded = 0;
      BYTE abPresent[100];
      GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwPresent, abPresent, sizeof abPresent, &cbNeeded);
      DWORD rc;
      if (cbData == 0) {
        // Settled before the other tests, so an empty answer becomes an empty string even for
        // MEDIA-NAMES-AVAILABLE.
        rc = SetText(hPrinter, pszValue, u"");
      } else if (cbData > 1 && pbData[0] == 0x01 && (pbData[1] == 0x15 || pbData[1] == 0x0B) &&
                 IsPrintable(pbData + 2, cbData - 2)) {
        rc = SetText(hPrinter, pszValue, Widened(pbData + 2, cbData - 2));
      } else if (cbData > 1 && pbData[0] == 0x02 && pbData[1] == 0x4E) {
        // UTF-16 after the symbol set, (length / 2 - 1) characters as they stand.
        std::u16string s;
        // Low byte first: 02 4E 41 00 42 00 gives 6 / 2 - 1 = 2 characters, "AB". An odd last byte
        // is dropped.
        for (DWORD i = 0; i + 1 < cbData / 2; ++i)
          s.push_back(static_cast<char16_t>(pbData[2 + 2 * i] | (pbData[3 + 2 * i] << 8)));
        rc = SetText(hPrinter, pszValue, s);
      } else if ((IsPrintable(pbData, cbData) || dwPresent == REG_SZ) &&
                 lstrcmpW(pszValue, u"MEDIA-NAMES-AVAILABLE") != 0) {
        rc = SetText(hPrinter, pszValue, Widened(pbData, cbData));
      } else {
        // MEDIA-NAMES-AVAILABLE without one of the prefixes above lands here however printable it
        // is.
        rc = SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), REG_BINARY, const_cast<BYTE*>(pbData), cbData);
      }
      return rc == ERROR_SUCCESS;
    }
    default:
      return TRUE;
  }
}

BOOL CCVServicesPage::BPrintColorUsageLog() {
  ICVDeviceSession* pSession = nullptr;
  if (FAILED(CoCreateInstance(CLSID_CVDeviceSession, nullptr, CLSCTX_ALL, IID_ICVDeviceSession,
                              reinterpret_cast<void**>(&pSession))) ||
      pSession == nullptr)
    return FALSE;
  HANDLE hPrinter = m_pOemCUIPParam != nullptr ? m_pOemCUIPParam->hPrinter : nullptr;
  PRINTER_INFO_2W* pInfo = nullptr;
  if (!CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr ||
      FAILED(pSession->Open(pInfo->pPrinterName))) {
    if (pInfo != nullptr) LocalFree(pInfo);
    pSession->Release();
    return FALSE;
  }
  LocalFree(pInfo);
  pSession->SetOptions(0, 0, 1, -1, -1, -1, -1);
  ICVOidRequest* pRequest = nullptr;
  if (FAILED(CoCreateInstance(CLSID_CVOidRequest, nullptr, CLSCTX_ALL, IID_ICVOidRequest,
                              reinterpret_cast<void**>(&pRequest))) ||
      pRequest == nullptr) {
    pSession->Close();
    pSession->Release();
    return FALSE;
  }
  pRequest->Clear();
  pRequest->AddOid(0, kLogObject);
  HRESULT hrStatus = E_FAIL;
  // The request as a whole can succeed while its one object fails, so the object's own status must
  // be S_OK too before the value is fetched.
  if (SUCCEEDED(pSession->Get(pRequest)) && SUCCEEDED(pRequest->GetStatus(0, &hrStatus)) && hrStatus == S_OK) {
    BYTE bType = 0xFF;
    BYTE* pbData = nullptr;
    DWORD cbData = 0;
    if (SUCCEEDED(pRequest->GetValue(0, &bType, &pbData, &cbData)))
      BStoreDeviceAnswer(u"hrColorUsageLog", hPrinter, pbData, cbData, bType);
    if (pbData != nullptr) CoTaskMemFree(pbData);
  }
  // The print is asked for even when the read gave nothing. It comes second, so the stored answer
  // is the one from before the print request.
  pRequest->Clear();
  pRequest->AddOid(0, kLogObject);
  DWORD dwPrint = 2;
  pRequest->SetValue(0, CVOID_TYPE_INT, &dwPrint, sizeof dwPrint);
  pSession->Set(pRequest);
  pRequest->GetStatus(0, &hrStatus);
  pSession->Close();
  pRequest->Clear();
  pRequest->Release();
  pSession->Release();
  return TRUE;
}
