// Enhanced metafiles: metafile DCs, loading, and playback.
//
// Playback checks the header and then every record against its own size
// and the end of the data before reading it (libUEMF's record checks add the
// per-record consistency tests: counts against the record size, bitmap
// headers against their buffers). A record type we do not play is skipped
// and counted; so is a record whose contents are damaged, and the page goes
// on. Only a file whose record chain is broken stops playback with an error.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <span>

#include <uemf.h>
#include <uemf_safe.h>

#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/gdi/devicedc.h"
#include "platform/gdi/emf_record.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/emfplay.h"
#include "platform/gdi/emfspool.h"
#include "platform/gfx/metafile.h"

namespace cvx::gdi {

namespace {
// Each thread keeps its own totals. PlayEmfBytes overwrites them at the end of a playback, nested
// ones included, so a caller has to read them before it plays anything else.
thread_local PlayStats g_lastStats;
// Text options of metafile records only.
constexpr UINT ETO_NO_RECT = 0x100;       // the record carries no rectangle
constexpr UINT ETO_SMALL_CHARS = 0x200;   // one byte per character
}

PlayStats LastPlayStats() { return g_lastStats; }

// Takes the bytes over and registers them under a new handle without looking at them. A caller
// with data from outside has to check them first; CloseEnhMetaFile and CopyEnhMetaFileW hand in
// bytes that this code recorded or already holds.
HENHMETAFILE MakeEmf(std::vector<uint8_t> bytes) {
  auto e = std::make_shared<EmfObj>();
  e->bytes = std::move(bytes);
  return (HENHMETAFILE)RegisterObject(e);
}

// The shared pointer keeps the metafile's bytes alive while the caller works with them, even if
// the handle is deleted meanwhile. The error is set here, so callers only need to return on null.
std::shared_ptr<EmfObj> LookupEmf(HENHMETAFILE h) {
  auto e = LookupAs<EmfObj>((HGDIOBJ)h, Kind::EnhMetaFile);
  if (!e) SetError(ERROR_INVALID_HANDLE);
  return e;
}

namespace {


}  // namespace

// Goes no further than opening the data with the reader and does not walk the records. A record
// chain that turns out broken later shows up in Run, through reader.Failed().
bool ValidateEmf(const uint8_t* d, size_t n, std::string* why) {
  gfx::MetaReader reader;
  return reader.Open(d, n, why);
}

namespace {

// The state of one playback: PlayEmfBytes builds a Player, calls Run once and then reads its stats
// and handles. It holds the DC and the data by reference, so both must outlive it. PlayEmfBytes
// names the members in its initializer, and C++ wants those names in declaration order, so moving
// a member here can stop that code from compiling.
struct Player {
  DC& dc;
  HDC hdc;
  const uint8_t* data;
  size_t size;
  std::vector<HGDIOBJ> handles{};
  std::string* why;
  PlayStats stats{};

  // Returns false so that a check can end in one statement. Run turns the text either into the
  // note on the first damaged record or into the error that ends the playback.
  bool Fail(const std::string& m) {
    if (why) *why = m;
    return false;
  }

  // An index with the top bit set names a stock object by the bits below it: 0x80000007 asks
  // GetStockObject for 7, BLACK_PEN. Other indexes go to the table. One past its end, or at an
  // empty slot, gives null, and callers must allow for that.
  HGDIOBJ Obj(uint32_t ih) {
    if (ih & ENHMETA_STOCK_OBJECT) return GetStockObject((int)(ih & 0x7FFFFFFF));
    return ih < handles.size() ? handles[ih] : nullptr;
  }
  // Takes ownership of the object. With an index that cannot hold one (0, past the table, or
  // marked as stock) the object is deleted at once, or it would leak, since the cleanup after
  // playback walks only the table. An object already at the index is deleted before its slot is
  // reused. A null object, from a creation that failed, just empties the slot.
  void SetObj(uint32_t ih, HGDIOBJ o) {
    if (ih == 0 || ih >= handles.size() || (ih & ENHMETA_STOCK_OBJECT)) {
      if (o) DeleteObject(o);
      return;
    }
    if (ih < kinds.size()) kinds[ih] = -2;  // another object at the index
    if (handles[ih]) DeleteObject(handles[ih]);
    handles[ih] = o;
  }

  // A record's points, in a vector the player keeps from record to record
  // (valid until the next call).
  std::vector<POINT> points{};
  // The caller must have checked that the record holds all the points: 4 bytes each in the 16-bit
  // form, 8 in the 32-bit form. The vector keeps its capacity, so a run of polylines settles into
  // one allocation.
  const std::vector<POINT>& Points(const uint8_t* p, uint32_t count, bool small) {
    points.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      if (small)
        points[i] = {base::LoadLeI16(p + i * 4), base::LoadLeI16(p + i * 4 + 2)};
      else
        points[i] = {base::LoadLeI32(p + i * 8), base::LoadLeI32(p + i * 8 + 4)};
    }
    return points;
  }

  // Bitmap in a record: offsets relative to the record start. A colour
  // table shorter than the bit depth implies plays with the entries present
  // (the rest black). Without `wholeBits` the caller checks the bits itself.
  std::vector<uint8_t> infoCopy{};
  bool Bitmap(const uint8_t* rec, uint32_t recSize, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
              uint32_t usage, const BITMAPINFO** bmi, const void** bits, bool wholeBits = true) {
    // A record without a bitmap is valid. It succeeds with both pointers null, and the caller must
    // test the header pointer before using it; the blit records then fill with the brush through
    // PatBlt.
    if (!cbBmi) {
      *bmi = nullptr;
      *bits = nullptr;
      return true;
    }
    // The sums are made in 64 bits because both terms come from the record: in 32 bits, offset
    // 0xFFFFFFF0 plus length 0x20 would wrap round to 0x10 and pass. Less than 40 bytes cannot
    // hold the BITMAPINFOHEADER that is copied next.
    if ((uint64_t)offBmi + cbBmi > recSize || (uint64_t)offBits + cbBits > recSize || cbBmi < 40) return false;
    const BITMAPINFO* info = (const BITMAPINFO*)(rec + offBmi);
    BITMAPINFOHEADER h;
    memcpy(&h, info, sizeof(h));
    // Zero here means the header and its table do not fit in cbBmi bytes. Asking again with a
    // large limit tells a table that is merely short from a header that cannot be used at all.
    if (!DibInfoSize(info, usage, cbBmi)) {
      // the full table as if it were there: a header we draw, a short table
      size_t full = DibInfoSize(info, usage, 1 << 20);
      size_t fixed = h.biSize + (h.biCompression == BI_BITFIELDS && h.biSize == 40 ? 12 : 0);
      // Only palette bitmaps can be completed this way, and only when the header itself, with any
      // bit masks behind it, is all there.
      if (!full || h.biBitCount > 8 || cbBmi < fixed) return false;
      // The zeros are what makes the missing entries black. For an 8-bit bitmap with a 40-byte
      // header and a full table of 256 colours, full is 1064. A record with cbBmi 104 brings 16
      // entries, and the other 240 stay 0. The header pointer given back then points into infoCopy
      // and holds until the next bitmap with a short table.
      infoCopy.assign(full, 0);
      memcpy(infoCopy.data(), info, cbBmi);
      info = (const BITMAPINFO*)infoCopy.data();
    }
    // Past this test a caller may read DibImageSize bytes from the bits, as PackedDib and the blit
    // records do. SETDIBITSTODEVICE turns it off because its record may carry only some of the
    // scan lines.
    if (wholeBits && DibImageSize(h) > cbBits) return false;
    *bmi = info;
    *bits = rec + offBits;
    return true;
  }

