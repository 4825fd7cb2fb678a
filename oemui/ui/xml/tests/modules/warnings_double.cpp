// cvxtest_warnings: a document-event dialog DLL for the engine's tests. Its
// IShowWarningDialog keeps the record it is handed and answers what the test
// asked for; CvxTestTakeWarning hands the last record over and clears the
// count.
#include <cstring>

#include "common/warningdata.h"

namespace {
CVWARNINGDATA g_last;
HANDLE g_hPrinter = nullptr;
HMODULE g_hFreeLater = nullptr;
int g_cCalls = 0;
int g_iAnswer = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) int WINAPI IShowWarningDialog(HANDLE hPrinter, CVWARNINGDATA data,
                                                                                 HMODULE hFreeLater) {
  std::memcpy(&g_last, &data, sizeof g_last);
  g_hPrinter = hPrinter;
  g_hFreeLater = hFreeLater;
  g_cCalls++;
  return g_iAnswer;
}

extern "C" __attribute__((visibility("default"))) void CvxTestSetWarningAnswer(int iAnswer) { g_iAnswer = iAnswer; }

extern "C" __attribute__((visibility("default"))) int CvxTestTakeWarning(void* pRecord, HANDLE* phPrinter,
                                                                          HMODULE* phFreeLater) {
  if (pRecord != nullptr) std::memcpy(pRecord, &g_last, sizeof g_last);
  if (phPrinter != nullptr) *phPrinter = g_hPrinter;
  if (phFreeLater != nullptr) *phFreeLater = g_hFreeLater;
  int c = g_cCalls;
  g_cCalls = 0;
  return c;
}
