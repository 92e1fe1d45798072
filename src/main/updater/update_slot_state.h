// The updater's download slot as the application's managed state.
#pragma once

#include "main/updater/updater.h"

#include <memory>

namespace qovra::shell {

// The slot holds a mutex and cannot move; managed state is moved in, so it lives behind a
// pointer that the registered value owns for the application's lifetime.
struct ManagedUpdateSlot {
    std::unique_ptr<UpdateSlot> slot = std::make_unique<UpdateSlot>();
};

} // namespace qovra::shell
