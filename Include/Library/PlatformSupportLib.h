// Platform support library: gated debug output, bounded memory operations,
// CPLD register access, the hardware random source, secure firmware calls,
// and the BMC client with its file transfer and operation log.

#pragma once

#include <Library/PlatformSupport/BmcFileTransfer.h>
#include <Library/PlatformSupport/CpldAccess.h>
#include <Library/PlatformSupport/DebugSerialPort.h>
#include <Library/PlatformSupport/IpmiInterfaceLib.h>
#include <Library/PlatformSupport/MemOps.h>
#include <Library/PlatformSupport/OemSetupReader.h>
#include <Library/PlatformSupport/OperationLog.h>
#include <Library/PlatformSupport/RandomSource.h>
#include <Library/PlatformSupport/SipCall.h>
