// The universal driver core's helper interface as far as the render plug-in
// uses it. The render core implements it and hands it to the plug-in; the
// plug-in never owns or counts references to it. Members are added here as
// the plug-in comes to need them.
#pragma once

#include "platform/base/wintypes.h"

// The core's per-device object; opaque to the plug-in.
struct _DEVOBJ;
typedef struct _DEVOBJ DEVOBJ;
typedef struct _DEVOBJ* PDEVOBJ;

struct IPrintOemDriverUni {
  // Appends cbSize bytes of printer data to the job. S_OK with *pdwResult ==
  // cbSize when every byte was taken; anything else means the bytes (or some
  // of them) did not reach the job.
  virtual HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                     DWORD* pdwResult) = 0;

 protected:
  ~IPrintOemDriverUni() = default;
};
