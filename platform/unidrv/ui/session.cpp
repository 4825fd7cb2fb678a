// A session of the UI core: the printer, its selections and DEVMODE, and
// the UI plug-in loaded for it.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/spooler/driverui.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/ui/uicore.h"

namespace cvx::unidrv::ui {

namespace {

// The live sessions; they go with the module when it is unloaded.
std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
// Hold LiveMutex() around every use of this set: Open inserts, the destructor erases and
// FromObject searches it, possibly on different threads.
std::set<const Session*>& Live() {
  static std::set<const Session*> s;
  return s;
}

// Folds ASCII letters only, independent of locale; other characters pass through unchanged. That
// is enough for the file name comparisons below.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = (char16_t)(c - 32);
  return s;
}

std::u16string FileName(const std::u16string& path) {
  size_t at = path.find_last_of(u"\\/");
  return at == std::u16string::npos ? path : path.substr(at + 1);
}

// Keeps the trailing separator, so a file name can be appended directly; a path without a
// separator gives an empty string.
std::u16string Folder(const std::u16string& path) {
  size_t at = path.find_last_of(u"\\/");
  return at == std::u16string::npos ? std::u16string() : path.substr(0, at + 1);
}

// These two adapters turn the HRESULT of the core's functions into the BOOL that the procedure
// table in OEMUIOBJ expects. Open puts them into procs_.
BOOL APIENTRY ProcGetDriverSetting(PVOID pci, PCSTR feature, PVOID output, DWORD cbSize, PDWORD needed,
                                   PDWORD count) {
  return SUCCEEDED(GetDriverSetting(pci, feature, output, cbSize, needed, count));
}
BOOL APIENTRY ProcUpdateUISetting(PVOID pci, PVOID item, DWORD previous, DWORD mode) {
  return SUCCEEDED(UpdateUISetting(pci, item, previous, mode));
}

}  // namespace

// Reads one of the core's own settings from the option text of a DEVMODE's core part, which holds
// lines of the form name=value. With "PageOrder=Reverse" in the text, asking for "PageOrder" gives
// "Reverse". A missing DEVMODE, part or name gives an empty string, which callers treat as the
// default. Names match case-sensitively and the first match wins.
std::string CoreSetting(const DEVMODEW* dm, size_t dmBytes, std::string_view name) {
  if (!dm) return {};
  const auto* raw = reinterpret_cast<const uint8_t*>(dm);
  size_t at = 0, size = 0;
  if (!FindCoreDevmodePart(raw, dmBytes, &at, &size)) return {};
  CORE_DMPART_HEADER head;
  // The header is copied out rather than read in place, since the part can start at an offset that
  // is not aligned for it.
  memcpy(&head, raw + at, sizeof head);
  // The text length comes from the DEVMODE itself, so it is held against the bytes left after the
  // header before a view is made over them.
  if (head.cbOptions > size - sizeof head) return {};
  std::string_view text(reinterpret_cast<const char*>(raw + at + sizeof head), head.cbOptions);
  for (size_t from = 0; from < text.size();) {
    // The last line may lack its newline: find then gives npos and min turns that into the end of
    // the text.
    size_t end = std::min(text.find('\n', from), text.size());
    std::string_view entry = text.substr(from, end - from);
    // The length test makes entry[name.size()] readable, and the '=' test keeps a name from
    // matching a longer one that merely starts with it.
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
      return std::string(entry.substr(name.size() + 1));
    from = end + 1;
  }
  return {};
}

void Trace(const std::string& message) {
  std::u16string w = u"unidrvui: ";
  // Bytes are widened one to one; the cast to unsigned char keeps values above 0x7F from being
  // sign-extended.
  for (char c : message) w.push_back((unsigned char)c);
  w += u"\n";
  OutputDebugStringW(w.c_str());
}

// ------------------------------------------------------------ the plug-in
Plugin::~Plugin() {
  // The interfaces are released before the library is freed, because their code, Release included,
  // lives in that module.
  if (ui2) ui2->Release();
  if (ui) ui->Release();
  if (module) FreeLibrary(module);
}

// Finds the UI plug-in's path from the driver's dependent files. The first call asks only for the
// size, the second fills the buffer. An empty result means no plug-in, and LoadPlugin takes that
// as success, so a failed query also ends up as a session without one.
std::u16string Plugin::ModuleOf(HANDLE printer) {
  DWORD need = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &need);
  if (!need || need > (1u << 20)) return u"";
  std::vector<BYTE> buf(need);
  if (!GetPrinterDriverW(printer, nullptr, 3, buf.data(), need, &need)) return u"";
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  const BYTE* end = buf.data() + buf.size();
  std::vector<std::u16string> files;
  // pDependentFiles is a list of null-terminated strings closed by an empty one. The pointer is
  // checked against the end of the buffer as well, so a list without its closing null cannot lead
  // the loop past it.
  for (const WCHAR* f = info->pDependentFiles; f && (const BYTE*)f < end && *f;) {
    std::u16string file;
    while ((const BYTE*)(f + 1) <= end && *f) file.push_back(*f++);
    files.push_back(file);
    // Steps over the string's terminator to the next name or to the closing null.
    ++f;
  }
  return ModuleAmong(files);
}

