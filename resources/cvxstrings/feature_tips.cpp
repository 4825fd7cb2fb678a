// Texts of the constraint engine's feature tips, in English (US): the
// confirmation box, the tip icons' title, the margin messages, and the
// messages of the sample models' constraint rules.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

CVX_RESOURCE_TABLE(FeatureTipStrings, rc) {
  rc.Strings(0x0409, {
      {5452, u"This setting was changed to work with your other choices:"},
      {5479, u"Clipping the contents by the margins does not work with this choice."},
      {5480, u"Printing without margins does not work with this choice."},
      {5800, u"Your choice does not work with some of the current settings:"},
      {5801, u"Click OK to change those settings, or Cancel to keep them and undo your choice."},
      {6611, u"Printing with standard margins does not work with this choice."},
      // the sample models' rules (their helper document)
      {7410, u"Maximum Detail is turned off: transparencies print at the normal resolution."},
      {7411, u"EconoMode is turned off while Maximum Detail is on."},
  });
}
