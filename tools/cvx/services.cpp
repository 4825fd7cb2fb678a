// cvx services PRINTER [--run SERVICE] [--png FILE]: the device-services
// page of the printer's printing preferences, shown headless. It lists the
// services and links the page shows; with --run it clicks that service's
// button and answers each step of its wizard as below, then lists the jobs
// the printer was sent meanwhile.
//
//   clean1       Clean, then Done: the first cleaning level
//   clean2       Clean, Intermediate Clean, then Done: levels one and two
//   clean3       Clean, Intermediate Clean, Prime, then Done: all three
//   align        Align, then Done: the alignment page
//   config-page  Print Page: the configuration page
#include <cstdio>

#include "platform/spooler/jobs.h"
#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"

namespace cvx::tool {
namespace {

struct ServiceRun {
  const char* name;
  int button;
  std::vector<CvxToolServicesStep> steps;
};

// Steps are known by a text only they have; the buttons are the wizard's.
const std::vector<ServiceRun>& ServiceRuns() {
  static const std::vector<ServiceRun> runs = {
      {"clean1", 393, {{342, 216}, {344, 225}}},
      {"clean2", 393, {{342, 216}, {344, 216}, {348, 225}}},
      {"clean3", 393, {{342, 216}, {344, 216}, {348, 241}, {354, 225}}},
      {"align", 386, {{217, 226}, {397, 225}}},
      {"config-page", 101, {{379, 381}}},
  };
  return runs;
}

struct SentJob {
  DWORD id;
  std::string name;
  bool failed;
  std::string reason;
};

// The printer's jobs, oldest first: id, name and whether the port refused it.
std::vector<SentJob> JobList(const Printer& printer) {
  std::vector<SentJob> jobs;
  DWORD need = 0, count = 0;
  EnumJobsW(printer.get(), 0, 0xFFFFFFFF, 1, nullptr, 0, &need, &count);
  if (need == 0) return jobs;
  std::vector<BYTE> b(need);
  if (!EnumJobsW(printer.get(), 0, 0xFFFFFFFF, 1, b.data(), need, &need, &count)) return jobs;
  auto* info = reinterpret_cast<JOB_INFO_1W*>(b.data());
  for (DWORD i = 0; i < count; ++i)
    jobs.push_back({info[i].JobId, info[i].pDocument ? Utf8(info[i].pDocument) : "",
                    (info[i].Status & JOB_STATUS_ERROR) != 0, info[i].pStatus ? Utf8(info[i].pStatus) : ""});
  return jobs;
}

int RunServices(Args& args) {
  std::string run, png;
  auto take = [&] {
    for (;;) {
      if (auto r = args.Option("--run")) run = *r;
      else if (auto file = args.Option("--png")) png = *file;
      else break;
    }
  };
  take();
  std::string name = args.NextPrinter();
  take();
  args.Done();

  const ServiceRun* chosen = nullptr;
  if (!run.empty()) {
    std::string names;
    for (const ServiceRun& r : ServiceRuns()) {
      names += std::string(names.empty() ? "" : ", ") + r.name;
      if (run == r.name) chosen = &r;
    }
    if (!chosen) throw Error("--run wants one of " + names + ", not \"" + run + "\"");
  }
  Printer printer(name);
  std::vector<SentJob> before = JobList(printer);

  auto* show = Drawing<decltype(CvxToolServices)>("CvxToolServices");
  Drawing<decltype(CvxToolAnswerMessageBoxes)>("CvxToolAnswerMessageBoxes")({});
  std::vector<std::string> services, links, boxes;
  std::string why;
  int answered = 0;
  DWORD error = show(Wide(printer.name()), chosen ? chosen->button : 0,
                     chosen ? chosen->steps : std::vector<CvxToolServicesStep>{}, png, &services, &links, &answered,
                     &why);
  // The jobs a service sent print on threads of this process: they end
  // before the command does.
  cvx::spooler::WaitForJobThreads();
  Drawing<decltype(CvxToolTakeMessageBoxes)>("CvxToolTakeMessageBoxes")(&boxes);
  for (const std::string& box : boxes) printf("message box %s\n", box.c_str());
  fflush(stdout);
  if (error == ERROR_NOT_FOUND)
    throw Error("the printing preferences of \"" + printer.name() +
                "\" show no services page (a simplified sheet shows it only for a large-format printer class, "
                "CVPrinterClass=CVWidebed)");
  if (error) throw Error("the services page of \"" + printer.name() + "\": " + why + " (" + ErrorText(error) + ")");

  printf("%s: device services\n", printer.name().c_str());
  printf("services\n");
  for (const std::string& s : services) printf("  %s\n", s.c_str());
  printf("links\n");
  for (const std::string& l : links) printf("  %s\n", l.c_str());
  std::vector<std::string> failures;
  if (chosen) {
    printf("ran %s: %d step%s answered\n", chosen->name, answered, answered == 1 ? "" : "s");
    printf("jobs sent\n");
    for (const SentJob& job : JobList(printer)) {
      bool old = false;
      for (const SentJob& b : before) old |= b.id == job.id;
      if (old) continue;
      printf("  %u %s\n", job.id, job.name.c_str());
      // a job the printer's port did not take did not reach the printer
      if (job.failed)
        failures.push_back("job " + std::to_string(job.id) + " (" + job.name + ") did not reach the printer: " +
                           (job.reason.empty() ? std::string("the port refused it") : job.reason));
    }
  }
  fflush(stdout);
  for (const std::string& failure : failures) fprintf(stderr, "cvx: %s\n", failure.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(services, "services PRINTER [--run clean1|clean2|clean3|align|config-page] [--png FILE]",
            "show the device-services page, or run one of its maintenance services",
            cvx::tool::RunServices);