  // A bitmap in a record as one packed DIB: its header with the whole colour
  // table, then the bits. Empty when the record carries none.
  bool PackedDib(const uint8_t* rec, uint32_t recSize, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                 uint32_t cbBits, uint32_t usage, std::vector<uint8_t>* out) {
    out->clear();
    const BITMAPINFO* bmi;
    const void* bits;
    if (!Bitmap(rec, recSize, offBmi, cbBmi, offBits, cbBits, usage, &bmi, &bits)) return false;
    if (!bmi) return true;
    // Measured afresh rather than taken from cbBmi, because the header may now be the completed
    // copy, which is longer than what the record held. The bits must follow directly after the
    // full table, where a packed DIB is expected to have them.
    size_t info = DibInfoSize(bmi, usage, 1 << 20);
    if (!info) return false;
    BITMAPINFOHEADER hh;
    memcpy(&hh, bmi, sizeof(hh));
    out->assign((const uint8_t*)bmi, (const uint8_t*)bmi + info);
    out->insert(out->end(), (const uint8_t*)bits, (const uint8_t*)bits + DibImageSize(hh));
    return true;
  }

  // The characters of a text record: UTF-16, or bytes of the ANSI code page.
  // The text of a text record, in the buffer the player keeps from one text
  // record to the next (a page of text would allocate it at every record).
  std::u16string textBuf{};
  std::vector<INT> dxBuf{};
  const std::u16string& TextOf(const uint8_t* p, uint32_t count, bool wide) {
    // The result refers to the player's buffer, so the next text record overwrites it. The caller
    // must have checked that count characters are present at p.
    std::u16string& text = textBuf;
    text.assign(count, u'\0');
    if (!count) return text;
    if (wide) {
      memcpy(text.data(), p, (size_t)count * 2);
    } else {
      // Windows-1252 has one byte per character and gives one UTF-16 unit for each, so a buffer of
      // count units is enough. A failed conversion leaves the text empty.
      int n = MultiByteToWideChar(CP_WINDOWS_1252, 0, (LPCSTR)p, (int)count, (LPWSTR)text.data(), (int)count);
      text.resize(n > 0 ? (size_t)n : 0);
    }
    return text;
  }

  // ExtTextOutW in the graphics mode the record was written in.
  void Text(int mode, int x, int y, UINT opts, const RECT* rc, const std::u16string& text, const INT* dx) {
    // The mode is set straight in the DC's state and put back after the call, so it covers this
    // one string. The records after it go on in the mode PlayEmfBytes or a state record set.
    int saved = dc.st.graphicsMode;
    dc.st.graphicsMode = mode == GM_ADVANCED ? GM_ADVANCED : GM_COMPATIBLE;
    ExtTextOutW(hdc, x, y, opts, rc, text.data(), (UINT)text.size(), dx);
    dc.st.graphicsMode = saved;
  }

  // Records that only draw: passing one over changes nothing the records
  // after it see.
  bool OnlyDraws(uint32_t type) const {
    if (dc.pathOpen) return false;  // shapes inside a path bracket make the path
    switch (type) {
      case U_EMR_POLYBEZIER:
      case U_EMR_POLYGON:
      case U_EMR_POLYLINE:
      case U_EMR_POLYPOLYLINE:
      case U_EMR_POLYPOLYGON:
      case U_EMR_POLYBEZIER16:
      case U_EMR_POLYGON16:
      case U_EMR_POLYLINE16:
      case U_EMR_POLYPOLYLINE16:
      case U_EMR_POLYPOLYGON16:
      case U_EMR_RECTANGLE:
      case U_EMR_ROUNDRECT:
      case U_EMR_ELLIPSE:
      case U_EMR_ARC:
      case U_EMR_CHORD:
      case U_EMR_PIE:
      case U_EMR_SETPIXELV:
      case U_EMR_BITBLT:
      case U_EMR_STRETCHBLT:
      case U_EMR_STRETCHDIBITS:
      case U_EMR_SETDIBITSTODEVICE:
      case U_EMR_ALPHABLEND:
      case U_EMR_TRANSPARENTBLT:
      case U_EMR_GRADIENTFILL: return true;
      // text moves the current position where the alignment says so
      case U_EMR_EXTTEXTOUTW:
      case U_EMR_EXTTEXTOUTA:
      case U_EMR_SMALLTEXTOUT: return !(dc.st.textAlign & TA_UPDATECP);
      // A type that is not listed counts as changing state, which is the careful answer for a new
      // one. LINETO, ARCTO, POLYLINETO and POLYBEZIERTO belong here because they move the current
      // position, and a later record may start from it.
      default: return false;
    }
  }

  // While a gate passes records over, a selection of a pen, brush or font
  // is held back until a record that is played follows: of those of one
  // kind, the last is the one that record sees (each replaces the one
  // before), so that the selections for the records passed over cost
  // nothing. Other selections and every other record take effect in order.
  enum { kPen, kBrush, kFont, kKinds };
  uint32_t held[kKinds] = {};
  bool holding[kKinds] = {};
  std::vector<int8_t> kinds{};  // by handle index (stock objects after the page's), -2: not known yet
  int KindOf(uint32_t ih, HGDIOBJ o) {
    // Stock objects get places behind the table: with 10 handles, stock index 7 is cached at 17.
    // This works because the handle table keeps the size Run gives it at the start. SetObj resets
    // a table entry to -2 when the index gets another object, so a reused index is asked about
    // again.
    size_t at = (ih & ENHMETA_STOCK_OBJECT) ? handles.size() + (ih & 0x3F) : ih;
    if (kinds.size() <= at) kinds.resize(at + 1, -2);
    if (kinds[at] == -2) {
      switch (GetObjectType(o)) {
        case OBJ_PEN:
        case OBJ_EXTPEN: kinds[at] = kPen; break;
        case OBJ_BRUSH: kinds[at] = kBrush; break;
        case OBJ_FONT: kinds[at] = kFont; break;
        default: kinds[at] = -1;
      }
    }
    return kinds[at];
  }
  // Selects what is held and clears the marks. The order among pen, brush and font has no effect,
  // since each replaces only its own kind. Run calls it once more after the last record, so a
  // selection at the very end is not lost.
  void Release() {
    for (int k = 0; k < kKinds; ++k)
      if (holding[k]) {
        holding[k] = false;
        if (HGDIOBJ o = Obj(held[k])) SelectObject(hdc, o);
      }
  }
  // True when the record is a selection held back.
  bool Hold(const gfx::MetaRecord& rec) {
    // Twelve bytes are the 8 of type and size plus the 4 of the handle index. Anything else is
    // about to be played, so the held selections must take effect now. After pen 1, pen 2 and
    // brush 3, a rectangle makes Release select pen 2 and brush 3, and pen 1 is never selected.
    if (rec.type != U_EMR_SELECTOBJECT || rec.size < 12) {
      Release();
      return false;
    }
    uint32_t ih = rec.U32(0);
    HGDIOBJ o = Obj(ih);
    int kind = o ? KindOf(ih, o) : -1;
    // A palette, a region or an empty index is not held. The held selections go first and the
    // record then plays normally, which keeps the order.
    if (kind < 0) {
      Release();
      return false;
    }
    // The index is kept, not the handle, and is looked up again in Release. That is sound because
    // a record that creates or deletes an object releases the held selections before it is played,
    // so the index still means the same object.
    held[kind] = ih;
    holding[kind] = true;
    // Record never sees a held selection, so it is counted here, even when a later one replaces it
    // before it takes effect.
    ++stats.played;
    return true;
  }

