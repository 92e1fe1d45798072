// Everything a sandboxed test needs from the harness.
#pragma once

#include "harness/base64.h"
#include "harness/child_process.h"
#include "harness/https_server.h"
#include "harness/sandbox_env.h"
#include "harness/stand_in.h"
#include "harness/temp_dir.h"
#include "harness/wait.h"

// Skips the current GoogleTest test when it runs outside the sandbox.
#define QOVRA_REQUIRE_SANDBOX()                                                                    \
    do {                                                                                           \
        if (!::qovra::test::in_sandbox()) {                                                        \
            GTEST_SKIP() << ::qovra::test::not_in_sandbox_message;                                 \
        }                                                                                          \
    } while (false)
