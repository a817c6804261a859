// Numbered files in the BMC's file store, and the sizes of their transfer
// (OEM command 0x92, sub-commands 0x09 write and 0x0A read).

#pragma once

#include <Base.h>

//
// Files
//
#define BMC_FILE_ATTRIBUTE_REGISTRY 25   // to the BMC
#define BMC_FILE_CURRENT_VALUES 26       // to the BMC
#define BMC_FILE_SETTING 27              // from the BMC
#define BMC_FILE_SETTING_RESULT 28       // to the BMC
#define BMC_FILE_CERT_REQUEST 43         // from the BMC
#define BMC_FILE_CERT_RESULT 44          // to the BMC
#define BMC_FILE_SILK_LABELS 0x2A        // from the BMC

//
// Transfer
//
// Payload bytes of one data request or reply.
#define BMC_FILE_CHUNK_SIZE 230
// The largest file a read accepts. Writes are not limited.
#define BMC_FILE_MAX_READ_SIZE 24576

// Steps of a transfer: the byte after the file number.
#define BMC_FILE_STEP_PREPARE 0x00
#define BMC_FILE_STEP_DATA 0x01
#define BMC_FILE_STEP_END 0x03

// Reply capacities the firmware offers for each request.
#define BMC_FILE_WRITE_REPLY_CAPACITY 7
#define BMC_FILE_READ_REPLY_CAPACITY 235
#define BMC_FILE_CHANGED_REPLY_CAPACITY 5
#define BMC_CHANGE_FINISHED_REPLY_CAPACITY 3

// In a read-prepare reply byte 3: the file does not exist. In a read-data
// reply byte 3: this is the last chunk.
#define BMC_FILE_READ_ABSENT 1
#define BMC_FILE_READ_LAST_CHUNK 1
