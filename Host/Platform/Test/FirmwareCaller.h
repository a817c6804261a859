#pragma once

#include <Base.h>

// Fills a stack buffer and stops in CpuDeadLoop; never returns on the host.
UINTN FirmwareGiveUp(IN UINTN Value);
