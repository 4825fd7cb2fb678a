// A text kept in two forms at once, narrow in the ANSI code page and wide, so
// that code can build a text from narrow and wide pieces and hand out
// whichever form an interface needs. Every failure inside an operation
// reaches the caller as a CTobrinException with code 13.
#pragma once

#include <string>

#include "common/exceptions.h"
#include "platform/base/wintypes.h"

class CCVStringPair {
 public:
  CCVStringPair();
  explicit CCVStringPair(const char* pszNarrow);
  explicit CCVStringPair(const WCHAR* pszWide);
  CCVStringPair(const CCVStringPair& other);
  CCVStringPair& operator=(const CCVStringPair& other);
  virtual ~CCVStringPair();

  virtual BOOL BIsEqual(const CCVStringPair& other) const;
  // Both forms less than the other's (each in its own lexicographic order).
  virtual BOOL BIsLess(const CCVStringPair& other) const;
  virtual BOOL BIsGreater(const CCVStringPair& other) const;
  // The length when both forms have it, else -1.
  virtual int IGetLength() const;
  virtual int IFindWide(const WCHAR* pszText, int iStart) const;
  virtual int IFindNarrow(const char* pszText, int iStart) const;
  // The position when both forms find the other pair's text there, else -1.
  virtual int IFind(const CCVStringPair& other, int iStart) const;
  virtual int IReverseFindWide(const WCHAR* pszText, int iStart) const;
  virtual int IReverseFindNarrow(const char* pszText, int iStart) const;
  virtual int IReverseFind(const CCVStringPair& other, int iStart) const;

  CCVStringPair& RAssignNarrow(const char* pszNarrow);
  CCVStringPair& RAssignWide(const WCHAR* pszWide);
  CCVStringPair& RAppendNarrow(const char* pszNarrow);
  CCVStringPair& RAppendWide(const WCHAR* pszWide);
  CCVStringPair& RAssign(const CCVStringPair& other);
  CCVStringPair& RAppend(const CCVStringPair& other);

  // Valid until the pair changes; never null.
  const WCHAR* WSZGetWide() const { return m_wide.c_str(); }
  const char* SZGetNarrow() const { return m_narrow.c_str(); }

 private:
  void VSyncWideFromNarrow();
  void VSyncNarrowFromWide();

  std::string m_narrow;
  std::u16string m_wide;
};
