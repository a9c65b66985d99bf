# Installation and the Debian package. The build tree has appgen and loader;
# installed, they are velko-appgen and velko-loader, names that cannot clash
# with other programs in a shared directory, in games/ (Debian keeps games,
# section 6 of the manual, in /usr/games), stripped. Beside them: their
# manual pages, compressed, in share/man/man6/, and the copyright file and
# changelog in share/doc/velko-release-kit/.
include(GNUInstallDirs)

set(VELKO_PACKAGE_NAME "velko-release-kit")
set(VELKO_COMMAND_PREFIX "velko-")
set(VELKO_INSTALL_GAMESDIR "games" CACHE STRING "Where the programs go, under the prefix")
set(VELKO_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/${VELKO_PACKAGE_NAME}")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -9n: the best compression, and no name or time stamp in the file, so
# that the same source gives the same bytes.
find_program(VELKO_GZIP gzip REQUIRED)
set(velko_compressed_dir ${PROJECT_BINARY_DIR}/compressed)
function(velko_compressed source output)
  add_custom_command(
    OUTPUT ${velko_compressed_dir}/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${velko_compressed_dir}
    COMMAND ${VELKO_GZIP} -9n -c ${source} > ${velko_compressed_dir}/${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VELKO_COMPRESSED_FILES ${velko_compressed_dir}/${output})
endfunction()

foreach(program appgen loader)
  set(command ${VELKO_COMMAND_PREFIX}${program})
  install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION ${VELKO_INSTALL_GAMESDIR}
          RENAME ${command})
  # install(PROGRAMS) has no --strip of its own; what install(TARGETS) does
  # for a stripped installation, done here for the renamed copy.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                              --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELKO_INSTALL_GAMESDIR}/${command}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  velko_compressed(${PROJECT_SOURCE_DIR}/docs/man/${command}.6 ${command}.6.gz)
  install(FILES ${velko_compressed_dir}/${command}.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()

velko_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog changelog.gz)
install(FILES ${velko_compressed_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${VELKO_INSTALL_DOCDIR})

get_property(velko_compressed_files GLOBAL PROPERTY VELKO_COMPRESSED_FILES)
add_custom_target(velko_compressed_files ALL DEPENDS ${velko_compressed_files})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${VELKO_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "VELKO")
set(CPACK_PACKAGE_CONTACT "VELKO <kit@velko.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VELKO application generator and animated intro")
# The extended description: lines of at most 80 columns; CPack indents them
# and marks the empty ones as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "The release kit of VELKO, a bulletin-board-scene group: two text-mode
programs made for a DOS PC with a colour VGA, brought to today's
terminals with the same look (the PC's glyphs, the VGA colours and the
PC speaker's sound).

velko-appgen takes an application to join the group: a title screen with
a random tagline, full-screen forms for personal details and affiliations,
and a menu of five roles (site, artist, coder, writer, courier). Its last
item, Quit And Save, writes every answer to a plain text file named after
the applicant's handle.

velko-loader is the group's animated intro: lines and a credits box fly
onto the screen glyph by glyph to a falling tone sweep.

velko-appgen needs a terminal of 80 columns and 25 rows (in one of 24 it
asks the terminal for the 25th); the intro plays in 80 by 24.")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The speaker's sound device: a sound server's simple API (libpulse0,
# which PipeWire serves too) or ALSA (libasound2), loaded with dlopen when
# the sound is first wanted, so the library scan does not see them; without
# them the programs run silent.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0, libasound2")
# name_version_architecture.deb, as Debian names its packages.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
