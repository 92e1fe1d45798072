// One command call from a page, as its handler receives it.
#pragma once

#include "framework/application.h"
#include "framework/core/access.h"
#include "framework/core/call_args.h"
#include "framework/core/events.h"
#include "framework/core/responder.h"
#include "framework/window.h"

#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::framework {

// Movable, not copyable: it owns the call's one-shot responder. Every part of it may be used
// from any thread, so a call can be moved into a task on the runtime.
class Call {
public:
    Call(std::string command, CallBody body, Window window, Application app, Responder responder,
         Caller caller, std::shared_ptr<const std::vector<CapabilityGrant>> grants = {},
         DocumentId document = 0);
    Call(Call&&) noexcept = default;
    Call& operator=(Call&&) noexcept = default;

    // The command key as the page sent it.
    const std::string& command() const { return args_.command(); }
    // The argument readers (string, optional string, numbers, optional u64, …).
    const CallArgs& args() const { return args_; }
    // The calling web view's window (its label is the web view's label too).
    const Window& window() const { return window_; }
    const Application& app() const { return app_; }
    Responder& responder() { return responder_; }
    // Who called: the calling document's own origin as it reported it when its bridge was
    // installed, never the frame's current address.
    const Caller& caller() const { return caller_; }
    // The grants that admitted the call.
    const std::vector<CapabilityGrant>& grants() const {
        static const std::vector<CapabilityGrant> none;
        return grants_ ? *grants_ : none;
    }
    // The calling document, as the bridge knows it (event listeners belong to it).
    DocumentId document() const { return document_; }

    bool resolve(nlohmann::json value) { return responder_.resolve(std::move(value)); }
    bool reject(std::string_view text) { return responder_.reject(text); }

    // Readers for the values the framework supplies, with the rejection texts of the readers.
    std::expected<Window, std::string> calling_window() const;
    std::expected<Application, std::string> app_handle() const { return app_; }
    template <class T>
    std::expected<T*, std::string> state(std::string_view key) const {
        return state_registry().state<T>(command(), key);
    }

private:
    const StateRegistry& state_registry() const;

    CallArgs args_;
    Window window_;
    Application app_;
    Responder responder_;
    Caller caller_;
    // Shared with the remembered access decision: no copy per call.
    std::shared_ptr<const std::vector<CapabilityGrant>> grants_;
    DocumentId document_ = 0;
};

} // namespace qovra::framework
