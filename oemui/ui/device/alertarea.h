// The alert area of a property page: the alert window that takes the place
// of the page's placeholder (IDC_STATIC_ALERTWND) and lists the device's
// alerts as the plug-in object reports them, and the refresh button
// (IDC_BUTTON_REFRESHALERTS) beside it. Every page that shows printer alerts
// sets its area up here.
#pragma once

#include "oemui/ui/device/alertwnd.h"
#include "platform/windows.h"

class CCVOemUI;

// Sets up the alert area of the page hDlg. With the plug-in's device status
// on, an alert window named for the printer's driver version takes the
// placeholder's rectangle (the placeholder goes), listens to the plug-in's
// status and the refresh button shows with the status icon; without it the
// placeholder and the button are disabled and hidden; without automatic
// configuration the refresh button is disabled. Then the loaded-media status
// is refreshed once. *ppWnd is the page's alert window: one it held before
// goes first, the new one is kept there, and it listens until the page
// deletes it (BDestroy, then delete). TRUE when the window listens.
BOOL BSetupAlertArea(CCVAlertWnd** ppWnd, HANDLE hPrinter, HWND hDlg, CCVOemUI* pPlugin);