std::u16string Plugin::ModuleAmong(const std::vector<std::u16string>& files) {
  // The driver's INI names the plug-in in [OEMFiles].
  for (const auto& file : files) {
    // Only the first file with .INI in its path is asked: the break below ends the search even if
    // it names no plug-in, and the second loop then looks for the fixed name.
    if (Upper(file).find(u".INI") == std::u16string::npos) continue;
    WCHAR value[MAX_PATH] = {};
    DWORD n = GetPrivateProfileStringW(u"OEMFiles", u"OEMConfigFile1", u"", value, MAX_PATH, file.c_str());
    // GetPrivateProfileStringW returns the buffer size less one when it had to cut the value, so a
    // result of MAX_PATH - 1 is taken as truncated and not used.
    if (n > 0 && n < MAX_PATH - 1) {
      std::u16string name(value, n);
      // A bare name is looked for beside the INI; a value with a separator in it is used as it
      // stands.
      return name.find_first_of(u"\\/") == std::u16string::npos ? Folder(file) + name : name;
    }
    break;
  }
  for (const auto& file : files)
    if (Upper(FileName(file)) == u"CVXUI.DLL") return file;
  return u"";
}

// Loads the module and creates its UI object through the class factory. On failure *error is set
// and whatever was already acquired stays in the members, where the destructor gives it back.
bool Plugin::Load(const std::u16string& path, std::string* error) {
  std::string name;
  // This ASCII copy is for the messages only; the load itself uses the full UTF-16 path.
  for (char16_t c : path) name.push_back(c < 0x80 ? (char)c : '?');
  // With a full path, this flag makes the plug-in's own dependencies resolve from its folder
  // instead of the folder of the host program.
  module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    *error = "the UI plug-in " + name + " cannot be loaded: " + cvx::base::LastModuleError();
    return false;
  }
  auto get = reinterpret_cast<PFN_DllGetClassObject>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(module, "DllGetClassObject")));
  if (!get) {
    *error = "the UI plug-in " + name + " has no DllGetClassObject";
    return false;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = get(CLSID_OEMUI, IID_IClassFactory, (void**)&factory);
  if (FAILED(hr) || !factory) {
    *error = "the UI plug-in " + name + " serves no UI plug-in class (" + base::HresultText(hr) + ")";
    return false;
  }
  hr = factory->CreateInstance(nullptr, IID_IPrintOemUI, (void**)&ui);
  // The factory is needed for one object only and is released before the result is looked at, so
  // the failure path does not leak it.
  factory->Release();
  if (FAILED(hr) || !ui) {
    ui = nullptr;
    *error = "the UI plug-in " + name + " did not create its object (" + base::HresultText(hr) + ")";
    return false;
  }
  // The second interface is optional: ui2 stays null for a plug-in without it, and the load still
  // succeeds.
  if (FAILED(ui->QueryInterface(IID_IPrintOemUI2, (void**)&ui2))) ui2 = nullptr;
  return true;
}

