// The document UI settings store: reading the section, one remembered value
// per feature however many settings name it, and the values read from the
// sheet (copies, orientation, paper).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/devmode.h"
#include "common/uibase.h"
#include "oemui/ui/xml/docsettings.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/tests/xmldoc.h"
#include "oemui/ui/xml/xmlvocab.h"

namespace {

using xmltest::XmlText;

// Two settings share PaperSize; the third names no feature and is dropped.
const char16_t kTwoSettings[] =
    u"<device><helper><DocUISettings>"
    u" <DocSetting><name>Basics</name><resource_id>0</resource_id>"
    u"  <persistent_features>"
    u"   <persistent_feature persistence_type='always' feature_name='Copies'/>"
    u"   <persistent_feature persistence_type='predefined' feature_name='PaperSize'/>"
    u"   <persistent_feature persistence_type='always' feature_name='CVOrientation'/>"
    u"  </persistent_features></DocSetting>"
    u" <docsetting><NAME>Paper</NAME>"
    u"  <persistent_features><persistent_feature Feature_Name='papersize'/></persistent_features></docsetting>"
    u" <DocSetting><name>Broken</name>"
    u"  <persistent_features><persistent_feature persistence_type='always'/></persistent_features></DocSetting>"
    u"</DocUISettings></helper></device>";

TEST(DocUISettings, SettingsSharingAFeatureKeepOneValue) {
  XmlText x(kTwoSettings);
  CCVDocUISettings store;
  ASSERT_TRUE(store.BLoad(x.Doc()));
  ASSERT_EQ(store.ISettingCount(), 2);  // "Broken" has no feature and is not kept
  EXPECT_EQ(store.IFeatureCount(), 3);  // Copies, PaperSize, CVOrientation: papersize once
  EXPECT_EQ(store.PSetting(0)->PRef(0)->m_iPersistence, CV_PERSIST_ALWAYS);
  EXPECT_EQ(store.PSetting(0)->PRef(1)->m_iPersistence, CV_PERSIST_PREDEFINED);
  EXPECT_EQ(store.PSetting(1)->PRef(0)->m_iPersistence, CV_PERSIST_OTHER);  // no type given

  EXPECT_TRUE(store.BSetPersistentValue(u"PAPERSIZE", u"A4", 7));
  WCHAR sz[16];
  for (const char16_t* setting : {u"Basics", u"paper"}) {
    EXPECT_TRUE(store.BGetPersistentValue(setting, u"PaperSize", sz, 16));
    EXPECT_EQ(std::u16string(sz), u"A4");
    EXPECT_EQ(store.IGetPersistentIndex(setting, u"PaperSize"), 7);
  }
  // A value that does not fit is cut; unknown settings and features answer nothing.
  EXPECT_TRUE(store.BSetPersistentValue(u"PaperSize", u"CV_LONG_PAPER_NAME", 2));
  WCHAR small[5];
  EXPECT_TRUE(store.BGetPersistentValue(u"Paper", u"PaperSize", small, 5));
  EXPECT_EQ(std::u16string(small), u"CV_L");
  EXPECT_FALSE(store.BGetPersistentValue(u"Paper", u"Copies", sz, 16));  // not named by "Paper"
  EXPECT_EQ(sz[0], 0);
  EXPECT_EQ(store.IGetPersistentIndex(u"Nothing", u"PaperSize"), 0);
  EXPECT_FALSE(store.BSetPersistentValue(u"Duplex", u"X", 1));
}

TEST(DocUISettings, ZeroOrTwoSectionsLoadNothing) {
  for (const char16_t* xml : {u"<device><helper/></device>",
                              u"<device><a><DocUISettings><DocSetting><name>A</name><persistent_features>"
                              u"<persistent_feature feature_name='Copies'/></persistent_features></DocSetting>"
                              u"</DocUISettings></a><b><DocUISettings/></b></device>"}) {
    XmlText x(xml);
    CCVDocUISettings store;
    EXPECT_FALSE(store.BLoad(x.Doc()));
    EXPECT_FALSE(store.BIsLoaded());
    EXPECT_EQ(store.ISettingCount(), 0);
    CCVDocSetting* s = nullptr;
    EXPECT_FALSE(store.BFindSetting(u"A", &s));
  }
}

TEST(DocUISettings, LookUpByNameOrDisplayTextTakesTheFirstInOrder) {
  XmlText x(
      u"<d><DocUISettings>"
      u"<DocSetting><name>Photo</name><resource_id>99999</resource_id><persistent_features>"
      u"<persistent_feature feature_name='MediaType'/></persistent_features></DocSetting>"
      u"<DocSetting><name>Fast</name><persistent_features>"
      u"<persistent_feature feature_name='Copies'/></persistent_features></DocSetting>"
      u"</DocUISettings></d>");
  CCVDocUISettings store;
  ASSERT_TRUE(store.BLoad(x.Doc()));
  CCVCommon strings;  // no string module: every display text falls back to the name
  EXPECT_TRUE(store.BResolveDisplayNames(&strings));
  EXPECT_EQ(std::u16string(store.PSetting(0)->m_pszDisplay), u"Photo");
  // The second setting's display text now equals the first one's name.
  delete[] store.PSetting(1)->m_pszDisplay;
  store.PSetting(1)->m_pszDisplay = new WCHAR[6]{u'P', u'h', u'o', u't', u'o', 0};
  CCVDocSetting* s = nullptr;
  ASSERT_TRUE(store.BFindSetting(u"photo", &s));
  EXPECT_EQ(s, store.PSetting(0));
}

// The sheet's values: Copies from the public DEVMODE, the orientation of a
// PostScript sheet from the plug-in's own item, the paper's index from the
// form name among the display names.
class DocValues : public ::testing::Test {
 protected:
  DocValues()
      : sheet_({{"PaperSize", {u"LETTER", u"A4", u"A5"}}, {"MediaType", {u"PLAIN", u"GLOSSY"}},
                {"CVOrientation", {u"CVOrientationPortrait", u"CVOrientationLandscape"}}}) {
    std::memset(&dm_, 0, sizeof dm_);
    dm_.dmSize = sizeof(DEVMODEW);
    dm_.dmCopies = 3;
    const char16_t form[] = u"A4";
    std::memcpy(dm_.dmFormName, form, sizeof form);
    private_.dwPDLType = CV_PDL_PCL5;
    // The display names are the option keywords here.
    for (const char16_t* o : {u"LETTER", u"A4", u"A5"})
      sheet_.Option("PaperSize", o).pData = const_cast<LPWSTR>(o);
    own_[0].cbSize = sizeof(OPTITEM);
    own_[0].DMPubID = 103;
    own_[0].Sel = 1;
    OEMCUIPPARAM* p = sheet_.Param();
    p->pPublicDM = &dm_;
    p->pOEMDM = &private_;
    p->pOEMOptItems = own_;
    p->cOEMOptItems = 1;
    ui_.m_pOEMUIParam = p;
  }
  xmltest::FakeSheet sheet_;
  DEVMODEW dm_;
  PRIVATEDEVMODE private_{};
  OPTITEM own_[1]{};
  CCVUIBase ui_{CVUIBASE_PLAIN{}};
};

TEST_F(DocValues, CopiesOrientationAndPaper) {
  XmlText x(kTwoSettings);
  CCVDocUISettings store;
  ASSERT_TRUE(store.BLoad(x.Doc()));
  sheet_.SetCurrent("PaperSize", u"A4");
  EXPECT_TRUE(store.BReadCurrentValues(&ui_));
  WCHAR sz[64];
  EXPECT_FALSE(store.BGetPersistentValue(u"Basics", u"Copies", sz, 64));  // no text for Copies
  EXPECT_EQ(store.IGetPersistentIndex(u"Basics", u"Copies"), 3);
  EXPECT_TRUE(store.BGetPersistentValue(u"Basics", u"PaperSize", sz, 64));
  EXPECT_EQ(std::u16string(sz), u"A4");
  EXPECT_EQ(store.IGetPersistentIndex(u"Basics", u"PaperSize"), 1);
  // Not PostScript: the orientation is the feature's own option.
  EXPECT_TRUE(store.BGetPersistentValue(u"Basics", u"CVOrientation", sz, 64));
  EXPECT_EQ(std::u16string(sz), u"CVOrientationPortrait");

  // PostScript: the plug-in's orientation item decides.
  private_.dwPDLType = CV_PDL_PS;
  for (LONG sel : {1, 0}) {
    own_[0].Sel = sel;
    EXPECT_TRUE(store.BReadCurrentValues(&ui_));
    EXPECT_TRUE(store.BGetPersistentValue(u"Basics", u"CVOrientation", sz, 64));
    EXPECT_EQ(std::u16string(sz), sel == 1 ? u"CVOrientationLandscape" : u"CVOrientationPortrait");
  }
}

}  // namespace
