// cvx print PRINTER FILE [FILE ...] [FEATURE=OPTION ...] [--raw | --text]
// [--name DOCUMENT] [-o FILE | --output FILE]
// [--preview-answer print|cancel [--preview-png FILE [--preview-every-sheet]]]:
// prints a document on a
// printer, from the file to the printer stream, and says where the stream
// went: the printer's port, or FILE (which holds the job's whole stream, or
// nothing when the job did not print). Enhanced metafiles are
// one page each; --raw sends printer data as it is, --text prints plain
// text. FEATURE=OPTION chooses a job setting (`cvx print PRINTER --help`
// lists them with their values). Ctrl-C cancels the job: nothing reaches
// the printer. A job held for preview (the printer's preview option on) is
// answered by the print-UI host with OK, or, with --preview-answer, the
// viewer shows its pages and is answered with Print or Cancel as a person
// would; --preview-png writes the viewer's window as a PNG picture first,
// and --preview-every-sheet steps it through the sheets with Next Page,
// writing each sheet's picture (FILE, then FILE with -2, -3 ... before its
// extension) and saying which page the viewer says it shows.
// [--duplex-answer continue|cancel [--duplex-png FILE]]: a job printed on
// both sides by hand that waits between its passes shows the instructions
// to turn the stack over; they are answered Continue (the second sides
// print) or Cancel (the job ends with the first sides), and --duplex-png
// writes their window as a PNG picture first.
// [JobRetentionModeChoice=MODE [--storage-user NAME] [--storage-job NAME]
// [--pin-file FILE] [--storage-answer ok|never [--storage-png FILE]]]: the
// job is kept on the printer (a printer whose job storage is installed)
// under those names; its PIN, four digits, is read from FILE ("-": standard
// input), never from the command line, and is shown nowhere. The notice
// that names a kept job at its start is answered OK, with "do not show this
// again" ticked for never, and --storage-png writes its window first.
// [--ticket FILE]: a print ticket (cvx ticket writes one) merged by the
// driver into the job's settings after the options, as an application that
// prints with a ticket has it merged.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/print.h"
#include "tools/cvx/ticket.h"

namespace cvx::tool {
namespace {

std::atomic<bool> g_cancel{false};

void OnInterrupt(int) { g_cancel = true; }

// "Feature=Option": a word of letters, digits and '_', '=', a value.
bool IsOption(const std::string& arg) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) return false;
  for (size_t i = 0; i < eq; ++i)
    if (!isalnum(static_cast<unsigned char>(arg[i])) && arg[i] != '_') return false;
  return true;
}

// The PIN of a kept job from a file, or standard input for "-": four
// digits, a line end after them allowed. Its text appears in no message.
std::string ReadPin(const std::string& file) {
  const bool standardInput = file == "-";
  int fd = standardInput ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("the PIN file " + file + " cannot be read: " + strerror(errno));
  char buf[16] = {};
  size_t got = 0;
  for (;;) {
    ssize_t n = read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got == sizeof buf) break;
  }
  if (!standardInput) close(fd);
  std::string pin(buf, got);
  memset(buf, 0, sizeof buf);
  if (!pin.empty() && pin.back() == '\n') pin.pop_back();
  if (!pin.empty() && pin.back() == '\r') pin.pop_back();
  const std::string from = standardInput ? std::string("standard input") : file;
  if (pin.size() != 4 || !std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw Error("the PIN read from " + from + " is not four digits");
  return pin;
}

int Help(const std::string& printer) {
  std::vector<PrintOptionInfo> options;
  std::string error;
  Drawing<decltype(CvxToolPrintOptions)>("CvxToolPrintOptions")(printer, &options, &error);
  if (options.empty()) throw Error(error);
  printf("usage: cvx print \"%s\" FILE [FILE ...] [FEATURE=OPTION ...] [--raw | --text] [--name DOCUMENT] [-o FILE]\n\n",
         printer.c_str());
  printf("options of %s:\n", printer.c_str());
  size_t width = 0;
  for (const auto& o : options) width = std::max(width, o.feature.size());
  for (const auto& o : options) {
    std::string values;
    for (const auto& v : o.values) values += (values.empty() ? "" : ", ") + v;
    printf("  %-*s  %s: %s (default %s)\n", static_cast<int>(width), o.feature.c_str(), o.name.c_str(),
           values.c_str(), o.defaultValue.c_str());
  }
  return 0;
}

