// Exceptions with debug information, and the string pair.
#include <gtest/gtest.h>

#include <string>

#include "common/exceptions.h"
#include "common/stringpair.h"

namespace {

// Checks two small value types. The first keeps a function name, a file name and a line, and an
// exception type adds an error code; its base file name is a pointer into its own file buffer, so
// copying and assigning must aim that pointer at the new object. The second keeps one text in a
// narrow and a wide form. A change made through either form updates both, and length and combined
// searches answer only when the two forms agree, otherwise -1.
TEST(DebugInfoTest, NewObjectReportsNull) {
  CTobrinDebugInfo info;
  EXPECT_STREQ(info.SZGetFunction(), "NULL");
  EXPECT_STREQ(info.SZGetFile(), "NULL");
  EXPECT_STREQ(info.SZGetBaseFile(), "NULL");
  EXPECT_EQ(info.IGetLine(), 0);
}

TEST(DebugInfoTest, BaseFileName) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"C:\\src\\common\\devmode.cpp", "devmode.cpp"},
      {"C:\\src\\common\\", "C:\\src\\common\\"},  // ends in a backslash: the whole path
      {"devmode.cpp", "devmode.cpp"},              // no backslash: the whole path
      {"", ""},
  };
  for (const Case& c : cases) {
    CTobrinDebugInfo info;
    // VSetFile hands back the base name it has just worked out, which must match what the getter
    // reports later.
    EXPECT_STREQ(info.VSetFile(c.path), c.base) << c.path;
    EXPECT_STREQ(info.SZGetBaseFile(), c.base) << c.path;
  }
  CTobrinDebugInfo info;
  info.VSetFile("a\\b.cpp");
  info.VSetFile(nullptr);  // keeps the name
  EXPECT_STREQ(info.SZGetBaseFile(), "b.cpp");
  info.VSetFunction(nullptr);
  EXPECT_STREQ(info.SZGetFunction(), "NULL");
}

TEST(DebugInfoTest, LongNamesAreCut) {
  std::string longName(400, 'f');
  CTobrinDebugInfo info;
  info.VSetFunction(longName.c_str());
  info.VSetFile(longName.c_str());
  // The first 259 characters are kept and still terminated; without the terminator, building this
  // std::string would read past the name.
  EXPECT_EQ(std::string(info.SZGetFunction()), std::string(259, 'f'));
  EXPECT_EQ(std::string(info.SZGetFile()), std::string(259, 'f'));
}

TEST(DebugInfoTest, CopiedExceptionPointsIntoItsOwnFields) {
  // Made on the heap so that it can be deleted before the checks; a base name still pointing into
  // it would then dangle.
  auto* source = new CTobrinException(14);
  source->VSetFunction("BConvert");
  source->VSetFile("x:\\lib\\pair.cpp");
  source->VSetLine(42);
  CTobrinException copy(*source);
  delete source;  // the copy must not lean on the source
  EXPECT_EQ(copy.IGetErrorCode(), 14);
  EXPECT_STREQ(copy.SZGetFunction(), "BConvert");
  EXPECT_STREQ(copy.SZGetFile(), "x:\\lib\\pair.cpp");
  EXPECT_STREQ(copy.SZGetBaseFile(), "pair.cpp");
  EXPECT_EQ(copy.IGetLine(), 42);
  const char* file = copy.SZGetFile();
  EXPECT_GE(copy.SZGetBaseFile(), file);
  EXPECT_LT(copy.SZGetBaseFile(), file + CTobrinDebugInfo::kcchName);

  CTobrinException assigned(1);
  assigned = copy;
  EXPECT_STREQ(assigned.SZGetBaseFile(), "pair.cpp");
  // The prefix "x:\lib\" is 7 characters long, so the base name must start 7 into the target's own
  // buffer. Copying the pointer as it stands would leave it inside the other object.
  EXPECT_EQ(assigned.SZGetBaseFile(), assigned.SZGetFile() + 7);
}

