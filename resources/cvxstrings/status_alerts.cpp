// Texts of the pages' status alerts about the loaded media and rolls, and
// the named banner sizes, in English (US).
#include "platform/base/resource_table.h"
using namespace cvx::rc;

CVX_RESOURCE_TABLE(StatusAlertStrings, rc) {
  rc.Strings(0x0409, {
      // Banner papers listed under their own size names; a banner paper
      // named otherwise is handled as plain banner paper.
      {1026, u"Letter Banner Sheet"},
      {1027, u"A4 Banner Sheet"},
      {1028, u"Letter Banner Sheet (Borderless)"},
      {1029, u"A4 Banner Sheet (Borderless)"},
      {3319, u"Letter Banner Roll"},
      {3320, u"A4 Banner Roll"},
      // The job's media type, then the media the device has loaded.
      {6418, u"The selected media type (%s) does not match the media loaded in the printer (%s)."},
      {6967, u"The selected media type (%s) does not match the media loaded in the selected roll (%s)."},
      // Page width and height, the roll width (after a blank), nothing.
      {6516, u"The page (%s x %s) is larger than the loaded roll (width:%s)%s."},
      // Page width and height, the sheet's width (after a blank) and length.
      {6426, u"The page (%s x %s) is larger than the sheet loaded for manual feed (width:%s, length: %s)."},
  });
}
