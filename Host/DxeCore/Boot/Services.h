// The members of the EFI_BOOT_SERVICES table. Each acts on
// BootServices::Current(); the ones that allocate for their caller or record
// who called take the caller's image from their own return address.

#pragma once

#include <Uefi.h>

#include <cstdint>
#include <string>

#include "Host/DxeCore/Boot/BootServices.h"

namespace host::dxe {

// Declares the functions that images reach through the boot services table, with the bodies
// grouped by the source file named above each block. They are static because a table entry is a
// plain function pointer with no room for an object, so the instance has to come from Enter, and a
// null from it leaves nothing to act on. Being nested in BootServices gives them access to its
// private members. The groups lean on each other: the TPL set by RaiseTPL decides when an event's
// notify runs, and Stall and WaitForEvent move the virtual clock that timers expire on.
struct BootServices::Services {
  // The instance to act on, or nullptr when boot services have ended (the
  // call is recorded as a kService fault).
  static BootServices* Enter(const char* service);

  static void Fill(EFI_BOOT_SERVICES& table);

  // Task priority (Events.cpp).
  static EFI_TPL EFIAPI RaiseTPL(EFI_TPL NewTpl);
  // Lowering the TPL runs the notifies held back above the new level, highest first, before the
  // call returns. A level above the current one is refused: at TPL_NOTIFY,
  // RestoreTPL(TPL_HIGH_LEVEL) leaves TPL_NOTIFY in place and records a fault.
  static VOID EFIAPI RestoreTPL(EFI_TPL OldTpl);

  // Memory (Memory.cpp).
  static EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                         UINTN Pages, EFI_PHYSICAL_ADDRESS* Memory);
  static EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
  // Callers must step through the map by DescriptorSize, which may be larger than
  // sizeof(EFI_MEMORY_DESCRIPTOR). MapKey stands for the map as it was at this call, so an
  // allocation made afterwards can make it stale for ExitBootServices.
  static EFI_STATUS EFIAPI GetMemoryMap(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap,
                                        UINTN* MapKey, UINTN* DescriptorSize,
                                        UINT32* DescriptorVersion);
  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
  static EFI_STATUS EFIAPI FreePool(VOID* Buffer);

