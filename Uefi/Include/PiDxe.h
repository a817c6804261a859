// Everything a DXE driver sees of the UEFI and platform initialization
// definitions: the UEFI tables, the HOBs and the DXE services.

#pragma once

#include <Uefi.h>
#include <Pi/PiMultiPhase.h>
#include <Pi/PiHob.h>
#include <Pi/PiDxeCis.h>
