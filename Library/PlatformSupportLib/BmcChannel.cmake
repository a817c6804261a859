# The BMC channel of the platform support library: the IPMI client over the
# BT interface and LPC cycles, BMC file transfer and the operation log.
# Included at the end of this folder's CMakeLists.txt.

target_sources(PlatformSupportLib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LpcIo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BtTransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IpmiInterfaceLib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BmcFileTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OperationLog.cpp)
target_link_libraries(PlatformSupportLib PUBLIC
  PrintLib MemoryAllocationLib UefiBootServicesTableLib UefiRuntimeServicesTableLib)

# Firmware on a board with the LPC/BT and BMC models and the platform's IPMI
# provider in the DXE core model.
fw_test(PlatformSupportBmcTest
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Test/BmcChannelFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Test/BtTransportTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Test/BmcFileTransferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Test/OperationLogTest.cpp
  LIBS PlatformSupportLib BoardTestFixture CapturedSerialPort)
