// Exception types of the library's utility classes. They are thrown and
// caught inside one module, never across a COM method, an export or a
// callback.
#pragma once

#include "platform/base/wintypes.h"

// Where an error was raised: function name, file name and line.
class CTobrinDebugInfo {
 public:
  static constexpr int kcchName = 260;

  CTobrinDebugInfo();
  CTobrinDebugInfo(const CTobrinDebugInfo& other);
  CTobrinDebugInfo& operator=(const CTobrinDebugInfo& other);
  virtual ~CTobrinDebugInfo();

  virtual const char* SZGetFunction() const { return m_szFunction; }
  virtual const char* SZGetFile() const { return m_szFile; }
  // The part of the file name after its last backslash; the whole name when
  // there is none or nothing follows it.
  virtual const char* SZGetBaseFile() const { return m_pszBaseFile; }
  virtual int IGetLine() const { return m_iLine; }
  // A null name changes nothing; longer names are cut to 259 characters.
  virtual void VSetFunction(const char* pszFunction);
  // A null path leaves the name as it is; the base name is recomputed and
  // returned in both cases.
  virtual const char* VSetFile(const char* pszFile);
  virtual void VSetLine(int iLine) { m_iLine = iLine; }

 protected:
  const char* SZFindBaseFile() const;

 private:
  char m_szFunction[kcchName];
  char m_szFile[kcchName];
  const char* m_pszBaseFile;
  int m_iLine;
};

// Error codes carried by CTobrinException besides Win32 error codes.
inline constexpr int CV_EXC_LENGTH_MISMATCH = 13;
inline constexpr int CV_EXC_ALLOCATION = 14;

class CTobrinException : public CTobrinDebugInfo {
 public:
  explicit CTobrinException(int iErrorCode);
  CTobrinException(const CTobrinException& other) = default;
  CTobrinException& operator=(const CTobrinException& other) = default;
  ~CTobrinException() override;

  virtual int IGetErrorCode() const { return m_iErrorCode; }
  virtual void VSetErrorCode(int iErrorCode) { m_iErrorCode = iErrorCode; }

 private:
  int m_iErrorCode;
};

// A Win32 error code; the thrower sets the thread error to the same code.
struct CExceptSetLastErr {
  DWORD dwError;
};
