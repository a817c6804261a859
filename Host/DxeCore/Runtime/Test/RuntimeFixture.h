// A runtime services instance on a fresh machine, reached through its
// table as firmware reaches it. The test fails on a fault it did not take.

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/DxeCore/Runtime/RuntimeServices.h"
#include "Host/DxeCore/Testing/TestCoreContext.h"

namespace host::dxe::testing {

inline constexpr EFI_GUID kVendorA = {0x8BE4DF61, 0x93CA, 0x11D2,
                                      {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
inline constexpr EFI_GUID kVendorB = {0xD719B2CB, 0x3D3A, 0x4596,
                                      {0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F}};

inline constexpr UINT32 kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
inline constexpr UINT32 kNvBsRt = kNvBs | EFI_VARIABLE_RUNTIME_ACCESS;
inline constexpr UINT32 kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;
inline constexpr UINT32 kBsRt = kBs | EFI_VARIABLE_RUNTIME_ACCESS;

inline std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

class RuntimeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const Fault& fault : core.machine().faults().All()) {
      ADD_FAILURE() << "unexpected fault: " << Describe(fault);
    }
  }

  // SetVariable through the table with a copy of the data (the service
  // takes a non-const pointer).
  EFI_STATUS Set(const CHAR16* name, EFI_GUID guid, UINT32 attributes,
                 std::vector<uint8_t> data) {
    return rt->SetVariable(name, &guid, attributes, data.size(),
                           data.empty() ? nullptr : data.data());
  }

  // The variable's data as GetVariable returns it, or an empty vector.
  std::vector<uint8_t> Get(const CHAR16* name, EFI_GUID guid, UINT32* attributes = nullptr,
                           EFI_STATUS* status = nullptr) {
    std::vector<uint8_t> data(4096);
    UINTN size = data.size();
    EFI_STATUS result = rt->GetVariable(name, &guid, attributes, &size, data.data());
    if (status != nullptr) *status = result;
    data.resize(result == EFI_SUCCESS ? size : 0);
    return data;
  }

  size_t TakeFaults(FaultKind kind) { return core.machine().faults().Take(kind); }

  TestCoreContext core;
  VariableStore store;
  RealTimeClock rtc{core.machine().clock()};
  RuntimeServices services{core, store, rtc};
  EFI_RUNTIME_SERVICES* rt = services.table();
};

}  // namespace host::dxe::testing
