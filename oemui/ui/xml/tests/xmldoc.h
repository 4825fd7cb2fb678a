// A DOM document made from text in a test, through the class registry as
// the driver modules make theirs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "oemui/ui/xml/xmlnodes.h"
#include "platform/com/com.h"
#include "platform/com/oleauto.h"
#include "platform/xml/xmldom.h"

namespace xmltest {

class XmlText {
 public:
  explicit XmlText(const std::u16string& xml) {
    com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                         reinterpret_cast<void**>(doc_.Out())) != S_OK) {
      ADD_FAILURE() << "no DOM document";
      return;
    }
    BSTR b = SysAllocString(xml.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc_->loadXML(b, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    SysFreeString(b);
  }
  ~XmlText() {
    doc_.Reset();
    if (SUCCEEDED(com_)) CoUninitialize();
  }
  XmlText(const XmlText&) = delete;
  XmlText& operator=(const XmlText&) = delete;

  IXMLDOMDocument* Doc() const { return doc_.Get(); }
  // The first node the query selects (a reference kept by the holder).
  IXMLDOMNode* Node(const char16_t* query) {
    held_ = cvxml::SelectOne(doc_.Get(), query);
    EXPECT_TRUE(held_) << "nothing at the query";
    return held_.Get();
  }

 private:
  HRESULT com_ = E_FAIL;
  cvxml::Ref<IXMLDOMDocument> doc_;
  cvxml::NodeRef held_;
};

}  // namespace xmltest
