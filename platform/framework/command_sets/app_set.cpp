// `plugin:app|…`: who the program is, how it was installed, and application-event listeners.
#include "framework/command_sets/builtin_sets.h"
#include "framework/command_sets/bundle_type.h"
#include "framework/command_sets/set_factories.h"
#include "framework/command_sets/set_support.h"

namespace qovra::framework::sets {
namespace {

using json = nlohmann::json;
using Result = std::expected<json, std::string>;

// The listener is filed under both the window label and the document id. Removal needs both again:
// the label to find it and the document to release it.
Result register_listener(const Call& call, SetsState& state) {
    auto event = call.args().string("event");
    if (!event)
        return std::unexpected(event.error());
    auto id =
        state.app_listeners.listen(*event, ListenerOwner{call.window().label(), call.document()});
    if (!id)
        return std::unexpected(id.error());
    return *id;
}

Result remove_listener(const Call& call, SetsState& state) {
    auto event = call.args().string("event");
    if (!event)
        return std::unexpected(event.error());
    auto id = call.args().integer<std::uint64_t>("id");
    if (!id)
        return std::unexpected(id.error());
    // Only the page's own listener of that event may go.
    for (const auto& listener : state.app_listeners.listeners(*event, call.window().label())) {
        // The id must be listed for this event in this window, and unlisten must accept the
        // calling document. An id registered for another event is therefore not found here and
        // ends in the error below. Returning at once means the loop does not continue over a list
        // that has just changed.
        if (listener.id == *id && state.app_listeners.unlisten(*id, call.document()))
            return nullptr;
    }
    return std::unexpected("no listener " + std::to_string(*id) + " for event `" + *event + "`");
}

Result bundle_type(SetsState& state) {
    // Detection runs once for the shared state, and calls that arrive meanwhile wait for it. An
    // unknown type is remembered too and answered as null each time. If detection throws, the flag
    // stays unset and the next call tries again.
    std::call_once(state.bundle_once,
                   [&] { state.bundle_type = detect_bundle_type(process_bundle_probe()); });
    if (!state.bundle_type)
        return nullptr;
    return *state.bundle_type;
}

} // namespace

CommandSet app_command_set(std::shared_ptr<SetsState> state) {
    // The handler returns true once the call is answered or handed to a task. It returns false
    // only for a name it does not know, with the call still unmoved, so that the dispatcher's
    // rejection applies.
    return CommandSet{"app", [state](std::string_view command, Call&& call) {
                          const Identity& identity = call.app().context().identity;
                          Result result;
                          if (command == "name")
                              result = identity.name;
                          else if (command == "version")
                              result = identity.version;
                          else if (command == "identifier")
                              result = identity.identifier;
                          else if (command == "framework_version")
                              result = std::string(framework_version);
                          else if (command == "bundle_type") {
                              // Reading the package lists takes a while: not on the GUI thread.
                              AsyncRuntime& runtime = call.app().runtime();
                              // The runtime reference is taken beforehand because the call is
                              // moved away here. The task owns the call and shares the state, so
                              // both outlast this handler. `command` is only a view and is
                              // deliberately left out of the capture.
                              runtime.spawn([state, call = std::move(call)]() mutable {
                                  answer(call, bundle_type(*state));
                              });
                              // Leaves before the common answer below, which would use a call that
                              // has been moved from.
                              return true;
                          } else if (command == "supports_multiple_windows")
                              result = true;
                          else if (command == "register_listener")
                              result = register_listener(call, *state);
                          else if (command == "remove_listener")
                              result = remove_listener(call, *state);
                          else
                              return false;
                          // Common exit for the immediate commands: a value resolves the promise
                          // and an error text, such as a missing `event` argument, rejects it.
                          answer(call, std::move(result));
                          return true;
                      }};
}

CommandSet resources_command_set(std::shared_ptr<SetsState> state) {
    return CommandSet{"resources", [state](std::string_view command, Call&& call) {
                          if (command != "close")
                              return false;
                          auto rid = call.args().integer<ResourceId>("rid");
                          // A bad id is rejected here and still reported as handled, since false
                          // would mean that the command itself is unknown.
                          if (!rid) {
                              call.reject(rid.error());
                              return true;
                          }
                          // The id is passed together with the owner derived from the call, so the
                          // table is asked about this caller's resource and not about a bare
                          // number.
                          auto closed = state->resources.close(resource_owner(call), *rid);
                          if (!closed)
                              call.reject(closed.error());
                          else
                              call.resolve(nullptr);
                          return true;
                      }};
}

} // namespace qovra::framework::sets
