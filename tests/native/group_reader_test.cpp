// The read window and the group reader over small inputs in both forms:
// each case lists what the reader must deliver, group by group.
#include "dxfinput/group_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dxfinput/name_table.h"
#include "dxfinput/real_text.h"
#include "dxfinput/source.h"
#include "core/job.h"
#include "support.h"

namespace {

using qz::GroupReader;
using namespace std::string_literals;

// A drawing's bytes opened as the drawing reader opens them: the sentinel
// decides the form, and the window starts after it (or at the first byte).
class OpenReader {
public:
    // Copies the bytes into a memory block, registers it as the job's memory source and opens that
    // source by its fixed name, so the reader sees the same path as for a file.
    explicit OpenReader(const std::string &bytes) : block_(qztest::MakeBlock(bytes)) {
        qz::SetMemorySource(job_, block_, static_cast<uint32_t>(bytes.size()));
        Start(qz::kMemorySourceName);
    }
    // Reads a file through the file source.
    OpenReader(const std::string &path, bool) { Start(path.c_str()); }
    // The source is closed before the memory block it was set to read is freed.
    ~OpenReader() {
        qz::FreeNameTable(r.names);
        qz::CloseSource(source_);
        if (block_) GlobalFree(block_);
    }

    // Returns kGroupRead, kDataEnded or kMalformed; the tests stop on the last two.
    int Read() { return qz::ReadGroup(r); }
    // With -1 the skip stops before the next code-0 group; with a keyword token it reads through
    // that keyword and leaves it as the current group.
    int Skip(int32_t target) { return qz::SkipGroups(r, target); }

    // Looks up an interned name by id; a null lookup prints "?", as for the empty layer name in
    // the text cases.
    std::string Name(int32_t id) const {
        int32_t length = 0;
        const char *text = qz::NameOf(r.names, id, &length);
        return text ? std::string(text, size_t(length)) : "?";
    }

    // The current group as "code=kind:value@line".
    std::string Describe() const {
        // Kinds none, integer, real and text print their values; any other kind is taken to carry
        // a name id, which covers keyword tokens too, so "SECTION" prints with its token number as
        // the kind.
        const qz::DxfGroup &g = r.group;
        std::string value;
        char number[64];
        switch (g.kind) {
        case qz::kKindNone:
            value = "-";
            break;
        case qz::kKindInteger:
            value = std::to_string(g.value.integer);
            break;
        case qz::kKindReal:
            // %g keeps six significant digits: "-2.25e1" prints as -22.5 and 3e38 as 3e+38.
            std::snprintf(number, sizeof number, "%g", double(g.value.real));
            value = number;
            break;
        case qz::kKindText:
            value = '"' + std::string(g.value.text) + '"';
            break;
        default:
            value = Name(g.value.nameId);
            break;
        }
        return std::to_string(g.code) + "=" + std::to_string(g.kind) + ":" + value + "@" +
               std::to_string(g.line);
    }

    // Every group up to the first result that is not a group, '|' between.
    std::string ReadAll(int limit = 100000) {
        std::string out;
        // The limit keeps a reader that never ends from looping forever; reaching it appends
        // "...", which ReadAll(4) relies on to stop after four groups.
        for (int i = 0; i < limit; ++i) {
            int result = Read();
            if (result == qz::kDataEnded) return out + "end";
            if (result == qz::kMalformed) return out + "malformed";
            out += Describe() + "|";
        }
        return out + "...";
    }

    // Left public so tests can set pushedBack and exactReals and inspect the group, codeWidth and
    // terminatorWidth directly.
    GroupReader r;
    bool binary = false;
    int initResult = 0;

private:
    void Start(const char *name) {
        // On failure the test is marked failed and the reader stays without a name table or
        // window.
        if (qz::OpenSource(job_, name, 0, &source_) != 1) {
            ADD_FAILURE() << "cannot open " << name;
            return;
        }
        r.names = qz::CreateNameTable();
        char head[qz::kBinarySentinelLength];
        int32_t got = qz::ReadSource(source_, head, sizeof head);
        // Binary only when a full sentinel's worth of bytes was read and all of them match; a
        // shorter input is read as text.
        binary = got == qz::kBinarySentinelLength && std::memcmp(head, qz::kBinarySentinel, sizeof head) == 0;
        // Seeks back by the bytes just read, relative to the current position, so the text window
        // starts at the first byte.
        if (!binary) qz::SeekSource(source_, -got, 1);
        initResult = qz::InitWindow(r, source_, binary);
        // Only the text form has line breaks to measure: 2 for CR LF, 1 for LF, 0 when the first
        // line has none.
        if (!binary) r.terminatorWidth = qz::MeasureTerminatorWidth(r);
    }

