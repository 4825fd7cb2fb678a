// Soft fonts for the printer: the one bounds-checked reader of the font
// metrics files a user points the font installer at (PFM, and the
// cartridge files that gather several, PCM), the conversion of one PFM into
// the font metrics block the core driver reads, and the installed font file
// ("UFF1": header, directory, a "DUFM" data block per font) named in printer
// data "ExternalFontFile".
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

namespace cvxui {

// One PFM as read: every offset was checked against the record's bytes.
struct CVPFMFONT {
  WORD dfVertRes = 0, dfHorizRes = 0, dfAscent = 0, dfInternalLeading = 0, dfExternalLeading = 0;
  BYTE dfUnderline = 0, dfStrikeOut = 0;
  WORD dfWeight = 0;
  BYTE dfCharSet = 0;
  WORD dfPixWidth = 0, dfPixHeight = 0;
  BYTE dfPitchAndFamily = 0;
  WORD dfAvgWidth = 0, dfMaxWidth = 0;
  BYTE dfFirstChar = 0, dfLastChar = 0, dfDefaultChar = 0, dfBreakChar = 0;
  std::string face;            // the narrow face name
  std::vector<WORD> widths;    // proportional fonts: dfLastChar - dfFirstChar + 2 widths
  bool hasEtm = false;
  BYTE etm[52] = {};           // EXTTEXTMETRIC as stored
  bool hasKerning = false;
  struct Pair {
    BYTE first, second;
    SHORT amount;
  };
  std::vector<Pair> kerning;
  bool hasDriverInfo = false;
  std::string selection;       // the selection data (without its terminator)
};

// Reads one PFM of cb bytes (its dfSize must lie within them). FALSE for
// anything that does not hold together: a header or table past the end,
// dfLastChar below dfFirstChar, a name, selection data or kerning table
// without its end inside the record.
bool ParsePfm(const BYTE* pb, size_t cb, CVPFMFONT* pFont);

// The PFM records of a cartridge file, each checked as above; the
// cartridge title in *pTitle. FALSE when the file is not a cartridge file.
bool ParsePcm(const BYTE* pb, size_t cb, std::string* pTitle, std::vector<CVPFMFONT>* pFonts);

// PDL type indices of the fonts the printer takes.
inline constexpr int CV_FONT_PDL_PCL5 = 1;
inline constexpr int CV_FONT_PDL_PCL6 = 2;

// Whether a font suits the printer's page-description language.
bool IsFontForPdl(const CVPFMFONT& font, int iPdl);
// The name the installer lists the font by: its face name (79 characters
// at most), in the ANSI code page.
std::u16string FontDisplayName(const CVPFMFONT& font);

// The font metrics block of a font; empty when the PFM has no driver
// information (such a font cannot be installed).
std::vector<BYTE> BuildFontMetrics(const CVPFMFONT& font, const std::u16string& name, int iPdl);

// A font file holding these fonts, in order.
struct CVINSTALLFONT {
  std::u16string name;
  std::vector<BYTE> metrics;
};
std::vector<BYTE> BuildFontFile(const std::vector<CVINSTALLFONT>& fonts);

// Installs the fonts of these PFM and PCM files that suit the printer's
// language, beside those already installed, into the printer's font file
// (a new one under the spooler's "unifont" folder when it has none),
// written whole to a temporary file and renamed, so that a disk error never
// leaves an empty or partial font file, and names it in printer data
// "ExternalFontFile". Files that cannot be read or do not hold together are
// skipped, and so is a font of a name already installed. The number of
// fonts added; -1 when the file could not be
// written (nothing is changed then).
int IInstallFontFiles(HANDLE hPrinter, int iPdl, const std::vector<std::u16string>& files);

// The bytes of a user's metrics file (at most 16 MB), to be read with
// ParsePfm or ParsePcm.
bool BReadFontMetricsFile(const std::u16string& path, std::vector<BYTE>* pData);
// The printer's font file and the names of the fonts in it; -1 when the
// printer has no font file of ours or it cannot be read.
int IReadFontFileNames(HANDLE hPrinter, std::u16string* pPath, std::vector<std::u16string>* pNames);
// Writes the printer's font file anew (temporary file and rename) with the
// installed fonts named in `keep`, in file order, then the fonts of `add`
// (a name already there is not added twice); a printer without a font file
// gets a new one named in printer data. The number of fonts in the file;
// -1, with nothing changed, when it cannot be written.
int IWriteFontFile(HANDLE hPrinter, const std::vector<std::u16string>& keep, const std::vector<CVINSTALLFONT>& add,
                   std::u16string* pPath);

}  // namespace cvxui
