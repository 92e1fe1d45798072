/*
 * Builds a call by moving each part into its place, and supplies what its inline readers fetch
 * from elsewhere: the window while it is open, and the application's state registry.
 */
#include "framework/call.h"

#include "framework/app_shared.h"

namespace qovra::framework {

Call::Call(std::string command, CallBody body, Window window, Application app, Responder responder,
           Caller caller, std::shared_ptr<const std::vector<CapabilityGrant>> grants,
           DocumentId document)
    : args_(std::move(command), std::move(body)), window_(std::move(window)), app_(std::move(app)),
      responder_(std::move(responder)), caller_(std::move(caller)), grants_(std::move(grants)),
      document_(document) {}

std::expected<Window, std::string> Call::calling_window() const {
    // This holds only for the moment of asking; the window can still close afterwards.
    if (window_.is_closed())
        return std::unexpected(std::string(window_closed_text));
    return window_;
}

const StateRegistry& Call::state_registry() const {
    return app_.shared()->state;
}

} // namespace qovra::framework