    qz::TDXF job_;
    HGLOBAL block_ = nullptr;
    qz::DxfSource *source_ = nullptr;
};

std::string Lf(std::string s) { return s; }
std::string CrLf(const std::string &s) {
    // Puts a CR before every LF and leaves other bytes alone, so each line grows by one byte:
    // "a\nb" becomes "a\r\nb".
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// ---------------------------------------------------------- real numbers

// The conversion must give what strtod gives in the C locale, to the bit,
// and stop where it stops (line breaks aside, which end a line here).
void ExpectSameAsStrtod(const std::string &text) {
    const char *stop = nullptr;
    // ParseReal takes a bounded range while strtod needs the NUL-terminated copy of the same text.
    double ours = qz::ParseReal(text.data(), text.data() + text.size(), &stop);
    char *theirStop = nullptr;
    double theirs = std::strtod(text.c_str(), &theirStop);
    // Comparing the bytes tells -0 from 0, which equality on doubles would not, and lets two
    // identical NaNs compare equal.
    EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << '"' << text << "\" " << ours << " vs " << theirs;
    // Both stop positions are compared as offsets from their own starts.
    EXPECT_EQ(stop - text.data(), theirStop - text.c_str()) << '"' << text << '"';
}

TEST(RealText, ReadsWhatStrtodReads) {
    // Covers signs, leading blanks, missing digits around the point, exponents cut short ("1e"
    // stops after "1"), overflow, subnormals, underflow, inf and nan spellings, empty and
    // sign-only text, a comma, and long digit strings that need correct rounding.
    for (const char *text :
         {"0", "-0", "+0", "1", "-1.5", "  \t3.25", ".5", "5.", "-.5e-3", "1e10", "1E+10", "1e", "1e+", "1.5x",
          "0.1", "0.30000000000000004", "123456789012345", "1234567890123456", "12345678901234567890123",
          "0.000000000000000000001", "3.14159265358979323846", "1e308", "1e309", "-1e309", "1e-320", "2e-324",
          "1e-400", "inf", "-Infinity", "nan", "", "-", "+-1", "--1", ".", "e5", "1,5", "  ", "1.7976931348623157e308",
          "4.9406564584124654e-324", "9007199254740993", "0.1e-5", "00000000000000000000001.5"})
        ExpectSameAsStrtod(text);
    // Hexadecimal numbers are not part of the format: "0x10" reads as 0.
    const char hex[] = "0x10";
    const char *stop = nullptr;
    EXPECT_EQ(qz::ParseReal(hex, hex + 4, &stop), 0.0);
    // Only the leading "0" is consumed, so the stop is one byte in.
    EXPECT_EQ(stop, hex + 1);
}

TEST(RealText, RandomDecimalsReadAsStrtodReadsThem) {
    // An xorshift generator with a fixed seed, so the same 20000 strings are tried on every run.
    uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        // Each string is an optional '-', 1 to 20 digits and a point before digit `point`; when
        // point equals the digit count no point is written (3 digits, point 0 gives ".123", point
        // 3 gives "123").
        std::string text = next() % 2 ? "-" : "";
        int digits = 1 + int(next() % 20);
        int point = int(next() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += char('0' + next() % 10);
        }
        // One string in four gets an exponent from -40 to 39.
        if (next() % 4 == 0) text += "e" + std::to_string(int(next() % 80) - 40);
        ExpectSameAsStrtod(text);
    }
}

// ---------------------------------------------------------------- text form

struct TextCase {
    // Label, used as the printed parameter and, made alphanumeric, as the test name.
    const char *what;
    std::string input;
    // Expected ReadAll output for the input.
    std::string groups;
};

// Makes gtest print the label instead of the input bytes when a case fails.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.what; }

class TextGroups : public testing::TestWithParam<TextCase> {};

TEST_P(TextGroups, ReadAsListed) {
    const TextCase &c = GetParam();
    OpenReader reader(c.input);
    EXPECT_EQ(reader.ReadAll(), c.groups);
}

// One group of each value class, including codes that deliver no value (3, 999, 1001) and a 9
// variable name.
const std::string kSmallDrawing =
    "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nWALLS\n 62\n     3\n 10\n1.5\n 20\n-2.25e1\n"
    "  1\nSome text\n  3\nignored\n  9\n$EXTMIN\n 39\n0\n999\ncomment\n1001\nAPP\n  0\nENDSEC\n  0\nEOF\n";
// Each group's line is its code's line, so the numbers run 1, 3, 5 and so on; codes 3, 999 and
// 1001 deliver no value.
const std::string kSmallDrawingGroups =
    "0=7:SECTION@1|2=12:ENTITIES@3|0=26:LINE@5|8=5:WALLS@7|62=1:3@9|10=3:1.5@11|20=3:-22.5@13|"
    "1=4:\"Some text\"@15|3=0:-@17|9=6:$EXTMIN@19|39=3:0@21|999=0:-@23|1001=0:-@25|0=8:ENDSEC@27|"
    "0=37:EOF@29|end";

// The same expectations are checked under LF, CR LF, CR alone and mixed breaks, so the reader's
// line handling must not depend on the first line's break.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextGroups,
    testing::Values(
        TextCase{"every value class, LF", kSmallDrawing, kSmallDrawingGroups},
        TextCase{"every value class, CR LF", CrLf(kSmallDrawing), kSmallDrawingGroups},
        TextCase{"CR alone", "  0\rSECTION\r  0\rEOF\r", "0=7:SECTION@1|0=37:EOF@3|end"},
        // Each line ends with its own break, whatever the first line had.
        TextCase{"mixed breaks", "  0\r\nSECTION\n  2\rHEADER\r\n  0\nEOF\r\n",
                 "0=7:SECTION@1|2=9:HEADER@3|0=37:EOF@5|end"},
        TextCase{"unpadded and oddly padded codes", "0\nSECTION\n\t2\nHEADER\n   0\nEOF\n",
                 "0=7:SECTION@1|2=9:HEADER@3|0=37:EOF@5|end"},
        TextCase{"blank lines before a code count as lines", "\n\n  0\nSECTION\n \n  0\nEOF\n",
                 "0=7:SECTION@3|0=37:EOF@6|end"},
        TextCase{"last line without a break", "  0\nSECTION\n  0\nEOF", "0=7:SECTION@1|0=37:EOF@3|end"},
        TextCase{"a code without its value line", "  0\nSECTION\n  2", "0=7:SECTION@1|end"},
        TextCase{"only line breaks", "\n\r\n\n", "end"},
        TextCase{"empty text and name values", "  1\n\n  8\n\n  0\nEOF\n", "1=4:\"\"@1|8=5:?@3|0=37:EOF@5|end"},
        TextCase{"trailing space after a code", "  0 \nSECTION\n", "malformed"},
        TextCase{"signed code", "-1\nX\n", "malformed"},
        TextCase{"letters instead of a code", "  0\nSECTION\nLINE\n", "0=7:SECTION@1|malformed"},
        TextCase{"code too large", "99999999999\nX\n", "malformed"},
        TextCase{"NUL byte after a code", std::string("  0\0\nX\n", 7), "malformed"},
        TextCase{"names keep trailing spaces", "  0\nLAYER \n  0\nLAYER\n", "0=5:LAYER @1|0=19:LAYER@3|end"},
        TextCase{"integers", " 70\n  -5\n 71\n+7\n 72\n-2147483648\n 73\n7\t\n",
                 "70=1:-5@1|71=1:7@3|72=1:-2147483648@5|73=1:7@7|end"},
        TextCase{"empty integer line", " 70\n\n 71\n5\n", "malformed"},
        TextCase{"blank integer line", " 70\n   \n 71\n5\n", "malformed"},
        TextCase{"sign without digits", " 70\n-\n", "malformed"},
        TextCase{"integer with trailing space", " 70\n 7 \n", "malformed"},
        TextCase{"integer too large", " 70\n2147483648\n", "malformed"},
        TextCase{"integer on the last line without a break", " 70\n42", "70=1:42@1|end"},
        TextCase{"reals read as the C conversion reads them",
                 " 10\n  -2.5e2xyz\n 11\n+.5\n 12\n1,5\n 13\nabc\n 14\n5.\n 15\n1e\n 16\n-0\n",
                 "10=3:-250@1|11=3:0.5@3|12=3:1@5|13=3:0@7|14=3:5@9|15=3:1@11|16=3:-0@13|end"},
        // A real is a finite float or 0, like text that holds no number.
        TextCase{"reals out of range", " 10\n1e999\n 20\n-1e-999\n 30\n0.00001e5\n 40\n-1e39\n 41\n3e38\n",
                 "10=3:0@1|20=3:-0@3|30=3:1@5|40=3:0@7|41=3:3e+38@9|end"},
        TextCase{"reals that are not numbers", " 10\nnan\n 20\nNaN\n 30\n+nan\n 11\ninf\n 21\n-infinity\n",
                 "10=3:0@1|20=3:0@3|30=3:0@5|11=3:0@7|21=3:0@9|end"},
        // A blank real line is 0; it must not take the next line's number.
        TextCase{"blank real line", " 10\n\n 20\n3\n 30\n   \n", "10=3:0@1|20=3:3@3|30=3:0@5|end"},
        TextCase{"NUL byte inside a text value", std::string("  1\nab\0cd\n  0\nEOF\n", 18),
                 "1=4:\"ab\"@1|0=37:EOF@3|end"}),
    [](const testing::TestParamInfo<TextCase> &info) {
        // Replaces every character that is not alphanumeric with '_' ("CR alone" becomes
        // "CR_alone"), since gtest accepts only such names.
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(TextWindow, GroupsStraddlingTheWindowBoundaryReadTheSame) {
    // A comment of growing length moves every byte of the drawing across
    // the end of the first refill, in both line-break styles.
    const size_t window = size_t(qz::kWindowSize), prefix = std::string("999\n\n").size();
    for (bool crlf : {false, true}) {
        // In CR LF the two comment lines also grow by one byte each, so the range starts two bytes
        // lower.
        const size_t drawing = crlf ? CrLf(kSmallDrawing).size() + 2 : kSmallDrawing.size();
        // At the lowest pad the whole drawing ends inside the first window; at the highest the
        // comment alone runs past it, so in between every byte of the drawing lands on the window
        // end once.
        for (size_t pad = window - prefix - drawing - 2; pad < window - prefix + 2; ++pad) {
            std::string text = "999\n" + std::string(pad, 'x') + "\n" + kSmallDrawing;
            OpenReader reader(crlf ? CrLf(text) : text);
            // Consumes the padding comment, so the rest starts at SECTION.
            ASSERT_EQ(reader.Read(), qz::kGroupRead);
            std::string rest = reader.ReadAll();
            // Shift the expected line numbers by the two comment lines.
            std::string expected;
            // Copies the expected string, rewriting each number after '@' as that number plus 2
            // ("@1|" becomes "@3|"); setting i to end - 1 lets the loop's ++i land on the '|',
            // which is then copied.
            for (size_t i = 0; i < kSmallDrawingGroups.size(); ++i) {
                expected += kSmallDrawingGroups[i];
                if (kSmallDrawingGroups[i] == '@') {
                    size_t end = kSmallDrawingGroups.find('|', i);
                    expected += std::to_string(std::stoi(kSmallDrawingGroups.substr(i + 1, end - i - 1)) + 2);
                    i = end - 1;
                }
            }
            ASSERT_EQ(rest, expected) << "pad " << pad << (crlf ? " CR LF" : " LF");
        }
    }
}

TEST(TextWindow, LinesOfAnyLengthAreReadWhole) {
    const std::string text5000(5000, 't');
    std::string layer(3000, 'L');
    layer += "1";
    // A 5000-byte text, the same 3001-byte name twice and a real behind 2000 spaces of padding.
    std::string input = "  1\n" + text5000 + "\n  8\n" + layer + "\n  8\n" + layer + "\n 10\n" +
                        std::string(2000, ' ') + "7.5\n  0\nEOF";
    OpenReader reader(input);
    ASSERT_EQ(reader.Read(), qz::kGroupRead);
    EXPECT_EQ(reader.r.group.kind, qz::kKindText);
    EXPECT_EQ(std::string(reader.r.group.value.text), text5000);
    ASSERT_EQ(reader.Read(), qz::kGroupRead);
    int32_t id = reader.r.group.value.nameId;
    EXPECT_EQ(reader.Name(id), layer);
    ASSERT_EQ(reader.Read(), qz::kGroupRead);
    // The repeated name gets the same id, so the name table hands back the existing entry.
    EXPECT_EQ(reader.r.group.value.nameId, id);
    EXPECT_EQ(reader.ReadAll(), "10=3:7.5@7|0=37:EOF@9|end");
}

TEST(TextWindow, InputsBeyondTheWindowsLimitsEndDefined) {
    struct Case {
        const char *what;
        std::string input;
        std::string groups;
    };
    const Case cases[] = {
        {"a few windows of line breaks", std::string(3000, '\n') + "  0\nEOF\n", "0=37:EOF@3001|end"},
        {"a few windows of CR LF", CrLf(std::string(3000, '\n')) + "  0\nEOF\n", "0=37:EOF@3001|end"},
        {"a few windows of other control bytes", std::string(3000, '\x01') + "\n  0\nEOF\n", "malformed"},
        {"blank line just before a window end", std::string(1019, ' ') + "\n\n  0\nEOF\n",
         "0=37:EOF@3|end"},
        {"CR LF split by a window end", "999\n" + std::string(1018, 'x') + "\r\n  0\r\nEOF\r\n",
         "999=0:-@1|0=37:EOF@3|end"},
    };
    for (const Case &c : cases) {
        OpenReader reader(c.input);
        EXPECT_EQ(reader.ReadAll(), c.groups) << c.what;
    }
}

TEST(TextWindow, TerminatorWidthIsMeasuredOnTheFirstLine) {
    // The readers are temporaries; the width is measured while opening.
    EXPECT_EQ(OpenReader("  0\r\nSECTION\r\n").r.terminatorWidth, 2);
    EXPECT_EQ(OpenReader("  0\nSECTION\n").r.terminatorWidth, 1);
    EXPECT_EQ(OpenReader("  0").r.terminatorWidth, 0);
}

TEST(TextWindow, PushedBackGroupIsDeliveredAgainUnchanged) {
    OpenReader reader("  0\nSECTION\n 10\n2.5\n  1\nabc\n  0\nEOF\n");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(reader.Read(), qz::kGroupRead);
        std::string first = reader.Describe();
        // Setting the flag makes the next Read hand back the current group unchanged and clear the
        // flag again.
        reader.r.pushedBack = 1;
        ASSERT_EQ(reader.Read(), qz::kGroupRead);
        EXPECT_EQ(reader.Describe(), first);
        EXPECT_EQ(reader.r.pushedBack, 0);
    }
    EXPECT_EQ(reader.ReadAll(), "0=37:EOF@7|end");
}

TEST(TextSkip, StopsBeforeTheNextCodeZeroHoweverItIsPadded) {
    // Code zero padded several ways, unpadded, with a tab and with leading zeros.
    for (const char *zero : {"  0", "0", " 0", "\t0", "000"}) {
        std::string z = zero;
        std::string input = z + "\nHATCH\n  8\nA\n 10\n1\n" + z + "\nLINE\n  8\nB\n" + z + "\nEOF\n";
        OpenReader reader(input);
        ASSERT_EQ(reader.Read(), qz::kGroupRead);
        // From HATCH the skip passes layer A and the real and stops before LINE's code, so the
        // next read delivers LINE.
        ASSERT_EQ(reader.Skip(-1), qz::kGroupRead) << zero;
        EXPECT_EQ(reader.ReadAll(), "0=26:LINE@7|8=5:B@9|0=37:EOF@11|end") << '"' << zero << '"';
    }
}

TEST(TextSkip, ReadsOnToTheTargetKeywordAndStopsAfterIt) {
    OpenReader reader(CrLf("  0\nSECTION\n  2\nHEADER\n  9\n$X\n 10\n1\n  0\nSECTION\n0\nENDSEC\n  0\nEOF\n"));
    // Passes over the header, the variable and an unpadded "0" code before ENDSEC, then leaves
    // ENDSEC as the current group.
    ASSERT_EQ(reader.Skip(qz::kTokenEndsec), qz::kGroupRead);
    EXPECT_EQ(reader.r.group.kind, qz::kTokenEndsec);
    EXPECT_EQ(reader.r.group.code, 0);
    EXPECT_EQ(reader.r.group.line, 11);
    EXPECT_EQ(reader.ReadAll(), "0=37:EOF@13|end");
    OpenReader missing("  0\nSECTION\n  0\nEOF\n");
    // Without the target the skip runs to the end of the data.
    EXPECT_EQ(missing.Skip(qz::kTokenEndsec), qz::kDataEnded);
}

TEST(TextSkip, PassesOverMalformedLinesAndLongLines) {
    OpenReader reader("  0\nX\nnot a code\nvalue\n  1\n" + std::string(4000, 'v') + "\n  0\nEOF\n");
    ASSERT_EQ(reader.Read(), qz::kGroupRead);
    ASSERT_EQ(reader.Skip(-1), qz::kGroupRead);
    EXPECT_EQ(reader.ReadAll(), "0=37:EOF@7|end");
}

TEST(TextSkip, UnpaddedFileKeepsTheEntitiesAfterAnUnsupportedOne) {
    OpenReader reader(qztest::Fixture("reader_unpadded.dxf"), true);
    std::vector<std::string> entities;
    int result;
    // Entities the reader has no keyword for arrive with kind kKindName and are skipped to the
    // next code 0; keywords are recorded by name.
    while ((result = reader.Read()) == qz::kGroupRead) {
        if (reader.r.group.code != 0) continue;
        if (reader.r.group.kind == qz::kKindName) {
            entities.push_back("skip " + reader.Name(reader.r.group.value.nameId));
            ASSERT_EQ(reader.Skip(-1), qz::kGroupRead);
        } else {
            entities.push_back(reader.Name(reader.r.group.value.nameId));
        }
    }
    // The loop ends only on a result that is not a group, which must be the data's end and not a
    // malformed line.
    EXPECT_EQ(result, qz::kDataEnded);
    EXPECT_EQ(entities, (std::vector<std::string>{"SECTION", "LINE", "skip HATCH", "CIRCLE", "skip MTEXT",
                                                  "LINE", "ENDSEC", "EOF"}));
}

// -------------------------------------------------------------- binary form

// Builds binary drawings group by group.
class Binary {
public:
    // Every drawing starts with the sentinel; width 1 writes each code as one byte, width 2 as a
    // low byte and then a high byte.
    explicit Binary(int codeWidth = 1) : width_(codeWidth) {
        bytes_.assign(qz::kBinarySentinel, qz::kBinarySentinelLength);
    }
    Binary &Code(int code) {
        bytes_ += char(code & 0xFF);
        if (width_ == 2) bytes_ += char(code >> 8);
        return *this;
    }
    Binary &Text(int code, const std::string &text) { return Code(code).Raw(text + '\0'); }
    // Numbers are written as their raw bytes in the machine's byte order.
    Binary &Real(int code, double v) { return Code(code).Raw(std::string(reinterpret_cast<char *>(&v), 8)); }
    Binary &Int16(int code, int16_t v) { return Code(code).Raw(std::string(reinterpret_cast<char *>(&v), 2)); }
    Binary &Int32(int code, int32_t v) { return Code(code).Raw(std::string(reinterpret_cast<char *>(&v), 4)); }
    Binary &Raw(const std::string &s) {
        bytes_ += s;
        return *this;
    }
    // The two bytes of a 16-bit code, used after a 255 byte in one-byte files.
    static std::string Short(int16_t v) { return std::string(reinterpret_cast<char *>(&v), 2); }
    const std::string &bytes() const { return bytes_; }

private:
    int width_;
    std::string bytes_;
};

// Extended groups in the one-byte form: a 255 byte, a two-byte code and then the value, where 1004
// has a length byte before its data; the 62 after them shows whether they were passed in step.
const std::string kExtendedGroups =
    Binary()
        .Text(0, "LINE")
        .Code(255).Raw(Binary::Short(1001) + "APP\0"s)
        .Code(255).Raw(Binary::Short(1004) + "\x05" "ABCDE")
        .Code(255).Raw(Binary::Short(1040) + std::string(8, '\x01'))
        .Code(255).Raw(Binary::Short(1070) + "\x01\x02")
        .Code(255).Raw(Binary::Short(1071) + "\x01\x02\x03\x04")
        .Code(255).Raw(Binary::Short(2000) + "\x01\x02")
        .Int16(62, 5)
        .Text(0, "EOF")
        .bytes();

TEST(BinaryGroups, EveryCodeClassAndTheExtendedGroups) {
    std::string drawing = Binary()
                              .Text(0, "SECTION")
                              .Text(2, "ENTITIES")
                              .Text(1, "label")
                              .Text(3, "ignored")
                              .Text(9, "$EXTMIN")
                              .Real(10, 1.5)
                              .Int16(70, -3)
                              .Real(140, 2.5)
                              .Int16(170, 9)
                              .Real(210, -1)
                              .Code(241)
                              .bytes() +
                          kExtendedGroups.substr(qz::kBinarySentinelLength);
    OpenReader reader(drawing);
    ASSERT_TRUE(reader.binary);
    EXPECT_EQ(reader.ReadAll(),
              "0=7:SECTION@0|2=12:ENTITIES@0|1=4:\"label\"@0|3=0:-@0|9=6:$EXTMIN@0|10=3:1.5@0|70=1:-3@0|"
              "140=3:2.5@0|170=1:9@0|210=3:-1@0|241=3:-1@0|0=26:LINE@0|255=26:LINE@0|255=26:LINE@0|"
              "255=26:LINE@0|255=26:LINE@0|255=26:LINE@0|255=26:LINE@0|62=1:5@0|0=37:EOF@0|end");
}

TEST(BinaryGroups, DoublesThatAreNoFiniteFloatReadAsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, minus infinity and 1e300, which no float can hold, read as 0; -2.5 is kept.
    OpenReader reader(Binary().Real(10, std::nan("")).Real(20, -inf).Real(30, 1e300).Real(40, -2.5).Text(0, "EOF").bytes());
    EXPECT_EQ(reader.ReadAll(), "10=3:0@0|20=3:0@0|30=3:0@0|40=3:-2.5@0|0=37:EOF@0|end");
}

TEST(BinaryGroups, Extended1004SkipsItsLengthByteAndData) {
    // Code byte 255, the code 1004, a length byte of 5: 8 bytes after the 255.
    OpenReader reader(Binary().Code(255).Raw(Binary::Short(1004) + "\x05" "ABCDE").Int16(70, 4).Text(0, "EOF").bytes());
    EXPECT_EQ(reader.ReadAll(), "255=0:-@0|70=1:4@0|0=37:EOF@0|end");
}

TEST(BinaryGroups, GroupsStraddlingTheWindowBoundaryReadTheSame) {
    // Names and texts long enough to be cut by the window's end, numbers of
    // each width, and the extended groups.
    const std::string groups = Binary()
                                   .Text(8, "A LAYER WITH A LONG NAME")
                                   .Text(1, "a text that runs on for a while")
                                   .Real(10, 1.5)
                                   .Int16(62, 3)
                                   .bytes() +
                               kExtendedGroups.substr(qz::kBinarySentinelLength);
    // The groups without their sentinel, so they can follow the padding group.
    const std::string body = groups.substr(qz::kBinarySentinelLength);
    std::string expected;
    {
        // The expectation is whatever the reader gives for the unpadded groups.
        OpenReader reader(groups);
        expected = reader.ReadAll();
    }
    // A text of growing length moves every byte of the groups across the
    // end of the first refill.
    const size_t window = size_t(qz::kWindowSize), prefix = qz::kBinarySentinelLength + 2;
    for (size_t pad = window - prefix - body.size() - 2; pad < window - prefix + 2; ++pad) {
        OpenReader reader(Binary().Text(3, std::string(pad, 'x')).bytes() + body);
        // Consumes the padding text, so the rest must match the unpadded read.
        ASSERT_EQ(reader.Read(), qz::kGroupRead);
        ASSERT_EQ(reader.ReadAll(), expected) << "pad " << pad;
    }
}

TEST(BinaryGroups, DataEndingEarlyEndsTheRead) {
    struct Case {
        const char *what;
        std::string input;
        std::string groups;
    };
    // Even a value that ends exactly at the data's end is not delivered, and a value cut short
    // ends the read with "end" rather than "malformed".
    const Case cases[] = {
        {"a double ending exactly at the end", Binary().Text(0, "LINE").Real(10, 1).bytes(), "0=26:LINE@0|end"},
        {"an integer ending exactly at the end", Binary().Text(0, "LINE").Int16(62, 1).bytes(), "0=26:LINE@0|end"},
        {"a double cut short", Binary().Text(0, "LINE").Code(10).Raw("abc").bytes(), "0=26:LINE@0|end"},
        {"a name without its NUL", Binary().Text(0, "LINE").Code(8).Raw("WALLS").bytes(), "0=26:LINE@0|end"},
        {"an extended text without its NUL", Binary().Code(255).Raw(Binary::Short(1000) + std::string(20, 'a')).bytes(),
         "end"},
        {"an extended 1004 longer than the data", Binary().Code(255).Raw(Binary::Short(1004) + "\xff" "abcdefgh").bytes(),
         "end"},
        {"nothing after the sentinel", Binary().bytes(), "end"},
    };
    for (const Case &c : cases) {
        OpenReader reader(c.input);
        EXPECT_TRUE(reader.binary) << c.what;
        EXPECT_EQ(reader.ReadAll(), c.groups) << c.what;
    }
}

TEST(BinaryGroups, AValueEndingAtAFullWindowsEndIsFollowedByItsNextCode) {
    // The code after a value that fills the window exactly is in the next
    // refill; it must be read from there, not from beyond the data.
    const size_t window = size_t(qz::kWindowSize), prefix = qz::kBinarySentinelLength + 2;
    // Each pad moves where the text ends, so that for some pad the first real ends exactly at the
    // window's end.
    for (size_t pad = window - prefix - 12; pad < window - prefix + 2; ++pad) {
        std::string drawing = Binary().Text(3, std::string(pad, 'x')).Real(10, 2).Real(20, 3).Text(0, "EOF").bytes();
        OpenReader reader(drawing);
        EXPECT_EQ(reader.ReadAll(), "3=0:-@0|10=3:2@0|20=3:3@0|0=37:EOF@0|end") << "pad " << pad;
    }
}

TEST(BinaryGroups, LongTextsAreReadWhole) {
    std::string text(5000, 'q');
    OpenReader reader(Binary().Text(1, text).Text(0, "EOF").bytes());
    ASSERT_EQ(reader.Read(), qz::kGroupRead);
    EXPECT_EQ(std::string(reader.r.group.value.text), text);
    EXPECT_EQ(reader.ReadAll(), "0=37:EOF@0|end");
}

TEST(BinaryGroups, TwoByteCodesAreDetectedAndReadWithTheirLayout) {
    // The two bytes of code 0 tell the reader the code width.
    std::string drawing = Binary(2)
                              .Text(0, "SECTION")
                              .Text(2, "ENTITIES")
                              .Text(0, "LINE")
                              .Text(5, "2F")
                              .Text(100, "AcDbEntity")
                              .Text(8, "0")
                              .Int16(62, 7)
                              .Int32(90, 123456)
                              .Code(160).Raw(std::string(8, '\x02'))
                              .Int16(280, 1)
                              .Code(290).Raw("\x01")
                              .Code(310).Raw("\x03" "abc")
                              .Real(10, 1.25)
                              .Real(210, 1)
                              .Text(1001, "APP")
                              .Code(1004).Raw("\x02" "xy")
                              .Real(1010, 4)
                              .Int16(1070, 3)
                              .Int32(1071, 5)
                              .Text(0, "EOF")
                              .bytes();
    OpenReader reader(drawing);
    ASSERT_TRUE(reader.binary);
    EXPECT_EQ(reader.r.codeWidth, 2);
    // Read for the classic set, codes from 90 on deliver no value; 5 and 100 are handles and texts
    // without one; 290 holds one byte and 310 a length byte and its data.
    EXPECT_EQ(reader.ReadAll(),
              "0=7:SECTION@0|2=12:ENTITIES@0|0=26:LINE@0|5=0:-@0|100=0:-@0|8=5:0@0|62=1:7@0|90=0:-@0|"
              "160=0:-@0|280=0:-@0|290=0:-@0|310=0:-@0|10=3:1.25@0|210=0:-@0|1001=0:-@0|1004=0:-@0|"
              "1010=0:-@0|1070=0:-@0|1071=0:-@0|0=37:EOF@0|end");
}

// Every code a valid two-byte file may hold is passed over by its range's
// layout, so the groups after it are read in step; codes in no defined
// range hold strings.
TEST(BinaryGroups, TwoByteCodesOfEveryRangeArePassedOverByTheirLayout) {
    // Value layouts: a NUL-ended text, 8-byte real, 2-byte and 4-byte integers, one byte for 299,
    // and a length byte with data for 319 and 1004.
    const std::string text = "Embedded Object\0"s, real(8, '\x01'), int16 = "\x01\x02", int32(4, '\x03');
    const struct {
        int code;
        std::string value;
    } cases[] = {
        {101, text},           {102, "{ACAD_REACTORS\0"s}, {105, "1A\0"s},       {110, real},
        {149, real},           {160, real},                {179, int16},         {270, int16},
        {289, int16},          {299, "\x01"},              {300, text},          {319, "\x02" "ab"},
        {320, "2F\0"s},        {330, "2F\0"s},             {369, "2F\0"s},       {370, int16},
        {389, int16},          {390, "2F\0"s},             {400, int16},         {410, text},
        {420, int32},          {430, text},                {440, int32},         {450, int32},
        {460, real},           {470, text},                {480, "2F\0"s},       {481, "2F\0"s},
        {999, text},           {1000, text},               {1003, text},         {1004, "\x03" "abc"},
        {1005, "2F\0"s},       {1012, real},               {1040, real},         {1060, int16},
        {1070, int16},         {1071, int32},              {80, text},           {89, text},
        {103, text},           {155, text},                {200, text},          {250, text},
        {500, text},           {998, text},                {1072, text},         {9999, text},
    };
    for (const auto &c : cases) {
        // A value passed with the wrong layout would throw the 62 group after it out of step.
        std::string drawing = Binary(2).Text(0, "SECTION").Code(c.code).Raw(c.value).Int16(62, 7).Text(0, "EOF").bytes();
        OpenReader reader(drawing);
        EXPECT_EQ(reader.ReadAll(), "0=7:SECTION@0|" + std::to_string(c.code) + "=0:-@0|62=1:7@0|0=37:EOF@0|end")
            << c.code;
        OpenReader skipping(drawing);
        // The skipper must step over the same value to reach EOF.
        EXPECT_EQ(skipping.Skip(qz::kTokenEof), qz::kGroupRead) << c.code;
    }
}

TEST(BinarySkip, StopsBeforeCodeZeroOrAfterTheTarget) {
    for (int width : {1, 2}) {
        Binary b(width);
        b.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "HATCH").Text(8, "A").Real(10, 1).Int16(70, 2);
        // In one-byte files extended codes need the 255 escape; in two-byte files 1000 is a plain
        // text and 310 a length byte and its data.
        if (width == 1) b.Code(255).Raw(Binary::Short(1000) + "x\0"s);
        else b.Text(1000, "x").Code(310).Raw("\x01" "z");
        b.Text(0, "LINE").Text(8, "B").Text(0, "ENDSEC").Text(0, "EOF");
        OpenReader reader(b.bytes());
        // Stops after SECTION, so the next two reads deliver ENTITIES and then HATCH.
        ASSERT_EQ(reader.Skip(qz::kTokenSection), qz::kGroupRead);
        ASSERT_EQ(reader.Read(), qz::kGroupRead);
        ASSERT_EQ(reader.Read(), qz::kGroupRead);  // HATCH
        ASSERT_EQ(reader.Skip(-1), qz::kGroupRead);
        // The limit of 4 ends the output with "...", since EOF is read before the end of the data
        // is reached.
        EXPECT_EQ(reader.ReadAll(4), "0=26:LINE@0|8=5:B@0|0=8:ENDSEC@0|0=37:EOF@0|...") << width;
        OpenReader toEnd(b.bytes());
        ASSERT_EQ(toEnd.Skip(qz::kTokenEndsec), qz::kGroupRead);
        EXPECT_EQ(toEnd.r.group.kind, qz::kTokenEndsec);
        // A second ENDSEC is never found, so the skip runs to the end.
        EXPECT_EQ(toEnd.Skip(qz::kTokenEndsec), qz::kDataEnded);
    }
}

