// Text in the modern entity set: decoding and control codes as tables of
// cases, hostile texts in bounded time, and where TEXT and MTEXT lines land
// as the drawing pass hands them to a backend.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/mtext_format.h"
#include "drawing/text_codes.h"
#include "drawing/text_styles.h"
#include "render/draw_backend.h"
#include "render/picture.h"
#include "render/render.h"
#include "render_support.h"

namespace {

using qztest::Concat;
using qztest::Dxf;
using qztest::Groups;
using qztest::ParsedDrawing;
using qztest::Section;

TEST(TextCodes, BytesDecodeToUtf8WithNothingDropped) {
    struct Case {
        const char *what;
        std::string bytes;
        qz::CodePage codePage;
        std::string utf8;
    } cases[] = {
        {"windows-1252 letters and the euro", "\xE9t\xE9 \x80", 1252, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
        {"UTF-8 kept", "\xD0\x9C\xD0\xB8\xD1\x80 \xE4\xB8\xAD", 65001, "\xD0\x9C\xD0\xB8\xD1\x80 \xE4\xB8\xAD"},
        {"stray continuation byte", "a\x80z", 65001, "a\xEF\xBF\xBDz"},
        {"sequence cut by the end", "a\xE4\xB8", 65001, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", 65001, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"escape in either encoding", "90\\U+00B0", 1252, "90\xC2\xB0"},
        {"escape of a CJK character", "\\U+4E2D", 65001, "\xE4\xB8\xAD"},
        {"escape cut short stays text", "\\U+4E", 65001, "\\U+4E"},
        {"escape of a surrogate", "\\U+D800", 65001, "\xEF\xBF\xBD"},
        {"Cyrillic of windows-1251", "\xCC\xE8\xF0", 1251, "\xD0\x9C\xD0\xB8\xD1\x80"},
        {"Shift-JIS with a backslash as trail byte", "\x95\x5C", 932, "\xE8\xA1\xA8"},
        {"Shift-JIS lead byte cut by the end", "a\x95", 932, "a\xEF\xBF\xBD"},
        {"double-byte escape of Big5", "\\M+2A4A4", 1252, "\xE4\xB8\xAD"},
        {"a code page nobody knows reads as windows-1252", "\xE9", 99999, "\xC3\xA9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qz::DecodeDxfText(c.bytes.data(), c.bytes.size(), c.codePage), c.utf8) << c.what;
    const std::pair<const char *, qz::CodePage> names[] = {
        {"ANSI_1252", 1252}, {"ansi_1251", 1251}, {"DOS850", 850}, {"ANSI_932", 932},
        {"BIG5", 950}, {"ISO8859-2", 28592}, {"UNDEFINED", 1252}, {"ANSI_", 1252},
        {"ANSI_99999999999", 1252}, {"", 1252},
    };
    for (const auto &[name, page] : names) EXPECT_EQ(qz::CodePageNamed(name), page) << name;
    EXPECT_FALSE(qz::VersionHoldsUtf8("AC1018"));
    EXPECT_TRUE(qz::VersionHoldsUtf8("AC1021"));
    EXPECT_TRUE(qz::VersionHoldsUtf8("AC1032"));
    EXPECT_EQ(qz::Windows1252FromUtf8("\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD"), "\xE9\x80?");
}

TEST(TextCodes, PercentCodesOfText) {
    const std::pair<const char *, const char *> cases[] = {
        {"%%c50", "\xE2\x8C\x80" "50"},
        {"90%%d", "90\xC2\xB0"},
        {"5%%p0.1", "5\xC2\xB1" "0.1"},
        {"%%uunder%%u and %%oover", "under and over"},
        {"100%%%", "100%"},
        {"%%176", "\xC2\xB0"},
        {"100% sure %", "100% sure %"},
        {"%%", "%%"},
        {"%%1", "%%1"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(qz::ExpandPercentCodes(in), out) << in;
}

// The text of each line, its spans joined, a stacked span's parts with a
// slash between them.
std::vector<std::string> Texts(const std::vector<qz::MTextLine> &lines) {
    std::vector<std::string> texts;
    for (const auto &line : lines) {
        texts.emplace_back();
        for (const auto &span : line)
            texts.back() += span.stacking == qz::Stacking::kNone ? span.text : span.text + "/" + span.denominator;
    }
    return texts;
}

std::vector<qz::MTextLine> OneSpanLines(const std::vector<std::string> &texts) {
    std::vector<qz::MTextLine> lines;
    for (const auto &t : texts) lines.push_back(t.empty() ? qz::MTextLine{} : qz::MTextLine{qz::PlainSpan(t, {})});
    return lines;
}

TEST(MTextFormat, CodesAreReadAndOnlyTheTextDrawn) {
    using Lines = std::vector<std::string>;
    const std::pair<const char *, Lines> cases[] = {
        {"one\\Ptwo", {"one", "two"}},
        {"{\\fArial|b1;bold} and {\\H2.5x;\\C1;big red}", {"bold and big red"}},
        {"\\A1;\\pxqc;centred", {"centred"}},
        {"\\S1/2; and \\S3^4; and \\S5#6;", {"1/2 and 3/4 and 5/6"}},
        {"a\\~b", {"a\xC2\xA0" "b"}},
        {"\\\\ \\{ \\}", {"\\ { }"}},
        {"\\Lunder\\l \\Oover\\o \\Kstrike\\k", {"under over strike"}},
        {"^Jx^Iy", {"", "x y"}},
        {"tail \\fArial", {"tail "}},
        {"frac \\S1/2", {"frac 1/2"}},
        {"\\Zunknown", {"\\Zunknown"}},
    };
    for (const auto &[in, lines] : cases) EXPECT_EQ(Texts(qz::ParseMText(in, 1.0)), lines) << in;
}

TEST(MTextFormat, SpansCarryTheirLook) {
    const auto lines = qz::ParseMText("{\\C1;red}\\H5;abs{\\H2x;\\c16711680;x\\fTimes|b0|i1;y}\\W0.5;n", 2.5);
    ASSERT_EQ(lines.size(), 1u);
    const auto &spans = lines[0];
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0].text, "red");
    EXPECT_EQ(spans[0].format.aci, 1);
    EXPECT_EQ(spans[1].text, "abs");
    EXPECT_EQ(spans[1].format.aci, -1);          // the group ended
    EXPECT_DOUBLE_EQ(spans[1].format.height, 2.0);  // 5 drawing units of a 2.5 text
    EXPECT_DOUBLE_EQ(spans[2].format.height, 4.0);  // twice that
    EXPECT_EQ(spans[2].format.rgb, 0xFF0000);
    EXPECT_EQ(spans[3].text, "y");
    EXPECT_EQ(spans[3].format.face, "Times:italic");
    EXPECT_DOUBLE_EQ(spans[4].format.height, 2.0);  // back outside the group
    EXPECT_DOUBLE_EQ(spans[4].format.widthFactor, 0.5);

    // \Q slants the characters; angles past 85 degrees are ignored.
    const auto slanted = qz::ParseMText("\\Q15;a\\Q89;b{\\Q-30;c}d", 1.0);
    ASSERT_EQ(slanted.size(), 1u);
    ASSERT_EQ(slanted[0].size(), 3u);
    EXPECT_EQ(slanted[0][0].text, "ab");
    EXPECT_NEAR(slanted[0][0].format.slant, std::tan(15 * std::numbers::pi / 180), 1e-12);
    EXPECT_NEAR(slanted[0][1].format.slant, -std::tan(30 * std::numbers::pi / 180), 1e-12);
    EXPECT_EQ(slanted[0][2].text, "d");

    // \T spreads the characters; relative with x, ignored out of 0.1..10.
    const auto tracked = qz::ParseMText("\\T2;a\\T1.5x;b\\T0;c", 1.0);
    ASSERT_EQ(tracked.size(), 1u);
    ASSERT_EQ(tracked[0].size(), 2u);
    EXPECT_DOUBLE_EQ(tracked[0][0].format.tracking, 2.0);
    EXPECT_EQ(tracked[0][1].text, "bc");
    EXPECT_DOUBLE_EQ(tracked[0][1].format.tracking, 3.0);
}

// Decorations and stacking as each span carries them, from MTEXT's codes
// and from TEXT's % toggles.
TEST(MTextFormat, DecorationsAndStackedSpans) {
    using qz::Stacking;
    struct Span {
        std::string text;
        uint8_t decoration;
        Stacking stacking;
        std::string denominator;
        bool operator==(const Span &) const = default;
    };
    const auto spansOf = [](const qz::MTextLine &line) {
        std::vector<Span> spans;
        for (const auto &s : line) spans.push_back({s.text, s.format.decoration, s.stacking, s.denominator});
        return spans;
    };
    constexpr uint8_t U = qz::kUnderline, O = qz::kOverline, K = qz::kStrikeThrough;
    const std::pair<const char *, std::vector<Span>> mtext[] = {
        {"\\Lunder\\l plain", {{"under", U, Stacking::kNone, ""}, {" plain", 0, Stacking::kNone, ""}}},
        {"\\O\\Kboth", {{"both", O | K, Stacking::kNone, ""}}},
        {"{\\Lin}out", {{"in", U, Stacking::kNone, ""}, {"out", 0, Stacking::kNone, ""}}},
        {"x\\S1/2;", {{"x", 0, Stacking::kNone, ""}, {"1", 0, Stacking::kBar, "2"}}},
        {"\\S1/2;\\S3/4;", {{"1", 0, Stacking::kBar, "2"}, {"3", 0, Stacking::kBar, "4"}}},
        {"H\\S^2;O", {{"H", 0, Stacking::kNone, ""}, {"", 0, Stacking::kTolerance, "2"}, {"O", 0, Stacking::kNone, ""}}},
        {"\\S+0.1^-0.2;", {{"+0.1", 0, Stacking::kTolerance, "-0.2"}}},
        {"\\S1#2;", {{"1/2", 0, Stacking::kNone, ""}}},
        {"\\Sa\\/b;", {{"a/b", 0, Stacking::kNone, ""}}},
        {"\\S;", {}},
    };
    for (const auto &[in, spans] : mtext) {
        const auto lines = qz::ParseMText(in, 1.0);
        ASSERT_EQ(lines.size(), 1u) << in;
        EXPECT_EQ(spansOf(lines[0]), spans) << in;
    }
    const std::pair<const char *, std::vector<Span>> text[] = {
        {"%%uA%%u B", {{"A", U, Stacking::kNone, ""}, {" B", 0, Stacking::kNone, ""}}},
        {"%%u%%OX", {{"X", U | O, Stacking::kNone, ""}}},
        {"%%kgone", {{"gone", K, Stacking::kNone, ""}}},
        {"100%%% %%d", {{"100% \xC2\xB0", 0, Stacking::kNone, ""}}},
        {"%%u", {}},
    };
    for (const auto &[in, spans] : text) EXPECT_EQ(spansOf(qz::SpansOfTextCodes(in)), spans) << in;
}

TEST(MTextFormat, WrapBreaksAtSpacesByTheEstimate) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(Texts(qz::WrapMText(OneSpanLines({"aa bb cc dd"}), 5.0, 1.0)), (Lines{"aa bb", "cc dd"}));
    EXPECT_EQ(Texts(qz::WrapMText(OneSpanLines({"averyverylongword x"}), 3.0, 1.0)), (Lines{"averyverylongword", "x"}));
    EXPECT_EQ(Texts(qz::WrapMText(OneSpanLines({"a b", ""}), 0.0, 1.0)), (Lines{"a b", ""}));
    EXPECT_EQ(Texts(qz::WrapMText(OneSpanLines({"a b"}), 1e308, 1e-308)), (Lines{"a b"}));
    // Taller spans take more room: "xx" twice as tall does not fit beside "a".
    const auto mixed = qz::ParseMText("a {\\H2x;xx} b", 1.0);
    EXPECT_EQ(Texts(qz::WrapMText(mixed, 4.0, 1.0)), (Lines{"a", "xx", "b"}));
}

// Texts a hostile file can hold: each is answered in one pass.
TEST(MTextFormat, HostileTextsStayLinear) {
    EXPECT_EQ(Texts(qz::ParseMText(std::string(1000000, '{') + "x", 1.0)), std::vector<std::string>{"x"});
    const std::string paragraph(10 * 1000 * 1000, 'x');
    const auto wrapped = qz::WrapMText(qz::ParseMText(paragraph, 1.0), 10.0, 0.6);
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(Texts(wrapped)[0].size(), paragraph.size());
    EXPECT_EQ(qz::ParseMText(std::string(500000, '\\'), 1.0).size(), 1u);
    EXPECT_EQ(qz::ExpandPercentCodes(std::string(999999, '%')), std::string(333333, '%'));
}

// Records the text runs the pass hands over.
class TextRecorder : public qz::DrawBackend {
public:
    struct Run {
        std::string text;
        std::string face;
        qz::PlaneTransform cell;
        double anchorX, fitLength;
        bool fitKeepsAspect, utf8, classicCell;
    };
    std::vector<Run> runs;
    std::vector<std::pair<qz::Point2, qz::Point2>> lines;

    bool SetStroke(const qz::StrokeStyle &) override { return true; }
    void DrawPoint(qz::Point2) override {}
    void DrawLine(qz::Point2 from, qz::Point2 to) override { lines.emplace_back(from, to); }
    void DrawPolyline(qz::Point2 *, size_t) override {}
    void DrawPolygon(const qz::RingSet &, bool) override {}
    void DrawEllipse(const qz::EllipseArc &) override {}
    void DrawTextRun(const qz::TextRun &r) override {
        runs.push_back({std::string(r.text, r.length), r.face, r.cell, r.anchorX, r.fitLength, r.fitKeepsAspect,
                        r.utf8, r.classicCell});
    }
    void PushClip(const qz::Box &) override {}
    void PopClip() override {}
};

TextRecorder Recorded(const std::string &dxf) {
    ParsedDrawing p(dxf, qz::EntitySet::kModern);
    EXPECT_EQ(p.result, 0);
    TextRecorder recorder;
    if (p.result != 0) return recorder;
    qz::PlaneTransform identity;
    qz::MakeTransform(identity, 1, 1, 0, 0, 0);
    qz::DrawEntities(p.job, recorder, *p.drawing, identity, qz::DrawLimits{}, qz::PassStyle{});
    return recorder;
}

std::vector<TextRecorder::Run> RunsOf(const std::string &dxf) { return Recorded(dxf).runs; }

Groups Header(const char *version) {
    return Section("HEADER", {{9, "$ACADVER"}, {1, version}});
}

std::string Drawing(const char *version, const Groups &entities) {
    return Dxf(Concat({Header(version), Section("ENTITIES", entities), {{0, "EOF"}}}));
}

// TEXT's alignment: the run's origin is the anchor point the groups name,
// its baseline shifted by the vertical alignment in heights of capitals.
TEST(ModernText, TextIsPlacedByItsAlignment) {
    struct Case {
        const char *what;
        Groups groups;
        double anchorX, originX, originY, fitLength;
    } cases[] = {
        {"left on the first point", {}, 0.0, 10, 20, 0},
        {"centred on the second point", {{72, "1"}, {11, "30"}, {21, "40"}}, 0.5, 30, 40, 0},
        {"right", {{72, "2"}, {11, "30"}, {21, "40"}}, 1.0, 30, 40, 0},
        {"middle", {{72, "4"}, {11, "30"}, {21, "40"}}, 0.5, 30, 40 - 0.5 * 2, 0},
        {"top left", {{73, "3"}, {11, "30"}, {21, "40"}}, 0.0, 30, 40 - 2, 0},
        {"fit between the points", {{72, "5"}, {11, "30"}, {21, "20"}}, 0.0, 10, 20, 20.0 / 2},
    };
    for (const Case &c : cases) {
        const Groups text = Concat({{{0, "TEXT"}, {8, "0"}, {10, "10"}, {20, "20"}, {40, "2"}, {1, "Wall"}}, c.groups});
        const auto runs = RunsOf(Drawing("AC1015", text));
        ASSERT_EQ(runs.size(), 1u) << c.what;
        const auto &r = runs[0];
        EXPECT_EQ(r.text, "Wall") << c.what;
        EXPECT_FALSE(r.classicCell) << c.what;
        EXPECT_DOUBLE_EQ(r.anchorX, c.anchorX) << c.what;
        EXPECT_NEAR(r.cell.e, c.originX, 1e-9) << c.what;
        EXPECT_NEAR(r.cell.f, c.originY, 1e-9) << c.what;
        EXPECT_NEAR(r.fitLength, c.fitLength, 1e-9) << c.what;
        EXPECT_NEAR(std::hypot(r.cell.c, r.cell.d), 2.0, 1e-9) << c.what;
    }
}

// Decoration lines run along the text's advance (the recorder measures
// nothing, so 0.6 of a height a character) at their heights; a stacked
// fraction sets its parts smaller above and below a bar, a tolerance
// without one.
TEST(ModernText, DecorationsAndStackedPartsAreDrawn) {
    struct Case {
        const char *what;
        Groups groups;
        double x0, x1, y;
    } lines[] = {
        {"underlined TEXT", {{1, "%%uWall"}}, 10, 14.8, 20 - 0.4},
        {"centred, overlined", {{1, "%%oWall"}, {72, "1"}, {11, "30"}, {21, "40"}}, 27.6, 32.4, 40 + 2.4},
        {"struck through", {{1, "%%kWall"}}, 10, 14.8, 20 + 1},
    };
    for (const Case &c : lines) {
        const auto drawn =
            Recorded(Drawing("AC1015", Concat({{{0, "TEXT"}, {8, "0"}, {10, "10"}, {20, "20"}, {40, "2"}}, c.groups})));
        ASSERT_EQ(drawn.runs.size(), 1u) << c.what;
        EXPECT_EQ(drawn.runs[0].text, "Wall") << c.what;
        ASSERT_EQ(drawn.lines.size(), 1u) << c.what;
        const auto [from, to] = drawn.lines[0];
        EXPECT_NEAR(from.x, c.x0, 1e-9) << c.what;
        EXPECT_NEAR(to.x, c.x1, 1e-9) << c.what;
        EXPECT_NEAR(from.y, c.y, 1e-9) << c.what;
        EXPECT_NEAR(to.y, c.y, 1e-9) << c.what;
    }

    const auto fraction = Recorded(Drawing("AC1027", {{0, "MTEXT"}, {8, "0"}, {40, "3"}, {71, "7"}, {1, "x\\S1/2;"}}));
    ASSERT_EQ(fraction.runs.size(), 3u);
    const auto &x = fraction.runs[0], &upper = fraction.runs[1], &lower = fraction.runs[2];
    EXPECT_EQ(upper.text, "1");
    EXPECT_EQ(lower.text, "2");
    EXPECT_NEAR(std::hypot(upper.cell.c, upper.cell.d), 0.7 * 3, 1e-9);
    EXPECT_NEAR(upper.cell.e, x.cell.e + 0.6 * 3, 1e-9);  // after the "x"
    EXPECT_NEAR(lower.cell.e, upper.cell.e, 1e-9);
    ASSERT_EQ(fraction.lines.size(), 1u);
    const auto [barFrom, barTo] = fraction.lines[0];
    EXPECT_NEAR(barFrom.x, upper.cell.e, 1e-9);
    EXPECT_NEAR(barTo.x - barFrom.x, 0.6 * 0.7 * 3, 1e-9);
    EXPECT_GT(upper.cell.f, barFrom.y);
    EXPECT_LT(lower.cell.f + 0.7 * 3, barFrom.y);  // the lower part's capitals stay under the bar

    // Tracking sets each character on its own, its advance times the factor.
    const auto tracked = Recorded(Drawing("AC1027", {{0, "MTEXT"}, {8, "0"}, {40, "2"}, {1, "\\T1.5;ab\\Lc"}}));
    ASSERT_EQ(tracked.runs.size(), 3u);
    EXPECT_NEAR(tracked.runs[1].cell.e - tracked.runs[0].cell.e, 0.6 * 2 * 1.5, 1e-9);
    EXPECT_NEAR(tracked.runs[2].cell.e - tracked.runs[1].cell.e, 0.6 * 2 * 1.5, 1e-9);
    ASSERT_EQ(tracked.lines.size(), 1u);  // the underline of the tracked "c"
    EXPECT_NEAR(tracked.lines[0].second.x - tracked.lines[0].first.x, 0.6 * 2 * 1.5, 1e-9);

    const auto tolerance = Recorded(Drawing("AC1027", {{0, "MTEXT"}, {8, "0"}, {40, "3"}, {1, "\\S+0.1^-0.2;"}}));
    ASSERT_EQ(tolerance.runs.size(), 2u);
    EXPECT_TRUE(tolerance.lines.empty());
    EXPECT_NEAR(tolerance.runs[0].cell.e, tolerance.runs[1].cell.e, 1e-9);  // flush left
}

// \A sets a span shorter than its line on the line's baseline, middle or
// top; \A with anything else changes nothing.
TEST(ModernText, ShorterSpansFollowTheLineAlignment) {
    const std::pair<const char *, double> cases[] = {
        {"\\A0;", 0.0}, {"\\A1;", 0.5 * 2 * 0.5}, {"\\A2;", 2 * 0.5}, {"\\A7;", 0.0}};
    for (const auto &[code, rise] : cases) {
        const std::string text = std::string(code) + "Big{\\H0.5x;small}";
        const auto runs = RunsOf(Drawing("AC1027", {{0, "MTEXT"}, {8, "0"}, {40, "2"}, {1, text.c_str()}}));
        ASSERT_EQ(runs.size(), 2u) << code;
        EXPECT_NEAR(runs[1].cell.f - runs[0].cell.f, rise, 1e-9) << code;
    }
}

// \p sets a paragraph's lines in the column (group 41 wide) by its
// alignment, by default the attachment's, between its indents (in text
// heights); the first line takes the first-line indent, continued ones not.
TEST(ModernText, ParagraphsAreSetInTheColumn) {
    struct Case {
        const char *what;
        const char *attachment, *text;
        std::vector<std::pair<double, double>> lines;  // each line's anchor share and x
    } cases[] = {
        {"by a left attachment", "1", "ab", {{0.0, 0.0}}},
        {"centred", "1", "\\pxqc;ab", {{0.5, 10.0}}},
        {"right", "1", "\\pxqr;ab", {{1.0, 20.0}}},
        {"left in a centred column", "2", "\\pxql;ab", {{0.0, -10.0}}},
        {"right indent", "3", "\\pxr2;ab", {{1.0, -2.0}}},
        {"justified as left, tabs dropped", "1", "\\pxi1,qj,t4,8;ab", {{0.0, 1.0}}},
        {"hanging indent", "1", "\\pxi-1,l3;aaaa bbbb cccc dddd eeee ffff gggg hhhh",
         {{0.0, 2.0}, {0.0, 3.0}}},
        {"indents undone", "1", "\\pxi2,l3;a\\P\\pi*,l*;b", {{0.0, 5.0}, {0.0, 0.0}}},
        {"bad numbers read as 0", "1", "\\pxi1e999,lzz;ab", {{0.0, 0.0}}},
    };
    for (const Case &c : cases) {
        const auto runs = RunsOf(Drawing("AC1027", {{0, "MTEXT"}, {8, "0"}, {40, "1"}, {41, "20"},
                                                    {71, c.attachment}, {1, c.text}}));
        ASSERT_EQ(runs.size(), c.lines.size()) << c.what;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_DOUBLE_EQ(runs[i].anchorX, c.lines[i].first) << c.what << " line " << i;
            EXPECT_NEAR(runs[i].cell.e, c.lines[i].second, 1e-9) << c.what << " line " << i;
        }
    }
}

// MTEXT: chunks of group 3 before group 1, paragraphs as lines spaced 5/3
// of the height apart, hung from the attachment point; the encoding from
// $ACADVER.
TEST(ModernText, MTextLinesHangFromTheAttachmentPoint) {
    const Groups mtext = {{0, "MTEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "3"}, {71, "8"},
                          {3, "first \\C1;line\\P"}, {1, "zweite Zeile \xC3\xBC"}};
    const auto runs = RunsOf(Drawing("AC1027", mtext));
    ASSERT_EQ(runs.size(), 3u);  // the colour code splits the first line in two spans
    EXPECT_EQ(runs[0].text, "first ");
    EXPECT_EQ(runs[1].text, "line");
    EXPECT_EQ(runs[2].text, "zweite Zeile \xC3\xBC");
    EXPECT_TRUE(runs[0].utf8);
    EXPECT_DOUBLE_EQ(runs[2].anchorX, 0.5);  // bottom centre, a line of one span
    EXPECT_DOUBLE_EQ(runs[0].anchorX, 0.0);  // spans of a mixed line are placed by the pass
    EXPECT_LT(runs[0].cell.e, runs[1].cell.e);
    // Bottom attachment: the last line's descenders end on the point.
    EXPECT_NEAR(runs[2].cell.f, 3 * 0.3, 1e-9);
    EXPECT_NEAR(runs[0].cell.f - runs[2].cell.f, 3 * 5.0 / 3.0, 1e-9);

    // The embedded object of R2018 writers reuses 10/20 and 40: it is not
    // the entity's.
    const auto embedded = RunsOf(Drawing("AC1032", {{0, "MTEXT"}, {8, "0"}, {10, "5"}, {20, "6"}, {40, "2"},
                                                    {1, "x"}, {101, "Embedded Object"}, {10, "1"}, {20, "0"},
                                                    {11, "90"}, {21, "90"}, {40, "48"}}));
    ASSERT_EQ(embedded.size(), 1u);
    EXPECT_NEAR(embedded[0].cell.e, 5, 1e-9);
    EXPECT_NEAR(std::hypot(embedded[0].cell.c, embedded[0].cell.d), 2, 1e-9);
    EXPECT_NEAR(embedded[0].cell.b, 0, 1e-9);

    const auto older = RunsOf(Drawing("AC1015", {{0, "MTEXT"}, {8, "0"}, {40, "1"}, {1, "\xFC"}}));
    ASSERT_EQ(older.size(), 1u);
    EXPECT_EQ(older[0].text, "\xC3\xBC");
}

TEST(TextStyles, FontFilesNameInstalledFaces) {
    const std::pair<const char *, const char *> cases[] = {
        {"arial.ttf", "Arial"},
        {"C:\\Windows\\Fonts\\TIMESBI.TTF", "Times New Roman:bold:italic"},
        {"romans.shx", "sans-serif"},
        {"txt", "sans-serif"},
        {"", "sans-serif"},
        {"isocpeur.ttf", "isocpeur"},
        {"odd:name=x.ttf", "oddnamex"},
    };
    for (const auto &[file, face] : cases) EXPECT_EQ(qz::FaceOfFontFile(file), face) << file;
}

// Which one-line texts are drawn, and in which style.
TEST(ModernText, StylesAttributesAndVisibility) {
    const Groups styles = Section("TABLES", {{0, "TABLE"}, {2, "STYLE"}, {70, "2"},
                                             {0, "STYLE"}, {2, "STANDARD"}, {3, "arialbd.ttf"}, {41, "0.8"},
                                             {0, "STYLE"}, {2, "Notes"}, {3, "cour.ttf"}, {50, "15"},
                                             {0, "ENDTAB"}});
    const Groups entities = {
        {0, "TEXT"}, {8, "0"}, {40, "1"}, {1, "standard"},
        {0, "TEXT"}, {8, "0"}, {40, "1"}, {41, "2"}, {7, "Notes"}, {1, "notes"},
        {0, "TEXT"}, {8, "0"}, {60, "1"}, {40, "1"}, {1, "hidden by 60"},
        {0, "INSERT"}, {8, "0"}, {2, "none"}, {66, "1"},
        {0, "ATTRIB"}, {8, "0"}, {40, "1"}, {1, "value"}, {2, "TAG"}, {70, "0"},
        {0, "ATTRIB"}, {8, "0"}, {40, "1"}, {1, "invisible value"}, {2, "TAG2"}, {70, "1"},
        {0, "SEQEND"}, {8, "0"},
        {0, "ATTDEF"}, {8, "0"}, {40, "1"}, {1, "constant"}, {2, "C"}, {70, "2"},
        {0, "ATTDEF"}, {8, "0"}, {40, "1"}, {1, "prompted"}, {2, "P"}, {70, "0"},
    };
    const auto runs =
        RunsOf(Dxf(Concat({Header("AC1015"), styles, Section("ENTITIES", entities), {{0, "EOF"}}})));
    std::vector<std::string> texts;
    for (const auto &r : runs) texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"standard", "notes", "value", "constant"}));
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].face, "Arial:bold");
    EXPECT_NEAR(runs[0].cell.a, 0.8, 1e-9);  // the style's width factor
    EXPECT_EQ(runs[1].face, "Courier New");
    EXPECT_NEAR(runs[1].cell.a, 2.0, 1e-9);  // the entity's own
    EXPECT_NEAR(runs[1].cell.c, std::tan(15 * std::numbers::pi / 180), 1e-9);  // the style's slant
}

