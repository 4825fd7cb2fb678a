// RAW and TEXT despooling.
#include "cvprint/rawtext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cvprint/processor.h"

namespace cvx::cvprint {

namespace {

// Copies spooled data to the printer, either byte for byte or laid out as lines of text on a GDI
// device context. The raw path reads chunks, optionally feeds each byte to a scanner that
// remembers how the stream ended, and uses that to decide on a closing form feed. The text path
// has IGetTextLineEnd cut each chunk into row pieces, then draws each piece and moves the position
// by the flags it returned. Both scanners keep their state outside the call, so sequences and
// lines may span chunks. Both paths reopen the data for each copy and test for pause and cancel as
// they go.
constexpr DWORD kChunk = 65536;
constexpr BYTE kEsc = 0x1B;
constexpr BYTE kFormFeed = 0x0C;

// The escape sequences a printer stream may hold after ESC, sorted by their
// bytes: how the bytes that follow them are to be skipped.
struct Sequence {
  const char* bytes;
  BYTE kind;  // 0 complete, 1 to a terminator, 2 counted, 3 16-bit length, 4 and 5 marks
  BYTE arg;   // terminator (kind 1) or count (kind 2)
};
// The order matters: the scanner does a binary search on the first byte and then expects entries
// with a common prefix to be neighbours.
const Sequence kSequences[] = {
    {"-", 2, 1},  {"0", 0, 0},  {"1", 0, 0},  {"2", 0, 0},  {"3", 2, 1},  {"4", 0, 0},  {"5", 2, 1},
    {"6", 0, 0},  {"7", 0, 0},  {":", 0, 0},  {"=", 0, 0},  {"A", 2, 1},  {"B", 1, 0},  {"C", 2, 1},
    {"D", 1, 0},  {"E", 5, 0},  {"F", 0, 0},  {"G", 0, 0},  {"H", 0, 0},  {"I", 2, 1},  {"J", 2, 1},
    {"K", 3, 0},  {"L", 3, 0},  {"N", 2, 1},  {"O", 0, 0},  {"P", 2, 1},  {"Q", 2, 1},  {"R", 0, 0},
    {"S", 2, 1},  {"T", 0, 0},  {"U", 2, 1},  {"W", 2, 1},  {"X", 2, 2},  {"Y", 3, 0},  {"Z", 3, 0},
    {"[@", 3, 0}, {"[C", 3, 0}, {"[F", 3, 0}, {"[I", 3, 0}, {"[S", 3, 0}, {"[T", 3, 0}, {"[\\", 3, 0},
    {"[g", 3, 0}, {"\\", 3, 0}, {"]", 0, 0},  {"^", 0, 0},  {"_", 2, 1},  {"d", 2, 2},  {"e", 2, 2},
    {"j", 0, 0},  {"n", 0, 0},  {"o", 4, 0},
};
constexpr int kSequenceCount = sizeof kSequences / sizeof kSequences[0];
static_assert(kSequenceCount == 52);

// Ends the matching and sets the state for the bytes that follow: 2 skips dwCount bytes, 3 skips
// to the terminator, 4 and 5 collect a length, and 0 is plain data. Kinds 4 and 5 take no further
// bytes and only leave their mark in dwLast.
void ApplySequence(CVRAWSCAN* s, const Sequence& q) {
  s->iEntry = -1;
  s->dwMatched = 0;
  switch (q.kind) {
    case 0: s->dwState = 0; break;
    case 1: s->dwState = 3; s->bTerminator = q.arg; break;
    case 2: s->dwState = 2; s->dwCount = q.arg; break;
    case 3: s->dwState = 4; s->dwCount = 0; break;
    case 4: s->dwState = 0; s->dwLast = kRawEndKind4; break;
    case 5: s->dwState = 0; s->dwLast = kRawEndReset; break;
  }
}

// Writes all of a buffer to the printer; false when any of it did not go.
bool WriteAll(HANDLE printer, LPVOID data, DWORD cb) {
  DWORD written = 0;
  return WritePrinter(printer, data, cb, &written) && written == cb;
}

}  // namespace

// Takes one byte at a time, in stream order, and keeps its place in the state, so a sequence may
// be split between two reads. Bytes consumed by a sequence never count as data or form feed: after
// ESC "3", a 0x0C is the argument and dwLast stays as it was.
void VScanRawForFormFeed(CVRAWSCAN* s, BYTE b) {
  switch (s->dwState) {
    case 0:
      // Other control bytes leave dwLast alone, so a form feed followed by CR and LF still counts
      // as the end of the stream.
      if (b >= 0x20) s->dwLast = kRawEndData;
      else if (b == kFormFeed) s->dwLast = kRawEndFormFeed;
      else if (b == kEsc) {
        s->dwState = 1;
        s->iEntry = -1;
        s->dwMatched = 0;
      }
      break;
    case 1: {
      if (s->iEntry < 0) {
        // The first byte: binary search over the entries' first bytes, then
        // the first entry that starts with it.
        int lo = 0, hi = kSequenceCount - 1, found = -1;
        while (lo <= hi) {
          int mid = (lo + hi) / 2;
          BYTE first = static_cast<BYTE>(kSequences[mid].bytes[0]);
          if (first == b) {
            found = mid;
            // The search goes on to the left after a hit, so for "[" it settles on "[@", the first
            // of its group.
            hi = mid - 1;
          } else if (first < b) {
            lo = mid + 1;
          } else {
            hi = mid - 1;
          }
        }
        // An unknown byte after ESC is swallowed and plain scanning resumes with the next one.
        if (found < 0) {
          s->dwState = 0;
          break;
        }
        if (kSequences[found].bytes[1] == 0) {
          ApplySequence(s, kSequences[found]);
          break;
        }
        s->iEntry = found;
        s->dwMatched = 1;
        break;
      }
      // A further byte: the neighbour with the same prefix that has it here.
      const Sequence& at = kSequences[s->iEntry];
      // Starts at the first entry with the matched prefix and moves forward while the prefix
      // holds. For ESC "[C" it begins at "[@", finds the C one entry on and applies that sequence.
      for (int i = s->iEntry; i < kSequenceCount && strncmp(kSequences[i].bytes, at.bytes, s->dwMatched) == 0; ++i) {
        if (static_cast<BYTE>(kSequences[i].bytes[s->dwMatched]) != b) continue;
        if (kSequences[i].bytes[s->dwMatched + 1] == 0) {
          ApplySequence(s, kSequences[i]);
        } else {
          s->iEntry = i;
          ++s->dwMatched;
        }
        // A break would leave only the loop, and the reset below would then undo the state just
        // set.
        return;
      }
      s->dwState = 0;
      s->iEntry = -1;
      break;
    }
    case 2:
      // The current byte is itself one of those counted, so a count of 1 ends here: with 2, the
      // first byte lowers it to 1 and the second returns to plain data.
      if (s->dwCount <= 1) {
        s->dwCount = 0;
        s->dwState = 0;
      } else {
        --s->dwCount;
      }
      break;
    case 3:
      if (b == s->bTerminator) s->dwState = 0;
      break;
    case 4:
      s->dwCount = b;
      s->dwState = 5;
      break;
    case 5:
      s->dwCount |= static_cast<DWORD>(b) << 8;
      // The length comes low byte first: 0x05 then 0x01 gives 0x0105 = 261. Zero goes straight
      // back to plain data, since state 2 would swallow one byte.
      s->dwState = s->dwCount ? 2 : 0;
      break;
  }
}

BOOL BPrintRawJob(CVPROCESSORDATA* p, LPWSTR dataName, DWORD kind) {
  DOC_INFO_1W info{p->pszDocumentName, p->pszOutputFile, p->pszDatatype};
  if (!StartDocPrinterW(p->hPrinter, 1, reinterpret_cast<LPBYTE>(&info))) return FALSE;
  std::vector<BYTE> buffer;
  try {
    buffer.resize(kChunk);
  } catch (...) {
    // The document is already started, so it has to be ended before giving up.
    EndDocPrinter(p->hPrinter);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // Kind 0 is passed through without scanning; 1 and 2 are the indexes of the two form feed
  // datatypes.
  const bool scanning = kind == 1 || kind == 2;
  CVRAWSCAN scan;
  BOOL ok = TRUE;
  DWORD error = 0;
  for (DWORD copy = 0; copy < p->dwCopies && ok; ++copy) {
    HANDLE data = nullptr;
    if (!OpenPrinterW(dataName, &data, nullptr)) {
      error = GetLastError();
      ok = FALSE;
      break;
    }
    bool aborted = false;
    for (;;) {
      DWORD read = 0;
      if (!ReadPrinter(data, buffer.data(), kChunk, &read)) {
        // A failed read is a job cut short, never a printed one.
        error = GetLastError();
        ok = FALSE;
        break;
      }
      if (read == 0) break;
      if (scanning)
        for (DWORD i = 0; i < read; ++i) VScanRawForFormFeed(&scan, buffer[i]);
      // Cancel also releases the wait, so the abort test must come after it.
      p->VWaitWhilePaused();
      if (p->BAborted()) {
        // A cancel is not a failure: ok stays TRUE, so the document is ended normally, without an
        // added form feed.
        aborted = true;
        break;
      }
      if (!WriteAll(p->hPrinter, buffer.data(), read)) {
        error = GetLastError();
        ok = FALSE;
        break;
      }
    }
    // Kind 1 adds a form feed even after one in the data; kind 2 adds it only when printable data
    // came last. A stream that ended on one of the two marks gets none in either case.
    if (ok && !aborted && scanning && scan.dwLast != kRawEndKind4 && scan.dwLast != kRawEndReset &&
        (kind == 1 || scan.dwLast == kRawEndData)) {
      BYTE ff = kFormFeed;
      if (!WriteAll(p->hPrinter, &ff, 1)) {
        error = GetLastError();
        ok = FALSE;
      }
    }
    ClosePrinter(data);
  }
  if (!ok) {
    AbortPrinter(p->hPrinter);
    // AbortPrinter may change the last error, so the saved one is put back. A short write may
    // leave no code at all, hence the fallback.
    SetLastError(error ? error : ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (!EndDocPrinter(p->hPrinter)) return FALSE;
  return TRUE;
}

// ------------------------------------------------------------ TEXT

const BYTE* IGetTextLineEnd(const BYTE* pos, const BYTE* end, BYTE* line, int column, int columns, int tabSize,
                            UINT codePage, int* pcb, CVTEXTLINE* st) {
  // Fills one row piece and returns where to resume when the row ends, wraps or hits a split
  // character; null means the chunk is used up and the row is still open. The caller draws *pcb
  // bytes, then moves by the flags.
  DWORD& flags = st->dwFlags;
  // Only the results of the previous call are cleared. The translation settings, a pending tab and
  // a seen CR must survive into this one.
  flags &= ~(kTextCarriageReturn | kTextLineFeed | kTextFormFeed | kTextSplitChar);
  int count = 0;
  if (tabSize < 1) tabSize = 8;
  auto room = [&] { return columns - (column + count); };
  auto wrap = [&] {
    flags |= kTextCarriageReturn | kTextLineFeed;
    // Tab stops keep counting along the unwrapped line. With 81 columns and a tab size of 8, a
    // wrap leaves offset 1, so a tab at the start of the next row takes 7 spaces and reaches 88.
    st->iTabOffset = (st->iTabOffset + columns) % tabSize;
  };
  // A tab cut off by the row's end is finished first. If the tab is wider than this row too, the
  // row wraps again with the rest still pending.
  if (flags & kTextTabPending) {
    while (st->iPendingSpaces > 0 && room() > 0) {
      line[count++] = ' ';
      --st->iPendingSpaces;
    }
    if (st->iPendingSpaces > 0) {
      *pcb = count;
      wrap();
      return pos;
    }
    flags &= ~kTextTabPending;
  }
  while (pos < end) {
    const BYTE b = *pos;
    switch (b) {
      case '\t': {
        flags &= ~kTextCrSeen;
        ++pos;
        // With 81 columns, a tab at column 80 needs 8 spaces but has room for 1; the other 7 wait
        // for the next row.
        int spaces = tabSize - (st->iTabOffset + column + count) % tabSize;
        int fits = std::min(spaces, room());
        for (int i = 0; i < fits; ++i) line[count++] = ' ';
        if (fits < spaces) {
          st->iPendingSpaces = spaces - fits;
          flags |= kTextTabPending;
          *pcb = count;
          wrap();
          return pos;
        }
        continue;
      }
      case '\n':
        ++pos;
        // The CR has already moved to the next line, so the LF of a CR LF pair is dropped. The
        // flag outlives the call, so the pair may straddle two chunks.
        if (flags & kTextCrSeen) {
          flags &= ~kTextCrSeen;
          continue;
        }
        st->iTabOffset = 0;
        flags |= kTextLineFeed | ((flags & kTextLfImpliesCr) ? DWORD(kTextCarriageReturn) : DWORD(0));
        *pcb = count;
        return pos;
      case '\f':
        ++pos;
        st->iTabOffset = 0;
        flags &= ~kTextCrSeen;
        flags |= kTextFormFeed;
        *pcb = count;
        return pos;
      case '\r':
        ++pos;
        st->iTabOffset = 0;
        flags |= (flags & kTextCrImpliesLf) ? (kTextCarriageReturn | kTextLineFeed | kTextCrSeen) : kTextCarriageReturn;
        *pcb = count;
        return pos;
      default:
        break;
    }
    flags &= ~kTextCrSeen;
    // The byte is not consumed, so it becomes the first of the next row.
    if (room() <= 0) {
      *pcb = count;
      wrap();
      return pos;
    }
    if (IsDBCSLeadByteEx(codePage, b)) {
      if (pos + 1 >= end) {
        // The trail byte comes with the next chunk.
        flags |= kTextSplitChar;
        *pcb = count;
        return pos;
      }
      // Both bytes of a double-byte character must land in the same row, so a single free cell is
      // left empty.
      if (room() < 2) {
        *pcb = count;
        wrap();
        return pos;
      }
      line[count++] = pos[0];
      line[count++] = pos[1];
      pos += 2;
      continue;
    }
    line[count++] = b;
    ++pos;
  }
  *pcb = count;
  return nullptr;
}

namespace {

// A DWORD of printer data; false when the value is not there.
bool PrinterDword(HANDLE printer, const char16_t* name, DWORD* value) {
  // A null printer counts as having no value, so a failed open just leaves the default settings in
  // force.
  if (!printer) return false;
  DWORD type = 0, needed = 0, v = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&v), sizeof v, &needed) !=
          ERROR_SUCCESS ||
      needed < sizeof v)
    return false;
  *value = v;
  return true;
}

}  // namespace

BOOL BPrintTextJob(CVPROCESSORDATA* p, LPWSTR dataName) {
  HDC dc = p->hdcText;
  DOCINFOW info{sizeof(DOCINFOW), p->pszDocumentName, nullptr, nullptr, 0};
  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  CHARSETINFO cs{};
  // With TCI_SRCCODEPAGE the code page number itself is passed in the pointer argument, hence the
  // cast.
  if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(GetACP())), &cs, TCI_SRCCODEPAGE)) {
    LOGFONTW lf{};
    lf.lfCharSet = static_cast<BYTE>(cs.ciCharset);
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = FIXED_PITCH;
    font = CreateFontIndirectW(&lf);
    if (font) oldFont = SelectObject(dc, font);
  }
  auto cleanup = [&] {
    // The old font goes back in first, because a font must not be deleted while it is selected
    // into a DC.
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
  };
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc, &tm)) {
    cleanup();
    return FALSE;
  }
  const int cw = tm.tmAveCharWidth, lh = tm.tmHeight + tm.tmExternalLeading;
  // The page is treated as a grid of average-width cells: 4800 pixels at 60 per character give 80
  // columns.
  const int columns = cw > 0 ? GetDeviceCaps(dc, DESKTOPHORZRES) / cw : 0;
  const int linesPerPage = lh > 0 ? GetDeviceCaps(dc, DESKTOPVERTRES) / lh : 0;
  if (columns <= 0 || linesPerPage <= 0) {
    cleanup();
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::vector<BYTE> line(static_cast<size_t>(columns) + 5), buffer(kChunk);
  if (StartDocW(dc, &info) <= 0) {
    cleanup();
    return FALSE;
  }
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(p->pszPrinterName, &printer, &defaults)) printer = nullptr;
  int oldBkMode = 0;
  bool bkModeSet = false;
  // Does not close the data handle, so once it is open each caller has to close it first.
  auto fail = [&]() -> BOOL {
    DWORD error = GetLastError();
    AbortDoc(dc);
    if (bkModeSet) SetBkMode(dc, oldBkMode);
    if (printer) ClosePrinter(printer);
    cleanup();
    SetLastError(error ? error : ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  };
  const UINT codePage = GetACP();
  for (DWORD copy = 0; copy < p->dwCopies; ++copy) {
    HANDLE data = nullptr;
    if (!OpenPrinterW(dataName, &data, nullptr)) return fail();
    // Fresh state for each copy, so no pending tab or CR carries over from the end of the last
    // one.
    CVTEXTLINE st;
    DWORD v = 0;
    if (PrinterDword(printer, u"Winprint_TextNoTranslation", &v) && v)
      st.dwFlags &= ~(kTextCrImpliesLf | kTextLfImpliesCr);
    if (PrinterDword(printer, u"Winprint_TextNoCRTranslation", &v) && v) {
      st.dwFlags &= ~kTextCrImpliesLf;
      // Set at most once per job; a second SetBkMode would return TRANSPARENT and lose the mode to
      // restore.
      if (!bkModeSet && PrinterDword(printer, u"Transparency", &v) && v) {
        oldBkMode = SetBkMode(dc, TRANSPARENT);
        bkModeSet = true;
      }
    }
    if (StartPage(dc) <= 0) {
      ClosePrinter(data);
      return fail();
    }
    int column = 0, lineIndex = 0;
    DWORD carried = 0;
    for (;;) {
      DWORD read = 0;
      // A lead byte kept from the last chunk sits at the front, so the read starts behind it and
      // is one byte shorter.
      if (!ReadPrinter(data, buffer.data() + carried, kChunk - carried, &read)) {
        // A failed read (the job cancelled while it is spooled) is a job
        // cut short, never a printed one.
        const DWORD error = GetLastError();
        ClosePrinter(data);
        SetLastError(error);
        return fail();
      }
      if (read == 0) break;
      const BYTE* pos = buffer.data();
      const BYTE* end = buffer.data() + carried + read;
      carried = 0;
      for (;;) {
        int count = 0;
        const BYTE* next = IGetTextLineEnd(pos, end, line.data(), column, columns, static_cast<int>(p->dwTabSize),
                                           codePage, &count, &st);
        p->VWaitWhilePaused();
        if (p->BAborted()) {
          ClosePrinter(data);
          AbortDoc(dc);
          if (bkModeSet) SetBkMode(dc, oldBkMode);
          if (printer) ClosePrinter(printer);
          cleanup();
          return TRUE;
        }
        if (count > 0) {
          // Page breaks wait until there is text to draw, so a form feed at the end of the data
          // adds no blank page. With 66 lines per page, index 70 starts a new page and becomes 4.
          while (lineIndex >= linesPerPage) {
            if (EndPage(dc) <= 0 || StartPage(dc) <= 0) {
              ClosePrinter(data);
              return fail();
            }
            lineIndex -= linesPerPage;
          }
          if (!TextOutA(dc, column * cw, lineIndex * lh, reinterpret_cast<LPCSTR>(line.data()), count)) {
            ClosePrinter(data);
            return fail();
          }
          column += count;
        }
        if (st.dwFlags & kTextCarriageReturn) column = 0;
        if (st.dwFlags & kTextLineFeed) ++lineIndex;
        if (st.dwFlags & kTextFormFeed) {
          lineIndex = linesPerPage;
          column = 0;
        }
        // The column is kept here, so the next chunk continues the open row.
        if (!next) break;
        if (st.dwFlags & kTextSplitChar) {
          // Only the lead byte moves to the front; everything before it has been drawn, so the
          // buffer can be overwritten.
          buffer[0] = *next;
          carried = 1;
          break;
        }
        pos = next;
      }
    }
    if (EndPage(dc) <= 0) {
      ClosePrinter(data);
      return fail();
    }
    ClosePrinter(data);
  }
  EndDoc(dc);
  if (bkModeSet) SetBkMode(dc, oldBkMode);
  if (printer) ClosePrinter(printer);
  cleanup();
  return TRUE;
}

}  // namespace cvx::cvprint
