// What the fixture images share with their tests: the GUIDs they publish
// under and the records they exchange with them.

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

//
// The driver-model fixture images BindingATestDxe and BindingBTestDxe
// (TestBindingLib): each installs one driver binding, which manages the
// handles carrying the protocol its configuration names.
//

// The configuration table (IMAGE_TEST_BINDINGS), which the test owns.
#define IMAGE_TEST_BINDING_GUID \
  { 0x5D0E8C3A, 0x41F2, 0x4B7E, { 0x9A, 0x61, 0x2C, 0x7B, 0x3E, 0x11, 0xD4, 0x0A } }
// A test controller: the protocol a controller carries for the images to
// manage (its interface is whatever the installer likes).
#define IMAGE_TEST_CONTROLLER_GUID \
  { 0x5D0E8C3A, 0x41F2, 0x4B7E, { 0x9A, 0x61, 0x2C, 0x7B, 0x3E, 0x11, 0xD4, 0x0B } }
// On each child handle a bus-like driver creates; the interface is the
// driver's IMAGE_TEST_BINDING_RECORD.
#define IMAGE_TEST_CHILD_GUID \
  { 0x5D0E8C3A, 0x41F2, 0x4B7E, { 0x9A, 0x61, 0x2C, 0x7B, 0x3E, 0x11, 0xD4, 0x0C } }
// What a device-like driver installs on the controller it manages; the
// interface is its IMAGE_TEST_BINDING_RECORD.
#define IMAGE_TEST_STARTED_GUID \
  { 0x5D0E8C3A, 0x41F2, 0x4B7E, { 0x9A, 0x61, 0x2C, 0x7B, 0x3E, 0x11, 0xD4, 0x0D } }

inline EFI_GUID gImageTestBindingGuid = IMAGE_TEST_BINDING_GUID;
inline EFI_GUID gImageTestControllerGuid = IMAGE_TEST_CONTROLLER_GUID;
inline EFI_GUID gImageTestChildGuid = IMAGE_TEST_CHILD_GUID;
inline EFI_GUID gImageTestStartedGuid = IMAGE_TEST_STARTED_GUID;

typedef enum : UINT32 {
  ImageTestBindingA,  // BindingATestDxe
  ImageTestBindingB,  // BindingBTestDxe
  ImageTestBindingCount
} IMAGE_TEST_BINDING_SLOT;

// What one binding image does. Without the configuration table an image
// takes its defaults, which make a small tree for a board: A makes a test
// controller in its entry and manages it as a bus with one child (Version
// 0x10, BY_DRIVER); B manages that child (Version 0x10, BY_DRIVER |
// EXCLUSIVE).
typedef struct {
  UINT32 Version;
  UINT32 OpenAttributes;  // how Supported and Start open Binds
  EFI_GUID Binds;         // the protocol a handle must carry to be managed
  // Start creates one child handle carrying IMAGE_TEST_CHILD_GUID (and
  // opens Binds BY_CHILD_CONTROLLER for it), as a bus driver does; else it
  // installs IMAGE_TEST_STARTED_GUID on the controller.
  BOOLEAN CreatesChild;
  // The entry installs a test controller (IMAGE_TEST_CONTROLLER_GUID and a
  // vendor device path) on a new handle, as a bus driver of the platform
  // would.
  BOOLEAN MakesController;
  EFI_STATUS EntryStatus;  // what the entry returns once the binding is in
  EFI_STATUS StopStatus;   // an error: Stop refuses with it and lets nothing go
  // Filled in by the image.
  UINT32 SupportedCalls;
  UINT32 StartCalls;
  UINT32 StopCalls;
  EFI_HANDLE BindingHandle;
} IMAGE_TEST_BINDING;

typedef struct {
  IMAGE_TEST_BINDING Driver[ImageTestBindingCount];
} IMAGE_TEST_BINDINGS;

// The pool record a started driver keeps for each controller or child.
#define IMAGE_TEST_BINDING_RECORD_SIGNATURE 0x444E4254u  // "TBND"
typedef struct {
  UINT32 Signature;
  UINT32 Slot;  // the IMAGE_TEST_BINDING_SLOT of the driver
  EFI_HANDLE Controller;
} IMAGE_TEST_BINDING_RECORD;
