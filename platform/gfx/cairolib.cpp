/*
 * Opens the cairo shared library at run time and fills one table of function pointers that every
 * caller shares. Either all listed functions resolve or the process ends with a message.
 */
#include "platform/gfx/cairolib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/module.h"

namespace cvx::gfx {

namespace {

[[noreturn]] void CannotDraw(const char* what) {
  fprintf(stderr, "cairo (libcairo.so.2) cannot be used, nothing can be drawn: %s\n", what);
  std::abort();
}

CairoLib Open() {
  void* lib = base::OpenSystemLibrary("libcairo.so.2");
  if (!lib) CannotDraw(base::LastModuleError().c_str());
  CairoLib c{};
#define CVX_CAIRO_RESOLVE(name)                                            \
  c.name = reinterpret_cast<decltype(c.name)>(dlsym(lib, "cairo_" #name)); \
  if (!c.name) CannotDraw("cairo_" #name " is missing");
  CVX_CAIRO_FUNCTIONS(CVX_CAIRO_RESOLVE)
#undef CVX_CAIRO_RESOLVE
  return c;
}

}  // namespace

const CairoLib& Cairo() {
  // Initialised once even when several threads make the first call together.
  static const CairoLib lib = Open();
  return lib;
}

}  // namespace cvx::gfx
