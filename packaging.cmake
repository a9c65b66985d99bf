# Installation and the Debian package: the two programs in bin/, their
# manual pages in share/man/man6/.
include(GNUInstallDirs)

foreach(program appgen loader)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.6
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velko-release-kit")
set(CPACK_PACKAGE_VENDOR "VELKO")
set(CPACK_PACKAGE_CONTACT "VELKO <kit@velko.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VELKO application generator and animated intro")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# name_version_architecture.deb, as Debian names its packages.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