TEST(BinaryGroups, AnInputShorterThanTheSentinelIsText) {
    // The first 10 bytes of the sentinel, fewer than its full length, so the input is opened as
    // text.
    OpenReader reader(std::string(qz::kBinarySentinel, 10));
    EXPECT_FALSE(reader.binary);
    EXPECT_EQ(reader.ReadAll(), "malformed");
}

// ------------------------------------------------------------------ corpus

TEST(CorpusDrawings, EveryDrawingReadsToItsEofGroup) {
    QZTEST_SKIP_WITHOUT_CORPUS();
    // Known exceptions: files that end without EOF, or whose integer lines
    // carry trailing spaces (a malformed line stops the read there).
    const std::vector<std::string> stopEarly = {"ezdxf_recover01.dxf", "ezdxf_x0292430_c.dxf", "gdal_assorted.dxf"};
    for (const std::string &path : qztest::CorpusDrawings()) {
        std::string name = path.substr(path.rfind('/') + 1);
        OpenReader reader(path, true);
        int result;
        bool sawEof = false;
        // Stops at the EOF group or at the first result that is not a group; the failure message
        // shows that result and the last line read.
        while ((result = reader.Read()) == qz::kGroupRead)
            if (reader.r.group.code == 0 && reader.r.group.kind == qz::kTokenEof) {
                sawEof = true;
                break;
            }
        bool exception = std::find(stopEarly.begin(), stopEarly.end(), name) != stopEarly.end();
        EXPECT_EQ(sawEof, !exception) << name << " result " << result << " line " << reader.r.group.line;
    }
}

