// Everything a UEFI driver sees of the UEFI specification: base types and
// the system, boot services and runtime services tables.

#pragma once

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiSpec.h>
