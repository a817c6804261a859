# The OEM setup variable reader and the built-in defaults images of the
# platform support library. Included at the end of this folder's
# CMakeLists.txt.

target_sources(PlatformSupportLib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OemSetupReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OemDefaults.cpp)
target_link_libraries(PlatformSupportLib PUBLIC UefiRuntimeServicesTableLib)

# The reader on the DXE core model's variable services, with the boot
# configuration block and the CPLD model behind the board-dependent bytes.
fw_test(PlatformSupportOemSetupTest
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Test/OemSetupReaderTest.cpp
  LIBS PlatformSupportLib BoardTestFixture CapturedSerialPort)
