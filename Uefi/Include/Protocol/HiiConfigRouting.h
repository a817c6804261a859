// HII configuration routing protocol: moves configuration strings between forms and the drivers that own the settings.
// Only its identity is declared: no driver here calls its members.

#pragma once

#include <Uefi.h>

#define EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID \
  { 0x587E72D7, 0xCC50, 0x4F79, { 0x82, 0x09, 0xCA, 0x29, 0x1F, 0xC1, 0xA1, 0x0F } }

inline EFI_GUID gEfiHiiConfigRoutingProtocolGuid = EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID;

typedef struct _EFI_HII_CONFIG_ROUTING_PROTOCOL EFI_HII_CONFIG_ROUTING_PROTOCOL;
