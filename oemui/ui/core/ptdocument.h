// CCVPTDocument: reads and edits one print ticket or print capabilities
// document at a time (attached for the length of one call): finds Feature,
// Option, Property and ScoredProperty elements by their qualified "name",
// creates them with the right prefixes (declaring a namespace on the root
// when the document does not bind it yet), sets typed values, removes
// elements and saves the document for diagnosis.
//
// HRESULTs: S_OK, S_FALSE (1) when nothing was found, E_INVALIDARG for
// missing arguments, or the XML object's failure. Out elements carry a
// reference for the caller; out texts are BSTRs the caller frees.
#pragma once

#include <vector>

#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"
#include "platform/xml/xmldom.h"

// The namespaces of tickets and capabilities.
inline constexpr LPCWSTR CV_PT_NS_PSF = kPrintSchemaFramework;
inline constexpr LPCWSTR CV_PT_NS_PSK = kPrintSchemaKeywords;
inline constexpr LPCWSTR CV_PT_NS_XSD = kXmlSchema;
inline constexpr LPCWSTR CV_PT_NS_XSI = kXmlSchemaInstance;
// The colour-calibration schema (preferred prefix "bpe"), the description
// of a custom system printer (preferred prefix "csp") and this driver's own.
inline constexpr LPCWSTR CV_PT_NS_BPE = u"urn:cvx:printschema:calibration";
inline constexpr LPCWSTR CV_PT_NS_CSP = u"urn:cvx:printschema:customsystemprinter";
inline constexpr LPCWSTR CV_PT_NS_PRIVATE = u"urn:cvx:driver:printschema:keywords";

// Types of typed values.
inline constexpr int CV_PT_STRING = 0;
inline constexpr int CV_PT_INTEGER = 1;
inline constexpr int CV_PT_BOOLEAN = 2;

// One attribute of the root element.
struct CVPTROOTATTRIBUTE {
  WCHAR szPrefix[256];
  WCHAR szLocalName[256];
  WCHAR szValue[256];
  BYTE fVersion;
};

class CCVPTDocument {
 public:
  CCVPTDocument() = default;
  virtual ~CCVPTDocument();
  CCVPTDocument(const CCVPTDocument&) = delete;
  CCVPTDocument& operator=(const CCVPTDocument&) = delete;

  // Takes the document and a namespace manager made through the helper.
  virtual BOOL BAttach(IXMLDOMDocument2* pDoc, IPrintCoreHelper* pHelper);
  virtual void VDetach();
  BOOL BIsAttached() const { return m_fAttached; }
  IXMLDOMElement* PRoot() const { return m_pRoot; }

  HRESULT HCreateElement(IXMLDOMNode* pParent, LPCWSTR pszLocal, LPCWSTR pszNs, IXMLDOMElement** ppOut);
  HRESULT HAddFeature(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut);
  HRESULT HAddOption(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut);
  HRESULT HAddProperty(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut,
                       BOOL fRootWhenNull);
  HRESULT HAddScoredProperty(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut);
  HRESULT HAddValue(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut);
  HRESULT HAppendText(IXMLDOMElement* pElement, LPCWSTR pszNs, LPCWSTR pszText);
  HRESULT HMakeQualifiedName(IXMLDOMNode* pContext, LPCWSTR pszNs, LPCWSTR pszLocal, BSTR* pbstrOut);
  HRESULT HAddAttribute(IXMLDOMElement* pElement, LPCWSTR pszName, LPCWSTR pszNsUri, LPCWSTR pszValue,
                        IXMLDOMDocument* pDoc);
  HRESULT HSetAttribute(IXMLDOMElement* pElement, LPCWSTR pszName, LPCWSTR pszText);
  HRESULT HFindNamedChild(IXMLDOMNode* pParent, LPCWSTR pszElementNs, LPCWSTR pszElement, LPCWSTR pszNameNs,
                          LPCWSTR pszName, IXMLDOMElement** ppOut);
  HRESULT HFindFirstChild(IXMLDOMNode* pParent, LPCWSTR pszElementNs, LPCWSTR pszElement, IXMLDOMElement** ppOut);
  HRESULT HFindFeature(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut);
  HRESULT HFindOption(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut);
  HRESULT HFindChild(IXMLDOMNode* pParent, LPCWSTR pszPsfElement, LPCWSTR pszNameNs, LPCWSTR pszName,
                     IXMLDOMElement** ppOut);
  HRESULT HFindFirstOption(IXMLDOMNode* pFeature, IXMLDOMElement** ppOut);
  HRESULT HGetNameAttribute(IXMLDOMNode* pElement, BSTR* pbstrNs, BSTR* pbstrLocal);
  static HRESULT HGetLocalName(LPCWSTR pszQName, BSTR* pbstrOut);
  HRESULT HGetNamespaceOfQName(IXMLDOMNode* pContext, LPCWSTR pszQName, BSTR* pbstrOut);
  HRESULT HGetPrefix(IXMLDOMNode* pContext, LPCWSTR pszNs, BSTR* pbstrOut);
  HRESULT HDeclareNamespace(IXMLDOMNode* pContext, LPCWSTR pszNs, LPCWSTR pszPreferred, BSTR* pbstrPrefix);
  HRESULT HRemoveChild(IXMLDOMNode* pParent, IXMLDOMNode* pChild);
  HRESULT HIsElement(IXMLDOMNode* pNode, LPCWSTR pszNs, LPCWSTR pszLocal);
  HRESULT HSetDisplayName(IXMLDOMElement* pElement, LPCWSTR pszText);
  HRESULT HAddTypedValue(IXMLDOMNode* pParent, LPCWSTR pszText, int iType);
  HRESULT HAddTypedProperty(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, LPCWSTR pszText, int iType,
                            BOOL fSkip);
  HRESULT HAddPageMediaSizeOption(LPCWSTR pszOption, LPCWSTR pszWidth, LPCWSTR pszHeight, LPCWSTR pszDisplayName);
  BOOL BSetPageMediaSizeOption(LPCWSTR pszQualifiedOption, LONG lWidth, LONG lHeight);
  BOOL BAddPrivateFeature(LPCWSTR pszFeatureNs, LPCWSTR pszFeature, LPCWSTR pszOptionNs, LPCWSTR pszOption,
                          LPCWSTR pszPropertyNs, LPCWSTR pszProperty, LPCWSTR pszScoredNs, LPCWSTR pszScored,
                          LPCWSTR pszValue, int iType, BOOL fNoProperty);
  BOOL BRemoveNamespaceFeatures(LPCWSTR pszNs);
  BOOL BCollectRootAttributes(std::vector<CVPTROOTATTRIBUTE>* pList);
  BOOL BDumpToFile(LPCWSTR pszPath);

 private:
  // The text of the first child's first child (a Value's text node) set.
  HRESULT HReplaceValueText(IXMLDOMNode* pElement, LPCWSTR pszText);
  HRESULT HAddNamed(IXMLDOMNode* pParent, LPCWSTR pszElement, LPCWSTR pszNameNs, LPCWSTR pszName,
                    IXMLDOMElement** ppOut);

  BOOL m_fAttached = FALSE;
  IXMLDOMDocument2* m_pDoc = nullptr;
  IXMLDOMElement* m_pRoot = nullptr;
  IMXNamespaceManager* m_pNsManager = nullptr;
  DWORD m_dwPrefixCounter = 0;
};
