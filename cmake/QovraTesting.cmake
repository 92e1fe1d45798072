# Test helpers: unit tests are GoogleTest binaries labelled "unit", run by CTest one case at a time.
find_package(GTest)
include(GoogleTest)

# qovra_add_unit_test(NAME name SOURCES ... LIBS ... [ENVIRONMENT VAR=value ...])
function(qovra_add_unit_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  qovra_strict(${T_NAME})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    TEST_PREFIX "${T_NAME}."
    PROPERTIES LABELS unit ENVIRONMENT "${T_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 30)
endfunction()

# Sandboxed tests: a GoogleTest binary run whole, as one CTest test, inside tests/harness/sandbox
# (private mount, network and process namespaces, the platform hosts on loopback, a CA made for
# the run, recording stand-ins; Xvfb and a Secret Service keyring on request). Each sandbox is
# independent, so they run in parallel. Left out of unit-test-only builds.
#
# qovra_add_sandboxed_test(NAME name SOURCES ... [LIBS ...] [X11] [KEYRING]
#                          [LABELS label ...] [TIMEOUT seconds] [ENVIRONMENT VAR=value ...])
get_filename_component(QOVRA_TEST_HARNESS_DIR "${CMAKE_CURRENT_LIST_DIR}/../tests/harness" ABSOLUTE)
# The sandbox script, for targets that register a test or benchmark of their own through it.
set(QOVRA_TEST_SANDBOX "${QOVRA_TEST_HARNESS_DIR}/sandbox")
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" QOVRA_SIBLING_HOST "${QOVRA_SIBLING_ORIGIN}")

function(qovra_add_sandboxed_test)
  cmake_parse_arguments(T "X11;KEYRING" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  # A unit-test-only build (the sanitizer build) keeps the sandboxed tests labelled "unit": they
  # need the sandbox's keyring or servers, not a display.
  if(QOVRA_UNIT_TESTS_ONLY AND NOT "unit" IN_LIST T_LABELS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS e2e)
  endif()
  set(flags)
  if(T_X11)
    list(APPEND flags --x11)
  endif()
  if(T_KEYRING)
    list(APPEND flags --keyring)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} qovra_test_harness
                        GTest::gtest GTest::gtest_main GTest::gmock)
  qovra_strict(${T_NAME})
  add_test(NAME ${T_NAME}
           COMMAND "${QOVRA_TEST_SANDBOX}" ${flags} --timeout ${T_TIMEOUT}
                   -- $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  set(environment "QOVRA_TEST_PANEL_HOST=${QOVRA_PANEL_HOST}"
                  "QOVRA_TEST_SIBLING_HOST=${QOVRA_SIBLING_HOST}"
                  "QOVRA_TEST_PLATFORM_DOMAIN=${QOVRA_PLATFORM_DOMAIN}" ${T_ENVIRONMENT})
  # CTest's own limit is a backstop behind the sandbox's, which kills and reports first.
  math(EXPR ctest_timeout "${T_TIMEOUT} + 30")
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${ctest_timeout}
    ENVIRONMENT "${environment}")
endfunction()
