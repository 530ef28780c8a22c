#pragma once

// What the launcher may start outside itself: the client the player's App Paths entry names
// (started when the player closes the launcher) and the home page (the foreground's button).
// Both are chosen outside the launcher: the App Paths entry lives in the player's own registry,
// where any program of the player may change it, and the home page is opened by whatever
// program the system has for web addresses. So when the launcher runs elevated, neither is
// started: starting them elevated would hand administrator's rights to a program any of the
// player's programs may name, and starting them with the player's normal rights needs the
// shell's token, which is not always there (README, "What runs elevated"). When the elevation
// cannot be asked, the launcher takes it as elevated. The home page is opened only at an http or
// https address, by the system's handler for the address, never by a program name looked up
// through the search path.

#include <string>

#include "app/elevation.h"

enum class OutsideProgram {
    SiblingClient,  // the App Paths client
    HomePage,       // the home page's address
};

enum class OutsideStart {
    Start,           // start it (the home page: open the address)
    RefusedElevated, // the launcher runs elevated (or cannot tell): start nothing
    NoAddress,       // the home page: no usable http(s) address in this build
};

// True for an absolute http or https address with a host: "http://" or "https://" (any letter
// case), a host of letters, digits, dots and dashes (or an IPv6 address in brackets), an
// optional port, then optionally a path, query or fragment of printable ASCII characters without
// spaces, quotes, angle brackets, backslashes or the other characters an address may not carry.
bool IsWebAddress(const std::wstring& address);

// Whether to start the program, given the launcher's elevation and the build's home page address.
OutsideStart DecideOutsideStart(OutsideProgram program, Elevation elevation, const std::wstring& homePage);