  bool Record(const gfx::MetaRecord& rec);
  bool Run();
  RecordGate* gate = nullptr;  // the page's own records only
  size_t part = 0;             // which of the page's metafiles this is, for the gate (0: the page)
  // Spooled pages played whole among the records, each before its record.
  std::span<const EmbeddedPage> embedded{};
  void PlayEmbedded(size_t number);
};

void Player::PlayEmbedded(size_t number) {
  // Selections held back take effect first, as before any record played.
  if (gate) Release();
  const EmbeddedPage& page = embedded[number];
  if (!page.emf) return;
  // The page was checked whole when it was handed over; what a damaged
  // record leaves out of it, it leaves out here too.
  std::string w;
  // No frame is given, so the page plays in the coordinates in force at this point of the outer
  // records. Its part number is one higher than its place in the list, because 0 stands for the
  // outer page. An error stays in the local string: a broken embedded page does not end the outer
  // one.
  PlayEmfBytes(dc, hdc, page.emf->data(), page.emf->size(), nullptr, nullptr, &w, gate, {}, number + 1);
  // Copied straight after the call, while the totals are still those of the inner playback; the
  // outer one overwrites them when it finishes.
  const PlayStats inner = g_lastStats;
  stats.played += inner.played;
  stats.skipped += inner.skipped;
  stats.comments += inner.comments;
  // Tested before the counts are added up, so that the note stays with the damage that came first
  // on the whole page.
  if (inner.damaged && !stats.damaged) stats.firstDamage = inner.firstDamage;
  stats.damaged += inner.damaged;
}

bool Player::Run() {
  gfx::MetaReader reader;
  std::string w;
  if (!reader.Open(data, size, &w)) return Fail(w);
  // One slot for each handle the header announces, all empty. Slots fill only through SetObj, so
  // the cleanup in PlayEmfBytes finds just objects the records created and never a stock object.
  handles.assign(reader.Handles(), nullptr);
  gfx::MetaRecord rec;
  size_t nextEmbedded = 0;
  while (reader.Next(&rec)) {
    // A text left by an earlier record must not end up as the reason for this one. Because
    // embedded pages are taken in list order up to the record's index, the list has to be sorted
    // by `before`.
    if (why) why->clear();
    while (nextEmbedded < embedded.size() && embedded[nextEmbedded].before <= rec.index) PlayEmbedded(nextEmbedded++);
    const bool onlyDraws = gate && OnlyDraws(rec.type);
    // A record the gate refuses is neither played nor counted. One it takes may still be held back
    // by Hold, and the gate then gets no Played call for it; Played does follow a damaged record.
    if (gate && !gate->Take(part, rec.index, onlyDraws)) continue;
    if (gate && Hold(rec)) continue;
    const bool ok = Record(rec);
    if (gate) gate->Played(part, rec.index, onlyDraws);
    if (ok) continue;
    // the record is left out, and the page goes on without it
    --stats.played;
    if (!stats.damaged++) {
      stats.firstDamage = "record " + std::to_string(rec.index) + " (type " + std::to_string(rec.type) + ")";
      stats.firstDamage += why && !why->empty() ? ": " + *why : std::string(" is damaged");
    }
  }
  if (gate) Release();
  // What is left here may be the reason of a damaged last record, which is not an error of the
  // file. Only a failure of the reader itself makes the playback fail.
  if (why) why->clear();
  if (reader.Failed()) return Fail(reader.Error());
  return true;
}

bool Player::Record(const gfx::MetaRecord& rec) {
  uint32_t type = rec.type, n = rec.size;
  const uint8_t* r = rec.bytes;
  HDC h = hdc;
  // Two origins are in use below. Field reads such as rec.U32(0), and need(), count from the body;
  // the offsets stored in a record for bitmaps, strings and spacing count from the record's start,
  // r. Mixing them shifts a read by 8 bytes.
  const uint8_t* b = r + 8;  // body
  uint32_t bn = n - 8;
  auto need = [&](uint32_t k) { return bn >= k; };
  auto rectAt = [&](const uint8_t* p) { return RECT{base::LoadLeI32(p), base::LoadLeI32(p + 4), base::LoadLeI32(p + 8), base::LoadLeI32(p + 12)}; };
  // Returns before the record counts as played; true keeps Run from taking one off the total.
  if (gfx::MetaReader::EmbeddedImage(rec)) {
    ++stats.skipped;
    return true;
  }
  ++stats.played;
  std::string bad;
  // Comes before the switch because some cases lean on it: the POLYPOLY records use their counts
  // without checking them again.
  if (!gfx::MetaReader::CheckContents(rec, &bad)) return Fail(bad);
  switch (type) {
    // These need no action here and still count as played, unlike a type the switch does not know,
    // which is counted as skipped at the end.
    case U_EMR_HEADER:
    case U_EMR_EOF:
    case U_EMR_SETMAPPERFLAGS:
    case U_EMR_SETICMMODE:
    case U_EMR_REALIZEPALETTE:
    case U_EMR_SETLAYOUT:
      return true;
    case U_EMR_COMMENT:
      ++stats.comments;
      return true;
    case U_EMR_SAVEDC: SaveDC(h); return true;
    case U_EMR_RESTOREDC:
      if (!need(4)) return false;
      RestoreDC(h, rec.I32(0));
      return true;
    case U_EMR_SETWORLDTRANSFORM: {
      if (!need(24)) return false;
      XFORM x;
      memcpy(&x, b, 24);
      SetWorldTransform(h, &x);
      return true;
    }
    case U_EMR_MODIFYWORLDTRANSFORM: {
      if (!need(28)) return false;
      XFORM x;
      memcpy(&x, b, 24);
      ModifyWorldTransform(h, &x, rec.U32(24));
      return true;
    }
    case U_EMR_SETMAPMODE: SetMapMode(h, rec.I32(0)); return true;
    case U_EMR_SETWINDOWEXTEX: SetWindowExtEx(h, rec.I32(0), rec.I32(4), nullptr); return true;
    case U_EMR_SETWINDOWORGEX: SetWindowOrgEx(h, rec.I32(0), rec.I32(4), nullptr); return true;
    case U_EMR_SETVIEWPORTEXTEX: SetViewportExtEx(h, rec.I32(0), rec.I32(4), nullptr); return true;
    case U_EMR_SETVIEWPORTORGEX: SetViewportOrgEx(h, rec.I32(0), rec.I32(4), nullptr); return true;
    case U_EMR_SCALEVIEWPORTEXTEX:
      ScaleViewportExtEx(h, rec.I32(0), rec.I32(4), rec.I32(8), rec.I32(12), nullptr);
      return true;
    case U_EMR_SCALEWINDOWEXTEX:
      ScaleWindowExtEx(h, rec.I32(0), rec.I32(4), rec.I32(8), rec.I32(12), nullptr);
      return true;
    case U_EMR_SETBRUSHORGEX: SetBrushOrgEx(h, rec.I32(0), rec.I32(4), nullptr); return true;
    case U_EMR_SETBKMODE: SetBkMode(h, rec.I32(0)); return true;
    case U_EMR_SETPOLYFILLMODE: SetPolyFillMode(h, rec.I32(0)); return true;
    case U_EMR_SETROP2: SetROP2(h, rec.I32(0)); return true;
    case U_EMR_SETSTRETCHBLTMODE: SetStretchBltMode(h, rec.I32(0)); return true;
    case U_EMR_SETCOLORADJUSTMENT: {
      // a record whose values the DC refuses leaves its adjustment as it was
      COLORADJUSTMENT ca{};
      if (!rec.Has(sizeof ca)) return false;
      memcpy(&ca, rec.body(), sizeof ca);
      SetColorAdjustment(h, &ca);
      return true;
    }
    case U_EMR_SETTEXTALIGN: SetTextAlign(h, rec.U32(0)); return true;
    case U_EMR_SETTEXTCOLOR: SetTextColor(h, rec.U32(0)); return true;
    case U_EMR_SETBKCOLOR: SetBkColor(h, rec.U32(0)); return true;
    case U_EMR_SETARCDIRECTION: SetArcDirection(h, rec.I32(0)); return true;
    case U_EMR_SETMITERLIMIT: SetMiterLimit(h, (FLOAT)rec.U32(0), nullptr); return true;
    case U_EMR_MOVETOEX: MoveToEx(h, rec.I32(0), rec.I32(4), nullptr); return true;
    case U_EMR_LINETO: LineTo(h, rec.I32(0), rec.I32(4)); return true;
    case U_EMR_SETPIXELV: SetPixelV(h, rec.I32(0), rec.I32(4), rec.U32(8)); return true;
    case U_EMR_RECTANGLE: {
      RECT q = rectAt(b);
      Rectangle(h, q.left, q.top, q.right, q.bottom);
      return true;
    }
    case U_EMR_ELLIPSE: {
      RECT q = rectAt(b);
      Ellipse(h, q.left, q.top, q.right, q.bottom);
      return true;
    }
    case U_EMR_ROUNDRECT: {
      RECT q = rectAt(b);
      RoundRect(h, q.left, q.top, q.right, q.bottom, rec.I32(16), rec.I32(20));
      return true;
    }
    case U_EMR_ARC:
    case U_EMR_ARCTO:
    case U_EMR_CHORD:
    case U_EMR_PIE: {
      RECT q = rectAt(b);
      int v[4] = {rec.I32(16), rec.I32(20), rec.I32(24), rec.I32(28)};
      auto f = type == U_EMR_ARC ? Arc : type == U_EMR_ARCTO ? ArcTo : type == U_EMR_CHORD ? Chord : Pie;
      f(h, q.left, q.top, q.right, q.bottom, v[0], v[1], v[2], v[3]);
      return true;
    }
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16: {
      if (!need(20)) return false;
      bool small = type >= U_EMR_POLYBEZIER16;
      uint32_t count = rec.U32(16);
      // bn - 20 cannot wrap because need(20) came first, and the product is made in 64 bits so
      // that a huge count cannot wrap to a small one. With 10 points the 16-bit form needs 40
      // bytes after the bounds and the count, the 32-bit form 80.
      if ((uint64_t)count * (small ? 4 : 8) > bn - 20) return Fail("a point count runs past its record");
      const std::vector<POINT>& pts = Points(b + 20, count, small);
      // The 16-bit types stand in the same order as the 32-bit ones, a fixed distance higher, so
      // one subtraction maps each to its partner: POLYGON16 is 86, the distance is 83, and the
      // result is 3, POLYGON.
      switch (small ? type - (U_EMR_POLYBEZIER16 - U_EMR_POLYBEZIER) : type) {
        case U_EMR_POLYBEZIER: PolyBezier(h, pts.data(), count); break;
        case U_EMR_POLYGON: Polygon(h, pts.data(), (int)count); break;
        case U_EMR_POLYLINE: Polyline(h, pts.data(), (int)count); break;
        case U_EMR_POLYBEZIERTO: PolyBezierTo(h, pts.data(), count); break;
        case U_EMR_POLYLINETO: PolylineTo(h, pts.data(), count); break;
      }
      return true;
    }
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16: {
      // the counts and points fit and add up: CheckContents saw to it
      bool small = type >= U_EMR_POLYPOLYLINE16;
      uint32_t polys = rec.U32(16), count = rec.U32(20);
      std::vector<DWORD> counts(polys);
      for (uint32_t i = 0; i < polys; ++i) counts[i] = rec.U32(24 + 4 * i);
      // The points start behind the table of counts, at 24 + 4 * polys in the body: with 3
      // polygons, at byte 36.
      const std::vector<POINT>& pts = Points(b + 24 + 4 * polys, count, small);
      if (type == U_EMR_POLYPOLYLINE || type == U_EMR_POLYPOLYLINE16) {
        PolyPolyline(h, pts.data(), counts.data(), polys);
      } else {
        std::vector<INT> ic(counts.begin(), counts.end());
        PolyPolygon(h, pts.data(), ic.data(), (int)polys);
      }
      return true;
    }
    case U_EMR_BEGINPATH: BeginPath(h); return true;
    case U_EMR_ENDPATH: EndPath(h); return true;
    case U_EMR_CLOSEFIGURE: CloseFigure(h); return true;
    case U_EMR_FILLPATH: FillPath(h); return true;
    case U_EMR_STROKEPATH: StrokePath(h); return true;
    case U_EMR_STROKEANDFILLPATH: StrokeAndFillPath(h); return true;
    case U_EMR_ABORTPATH: AbortPath(h); return true;
    case U_EMR_FLATTENPATH: FlattenPath(h); return true;
    case U_EMR_WIDENPATH: return true;
    case U_EMR_SELECTCLIPPATH: SelectClipPath(h, rec.I32(0)); return true;
    case U_EMR_INTERSECTCLIPRECT: {
      RECT q = rectAt(b);
      IntersectClipRect(h, q.left, q.top, q.right, q.bottom);
      return true;
    }
    case U_EMR_EXCLUDECLIPRECT: {
      RECT q = rectAt(b);
      ExcludeClipRect(h, q.left, q.top, q.right, q.bottom);
      return true;
    }
    case U_EMR_OFFSETCLIPRGN: OffsetClipRgn(h, rec.I32(0), rec.I32(4)); return true;
    case U_EMR_SETMETARGN: {
      // The meta region becomes its intersection with the current clip, and the clip is then empty
      // of any restriction of its own. Later clip records can replace the clip but cannot widen
      // the output beyond the meta region.
      if (dc.st.clip) {
        dc.metaClip = dc.metaClip ? CombineRgns(*dc.metaClip, *dc.st.clip, RGN_AND) : *dc.st.clip;
        dc.st.clip.reset();
      }
      // The state was changed directly and not through a GDI call, so a DC that records must be
      // given the record by hand.
      if (dc.rec) dc.rec->Add0(U_EMR_SETMETARGN);
      return true;
    }
    case U_EMR_EXTSELECTCLIPRGN: {
      if (!need(8)) return false;
      uint32_t cb = rec.U32(0), mode = rec.U32(4);
      // No region data means a null region, which with RGN_COPY removes the clip. It is not damage
      // and must not reach ExtCreateRegion.
      if (cb == 0) {
        ExtSelectClipRgn(h, nullptr, (int)mode);
        return true;
      }
      HRGN rg = ExtCreateRegion(nullptr, cb, (const RGNDATA*)(b + 8));
      if (!rg) return Fail("a clip region is damaged");
      ExtSelectClipRgn(h, rg, (int)mode);
      DeleteObject(rg);
      return true;
    }
    case U_EMR_FILLRGN: {
      // bounds, cbRgnData, ihBrush, RGNDATA
      if (!need(24)) return false;
      uint32_t cb = rec.U32(16), ih = rec.U32(20);
      HRGN rg = ExtCreateRegion(nullptr, cb, (const RGNDATA*)(b + 24));
      if (!rg) return Fail("a region is damaged");
      // region data is in the reference device's units: place it like a clip
      HRGN placed = rg;
      FillRgn(h, placed, (HBRUSH)Obj(ih));
      DeleteObject(rg);
      return true;
    }
    case U_EMR_CREATEPEN: {
      if (!need(20)) return false;
      LOGPEN lp{rec.U32(4), {rec.I32(8), rec.I32(12)}, rec.U32(16)};
      SetObj(rec.U32(0), CreatePenIndirect(&lp));
      return true;
    }
    case U_EMR_EXTCREATEPEN: {
      if (!need(44)) return false;
      uint32_t style = rec.U32(20), width = rec.U32(24), bstyle = rec.U32(28), color = rec.U32(32),
               hatch = rec.U32(36), nEntries = rec.U32(40);
      if ((uint64_t)nEntries * 4 > bn - 44) return false;
      std::vector<DWORD> entries(nEntries);
      for (uint32_t i = 0; i < nEntries; ++i) entries[i] = rec.U32(44 + 4 * i);
      // A style that a plain LOGBRUSH cannot express here falls back to solid in the pen's colour.
      // The pattern styles are replaced just below once their bitmap has been unpacked.
      LOGBRUSH lb{bstyle == BS_SOLID || bstyle == BS_HATCHED || bstyle == BS_NULL ? bstyle : BS_SOLID, color, hatch};
      // a pattern brush's bitmap travels in the record as a DIB; for the DIB
      // kinds the colour field holds how its colour table is used
      std::vector<uint8_t> packed;
      if ((bstyle == BS_PATTERN || bstyle == BS_DIBPATTERN || bstyle == BS_DIBPATTERNPT) &&
          (style & PS_TYPE_MASK) == PS_GEOMETRIC) {
        uint32_t usage = bstyle == BS_PATTERN ? DIB_RGB_COLORS : color;
        if (!PackedDib(r, n, rec.U32(4), rec.U32(8), rec.U32(12), rec.U32(16), usage, &packed))
          return Fail("a pen's pattern bitmap is damaged");
        // The brush holds only the address of the packed bitmap, so `packed` has to live until
        // ExtCreatePen has returned.
        if (!packed.empty()) lb = LOGBRUSH{BS_DIBPATTERNPT, usage, (ULONG_PTR)packed.data()};
      }
      if ((style & PS_TYPE_MASK) == PS_COSMETIC) width = 1;
      HPEN p = ExtCreatePen(style, width, &lb, nEntries, nEntries ? entries.data() : nullptr);
      // When the extended pen is refused, a simple pen takes its place so that lines are still
      // drawn. It keeps the line style up to PS_INSIDEFRAME (6); a higher one such as PS_USERSTYLE
      // (7) becomes solid.
      if (!p) p = CreatePen((int)(style & PS_STYLE_MASK) <= PS_INSIDEFRAME ? (int)(style & PS_STYLE_MASK) : PS_SOLID,
                            (int)width, color);
      SetObj(rec.U32(0), p);
      return true;
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
      if (!need(16)) return false;
      LOGBRUSH lb{rec.U32(4), rec.U32(8), rec.U32(12)};
      if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_HATCHED && lb.lbStyle != BS_NULL) lb.lbStyle = BS_SOLID;
      SetObj(rec.U32(0), CreateBrushIndirect(&lb));
      return true;
    }
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH: {
      if (!need(24)) return false;
      std::vector<uint8_t> packed;
      // Unlike a blit, a pattern brush means nothing without its bitmap, so an absent one counts
      // as damage as well.
      if (!PackedDib(r, n, rec.U32(8), rec.U32(12), rec.U32(16), rec.U32(20), rec.U32(4), &packed) || packed.empty())
        return Fail("a pattern brush bitmap is damaged");
      SetObj(rec.U32(0), CreateDIBPatternBrushPt(packed.data(), rec.U32(4)));
      return true;
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
      if (!need(4 + sizeof(LOGFONTW))) return false;
      LOGFONTW lf;
      memcpy(&lf, b + 4, sizeof(lf));
      // The face name comes from the file and may fill the whole array without an end, so the last
      // character is forced to zero before the name is read as a string.
      lf.lfFaceName[LF_FACESIZE - 1] = 0;
      SetObj(rec.U32(0), CreateFontIndirectW(&lf));
      return true;
    }
    case U_EMR_CREATEPALETTE: {
      if (!need(8)) return false;
      uint16_t count;
      memcpy(&count, b + 6, 2);
      if ((uint64_t)count * 4 > bn - 8 || !count) return false;
      // The body holds the index, then a LOGPALETTE: version and count, 2 bytes each, then 4 bytes
      // per entry. For 16 entries 68 bytes are copied, starting at the version.
      std::vector<uint8_t> lp(4 + 4 * (size_t)count);
      memcpy(lp.data(), b + 4, lp.size());
      SetObj(rec.U32(0), CreatePalette((const LOGPALETTE*)lp.data()));
      return true;
    }
    case U_EMR_SELECTPALETTE: {
      HGDIOBJ o = Obj(rec.U32(0));
      if (o) SelectPalette(h, (HPALETTE)o, FALSE);
      return true;
    }
    case U_EMR_SELECTOBJECT: {
      HGDIOBJ o = Obj(rec.U32(0));
      if (o) SelectObject(h, o);
      return true;
    }
    case U_EMR_DELETEOBJECT: {
      uint32_t ih = rec.U32(0);
      if (ih < handles.size() && handles[ih]) {
        DeleteObject(handles[ih]);
        // Emptied so that the cleanup after playback does not delete the object again, and so that
        // a later selection of this index finds nothing.
        handles[ih] = nullptr;
      }
      return true;
    }
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_EXTTEXTOUTA: {
      if (!need(52)) return false;
      // bounds 16, graphics mode 4, scales 8, then the text: reference point 8,
      // count 4, string offset 4, options 4, rectangle 16 (unless ETO_NO_RECT),
      // dx offset 4
      int mode = rec.I32(16);
      LONG x = rec.I32(28), y = rec.I32(32);
      uint32_t count = rec.U32(36), offStr = rec.U32(40), opts = rec.U32(44);
      bool noRect = (opts & ETO_NO_RECT) != 0;
      // The fixed part is 48 bytes, followed by the rectangle's 16 if it is there and the 4 of the
      // spacing offset: 68 in all, or 52 without the rectangle. The option flag is therefore read
      // before the full size can be checked.
      if (!need(noRect ? 52 : 68)) return false;
      RECT rc = noRect ? RECT{0, 0, 0, 0} : rectAt(b + 48);
      uint32_t offDx = rec.U32(noRect ? 48 : 64);
      bool wide = type == U_EMR_EXTTEXTOUTW;
      uint64_t strBytes = (uint64_t)count * (wide ? 2 : 1);
      // An offset below 8 would point into the record's own type and size. An empty string is let
      // through whatever its offset says, since nothing is read for it.
      if (count && (offStr < 8 || offStr + strBytes > n)) return Fail("a text string runs past its record");
      const std::u16string& text = TextOf(r + offStr, count, wide);
      std::vector<INT>& dx = dxBuf;
      dx.clear();
      if (offDx && count) {
        // With ETO_PDY each character has a pair of advances, 8 bytes. Only the first of each pair
        // is read, which is why the flag is removed from the options before the text is drawn: the
        // array passed on has one value per character.
        uint64_t step = (opts & ETO_PDY) ? 8 : 4;
        if (offDx < 8 || offDx + (uint64_t)count * step > n) return Fail("character spacing runs past its record");
        dx.reserve(std::max<size_t>(count, text.size()));
        for (uint32_t i = 0; i < count; ++i) dx.push_back(base::LoadLeI32(r + offDx + (size_t)i * step));
        // one advance per UTF-16 unit: an ANSI byte is one unit too
        dx.resize(text.size(), 0);
      }
      // The rectangle is passed on only when it has an area and an option that uses it; otherwise
      // the text is drawn without one.
      bool hasRect = rc.right > rc.left && rc.bottom > rc.top && (opts & (ETO_OPAQUE | ETO_CLIPPED));
      Text(mode, x, y, opts & ~(UINT)(ETO_PDY | ETO_NO_RECT), hasRect ? &rc : nullptr, text,
           dx.empty() ? nullptr : dx.data());
      return true;
    }
    case U_EMR_SMALLTEXTOUT: {
      // reference point 8, count 4, options 4, graphics mode 4, scales 8,
      // rectangle 16 (unless ETO_NO_RECT), then the characters: bytes with
      // ETO_SMALL_CHARS, else UTF-16
      if (!need(28)) return false;
      LONG x = rec.I32(0), y = rec.I32(4);
      uint32_t count = rec.U32(8), opts = rec.U32(12);
      int mode = rec.I32(16);
      bool noRect = (opts & ETO_NO_RECT) != 0, small = (opts & ETO_SMALL_CHARS) != 0;
      uint32_t at = noRect ? 28 : 44;
      // The characters follow the fixed part directly, with no stored offset. With a rectangle
      // they start at body byte 44, so 5 one-byte characters need a body of at least 49 bytes and
      // 5 UTF-16 ones 54.
      if (!need(at) || (uint64_t)count * (small ? 1 : 2) > bn - at) return Fail("a text string runs past its record");
      RECT rc = noRect ? RECT{0, 0, 0, 0} : rectAt(b + 28);
      const std::u16string& text = TextOf(b + at, count, !small);
      bool hasRect = rc.right > rc.left && rc.bottom > rc.top && (opts & (ETO_OPAQUE | ETO_CLIPPED));
      Text(mode, x, y, opts & ~(UINT)(ETO_PDY | ETO_NO_RECT | ETO_SMALL_CHARS), hasRect ? &rc : nullptr, text, nullptr);
      return true;
    }
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT: {
      bool isBit = type == U_EMR_BITBLT;
      // BITBLT ends at 92 bytes because it has no source extent. The other three add 8 bytes for
      // it; for BITBLT the destination size serves instead.
      if (!need(isBit ? 92 : 100)) return false;
      LONG x = rec.I32(16), y = rec.I32(20), w = rec.I32(24), hh = rec.I32(28);
      uint32_t rop = rec.U32(32);
      LONG xs = rec.I32(36), ys = rec.I32(40);
      COLORREF bk = rec.U32(68);
      uint32_t usage = rec.U32(72), offBmi = rec.U32(76), cbBmi = rec.U32(80), offBits = rec.U32(84),
               cbBits = rec.U32(88);
      LONG ws = isBit ? w : rec.I32(92), hs = isBit ? hh : rec.I32(96);
      const BITMAPINFO* bmi;
      const void* bits;
      if (!Bitmap(r, n, offBmi, cbBmi, offBits, cbBits, usage, &bmi, &bits))
        return Fail("a bitmap runs past its record");
      if (!bmi) {
        PatBlt(h, x, y, w, hh, rop);
        return true;
      }
      // A memory DC with the record's bitmap as the source, read where it
      // stands in the record.
      HDC mem = CreateCompatibleDC(h);
      // The first try uses the record's bits in place, so the record must stay in memory until the
      // bitmap is deleted below. If that is refused, a section of its own is made and filled; the
      // copied size was checked against cbBits in Bitmap.
      HBITMAP bm = DibSectionOver(bmi, 1 << 16, bits, cbBits, usage);
      if (!bm) {
        void* pix = nullptr;
        BITMAPINFOHEADER bh;
        memcpy(&bh, bmi, sizeof(bh));
        bm = CreateDIBSection(mem, bmi, usage, &pix, nullptr, 0);
        if (bm) memcpy(pix, bits, DibImageSize(bh));
      }
      if (!bm) {
        DeleteDC(mem);
        return Fail("a bitmap record has a bitmap we cannot read");
      }
      HGDIOBJ old = SelectObject(mem, bm);
      SetBkColor(mem, bk);
      // The source point and extent are in the source DC's logical units:
      // its transform takes them to the bitmap's pixels (one that cannot be
      // inverted, as some writers leave it, is taken as none).
      XFORM xf;
      memcpy(&xf, b + 44, sizeof xf);
      Mat srcMap = MatFromXform(xf);
      if (!srcMap.IsIdentity() && srcMap.Finite() && srcMap.Det() != 0) {
        SetGraphicsMode(mem, GM_ADVANCED);
        SetWorldTransform(mem, &xf);
      }
      switch (type) {
        case U_EMR_BITBLT: BitBlt(h, x, y, w, hh, mem, xs, ys, rop); break;
        case U_EMR_STRETCHBLT: StretchBlt(h, x, y, w, hh, mem, xs, ys, ws, hs, rop); break;
        // The field that holds the raster operation elsewhere holds the transparent colour here,
        // and for ALPHABLEND the four bytes of a BLENDFUNCTION.
        case U_EMR_TRANSPARENTBLT: TransparentBlt(h, x, y, w, hh, mem, xs, ys, ws, hs, rop); break;
        case U_EMR_ALPHABLEND: {
          BLENDFUNCTION bf;
          memcpy(&bf, &rop, 4);
          AlphaBlend(h, x, y, w, hh, mem, xs, ys, ws, hs, bf);
          break;
        }
      }
      // The bitmap is taken out of the DC before it is deleted, since GDI does not delete a bitmap
      // that is still selected.
      SelectObject(mem, old);
      DeleteObject(bm);
      DeleteDC(mem);
      return true;
    }
    case U_EMR_STRETCHDIBITS: {
      if (!need(72)) return false;
      LONG x = rec.I32(16), y = rec.I32(20), xs = rec.I32(24), ys = rec.I32(28), ws = rec.I32(32), hs = rec.I32(36);
      uint32_t offBmi = rec.U32(40), cbBmi = rec.U32(44), offBits = rec.U32(48), cbBits = rec.U32(52),
               usage = rec.U32(56), rop = rec.U32(60);
      LONG w = rec.I32(64), hh = rec.I32(68);
      const BITMAPINFO* bmi;
      const void* bits;
      if (!Bitmap(r, n, offBmi, cbBmi, offBits, cbBits, usage, &bmi, &bits))
        return Fail("a bitmap runs past its record");
      if (!bmi) {
        PatBlt(h, x, y, w, hh, rop);
        return true;
      }
      StretchDIBits(h, x, y, w, hh, xs, ys, ws, hs, bits, bmi, usage, rop);
      return true;
    }
    case U_EMR_SETDIBITSTODEVICE: {
      if (!need(68)) return false;
      LONG x = rec.I32(16), y = rec.I32(20), xs = rec.I32(24), ys = rec.I32(28), w = rec.I32(32), hh = rec.I32(36);
      uint32_t offBmi = rec.U32(40), cbBmi = rec.U32(44), offBits = rec.U32(48), cbBits = rec.U32(52),
               usage = rec.U32(56), start = rec.U32(60), lines = rec.U32(64);
      const BITMAPINFO* bmi;
      const void* bits;
      if (!Bitmap(r, n, offBmi, cbBmi, offBits, cbBits, usage, &bmi, &bits, false) || !bmi)
        return Fail("a bitmap runs past its record");
      // The bits hold the scan lines start .. start + lines of the bitmap:
      // each range is checked against the bitmap and the bits present.
      BITMAPINFOHEADER bh;
      memcpy(&bh, bmi, sizeof(bh));
      // Widened before the sign is changed, because the lowest 32-bit height has no positive
      // counterpart in 32 bits. A negative height marks a top-down bitmap and counts by its size.
      uint64_t height = bh.biHeight < 0 ? -(int64_t)bh.biHeight : bh.biHeight;
      uint64_t stride = DibStride(bh.biWidth, bh.biBitCount);
      if (w < 0 || hh < 0) return Fail("a bitmap has a negative size");
      if (!lines || start >= height) return true;  // no line of it is drawn
      if ((uint64_t)start + lines > height) return Fail("a scan range runs past its bitmap");
      // For a 24-bit bitmap 10 pixels wide a line takes 32 bytes (30 rounded up to a multiple of
      // 4), so 20 lines need 640 bytes, however tall the whole bitmap is.
      if ((uint64_t)lines * stride > cbBits) return Fail("a scan range runs past the bits of its record");
      SetDIBitsToDevice(h, x, y, (DWORD)w, (DWORD)hh, xs, ys, start, lines, bits, bmi, usage);
      return true;
    }
    case U_EMR_GRADIENTFILL: {
      if (!need(28)) return false;
      uint32_t nv = rec.U32(16), nm = rec.U32(20), mode = rec.U32(24);
      // A triangle is three 4-byte vertex numbers, a rectangle two. Two vertices of 16 bytes and
      // one rectangle make 32 + 8 = 40 bytes behind the 28 fixed ones.
      uint64_t meshBytes = (uint64_t)nm * (mode == GRADIENT_FILL_TRIANGLE ? 12 : 8);
      if ((uint64_t)nv * sizeof(TRIVERTEX) + meshBytes > bn - 28) return Fail("gradient data runs past its record");
      std::vector<TRIVERTEX> v(nv);
      if (nv) memcpy(v.data(), b + 28, nv * sizeof(TRIVERTEX));
      std::vector<uint8_t> mesh((size_t)meshBytes);
      if (meshBytes) memcpy(mesh.data(), b + 28 + nv * sizeof(TRIVERTEX), (size_t)meshBytes);
      GradientFill(h, v.data(), nv, mesh.data(), nm, mode);
      return true;
    }
    case U_EMR_EXTFLOODFILL: ExtFloodFill(h, rec.I32(0), rec.I32(4), rec.U32(8), rec.U32(12)); return true;
    case U_EMR_EXTESCAPE:
    case U_EMR_DRAWESCAPE: {
      if (!need(8)) return false;
      uint32_t code = rec.U32(0), cb = rec.U32(4);
      if (cb > bn - 8) return Fail("escape data runs past its record");
      ExtEscape(h, (int)code, (int)cb, (LPCSTR)(b + 8), 0, nullptr);
      return true;
    }
  }
  // Reached only by a type with no case above: the count made before the switch moves from played
  // to skipped. A case that breaks out of the switch instead of returning would be counted as
  // skipped as well.
  --stats.played;
  ++stats.skipped;
  return true;
}

}  // namespace

