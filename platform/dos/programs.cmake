# The two DOS programs, from the hosted core libraries (read after the whole
# project, when every library is defined).
velko_dos_program(NAME LOADER CORE velko_loader SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader_main.cpp)
velko_dos_program(NAME APPGEN EXE CORE velko_appgen_dialogue
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appgen_main.cpp)
