# The platform's dynamic PCDs, declared once in Include/PlatformPcds.json.
#
# tools/GeneratePlatformPcds.py writes from it
#   ${FW_GENERATED_INCLUDE_DIR}/PlatformPcdTokens.h   PCD_TOKEN_<NAME> for firmware, and
#   ${FW_PCD_HOST_INCLUDE_DIR}/PlatformPcdTable.h     the table of the board files and the
#                                                     host model (target PlatformPcdTable).
# It runs when the build is configured, as PlatformBuildSettings.h is
# written, so every firmware source finds the token header before anything
# compiles; an edit of the declarations or of the generator configures
# again. Declarations the generator refuses stop the configure step with
# its fault list.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(FW_PCD_DECLARATIONS ${FW_ROOT}/Include/PlatformPcds.json)
set(FW_PCD_GENERATOR ${FW_ROOT}/tools/GeneratePlatformPcds.py)
# Host code only: firmware does not see this folder.
set(FW_PCD_HOST_INCLUDE_DIR ${CMAKE_BINARY_DIR}/Generated/HostInclude)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${FW_PCD_DECLARATIONS} ${FW_PCD_GENERATOR} ${FW_ROOT}/tools/GeneratorSupport.py)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${FW_PCD_GENERATOR} --data ${FW_PCD_DECLARATIONS}
          --firmware-header ${FW_GENERATED_INCLUDE_DIR}/PlatformPcdTokens.h
          --host-header ${FW_PCD_HOST_INCLUDE_DIR}/PlatformPcdTable.h
  RESULT_VARIABLE pcd_generator_status
  ERROR_VARIABLE pcd_generator_faults)
if(NOT pcd_generator_status EQUAL 0)
  message(FATAL_ERROR "Include/PlatformPcds.json is refused:\n${pcd_generator_faults}")
endif()

# #include <PlatformPcdTable.h>: host::pcd::kPlatformPcds and its lookups.
add_library(PlatformPcdTable INTERFACE)
target_include_directories(PlatformPcdTable INTERFACE ${FW_PCD_HOST_INCLUDE_DIR})
