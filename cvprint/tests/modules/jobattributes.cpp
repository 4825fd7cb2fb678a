// A driver UI module for the print processor's tests, installed as the
// sample printer's "cvxfilter": it answers only DrvQueryJobAttributes, the
// way a driver that leaves N-up to the print processor does. Pages per side
// are what the DEVMODE asks for in dmNup (with DM_NUP); the device makes up
// to the printer data value "TestDeviceCopies" copies at once (all of them
// when the value is missing). The page order follows the DEVMODE's option
// entries of the universal driver: "PageOrder=Reverse" prints last to first,
// "Booklet=LeftEdge" (or any option but "None") asks for a booklet.
#include <cstring>
#include <string>
#include <string_view>

#include "platform/unidrv/coredevmode.h"
#include "platform/windows.h"

namespace {

// The option selected for `feature` in the DEVMODE's core part, or "".
std::string Option(const DEVMODEW* dm, std::string_view feature) {
  const size_t bytes = static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
  size_t at = 0, size = 0;
  const auto* raw = reinterpret_cast<const uint8_t*>(dm);
  if (!cvx::unidrv::FindCoreDevmodePart(raw, bytes, &at, &size)) return {};
  CORE_DMPART_HEADER head;
  memcpy(&head, raw + at, sizeof head);
  std::string_view text(reinterpret_cast<const char*>(raw + at + sizeof head), head.cbOptions);
  for (size_t from = 0; from <= text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(from, end - from);
    if (entry.size() > feature.size() && entry.substr(0, feature.size()) == feature && entry[feature.size()] == '=')
      return std::string(entry.substr(feature.size() + 1));
    from = end + 1;
  }
  return {};
}

}  // namespace

CVX_EXPORT BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel, LPBYTE lpAttributeInfo) {
  if (!pDevMode || !lpAttributeInfo || dwLevel != 3) return FALSE;
  auto* a = reinterpret_cast<ATTRIBUTE_INFO_3*>(lpAttributeInfo);
  DWORD nup = (pDevMode->dmFields & DM_NUP) ? pDevMode->dmNup : 1;
  DWORD copies = (pDevMode->dmFields & DM_COPIES) && pDevMode->dmCopies > 0 ? DWORD(pDevMode->dmCopies) : 1;
  DWORD device = copies, type = 0, needed = 0, value = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"TestDeviceCopies"), &type, reinterpret_cast<LPBYTE>(&value),
                      sizeof value, &needed) == ERROR_SUCCESS &&
      value > 0 && value < device)
    device = value;
  a->dwJobNumberOfPagesPerSide = nup ? nup : 1;
  a->dwDrvNumberOfPagesPerSide = 1;
  a->dwNupBorderFlags = NO_BORDER_PRINT;
  a->dwJobPageOrderFlags = NORMAL_PRINT;
  if (Option(pDevMode, "PageOrder") == "Reverse") a->dwJobPageOrderFlags |= REVERSE_PRINT;
  const std::string booklet = Option(pDevMode, "Booklet");
  if (!booklet.empty() && booklet != "None") a->dwJobPageOrderFlags |= BOOKLET_PRINT;
  a->dwDrvPageOrderFlags = NORMAL_PRINT;
  a->dwJobNumberOfCopies = copies;
  a->dwDrvNumberOfCopies = device;
  a->dwColorOptimization = NO_COLOR_OPTIMIZATION;
  a->dmPrintQuality = pDevMode->dmPrintQuality;
  a->dmYResolution = pDevMode->dmYResolution;
  return TRUE;
}
