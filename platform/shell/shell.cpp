// Launches, help viewers, the connection check, the folder picker and
// activation contexts: recorded, and carried out only where allowed.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/base/kobject.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/resource.h"
#include "platform/base/sync.h"
#include "platform/com/com.h"
#include "platform/shell/shellapi.h"
#include "platform/testing.h"

// Answers launches, help requests, the connection check and the folder picker from one shared
// record of settings, and logs each accepted call there. With carry-out off, a launch yields
// process objects that have already ended; with it on, a child is spawned and a detached thread
// reaps it and publishes its exit code. Activation contexts are kept apart from this: a locked map
// counts references by handle, while each thread has its own stack of active ones. The testing
// functions at the end set the answers and read the log.
extern char** environ;

namespace cvx::shell {
namespace {

// The mutex guards all the other fields. Callers copy out what they need under it and let go
// before they spawn or record.
struct Records {
  std::mutex m;
  std::vector<cvx::testing::ShellCall> calls;
  bool carryOut = false;
  bool connected = true;
  DWORD exitCode = 0;
  // Answers are used in the order they were pushed; an entry without a value stands for a
  // cancelled picker.
  std::deque<std::optional<std::u16string>> folderAnswers;
};
// The object is never deleted, so calls made while static objects are being destroyed still find a
// usable mutex and log.
Records& R() {
  static auto* r = new Records;
  return *r;
}

// Takes the record's mutex itself. That mutex is not recursive, so a caller that still holds it
// would deadlock.
void Record(const char* function, std::vector<std::u16string> args, uint64_t number = 0) {
  cvx::testing::ShellCall c;
  c.function = function;
  c.args = std::move(args);
  c.number = number;
  std::lock_guard<std::mutex> lk(R().m);
  R().calls.push_back(std::move(c));
}

std::u16string S(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// For a spawned child, finished and exitCode change together inside ChangeWaitState, so whoever
// sees the object signalled can also read its code. FinishedProcess fills them in before the
// handle exists and needs no lock.
class ProcessObject : public cvx::base::KObject {
 public:
  const char* KindName() const override { return "process"; }
  bool Waitable() const override { return true; }
  bool Signalled(DWORD) const override { return finished; }
  bool finished = false;  // under the wait lock
  DWORD exitCode = STILL_ACTIVE;
  DWORD pid = 0;
};

// Splits a command line the way the C runtime of the platform does:
// whitespace separates, quotes group, backslashes escape only quotes.
std::vector<std::string> SplitCommandLine(const std::u16string& line) {
  std::vector<std::string> out;
  std::u16string cur;
  // The any flag tells an empty argument from no argument: a pair of quotes alone yields an empty
  // string, while a run of spaces yields nothing.
  bool inQuotes = false, any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char16_t c = line[i];
    if (c == u'\\') {
      size_t n = 0;
      while (i < line.size() && line[i] == u'\\') ++n, ++i;
      // Before a quote, each pair of backslashes becomes one, and an odd one left over makes the
      // quote literal. Two backslashes and a quote give one backslash and toggle quoting; three
      // give one backslash and a literal quote. The index stays on the quote, which the outer loop
      // then steps over.
      if (i < line.size() && line[i] == u'"') {
        cur.append(n / 2, u'\\');
        if (n % 2) {
          cur += u'"';
        } else {
          inQuotes = !inQuotes;
        }
        any = true;
      } else {
        cur.append(n, u'\\');
        // The inner loop stopped one past the run, so this steps back to let the outer increment
        // land on that character. The run has at least one backslash, so the index cannot wrap
        // below zero.
        --i;
        any = true;
      }
    } else if (c == u'"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == u' ' || c == u'\t') && !inQuotes) {
      if (any) out.push_back(cvx::base::WideToUtf8(cur));
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cvx::base::WideToUtf8(cur));
  return out;
}

// The object is signalled from the start, so a wait on the returned handle does not block. The
// caller owns the handle.
HANDLE FinishedProcess(DWORD exitCode) {
  auto p = std::make_shared<ProcessObject>();
  p->finished = true;
  p->exitCode = exitCode;
  return cvx::base::InsertHandle(p);
}

}  // namespace
}  // namespace cvx::shell

using namespace cvx::shell;
using cvx::base::Fail;

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD creationFlags, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                           LPPROCESS_INFORMATION info) {
  if ((!application && !commandLine) || !startupInfo || !info) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string line = S(commandLine);
  Record("CreateProcessW", {S(application), line, S(currentDirectory)}, creationFlags);
  // Cleared before the later failure returns, so the caller is not left with stale handles or ids.
  std::memset(info, 0, sizeof *info);
  bool carry;
  DWORD code;
  {
    std::lock_guard<std::mutex> lk(R().m);
    carry = R().carryOut;
    code = R().exitCode;
  }
  // Nothing is started here: both handles are already signalled and carry the configured exit
  // code, and the process and thread ids stay 0.
  if (!carry) {
    info->hProcess = FinishedProcess(code);
    info->hThread = FinishedProcess(code);
    return info->hProcess && info->hThread ? TRUE : FALSE;
  }
  std::vector<std::string> args = SplitCommandLine(line.empty() ? S(application) : line);
  // An explicit application decides which file runs, while the command line still supplies the
  // arguments, including the first one. Without an application, the first argument names the
  // program.
  std::string program = application ? cvx::base::NativePath(application) : (args.empty() ? "" : args[0]);
  if (program.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  if (program.find('/') == std::string::npos && access(program.c_str(), X_OK) != 0) {
    // a bare name: the host's search path decides
  } else if (access(program.c_str(), X_OK) != 0) {
    // A name with a slash that is not executable as written is mapped to a host path and tried
    // once more before the call fails.
    program = cvx::base::NativePath(cvx::base::Utf8ToWide(program));
    if (access(program.c_str(), X_OK) != 0) return Fail(ERROR_FILE_NOT_FOUND);
  }
  // This has to come before the pointer array is built, since argv points into the strings of args
  // and growing that vector later could leave the pointers dangling.
  if (args.empty()) args.push_back(program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string dir = currentDirectory ? cvx::base::NativePath(currentDirectory) : std::string();
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
#endif
  pid_t pid = 0;
  // posix_spawnp returns the error number rather than setting errno, so err itself is what gets
  // translated.
  int err = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err) return Fail(cvx::base::ErrorFromErrno(err));
  auto p = std::make_shared<ProcessObject>();
  p->pid = (DWORD)pid;
  // The thread reaps the child, which would otherwise stay a zombie, and its copy of the shared
  // pointer keeps the object alive if the caller closes the handle first. An exit with 3 is
  // reported as 3; a child ended by a signal is reported as 1.
  std::thread([p, pid] {
    int status = 0;
    waitpid(pid, &status, 0);
    cvx::base::ChangeWaitState([&] {
      p->finished = true;
      p->exitCode = WIFEXITED(status) ? (DWORD)WEXITSTATUS(status) : 1;
    });
  }).detach();
  info->hProcess = cvx::base::InsertHandle(p);
  // The thread handle is not tied to the child: it is signalled at once, even while the process is
  // still running.
  info->hThread = FinishedProcess(0);
  info->dwProcessId = (DWORD)pid;
  info->dwThreadId = (DWORD)pid;
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (!exitCode) return Fail(ERROR_INVALID_PARAMETER);
  auto p = cvx::base::ReferenceHandleAs<ProcessObject>(process);
  if (!p) return FALSE;
  // Holding the wait lock makes the flag and the code one consistent pair, as the reaping thread
  // changes both under it.
  auto lk = cvx::base::LockWaitState();
  *exitCode = p->finished ? p->exitCode : STILL_ACTIVE;
  return TRUE;
}

HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                               INT show) {
  if (hwnd && !IsWindow(hwnd)) hwnd = nullptr;
  // A missing or empty file fails, yet the attempt is still logged, so tests can count it.
  if (!file || !*file) {
    Record("ShellExecuteW", {S(operation), S(file), S(parameters), S(directory)}, (uint64_t)show);
    return (HINSTANCE)(INT_PTR)SE_ERR_FNF;
  }
  Record("ShellExecuteW", {S(operation), S(file), S(parameters), S(directory)}, (uint64_t)show);
  bool carry;
  {
    std::lock_guard<std::mutex> lk(R().m);
    carry = R().carryOut;
  }
  if (carry) {
    // documents and addresses go to the desktop's opener
    std::u16string line = u"xdg-open \"" + std::u16string(file) + u"\"";
    std::vector<std::string> args{"xdg-open", cvx::base::WideToUtf8(file)};
    std::u16string f(file);
    // Text containing "://" is handed over unchanged as an address; anything else is taken as a
    // file path and mapped to the host.
    if (f.find(u"://") == std::u16string::npos) args[1] = cvx::base::NativePath(file);
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0)
      return (HINSTANCE)(INT_PTR)SE_ERR_NOASSOC;
    // Only reaps the opener so that it does not remain a zombie; its exit status is dropped and
    // does not affect the answer.
    std::thread([pid] {
      int st;
      waitpid(pid, &st, 0);
    }).detach();
  }
  // Callers test for a value above 32, so 42 reads as success. It is also the answer when
  // carry-out is off.
  return (HINSTANCE)(INT_PTR)42;
}

