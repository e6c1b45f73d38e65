// Handing a new picture back through a block the caller already holds:
// the caller keeps its handle (and the lock count it had), the bytes under
// it become the new picture's.
#pragma once

#include "platform/win32.h"

namespace qz {

// Makes `owner` hold the bytes of `replacement` (which stays the caller's
// of this function) under the same handle, resized to fit, with the lock
// count it had. False, with `owner` untouched, when it cannot be resized.
bool ReplaceBlockContents(HGLOBAL owner, HGLOBAL replacement);

}  // namespace qz
