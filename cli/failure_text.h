// Why the library refused a drawing, in words: "DXF line N: reason" or the
// reason alone, from the calling thread's last error.
#pragma once

#include <string>

namespace qzcli {

std::string LastFailureText();
// The DXF line of the thread's last error, 0 when it has none.
unsigned long LastFailureLine();
// The reason alone, without the line.
std::string LastFailureReason();

}  // namespace qzcli
