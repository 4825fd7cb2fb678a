// The empty watermark's name, " [none]", in the built-in UI languages other
// than English (which is with the English texts).
#include "platform/base/resource_table.h"
using namespace cvx::rc;

CVX_RESOURCE_TABLE(NoneByLanguage, rc) {
  rc.Strings(0x0401, {{874, u"[\u0628\u0644\u0627]"}});                  // Arabic
  rc.Strings(0x0405, {{874, u" [\u017E\u00E1dn\u00FD]"}});               // Czech
  rc.Strings(0x0804, {{874, u" [\u65E0]"}});                             // Chinese (Simplified)
  rc.Strings(0x0404, {{874, u" [\u7121]"}});                             // Chinese (Traditional)
  rc.Strings(0x0406, {{874, u" [ingen]"}});                              // Danish
  rc.Strings(0x0407, {{874, u" [kein]"}});                               // German
  rc.Strings(0x1C07, {{874, u" [kein]"}});                               // German, as the built-in list names it
  rc.Strings(0x0C0A, {{874, u" [ninguna]"}});                            // Spanish
  rc.Strings(0x040C, {{874, u" [aucun]"}});                              // French
  rc.Strings(0x040D, {{874, u" [\u05DC\u05DC\u05D0]"}});                 // Hebrew
  rc.Strings(0x0410, {{874, u" [nessuno]"}});                            // Italian
  rc.Strings(0x0411, {{874, u" [\u306A\u3057]"}});                       // Japanese
  rc.Strings(0x0412, {{874, u" [\uC5C6\uC74C]"}});                       // Korean
  rc.Strings(0x040E, {{874, u" [nincs]"}});                              // Hungarian
  rc.Strings(0x0413, {{874, u" [geen]"}});                               // Dutch
  rc.Strings(0x0414, {{874, u" [ingen]"}});                              // Norwegian
  rc.Strings(0x0415, {{874, u" [brak]"}});                               // Polish
  rc.Strings(0x0416, {{874, u" [nenhum]"}});                             // Portuguese (Brazil)
  rc.Strings(0x0419, {{874, u" [\u043D\u0435\u0442]"}});                 // Russian
  rc.Strings(0x040B, {{874, u" [ei mit\u00E4\u00E4n]"}});                // Finnish
  rc.Strings(0x041D, {{874, u" [ingen]"}});                              // Swedish
  rc.Strings(0x041E, {{874, u" [\u0E44\u0E21\u0E48\u0E21\u0E35]"}});     // Thai
  rc.Strings(0x041F, {{874, u" [yok]"}});                                // Turkish
  rc.Strings(0x0408, {{874, u" [\u03BA\u03B1\u03BC\u03AF\u03B1]"}});     // Greek
  rc.Strings(0x041B, {{874, u" [\u017Eiadny]"}});                        // Slovak
}
