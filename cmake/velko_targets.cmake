# The settings every target of the project is built with, given per target
# (nothing is set for whole directories, so imported and generated targets
# stay as their makers built them):
# - includes from the repository root: "console/console.h";
# - warnings as errors;
# - AddressSanitizer and UndefinedBehaviorSanitizer with VELKO_SANITIZE.
#
# velko_library(NAME [STATIC|MODULE|...] SOURCES...) and
# velko_executable(NAME SOURCES...) add a target with these settings;
# velko_set_options(TARGET) gives them to a target made otherwise.

set(VELKO_WARNINGS -Wall -Wextra -Werror)
set(VELKO_SANITIZERS)
if(VELKO_SANITIZE)
  set(VELKO_SANITIZERS -fsanitize=address,undefined)
endif()

function(velko_set_options target)
  get_target_property(type ${target} TYPE)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${VELKO_WARNINGS})
  if(VELKO_SANITIZERS)
    target_compile_options(${target} PRIVATE ${VELKO_SANITIZERS} -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    if(type MATCHES "EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY")
      target_link_options(${target} PRIVATE ${VELKO_SANITIZERS})
    endif()
  endif()
  set_property(TARGET ${target} PROPERTY VELKO_OPTIONS_SET TRUE)
endfunction()

function(velko_library name)
  add_library(${name} ${ARGN})
  velko_set_options(${name})
endfunction()

function(velko_executable name)
  add_executable(${name} ${ARGN})
  velko_set_options(${name})
endfunction()

# Run once the whole project is read: a compiled target of ours without the
# settings would quietly build without the warnings or the sanitizers.
function(velko_check_options directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(set ${target} VELKO_OPTIONS_SET)
    if(type MATCHES "LIBRARY|EXECUTABLE" AND NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT set)
      message(FATAL_ERROR "${target} (in ${directory}): make it with velko_library or "
                          "velko_executable, or call velko_set_options(${target})")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    velko_check_options(${subdirectory})
  endforeach()
endfunction()
