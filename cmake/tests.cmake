# kestrum_test(<name> GTEST|QTEST LABEL <label> SOURCES <file>... [LIBS <library>...] [DEPENDS <target>...])
#
# One test program named <name>, built from SOURCES and linked with LIBS (the code it
# exercises and anything else of its own) and with the test support. DEPENDS names the
# programs it runs, so that they are built before it.
#   GTEST  a GoogleTest program; CTest runs each of its cases as a test of its own.
#   QTEST  a QtTest program over the real widgets, one CTest test named <name>, run
#          offscreen in the GUI test world (tests/support/gui_test.h).
# Every test is labelled LABEL in CTest, and its program is built by the target
# tests_<label> (with the programs it runs), so that one label's tests can be built
# and run alone: cmake --build --preset default --target tests_core && ctest --preset quick -L core
include(GoogleTest)

function(kestrum_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GTEST;QTEST" "LABEL" "SOURCES;LIBS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_LABEL OR NOT arg_SOURCES OR arg_GTEST STREQUAL arg_QTEST)
    message(FATAL_ERROR "kestrum_test(${name}): give GTEST or QTEST, a LABEL and SOURCES")
  endif()

  add_executable(${name} ${arg_SOURCES})
  if(NOT TARGET tests_${arg_LABEL})
    add_custom_target(tests_${arg_LABEL})
  endif()
  add_dependencies(tests_${arg_LABEL} ${name})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} kestrum_test_support)
  target_compile_definitions(${name} PRIVATE
    KESTRUM_DIST_DIR="${KESTRUM_DIST_DIR}"
    KESTRUM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTRUM_PROXY_LOOKUP="$<TARGET_FILE:kestrum_proxy_lookup>"
    KESTRUM_WINDOW_DRIVER="$<TARGET_FILE:kestrum_window_driver>")
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()

  if(arg_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${arg_LABEL})
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE kestrum_gui_test_support)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${arg_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