// ------------------------------------------------------------ the session
std::unique_ptr<Session> Session::Open(HANDLE printer, const std::u16string& name) {
  // Each early return below destroys this partly built session. The destructor tests each resource
  // before releasing it, and erasing a session that never entered the live set does nothing.
  std::unique_ptr<Session> s(new Session);
  s->name_ = name;
  if (printer) {
    // A handle passed in stays the caller's: ownHandle_ is not set, so the destructor leaves it
    // open.
    s->printer_ = printer;
  } else {
    // OpenPrinterW takes a non-const string, hence the writable copy.
    std::u16string n = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(n.data(), &s->printer_, &defaults)) return nullptr;
    s->ownHandle_ = true;
  }
  // A caller that has only a handle may pass an empty name; the spooler supplies it, since later
  // calls such as ModelPublicDevmode and OpenPrinterW work by name.
  if (s->name_.empty()) {
    DWORD need = 0;
    GetPrinterW(s->printer_, 4, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    if (!need || !GetPrinterW(s->printer_, 4, buf.data(), need, &need)) return nullptr;
    s->name_ = reinterpret_cast<PRINTER_INFO_4W*>(buf.data())->pPrinterName;
  }
  DWORD need = 0;
  GetPrinterDriverW(s->printer_, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (!need || !GetPrinterDriverW(s->printer_, nullptr, 3, buf.data(), need, &need)) return nullptr;
  // The driver's data file is the printer description that the session is built on; without it
  // there is nothing to offer.
  const WCHAR* dataFile = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pDataFile;
  if (!dataFile) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  cvx::unidrv::DescriptionError error;
  s->d_ = PrinterDescription::LoadShared(cvx::base::NativePath(dataFile), &error);
  if (!s->d_) {
    Trace(error.ToString());
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A starting point with every feature at its default; LoadDevmode replaces it with the caller's
  // choices.
  s->sel_ = s->d_->DefaultSelection();
  s->forms_ = spooler::CustomSizeForms(*s->d_);
  s->procs_.DrvGetDriverSetting = ProcGetDriverSetting;
  s->procs_.DrvUpdateUISetting = ProcUpdateUISetting;
  s->object_.obj.cbSize = sizeof(OEMUIOBJ);
  s->object_.obj.pOemUIProcs = &s->procs_;
  // The address of object_.obj is the handle the plug-in passes back in its calls, and FromObject
  // recognises the session by it.
  s->object_.session = s.get();
  s->driverUi_ = NewDriverUI(s.get());
  s->coreHelper_ = NewCoreHelper(s.get());
  s->heap_ = HeapCreate(0, 0, 0);
  if (!spooler::ModelPublicDevmode(s->name_, nullptr, 0, &s->pub_)) return nullptr;
  // Registration comes last, so FromObject cannot hand out a session that is still being built or
  // whose opening failed.
  std::lock_guard<std::mutex> lock(LiveMutex());
  Live().insert(s.get());
  return s;
}

Session::~Session() {
  {
    // Leaving the live set first keeps FromObject from finding this session while the rest is torn
    // down.
    std::lock_guard<std::mutex> lock(LiveMutex());
    Live().erase(this);
  }
  if (plugin_.ui) {
    // The plug-in goes first: it may still hold the helpers.
    Plugin gone;
    // Moving the members into a local makes its destructor run at the end of this block, before
    // the helpers are detached and the heap is destroyed. Left to plugin_ itself, the release
    // would come after the body of this destructor.
    std::swap(gone.module, plugin_.module);
    std::swap(gone.ui, plugin_.ui);
    std::swap(gone.ui2, plugin_.ui2);
  }
  if (driverUi_) Detach(driverUi_);
  if (coreHelper_) Detach(coreHelper_);
  if (heap_) HeapDestroy(heap_);
  if (ownHandle_ && printer_) ClosePrinter(printer_);
}

IUnknown* Session::CoreHelperObject() const { return AsUnknown(coreHelper_); }

// Maps the pointer a plug-in passes in back to its session. The pointer is only compared, never
// read, so a stale or foreign one gives null instead of a bad access.
Session* Session::FromObject(PVOID pci) {
  if (!pci) return nullptr;
  std::lock_guard<std::mutex> lock(LiveMutex());
  for (const Session* s : Live())
    if (&s->object_.obj == pci) return const_cast<Session*>(s);
  return nullptr;
}

// Loads the plug-in and introduces the core to it: the item helper first, then the core helper if
// requested, then signature and version are read. A printer without a plug-in is a success. Only a
// failed load or a refused item helper fails the call.
bool Session::LoadPlugin() {
  std::u16string path = Plugin::ModuleOf(printer_);
  if (path.empty()) return true;
  std::string error;
  if (!plugin_.Load(path, &error)) {
    Trace(error);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  IPrintOemUI* ui = plugin_.ui;
  HRESULT hr = ui->PublishDriverInterface(AsUnknown(driverUi_));
  if (FAILED(hr)) {
    Trace("the UI plug-in refused the core's item helper (" + base::HresultText(hr) + ")");
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  DWORD wanted = 0, need = 0;
  // The core helper goes only to a plug-in that asks for it. A GetInfo that fails counts as not
  // asking, and a refusal is traced without failing the session.
  if (SUCCEEDED(ui->GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES, &wanted, sizeof wanted, &need)) &&
      (wanted & OEMPUBLISH_IPRINTCOREHELPER)) {
    hr = ui->PublishDriverInterface(AsUnknown(coreHelper_));
    if (FAILED(hr)) Trace("the UI plug-in refused the core helper (" + base::HresultText(hr) + ")");
  }
  DWORD value = 0;
  if (SUCCEEDED(ui->GetInfo(OEMGI_GETSIGNATURE, &value, sizeof value, &need))) plugin_.signature = value;
  // Cleared so that the signature cannot be mistaken for a version. If a query fails, the member
  // keeps its earlier value; PluginDevmode compares both with the caller's part.
  value = 0;
  if (SUCCEEDED(ui->GetInfo(OEMGI_GETVERSION, &value, sizeof value, &need))) plugin_.version = value;
  return true;
}

// Fills the fields common to the plug-in's DevMode calls. The private buffers and the size start
// as zero; the caller sets them as the mode requires. The output points straight at pub_, so a
// plug-in that writes public fields changes the session's own DEVMODE.
OEMDMPARAM Session::PluginParam(const DEVMODEW* in) {
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.pdriverobj = UiObject();
  p.hPrinter = printer_;
  p.hModule = plugin_.module;
  p.pPublicDMIn = const_cast<DEVMODEW*>(in);
  p.pPublicDMOut = &pub_;
  return p;
}

// Asks the plug-in for the size of its private part, which it leaves in p->cbBufSize for the next
// call. Zero stands for no plug-in, a failed query, a size too small for the common header, or one
// above 0xC000 (49152) bytes. DEVMODE counts all its private bytes in a 16-bit field, so that
// limit leaves 16383 for the core's part.
size_t Session::PluginPartSize(OEMDMPARAM* p) {
  if (!plugin_.ui || FAILED(plugin_.ui->DevMode(OEMDM_SIZE, p)) || p->cbBufSize < sizeof(OEM_DMEXTRAHEADER) ||
      p->cbBufSize > 0xC000)
    return 0;
  return p->cbBufSize;
}

// Builds oem_, the plug-in's part of the DEVMODE: its defaults first, then the caller's part on
// top if it belongs to this plug-in. If the size or the defaults cannot be had, oem_ stays empty
// and Devmode() writes no plug-in part.
void Session::PluginDevmode(const DEVMODEW* in, size_t dmBytes) {
  oem_.clear();
  if (!plugin_.ui) return;
  OEMDMPARAM p = PluginParam(in);
  if (!PluginPartSize(&p)) {
    Trace("the UI plug-in gives no size of its DEVMODE part");
    return;
  }
  std::vector<uint8_t> part(p.cbBufSize, 0);
  p.pOEMDMOut = part.data();
  if (FAILED(plugin_.ui->DevMode(OEMDM_DEFAULT, &p))) {
    Trace("the UI plug-in gives no default DEVMODE part");
    return;
  }
  size_t off = 0, size = 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(in);
  if (in && FindPluginDevmodePart(bytes, dmBytes, &off, &size) && size >= sizeof(OEM_DMEXTRAHEADER)) {
    OEM_DMEXTRAHEADER h;
    memcpy(&h, bytes + off, sizeof h);
    // A part with another signature belongs to some other plug-in and is ignored. The size it
    // claims must cover the header and fit in the bytes found.
    if (h.dwSignature == plugin_.signature && h.dwSize <= size && h.dwSize >= sizeof h) {
      // A copy gives the plug-in an aligned buffer of its own and leaves the caller's DEVMODE
      // untouched.
      std::vector<uint8_t> inPart(bytes + off, bytes + off + h.dwSize);
      p.pOEMDMIn = inPart.data();
      // Merging needs the same layout. If the plug-in's part is 64 bytes and the caller's is 48,
      // or the versions differ, the plug-in is asked to convert instead.
      DWORD mode = (h.dwSize == part.size() && h.dwVersion == plugin_.version) ? OEMDM_MERGE : OEMDM_CONVERT;
      // The plug-in works on a copy of the defaults, so a call that fails halfway leaves part
      // intact.
      std::vector<uint8_t> merged = part;
      p.pOEMDMOut = merged.data();
      if (SUCCEEDED(plugin_.ui->DevMode(mode, &p))) part = merged;
      else Trace("the UI plug-in could not take the caller's DEVMODE part; its defaults stay");
    }
  }
  oem_ = part;
}

// Sets the whole session from a caller's DEVMODE, or from defaults if it is null. The steps build
// on each other: the public fields, the selection, the core's settings, the printer's settings,
// then the public fields again to match the selection, and the plug-in's part last. A false return
// sets the last error where this method finds the fault itself, and may leave the session partly
// changed.
bool Session::LoadDevmode(const DEVMODEW* in, size_t dmBytes) {
  // The DEVMODE must reach through dmFields, and its public and private sizes together must lie
  // within the bytes given, before any later step reads from it.
  if (in && (dmBytes < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || in->dmSize < offsetof(DEVMODEW, dmFields) + 4 ||
             (size_t)in->dmSize + in->dmDriverExtra > dmBytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!spooler::ModelPublicDevmode(name_, in, in ? dmBytes : 0, &pub_)) return false;
  // The caller's choices: its core part, then its public fields as the
  // printer supports them.
  std::vector<uint8_t> merged(reinterpret_cast<const uint8_t*>(&pub_), reinterpret_cast<const uint8_t*>(&pub_ + 1));
  size_t off = 0, size = 0;
  if (in && FindCoreDevmodePart(reinterpret_cast<const uint8_t*>(in), dmBytes, &off, &size)) {
    const uint8_t* part = reinterpret_cast<const uint8_t*>(in) + off;
    merged.insert(merged.end(), part, part + size);
    // The copied public part may carry another count of private bytes; here it must equal the core
    // part that follows, since the plug-in's part is left out.
    reinterpret_cast<DEVMODEW*>(merged.data())->dmDriverExtra = (WORD)size;
  } else {
    reinterpret_cast<DEVMODEW*>(merged.data())->dmDriverExtra = 0;
  }
  // The selection is read from the public fields as the model settled them together with the
  // caller's core part, not from the raw DEVMODE.
  sel_ = SelectionFromDevmode(*d_, reinterpret_cast<const DEVMODEW*>(merged.data()), merged.size());
  // The core's own settings.
  pageOrder_ = 0;
  quality_ = 0;
  if (in) {
    std::string order = CoreSetting(in, dmBytes, "PageOrder");
    std::string quality = CoreSetting(in, dmBytes, "Quality");
    pageOrder_ = order == kPageOrderValues[1] ? 1 : 0;
    // An unknown or missing value matches nothing and leaves quality_ at 0, the first entry.
    for (int i = 0; i < (int)std::size(kQualityValues); ++i)
      if (quality == kQualityValues[i]) quality_ = i;
  }
  // Runs after the DEVMODE has been read, so what it writes into sel_ replaces the caller's choice
  // for those features.
  if (DWORD error = ApplyPrinterSettings(*d_, name_, &sel_)) {
    SetLastError(error);
    return false;
  }
  // This needs both the model's pub_ and the final sel_, and SyncPublic needs its result. The
  // plug-in comes last because it is handed the finished pub_.
  KeepDriverPaper(in, dmBytes);
  SyncPublic();
  PluginDevmode(in, dmBytes);
  return true;
}

// Remembers a driver-defined paper that the model replaced with one it knows, so SyncPublic can
// give it back. If the caller asks for paper 300 and the model settles on 9, then 300 is kept
// together with the paper option now selected. Numbers up to DMPAPER_USER (256) and numbers the
// model accepted need no keeping.
void Session::KeepDriverPaper(const DEVMODEW* in, size_t dmBytes) {
  driverPaper_ = DriverPaper{};
  auto fi = d_->FeatureIndex("PaperSize");
  if (!in || !fi || *fi >= sel_.size()) return;
  const size_t size = std::min<size_t>(dmBytes, in->dmSize);
  // A field counts only if its flag is set and it lies wholly within the DEVMODE; end is the
  // offset of the field after it.
  auto has = [&](DWORD field, size_t end) { return (in->dmFields & field) && size >= end; };
  // (a number the model took is the description's or a spooler form's)
  if (!has(DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperLength)) || in->dmPaperSize <= DMPAPER_USER ||
      pub_.dmPaperSize == in->dmPaperSize)
    return;
  driverPaper_.option = sel_[*fi];
  driverPaper_.paper = in->dmPaperSize;
  // Length and width are taken as a pair: one without the other is dropped.
  if (has(DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperWidth)) && has(DM_PAPERWIDTH, offsetof(DEVMODEW, dmScale))) {
    driverPaper_.length = in->dmPaperLength;
    driverPaper_.width = in->dmPaperWidth;
    driverPaper_.fields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  }
  if (has(DM_FORMNAME, offsetof(DEVMODEW, dmLogPixels))) {
    memcpy(driverPaper_.name, in->dmFormName, sizeof driverPaper_.name);
    // The caller's name may fill the whole array without a terminator.
    driverPaper_.name[CCHFORMNAME - 1] = 0;
    driverPaper_.fields |= DM_FORMNAME;
  }
}

// Brings pub_ in line with sel_. The selection is written over a copy, the model turns that into a
// consistent DEVMODE, and the fields the model does not own are carried over. If the model fails,
// pub_ stays as it was. Call it after changing sel_.
void Session::SyncPublic() {
  DEVMODEW dm = pub_;
  PublicFieldsFromSelection(*d_, sel_, &dm);
  DEVMODEW out{};
  if (spooler::ModelPublicDevmode(name_, &dm, sizeof dm, &out)) {
    // What the model does not decide stays as the caller had it.
    out.dmCopies = pub_.dmCopies;
    out.dmScale = pub_.dmScale;
    out.dmTTOption = pub_.dmTTOption;
    const DWORD own = DM_NUP | DM_ICMMETHOD | DM_ICMINTENT;
    // For these fields the flags must follow the values: the model's bits are cleared and the
    // session's put in, so an unset field does not come back as set.
    out.dmFields = (out.dmFields & ~own) | (pub_.dmFields & own);
    out.dmNup = pub_.dmNup;
    out.dmICMMethod = pub_.dmICMMethod;
    out.dmICMIntent = pub_.dmICMIntent;
    // the driver's own paper, while the paper it is printed on stays chosen
    auto fi = d_->FeatureIndex("PaperSize");
    if (driverPaper_.option != SIZE_MAX && fi && *fi < sel_.size() && sel_[*fi] == driverPaper_.option) {
      out.dmPaperSize = driverPaper_.paper;
      memcpy(out.dmFormName, driverPaper_.name, sizeof out.dmFormName);
      out.dmPaperWidth = driverPaper_.width;
      out.dmPaperLength = driverPaper_.length;
      const DWORD given = DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH;
      // The flags are limited to what the caller really gave: with a number but no name or size,
      // the name and size flags end up clear even though the fields are overwritten.
      out.dmFields = (out.dmFields & ~given) | DM_PAPERSIZE | driverPaper_.fields;
    }
    pub_ = out;
  }
}

size_t Session::CorePartSize() const {
  // Room for every document feature at its longest option, so that a
  // printer's DEVMODEs have one size whatever they choose.
  size_t text = 0;
  for (const Feature& f : d_->Features()) {
    if (IsPrinterFeature(f)) continue;  // the printer's, never in a DEVMODE of this core
    size_t longest = 0;
    for (const Option& o : f.options) longest = std::max(longest, o.keyword.size());
    // The 2 is for the '=' and the newline. A keyword of 6 characters whose longest option has 8
    // takes 6 + 2 + 8 = 16 bytes.
    text += f.keyword.size() + 2 + longest;
  }
  // and the core's own settings at their longest
  text += std::string("PageOrder=Reverse\n").size() + std::string("Quality=Better\n").size();
  // Rounded up to a multiple of 4, so the part that follows starts aligned: 101 bytes become 104,
  // and 104 stay 104.
  return (sizeof(CORE_DMPART_HEADER) + text + 3) & ~(size_t)3;
}

bool Session::SetQuality(int quality) {
  // An index outside kQualityValues is refused without a change, because Devmode() uses quality_
  // as an index into that table.
  if (quality < 0 || quality >= (int)std::size(kQualityValues)) return false;
  quality_ = quality;
  return true;
}

size_t Session::DevmodeSize() const { return sizeof(DEVMODEW) + CorePartSize() + oem_.size(); }

// The size before PluginDevmode has filled oem_: the plug-in is asked for its size instead of
// measuring a part already built.
size_t Session::DevmodeSizeUnloaded() {
  OEMDMPARAM p = PluginParam(nullptr);
  return sizeof(DEVMODEW) + CorePartSize() + PluginPartSize(&p);
}

// Writes the session out as one block: the public DEVMODE, the core part, then the plug-in's part.
// LoadDevmode reads the same layout back.
std::vector<uint8_t> Session::Devmode() {
  std::string text = OptionText(*d_, sel_, FeatureScope::kDocument);
  auto entry = [&](const char* name, const char* value) {
    // The separator goes before each entry, so it does not matter whether the option text ends in
    // a newline.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    text += std::string(name) + "=" + value;
  };
  // A value of 0 is the default and is left out; LoadDevmode reads a missing entry as 0 again.
  if (pageOrder_) entry("PageOrder", kPageOrderValues[pageOrder_]);
  if (quality_) entry("Quality", kQualityValues[quality_]);
  // The fixed size of CorePartSize() applies unless the text needs more, in which case the part
  // grows. The rest is zero-filled, and cbOptions tells where the text ends.
  size_t coreSize = std::max(CorePartSize(), (sizeof(CORE_DMPART_HEADER) + text.size() + 3) & ~(size_t)3);
  std::vector<uint8_t> core(coreSize, 0);
  CORE_DMPART_HEADER h{(DWORD)coreSize, CORE_DMPART_SIGNATURE, CORE_DMPART_VERSION, (DWORD)text.size()};
  memcpy(core.data(), &h, sizeof h);
  memcpy(core.data() + sizeof h, text.data(), text.size());
  DEVMODEW pub = pub_;
  pub.dmSize = sizeof(DEVMODEW);
  size_t extra = core.size() + oem_.size();
  pub.dmDriverExtra = (WORD)std::min<size_t>(extra, 0xFFFF);
  std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&pub), reinterpret_cast<const uint8_t*>(&pub + 1));
  out.insert(out.end(), core.begin(), core.end());
  out.insert(out.end(), oem_.begin(), oem_.end());
  return out;
}

