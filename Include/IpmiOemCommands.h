// The OEM IPMI commands this system sends to the BMC, and their
// sub-commands. Each user defines the payloads of its own sub-commands.
//
// OEM requests use NetFn 0x30. With commands 0x92 and 0x93 the request and
// the reply start with the maker's enterprise number (three bytes, least
// significant first) and the request goes on with a sub-command byte;
// command 0x90 carries no such prefix.

#pragma once

#include <Base.h>

#include <PlatformBuildSettings.h>

#define IPMI_NETFN_OEM 0x30

//
// Commands
//
// NIC MAC address report; BMC text query. No enterprise-number prefix.
#define IPMI_OEM_CMD_DIRECT 0x90
// BIOS services: files, uploads, records, logs.
#define IPMI_OEM_CMD_BIOS_SERVICE 0x92
// BMC properties and fields.
#define IPMI_OEM_CMD_PROPERTY_SERVICE 0x93

// TRUE for the commands whose request and reply start with the enterprise
// number.
constexpr BOOLEAN IpmiOemCommandHasIana(UINT8 Cmd) {
  return (Cmd == IPMI_OEM_CMD_BIOS_SERVICE || Cmd == IPMI_OEM_CMD_PROPERTY_SERVICE) ? TRUE
                                                                                    : FALSE;
}

// The enterprise-number prefix: its length, and byte Index (0 = least
// significant) of a number.
#define IPMI_OEM_IANA_LENGTH 3
constexpr UINT8 IpmiOemIanaByte(UINT32 EnterpriseNumber, UINTN Index) {
  return (UINT8)(EnterpriseNumber >> (8 * Index));
}
// Where the sub-command sits in a request of command 0x92 or 0x93.
#define IPMI_OEM_SUB_COMMAND_OFFSET IPMI_OEM_IANA_LENGTH

//
// Sub-commands of IPMI_OEM_CMD_BIOS_SERVICE (0x92)
//
#define IPMI_OEM_SUB_SMBIOS_UPLOAD 0x04       // start, chunks, end
#define IPMI_OEM_SUB_DEVICE_STATUS 0x05       // core isolation, BIST, PCIe link records
#define IPMI_OEM_SUB_FILE_WRITE 0x09          // prepare, data, finish
#define IPMI_OEM_SUB_FILE_READ 0x0A           // prepare, data, end
#define IPMI_OEM_SUB_CHANGE_FINISHED 0x0B     // the setting change is finished
#define IPMI_OEM_SUB_FILE_CHANGED 0x0C        // has the setting file changed?
#define IPMI_OEM_SUB_OPERATION_LOG 0x0F       // one operation-log record
#define IPMI_OEM_SUB_FAULT_RECORD 0x17        // fault records, PCIe memory aperture records
#define IPMI_OEM_SUB_ERROR_RECORD 0x18        // error records
#define IPMI_OEM_SUB_INTERNAL_ERROR 0x21      // internal-error flags
#define IPMI_OEM_SUB_VIRTUAL_MEDIA 0x25       // deployment-tool media: mount, unmount, flag
#define IPMI_OEM_SUB_ADMIN_PASSWORD 0x47      // administrator password hand-over
#define IPMI_OEM_SUB_REGISTRY_VERSION 0x5C    // attribute registry version, form 1

//
// Sub-commands of IPMI_OEM_CMD_PROPERTY_SERVICE (0x93)
//
#define IPMI_OEM_SUB_PROPERTY_SET 0x35        // BMC property set
#define IPMI_OEM_SUB_PROPERTY_GET 0x36        // BMC property get
#define IPMI_OEM_SUB_FIELD_QUERY 0x38         // registry version (form 2), power-supply fields
#define IPMI_OEM_SUB_FRU_ID 0x3B              // FRU identifier of a device

// The header of a BIOS-service request.
#define IPMI_OEM_BIOS_SERVICE_NETFN_LUN ((UINT8)(IPMI_NETFN_OEM << 2))