Mat FrameMap(const uint8_t* data, const RECT* frame) {
  ENHMETAHEADER hdr{};
  // The header record may be shorter than the structure, as in older metafiles. Only its own size
  // is copied, and the fields it lacks stay 0. The data must have passed ValidateEmf, as nothing
  // is checked here.
  memcpy(&hdr, data, std::min<size_t>(sizeof(hdr), base::LoadLe32(data + 4)));
  // The picture frame in reference-device pixels.
  double pxmmX = hdr.szlMillimeters.cx > 0 ? (double)hdr.szlDevice.cx / hdr.szlMillimeters.cx : 96 / 25.4;
  double pxmmY = hdr.szlMillimeters.cy > 0 ? (double)hdr.szlDevice.cy / hdr.szlMillimeters.cy : 96 / 25.4;
  // The frame is in hundredths of a millimetre. With a device of 2000 pixels over 500 mm there are
  // 4 pixels per mm, so a frame from 0 to 2500 runs from 0 to 100 pixels.
  double fx0 = hdr.rclFrame.left * pxmmX / 100, fy0 = hdr.rclFrame.top * pxmmY / 100;
  double fx1 = hdr.rclFrame.right * pxmmX / 100, fy1 = hdr.rclFrame.bottom * pxmmY / 100;
  // A frame without an area cannot be scaled, so the drawing's bounds stand in. They include their
  // last pixel, hence the 1 added: bounds 0 to 99 are 100 pixels wide.
  if (fx1 - fx0 < 1e-9 || fy1 - fy0 < 1e-9) {
    fx0 = hdr.rclBounds.left;
    fy0 = hdr.rclBounds.top;
    fx1 = hdr.rclBounds.right + 1.0;
    fy1 = hdr.rclBounds.bottom + 1.0;
  }
  Mat frameMap;
  if (frame && fx1 - fx0 > 1e-9 && fy1 - fy0 > 1e-9) {
    // Scales the picture frame onto the target and moves its corner there. A frame of 0 to 100
    // pixels into a target of 50 to 250 gives scale 2 and offset 50, so x = 10 lands at 70.
    // Without a target the map stays the identity.
    double sx = (frame->right - frame->left) / (fx1 - fx0), sy = (frame->bottom - frame->top) / (fy1 - fy0);
    frameMap = Mat{sx, 0, 0, sy, frame->left - fx0 * sx, frame->top - fy0 * sy};
  }
  return frameMap;
}

