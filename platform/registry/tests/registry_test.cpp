/*
 * Drives the registry calls against a real registry.dat in a folder of the test's own and compares
 * results, enumeration order and file bytes. Many tests look twice: once at the tree in memory,
 * then after ReloadRegistry, which forces the next answers to come from the file. The fixture's
 * helpers open keys and remember the handles so that TearDown can close them. Other tests damage
 * the file, make saves fail, switch the system folder, or use threads and forked processes to
 * change one tree from several sides.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so callers that need content check the size.
std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so that a shortened image does not keep the tail of the old file. The stream
// closes on return, which puts the bytes in place before the test reloads.
void WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first: u'A' becomes 0x41, 0x00. No terminator is added; tests that expect one append
// u'\0' to the text.
std::vector<BYTE> Utf16Bytes(std::u16string_view s) {
  std::vector<BYTE> b;
  for (char16_t c : s) {
    b.push_back(static_cast<BYTE>(c & 0xFF));
    b.push_back(static_cast<BYTE>(c >> 8));
  }
  return b;
}

// Each test gets its own system folder, normal user mode and no injected
// failures.
class RegistryTest : public cvxtest::SystemFolderTest {
 protected:
  // Handles are closed before the base class tears down. The results are ignored, because some
  // tests leave handles whose keys are deleted or belong to a tree since dropped.
  void TearDown() override {
    for (HKEY h : open_) RegCloseKey(h);
    SystemFolderTest::TearDown();
  }

  // Also opens a key that exists already, since the disposition is not looked at. It uses EXPECT
  // because ASSERT needs a void function, so after a failure the caller gets a null handle and
  // runs on.
  HKEY Create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &h, nullptr), ERROR_SUCCESS);
    open_.push_back(h);
    return h;
  }
  // Hands the result code back so that a test can expect a failure; only a handle that was really
  // opened is remembered.
  LONG Open(HKEY root, const char16_t* path, REGSAM sam, HKEY* out) {
    LONG r = RegOpenKeyExW(root, path, 0, sam, out);
    if (r == ERROR_SUCCESS) open_.push_back(*out);
    return r;
  }
  // The stored size includes the terminator: "old" is saved as 8 bytes. A failing ASSERT leaves
  // this helper, not the test that called it.
  static void SetString(HKEY h, const char16_t* name, std::u16string_view text) {
    std::vector<BYTE> b = Utf16Bytes(text);
    b.push_back(0);
    b.push_back(0);
    ASSERT_EQ(RegSetValueExW(h, name, 0, REG_SZ, b.data(), static_cast<DWORD>(b.size())), ERROR_SUCCESS);
  }
  // Asks for the size first, then reads into a buffer of just that size. For an empty value the
  // buffer's pointer may be null, which makes the second call another size query and still gives
  // an empty result.
  static std::vector<BYTE> Query(HKEY h, const char16_t* name, DWORD* type = nullptr) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(h, name, nullptr, type, nullptr, &size), ERROR_SUCCESS);
    std::vector<BYTE> data(size);
    EXPECT_EQ(RegQueryValueExW(h, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
    return data;
  }
  static std::vector<std::u16string> ValueNames(HKEY h) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      // Reset on every round: the call takes the capacity here and replaces it with the name's
      // length, so a short name would otherwise shrink the room for the next.
      DWORD chars = 256;
      LONG r = RegEnumValueW(h, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(r, ERROR_SUCCESS);
      // Any other error would come back for every index, so the loop has to end here instead of
      // running on.
      if (r != ERROR_SUCCESS) break;
      names.emplace_back(name, chars);
    }
    return names;
  }
  // Works like ValueNames, for subkeys: the index grows until ERROR_NO_MORE_ITEMS, so the result
  // is in enumeration order.
  static std::vector<std::u16string> SubkeyNames(HKEY h) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      DWORD chars = 256;
      LONG r = RegEnumKeyExW(h, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(r, ERROR_SUCCESS);
      if (r != ERROR_SUCCESS) break;
      names.emplace_back(name, chars);
    }
    return names;
  }

  // Handles for TearDown to close. A test that calls RegCreateKeyExW or RegOpenKeyW directly adds
  // its handle here itself.
  std::vector<HKEY> open_;
};

// ---------------------------------------------------------------- values

struct TypedValue {
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> bytes;
};

// Values of every type, as the bytes a caller hands in.
std::vector<TypedValue> EveryType() {
  return {
      {u"None", REG_NONE, {}},
      {u"Text", REG_SZ, {'C', 0, 'V', 0, 0, 0}},
      {u"Expand", REG_EXPAND_SZ, {'%', 0, 'X', 0, '%', 0, 0, 0}},
      {u"Binary", REG_BINARY, {0x00, 0xFF, 0x10, 0x80, 0x7F}},
      {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"BigEndian", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
      // "a", "bc", then the closing empty string.
      {u"Multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
      {u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      // Odd sizes and missing terminators are kept as they are.
      {u"OddText", REG_SZ, {'x', 0, 'y'}},
  };
}

// The reload at the end of the first pass makes the second pass read what the file holds, so a
// type or byte lost in saving shows up there.
TEST_F(RegistryTest, EveryTypeRoundTripsByteExactThroughTheFile) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Corvane\\Types");
  for (const auto& v : EveryType())
    ASSERT_EQ(RegSetValueExW(h, v.name, 0, v.type, v.bytes.data(), static_cast<DWORD>(v.bytes.size())),
              ERROR_SUCCESS);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "in memory" : "after reload");
    HKEY k;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Corvane\\Types", KEY_READ, &k), ERROR_SUCCESS);
    for (const auto& v : EveryType()) {
      // Starts at a number no entry in the table uses, so a call that leaves the type unset cannot
      // pass.
      DWORD type = 0xFFFF;
      // The message narrows the first three characters of the name, which is within bounds because
      // the table's names have at least four.
      EXPECT_EQ(Query(k, v.name, &type), v.bytes) << std::string(v.name, v.name + 3);
      EXPECT_EQ(type, v.type);
    }
    cvx::testing::ReloadRegistry();
  }
}

// The size argument goes in as the buffer's capacity and comes out as the value's size, so it is
// set again before the calls that depend on it.
TEST_F(RegistryTest, QuerySizesAndShortBuffers) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Q");
  const BYTE ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(RegSetValueExW(h, u"Ten", 0, REG_BINARY, ten, 10), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(h, u"Ten", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(type, DWORD(REG_BINARY));

  BYTE small[4] = {};
  size = sizeof small;
  type = 0;
  // Ten bytes do not fit into four. The call still reports the size and type, so a caller can
  // allocate 10 bytes and ask again.
  EXPECT_EQ(RegQueryValueExW(h, u"Ten", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(type, DWORD(REG_BINARY));

  BYTE exact[10] = {};
  size = sizeof exact;
  EXPECT_EQ(RegQueryValueExW(h, u"Ten", nullptr, nullptr, exact, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(std::memcmp(exact, ten, 10), 0);

  size = sizeof exact;
  EXPECT_EQ(RegQueryValueExW(h, u"Missing", nullptr, nullptr, exact, &size), ERROR_FILE_NOT_FOUND);
  // With a data buffer but no size pointer the call cannot know the capacity, and it refuses even
  // though the value exists.
  EXPECT_EQ(RegQueryValueExW(h, u"Ten", nullptr, nullptr, exact, nullptr), ERROR_INVALID_PARAMETER);

  // The default value has no name; NULL and "" both reach it.
  SetString(h, nullptr, u"default");
  EXPECT_EQ(Query(h, u""), Utf16Bytes(std::u16string(u"default") + u'\0'));
  EXPECT_EQ(RegDeleteValueW(h, u""), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(h, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(h, u"Missing"), ERROR_FILE_NOT_FOUND);

  // A null pointer with a size of 4 is refused, while null with size 0 is a valid empty value, as
  // other tests here use it.
  EXPECT_EQ(RegSetValueExW(h, u"NoData", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

// Overwriting a value keeps its place; deleting and creating it again moves it to the end. Both
// follow from new entries being appended.
TEST_F(RegistryTest, EnumerationKeepsCreationOrderAndCase) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Order");
  SetString(h, u"zeta", u"1");
  SetString(h, u"Alpha", u"2");
  SetString(h, u"mid", u"3");
  SetString(h, u"ALPHA", u"4");  // same value: keeps its place and its case
  EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));
  EXPECT_EQ(Query(h, u"alpha"), Utf16Bytes(std::u16string(u"4") + u'\0'));

  ASSERT_EQ(RegDeleteValueW(h, u"ZETA"), ERROR_SUCCESS);
  SetString(h, u"zeta", u"5");  // comes back at the end
  EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"Alpha", u"mid", u"zeta"}));

  WCHAR name[8];
  DWORD chars = 8;
  EXPECT_EQ(RegEnumValueW(h, 3, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  chars = 5;  // "Alpha" needs 6 with its terminator
  // "Alpha" has five characters, so a capacity of 5 leaves no room for the terminator and the
  // whole call fails.
  EXPECT_EQ(RegEnumValueW(h, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // Data too short: the needed size comes back.
  BYTE data[2];
  DWORD size = sizeof data, type = 0;
  chars = 8;
  // Index 1 is "mid", whose text "3" takes one character plus the terminator, 4 bytes. The name
  // fits, so the error is about the data alone.
  EXPECT_EQ(RegEnumValueW(h, 1, name, &chars, nullptr, &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, DWORD(REG_SZ));

  for (const char16_t* sub : {u"b", u"A", u"c"}) Create(h, sub);
  Create(h, u"a");  // exists already as "A"
  EXPECT_EQ(SubkeyNames(h), (std::vector<std::u16string>{u"b", u"A", u"c"}));
  chars = 8;
  EXPECT_EQ(RegEnumKeyExW(h, 3, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  chars = 1;
  // The first subkey is "b", which needs two characters with its terminator.
  EXPECT_EQ(RegEnumKeyExW(h, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

// Uses letters outside ASCII, so folding only A to Z would create a second key and fail the
// disposition check.
TEST_F(RegistryTest, NamesCompareWithoutCase) {
  DWORD disposition = 0;
  HKEY h;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\Ünïcode", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &h, &disposition),
            ERROR_SUCCESS);
  open_.push_back(h);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  HKEY again;
  // The path ends in a backslash, which is accepted here, unlike a leading one or an empty
  // component in the middle.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\corvane\\ÜNÏCODE\\", 0, nullptr, 0, KEY_READ, nullptr,
                            &again, &disposition),
            ERROR_SUCCESS);
  open_.push_back(again);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  HKEY parent;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"software\\CORVANE", KEY_READ, &parent), ERROR_SUCCESS);
  // Opening the key under another spelling did not rename it: the first spelling is the one
  // listed.
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::u16string>{u"Ünïcode"});
}

TEST_F(RegistryTest, PathsAndHandlesThatAreRefused) {
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
  // The C++ literal stands for a\\b with two backslashes, so the component between them is empty.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"a\\\\b", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
            ERROR_BAD_PATHNAME);
  // One character more than the limit of 255 for a key name.
  std::u16string longName(256, u'k');
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, longName.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(uintptr_t(0x1234567)), nullptr, 0, KEY_READ, &h),
            ERROR_INVALID_HANDLE);

  // This handle is not added to open_, because the test closes it itself and then checks that
  // closing it again fails.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Closed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(h, u"x", 0, REG_NONE, nullptr, 0), ERROR_INVALID_HANDLE);
  // Closing a predefined key succeeds, so code can close whatever handle it was given without
  // telling the two kinds apart.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// ---------------------------------------------------------------- access

TEST_F(RegistryTest, RightsOfAHandleAreChecked) {
  // The returned handle is not needed, but the fixture has recorded it. The key must exist before
  // it can be opened twice with different rights.
  Create(HKEY_CURRENT_USER, u"Software\\Rights");
  HKEY ro, wo;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", KEY_READ, &ro), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", KEY_SET_VALUE, &wo), ERROR_SUCCESS);
  const BYTE one[4] = {1, 0, 0, 0};
  // The same write is tried through both handles. The key is the same, so the different answers
  // come from the rights the handles were opened with.
  EXPECT_EQ(RegSetValueExW(ro, u"v", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExW(wo, u"v", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(ro, u"v"), ERROR_ACCESS_DENIED);
  DWORD size = 0;
  // The right to write does not include the right to read: even a size query is refused through
  // this handle.
  EXPECT_EQ(RegQueryValueExW(wo, u"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExW(ro, u"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  WCHAR name[8];
  DWORD chars = 8;
  EXPECT_EQ(RegEnumKeyExW(wo, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  // The generic rights and the short form map onto key rights.
  HKEY g;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", GENERIC_READ, &g), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(g, u"v", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
  HKEY shortForm;
  ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software\\Rights", &shortForm), ERROR_SUCCESS);
  open_.push_back(shortForm);
  // RegOpenKeyW takes no access argument, yet the handle can write here. The next test shows the
  // same call giving a handle that cannot.
  EXPECT_EQ(RegSetValueExW(shortForm, u"w", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
}

// The key is created before the switch to a standard user, since that user could not create it.
// The refusals below then concern an existing key as well as a new one.
TEST_F(RegistryTest, StandardUserCannotWriteTheMachineHive) {
  HKEY before = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Existing");
  SetString(before, u"v", u"admin");
  cvx::testing::SetRegistryStandardUser(true);

  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\New", 0, nullptr, 0, KEY_READ, nullptr, &h,
                            nullptr),
            ERROR_ACCESS_DENIED);
  // The key exists, so nothing would have to be created; asking for write rights is what gets the
  // call refused. KEY_READ on the same key works further down.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Existing", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &h, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Existing", 0, KEY_SET_VALUE, &h),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
            ERROR_ACCESS_DENIED);
  const BYTE one[4] = {1, 0, 0, 0};
  // A predefined key is used without being opened first, so there is no opening step at which
  // rights could be refused. The write itself must check them.
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Existing"), ERROR_ACCESS_DENIED);

  // Reading still works, also with the short form (maximum allowed rights).
  HKEY ro;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Existing", KEY_READ, &ro), ERROR_SUCCESS);
  EXPECT_EQ(Query(ro, u"v"), Utf16Bytes(std::u16string(u"admin") + u'\0'));
  HKEY maxAllowed;
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Existing", &maxAllowed), ERROR_SUCCESS);
  open_.push_back(maxAllowed);
  // The open succeeded by granting less, not by granting writes, so the refusal comes only now.
  EXPECT_EQ(RegSetValueExW(maxAllowed, u"v", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);

  // The user's own hive stays writable.
  HKEY mine = Create(HKEY_CURRENT_USER, u"Software\\Corvane");
  EXPECT_EQ(RegSetValueExW(mine, u"v", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
}

// ---------------------------------------------------------------- deleting

TEST_F(RegistryTest, DeleteKeyRefusesKeysWithSubkeys) {
  // Creates "Del" on the way to "Child", which gives the parent the subkey that blocks its
  // deletion.
  Create(HKEY_CURRENT_USER, u"Software\\Del\\Child");
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_ACCESS_DENIED);
  HKEY still;
  // Opened before the key is deleted, and used at the end to see what a handle to a deleted key
  // answers.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Del\\Child", KEY_READ, &still), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del\\child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_SUCCESS);
  // A second deletion finds nothing, which shows that the first really removed the key from its
  // parent.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_FILE_NOT_FOUND);
  HKEY gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Del", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  // A handle to a deleted key reports it, and can still be closed.
  DWORD size;
  EXPECT_EQ(RegQueryValueExW(still, u"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  HKEY sub;
  EXPECT_EQ(RegCreateKeyExW(still, u"x", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
}

// Deletes one branch first, then the content of the key itself, with handles open both at the top
// and deep inside.
TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  HKEY top = Create(HKEY_CURRENT_USER, u"Software\\Tree");
  HKEY deep = Create(top, u"a\\b\\c");
  SetString(deep, u"v", u"x");
  SetString(top, u"keep", u"y");
  Create(top, u"other");

  EXPECT_EQ(RegDeleteTreeW(top, u"a"), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(top), std::vector<std::u16string>{u"other"});
  // The handle is two levels below the key that was named in the call, so the deleted mark has to
  // reach the whole branch.
  EXPECT_EQ(RegSetValueExW(deep, u"w", 0, REG_NONE, nullptr, 0), ERROR_KEY_DELETED);

  // Without a sub key: hKey keeps living, empty.
  EXPECT_EQ(RegDeleteTreeW(top, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(top).empty());
  EXPECT_TRUE(ValueNames(top).empty());
  HKEY reopened;
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Tree", KEY_READ, &reopened), ERROR_SUCCESS);

  // The keys behind the predefined handles cannot go.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE"), ERROR_ACCESS_DENIED);
  HKEY classes;
  // Opening a key below SOFTWARE shows that the refused call did not delete part of the tree
  // before it gave up.
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", KEY_READ, &classes), ERROR_SUCCESS);
}

// ---------------------------------------------------------------- 32-bit view

TEST_F(RegistryTest, The32BitViewIsSeparate) {
  // The two views store different numbers under the same path and name, so a read that lands in
  // the wrong view is visible at once.
  const BYTE one[4] = {1, 0, 0, 0}, two[4] = {2, 0, 0, 0};
  HKEY k32 = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Tool", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  ASSERT_EQ(RegSetValueExW(k32, u"Bits", 0, REG_DWORD, one, 4), ERROR_SUCCESS);

  HKEY h;
  // Without a view flag the 64-bit view is searched, where nothing has been created yet.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Tool", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  HKEY explicitPath;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Corvane\\Tool", KEY_READ, &explicitPath),
            ERROR_SUCCESS);
  EXPECT_EQ(Query(explicitPath, u"Bits"), std::vector<BYTE>(one, one + 4));

  HKEY k64 = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Tool", KEY_ALL_ACCESS | KEY_WOW64_64KEY);
  ASSERT_EQ(RegSetValueExW(k64, u"Bits", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
  EXPECT_EQ(Query(k32, u"Bits"), std::vector<BYTE>(one, one + 4));
  EXPECT_EQ(Query(k64, u"Bits"), std::vector<BYTE>(two, two + 4));

  // Relative to an open SOFTWARE key, and SOFTWARE itself in the 32-bit view.
  HKEY software;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_READ, &software), ERROR_SUCCESS);
  HKEY viaSoftware;
  // `software` was opened without a view flag. The flag on this second call alone leads the
  // relative path into the 32-bit branch.
  ASSERT_EQ(Open(software, u"Corvane\\Tool", KEY_READ | KEY_WOW64_32KEY, &viaSoftware), ERROR_SUCCESS);
  EXPECT_EQ(Query(viaSoftware, u"Bits"), std::vector<BYTE>(one, one + 4));
  HKEY software32;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_READ | KEY_WOW64_32KEY, &software32), ERROR_SUCCESS);
  // (beside the system's own key, which every tree has in both views)
  EXPECT_EQ(SubkeyNames(software32), (std::vector<std::u16string>{u"Microsoft", u"Corvane"}));

  // The user's hive has one view.
  HKEY user32 = Create(HKEY_CURRENT_USER, u"Software\\Corvane", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  // The flag changes nothing below HKEY_CURRENT_USER, so the value written here must be visible
  // without it.
  ASSERT_EQ(RegSetValueExW(user32, u"Shared", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  HKEY user64;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Corvane", KEY_READ, &user64), ERROR_SUCCESS);
  EXPECT_EQ(Query(user64, u"Shared"), std::vector<BYTE>(one, one + 4));

  // Only the copy in the named view goes; the 64-bit key still answers with its own value below.
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Tool", KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
  EXPECT_EQ(Query(k64, u"Bits"), std::vector<BYTE>(two, two + 4));
}

// ---------------------------------------------------------------- persistence

TEST_F(RegistryTest, TreeSurvivesSaveAndReloadWithoutClosingKeys) {
  HKEY a = Create(HKEY_CURRENT_USER, u"Software\\Corvane\\Persist");
  SetString(a, u"Name", u"value");
  HKEY cls;
  // A writable array, because the class parameter is a non-const LPWSTR and a literal does not
  // convert to it.
  WCHAR className[] = u"MyClass";
  ASSERT_EQ(RegCreateKeyExW(a, u"Second", 0, className, 0, KEY_ALL_ACCESS, nullptr, &cls, nullptr), ERROR_SUCCESS);
  Create(a, u"First");  // created after "Second": enumerates after it
  Create(HKEY_USERS, u".DEFAULT\\Software\\Corvane");
  Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Tool", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  // Nothing closed: every change is on disk already.

  std::vector<BYTE> file = ReadFile(cvx::testing::RegistryFilePath());
  // 32 bytes is the size of the header alone; the fixed offsets read below lie within it.
  ASSERT_GE(file.size(), 32u);
  EXPECT_EQ(std::memcmp(file.data(), "CVXREG\r\n", 8), 0);
  EXPECT_EQ(file[8], 1);  // version
  uint64_t length = 0;
  // The payload length is stored low byte first at offset 16, so copying it straight into an
  // integer presumes a little-endian machine.
  std::memcpy(&length, file.data() + 16, 8);
  EXPECT_EQ(length, file.size() - 32);

  cvx::testing::ReloadRegistry();
  // A forced reload cuts old handles off, even though the key itself is in the file. This differs
  // from a reread caused by another process, where handles follow their keys.
  EXPECT_EQ(RegSetValueExW(a, u"x", 0, REG_NONE, nullptr, 0), ERROR_KEY_DELETED);
  HKEY back;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"software\\corvane\\persist", KEY_READ, &back), ERROR_SUCCESS);
  EXPECT_EQ(Query(back, u"NAME"), Utf16Bytes(std::u16string(u"value") + u'\0'));
  EXPECT_EQ(SubkeyNames(back), (std::vector<std::u16string>{u"Second", u"First"}));
  WCHAR name[16], classBuf[16];
  DWORD chars = 16, classChars = 16;
  ASSERT_EQ(RegEnumKeyExW(back, 0, name, &chars, nullptr, classBuf, &classChars, nullptr), ERROR_SUCCESS);
  // Index 0 is "Second", the key created with a class, so the class string has gone through the
  // file too.
  EXPECT_EQ(std::u16string(classBuf, classChars), u"MyClass");
  HKEY h;
  EXPECT_EQ(Open(HKEY_USERS, u".DEFAULT\\Software\\Corvane", KEY_READ, &h), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Tool", KEY_READ | KEY_WOW64_32KEY, &h), ERROR_SUCCESS);
  // HKEY_CURRENT_USER is a key of HKEY_USERS.
  EXPECT_GE(SubkeyNames(HKEY_USERS).size(), 2u);
}

TEST_F(RegistryTest, VolatileKeysAreNotSaved) {
  HKEY v;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &v, nullptr),
            ERROR_SUCCESS);
  open_.push_back(v);
  HKEY h;
  // A lasting key below a volatile one would have no saved parent to hang from after a reload, so
  // the request is refused.
  EXPECT_EQ(RegCreateKeyExW(v, u"Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);
  // Causes a save while the volatile key is in the tree. After the reload this key must be there
  // and the volatile one not.
  Create(HKEY_CURRENT_USER, u"Software\\Kept");
  cvx::testing::ReloadRegistry();
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Volatile", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Kept", KEY_READ, &h), ERROR_SUCCESS);
}

// One way to spoil a file image. `apply` changes a copy of the good bytes, and `reason` is a piece
// of the load error that must result.
struct Damage {
  const char* what;
  std::function<void(std::vector<BYTE>&)> apply;
  const char* reason;  // part of the reported reason
};

TEST_F(RegistryTest, DamagedFileIsRefusedAndLeftAsItIs) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Corvane\\Damage");
  SetString(h, u"v", u"some text to fill the file");
  const std::string path = cvx::testing::RegistryFilePath();
  const std::vector<BYTE> good = ReadFile(path);
  // Keeps the offsets used below in the payload: with at least 65 bytes, size - 10 is 55 or more,
  // beyond the 32-byte header.
  ASSERT_GT(good.size(), 64u);

  // The reasons follow the order of checks in ParseHives. Changing byte 0 also breaks the header
  // checksum, but the signature is compared first; one byte less or more is caught by the length
  // before the payload checksum.
  const std::vector<Damage> damages = {
      {"cut inside the header", [](std::vector<BYTE>& b) { b.resize(20); }, "truncated"},
      {"cut by one byte", [](std::vector<BYTE>& b) { b.pop_back(); }, "truncated"},
      {"cut to nothing", [](std::vector<BYTE>& b) { b.clear(); }, "truncated"},
      {"flipped data byte", [](std::vector<BYTE>& b) { b[b.size() - 10] ^= 0x01; }, "checksum"},
      {"bad signature", [](std::vector<BYTE>& b) { b[0] = 'X'; }, "signature"},
      {"extra bytes", [](std::vector<BYTE>& b) { b.push_back(0); }, "extra"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Starts from the good image again, so the damages do not add up.
    std::vector<BYTE> bad = good;
    d.apply(bad);
    WriteFile(path, bad);
    cvx::testing::ReloadRegistry();
    // Empties the debug output so that the "refused" line found later belongs to this damage and
    // not to an earlier one.
    cvx::testing::ClearDebugOutput();

    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_REGISTRY_CORRUPT);
    const BYTE one[4] = {1, 0, 0, 0};
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, one, 4), ERROR_REGISTRY_CORRUPT);
    // A handle from before the damage gets the same answer as a predefined key: the corrupt file
    // takes precedence over what the handle pointed to.
    EXPECT_EQ(RegSetValueExW(h, u"v", 0, REG_DWORD, one, 4), ERROR_REGISTRY_CORRUPT);

    std::string why = cvx::testing::RegistryLoadError();
    EXPECT_NE(why.find(d.reason), std::string::npos) << why;
    EXPECT_NE(why.find(path), std::string::npos) << why;
    bool traced = false;
    for (const auto& line : cvx::testing::DebugOutput()) traced |= line.find(u"refused") != std::u16string::npos;
    EXPECT_TRUE(traced);
    // The refused create and set calls must not have written a fresh tree over the damaged file.
    EXPECT_EQ(ReadFile(path), bad);
  }

  // Once the file is good again, the tree is back.
  WriteFile(path, good);
  cvx::testing::ReloadRegistry();
  HKEY k;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Corvane\\Damage", KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(cvx::testing::RegistryLoadError(), "");
}

// The start-up check reads the file only when it is not the one last found
// sound; a change made after that, of any kind, is still found.
TEST_F(RegistryTest, TheCheckFindsDamageDoneAfterTheFileWasFoundSound) {
  // First gets the file remembered as sound, then damages it in several ways to see that the
  // remembered result is not used for changed bytes.
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Corvane\\Checked");
  SetString(h, u"v", u"some text to fill the file");
  const std::string path = cvx::testing::RegistryFilePath();
  const std::string stamp = root_ + "/registry.checked";
  const std::vector<BYTE> good = ReadFile(path);

  // Just written, the file is checked whole and not yet remembered.
  cvx::testing::ReloadRegistry();
  EXPECT_EQ(cvx::registry::CheckFile(), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(stamp));
  // A few seconds on by the system's clock it is; the real clock moves on by
  // more than a tick of the file times, as it has by then in real use.
  cvx::testing::SetTimeOffset(int64_t(10) * 10000000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cvx::testing::ReloadRegistry();
  EXPECT_EQ(cvx::registry::CheckFile(), ERROR_SUCCESS);
  ASSERT_TRUE(fs::exists(stamp));
  cvx::testing::ReloadRegistry();
  // This time the stamp exists before the check starts, and an unchanged file must still give
  // success.
  EXPECT_EQ(cvx::registry::CheckFile(), ERROR_SUCCESS);

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Access and modification time of the sound file, in the order utimensat expects, so they can be
  // put back after the damage.
  const struct timespec oldTimes[2] = {st.st_atim, st.st_mtim};
  const std::vector<Damage> damages = {
      {"flipped data byte", [](std::vector<BYTE>& b) { b[b.size() - 10] ^= 0x01; }, "checksum"},
      {"cut by one byte", [](std::vector<BYTE>& b) { b.pop_back(); }, "truncated"},
  };
  // With the times put back, the flipped byte leaves both size and modification time equal to
  // those of the sound file. Comparing just these two would miss the damage.
  for (bool keepTimes : {false, true}) {
    for (const Damage& d : damages) {
      SCOPED_TRACE(std::string(d.what) + (keepTimes ? ", modification time put back" : ""));
      std::vector<BYTE> bad = good;
      d.apply(bad);
      WriteFile(path, bad);
      if (keepTimes) {
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), oldTimes, 0), 0);
      }
      cvx::testing::ReloadRegistry();
      EXPECT_EQ(cvx::registry::CheckFile(), ERROR_REGISTRY_CORRUPT);
      EXPECT_NE(cvx::testing::RegistryLoadError().find(d.reason), std::string::npos);
      EXPECT_EQ(ReadFile(path), bad);
    }
  }
  // A damaged stamp only costs a whole read.
  WriteFile(path, good);
  // Replaces the stamp with text that does not describe the file. The check must still succeed,
  // because the good file was put back just before.
  std::ofstream(stamp, std::ios::trunc) << "cvx-registry-checked 1 2";
  cvx::testing::ReloadRegistry();
  EXPECT_EQ(cvx::registry::CheckFile(), ERROR_SUCCESS);
  HKEY k;
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Corvane\\Checked", KEY_READ, &k), ERROR_SUCCESS);
}

// Tries a new value, an overwrite, a nested create and a delete, so that undoing is tested for the
// different kinds of change.
TEST_F(RegistryTest, FailedSaveUndoesTheChange) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Undo");
  SetString(h, u"kept", u"old");
  // The count of 4 matches the four changes tried below; nothing is changed after them.
  cvx::testing::InjectFailure("RegistrySave", ERROR_DISK_FULL, 4);

  EXPECT_EQ(RegSetValueExW(h, u"new", 0, REG_NONE, nullptr, 0), ERROR_REGISTRY_IO_FAILED);
  std::vector<BYTE> other = Utf16Bytes(u"changed");
  EXPECT_EQ(RegSetValueExW(h, u"kept", 0, REG_BINARY, other.data(), static_cast<DWORD>(other.size())),
            ERROR_REGISTRY_IO_FAILED);
  HKEY k = nullptr;
  // One call would create two keys, "sub" and "deeper". Undoing it must take both away, which the
  // empty subkey list checks later.
  EXPECT_EQ(RegCreateKeyExW(h, u"sub\\deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(k, nullptr);
  EXPECT_EQ(RegDeleteValueW(h, u"kept"), ERROR_REGISTRY_IO_FAILED);

  // The first pass shows that the tree in memory was put back, the second that the file still
  // holds the old state.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "in memory" : "after reload");
    HKEY r;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Undo", KEY_READ, &r), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(r), std::vector<std::u16string>{u"kept"});
    DWORD type = 0;
    EXPECT_EQ(Query(r, u"kept", &type), Utf16Bytes(std::u16string(u"old") + u'\0'));
    // The failed overwrite used REG_BINARY, so the type has to be restored along with the bytes.
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_TRUE(SubkeyNames(r).empty());
    cvx::testing::ReloadRegistry();
  }
}

TEST_F(RegistryTest, ChangingTheSystemFolderSwitchesTrees) {
  HKEY a = Create(HKEY_CURRENT_USER, u"Software\\InA");
  // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
  char tmpl[] = "/tmp/cvx-registry-b-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string other = tmpl;

  cvx::testing::SetSystemRoot(other);
  HKEY h;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\InA", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  // The handle belongs to the first folder's tree, so the write is refused instead of landing in
  // the second folder.
  EXPECT_EQ(RegSetValueExW(a, u"v", 0, REG_NONE, nullptr, 0), ERROR_KEY_DELETED);
  Create(HKEY_CURRENT_USER, u"Software\\InB");
  EXPECT_TRUE(fs::exists(other + "/registry.dat"));

  // Going back shows both sides: the first key was kept in its folder, and the second did not leak
  // into it.
  cvx::testing::SetSystemRoot(root_);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\InA", KEY_READ, &h), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\InB", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  // The error code overload keeps a failed clean-up from throwing and failing the test.
  std::error_code ec;
  fs::remove_all(other, ec);
}

// ---------------------------------------------------------------- other calls

TEST_F(RegistryTest, GetValueChecksTypesAndTerminatesText) {
  // The values are stored with odd contents on purpose, such as text without a terminator, to show
  // what RegGetValueW adds or refuses compared with a plain query.
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Get");
  const BYTE unterminated[] = {'a', 0, 'b', 0};
  ASSERT_EQ(RegSetValueExW(h, u"Text", 0, REG_SZ, unterminated, 4), ERROR_SUCCESS);
  const BYTE four[] = {1, 2, 3, 4}, three[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExW(h, u"Bin4", 0, REG_BINARY, four, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, u"Bin3", 0, REG_BINARY, three, 3), ERROR_SUCCESS);
  std::vector<BYTE> expand = Utf16Bytes(std::u16string(u"%CVXTESTDIR%\\x") + u'\0');
  ASSERT_EQ(RegSetValueExW(h, u"Expand", 0, REG_EXPAND_SZ, expand.data(), static_cast<DWORD>(expand.size())),
            ERROR_SUCCESS);
  cvx::testing::SetEnvironmentValue(u"CVXTESTDIR", u"C:\\Dir");

  WCHAR text[32];
  DWORD size = 0, type = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Get", u"Text", RRF_RT_REG_SZ, &type, nullptr, &size),
            ERROR_SUCCESS);
  // Four stored bytes plus two for the terminator.
  EXPECT_EQ(size, 6u);  // the terminator is added
  size = 4;
  // Four bytes would hold the stored data but not the added terminator, so the buffer counts as
  // short.
  EXPECT_EQ(RegGetValueW(h, nullptr, u"Text", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(h, nullptr, u"Text", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"ab");

  DWORD dw = 0;
  size = sizeof dw;
  // A value of a type that was not asked for is an unsupported type. The three-byte binary value
  // below has an accepted type but the wrong size, and gets ERROR_DATATYPE_MISMATCH instead.
  EXPECT_EQ(RegGetValueW(h, nullptr, u"Text", RRF_RT_REG_DWORD, nullptr, &dw, &size), ERROR_UNSUPPORTED_TYPE);
  size = sizeof dw;
  EXPECT_EQ(RegGetValueW(h, nullptr, u"Bin4", RRF_RT_DWORD, nullptr, &dw, &size), ERROR_SUCCESS);
  // The bytes 1, 2, 3, 4 read as a little-endian number.
  EXPECT_EQ(dw, 0x04030201u);
  size = sizeof dw;
  EXPECT_EQ(RegGetValueW(h, nullptr, u"Bin3", RRF_RT_DWORD, nullptr, &dw, &size), ERROR_DATATYPE_MISMATCH);

  size = sizeof text;
  // Naming REG_EXPAND_SZ without RRF_NOEXPAND is refused as a contradiction in the flags, while
  // RRF_RT_ANY, used next, is accepted and expands.
  EXPECT_EQ(RegGetValueW(h, nullptr, u"Expand", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, &type, text, &size),
            ERROR_INVALID_PARAMETER);
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(h, nullptr, u"Expand", RRF_RT_ANY, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"C:\\Dir\\x");
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(h, nullptr, u"Expand", RRF_RT_ANY | RRF_NOEXPAND, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"%CVXTESTDIR%\\x");
  // Removes the variable again, since the environment belongs to the process and would reach later
  // tests.
  cvx::testing::SetEnvironmentValue(u"CVXTESTDIR", std::nullopt);

  size = sizeof text;
  // The buffer still holds the unexpanded text from the call before, so a zero in its first
  // character shows that this call cleared it.
  EXPECT_EQ(RegGetValueW(h, u"Nowhere", u"Text", RRF_RT_ANY | RRF_ZEROONFAILURE, nullptr, text, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text[0], 0);
}

// Name lengths come back in characters without the terminator, while the data length is in bytes
// and includes it.
TEST_F(RegistryTest, QueryInfoReportsCountsAndLongestNames) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Info");
  Create(h, u"ab");
  Create(h, u"abcdef");
  SetString(h, u"x", u"1");
  SetString(h, u"longer", u"12345");
  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(maxSub, 6u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 6u);
  // "12345" has five characters and a terminator: 6 * 2 = 12 bytes.
  EXPECT_EQ(maxData, 12u);
}

// Four threads write through one shared handle, and each write also saves the file, so a lost
// update could happen in the tree or in the file.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Threads");
  constexpr int kThreads = 4, kEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([h, t] {
      for (int i = 0; i < kEach; ++i) {
        // Gives names from t0_a to t3_e, different for every thread and round, so no write can
        // hide another.
        std::u16string name = u"t" + std::u16string(1, char16_t(u'0' + t)) + u"_" + std::u16string(1, char16_t(u'a' + i));
        DWORD v = static_cast<DWORD>(t * 100 + i);
        EXPECT_EQ(RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
      }
    });
  }
  for (auto& t : threads) t.join();
  // Counts what reached the file, not just the tree in memory: 4 * 5 = 20 values.
  cvx::testing::ReloadRegistry();
  HKEY r;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Threads", KEY_READ, &r), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(r).size(), size_t(kThreads * kEach));
}

// Another process changed the registry since this one read it: a change
// made here keeps the other's, handles follow their keys into the tree read
// again, a key the other deleted is gone here too, and this process's
// volatile keys stay.
TEST_F(RegistryTest, ChangesOfTwoProcessesAreBothKept) {
  // The handles are opened before the fork, so parent and child start with the same tree and the
  // same handle values.
  HKEY shared = Create(HKEY_CURRENT_USER, u"Software\\Shared");
  HKEY doomed = Create(HKEY_CURRENT_USER, u"Software\\Doomed");
  HKEY session;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Session", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &session, nullptr),
            ERROR_SUCCESS);
  open_.push_back(session);
  SetString(shared, u"Before", u"0");
  const pid_t pid = fork();
  if (pid == 0) {
    const DWORD v = 1;
    const bool ok = RegSetValueExW(shared, u"Theirs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) == 0 &&
                    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Doomed") == 0;
    // The child reports through its exit status, because test failures recorded in its copy of
    // memory would not reach the parent. _exit keeps it from running the parent's exit handlers
    // and flushing copied stream buffers.
    _exit(ok ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = -1;
  // Waiting here puts the child's two changes before the parent's next call, so the order of
  // events is fixed.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Reads see the other's changes: the first finds the count of saves moved
  // and reads the file again, the next answers from the tree as read.
  for (int round = 0; round < 2; ++round) {
    DWORD theirs = 0, size = sizeof theirs;
    EXPECT_EQ(RegQueryValueExW(shared, u"Theirs", nullptr, nullptr, reinterpret_cast<BYTE*>(&theirs), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(theirs, 1u);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Doomed", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  }
  SetString(shared, u"Ours", u"2");
  // This handle was opened here, but the key was deleted by the child; the deletion has to reach
  // the handle as well.
  EXPECT_EQ(RegSetValueExW(doomed, u"x", 0, REG_NONE, nullptr, 0), ERROR_KEY_DELETED);
  // The volatile key is not in the file, so it would be lost if the tree were simply replaced by
  // what was read.
  EXPECT_EQ(RegSetValueExW(session, u"x", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
  // What the file holds.
  cvx::testing::ReloadRegistry();
  HKEY back;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Shared", KEY_READ, &back), ERROR_SUCCESS);
  // "Theirs" stands before "Ours" because the parent's value was added to the tree that already
  // held the child's. A save from the parent's old tree would have dropped it.
  EXPECT_EQ(ValueNames(back), (std::vector<std::u16string>{u"Before", u"Theirs", u"Ours"}));
  HKEY gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Doomed", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
}

// A process reading while another saves sees each save once it is counted,
// never a value older than one it has seen, and the last one at the end.
TEST_F(RegistryTest, ReadsFollowTheSavesOfAnotherProcess) {
  // The writer counts upwards, so a smaller number than the last one seen means that an old state
  // was read.
  HKEY shared = Create(HKEY_CURRENT_USER, u"Software\\Counted");
  DWORD v = 0;
  ASSERT_EQ(RegSetValueExW(shared, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  constexpr DWORD kSaves = 40;
  const pid_t pid = fork();
  if (pid == 0) {
    bool ok = true;
    // Stops at the first failed save, and the exit status then tells the parent.
    for (DWORD i = 1; i <= kSaves && ok; ++i)
      ok = RegSetValueExW(shared, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) == ERROR_SUCCESS;
    _exit(ok ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  DWORD seen = 0;
  int status = -1;
  for (bool ended = false; !ended;) {
    // The child's end is tested before the read, so the last round reads after the final save is
    // done. That makes the exact comparison with kSaves hold without any waiting.
    ended = waitpid(pid, &status, WNOHANG) == pid;
    DWORD now = 0, size = sizeof now;
    ASSERT_EQ(RegQueryValueExW(shared, u"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&now), &size), ERROR_SUCCESS);
    // Equal numbers are fine: the parent may read several times between two saves, or miss some
    // numbers in between.
    EXPECT_GE(now, seen);
    seen = now;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(seen, kSaves);
}

}  // namespace
