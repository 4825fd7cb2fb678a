// cvx jobs PRINTER: the printer's jobs, waiting and printed.
#include <cstdio>

#include "tools/cvx/command.h"

namespace cvx::tool {
namespace {

// Names the set bits in the fixed order below, joined by commas: a paused job that is also
// printing gives "paused,printing". A status with none of these bits reads "waiting".
std::string StatusText(const JOB_INFO_2W& j) {
  std::string s;
  auto add = [&](DWORD bit, const char* text) {
    if (!(j.Status & bit)) return;
    if (!s.empty()) s += ",";
    s += text;
  };
  add(JOB_STATUS_SPOOLING, "spooling");
  add(JOB_STATUS_PAUSED, "paused");
  add(JOB_STATUS_PRINTING, "printing");
  add(JOB_STATUS_ERROR, "error");
  add(JOB_STATUS_DELETING, "deleting");
  add(JOB_STATUS_PRINTED, "printed");
  if (s.empty()) s = "waiting";
  // The job's own status text follows in brackets, as in "error (out of paper)"; a null or empty
  // one adds nothing.
  if (j.pStatus && *j.pStatus) s += " (" + Utf8(j.pStatus) + ")";
  return s;
}

int RunJobs(Args& args) {
  std::string name = args.NextPrinter();
  args.Done();
  Printer printer(name);
  // Asks for the jobs from position 0 on, with the largest DWORD as the limit, so that the whole
  // queue is covered.
  std::vector<BYTE> buffer = Fetch("cannot list the jobs", [&](BYTE* b, DWORD cb, DWORD* needed) {
    DWORD count = 0;
    return EnumJobsW(printer.get(), 0, 0xFFFFFFFF, 2, b, cb, needed, &count);
  });
  DWORD needed = 0, count = 0;
  if (!EnumJobsW(printer.get(), 0, 0xFFFFFFFF, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count))
    count = 0;
  if (count == 0) {
    printf("no jobs\n");
    return 0;
  }
  // The strings of each record point into `buffer`, which must stay unchanged while the rows are
  // printed.
  auto* jobs = reinterpret_cast<JOB_INFO_2W*>(buffer.data());
  // The column widths here must match those of the row format in the loop.
  printf("%-6s %-10s %-5s %-10s %-14s %s\n", "id", "submitted", "pages", "bytes", "datatype", "document / status");
  for (DWORD i = 0; i < count; ++i) {
    const JOB_INFO_2W& j = jobs[i];
    char when[32];
    snprintf(when, sizeof when, "%02u:%02u:%02u", j.Submitted.wHour, j.Submitted.wMinute, j.Submitted.wSecond);
    printf("%-6u %-10s %-5u %-10u %-14s %s / %s\n", j.JobId, when, j.TotalPages, j.Size, Utf8(j.pDatatype).c_str(),
           Utf8(j.pDocument).c_str(), StatusText(j).c_str());
  }
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(jobs, "jobs PRINTER", "list a printer's jobs", cvx::tool::RunJobs);
