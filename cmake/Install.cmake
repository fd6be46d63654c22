# Installation: the library, its headers, a CMake package with the target
# Varnstead::Engine, and a pkg-config file.
include(CMakePackageConfigHelpers)

set(VARNSTEAD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varnstead)

install(TARGETS varnstead_engine EXPORT VarnsteadTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/varnstead DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT VarnsteadTargets NAMESPACE Varnstead:: DESTINATION ${VARNSTEAD_CMAKE_DIR})

configure_package_config_file(cmake/VarnsteadConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VarnsteadConfig.cmake INSTALL_DESTINATION ${VARNSTEAD_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VarnsteadConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VarnsteadConfig.cmake
              ${PROJECT_BINARY_DIR}/VarnsteadConfigVersion.cmake
        DESTINATION ${VARNSTEAD_CMAKE_DIR})

# The prefix is found from where the .pc file lies, so that an install into
# any prefix (cmake --install --prefix) gives a file that points at itself.
file(RELATIVE_PATH VARNSTEAD_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VARNSTEAD_PC_TO_PREFIX "${VARNSTEAD_PC_TO_PREFIX}")
configure_file(cmake/varnstead.engine.pc.in ${PROJECT_BINARY_DIR}/varnstead.engine.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/varnstead.engine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
