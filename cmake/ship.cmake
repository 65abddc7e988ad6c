# kestrum_ship(target): the target's file goes to the ship folder, stripped; its debug
# information stays in the build, in ${KESTRUM_DEBUG_DIR}, where the stripped file's
# debug link and build-id point. Sanitizer builds keep it in place so that their
# reports name source lines without a debugger.
set(KESTRUM_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR KESTRUM_FUZZ)
  set(KESTRUM_SPLIT_DEBUG OFF)
else()
  set(KESTRUM_SPLIT_DEBUG ON)
endif()
find_program(KESTRUM_OBJCOPY NAMES objcopy REQUIRED)
find_program(KESTRUM_READELF NAMES readelf REQUIRED)

# The ship folder's files find the core library beside them ($ORIGIN), in the build and
# wherever the folder is copied to.
function(kestrum_ship target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KESTRUM_DIST_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${KESTRUM_DIST_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  if(NOT KESTRUM_SPLIT_DEBUG)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DDEBUG_DIR=${KESTRUM_DEBUG_DIR}
            -DOBJCOPY=${KESTRUM_OBJCOPY} -DREADELF=${KESTRUM_READELF}
            -P ${PROJECT_SOURCE_DIR}/cmake/split_debug.cmake
    VERBATIM)
endfunction()
