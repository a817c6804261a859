# The PCIe port list and slot data of the SoC I/O driver: the enabled ports
# and their default configuration ids, slot presence and PXE, and the link
# display data. Included by this folder's CMakeLists.txt.
fw_driver_module(FabricStartPortList
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PciePortConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PcieSlotPresence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PcieLinkDisplay.cpp
  DEPENDS PciePortTableLib BoardAccessLib PlatformSupportLib
  INCLUDE ${CMAKE_CURRENT_LIST_DIR})

# Against the boot configuration block, the variable store, the platform's
# slot-table protocol and a stand-in for the SerDes configuration service.
fw_test(FabricStartPortListTest
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Test/PortConfigTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Test/SlotPresenceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Test/LinkDisplayTest.cpp
  LIBS FabricStartPortList SerdesConfigurationStub BoardTestFixture
       $<LINK_LIBRARY:WHOLE_ARCHIVE,CapturedSerialPort>)
