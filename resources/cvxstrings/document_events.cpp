// Texts of the document-event dialogs in English (US): the manual-duplex
// instructions with the step texts of the sample model's layouts (face-down
// or face-up delivery, the stack turned or not).
#include "platform/base/resource_table.h"
using namespace cvx::rc;

CVX_RESOURCE_TABLE(DocumentEventStrings, rc) {
  rc.Strings(0x0409, {
      {3144, u"Print on Both Sides Instructions"},
      {3314, u"The odd-numbered pages of your document are printing.  Remove the printed pages from the OUT tray "
             u"when printing is complete.  Follow the instructions below to print the second side of your pages."},
      {5022, u"After the even-numbered pages have printed, a message will appear on the printer's display "
             u"instructing you where to load the paper.  Follow the instructions below to print the odd-numbered "
             u"pages (second sides)."},
      // Step 1: taking the printed stack out.
      {3180, u"Without changing the orientation, remove the paper stack from the Output Bin.  Do not discard blank "
             u"sheets."},
      {3181, u"Remove the paper stack from the Output Bin and turn it around, top edge to bottom.  Do not discard "
             u"blank sheets."},
      {3182, u"Remove the paper stack from the face-up bin and turn it over, printed side down.  Do not discard "
             u"blank sheets."},
      {3183, u"Remove the paper stack from the face-up bin, turn it over and turn it around.  Do not discard blank "
             u"sheets."},
      // Step 2: loading it again.
      {3184, u"Maintaining the same orientation, insert the paper stack into Tray 1, printed side up."},
      {3185, u"Insert the turned stack into Tray 1, printed side up, with the top edge toward the device."},
      {3186, u"Insert the turned-over stack into Tray 1, printed side down."},
      {3187, u"Insert the stack into Tray 1, printed side down, with the top edge toward the device."},
      // Step 3: going on.
      {3188, u"If printing does not automatically continue, press the Go or Check button."},
      {3189, u"If printing does not automatically continue, press the Go or Check button."},
      {3190, u"Press Continue to print the second sides."},
      {3191, u"Press Continue to print the second sides."},
  });
}
