#pragma once

// The release statement: what the publisher signs about one configuration, carried as the
// trusted comment of CONFIG.minisig, so minisign's own tools show it unchanged. One line of
// `key=value` words separated by single spaces, in this order:
//
//   release=1 package=com.koltra.zorn.pc.flash channel=100008 serial=42 issued=1765600000
//   expires=1768192000 length=123456
//
//   release   the statement's format, 1
//   package   the package identifier the launcher sends with its notice request
//   channel   the channel identifier it sends
//   serial    unsigned 64-bit decimal, strictly rising from one release to the next
//   issued    when it was signed, seconds since 1970-01-01 UTC
//   expires   when it stops being accepted (a day of clock skew is allowed), same unit
//   length    the configuration's size in bytes, exactly as served
//
// Reading also accepts words with other keys after these, so that a later format can add some
// without old programs refusing it. Numbers are plain decimal digits without sign or leading
// zeros; package and channel are letters, digits and ". _ -".

#include <cstdint>
#include <string>
#include <string_view>

namespace trust {

struct ReleaseStatement {
    std::string package;
    std::string channel;
    uint64_t serial = 0;
    int64_t issued = 0;
    int64_t expires = 0;
    uint64_t length = 0;
};

// The trusted comment's text; false when package or channel holds a character the format
// cannot carry, or when it expires before it is issued.
bool FormatReleaseStatement(const ReleaseStatement& statement, std::string* text);
// False for anything that is not a whole statement as above.
bool ParseReleaseStatement(std::string_view text, ReleaseStatement* statement);

// A package or channel identifier the statement can carry: 1 to 128 letters, digits, ". _ -".
bool IsStatementIdentifier(std::string_view text);

}  // namespace trust