TEST(DebugInfoTest, ThrownAndCaughtByValue) {
  try {
    throw CTobrinException(13);
  } catch (const CTobrinException& e) {
    EXPECT_EQ(e.IGetErrorCode(), 13);
    EXPECT_STREQ(e.SZGetBaseFile(), "NULL");
  }
}

// ---- string pair

TEST(StringPairTest, EmptyPair) {
  CCVStringPair empty("");
  EXPECT_EQ(empty.IGetLength(), 0);
  EXPECT_EQ(std::u16string(empty.WSZGetWide()), u"");
  CCVStringPair none;
  EXPECT_EQ(none.IGetLength(), 0);
  EXPECT_TRUE(none.BIsEqual(empty));
}

TEST(StringPairTest, FormsStayInStep) {
  CCVStringPair pair("Letter ");
  // The appends can be chained. U+00E9 is the single byte E9 in the narrow form, so both forms
  // count 7 + 4 + 2 = 13.
  pair.RAppendWide(u"Caf\u00E9").RAppendNarrow(" 2");
  EXPECT_STREQ(pair.SZGetNarrow(), "Letter Caf\xE9 2");
  EXPECT_EQ(std::u16string(pair.WSZGetWide()), u"Letter Caf\u00E9 2");
  EXPECT_EQ(pair.IGetLength(), 13);
  pair.RAssignWide(u"psk:A4");
  EXPECT_STREQ(pair.SZGetNarrow(), "psk:A4");
  pair.RAssignNarrow("ns0000:Custom");
  EXPECT_EQ(std::u16string(pair.WSZGetWide()), u"ns0000:Custom");
}

TEST(StringPairTest, LengthIsMinusOneWhenTheFormsDiffer) {
  // A character outside the ANSI code page becomes one '?' per code point:
  // the surrogate pair is two wide units but one narrow byte.
  CCVStringPair pair("Media ");
  // The wide form is now 6 + 2 = 8 units and the narrow one 6 + 1 = 7 bytes, so no single length
  // is right for both.
  pair.RAppendWide(u"\U0001F600");
  EXPECT_EQ(pair.IGetLength(), -1);
}

TEST(StringPairTest, OrderAndFinds) {
  CCVStringPair a("abc"), b("abd"), a2(u"abc");
  EXPECT_TRUE(a.BIsEqual(a2));
  EXPECT_FALSE(a.BIsLess(a2));
  EXPECT_FALSE(a.BIsGreater(a2));
  EXPECT_TRUE(a.BIsLess(b));
  EXPECT_TRUE(b.BIsGreater(a));

  CCVStringPair text("one two one");
  // The search starts at 1, so the match at 0 is passed over and the one at 8 is found.
  EXPECT_EQ(text.IFindWide(u"one", 1), 8);
  EXPECT_EQ(text.IFindNarrow("two", 0), 4);
  EXPECT_EQ(text.IFind(CCVStringPair("one"), 0), 0);
  // A start beyond the end is allowed and searches back from the end of the text.
  EXPECT_EQ(text.IReverseFind(CCVStringPair("one"), 100), 8);
  // A match must begin at or before the start position: from 7 the "one" at 8 is out of reach,
  // which leaves the one at 0.
  EXPECT_EQ(text.IReverseFindNarrow("one", 7), 0);
  EXPECT_EQ(text.IReverseFindWide(u"three", 100), -1);

  // Found at different positions in the two forms: -1.
  CCVStringPair mixed("x");
  mixed.RAppendWide(u"\U0001F600 key");  // narrow "x? key", wide "x" + 2 units + " key"
  EXPECT_EQ(mixed.IFindNarrow("key", 0), 3);
  EXPECT_EQ(mixed.IFindWide(u"key", 0), 4);
  EXPECT_EQ(mixed.IFind(CCVStringPair("key"), 0), -1);
}

}  // namespace
