# The fixed lookup tables for the Windows host programs' RAWDATA resources.
# The generator is a build-machine tool, so a cross build compiles it with
# the build machine's own compiler instead of running a Windows program.
set(QZDXF_HOST_LOOKUP_DIR ${CMAKE_BINARY_DIR}/host_lookup)
add_custom_command(
  OUTPUT ${QZDXF_HOST_LOOKUP_DIR}/LKUP16.bin ${QZDXF_HOST_LOOKUP_DIR}/LKUP256.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QZDXF_HOST_LOOKUP_DIR}
  COMMAND c++ -std=c++20 -O2 -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_SOURCE_DIR}
          ${CMAKE_SOURCE_DIR}/colour/fixed_lookup_generator.cpp -o ${QZDXF_HOST_LOOKUP_DIR}/generator
  COMMAND ${QZDXF_HOST_LOOKUP_DIR}/generator ${QZDXF_HOST_LOOKUP_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/colour/fixed_lookup_generator.cpp
          ${CMAKE_SOURCE_DIR}/colour/fixed_lookup_builder.h ${CMAKE_SOURCE_DIR}/colour/colour_tables.h
  COMMENT "Writing the fixed lookup tables for the host resources")
add_custom_target(qzdxf_host_lookup
  DEPENDS ${QZDXF_HOST_LOOKUP_DIR}/LKUP16.bin ${QZDXF_HOST_LOOKUP_DIR}/LKUP256.bin)
configure_file(${CMAKE_SOURCE_DIR}/tests/windows/host_resources.rc.in
               ${CMAKE_BINARY_DIR}/host_resources.rc @ONLY)

# Gives a Windows host program the resources an imaging host has: the
# fixed lookup tables and the texts of the last error numbers.
function(qzdxf_add_host_resources target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/host_resources.rc)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/windows ${CMAKE_SOURCE_DIR}/include)
  add_dependencies(${target} qzdxf_host_lookup)
  set_source_files_properties(${CMAKE_BINARY_DIR}/host_resources.rc PROPERTIES
    OBJECT_DEPENDS "${QZDXF_HOST_LOOKUP_DIR}/LKUP16.bin;${QZDXF_HOST_LOOKUP_DIR}/LKUP256.bin")
endfunction()
