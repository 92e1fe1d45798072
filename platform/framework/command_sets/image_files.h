// Which files a page may load images from: only the application's own directories, so a remote
// page cannot read the user's files.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace qovra::framework::sets {

// The resolved path of `path` when, after following every link, it is a regular file inside
// one of `roots`; otherwise the reason it is refused.
std::expected<std::string, std::string> file_inside(const std::string& path,
                                                    const std::vector<std::string>& roots);

// The application's resource, config, data and cache directories.
std::vector<std::string> application_image_roots(const std::string& identifier);

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path);

} // namespace qovra::framework::sets
