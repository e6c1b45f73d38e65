// Groups of the text form: a code line of decimal digits, then a value
// line read according to the code's class.
//
// The window (group_reader.cpp) guarantees whole lines and a NUL at the
// end of the readable data, so every scan here stops at a line break or at
// that NUL without further bounds checks. A NUL byte that is part of the
// data (not at end) is an ordinary byte of its line.
#include <cstring>

#include "dxfinput/group_reader.h"
#include "dxfinput/name_table.h"
#include "dxfinput/read_window.h"
#include "dxfinput/real_text.h"

namespace qz {
namespace {

enum CodeLine { kCodeRead, kCodeMalformed, kCodeEnded };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// True at the NUL that marks the end of the readable data.
bool AtDataEnd(const GroupReader &r, const char *p) { return *p == 0 && p == r.end; }

// The line break (or the end of the data) that ends the line at p.
char *FindLineEnd(char *p, const char *end) {
    for (;; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 && (c == '\n' || c == '\r' || p == end)) return p;
    }
}

// Past the line break at p: CR LF, LF or CR. The end of the data stays.
char *StepOverBreak(char *p) {
    if (*p == '\r') return p + (p[1] == '\n' ? 2 : 1);
    if (*p == '\n') return p + 1;
    return p;
}

// Passes over white space and blank lines before a code, refilling at the
// end of the data; false when the data ended.
bool SkipToCode(GroupReader &r, char *&p) {
    for (;;) {
        char c = *p;
        if (IsBlank(c)) {
            ++p;
        } else if (c == '\n' || c == '\r') {
            p = StepOverBreak(p);
            ++r.lineNumber;
        } else if (AtDataEnd(r, p)) {
            r.cursor = p;
            if (!RefillTextWindow(r)) return false;
            p = r.cursor;
        } else {
            return true;
        }
    }
}

// Makes the value line at p readable; false when the data ended before it.
bool ReachValueLine(GroupReader &r, char *&p) {
    if (!AtDataEnd(r, p)) return true;
    r.cursor = p;
    if (!RefillTextWindow(r)) return false;
    p = r.cursor;
    return true;
}

// A byte that may follow the digits of a code or an integer: a control
// byte from 1 to 13, or the end of the data.
bool EndsDigits(const GroupReader &r, const char *p) {
    auto c = static_cast<unsigned char>(*p);
    return (c >= 1 && c <= 13) || AtDataEnd(r, p);
}

// Reads the digits of a code line at p and steps p onto the value line.
CodeLine ReadCodeLine(GroupReader &r, char *&p, int32_t &code) {
    if (!IsDigit(*p)) return kCodeMalformed;
    int32_t value = 0;
    for (; IsDigit(*p); ++p) {
        if (value > (INT32_MAX - 9) / 10) return kCodeMalformed;
        value = value * 10 + (*p - '0');
    }
    if (!EndsDigits(r, p)) return kCodeMalformed;
    if (AtDataEnd(r, p)) return kCodeEnded;  // a code with no value line
    p = StepOverBreak(FindLineEnd(p, r.end));
    ++r.lineNumber;
    code = value;
    return kCodeRead;
}

// An integer value line: an optional sign (any printable byte below '0' is
// stepped over; only '-' negates), then at least one digit directly
// followed by the line's end. False when the line is not such a number.
bool ReadIntegerLine(const GroupReader &r, char *&p, int32_t &out) {
    char *q = p;
    while (IsBlank(*q)) ++q;
    char first = *q;
    if (first >= 0x20 && first < '0') ++q;
    if (!IsDigit(*q)) return false;
    int64_t value = 0;
    for (; IsDigit(*q); ++q) {
        value = value * 10 + (*q - '0');
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    if (!EndsDigits(r, q)) return false;
    if (first == '-') value = -value;
    if (value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    p = FindLineEnd(q, r.end);
    return true;
}

// A code line that the end of the data cuts off before its value line:
// the data has simply ended there, as if the file stopped after the line
// before. The refill that finds nothing more records that end (a count of
// 0, or -1 after a read error), which is what tells a clean end of the
// input from a failed read.
int EndAfterCodeLine(GroupReader &r, char *p) {
    r.cursor = p;
    RefillTextWindow(r);
    return kDataEnded;
}

void InternLine(GroupReader &r, const char *text, const char *end) {
    InternName(&r.names, text, static_cast<int32_t>(end - text), r.group);
}

}  // namespace

int ReadTextGroup(GroupReader &r) {
    char *p = r.cursor;
    r.group.line = r.lineNumber;
    if (!SkipToCode(r, p)) return kDataEnded;
    r.group.line = r.lineNumber;
    int32_t code = 0;
    switch (ReadCodeLine(r, p, code)) {
    case kCodeRead:
        break;
    case kCodeEnded:
        return EndAfterCodeLine(r, p);
    case kCodeMalformed:
        r.cursor = p;
        return kMalformed;
    }
    if (!ReachValueLine(r, p)) return kDataEnded;
    DxfGroup &g = r.group;
    g.code = code;
    char *lineEnd;
    if (code < 10) {
        lineEnd = FindLineEnd(p, r.end);
        if (code == 1 || (code == 3 && r.textOfCode3)) {
            g.kind = kKindText;
            g.value.text = p;
            char *next = StepOverBreak(lineEnd);
            *lineEnd = 0;
            r.cursor = next;
            ++r.lineNumber;
            return kGroupRead;
        }
        if (code >= 3 && code <= 5) {
            g.kind = kKindNone;
        } else {
            g.kind = code == 9 ? kKindVariable : kKindName;
            InternLine(r, p, lineEnd);
        }
    } else if (code < 60) {
        const char *stop;
        g.kind = kKindReal;
        g.value.real = GroupReal(ParseReal(p, r.end, &stop), r.exactReals);
        lineEnd = FindLineEnd(const_cast<char *>(stop), r.end);
    } else if (code < 80) {
        int32_t value = 0;
        if (!ReadIntegerLine(r, p, value)) {
            r.cursor = p;
            return kMalformed;
        }
        g.kind = kKindInteger;
        g.value.integer = value;
        lineEnd = p;
    } else {
        g.kind = r.exactReals ? ModernValueKind(code) : kKindNone;
        lineEnd = FindLineEnd(p, r.end);
        if (g.kind == kKindReal) {
            const char *stop;
            g.value.real = GroupReal(ParseReal(p, r.end, &stop), true);
        } else if (g.kind == kKindInteger) {
            // Beyond the classic codes an integer that does not read as
            // one is passed over rather than failing the drawing.
            char *q = p;
            int32_t value = 0;
            if (ReadIntegerLine(r, q, value))
                g.value.integer = value;
            else
                g.kind = kKindNone;
        }
    }
    r.cursor = StepOverBreak(lineEnd);
    ++r.lineNumber;
    return kGroupRead;
}

int SkipTextGroups(GroupReader &r, int32_t target) {
    for (;;) {
        char *p = r.cursor;
        if (!SkipToCode(r, p)) return kDataEnded;
        char *codeStart = p;
        int32_t codeLine = r.lineNumber;
        int32_t code = -1;
        switch (ReadCodeLine(r, p, code)) {
        case kCodeRead:
            break;
        case kCodeEnded:
            return EndAfterCodeLine(r, p);
        case kCodeMalformed:
            // Not a code: passed over as a line, like any code line.
            p = StepOverBreak(FindLineEnd(p, r.end));
            ++r.lineNumber;
            break;
        }
        if (code == 0 && target < 0) {
            r.cursor = codeStart;
            r.lineNumber = codeLine;
            return kGroupRead;
        }
        if (!ReachValueLine(r, p)) return kDataEnded;
        char *lineEnd = FindLineEnd(p, r.end);
        if (code == 0) {
            r.group.code = 0;
            r.group.line = codeLine;
            r.group.kind = kKindName;
            InternLine(r, p, lineEnd);
        }
        r.cursor = StepOverBreak(lineEnd);
        ++r.lineNumber;
        if (code == 0 && r.group.kind == target) return kGroupRead;
    }
}

}  // namespace qz
