/*
 * Maps a LOGFONT to one of three families, finds the font file for a family and weight, and opens
 * it with FreeType to read its metrics. OpenFace gets its path from FaceFilePath, which asks the
 * test overrides first, then a cache, and only then searches the disk. One mutex guards the
 * overrides and the cache; a second one serialises opening faces on the shared FreeType library.
 */
#include "platform/gfx/fontface.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/base/module.h"
#include "platform/testing.h"

namespace cvx::gfx {

namespace {

// Rows follow the order of the Family enum and columns are regular, then bold; both tables are
// indexed by the enum's value, so they must change together with it.
const char* kFiles[3][2] = {{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
                            {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"},
                            {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}};
const char16_t* kNames[3] = {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono"};

// The font configuration library, asked only when a face file lies in none
// of the usual folders: opened then rather than linked, so that a program
// that finds its faces (or draws no text) does not map it. Null when it
// cannot be opened.
struct FontConfigLib {
#define CVX_FC_FUNCTIONS(X) \
  X(FcInit)                 \
  X(FcPatternCreate)        \
  X(FcObjectSetBuild)       \
  X(FcFontList)             \
  X(FcPatternGetString)     \
  X(FcFontSetDestroy)       \
  X(FcObjectSetDestroy)     \
  X(FcPatternDestroy)
#define CVX_FC_MEMBER(name) decltype(&::name) name = nullptr;
  CVX_FC_FUNCTIONS(CVX_FC_MEMBER)
#undef CVX_FC_MEMBER
};
const FontConfigLib* FontConfig() {
  // The outcome is kept either way: after a failed open or a missing symbol, later calls get null
  // without another try.
  static const FontConfigLib* lib = []() -> const FontConfigLib* {
    void* dl = base::OpenSystemLibrary("libfontconfig.so.1");
    if (!dl) return nullptr;
    static FontConfigLib f;
#define CVX_FC_RESOLVE(name)                                     \
  f.name = reinterpret_cast<decltype(f.name)>(dlsym(dl, #name)); \
  if (!f.name) return nullptr;
    CVX_FC_FUNCTIONS(CVX_FC_RESOLVE)
#undef CVX_FC_RESOLVE
    return &f;
  }();
  return lib;
}

std::string FindFile(const char* base) {
  std::string path;
  for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/", "/usr/local/share/fonts/"}) {
    std::string p = std::string(dir) + base;
    if (FILE* f = fopen(p.c_str(), "rb")) {
      fclose(f);
      return p;
    }
  }
  const FontConfigLib* fc = FontConfig();
  if (fc && fc->FcInit()) {
    FcPattern* pat = fc->FcPatternCreate();
    // Only the file property is requested, as the search compares nothing but base names.
    FcObjectSet* os = fc->FcObjectSetBuild(FC_FILE, (char*)nullptr);
    FcFontSet* fs = fc->FcFontList(nullptr, pat, os);
    if (fs) {
      for (int i = 0; i < fs->nfont && path.empty(); ++i) {
        FcChar8* file = nullptr;
        if (fc->FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
          // Copied because the string belongs to the font set, which is destroyed below.
          std::string f((const char*)file);
          size_t slash = f.rfind('/');
          if (f.substr(slash == std::string::npos ? 0 : slash + 1) == base) path = f;
        }
      }
      fc->FcFontSetDestroy(fs);
    }
    fc->FcObjectSetDestroy(os);
    fc->FcPatternDestroy(pat);
  }
  // Nothing was found, yet a path is still returned; the failure then shows when FreeType tries to
  // open it.
  if (path.empty()) path = std::string("/usr/share/fonts/truetype/dejavu/") + base;
  return path;
}

}  // namespace

Family ChooseFamily(const LOGFONTW& lf) {
  std::u16string n;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) {
    char16_t c = lf.lfFaceName[i];
    // Lower-cases ASCII letters only, which is enough for the ASCII keywords below.
    n.push_back(c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c);
  }
  auto has = [&](const char16_t* k) { return n.find(k) != std::u16string::npos; };
  // Tested first, so that "DejaVu Sans Mono" becomes Mono before the other names are looked at.
  if (has(u"mono") || has(u"courier") || has(u"consol") || has(u"fixed") || has(u"terminal")) return Family::Mono;
  // "Sans Serif" contains "serif" too, hence the second look for "sans" before choosing Serif.
  if (has(u"times") || has(u"serif") || has(u"roman") || has(u"georgia") || has(u"garamond") || has(u"book"))
    return has(u"sans") ? Family::Sans : Family::Serif;
  // Pitch and family count only when there is no name: an unrecognised name with FIXED_PITCH still
  // gives Sans.
  if (n.empty()) {
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN) return Family::Mono;
    if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return Family::Serif;
  }
  return Family::Sans;
}

const char16_t* FamilyName(Family f) { return kNames[(int)f]; }

namespace {
std::mutex& FilesMu() {
  // Allocated and never freed, so it stays usable while static objects are destroyed at exit.
  static std::mutex* mu = new std::mutex;
  return *mu;
}
// Face files put elsewhere by a test, by base name.
std::map<std::string, std::string>& MovedFiles() {
  static auto* moved = new std::map<std::string, std::string>;
  return *moved;
}
}  // namespace

std::string FaceFilePath(Family f, bool bold) {
  static std::map<std::string, std::string>* found = new std::map<std::string, std::string>;
  const char* base = kFiles[(int)f][bold ? 1 : 0];
  std::lock_guard<std::mutex> lock(FilesMu());
  auto moved = MovedFiles().find(base);
  // Overrides come before the cache, so one set after the first lookup still takes effect, and
  // removing it brings the cached path back.
  if (moved != MovedFiles().end()) return moved->second;
  auto it = found->find(base);
  if (it != found->end()) return it->second;
  // The lock is held during the search, so a face is searched for once; the fallback path is
  // cached as well.
  std::string path = FindFile(base);
  (*found)[base] = path;
  return path;
}

bool OpenFace(Family f, bool bold, FT_Face* out, FaceMetrics* metrics) {
  // One library for every face; opening faces on it is not safe from
  // several threads at once.
  static std::mutex* mu = new std::mutex;
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  std::string path = FaceFilePath(f, bold);
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> lock(*mu);
    if (!lib || FT_New_Face(lib, path.c_str(), 0, &face) != 0) return false;
  }
  FaceMetrics m;
  // FreeType leaves this 0 for faces that are not scalable; 2048 keeps later divisions by it
  // valid.
  m.upem = face->units_per_EM ? face->units_per_EM : 2048;
  auto* os2 = (TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
  auto* hhea = (TT_HoriHeader*)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
  auto* post = (TT_Postscript*)FT_Get_Sfnt_Table(face, FT_SFNT_POST);
  if (os2) {
    m.winAscent = os2->usWinAscent;
    m.winDescent = os2->usWinDescent;
    m.avgWidth = os2->xAvgCharWidth;
    m.strikePos = os2->yStrikeoutPosition;
    m.strikeThick = os2->yStrikeoutSize;
  } else {
    m.winAscent = face->ascender;
    // FreeType's descender is normally negative, while winDescent counts downwards as a positive
    // number.
    m.winDescent = -face->descender;
    m.avgWidth = m.upem / 2;
    m.strikePos = m.upem / 4;
    m.strikeThick = m.upem / 20;
  }
  if (hhea) {
    m.lineGap = hhea->Line_Gap;
    m.hheaAscent = hhea->Ascender;
    m.hheaDescent = hhea->Descender;
  }
  if (post) {
    m.ulPos = post->underlinePosition;
    m.ulThick = post->underlineThickness;
  }
  m.bboxWidth = (int)(face->bbox.xMax - face->bbox.xMin);
  *out = face;
  if (metrics) *metrics = m;
  return true;
}

}  // namespace cvx::gfx

namespace cvx::testing {

void SetFontFaceFile(const std::string& file, const std::string& path) {
  std::lock_guard<std::mutex> lock(cvx::gfx::FilesMu());
  // An empty path removes the override. Faces already opened are not affected, since the path is
  // read only on opening.
  if (path.empty()) cvx::gfx::MovedFiles().erase(file);
  else cvx::gfx::MovedFiles()[file] = path;
}

}  // namespace cvx::testing
