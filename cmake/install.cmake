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

# The desktop integration: the gdk-pixbuf loader module, the thumbnailer
# entry that calls `qzdxf thumbnail`, and the DXF MIME types.
if(TARGET pixbufloader-dxf)
  # gdk-pixbuf's module folder, as pkg-config names it, moved under the
  # install prefix: with the prefix /usr it is the system's folder itself,
  # and a scratch prefix keeps the module inside it. An absolute path here
  # puts the module there whatever the prefix.
  pkg_get_variable(GDK_PIXBUF_PREFIX gdk-pixbuf-2.0 prefix)
  pkg_get_variable(GDK_PIXBUF_MODULEDIR gdk-pixbuf-2.0 gdk_pixbuf_moduledir)
  file(RELATIVE_PATH pixbuf_moduledir_default ${GDK_PIXBUF_PREFIX} ${GDK_PIXBUF_MODULEDIR})
  set(QZDXF_PIXBUF_MODULEDIR ${pixbuf_moduledir_default} CACHE STRING
      "Where the gdk-pixbuf loader module is installed (relative: under the prefix)")
  install(TARGETS pixbufloader-dxf LIBRARY DESTINATION ${QZDXF_PIXBUF_MODULEDIR})
  option(QZDXF_UPDATE_LOADER_CACHE "Run gdk-pixbuf-query-loaders --update-cache at install" OFF)
  if(QZDXF_UPDATE_LOADER_CACHE)
    pkg_get_variable(GDK_PIXBUF_QUERY_LOADERS gdk-pixbuf-2.0 gdk_pixbuf_query_loaders)
    find_program(QZDXF_QUERY_LOADERS NAMES gdk-pixbuf-query-loaders
                 HINTS ${GDK_PIXBUF_QUERY_LOADERS}
                 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/gdk-pixbuf-2.0 REQUIRED)
    install(CODE "
      if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
        message(STATUS \"Updating the gdk-pixbuf loader cache\")
        execute_process(COMMAND \"${QZDXF_QUERY_LOADERS}\" --update-cache RESULT_VARIABLE failed)
        if(failed)
          message(WARNING \"gdk-pixbuf-query-loaders --update-cache failed\")
        endif()
      endif()")
  endif()
endif()
if(NOT WIN32 AND QZDXF_CAIRO)
  install(FILES gdkpixbuf/qzdxf.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
  install(FILES gdkpixbuf/qzdxf-dxf.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
endif()