// The result points into the printer description, not into a copy, so it is good only while that
// description lives. Null means that the printer lacks the feature.
const std::string* Session::CurrentOption(std::string_view feature) const {
  auto fi = d_->FeatureIndex(feature);
  if (!fi || *fi >= sel_.size()) return nullptr;
  const Feature& f = d_->Features()[*fi];
  // A selection beyond the options falls back to the feature's default.
  size_t oi = sel_[*fi] < f.options.size() ? sel_[*fi] : f.default_index;
  return &f.options[oi].keyword;
}

// Gives the index in forms_ of the form that the public fields describe, or -1. A form is a custom
// size with a name, so the selected paper must be the custom one and both dimensions must be
// flagged. Commit takes -1 with a custom paper as a size typed in freely.
int Session::FormSlot() const {
  auto fi = d_->FeatureIndex("PaperSize");
  if (!fi || *fi >= sel_.size()) return -1;
  const Feature& f = d_->Features()[*fi];
  if (sel_[*fi] >= f.RealOptionCount() || !f.options[sel_[*fi]].IsCustomSize()) return -1;
  if (!(pub_.dmFields & DM_PAPERWIDTH) || !(pub_.dmFields & DM_PAPERLENGTH)) return -1;
  const spooler::CustomSizeForm* form = spooler::ChosenForm(*d_, forms_, pub_, sizeof pub_);
  return form ? (int)(form - forms_.data()) : -1;
}

