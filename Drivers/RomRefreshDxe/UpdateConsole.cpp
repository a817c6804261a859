/*
 * Draws the update screen through the UEFI console. The banner is positioned row by row and leaves
 * the cursor on a fresh line, where the progress functions then rewrite a single line per region.
 * No state is kept here, so the caller shows the banner first and ends each region with the done
 * call.
 */
#include "UpdateConsole.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/SimpleTextOut.h>

namespace {

// Each line is at most 61 characters with its line feed; the banner is
// centred on that width.
constexpr UINTN mBannerWidth = 61;

constexpr CHAR16 mStars[] = u"************************************************************\n";
constexpr CHAR16 mTitle[] = u"*                  Quornal Flash Update                    *\n";
constexpr CHAR16 mNotice1[] = u"*   Only images of this board's BIOS line are accepted.    *\n";
constexpr CHAR16 mNotice2[] = u"*   Blocks that differ from the flash are rewritten.       *\n";
constexpr CHAR16 mWarning[] = u"Warning: System is in Flash Updating Mode !\n";
constexpr CHAR16 mDoNotShutDown[] = u"Please don't shutdown system during erasing/programming flash!\n";

// ARRAY_SIZE counts the terminating null, hence the + 1.
static_assert(ARRAY_SIZE(mStars) == mBannerWidth + 1);
static_assert(ARRAY_SIZE(mTitle) == mBannerWidth + 1);
static_assert(ARRAY_SIZE(mNotice1) == mBannerWidth + 1);
static_assert(ARRAY_SIZE(mNotice2) == mBannerWidth + 1);

constexpr CONST CHAR16 *mBanner[] = {mStars, mTitle, mNotice1, mNotice2, mStars, mWarning, mDoNotShutDown};

}  // namespace

VOID ShowUpdateBanner(VOID) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  if (ConOut == NULL) {
    return;
  }
  ConOut->SetAttribute(ConOut, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLACK));
  UINTN Columns = 0;
  UINTN Rows = 0;
  // With no usable mode the width counts as 0, which puts the banner at the left edge.
  if (ConOut->Mode == NULL || EFI_ERROR(ConOut->QueryMode(ConOut, (UINTN)ConOut->Mode->Mode, &Columns, &Rows))) {
    Columns = 0;
  }
  // On 80 columns this gives (80 - 61) / 2 = 9.
  UINTN Column = Columns > mBannerWidth ? (Columns - mBannerWidth) / 2 : 0;
  ConOut->ClearScreen(ConOut);
  ConOut->EnableCursor(ConOut, FALSE);
  for (UINTN Row = 0; Row < ARRAY_SIZE(mBanner); Row++) {
    ConOut->SetCursorPosition(ConOut, Column, Row);
    ConOut->OutputString(ConOut, mBanner[Row]);
  }
  ConOut->OutputString(ConOut, u"\n");
  ConOut->SetAttribute(ConOut, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLACK));
}

VOID ShowRegionProgress(IN CONST CHAR16 *Name, IN UINTN Percent) {
  // The carriage return without a line feed makes the next call overwrite this line.
  Print(u"\r%s     (%d%%)", Name, (INT32)Percent);
}

VOID ShowRegionDone(IN CONST CHAR16 *Name) { Print(u"\r%s     (%d%%)\n", Name, 100); }
