/*
 * Checks the COM layer from the caller's side: GUID text and creation, apartment counting, the
 * class registry, BSTRs and VARIANTs. Tests that need an apartment run their body on a fresh
 * thread and balance each successful initialization there. Widget and WidgetFactory supply
 * countable objects: the factory's reference count shows what the registry holds, and the shared
 * alive counter shows when a widget is really destroyed. The registry tests write class entries
 * under HKEY_CLASSES_ROOT and then resolve or create through them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/base/module.h"
#include "platform/com/com.h"
#include "platform/com/oleauto.h"
#include "platform/registry/registry.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

namespace {

// Runs `body` on a thread of its own, so that apartment state never leaks
// between tests.
template <class F>
void OnFreshThread(F body) {
  // Joining before returning lets a body capture the test's locals by reference. A failed ASSERT
  // inside the body leaves only the body, not the test that called it.
  std::thread t(body);
  t.join();
}

std::u16string GuidText(const GUID& g) {
  // The text has 38 characters: 32 hex digits, 4 hyphens and 2 braces. The terminator makes 39.
  WCHAR buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  return std::u16string(buf);
}

// ---------------------------------------------------------------- GUIDs

TEST(ComGuid, TextFormIsBracedUpperCase) {
  // The fields with leading zeros (0x0ABCDEF1, 0x02A3, 0x07) show that each group is padded to
  // full width. The first two bytes of Data4 form the fourth group, E5F6.
  const GUID g = {0x0ABCDEF1, 0x02A3, 0xBC4D, {0xE5, 0xF6, 0x07, 0x18, 0x29, 0x3A, 0x4B, 0x5C}};
  EXPECT_EQ(GuidText(g), u"{0ABCDEF1-02A3-BC4D-E5F6-0718293A4B5C}");
  EXPECT_EQ(GuidText(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidText(IID_IClassFactory), u"{00000001-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidText(IID_IDispatch), u"{00020400-0000-0000-C000-000000000046}");

  // Room for the characters but not for the terminator, so the call must answer 0 instead of
  // cutting the text.
  WCHAR small[38];
  EXPECT_EQ(StringFromGUID2(g, small, 38), 0);

  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(g, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"{0ABCDEF1-02A3-BC4D-E5F6-0718293A4B5C}");
  CoTaskMemFree(text);
}

TEST(ComGuid, ParsingAcceptsOnlyTheBracedForm) {
  const GUID want = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
  CLSID got;
  // Lower case here and upper case in the IID call below must give the same GUID.
  ASSERT_EQ(CLSIDFromString(u"{6d6abf26-9f38-11d1-882a-00c04fb961ec}", &got), S_OK);
  EXPECT_EQ(got, want);
  IID iid;
  ASSERT_EQ(IIDFromString(u"{6D6ABF26-9F38-11D1-882A-00C04FB961EC}", &iid), S_OK);
  EXPECT_EQ(iid, want);
  ASSERT_EQ(IIDFromString(nullptr, &iid), S_OK);
  EXPECT_EQ(iid, IID_NULL);

  // Apart from the empty string, each entry spoils the valid text in one way, so a failure points
  // at one parsing rule.
  for (const char16_t* bad : {u"6D6ABF26-9F38-11D1-882A-00C04FB961EC",     // no braces
                              u"{6D6ABF26-9F38-11D1-882A-00C04FB961EC}x",   // trailing text
                              u"{6D6ABF26-9F38-11D1-882A-00C04FB961E}",     // short
                              u"{6D6ABF26-9F38-11D1-882A+00C04FB961EC}",    // wrong separator
                              u"{6D6ABF2G-9F38-11D1-882A-00C04FB961EC}",    // not hex
                              u""}) {
    // Narrowing character by character works because the strings are plain ASCII.
    SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
    EXPECT_EQ(IIDFromString(bad, &iid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(bad, &got), CO_E_CLASSSTRING);
    // On the first pass got still holds the GUID parsed above, so this also shows that a failed
    // parse overwrites the output with the null GUID.
    EXPECT_EQ(got, CLSID_NULL);
  }
}

using ComRegistry = cvxtest::SystemFolderTest;

TEST_F(ComRegistry, ProgIdsResolveThroughTheClassesRoot) {
  HKEY h;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Corvane.Thing\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  const std::u16string text = u"{6D6ABF26-9F38-11D1-882A-00C04FB961EC}";
  // A null value name sets the key's default value. The size is in bytes with the terminator: (38
  // + 1) * 2 = 78.
  ASSERT_EQ(RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(h);
  CLSID got;
  EXPECT_EQ(CLSIDFromString(u"Corvane.Thing", &got), S_OK);
  EXPECT_EQ(GuidText(got), text);
  EXPECT_EQ(CLSIDFromProgID(u"Corvane.Missing", &got), CO_E_CLASSSTRING);
}

// A class registered with a server module that is not there: the module is
// named, with the reason, and nothing is handed out.
TEST_F(ComRegistry, AMissingServerModuleIsNamed) {
  // Differs in its last digit from the CLSID used by the tests above, so the two never name the
  // same class.
  const std::u16string clsid = u"{6D6ABF26-9F38-11D1-882A-00C04FB961ED}";
  HKEY h;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + clsid + u"\\InprocServer32").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  const std::u16string module = u"C:\\Missing\\cvxgone.dll";
  ASSERT_EQ(RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                           static_cast<DWORD>((module.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(h);
  OnFreshThread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CLSID cls;
    ASSERT_EQ(CLSIDFromString(clsid.c_str(), &cls), S_OK);
    // Starts as a non-null junk value, so that the null check below proves the failed call cleared
    // it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_DLLNOTFOUND);
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(cvx::base::LastModuleError().find("cvxgone"), std::string::npos) << cvx::base::LastModuleError();
    CoUninitialize();
  });
}

TEST(ComGuid, CreatedGuidsAreRandomVersion4) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  for (const GUID& g : {a, b}) {
    // The version sits in the top four bits of Data3. The top two bits of Data4[0] must be 10,
    // which gives 0x80 to 0xBF for that byte.
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
  }
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(ComGuid, ATestSequenceIsFollowedThenRandomAgain) {
  GUID first = {0x12345678, 0x9ABC, 0x4DEF, {0x80, 1, 2, 3, 4, 5, 6, 7}};
  // Each GUID of the sequence is the one before with Data1 raised by one: 0x12345678, then
  // 0x12345679. The null pointer below ends the sequence.
  cvx::testing::SetGuidSequence(&first);
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  cvx::testing::SetGuidSequence(nullptr);
  EXPECT_EQ(a, first);
  GUID second = first;
  second.Data1 = 0x12345679;
  EXPECT_EQ(b, second);
  GUID c;
  ASSERT_EQ(CoCreateGuid(&c), S_OK);
  // 0x1234567A would have been the third value of the sequence, so another Data1 means the random
  // source is back.
  EXPECT_NE(c.Data1, 0x1234567Au);
  EXPECT_EQ(c.Data3 >> 12, 4);
}

// ---------------------------------------------------------------- apartments

TEST(ComApartment, InitializeCountsPerThreadAndKeepsItsModel) {
  OnFreshThread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // COINIT_DISABLE_OLE1DDE is an option and not part of the model, so this counts as a further
    // call with the same model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // The refused call adds nothing to the count and needs no CoUninitialize.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Another thread has its own apartment.
    OnFreshThread([] {
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      CoUninitialize();
    });
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // the three successful calls are balanced now
    // S_OK with the other model shows that the count came down to zero and that the thread no
    // longer keeps its old model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
    CoUninitialize();  // one too many: ignored
    // 0x100 is none of the COINIT flags. The call fails, so nothing is left to balance.
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
  });
}

// ---------------------------------------------------------------- class registry

// A tiny object and its factory, counting references.
class Widget : public IUnknown {
 public:
  // The object starts with one reference, held by whoever called new; alive must outlive the
  // widget, whose destructor still writes to it.
  explicit Widget(std::atomic<int>* alive) : alive_(alive) { ++*alive_; }
  virtual ~Widget() { --*alive_; }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because refs_ is gone once the object has deleted itself.
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::atomic<int>* alive_;
};

class WidgetFactory : public IClassFactory {
 public:
  explicit WidgetFactory(std::atomic<int>* alive) : alive_(alive) {}
  virtual ~WidgetFactory() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, so refs can still be read after the registry has let go.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the test's stack
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Widget* w = new Widget(alive_);
    HRESULT hr = w->QueryInterface(riid, ppv);
    // Drops the creation reference. After a successful QueryInterface the count goes from 2 to 1
    // and the caller owns the widget; after a failed one it goes from 1 to 0 and the widget is
    // deleted.
    w->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  std::atomic<ULONG> refs{1};

 private:
  std::atomic<int>* alive_;
};

const CLSID kWidgetClass = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

TEST(ComClasses, CreateInstanceAsksTheRegisteredFactory) {
  OnFreshThread([] {
    std::atomic<int> alive{0};
    WidgetFactory factory(&alive);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kWidgetClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // One reference from construction and one held by the registry.
    EXPECT_EQ(factory.refs.load(), 2u);

    void* p = reinterpret_cast<void*>(1);
    // Registering worked without an apartment, but creating does not, and the output must still be
    // cleared.
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    IUnknown* w = nullptr;
    ASSERT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&w)), S_OK);
    EXPECT_EQ(alive.load(), 1);
    // A result of 0 means the caller held the only reference; neither the factory nor
    // CoCreateInstance kept one.
    EXPECT_EQ(w->Release(), 0u);
    EXPECT_EQ(alive.load(), 0);

    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_ALL, IID_IDispatch, &p), E_NOINTERFACE);
    // The class is registered for in-process use only, so asking for a local server alone finds
    // nothing.
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    // Any GUID without a registered class would do here; an interface id serves as one.
    EXPECT_EQ(CoCreateInstance(IID_IDispatch, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);

    IClassFactory* cf = nullptr;
    ASSERT_EQ(CoGetClassObject(kWidgetClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&cf)),
              S_OK);
    EXPECT_EQ(cf, &factory);
    // Returns the reference CoGetClassObject handed out; without this the count check after the
    // revoke would see 2.
    cf->Release();

    DWORD second = 0;
    // A second registration of the same class is refused while the first stands, and must not keep
    // a reference to the factory.
    EXPECT_EQ(CoRegisterClassObject(kWidgetClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &second),
              CO_E_OBJISREG);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // Back to the creation reference alone, so every reference taken along the way was returned.
    // The revoke must come before the factory leaves the stack.
    EXPECT_EQ(factory.refs.load(), 1u);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    CoUninitialize();
  });
}

TEST(ComClasses, TablesFollowTheInterfaceOrder) {
  // The methods sit in the table in the order of the real interfaces, so a
  // caller that only knows the slot numbers reaches the right one.
  std::atomic<int> alive{0};
  WidgetFactory factory(&alive);
  // The object begins with the pointer to its virtual table. Slots 0 to 2 are QueryInterface,
  // AddRef and Release, then come CreateInstance and LockServer; the factory's own virtual
  // destructor lies after them. The calls below pass the object as an explicit first argument.
  void** table = *reinterpret_cast<void***>(static_cast<IClassFactory*>(&factory));
  using AddRefFn = ULONG (*)(IClassFactory*);
  using CreateFn = HRESULT (*)(IClassFactory*, IUnknown*, const IID&, void**);
  using LockFn = HRESULT (*)(IClassFactory*, BOOL);
  EXPECT_EQ(reinterpret_cast<AddRefFn>(table[1])(&factory), 2u);
  EXPECT_EQ(reinterpret_cast<AddRefFn>(table[2])(&factory), 1u);  // Release
  void* p = nullptr;
  // The factory stands in as the outer object, since any non-null one must be refused.
  EXPECT_EQ(reinterpret_cast<CreateFn>(table[3])(&factory, &factory, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(reinterpret_cast<LockFn>(table[4])(&factory, TRUE), S_OK);
}

// ---------------------------------------------------------------- BSTR

TEST(ComBstr, LengthPrefixedTextWithEmbeddedNuls) {
  // The explicit length carries the text past the NUL in its middle: a, b, NUL, c make 4
  // characters or 8 bytes.
  BSTR s = SysAllocStringLen(u"ab\0c", 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(SysStringByteLen(s), 8u);
  DWORD prefix;
  std::memcpy(&prefix, reinterpret_cast<BYTE*>(s) - 4, 4);
  EXPECT_EQ(prefix, 8u);
  // Reads one character more than the length, to see the terminator as well.
  EXPECT_EQ(std::u16string(s, 5), std::u16string(u"ab\0c\0", 5));

  // Reallocation from a part of itself.
  ASSERT_TRUE(SysReAllocString(&s, s + 3));
  // The source was the last character of the old text, so it had to be copied before that block
  // was freed.
  EXPECT_EQ(std::u16string(s), u"c");
  ASSERT_TRUE(SysReAllocStringLen(&s, nullptr, 2));
  EXPECT_EQ(SysStringLen(s), 2u);
  EXPECT_EQ(s[0], 0);
  SysFreeString(s);

  BSTR odd = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  // Three bytes hold one whole character, as 3 / 2 rounds down to 1.
  EXPECT_EQ(SysStringLen(odd), 1u);
  SysFreeString(odd);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // Empty text gets a block of its own, unlike null text, though both have length 0.
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

// ---------------------------------------------------------------- VARIANT

TEST(ComVariant, CopyAndClearOwnTheirContents) {
  static_assert(sizeof(VARIANT) == 24);
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  EXPECT_EQ(a.vt, VT_EMPTY);

  a.vt = VT_BSTR;
  a.bstrVal = SysAllocStringLen(u"x\0y", 3);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(b.vt, VT_BSTR);
  // Each VARIANT needs its own text; a shared pointer would be freed twice when both are cleared.
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(std::u16string(b.bstrVal, SysStringLen(b.bstrVal)), std::u16string(u"x\0y", 3));

  std::atomic<int> alive{0};
  IUnknown* w = new Widget(&alive);
  VARIANT u;
  VariantInit(&u);
  u.vt = VT_UNKNOWN;
  u.punkVal = w;  // takes the creation reference
  ASSERT_EQ(VariantCopy(&b, &u), S_OK);  // frees b's BSTR, references the object
  EXPECT_EQ(b.punkVal, w);
  EXPECT_EQ(VariantClear(&u), S_OK);
  EXPECT_EQ(u.vt, VT_EMPTY);
  // The copy in b still holds a reference: the count went from 1 to 2 in the copy and back to 1
  // when u was cleared.
  EXPECT_EQ(alive.load(), 1);
  EXPECT_EQ(VariantClear(&b), S_OK);
  EXPECT_EQ(alive.load(), 0);

  VARIANT n;
  VariantInit(&n);
  n.vt = VT_I4;
  n.lVal = -7;
  ASSERT_EQ(VariantCopy(&b, &n), S_OK);
  EXPECT_EQ(b.lVal, -7);
  // Changing the type by hand is fine here because a VT_I4 owns nothing that would be lost.
  n.vt = VT_BOOL;
  n.boolVal = VARIANT_TRUE;
  ASSERT_EQ(VariantCopy(&b, &n), S_OK);
  EXPECT_EQ(b.boolVal, VARIANT_TRUE);

  VARIANT bad;
  VariantInit(&bad);
  // VT_RECORD has a value in the enum but is not among the supported types.
  bad.vt = VT_RECORD;
  // The source type is checked before the destination is touched, so b keeps its VT_BOOL.
  EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  // Frees the original text; b and n hold plain values by now and need no clearing.
  EXPECT_EQ(VariantClear(&a), S_OK);
}

}  // namespace