TEST(CorpusDrawings, BinaryAndTextCopiesDeliverTheSameGroups) {
    QZTEST_SKIP_WITHOUT_CORPUS();
    // The same drawing written in both forms: the codes the readers use
    // (below 80) arrive with the same kinds and keywords.
    for (const char *stem : {"acadsharp_sample_AC1009", "acadsharp_sample_AC1015"}) {
        OpenReader text(qztest::CorpusFile(std::string(stem) + "_ascii.dxf"), true);
        OpenReader binary(qztest::CorpusFile(std::string(stem) + "_binary.dxf"), true);
        ASSERT_TRUE(binary.binary);
        // Returns the next group with a code below 80 as "code=kind", plus the name for kinds
        // above kKindVariable, which carry a name id; false at the end or on a malformed line.
        auto next = [](OpenReader &reader, std::string &out) {
            int result;
            while ((result = reader.Read()) == qz::kGroupRead) {
                const qz::DxfGroup &g = reader.r.group;
                if (g.code >= 80) continue;
                out = std::to_string(g.code) + "=" + std::to_string(g.kind);
                if (g.kind > qz::kKindVariable) out += ":" + reader.Name(g.value.nameId);
                return true;
            }
            return false;
        };
        std::string a, b;
        int groups = 0;
        while (true) {
            bool moreText = next(text, a), moreBinary = next(binary, b);
            // Both copies must run out at the same point.
            ASSERT_EQ(moreText, moreBinary) << stem << " after " << groups << " groups";
            if (!moreText) break;
            ASSERT_EQ(a, b) << stem << " group " << groups;
            ++groups;
        }
        // At least 1000 matching groups, so the comparison did not end early.
        EXPECT_GT(groups, 1000) << stem;
    }
}

