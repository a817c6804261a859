# The CPLD mailbox transaction and the clock-channel and I2C channel
# commands on it. Included by this folder's CMakeLists.txt.

target_sources(BoardAccessLib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CpldMailbox.cpp)
target_link_libraries(BoardAccessLib PUBLIC PlatformSupportLib)

# The transaction against the CPLD model and its mailbox.
fw_test(BoardAccessCpldMailboxTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Test/CpldMailboxTest.cpp
  LIBS BoardAccessLib CpldModel CapturedSerialPort HostPlatform HostTesting)
