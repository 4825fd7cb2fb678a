// The pre-configuration vocabulary: item names, aliases, value tables both
// ways, the items of the private DEVMODE, and the printer-data store.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/device/preconfig.h"
#include "platform/unidrv/printoemui.h"

namespace cvxpcf {
namespace {

// A translation row: configuration keyword, driver text, number.
struct Row {
  // Text the configuration uses for the value; the import searches this column and the export
  // returns it.
  const char16_t* keyword;
  // Option keyword on the driver's side. In most of the DEVMODE tables it is the literal word
  // "NULL", because only the number is used there; kBooklet is an exception, since its text is
  // accepted as input too.
  const char16_t* text;
  // Value for the DEVMODE field. The tables that translate text to text leave it 0, so FindNumber
  // is meaningful only on the DEVMODE tables.
  int number;
};
struct Table {
  // Points at one of the constant arrays below and owns nothing, so a Table can be copied freely
  // and the row pointers found through it stay valid for the life of the module.
  const Row* rows;
  size_t count;
};
// Takes the row count from the array type, so a row added to a table is searched without a count
// to update elsewhere.
template <size_t N>
constexpr Table T(const Row (&rows)[N]) {
  return {rows, N};
}

// BStorePreConfigValue uses this list to choose the printer-data key: a "Printing" name found here
// goes under kDevModeItemsKey, any other under kOptItemsKey. Orientation and NUpChoice are absent,
// so they are stored as option items although IWriteDevModeItem can write them.
const char16_t* const kDevModeItems[] = {
    u"Watermarks",       u"WMColor",          u"WMShadeLevel",          u"WMFontStyle",
    u"WMFontEscapement", u"WMCustomAngle",    u"WMFont",                u"WMFontSize",
    u"Duplex",           u"DuplexEdge",       u"NUpBordersChoice",      u"NUpPageOrderChoice",
    u"JobRetentionModeChoice", u"FitToOtherSizeChoice", u"ScalePageChoice", u"ScaleChoice",
    u"UseDiffFirstPageChoice", u"BackCoverChoice", u"BookletPrintingChoice", u"CVHueGuard",
    u"WMFirstPageOnly",  u"PrintQuality"};

// Not the same set as kDevModeItems: Orientation, NUpChoice and PrintColorAsGray are added, Duplex
// and PrintQuality are left out. A new item may have to be entered in both lists.
const char16_t* const kWatermarkLayoutItems[] = {
    u"Watermarks",       u"WMColor",          u"WMShadeLevel",          u"WMFontStyle",
    u"WMFontEscapement", u"WMCustomAngle",    u"WMFont",                u"WMFontSize",
    u"NUpBordersChoice", u"NUpPageOrderChoice", u"JobRetentionModeChoice", u"FitToOtherSizeChoice",
    u"ScalePageChoice",  u"ScaleChoice",      u"UseDiffFirstPageChoice", u"BackCoverChoice",
    u"BookletPrintingChoice", u"CVHueGuard",  u"WMFirstPageOnly",       u"Orientation",
    u"DuplexEdge",       u"NUpChoice",        u"PrintColorAsGray"};

const char16_t* const kMediaSourceItems[] = {
    u"MediaType",  u"MediaTypeRest", u"InputBin",         u"InputBinRest",  u"BackCoverTrayChoice",
    u"BackCoverMediaTypeSetting", u"MirrorPrint", u"NegativePrint", u"TargetSizeChoice", u"LanguageLevel",
    u"PrintQuality"};

// Feature keyword, configuration name.
const char16_t* const kPrintingAliases[][2] = {
    {u"CVHueGuard_Text_NeutralGrays", u"CVHueGuard_Text_NeutralGrays"},
    {u"CVHueGuard_Text_Halftone", u"CVHueGuard_Text_Halftone"},
    {u"CVHueGuard_Graphics_Halftone", u"CVHueGuard_Graphics_Halftone"},
    {u"CVHueGuard_Graphics_NeutralGrays", u"CVHueGuard_Graphics_NeutralGrays"},
    {u"CVHueGuard_Photo_Halftone", u"CVHueGuard_Photo_Halftone"},
    {u"CVHueGuard_Photo_NeutralGrays", u"CVHueGuard_Photo_NeutralGrays"},
    {u"CVHueGuard_ColorOptions_EdgeControl", u"CVHueGuard_ColorOptions_EdgeControl"},
    {u"CVHueGuard_Photo_RGBColor", u"CVHueGuard_Photo_SRGBColor"},
    {u"CVHueGuard_Text_RGBColor", u"CVHueGuard_Text_SRGBColor"},
    {u"CVHueGuard_Graphics_RGBColor", u"CVHueGuard_Graphics_SRGBColor"},
    {u"ColorMode", u"PrintColorAsGray"},
    {u"CVPrintInGrayScale", u"Option"},
    {u"JCLCVPrintInGrayScale", u"Option"},
    {u"RETChoice", u"RetChoice"},
    {u"JCLRETChoice", u"RetChoice"},
    {u"PrintAllTextAsBlack", u"TextAsBlack"},
    {u"TTAsBitmapsSetting", u"TTAsBitmapSetting"},
    {u"MEt", u"MetChoice"},
    {u"GraphicsMode", u"RasterizationChoice"},
    {u"Stapling", u"StaplerChoice"},
    {u"Stapling", u"Stapling"},
    {u"StapleLocation", u"Stapling"},
    {u"Mirrored Output", u"MirrorPrint"},
    {u"Economode", u"EconoMode"},
    {u"CVEmulateTonerlineMargins", u"CVEmulateTLMargins"},
    {u"CVSymmetricMargins", u"CVSymmetricalMargins"},
    {u"CVDryTime", u"DryTime"},
    {u"JCLCVDryTime", u"DryTime"},
    {u"JCLEconomode", u"EconoMode"},
    {u"CVInkVolume", u"InkVolume"},
    {u"JCLCVInkVolume", u"InkVolume"},
    {u"CVInputColorSpace", u"CVInputColorSpace"},
};

// ---- physical tables
const Row kInstalledFlag[] = {{u"NotInstalled", u"FALSE", 0}, {u"Installed", u"TRUE", 0}};
// The accessories' own keys are made up for the stand-in configuration;
// what counts is the option keyword each one installs.
const Row kAccessory[] = {
    {u"NotInstalled", u"NotInstalled", 0}, {u"ACC-02", u"500Stacker", 0},   {u"ACC-03", u"500Stacker", 0},
    {u"ACC-04", u"500Stapler", 0},         {u"ACC-05", u"500Stapler", 0},   {u"ACC-06", u"MBM5S", 0},
    {u"ACC-07", u"3000Stacker", 0},        {u"ACC-08", u"3000Stacker", 0},  {u"ACC-09", u"3000Stapler", 0},
    {u"ACC-10", u"3000Stapler", 0},        {u"ACC-11", u"3000Stapler", 0},  {u"ACC-12", u"MultiFunctionFinisher", 0},
    {u"ACC-13", u"MBM7", 0},               {u"ACC-14", u"MBM8", 0},         {u"ACC-15", u"MultiFunctionFinisher", 0},
    {u"ACC-16", u"500Stapler", 0},         {u"MAILBOX", u"MBM3Mailbox", 0}, {u"STACKER", u"MBM3Stacker", 0},
    {u"FUNCTION SEPARATOR", u"MBM3FunctionSeparator", 0}, {u"ACC-20", u"750Stapler", 0},
    {u"ACC-21", u"500Stapler", 0}};
// One keyword for each text, so the value survives import and export unchanged: Enabled becomes
// Installed and comes back as Enabled.
const Row kJobRetention[] = {{u"Enabled", u"Installed", 0}, {u"Disabled", u"NotInstalled", 0}};
const Row kLargePaper[] = {{u"FALSE", u"NotInstalled", 0}, {u"TRUE", u"Installed", 0}};
const Row kManualDuplex[] = {{u"Enabled", u"True", 0}, {u"Disabled", u"False", 0}};
// Used on import only: PhysicalTable refuses this feature when asked for the reverse direction.
const Row kDocumentTab[] = {{u"Enable", u"True", 0}, {u"Disable", u"False", 0}};

// ---- printing tables
const Row kOnOff[] = {{u"ON", u"TRUE", 0}, {u"OFF", u"FALSE", 0}};
const Row kRasterization[] = {{u"RasterizationAuto", u"Automatic", 0},
                              {u"RasterizationVector", u"CVGL2MODE", 0},
                              {u"RasterizationGRaster", u"RASTERMODE", 0},
                              {u"RasterizationRaster", u"Send Page as Raster", 0}};
// The plain B names differ on the two sides. Configuration "B4" means the driver's "B4_ISO", while
// the driver's own "B4" is "B4_JIS" in the configuration; B5 follows the same pattern. Passing
// such a name through untranslated would therefore select another paper.
const Row kPaperSize[] = {{u"DBL_JAPANESE_POSTCARD", u"DBL_JAPANESE_POSTCARD_ROTATED", 0},
                          {u"B4", u"B4_ISO", 0},
                          {u"B4_JIS", u"B4", 0},
                          {u"B5", u"B5_ISO", 0},
                          {u"B5_JIS", u"B5", 0},
                          {u"A6_CARD", u"A6", 0},
                          {u"A4_BANNER", u"CV_BANNER_A4", 0},
                          {u"LETTER_BANNER", u"CV_BANNER_LETTER", 0},
                          {u"CUSTOMIZE", u"Custom", 0}};
// Here the driver text is itself a number, so BackToFront becomes the string "1". The numeric twin
// kPageOrder serves the DEVMODE field.
const Row kPageOrderText[] = {{u"FrontToBack", u"0", 0}, {u"BackToFront", u"1", 1}};
// Both columns are compared as whole strings, ignoring case, so the spelling of each text has to
// match the driver's option keyword exactly.
const Row kOutputBin[] = {{u"Auto", u"Auto", 0},           {u"Top", u"Upper", 0},
                          {u"Left", u"Left", 0},           {u"Mailbox1", u"OutputBin1", 0},
                          {u"Mailbox2", u"OutputBin2", 0}, {u"Mailbox3", u"OutputBin3", 0},
                          {u"Mailbox4", u"OutputBin4", 0}, {u"Mailbox5", u"OutputBin5", 0},
                          {u"Mailbox6", u"OutputBin6", 0}, {u"Mailbox7", u"OutputBin7", 0},
                          {u"Mailbox8", u"OutputBin8", 0}, {u"Stapler", u"Stapler", 0},
                          {u"Stacker", u"Stacker", 0},     {u"Collator", u"Collator", 0},
                          {u"Separator", u"Seperator", 0}, {u"Stacker-Stapled", u"StackerStapled", 0}};
// Keyword and text are equal, so the table works as a list of accepted values: "10" is passed on,
// while "12" finds no row and BMapPrintingValue returns FALSE.
const Row kDryTime[] = {{u"-15", u"-15", 0}, {u"-10", u"-10", 0}, {u"-5", u"-5", 0}, {u"0", u"0", 0},
                        {u"5", u"5", 0},     {u"10", u"10", 0},   {u"15", u"15", 0}, {u"20", u"20", 0},
                        {u"25", u"25", 0},   {u"30", u"30", 0}};
const Row kInkVolume[] = {{u"Heavier", u"Heavier", 0}, {u"Heavy", u"Heavy", 0}, {u"Normal", u"Normal", 0},
                          {u"Light", u"Light", 0},     {u"Lighter", u"Lighter", 0}};
const Row kMediaType[] = {{u"CV_PREMIUM_PAPER", u"CV_PREM_INKJET_PAPER", 0}};
// Two tray capacities share one driver tray. On export FindText takes the first row, so Tray3 is
// always written as Tray3_500, even if Tray3_1500 was imported.
const Row kInputBin[] = {{u"Tray3_500", u"Tray3", 0},  {u"Tray3_1500", u"Tray3", 0}, {u"Tray4_500", u"Tray4", 0},
                         {u"Tray4_1500", u"Tray4", 0}, {u"Tray5_500", u"Tray5", 0}, {u"Tray5_1500", u"Tray5", 0}};

// ---- tables of the DEVMODE items (keyword, second text, number)
const Row kOrientation[] = {{u"Portrait", u"NULL", 1},        {u"Landscape", u"NULL", 2},
                            {u"Landscape_CC90", u"NULL", 2},  {u"Landscape_CC270", u"NULL", 2},
                            {u"RotatedPortrait", u"NULL", 1}, {u"RotatedLandscape", u"NULL", 2}};
// The numbers equal DMDUP_SIMPLEX, DMDUP_VERTICAL and DMDUP_HORIZONTAL, which the Duplex item and
// IComputeDuplexFlip compare sDuplex with.
const Row kDuplexEdge[] = {{u"OFF", u"NULL", 1}, {u"LongEdge", u"NULL", 2}, {u"ShortEdge", u"NULL", 3}};
// Row order matters as well as the numbers: ExportDevModeValue indexes this table directly with
// the option item's selection.
const Row kPageOrder[] = {{u"FrontToBack", u"NULL", 0}, {u"BackToFront", u"NULL", 1}};
const Row kJobRetentionMode[] = {{u"OFF", u"NULL", 0},          {u"ProofNHold", u"NULL", 1},
                                 {u"PrivatePrint", u"NULL", 2}, {u"QuickCopy", u"NULL", 3},
                                 {u"StoreJob", u"NULL", 4}};
// Two tables in one: rows 0 and 1 belong to FitToOtherSizeChoice, rows 2 and 3 to ScalePageChoice.
// The numbers repeat, so callers must pass the matching row range, and a row inserted here shifts
// those ranges.
const Row kFitScale[] = {{u"PrintActualSize", u"NULL", 0},
                         {u"FitToOtherSize", u"NULL", 1},
                         {u"FitWithoutScaling", u"NULL", 0},
                         {u"ScaleToFit", u"NULL", 1}};
// Row 0 must stay Gray: IWriteDevModeItem takes its number directly as the watermark colour when
// the colour mode is monochrome.
const Row kWMColor[] = {{u"Gray", u"NULL", 0},  {u"Red", u"NULL", 1},  {u"Yellow", u"NULL", 2},  {u"Green", u"NULL", 3},
                        {u"Cyan", u"NULL", 4},  {u"Blue", u"NULL", 5}, {u"Magenta", u"NULL", 6}};
const Row kWMShade[] = {{u"Lightest", u"NULL", 0},    {u"VeryLight", u"NULL", 1}, {u"Light", u"NULL", 2},
                        {u"MediumLight", u"NULL", 3}, {u"Medium", u"NULL", 4},    {u"MediumDark", u"NULL", 5},
                        {u"Dark", u"NULL", 6},        {u"VeryDark", u"NULL", 7},  {u"Darkest", u"NULL", 8}};
// Vertical and Custom share number 2 and differ only in the angle stored beside it. The export
// finds the last row and writes Custom; the angle of 90 is then carried by WMCustomAngle.
const Row kWMEscapement[] = {{u"Diagonal", u"NULL", 0}, {u"Horizontal", u"NULL", 1}, {u"Vertical", u"NULL", 2},
                             {u"Custom", u"NULL", 2}};
const Row kWMStyle[] = {{u"Regular", u"NULL", 0}, {u"Bold", u"NULL", 1}, {u"Italic", u"NULL", 2},
                        {u"BoldItalic", u"NULL", 3}};
// NoPages and AllPages share number 0; what separates them on import is dwWatermarkOn. The export
// picks the last match, so 0 is written as AllPages.
const Row kWMFirstPage[] = {{u"NoPages", u"NULL", 0}, {u"AllPages", u"NULL", 0}, {u"FirstPageOnly", u"NULL", 1}};
// The number is a position in the list, not a count of pages: FourUp is 3 and SixUp is 4. Code
// that tests dwPagesPerSheet has to use these positions.
const Row kNupChoice[] = {{u"OneUp", u"NULL", 1}, {u"TwoUp", u"NULL", 2},  {u"FourUp", u"NULL", 3},
                          {u"SixUp", u"NULL", 4}, {u"NineUp", u"NULL", 5}, {u"SixteenUp", u"NULL", 6}};
const Row kNupBorders[] = {{u"NoBorders", u"NULL", 0}, {u"PrintBorders", u"NULL", 1}};
const Row kNupOrder[] = {{u"RightThenDown", u"NULL", 0}, {u"DownThenRight", u"NULL", 1},
                         {u"LeftThenDown", u"NULL", 2},  {u"DownThenLeft", u"NULL", 3}};
const Row kBooklet[] = {{u"Off", u"OFF", 0}, {u"LeftEdge", u"ON", 1}, {u"RightEdge", u"Reverse", 2}};
const Row kEconoMode[] = {{u"FALSE", u"OFF", 2}, {u"TRUE", u"ON", 3}};
// Number 1 is the value the WMColor branch of IWriteDevModeItem tests for to force a gray
// watermark.
const Row kColorMode[] = {{u"Mono", u"NULL", 1}, {u"24bpp", u"NULL", 2}};

// Searches rows [from, to) and returns the first match, or null. The end is also limited by the
// row count, so the default SIZE_MAX means the whole table.
const Row* FindKeyword(Table t, const std::u16string& keyword, size_t from = 0, size_t to = SIZE_MAX) {
  for (size_t i = from; i < t.count && i < to; i++)
    if (Same(t.rows[i].keyword, keyword)) return &t.rows[i];
  return nullptr;
}
// The first row wins when several keywords share a text, which decides the keyword an export
// writes for an ambiguous option.
const Row* FindText(Table t, const std::u16string& text) {
  for (size_t i = 0; i < t.count; i++)
    if (Same(t.rows[i].text, text)) return &t.rows[i];
  return nullptr;
}
// The last row with that number among rows [from, to).
const Row* FindNumber(Table t, long n, size_t from = 0, size_t to = SIZE_MAX) {
  // The scan goes on after a hit so that later rows override earlier ones; stopping at the first
  // would turn 0 in kWMFirstPage into NoPages instead of AllPages.
  const Row* found = nullptr;
  for (size_t i = from; i < t.count && i < to; i++)
    if (t.rows[i].number == n) found = &t.rows[i];
  return found;
}

bool InList(const char16_t* const* list, size_t n, const std::u16string& name) {
  for (size_t i = 0; i < n; i++)
    if (Same(list[i], name)) return true;
  return false;
}

// Table of a physical feature; reverse: only those with a way back.
bool PhysicalTable(const std::u16string& feature, Table* t, bool reverse) {
  // The table is chosen by feature name, and *t is left untouched when the result is false. The
  // accessory features are refused in reverse because several accessory keywords share one option;
  // BFindAccessoryValue walks those rows instead.
  if (Same(feature, u"BinderUnit") || Same(feature, u"ScannerChoice") || Same(feature, u"CollationUnit")) {
    *t = T(kInstalledFlag);
  } else if (!reverse && (Same(feature, u"AccessoryOutputBins") || Same(feature, u"CVPunchUnitType") ||
                          Same(feature, u"CVPostInsertionKit") || Same(feature, u"OptionalPaperSources"))) {
    *t = T(kAccessory);
  } else if (Same(feature, u"JobRetention")) {
    *t = T(kJobRetention);
  } else if (Same(feature, u"ScaleFromLargePaper")) {
    *t = T(kLargePaper);
  } else if (Same(feature, u"ManualDuplex")) {
    *t = T(kManualDuplex);
  } else if (!reverse && Same(feature, u"CVDisplayDocUITab")) {
    *t = T(kDocumentTab);
  } else {
    return false;
  }
  return true;
}

// Works like PhysicalTable for the printing items. With reverse set, MediaType has no table, so a
// media type is translated on import but not on export.
bool PrintingTable(const std::u16string& item, Table* t, bool reverse) {
  if (Same(item, u"RetChoice") || Same(item, u"MetChoice")) *t = T(kOnOff);
  else if (Same(item, u"RasterizationChoice")) *t = T(kRasterization);
  else if (Same(item, u"PaperSize") || Same(item, u"TargetSizeChoice")) *t = T(kPaperSize);
  else if (Same(item, u"PageOrder")) *t = T(kPageOrderText);
  else if (Same(item, u"OutputBin")) *t = T(kOutputBin);
  else if (Same(item, u"DryTime")) *t = T(kDryTime);
  else if (Same(item, u"InkVolume")) *t = T(kInkVolume);
  else if (!reverse && Same(item, u"MediaType")) *t = T(kMediaType);
  else if (Same(item, u"InputBin")) *t = T(kInputBin);
  else return false;
  return true;
}

// Cuts the text to cch - 1 characters and always terminates it. The capacity is counted in
// characters and must be at least 1, since cch - 1 would wrap around at 0.
void CopyText(WCHAR* dst, size_t cch, const std::u16string& text) {
  size_t n = text.size() < cch - 1 ? text.size() : cch - 1;
  std::memcpy(dst, text.data(), n * sizeof(WCHAR));
  dst[n] = 0;
}

}  // namespace

// The decimal digits and the minus sign are ASCII, so widening them one by one gives correct
// UTF-16.
std::u16string DecimalText(long n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Parses leading decimal digits as strtol does: "12pt" gives 12, while empty or non-numeric text
// gives 0. A caller cannot tell a bad value from a real zero.
long DecimalValue(const std::u16string& value) {
  std::string narrow;
  // A character beyond ASCII becomes a question mark, which ends the number there instead of being
  // cut down to a byte that might look like a digit.
  for (char16_t c : value) narrow.push_back(c < 0x80 ? (char)c : '?');
  long n = std::strtol(narrow.c_str(), nullptr, 10);
  // The fields are 16 or 32 bits wide: a value outside stays outside.
  if (n > 0x7FFFFFFFL) n = 0x7FFFFFFFL;
  // The lower limit is -2147483647, symmetric with the upper one, so the result fits a 32-bit
  // field whatever the width of long.
  if (n < -0x7FFFFFFFL) n = -0x7FFFFFFFL;
  return n;
}

// An empty list stands for both a failed query and a feature without options.
std::vector<std::u16string> Keywords(OEMCUIPPARAM* p, LPCWSTR pszFeature, DWORD dwMode) {
  std::vector<std::u16string> list;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, pszFeature, &ppsz, &c, dwMode) == CV_OPT_OK && ppsz != nullptr) {
    // A null entry becomes an empty string instead of being skipped, so positions in the list
    // still match the driver's option indexes.
    for (DWORD i = 0; i < c; i++) list.emplace_back(ppsz[i] != nullptr ? ppsz[i] : u"");
    CCVCommon::VFreeStringArray(ppsz, c);
  }
  return list;
}

