#pragma once

// The one way a command line or an argument text reaches the log (framework/log.h): as UTF-8,
// with the value of every login argument replaced by a fixed mask, so that the login never
// reaches a log in any form, plain, base64 (LOGIN_DATA) or percent-encoded.
//
// A login argument is a key token, sid, fcext or LOGIN_DATA in any letter case, not preceded by
// a letter, a digit or "_" (so "--token=" and "?token=" count, "mytoken=" does not), and
// followed by "=". Its value is masked up to the next white space that is followed by a piece
// holding "=" (the next pair) or by the end: a value with "=" in it, one in quotation marks,
// and one with spaces (whose further pieces name no pair) are masked whole. The key stays, so a
// reader still sees which arguments were given; masking too much is the safe side.

#include <string>

// What stands in the log for the value of a login argument, whatever the value was.
extern const char kLogMask[];  // "*****"

std::string ArgumentsForLog(const std::wstring& text);