// The ink box of dark pixels within a rectangle of a drawn picture.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Any() const { return right >= 0; }
};
Ink DarkInk(cairo_surface_t *s, int x0, int y0, int x1, int y1) {
    cairo_surface_flush(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    Ink ink;
    for (int y = std::max(0, y0); y < std::min(cairo_image_surface_get_height(s), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(cairo_image_surface_get_width(s), x1); ++x) {
            const uint32_t p = *reinterpret_cast<const uint32_t *>(data + y * stride + x * 4);
            if (((p >> 8) & 0xFF) < 160) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
            }
        }
    return ink;
}

// Drawn with cairo: centred text is centred on its point by the face's own
// advance, and text too small to read is a line where it stands, not nothing.
TEST(ModernText, CentredTextAndGreekedTextOnAPicture) {
    const Groups entities = {
        {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1000"}, {21, "0"},
        {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "500"}, {11, "1000"}, {21, "500"},
        {0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "500"}, {21, "300"}, {72, "1"}, {40, "40"}, {1, "Centre"},
        {0, "TEXT"}, {8, "0"}, {10, "200"}, {20, "100"}, {40, "1"}, {1, "tiny tiny tiny tiny"},
    };
    ParsedDrawing p(Drawing("AC1015", entities), qz::EntitySet::kModern);
    ASSERT_EQ(p.result, 0);
    qz::PictureRequest request;
    request.pageWidth = 1000 + 20;
    request.pageHeight = 500 + 20;
    request.margin = 10;  // one pixel per drawing unit, y flipped
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1020, 520);
    ASSERT_TRUE(qz::DrawPicture(p.job, *p.drawing, request, s));
    const auto px = [](double x, double y) { return std::pair<int, int>{int(10 + x), int(510 - y)}; };
    const auto [cx, cy] = px(500, 300);
    const Ink centred = DarkInk(s, cx - 200, cy - 60, cx + 200, cy + 20);
    ASSERT_TRUE(centred.Any());
    EXPECT_NEAR((centred.left + centred.right) / 2.0, cx, 2.0);
    EXPECT_NEAR(centred.bottom, cy, 1.5);
    const auto [tx, ty] = px(200, 100);
    const Ink tiny = DarkInk(s, tx - 5, ty - 5, tx + 30, ty + 5);
    ASSERT_TRUE(tiny.Any());
    EXPECT_LE(tiny.bottom - tiny.top, 2);  // a line, not a blot
    EXPECT_NEAR(tiny.right - tiny.left, 19 * 0.6, 2.0);
    cairo_surface_destroy(s);
}

// The pixels of a one-TEXT drawing drawn with cairo at a fixed size.
std::vector<uint32_t> PixelsOfText(const char *text) {
    const Groups entities = {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "10"}, {1, text}};
    ParsedDrawing p(Drawing("AC1027", entities), qz::EntitySet::kModern);
    EXPECT_EQ(p.result, 0);
    if (p.result != 0) return {};
    qz::PictureRequest request;
    request.pageWidth = 200;
    request.pageHeight = 100;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    qz::DrawPicture(p.job, *p.drawing, request, s);
    cairo_surface_flush(s);
    const auto *data = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(s));
    std::vector<uint32_t> pixels(data, data + 200 * 100);
    cairo_surface_destroy(s);
    return pixels;
}

// A character the style's face lacks (the diameter sign is not in every
// Arial-compatible face) comes from an installed face that holds it, not
// as the face's missing-glyph box, which a private-use character that no
// face holds shows.
TEST(ModernText, CharactersTheFaceLacksComeFromAnotherFace) {
    const auto diameter = PixelsOfText("%%c");
    const auto missing = PixelsOfText("\\U+E000");
    ASSERT_FALSE(diameter.empty());
    EXPECT_NE(diameter, missing);
}

}  // namespace
