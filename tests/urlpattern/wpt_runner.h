// Runs the cases of a file in the Web Platform Tests URL Pattern data format
// (urlpatterntestdata.json): patterns and inputs given as strings or as init dictionaries.
#pragma once

#include <string>
#include <vector>

namespace qovra::urlpattern::wpt {

struct Summary {
    int passed = 0;
    int failed = 0;
    int skipped = 0; // patterns with regular-expression groups, which the library refuses
    std::vector<std::string> failures; // one line per failed case: the case and what differed
    std::string load_error;            // set when the file could not be read as the format
};

// Strings are read as the published file has them: escapes of lone surrogates read as U+FFFD,
// as a browser's conversion to a scalar value string gives.
Summary run_file(const std::string& path);

} // namespace qovra::urlpattern::wpt
