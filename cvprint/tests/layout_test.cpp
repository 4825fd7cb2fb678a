// The orders of the layout and booklet engines: which pages go on which
// side, into which cell, in which pass.
#include <gtest/gtest.h>

#include <string>

#include "cvprint/booklet.h"
#include "cvprint/layoutengine.h"

using namespace cvx::cvprint;

namespace {

// "1,3,2,4" for the cells of a side, "-" for an empty cell.
std::string Cells(const CVLAYOUTSIDE& side) {
  std::string out;
  // The inner choice yields a std::string on both branches, which lets the leading comma, a plain
  // literal, be joined with +. Page number 0 marks an empty cell, so pages {5, 0} give "5,-".
  for (DWORD c = 0; c < side.cells; ++c) out += (c ? "," : "") + (side.pages[c] ? std::to_string(side.pages[c]) : "-");
  return out;
}

// Sheets as "(front|back)" or "front", separated by spaces.
std::string Sheets(const std::vector<CVLAYOUTSHEET>& sheets) {
  std::string out;
  for (const CVLAYOUTSHEET& s : sheets) {
    if (!out.empty()) out += " ";
    // The brackets follow hasBack, not the contents of the back, so a sheet with a blank back
    // reads "(5|-)" and differs from a one-sided "5".
    out += s.hasBack ? "(" + Cells(s.front) + "|" + Cells(s.back) + ")" : Cells(s.front);
  }
  return out;
}

// Joins page numbers with commas; an empty vector gives "", which the tables below use for
// "nothing expected".
std::string List(const std::vector<DWORD>& v) {
  std::string out;
  for (DWORD x : v) out += (out.empty() ? "" : ",") + std::to_string(x);
  return out;
}

}  // namespace

// Reversal turns the order of the sheets, not the sides within one: five duplex pages give (5|-)
// first, with page 5 still on a front. Six pages 2-up fill three sides, so the last sheet's back
// has two empty cells.
TEST(LayoutOrder, SheetsOfReverseAndNupJobs) {
  struct Case {
    const char* name;
    DWORD pages, perSide;
    bool duplex, reverse;
    // Null leaves the pages of a side in reading order. With the table 1,3,2,4, a second side
    // starting at page 5 gets 5,-,6,- because its third and fourth pages would be 7 and 8, past
    // the job's six.
    const DWORD* table;
    const char* sheets;
  } cases[] = {
      {"reverse simplex", 3, 1, false, true, nullptr, "3 2 1"},
      {"reverse duplex, even", 4, 1, true, true, nullptr, "(3|4) (1|2)"},
      {"reverse duplex, odd: blank back on the last sheet", 5, 1, true, true, nullptr, "(5|-) (3|4) (1|2)"},
      {"2-up duplex reverse, odd sides", 6, 2, true, true, nullptr, "(5,6|-,-) (1,2|3,4)"},
      {"2-up duplex reverse, even sides", 8, 2, true, true, nullptr, "(5,6|7,8) (1,2|3,4)"},
      {"2-up simplex reverse", 5, 2, false, true, nullptr, "5,- 3,4 1,2"},
      {"4-up down then across", 6, 4, false, false, PCellOrderTable(4, 1, false, false), "1,3,2,4 5,-,6,-"},
      {"no pages", 0, 1, true, true, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sheets(BuildLayoutSheets(c.pages, c.perSide, c.duplex, c.reverse, c.table)), c.sheets);
  }
}

TEST(LayoutOrder, CellOrderTables) {
  struct Case {
    DWORD n, order;
    // For six cells this picks the grid: three columns filled downwards read 1,3,5 over 2,4,6,
    // while without it order 3 fills two columns from the right, giving rows 4,1 then 5,2 then
    // 6,3.
    bool threeColumns, twoReversed;
    const char* cells;  // "" when there is no table
  } cases[] = {
      {9, 2, false, false, "3,2,1,6,5,4,9,8,7"},
      {16, 3, false, false, "13,9,5,1,14,10,6,2,15,11,7,3,16,12,8,4"},
      {6, 1, true, false, "1,3,5,2,4,6"},
      {6, 3, false, false, "4,1,5,2,6,3"},
      {2, 3, false, true, "2,1"},  // a portrait page across from the right
      {2, 1, false, true, "1,2"},
      {3, 1, false, false, ""},
      {4, 4, false, false, ""},
      {4, 0, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " order " + std::to_string(c.order));
    const DWORD* t = PCellOrderTable(c.n, c.order, c.threeColumns, c.twoReversed);
    // The table carries no length, so exactly n entries are read. The null check must come first,
    // since unsupported counts or orders return no table.
    EXPECT_EQ(t ? List(std::vector<DWORD>(t, t + c.n)) : "", c.cells);
  }
}

