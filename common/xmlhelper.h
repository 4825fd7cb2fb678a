// CCVXmlHelper: the loader of the model's helper XML document and the readers
// of its paper data (margins per input bin, borderless pairs, roll limits and
// the small "switch" value tables). The UI plug-in, the render plug-in and
// the services module use the same loader.
//
// The document is opened through the XML DOM; the component element of this
// driver (device/software/component with name "Tobrin", case ignored) must be
// present, and one node list is selected per section. Readers treat a missing
// list as an empty section. Numbers in the document are read in the C locale.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/xml/xmldom.h"

class CCVXmlHelper {
 public:
  CCVXmlHelper();
  // Resets the object and opens the file (the render plug-in's way).
  explicit CCVXmlHelper(LPCWSTR pszPath);
  ~CCVXmlHelper();
  CCVXmlHelper(const CCVXmlHelper&) = delete;
  CCVXmlHelper& operator=(const CCVXmlHelper&) = delete;

  // Drops every list, the document and the path, then initialises COM for
  // the thread (apartment). TRUE when COM can be used.
  BOOL BReset();
  // Creates the DOM document and loads the stored path synchronously.
  BOOL BLoadDocument();
  // Opens the document and selects the section lists; FALSE when the file
  // cannot be loaded, has no component, or its features or macros sections
  // cannot be selected.
  BOOL BOpen(LPCWSTR pszPath);
  BOOL BIsLoaded() const { return m_fLoaded; }

  // The first element of the list whose child "name" equals pszName
  // (ignoring case); one reference for the caller.
  BOOL BFindNodeByName(IXMLDOMNodeList* pList, LPCWSTR pszName, IXMLDOMNode** ppNode);
  // With a name: the parent of the first "path//name" element below pParent
  // whose text equals the name (ignoring case); without: the first "path"
  // element. TRUE also when nothing matches (*ppNode null).
  BOOL BSelectNodeByName(IXMLDOMNode* pParent, LPCWSTR pszPath, LPCWSTR pszName, IXMLDOMNode** ppNode);
  static int IGetUserCountryCode();

  // ---- paper data
  BOOL BReadBorderlessEntry(IXMLDOMNode* pEntry, LPWSTR pszBorderless, LPWSTR pszPaper, float* pfLeft,
                            float* pfRight, float* pfTop, float* pfBottom);
  BOOL BFindBorderlessPaper(IXMLDOMNode* pFirst, LPCWSTR pszPaper, LPWSTR pszOther, float* pfLeft, float* pfRight,
                            float* pfTop, float* pfBottom);
  // LocalAlloc'd texts (null when the element is missing).
  BOOL BReadRollLimits(IXMLDOMNode* pEntry, LPWSTR* ppszMinWidth, LPWSTR* ppszMaxWidth, LPWSTR* ppszRollWidth,
                       LPWSTR* ppszMinHeight, LPWSTR* ppszMaxHeight);
  // The "data" text of the case (null: the first case; none: case_default)
  // of switch pszSwitch of feature pszFeature; LocalAlloc'd.
  BOOL BEvalSwitchCase(LPCWSTR pszFeature, LPCWSTR pszSwitch, LPCWSTR pszCase, LPWSTR* ppszData);
  BOOL BReadMarginEntry(IXMLDOMNode* pEntry, LPWSTR pszInputBin, float* pfLeft, float* pfRight, float* pfTop,
                        float* pfBottom);
  BOOL BReadMargins(IXMLDOMNode* pFirst, LPCWSTR pszInputBin, float* pfLeft, float* pfRight, float* pfTop,
                    float* pfBottom);

