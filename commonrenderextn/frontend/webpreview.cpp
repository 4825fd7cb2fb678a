// The device's web preview page of a job, opened in the user's browser at the
// end of a job that asked for preview. The page is addressed by the job's
// GUID, which the job header sent to the device.
#include <string>

#include "common/cvcommon.h"
#include "common/printerinfo.h"
#include "commonrenderextn/frontend/jobhelpers.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "platform/windows.h"

namespace {

constexpr char16_t kPreviewPage[] = u"/cv/device/webAccess/preview.htm?ID=";
constexpr size_t kUrlCch = 256;

}  // namespace

BOOL COemPdev::BBuildDevicePreviewUrl(std::u16string* pUrl) {
  pUrl->clear();
  RENDERSTATE* s = PState();
  if (pSettings == nullptr || s == nullptr || pSettings->pdevobj == nullptr || pSettings->pdevobj->hPrinter == nullptr)
    return FALSE;
  HANDLE hPrinter = pSettings->pdevobj->hPrinter;
  WCHAR sz[kOptionCch];
  if (!pSettings->BOptionIs(u"CVPrintPreview", u"TRUE") && !pSettings->BOptionIs(u"CVEWSPrintPreview", u"TRUE"))
    return FALSE;
  // A job without a GUID has no page on the device. The GUID "0" names no
  // page on a network device; a device on a USB port still takes it.
  std::u16string guid(s->szJobGuid, wcsnlen(s->szJobGuid, 64));
  if (guid.empty()) return FALSE;
  const bool zero = lstrcmpiW(guid.c_str(), u"0") == 0;
  if (pSettings->IGetOption(u"CVEWSPrintPreview", sz) != 1) return FALSE;
  std::u16string url;
  if (!zero && CCVCommon::BIsEWSReachable(hPrinter)) {
    WCHAR szAddress[131] = {};  // at most 260 bytes and a terminator
    DWORD dwType = 0, cbNeeded = 0;
    if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"CVEWSIPAddress"), &dwType, reinterpret_cast<BYTE*>(szAddress),
                        260, &cbNeeded) != ERROR_SUCCESS)
      return FALSE;
    std::u16string address(szAddress, wcsnlen(szAddress, 130));
    address = address.substr(0, address.find(u','));
    if (address.empty()) return FALSE;
    url = address + kPreviewPage + guid;
  } else if (CCVCommon::IGetPortType(hPrinter) == CV_PORT_USB) {
    PRINTER_INFO_2W* pInfo = nullptr;
    if (!CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr) return FALSE;
    std::u16string port = pInfo->pPortName ? pInfo->pPortName : u"";
    LocalFree(pInfo);
    if (port.empty()) return FALSE;
    url = u"cvxlink://BIDI~" + port + u"~80" + kPreviewPage + guid;
  } else {
    return FALSE;
  }
  // An address that does not fit is not cut into another one.
  if (url.size() >= kUrlCch) return FALSE;
  *pUrl = url;
  return TRUE;
}

void COemPdev::VLaunchDevicePreview() {
  std::u16string url;
  if (BBuildDevicePreviewUrl(&url)) BOpenUrlInBrowser(url.c_str());
}
