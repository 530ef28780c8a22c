/*
 * True when sodium_init succeeded, now or on an earlier call.
 */
#include "trust/sodium_ready.h"

#include <sodium.h>

namespace trust {

bool SodiumReady() { return sodium_init() >= 0; }

}  // namespace trust
