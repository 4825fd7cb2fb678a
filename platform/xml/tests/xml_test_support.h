// What the DOM tests share: owning pointers for interfaces and BSTRs, and a
// fixture that sets up COM, gives a scratch folder and checks that every
// DOM object a test got has been released at its end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/xml/xmldom.h"

template <class T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  ~Ptr() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T** operator&() {
    Reset();
    return &p_;
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  template <class U>
  HRESULT As(REFIID iid, U** out) const {
    return p_->QueryInterface(iid, reinterpret_cast<void**>(out));
  }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const char16_t* s) : b_(SysAllocString(s)) {}
  Bstr(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR* operator&() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  operator BSTR() const { return b_; }
  std::u16string str() const { return b_ ? std::u16string(b_, SysStringLen(b_)) : std::u16string(); }
  std::string utf8() const { return cvx::base::WideToUtf8(str()); }

 private:
  BSTR b_ = nullptr;
};

inline VARIANT TextVariant(const Bstr& b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = b;
  return v;
}

inline VARIANT UnknownVariant(IUnknown* unk) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = unk;
  return v;
}

class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    live_ = cvx::testing::LiveXmlObjects();
    char pattern[] = "/tmp/cvx-xml-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    EXPECT_EQ(cvx::testing::LiveXmlObjects(), live_) << "DOM objects left unreleased";
    cvx::testing::ClearInjectedFailures();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    CoUninitialize();
  }

  // A new document through the class registry, as a driver module makes it.
  void NewDocument(IXMLDOMDocument2** doc) {
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2,
                               reinterpret_cast<void**>(doc)),
              S_OK);
  }
  void LoadText(IXMLDOMDocument2* doc, const char16_t* xml) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(doc->loadXML(Bstr(xml), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
  }
  // A file in the scratch folder; answers its path.
  std::u16string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return cvx::base::Utf8ToWide(path);
  }
  static std::string ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string NameOf(IXMLDOMNode* n) {
    Bstr name;
    EXPECT_EQ(n->get_nodeName(&name), S_OK);
    return name.utf8();
  }
  static std::string TextOf(IXMLDOMNode* n) {
    Bstr text;
    EXPECT_EQ(n->get_text(&text), S_OK);
    return text.utf8();
  }
  // The texts of the nodes of a list, walked with its cursor.
  static std::vector<std::string> Texts(IXMLDOMNodeList* list) {
    std::vector<std::string> out;
    list->reset();
    Ptr<IXMLDOMNode> n;
    while (list->nextNode(&n) == S_OK) out.push_back(TextOf(n.get()));
    return out;
  }

  int live_ = 0;
  std::string dir_;
};
