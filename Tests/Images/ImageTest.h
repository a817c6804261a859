// What the fixture images of DxeImagesTest share with the test: the GUID
// they publish under and the records they exchange with it.

#pragma once

#include <Uefi.h>

// Vendor GUID of the counter variables, and the GUID of the action table.
#define IMAGE_TEST_GUID \
  { 0x5D0E8C3A, 0x41F2, 0x4B7E, { 0x9A, 0x61, 0x2C, 0x7B, 0x3E, 0x11, 0xD4, 0x08 } }
#define IMAGE_TEST_ACTION_GUID \
  { 0x5D0E8C3A, 0x41F2, 0x4B7E, { 0x9A, 0x61, 0x2C, 0x7B, 0x3E, 0x11, 0xD4, 0x09 } }

inline EFI_GUID gImageTestGuid = IMAGE_TEST_GUID;
inline EFI_GUID gImageTestActionGuid = IMAGE_TEST_ACTION_GUID;

// The volatile variables CounterA and CounterB: the image's counter after
// its entry incremented it, and where the image keeps it.
typedef struct {
  UINT64 Value;
  UINT64 Address;
} IMAGE_TEST_COUNTER;

// What ActionTestDxe does in its entry.
typedef enum : UINT32 {
  ImageTestReturn,      // returns Status
  ImageTestExit,        // gBS->Exit with Status and ExitData (copied into pool)
  ImageTestDeadLoop,    // CpuDeadLoop
  ImageTestStartImage,  // loads StartPath with gBS->LoadImage and starts it
  ImageTestSetUnload,   // sets its Unload function (which returns UnloadStatus), returns Status
} IMAGE_TEST_ACTION_KIND;

// The configuration table gImageTestActionGuid, which the test owns; the
// image fills in the second part.
typedef struct {
  IMAGE_TEST_ACTION_KIND Action;
  EFI_STATUS Status;
  EFI_STATUS ConstructorStatus;  // what ActionTestFirstConstructor returns
  EFI_STATUS UnloadStatus;
  CONST CHAR16 *ExitData;
  CONST CHAR16 *StartPath;
  // A character per step, in the order they ran: '1' and '2' for the two
  // constructors, 'E' for the entry, 'U' for the unload function; '!' when
  // Exit came back.
  CHAR8 Trace[16];
  EFI_STATUS StartStatus;  // ImageTestStartImage: of LoadImage, or else of StartImage
} IMAGE_TEST_ACTION;
