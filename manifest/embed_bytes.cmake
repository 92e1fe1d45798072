# Writes a file's bytes into a C++ source as a byte array and its size.
#   cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=name -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; edit that file.
#include <cstddef>
#include <cstdint>

namespace qovra::manifest::generated {

extern const std::uint8_t ${SYMBOL}_bytes[];
extern const std::size_t ${SYMBOL}_size;
const std::uint8_t ${SYMBOL}_bytes[] = {
${bytes}
};
const std::size_t ${SYMBOL}_size = ${size};

} // namespace qovra::manifest::generated
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
