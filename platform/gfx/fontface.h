// The font-face lookup both the DC and the engine realise fonts with: the
// six faces of the core DejaVu package (Sans, Serif, Sans Mono, each regular
// and bold) and which of them a LOGFONT asks for. Internal to the platform.
// Layer: internal to the platform
#pragma once

#include <string>

#include "platform/gdi/wingdi.h"

// A FreeType face, as FreeType's own header declares it.
typedef struct FT_FaceRec_* FT_Face;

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

// What the DC and the engine read of a face, in font units.
struct FaceMetrics {
  int upem = 2048;
  int winAscent = 0, winDescent = 0, avgWidth = 0, bboxWidth = 0;
  int lineGap = 0, hheaAscent = 0, hheaDescent = 0;  // horizontal header
  int ulPos = 0, ulThick = 0, strikePos = 0, strikeThick = 0;
};

// Opens the face of a family with FreeType and reads its metrics: a face of
// the caller's own, which it sizes and transforms under its own lock and
// never closes. False when the file cannot be read.
bool OpenFace(Family f, bool bold, FT_Face* face, FaceMetrics* metrics);

}  // namespace cvx::gfx
