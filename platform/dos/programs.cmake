# The two DOS programs, from the hosted core libraries (read after the whole
# project, when every library is defined).
velko_dos_program(NAME PROBE CORE velko_console
                  SOURCES ${PROJECT_SOURCE_DIR}/tests/dos/console_probe.cpp)
velko_dos_program(NAME KEYFEED NO_MACHINE
                  SOURCES ${PROJECT_SOURCE_DIR}/tests/dos/key_feeder.cpp
                          ${PROJECT_SOURCE_DIR}/tests/dos/key_feeder_entries.S)
if(TARGET velko_loader)
  velko_dos_program(NAME LOADER CORE velko_loader
                    SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader_main.cpp)
endif()
if(TARGET velko_appgen_dialogue AND EXISTS ${PROJECT_SOURCE_DIR}/appgen/dialogue/application_generator.h)
  velko_dos_program(NAME APPGEN EXE CORE velko_appgen_dialogue
                    SOURCES ${CMAKE_CURRENT_LIST_DIR}/appgen_main.cpp)
endif()
