// What the sources of the registry publication share among themselves,
// and the builders the tests drive with tables of their own.

#pragma once

#include <Uefi.h>

#include <OemSetupVariables.h>

#include <cjson/cJSON.h>

#include "AttributeRecord.h"
#include "SetupRecords.h"

// The tables a registry is built from, each ended by its all-NULL record.
typedef struct {
  CONST ATTRIBUTE_RECORD *Attributes;
  CONST MENU_RECORD *Menus;
  CONST DEPENDENCY_RECORD *Dependencies;
} REGISTRY_TABLES;

// The registry object of the active records of Tables, in table order,
// with the CPU0 PCIe port menus filtered by Setup bytes 90 and 91 and the
// texts carrying the custom BMC name when it is in use. NULL when cJSON
// ran out of pool (nothing half-built is handed out).
cJSON *EFIAPI CreateRegistryObject(IN CONST REGISTRY_TABLES *Tables);

// The current-values object of the active attributes of Attributes (ended
// by a NULL AttributeName). NULL without pool.
cJSON *EFIAPI CreateCurrentValueObject(IN CONST ATTRIBUTE_RECORD *Attributes);

// Prints Document unformatted, deletes it and sends the text as BMC file
// FileId. *Sent tells whether the text was built and the write attempted;
// the status of the write, or EFI_OUT_OF_RESOURCES when there was no text.
EFI_STATUS EFIAPI SendJsonFile(IN cJSON *Document, IN UINT8 FileId, OUT BOOLEAN *Sent);

//
// The CPU0 PCIe port menus ("CPU0Pcie-Port<n>", n = 0..19) that the lane
// split hides: bit n set hides port n.
//
#define CPU0_PCIE_PORT_MENU_PREFIX "CPU0Pcie-Port"
#define CPU0_PCIE_PORT_COUNT 20

// The ports hidden by Setup bytes 90 and 91, or none (logged) when Setup
// cannot be read.
UINT32 EFIAPI ReadHiddenCpu0PortMenus(VOID);

// TRUE when MenuName is a CPU0 PCIe port menu whose bit is set in Hidden.
BOOLEAN EFIAPI IsHiddenPortMenu(IN CONST CHAR8 *MenuName, IN UINT32 Hidden);

