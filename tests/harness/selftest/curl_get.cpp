/*
 * Performs one blocking transfer on a fresh libcurl handle and gathers the outcome in a
 * CurlResult. One callback fills both the headers and the body. The code tells whether the
 * transfer worked and the status what the server answered, so a 404 still comes with CURLE_OK.
 */
#include "curl_get.h"

#include <memory>

namespace qovra::test {
namespace {

size_t append_to(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    // Any other count makes libcurl abort the transfer with a write error.
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

CurlResult curl_request(const std::string& url, const std::string& method, const std::string& body,
                        const std::vector<std::string>& headers, long timeout_ms) {
    CurlResult result;
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        result.code = CURLE_FAILED_INIT;
        result.error = "curl_easy_init failed";
        return result;
    }
    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& header : headers) {
        // Append returns the head of the same list, so ownership is released first. Otherwise
        // reset would free the list it is about to hold.
        header_list.reset(curl_slist_append(header_list.release(), header.c_str()));
    }
    char error[CURL_ERROR_SIZE] = {};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method != "GET" && method != "HEAD") {
        // libcurl keeps this pointer without copying, so the body must outlive the transfer. The
        // explicit size lets it contain NUL bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_to);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, append_to);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &result.headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps libcurl from using signals for timeouts, which matters when a test calls this from a
    // second thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Send paths as written ("/../x" included), so tests can probe the server with them.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    result.code = curl_easy_perform(h);
    if (result.code != CURLE_OK) {
        // Some failures leave the buffer empty.
        result.error = error[0] != '\0' ? error : curl_easy_strerror(result.code);
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

} // namespace qovra::test
