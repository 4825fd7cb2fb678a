// SIDs in text and binary form, the process token, and account lookups in
// the machine's account database.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/sync.h"
#include "platform/base/accounts.h"
#include "platform/testing.h"

namespace {

// Gives each test its own temporary directory as system root, with user alice on machine DESK7,
// and resets the base state afterwards. The helpers turn SIDs into texts and lookup results into
// owned strings, so the tests can compare plain values.
class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/cvx-accounts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    cvx::testing::SetSystemRoot(root_);
    cvx::testing::SetUserName(u"alice");
    cvx::testing::SetComputerName(u"DESK7");
  }
  void TearDown() override {
    cvx::testing::ResetBase();
    // With an error code, remove_all reports a failed removal here instead of throwing out of
    // TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  struct Lookup {
    BOOL ok;
    // Stays 0 when the lookup succeeds.
    DWORD error;
    std::u16string name, domain;
    SID_NAME_USE use;
  };
  static Lookup LookupText(const std::u16string& text) {
    PSID sid = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidW(text.c_str(), &sid)) << "bad SID in the test";
    Lookup r = LookupSid(sid);
    // The result holds copies of the name and domain, so the SID can be freed before returning.
    LocalFree(sid);
    return r;
  }
  static Lookup LookupSid(PSID sid) {
    WCHAR name[64] = {}, domain[64] = {};
    DWORD cchName = 64, cchDomain = 64;
    SID_NAME_USE use = SidTypeUnknown;
    // Braced initializers are evaluated left to right: the call fills name, domain and use before
    // the later members copy them. With parentheses or another member order that would not hold.
    Lookup r{LookupAccountSidW(nullptr, sid, name, &cchName, domain, &cchDomain, &use), 0, name, domain, use};
    if (!r.ok) r.error = GetLastError();
    return r;
  }
  // The token's user and groups as SID texts.
  static std::vector<std::u16string> TokenSids(TOKEN_INFORMATION_CLASS cls) {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) << GetLastError();
    DWORD needed = 0;
    // The first call has no buffer and must fail; its purpose is to get the size for the second
    // one.
    EXPECT_FALSE(GetTokenInformation(token, cls, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(GetTokenInformation(token, cls, buf.data(), needed, &needed));
    CloseHandle(token);
    // These pointers lead into buf, not to separate allocations, so buf must live until the texts
    // are made and nothing here frees the SIDs.
    std::vector<PSID> sids;
    if (cls == TokenUser) {
      sids.push_back(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
    } else {
      // Every class other than TokenUser is read as TOKEN_GROUPS, so pass only classes with that
      // layout.
      auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
      for (DWORD i = 0; i < groups->GroupCount; ++i) sids.push_back(groups->Groups[i].Sid);
    }
    std::vector<std::u16string> out;
    for (PSID s : sids) {
      LPWSTR text = nullptr;
      EXPECT_TRUE(ConvertSidToStringSidW(s, &text));
      // A failed conversion leaves an empty text, which keeps the positions of the other SIDs;
      // LocalFree accepts null.
      out.push_back(text ? text : u"");
      LocalFree(text);
    }
    return out;
  }

  std::string root_;
};

TEST_F(AccountsTest, SidTextsConvertBothWaysAndBadTextsAreRefused) {
  // S-1-5-32-544: revision 1, two sub-authorities, authority 5 big-endian, 32 and 544 little-endian.
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-32-544", &sid));
  const BYTE expected[] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};
  // A SID takes 8 bytes plus 4 for each sub-authority: 8 + 2 * 4 = 16. The last four bytes hold
  // 544 = 0x220, low byte first.
  ASSERT_EQ(GetLengthSid(sid), sizeof expected);
  EXPECT_EQ(memcmp(sid, expected, sizeof expected), 0);
  LocalFree(sid);

  // Each text must come back unchanged, including an authority too large for 32 bits, which is
  // written in hex, and the largest sub-authority, 2^32 - 1.
  for (const char16_t* text : {u"S-1-5-21-1004336348-1177238915-682003330-1104", u"S-1-1-0",
                               u"S-1-0x123456789ABC-7", u"S-1-5-4294967295"}) {
    ASSERT_TRUE(ConvertStringSidToSidW(text, &sid)) << cvx::base::WideToUtf8(text);
    LPWSTR back = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(sid, &back));
    EXPECT_EQ(std::u16string(back), text);
    LocalFree(back);
    LocalFree(sid);
  }
  // Among the refused: no sub-authority, revision 2, an empty part, a value of 2^32, trailing
  // letters, and 16 sub-authorities where a SID holds at most 15.
  for (const char16_t* text : {u"", u"S-1-5", u"S-2-5-32", u"S-1-5-", u"S-1--5-1", u"X-1-5-32", u"S-1-5-4294967296",
                               u"S-1-5-32-5a", u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
    // Starts as a non-null dummy so that the last check proves the failed call itself cleared the
    // pointer.
    sid = reinterpret_cast<PSID>(1);
    EXPECT_FALSE(ConvertStringSidToSidW(text, &sid)) << cvx::base::WideToUtf8(text);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SID));
    EXPECT_EQ(sid, nullptr);
  }
}

