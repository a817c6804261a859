// A library with a global, linked into two fixture images: each image must
// get a copy of its own.

#pragma once

#include <Uefi.h>

extern UINT64 gTestCounter;

// Increments gTestCounter, prints it and publishes it (IMAGE_TEST_COUNTER)
// as the volatile variable VariableName.
EFI_STATUS EFIAPI PublishTestCounter(IN CONST CHAR16 *VariableName);