HWND WINAPI HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
  std::u16string topic;
  if (command == HH_DISPLAY_TOPIC && data) topic = (LPCWSTR)data;
  // The command goes into the upper 32 bits and the data into the lower: command 0x0F with data
  // 15400 is logged as (15 << 32) | 15400. For a topic the data is a pointer, so its text is
  // logged as an argument and the lower half stays 0.
  Record("HtmlHelpW", {S(file), topic}, ((uint64_t)command << 32) | (command == HH_DISPLAY_TOPIC ? 0 : (DWORD)data));
  (void)caller;
  return nullptr;
}

BOOL WINAPI WinHelpW(HWND, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
  Record("WinHelpW", {S(helpFile)}, ((uint64_t)command << 32) | (DWORD)data);
  return TRUE;
}

DWORD WINAPI InternetAttemptConnect(DWORD) {
  bool connected;
  {
    std::lock_guard<std::mutex> lk(R().m);
    connected = R().connected;
  }
  Record("InternetAttemptConnect", {}, connected ? 0 : 1);
  return connected ? ERROR_SUCCESS : ERROR_INTERNET_CANNOT_CONNECT;
}

LPITEMIDLIST WINAPI SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<std::u16string> answer;
  {
    std::lock_guard<std::mutex> lk(R().m);
    // Each call uses up one answer. An empty queue and a queued entry without a value end the same
    // way, as a cancel that is logged with number 0.
    if (!R().folderAnswers.empty()) {
      answer = R().folderAnswers.front();
      R().folderAnswers.pop_front();
    }
  }
  Record("SHBrowseForFolderW", {S(info->lpszTitle), answer ? *answer : std::u16string()}, answer ? 1 : 0);
  if (!answer) return nullptr;
  // the item list of a folder: its path, as the picker answered it
  size_t bytes = (answer->size() + 1) * sizeof(WCHAR);
  // The caller owns this block and frees it with CoTaskMemFree. SHGetPathFromIDListW relies on
  // this layout, a plain terminated path.
  auto* pidl = (BYTE*)CoTaskMemAlloc(bytes);
  if (!pidl) return nullptr;
  std::memcpy(pidl, answer->c_str(), bytes);
  if (info->pszDisplayName) {
    std::u16string name = *answer;
    size_t slash = name.find_last_of(u"\\/");
    // "C:\Fonts\Extra" gives "Extra". A path that ends in a separator, such as "C:\", has nothing
    // after it and is kept whole.
    if (slash != std::u16string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
    // The caller's display buffer must hold MAX_PATH units, so a longer name is cut to leave room
    // for the terminator.
    name = name.substr(0, MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  }
  return (LPITEMIDLIST)pidl;
}

BOOL WINAPI SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path) {
  if (!pidl || !path) return Fail(ERROR_INVALID_PARAMETER);
  const WCHAR* s = (const WCHAR*)pidl;
  size_t n = 0;
  while (s[n] && n < MAX_PATH) ++n;
  // The longest path accepted has MAX_PATH - 1 units, as the terminator must fit too. A longer one
  // gives an empty string and an error, not a cut path.
  if (n >= MAX_PATH) {
    path[0] = 0;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(path, s, (n + 1) * sizeof(WCHAR));
  return TRUE;
}

}  // extern "C"

