// Internal to the group reader: the window refills and the readers of the
// two forms, which group_reader.cpp dispatches to.
#pragma once

#include <cstdint>

#include "dxfinput/group_reader.h"

namespace qz {

// Text form: carries the unread tail to the buffer start, reads on until
// the buffer holds at least one whole line (or the data ends), and puts a
// NUL at the start of the last, incomplete line. True when there is
// something to read: new bytes, or a last line that the end of the data
// has made whole.
bool RefillTextWindow(GroupReader &reader);
// Binary form: carries the unread tail to the buffer start and reads one
// window after it. True when the read brought at least one byte.
bool RefillBinaryWindow(GroupReader &reader);

int ReadTextGroup(GroupReader &reader);
int SkipTextGroups(GroupReader &reader, int32_t target);
int ReadBinaryGroup(GroupReader &reader);
int SkipBinaryGroups(GroupReader &reader, int32_t target);

}  // namespace qz
