# What hosts build on, installed: the platform library with its headers, the
# host library with its header (both from their own folders' rules), a CMake
# package and pkg-config files.
include(CMakePackageConfigHelpers)

set_target_properties(kplatform PROPERTIES EXPORT_NAME platform)
target_include_directories(kplatform INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kaleidos>)
install(TARGETS kplatform EXPORT KaleidosTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
file(GLOB kaleidos_platform_headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*/*.h)
foreach(header ${kaleidos_platform_headers})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kaleidos/${dir})
endforeach()
set_target_properties(kaleidos_host PROPERTIES EXPORT_NAME host)

set(KALEIDOS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kaleidos)
install(EXPORT KaleidosTargets NAMESPACE Kaleidos:: DESTINATION ${KALEIDOS_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KaleidosConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KaleidosConfig.cmake INSTALL_DESTINATION ${KALEIDOS_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KaleidosConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KaleidosConfig.cmake ${CMAKE_BINARY_DIR}/KaleidosConfigVersion.cmake
  DESTINATION ${KALEIDOS_CMAKE_DIR})

# The pkg-config files find the prefix from where they lie, whatever it is.
file(RELATIVE_PATH KALEIDOS_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
foreach(pc kaleidos kaleidos-platform kaleidos-host)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
