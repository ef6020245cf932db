// The registration of the configuration-session types. Private to the library.
#pragma once

namespace Cli::Session {

/// Declares the session types to the registry, once, if it is active.
[[gnu::visibility("hidden")]] void veskInitCliSession();

}  // namespace Cli::Session
