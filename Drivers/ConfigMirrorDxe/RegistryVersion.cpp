// The registry version query: which registry version the BMC holds.
//
// Two forms, each an OEM request whose reply starts with the enterprise
// number; the version text sits at the end of the reply:
//   form 1  command 0x92, IANA, 0x5C, 0x00, 0x06; 9 reply bytes, text at 4..8
//   form 2  command 0x93, IANA, 0x38, 0x52, 0x00, 0x01, 0xFF, 0x00, 0x00,
//           0x06, 0x00; 13 reply bytes, text at 8..12

#include "RegistryPublish.h"

#include <IpmiOemCommands.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/IpmiInterfaceLib.h>
#include <PlatformBuildSettings.h>

#include "AttributeRegistryData.h"
#include "RegistryPublishInternal.h"

namespace {

constexpr UINTN mVersionLength = sizeof(ATTRIBUTE_REGISTRY_VERSION) - 1;
static_assert(mVersionLength == 5, "the replies carry five version characters");

constexpr UINTN mMaxRequestLength = 16;
constexpr UINTN mMaxReplyLength = 13;

typedef struct {
  UINT8 Command;
  UINT8 Request[mMaxRequestLength];  // after the enterprise number
  UINT8 RequestLength;
  UINT8 ReplyLength;  // the whole reply, the enterprise number included
  UINT8 VersionAt;    // reply byte of the first version character
} VERSION_QUERY_FORM;

constexpr VERSION_QUERY_FORM mForm1 = {
    IPMI_OEM_CMD_BIOS_SERVICE, {IPMI_OEM_SUB_REGISTRY_VERSION, 0x00, 0x06}, 3, 9, 4};
constexpr VERSION_QUERY_FORM mForm2 = {
    IPMI_OEM_CMD_PROPERTY_SERVICE,
    {IPMI_OEM_SUB_FIELD_QUERY, 0x52, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x06, 0x00},
    9,
    13,
    8};
static_assert(mForm1.VersionAt + mVersionLength == mForm1.ReplyLength);
static_assert(mForm2.VersionAt + mVersionLength == mForm2.ReplyLength);
static_assert(mForm2.ReplyLength <= mMaxReplyLength);

CONST VERSION_QUERY_FORM *SelectForm(VOID) {
  SETUP_VAR_DATA Setup;
  EFI_STATUS Status = ReadSetupRecord(&Setup);
  if (EFI_ERROR(Status) || Setup.RegistryVersionForm != 0) {
    DEBUG((DEBUG_ERROR, "Enter CheckRegistryVersionV3\n"));
    return &mForm1;
  }
  DEBUG((DEBUG_ERROR, "Enter CheckRegistryVersion\n"));
  return &mForm2;
}

}  // namespace

BOOLEAN EFIAPI CheckRegistryVersion(VOID) {
  CONST VERSION_QUERY_FORM *Form = SelectForm();

  UINT8 Request[IPMI_OEM_IANA_LENGTH + mMaxRequestLength];
  for (UINTN Index = 0; Index < IPMI_OEM_IANA_LENGTH; Index++) {
    Request[Index] = IpmiOemIanaByte(MAKER_IANA_ENTERPRISE_NUMBER, Index);
  }
  CopyMem(&Request[IPMI_OEM_IANA_LENGTH], Form->Request, Form->RequestLength);

  UINT8 Reply[mMaxReplyLength];
  ZeroMem(Reply, sizeof(Reply));
  UINT8 ReplyLength = Form->ReplyLength;
  IPMI_CMD_HEADER Header = {(UINT8)(IPMI_NETFN_OEM << 2), Form->Command};
  EFI_STATUS Status = IpmiLibLpcExecuteIpmiCmd(
      Header, Request, (UINT8)(IPMI_OEM_IANA_LENGTH + Form->RequestLength), Reply, &ReplyLength);
  DEBUG((DEBUG_ERROR, "Execute Status = %r \n", Status));

  BOOLEAN Same = FALSE;
  if (!EFI_ERROR(Status)) {
    // A reply cut short holds no version text: it counts as another one.
    if (ReplyLength != Form->ReplyLength) {
      DEBUG((DEBUG_ERROR, "Registry version reply of %d bytes, %d expected\n", ReplyLength,
             Form->ReplyLength));
    } else {
      CHAR8 Version[mVersionLength + 1];
      CopyMem(Version, &Reply[Form->VersionAt], mVersionLength);
      Version[mVersionLength] = '\0';
      DEBUG((DEBUG_ERROR, "Get version\n"));
      DEBUG((DEBUG_ERROR, "%a\n", Version));
      Same = AsciiStriCmp(Version, ATTRIBUTE_REGISTRY_VERSION) == 0 ? TRUE : FALSE;
    }
  }

  if (Same) {
    DEBUG((DEBUG_ERROR, "The registry file version no changed\n"));
  } else {
    DEBUG((DEBUG_ERROR, "The registry file is not exist or the version changed\n"));
  }
  return Same;
}
