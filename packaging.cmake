# Installation, by make install and by the Debian package (debian/). The
# build tree has appgen and loader; installed, they are velko-appgen and
# velko-loader, names that cannot clash with other programs in a shared
# directory, in games/ (Debian keeps games, section 6 of the manual, in
# /usr/games), stripped. Beside them: their manual pages, compressed, in
# share/man/man6/, and the copyright file and changelog in
# share/doc/velko-release-kit/.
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

# The copyright file and the changelog, as the Debian package has them;
# debhelper installs them itself in a package build.
option(VELKO_INSTALL_DOCS "Install the copyright file and the changelog" ON)
if(VELKO_INSTALL_DOCS)
  velko_compressed(${PROJECT_SOURCE_DIR}/debian/changelog changelog.gz)
  install(FILES ${velko_compressed_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/debian/copyright
          DESTINATION ${VELKO_INSTALL_DOCDIR})
endif()

# In the desktop's menus: a desktop entry for each program (run in a
# terminal), its AppStream metainfo, and the kit's icon at the icon theme's
# sizes, drawn by the picture tool from the title's logo; and the options
# completed by bash.
set(VELKO_ICON_NAME velko-release-kit)
set(VELKO_ICON_SIZES 16 22 24 32 48 64 128 256 512)
# An entry runs its program by its full path, which only the install knows
# (make install PREFIX=...), so the entry is written as it is installed.
foreach(program appgen loader)
  set(entry invalid.velko.${program})
  set(template ${PROJECT_SOURCE_DIR}/packaging/desktop/${entry}.desktop.in)
  install(CODE "
    file(READ \"${template}\" text)
    string(REPLACE @VELKO_GAMES_PATH@ \"\${CMAKE_INSTALL_PREFIX}/${VELKO_INSTALL_GAMESDIR}\" text
           \"\${text}\")
    set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${entry}.desktop\")
    message(STATUS \"Installing: \${path}\")
    file(WRITE \"\${path}\" \"\${text}\")
    file(CHMOD \"\${path}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${path}\")")
  install(FILES packaging/desktop/${entry}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endforeach()
# A cross build names a picture tool that runs on the build machine.
set(VELKO_ICON_TOOL "" CACHE FILEPATH "The picture tool that draws the icons (default: this build's)")
if(NOT VELKO_ICON_TOOL AND TARGET velko_picture_tool)
  set(VELKO_ICON_TOOL $<TARGET_FILE:velko_picture_tool>)
endif()
if(VELKO_ICON_TOOL)
  set(velko_icons)
  foreach(size ${VELKO_ICON_SIZES})
    set(icon ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${VELKO_ICON_NAME}.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${VELKO_ICON_TOOL} --icon ${size} ${icon}
      DEPENDS ${VELKO_ICON_TOOL}
      COMMENT "Drawing the ${size} by ${size} icon"
      VERBATIM)
    list(APPEND velko_icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(velko_icons ALL DEPENDS ${velko_icons})
else()
  message(WARNING "no picture tool (libansilove and libpng missing): the icons are not drawn")
endif()
install(FILES packaging/bash-completion/velko-appgen
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
file(CREATE_LINK velko-appgen ${PROJECT_BINARY_DIR}/velko-loader-completion SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/velko-loader-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velko-loader)

get_property(velko_compressed_files GLOBAL PROPERTY VELKO_COMPRESSED_FILES)
add_custom_target(velko_compressed_files ALL DEPENDS ${velko_compressed_files})
