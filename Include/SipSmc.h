// Function identifiers of the secure firmware's SiP services. Each is an
// SMC32 fast call (bit 31 set, bit 30 clear, owner 3 = SiP): the identifier
// in x0, the caller's arguments in x1..x3, every other argument 0. Make the
// calls with SipSmcCall (<Library/PlatformSupport/SipCall.h>).

#pragma once

#include <Base.h>

// x1 = physical address of the APEI context; made once, when every APEI
// table was installed. The result is not read.
#define SIP_SMC_APEI_CONTEXT 0x83000100U
// No arguments; made once in the ExitBootServices callback of the
// end-of-POST notifier. The result is not read.
#define SIP_SMC_END_OF_POST 0x83000101U
// No arguments; hands an unfinished battery-backed save to the secure
// firmware, which continues it and powers the system off.
#define SIP_SMC_BACKUP_CONTINUE 0x83000106U
// x1 = socket, x2 = address of the network-engine firmware buffer, x3 =
// address of the socket's NCL block. The result is not read.
#define SIP_SMC_NIC_ENGINE_START 0x83000200U
// x1 = physical address of the 4 MB work buffer, x2 = compute-die state (1
// or 0). x0 on return is a status, only logged.
#define SIP_SMC_CORE_SELF_TEST 0x83000400U
