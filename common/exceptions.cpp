/*
 * Records where an error was raised in fixed 260-character buffers inside the object, so setting
 * or copying a location allocates no memory. CTobrinException adds an error code to it. The base
 * name is a pointer into the object's own file buffer, so code that changes the file text must set
 * that pointer again.
 */
#include "common/exceptions.h"

#include <cstring>

namespace {

void CopyBounded(char* pszDst, const char* pszSrc) {
  size_t cch = strnlen(pszSrc, CTobrinDebugInfo::kcchName - 1);
  std::memcpy(pszDst, pszSrc, cch);
  pszDst[cch] = '\0';
}

}  // namespace

CTobrinDebugInfo::CTobrinDebugInfo() : m_pszBaseFile(m_szFile), m_iLine(0) {
  CopyBounded(m_szFunction, "NULL");
  CopyBounded(m_szFile, "NULL");
}

CTobrinDebugInfo::CTobrinDebugInfo(const CTobrinDebugInfo& other) : m_pszBaseFile(m_szFile), m_iLine(other.m_iLine) {
  CopyBounded(m_szFunction, other.m_szFunction);
  CopyBounded(m_szFile, other.m_szFile);
  // Copying the other object's pointer would leave this one pointing into a foreign buffer, so it
  // is found anew.
  m_pszBaseFile = SZFindBaseFile();
}

CTobrinDebugInfo& CTobrinDebugInfo::operator=(const CTobrinDebugInfo& other) {
  if (this != &other) {
    CopyBounded(m_szFunction, other.m_szFunction);
    CopyBounded(m_szFile, other.m_szFile);
    m_pszBaseFile = SZFindBaseFile();
    m_iLine = other.m_iLine;
  }
  return *this;
}

CTobrinDebugInfo::~CTobrinDebugInfo() {
  m_szFunction[0] = '\0';
  m_szFile[0] = '\0';
  m_pszBaseFile = m_szFile;
  m_iLine = 0;
}

void CTobrinDebugInfo::VSetFunction(const char* pszFunction) {
  if (pszFunction != nullptr) CopyBounded(m_szFunction, pszFunction);
}

const char* CTobrinDebugInfo::VSetFile(const char* pszFile) {
  if (pszFile != nullptr) CopyBounded(m_szFile, pszFile);
  m_pszBaseFile = SZFindBaseFile();
  return m_pszBaseFile;
}

const char* CTobrinDebugInfo::SZFindBaseFile() const {
  const char* pszSlash = std::strrchr(m_szFile, '\\');
  // "src\a.cpp" gives "a.cpp", while "src\" gives "src\" whole.
  if (pszSlash == nullptr || pszSlash[1] == '\0') return m_szFile;
  return pszSlash + 1;
}

CTobrinException::CTobrinException(int iErrorCode) : m_iErrorCode(iErrorCode) {}

CTobrinException::~CTobrinException() { m_iErrorCode = 0; }