bool Session::ChooseForm(size_t slot) {
  auto fi = d_->FeatureIndex("PaperSize");
  // Choose comes last in the test, so the selection changes only once the slot is known to exist.
  if (!fi || slot >= forms_.size() || !Choose(*fi, forms_[slot].option)) return false;
  const spooler::CustomSizeForm& form = forms_[slot];
  pub_.dmPaperSize = form.paperId;
  pub_.dmPaperWidth = (SHORT)form.width;
  pub_.dmPaperLength = (SHORT)form.length;
  memset(pub_.dmFormName, 0, sizeof pub_.dmFormName);
  // At most 31 of the 32 characters are copied into the zeroed field, which leaves the terminator
  // in place.
  memcpy(pub_.dmFormName, form.name.data(), std::min<size_t>(form.name.size(), CCHFORMNAME - 1) * sizeof(WCHAR));
  pub_.dmFields |= DM_PAPERSIZE | DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH;
  return true;
}

// The gate for changing a single selection: RealOptionCount() bounds the index, and a refused
// choice leaves sel_ unchanged.
bool Session::Choose(size_t feature, size_t option) {
  if (feature >= sel_.size() || option >= d_->Features()[feature].RealOptionCount()) return false;
  sel_[feature] = option;
  return true;
}

bool Session::Commit(const OPTITEM* item, DWORD previous, DWORD mode) {
  (void)previous;
  (void)mode;
  ItemSet& set = items_;
  // The item is identified by its address within this sheet's array; its position there is also
  // its index into set.feature.
  if (set.items.empty() || item < set.items.data() || item >= set.items.data() + set.items.size()) {
    // Not one of this sheet's items: an item of the plug-in's own making.
    return true;
  }
  size_t index = (size_t)(item - set.items.data());
  if (index >= set.coreCount) return true;  // the plug-in's items are its own business
  // A value of 0 or more is a feature index of the description. Negative values are codes for the
  // core's own items, the trays and the headers.
  long fi = set.feature[index];
  // Turns the item's selection into the value stored in the DEVMODE, or null when the selection
  // lies outside the table, so a bad index is refused before pub_ changes.
  auto choice = [&](const auto& table) -> const DWORD* {
    return item->Sel >= 0 && (size_t)item->Sel < std::size(table) ? &table[item->Sel] : nullptr;
  };
  switch (fi) {
    case kPageOrderItem:
      if (item->Sel != 0 && item->Sel != 1) return false;
      pageOrder_ = item->Sel;
      return true;
    case kQualityItem: return SetQuality(item->Sel);
    case kScaleItem: {
      // within the range the item offers (a plug-in may widen the core's
      // 1 to 400 percent to what its printer scales)
      const OPTTYPE* type = item->pOptType;
      // For a ranged item the second parameter carries the limits: IconID is the lowest value and
      // lParam the highest.
      const bool ranged = type != nullptr && type->Count >= 2 && type->pOptParam != nullptr;
      const LONG lo = ranged ? (LONG)type->pOptParam[1].IconID : 1, hi = ranged ? (LONG)type->pOptParam[1].lParam : 400;
      if (item->Sel < lo || item->Sel > hi) return false;
      pub_.dmScale = (SHORT)item->Sel;
      pub_.dmFields |= DM_SCALE;
      return true;
    }
    case kNupItem:
      if (!choice(kNupChoices)) return false;
      pub_.dmNup = *choice(kNupChoices);
      pub_.dmFields |= DM_NUP;
      return true;
    case kTTOptionItem:
      if (!choice(kTTOptionChoices)) return false;
      pub_.dmTTOption = (SHORT)*choice(kTTOptionChoices);
      pub_.dmFields |= DM_TTOPTION;
      return true;
    case kIcmMethodItem:
      if (!choice(kIcmMethodChoices)) return false;
      pub_.dmICMMethod = *choice(kIcmMethodChoices);
      pub_.dmFields |= DM_ICMMETHOD;
      return true;
    case kIcmIntentItem:
      if (!choice(kIcmIntentChoices)) return false;
      pub_.dmICMIntent = *choice(kIcmIntentChoices);
      pub_.dmFields |= DM_ICMINTENT;
      return true;
    default: break;
  }
  if (fi == kCopiesItem) {
    if (item->Sel < 1) return false;
    // Too many copies are cut to the printer's maximum instead of refused: 50 becomes 20 if the
    // maximum is 20. A maximum below 1 counts as 1.
    pub_.dmCopies = (SHORT)std::min<LONG>(item->Sel, std::max(1, d_->MaxCopies()));
    pub_.dmFields |= DM_COPIES;
    return true;
  }
  // Tray items count downwards from kTrayItem: kTrayItem - 2 is input bin option 2. This test must
  // stand before the one for headers, which would otherwise swallow these negative codes.
  if (fi <= kTrayItem) {
    const Feature* papers = d_->FindFeature("PaperSize");
    if (!papers || item->Sel < 0 || (size_t)item->Sel >= papers->RealOptionCount()) return false;
    // TrayForms() reads the stored table on first use, so the change is laid over the printer's
    // assignments and not lost to a later read.
    TrayForms()[(size_t)(kTrayItem - fi)] = (size_t)item->Sel;
    return true;
  }
  if (fi < 0) return true;  // a header
  if (item->Sel < 0) return false;
  const Feature& f = d_->Features()[(size_t)fi];
  if (KeywordEquals(f.keyword, "PaperSize")) {
    // Without this reset, SyncPublic would put the caller's paper back whenever the option chosen
    // is the one it was tied to.
    driverPaper_ = DriverPaper{};  // a paper chosen: the caller's is no more
    // after the description's papers, the added forms
    if ((size_t)item->Sel >= f.RealOptionCount()) {
      // Forms are numbered after the papers: with 10 papers, selection 12 is form slot 2.
      if (!ChooseForm((size_t)item->Sel - f.RealOptionCount())) return false;
      SyncPublic();
      RefreshMarks();
      return true;
    }
    // one of the description's papers: no form's size any more. The custom
    // size's own width and length are kept while another paper is chosen
    // and come back with it (a program that reads every option in turn
    // chooses each one and then the one it found).
    const size_t current = (size_t)fi < sel_.size() ? sel_[(size_t)fi] : f.options.size();
    // Only a free custom size is saved. A size that came from a form is excluded, since choosing
    // the form again brings that back.
    if (current < f.RealOptionCount() && f.options[current].IsCustomSize() && FormSlot() < 0 &&
        (pub_.dmFields & DM_PAPERWIDTH) && (pub_.dmFields & DM_PAPERLENGTH) && pub_.dmPaperWidth > 0 &&
        pub_.dmPaperLength > 0)
      customSize_ = {current, pub_.dmPaperSize, pub_.dmPaperWidth, pub_.dmPaperLength};
    pub_.dmFields &= ~(DWORD)(DM_PAPERWIDTH | DM_PAPERLENGTH);
    // This comes after the save and the clearing of the flags, so choosing the custom size while
    // it is already selected saves its dimensions and restores them at once.
    if ((size_t)item->Sel == customSize_.option) {
      pub_.dmPaperSize = customSize_.paper;
      pub_.dmPaperWidth = customSize_.width;
      pub_.dmPaperLength = customSize_.length;
      memset(pub_.dmFormName, 0, sizeof pub_.dmFormName);
      pub_.dmFields = (pub_.dmFields | DM_PAPERWIDTH | DM_PAPERLENGTH) & ~(DWORD)DM_FORMNAME;
    }
  }
  if (!Choose((size_t)fi, (size_t)item->Sel)) return false;
  SyncPublic();
  RefreshMarks();
  return true;
}

