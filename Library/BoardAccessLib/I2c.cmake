# The I2C controller driver of the board access library: controller bases,
# bus recovery and set-up, polled transfers. Included by this folder's
# CMakeLists.txt.

target_sources(BoardAccessLib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/I2cAddressing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/I2cBusRecovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/I2cTransfer.cpp)
target_link_libraries(BoardAccessLib PUBLIC DebugLib)

# The driver against the controller model and its bus targets.
fw_test(BoardAccessI2cTest
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Test/I2cAddressingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Test/I2cInitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Test/I2cTransferTest.cpp
  LIBS BoardAccessLib I2cModel CapturedSerialPort HostPlatform HostTesting)