TEST_F(AccountsTest, DefaultTokenCarriesTheLoggedOnUserOfTheMachine) {
  std::vector<std::u16string> user = TokenSids(TokenUser);
  ASSERT_EQ(user.size(), 1u);
  Lookup u = LookupText(user[0]);
  ASSERT_TRUE(u.ok) << u.error;
  EXPECT_EQ(u.name, u"alice");
  EXPECT_EQ(u.domain, u"DESK7");
  EXPECT_EQ(u.use, SidTypeUser);

  std::vector<std::u16string> groups = TokenSids(TokenGroups);
  // Searches the list instead of comparing it whole, so the default token may carry other groups
  // in any order.
  EXPECT_NE(std::find(groups.begin(), groups.end(), u"S-1-5-32-545"), groups.end());
  struct Case {
    const char16_t* sid;
    const char16_t* name;
    const char16_t* domain;
    SID_NAME_USE use;
  } cases[] = {{u"S-1-5-32-545", u"Users", u"BUILTIN", SidTypeAlias},
               {u"S-1-1-0", u"Everyone", u"", SidTypeWellKnownGroup},
               {u"S-1-5-11", u"Authenticated Users", u"NT AUTHORITY", SidTypeWellKnownGroup}};
  for (const Case& c : cases) {
    Lookup l = LookupText(c.sid);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.name, c.name);
    EXPECT_EQ(l.domain, c.domain);
    EXPECT_EQ(l.use, c.use);
  }
  // Unknown SIDs, short buffers and other machines.
  EXPECT_EQ(LookupText(u"S-1-5-21-1-2-3-1104").error, DWORD(ERROR_NONE_MAPPED));
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-11", &sid));
  WCHAR name[4], domain[64];
  DWORD cchName = 4, cchDomain = 64;
  SID_NAME_USE use;
  EXPECT_FALSE(LookupAccountSidW(nullptr, sid, name, &cchName, domain, &cchDomain, &use));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Sizes needed count the terminator: "Authenticated Users" is 19 + 1 and "NT AUTHORITY" 12 + 1.
  // The domain size is reported too, although its buffer was large enough.
  EXPECT_EQ(cchName, 20u);
  EXPECT_EQ(cchDomain, 13u);
  // The failed call overwrote both sizes. The name size is set to that of the larger buffer, while
  // cchDomain stays at 13, just enough for the domain.
  cchName = 64;
  WCHAR big[64];
  // The machine name is matched with its leading backslashes and without regard to case, so desk7
  // means DESK7.
  EXPECT_TRUE(LookupAccountSidW(u"\\\\desk7", sid, big, &cchName, domain, &cchDomain, &use));
  EXPECT_FALSE(LookupAccountSidW(u"\\\\OTHER", sid, big, &cchName, domain, &cchDomain, &use));
  LocalFree(sid);
}

TEST_F(AccountsTest, DomainUserAndGroupsComeFromTheDatabase) {
  const std::u16string bob = u"S-1-5-21-7-8-9-1104", plotters = u"S-1-5-21-7-8-9-3001";
  ASSERT_TRUE(cvx::testing::AddAccount({bob, SidTypeUser, u"CORP", u"bob"}));
  ASSERT_TRUE(cvx::testing::AddAccount({plotters, SidTypeGroup, u"CORP", u"Plotter Operators"}));
  // Accounts have to be added before a token can refer to them; no account has the SID ending in
  // 9999, so the whole call is refused.
  EXPECT_FALSE(cvx::testing::SetProcessAccount(bob, {u"S-1-5-21-7-8-9-9999"})) << "groups must be accounts";
  ASSERT_TRUE(cvx::testing::SetProcessAccount(bob, {plotters, u"S-1-5-32-545"}));
  EXPECT_EQ(TokenSids(TokenUser), std::vector<std::u16string>{bob});
  // Compares the complete list, so the token must hold exactly the given groups in the given
  // order.
  EXPECT_EQ(TokenSids(TokenGroups), (std::vector<std::u16string>{plotters, u"S-1-5-32-545"}));
  Lookup u = LookupText(bob);
  EXPECT_EQ(u.domain, u"CORP");
  EXPECT_EQ(u.name, u"bob");
  EXPECT_EQ(LookupText(plotters).use, SidTypeGroup);
  // The default accounts stay in the saved database.
  EXPECT_EQ(LookupText(u"S-1-5-32-544").name, u"Administrators");

  // A damaged file is refused whole: no token, no names, a reason.
  std::ofstream(cvx::testing::AccountsFilePath(), std::ios::app) << "account\tS-1-x\tuser\tCORP\tmallory\n";
  // One bad line makes the whole file unusable, so even bob, whose own entry is intact, can't be
  // looked up below.
  EXPECT_NE(cvx::testing::AccountsLoadError().find("is not a SID"), std::string::npos);
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_TOKEN));
  EXPECT_EQ(LookupText(bob).error, DWORD(ERROR_NONE_MAPPED));
  // Resetting brings the default accounts back after the damaged file, as the lookup of
  // Administrators shows.
  cvx::testing::ResetAccounts();
  EXPECT_EQ(LookupText(u"S-1-5-32-544").name, u"Administrators");
}

}  // namespace
