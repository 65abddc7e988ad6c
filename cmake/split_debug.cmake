# Run after a ship-folder program is linked: its debug information moves to
# DEBUG_DIR/<name>.debug, reachable by the debug link (by name) and by the build-id
# (DEBUG_DIR/.build-id/xx/yyyy.debug, so that `set debug-file-directory DEBUG_DIR`
# in gdb finds it for the program and its modules alike); the program is stripped.
get_filename_component(name "${FILE}" NAME)
set(debug "${DEBUG_DIR}/${name}.debug")
file(MAKE_DIRECTORY "${DEBUG_DIR}")

execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${FILE}" "${debug}" COMMAND_ERROR_IS_FATAL ANY)
# The link names the debug file and carries its checksum, so it is added from the file itself.
execute_process(COMMAND "${OBJCOPY}" --strip-unneeded --remove-section=.comment
                        "--add-gnu-debuglink=${debug}" "${FILE}" COMMAND_ERROR_IS_FATAL ANY
                WORKING_DIRECTORY "${DEBUG_DIR}")

execute_process(COMMAND "${READELF}" -n "${FILE}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  set(by_id "${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}")
  file(MAKE_DIRECTORY "${by_id}")
  file(CREATE_LINK "../../${name}.debug" "${by_id}/${CMAKE_MATCH_2}.debug" SYMBOLIC)
endif()
