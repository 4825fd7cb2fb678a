// What the plug-in core and the rules ask of the printer's quick sets. The
// quick-set manager (quicksets/) is its one implementation; the plug-in
// object makes it with itself through PCreateQuickSets, which the quick-set
// part provides.
#pragma once

#include "common/devmode.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

class CCVQuickSetManager;
class CCVXmlRules;

class ICVQuickSets {
 public:
  virtual ~ICVQuickSets() = default;
  // The manager itself, for the pages that show the quick sets.
  virtual CCVQuickSetManager& Manager() = 0;
  // The sheet's parameter block and string module, at each set-up.
  virtual void VAttachSheet(OEMCUIPPARAM* pParam, HMODULE hStringModule) = 0;
  virtual void VDetectInstalledCartridges() = 0;
  // The UI state the sets are compared with, and whether the printer is a
  // large-format one.
  virtual void VTakeUIState(const PRIVATEDEVMODE& state, BOOL fLargeFormat) = 0;
  virtual BOOL BInitialize(CCVXmlRules* pRules, PRIVATEDEVMODE* pState) = 0;
  // TRUE when the settings no longer follow the selected set.
  virtual BOOL BCheckPageAgainstSet(PRIVATEDEVMODE dm) = 0;
  virtual void VCheckSelectedSetOptions() = 0;
  // The name of the set the settings match, kept in the settings.
  virtual void VStoreMatchingSetName(PRIVATEDEVMODE* pdm) = 0;
  // A page's choice kept as the feature's document setting.
  virtual BOOL BSetDocUISetting(LPCWSTR pszFeature, LPCWSTR pszValue, int iIndex) = 0;
  // The option the factory set (the first reserved one) holds for a feature,
  // into pszOption (256 characters) when it holds one; FALSE when there is
  // no factory set.
  virtual BOOL BGetFactorySetOption(LPCWSTR pszFeature, LPWSTR pszOption) = 0;
};

// A new quick-set manager (quicksets/manager.cpp).
ICVQuickSets* PCreateQuickSets();
