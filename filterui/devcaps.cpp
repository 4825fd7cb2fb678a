// DrvDeviceCapabilities of the filter: the identification capability and
// the resolution list answered here, everything else by the system UI DLL.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "common/cvcommon.h"
#include "filterui/filterui.h"

namespace cvx::filterui {
namespace {

constexpr DWORD kIdentificationField = 512;

void WriteIdentification(BYTE* out) {
  memset(out, 0, kIdentificationSize);
  out[0] = static_cast<BYTE>(kIdentificationMarker);
  out[1] = static_cast<BYTE>(kIdentificationMarker >> 8);
  const char* const texts[3] = {"CVGDI6", "DRV_CVGD", "hints_cv"};
  for (int i = 0; i < 3; ++i) memcpy(out + 2 + i * kIdentificationField, texts[i], strlen(texts[i]) + 1);
}

// The first `count` entries of printer data "CVResolutions" (decimal
// numbers in a multi-string); false when fewer can be read.
bool BReadResolutions(HANDLE hPrinter, DWORD count, std::vector<LONG>* values) {
  DWORD type = 0, cbNeeded = 0;
  LPWSTR name = const_cast<LPWSTR>(u"CVResolutions");
  if (GetPrinterDataW(hPrinter, name, &type, nullptr, 0, &cbNeeded) != ERROR_MORE_DATA || cbNeeded == 0) return false;
  // Zero-filled with room for two more nulls: the list always ends inside.
  std::vector<WCHAR> text(cbNeeded / sizeof(WCHAR) + 2, 0);
  if (GetPrinterDataW(hPrinter, name, &type, reinterpret_cast<LPBYTE>(text.data()), cbNeeded, &cbNeeded) !=
          ERROR_SUCCESS ||
      (type != REG_MULTI_SZ && type != REG_SZ)) {
    return false;
  }
  const WCHAR* p = text.data();
  for (DWORD i = 0; i < count; ++i) {
    if (*p == 0) return false;
    WCHAR* end = nullptr;
    long v = wcstol(p, &end, 10);
    if (end == p) return false;
    values->push_back(static_cast<LONG>(v));
    while (*p) ++p;
    ++p;
  }
  return true;
}

}  // namespace
}  // namespace cvx::filterui

using namespace cvx::filterui;

CVX_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                               PDEVMODEW pDevMode) {
  if (iDevCap == kCapIdentification) {
    if (pvOutput) WriteIdentification(static_cast<BYTE*>(pvOutput));
    return kIdentificationSize;
  }
  if (iDevCap == DC_ENUMRESOLUTIONS) {
    DWORD count = 0;
    if (hPrinter && BReadPrinterDataDword(hPrinter, u"CVResolutionsCount", &count) && count != 0) {
      // The smallest resolution serves the print preview only: one
      // occurrence of it is left out of the list.
      if (!pvOutput) return count - 1;
      std::vector<LONG> values;
      if (BReadResolutions(hPrinter, count, &values)) {
        auto smallest = std::min_element(values.begin(), values.end());
        values.erase(smallest);
        auto* out = static_cast<LONG*>(pvOutput);
        for (size_t i = 0; i < values.size(); ++i) out[2 * i] = out[2 * i + 1] = values[i];
        return count - 1;
      }
    }
  }
  auto forward = SystemUiProc<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
  return forward ? forward(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode) : (DWORD)GDI_ERROR;
}
