// The private escapes the print processor and the UI plug-in send to the
// render plug-in on a job's printer DC: job settings (3880), page geometry
// (3881), pass information (3882), the cells of a sheet (3883) and the
// start-of-document prompts (3900). Every other escape goes to the core.
#pragma once

#include "commonrenderextn/frontend/oempdev.h"

BOOL BIsPrivateEscape(ULONG iEsc);
// The answer of a private escape: 1 when it was answered, 0 (with the
// thread error set) when a buffer is missing or too small, an input record
// has the wrong size, or the job's private DEVMODE part cannot be read.
ULONG UAnswerPrivateEscape(COemPdev* p, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
