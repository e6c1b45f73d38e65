// Groups of the binary form: a group code (one byte, or two bytes in files
// of R13 and later), then the value in binary, little-endian.
//
// Every value is read only after the window holds it: fixed-size values
// are refilled for first (the window must reach at least one byte past
// the value, as it always has), texts are searched for their NUL across
// refills. One-byte codes carry the value layout of R12 and older, with
// code 255 introducing an extended group; two-byte codes carry the layout
// of the later versions, where the extended codes are ordinary codes. In
// the two-byte form only the codes the text form reads (below 80) deliver
// a value; the others are passed over with kind 0, as in the text form.
#include <bit>
#include <cstring>

#include "dxfinput/group_reader.h"
#include "dxfinput/name_table.h"
#include "dxfinput/read_window.h"
#include "dxfinput/real_text.h"

namespace qz {
namespace {

static_assert(std::endian::native == std::endian::little, "values are read in place, little-endian");

enum class Layout { kText, kDouble, kInt16, kInt32, kInt64, kByte, kChunk, kNone, kExtended };

Layout NarrowCodeLayout(int32_t code) {
    if (code < 10) return Layout::kText;
    if (code < 60) return Layout::kDouble;
    if (code < 80) return Layout::kInt16;
    if (code < 148) return Layout::kDouble;
    if (code < 176) return Layout::kInt16;
    if (code < 240) return Layout::kDouble;
    if (code < 255) return Layout::kNone;
    return Layout::kExtended;
}

struct CodeRange {
    int32_t below;  // the range ends before this code
    Layout layout;
};

// Value layouts of two-byte codes, by ascending ranges, as DXF defines
// them: strings (names, handles, markers such as 100 to 102 and 999),
// reals, 16/32/64-bit integers, one-byte flags (290 to 299) and binary
// chunks (310 to 319 and 1004: a length byte, then that many bytes). Codes
// in no defined range are read as strings, the layout of most codes and
// the one a writer of a code this table does not know is likeliest to
// use; a NUL-terminated value is also the one that can always be passed
// over safely, its end searched for within the data.
constexpr CodeRange kWideLayouts[] = {
    {10, Layout::kText},     {60, Layout::kDouble},   {80, Layout::kInt16},
    {90, Layout::kText},     {100, Layout::kInt32},   {110, Layout::kText},
    {150, Layout::kDouble},  {160, Layout::kText},    {170, Layout::kInt64},
    {180, Layout::kInt16},   {210, Layout::kText},    {240, Layout::kDouble},
    {270, Layout::kText},    {290, Layout::kInt16},   {300, Layout::kByte},
    {310, Layout::kText},    {320, Layout::kChunk},   {370, Layout::kText},
    {390, Layout::kInt16},   {400, Layout::kText},    {410, Layout::kInt16},
    {420, Layout::kText},    {430, Layout::kInt32},   {440, Layout::kText},
    {460, Layout::kInt32},   {470, Layout::kDouble},  {1004, Layout::kText},
    {1005, Layout::kChunk},  {1010, Layout::kText},   {1060, Layout::kDouble},
    {1071, Layout::kInt16},  {1072, Layout::kInt32},
};

Layout WideCodeLayout(int32_t code) {
    for (const CodeRange &range : kWideLayouts)
        if (code < range.below) return range.layout;
    return Layout::kText;
}

size_t FixedSize(Layout layout) {
    switch (layout) {
    case Layout::kDouble:
    case Layout::kInt64:
        return 8;
    case Layout::kInt32:
        return 4;
    case Layout::kInt16:
        return 2;
    case Layout::kByte:
        return 1;
    default:
        return 0;
    }
}

size_t Held(const GroupReader &r) { return static_cast<size_t>(r.end - r.cursor); }

// Refills until the window holds `count` bytes at the cursor.
bool Hold(GroupReader &r, size_t count) {
    while (Held(r) < count)
        if (!RefillBinaryWindow(r)) return false;
    return true;
}

// Length of the NUL-terminated text at the cursor, its NUL searched from
// `from` bytes on, across refills; false when the data ends first.
bool FindTextEnd(GroupReader &r, size_t from, size_t &length) {
    size_t searched = from;
    for (;;) {
        size_t held = Held(r);
        if (searched < held) {
            const void *nul = std::memchr(r.cursor + searched, 0, held - searched);
            if (nul) {
                length = static_cast<size_t>(static_cast<const char *>(nul) - r.cursor);
                return true;
            }
            searched = held;
        }
        if (!RefillBinaryWindow(r)) return false;
    }
}

int16_t LoadInt16(const char *p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int32_t LoadInt32(const char *p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double LoadDouble(const char *p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int32_t LoadCode(const GroupReader &r) {
    auto low = static_cast<unsigned char>(r.cursor[0]);
    if (r.codeWidth == 1) return low;
    return low | static_cast<unsigned char>(r.cursor[1]) << 8;
}

// Passes over the extended group after a one-byte code 255.
int SkipExtendedGroup(GroupReader &r) {
    if (!Hold(r, 11)) return kDataEnded;
    int16_t code = LoadInt16(r.cursor);
    size_t skip;
    if (code >= 1010 && code <= 1059) {
        skip = 10;
    } else if (code == 1071) {
        skip = 6;
    } else if (code >= 1060) {
        skip = 4;
    } else if (code == 1004) {
        skip = 3 + static_cast<unsigned char>(r.cursor[2]);
    } else {
        // A text: from the code's first byte up to and including a NUL.
        size_t length = 0;
        if (!FindTextEnd(r, 0, length)) return kDataEnded;
        r.cursor += length + 1;
        return kGroupRead;
    }
    if (!Hold(r, skip + 1)) return kDataEnded;
    r.cursor += skip;
    return kGroupRead;
}

void DeliverText(GroupReader &r, int32_t code, const char *text, size_t length) {
    DxfGroup &g = r.group;
    if (code == 1 || (code == 3 && r.textOfCode3)) {
        g.kind = kKindText;
        g.value.text = text;
    } else if (code >= 3 && code <= 5) {
        g.kind = kKindNone;
    } else {
        g.kind = code == 9 ? kKindVariable : kKindName;
        InternName(&r.names, text, static_cast<int32_t>(length), g);
    }
}

// Reads or passes over the value of a group whose code was just taken.
// With deliver set, the group receives its kind and value as the code's
// class says; otherwise nothing is stored.
int ReadValue(GroupReader &r, int32_t code, bool deliver) {
    Layout layout = r.codeWidth == 1 ? NarrowCodeLayout(code) : WideCodeLayout(code);
    // Two-byte codes from 80 on are passed over, as the text form does,
    // except the numbers the modern set reads.
    const bool modernNumber = r.exactReals && ModernValueKind(code) != kKindNone &&
                              (layout == Layout::kDouble || layout == Layout::kInt16 || layout == Layout::kInt32);
    bool wideIgnored = r.codeWidth == 2 && code >= 80 && !modernNumber;
    if (deliver && wideIgnored) r.group.kind = kKindNone;
    switch (layout) {
    case Layout::kText: {
        size_t length = 0;
        if (!FindTextEnd(r, 0, length)) return kDataEnded;
        const char *text = r.cursor;
        r.cursor += length + 1;
        if (deliver && !wideIgnored) DeliverText(r, code, text, length);
        return kGroupRead;
    }
    case Layout::kChunk: {
        if (!Hold(r, 2)) return kDataEnded;
        size_t size = 1 + static_cast<unsigned char>(r.cursor[0]);
        if (!Hold(r, size + 1)) return kDataEnded;
        r.cursor += size;
        return kGroupRead;
    }
    case Layout::kNone:
        return kGroupRead;
    case Layout::kExtended:
        return SkipExtendedGroup(r);
    default:
        break;
    }
    size_t size = FixedSize(layout);
    if (!Hold(r, size + 1)) return kDataEnded;
    if (deliver && !wideIgnored) {
        if (layout == Layout::kDouble) {
            r.group.kind = kKindReal;
            r.group.value.real = GroupReal(LoadDouble(r.cursor), r.exactReals);
        } else {
            r.group.kind = kKindInteger;
            r.group.value.integer = layout == Layout::kInt32 ? LoadInt32(r.cursor) : LoadInt16(r.cursor);
        }
    }
    r.cursor += size;
    return kGroupRead;
}

// Most groups of a one-byte-code drawing are reals and 16-bit integers
// (coordinates, colours, flags), and names (entity types, layers). When
// the window holds the code, the value and the byte past it (for a text,
// its NUL), such a group is read here in a few steps; the general path
// would take the same bytes and make the same refills.
bool ReadNarrowGroup(GroupReader &r) {
    constexpr size_t kLongest = 1 + 8 + 1;  // code, a real, the byte past it
    if (r.codeWidth != 1 || Held(r) < kLongest) return false;
    const int32_t code = static_cast<unsigned char>(r.cursor[0]);
    const Layout layout = NarrowCodeLayout(code);
    if (layout == Layout::kDouble) {
        r.group.kind = kKindReal;
        r.group.value.real = GroupReal(LoadDouble(r.cursor + 1), r.exactReals);
        r.cursor += 1 + 8;
    } else if (layout == Layout::kInt16) {
        r.group.kind = kKindInteger;
        r.group.value.integer = LoadInt16(r.cursor + 1);
        r.cursor += 1 + 2;
    } else if (layout == Layout::kText) {
        char *text = r.cursor + 1;
        auto *nul = static_cast<char *>(std::memchr(text, 0, Held(r) - 1));
        if (!nul) return false;
        DeliverText(r, code, text, static_cast<size_t>(nul - text));
        r.cursor = nul + 1;
    } else {
        return false;
    }
    r.group.code = code;
    return true;
}

}  // namespace

int ReadBinaryGroup(GroupReader &r) {
    if (ReadNarrowGroup(r)) return kGroupRead;
    if (!Hold(r, size_t(r.codeWidth))) return kDataEnded;
    int32_t code = LoadCode(r);
    r.cursor += r.codeWidth;
    r.group.code = code;
    return ReadValue(r, code, true);
}

int SkipBinaryGroups(GroupReader &r, int32_t target) {
    for (;;) {
        if (!Hold(r, size_t(r.codeWidth))) return kDataEnded;
        int32_t code = LoadCode(r);
        if (code == 0 && target < 0) return kGroupRead;
        r.cursor += r.codeWidth;
        if (code != 0) {
            int result = ReadValue(r, code, false);
            if (result != kGroupRead) return result;
            continue;
        }
        size_t length = 0;
        if (!FindTextEnd(r, 0, length)) return kDataEnded;
        r.group.code = 0;
        r.group.kind = kKindName;
        InternName(&r.names, r.cursor, static_cast<int32_t>(length), r.group);
        r.cursor += length + 1;
        if (r.group.kind == target) return kGroupRead;
    }
}

}  // namespace qz
