// The finishing the printer's output accessories offer: the codes of the
// accessory ("AccessoryOutputBins") and of the punch unit
// ("CVPunchUnitType") by their option keywords, which of them staple, punch
// and fold, and the rule that keeps folding apart from stapling and
// punching. The Output page and the job options of the command-line tool
// both decide by these.
#pragma once

#include <string_view>

#include "platform/base/wstring.h"

// The accessory code of an "AccessoryOutputBins" keyword; -1 for one not
// known (compared without regard to case).
inline int CVAccessoryOutputBinCode(std::u16string_view keyword) {
  static constexpr struct {
    std::u16string_view keyword;
    int code;
  } kAccessories[] = {
      {u"None", 1},         {u"MBM5Mailbox", 3},    {u"MBM8Mailbox", 4},     {u"MBM7Mailbox", 5},
      {u"3000Stapler", 6},  {u"3000Stacker", 7},    {u"500Stapler", 8},      {u"500Stacker", 9},
      {u"MultiFunctionFinisher", 10}, {u"MBM3Mailbox", 11}, {u"750Stapler", 12}, {u"SS3MailboxMode", 13},
      {u"SS3StackerMode", 14}, {u"BookletMakerFinisher", 15}, {u"InLineFolder", 16},
  };
  if (keyword.empty()) return -1;
  for (const auto& a : kAccessories)
    if (cvx::base::EqualsNoCase(keyword, a.keyword)) return a.code;
  return -1;
}

// The punch unit of a "CVPunchUnitType" keyword: 0 none, 1 two holes,
// 2 three, 3 four; -1 for one not known.
inline int CVPunchUnitType(std::u16string_view keyword) {
  static constexpr std::u16string_view kUnits[] = {u"NotInstalled", u"CV2HolePunch", u"CV3HolePunch", u"CV4HolePunch"};
  if (keyword.empty()) return -1;
  for (int i = 0; i < 4; ++i)
    if (cvx::base::EqualsNoCase(keyword, kUnits[i])) return i;
  return -1;
}

// The accessories that staple.
inline bool CVAccessoryStaples(int code) {
  switch (code) {
    case 3: case 6: case 8: case 10: case 12: case 13: case 14: case 15: return true;
    default: return false;
  }
}
// Only the multi-function finisher folds.
inline bool CVAccessoryFolds(int code) { return code == 10; }
// A two-, three- or four-hole punch.
inline bool CVPunchUnitPunches(int unit) { return unit >= 1 && unit <= 3; }

// Whether the finishing choices, as option positions of "Stapling",
// "Punching" and "Folding" (the first option of each being none, -1 for a
// feature the printer lacks), cannot go together: a folded sheet is neither
// stapled nor punched (the Output page disables the fold list while a staple
// or punch is chosen, and those lists while a fold is).
inline bool CVFoldingClashes(int iStaple, int iPunch, int iFold) { return iFold > 0 && (iStaple > 0 || iPunch > 0); }

// The fold position that settings holding such a clash keep (stored by a
// path that did not check it, an administrator's configuration for one),
// as the Output page leaves it: its fold list is offered only while neither
// a staple nor a punch is chosen, so the fold goes back to the first option
// (none) and the staple and punch stay. The fold as it is without a clash.
inline int CVFoldWithoutClash(int iStaple, int iPunch, int iFold) {
  return CVFoldingClashes(iStaple, iPunch, iFold) ? 0 : iFold;
}
