// The read window and the group reader: turns a byte source into DXF
// groups, one at a time, for the text and the binary form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

class DxfSource;
struct NameTable;

// Value kinds of a group (keyword tokens 7..37 follow them; see name_table.h).
enum ValueKind : int32_t {
    kKindNone = 0,
    kKindInteger = 1,
    kKindReal = 3,
    kKindText = 4,
    kKindName = 5,
    kKindVariable = 6,
};

struct DxfGroup {
    int32_t code = 0;
    int32_t kind = 0;
    int32_t line = 0;  // text form: line of the code; 0 in binary form
    union {
        // kind 3: rounded to a 32-bit float unless the reader keeps exact
        // reals (GroupReader::exactReals); what is not a finite number is 0
        double real;
        int32_t integer;   // kind 1
        const char *text;  // kind 4: valid until the next read or skip
        int32_t nameId;    // kinds 5, 6 and the keyword tokens
    } value{};
};

// The kind of value a group of code 80 or above carries where the reader
// delivers it (the modern entity set, exactReals): integers of 90..99,
// 170..179, 270..299, 370..389, 400..409, 420..429, 440..459, 1060..1071;
// reals of 110..149, 210..239, 460..469, 1010..1059. Other groups from 80
// on (texts, handles, binary chunks) come as kKindNone, as they always do
// for the classic set.
constexpr int32_t ModernValueKind(int32_t code) {
    if ((code >= 110 && code < 150) || (code >= 210 && code < 240) || (code >= 460 && code < 470) ||
        (code >= 1010 && code < 1060))
        return kKindReal;
    if ((code >= 90 && code < 100) || (code >= 170 && code < 180) || (code >= 270 && code < 300) ||
        (code >= 370 && code < 390) || (code >= 400 && code < 410) || (code >= 420 && code < 430) ||
        (code >= 440 && code < 460) || (code >= 1060 && code < 1072))
        return kKindInteger;
    return kKindNone;
}

// Results of ReadGroup.
enum ReadResult : int { kGroupRead = 0, kDataEnded = 1, kMalformed = 2 };

// The reader's state: the first part of every drawing (DxfDrawing holds
// one as its first member). Fields the drawing reader uses: group,
// pushedBack, terminatorWidth, names, filled. The window fields are the
// reader's.
//
// The reader owns its buffer: lines longer than the carry area move it to
// the heap, and the destructor gives that back. A drawing that holds a
// GroupReader must therefore be constructed and destroyed as a C++ object
// (new/delete, or a member), never zero-filled raw memory.
// Bytes asked of the source per refill: large enough that a file's
// refills cost few system calls, small enough to stay in cache.
constexpr int kWindowSize = 65536;
constexpr int kCarrySize = 256;    // carried tail that fits without growing

struct GroupReader {
    DxfSource *source = nullptr;
    NameTable *names = nullptr;
    int32_t terminatorWidth = 0;  // text form: 2 for CR LF, 1 for LF
    DxfGroup group;
    int32_t pushedBack = 0;  // nonzero: the next ReadGroup delivers group again
    // Reals as read, in double precision (the modern entity set); otherwise
    // rounded to 32-bit floats, which the classic pictures are made of.
    bool exactReals = false;
    // Group 3 delivered as text (the modern set's MTEXT chunks), not passed over.
    bool textOfCode3 = false;
    // ---- window state (filled in by the reader) ----
    int32_t lineNumber = 0;  // text form: the next line to be read, from 1
    int32_t mode = 0;        // -1 binary form, 0 text form
    int32_t codeWidth = 1;   // binary form: bytes per group code (2 in files of R13 and later)
    int32_t filled = 0;      // what the last read returned: bytes, 0 at the end, -1 after an error
    char *cursor = nullptr;  // next unread byte
    char *end = nullptr;     // end of the readable data; a NUL stands there in text form
    char *dataEnd = nullptr; // end of the bytes held (text form: past a cut-off last line)
    char cutByte = 0;        // text form: the byte the NUL at end replaced, when end < dataEnd
    char *buffer = inlineBuffer;
    size_t capacity = sizeof inlineBuffer;
    char inlineBuffer[kCarrySize + kWindowSize + 1];

    GroupReader() = default;
    GroupReader(const GroupReader &) = delete;
    GroupReader &operator=(const GroupReader &) = delete;
    ~GroupReader();
};

constexpr int kBinarySentinelLength = 22;
extern const char kBinarySentinel[kBinarySentinelLength];  // "AutoCAD Binary DXF\r\n\x1a\0"

// Called once after the sentinel test (names already created, pushedBack
// and terminatorWidth cleared). Nonzero when the first refill brought data.
int InitWindow(GroupReader &reader, DxfSource *source, bool binary);
int RefillWindow(GroupReader &reader);
// kGroupRead, kDataEnded or kMalformed (a malformed text line, or in the
// binary form with two-byte codes a code whose value layout is unknown).
int ReadGroup(GroupReader &reader);
// target < 0: stop before the next code-0 group. target >= 0: read on to the
// code-0 group whose kind equals target and stop just after it.
// 0 stopped as asked; 1 the data ended; 2 a group whose value cannot be
// passed over (binary form with two-byte codes: a code of unknown layout).
int SkipGroups(GroupReader &reader, int32_t target);
// Text form, after InitWindow: bytes below 0x20 after the first line.
int32_t MeasureTerminatorWidth(const GroupReader &reader);

}  // namespace qz