  // The first entry of a section list, or null (one reference for the caller).
  IXMLDOMNode* PFirstMargin() const { return PFirstOf(m_pMarginList); }
  IXMLDOMNode* PFirstBorderless() const { return PFirstOf(m_pBorderlessList); }
  IXMLDOMNode* PFirstRollSheet() const { return PFirstOf(m_pRollSheetList); }
  IXMLDOMDocument* PDocument() const { return m_pDocument; }
  IXMLDOMNodeList* PFeatureList() const { return m_pFeatureList; }
  // The section lists the rules engine reads (null: the section was not
  // selected). The helper keeps their references.
  IXMLDOMNodeList* PMacroList() const { return m_pMacroList; }
  IXMLDOMNodeList* PEventList() const { return m_pEventList; }
  IXMLDOMNodeList* PPresetList() const { return m_pPresetList; }
  IXMLDOMNodeList* PDeviceSettingsList() const { return m_pDeviceSettingsList; }
  IXMLDOMNodeList* PQkdRollWidthList() const { return m_pQkdRollWidthList; }
  IXMLDOMNodeList* PQkdRollTypeList() const { return m_pQkdRollTypeList; }
  IXMLDOMNodeList* PRollWidthList() const { return m_pRollWidthList; }
  IXMLDOMNodeList* PPmlList() const { return m_pPmlList; }
  IXMLDOMNodeList* PDocSettingsList() const { return m_pDocSettingsList; }
  IXMLDOMNodeList* PGroupList() const { return m_pGroupList; }
  // The answer of the last warning pop-up (1 = OK).
  DWORD DWPopupAnswer() const { return m_dwPopupAnswer; }
  void VSetPopupAnswer(DWORD dwAnswer) { m_dwPopupAnswer = dwAnswer; }

  // Text of the child element pszChild into a buffer of cch characters
  // (cut beyond); FALSE when there is no such child.
  static BOOL BReadChildText(IXMLDOMNode* pNode, LPCWSTR pszChild, LPWSTR pszOut, size_t cch);
  // A float read with "%f" in the C locale; the value is left unchanged when
  // the text is missing, empty or not a number.
  static void VReadChildFloat(IXMLDOMNode* pNode, LPCWSTR pszChild, float* pf);
  static BOOL BParseFloat(LPCWSTR pszText, float* pf);

 private:
  static IXMLDOMNode* PFirstOf(IXMLDOMNodeList* pList);
  void VReleaseAll();
  IXMLDOMNodeList* PSelect(LPCWSTR pszQuery, BOOL* pfFailed);
  BOOL BExists(LPCWSTR pszQuery);

  IXMLDOMNodeList* m_pHybridList = nullptr;
  IXMLDOMNodeList* m_pCallbackList = nullptr;
  IXMLDOMNodeList* m_pCommandStoreList = nullptr;
  IXMLDOMNodeList* m_pProxyList = nullptr;
  IXMLDOMNodeList* m_pBandSizeList = nullptr;
  BOOL m_fLoaded = FALSE;
  BOOL m_fOwnCom = FALSE;
  DWORD m_dwPopupAnswer = 0;
  LPWSTR m_pszPath = nullptr;
  IXMLDOMDocument* m_pDocument = nullptr;
  IXMLDOMNode* m_pComponent = nullptr;
  IXMLDOMNodeList* m_pMacroList = nullptr;
  IXMLDOMNodeList* m_pFeatureList = nullptr;
  IXMLDOMNodeList* m_pEventList = nullptr;
  IXMLDOMNodeList* m_pPresetList = nullptr;
  IXMLDOMNodeList* m_pDeviceSettingsList = nullptr;
  IXMLDOMNodeList* m_pQkdRollWidthList = nullptr;
  IXMLDOMNodeList* m_pQkdRollTypeList = nullptr;
  IXMLDOMNodeList* m_pRollWidthList = nullptr;
  IXMLDOMNodeList* m_pBorderlessList = nullptr;
  IXMLDOMNodeList* m_pJobEventList = nullptr;
  IXMLDOMNodeList* m_pMarginList = nullptr;
  IXMLDOMNodeList* m_pPmlList = nullptr;
  IXMLDOMNodeList* m_pDocSettingsList = nullptr;
  IXMLDOMNodeList* m_pRollSheetList = nullptr;
  IXMLDOMNodeList* m_pGroupList = nullptr;
  HRESULT m_hrCom = E_FAIL;
};