// Same handling as Keywords, so the two lists can be matched by index as long as both calls report
// the same options.
std::vector<std::u16string> DisplayNames(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  std::vector<std::u16string> list;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionDisplayNames(p, pszFeature, &ppsz, &c) == CV_OPT_OK && ppsz != nullptr) {
    for (DWORD i = 0; i < c; i++) list.emplace_back(ppsz[i] != nullptr ? ppsz[i] : u"");
    CCVCommon::VFreeStringArray(ppsz, c);
  }
  return list;
}

std::u16string CurrentOption(OEMCUIPPARAM* p, const std::u16string& feature) {
  LPWSTR psz = nullptr;
  std::u16string option;
  if (CCVCommon::IGetFeatureOption(p, feature.c_str(), &psz) == CV_OPT_OK && psz != nullptr) option = psz;
  // The string is released whenever one was returned, whatever the result code, because the test
  // above accepts it only on CV_OPT_OK.
  if (psz != nullptr) LocalFree(psz);
  return option;
}

// Without a tilde find returns npos and the whole keyword is kept; "Tray1~Tray2" gives "Tray1".
std::u16string FirstToken(const std::u16string& keyword) { return keyword.substr(0, keyword.find(u'~')); }

// Goes from a public item number back to the feature keyword by way of the keyword in the item's
// user data. The result is empty when the item, its user data or the keyword is absent.
std::u16string PublicItemFeature(OEMCUIPPARAM* p, int iPublic) {
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(p, (BYTE)iPublic, 0, &pItem) != CV_OPT_OK) return {};
  const auto* ud = reinterpret_cast<const USERDATA*>(pItem->UserData);
  if (ud == nullptr || ud->pKeyWordName == nullptr) return {};
  std::u16string keyword;
  // The cast to unsigned char prevents sign extension: byte 0xE4 becomes 0x00E4, not 0xFFE4.
  for (const char* c = ud->pKeyWordName; *c != 0; c++) keyword.push_back((unsigned char)*c);
  return keyword;
}

