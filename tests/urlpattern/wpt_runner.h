// Runs the cases of a file in the Web Platform Tests URL Pattern data format
// (urlpatterntestdata.json) that use a string pattern and string inputs.
#pragma once

#include <string>
#include <vector>

namespace qovra::urlpattern::wpt {

struct Summary {
    int passed = 0;
    int failed = 0;
    int skipped = 0; // init-dictionary patterns or inputs, or regular-expression groups
    std::vector<std::string> failures; // one line per failed case: the case and what differed
    std::string load_error;            // set when the file could not be read as the format
};

Summary run_file(const std::string& path);

} // namespace qovra::urlpattern::wpt
