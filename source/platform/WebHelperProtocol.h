#pragma once

#include <string>
#include <vector>

// The line protocol between the program and its web helper process
// (orvex-web-helper), shared by both sides. Plain C++ with no toolkit, as the
// helper links only GTK and WebKit.
//
// Each message is one line: fields separated by single blanks, ended by "\n".
// Every field is percent-escaped ("%" followed by two hex digits) for "%",
// blanks and every control character, so no field can split a line or add
// one. The first field names the message.
//
// Program to helper:
//   load URL [NAME VALUE]...   load URL as a GET request with these headers
//   stop                       stop loading
//   unload                     replace the page with a blank one
//   quit                       end the helper (so does the end of the channel)
// Helper to program (N: the number of the program's load whose page it is,
// the loads counted from 1 in the order the helper received them):
//   ready XID                  the X window to embed, once, first
//   started URL N              the main frame started loading URL
//   committed URL N            the main frame's page for URL came and shows
//   finished URL N             the main frame finished loading URL
//   failed URL REASON N        loading URL failed (REASON "cancelled" after stop,
//                              guardMissing when no page was loaded for want of
//                              the sign-in guard, signInKept when the page was
//                              not asked for since it would take the sign-in to
//                              another site)
namespace WebHelperProtocol
{
// The reason of a load that was not sent because the process that renders the
// pages did not answer that the guard of the user's sign-in is in force.
inline constexpr const char* guardMissing = "no sign-in guard";
// The reason of a load that the guard did not send: no form of its address
// leaves the user's sign-in behind, and it goes to another site.
inline constexpr const char* signInKept = "it would take the sign-in to another site";

std::string escapeField(const std::string& field);

// False when `field` holds a broken escape or a character that escapes exist for.
bool unescapeField(const std::string& field, std::string& result);

// The fields escaped, joined and ended by "\n".
std::string makeLine(const std::vector<std::string>& fields);

// The fields of one line without its "\n"; false when a field is malformed or
// the line is empty.
bool parseLine(const std::string& line, std::vector<std::string>& fields);

// A request header line "Name: value" split into its trimmed name and value.
// False when the name is not an HTTP token, or either part holds a CR, LF or
// NUL, which could end the header early and start another one.
bool splitHeaderLine(const std::string& line, std::string& name, std::string& value);

bool isValidHeaderName(const std::string& name);
bool isValidHeaderValue(const std::string& value);
} // namespace WebHelperProtocol
