# Instrumentation of a fuzzing build: every target of ours gets libFuzzer's coverage hooks and
# the address and undefined-behaviour sanitizers; only the fuzz targets link libFuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QOVRA_FUZZ needs clang with libFuzzer, e.g. CC=clang-16 CXX=clang++-16")
endif()

set(QOVRA_FUZZ_INSTRUMENTATION
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${QOVRA_FUZZ_INSTRUMENTATION})
add_link_options(-fsanitize=address,undefined)

# libstdc++ 12 offers std::expected (and its union-based std::variant) only when the compiler
# reports __cpp_concepts >= 202002L, i.e. conditionally trivial special members (P0848). Clang 16
# implements P0848 but still reports 201907L, so the macro is raised for clang 16 and later only,
# and only after a probe shows that the library then behaves: the right members are trivial and
# destructors of non-trivial alternatives run. Clang 14 lacks P0848 and fails the probe.
include(CheckCXXSourceRuns)
set(qovra_expected_probe [=[
#include <expected>
#include <string>
#include <type_traits>
#include <variant>
static_assert(std::is_trivially_destructible_v<std::expected<int, int>>);
static_assert(std::is_trivially_copy_constructible_v<std::expected<int, int>>);
static_assert(!std::is_trivially_destructible_v<std::expected<std::string, int>>);
static_assert(!std::is_trivially_copy_constructible_v<std::expected<int, std::string>>);
static_assert(std::is_trivially_destructible_v<std::variant<int, double>>);
static_assert(!std::is_trivially_destructible_v<std::variant<int, std::string>>);
static int live = 0;
struct Counted {
    Counted() { ++live; }
    Counted(const Counted&) { ++live; }
    ~Counted() { --live; }
};
int main() {
    {
        std::expected<Counted, int> a;
        auto b = a;
        b = std::unexpected(1);
        std::variant<int, Counted> c = Counted{};
        c = 3;
        std::expected<std::string, std::string> d = std::unexpected(std::string(64, 'x'));
        d = std::string(64, 'y');
        if (d->size() != 64 || live != 1)
            return 1;
    }
    return live == 0 ? 0 : 1;
}
]=])
set(CMAKE_REQUIRED_FLAGS "-std=c++2b")
check_cxx_source_runs("${qovra_expected_probe}" QOVRA_STD_EXPECTED_NATIVE)
if(NOT QOVRA_STD_EXPECTED_NATIVE)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "clang ${CMAKE_CXX_COMPILER_VERSION} cannot compile libstdc++'s "
                        "std::expected; use clang 16 or later (CC=clang-16 CXX=clang++-16)")
  endif()
  set(CMAKE_REQUIRED_FLAGS "-std=c++2b -U__cpp_concepts -D__cpp_concepts=202002L")
  check_cxx_source_runs("${qovra_expected_probe}" QOVRA_STD_EXPECTED_WITH_CONCEPTS_MACRO)
  if(NOT QOVRA_STD_EXPECTED_WITH_CONCEPTS_MACRO)
    message(FATAL_ERROR "std::expected does not work with clang ${CMAKE_CXX_COMPILER_VERSION}")
  endif()
  add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
endif()
unset(CMAKE_REQUIRED_FLAGS)