// ------------------------------------------------ numbers of the modern set

// Reading for the modern set, groups from code 90 on deliver their numbers
// (counts, flags, extrusion, colours) in both forms; texts and handles stay
// without a value, and reading for the classic set delivers none of them.
TEST(ModernGroups, NumbersFromCode90OnAreDeliveredOnlyForTheModernSet) {
    // In the text form, 92's value "x" is not a number; it gives no value, not a malformed read.
    const std::string text = "91\n3\n210\n-0.5\n420\n16777215\n330\n1F\n1071\n-7\n92\nx\n0\nEOF\n";
    const std::string binary = Binary(2)
                                   .Text(0, "SECTION")  // two bytes of code 0 tell the code width
                                   .Int32(91, 3)
                                   .Real(210, -0.5)
                                   .Int32(420, 16777215)
                                   .Text(330, "1F")
                                   .Code(1071).Raw("\xF9\xFF\xFF\xFF"s)
                                   .Int32(92, 2)
                                   .Text(0, "EOF")
                                   .bytes();
    struct Case {
        const char *what;
        std::string bytes;
        bool modern;
        const char *groups;
    } cases[] = {
        {"text, modern", text, true, "91=1:3|210=3:-0.5|420=1:16777215|330=0:-|1071=1:-7|92=0:-|0=37:EOF|end"},
        {"text, classic", text, false, "91=0:-|210=0:-|420=0:-|330=0:-|1071=0:-|92=0:-|0=37:EOF|end"},
        {"binary, modern", binary, true, "0=7:SECTION|91=1:3|210=3:-0.5|420=1:16777215|330=0:-|1071=1:-7|92=1:2|0=37:EOF|end"},
        {"binary, classic", binary, false, "0=7:SECTION|91=0:-|210=0:-|420=0:-|330=0:-|1071=0:-|92=0:-|0=37:EOF|end"},
    };
    for (const Case &c : cases) {
        OpenReader reader(c.bytes);
        // Chooses the modern set before the first read.
        reader.r.exactReals = c.modern;
        std::string got = reader.ReadAll();
        // Removes every "@line" up to its '|', so the cases compare kinds and values without line
        // numbers.
        for (size_t at; (at = got.find('@')) != std::string::npos;) got.erase(at, got.find('|', at) - at);
        EXPECT_EQ(got, c.groups) << c.what;
    }
}

}  // namespace