// Gives the paper chosen for each tray as a map from input bin option to paper option, read from
// the printer's data on first use. A record is the tray name and the form name, both
// null-terminated UTF-16, and four more bytes.
std::map<size_t, size_t>& Session::TrayForms() {
  if (traysRead_) return trays_;
  // Set before reading, so a printer without the value is not asked again. SavePrinterSettings and
  // Commit also rely on this to keep edits made in the map.
  traysRead_ = true;
  const Feature* bins = d_->FindFeature("InputBin");
  const Feature* papers = d_->FindFeature("PaperSize");
  std::u16string value = kTrayFormValue;
  DWORD type = 0, need = 0, saved = GetLastError();
  // Asking with no buffer reports ERROR_MORE_DATA when the value exists; anything else, another
  // type or more than 1 MB leaves the map empty. The last error is restored either way.
  if (!bins || !papers || GetPrinterDataW(printer_, value.data(), &type, nullptr, 0, &need) != ERROR_MORE_DATA ||
      type != REG_BINARY || need > (1u << 20)) {
    SetLastError(saved);
    return trays_;
  }
  std::vector<BYTE> buf(need, 0);
  if (GetPrinterDataW(printer_, value.data(), &type, buf.data(), need, &need) == ERROR_SUCCESS) {
    auto text = [&](size_t* at, std::u16string* out) {
      out->clear();
      for (; *at + 1 < need; *at += 2) {
        // Characters are put together from bytes, low byte first, matching how TrayFormTable
        // writes them.
        char16_t c = (char16_t)(buf[*at] | buf[*at + 1] << 8);
        if (!c) {
          *at += 2;
          return true;
        }
        out->push_back(c);
      }
      return false;
    };
    std::u16string tray, form;
    for (size_t at = 0; at < need;) {
      if (!text(&at, &tray) || !text(&at, &form) || at + 4 > need) break;  // a damaged tail is passed over
      at += 4;
      std::optional<size_t> bi, pi;
      // The table holds names, not indexes, so they are matched against the shortened names that
      // the writer uses. If two options share a name, the first is taken.
      for (size_t i = 0; i < bins->RealOptionCount() && !bi; ++i)
        if (TrayNameOf(bins->options[i]) == tray) bi = i;
      for (size_t i = 0; i < papers->RealOptionCount() && !pi; ++i)
        if (FormNameOf(papers->options[i]) == form) pi = i;
      // A record whose tray or form the description does not have is skipped, and reading goes on
      // with the next one.
      if (bi && pi) trays_[*bi] = *pi;
    }
  }
  SetLastError(saved);
  return trays_;
}

