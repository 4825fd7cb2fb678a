// The standard texts of the common property-sheet UI (IDS_CPSUI_*), and the
// reading of record texts that may be string ids.
#include <map>

#include "platform/base/resource.h"
#include "platform/cpsui/internal.h"

namespace cvx::cpsui {

// Turns the text fields of property-sheet records into UTF-16 strings, where a field may hold a
// pointer to text or a small integer string id. TextOf decides which of the two it was given; for
// an id it asks the supplied module first and then falls back to StandardString, which looks the
// id up in a built-in English table. Both hand back a string that owns its characters, so the
// result does not depend on how long the record lives. An id that nobody knows gives an empty
// string, not an error.
std::u16string StandardString(UINT id) {
  // Built on the first call and kept until the process ends. The ids must differ, since a map
  // keeps one entry per key, but texts may repeat: IDS_CPSUI_ADVANCED and
  // IDS_CPSUI_STDDOCPROPTVTAB both give "Advanced", so a text cannot be turned back into one id.
  static const std::map<UINT, const char16_t*> texts = {
      {IDS_CPSUI_SETUP, u"Setup"},
      {IDS_CPSUI_MORE, u"More"},
      {IDS_CPSUI_CHANGE, u"Change"},
      {IDS_CPSUI_OPTION, u"Option"},
      {IDS_CPSUI_OF, u"of"},
      {IDS_CPSUI_RANGE_FROM, u"From"},
      {IDS_CPSUI_TO, u"to"},
      {IDS_CPSUI_COLON_SEP, u": "},
      {IDS_CPSUI_PERCENT, u"%"},
      {IDS_CPSUI_PROPERTIES, u"Properties"},
      {IDS_CPSUI_DEFAULTDOCUMENT, u"Default Document"},
      {IDS_CPSUI_DOCUMENT, u"Document"},
      {IDS_CPSUI_ADVANCEDOCUMENT, u"Advanced Document"},
      {IDS_CPSUI_PRINTER, u"Printer"},
      {IDS_CPSUI_AUTOSELECT, u"Automatically Select"},
      {IDS_CPSUI_PAPER_OUTPUT, u"Paper/Output"},
      {IDS_CPSUI_GRAPHIC, u"Graphic"},
      {IDS_CPSUI_OPTIONS, u"Options"},
      {IDS_CPSUI_ADVANCED, u"Advanced"},
      {IDS_CPSUI_STDDOCPROPTAB, u"Layout"},
      {IDS_CPSUI_STDDOCPROPTVTAB, u"Advanced"},
      {IDS_CPSUI_DEVICEOPTIONS, u"Device Settings"},
      {IDS_CPSUI_FALSE, u"False"},
      {IDS_CPSUI_TRUE, u"True"},
      {IDS_CPSUI_NO, u"No"},
      {IDS_CPSUI_YES, u"Yes"},
      {IDS_CPSUI_OFF, u"Off"},
      {IDS_CPSUI_ON, u"On"},
      {IDS_CPSUI_DEFAULT, u"Default"},
      {IDS_CPSUI_ERROR, u"Error"},
      {IDS_CPSUI_NONE, u"None"},
      {IDS_CPSUI_NOT, u"Not"},
      {IDS_CPSUI_EXIST, u"Exist"},
      {IDS_CPSUI_NOTINSTALLED, u"Not Installed"},
      {IDS_CPSUI_ORIENTATION, u"Orientation"},
      {IDS_CPSUI_SCALING, u"Scaling"},
      {IDS_CPSUI_NUM_OF_COPIES, u"Copy Count"},
      {IDS_CPSUI_SOURCE, u"Paper Source"},
      {IDS_CPSUI_PRINTQUALITY, u"Print Quality"},
      {IDS_CPSUI_RESOLUTION, u"Resolution"},
      {IDS_CPSUI_COLOR_APPERANCE, u"Color Appearance"},
      {IDS_CPSUI_DUPLEX, u"Duplex"},
      {IDS_CPSUI_TTOPTION, u"TrueType Font"},
      {IDS_CPSUI_FORMNAME, u"Paper Size"},
      {IDS_CPSUI_ICM, u"Image Color Management"},
      {IDS_CPSUI_ICMMETHOD, u"ICM Method"},
      {IDS_CPSUI_ICMINTENT, u"ICM Intent"},
      {IDS_CPSUI_MEDIA, u"Media"},
      {IDS_CPSUI_DITHERING, u"Dithering"},
      {IDS_CPSUI_PORTRAIT, u"Portrait"},
      {IDS_CPSUI_LANDSCAPE, u"Landscape"},
      {IDS_CPSUI_ROT_LAND, u"Rotated Landscape"},
      {IDS_CPSUI_COLLATE, u"Collate"},
      {IDS_CPSUI_COLLATED, u"Collated"},
      {IDS_CPSUI_PRINTFLDSETTING, u"Print Field Setting"},
      {IDS_CPSUI_DRAFT, u"Draft"},
      {IDS_CPSUI_LOW, u"Low"},
      {IDS_CPSUI_MEDIUM, u"Medium"},
      {IDS_CPSUI_HIGH, u"High"},
      {IDS_CPSUI_PRESENTATION, u"Presentation"},
      {IDS_CPSUI_COLOR, u"Color"},
      {IDS_CPSUI_GRAYSCALE, u"Grayscale"},
      {IDS_CPSUI_MONOCHROME, u"Monochrome"},
      {IDS_CPSUI_SIMPLEX, u"None"},
      {IDS_CPSUI_HORIZONTAL, u"Flip on Short Edge"},
      {IDS_CPSUI_VERTICAL, u"Flip on Long Edge"},
      {IDS_CPSUI_LONG_SIDE, u"Long Side"},
      {IDS_CPSUI_SHORT_SIDE, u"Short Side"},
      {IDS_CPSUI_TT_PRINTASGRAPHIC, u"Download as Bit Image"},
      {IDS_CPSUI_TT_DOWNLOADSOFT, u"Download as Soft Font"},
      {IDS_CPSUI_TT_DOWNLOADVECT, u"Download as Outline Font"},
      {IDS_CPSUI_TT_SUBDEV, u"Substitute with Device Font"},
      {IDS_CPSUI_ICM_BLACKWHITE, u"Black and White"},
      {IDS_CPSUI_ICM_NO, u"No Image Color Management"},
      {IDS_CPSUI_ICM_YES, u"Image Color Management"},
      {IDS_CPSUI_STANDARD, u"Standard"},
      {IDS_CPSUI_OUTPUTBIN, u"Output Bin"},
      {IDS_CPSUI_QUALITY_SETTINGS, u"Quality Settings"},
      {IDS_CPSUI_NUP, u"Pages per Sheet"},
      {IDS_CPSUI_PAGEORDER, u"Page Order"},
      {IDS_CPSUI_FRONTTOBACK, u"Front to Back"},
      {IDS_CPSUI_BACKTOFRONT, u"Back to Front"},
      {IDS_CPSUI_INSTALLED, u"Installed"},
      {IDS_CPSUI_INSTALLABLE_OPTION, u"Installable Options"},
      {IDS_CPSUI_UPPER_TRAY, u"Upper Tray"},
      {IDS_CPSUI_LOWER_TRAY, u"Lower Tray"},
      {IDS_CPSUI_MIDDLE_TRAY, u"Middle Tray"},
      {IDS_CPSUI_MANUAL_TRAY, u"Manual Feed"},
      {IDS_CPSUI_ENVELOPE_TRAY, u"Envelope Feed"},
      {IDS_CPSUI_TRACTOR_TRAY, u"Tractor Feed"},
      {IDS_CPSUI_SMALLFMT_TRAY, u"Small Format"},
      {IDS_CPSUI_LARGEFMT_TRAY, u"Large Format"},
      {IDS_CPSUI_LARGECAP_TRAY, u"Large Capacity"},
      {IDS_CPSUI_CASSETTE_TRAY, u"Cassette"},
      {IDS_CPSUI_DEFAULT_TRAY, u"Automatically Select"},
      {IDS_CPSUI_FORMSOURCE, u"Form To Tray Assignment"},
      {IDS_CPSUI_MANUALFEED, u"Manual Paper Feed"},
      {IDS_CPSUI_PRINTERMEM_KB, u"Printer Memory (KB)"},
      {IDS_CPSUI_PRINTERMEM_MB, u"Printer Memory (MB)"},
      {IDS_CPSUI_PAGEPROTECT, u"Page Protection"},
      {IDS_CPSUI_HALFTONE_SETUP, u"Halftone Setup"},
      {IDS_CPSUI_NUP_NORMAL, u"1"},
      {IDS_CPSUI_NUP_TWOUP, u"2"},
      {IDS_CPSUI_NUP_FOURUP, u"4"},
      {IDS_CPSUI_NUP_SIXUP, u"6"},
      {IDS_CPSUI_NUP_NINEUP, u"9"},
      {IDS_CPSUI_NUP_SIXTEENUP, u"16"},
      {IDS_CPSUI_NUP_BOOKLET, u"Booklet"},
  };
  // Uses find and not operator[], which a const map lacks and which would add an entry for an
  // unknown id.
  auto it = texts.find(id);
  // No entry in the table is empty, so an empty answer from here means that the id is unknown.
  return it == texts.end() ? std::u16string() : std::u16string(it->second);
}

// The module matters only when the field holds an id; text given by pointer is copied as it
// stands.
std::u16string TextOf(LPCWSTR text, HINSTANCE module) {
  // Must come before the id test: null would otherwise count as id 0 and be looked up.
  if (!text) return {};
  auto id = reinterpret_cast<ULONG_PTR>(text);
  // Windows packs an id into a pointer by leaving everything above the low 16 bits zero. So 0xFFFF
  // is still an id, while 0x10000 and above is the address of a terminated string.
  if (id >= 0x10000) return text;
  if (module) {
    WCHAR buf[512] = {};
    // LoadStringW returns the number of characters copied, and 0 when the module has no such
    // string. A text of the module's own therefore wins over the standard one with the same id,
    // and one longer than 511 characters is cut to fit the buffer with its terminator.
    if (LoadStringW(module, (UINT)id, buf, 512) > 0) return buf;
  }
  // Reached with no module or when the module does not know the id.
  return StandardString((UINT)id);
}

}  // namespace cvx::cpsui
