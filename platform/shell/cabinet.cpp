// Cabinet extraction through libmspack: the caller's handler decides per
// file whether and where it is extracted.
#include <dlfcn.h>
#include <mspack.h>

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/shell/shellapi.h"
#include "platform/testing.h"

using cvx::base::Fail;

namespace {

// libmspack's two entry points, the library opened at the first cabinet
// read (a program that reads none does not map it); null when it cannot be.
struct CabinetLib {
  decltype(&::mspack_create_cab_decompressor) create = nullptr;
  decltype(&::mspack_destroy_cab_decompressor) destroy = nullptr;
};
// The lookup runs once, on the first call, and its result is kept for the life of the process. A
// failed load is remembered too, so later calls get null without trying again.
const CabinetLib* Cabinets() {
  static const CabinetLib* lib = []() -> const CabinetLib* {
    void* dl = cvx::base::OpenSystemLibrary("libmspack.so.0");
    static CabinetLib c;
    if (dl) {
      c.create = reinterpret_cast<decltype(c.create)>(dlsym(dl, "mspack_create_cab_decompressor"));
      c.destroy = reinterpret_cast<decltype(c.destroy)>(dlsym(dl, "mspack_destroy_cab_decompressor"));
    }
    return c.create && c.destroy ? &c : nullptr;
  }();
  return lib;
}

struct Decompressor {
  const CabinetLib* lib = Cabinets();
  // Declared after lib because members initialize in declaration order and this one reads lib. It
  // is null both when the library is missing and when create fails, so callers test lib first to
  // tell the two apart.
  mscab_decompressor* d = lib ? lib->create(nullptr) : nullptr;
  ~Decompressor() {
    if (d) lib->destroy(d);
  }
};

// Packs years since 1980, month and day into 7, 4 and 5 bits: 2024-03-15 gives 44<<9 | 3<<5 | 15 =
// 0x586F.
WORD DosDate(const mscabd_file* f) {
  return (WORD)(((f->date_y - 1980) & 0x7F) << 9 | (f->date_m & 0xF) << 5 | (f->date_d & 0x1F));
}
// Seconds are halved to fit five bits, so odd ones round down: 13:45:31 gives 13<<11 | 45<<5 | 15
// = 0x6DAF.
WORD DosTime(const mscabd_file* f) {
  return (WORD)((f->time_h & 0x1F) << 11 | (f->time_m & 0x3F) << 5 | ((f->time_s / 2) & 0x1F));
}

}  // namespace

extern "C" {

BOOL WINAPI SetupIterateCabinetW(LPCWSTR cabinetFile, DWORD, PSP_FILE_CALLBACK_W handler, PVOID context) {
  if (!cabinetFile || !handler) return Fail(ERROR_INVALID_PARAMETER);
  cvx::testing::RecordShellCall("SetupIterateCabinetW", {cabinetFile}, 0);
  std::string native = cvx::base::NativePath(cabinetFile);
  Decompressor dc;
  if (!dc.lib) return Fail(ERROR_MOD_NOT_FOUND);
  if (!dc.d) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  mscabd_cabinet* cab = dc.d->open(dc.d, native.c_str());
  if (!cab) {
    int e = dc.d->last_error(dc.d);
    return Fail(e == MSPACK_ERR_OPEN ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_DATA);
  }
  BOOL ok = TRUE;
  DWORD error = 0;
  for (mscabd_file* f = cab->files; f; f = f->next) {
    std::u16string name = (f->attribs & MSCAB_ATTRIB_UTF_NAME) ? cvx::base::Utf8ToWide(f->filename)
                                                                : cvx::base::Utf8ToWide(f->filename);
    if (!(f->attribs & MSCAB_ATTRIB_UTF_NAME)) {
      // names not marked UTF-8 are in the ANSI code page
      std::string raw(f->filename);
      // The explicit length leaves the terminator out of the count, so n is exactly the size of
      // the converted name.
      int n = MultiByteToWideChar(CP_ACP, 0, raw.data(), (int)raw.size(), nullptr, 0);
      name.assign(n, 0);
      MultiByteToWideChar(CP_ACP, 0, raw.data(), (int)raw.size(), name.data(), n);
    }
    // Zeroed for each file, so a target or error left by the handler for one file cannot carry
    // over to the next.
    FILE_IN_CABINET_INFO_W info{};
    // Points into name, which lasts only for this pass of the loop.
    info.NameInCabinet = name.c_str();
    info.FileSize = f->length;
    info.DosDate = DosDate(f);
    info.DosTime = DosTime(f);
    info.DosAttribs = (WORD)(f->attribs & 0x3F);
    UINT op = handler(context, SPFILENOTIFY_FILEINCABINET, (UINT_PTR)&info, (UINT_PTR)cabinetFile);
    if (op == FILEOP_SKIP) continue;
    if (op != FILEOP_DOIT) {
      ok = FALSE;
      error = info.Win32Error ? info.Win32Error : ERROR_CANCELLED;
      break;
    }
    // The handler filled this buffer; ending it here bounds the copy below.
    info.FullTargetName[MAX_PATH - 1] = 0;
    std::u16string target = info.FullTargetName;
    if (target.empty()) {
      ok = FALSE;
      error = ERROR_INVALID_PARAMETER;
      break;
    }
    std::string out = cvx::base::NativePath(target);
    int r = dc.d->extract(dc.d, f, out.c_str());
    FILEPATHS_W paths{};
    paths.Target = target.c_str();
    paths.Source = cabinetFile;
    // A failed extraction does not end the loop by itself: the handler sees the error here, and
    // its answer decides whether to go on.
    paths.Win32Error = r == MSPACK_ERR_OK ? 0 : (r == MSPACK_ERR_OPEN || r == MSPACK_ERR_WRITE ? ERROR_WRITE_FAULT
                                                                                               : ERROR_INVALID_DATA);
    UINT answer = handler(context, SPFILENOTIFY_FILEEXTRACTED, (UINT_PTR)&paths, 0);
    if (answer != NO_ERROR) {
      ok = FALSE;
      error = answer;
      break;
    }
  }
  // Failures inside the loop break instead of returning, so that the cabinet is closed here while
  // the decompressor still exists.
  dc.d->close(dc.d, cab);
  if (!ok) return Fail(error);
  SetLastError(NO_ERROR);
  return TRUE;
}

}  // extern "C"