DWORD Session::SavePrinterSettings() {
  HANDLE admin = nullptr;
  std::u16string name = name_;
  // Writing printer data needs administrative access, which the session's own handle may not have,
  // so a separate handle is opened. The result is a Win32 error code, also when access is denied.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &admin, &defaults)) return GetLastError();
  DWORD rc = cvx::unidrv::SavePrinterSettings(*d_, admin, sel_);
  const Feature* bins = d_->FindFeature("InputBin");
  const Feature* papers = d_->FindFeature("PaperSize");
  // The tray table is written only after the settings were saved. Calling TrayForms() here also
  // makes sure that trays_ has been read before it is used below.
  if (rc == ERROR_SUCCESS && bins && papers && !TrayForms().empty()) {
    std::vector<BYTE> table = TrayFormTable(*bins, *papers, trays_);
    std::u16string value = kTrayFormValue;
    rc = SetPrinterDataW(admin, value.data(), REG_BINARY, table.data(), (DWORD)table.size());
  }
  ClosePrinter(admin);
  return rc;
}

// Stores a first tray table with the default paper in each tray, if the printer has none yet. It
// is a best effort: without the rights to write, nothing happens, and the caller's last error is
// preserved.
void Session::InitTrayForms() {
  const Feature* bins = d_->FindFeature("InputBin");
  const Feature* papers = d_->FindFeature("PaperSize");
  if (!bins || !papers) return;
  std::u16string value = kTrayFormValue;
  DWORD type = 0, need = 0, saved = GetLastError();
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = name_;
  // The printer is opened for administration only when the value is missing, so an existing table
  // is never overwritten.
  if (GetPrinterDataW(printer_, value.data(), &type, nullptr, 0, &need) == ERROR_FILE_NOT_FOUND &&
      OpenPrinterW(name.data(), &admin, &defaults)) {
    std::vector<BYTE> table = TrayFormTable(*bins, *papers, {});
    if (!table.empty()) SetPrinterDataW(admin, value.data(), REG_BINARY, table.data(), (DWORD)table.size());
    ClosePrinter(admin);
  }
  SetLastError(saved);
}

