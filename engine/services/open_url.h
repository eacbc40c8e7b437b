// Opening a web or mail address in the user's programs (url_open).
//
// The address is tidied first: every '\' becomes '/', and a run of slashes shrinks to one except the
// two right after a colon ("http:///a//b" gives "http://a/b"). Only http, https and mailto addresses
// are opened (the scheme compared ignoring case), and only when a display is named; xdg-open is then
// started with the address as its one argument (an argument vector, never a shell) and not waited for.
#pragma once

#include <string>

// The tidied address.
std::string OpenURL_Normalise(const std::string& url);
// True when the address's scheme is http, https or mailto and it holds no control character.
bool OpenURL_SchemeAllowed(const std::string& url);

// 0 when xdg-open was started; 1 otherwise. A refused address or a missing display writes one line to
// the debug console; when xdg-open cannot be started, "OpenURL: xdg-open could not be started." goes
// to the debug console and the runtime error "Could not launch openUrl" is raised.
double OpenURL(const char* url);