bool PlayEmfBytes(DC& dc, HDC hdc, const uint8_t* data, size_t size, const RECT* frame, const RECT* clip,
                  std::string* why, RecordGate* gate, std::span<const EmbeddedPage> embedded, size_t part) {
  std::string w;
  // Checked before the DC is touched, so this return has nothing to put back.
  if (!ValidateEmf(data, size, &w)) {
    if (why) *why = w;
    g_lastStats = PlayStats{};
    g_lastStats.error = w;
    return false;
  }
  const Mat frameMap = FrameMap(data, frame);
  // Around the records: the player's state is saved and comes back whole.
  // (A clip of the caller is applied before the call, in its coordinates.)
  (void)clip;
  DCState saved = dc.st;
  Mat savedBase = dc.base;
  std::optional<Rgn> savedMeta = dc.metaClip;
  bool savedPathOpen = dc.pathOpen, savedPathDone = dc.pathDone;
  Path savedPath = dc.path;
  size_t savedDepth = dc.saved.size();
  Mat outer = dc.PageMat().Then(dc.base);
  // Applied from left to right: record units to the target rectangle, then through the caller's
  // world, page and base transforms. All of it goes into the base, so the records can set their
  // own world, window and viewport from scratch without disturbing the placement.
  Mat newBase = frameMap.Then(dc.st.world).Then(dc.PageMat()).Then(dc.base);
  if (dc.rec) {
    // The save comes before the meta region record, so that the RESTOREDC written at the end
    // undoes everything the playback records in between.
    dc.rec->Add0(U_EMR_SAVEDC);
    if (dc.st.clip) dc.rec->Add0(U_EMR_SETMETARGN);
  }
  // The current clip becomes the meta region of the playback.
  if (dc.st.clip) dc.metaClip = dc.metaClip ? CombineRgns(*dc.metaClip, *dc.st.clip, RGN_AND) : *dc.st.clip;
  dc.st.clip.reset();
  dc.base = newBase;
  // The records start from the defaults of a fresh DC and not from what the caller had set;
  // otherwise a metafile that relies on a default would look different from one DC to the next.
  dc.st.world = Mat{};
  dc.st.mapMode = MM_TEXT;
  dc.st.winOrg = dc.st.vpOrg = {0, 0};
  dc.st.winExt = dc.st.vpExt = {1, 1};
  dc.st.graphicsMode = GM_ADVANCED;
  dc.st.cur = {0, 0};
  dc.st.textColor = 0;
  dc.st.bkColor = 0xFFFFFF;
  dc.st.bkMode = OPAQUE;
  dc.st.rop2 = R2_COPYPEN;
  dc.st.polyFill = ALTERNATE;
  dc.st.textAlign = 0;
  dc.st.pen = StockObject(BLACK_PEN);
  dc.st.brush = StockObject(WHITE_BRUSH);
  dc.st.font = StockObject(DEVICE_DEFAULT_FONT);
  dc.pathOpen = dc.pathDone = false;
  dc.path = Path{};
  ++dc.playDepth;
  size_t savedFloor = dc.saveFloor;
  // Marks how many saved states belong to the caller, so that those the records add can be told
  // from them.
  dc.saveFloor = dc.saved.size();
  dc.playOuter.push_back(outer);
  // Needs the new base and the entry in playOuter, so it has to follow both.
  if (dc.rec) RecordPlaybackTransform(dc);
  std::string local;
  Player p{.dc = dc, .hdc = hdc, .data = data, .size = size, .why = &local, .gate = gate, .part = part,
           .embedded = embedded};
  bool ok = p.Run();
  for (HGDIOBJ o : p.handles)
    if (o) DeleteObject(o);
  --dc.playDepth;
  dc.saveFloor = savedFloor;
  dc.playOuter.pop_back();
  dc.st = saved;
  dc.base = savedBase;
  dc.metaClip = savedMeta;
  // Drops the states the records saved and never restored. The minimum keeps resize from adding
  // empty ones should there be fewer than before.
  dc.saved.resize(std::min(dc.saved.size(), savedDepth));
  dc.pathOpen = savedPathOpen;
  dc.pathDone = savedPathDone;
  dc.path = savedPath;
  if (dc.rec) dc.rec->AddU32(U_EMR_RESTOREDC, (uint32_t)-1);
  g_lastStats = p.stats;
  if (!ok) {
    g_lastStats.error = local.empty() ? std::string("damaged metafile") : local;
    if (why) *why = g_lastStats.error;
  }
  return ok;
}

