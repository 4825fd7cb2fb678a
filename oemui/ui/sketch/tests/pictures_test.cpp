// Pictures of the sketch, written into the build folder for a person to
// look at: a fixed set of states on every run, and any state given in
// CVX_SKETCH_STATE (see the README).
#include <cstdlib>
#include <map>
#include <sstream>

#include "oemui/ui/sketch/tests/sketch_fixture.h"

namespace {

using sketch_test::SketchTest;

// Turns short "key=value" lists into sketch states, paints them and saves the window as a picture.
// Both tests start from the default state, split their list at commas and pass each item to
// ApplySetting, which writes the field and returns false for a key it does not know. A bad item
// ends the test before that picture is painted. Nothing here compares pixels; the tests fail only
// on bad settings or a failed step. CopyText copies at most 255 characters and then a terminator,
// so its target must hold 256.
void CopyText(WCHAR* to, const std::string& from) {
  size_t i = 0;
  for (; i < from.size() && i < 255; ++i) to[i] = (WCHAR)(unsigned char)from[i];
  to[i] = 0;
}

// "key=value,key=value": the fields of the record by short names; paper
// sizes as WxH in tenths of a millimetre, poster flags as a string of 0/1.
bool ApplySetting(CVSKETCHSTATE& s, const std::string& key, const std::string& value) {
  // The map holds pointers into this particular s, so it is built anew on each call. BOOL is an
  // int in the Windows headers, which lets flags and codes share one table.
  const std::map<std::string, int*> ints = {
      {"nup", &s.nNUpCode},          {"order", &s.nPageOrder},        {"economode", &s.nEconomode},
      {"booklet", &s.nBooklet},      {"scale", &s.nScale},            {"staple", &s.nStaple},
      {"punch", &s.nPunch},          {"punchunit", &s.nPunchUnit},    {"fold", &s.nFold},
      {"staplerkind", &s.nStaplerKind}, {"level", &s.nLayoutLevel},   {"postertiles", &s.nPosterTiles},
      {"postergrid", &s.nPosterGrid}, {"pdl", &s.nPdl},               {"marginkind", &s.nMarginKind},
      {"borders", &s.bPageBorders},  {"foldinward", &s.bFoldInward},  {"frontfeeder", &s.bFrontCoverFeeder},
      {"front", &s.bFrontCover},     {"back", &s.bBackCover},         {"backfeeder", &s.bBackCoverFeeder},
      {"rotate180", &s.bRotate180},  {"rotate90", &s.bRotate90},      {"mirror", &s.bMirror},
      {"firstpage", &s.bWatermarkFirstPageOnly}, {"grayscale", &s.bGrayscale}, {"colour", &s.bColorDevice},
      {"flipup", &s.bFlipUp},        {"fit", &s.bFitToPaper},         {"scaletofit", &s.bScaleToFit},
      {"poster", &s.bPoster},        {"envelope", &s.bEnvelope},      {"banner", &s.bBanner},
      {"borderless", &s.bBorderless}, {"sepia", &s.bSepia},           {"centre", &s.bCenterOnPage},
      {"largeformat", &s.bLargeFormat}, {"rollfed", &s.bRollFed},     {"saveroll", &s.bSaveRollPaper},
      {"autocutter", &s.bAutoCutter}, {"autorotate", &s.bAutorotate}, {"margins", &s.bPrintWithMargins},
      {"wmshade", &s.Watermark.nShade}, {"wmcolour", &s.Watermark.nColor}, {"wmstyle", &s.Watermark.nStyle},
      {"wmsize", &s.Watermark.nSize}, {"wmangle", &s.Watermark.nAngle},
  };
  if (auto it = ints.find(key); it != ints.end()) {
    *it->second = std::atoi(value.c_str());
    return true;
  }
  // These two fields are SHORT, so an int pointer in the table could not refer to them.
  if (key == "orientation" || key == "duplex") {
    (key == "orientation" ? s.nOrientation : s.nDuplex) = (SHORT)std::atoi(value.c_str());
    return true;
  }
  if (key == "paper" || key == "target") {
    int w = 0, h = 0;
    // Both numbers are required before either field is written: "6096x9144" gives 6096 and 9144,
    // while "6096" alone is rejected and leaves the size as it was.
    if (std::sscanf(value.c_str(), "%dx%d", &w, &h) != 2) return false;
    (key == "paper" ? s.nPaperWidth : s.nTargetWidth) = w;
    (key == "paper" ? s.nPaperHeight : s.nTargetHeight) = h;
    return true;
  }
  // One key sets text and font and clears the flag that suppresses the watermark; size, colour and
  // angle have their own keys. The text cannot contain a comma, since the callers split there.
  if (key == "watermark") {
    CopyText(s.Watermark.szText, value);
    CopyText(s.Watermark.szFont, "Arial");
    s.bNoWatermark = FALSE;
    return true;
  }
  if (key == "tiles") {
    // Tiles past the end of the string count as selected: "1001" turns off tiles 1 and 2 and
    // leaves 0, 3 and 4 to 24 on.
    for (size_t i = 0; i < 25; ++i) s.abTiles[i] = i < value.size() ? value[i] == '1' : TRUE;
    return true;
  }
  return false;
}

TEST_F(SketchTest, PicturesOfSeveralStates) {
  struct Case {
    const char* name;
    const char* settings;
  };
  const Case cases[] = {
      {"letter_portrait", ""},
      {"letter_landscape", "orientation=2"},
      {"four_up_order1_borders", "nup=3,order=1,borders=1"},
      {"booklet_left", "booklet=1,duplex=2"},
      {"two_sided_staples_punch", "duplex=2,staple=2,punch=2,punchunit=2"},
      {"watermark", "watermark=Confidential,wmcolour=1,wmshade=5"},
      {"poster_2x2_two_tiles", "poster=1,postertiles=0,postergrid=2,tiles=1001"},
      {"covers", "front=1,back=1,backfeeder=1"},
      {"tri_fold", "fold=1"},
      {"economode", "economode=3,staple=13,punch=1,punchunit=3"},
      {"envelope_two_up", "envelope=1,nup=2"},
      {"banner", "banner=1"},
      {"sixteen_up", "nup=6,borders=1,order=3"},
      {"roll", "largeformat=1,rollfed=1,autocutter=1,pdl=5,paper=6096x9144"},
      {"cut_sheet", "largeformat=1,pdl=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each picture, so settings do not add up from case to case.
    CVSKETCHSTATE s = DefaultState();
    std::stringstream in(c.settings);
    // An empty settings string yields no items, so letter_portrait shows the plain defaults.
    for (std::string item; std::getline(in, item, ',');) {
      size_t eq = item.find('=');
      // The test for '=' must come first: && then skips the substr calls when there is no position
      // to split at. ASSERT leaves the whole test, so later pictures are not written either.
      ASSERT_TRUE(eq != std::string::npos && ApplySetting(s, item.substr(0, eq), item.substr(eq + 1))) << item;
    }
    Paint(s);
    SavePicture(c.name);
  }
}

// CVX_SKETCH_STATE="nup=3,order=2,staple=2" (CVX_SKETCH_PNG: where to
// write, default sketch_state.png in the build folder).
TEST_F(SketchTest, PictureOfTheStateGivenInTheEnvironment) {
  const char* settings = std::getenv("CVX_SKETCH_STATE");
  // Without the variable the test is skipped rather than failed, so ordinary runs need no setup.
  if (!settings) GTEST_SKIP() << "CVX_SKETCH_STATE not set";
  CVSKETCHSTATE s = DefaultState();
  std::stringstream in(settings);
  for (std::string item; std::getline(in, item, ',');) {
    size_t eq = item.find('=');
    ASSERT_TRUE(eq != std::string::npos && ApplySetting(s, item.substr(0, eq), item.substr(eq + 1)))
        << "unknown setting: " << item;
  }
  Paint(s);
  const char* png = std::getenv("CVX_SKETCH_PNG");
  std::string path = png ? png : sketch_test::BuildDir() + "/sketch_state.png";
  // The sketch shows either the portrait or the landscape window, depending on the state, so
  // m_hwndShown must be read after Paint.
  ASSERT_TRUE(cvx::testing::SaveWindowPicture(sketch.m_hwndShown, path)) << path;
}

}  // namespace
