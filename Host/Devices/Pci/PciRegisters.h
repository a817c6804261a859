// The configuration registers the PCI model gives behaviour to, in the
// model's own constants (docs/machine-model.md: the model never takes
// register offsets from the firmware's headers).

#pragma once

#include <cstdint>

namespace host::pci {

inline constexpr unsigned kConfigSize = 4096;
inline constexpr unsigned kConventionalSize = 256;

// The header common to both types.
inline constexpr unsigned kVendorId = 0x00;
inline constexpr unsigned kDeviceId = 0x02;
inline constexpr unsigned kCommand = 0x04;
inline constexpr unsigned kStatus = 0x06;
inline constexpr unsigned kRevision = 0x08;
inline constexpr unsigned kClassCode = 0x09;  // three bytes
inline constexpr unsigned kCacheLineSize = 0x0C;
inline constexpr unsigned kLatencyTimer = 0x0D;
inline constexpr unsigned kHeaderType = 0x0E;
inline constexpr unsigned kBar0 = 0x10;
inline constexpr unsigned kCapabilityPointer = 0x34;
inline constexpr unsigned kInterruptLine = 0x3C;
inline constexpr unsigned kInterruptPin = 0x3D;

// Type 0.
inline constexpr unsigned kSubsystemVendorId = 0x2C;
inline constexpr unsigned kSubsystemId = 0x2E;
inline constexpr unsigned kEndpointBars = 6;

// Type 1.
inline constexpr unsigned kBridgeBars = 2;
inline constexpr unsigned kPrimaryBus = 0x18;
inline constexpr unsigned kSecondaryBus = 0x19;
inline constexpr unsigned kSubordinateBus = 0x1A;
inline constexpr unsigned kSecondaryLatency = 0x1B;
inline constexpr unsigned kIoBase = 0x1C;           // base and limit, a byte each
inline constexpr unsigned kSecondaryStatus = 0x1E;
inline constexpr unsigned kMemoryBase = 0x20;       // base and limit, a word each
inline constexpr unsigned kPrefetchableBase = 0x24; // base and limit, a word each
inline constexpr unsigned kPrefetchableUpper = 0x28;  // base and limit upper dwords
inline constexpr unsigned kIoUpper = 0x30;            // base and limit upper words
inline constexpr unsigned kBridgeControl = 0x3E;

inline constexpr uint8_t kHeaderEndpoint = 0x00;
inline constexpr uint8_t kHeaderBridge = 0x01;
inline constexpr uint8_t kHeaderMultiFunction = 0x80;

// Command register.
inline constexpr uint16_t kCommandIo = 1u << 0;
inline constexpr uint16_t kCommandMemory = 1u << 1;
inline constexpr uint16_t kCommandBusMaster = 1u << 2;
inline constexpr uint16_t kCommandParity = 1u << 6;
inline constexpr uint16_t kCommandSerr = 1u << 8;
inline constexpr uint16_t kCommandInterruptDisable = 1u << 10;
inline constexpr uint16_t kCommandWritable =
    kCommandIo | kCommandMemory | kCommandBusMaster | kCommandParity | kCommandSerr |
    kCommandInterruptDisable;

// Status register: the capability-list bit, and the error bits that a
// write of 1 clears.
inline constexpr uint16_t kStatusCapabilities = 1u << 4;
inline constexpr uint16_t kStatusErrors = 0xF900;

// Bridge control: the bits a bridge of this model lets firmware set.
inline constexpr uint16_t kBridgeControlWritable = 0x007F;
inline constexpr uint16_t kBridgeControlSecondaryReset = 1u << 6;

// BAR encoding.
inline constexpr uint32_t kBarIo = 1u << 0;
inline constexpr uint32_t kBarMemory64 = 1u << 2;
inline constexpr uint32_t kBarPrefetchable = 1u << 3;

// Capabilities.
inline constexpr unsigned kFirstCapability = 0x40;
inline constexpr unsigned kFirstExtendedCapability = 0x100;
inline constexpr uint8_t kCapPowerManagement = 0x01;
inline constexpr uint8_t kCapMsi = 0x05;
inline constexpr uint8_t kCapMsix = 0x11;
inline constexpr uint8_t kCapPciExpress = 0x10;
inline constexpr uint16_t kExtCapAer = 0x0001;
inline constexpr uint16_t kExtCapAri = 0x000E;
inline constexpr uint16_t kExtCapSriov = 0x0010;

}  // namespace host::pci
