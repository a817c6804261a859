// Dynamic PCD tokens of the platform build that more than one driver reads
// or writes. Each comment gives the type and who sets the value.

#pragma once

// CHAR8 * (pointer PCD): the BMC's display name chosen by the platform
// build; NULL when none is configured.
#define PCD_TOKEN_CUSTOM_BMC_NAME 8

// BOOLEAN: the custom BMC name of token 8 is in use.
#define PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED 9

// UINT8, set by the SoC I/O driver: bit n - 1 set means on-board network
// port n exists.
#define PCD_TOKEN_NIC_PORT_BITMAP 16