  // Events and timers (Events.cpp).
  static EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl,
                                       EFI_EVENT_NOTIFY NotifyFunction, VOID* NotifyContext,
                                       EFI_EVENT* Event);
  // A notify TPL must lie strictly between TPL_APPLICATION and TPL_HIGH_LEVEL.
  // EVT_SIGNAL_EXIT_BOOT_SERVICES already implies a group, so giving EventGroup as well is
  // refused.
  static EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl,
                                         EFI_EVENT_NOTIFY NotifyFunction, CONST VOID* NotifyContext,
                                         CONST EFI_GUID* EventGroup, EFI_EVENT* Event);
  // TriggerTime counts units of 100 ns, so 20'000 is 2 ms from the call. Zero means the next
  // system tick, and a periodic timer of zero fires on every tick.
  static EFI_STATUS EFIAPI SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
  // Works at TPL_APPLICATION only; at TPL_CALLBACK it returns EFI_UNSUPPORTED and records a fault.
  // It may also leave by throwing BootEnded, when no event can come or the wait limit is reached.
  static EFI_STATUS EFIAPI WaitForEvent(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
  // When the notify TPL is above the current one the notify runs before this returns. A signal to
  // an event whose notify is still pending adds no second run, and a signal to a group member
  // reaches its whole group.
  static EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event);
  // Also drops a notify of this event that is still pending, so a notify function may close its
  // own event.
  static EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event);
  // Success consumes the signal, so a second call returns EFI_NOT_READY until the event is
  // signalled again.
  static EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event);

  // Protocol handler services (ProtocolDatabase.cpp).
  static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* Handle, EFI_GUID* Protocol,
                                                    EFI_INTERFACE_TYPE InterfaceType,
                                                    VOID* Interface);
  static EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                                      VOID* OldInterface, VOID* NewInterface);
  static EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                                      VOID* Interface);
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, EFI_GUID* Protocol, VOID** Interface);
  static EFI_STATUS EFIAPI RegisterProtocolNotify(EFI_GUID* Protocol, EFI_EVENT Event,
                                                  VOID** Registration);
  static EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID* Protocol,
                                        VOID* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer);
  static EFI_STATUS EFIAPI LocateDevicePath(EFI_GUID* Protocol,
                                            EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                            EFI_HANDLE* Device);
  // Runs a binding's Supported and then its Start as the image that owns the binding, at the
  // caller's TPL.
  static EFI_STATUS EFIAPI ConnectController(EFI_HANDLE ControllerHandle,
                                             EFI_HANDLE* DriverImageHandle,
                                             EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath,
                                             BOOLEAN Recursive);
  // A null DriverImageHandle means every driver managing the controller. If Stop fails, the driver
  // stays connected and the error is returned.
  static EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE ControllerHandle,
                                                EFI_HANDLE DriverImageHandle,
                                                EFI_HANDLE ChildHandle);
  // EFI_ALREADY_STARTED still hands over the interface, whereas EFI_ACCESS_DENIED does not.
  static EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, EFI_GUID* Protocol, VOID** Interface,
                                        EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
                                        UINT32 Attributes);
  static EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                         EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle);
  static EFI_STATUS EFIAPI
  OpenProtocolInformation(EFI_HANDLE Handle, EFI_GUID* Protocol,
                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer, UINTN* EntryCount);
  static EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer,
                                              UINTN* ProtocolBufferCount);
  static EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID* Protocol,
                                              VOID* SearchKey, UINTN* NoHandles,
                                              EFI_HANDLE** Buffer);
  static EFI_STATUS EFIAPI LocateProtocol(EFI_GUID* Protocol, VOID* Registration, VOID** Interface);
  // The GUID and interface pairs must end with a null pointer, since nothing else marks the end of
  // the list.
  static EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE* Handle, ...);
  static EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...);

  // Image services (BootServices.cpp).
  static EFI_STATUS EFIAPI LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                     EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* SourceBuffer,
                                     UINTN SourceSize, EFI_HANDLE* ImageHandle);
  static EFI_STATUS EFIAPI StartImage(EFI_HANDLE ImageHandle, UINTN* ExitDataSize,
                                      CHAR16** ExitData);
  static EFI_STATUS EFIAPI Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                                CHAR16* ExitData);
  static EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle);
  static EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE ImageHandle, UINTN MapKey);

  // Miscellaneous (Misc.cpp).
  static EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64* Count);
  // Moves virtual time, so timers that expire within the stall can run their notifies before it
  // returns.
  static EFI_STATUS EFIAPI Stall(UINTN Microseconds);
  static EFI_STATUS EFIAPI SetWatchdogTimer(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize,
                                            CHAR16* WatchdogData);
  static EFI_STATUS EFIAPI InstallConfigurationTable(EFI_GUID* Guid, VOID* Table);
  static EFI_STATUS EFIAPI CalculateCrc32(VOID* Data, UINTN DataSize, UINT32* Crc32);
  static VOID EFIAPI CopyMem(VOID* Destination, VOID* Source, UINTN Length);
  static VOID EFIAPI SetMem(VOID* Buffer, UINTN Size, UINT8 Value);
};

// CRC-32 of IEEE 802.3 (reflected, polynomial 0x04C11DB7), as the
// CalculateCrc32 service computes it.
uint32_t Crc32(const void* data, size_t size);
// "0x1F" for 31.
std::string Hex(uint64_t value);
// Sets header.CRC32 for the HeaderSize bytes at header.
void SetTableCrc(EFI_TABLE_HEADER& header);

}  // namespace host::dxe
