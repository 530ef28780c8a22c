#pragma once

// Whether this process runs with an elevated token (as administrator, past the consent prompt):
// what the launcher then starts runs elevated too, so it starts nothing that the player's other
// programs choose (see flow/outside_starts.h).

enum class Elevation {
    Normal,    // the token is not elevated
    Elevated,  // the token is elevated
    Unknown,   // the token could not be asked
};

// GetTokenInformation(TokenElevation) on this process's token.
Elevation QueryProcessElevation();