// ------------------------------------------------------ activation contexts
namespace cvx::shell {
namespace {

// The request is a shallow copy whose pointers still refer to the caller's strings; source and
// resource hold copies of their own that outlast the call.
class ActCtx : public cvx::base::KObject {
 public:
  const char* KindName() const override { return "activation context"; }
  ACTCTXW request{};
  std::u16string source, resource;
};

// The shared pointer keeps a context alive while it is active, even after its last reference is
// released. It is empty for a frame activated with a null handle.
struct Frame {
  std::shared_ptr<ActCtx> ctx;
  ULONG_PTR cookie;
  HANDLE handle;
};
thread_local std::vector<Frame> t_stack;
// Atomic because all threads draw from it, so a cookie from one thread does not match a frame on
// another thread's stack.
std::atomic<ULONG_PTR> g_cookie{0x1000};

std::mutex& CtxMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Each context lives while it has references (CreateActCtx's and AddRef's).
std::map<HANDLE, std::pair<std::shared_ptr<ActCtx>, int>>& Contexts() {
  static auto* c = new std::map<HANDLE, std::pair<std::shared_ptr<ActCtx>, int>>;
  return *c;
}
// Read and advanced under CtxMutex. Released values are not handed out again.
uintptr_t g_nextCtx = 0x40010;

}  // namespace
}  // namespace cvx::shell

