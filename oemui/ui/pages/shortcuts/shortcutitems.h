// The records of the Printing Shortcuts pages:
// - CCVDocFeatureItem, one item of the shortcut being shown: a feature of
//   the shortcut's "DocFeature" list in the helper document, with the
//   options the shortcut offers for it and the summary control the page
//   made for it;
// - CCVShortcutItem and CCVCustomShortcut, a custom shortcut a user saved
//   (its stored form and store are in customshortcuts.h).
//
// Both pages (plain and simplified) keep their items in the same record;
// the records are LocalAlloc'd and zero-filled, and so are their arrays and
// cells, so that VFreeShortcutItems (shortcutstabs.h) frees every one the
// same way.
#pragma once

#include "platform/base/wintypes.h"

// Control kinds of an item.
enum : INT {
  CV_ITEM_COMBO = 0,     // label and drop-down list
  CV_ITEM_CHECKBOX = 1,  // check box
  CV_ITEM_BUTTON = 2,    // push button ("DigitalPhotography")
  CV_ITEM_NUMBER = 5,    // number edit with its spin control ("Scaling", "Copies")
  CV_ITEM_FREED = 6,     // marks a record being freed
  CV_ITEM_HIDDEN = 8,    // no control: "hidden" "True" with exactly one option (simplified page)
  CV_ITEM_SLIDER = 9,    // print-quality slider (simplified page)
};

// A shortcut names at most this many features; one with more is unusable.
inline constexpr int CV_SHORTCUT_MAX_ITEMS = 15;
// The picture drawn for a shortcut without one of its own.
inline constexpr INT CV_SHORTCUT_DEFAULT_BITMAP = 345;

struct CCVDocFeatureItem {
  WCHAR szKeyword[256];      // DocFeature "name": the feature keyword
  INT iKind;                 // CV_ITEM_*
  INT iControlId;            // the summary control made for the item (500 up), 0 until then
  INT iLabelId;              // its partner control (the label), 0 when none
  INT iHolderId;             // the slot's picture holder, or the fixed holder of Scaling and Copies
  INT iLabelStringId;        // DocFeature "resource_id"
  INT iHelpId;               // DocFeature "help_id"
  WCHAR szHidden[256];       // DocFeature "hidden"
  INT cOptions;              // number of DocOption elements
  INT iSelected;             // index of the option chosen for the item now
  LPWSTR* ppszOptions;       // cOptions option keywords (DocOption "name")
  LPWSTR* ppszDisplay;       // cOptions display texts (built by the item half)
  INT** ppiBitmapIds;        // cOptions cells: DocOption "bitmap_id"
  DWORD** ppdwFlags;         // cOptions cells: an option is offered when its cell is set and holds 0
  INT iInitial;              // simplified page: the index the item starts with (the shortcut's own choice)
  WCHAR szDisabled[256];     // simplified page: DocFeature "Disabled"
  // Simplified page: index of the first entry of the item's drop-down that
  // is not one of the definition's options (entries a custom shortcut
  // records when it is saved); set when the drop-down is filled, 0 before.
  INT iFirstCustomEntry;
};

// One item of a custom shortcut: the extra drop-down entries the page held
// for the feature beyond the definition's options, each with the option
// keyword it stands for.
struct CCVShortcutItem {
  WCHAR szKeyword[256];  // feature keyword
  DWORD dwKind;          // the summary item's control kind
  INT cPairs;            // number of option pairs
  LPWSTR* ppszOptions;   // cPairs LocalAlloc'd WCHAR[256]: option keywords
  LPWSTR* ppszDisplay;   // cPairs LocalAlloc'd WCHAR[256]: display texts
};

// A custom shortcut while it is saved or read.
struct CCVCustomShortcut {
  WCHAR szName[256];       // its name (also the stored value's name)
  WCHAR szBaseName[256];   // the predefined shortcut it was made from
  INT cItems;              // number of items
  DWORD dwReserved;        // stored and read back; 0 for a new shortcut
  DWORD dwBitmapId;        // the base shortcut's picture for custom shortcuts ("custbitmap_id")
  CCVShortcutItem** ppItems;  // cItems LocalAlloc'd items (entries may be null)
};