namespace {

// Public item numbers of the features that the core's public items stand for.
struct PublicItem {
  const char16_t* feature;
  int number;
};
// The reverse of PublicItemFeature for a fixed set of features. All these numbers are nonzero,
// which lets IPublicItemOf return 0 for "not a public item".
const PublicItem kPublicItems[] = {{u"PaperSize", DMPUB_FORMNAME}, {u"NUpChoice", DMPUB_NUP},
                                   {u"PageOrder", DMPUB_PAGEORDER}, {u"Duplex", DMPUB_DUPLEX},
                                   {u"MediaType", DMPUB_MEDIATYPE}, {u"InputBin", DMPUB_DEFSOURCE},
                                   {u"Copies", DMPUB_COPIES_COLLATE}};

}  // namespace

// Comparison ignores case, so "True" equals "TRUE" throughout the tables. The length test comes
// first because lstrcmpiW stops at a null character and compares linguistically, so it could call
// strings of different length equal. A null pointer must not be passed, as it would be converted
// to a string.
bool Same(const std::u16string& a, const std::u16string& b) { return a.size() == b.size() && lstrcmpiW(a.c_str(), b.c_str()) == 0; }

bool IsDevModeItem(const std::u16string& name) { return InList(kDevModeItems, std::size(kDevModeItems), name); }
bool IsWatermarkOrLayoutItem(const std::u16string& name) {
  return InList(kWatermarkLayoutItems, std::size(kWatermarkLayoutItems), name);
}
bool IsMediaSourceItem(const std::u16string& name) { return InList(kMediaSourceItems, std::size(kMediaSourceItems), name); }

