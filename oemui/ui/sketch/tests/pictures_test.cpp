// Pictures of the sketch in several states, written into the build folder
// for a person to look at.
#include "oemui/ui/sketch/tests/sketch_fixture.h"

namespace {

using sketch_test::SketchTest;

TEST_F(SketchTest, PicturesOfSeveralStates) {
  struct Case {
    const char* name;
    void (*set)(CVSKETCHSTATE&);
  };
  const Case cases[] = {
      {"letter_portrait", [](CVSKETCHSTATE&) {}},
      {"letter_landscape", [](CVSKETCHSTATE& s) { s.nOrientation = 2; }},
      {"four_up_order1_borders", [](CVSKETCHSTATE& s) { s.nNUpCode = 3; s.nPageOrder = 1; s.bPageBorders = TRUE; }},
      {"booklet_left", [](CVSKETCHSTATE& s) { s.nBooklet = 1; s.nDuplex = 2; }},
      {"duplex_long_staple2_punch", [](CVSKETCHSTATE& s) { s.nDuplex = 2; s.nStaple = 2; s.nPunch = 2; s.nPunchUnit = 2; }},
      {"watermark", [](CVSKETCHSTATE& s) {
         s.bNoWatermark = FALSE;
         std::u16string t = u"Confidential";
         std::copy(t.begin(), t.end(), s.Watermark.szText);
         std::u16string f = u"Arial";
         std::copy(f.begin(), f.end(), s.Watermark.szFont);
         s.Watermark.nColor = 1;
       }},
      {"poster_2x2", [](CVSKETCHSTATE& s) { s.bPoster = TRUE; s.nPosterTiles = 0; s.nPosterGrid = 2; s.abTiles[1] = FALSE; s.abTiles[2] = FALSE; }},
      {"covers", [](CVSKETCHSTATE& s) { s.bFrontCover = TRUE; s.bBackCover = TRUE; s.bBackCoverFeeder = TRUE; }},
      {"fold_trifold", [](CVSKETCHSTATE& s) { s.nFold = 1; }},
      {"economode", [](CVSKETCHSTATE& s) { s.nEconomode = 3; }},
      {"envelope_2up", [](CVSKETCHSTATE& s) { s.bEnvelope = TRUE; s.nNUpCode = 2; }},
      {"banner", [](CVSKETCHSTATE& s) { s.bBanner = TRUE; }},
      {"roll", [](CVSKETCHSTATE& s) { s.bLargeFormat = TRUE; s.bRollFed = TRUE; s.bAutoCutter = TRUE; s.nPdl = 5; s.nPaperWidth = 6100; s.nPaperHeight = 9140; }},
      {"cutsheet", [](CVSKETCHSTATE& s) { s.bLargeFormat = TRUE; s.bRollFed = FALSE; s.nPdl = 5; }},
      {"sixteen_up", [](CVSKETCHSTATE& s) { s.nNUpCode = 6; s.bPageBorders = TRUE; }},
  };
  for (const Case& c : cases) {
    CVSKETCHSTATE s = DefaultState();
    c.set(s);
    Paint(s);
    SavePicture(c.name);
  }
}

}  // namespace
