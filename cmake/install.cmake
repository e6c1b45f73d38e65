# What `cmake --install` puts in place: the library, its public headers,
# the command-line tool, a CMake package (find_package(qzdxf) gives
# qzdxf::qzdxf) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS qzdxf EXPORT qzdxfTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/qzdxf.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/qzdxf/errors.h include/qzdxf/convert.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qzdxf)
if(NOT WIN32)
  install(FILES include/qzdxf/win32.h include/qzdxf/wingdi.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qzdxf)
  if(QZDXF_CAIRO)
    install(FILES include/qzdxf/picture.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qzdxf)
  endif()
endif()
if(TARGET qzdxf_cli)
  install(TARGETS qzdxf_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT WIN32 AND NOT APPLE)
    # The installed tool finds the library installed beside it, relative to
    # its own place, so it runs from any prefix without LD_LIBRARY_PATH.
    file(RELATIVE_PATH QZDXF_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(qzdxf_cli PROPERTIES INSTALL_RPATH "\$ORIGIN/${QZDXF_BIN_TO_LIB}")
  endif()
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/qzdxf.1)
  install(FILES docs/qzdxf.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qzdxf)
install(EXPORT qzdxfTargets NAMESPACE qzdxf:: DESTINATION ${config_dir})
configure_package_config_file(cmake/qzdxfConfig.cmake.in
  ${CMAKE_BINARY_DIR}/qzdxfConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qzdxfConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qzdxfConfig.cmake ${CMAKE_BINARY_DIR}/qzdxfConfigVersion.cmake
        DESTINATION ${config_dir})

if(NOT WIN32)
  # Relative to the .pc file, so an installed tree can be moved.
  file(RELATIVE_PATH QZDXF_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  configure_file(cmake/qzdxf.pc.in ${CMAKE_BINARY_DIR}/qzdxf.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/qzdxf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
