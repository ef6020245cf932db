# Both libraries, their headers, find_package(NatModel) and pkg-config natmodel.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(include_dir ${CMAKE_INSTALL_INCLUDEDIR}/natmodel)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/NatModel)

# The model finds the platform beside itself, under any prefix.
set_target_properties(natmodel PROPERTIES INSTALL_RPATH $ORIGIN)
install(TARGETS natplatform natmodel EXPORT NatModel INCLUDES DESTINATION ${include_dir})
install(DIRECTORY src/ DESTINATION ${include_dir} FILES_MATCHING
  PATTERN *.h PATTERN registration EXCLUDE)

install(EXPORT NatModel NAMESPACE NatModel:: FILE NatModelConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(NatModelConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/NatModelConfigVersion.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH libdir_to_includedir
  ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/natmodel.pc.in natmodel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/natmodel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
