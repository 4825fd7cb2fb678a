// cvx printers: the installed printers with their driver, port and queue.
#include <cstdio>

#include "platform/base/paths.h"
#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"

namespace cvx::tool {
namespace {

std::string StatusText(DWORD status) {
  if (status & PRINTER_STATUS_PAUSED) return "paused";
  if (status & PRINTER_STATUS_ERROR) return "error";
  if (status & PRINTER_STATUS_OFFLINE) return "offline";
  return "ready";
}

// The printer's queue as users count it: jobs still to print, and jobs that
// ended as failed (they stay listed until deleted, but wait for nothing).
// Printed jobs kept in the list count in neither.
struct QueueCounts {
  DWORD waiting = 0, failed = 0;
};

QueueCounts CountJobs(const PRINTER_INFO_2W& p) {
  QueueCounts counts{p.cJobs, 0};
  // cJobs counts every job not yet printed, waiting or failed: with none,
  // the list (kept printed jobs) need not be read.
  if (p.cJobs == 0) return counts;
  std::u16string name = p.pPrinterName ? std::u16string(p.pPrinterName) : std::u16string();
  HANDLE h = nullptr;
  if (name.empty() || !OpenPrinterW(name.data(), &h, nullptr)) return counts;
  DWORD needed = 0, count = 0;
  std::vector<BYTE> buffer;
  // The queue may grow between the size query and the fetch.
  for (int tries = 0; tries < 3; ++tries) {
    buffer.assign(needed ? needed : 1, 0);
    if (EnumJobsW(h, 0, 0xFFFFFFFF, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) break;
    count = 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  ClosePrinter(h);
  if (count == 0 && p.cJobs != 0) return counts;  // the list could not be read: the spooler's count
  counts = {};
  const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (jobs[i].Status & JOB_STATUS_PRINTED) continue;
    if (jobs[i].Status & JOB_STATUS_ERROR) ++counts.failed;
    else ++counts.waiting;
  }
  return counts;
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
    bool filePort = IsFilePort(p.pPortName);
    printf("  port       %s\n", port.c_str());
    if (filePort) printf("  output     %s\n", cvx::base::NativePath(wport).c_str());
    printf("  processor  %s (%s)\n", Utf8(p.pPrintProcessor).c_str(), Utf8(p.pDatatype).c_str());
    const QueueCounts jobs = CountJobs(p);
    std::string failed;
    if (jobs.failed) failed = ", " + std::to_string(jobs.failed) + (jobs.failed == 1 ? " job failed" : " jobs failed");
    printf("  status     %s, %u job%s waiting%s\n", StatusText(p.Status).c_str(), jobs.waiting,
           jobs.waiting == 1 ? "" : "s", failed.c_str());
    if (IsDevicePort(p.pPortName)) {
      // a printer on its device's port: the device's alerts, in the words
      // of the driver's alert strip
      std::vector<std::string> alerts;
      std::vector<uint8_t> dm;
      std::string why;
      auto* read = Drawing<decltype(CvxToolDeviceAlerts)>("CvxToolDeviceAlerts");
      if (read(p.pPrinterName, "", &alerts, &dm, &why) == ERROR_SUCCESS) {
        if (alerts.empty()) printf("  alerts     none\n");
        for (size_t a = 0; a < alerts.size(); ++a) printf("  %-10s %s\n", a ? "" : "alerts", alerts[a].c_str());
      }
    }
    if (p.pComment && *p.pComment) printf("  comment    %s\n", Utf8(p.pComment).c_str());
    if (p.pLocation && *p.pLocation) printf("  location   %s\n", Utf8(p.pLocation).c_str());
    if (i + 1 < count) printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(printers, "printers", "list the printers", cvx::tool::RunPrinters);
