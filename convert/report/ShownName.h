#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A file name as a message shows it: control characters (C0, DEL and the C1
// range) and bytes that are not UTF-8 become escapes (\n, \t, \e, \x9b, ...),
// so that a name cannot move the cursor or retitle the terminal. Every other
// character, backslash included, is shown as it is.
std::string ShownName(std::string_view name);

// A JSON string of any bytes: valid UTF-8 is kept, a byte that is not stands
// as U+FFFD, and quotes, backslashes and control characters are escaped.
std::string JsonString(std::string_view s);

// The length of the valid UTF-8 sequence at s[i], or 0 when there is none.
std::size_t Utf8Length(std::string_view s, std::size_t i);
