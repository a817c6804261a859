// OemDisplay: the PCIe link results of every port index (socket x 20 +
// root port) after training, for the platform's setup screens. Boot-service
// access only: a copy stored non-volatile or with runtime access (by an
// older firmware) is deleted and written again as boot-service only.

#pragma once

#include <Uefi.h>

#define OEM_DISPLAY_NAME u"OemDisplay"
#define OEM_DISPLAY_GUID \
  { 0x6D30A9A3, 0x41C6, 0x477D, { 0x97, 0x5B, 0x2A, 0xC5, 0xBE, 0xF4, 0xB4, 0xC3 } }
#define OEM_DISPLAY_ATTRIBUTES EFI_VARIABLE_BOOTSERVICE_ACCESS

#define OEM_DISPLAY_PORT_COUNT 80

inline EFI_GUID gOemDisplayGuid = OEM_DISPLAY_GUID;

typedef struct {
  UINT8 LinkUp[OEM_DISPLAY_PORT_COUNT];        // 1 link up, 0 not
  UINT8 MaxLinkWidth[OEM_DISPLAY_PORT_COUNT];  // the configured maximum width (lanes)
  UINT8 LinkSpeed[OEM_DISPLAY_PORT_COUNT];     // the negotiated speed (generation), 0 none
} OEM_DISPLAY_DATA;

static_assert(OFFSET_OF(OEM_DISPLAY_DATA, MaxLinkWidth) == 80);
static_assert(OFFSET_OF(OEM_DISPLAY_DATA, LinkSpeed) == 160);
static_assert(sizeof(OEM_DISPLAY_DATA) == 240);

// What a port shows before its link was ever trained.
#define OEM_DISPLAY_DEFAULT_LINK_UP 0
#define OEM_DISPLAY_DEFAULT_MAX_LINK_WIDTH 1
#define OEM_DISPLAY_DEFAULT_LINK_SPEED 0
