// The font-face lookup both the DC and the engine realise fonts with: the
// six faces of the core DejaVu package (Sans, Serif, Sans Mono, each regular
// and bold) and which of them a LOGFONT asks for. Internal to the platform.
// Layer: internal to the platform
#pragma once

#include <string>

#include "platform/gdi/wingdi.h"

namespace cvx::gfx {

enum class Family { Sans, Serif, Mono };

// The family a LOGFONT's face name (or, without one, its pitch and family)
// stands for.
Family ChooseFamily(const LOGFONTW& lf);
inline bool IsBold(const LOGFONTW& lf) { return lf.lfWeight >= 600; }
// "DejaVu Sans", ...
const char16_t* FamilyName(Family f);
// Path of the face's file: the Debian package's folder first, fontconfig's
// list otherwise. Looked up once per face; safe from several threads.
std::string FaceFilePath(Family f, bool bold);

}  // namespace cvx::gfx
