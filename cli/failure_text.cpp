// The library's last error number holds the DXF line and the error; the
// tool says both in a sentence a user reads after the file name, the words
// from the library's published texts.
#include "cli/failure_text.h"

#include "qzdxf.h"

namespace qzcli {

unsigned long LastFailureLine() { return static_cast<unsigned long>(GetDxfLastError() >> 8); }

std::string LastFailureReason() {
    const unsigned long number = GetDxfLastError() & 0xFF;
    if (const char *text = QzDxfErrorText(number)) return text;
    return "error " + std::to_string(number) + " (no text for it)";
}

std::string LastFailureText() {
    const unsigned long line = LastFailureLine();
    const std::string reason = LastFailureReason();
    return line ? "DXF line " + std::to_string(line) + ": " + reason : reason;
}

}  // namespace qzcli
