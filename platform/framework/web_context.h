// Process-wide WebKit set-up: the web-process extension and the program's own scheme.
#pragma once

#include <memory>

typedef struct _WebKitWebContext WebKitWebContext;

namespace qovra::framework {

struct AppShared;

// Prepares the default web context once per process, and serves `app`'s assets on the
// program's own scheme from now on. Call on the GUI thread before the first web view.
WebKitWebContext* prepare_web_context(const std::shared_ptr<AppShared>& app);

} // namespace qovra::framework
