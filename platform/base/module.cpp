// The module loader: dlopen behind LoadLibrary, reference counts, DllMain,
// names resolved the platform's way, data-file loads that never run code.
#include "platform/base/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/resource_internal.h"
#include "platform/base/sysinfo.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/testing.h"

namespace cvx::base {
namespace {

// One of these bits is enough to make a load resources-only.
constexpr DWORD kDataFileFlags = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                 LOAD_LIBRARY_AS_IMAGE_RESOURCE;
constexpr DWORD kKnownFlags = DONT_RESOLVE_DLL_REFERENCES | kDataFileFlags | LOAD_WITH_ALTERED_SEARCH_PATH |
                              LOAD_IGNORE_CODE_AUTHZ_LEVEL;

enum class Kind {
  Program,   // the running program
  Implicit,  // loaded with the program (or by the system), found by address or name
  Loaded,    // dlopen'd by LoadLibrary
  Image,     // DONT_RESOLVE_DLL_REFERENCES: listed, resources only
  DataFile,  // LOAD_LIBRARY_AS_DATAFILE: resources only, not listed
  System,    // a module of the system by name ("kernel32"): its exports are the platform's
};

// One record per module known to the loader. Its fields are read and changed under the loader
// lock, and a raw Module pointer is good only until Remove destroys the record.
struct Module {
  Kind kind = Kind::Loaded;
  // An issued number rather than a load address; Add assigns it.
  uintptr_t handle = 0;
  std::string path;  // native
  // Device and inode identify the file whatever path led to it. Both stay 0 when there is no file
  // to identify, as for system modules.
  dev_t dev = 0;
  ino_t ino = 0;
  void* dl = nullptr;  // dlopen handle
  link_map* lm = nullptr;
  LONG refs = 1;
  // A pinned module is not reference counted: Reuse does not add to refs and FreeLibraryImpl does
  // not take away.
  bool pinned = false;
  bool threadCalls = true;
  // True from just before DLL_PROCESS_ATTACH until detach starts. Thread notifications go only to
  // attached modules.
  bool attached = false;
  bool unloading = false;  // DLL_PROCESS_DETACH is running
  DLLMAIN_PROC dllMain = nullptr;
  // Set once a read was tried, even if it failed, so resourceError keeps the outcome for later
  // callers.
  bool resourcesRead = false;
  DWORD resourceError = ERROR_SUCCESS;
  std::shared_ptr<const ResourceTable> resources;
};

struct State {
  // Recursive because DllMain may itself load, free or query modules on the same thread.
  std::recursive_mutex lock;  // the loader lock: held while DllMain runs
  std::vector<std::unique_ptr<Module>> modules;  // in load order
  uint64_t serial = 0;
  Module* program = nullptr;
  std::u16string programOverride;
};

State& S() {
  static State* state = new State();  // never destroyed: modules may call in at exit
  return *state;
}

thread_local std::string t_lastError;
// Set only around the FreeLibraryImpl call in FreeLibraryAndExitThread; it makes Unload park the
// dlopen handle in t_deferred instead of closing it.
thread_local bool t_deferUnmap = false;

// dlclose of modules freed by FreeLibraryAndExitThread, once the thread is gone.
struct DeferredUnmap {
  std::vector<void*> handles;
  ~DeferredUnmap() {
    for (void* h : handles) dlclose(h);
  }
};
thread_local DeferredUnmap t_deferred;

void SetLoadError(const std::string& text) { t_lastError = text; }

HMODULE ToHandle(const Module* m) { return reinterpret_cast<HMODULE>(m->handle); }

Module* Add(std::unique_ptr<Module> m) {
  State& s = S();
  // The serial only goes up, so a handle is not issued twice and a stale one finds nothing in
  // Lookup. The first module gets 0x10000, the second 0x20000; the low 16 bits are always zero.
  m->handle = uintptr_t(++s.serial) << 16;
  // The vector owns the records through pointers, so a Module address stays valid when the vector
  // grows.
  s.modules.push_back(std::move(m));
  return s.modules.back().get();
}

void Remove(Module* m) {
  auto& list = S().modules;
  list.erase(std::remove_if(list.begin(), list.end(), [m](const auto& p) { return p.get() == m; }), list.end());
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

bool HasFolder(const std::u16string& name) {
  for (char16_t c : name)
    if (IsSep(c)) return true;
  // A drive prefix counts as a folder too, so "C:plug.dll" is not treated as a bare name.
  return name.size() >= 2 && name[1] == u':';
}

std::string Dirname(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string Basename(const std::string& path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool EndsWithNoCase(const std::u16string& s, std::u16string_view tail) {
  return s.size() >= tail.size() && EqualsNoCase(std::u16string_view(s).substr(s.size() - tail.size()), tail);
}

// The file name a module name designates, for comparing with loaded
// modules: lower case, ".dll" as ".so", no extension as ".so".
std::u16string CompareName(std::u16string file) {
  if (!file.empty() && file.back() == u'.')
    file.pop_back();
  else if (file.find(u'.') == std::u16string::npos)
    file += u".so";
  if (EndsWithNoCase(file, u".dll")) file = file.substr(0, file.size() - 4) + u".so";
  return ToLower(file);
}

std::string ReadlinkSelf() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink does not terminate the buffer, so the length has to come from n.
  return std::string(buf, size_t(n));
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  // The weak form accepts paths whose last parts do not exist; on an error the input comes back
  // unchanged.
  auto p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

// Windows form for files inside the system folder, else the native path.
std::u16string ReportedPath(const std::string& native) {
  std::string drive = Canonical(NativePath(u"C:\\"));
  while (drive.size() > 1 && drive.back() == '/') drive.pop_back();
  std::string path = Canonical(native);
  if (path.size() > drive.size() && path.compare(0, drive.size(), drive) == 0 && path[drive.size()] == '/') {
    std::u16string out = u"C:";
    for (char16_t c : Utf8ToWide(path.substr(drive.size()))) out.push_back(c == u'/' ? u'\\' : c);
    return out;
  }
  return Utf8ToWide(path);
}

bool StatFile(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// `name` in `dir`, matched exactly first, then without regard to case.
bool FindInFolder(const std::string& dir, const std::u16string& name, std::string* out) {
  std::string base = dir.empty() ? "." : dir;
  if (base.back() != '/') base += '/';
  struct stat st;
  std::string exact = base + WideToUtf8(name);
  if (StatFile(exact, &st)) {
    *out = exact;
    return true;
  }
  DIR* d = ::opendir(base.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = ::readdir(d)) {
    // A folder whose name matches is passed over, since StatFile accepts regular files only.
    if (EqualsNoCase(Utf8ToWide(e->d_name), name) && StatFile(base + e->d_name, &st)) {
      *out = base + e->d_name;
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string ProgramFolder() {
  const std::u16string& over = S().programOverride;
  if (!over.empty()) {
    size_t cut = over.find_last_of(u"\\/");
    // The separator is kept so that a program in the drive's root yields "C:\" and not the bare
    // "C:".
    return cut == std::u16string::npos ? std::string(".") : NativePath(over.substr(0, cut + 1));
  }
  return Dirname(ReadlinkSelf());
}

// Creates the program's record on first use, so callers must hold the loader lock. The path stays
// the real executable's even under an override, which only ProgramFolder and GetModuleFileNameW
// consult.
Module* Program() {
  State& s = S();
  if (!s.program) {
    auto m = std::make_unique<Module>();
    m->kind = Kind::Program;
    m->pinned = true;
    m->path = ReadlinkSelf();
    // A null name gives a handle on the program whose dlsym also searches the libraries loaded
    // with it; OwnSymbol filters those out.
    m->dl = dlopen(nullptr, RTLD_NOW);
    if (m->dl) dlinfo(m->dl, RTLD_DI_LINKMAP, &m->lm);
    struct stat st;
    if (StatFile(m->path, &st)) {
      m->dev = st.st_dev;
      m->ino = st.st_ino;
    }
    s.program = Add(std::move(m));
  }
  return s.program;
}

Module* Lookup(HMODULE h) {
  // A null handle means the program, as in Win32. Callers for which null is an error must test it
  // before calling.
  if (!h) return Program();
  for (auto& m : S().modules)
    if (m->handle == reinterpret_cast<uintptr_t>(h)) return m.get();
  return nullptr;
}

// A module loaded without its code (an image) holds no mapping of its file:
// when the file is deleted, a new file may get its inode number. A record
// is that file only while its own path still leads to the same inode.
Module* FindByFile(dev_t dev, ino_t ino) {
  for (auto& m : S().modules) {
    // Data-file loads each keep a private record and are not found by later loads. Records without
    // a device and inode are skipped, or they would all look like one file.
    if (m->kind == Kind::DataFile || m->dev != dev || m->ino != ino || !(dev || ino)) continue;
    struct stat st;
    if (!StatFile(m->path, &st) || st.st_dev != dev || st.st_ino != ino) continue;
    return m.get();
  }
  return nullptr;
}

Module* FindByLinkMap(link_map* lm) {
  for (auto& m : S().modules)
    if (m->lm == lm && m->kind != Kind::DataFile && m->kind != Kind::Image) return m.get();
  return nullptr;
}

// The system modules by the name they are compared by ("kernel32.so",
// "winspool.drv"): their exports, registered by the platform's areas.
struct SystemModules {
  std::mutex lock;
  std::map<std::u16string, std::map<std::string, FARPROC>> exports;
  std::map<std::u16string, std::u16string> fileNames;  // compare name -> "kernel32.dll"
};
SystemModules& Systems() {
  static SystemModules* systems = new SystemModules();  // used by static initialisers of other files
  return *systems;
}

// The record of a system module by name, made when first asked for; null
// when the name is not a system module's.
Module* SystemModule(const std::u16string& name) {
  std::u16string want = CompareName(name);
  std::u16string file;
  {
    SystemModules& sys = Systems();
    std::lock_guard<std::mutex> guard(sys.lock);
    auto it = sys.fileNames.find(want);
    if (it == sys.fileNames.end()) return nullptr;
    file = it->second;
  }
  auto m = std::make_unique<Module>();
  m->kind = Kind::System;
  m->pinned = true;
  m->path = WideToUtf8(file);
  m->resourcesRead = true;  // no resources
  m->resourceError = ERROR_RESOURCE_DATA_NOT_FOUND;
  return Add(std::move(m));
}

Module* FindByName(const std::u16string& name) {
  std::u16string want = CompareName(name);
  for (auto& m : S().modules)
    if (m->kind != Kind::DataFile && m->kind != Kind::Program && CompareName(Utf8ToWide(Basename(m->path))) == want)
      return m.get();
  return SystemModule(name);
}

// A record for an object the system loaded (with the program or as a
// dependency), kept for good.
Module* ImplicitFor(link_map* lm) {
  // A module that came through LoadLibrary already has this link_map and is returned as it is, so
  // an address inside it does not produce a second record.
  if (Module* m = FindByLinkMap(lm)) return m;
  if (Program()->lm == lm) return Program();
  auto m = std::make_unique<Module>();
  m->kind = Kind::Implicit;
  m->pinned = true;
  m->lm = lm;
  m->path = (lm->l_name && *lm->l_name) ? lm->l_name : ReadlinkSelf();
  // RTLD_NOLOAD loads nothing new but takes a reference when the object is present. That reference
  // is not given back, which keeps the object mapped for its pinned record.
  m->dl = dlopen(m->path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  struct stat st;
  if (StatFile(m->path, &st)) {
    m->dev = st.st_dev;
    m->ino = st.st_ino;
  }
  return Add(std::move(m));
}

Module* FindImplicitByName(const std::u16string& name) {
  struct Search {
    std::u16string want;
    std::string found;
  } search{CompareName(name), {}};
  // The callback only copies the path, and returning 1 ends the walk at the first match. The
  // dlopen work waits until the iteration is over.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        if (CompareName(Utf8ToWide(Basename(info->dlpi_name))) == s->want) {
          s->found = info->dlpi_name;
          return 1;
        }
        return 0;
      },
      &search);
  if (search.found.empty()) return nullptr;
  void* h = dlopen(search.found.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return nullptr;
  link_map* lm = nullptr;
  dlinfo(h, RTLD_DI_LINKMAP, &lm);
  // This reference served only to reach the link_map; ImplicitFor takes its own.
  dlclose(h);
  return lm ? ImplicitFor(lm) : nullptr;
}

// Whether `symbol` lies in the object `lm` itself (dlsym also searches the
// objects a module depends on).
bool OwnedBy(void* symbol, link_map* lm) {
  Dl_info info;
  link_map* owner = nullptr;
  if (!symbol || !dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return false;
  return owner == lm;
}

// Looks up a symbol defined by the module itself. Without the owner check, a module lacking
// DllMain could have a dependency's DllMain run in its name.
void* OwnSymbol(Module* m, const char* name) {
  if (!m->dl || !m->lm) return nullptr;
  void* sym = dlsym(m->dl, name);
  return OwnedBy(sym, m->lm) ? sym : nullptr;
}

BOOL CallDllMain(Module* m, DWORD reason) {
  // A module without an entry point counts as having accepted the notification.
  if (!m->dllMain) return TRUE;
  try {
    return m->dllMain(ToHandle(m), reason, nullptr);
  } catch (...) {
    // An exception is turned into a refusal, so it does not unwind through the loader and its
    // callers.
    return FALSE;
  }
}

// dlerror gives only text, so the Win32 code is picked by its wording. A missing dependency
// produces the same "cannot open" text as a missing file and also becomes ERROR_MOD_NOT_FOUND.
DWORD DlopenError(const char* text) {
  std::string t = text ? text : "";
  if (t.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
  if (t.find("cannot open shared object file") != std::string::npos) return ERROR_MOD_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

// dlopen, DllMain(DLL_PROCESS_ATTACH). `m` is registered already.
DWORD RunCode(Module* m) {
  // Refuse a damaged file before its constructors run.
  if (!m->resourcesRead) {
    std::string message;
    std::shared_ptr<const ResourceTable> table;
    // The table read here only proves that the file parses and is then dropped; after dlopen the
    // resources are read again from the mapping. A module first loaded as an image skips both
    // reads and keeps the table it has.
    DWORD err = ReadFileResources(m->path, &table, &message);
    if (err != ERROR_SUCCESS) {
      SetLoadError(message);
      return err == ERROR_FILE_NOT_FOUND ? DWORD(ERROR_MOD_NOT_FOUND) : err;
    }
  }
  // RTLD_NOW makes unresolved symbols fail the load here instead of at some later call. RTLD_LOCAL
  // keeps the module's symbols from satisfying lookups of other modules.
  void* dl = dlopen(m->path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    const char* text = dlerror();
    SetLoadError(text ? text : m->path + ": cannot be loaded");
    return DlopenError(text);
  }
  link_map* lm = nullptr;
  dlinfo(dl, RTLD_DI_LINKMAP, &lm);
  // Stored before DllMain runs, so the module can already use its own handle with GetProcAddress.
  // Callers also rely on it after a failure: a non-null dl tells them there is something to
  // dlclose.
  m->dl = dl;
  m->lm = lm;
  m->dllMain = reinterpret_cast<DLLMAIN_PROC>(OwnSymbol(m, "DllMain"));
  if (!m->resourcesRead && lm) {
    std::string message;
    m->resourceError = MappedModuleResources(m->path, lm->l_addr, &m->resources, &message);
    m->resourcesRead = true;
  }
  m->kind = Kind::Loaded;
  m->attached = true;
  if (!CallDllMain(m, DLL_PROCESS_ATTACH)) {
    // A refused attach is followed by a detach call. Closing the mapping is left to the caller,
    // which must first restore or remove the record.
    CallDllMain(m, DLL_PROCESS_DETACH);
    m->attached = false;
    SetLoadError(m->path + ": DllMain refused DLL_PROCESS_ATTACH");
    return ERROR_DLL_INIT_FAILED;
  }
  return ERROR_SUCCESS;
}

HMODULE Fails(DWORD err) {
  SetLastError(err);
  return nullptr;
}

// One more reference to a module found already loaded; a normal load of a
// DONT_RESOLVE module runs its code now.
HMODULE Reuse(Module* m, bool runCode) {
  if (runCode && m->kind == Kind::Image) {
    // The snapshot allows a full rollback: if the code cannot run, the module goes back to being a
    // resources-only image and its existing handle keeps working.
    Module before = *m;
    DWORD err = RunCode(m);
    if (err != ERROR_SUCCESS) {
      // Has to be read before the snapshot is restored, because an image's dl is null and the new
      // handle would be lost.
      void* dl = m->dl;
      *m = before;
      if (dl) dlclose(dl);
      return Fails(err);
    }
  }
  // These exemptions mirror FreeLibraryImpl; counting on one side only would unbalance the
  // references.
  if (!m->pinned && m->kind != Kind::Program && m->kind != Kind::Implicit) ++m->refs;
  return ToHandle(m);
}

void Unload(Module* m) {
  // While DllMain handles the detach, a FreeLibrary on this same module returns TRUE at once
  // instead of unloading it a second time.
  m->unloading = true;
  if (m->kind == Kind::Loaded && m->attached) {
    // Cleared before the call, so a thread notification sent from within the detach skips this
    // module.
    m->attached = false;
    CallDllMain(m, DLL_PROCESS_DETACH);
  }
  // Taken out of the record now because Remove destroys it.
  void* dl = m->kind == Kind::Loaded ? m->dl : nullptr;
  Remove(m);  // destroys the record and its resource table (it may point into the image)
  if (dl) {
    if (t_deferUnmap)
      t_deferred.handles.push_back(dl);
    else
      dlclose(dl);
  }
}

// Tries the cheapest match first: a bare name against known modules, then the resolved file's
// inode against loaded files, and only then a new record. Success gives one reference, which the
// caller returns through FreeLibrary.
HMODULE LoadLibraryImpl(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName || !*lpLibFileName || hFile || (dwFlags & ~kKnownFlags)) return Fails(ERROR_INVALID_PARAMETER);
  const bool dataFile = (dwFlags & kDataFileFlags) != 0;
  // If a data-file flag is combined with DONT_RESOLVE_DLL_REFERENCES, the data-file meaning wins,
  // because the kind is chosen from dataFile below.
  const bool noCode = dataFile || (dwFlags & DONT_RESOLVE_DLL_REFERENCES);
  std::u16string name(lpLibFileName);
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  if (!HasFolder(name)) {
    // A loaded or system module wins over the disk, so "kernel32" is answered here without a file
    // search. A resources-only request also gets the running module's handle.
    if (Module* m = FindByName(name)) return Reuse(m, !noCode);
  }
  std::string path;
  DWORD err = ResolveModuleFile(lpLibFileName, &path);
  if (err != ERROR_SUCCESS) {
    SetLoadError(WideToUtf8(name) + ": module not found");
    return Fails(err);
  }
  struct stat st;
  if (!StatFile(path, &st)) {
    SetLoadError(path + ": module not found");
    return Fails(ERROR_MOD_NOT_FOUND);
  }
  // Two paths to one file, for example through a symbolic link, share a record and so run DllMain
  // once.
  if (Module* m = FindByFile(st.st_dev, st.st_ino)) return Reuse(m, !noCode);

  auto record = std::make_unique<Module>();
  record->path = path;
  record->dev = st.st_dev;
  record->ino = st.st_ino;
  if (noCode) {
    std::string message;
    err = ReadFileResources(path, &record->resources, &message);
    if (err != ERROR_SUCCESS) {
      SetLoadError(message);
      return Fails(err == ERROR_FILE_NOT_FOUND ? DWORD(ERROR_MOD_NOT_FOUND) : err);
    }
    record->resourcesRead = true;
    record->kind = dataFile ? Kind::DataFile : Kind::Image;
    return ToHandle(Add(std::move(record)));
  }
  // Registered before its code runs, so that the handle passed to DllMain can be looked up and a
  // nested load of the same file finds this record.
  Module* m = Add(std::move(record));
  err = RunCode(m);
  if (err != ERROR_SUCCESS) {
    // Null if dlopen itself failed, set if DllMain refused. It must be saved before Remove
    // destroys the record.
    void* dl = m->dl;
    Remove(m);
    if (dl) dlclose(dl);
    return Fails(err);
  }
  return ToHandle(m);
}

BOOL FreeLibraryImpl(HMODULE h) {
  // Tested before Lookup, which would take null for the program.
  if (!h) return Fail(ERROR_MOD_NOT_FOUND);
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Module* m = Lookup(h);
  if (!m) return Fail(ERROR_MOD_NOT_FOUND);
  if (m->pinned || m->unloading || m->kind == Kind::Program || m->kind == Kind::Implicit || m->kind == Kind::System)
    return TRUE;
  // Counting starts at 1: after two loads refs is 2, the first free leaves 1, and the second
  // reaches 0 and unloads.
  if (--m->refs > 0) return TRUE;
  Unload(m);
  return TRUE;
}

}  // namespace

void* LoadPlatformLibrary(const char* file) {
  Dl_info self{};
  // The address of this very function tells which library file it was loaded from; the requested
  // file is then expected in the same folder. If the reported name has no slash, the bare file
  // name goes to dlopen and its normal search.
  if (!dladdr(reinterpret_cast<void*>(&LoadPlatformLibrary), &self) || !self.dli_fname) {
    SetLoadError(std::string(file) + ": the folder of the platform's libraries is not known");
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::string core = self.dli_fname;
  const size_t slash = core.find_last_of('/');
  const std::string path = (slash == std::string::npos ? std::string() : core.substr(0, slash + 1)) + file;
  return OpenSystemLibrary(path.c_str());
}

void* OpenSystemLibrary(const char* soname) {
  // RTLD_NODELETE keeps the library mapped even after a dlclose, so pointers into it stay valid.
  // The result is a dlopen handle, not an HMODULE, and no module record is made.
  void* dl = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!dl) {
    const char* text = dlerror();
    SetLoadError(text ? text : std::string(soname) + ": cannot be loaded");
    SetLastError(DlopenError(text));
  }
  return dl;
}

// Splits the name into folder and file, lists the file names to try, then searches the folders in
// order. "plug" is tried as plug.so and then plug.dll; "plug." is tried only as "plug".
DWORD ResolveModuleFile(const WCHAR* lpName, std::string* nativePath) {
  if (!lpName || !*lpName) return ERROR_INVALID_PARAMETER;
  std::u16string name(lpName);
  std::u16string folder, file;
  size_t cut = name.find_last_of(u"\\/");
  if (cut != std::u16string::npos) {
    folder = name.substr(0, cut + 1);
    file = name.substr(cut + 1);
  } else if (name.size() >= 2 && name[1] == u':') {
    // "C:plug.dll" is looked up in the root of the drive; there is no current folder per drive.
    folder = name.substr(0, 2) + u"\\";
    file = name.substr(2);
  } else {
    file = name;
  }
  if (file.empty()) return ERROR_MOD_NOT_FOUND;
  if (file.back() == u'.')
    file.pop_back();
  else if (file.find(u'.') == std::u16string::npos)
    file += u".dll";
  // A name of just "." is empty once its dot is removed.
  if (file.empty()) return ERROR_MOD_NOT_FOUND;
  std::vector<std::u16string> names;
  if (EndsWithNoCase(file, u".dll")) names.push_back(file.substr(0, file.size() - 4) + u".so");
  names.push_back(file);

  std::vector<std::string> folders;
  if (!folder.empty()) {
    // A folder with only forward slashes and no drive is taken as a native path and used without
    // mapping.
    bool windowsForm = folder.find(u'\\') != std::u16string::npos || (folder.size() >= 2 && folder[1] == u':');
    folders.push_back(windowsForm ? NativePath(folder) : WideToUtf8(folder));
  } else {
    folders.push_back(ProgramFolder());
    folders.push_back(NativePath(u"C:\\Windows\\System32"));
    folders.push_back(".");
  }
  // Both spellings are tried in one folder before the next, so plug.dll beside the program wins
  // over plug.so in System32.
  for (const std::string& dir : folders)
    for (const std::u16string& n : names)
      if (FindInFolder(dir, n, nativePath)) return ERROR_SUCCESS;
  return ERROR_MOD_NOT_FOUND;
}

std::string LastModuleError() { return t_lastError; }

void ThreadAttachModules() {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  // Handles are collected first because a DllMain may load or free modules and so change the list
  // during the walk. Each is looked up again before its call, and modules loaded meanwhile are not
  // notified.
  std::vector<uintptr_t> handles;
  for (auto& m : S().modules)
    if (m->kind == Kind::Loaded && m->attached && m->dllMain && m->threadCalls) handles.push_back(m->handle);
  for (uintptr_t h : handles) {
    Module* m = Lookup(reinterpret_cast<HMODULE>(h));
    if (m && m->attached && m->threadCalls) CallDllMain(m, DLL_THREAD_ATTACH);
  }
}

void ThreadDetachModules() {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  std::vector<uintptr_t> handles;
  for (auto& m : S().modules)
    if (m->kind == Kind::Loaded && m->attached && m->dllMain && m->threadCalls) handles.push_back(m->handle);
  // Detach runs in reverse load order, so a module is told before those loaded ahead of it.
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
    Module* m = Lookup(reinterpret_cast<HMODULE>(*it));
    if (m && m->attached && m->threadCalls) CallDllMain(m, DLL_THREAD_DETACH);
  }
}

DWORD ModuleResourceTable(HMODULE module, std::shared_ptr<const ResourceTable>* table) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Module* m = Lookup(module);
  if (!m) return ERROR_INVALID_HANDLE;
  if (!m->resourcesRead) {
    std::string message;
    // A mapped module is read from memory and the rest from their file. The read happens once, on
    // first demand, and a failure is remembered as well.
    m->resourceError = m->lm ? MappedModuleResources(m->path, m->lm->l_addr, &m->resources, &message)
                             : ReadFileResources(m->path, &m->resources, &message);
    m->resourcesRead = true;
    if (m->resourceError != ERROR_SUCCESS) SetLoadError(message);
  }
  // The cached reason is reduced to one code for callers. System modules take this way too, since
  // their record starts out with an error set.
  if (m->resourceError != ERROR_SUCCESS) return ERROR_INVALID_DATA;
  *table = m->resources;
  return ERROR_SUCCESS;
}

std::shared_ptr<const ResourceTable> ResourceTableOfEntry(HMODULE hint, const void* hrsrc) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  // The hint is tried first but need not be right: an entry that belongs to another module is
  // still found by the full search.
  if (Module* m = Lookup(hint))
    if (m->resources && m->resources->OwnsEntry(hrsrc)) return m->resources;
  for (auto& m : S().modules)
    if (m->resources && m->resources->OwnsEntry(hrsrc)) return m->resources;
  return nullptr;
}

// Stores the export under the comparison form of the module name, so "kernel32.dll" is filed as
// "kernel32.so". Registering the same name again replaces the earlier pointer.
void RegisterSystemExport(const char16_t* module, const char* name, FARPROC proc) {
  SystemModules& sys = Systems();
  std::lock_guard<std::mutex> guard(sys.lock);
  std::u16string key = CompareName(module);
  sys.fileNames[key] = module;
  sys.exports[key][name] = proc;
}

}  // namespace cvx::base

namespace cvx::testing {
void SetProgramPath(const std::u16string& path) {
  std::lock_guard<std::recursive_mutex> guard(cvx::base::S().lock);
  // An empty path cancels the override, as readers test for empty before using it.
  cvx::base::S().programOverride = path;
}
}  // namespace cvx::testing

using namespace cvx::base;

namespace {
// kernel32's exports that modules look up by name at run time.
const bool kKernelExportsRegistered = [] {
  auto add = [](const char* name, auto* f) {
    RegisterSystemExport(u"kernel32.dll", name, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f)));
  };
  add("GetNativeSystemInfo", &GetNativeSystemInfo);
  add("GetSystemInfo", &GetSystemInfo);
  add("IsWow64Process", &IsWow64Process);
  add("LoadLibraryW", &LoadLibraryW);
  add("LoadLibraryExW", &LoadLibraryExW);
  add("FreeLibrary", &FreeLibrary);
  add("GetProcAddress", &GetProcAddress);
  add("GetModuleHandleW", &GetModuleHandleW);
  return true;
}();
}  // namespace

extern "C" {

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  return LoadLibraryImpl(lpLibFileName, hFile, dwFlags);
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryImpl(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  // Tested before the conversion, which reads the string.
  if (!lpLibFileName) return Fails(ERROR_INVALID_PARAMETER);
  std::u16string wide = AnsiToWide(lpLibFileName);
  return LoadLibraryImpl(wide.c_str(), hFile, dwFlags);
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

BOOL FreeLibrary(HMODULE hLibModule) { return FreeLibraryImpl(hLibModule); }

void FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode) {
  {
    // Ending the thread unwinds through the caller's frames, which lie in
    // the module: it stays mapped until the thread is gone, even when
    // another thread drops the last reference meanwhile.
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    Module* m = Lookup(hLibModule);
    if (m && m->kind == Kind::Loaded && m->dl) {
      // An extra reference, parked until this thread's thread_local objects are destroyed.
      if (void* keep = dlopen(m->path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) t_deferred.handles.push_back(keep);
    }
  }
  t_deferUnmap = true;
  // DllMain still gets its detach here, on this thread; only the dlclose is put off. The loader
  // lock is free again before ExitThread is called.
  FreeLibraryImpl(hLibModule);
  t_deferUnmap = false;
  ExitThread(dwExitCode);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!lpProcName) return Fail(ERROR_PROC_NOT_FOUND), nullptr;
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Module* m = Lookup(hModule);
  if (!m) return Fail(ERROR_MOD_NOT_FOUND), nullptr;
  if (m->kind == Kind::System) {
    SystemModules& sys = Systems();
    std::lock_guard<std::mutex> lock(sys.lock);
    auto table = sys.exports.find(CompareName(Utf8ToWide(m->path)));
    // System modules export by name only. An ordinal has to be turned away before the find, which
    // would read it as a string pointer.
    if (IS_INTRESOURCE(lpProcName) || table == sys.exports.end()) return Fail(ERROR_PROC_NOT_FOUND), nullptr;
    auto it = table->second.find(lpProcName);
    if (it == table->second.end()) return Fail(ERROR_PROC_NOT_FOUND), nullptr;
    return it->second;
  }
  if (m->kind == Kind::DataFile || m->kind == Kind::Image || !m->dl) return Fail(ERROR_PROC_NOT_FOUND), nullptr;
  const char* name = lpProcName;
  // A value that fits in 16 bits is an ordinal and not an address, so it must not be dereferenced.
  if (IS_INTRESOURCE(lpProcName)) {
    WORD ordinal = LOWORD(reinterpret_cast<ULONG_PTR>(lpProcName));
    auto* table = static_cast<const CVX_ORDINAL_EXPORT*>(OwnSymbol(m, "CvxOrdinalExports"));
    name = nullptr;
    // The module's own table maps ordinals to names and ends at a null name; the bound stops the
    // scan at 65536 rows. The name found then goes through the normal symbol lookup.
    for (int i = 0; table && i < 0x10000 && table[i].name; ++i)
      if (table[i].ordinal == ordinal) {
        name = table[i].name;
        break;
      }
    if (!name || ordinal == 0) return Fail(ERROR_PROC_NOT_FOUND), nullptr;
  }
  // A function that only a dependency exports is reported as not found.
  void* sym = OwnSymbol(m, name);
  if (!sym) return Fail(ERROR_PROC_NOT_FOUND), nullptr;
  return reinterpret_cast<FARPROC>(sym);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  {
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    Module* m = Lookup(hModule);
    if (!m) return Fail(ERROR_MOD_NOT_FOUND), 0;
    if (m->kind == Kind::Program && !S().programOverride.empty())
      path = S().programOverride;
    else
      path = ReportedPath(m->path);
  }
  if (!lpFilename || nSize == 0) return Fail(ERROR_INSUFFICIENT_BUFFER), 0;
  // Equality is too small as well, because the terminator needs a place. For the 7 characters of
  // C:\a.so and nSize 5, the buffer gets C:\a plus the terminator and the result is 5; an nSize of
  // 8 fits and returns 7.
  if (path.size() >= nSize) {
    std::memcpy(lpFilename, path.data(), (nSize - 1) * sizeof(WCHAR));
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.data(), path.size() * sizeof(WCHAR));
  lpFilename[path.size()] = 0;
  return DWORD(path.size());
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::vector<WCHAR> wide(32768);
  DWORD n = GetModuleFileNameW(hModule, wide.data(), DWORD(wide.size()));
  if (n == 0) return 0;
  std::string narrow = WideToAnsi(std::u16string_view(wide.data(), n));
  if (!lpFilename || nSize == 0) return Fail(ERROR_INSUFFICIENT_BUFFER), 0;
  // Measured after conversion, as nSize counts bytes here and one wide character may need several.
  if (narrow.size() >= nSize) {
    std::memcpy(lpFilename, narrow.data(), nSize - 1);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, narrow.data(), narrow.size());
  lpFilename[narrow.size()] = 0;
  return DWORD(narrow.size());
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  HMODULE h = nullptr;
  // The count is left alone, so the handle is borrowed and must not be passed to FreeLibrary.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, lpModuleName, &h)) return nullptr;
  return h;
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return GetModuleHandleW(nullptr);
  std::u16string wide = AnsiToWide(lpModuleName);
  return GetModuleHandleW(wide.c_str());
}

BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) return Fail(ERROR_INVALID_PARAMETER);
  *phModule = nullptr;
  constexpr DWORD kAll = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                         GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  // Pinning for good and leaving the count untouched contradict each other, so the pair is
  // refused.
  if ((dwFlags & ~kAll) || ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) &&
                            (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)))
    return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Module* m = nullptr;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    // With this flag the name argument is an address and is not read as text.
    const void* address = lpModuleName;
    // Images and data files are unknown to the dynamic linker, so dladdr1 could not attribute
    // their memory; their resource tables are asked first.
    for (auto& each : S().modules)
      if (each->resources && each->resources->ContainsData(address) &&
          (each->kind == Kind::DataFile || each->kind == Kind::Image)) {
        m = each.get();
        break;
      }
    if (!m) {
      Dl_info info;
      link_map* lm = nullptr;
      if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm)
        return Fail(ERROR_MOD_NOT_FOUND);
      m = ImplicitFor(lm);
    }
  } else if (!lpModuleName) {
    m = Program();
  } else {
    std::u16string name(lpModuleName);
    if (HasFolder(name)) {
      std::string path;
      struct stat st;
      // The path only leads to an inode to compare with loaded modules. A file that exists but is
      // not loaded gives ERROR_MOD_NOT_FOUND.
      if (ResolveModuleFile(lpModuleName, &path) == ERROR_SUCCESS && StatFile(path, &st))
        m = FindByFile(st.st_dev, st.st_ino);
    } else {
      m = FindByName(name);
      // Libraries that came in with the program have no record until someone asks, so the dynamic
      // linker's own list is the last resort.
      if (!m) m = FindImplicitByName(name);
    }
  }
  if (!m) return Fail(ERROR_MOD_NOT_FOUND);
  // Comes before the count on purpose: a module pinned by this call is no longer counted.
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) m->pinned = true;
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && !m->pinned && m->kind != Kind::Program &&
      m->kind != Kind::Implicit)
    ++m->refs;
  *phModule = ToHandle(m);
  return TRUE;
}

BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  // Null is kept from Lookup, which would otherwise switch off the calls for the program.
  Module* m = hLibModule ? Lookup(hLibModule) : nullptr;
  if (!m) return Fail(ERROR_INVALID_HANDLE);
  m->threadCalls = false;
  return TRUE;
}

}  // extern "C"
