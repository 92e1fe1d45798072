#include "main/startup/stack_thread.h"

#include <cstring>
#include <memory>
#include <pthread.h>

namespace qovra::shell::detail {
namespace {

void* run_body(void* argument) {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
}

// pthread_attr_t released on every path.
class ThreadAttributes {
public:
    ThreadAttributes() { ok_ = pthread_attr_init(&attributes_) == 0; }
    ~ThreadAttributes() {
        if (ok_)
            pthread_attr_destroy(&attributes_);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    bool ok() const { return ok_; }
    pthread_attr_t* get() { return &attributes_; }

private:
    pthread_attr_t attributes_{};
    bool ok_ = false;
};

std::string system_error_text(int code) {
    return std::strerror(code);
}

} // namespace

std::expected<void, std::string> run_joined_on_stack(std::size_t stack_bytes,
                                                     std::function<void()> body) {
    // std::thread cannot choose its stack size; the context builder's recursion needs 8 MiB
    // whatever the default of the system or of a sanitizer is.
    ThreadAttributes attributes;
    if (!attributes.ok())
        return std::unexpected(system_error_text(ENOMEM));
    if (int error = pthread_attr_setstacksize(attributes.get(), stack_bytes); error != 0)
        return std::unexpected(system_error_text(error));
    pthread_t thread{};
    if (int error = pthread_create(&thread, attributes.get(), run_body, &body); error != 0)
        return std::unexpected(system_error_text(error));
    if (int error = pthread_join(thread, nullptr); error != 0)
        return std::unexpected(system_error_text(error));
    return {};
}

} // namespace qovra::shell::detail
