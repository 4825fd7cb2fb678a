// cvx [--root DIR] <command> [arguments]
//
// The system folder is DIR, else $CVX_ROOT, else a folder under the user's
// data directory. Every failure is one line on stderr and exit status 1.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/testing.h"
#include "tools/cvx/command.h"

namespace {

// One line, whatever the message holds.
void Report(const char* message) {
  std::string line = message;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  fprintf(stderr, "cvx: %s\n", line.c_str());
}

// Writes the words of text from column first on, the lines that follow
// from column rest, breaking between words before column 80.
void PrintWrapped(FILE* to, const char* text, size_t first, size_t rest) {
  constexpr size_t kWidth = 79;
  std::string line(first, ' ');
  size_t start = first;
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (end == p) break;
    if (line.size() > start && line.size() + 1 + (end - p) > kWidth) {
      fprintf(to, "%s\n", line.c_str());
      line.assign(rest, ' ');
      start = rest;
    }
    if (line.size() > start) line += ' ';
    line.append(p, end);
    p = end;
  }
  fprintf(to, "%s\n", line.c_str());
}

void PrintHelp(FILE* to) {
  fprintf(to, "usage: cvx [--root DIR] <command> [arguments]\n\ncommands:\n");
  for (const auto& c : cvx::tool::Commands()) {
    PrintWrapped(to, c.usage, 2, 8);
    PrintWrapped(to, c.summary, 6, 6);
  }
  fprintf(to, "\n");
  PrintWrapped(to, "The system folder is DIR, else $CVX_ROOT, else cvx under the user's data directory.", 0, 0);
}

int Help(cvx::tool::Args& args) {
  args.Done();
  PrintHelp(stdout);
  return 0;
}

// The heap's first room, in large pages. Each page of memory the process
// touches for the first time costs it a fault into the kernel, and a job
// touches thousands of them (the driver's description and settings, the
// recorded page, the driver's records, strings and output): in 4 KB pages
// those faults took a third of a print's processor time. The heap is grown
// once by kHeapRoom here and that room is marked for 2 MB pages, where the
// system has them (one fault for 512 small ones); the heap keeps its top
// rather than handing it back and growing again into small pages. Every
// thread allocates from this heap: a thread's arena of its own would be
// fresh memory in small pages again. The room is what a job for the vector
// printer works in; more (12 MB) took a raster page's peak memory up by as
// much again, as blocks the allocator hands out cleared are cleared whole
// in the room, where it no longer knows them to be untouched.
void PrepareHeap() {
  constexpr size_t kHeapRoom = size_t{8} << 20;
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, static_cast<int>(kHeapRoom));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapRoom + (size_t{16} << 20)));
  const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
  void* volatile grow = malloc(256 << 10);  // below the mapping threshold: from the heap
  const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
  free(grow);
  const uintptr_t from = (before + kLargePage - 1) & ~(kLargePage - 1), to = after & ~(kLargePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

CVX_COMMAND(help, "help", "show this text", Help);

int main(int argc, char** argv) {
  // A job's page buffers (a spooled page, a recording, a bitmap handed to
  // the driver) go back to the system when freed: the allocator would
  // otherwise raise its threshold for mapping a block of its own to the
  // size of the largest one freed, and later blocks up to that size would
  // stay in the heap after use, each job holding megabytes more at its peak.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  PrepareHeap();
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    size_t i = 0;
    for (; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--root" || a.compare(0, 7, "--root=") == 0) {
        std::string root = a == "--root" ? (i + 1 < args.size() ? args[++i] : "") : a.substr(7);
        if (root.empty()) throw cvx::tool::Error("option --root needs a folder");
        cvx::base::SetSystemRoot(root);
      } else if (a == "--help" || a == "-h") {
        PrintHelp(stdout);
        return 0;
      } else if (a.size() > 1 && a[0] == '-') {
        throw cvx::tool::Error("unknown option " + a + " (try cvx help)");
      } else {
        break;
      }
    }
    if (i == args.size()) throw cvx::tool::Error("no command given (try cvx help)");
    const std::string& name = args[i];
    const cvx::tool::Command* command = nullptr;
    for (const auto& c : cvx::tool::Commands())
      if (name == c.name) command = &c;
    if (!command) throw cvx::tool::Error("unknown command \"" + name + "\" (try cvx help)");
    std::vector<std::string> after(args.begin() + static_cast<long>(i) + 1, args.end());
    if (!after.empty() && (after[0] == "--help" || after[0] == "-h")) {
      // every command tells its usage, without touching the system folder
      PrintWrapped(stdout, (std::string("usage: cvx ") + command->usage).c_str(), 0, 8);
      printf("\n");
      PrintWrapped(stdout, command->summary, 0, 0);
      if (command->details) printf("\n%s", command->details);
      return 0;
    }
    // The system folder is set up once the command has read its arguments.
    cvx::tool::Args rest(after, command->run != Help);
    // Nobody sits at a preview window of the command line: the print-UI host
    // answers a job's preview with OK, so that the job prints.
    cvx::testing::SetAsyncUIHostHandler([](const cvx::testing::AsyncUIRequest& request) {
      if (request.entryPoint == u"EvtDlgAsyncUIEntryPointPrintPreviewQKD")
        return cvx::testing::AsyncUIAnswer{cvx::testing::AsyncUIAnswer::kReply, u"OK"};
      return cvx::testing::AsyncUIAnswer{};
    });
    int status = command->run(rest);
    fflush(stdout);
    return status;
  } catch (const std::exception& e) {
    fflush(stdout);
    Report(e.what());
    return 1;
  }
}
