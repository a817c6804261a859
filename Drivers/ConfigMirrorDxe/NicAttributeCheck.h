// Checks on the per-port settings of the on-board network ports (EthConfig,
// AdaptiveLink, AutoNegotitation, LinkSpeed, SpeedAndFEC of ports 1 to 9)
// before a value from the BMC is accepted: the port must exist on this
// board, and the speed must suit the NIC type fitted. A refused value is
// dropped by the caller with a log line; the BMC is not told.

#pragma once

#include <Uefi.h>

#include <PlatformPcdTokens.h>

// The port bitmap the SoC I/O driver publishes.
#define NIC_PORT_BITMAP_PCD_TOKEN PCD_TOKEN_NIC_PORT_BITMAP

// Ports 1 to 8 belong to the first card; port 9 is the NIC of socket 2.
#define NIC_FIRST_CARD_PORT_COUNT 8
#define NIC_SOCKET2_PORT 9
#define NIC_SOCKET2 2

// What GetAttributePortNumber answers for a name without a port digit.
#define NIC_PORT_NONE 255

// Values of the OemNicType bytes (OemConfig 1018 and 1019).
#define NIC_TYPE_10G_25G 1
#define NIC_TYPE_OTHER_SPEEDS 2

// The digit after a leading "Port" or "Eth", else NIC_PORT_NONE.
UINT8 EFIAPI GetAttributePortNumber(IN CONST CHAR8 *Name);

// "Port" and a digit 1..9, and "LinkSpeed" in the name.
BOOLEAN EFIAPI IsPortLinkSpeedAttribute(IN CONST CHAR8 *Name);

// A name of a per-port setting: it contains "SpeedAndFEC",
// "AutoNegotitation", "AdaptiveLink" or "ConfigSwitch", or it is a
// IsPortLinkSpeedAttribute name.
BOOLEAN EFIAPI IsNicPortAttribute(IN CONST CHAR8 *Name);

// TRUE when Value does not suit the NIC type of the port of Name: a
// LinkSpeed value when IsLinkSpeed, a SpeedAndFEC value otherwise. "NotSet"
// suits every existing port of ports 1 to 8; port 9 and names without a
// port are refused.
BOOLEAN EFIAPI IsNicPortValueRefused(IN CONST CHAR8 *Name, IN CONST CHAR8 *Value,
                                     IN UINT8 NicType0, IN UINT8 NicType1,
                                     IN BOOLEAN IsLinkSpeed);

// Whether the NIC of socket 2 (port 9) may be configured. FALSE at once when
// setup disabled it (bit 2 of the block's NIC disable byte); otherwise the
// CPLD is asked whether it is present. The meaning of the CPLD's reply
// byte is not settled, so the answer is FALSE either way and the port-9
// settings stay refused.
BOOLEAN EFIAPI MorvaneGetNicPresentFromCpld(VOID);

// The whole check of one string setting whose record was found: the port
// check for a NIC port attribute, then the value check for SpeedAndFEC and
// LinkSpeed names. TRUE when the value is to be dropped. Names that are no
// NIC port attribute are never refused.
BOOLEAN EFIAPI IsNicAttributeRefused(IN CONST CHAR8 *Name, IN CONST CHAR8 *Value,
                                     IN UINT8 NicType0, IN UINT8 NicType1);