void RecordPlaybackTransform(DC& dc) {
  if (!dc.rec || dc.playOuter.empty()) return;
  Mat inv;
  // Without an inverse the placement cannot be expressed in the recording's units, and no
  // transform is recorded.
  if (!dc.playOuter.back().Invert(&inv)) return;
  // The full map of the playback with the caller's page and base transforms taken off again,
  // because a recording applies its own page mapping after the world transform. If the caller's
  // page and base are the identity and the frame map is scale 2 with offset 50, exactly that scale
  // and offset are recorded.
  Mat m = dc.st.world.Then(dc.PageMat()).Then(dc.base).Then(inv);
  XFORM x = XformFromMat(m);
  dc.rec->Add(U_EMR_SETWORLDTRANSFORM, &x, sizeof(x));
}

}  // namespace cvx::gdi

using namespace cvx::gdi;

extern "C" {

HDC WINAPI CreateEnhMetaFileW(HDC ref, LPCWSTR file, const RECT* frame, LPCWSTR description) {
  DeviceInfo info = DisplayDeviceInfo();
  if (ref) {
    auto r = LookupDC(ref);
    if (!r) return nullptr;
    info = r->dev;
  }
  std::u16string desc;
  if (description) {
    // "app\0title\0\0"
    const WCHAR* p = description;
    // Single zeros separate the parts and two in a row end the text, so the loop stops at the
    // first of that pair. For "app" and "title" it copies 9 units, and the line after it adds one
    // closing zero, 10 in all.
    while (*p || *(p + 1)) {
      desc.push_back(*p);
      ++p;
    }
    desc.push_back(*p);
  }
  auto dc = NewDC(DCKind::Metafile, info);
  dc->dev.technology = DT_METAFILE;
  dc->rec = std::make_unique<EmfRecorder>(info, frame, desc);
  if (file) dc->metaFile = cvx::base::NativePath(file);
  return (HDC)RegisterObject(dc);
}

HENHMETAFILE WINAPI CloseEnhMetaFile(HDC h) {
  auto dc = LookupDC(h);
  if (!dc || dc->dcKind != DCKind::Metafile || !dc->rec) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The recorder has to finish before it is released. The DC's handle is gone from here on, even
  // if writing the file fails below; the caller then gets null and the recording is lost.
  cvx::base::ByteBuffer recorded = dc->rec->Finish();
  std::vector<uint8_t> bytes(recorded.begin(), recorded.end());
  dc->rec.reset();
  std::string path = dc->metaFile;
  UnregisterObject((HGDIOBJ)h);
  if (!path.empty()) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f || !f.write((const char*)bytes.data(), (std::streamsize)bytes.size())) {
      SetError(ERROR_WRITE_FAULT);
      return nullptr;
    }
  }
  return MakeEmf(std::move(bytes));
}

HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT size, const BYTE* data) {
  if (!data) {
    SetError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<uint8_t> bytes(data, data + size);
  return cvx::gdi::AdoptEnhMetaFileBits(&bytes);
}

HENHMETAFILE WINAPI GetEnhMetaFileW(LPCWSTR file) {
  if (!file) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::ifstream f(cvx::base::NativePath(file), std::ios::binary);
  if (!f) {
    SetError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return cvx::gdi::AdoptEnhMetaFileBits(&bytes);
}

UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE h, UINT size, LPBYTE data) {
  auto e = LookupEmf(h);
  if (!e) return 0;
  // Null data asks for the size needed, so the usual use is two calls. A buffer that is too small
  // gets nothing at all, not a part.
  if (!data) return (UINT)e->bytes.size();
  if (size < e->bytes.size()) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(data, e->bytes.data(), e->bytes.size());
  return (UINT)e->bytes.size();
}

UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE h, UINT size, ENHMETAHEADER* hdr) {
  auto e = LookupEmf(h);
  if (!e) return 0;
  UINT full = std::min<UINT>(cvx::base::LoadLe32(e->bytes.data() + 4), (UINT)sizeof(ENHMETAHEADER));
  if (!hdr) return full;
  UINT n = std::min(size, full);
  // The whole structure, as far as the caller's size allows, is cleared before the copy, so fields
  // the metafile lacks read as 0. With an 88-byte header and a caller's 108 bytes, 88 are copied,
  // the last 20 are zero and 88 is returned.
  memset(hdr, 0, std::min<UINT>(size, sizeof(ENHMETAHEADER)));
  memcpy(hdr, e->bytes.data(), n);
  return n;
}

