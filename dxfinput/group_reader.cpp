// The read window: the source's bytes pass through one buffer that is
// refilled a window (64 KiB) at a time, the unread tail moved to its start
// first, so that a line or a binary value is always contiguous and groups
// are parsed in place.
//
// Text form: after a refill the readable data [cursor, end) holds whole
// lines only, and a NUL stands at end (the byte it replaced is kept and put
// back at the next refill). A line ends at CR LF, LF or CR alone, whichever
// each line has. When the buffer holds no whole line, it grows and reads on,
// so lines of any length are read whole. When the data ends, the last line
// ends with it, break or not. Readers therefore test for the end of the data
// only where a NUL sits exactly at end.
//
// Binary form: [cursor, end) is simply the data held; readers ask for the
// bytes they need and refill until those are there or the data ends.
#include "dxfinput/group_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dxfinput/read_window.h"
#include "dxfinput/source.h"

namespace qz {

const char kBinarySentinel[kBinarySentinelLength] = "AutoCAD Binary DXF\r\n\x1a";

namespace {

// Largest buffer a single line or binary text may make the window grow to
// (64 MiB), so that a hostile input cannot make the reader take all memory;
// beyond it the input is treated as unreadable (as after a read error),
// and the message for that result names this ceiling.
constexpr size_t kLargestBuffer = size_t(64) << 20;

// Makes room for `needed` bytes; the `held` bytes at the buffer start and
// the pointers into them move along.
bool ReserveBuffer(GroupReader &r, size_t needed, size_t held) {
    if (needed <= r.capacity) return true;
    if (needed > kLargestBuffer) return false;
    size_t grown = std::min(std::max(needed, r.capacity * 2), kLargestBuffer);
    ptrdiff_t cursor = r.cursor - r.buffer, end = r.end - r.buffer, dataEnd = r.dataEnd - r.buffer;
    char *buffer;
    if (r.buffer == r.inlineBuffer) {
        buffer = static_cast<char *>(std::malloc(grown));
        if (buffer) std::memcpy(buffer, r.inlineBuffer, held);
    } else {
        buffer = static_cast<char *>(std::realloc(r.buffer, grown));
    }
    if (!buffer) return false;
    r.buffer = buffer;
    r.capacity = grown;
    r.cursor = buffer + cursor;
    r.end = buffer + end;
    r.dataEnd = buffer + dataEnd;
    return true;
}

// Moves the unread bytes [cursor, dataEnd) to the buffer start.
size_t CarryTail(GroupReader &r) {
    size_t tail = static_cast<size_t>(r.dataEnd - r.cursor);
    if (tail && r.cursor != r.buffer) std::memmove(r.buffer, r.cursor, tail);
    r.cursor = r.buffer;
    r.end = r.dataEnd = r.buffer + tail;
    return tail;
}

// Reads one window after the `held` bytes at the buffer start.
int32_t ReadWindow(GroupReader &r, size_t held) {
    if (!ReserveBuffer(r, held + kWindowSize + 1, held)) {
        r.filled = -1;
        return -1;
    }
    r.filled = ReadSource(r.source, r.buffer + held, kWindowSize);
    return r.filled;
}

// Where the held text must be cut so that everything before it is whole
// lines: just after the last complete line break in [from, to). A CR as
// the very last byte may be the first half of a CR LF and does not count.
char *FindLastLineStart(char *from, char *to) {
    char *limit = to;
    if (limit > from && limit[-1] == '\r') --limit;
    for (char *q = limit; q > from; --q)
        if (q[-1] == '\n' || q[-1] == '\r') return q;
    return nullptr;
}

}  // namespace

GroupReader::~GroupReader() {
    if (buffer != inlineBuffer) std::free(buffer);
}

bool RefillTextWindow(GroupReader &r) {
    if (r.end < r.dataEnd) *r.end = r.cutByte;
    size_t held = CarryTail(r);
    size_t searched = 0;  // [buffer, buffer + searched) holds no complete line break
    for (;;) {
        int32_t got = ReadWindow(r, held);
        if (got < kWindowSize) {
            // The data ends here: every line held is whole, the last one too.
            if (got > 0) held += static_cast<size_t>(got);
            r.end = r.dataEnd = r.buffer + held;
            *r.end = 0;
            return got > 0 || (got == 0 && held > 0);
        }
        held += kWindowSize;
        r.dataEnd = r.buffer + held;
        if (char *cut = FindLastLineStart(r.buffer + searched, r.dataEnd)) {
            r.end = cut;
            r.cutByte = *cut;
            *cut = 0;
            return true;
        }
        searched = held - 1;
    }
}

bool RefillBinaryWindow(GroupReader &r) {
    size_t held = CarryTail(r);
    int32_t got = ReadWindow(r, held);
    if (got > 0) held += static_cast<size_t>(got);
    r.end = r.dataEnd = r.buffer + held;
    *r.end = 0;
    return got > 0;
}

int InitWindow(GroupReader &r, DxfSource *source, bool binary) {
    if (r.buffer != r.inlineBuffer) {
        std::free(r.buffer);
        r.buffer = r.inlineBuffer;
        r.capacity = sizeof r.inlineBuffer;
    }
    r.source = source;
    r.lineNumber = 1;
    r.mode = binary ? -1 : 0;
    r.codeWidth = 1;
    r.filled = 0;
    r.cursor = r.end = r.dataEnd = r.buffer;
    r.buffer[0] = 0;
    r.cutByte = 0;
    r.group.line = 0;
    if (!binary) return RefillTextWindow(r) ? 1 : 0;
    if (!RefillBinaryWindow(r)) return 0;
    // Files of R13 and later write two-byte codes: their first group, code 0
    // before the section name, then starts with two zero bytes, where a
    // one-byte code 0 is followed by the name's first letter.
    if (r.end - r.cursor >= 2 && r.cursor[0] == 0 && r.cursor[1] == 0) r.codeWidth = 2;
    return 1;
}

int RefillWindow(GroupReader &r) {
    return (r.mode == -1 ? RefillBinaryWindow(r) : RefillTextWindow(r)) ? 1 : 0;
}

int ReadGroup(GroupReader &r) {
    if (r.pushedBack) {
        r.pushedBack = 0;
        return kGroupRead;
    }
    return r.mode == -1 ? ReadBinaryGroup(r) : ReadTextGroup(r);
}

int SkipGroups(GroupReader &r, int32_t target) {
    return r.mode == -1 ? SkipBinaryGroups(r, target) : SkipTextGroups(r, target);
}

int32_t MeasureTerminatorWidth(const GroupReader &r) {
    const char *p = r.cursor;
    while (p < r.end && static_cast<unsigned char>(*p) >= 0x20) ++p;
    int32_t width = 0;
    for (; p < r.end && static_cast<unsigned char>(*p) < 0x20; ++p) ++width;
    return width;
}

}  // namespace qz
