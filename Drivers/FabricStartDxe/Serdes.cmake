# The SerDes macro initialisation of FabricStartDxe, both generations, with
# the microcontroller images it downloads. Included from CMakeLists.txt.

# The images: placeholders of our own, generated at build time (see the
# README).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(SERDES_IMAGE_GENERATOR ${CMAKE_CURRENT_SOURCE_DIR}/SerdesFirmware/GenerateSerdesImages.py)
set(SERDES_IMAGE_OUT ${CMAKE_CURRENT_BINARY_DIR}/SerdesFirmware)
add_custom_command(
  OUTPUT ${SERDES_IMAGE_OUT}/SerdesFirmwareImages.h ${SERDES_IMAGE_OUT}/SerdesFirmwareImages.cpp
  COMMAND ${Python3_EXECUTABLE} ${SERDES_IMAGE_GENERATOR} --out-dir ${SERDES_IMAGE_OUT}
  DEPENDS ${SERDES_IMAGE_GENERATOR}
  COMMENT "Generating the SerDes microcontroller images"
  VERBATIM)

# What the two generations share: the notation, lane orders, polls, the
# download, the PLL power-up, the lanes' transmit swing; and the images.
fw_driver_module(FabricStartSerdesCommon
  SOURCES SerdesMacroCommon.cpp ${SERDES_IMAGE_OUT}/SerdesFirmwareImages.cpp
  DEPENDS SerdesAccessLib BoardAccessLib
  INCLUDE ${CMAKE_CURRENT_SOURCE_DIR} ${SERDES_IMAGE_OUT})

# The older generation (macros 4 to 10).
fw_driver_module(FabricStartTarnSerdes
  SOURCES TarnQuilanInit.cpp TarnClockSlice.cpp TarnLaneConfig.cpp
  DEPENDS FabricStartSerdesCommon)

# The newer generation (macros 0 to 3).
fw_driver_module(FabricStartBrakSerdes
  SOURCES BrakQuilanInit.cpp BrakClockSlice.cpp BrakLaneConfig.cpp BrakFirmware.cpp BrakTables.cpp
  DEPENDS FabricStartSerdesCommon)

# Against the SerDes macro model of a two-socket board, with the PCIe
# controllers the newer macros' bring-up writes a word of.
fw_test(FabricStartSerdesTest
  SOURCES Test/SerdesInitFixture.cpp Test/TarnSerdesTest.cpp Test/BrakSerdesTest.cpp
          Test/SerdesPollTest.cpp Test/SerdesCrossCheckTest.cpp
  LIBS FabricStartTarnSerdes FabricStartBrakSerdes BoardTestFixture CapturedSerialPort)

# The final registers of fixed scenarios of both generations, recomputed by
# an independent transcription of the tables and compared with the model's
# register dump.
add_test(NAME FabricStartSerdes.CrossCheck
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/Test/serdes_crosscheck.py
                 $<TARGET_FILE:FabricStartSerdesTest>)
set_tests_properties(FabricStartSerdes.CrossCheck PROPERTIES LABELS unit)
