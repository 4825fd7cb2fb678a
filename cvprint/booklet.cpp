// The booklet engine.
#include "cvprint/booklet.h"

#include <algorithm>
#include <cstdint>

#include "cvprint/layoutengine.h"
#include "cvprint/pageengine.h"

namespace cvx::cvprint {

// Places the pages of a job on folded sheets and plays them side by side, either sheet by sheet or
// as two passes with the stack turned between them. BRunBookletEngine starts the run, then builds
// one BookletMap that turns positions into pages, with 0 for a blank. Both players work in
// positions, and only BPlayBookletSide looks up the pages. The pure functions at the top do the
// position arithmetic, and the players pass their results to BPlayLayoutSide. The two-pass player
// also keeps the pass flags in the engine, so its sides must be played in list order.
std::array<DWORD, 4> BookletSheetPositions(DWORD total, DWORD sheet, DWORD binding, DWORD duplexKind, bool reverse) {
  const DWORD s = 2 * sheet + 1, c = s + 1;
  if ((binding != 1 && binding != 2) || s >= total) return {0, 0, 0, 0};
  // For total 8 and sheet 0, s = 1, c = 2, a = 7 and d = 8, so left binding gives a front of 8, 1
  // and a back of 2, 7 (short edge) or 7, 2 (long edge). Reverse order puts the back pair first.
  // The guard above rejects only s >= total, so the caller must keep sheet below total / 4.
  const DWORD a = total - s, d = total - s + 1;
  const bool shortEdge = duplexKind == 2;
  if (!reverse) {
    if (binding == 1) return shortEdge ? std::array<DWORD, 4>{d, s, c, a} : std::array<DWORD, 4>{d, s, a, c};
    return shortEdge ? std::array<DWORD, 4>{s, d, a, c} : std::array<DWORD, 4>{s, d, c, a};
  }
  if (binding == 1) return shortEdge ? std::array<DWORD, 4>{c, a, d, s} : std::array<DWORD, 4>{c, a, s, d};
  return shortEdge ? std::array<DWORD, 4>{a, c, s, d} : std::array<DWORD, 4>{a, c, d, s};
}

// Works in one pass over the starts, which must ascend by page because each blank's position
// counts only the blanks found before it. Page 3 that must start even gets a blank at 3 and moves
// to position 4; page 6 with the same demand then gets one at 1 + 6 = 7 and moves to 8.
std::vector<bool> BookletBlankPositions(DWORD pageCount, const std::vector<CVSTARTREQUEST>& starts) {
  // The blanks are counted first: the positions are known only then.
  std::vector<uint64_t> blanks;
  uint64_t inserted = 0;
  DWORD previousPage = 0, previousDetail = 0;
  bool first = true;
  for (const CVSTARTREQUEST& r : starts) {
    // Dropping pages outside the job also keeps every blank position within the result, which is
    // indexed without a further check.
    if (r.dwPage == 0 || r.dwPage > pageCount) continue;
    const DWORD p = r.dwPage, q = r.dwDetail;
    bool need;
    if (first) {
      need = (p % 2 == 0 && q == CV_SPECIAL_DETAIL_ODD) || (p % 2 == 1 && q == CV_SPECIAL_DETAIL_EVEN);
    } else {
      // The previous listed page already sits on its required side, so only the step between the
      // two matters: an odd step changes sides and an even one does not. A blank is needed when
      // that disagrees with the change in detail.
      const bool oddStep = (p - previousPage) % 2 == 1;
      need = (oddStep && q == previousDetail) || (!oddStep && q != previousDetail);
    }
    if (need) blanks.push_back(inserted++ + p);
    previousPage = p;
    previousDetail = q;
    first = false;
  }
  const uint64_t used = static_cast<uint64_t>(pageCount) + inserted;
  // Rounds up to whole sheets: 5 used positions give 8, and 0 stay 0.
  const uint64_t total = (used + 3) / 4 * 4;
  std::vector<bool> out(static_cast<size_t>(total), false);
  for (uint64_t v : blanks) out[static_cast<size_t>(v - 1)] = true;
  for (uint64_t v = used + 1; v <= total; ++v) out[static_cast<size_t>(v - 1)] = true;
  return out;
}

// Unreversed, the backs run from the innermost sheet outwards and the fronts from the outermost
// inwards: for total 8 with left binding, backs (4,5), (2,7) and fronts (8,1), (6,3). Any binding
// other than 2 is treated as 1 here, so the caller has to check it.
CVBOOKLETPASSES BuildBookletTwoPassOrder(DWORD total, DWORD binding, bool backsFirst, DWORD frontCode,
                                         DWORD backCode) {
  CVBOOKLETPASSES out;
  std::vector<std::pair<DWORD, DWORD>> backs, fronts;
  const DWORD h = total / 2, sheets = total / 4;
  for (DWORD i = 0; i < sheets; ++i) {
    const DWORD inner = h - 2 * i, innerNext = h + 1 + 2 * i, outer = total - 2 * i, outerNext = 1 + 2 * i;
    backs.emplace_back(binding == 2 ? std::make_pair(innerNext, inner) : std::make_pair(inner, innerNext));
    fronts.emplace_back(binding == 2 ? std::make_pair(outerNext, outer) : std::make_pair(outer, outerNext));
  }
  // frontCode belongs to the first pass and backCode to the second, whichever sides they print.
  // Code 1 gives innermost sheet first for either kind of side, code 2 outermost first.
  const DWORD backsPassCode = backsFirst ? frontCode : backCode;
  const DWORD frontsPassCode = backsFirst ? backCode : frontCode;
  if (backsPassCode == 2) std::reverse(backs.begin(), backs.end());
  if (frontsPassCode == 1) std::reverse(fronts.begin(), fronts.end());
  out.firstPass = backsFirst ? backs : fronts;
  out.secondPass = backsFirst ? fronts : backs;
  return out;
}

namespace {

// Booklet positions and the pages on them.
struct BookletMap {
  std::vector<bool> blank;
  std::vector<DWORD> pageAt;  // index position - 1; 0 for a blank position
  DWORD pages = 0;
  DWORD Total() const { return static_cast<DWORD>(blank.size()); }
  DWORD Page(DWORD v) const { return v >= 1 && v <= pageAt.size() ? pageAt[v - 1] : 0; }
  // The page whose DEVMODE sets up a side: the page at the position, else
  // the page after it, at most the last page.
  DWORD DevPage(DWORD v) const {
    // With 5 pages and no blanks before them, positions 6 to 8 are padding, so the search finds
    // nothing and page 5 is used.
    for (DWORD w = std::max<DWORD>(v, 1); w <= pageAt.size(); ++w)
      if (pageAt[w - 1]) return pageAt[w - 1];
    return pages;
  }
};

BookletMap MapPositions(const CCVEmfJob& job, DWORD pages) {
  BookletMap m;
  m.pages = pages;
  m.blank = BookletBlankPositions(pages, job.specialPages.startList);
  m.pageAt.assign(m.blank.size(), 0);
  DWORD page = 0;
  // Pages fill the free positions in order: 3 pages with a blank at position 3 become 1, 2, 0, 3.
  for (size_t v = 0; v < m.blank.size(); ++v)
    if (!m.blank[v] && page < pages) m.pageAt[v] = ++page;
  return m;
}

// One side of a booklet sheet: positions `left` and `right` in cells 1, 2.
BOOL BPlayBookletSide(CCVPageEngine* engine, const BookletMap& map, DWORD left, DWORD right, DWORD devPage,
                      bool setUp, DWORD kind, int baseCase) {
  CVLAYOUTSIDE side;
  side.cells = 2;
  side.pages[0] = map.Page(left);
  side.pages[1] = map.Page(right);
  // The labels are positions, not page numbers, so a blank cell still has one. Both side and
  // labels are locals that play only points to, valid just for this call.
  const DWORD labels[kMaxCellsPerSide] = {left, right};
  CVSIDEPLAY play;
  play.side = &side;
  play.labels = labels;
  play.devPage = devPage;
  play.setUp = setUp;
  play.kind = kind;
  play.composed = 2;
  play.baseCase = baseCase;
  return BPlayLayoutSide(engine, play);
}

void VFrontCover(CCVPageEngine* engine, DWORD copies) {
  const CVJOBSETTINGS& s = engine->pJob->settings;
  if (s.bPerPageMedia && s.bFrontCover) VEmitFrontCoverSheets(engine, copies);
}

BOOL BPlayBookletSheets(CCVPageEngine* engine, const BookletMap& map) {
  CCVEmfJob& job = *engine->pJob;
  const DWORD binding = static_cast<DWORD>(job.settings.iBooklet);
  const DWORD sheets = map.Total() / 4;
  const bool reverse = job.bReverse != FALSE;
  auto playSheet = [&](DWORD i) -> BOOL {
    const std::array<DWORD, 4> v = BookletSheetPositions(map.Total(), i, binding, job.dwDuplexKind, reverse);
    // Position 0 does not exist, so a zero here means the binding was rejected.
    if (!v[0]) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const DWORD devPage = i == 0 ? 1 : std::min(map.DevPage(v[0]), map.pages);
    // The first sheet is tested first, so a booklet of a single sheet counts as first even when
    // the last page has its own media.
    const DWORD kind = i == 0 ? kSheetFirstPage
                       : (i + 1 == sheets && job.settings.bLastPageOwnMedia) ? kSheetLastPage
                                                                              : kSheetOtherPages;
    if (!BPlayBookletSide(engine, map, v[0], v[1], devPage, true, kind, 1)) return FALSE;
    // A one-page booklet leaves out its empty back when asked.
    if (map.pages == 1 && job.settings.iSmartDuplexOneSide && !reverse) return TRUE;
    // The back is played without a set-up of its own, with the front's devPage and kind, so it
    // must directly follow its front.
    return BPlayBookletSide(engine, map, v[2], v[3], devPage, false, kind, job.dwDuplexKind == 1 ? 2 : 1);
  };
  const DWORD copies = std::max<DWORD>(job.dwCopies, 1);
  // Collated copies repeat the cover and all sheets together; otherwise all covers come first and
  // each sheet is repeated before the next. A copy count of 0 is played as 1.
  if (engine->bCollate) {
    return BForEachCopyChunk(engine, copies, true, [&](DWORD) -> BOOL {
      VFrontCover(engine, 1);
      for (DWORD i = 0; i < sheets; ++i)
        if (!playSheet(i)) return FALSE;
      return TRUE;
    });
  }
  VFrontCover(engine, copies);
  for (DWORD i = 0; i < sheets; ++i)
    if (!BForEachCopyChunk(engine, copies, false, [&](DWORD) { return playSheet(i); })) return FALSE;
  return TRUE;
}

// Plays one list of sides per pass. If BEndFirstPass returns FALSE, the second pass is left out
// and the result is still TRUE.
BOOL BPlayBookletTwoPass(CCVPageEngine* engine, const BookletMap& map) {
  CCVEmfJob& job = *engine->pJob;
  const bool backsFirst = job.settings.iTwoPassStart != 0;
  const DWORD total = map.Total(), h = total / 2;
  const CVBOOKLETPASSES order = BuildBookletTwoPassOrder(total, static_cast<DWORD>(job.settings.iBooklet),
                                                         backsFirst, job.dwFrontOrder, job.dwBackOrder);
  if (job.settings.iBooklet != 1 && job.settings.iBooklet != 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD copies = std::max<DWORD>(job.dwCopies, 1);
  engine->bFirstPass = TRUE;
  engine->bSecondPassStart = FALSE;
  for (int pass = 0; pass < 2; ++pass) {
    const auto& list = pass == 0 ? order.firstPass : order.secondPass;
    const DWORD x = pass == 0 ? job.dwFrontOrder : job.dwBackOrder;
    // The front cover belongs beside the outermost sheet. The pass with the backs has e = 2, the
    // one with the fronts e = 0; a code equal to e puts the cover before the list, e + 1 after it,
    // and any other code gives no cover in that pass.
    const DWORD e = (backsFirst == (pass == 0)) ? 2 : 0;
    auto side = [&](const std::pair<DWORD, DWORD>& lr) -> BOOL {
      auto holds = [&](DWORD v) { return lr.first == v || lr.second == v; };
      // Positions 1 and 2 lie on the two sides of the outermost sheet, h and h - 1 on those of the
      // innermost. For total 8 these are 4 and 3, found in (4,5) and (6,3).
      const DWORD kind = (holds(1) || holds(2)) ? kSheetFirstPage
                         : (job.settings.bLastPageOwnMedia && (holds(h) || holds(h - 1))) ? kSheetLastPage
                                                                                          : kSheetOtherPages;
      const DWORD devPage = (holds(1) || holds(2)) ? 1 : std::min(map.DevPage(lr.first), map.pages);
      const BOOL ok = BPlayBookletSide(engine, map, lr.first, lr.second, devPage, true, kind,
                                       BIsSideTurned(engine) ? 3 : 1);
      // Cleared after each side, so the flag can hold only for the first side played after it is
      // set.
      engine->bSecondPassStart = FALSE;
      return ok;
    };
    BOOL ok = TRUE;
    if (engine->bCollate) {
      ok = BForEachCopyChunk(engine, copies, false, [&](DWORD) -> BOOL {
        if (x == e) VFrontCover(engine, 1);
        for (const auto& lr : list)
          if (!side(lr)) return FALSE;
        if (x == e + 1) VFrontCover(engine, 1);
        return TRUE;
      });
    } else {
      if (x == e) VFrontCover(engine, copies);
      for (const auto& lr : list)
        if (!(ok = BForEachCopyChunk(engine, copies, false, [&](DWORD) { return side(lr); }))) break;
      // A failed side leaves ok FALSE, which also keeps the closing cover from being printed.
      if (ok && x == e + 1) VFrontCover(engine, copies);
    }
    if (!ok) return FALSE;
    // The second pass starts once the user has turned the stack over.
    if (pass == 0 && !BEndFirstPass(engine, !order.secondPass.empty())) return TRUE;
  }
  engine->bSecondPassStart = FALSE;
  return TRUE;
}

}  // namespace

BOOL BRunBookletEngine(CCVPageEngine* engine) {
  if (!engine || !engine->pJob || !BStartLayoutRun(engine)) return FALSE;
  // The map is built only once BStartLayoutRun has succeeded, and both players share it unchanged.
  const BookletMap map = MapPositions(*engine->pJob, engine->dwPageCount);
  if (engine->pJob->settings.bTwoPass) {
    // each call plays one side
    engine->bDuplex = FALSE;
    return BPlayBookletTwoPass(engine, map);
  }
  return BPlayBookletSheets(engine, map);
}

}  // namespace cvx::cvprint
