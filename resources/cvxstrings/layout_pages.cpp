// Texts of the Finishing, Job Storage and Features pages that the pages
// load without a fallback of their own: the entries of their lists and the
// descriptions of the job retention modes, in English (US).
#include "platform/base/resource_table.h"
using namespace cvx::rc;

CVX_RESOURCE_TABLE(LayoutPageStrings, rc) {
  rc.Strings(0x0409, {
      {146, u"Manually"},  // two-sided printing turned over by hand
      {175, u"Jobs are printed and not kept on the printer."},
      {176, u"Prints one copy and keeps the rest at the printer until you release them from its control panel."},
      {177, u"Keeps the job at the printer until you release it from the control panel, with a PIN if you give one."},
      {178, u"Prints the job and keeps a copy at the printer for more copies later."},
      {179, u"Keeps the job at the printer, to be printed from the control panel at any time."},
      {700, u"Right, then Down"},
      {701, u"Down, then Right"},
      {702, u"Left, then Down"},
      {703, u"Down, then Left"},
      {763, u"Off"},
      {764, u"Left Binding"},
      {765, u"Right Binding"},
      {3091, u"&Pages per Sheet and Posters"},
      {3300, u"1 page per sheet"},
      {3301, u"2 pages per sheet"},
      {3302, u"4 pages per sheet"},
      {3303, u"6 pages per sheet"},
      {3304, u"9 pages per sheet"},
      {3305, u"16 pages per sheet"},
  });
}
