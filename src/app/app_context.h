// The generated application configuration, built once at start: identity, the configured window,
// the content security policy, the permission grants, the embedded front end and the default icon.
#pragma once

#include <vector>

#include "lib/product.h"
#include "platform/shell.h"

namespace voded {

// The pages' policy: four directives, no script-src of its own (scripts fall under default-src).
// The asset and IPC protocols' local origins are those of this shell's own schemes: a plain-http
// host such as http://ipc.localhost would let a page send requests to a server on the loopback.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: asset://localhost data: blob: https:; "
    "style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: ipc://localhost";

// The front end compiled into the program (generated at build time). A build without it (the
// command runner, the tests) has an empty table.
std::vector<platform::EmbeddedAsset> embedded_asset_table();

platform::AppContext build_app_context();

}  // namespace voded