TEST(LayoutOrder, TwoPassSides) {
  struct Case {
    const char* name;
    DWORD pages, perSide;
    bool backsFirst;
    // The codes can't be read apart from backsFirst: front code 0 goes with fronts 1,3,5 in the
    // first row but with 5,3,1 in the first row where backs go first.
    DWORD front, back;   // side codes
    const char* first;   // P + 1 is the blank back of the last sheet
    const char* second;
  } cases[] = {
      {"fronts first", 5, 1, false, 0, 3, "1,3,5", "6,4,2"},
      {"fronts first, descending", 5, 1, false, 1, 3, "5,3,1", "6,4,2"},
      {"backs first, fronts descending", 5, 1, true, 0, 1, "6,4,2", "5,3,1"},
      {"backs first, backs ascending", 4, 1, true, 2, 0, "2,4", "1,3"},
      {"one page: a blank second pass", 1, 1, false, 0, 3, "1", "2"},
      {"2 per side, three sides", 5, 2, false, 0, 3, "1,5", "6,3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each side is listed by its first page. Five pages at two per side make sides starting at 1,
    // 3 and 5, so the fronts are 1,5; the blank back is 6, pages plus one, not the 7 at which a
    // fourth side would start.
    const CVTWOPASSORDER o = BuildTwoPassOrder(c.pages, c.perSide, c.backsFirst, c.front, c.back);
    EXPECT_EQ(List(o.firstPass), c.first);
    EXPECT_EQ(List(o.secondPass), c.second);
  }
}

TEST(LayoutOrder, PageGroupsAddBlankSides) {
  // Every page shares one paper value, so only media, separators and start sides can add blank
  // sides in these cases.
  auto page = [](DWORD media) {
    CVPAGEMEDIA m;
    m.media = media;
    m.paper = 9;
    return m;
  };
  auto separated = [&](DWORD media) {
    CVPAGEMEDIA m = page(media);
    m.separator = true;
    m.separatorMedia = 7;
    return m;
  };
  auto starting = [&](DWORD detail) {
    CVPAGEMEDIA m = page(1);
    m.startSide = detail;
    return m;
  };
  struct Case {
    const char* name;
    std::vector<CVPAGEMEDIA> pages;
    bool duplex;
    // Kind 0 is a real page; the other kinds are added sides, numbered after the page before them,
    // or after page 1 when they come first. In "0:1 1:1 2:1 2:1 0:2" the back of page 1 is filled,
    // then the separator takes both sides of its own sheet.
    const char* groups;  // kind:page per group
  } cases[] = {
      {"one paper", {page(1), page(1), page(1)}, true, "0:1 0:2 0:3"},
      {"page 2 on other media", {page(1), page(2), page(1), page(1)}, true, "0:1 5:1 0:2 5:2 0:3 0:4"},
      {"separator before page 3", {page(1), page(1), separated(1)}, true, "0:1 0:2 2:2 2:2 0:3"},
      {"separator on a back side", {page(1), separated(1)}, true, "0:1 1:1 2:1 2:1 0:2"},
      {"page 2 starts a front", {page(1), starting(CV_SPECIAL_DETAIL_ODD)}, true, "0:1 3:1 0:2"},
      {"page 1 starts a back", {starting(CV_SPECIAL_DETAIL_EVEN), page(1)}, true, "4:1 0:1 0:2"},
      {"simplex: no blank sides", {page(1), page(2), starting(CV_SPECIAL_DETAIL_ODD)}, false, "0:1 0:2 0:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    DWORD index = 0;
    for (const CVPAGEGROUP& g : BuildPageGroups(c.pages, c.duplex)) {
      // Indexes start at 1 and run without gaps over added sides as well as real pages.
      EXPECT_EQ(g.dwIndex, ++index);
      out += (out.empty() ? "" : " ") + std::to_string(g.dwKind) + ":" + std::to_string(g.dwPage);
    }
    EXPECT_EQ(out, c.groups);
  }
}

TEST(BookletOrder, SheetPositions) {
  struct Case {
    const char* name;
    DWORD total, sheet, binding, duplexKind;
    bool reverse;
    std::array<DWORD, 4> positions;  // front left, front right, back left, back right
  } cases[] = {
      {"left edge, sheet 0", 8, 0, 1, 1, false, {8, 1, 7, 2}},
      {"left edge, sheet 1", 8, 1, 1, 1, false, {6, 3, 5, 4}},
      {"right edge, short edge", 8, 0, 2, 2, false, {1, 8, 7, 2}},
      {"right edge, short edge, sheet 1", 8, 1, 2, 2, false, {3, 6, 5, 4}},
      {"reverse, left edge", 8, 0, 1, 1, true, {2, 7, 1, 8}},
      {"no such binding", 8, 0, 3, 1, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two positions on a side add up to total + 1: with 8, sheet 0 holds 8 and 1, then 7 and
    // 2. Reverse reads the four backwards, {8,1,7,2} becoming {2,7,1,8}. An unknown binding gives
    // zeros, not a partly filled sheet.
    EXPECT_EQ(BookletSheetPositions(c.total, c.sheet, c.binding, c.duplexKind, c.reverse), c.positions);
  }
}

TEST(BookletOrder, BlankPositions) {
  struct Case {
    const char* name;
    DWORD pages;
    // A request moves its page, and those after it, by one blank when the parity is wrong. With
    // seven pages, page 2 moves to 3 and page 4 from 5 to 6, so page 7 lands on 9 and padding runs
    // to 12.
    std::vector<CVSTARTREQUEST> starts;
    const char* blanks;  // the blank positions
  } cases[] = {
      {"padding to a multiple of 4", 5, {}, "6,7,8"},
      {"full sheets", 8, {}, ""},
      {"page 3 already on an odd position", 4, {{3, CV_SPECIAL_DETAIL_ODD}}, ""},
      {"page 2 moved to position 3", 4, {{2, CV_SPECIAL_DETAIL_ODD}}, "2,6,7,8"},
      // two blanks that take the job over the next multiple of 4: the
      // positions are counted before the array is sized
      {"blanks past the padding", 7, {{2, CV_SPECIAL_DETAIL_ODD}, {4, CV_SPECIAL_DETAIL_EVEN}}, "2,5,10,11,12"},
      {"requests beyond the job", 2, {{9, CV_SPECIAL_DETAIL_EVEN}}, "3,4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<bool> blank = BookletBlankPositions(c.pages, c.starts);
    // A booklet sheet has four positions, so the size must be a multiple of 4 even when requests
    // add blanks.
    EXPECT_EQ(blank.size() % 4, 0u);
    std::vector<DWORD> at;
    for (size_t v = 0; v < blank.size(); ++v)
      if (blank[v]) at.push_back(static_cast<DWORD>(v + 1));
    EXPECT_EQ(List(at), c.blanks);
  }
}

TEST(BookletOrder, TwoPassSides) {
  auto sides = [](const std::vector<std::pair<DWORD, DWORD>>& v) {
    std::string out;
    for (auto [l, r] : v) out += "(" + std::to_string(l) + "," + std::to_string(r) + ")";
    return out;
  };
  struct Case {
    const char* name;
    DWORD total, binding;
    bool backsFirst;
    DWORD front, back;
    const char* first;
    const char* second;
  } cases[] = {
      {"eight pages", 8, 1, false, 0, 0, "(8,1)(6,3)", "(4,5)(2,7)"},
      {"four pages", 4, 1, false, 0, 0, "(4,1)", "(2,3)"},
      {"right edge, backs first", 8, 2, true, 0, 0, "(5,4)(7,2)", "(1,8)(3,6)"},
      {"fronts reversed", 8, 1, false, 1, 2, "(6,3)(8,1)", "(2,7)(4,5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pair is left then right on one sheet side. In these cases the second pass takes the
    // sheets in the opposite order to the first: fronts (8,1)(6,3) are followed by (4,5), the back
    // of the inner sheet, then (2,7).
    const CVBOOKLETPASSES o = BuildBookletTwoPassOrder(c.total, c.binding, c.backsFirst, c.front, c.back);
    EXPECT_EQ(sides(o.firstPass), c.first);
    EXPECT_EQ(sides(o.secondPass), c.second);
  }
}
