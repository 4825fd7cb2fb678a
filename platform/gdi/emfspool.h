// The EMF spool functions of the print-processor interface, the job
// attributes, and the EMF spool file.
//
// A job of an EMF datatype keeps its pages in an EMF spool file in the
// public record layout: a header (version 0x00010000, header size, offsets
// of the document and output names), then records of an 8-byte head (type,
// size of the data that follows, padded to 4 bytes) and their data:
// EMRI_DEVMODE (the DEVMODE for the pages that follow), EMRI_METAFILE_DATA
// (one page as an enhanced metafile) and EMRI_METAFILE_EXT (the distance
// back to that page's data).
// Layer: internal to the platform
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"
#include "platform/gdi/winppi.h"

namespace cvx::gdi {

// A parsed EMF spool file.
struct SpoolFile {
  std::u16string docName, output;
  struct Page {
    size_t offset = 0, size = 0;  // the page's metafile within the file
    DWORD type = EMF_PP_NORMAL;
    int devmode = -1;             // index into devmodes; -1: the job's
  };
  std::vector<Page> pages;
  std::vector<std::vector<uint8_t>> devmodes;
};
// Checks every record against its size and the end of the file; false with
// a reason for a damaged file. With `growing` (the job is still being
// written) a last record cut short ends the pages read so far instead.
bool ParseSpoolFile(const std::vector<uint8_t>& bytes, SpoolFile* out, std::string* why, bool growing = false);

// Puts enhanced metafiles (one page each) into the queue of `printer` as an
// "NT EMF 1.008" job with `devmode` as the job's and every page's DEVMODE
// (empty: the printer's default DEVMODE). Every file is checked whole
// first; nothing is queued when one is not a readable metafile. The job id,
// or 0 with a one-line reason. With `fitToPage` each picture is placed as a
// viewer's "fit" places it (FitPictureToArea, on the printable area of the
// job's DEVMODE). `outputFile` (the document's output file, empty: the
// printer's port) is where the job's printer stream goes.
DWORD SubmitEmfFiles(const std::u16string& printer, const std::vector<std::string>& files,
                     const std::u16string& docName, std::string* why, const std::vector<uint8_t>& devmode = {},
                     bool fitToPage = false, const std::u16string& outputFile = {});
// Widens or heightens a metafile's picture frame about its centre to the
// shape of an area `width` x `height` (any one unit), so that a page played
// into that area shows the whole picture as large as it fits, its aspect
// ratio kept, centred. False, and the metafile unchanged, when its header
// has no frame to widen or the area is empty.
bool FitPictureToArea(std::vector<uint8_t>* emf, double width, double height);
// A metafile file to print as a page: read as far as its header says it
// goes, then checked whole (CheckEmfFile). False with a one-line reason that
// names the file.
bool ReadEmfPageFile(const std::string& file, std::vector<uint8_t>* bytes, std::string* why);
// The metafile files of a job, each read and checked (ReadEmfPageFile) one
// at a time, so that a job's pages are never all in memory: the first one's
// bytes go to *first, the others are read again when their page's turn
// comes. False with the reason of the first file that failed.
bool ReadEmfPageFiles(const std::vector<std::string>& files, std::vector<uint8_t>* first, std::string* why);
// SetEnhMetaFileBits on bytes the metafile takes over: a page read for
// printing becomes its metafile without a copy of its own. Null (the bytes
// left as they were, the thread's error set) when they are no metafile.
HENHMETAFILE AdoptEnhMetaFileBits(std::vector<uint8_t>* bytes);
// Checks a whole metafile (header and every record's size); false with a reason.
bool CheckEmfFile(const std::vector<uint8_t>& bytes, std::string* why);

}  // namespace cvx::gdi