// Reads a string value in two calls, first for the size and then for the data. A null key selects
// the printer's plain data, otherwise the named subkey. *pText changes only on success.
bool ReadPrinterText(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, std::u16string* pText) {
  if (hPrinter == nullptr) return false;
  DWORD type = 0, need = 0;
  DWORD rc = pszKey != nullptr ? GetPrinterDataExW(hPrinter, pszKey, pszValue, &type, nullptr, 0, &need)
                               : GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &type, nullptr, 0, &need);
  // A value that is not a string or is larger than 65536 bytes is refused before a buffer is
  // allocated.
  if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) || type != REG_SZ || need > (1u << 16)) return false;
  // The two extra zero bytes end the text when the value was stored without its terminator.
  std::vector<BYTE> b(need + 2, 0);
  rc = pszKey != nullptr ? GetPrinterDataExW(hPrinter, pszKey, pszValue, &type, b.data(), need, &need)
                         : GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &type, b.data(), need, &need);
  // Type and result are tested again because the value can be changed or can grow between the two
  // calls.
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  const auto* p = reinterpret_cast<const char16_t*>(b.data());
  pText->assign(p, std::char_traits<char16_t>::length(p));
  return true;
}

bool WritePrinterText(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, const std::u16string& text) {
  if (hPrinter == nullptr) return false;
  auto* pb = reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str()));
  // The size is in bytes and includes the terminator: "Lock" is written as 10 bytes.
  DWORD cb = (DWORD)((text.size() + 1) * sizeof(WCHAR));
  return (pszKey != nullptr ? SetPrinterDataExW(hPrinter, pszKey, pszValue, REG_SZ, pb, cb)
                            : SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), REG_SZ, pb, cb)) == ERROR_SUCCESS;
}

