#include "cvprint/specialpages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace cvx::cvprint;

namespace {

CVSPECIALPAGESPEC Request(const char16_t* text, DWORD kind, DWORD detail = 0, DWORD media = 7, DWORD source = 260) {
  CVSPECIALPAGESPEC s{};
  for (size_t i = 0; text[i] && i < CV_SPECIAL_TEXT_CCH; ++i) s.szPages[i] = text[i];
  s.dwMedia = media;
  s.dwSource = source;
  s.dwKind = kind;
  s.dwDetail = detail;
  return s;
}

std::vector<DWORD> PagesWith(const CCVSpecialPages& sp, DWORD flag) {
  std::vector<DWORD> pages;
  for (DWORD p = 1; p <= sp.dwPageCount; ++p)
    if (sp.PEntry(p)->dwFlags & flag) pages.push_back(p);
  return pages;
}

}  // namespace

TEST(SpecialPages, PageListsRecordThePagesWithinTheJob) {
  struct Case {
    const char16_t* text;
    DWORD pageCount;
    std::vector<DWORD> pages;
  } cases[] = {
      {u"2,5-7", 6, {2, 5, 6}},   // a range stops at the last page
      {u"7-5", 7, {5, 6, 7}},     // either way round
      {u"0-3", 6, {}},            // a range from 0 records nothing
      {u"4-4", 6, {}},            // so does a range of one page ...
      {u"4", 6, {4}},             // ... while the page alone is recorded
      {u",3", 6, {3}},            // the empty first item reads as 0
      {u"1,3-2,6", 6, {1, 2, 3, 6}},
      {u"x,2", 6, {2}},           // not a number: 0, skipped
      {u"9,10-12", 6, {}},        // nothing within the job
      {u"12345678901", 20, {}},   // the text is cut after 9 characters: 123456789
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    CCVSpecialPages sp;
    ASSERT_TRUE(sp.BSetup(c.pageCount, Request(c.text, CV_SPECIAL_PAGE_MEDIA, 0)));
    EXPECT_EQ(PagesWith(sp, kSpecialPageMedia), c.pages);
    EXPECT_EQ(sp.bHasPageEntries, c.pages.empty() ? FALSE : TRUE);
    for (DWORD p : c.pages) {
      DWORD media = 0, source = 0;
      ASSERT_TRUE(sp.BGetSpecialPageEntry(p, &media, &source));
      EXPECT_EQ(media, 7u);
      EXPECT_EQ(source, 260u);
    }
  }
}

TEST(SpecialPages, FirstAndLastWordsAndOverrides) {
  DWORD media = 0, source = 0;
  {
    CCVSpecialPages sp;  // "First" only means something for page media
    sp.BSetup(5, Request(u"First", CV_SPECIAL_SEPARATOR));
    EXPECT_EQ(sp.firstPage.dwFlags, 0u);
    EXPECT_TRUE(PagesWith(sp, kSpecialSeparator).empty());
  }
  {
    CCVSpecialPages sp;  // letter case and trailing text are ignored
    sp.BSetup(5, Request(u"firstly", CV_SPECIAL_PAGE_MEDIA));
    EXPECT_EQ(sp.firstPage.dwFlags, kSpecialPageMedia);
    sp.VApplyPageOverride(Request(u"", CV_SPECIAL_PAGE_MEDIA, CV_SPECIAL_DETAIL_LAST, 9, 261));
    ASSERT_TRUE(sp.BGetSpecialPageEntry(1, &media, &source));
    EXPECT_EQ(media, 7u);
    ASSERT_TRUE(sp.BGetSpecialPageEntry(5, &media, &source));
    EXPECT_EQ(media, 9u);
    EXPECT_EQ(source, 261u);
    EXPECT_FALSE(sp.BGetSpecialPageEntry(3, &media, &source));
    EXPECT_FALSE(sp.BGetSpecialPageEntry(6, &media, &source));
  }
  {
    CCVSpecialPages sp;  // a one-page job with both: the first page wins
    sp.BSetup(1, Request(u"", CV_SPECIAL_PAGE_MEDIA, CV_SPECIAL_DETAIL_FIRST, 3, 1));
    sp.VApplyPageOverride(Request(u"", CV_SPECIAL_PAGE_MEDIA, CV_SPECIAL_DETAIL_LAST, 4, 2));
    ASSERT_TRUE(sp.BGetSpecialPageEntry(1, &media, &source));
    EXPECT_EQ(media, 3u);
    EXPECT_TRUE(sp.bHasPageEntries);
  }
  struct Cover {
    DWORD detail;
    DWORD front, back;
  } covers[] = {{1, 0x1, 0}, {2, 0, 0x2}, {4, 0x1, 0x2}};
  for (const Cover& c : covers) {
    CCVSpecialPages sp;
    sp.BSetup(3, Request(u"", CV_SPECIAL_COVER, c.detail, 11, 262));
    EXPECT_EQ(sp.frontCover.dwExtra, c.front);
    EXPECT_EQ(sp.backCover.dwExtra, c.back);
    const CCVSpecialPageEntry& set = c.front ? sp.frontCover : sp.backCover;
    EXPECT_EQ(set.dwFlags, kSpecialCover);
    EXPECT_EQ(set.dwSeparatorMedia, 11u);
    EXPECT_EQ(set.dwSeparatorSource, 262u);
    EXPECT_FALSE(sp.bHasPageEntries);  // covers are not page entries
  }
}

TEST(SpecialPages, SeparatorsAndStartSides) {
  CCVSpecialPages sp;
  sp.BSetup(8, Request(u"3,6", CV_SPECIAL_SEPARATOR, 0, 5, 263));
  DWORD media = 0, source = 0;
  ASSERT_TRUE(sp.BGetPageTableEntry(6, &media, &source));
  EXPECT_EQ(media, 5u);
  EXPECT_EQ(source, 263u);
  EXPECT_FALSE(sp.BGetPageTableEntry(4, &media, &source));
  EXPECT_FALSE(sp.BGetPageTableEntry(9, &media, &source));
  EXPECT_FALSE(sp.BGetSpecialPageEntry(3, &media, &source));  // a separator is not page media

  // start sides: one request per page, kept in page order, the last detail wins
  sp.BParsePageList(Request(u"5,3,3", CV_SPECIAL_START_SIDE, CV_SPECIAL_DETAIL_ODD));
  sp.BParsePageList(Request(u"5-4", CV_SPECIAL_START_SIDE, CV_SPECIAL_DETAIL_EVEN));
  ASSERT_EQ(sp.startList.size(), 3u);
  EXPECT_EQ(sp.startList[0].dwPage, 3u);
  EXPECT_EQ(sp.startList[0].dwDetail, CV_SPECIAL_DETAIL_ODD);
  EXPECT_EQ(sp.startList[1].dwPage, 4u);
  EXPECT_EQ(sp.startList[2].dwPage, 5u);
  EXPECT_EQ(sp.startList[2].dwDetail, CV_SPECIAL_DETAIL_EVEN);
  EXPECT_EQ(sp.PEntry(3)->dwFlags, kSpecialStartSide | kSpecialSeparator);
  EXPECT_EQ(sp.PEntry(5)->dwExtra, CV_SPECIAL_DETAIL_EVEN);

  // a new set-up clears the table and the slots but keeps the start list
  sp.BSetup(8, Request(u"", 0));
  EXPECT_TRUE(PagesWith(sp, kSpecialSeparator).empty());
  EXPECT_EQ(sp.startList.size(), 3u);
  EXPECT_TRUE(sp.bHasPageEntries);
}
