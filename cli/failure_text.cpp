// The library formats its last error as "DXF: LINE: TEXT" or "DXF: TEXT";
// the tool says the same in a sentence a user reads after the file name.
#include "cli/failure_text.h"

#include <cstring>

#include "qzdxf.h"

namespace qzcli {

unsigned long LastFailureLine() { return static_cast<unsigned long>(GetDxfLastError() >> 8); }

std::string LastFailureReason() {
    char text[160];
    FormatDxfLastError(text, sizeof text);
    const char *why = std::strncmp(text, "DXF: ", 5) == 0 ? text + 5 : text;
    if (LastFailureLine() != 0) {
        const char *colon = std::strstr(why, ": ");
        if (colon) why = colon + 2;
    }
    if (*why) return why;
    return "error " + std::to_string(GetDxfLastError() & 0xFF) + " (no text for it)";
}

std::string LastFailureText() {
    const unsigned long line = LastFailureLine();
    const std::string reason = LastFailureReason();
    return line ? "DXF line " + std::to_string(line) + ": " + reason : reason;
}

}  // namespace qzcli