// Returns name and text of the string values under a key. An absent key, an empty key and a failed
// call all give an empty list.
std::vector<std::pair<std::u16string, std::u16string>> EnumPrinterTexts(HANDLE hPrinter, LPCWSTR pszKey) {
  std::vector<std::pair<std::u16string, std::u16string>> items;
  if (hPrinter == nullptr) return items;
  DWORD need = 0, count = 0;
  DWORD rc = EnumPrinterDataExW(hPrinter, pszKey, nullptr, 0, &need, &count);
  // With no buffer, ERROR_MORE_DATA is the answer that means there is something to fetch; an empty
  // key reports success with a size of zero.
  if (rc != ERROR_MORE_DATA || need == 0) return items;
  std::vector<BYTE> b(need);
  if (EnumPrinterDataExW(hPrinter, pszKey, b.data(), need, &need, &count) != ERROR_SUCCESS) return items;
  // The name and data pointers in these records point into the same buffer, so the strings are
  // copied out before it is freed.
  const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(b.data());
  for (DWORD i = 0; i < count; i++) {
    const PRINTER_ENUM_VALUESW& v = values[i];
    if (v.dwType != REG_SZ || v.pValueName == nullptr) continue;
    std::u16string data;
    if (v.pData != nullptr && v.cbData >= 2) {
      const auto* p = reinterpret_cast<const char16_t*>(v.pData);
      // cbData counts bytes: 10 bytes are 5 characters, usually with the terminator as the last.
      // The text is then cut at the first null, so values stored with or without a terminator read
      // the same.
      size_t n = v.cbData / 2;
      data.assign(p, n);
      data = data.substr(0, data.find(u'\0'));
    }
    items.emplace_back(v.pValueName, data);
  }
  return items;
}

// Stores the configuration's own wording without translating it; the BMap functions and
// IWriteDevModeItem deal with that wording later. An empty value is accepted, while an empty name
// or an unknown section is refused.
BOOL BStorePreConfigValue(LPCWSTR pszSection, LPCWSTR pszName, LPCWSTR pszValue, HANDLE hPrinter) {
  if (pszSection == nullptr || pszName == nullptr || pszValue == nullptr || *pszName == 0) return FALSE;
  LPCWSTR key = nullptr;
  if (Same(pszSection, u"Physical")) key = kPhysicalKey;
  else if (Same(pszSection, u"Printing")) key = IsDevModeItem(pszName) ? kDevModeItemsKey : kOptItemsKey;
  else return FALSE;
  return WritePrinterText(hPrinter, key, pszName, pszValue);
}

// Unlike the values, the locks of the "Printing" section share a single key whether or not the
// name is a DEVMODE item. The entry's data is the fixed text "Lock".
BOOL BStorePreConfigLock(LPCWSTR pszSection, LPCWSTR pszName, HANDLE hPrinter) {
  if (pszSection == nullptr || pszName == nullptr || *pszName == 0) return FALSE;
  LPCWSTR key = nullptr;
  if (Same(pszSection, u"Physical")) key = kLockPhysicalKey;
  else if (Same(pszSection, u"Printing")) key = kLockPrintingKey;
  else return FALSE;
  return WritePrinterText(hPrinter, key, pszName, u"Lock");
}

int IPublicItemOf(const std::u16string& feature) {
  for (const PublicItem& p : kPublicItems)
    if (Same(p.feature, feature)) return p.number;
  return 0;
}

// Turns a configuration name into the feature keyword this printer has. TRUE means a public item
// stands for it and *piPublic holds its number, FALSE means an ordinary feature, and
// CV_OPT_BAD_ARGUMENT means there is no UI data. Both outputs are set in every case.
int IResolvePreConfigFeature(OEMCUIPPARAM* p, const std::u16string& name, std::u16string* pFeature, int* piPublic) {
  *pFeature = name;
  *piPublic = 0;
  if (p == nullptr || p->poemuiobj == nullptr) return CV_OPT_BAD_ARGUMENT;
  // One configuration name can have several rows, and the first whose feature has an option item
  // wins. "DryTime" tries CVDryTime and then JCLCVDryTime; if neither exists the name itself is
  // kept as the feature.
  for (const auto& row : kPrintingAliases) {
    if (!Same(row[1], name)) continue;
    OPTITEM* pItem = nullptr;
    if (CCVCommon::IFindFeatureOptItem(p, row[0], &pItem) == CV_OPT_OK) {
      *pFeature = row[0];
      break;
    }
  }
  *piPublic = IPublicItemOf(*pFeature);
  return *piPublic != 0 ? TRUE : FALSE;
}

BOOL BMapMailboxModes(const std::u16string& name, std::u16string* pFeature) {
  if (!Same(name, u"MailboxModes")) return FALSE;
  *pFeature = u"MailboxModes";
  return TRUE;
}

