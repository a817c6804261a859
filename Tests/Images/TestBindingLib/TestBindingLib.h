// The driver binding of the two driver-model fixture images: each image
// links its own copy, so each has its own binding and configuration.

#pragma once

#include <Uefi.h>

#include "../ImageTest.h"

// The entry of a binding image: takes the configuration of Slot from the
// test's table (IMAGE_TEST_BINDINGS), or the slot's defaults without one,
// installs the binding on ImageHandle and an Unload function that lets the
// core stop the driver, and makes a test controller if asked to.
EFI_STATUS EFIAPI TestBindingEntry(IN EFI_HANDLE ImageHandle, IN IMAGE_TEST_BINDING_SLOT Slot);
