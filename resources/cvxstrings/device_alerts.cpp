// Texts of the device-status alerts, in English (US) (the media mismatch
// and roll-width formats are with the pages' status alerts). A one-part
// alert is formatted with the utility's name (6977) for each "%s"; a
// composite alert puts its parts, joined with "-", into its last text.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

CVX_RESOURCE_TABLE(DeviceAlertStrings, rc) {
  rc.Strings(0x0409, {
      {5924, u"No paper is loaded in the printer."},
      {5926, u"The paper loaded in the printer does not fit the selected paper source."},
      {5933, u"%s is not running. Start %s to see the printer's status."},
      {6006, u"The printer does not answer. Check that it is switched on and connected."},
      {6121, u"The paper list of %s is out of date. Click here to update it."},
      {6966, u"The printer will print on the loaded sheet instead of a roll."},
      {6968, u"The paper selected is not loaded on any roll."},
      // Alerts of the sample printers' own status rules.
      {7430, u"Black cartridge"},
      {7431, u"Color cartridge"},
      {7432, u"Low on ink: %s."},
      {7433, u"The printer needs maintenance. Click here to start it with %s."},
      {7434, u"The front door of the printer is open."},
  });
}