// Replaces *pOption only when it holds the placeholder "DeviceVal": for JobRetention the value
// "Enabled" then gives "Installed". The result is TRUE in every case, so a caller sees an unmapped
// value only by finding "DeviceVal" still there.
BOOL BMapPhysicalValue(const std::u16string& feature, const std::u16string& value, std::u16string* pOption) {
  if (!Same(*pOption, u"DeviceVal")) return TRUE;
  Table t{};
  if (!PhysicalTable(feature, &t, false)) return TRUE;
  if (const Row* r = FindKeyword(t, value)) *pOption = r->text;
  return TRUE;
}

// FALSE means no translation and leaves *pOption as it was, both for an item without a table and
// for a value without a row. PaperSize "B5_JIS" gives "B5", while "A4" gives FALSE because it has
// no row.
BOOL BMapPrintingValue(const std::u16string& item, const std::u16string& value, std::u16string* pOption) {
  Table t{};
  if (!PrintingTable(item, &t, false)) return FALSE;
  const Row* r = FindKeyword(t, value);
  if (r == nullptr) return FALSE;
  *pOption = r->text;
  return TRUE;
}

// The opposite of BMapPhysicalValue, but here an option without a row is reported as FALSE.
// BinderUnit "TRUE" gives "Installed".
BOOL BExportPhysicalValue(const std::u16string& feature, const std::u16string& option, std::u16string* pValue) {
  Table t{};
  if (!PhysicalTable(feature, &t, true) || Same(feature, u"CVDisplayDocUITab")) return FALSE;
  const Row* r = FindText(t, option);
  if (r == nullptr) return FALSE;
  *pValue = r->keyword;
  return TRUE;
}

// Where several keywords lead to the same option, the first row's keyword is written: InputBin
// "Tray4" gives "Tray4_500".
BOOL BExportPrintingValue(const std::u16string& item, const std::u16string& option, std::u16string* pValue) {
  Table t{};
  if (!PrintingTable(item, &t, true)) return FALSE;
  const Row* r = FindText(t, option);
  if (r == nullptr) return FALSE;
  *pValue = r->keyword;
  return TRUE;
}

// Lists the accessory keywords for an option one call at a time, with *piRow as the cursor.
// Starting at 0, "500Stapler" gives ACC-04, ACC-05, ACC-16 and ACC-21 and then FALSE. The caller
// must hand the updated row back, or it gets the same keyword again.
BOOL BFindAccessoryValue(const std::u16string& option, int* piRow, std::u16string* pValue) {
  for (int i = *piRow < 0 ? 0 : *piRow; i < (int)std::size(kAccessory); i++) {
    if (!Same(kAccessory[i].text, option)) continue;
    *pValue = kAccessory[i].keyword;
    *piRow = i + 1;
    return TRUE;
  }
  return FALSE;
}

int IComputeDuplexFlip(DWORD dwPagesPerSheet, int iOrientation, int iDuplex) {
  // These are positions as in kNupChoice when the value comes from the DEVMODE field: 2 is TwoUp
  // and 4 is SixUp, so FourUp, which is 3, does not count as rotating.
  const bool rotating = dwPagesPerSheet == 2 || dwPagesPerSheet == 4;
  const bool landscape = iOrientation == DMORIENT_LANDSCAPE;
  // A rotating layout cancels the effect of landscape. On the long edge, landscape with one page
  // per sheet gives 1, and landscape with TwoUp gives 0.
  if (iDuplex == DMDUP_VERTICAL) return (landscape != rotating) ? 1 : 0;
  // The short edge gives the opposite answer for the same page: portrait with one page per sheet
  // gives 1, and portrait with TwoUp gives 0.
  if (iDuplex == DMDUP_HORIZONTAL) return (landscape == rotating) ? 1 : 0;
  return 0;
}

namespace {

// Sets the fields a booklet depends on, overriding whatever earlier items wrote. Items written
// afterwards can change them again, so the order in which items are applied matters.
void ForceBooklet(PRIVATEDEVMODE* pdm) {
  pdm->sScaling = 100;
  pdm->dwScalePage = 1;
  pdm->dwFitToOtherSize = 1;
  pdm->dwBackCover = 0;
  // 2 is TwoUp in kNupChoice, two pages side by side on each face of the folded sheet.
  pdm->dwPagesPerSheet = 2;
  pdm->sDuplex = DMDUP_HORIZONTAL;
}

}  // namespace

