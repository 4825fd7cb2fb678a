// cvx printers: the installed printers with their driver, port and queue.
#include <cstdio>

#include "platform/base/paths.h"
#include "tools/cvx/command.h"

namespace cvx::tool {
namespace {

std::string StatusText(DWORD status) {
  if (status & PRINTER_STATUS_PAUSED) return "paused";
  if (status & PRINTER_STATUS_ERROR) return "error";
  if (status & PRINTER_STATUS_OFFLINE) return "offline";
  return "ready";
}

int RunPrinters(Args& args) {
  args.Done();
  // The count of the call that filled the buffer.
  DWORD count = 0;
  std::vector<BYTE> buffer = Fetch("cannot list the printers", [&count](BYTE* b, DWORD cb, DWORD* needed) {
    return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, cb, needed, &count);
  });
  if (count == 0) {
    printf("no printers\n");
    return 0;
  }
  auto* list = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& p = list[i];
    printf("%s%s\n", Utf8(p.pPrinterName).c_str(), (p.Attributes & PRINTER_ATTRIBUTE_DEFAULT) ? " (default)" : "");
    printf("  driver     %s\n", Utf8(p.pDriverName).c_str());
    std::string port = Utf8(p.pPortName);
    std::u16string wport = p.pPortName ? std::u16string(p.pPortName) : std::u16string();
    bool filePort = wport.size() > 2 && wport[1] == u':' && wport[2] == u'\\';
    printf("  port       %s\n", port.c_str());
    if (filePort) printf("  output     %s\n", cvx::base::NativePath(wport).c_str());
    printf("  processor  %s (%s)\n", Utf8(p.pPrintProcessor).c_str(), Utf8(p.pDatatype).c_str());
    printf("  status     %s, %u job%s waiting\n", StatusText(p.Status).c_str(), p.cJobs, p.cJobs == 1 ? "" : "s");
    if (p.pComment && *p.pComment) printf("  comment    %s\n", Utf8(p.pComment).c_str());
    if (p.pLocation && *p.pLocation) printf("  location   %s\n", Utf8(p.pLocation).c_str());
    if (i + 1 < count) printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(printers, "printers", "list the printers", cvx::tool::RunPrinters);
