// The services string module's English texts: the ones the page has no
// built-in text for (job names, the warning and error boxes) and those it
// shows most.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

CVX_RESOURCE_TABLE(ServicesStrings, rc) {
  rc.Strings(0x0409, {
      {61, u"Clean Printheads"},
      {85, u"Make sure the printer is on and loaded with plain white paper before you continue."},
      {86, u"Select a pattern in each of the four sets before you continue."},
      {88, u"Maintenance"},
      {89, u"Alignment Selections"},
      {90, u"Alignment Check Page"},
      {91, u"Prime Printheads"},
      {149, u"Align Printheads"},
      {155, u"Device Maintenance"},
      {170, u"Help with Printer Lights"},
      {171, u"Device Maintenance"},
      {227, u"Print Configuration Page"},
      {235, u"Unable to perform the operation"},
      {271, u"&Internet Services"},
      {273, u"Device services"},
      {274, u"The program for this service is not installed or cannot be started."},
      {320, u"About This Driver"},
      {322, u"Version:"},
  });
}
