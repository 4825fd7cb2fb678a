// cvx submit PRINTER FILE.emf [FILE.emf ...] [--name DOCUMENT]: puts
// enhanced metafiles into a printer's queue as one "NT EMF 1.008" job, one
// page per file, the way an application's printing through GDI does.
#include <cstdio>

#include "platform/spooler/jobs.h"
#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"

namespace cvx::tool {
namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int RunSubmit(Args& args) {
  std::optional<std::string> name = args.Option("--name");
  std::string printerName = args.NextPrinter();
  std::vector<std::string> files;
  files.push_back(args.Next("metafile"));
  for (;;) {
    try {
      files.push_back(args.Next("metafile"));
    } catch (const Error&) {
      break;
    }
  }
  args.Done();
  { Printer check(printerName); }  // "unknown printer" before reading any file
  std::string why;
  std::u16string doc = Wide(name ? *name : BaseName(files.front()));
  auto* submit = Drawing<decltype(CvxToolSubmitEmfFiles)>("CvxToolSubmitEmfFiles");
  DWORD job = submit(Wide(printerName), files, doc, &why);
  if (!job) throw Error(why);
  // A queue with a print processor of its own prints the job on a thread of
  // this process: it ends before the command does.
  cvx::spooler::WaitForJobThreads();
  printf("job %u: %zu page%s queued on %s\n", job, files.size(), files.size() == 1 ? "" : "s", printerName.c_str());
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(submit, "submit PRINTER FILE.emf [FILE.emf ...] [--name DOCUMENT]",
            "queue enhanced metafiles as a job, one page each", cvx::tool::RunSubmit);
