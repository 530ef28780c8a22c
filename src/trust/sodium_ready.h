#pragma once

// libsodium picks its fastest code for the processor and opens its random source in
// sodium_init, which may run any number of times from any thread. Every function of this
// module that calls libsodium calls SodiumReady first; false only when the system gives no
// random source, which verification does not need.

namespace trust {

bool SodiumReady();

}  // namespace trust
