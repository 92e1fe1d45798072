// One HTTPS request through libcurl with the system's default trust, for the harness's tests.
#pragma once

#include <curl/curl.h>
#include <string>
#include <vector>

namespace qovra::test {

struct CurlResult {
    CURLcode code = CURLE_OK;
    std::string error; // curl's message when code is not CURLE_OK
    long status = 0;
    std::string headers; // the raw head of the reply
    std::string body;
};

CurlResult curl_request(const std::string& url, const std::string& method = "GET",
                        const std::string& body = {}, const std::vector<std::string>& headers = {},
                        long timeout_ms = 20000);

} // namespace qovra::test
