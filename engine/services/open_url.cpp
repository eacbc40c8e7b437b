/*
 * Tidies an address, checks its scheme and hands it to xdg-open. The check runs on the tidied
 * text, and that same text is what gets launched, so nothing changes between the two steps.
 */
#include "engine/services/open_url.h"

#include <algorithm>
#include <cctype>

#include "engine/base/debug_console.h"
#include "engine/core/runtime_error.h"
#include "engine/platform/process_spawn.h"
#include "engine/platform/sdl_video.h"

std::string OpenURL_Normalise(const std::string& url) {
    std::string text = url;
    std::replace(text.begin(), text.end(), '\\', '/');
    size_t at = text.find("//");
    while (at != std::string::npos) {
        if (at > 0 && text[at - 1] == ':') {
            at = text.find("//", at + 1); // the scheme's two slashes stay
        } else {
            text.erase(at, 1);
            // Searching again from the same place lets a longer run keep shrinking: "a///b"
            // becomes "a//b", then "a/b".
            at = text.find("//", at);
        }
    }
    return text;
}

bool OpenURL_SchemeAllowed(const std::string& url) {
    // Reading bytes as unsigned keeps UTF-8 bytes from 0x80 up from looking negative and being
    // refused.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    const size_t colon = url.find(':');
    // A bare "http:" with nothing after the colon is refused too.
    if (colon == std::string::npos || colon + 1 >= url.size()) return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

double OpenURL(const char* url) {
    if (url == nullptr) {
        DebugConsole->Output("OpenURL: no address given.\n");
        return 1;
    }
    const std::string address = OpenURL_Normalise(url);
    if (!OpenURL_SchemeAllowed(address)) {
        DebugConsole->Output("OpenURL: only http, https and mailto addresses are opened: %s\n", address.c_str());
        return 1;
    }
    if (!Platform_DisplayNamed()) {
        DebugConsole->Output("OpenURL: no display to open %s on.\n", address.c_str());
        return 1;
    }
    if (!Platform_SpawnDetached({"xdg-open", address})) {
        DebugConsole->Output("OpenURL: xdg-open could not be started.\n");
        Error_Runtime("Could not launch openUrl");
        return 1;
    }
    return 0;
}
