// The UEFI base types and the system, boot services and runtime services
// tables: everything a UEFI driver includes first.

#pragma once

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiSystemTable.h>