// These cut the names to 23 and 63 characters, which with a terminator fit the 24 and 64 character
// slots Windows uses for bin and paper names. Reader and writer of the tray table share them, so
// shortened names still match.
std::u16string TrayNameOf(const Option& bin) { return Widen(bin.DisplayText()).substr(0, 23); }
std::u16string FormNameOf(const Option& paper) { return Widen(paper.DisplayText()).substr(0, 63); }

// Builds the stored form of the tray table that TrayForms() reads. Trays missing from the map, or
// mapped to a paper that does not exist, get the default paper, so an empty map gives a table of
// defaults.
std::vector<BYTE> TrayFormTable(const Feature& bins, const Feature& papers, const std::map<size_t, size_t>& trays) {
  std::vector<BYTE> out;
  auto put = [&](const std::u16string& text) {
    for (char16_t c : text) {
      out.push_back((BYTE)(c & 0xFF));
      out.push_back((BYTE)(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
  };
  for (size_t bi = 0; bi < bins.RealOptionCount(); ++bi) {
    if (KeywordEquals(bins.options[bi].keyword, "FORMSOURCE")) continue;
    auto it = trays.find(bi);
    size_t pi = it != trays.end() && it->second < papers.RealOptionCount() ? it->second : papers.default_index;
    if (pi >= papers.options.size()) continue;
    put(TrayNameOf(bins.options[bi]));
    put(FormNameOf(papers.options[pi]));
    // Four zero bytes close the record; TrayForms() steps over them, so both sides must agree on
    // this length.
    out.insert(out.end(), 4, 0);
  }
  return out;
}

}  // namespace cvx::unidrv::ui
