// Small arithmetic on device rectangles and lengths, shared by the render
// extension's stages.
#pragma once

#include "platform/base/wintypes.h"

inline LONG RectWidth(const RECTL& r) { return r.right - r.left; }
inline LONG RectHeight(const RECTL& r) { return r.bottom - r.top; }
// The same without overflow, for rectangles not yet checked.
inline LONGLONG RectWidth64(const RECTL& r) { return LONGLONG(r.right) - r.left; }
inline LONGLONG RectHeight64(const RECTL& r) { return LONGLONG(r.bottom) - r.top; }
inline bool RectEmpty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

// a / b rounded up, for a >= 0; 0 when b is not positive.
inline LONG CeilDiv(LONG a, LONG b) { return b > 0 ? (a + b - 1) / b : 0; }
