// What the user sees of an update on the console: the banner that says the
// flash is being rewritten, and a progress line per region.

#pragma once

#include <Uefi.h>

// Clears the screen and shows the banner in yellow, centred on the current
// mode's columns, with the cursor off; then back to white on black.
VOID ShowUpdateBanner(VOID);

// "\r<name>     (<percent>%)"; the last one of a region ends its line.
VOID ShowRegionProgress(IN CONST CHAR16 *Name, IN UINTN Percent);
VOID ShowRegionDone(IN CONST CHAR16 *Name);
