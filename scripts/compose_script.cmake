# Joins the parts of the injected script, puts the platform domain in, and writes the result as a
# JavaScript file (for the script tests) and as a C++ byte array (for the program).
#   cmake -DDOMAIN=... -DPARTS=a.js;b.js -DOUT_JS=... -DOUT_CPP=... -P compose_script.cmake

# The domain lands inside a script string literal: only host-name characters may reach it.
if(NOT DOMAIN MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
  message(FATAL_ERROR "QOVRA_PLATFORM_DOMAIN is not a host name: '${DOMAIN}'")
endif()

set(script "")
foreach(part IN LISTS PARTS)
  file(READ "${part}" text)
  string(APPEND script "${text}")
endforeach()
string(REPLACE "@QOVRA_PLATFORM_DOMAIN@" "${DOMAIN}" script "${script}")
if(script MATCHES "@QOVRA_[A-Z_]+@")
  message(FATAL_ERROR "injected script holds an unknown placeholder: ${CMAKE_MATCH_0}")
endif()
file(WRITE "${OUT_JS}.tmp" "${script}")
file(COPY_FILE "${OUT_JS}.tmp" "${OUT_JS}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_JS}.tmp")

file(READ "${OUT_JS}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT_CPP}.tmp" "// Generated from scripts/*.js by compose_script.cmake; edit those files.
#include \"scripts/injected_script.h\"

namespace qovra::scripts {
namespace {
constexpr char script_bytes[${size}] = {
${bytes}
};
} // namespace

std::string_view injected_script() { return {script_bytes, sizeof script_bytes}; }

} // namespace qovra::scripts
")
file(COPY_FILE "${OUT_CPP}.tmp" "${OUT_CPP}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_CPP}.tmp")
