// The readers of presets, shortcut entries and their document features.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/memory.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

namespace {

// Opens a small helper document in the rules engine and hands its preset and feature nodes to the
// readers under test. The readers return arrays they have allocated; Take and TakeCells copy these
// into vectors and free them, so each array may be passed only once and with the count its reader
// gave.
class ItemReaderTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    // 10 + 90 = 100 characters, more than the 81 that a setting keeps.
    const std::string longSetting = "PaperSize." + std::string(90, 'X');
    ASSERT_TRUE(rules_.BOpen(xmltest::WriteHelperDocument(root_, "items.xml", R"(<macros/><features/>
      <presets>
        <preset><name>Photo</name><resource_id>64999</resource_id>
          <setting>MediaType.CV_PHOTO_GLOSSY</setting><setting>)" + longSetting + R"(</setting>
          <DocFeature><name>PaperSize</name>
            <switch><name>LocaleID</name>
              <case><name>81</name><select_option>A4</select_option></case>
              <case><name>1</name><select_option>Letter</select_option></case>
            </switch>
            <DocOption><name>LETTER</name><bitmap_id>301.9</bitmap_id><resource_id>5001</resource_id></DocOption>
            <DocOption><name>A4</name><bitmap_id>302</bitmap_id><resource_id>5002</resource_id></DocOption>
          </DocFeature>
          <DocFeature><name>Copies</name><hidden>yes</hidden><help_id>77.5</help_id><Disabled>TRUE</Disabled>
            <select_option>Two</select_option>
            <DocOption><name>Two</name></DocOption><DocOption><name>two</name></DocOption>
          </DocFeature>
          <DocFeature><name>Empty</name></DocFeature>
        </preset>
        <preset><resource_id>12</resource_id></preset>
        <preset><name>Shortcut</name><bitmap_id>412</bitmap_id></preset>
      </presets>)")
                                 .c_str()));
    // Makes the switch in PaperSize choose case 1, Letter, and not case 81, A4.
    cvx::testing::SetUserLocale(0x0409);  // country code 1
  }
  cvxml::NodeRef Preset(LONG i) {
    cvxml::ListRef list = cvxml::SelectAll(rules_.PDocument(), u"//presets/preset");
    return cvxml::Item(list.Get(), i);
  }
  cvxml::NodeRef Feature(LONG i) {
    // A relative path, so only the direct children of the first preset are found, counted from 0
    // in document order.
    cvxml::ListRef list = cvxml::SelectAll(Preset(0).Get(), u"DocFeature");
    return cvxml::Item(list.Get(), i);
  }
  static std::vector<std::u16string> Take(LPWSTR* ppsz, DWORD c) {
    std::vector<std::u16string> v;
    // A null entry becomes visible text, since a string cannot be built from a null pointer.
    for (DWORD i = 0; i < c; i++) v.push_back(ppsz[i] != nullptr ? ppsz[i] : u"<null>");
    CCVCommon::VFreeStringArray(ppsz, c);
    return v;
  }
  static std::vector<INT> TakeCells(INT** ppi, DWORD c) {
    std::vector<INT> v;
    for (DWORD i = 0; i < c; i++) {
      // Each cell is its own allocation holding one INT, so the cells are freed one by one and the
      // array after them.
      v.push_back(*ppi[i]);
      LocalFree(ppi[i]);
    }
    LocalFree(ppi);
    return v;
  }

  CCVXmlRules rules_;
};