// Writes one configuration item into the private DEVMODE. 0 means the name was handled, often even
// if the value was unknown and nothing changed; -1 means a null DEVMODE, a name not handled here,
// or a bad Collate or Duplex value. Some branches read fields set by other items: WMColor depends
// on ColorMode, Watermarks on WMFirstPageOnly, and ScaleChoice on NUpChoice and the booklet.
int IWriteDevModeItem(PRIVATEDEVMODE* pdm, const std::u16string& name, const std::u16string& value, OEMCUIPPARAM* p) {
  if (pdm == nullptr) return -1;
  const Row* r = nullptr;
  if (Same(name, u"Collate")) {
    // Any text other than "True" clears the field; the return value then tells a real "FALSE" from
    // an unknown word.
    pdm->sCollate = Same(value, u"True") ? 1 : 0;
    return Same(value, u"True") || Same(value, u"FALSE") ? 0 : -1;
  }
  if (Same(name, u"Orientation")) {
    if ((r = FindKeyword(T(kOrientation), value)) != nullptr) {
      pdm->sOrientation = (SHORT)r->number;
      // Called for the unrotated rows too, with false, so that a half turn from an earlier setting
      // does not remain.
      cvxui::SetRotate180(p, pdm, Same(r->keyword, u"RotatedPortrait") || Same(r->keyword, u"RotatedLandscape"));
    }
    return 0;
  }
  if (Same(name, u"WMFirstPageOnly")) {
    if ((r = FindKeyword(T(kWMFirstPage), value)) != nullptr) {
      pdm->dwWatermarkFirstPageOnly = (DWORD)r->number;
      // The keyword is compared because NoPages and AllPages have the same number.
      pdm->dwWatermarkOn = Same(r->keyword, u"NoPages") ? 0 : 1;
    }
    return 0;
  }
  // With the watermark off this condition fails, no later branch takes the name, and the function
  // returns -1. WMFirstPageOnly therefore has to be written first if it is to switch the watermark
  // on.
  if (Same(name, u"Watermarks") && pdm->dwWatermarkOn == 1) {
    if (Same(value, u"None")) {
      CopyText(pdm->szWatermarkName, 256, u" [none]");
      CopyText(pdm->szWatermarkText, 256, u" [none]");
      pdm->dwWatermarkOn = 0;
    } else if (Same(value, u"SAMPLE") || Same(value, u"Confidential") || Same(value, u"Draft")) {
      // Only these three names are taken over; another name leaves the current watermark in place
      // and still returns 0.
      CopyText(pdm->szWatermarkName, 256, value);
      CopyText(pdm->szWatermarkText, 256, value);
    }
    return 0;
  }
  if (Same(name, u"WMColor")) {
    // In monochrome mode the configured colour is ignored and Gray is stored.
    if (pdm->dwColorMode == 1) pdm->dwWatermarkColorChoice = (DWORD)kWMColor[0].number;
    else if ((r = FindKeyword(T(kWMColor), value)) != nullptr) pdm->dwWatermarkColorChoice = (DWORD)r->number;
    return 0;
  }
  if (Same(name, u"WMShadeLevel")) {
    if ((r = FindKeyword(T(kWMShade), value)) != nullptr) pdm->dwWatermarkShade = (DWORD)r->number;
    return 0;
  }
  if (Same(name, u"WMFontStyle")) {
    if ((r = FindKeyword(T(kWMStyle), value)) != nullptr) pdm->dwWatermarkStyle = (DWORD)r->number;
    return 0;
  }
  if (Same(name, u"WMFontEscapement")) {
    if ((r = FindKeyword(T(kWMEscapement), value)) != nullptr) pdm->dwWatermarkDirection = (DWORD)r->number;
    // Only the two fixed directions set an angle here. Diagonal and Custom keep the current one,
    // which WMCustomAngle can replace.
    if (Same(value, u"Horizontal")) pdm->dwWatermarkAngle = 0;
    else if (Same(value, u"Vertical")) pdm->dwWatermarkAngle = 90;
    return 0;
  }
  if (Same(name, u"WMCustomAngle")) {
    // A negative angle wraps in the unsigned field: -45 is stored as 4294967251, and
    // ExportDevModeValue casts it back to LONG to get -45.
    pdm->dwWatermarkAngle = (DWORD)DecimalValue(value);
    return 0;
  }
  if (Same(name, u"WMFont")) {
    CopyText(pdm->szWatermarkFont, 256, value);
    return 0;
  }
  if (Same(name, u"WMFontSize")) {
    pdm->dwWatermarkSize = (DWORD)DecimalValue(value);
    return 0;
  }
  if (Same(name, u"DuplexEdge")) {
    if ((r = FindKeyword(T(kDuplexEdge), value)) != nullptr) pdm->sDuplex = (SHORT)r->number;
    return 0;
  }
  if (Same(name, u"NUpChoice")) {
    if ((r = FindKeyword(T(kNupChoice), value)) != nullptr) {
      pdm->dwPagesPerSheet = (DWORD)r->number;
      // Any layout with more than one page per sheet switches page scaling off; OneUp leaves it as
      // it is.
      if (r->number != 1) pdm->dwScalePage = 0;
    }
    return 0;
  }
  struct Simple {
    const char16_t* name;
    Table table;
  };
  // The switch below selects the field by position in this array, so an entry that is added or
  // moved needs its case changed with it.
  const Simple simple[] = {{u"NUpBordersChoice", T(kNupBorders)},  {u"NUpPageOrderChoice", T(kNupOrder)},
                           {u"PageOrder", T(kPageOrder)},          {u"JobRetentionModeChoice", T(kJobRetentionMode)},
                           {u"EconoMode", T(kEconoMode)},          {u"ColorMode", T(kColorMode)}};
  for (size_t i = 0; i < std::size(simple); i++) {
    if (!Same(name, simple[i].name)) continue;
    if ((r = FindKeyword(simple[i].table, value)) != nullptr) {
      switch (i) {
        case 0: pdm->dwNupBorders = (DWORD)r->number; break;
        case 1: pdm->sNupPageOrder = (SHORT)r->number; break;
        case 2: pdm->dwPageOrder = (DWORD)r->number; break;
        case 3: pdm->dwJobRetentionMode = (DWORD)r->number; break;
        case 4: pdm->dwEconoMode = (DWORD)r->number; break;
        default: pdm->dwColorMode = (DWORD)r->number; break;
      }
    }
    return 0;
  }
  if (Same(name, u"PrintColorAsGray")) {
    // (the grey setting, not the printer's colour mode: a colour printer
    // marked monochrome would print every later job in grey)
    cvxui::SetPrintInGray(p, pdm, Same(value, u"True"));
    return 0;
  }
  if (Same(name, u"UseDiffFirstPageChoice")) {
    pdm->dwDifferentFirstPage = Same(value, u"DifferentFirstPage") ? 1 : 0;
    return 0;
  }
  if (Same(name, u"BackCoverChoice")) {
    // Any value except "NoBackPage" turns the back cover on, an unknown word included.
    pdm->dwBackCover = Same(value, u"NoBackPage") ? 0 : 1;
    return 0;
  }
  if (Same(name, u"CVHueGuard")) {
    pdm->dwColorMatchingAuto = Same(value, u"Automatic") ? 1 : 0;
    return 0;
  }
  if (Same(name, u"FitToOtherSizeChoice") || Same(name, u"ScalePageChoice")) {
    const bool fit = Same(name, u"FitToOtherSizeChoice");
    // The row range keeps the two items apart, so "ScaleToFit" is not accepted for
    // FitToOtherSizeChoice.
    if ((r = FindKeyword(T(kFitScale), value, fit ? 0 : 2, fit ? 2 : 4)) != nullptr) {
      if (fit) pdm->dwFitToOtherSize = (DWORD)r->number;
      else pdm->dwScalePage = (DWORD)r->number;
    }
    return 0;
  }
  if (Same(name, u"ScaleChoice")) {
    // A percentage applies only to one page per sheet. With several pages the value is ignored and
    // the scale returns to 100.
    if (pdm->dwPagesPerSheet == 1) {
      long n = DecimalValue(value);
      // The field is 16 bits wide; without the limits 40000 would wrap to a negative scale instead
      // of stopping at 32767.
      pdm->sScaling = (SHORT)(n < -32768 ? -32768 : n > 32767 ? 32767 : n);
    } else {
      pdm->sScaling = 100;
      // A booklet keeps the fit setting that ForceBooklet switched on.
      if (pdm->sBooklet == 0) pdm->dwFitToOtherSize = 0;
    }
    // 75 percent becomes a factor of 0.75. At exactly 100 the factor is not written and keeps its
    // previous value.
    if (pdm->sScaling != 100) pdm->flScalingFactor = (FLOAT)pdm->sScaling / 100.0f;
    // Runs last so that fitting to another size without page scaling overrides the factor computed
    // above.
    if (pdm->dwFitToOtherSize == 1 && pdm->dwScalePage == 0) pdm->flScalingFactor = 1.0f;
    return 0;
  }
  if (Same(name, u"BookletPrintingChoice")) {
    // Either column is accepted: "LeftEdge" and "ON" both give 1, "RightEdge" and "Reverse" both
    // give 2.
    for (const Row& b : kBooklet)
      if (Same(b.keyword, value) || Same(b.text, value)) {
        pdm->sBooklet = (SHORT)b.number;
        break;
      }
    // Tests the field and not the value just read, so with an unknown value a booklet already
    // switched on has its settings enforced again.
    if (pdm->sBooklet != 0) ForceBooklet(pdm);
    return 0;
  }
  // Two-sided printing on or off: on keeps an edge already chosen
  // (DuplexEdge) and otherwise turns on the long edge; off prints one side.
  if (Same(name, u"Duplex")) {
    if (Same(value, u"TRUE")) {
      if (pdm->sDuplex != DMDUP_VERTICAL && pdm->sDuplex != DMDUP_HORIZONTAL) pdm->sDuplex = DMDUP_VERTICAL;
      return 0;
    }
    if (Same(value, u"FALSE")) {
      pdm->sDuplex = DMDUP_SIMPLEX;
      return 0;
    }
    return -1;
  }
  return -1;
}

