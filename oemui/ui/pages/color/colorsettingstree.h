// CCVColorSettingsTree: the "Color Settings" sheet of the HueGuard options.
// The Color page hands LColorSettingsSheetProc to CommonPropertySheetUIW;
// the sheet shows one tree-view page where every colour group of the UI
// context's HueGuard list is a node and every sub-feature below it a
// drop-down list of its options. The tree edits a working copy of the list;
// OK copies it back into the context's list, Cancel leaves that list as it
// was. One object per process, made on the first opening.
#pragma once

#include "common/uibase.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/cpsui/compstui.h"
#include "platform/windows.h"

// The sheet's record, kept as the sheet's user data.
struct CVCOLORSETTINGSSHEET {
  HANDLE hComPropSheet;
  HANDLE hTreePage;  // 0 when the insertion failed
  PFNCOMPROPSHEET pfnComPropSheet;
  COMPROPSHEETUI CompPropSheetUI;
  HICON hIcon;
};

inline constexpr UINT IDI_COLOR_SETTINGS = 224;

// The sheet callback (init parameter: the Color page's parameter block) and
// the tree's item callback.
LONG CALLBACK LColorSettingsSheetProc(PROPSHEETUI_INFO* pInfo, LPARAM lParam);
LONG CALLBACK LColorSettingsItemCallback(PCPSUICBPARAM pParam);

class CCVColorSettingsTree : public CCVUIBase {
 public:
  CCVColorSettingsTree();
  ~CCVColorSettingsTree() override;
  CCVColorSettingsTree(const CCVColorSettingsTree&) = delete;
  CCVColorSettingsTree& operator=(const CCVColorSettingsTree&) = delete;

  // The process's tree, made on first use.
  static CCVColorSettingsTree& Instance();
  // Opens the sheet over the Color page; CommonPropertySheetUIW's answer,
  // the sheet's result (CPSUI_OK, CPSUI_CANCEL) in *pdwResult.
  static LONG LShowSheet(HWND hwndPage, CVPAGEPARAMS* pParams, DWORD* pdwResult);

  BOOL BFillPropSheetUI(CVCOLORSETTINGSSHEET* pSheet);
  void VBuildOptItems();
  void VCopyContextList();
  void VApplyWorkingList();
  void VOnSelectionChanged(const OPTITEM* pItem);
  void VAllocWorkingList();
  void VAppendNode(HueGuardOptionNode* pNode);
  void VFreeWorkingList();
  void VFreeItems();

  CVPAGEPARAMS* m_pParams = nullptr;
  HWND m_hwndOwner = nullptr;  // the Color page
  HueGuardOptionNode* m_pHead = nullptr;
  HueGuardOptionNode* m_pTail = nullptr;
  WCHAR m_szCallerName[256] = {};
  WCHAR m_szItemName[256] = {};
  OPTPARAM* m_pOptParams = nullptr;
  OPTTYPE* m_pOptTypes = nullptr;
  OPTITEM* m_pOptItems = nullptr;
  DWORD m_cHeaders = 0;
  DWORD m_cSubFeatures = 0;
  DWORD m_cOptions = 0;

 private:
  CCVUIContext* PContext() const;
};