TEST_F(ItemReaderTest, PresetNamesAndSettings) {
  // Room for 81 characters and the terminator.
  WCHAR name[82] = {};
  LPWSTR* settings = nullptr;
  DWORD c = 0;
  // A resource id without a string: the name; the long setting is cut, so
  // the last step failed.
  EXPECT_FALSE(rules_.BReadPresetNode(Preset(0).Get(), name, &settings, &c));
  EXPECT_EQ(std::u16string(name), u"Photo");
  std::vector<std::u16string> texts = Take(settings, c);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], u"MediaType.CV_PHOTO_GLOSSY");
  EXPECT_EQ(texts[1].size(), 81u);
  EXPECT_FALSE(rules_.BReadPresetNode(Preset(1).Get(), name, &settings, &c));  // no name
  // The failing call must reset the pointer, which otherwise would still hold the array that Take
  // has freed.
  EXPECT_EQ(settings, nullptr);

  WCHAR text[256];
  EXPECT_TRUE(rules_.BGetNodeDisplayName(Preset(2).Get(), text));
  EXPECT_EQ(std::u16string(text), u"Shortcut");
  // A value no bitmap has, to show whether the reader wrote to it.
  INT id = -5;
  EXPECT_TRUE(rules_.BGetNodeBitmapId(Preset(2).Get(), &id));
  EXPECT_EQ(id, 412);
  id = -5;
  // This preset has bitmap ids only deeper down, in its DocOption elements. Those must not count
  // as its own, and the failure leaves id alone.
  EXPECT_FALSE(rules_.BGetNodeBitmapId(Preset(0).Get(), &id));
  EXPECT_EQ(id, -5);
}

TEST_F(ItemReaderTest, DocumentFeatures) {
  WCHAR name[256], hidden[256], selected[256], disabled[256];
  INT resource = -1, help = -1, index = -1;
  LPWSTR* options = nullptr;
  INT **bitmaps = nullptr, **resources = nullptr;
  DWORD c = 0;
  // The locale's case picks Letter; the option of that name (case ignored).
  EXPECT_TRUE(rules_.BReadDocFeature(Feature(0).Get(), name, &resource, &help, hidden, selected, &index, &options,
                                     &bitmaps, &c, &resources));
  EXPECT_EQ(std::u16string(selected), u"Letter");
  EXPECT_EQ(index, 0);
  // One count serves all three arrays, so c must stay unchanged until the last of them is taken.
  EXPECT_EQ(Take(options, c), (std::vector<std::u16string>{u"LETTER", u"A4"}));
  EXPECT_EQ(TakeCells(bitmaps, c), (std::vector<INT>{301, 302}));  // floating-point texts, truncated
  EXPECT_EQ(TakeCells(resources, c), (std::vector<INT>{5001, 5002}));

  // The last of several equal names wins; the simplified variant reads "Disabled".
  rules_.BReadDocFeatureSUI(Feature(1).Get(), name, &resource, &help, hidden, selected, &index, &options, &bitmaps,
                            &c, &resources, disabled);
  EXPECT_EQ(std::u16string(hidden), u"yes");
  // 77.5 is truncated, not rounded to 78.
  EXPECT_EQ(help, 77);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(std::u16string(disabled), u"TRUE");
  Take(options, c);
  // Neither option has a bitmap or resource id, yet every cell must exist, because TakeCells reads
  // through each pointer.
  TakeCells(bitmaps, c);
  TakeCells(resources, c);

  // Without options: count 0 and three empty arrays; no choice: index 0.
  rules_.BReadDocFeature(Feature(2).Get(), name, &resource, &help, hidden, selected, &index, &options, &bitmaps, &c,
                         &resources);
  EXPECT_EQ(c, 0u);
  EXPECT_NE(options, nullptr);
  // Even with count 0 the array has one readable entry, and it is null.
  EXPECT_EQ(options[0], nullptr);
  EXPECT_EQ(std::u16string(selected), u"");
  EXPECT_EQ(index, 0);
  // With no elements to release, the arrays are freed directly.
  LocalFree(options);
  LocalFree(bitmaps);
  LocalFree(resources);

  LPWSTR *features = nullptr, *choices = nullptr;
  rules_.BReadPresetFeatures(Preset(0).Get(), &features, &choices, &c);
  // Features and choices run in parallel: entry 0 pairs PaperSize with Letter, so the locale
  // switch is applied here too. A feature without a choice gives an empty string and not null,
  // which Take would show as <null>.
  EXPECT_EQ(Take(features, c), (std::vector<std::u16string>{u"PaperSize", u"Copies", u"Empty"}));
  EXPECT_EQ(Take(choices, c), (std::vector<std::u16string>{u"Letter", u"Two", u""}));
}

}  // namespace
