// The UI context on a sheet of driver items: the UI state copied into the
// working DEVMODE, saved selections and their restore, the last paper
// selection per printer, the underscore splitter, the manual-duplex step
// table, the duplex decision, the RAW-spooling decision and the finishing
// codes. Offsets are those of the private DEVMODE's working form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/core/uicontext.h"

namespace {

using rulestest::FeatureSpec;
using rulestest::Options;
using rulestest::RulesSheet;
using cvtest::Dw;
using cvtest::PutDw;
using cvtest::PutSh;
using cvtest::Sh;

// Values are poked into the UI state by byte offset and read back at the same offset in the
// working DEVMODE, so a field that is skipped or lands elsewhere shows up. The two rounds differ
// only in the PDL type.
TEST(UIStateCopy, LayoutWordsGoToTheWorkingDevmodeAndNothingElse) {
  for (DWORD pdl : {CV_PDL_PCL3, CV_PDL_PS}) {
    RulesSheet sheet({});
    BYTE* s = reinterpret_cast<BYTE*>(&sheet.context.m_UIState);
    BYTE* w = reinterpret_cast<BYTE*>(&sheet.work_);
    // The PDL type goes into the working DEVMODE, not the UI state; the copy has to take the
    // language from there to decide about the direction word at 40.
    PutDw(w, 20, pdl);
    PutDw(s, 40, 3);          // pages-per-sheet direction (PostScript only)
    PutSh(s, 48, 2);          // landscape
    PutSh(s, 50, 3);          // short-edge duplex
    PutDw(s, 104, 1);         // back to front
    PutSh(s, 1868, 1);        // booklet
    PutDw(s, 1872, 4);        // pages per sheet
    PutDw(s, 1884, 1);        // manual duplex
    PutSh(s, 1816, 9);        // resize onto A4
    PutDw(s, 1812, 1);
    PutDw(s, 1820, 1);
    PutDw(s, 188, 1);         // grey
    PutSh(s, 108, 20);
    PutSh(s, 110, 2413);
    PutSh(s, 112, 1048);
    PutDw(s, 1808, 1);        // watermark: not part of the copy
    sheet.context.VCopyUIStateToDevmode();
    // With PCL3 the 3 stays behind in the UI state and the target reads 0; with PostScript it
    // arrives.
    EXPECT_EQ(Dw(w, 40), pdl == CV_PDL_PS ? 3u : 0u);
    EXPECT_EQ(Sh(w, 48), 2);
    EXPECT_EQ(Sh(w, 50), 3);
    EXPECT_EQ(Dw(w, 104), 1u);
    EXPECT_EQ(Sh(w, 1868), 1);
    EXPECT_EQ(Dw(w, 1872), 4u);
    EXPECT_EQ(Dw(w, 1884), 1u);
    EXPECT_EQ(Sh(w, 1816), 9);
    EXPECT_EQ(Dw(w, 1812), 1u);
    EXPECT_EQ(Dw(w, 1820), 1u);
    EXPECT_EQ(Dw(w, 188), 1u);
    EXPECT_EQ(Sh(w, 108), 20);
    EXPECT_EQ(Sh(w, 110), 2413);
    EXPECT_EQ(Sh(w, 112), 1048);
    // The source holds 1 here and the target must still read 0, which a copy of the whole block
    // would break.
    EXPECT_EQ(Dw(w, 1808), 0u);
  }
}

// A default-constructed context has no parameter block attached, so the copy has to return before
// it looks for a working DEVMODE. The UI state it would have read stays as it was.
TEST(UIStateCopy, NothingWithoutAParameterBlock) {
  CCVUIContext context;
  context.m_UIState.sDuplex = 2;
  context.VCopyUIStateToDevmode();  // no block: nothing to write into
  EXPECT_EQ(context.m_UIState.sDuplex, 2);
}

// The last number of an entry is the option selected at the start, 0 when left out. ColorMode (1)
// and CVOptimizeFor (2) start away from 0, so a restore that merely reset items to their first
// option would fail.
std::vector<FeatureSpec> RevertibleFeatures() {
  return {
      {"Economode", Options({u"False", u"True"})},
      {"ColorMode", Options({u"Mono", u"24bpp"}), 0, 1},
      {"OutputBin", Options({u"Auto", u"Upper", u"Left"})},
      {"CVOptimizeFor", Options({u"Text", u"Photo", u"Mixed"}), 0, 2},
      {"CVMinimizeMargins", Options({u"FALSE", u"TRUE"}), 0, 1},
      {"CVOutputBinOrientation", Options({u"Auto-FACEDOWN", u"Left-FACEUP"})},
  };
}

// Two contexts take part: the persistent one holds the saved indexes, the temporary one does the
// selecting on the same sheet.
TEST(SavedSelections, RevertSelectsTheSavedOptionsAgain) {
  RulesSheet sheet(RevertibleFeatures());
  CCVUIContext& persistent = sheet.context;
  persistent.VSaveSelections();
  // The save records the current index of CVMinimizeMargins, 1 for TRUE, and the flag is already
  // set at this point although no selection has changed since.
  EXPECT_EQ(persistent.m_iMinimizeMarginsSaved, 1);
  EXPECT_TRUE(persistent.m_fMinimizeMarginsChanged);
  // the user changes three of them; a temporary context reverts them
  sheet.Select("Economode", 1);
  sheet.Select("ColorMode", 0);
  sheet.Select("OutputBin", 2);
  // The temporary context has saved nothing itself. It borrows the sheet's parameter block and the
  // persistent context's UI state, and gets the saved indexes through the argument of the restore.
  CCVUIContext temporary;
  temporary.m_pOEMUIParam = sheet.Param();
  temporary.m_pUIState = &persistent.m_UIState;
  // TRUE means at least one item was moved back. The second call further down finds the items
  // equal to the saved indexes and returns FALSE.
  EXPECT_TRUE(temporary.BRestoreSavedSelections(&persistent));
  EXPECT_EQ(sheet.Current("Economode"), u"False");
  EXPECT_EQ(sheet.Current("ColorMode"), u"24bpp");
  EXPECT_EQ(sheet.Current("OutputBin"), u"Auto");
  // This item was not touched by the user; it must keep option 2 through the restore.
  EXPECT_EQ(sheet.Current("CVOptimizeFor"), u"Mixed");
  // nothing left to revert
  EXPECT_FALSE(temporary.BRestoreSavedSelections(&persistent));
}

// The return code is what callers have to go by: OK is given only when the selection really moved.
TEST(SavedSelections, SelectOptionIfChangedCodes) {
  RulesSheet sheet(RevertibleFeatures());
  CCVUIContext bare;
  // The index would be valid on the sheet; the missing parameter block alone makes this a bad
  // argument.
  EXPECT_EQ(bare.ISelectOptionIfChanged(u"OutputBin", 1), CV_OPT_BAD_ARGUMENT);
  // OutputBin has options 0 to 2, so -1 and 3 lie just outside on either side. An option that is
  // already selected gives the same code as an index out of range. The rows share one sheet, so
  // the row for index 0 must come before the one that selects 2.
  const struct {
    const char16_t* feature;
    int index;
    int code;
  } cases[] = {
      {u"NoSuchFeature", 0, CV_OPT_NOT_FOUND},
      {u"OutputBin", -1, CV_OPT_NO_OPTION_FOR_TEXT},
      {u"OutputBin", 3, CV_OPT_NO_OPTION_FOR_TEXT},
      {u"OutputBin", 0, CV_OPT_NO_OPTION_FOR_TEXT},  // already selected
      {u"OutputBin", 2, CV_OPT_OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sheet.context.ISelectOptionIfChanged(c.feature, c.index), c.code)
        << cvx::base::WideToUtf8(c.feature) << " " << c.index;
  EXPECT_EQ(sheet.Current("OutputBin"), u"Left");
}

// The store is reached through static methods and outlives any context, so the first check holds
// only while nothing else in the process has stored a selection for that printer name. An unknown
// printer gives -1, which cannot be mistaken for an item index.
TEST(LastPaperSelection, KeptPerPrinter) {
  EXPECT_EQ(CCVUIContext::LGetLastPaperSelection(u"Printer One"), -1);
  CCVUIContext::VSetLastPaperSelection(u"Printer One", 4);
  CCVUIContext::VSetLastPaperSelection(u"Printer Two", 7);
  // Stored as "Printer One" and found in lower case: the lookup ignores case.
  EXPECT_EQ(CCVUIContext::LGetLastPaperSelection(u"printer one"), 4);
  EXPECT_EQ(CCVUIContext::LGetLastPaperSelection(u"Printer Two"), 7);
  EXPECT_EQ(CCVUIContext::LGetLastPaperSelection(u"Printer Three"), -1);
}

// Leading, trailing and doubled underscores produce no empty tokens: "_Roll1__Roll2_" gives two
// parts, and "___" gives none.
TEST(UnderscoreList, TokensAndErrors) {
  RulesSheet sheet({});
  const struct {
    const char16_t* text;
    std::vector<std::u16string> parts;
  } cases[] = {
      {u"Sheet_Roll", {u"Sheet", u"Roll"}},
      {u"Roll1", {u"Roll1"}},
      {u"_Roll1__Roll2_", {u"Roll1", u"Roll2"}},
      {u"___", {}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    // Both outputs start with junk, so the splitter has to set them itself even when there is no
    // token to return.
    LPWSTR* ppsz = reinterpret_cast<LPWSTR*>(1);
    DWORD n = 99;
    ASSERT_EQ(ISplitUnderscoreList(&sheet.context, sheet.Param(), c.text, &ppsz, &n), CV_OPT_OK);
    std::vector<std::u16string> got;
    for (DWORD i = 0; i < n; i++) got.push_back(ppsz[i]);
    EXPECT_EQ(got, c.parts) << cvx::base::WideToUtf8(c.text);
    // No tokens is still a success, but with a null array rather than an allocated empty one.
    if (n == 0) {
      EXPECT_EQ(ppsz, nullptr);
    }
    // The caller owns the result and must hand back the count with it. The strings were copied
    // into got beforehand, and the call is also made for the null array with count 0.
    CCVCommon::VFreeStringArray(ppsz, n);
  }
  CCVUIContext bare;
  LPWSTR* ppsz = nullptr;
  DWORD n = 0;
  EXPECT_EQ(ISplitUnderscoreList(&bare, nullptr, u"Sheet_Roll", &ppsz, &n), CV_OPT_BAD_ARGUMENT);
  EXPECT_EQ(n, 0u);
}

// The items are given out of order and mixed with entries that must be dropped: steps 0, 4 and 9
// are out of range, and SIDEWAYS is not a known mode.
TEST(ManualDuplexSteps, StepsOneToThreeFillTheTableAndOthersAreIgnored) {
  RulesSheet sheet({{"CVManualDuplexDialogItems",
                     {{u"Item_1_FACEUP-ROTATE", u"Bmp_313_Str_3153"},
                      {u"Item_3_facedown-rotate", u"Bmp_331_Str_3171"},
                      {u"Item_2_SIDEWAYS", u"Bmp_900_Str_9000"},
                      {u"Item_0_FACEDOWN-NOROTATE", u"Bmp_901_Str_9001"},
                      {u"Item_4_FACEDOWN-NOROTATE", u"Bmp_902_Str_9002"},
                      {u"Item_9_FACEUP-ROTATE", u"Bmp_903_Str_9003"}}}});
  BYTE* w = reinterpret_cast<BYTE*>(&sheet.work_);
  // Step 4 would start at 7008 + 4 * 32 = 7136, exactly here, so an entry written past step 3
  // destroys this marker.
  PutDw(w, 7136, 0x5A5A5A5A);  // the word right after the table
  ASSERT_TRUE(sheet.context.BLoadManualDuplexDialogItems());
  // step s at 7008 + 32 s; modes FACEDOWN-NOROTATE, FACEDOWN-ROTATE,
  // FACEUP-NOROTATE, FACEUP-ROTATE, each a bitmap id and a string id
  std::vector<DWORD> table;
  // Reading starts at step 1, at 7040, and covers three steps of eight words, 24 in all.
  for (size_t off = 7040; off < 7136; off += 4) table.push_back(Dw(w, off));
  std::vector<DWORD> expected(24, 0);
  // The index is (step - 1) * 8 + mode * 2, with the modes counted from 0 in the order above. Face
  // up rotate is mode 3, giving words 6 and 7.
  expected[6] = 313, expected[7] = 3153;          // step 1, face up rotate
  // Step 3 starts at word 16, and mode 1 adds 2. The item is spelled in lower case, so the mode is
  // matched without regard to case. Step 2 stays all zero.
  expected[16 + 2] = 331, expected[16 + 3] = 3171;  // step 3, face down rotate
  EXPECT_EQ(table, expected);
  EXPECT_EQ(Dw(w, 7136), 0x5A5A5A5Au);
}

// The sheet's commits list records the features committed through it, which shows what was
// notified again even though the selections stay the same.
TEST(ConstrainedSelections, AConstrainedMediaIsCommittedAgainWithItsMarkKept) {
  RulesSheet sheet({{"CVInputColorSpace", Options({u"sRGB", u"AdobeRGB"}), 0, 1},
                    {"MediaType", Options({u"PLAIN", u"CV_PHOTO_GLOSSY"}), 0, 1},
                    {"PrintQuality", Options({u"Normal", u"Best"}), 0, 1}});
  // The warning icon on the selected option marks a constraint. Here only the colour space carries
  // it, and that alone must not cause a commit.
  sheet.Item("CVInputColorSpace").pOptType->pOptParam[1].Flags = OPTPF_OVERLAY_WARNING_ICON;
  EXPECT_EQ(sheet.context.IRenotifyConstrainedSelections(), CV_OPT_OK);
  EXPECT_TRUE(sheet.commits.empty());  // neither media nor quality is constrained
  sheet.Item("MediaType").pOptType->pOptParam[1].Flags = OPTPF_OVERLAY_WARNING_ICON;
  sheet.Item("PrintQuality").pOptType->pOptParam[1].Flags = OPTPF_OVERLAY_WARNING_ICON;
  sheet.context.IRenotifyConstrainedSelections();
  // PrintQuality is marked as well, yet only the media is committed, and once.
  EXPECT_EQ(sheet.commits, std::vector<std::string>{"MediaType"});
  EXPECT_EQ(sheet.Item("MediaType").pOptType->pOptParam[1].Flags, OPTPF_OVERLAY_WARNING_ICON);
  // With neither media nor quality on the sheet the call reports that the feature was not found
  // instead of passing quietly.
  RulesSheet missing({{"CVInputColorSpace", Options({u"sRGB"})}});
  EXPECT_EQ(missing.context.IRenotifyConstrainedSelections(), CV_OPT_NOT_FOUND);
}

// Both ManualDuplex and DuplexUnit start as installed, so the outcome depends on the remaining
// settings. CVUseAutoDuplexUnit lists TRUE first, hence index 0 for "TRUE" and 1 for anything
// else.
std::vector<FeatureSpec> DuplexSheet(const char16_t* autoUse) {
  return {
      {"Duplex", Options({u"NONE", u"VERTICAL", u"HORIZONTAL"}), DMPUB_DUPLEX},
      {"ManualDuplex", Options({u"NOTINSTALLED", u"INSTALLED"}), 0, 1},
      {"DuplexUnit", Options({u"NOTINSTALLED", u"INSTALLED"}), 0, 1},
      {"CVPrintOnBothSidesManually", Options({u"FALSE", u"TRUE"})},
      {"CVUseAutoDuplexUnit", Options({u"TRUE", u"FALSE"}), 0, autoUse == std::u16string(u"TRUE") ? 0 : 1},
  };
}

TEST(DuplexDecision, AutomaticUnitOrManualByHand) {
  // DMDUP_VERTICAL is 2 but option 1 of the Duplex item, and DMDUP_HORIZONTAL is 3 but option 2.
  // The Duplex item and the manual item are never both on: in the third row the unit is refused,
  // so Duplex falls to NONE while the manual item and dwManualDuplex become 1.
  const struct {
    const char16_t* autoUse;
    SHORT duplex;
    DWORD straight;
    LONG duplexItem;
    LONG manualItem;
    DWORD manual;
  } cases[] = {
      {u"TRUE", DMDUP_VERTICAL, 0, 1, 0, 0},    // the unit prints both sides
      {u"TRUE", DMDUP_HORIZONTAL, 0, 2, 0, 0},
      {u"FALSE", DMDUP_VERTICAL, 0, 0, 1, 1},   // the unit is not to be used
      {u"TRUE", DMDUP_VERTICAL, 1, 0, 1, 1},    // the straight paper path forces manual duplex
      {u"FALSE", DMDUP_SIMPLEX, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    RulesSheet sheet(DuplexSheet(c.autoUse));
    sheet.work_.dwEMFLevel = 3;  // the package's own print processor
    sheet.context.m_UIState.sDuplex = c.duplex;
    sheet.context.m_UIState.dwStraightPaperPath = c.straight;
    sheet.context.VUpdateDuplexSelection();
    EXPECT_EQ(sheet.Item("Duplex").Sel, c.duplexItem) << c.duplex;
    EXPECT_EQ(sheet.Item("CVPrintOnBothSidesManually").Sel, c.manualItem) << c.duplex;
    EXPECT_EQ(sheet.context.m_UIState.dwManualDuplex, c.manual) << c.duplex;
  }
}

// With EMF level 2 manual duplex is unavailable, so a vertical request goes to the Duplex item
// even though the sheet says not to use the unit.
TEST(DuplexDecision, ManualDuplexNeedsTheOwnPrintProcessor) {
  RulesSheet sheet(DuplexSheet(u"FALSE"));
  sheet.work_.dwEMFLevel = 2;
  EXPECT_FALSE(sheet.context.BIsManualDuplexAvailable());
  sheet.context.m_UIState.sDuplex = DMDUP_VERTICAL;
  sheet.context.VUpdateDuplexSelection();
  EXPECT_EQ(sheet.Item("Duplex").Sel, 1);
  EXPECT_EQ(sheet.context.m_UIState.dwManualDuplex, 0u);
  sheet.work_.dwEMFLevel = 3;
  // Raising the level is enough to change the answer; it is worked out from the working DEVMODE at
  // each call.
  EXPECT_TRUE(sheet.context.BIsManualDuplexAvailable());
}

// A sheet whose settings all allow RAW spooling.
std::vector<FeatureSpec> NeutralSpoolSheet() {
  // No start index is given, so each feature begins at its option 0. That is why CVContrast lists
  // On first.
  return {
      {"CVEnableRAWSpooling", Options({u"TRUE", u"FALSE"})},
      {"CVContrast", Options({u"On", u"Off"})},
      {"CVRedEyeReduction", Options({u"Off", u"On"})},
      {"CVEmulateTonerlineMargins", Options({u"FALSE", u"TRUE"})},
      {"CVSendJobAsBitmap", Options({u"Normal", u"VelvetMode24bpp"})},
      {"FaceControl", Options({u"FaceDown", u"FaceUp"})},
  };
}

TEST(RawSpooling, NeutralSettingsAllowItAndEachBlockingSettingRefusesIt) {
  // Each row gets a fresh sheet and changes one setting, so a refusal can be pinned on that
  // setting.
  const struct {
    const char* what;
    void (*change)(RulesSheet&);
    DWORD expected;
  } cases[] = {
      {"neutral", [](RulesSheet&) {}, 1},
      {"contrast off", [](RulesSheet& s) { s.Select("CVContrast", 1); }, 0},
      {"red-eye reduction on", [](RulesSheet& s) { s.Select("CVRedEyeReduction", 1); }, 0},
      {"margin emulation", [](RulesSheet& s) { s.Select("CVEmulateTonerlineMargins", 1); }, 0},
      {"24-bit bitmap", [](RulesSheet& s) { s.Select("CVSendJobAsBitmap", 1); }, 0},
      {"face up", [](RulesSheet& s) { s.Select("FaceControl", 1); }, 0},
      {"two pages per sheet", [](RulesSheet& s) { s.context.m_UIState.dwPagesPerSheet = 2; }, 0},
      // the layout changes count only for a job sent as a bitmap (or when
      // the bitmap mode is not a feature): here it is sent normally
      {"scaled", [](RulesSheet& s) { s.context.m_UIState.sScaling = 90; }, 1},
      {"watermark", [](RulesSheet& s) { s.context.m_UIState.dwWatermarkOn = 1; }, 0},
      {"manual duplex", [](RulesSheet& s) { s.context.m_UIState.dwManualDuplex = 1; }, 0},
      {"job retention", [](RulesSheet& s) { s.work_.dwJobRetentionMode = 2; }, 0},
      {"RAW spooling not offered", [](RulesSheet& s) { s.Select("CVEnableRAWSpooling", 1); }, 1},
  };
  for (const auto& c : cases) {
    RulesSheet sheet(NeutralSpoolSheet());
    sheet.context.m_UIState.dwPagesPerSheet = 1;
    sheet.context.m_UIState.sScaling = 100;
    c.change(sheet);
    // 7 is neither of the expected results, so a copy of the word that was not rewritten is
    // noticed. It is set after the row's change and just before the computation.
    sheet.work_.dwSpoolFlags = sheet.context.m_UIState.dwSpoolFlags = 7;
    EXPECT_EQ(sheet.context.DWComputeSpoolFlags(), c.expected) << c.what;
    // The result is not only returned: it must be stored at 7304 in the UI state and in the
    // working DEVMODE alike.
    EXPECT_EQ(Dw(&sheet.context.m_UIState, 7304), c.expected) << c.what;
    EXPECT_EQ(Dw(&sheet.work_, 7304), c.expected) << c.what;
  }
}

TEST(RawSpooling, WithoutTheFeatureTheJobIsNeverRaw) {
  RulesSheet sheet({{"CVContrast", Options({u"On", u"Off"})}});
  sheet.context.m_UIState.dwPagesPerSheet = 1;
  sheet.context.m_UIState.sScaling = 100;
  // Starting from 1 shows that the refusal is written over an earlier permission, not just
  // returned.
  sheet.work_.dwSpoolFlags = 1;
  EXPECT_EQ(sheet.context.DWComputeSpoolFlags(), 0u);
  EXPECT_EQ(Dw(&sheet.work_, 7304), 0u);
}

// The queries are run through member pointers on a sheet without items; the option names come from
// extraSettings. An unknown name gives 0 for stapling and folding but -1 for the accessory bins,
// so callers cannot test them all against one value.
TEST(FinishingCodes, OptionsMapToTheSketchCodes) {
  const struct {
    const char* feature;
    const char* option;
    int (CCVUIContext::*query)();
    int code;
  } cases[] = {
      {"Stapling", "2left", &CCVUIContext::IGetStapleLocationCode, 2},
      {"Stapling", "1left", &CCVUIContext::IGetStapleLocationCode, 8},
      {"Stapling", "3top", &CCVUIContext::IGetStapleLocationCode, 13},
      {"Stapling", "Sideways", &CCVUIContext::IGetStapleLocationCode, 0},
      {"AccessoryOutputBins", "MBM3Mailbox", &CCVUIContext::IGetAccessoryOutputBinCode, 11},
      {"AccessoryOutputBins", "Nothing", &CCVUIContext::IGetAccessoryOutputBinCode, -1},
      {"Folding", "HalfFold", &CCVUIContext::IGetFoldCode, 9},
      {"Folding", "Origami", &CCVUIContext::IGetFoldCode, 0},
      {"Punching", "Top", &CCVUIContext::IGetPunchCode, 3},
      {"CVPunchUnitType", "CV4HolePunch", &CCVUIContext::IGetPunchUnitType, 3},
  };
  for (const auto& c : cases) {
    RulesSheet sheet({});
    sheet.extraSettings[c.feature] = c.option;
    EXPECT_EQ((sheet.context.*c.query)(), c.code) << c.feature << "=" << c.option;
  }
  // A feature that is missing altogether gives the same fallback as an unknown option: -1 for the
  // bin, 0 for the staple position. The punch unit type falls back to -1.
  RulesSheet none({});
  EXPECT_EQ(none.context.IGetAccessoryOutputBinCode(), -1);
  EXPECT_EQ(none.context.IGetPunchUnitType(), -1);
  EXPECT_EQ(none.context.IGetStapleLocationCode(), 0);
}

// The return value says whether the item was altered, not whether it is enabled.
TEST(MailboxModes, EnabledOnlyForMailboxAccessories) {
  RulesSheet sheet({{"MailboxModes", Options({u"Mailbox", u"Stacker"}), 0, 1}});
  sheet.extraSettings["AccessoryOutputBins"] = "MBM3Mailbox";
  // Starting disabled makes the first call do real work: the mailbox accessory has to clear the
  // flag.
  sheet.Item("MailboxModes").Flags = OPTIF_DISABLED;
  EXPECT_TRUE(sheet.context.BUpdateMailboxModesItem());
  EXPECT_EQ(sheet.Item("MailboxModes").Flags & OPTIF_DISABLED, 0u);
  EXPECT_FALSE(sheet.context.BUpdateMailboxModesItem());  // nothing changes the second time
  sheet.extraSettings["AccessoryOutputBins"] = "3000Stapler";
  EXPECT_TRUE(sheet.context.BUpdateMailboxModesItem());
  EXPECT_NE(sheet.Item("MailboxModes").Flags & OPTIF_DISABLED, 0u);
  // Disabling also moves the selection from Stacker, option 1, back to option 0.
  EXPECT_EQ(sheet.Item("MailboxModes").Sel, 0);
}

TEST(PushButtons, ShownForTheOptionsThatUseThem) {
  RulesSheet sheet({{"CVDryTimeOption", Options({u"Auto", u"Manual", u"Extended"}), 0, 2},
                    {"CVPosterPrintingOptionSUI", Options({u"Off", u"2x2"}), 0, 1}});
  HANDLE heap = HeapCreate(0, 0, 0);
  // The heap is attached before the button is added and destroyed only after the last look at the
  // item, because anything allocated from it ends with it.
  sheet.Param()->hOEMHeap = heap;
  ASSERT_TRUE(sheet.context.BAddChangePushButton(u"CVDryTimeOption", 4637));
  OPTITEM& dry = sheet.Item("CVDryTimeOption");
  ASSERT_NE(dry.pExtPush, nullptr);
  EXPECT_EQ(std::u16string(dry.pExtPush->pTitle), u"Change");  // no string module: the fallback
  // Adding the button leaves it visible, even though option 2 is selected; hiding it is left to
  // the visibility update that follows.
  EXPECT_EQ(dry.Flags & (OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK | OPTIF_EXT_HIDE), DWORD(OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK));
  // the visibility rule shows it only for the manual option (1)
  sheet.context.VUpdatePushButtonVisibility();
  EXPECT_NE(dry.Flags & OPTIF_EXT_HIDE, 0u);
  sheet.Select("CVDryTimeOption", 1);
  sheet.context.VUpdatePushButtonVisibility();
  EXPECT_EQ(dry.Flags & OPTIF_EXT_HIDE, 0u);
  // This item stands on "2x2", its option 1, so its button part is not hidden.
  EXPECT_EQ(sheet.Item("CVPosterPrintingOptionSUI").Flags & OPTIF_EXT_HIDE, 0u);
  // The sheet has no such feature, so there is no item to attach a button to.
  EXPECT_FALSE(sheet.context.BAddChangePushButton(u"CVInkVolumeOption", 4637));
  HeapDestroy(heap);
}

TEST(PosterAndSensor, WatermarkOffInsteadOfPosterAndTheWidthSensorForWidePapers) {
  RulesSheet sheet({{"CVPosterPrinting", Options({u"FALSE", u"TRUE"}), 0, 1},
                    {"MediaWidthSensor", Options({u"NOTINSTALLED", u"INSTALLED"})}});
  PRIVATEDEVMODE& s = sheet.context.m_UIState;
  s.dwWatermarkOn = 1;
  s.dwPagesPerSheet = 4;
  // TRUE takes the watermark away and puts the given name in its place, while poster printing
  // stays on.
  sheet.context.VTurnOffPosterPrinting(TRUE, u" [none]");
  EXPECT_EQ(s.dwWatermarkOn, 0u);
  EXPECT_EQ(std::u16string(s.szWatermarkName), u" [none]");
  EXPECT_EQ(sheet.Current("CVPosterPrinting"), u"TRUE");
  // FALSE switches the poster item off and brings pages per sheet from 4 back to 1. No name is
  // needed in this case, so null is passed.
  sheet.context.VTurnOffPosterPrinting(FALSE, nullptr);
  EXPECT_EQ(sheet.Current("CVPosterPrinting"), u"FALSE");
  EXPECT_EQ(s.dwPagesPerSheet, 1u);
  // The sensor starts as not installed, and a LETTER sheet leaves it so; the wider A3_EXTRA below
  // switches it to installed.
  sheet.context.VUpdateMediaWidthSensor(1, u"LETTER");
  EXPECT_EQ(sheet.Current("MediaWidthSensor"), u"NOTINSTALLED");
  sheet.context.VUpdateMediaWidthSensor(1, u"A3_EXTRA");
  EXPECT_EQ(sheet.Current("MediaWidthSensor"), u"INSTALLED");
}

}  // namespace
