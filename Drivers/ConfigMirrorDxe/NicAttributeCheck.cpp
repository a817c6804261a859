// Port and NIC-type checks on the per-port network settings the BMC sends.

#include "NicAttributeCheck.h"

#include <BootConfigBlock.h>
#include <CpldCommands.h>
#include <Library/BaseLib.h>
#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>

namespace {

// Decides whether a network port setting may be accepted, from its name, its value and the NIC
// types passed in. IsNicAttributeRefused is the full check: it lets unrelated names through, then
// tests the port, and looks at the value last, for speed settings only. The port comes from a
// single digit in the name, and its presence from a PCD bitmap or, for port 9, from
// MorvaneGetNicPresentFromCpld. The keys here are matched anywhere in a name, with case and
// spelling exactly as written.
constexpr CONST CHAR8 *mPortAttributeKeys[] = {"SpeedAndFEC", "AutoNegotitation", "AdaptiveLink",
                                               "ConfigSwitch"};

// The SpeedAndFEC and LinkSpeed values of the 10G/25G NIC type.
constexpr CONST CHAR8 *mSpeedAndFec10G25G[] = {"10GBASE", "10GNO",   "10GAUTO", "25GRS",
                                              "25GBASE", "25GNO", "25GAUTO"};
constexpr CONST CHAR8 *mLinkSpeed10G25G[] = {"10G", "25G"};

// Count is deduced from the array itself, so a table can grow without a separate length to
// maintain.
template <UINTN Count>
BOOLEAN IsOneOf(CONST CHAR8 *Value, CONST CHAR8 *CONST (&Table)[Count]) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (AsciiStrCmp(Value, Table[Index]) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN StartsWith(CONST CHAR8 *Name, CONST CHAR8 *Prefix) {
  return AsciiStrnCmp(Name, Prefix, AsciiStrLen(Prefix)) == 0 ? TRUE : FALSE;
}

BOOLEAN Contains(CONST CHAR8 *Name, CONST CHAR8 *Key) {
  return AsciiStrStr(Name, Key) != NULL ? TRUE : FALSE;
}

// Whether the port exists on this board by the SoC I/O driver's bitmap.
// Only ports 1 to 8 have a bit.
BOOLEAN IsPortInBitmap(UINT8 Port) {
  // The range test also keeps the shift below within 0 to 7 and rejects NIC_PORT_NONE. Port 3, for
  // example, tests bit 2, mask 0x04.
  if (Port < 1 || Port > NIC_FIRST_CARD_PORT_COUNT) {
    return FALSE;
  }
  UINT8 Bitmap = LibPcdGet8(NIC_PORT_BITMAP_PCD_TOKEN);
  return (Bitmap & (1U << (Port - 1))) != 0 ? TRUE : FALSE;
}

}  // namespace

UINT8 EFIAPI GetAttributePortNumber(IN CONST CHAR8 *Name) {
  if (Name == NULL) {
    return NIC_PORT_NONE;
  }
  CHAR8 Digit;
  if (StartsWith(Name, "Port")) {
    // Reading this character is within the string: after a matching prefix it is at worst the
    // terminator, which the digit test rejects. Only one digit counts, so "Port12" gives port 1.
    Digit = Name[4];
  } else if (StartsWith(Name, "Eth")) {
    Digit = Name[3];
  } else {
    return NIC_PORT_NONE;
  }
  if (Digit < '0' || Digit > '9') {
    return NIC_PORT_NONE;
  }
  return (UINT8)(Digit - '0');
}

BOOLEAN EFIAPI IsPortLinkSpeedAttribute(IN CONST CHAR8 *Name) {
  if (Name == NULL || !StartsWith(Name, "Port")) {
    return FALSE;
  }
  // Port 0 is excluded here, although GetAttributePortNumber would return 0 for it.
  if (Name[4] < '1' || Name[4] > '9') {
    return FALSE;
  }
  return Contains(Name, "LinkSpeed");
}

BOOLEAN EFIAPI IsNicPortAttribute(IN CONST CHAR8 *Name) {
  if (Name == NULL) {
    return FALSE;
  }
  for (CONST CHAR8 *Key : mPortAttributeKeys) {
    if (Contains(Name, Key)) {
      return TRUE;
    }
  }
  return IsPortLinkSpeedAttribute(Name);
}

BOOLEAN EFIAPI IsNicPortValueRefused(IN CONST CHAR8 *Name, IN CONST CHAR8 *Value,
                                     IN UINT8 NicType0, IN UINT8 NicType1,
                                     IN BOOLEAN IsLinkSpeed) {
  if (Name == NULL || Value == NULL) {
    return TRUE;
  }
  UINT8 Port = GetAttributePortNumber(Name);
  if (Port == NIC_PORT_NONE) {
    return TRUE;
  }
  if (AsciiStrCmp(Value, "NotSet") == 0) {
    return FALSE;
  }
  if (Port == NIC_SOCKET2_PORT) {
    return TRUE;
  }

  UINT8 NicType = Port <= NIC_FIRST_CARD_PORT_COUNT ? NicType0 : NicType1;
  // The two settings spell speeds differently: "25G" is a link speed, while SpeedAndFEC uses forms
  // such as "25GRS".
  BOOLEAN Is10G25GValue =
      IsLinkSpeed ? IsOneOf(Value, mLinkSpeed10G25G) : IsOneOf(Value, mSpeedAndFec10G25G);
  switch (NicType) {
    case NIC_TYPE_10G_25G:
      return Is10G25GValue ? FALSE : TRUE;
    case NIC_TYPE_OTHER_SPEEDS:
      // This type accepts whatever the 10G/25G table does not list, even an unknown text. Link
      // speed "25G" is thus accepted for type 1 and refused for type 2.
      return Is10G25GValue ? TRUE : FALSE;
    default:
      return TRUE;
  }
}

BOOLEAN EFIAPI MorvaneGetNicPresentFromCpld(VOID) {
  // Bit 2 (mask 0x04) belongs to socket 2; when it is set the CPLD is not contacted at all.
  if ((BootConfigRead(BootConfigNicDisable) & (1U << NIC_SOCKET2)) != 0) {
    DEBUG((DEBUG_ERROR, "chip %d NCL disabled by setup\n", NIC_SOCKET2));
    return FALSE;
  }

  UINT32 Command = CPLD_SMC_COMMAND_FOR_SOCKET(CPLD_CMD_NIC_PRESENT, NIC_SOCKET2);
  UINT8 Reply = 0;
  UINT8 ReplyLength = sizeof(Reply);
  EFI_STATUS Status = CpldSmcWriteTransaction(&Command, 0, NULL, &Reply, &ReplyLength);
  if (EFI_ERROR(Status)) {
    // A failed transaction is only logged, because the result below does not depend on it.
    DEBUG((DEBUG_ERROR, "[%a][%dL] ExecuteCPLDSmcCmd:%r\n", __func__, __LINE__, Status));
  }

  DEBUG((DEBUG_ERROR, "Nic %d is %a\n", NIC_SOCKET2, "not present"));
  return FALSE;
}

BOOLEAN EFIAPI IsNicAttributeRefused(IN CONST CHAR8 *Name, IN CONST CHAR8 *Value,
                                     IN UINT8 NicType0, IN UINT8 NicType1) {
  if (Name == NULL || Value == NULL) {
    return TRUE;
  }
  // This test must come first, or settings that carry no port digit would be refused by the port
  // check.
  if (!IsNicPortAttribute(Name)) {
    return FALSE;
  }

  // A port setting without a digit yields NIC_PORT_NONE, which the bitmap check turns into a
  // refusal.
  UINT8 Port = GetAttributePortNumber(Name);
  if (Port == NIC_SOCKET2_PORT) {
    if (!MorvaneGetNicPresentFromCpld()) {
      return TRUE;
    }
  } else if (!IsPortInBitmap(Port)) {
    return TRUE;
  }

  // SpeedAndFEC is tested first, so a name that also contains "LinkSpeed" is judged by the
  // SpeedAndFEC table.
  if (Contains(Name, "SpeedAndFEC")) {
    return IsNicPortValueRefused(Name, Value, NicType0, NicType1, FALSE);
  }
  if (IsPortLinkSpeedAttribute(Name)) {
    return IsNicPortValueRefused(Name, Value, NicType0, NicType1, TRUE);
  }
  // The remaining port settings, such as AdaptiveLink, pass with any value once their port is
  // accepted.
  return FALSE;
}
