#include "pattern/unicode_properties.h"

#include <unicode/uchar.h>

namespace qovra::urlpattern {

bool is_valid_name_code_point(char32_t c, bool first) {
    // IdentifierStart is ID_Start plus "$" and "_"; IdentifierPart is ID_Continue plus "$",
    // ZWNJ and ZWJ.
    if (c == '$')
        return true;
    auto cp = static_cast<UChar32>(c);
    if (first)
        return c == '_' || u_hasBinaryProperty(cp, UCHAR_ID_START);
    return c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

char32_t fold_case(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

} // namespace qovra::urlpattern