int RunPrint(Args& args) {
  const bool help = args.Flag("--help");
  const bool raw = args.Flag("--raw");
  const bool text = args.Flag("--text");
  std::optional<std::string> name = args.Option("--name");
  std::optional<std::string> output = args.Option("--output");
  std::optional<std::string> previewAnswer = args.Option("--preview-answer");
  std::optional<std::string> previewPicture = args.Option("--preview-png");
  const bool previewEverySheet = args.Flag("--preview-every-sheet");
  std::optional<std::string> duplexAnswer = args.Option("--duplex-answer");
  std::optional<std::string> duplexPicture = args.Option("--duplex-png");
  std::optional<std::string> storageUser = args.Option("--storage-user");
  std::optional<std::string> storageJob = args.Option("--storage-job");
  std::optional<std::string> pinFile = args.Option("--pin-file");
  std::optional<std::string> storageAnswer = args.Option("--storage-answer");
  std::optional<std::string> storagePicture = args.Option("--storage-png");
  std::optional<std::string> ticket = args.Option("--ticket");
  if (std::optional<std::string> o = args.Option("-o")) {
    if (output) throw Error("-o and --output cannot both be given");
    output = o;
  }
  PrintRequest request;
  if (previewAnswer) {
    if (*previewAnswer != "print" && *previewAnswer != "cancel")
      throw Error("--preview-answer takes print or cancel, not \"" + *previewAnswer + "\"");
    request.previewAnswer = *previewAnswer;
  }
  if (previewPicture) {
    if (!previewAnswer) throw Error("--preview-png needs --preview-answer");
    if (previewPicture->empty()) throw Error("the preview picture's file name is empty");
    if ((*previewPicture)[0] != '/') {
      char cwd[PATH_MAX];
      if (!getcwd(cwd, sizeof cwd)) throw Error("cannot tell the current folder for " + *previewPicture);
      *previewPicture = std::string(cwd) + "/" + *previewPicture;
    }
    request.previewPicture = *previewPicture;
  }
  if (previewEverySheet) {
    if (!previewPicture) throw Error("--preview-every-sheet needs --preview-png");
    request.previewEverySheet = true;
  }
  if (duplexAnswer) {
    if (*duplexAnswer != "continue" && *duplexAnswer != "cancel")
      throw Error("--duplex-answer takes continue or cancel, not \"" + *duplexAnswer + "\"");
    request.duplexAnswer = *duplexAnswer;
  }
  if (duplexPicture) {
    if (!duplexAnswer) throw Error("--duplex-png needs --duplex-answer");
    if (duplexPicture->empty()) throw Error("the instructions' picture file name is empty");
    if ((*duplexPicture)[0] != '/') {
      char cwd[PATH_MAX];
      if (!getcwd(cwd, sizeof cwd)) throw Error("cannot tell the current folder for " + *duplexPicture);
      *duplexPicture = std::string(cwd) + "/" + *duplexPicture;
    }
    request.duplexPicture = *duplexPicture;
  }
  if (storageAnswer) {
    if (*storageAnswer != "ok" && *storageAnswer != "never")
      throw Error("--storage-answer takes ok or never, not \"" + *storageAnswer + "\"");
    request.storageAnswer = *storageAnswer;
  }
  if (storagePicture) {
    if (!storageAnswer) throw Error("--storage-png needs --storage-answer");
    if (storagePicture->empty()) throw Error("the notice's picture file name is empty");
    if ((*storagePicture)[0] != '/') {
      char cwd[PATH_MAX];
      if (!getcwd(cwd, sizeof cwd)) throw Error("cannot tell the current folder for " + *storagePicture);
      *storagePicture = std::string(cwd) + "/" + *storagePicture;
    }
    request.storagePicture = *storagePicture;
  }
  if (storageUser) request.storageUser = Wide(*storageUser);
  if (storageJob) request.storageJob = Wide(*storageJob);
  if (output) {
    if (output->empty()) throw Error("the output file name is empty");
    if ((*output)[0] != '/') {
      char cwd[PATH_MAX];
      if (!getcwd(cwd, sizeof cwd)) throw Error("cannot tell the current folder for " + *output);
      *output = std::string(cwd) + "/" + *output;
    }
    request.outputFile = *output;
  }
  if (help) {
    std::string printer;
    try {
      printer = args.Next("printer name");
    } catch (const Error&) {
      printf("usage: cvx print PRINTER FILE [FILE ...] [FEATURE=OPTION ...] [--raw | --text] [--name DOCUMENT]"
             " [-o FILE]\n"
             "cvx print PRINTER --help lists the options of a printer (cvx printers lists the printers).\n");
      return 0;
    }
    if (printer.empty()) throw Error("the printer name is empty");
    args.Done();
    return Help(printer);
  }
  request.printer = args.NextPrinter();
  if (raw && text) throw Error("--raw and --text cannot both be given");
  request.kind = raw ? DocumentKind::kRaw : text ? DocumentKind::kText : DocumentKind::kEmf;
  for (;;) {
    std::string arg;
    try {
      arg = args.Next("document");
    } catch (const Error&) {
      break;
    }
    if (IsOption(arg)) {
      size_t eq = arg.find('=');
      request.options.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    } else {
      request.files.push_back(arg);
    }
  }
  if (request.files.empty()) throw Error("missing document");
  args.Done();
  // (read last: a mistake on the command line costs no typing)
  if (pinFile) request.pin = ReadPin(*pinFile);
  // An answer for the preview holds the job for it.
  if (!request.previewAnswer.empty() &&
      std::none_of(request.options.begin(), request.options.end(),
                   [](const PrintOption& o) { return strcasecmp(o.first.c_str(), "CVPrintPreview") == 0; }))
    request.options.emplace_back("CVPrintPreview", "TRUE");
  // An answer for the instructions between the passes makes the job wait
  // for them.
  if (!request.duplexAnswer.empty() &&
      std::none_of(request.options.begin(), request.options.end(), [](const PrintOption& o) {
        return strcasecmp(o.first.c_str(), "CVManualDuplexDialogModel") == 0;
      }))
    request.options.emplace_back("CVManualDuplexDialogModel", "Modal");
  if (name) request.document = Wide(*name);
  if (ticket) {
    const std::string printer = request.printer, path = *ticket;
    request.ticket = [printer, path](std::vector<uint8_t>* devmode, std::string* error) {
      return MergePrintTicket(printer, path, devmode, error);
    };
  }

  const bool terminal = isatty(STDOUT_FILENO);
  bool shown = false;
  request.progress = [&](const PrintProgress& p) {
    if (!terminal) return;
    printf("\rjob %u: page %u of %u, sheet side %u   ", p.job, p.pages, p.totalPages, p.sheets);
    fflush(stdout);
    shown = true;
  };
  request.cancel = &g_cancel;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // A second Ctrl-C ends cvx at once; system calls it interrupts (on the
  // job thread too) are restarted.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  sigaction(SIGINT, &action, &before);

  PrintResult result;
  Drawing<decltype(CvxToolPrint)>("CvxToolPrint")(request, &result);
  std::fill(request.pin.begin(), request.pin.end(), '\0');
  sigaction(SIGINT, &before, nullptr);
  if (shown) printf("\n");
  if (!result.error.empty()) {
    // A file the user named holds this job's stream or nothing, not an
    // older one that would pass for it.
    if (!request.outputFile.empty()) unlink(request.outputFile.c_str());
    throw Error(result.error);
  }
  if (!result.note.empty()) fprintf(stderr, "cvx: note: %s\n", result.note.c_str());
  for (const auto& [status, picture] : result.previewSheets)
    printf("job %u: the preview showed %s: %s\n", result.job, status.c_str(), picture.c_str());
  if (result.previewShown) printf("job %u: the preview showed the pages and was answered Print\n", result.job);
  if (result.duplexShown)
    printf("job %u: the instructions to turn the stack over were answered %s\n", result.job,
           request.duplexAnswer == "continue" ? "Continue: the second sides were printed"
                                              : "Cancel: only the first sides were printed");
  if (result.storageNoticeShown)
    printf("job %u: the job-storage notice showed user \"%s\", job \"%s\" and was answered OK%s\n", result.job,
           result.storageNoticeUser.c_str(), result.storageNoticeJob.c_str(),
           request.storageAnswer == "never" ? "; it will not be shown again" : "");
  else if (!request.storageAnswer.empty())
    printf("job %u: no job-storage notice was shown\n", result.job);
  std::string done = std::to_string(result.pages) + (result.pages == 1 ? " page" : " pages");
  if (request.kind != DocumentKind::kRaw)
    done += ", " + std::to_string(result.sheets) + (result.sheets == 1 ? " sheet side" : " sheet sides");
  printf("job %u: %s printed to %s (%llu bytes)\n", result.job, done.c_str(), result.output.c_str(),
         static_cast<unsigned long long>(result.bytes));
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(print, "print PRINTER FILE [FILE ...] [FEATURE=OPTION ...]",
            "print a document (--raw, --text, --name DOCUMENT, -o FILE, --preview-answer print|cancel, "
            "--preview-png FILE, --preview-every-sheet, --duplex-answer continue|cancel, --duplex-png FILE, --storage-user NAME, "
            "--storage-job NAME, --pin-file FILE, --storage-answer ok|never, --storage-png FILE, --ticket FILE) and say "
            "where the "
            "printer stream went; "
            "print PRINTER --help lists the options",
            cvx::tool::RunPrint);
