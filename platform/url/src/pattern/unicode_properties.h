// The Unicode properties the pattern syntax and case-insensitive matching need, from ICU's data.
#pragma once

namespace qovra::urlpattern {

// ECMAScript IdentifierStart (first) or IdentifierPart (later) code points.
bool is_valid_name_code_point(char32_t c, bool first);

// Simple case folding, the comparison a case-insensitive Unicode regular expression makes.
char32_t fold_case(char32_t c);

} // namespace qovra::urlpattern