// The way back from IWriteDevModeItem: field to configuration keyword. Empty text means there is
// nothing to export, either because the name is not handled or because the number has no row.
// Orientation and Collate come from the public DEVMODE and PageOrder from its option item, the
// rest from private fields.
std::u16string ExportDevModeValue(OEMCUIPPARAM* p, const std::u16string& name) {
  if (p == nullptr || p->pOEMDM == nullptr) return {};
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  const DEVMODEW* pub = p->pPublicDM;
  auto keyword = [](const Row* r) { return r != nullptr ? std::u16string(r->keyword) : std::u16string(); };
  if (Same(name, u"Orientation")) {
    if (pub == nullptr) return {};
    // The row ranges separate turned from unturned pages. Orientation 2 gives Landscape in rows 0
    // and 1, and RotatedLandscape as the last match in rows 2 to 5, so the CC90 and CC270 names
    // are accepted on import but not written.
    return CVIsTurnedBy180(pdm, cvxui::CurrentOption(p, u"CVOrientRotate180").c_str()) ? keyword(FindNumber(T(kOrientation), pub->dmOrientation, 2, 6))
                             : keyword(FindNumber(T(kOrientation), pub->dmOrientation, 0, 2));
  }
  if (Same(name, u"Collate")) return pub != nullptr && pub->dmCollate == 1 ? u"True" : u"False";
  if (Same(name, u"DuplexEdge")) return keyword(FindNumber(T(kDuplexEdge), pdm->sDuplex));
  if (Same(name, u"JobRetentionModeChoice")) return keyword(FindNumber(T(kJobRetentionMode), (long)pdm->dwJobRetentionMode));
  // Number 1 means FitToOtherSize in this half of the table and ScaleToFit in the other, hence the
  // range.
  if (Same(name, u"FitToOtherSizeChoice")) return keyword(FindNumber(T(kFitScale), (long)pdm->dwFitToOtherSize, 0, 2));
  if (Same(name, u"ScalePageChoice")) return keyword(FindNumber(T(kFitScale), (long)pdm->dwScalePage, 2, 4));
  if (Same(name, u"WMColor")) return keyword(FindNumber(T(kWMColor), (long)pdm->dwWatermarkColorChoice));
  if (Same(name, u"WMShadeLevel")) return keyword(FindNumber(T(kWMShade), (long)pdm->dwWatermarkShade));
  if (Same(name, u"WMFontEscapement")) return keyword(FindNumber(T(kWMEscapement), (long)pdm->dwWatermarkDirection));
  if (Same(name, u"WMFontStyle")) return keyword(FindNumber(T(kWMStyle), (long)pdm->dwWatermarkStyle));
  if (Same(name, u"WMFirstPageOnly")) return keyword(FindNumber(T(kWMFirstPage), (long)pdm->dwWatermarkFirstPageOnly));
  if (Same(name, u"NUpChoice")) return keyword(FindNumber(T(kNupChoice), (long)pdm->dwPagesPerSheet));
  if (Same(name, u"NUpBordersChoice")) return keyword(FindNumber(T(kNupBorders), (long)pdm->dwNupBorders));
  if (Same(name, u"NUpPageOrderChoice")) return keyword(FindNumber(T(kNupOrder), pdm->sNupPageOrder));
  if (Same(name, u"BookletPrintingChoice")) return keyword(FindNumber(T(kBooklet), pdm->sBooklet));
  if (Same(name, u"PageOrder")) {
    OPTITEM* pItem = nullptr;
    // The selection is checked against the table before it is used as an index, since an item may
    // have no valid selection.
    if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_PAGEORDER, 0, &pItem) != CV_OPT_OK || pItem->Sel < 0 ||
        pItem->Sel >= (LONG)std::size(kPageOrder))
      return {};
    return kPageOrder[pItem->Sel].keyword;
  }
  // With several pages per sheet there is no percentage to report, matching the import, which
  // ignores it then.
  if (Same(name, u"ScaleChoice"))
    return pdm->dwPagesPerSheet == 1 ? DecimalText(pdm->sScaling) : std::u16string();
  if (Same(name, u"PrintColorAsGray")) return pdm->dwPrintAsGray ? u"True" : u"False";
  if (Same(name, u"UseDiffFirstPageChoice")) return pdm->dwDifferentFirstPage ? u"DifferentFirstPage" : u"SameFirstPage";
  if (Same(name, u"BackCoverChoice")) return pdm->dwBackCover ? u"UseAlternateSource" : u"NoBackPage";
  if (Same(name, u"CVHueGuard")) return pdm->dwColorMatchingAuto ? u"Automatic" : u"Manual";
  // wcsnlen stops at 256 characters, so a name that fills the field without a terminator is not
  // read past its end.
  if (Same(name, u"Watermarks")) return std::u16string(pdm->szWatermarkName, wcsnlen(pdm->szWatermarkName, 256));
  if (Same(name, u"WMFont")) return std::u16string(pdm->szWatermarkFont, wcsnlen(pdm->szWatermarkFont, 256));
  if (Same(name, u"WMCustomAngle")) return DecimalText((LONG)pdm->dwWatermarkAngle);
  if (Same(name, u"WMFontSize")) return DecimalText((LONG)pdm->dwWatermarkSize);
  // EconoMode, ColorMode and Duplex also end here: IWriteDevModeItem can write them, but this
  // function has no text for them.
  return {};
}

}  // namespace cvxpcf
