// The sample pictures of the colour dialogs, passed through a preview
// transform: a packed-DIB bitmap resource copied with every pixel of a
// 24-bit picture, or every colour-table entry of a 1-, 4- or 8-bit one,
// handed to the transform.
#pragma once

#include <functional>
#include <vector>

#include "platform/windows.h"

struct CVTRANSFORMEDDIB {
  std::vector<BYTE> buffer;            // header, colour table, 24-bit pixels
  const BITMAPINFO* pInfo = nullptr;   // into buffer
  const void* pBits = nullptr;         // the transformed pixels, or the resource's own
  int cx = 0;
  int cy = 0;
  int cColors = 0;                     // entries of the colour table, 0 for 24 bits
};

// FALSE (nothing made) when the resource is missing or no uncompressed DIB
// of 1, 4, 8 or 24 bits whose pixels fit the resource. The transform gets
// red, green and blue.
BOOL BTransformDibResource(HMODULE hModule, UINT uBitmapId, const std::function<void(BYTE*, BYTE*, BYTE*)>& fn,
                           CVTRANSFORMEDDIB* pOut);
// A logical palette (version 0x300) of the picture's transformed colour
// table; null for a picture without one.
HPALETTE HCreateDibPalette(const CVTRANSFORMEDDIB& dib);