HENHMETAFILE WINAPI CopyEnhMetaFileW(HENHMETAFILE h, LPCWSTR file) {
  auto e = LookupEmf(h);
  if (!e) return nullptr;
  if (file) {
    std::ofstream f(cvx::base::NativePath(file), std::ios::binary | std::ios::trunc);
    if (!f || !f.write((const char*)e->bytes.data(), (std::streamsize)e->bytes.size())) {
      SetError(ERROR_WRITE_FAULT);
      return nullptr;
    }
  }
  // The new handle gets its own copy of the bytes, also when a file was written, so either
  // metafile can be deleted without the other.
  return MakeEmf(e->bytes);
}

BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE h) {
  // The kind is checked first, so a handle of another object is not removed through this call.
  if (!LookupEmf(h)) return FALSE;
  UnregisterObject((HGDIOBJ)h);
  return TRUE;
}

BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE h, const RECT* rect) {
  auto dc = LookupDC(hdc);
  auto e = LookupEmf(h);
  if (!dc || !e) return FALSE;
  if (!rect) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // recorded, the picture takes about its own size: room for it at once
  // rather than the doubling steps, each of which holds the old records
  // and the new room together
  if (dc->rec) dc->rec->Reserve(e->bytes.size() + e->bytes.size() / 8);
  std::string why;
  if (!PlayEmfBytes(*dc, hdc, e->bytes.data(), e->bytes.size(), rect, nullptr, &why)) {
    SetError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GdiComment(HDC h, UINT size, const BYTE* data) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (size && !data) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec) {
    // The body is the data's length in 4 bytes and then the data, so 3 bytes of comment make a
    // body of 7. A DC that does not record accepts the call and does nothing.
    std::vector<uint8_t> body(4 + size);
    memcpy(body.data(), &size, 4);
    if (size) memcpy(body.data() + 4, data, size);
    dc->rec->Add(U_EMR_COMMENT, body.data(), body.size());
  }
  return TRUE;
}

BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE h, ENHMFENUMPROC proc, LPVOID data, const RECT*) {
  auto e = LookupEmf(h);
  if (!e || !proc) return FALSE;
  gfx::MetaReader reader;
  if (!reader.Open(e->bytes.data(), e->bytes.size(), nullptr)) {
    SetError(ERROR_INVALID_DATA);
    return FALSE;
  }
  int nHandles = (int)reader.Handles();
  // The records are handed out and not played, so this table has the announced size but all its
  // entries stay null. The callback ends the walk by returning 0, which makes the whole call
  // return FALSE.
  std::vector<HGDIOBJ> table((size_t)nHandles, nullptr);
  gfx::MetaRecord rec;
  while (reader.Next(&rec))
    if (!proc(hdc, (HANDLETABLE*)table.data(), (const ENHMETARECORD*)rec.bytes, nHandles, (LPARAM)data)) return FALSE;
  if (reader.Failed()) {
    SetError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
