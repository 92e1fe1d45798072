# Test helpers: unit tests are GoogleTest binaries labelled "unit", run by CTest one case at a time.
find_package(GTest REQUIRED)
include(GoogleTest)

# qovra_add_unit_test(NAME name SOURCES ... LIBS ... [ENVIRONMENT VAR=value ...])
function(qovra_add_unit_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  qovra_strict(${T_NAME})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_NAME}."
    PROPERTIES LABELS unit ENVIRONMENT "${T_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 30)
endfunction()
