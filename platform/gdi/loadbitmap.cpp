// LoadBitmapW: a bitmap resource of a module, as a device-dependent bitmap.
#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/gdi/internal.h"

extern "C" HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) {
    // The system's own bitmaps (OBM_*) are not part of this system.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<BYTE> dib;
  if (!cvx::base::LoadBitmapDib(instance, name, &dib)) return nullptr;
  return cvx::gdi::CreateBitmapFromPackedDib(dib.data(), dib.size());
}