namespace cvx::shell {
namespace {
// kernel32's activation-context exports, for modules that look them up by name.
const bool kActCtxExportsRegistered = [] {
  auto add = [](const char* name, auto* f) {
    cvx::base::RegisterSystemExport(u"kernel32.dll", name, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f)));
  };
  add("CreateActCtxW", &CreateActCtxW);
  add("AddRefActCtx", &AddRefActCtx);
  add("ReleaseActCtx", &ReleaseActCtx);
  add("ActivateActCtx", &ActivateActCtx);
  add("DeactivateActCtx", &DeactivateActCtx);
  add("GetCurrentActCtx", &GetCurrentActCtx);
  return true;
}();
}  // namespace
}  // namespace cvx::shell

extern "C" {

HANDLE WINAPI CreateActCtxW(PCACTCTXW request) {
  if (!request || request->cbSize < offsetof(ACTCTXW, lpApplicationName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto c = std::make_shared<ActCtx>();
  c->request = *request;
  c->source = S(request->lpSource);
  if (request->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) {
    LPCWSTR res = request->lpResourceName;
    // A numeric resource id is stored as text, so id 1 becomes "#1".
    c->resource = IS_INTRESOURCE(res) ? u"#" + cvx::base::Utf8ToWide(std::to_string((ULONG_PTR)res)) : S(res);
    // the manifest is a resource of a module
    HMODULE mod = (request->dwFlags & ACTCTX_FLAG_HMODULE_VALID) ? request->hModule : nullptr;
    bool loaded = false;
    if (!mod && !c->source.empty()) {
      mod = LoadLibraryExW(c->source.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      loaded = mod != nullptr;
      if (!mod) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
    }
    bool found = FindResourceW(mod, res, RT_MANIFEST) != nullptr;
    // The lookup is reduced to a bool first, because the resource handle must not be used once the
    // module may be unloaded.
    if (loaded) FreeLibrary(mod);
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    if (c->source.empty() || GetFileAttributesW(c->source.c_str()) == INVALID_FILE_ATTRIBUTES) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Reached only after validation, so failed requests leave no log entry. It also runs before
  // CtxMutex is taken, which keeps the two locks from nesting.
  Record("CreateActCtxW", {c->source, c->resource}, request->dwFlags);
  std::lock_guard<std::mutex> lk(CtxMutex());
  HANDLE h = (HANDLE)g_nextCtx;
  g_nextCtx += 4;
  Contexts()[h] = {c, 1};
  return h;
}

void WINAPI AddRefActCtx(HANDLE h) {
  std::lock_guard<std::mutex> lk(CtxMutex());
  auto it = Contexts().find(h);
  if (it != Contexts().end()) ++it->second.second;
}

void WINAPI ReleaseActCtx(HANDLE h) {
  std::lock_guard<std::mutex> lk(CtxMutex());
  auto it = Contexts().find(h);
  // Erasing drops only the map's share; frames that still have the context active keep the object.
  if (it != Contexts().end() && --it->second.second <= 0) Contexts().erase(it);
}

BOOL WINAPI ActivateActCtx(HANDLE h, ULONG_PTR* cookie) {
  if (!cookie) return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<ActCtx> c;
  // A null handle is accepted and pushes an empty frame, which hides the outer context until it is
  // deactivated.
  if (h) {
    std::lock_guard<std::mutex> lk(CtxMutex());
    auto it = Contexts().find(h);
    if (it == Contexts().end()) return Fail(ERROR_INVALID_HANDLE);
    c = it->second.first;
  }
  *cookie = g_cookie++;
  t_stack.push_back({c, *cookie, h});
  return TRUE;
}

BOOL WINAPI DeactivateActCtx(DWORD, ULONG_PTR cookie) {
  if (t_stack.empty()) return Fail(ERROR_SXS_INVALID_DEACTIVATION);
  // Only the innermost activation can be undone. A cookie deeper in this thread's stack gives the
  // early error, one not on it the invalid error, and both leave the stack unchanged.
  if (t_stack.back().cookie != cookie) {
    for (auto& f : t_stack)
      if (f.cookie == cookie) return Fail(ERROR_SXS_EARLY_DEACTIVATION);
    return Fail(ERROR_SXS_INVALID_DEACTIVATION);
  }
  t_stack.pop_back();
  return TRUE;
}

BOOL WINAPI GetCurrentActCtx(HANDLE* h) {
  if (!h) return Fail(ERROR_INVALID_PARAMETER);
  *h = t_stack.empty() ? nullptr : t_stack.back().handle;
  // The caller receives a reference of its own and must give it back with ReleaseActCtx; a null
  // handle needs none.
  if (*h) AddRefActCtx(*h);
  return TRUE;
}

}  // extern "C"

namespace cvx::testing {

std::vector<ShellCall> ShellCalls() {
  std::lock_guard<std::mutex> lk(R().m);
  return R().calls;
}

std::vector<ShellCall> TakeShellCalls() {
  std::lock_guard<std::mutex> lk(R().m);
  auto c = std::move(R().calls);
  // A moved-from vector has an unspecified state, so it is cleared explicitly.
  R().calls.clear();
  return c;
}

// Restores the log and the settings only; activation contexts and open handles are left alone.
void ResetShell() {
  std::lock_guard<std::mutex> lk(R().m);
  R().calls.clear();
  R().carryOut = false;
  R().connected = true;
  R().exitCode = 0;
  R().folderAnswers.clear();
}

void SetShellCarryOut(bool carryOut) {
  std::lock_guard<std::mutex> lk(R().m);
  R().carryOut = carryOut;
}

void SetInternetConnected(bool connected) {
  std::lock_guard<std::mutex> lk(R().m);
  R().connected = connected;
}

void SetRecordedProcessExitCode(DWORD code) {
  std::lock_guard<std::mutex> lk(R().m);
  R().exitCode = code;
}

void PushFolderDialogAnswer(std::optional<std::u16string> folder) {
  std::lock_guard<std::mutex> lk(R().m);
  R().folderAnswers.push_back(std::move(folder));
}

// Gives code outside the unnamed namespace a way into the same log.
void RecordShellCall(const char* function, std::vector<std::u16string> args, uint64_t number) {
  Record(function, std::move(args), number);
}

}  // namespace cvx::testing
