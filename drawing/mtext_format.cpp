// MTEXT's inline formatting reduced to lines of spans (mtext_format.h).
#include "drawing/mtext_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "drawing/text_codes.h"
#include "drawing/text_styles.h"

namespace qz {
namespace {

// Groups nested deeper than this keep the format of the deepest kept one;
// their braces are only counted, so a million '{' cost no memory.
constexpr size_t kDeepestGroup = 64;

// Compares the fields that decide whether two runs can share one span; the paragraph layout is not
// among them.
bool SameFormat(const MTextFormat &a, const MTextFormat &b) {
    return a.face == b.face && a.height == b.height && a.widthFactor == b.widthFactor &&
           a.slant == b.slant && a.tracking == b.tracking && a.alignment == b.alignment && a.aci == b.aci && a.rgb == b.rgb && a.decoration == b.decoration;
}

// The number at the start of a code's argument; `relative` when it ends in x.
// Read without the locale, whose decimal point a host may have changed.
double ArgumentNumber(const std::string &argument, bool &relative) {
    const char *first = argument.data(), *last = first + argument.size();
    // std::from_chars rejects a leading '+', so it is skipped here; "+2x" reads as 2, relative.
    if (first != last && *first == '+') ++first;
    double v = 0.0;
    const auto [end, error] = std::from_chars(first, last, v);
    // Relative only when a number parsed and an 'x' follows it at once: "0.5x" gives 0.5 and true,
    // while "x" or "abc" give 0 and false.
    relative = error == std::errc() && end != last && *end == 'x';
    // Unreadable, infinite or NaN arguments come back as 0, which the range checks in Height,
    // Width and Tracking then reject.
    return error == std::errc() && std::isfinite(v) ? v : 0.0;
}

// A \f argument, "Family|b1|i0|c0|p34", as a fontconfig pattern.
std::string FaceOfFamilyArgument(const std::string &argument) {
    const size_t bar = argument.find('|');
    // Characters with meaning in fontconfig's pattern syntax are dropped from the family so it
    // cannot add properties; "Arial|b1|i0|c0" gives "Arial:bold".
    std::string face;
    for (char c : argument.substr(0, bar))
        if (c != ':' && c != ',' && c != '=' && c != '\\' && c != '-') face += c;
    // An empty family stays empty, and its bold and italic flags are not added.
    if (face.empty()) return face;
    if (bar != std::string::npos) {
        if (argument.find("|b1", bar) != std::string::npos) face += ":bold";
        if (argument.find("|i1", bar) != std::string::npos) face += ":italic";
    }
    return face;
}

// Walks the string once with i_, holding the current look in format_, saving it at each '{' and
// restoring it at '}'; text goes onto the last line of lines_, and line-break codes open a new
// one.
class MTextReader {
public:
    // Absolute heights (\H2.5;) are in drawing units, spans' heights in the
    // entity's: entityHeight converts.
    MTextReader(const std::string &s, double entityHeight)
        : s_(s), entityHeight_(entityHeight > 0 && std::isfinite(entityHeight) ? entityHeight : 1.0), lines_(1) {}

    std::vector<MTextLine> Read() {
        while (i_ < s_.size()) Step();
        // Moving the lines out spends them, so a reader yields its result once.
        return std::move(lines_);
    }

private:
    void Step() {
        const char c = s_[i_];
        if (c == '{') return Open();
        if (c == '}') return Close();
        // A caret needs a following character; one at the very end is kept as text, and so is a
        // lone trailing backslash.
        if (c == '^' && i_ + 1 < s_.size()) return Caret();
        if (c != '\\' || i_ + 1 >= s_.size()) {
            Append(std::string(1, c));
            ++i_;
            return;
        }
        // Each other backslash consumes itself and its letter before Code reads any argument after
        // them.
        const char code = s_[i_ + 1];
        i_ += 2;
        Code(code);
    }

    void Open() {
        ++i_;
        // Each kept group saves the look before it so Close can restore it; past kDeepestGroup
        // only a counter grows.
        if (stack_.size() < kDeepestGroup) stack_.push_back(format_);
        else ++uncounted_;
    }

    void Close() {
        ++i_;
        // Braces opened past the depth limit close first and leave the saved looks untouched; a
        // '}' with nothing open is skipped.
        if (uncounted_ > 0) {
            --uncounted_;
        } else if (!stack_.empty()) {
            format_ = stack_.back();
            stack_.pop_back();
        }
    }

    void Caret() {
        const char n = s_[i_ + 1];
        i_ += 2;
        if (n == 'J' || n == 'M') lines_.emplace_back();
        else if (n == 'I') Append(" ");
        else if (n == ' ') Append("^");
    }

    void Code(char code) {
        switch (code) {
            // These break the line and keep the current look.
            case 'P': case 'N': case 'X': lines_.emplace_back(); return;
            case '~': {
                std::string nbsp;
                AppendCodePoint(nbsp, 0x00A0);
                Append(nbsp);
                return;
            }
            // Escaped backslashes and braces are text, not grouping.
            case '\\': case '{': case '}': Append(std::string(1, code)); return;
            case 'L': format_.decoration |= kUnderline; return;
            case 'l': format_.decoration &= uint8_t(~kUnderline); return;
            case 'O': format_.decoration |= kOverline; return;
            case 'o': format_.decoration &= uint8_t(~kOverline); return;
            case 'K': format_.decoration |= kStrikeThrough; return;
            case 'k': format_.decoration &= uint8_t(~kStrikeThrough); return;
            case 'S': return Stacked();
            case 'H': return Height(Argument());
            case 'W': return Width(Argument());
            case 'C': return IndexColour(Argument());
            case 'c': return TrueColour(Argument());
            case 'f': format_.face = FaceOfFamilyArgument(Argument()); return;
            case 'F': {
                const std::string file = Argument();
                format_.face = FaceOfFontFile(file.substr(0, file.find('|')));
                return;
            }
            case 'Q': return Oblique(Argument());
            case 'T': return Tracking(Argument());
            case 'A': {
                const std::string a = Argument();
                // Only "0", "1" or "2" set alignment; anything else leaves it unchanged.
                if (a == "0" || a == "1" || a == "2") format_.alignment = uint8_t(a[0] - '0');
                return;
            }
            case 'p': return Paragraph(Argument());
            default:
                // Unknown codes stay in the text as backslash and letter; anything after them is
                // read as plain text.
                Append(std::string{'\\', code});
                return;
        }
    }

    // The code's argument, up to its ';' or the end of the text.
    std::string Argument() {
        // With no ';' the argument runs to the end and i_ stops at the string's size.
        const size_t end = s_.find(';', i_);
        const size_t stop = end == std::string::npos ? s_.size() : end;
        std::string argument = s_.substr(i_, stop - i_);
        i_ = end == std::string::npos ? s_.size() : end + 1;
        return argument;
    }

    void Height(const std::string &argument) {
        bool relative = false;
        const double v = ArgumentNumber(argument, relative);
        if (!(v > 0)) return;
        // With entity height 2.5, "\H5;" gives 2.0 in entity units; "\H0.5x;" on height 1.2 gives
        // 0.6. Results outside 0.001 to 1000 are ignored.
        const double h = relative ? format_.height * v : v / entityHeight_;
        if (h >= 1e-3 && h <= 1e3) format_.height = h;
    }

    void Width(const std::string &argument) {
        bool relative = false;
        const double v = ArgumentNumber(argument, relative);
        const double w = relative ? format_.widthFactor * v : v;
        // "2x" doubles the factor; results outside 0.01 to 100, including the 0 of an unreadable
        // argument, are ignored.
        if (w >= 0.01 && w <= 100) format_.widthFactor = w;
    }

    void Tracking(const std::string &argument) {
        bool relative = false;
        const double v = ArgumentNumber(argument, relative);
        const double t = relative ? format_.tracking * v : v;
        // Tracking keeps only results from 0.1 to 10, so "0.5x" on 0.1 is ignored.
        if (t >= 0.1 && t <= 10) format_.tracking = t;
    }

    // "x" first, then keys: i, l, r with a number or * (none), q with a
    // letter or * (by attachment), t with tab stops (the rest, dropped).
    void Paragraph(const std::string &a) {
        ParagraphLayout &p = format_.paragraph;
        // Each pass reads one key character; unrecognised ones, such as the ',' between entries,
        // are skipped singly.
        for (size_t i = !a.empty() && a[0] == 'x' ? 1 : 0; i < a.size();) {
            const char key = a[i++];
            // A 't' ends reading, so nothing after the tab stops is applied.
            if (key == 't') return;
            if (key == 'q' && i < a.size()) {
                const char q = a[i++];
                p.alignment = q == 'c'   ? ParagraphLayout::kCentre
                              : q == 'r' ? ParagraphLayout::kRight
                              : q == '*' ? ParagraphLayout::kByAttachment
                                         : ParagraphLayout::kLeft;
            } else if (key == 'i' || key == 'l' || key == 'r') {
                double v = 0.0;
                // '*' sets the indent to 0.
                if (i < a.size() && a[i] == '*') {
                    ++i;
                } else {
                    const auto [end, error] = std::from_chars(a.data() + i, a.data() + a.size(), v);
                    // Unreadable, non-finite or larger than 1e6 values become 0; "xi-2,l3,qc"
                    // gives first indent -2, left 3 and centred.
                    if (error != std::errc() || !std::isfinite(v) || std::fabs(v) > 1e6) v = 0.0;
                    i = size_t(end - a.data());
                }
                (key == 'i' ? p.firstIndent : key == 'l' ? p.leftIndent : p.rightIndent) = v;
            }
        }
    }

    void Oblique(const std::string &argument) {
        bool relative = false;
        const double degrees = ArgumentNumber(argument, relative);
        // Relative angles and angles beyond 85 degrees are ignored; 15 degrees gives a slant of
        // about 0.268.
        if (!relative && std::fabs(degrees) <= 85) format_.slant = std::tan(degrees * std::numbers::pi / 180.0);
    }

    void IndexColour(const std::string &argument) {
        // Any index outside 1 to 255 maps to -1, and the true colour is cleared so the index
        // applies until a later \c.
        const long aci = std::strtol(argument.c_str(), nullptr, 10);
        format_.aci = aci >= 1 && aci <= 255 ? int32_t(aci) : -1;  // 0 by block, 256 by layer
        format_.rgb = -1;
    }

    void TrueColour(const std::string &argument) {
        const long rgb = std::strtol(argument.c_str(), nullptr, 10);
        // Only values from 0 to 0xFFFFFF set rgb; aci is left as it was.
        if (rgb >= 0 && rgb <= 0xFFFFFF) format_.rgb = int32_t(rgb);
    }

    // \S a/b; a^b; a#b; up to its ';', each separator's escape its
    // character: the parts as one stacked span, or a#b as a/b in the line.
    void Stacked() {
        std::string parts[2];
        char separator = 0;
        for (; i_ < s_.size() && s_[i_] != ';'; ++i_) {
            const char c = s_[i_];
            // Only the first separator splits; later ones become text of the second part.
            if (!separator && (c == '/' || c == '^' || c == '#')) {
                separator = c;
                continue;
            }
            std::string &part = parts[separator ? 1 : 0];
            // A backslash takes the next character literally, so "\S1\/2/3;" stacks "1/2" over
            // "3".
            if (c == '\\' && i_ + 1 < s_.size()) part += s_[++i_];
            else part += c;
        }
        // Skips the closing ';' so it is not read as text.
        if (i_ < s_.size()) ++i_;
        // Without a separator the text joins the line plainly; '#' puts "a/b" inline.
        if (separator == 0 || separator == '#') {
            Append(separator ? parts[0] + "/" + parts[1] : parts[0]);
            return;
        }
        // A stack with both parts empty adds nothing.
        if (parts[0].empty() && parts[1].empty()) return;
        lines_.back().push_back(MTextSpan{std::move(parts[0]), format_,
                                          separator == '/' ? Stacking::kBar : Stacking::kTolerance,
                                          std::move(parts[1])});
    }

    // Characters join the line's last span when it looks the same and is
    // not stacked.
    void Append(const std::string &text) {
        if (text.empty()) return;
        MTextLine &line = lines_.back();
        // A new span starts when the line is empty, its last span is stacked, or the look differs.
        if (line.empty() || line.back().stacking != Stacking::kNone || !SameFormat(line.back().format, format_))
            line.push_back(PlainSpan("", format_));
        line.back().text += text;
    }

    // Held by reference, so the string must outlive the reader, as it does within ParseMText.
    const std::string &s_;
    const double entityHeight_;
    size_t i_ = 0;
    std::vector<MTextLine> lines_;
    MTextFormat format_;
    std::vector<MTextFormat> stack_;
    // Braces opened past the depth limit and not yet closed.
    size_t uncounted_ = 0;
};

double AdvanceOf(const MTextSpan &span, size_t characters, double perCharacter) {
    // Four characters at 0.6 each, height 1.5, width factor 1 and tracking 1 give 3.6.
    return double(characters) * perCharacter * span.format.height * span.format.widthFactor * span.format.tracking;
}

size_t CharacterCount(const std::string &utf8, size_t from, size_t to) {
    size_t n = 0;
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte character
    // counts once.
    for (size_t i = from; i < to; ++i) n += (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    return n;
}


// Builds wrapped lines word by word.
class Wrapper {
public:
    // Line is called once per input line, then Take once; word_ and wordWidth_ gather the current
    // word, and width_ tracks the current output line.
    Wrapper(double maxAdvance, double perCharacter) : max_(maxAdvance), per_(perCharacter) {}

    void Line(const MTextLine &line) {
        out_.emplace_back();
        // An input line's first output line is flagged false; each line it breaks into is flagged
        // true.
        continued_.push_back(false);
        width_ = 0;
        // The paragraph's indents narrow its lines, the first one by its
        // own indent too.
        const ParagraphLayout p = line.empty() ? ParagraphLayout{} : line.front().format.paragraph;
        // With max 10, left indent 1 and right 2, rest_ is 7; a first indent of 1.5 leaves 5.5 for
        // the first line.
        rest_ = max_ - p.leftIndent - p.rightIndent;
        lineMax_ = rest_ - p.firstIndent;
        for (const MTextSpan &span : line) {
            // A stacked span joins the current word whole.
            if (span.stacking != Stacking::kNone) {
                word_.push_back(span);
                wordWidth_ += EstimatedSpanAdvance(span, per_);
                continue;
            }
            size_t start = 0;
            // The pass at i == size adds the span's tail to the word without ending it, so a word
            // carries on into the next span.
            for (size_t i = 0; i <= span.text.size(); ++i) {
                if (i < span.text.size() && span.text[i] != ' ') continue;
                AddPiece(span, start, i);
                // A space ends the word, and a blank in this span's look follows it.
                if (i < span.text.size()) EndWord(&span.format);
                start = i + 1;
            }
        }
        // The line's last word goes out with no trailing space.
        EndWord(nullptr);
    }

    std::vector<MTextLine> Take(std::vector<bool> *continued) {
        if (continued) *continued = std::move(continued_);
        return std::move(out_);
    }

private:
    void AddPiece(const MTextSpan &span, size_t from, size_t to) {
        if (to <= from) return;
        word_.push_back(PlainSpan(span.text.substr(from, to - from), span.format));
        wordWidth_ += AdvanceOf(span, CharacterCount(span.text, from, to), per_);
    }

    // The word gathered so far goes onto the line, or starts a new one when
    // it would pass the width; a space in the given look follows it.
    void EndWord(const MTextFormat *space) {
        if (!word_.empty()) {
            // A break needs words already on the line; after one, wordsOnLine_ is 0, so a word
            // wider than rest_ goes whole onto the fresh line rather than being split.
            if (wordsOnLine_ > 0 && width_ + wordWidth_ > lineMax_) {
                // The space after the last word is dropped before the break.
                TrimTrailingSpace(out_.back());
                out_.emplace_back();
                continued_.push_back(true);
                // Continued lines get rest_, without the first indent.
                lineMax_ = rest_;
                width_ = 0;
                wordsOnLine_ = 0;
            }
            for (MTextSpan &piece : word_) Put(std::move(piece));
            width_ += wordWidth_;
            ++wordsOnLine_;
            word_.clear();
            wordWidth_ = 0;
        }
        if (space) {
            const MTextSpan blank = PlainSpan(" ", *space);
            Put(blank);
            // The space's width counts toward width_ even if it is later trimmed.
            width_ += AdvanceOf(blank, 1, per_);
        }
    }

    void Put(MTextSpan piece) {
        MTextLine &line = out_.back();
        if (!line.empty() && piece.stacking == Stacking::kNone && line.back().stacking == Stacking::kNone &&
            SameFormat(line.back().format, piece.format))
            line.back().text += piece.text;
        else line.push_back(std::move(piece));
    }

    static void TrimTrailingSpace(MTextLine &line) {
        if (!line.empty() && line.back().stacking == Stacking::kNone && !line.back().text.empty() &&
            line.back().text.back() == ' ') {
            line.back().text.pop_back();
            // A span that held only that space is removed.
            if (line.back().text.empty()) line.pop_back();
        }
    }

    double max_, per_;
    std::vector<MTextLine> out_;
    std::vector<bool> continued_;
    MTextLine word_;
    double wordWidth_ = 0, width_ = 0;
    double lineMax_ = 0, rest_ = 0;  // the current line's room, and a continued line's
    size_t wordsOnLine_ = 0;
};

}  // namespace

double EstimatedSpanAdvance(const MTextSpan &span, double advancePerCharacter) {
    const size_t characters = CharacterCount(span.text, 0, span.text.size());
    if (span.stacking == Stacking::kNone) return AdvanceOf(span, characters, advancePerCharacter);
    // A stacked span is as wide as its longer part, scaled by kStackedScale.
    const size_t longer = std::max(characters, CharacterCount(span.denominator, 0, span.denominator.size()));
    return kStackedScale * AdvanceOf(span, longer, advancePerCharacter);
}

std::vector<MTextLine> ParseMText(const std::string &utf8, double entityHeight) {
    return MTextReader(utf8, entityHeight).Read();
}

MTextLine SpansOfTextCodes(const std::string &utf8) {
    MTextLine spans;
    MTextFormat format;
    std::string run;
    const auto flush = [&] {
        if (!run.empty()) spans.push_back(PlainSpan(ExpandPercentCodes(run), format));
        run.clear();
    };
    for (size_t i = 0; i < utf8.size();) {
        // "%%%" stays in the run before the toggle test, so "%%%u" is not read as an underline
        // code.
        if (utf8.compare(i, 3, "%%%") == 0) {
            run.append(utf8, i, 3);
            i += 3;
            continue;
        }
        // Code is 0 when no third character follows "%%".
        const char code = i + 2 < utf8.size() && utf8.compare(i, 2, "%%") == 0 ? utf8[i + 2] : 0;
        const uint8_t toggle = code == 'u' || code == 'U'   ? kUnderline
                               : code == 'o' || code == 'O' ? kOverline
                               : code == 'k' || code == 'K' ? kStrikeThrough
                                                            : 0;
        if (toggle == 0) {
            run += utf8[i++];
            continue;
        }
        flush();
        // Toggles flip a bit: "a%%ub%%uc" gives "a", underlined "b", then "c"; flushing first
        // keeps each run in the look it was written in.
        format.decoration ^= toggle;
        i += 3;
    }
    flush();
    return spans;
}

std::vector<MTextLine> WrapMText(const std::vector<MTextLine> &lines, double maxAdvance,
                                 double advancePerCharacter, std::vector<bool> *continued) {
    // A non-positive, NaN or infinite width, or a non-positive per-character advance, returns the
    // lines unchanged with every flag false.
    if (!(maxAdvance > 0) || !(advancePerCharacter > 0) || !std::isfinite(maxAdvance)) {
        if (continued) continued->assign(lines.size(), false);
        return lines;
    }
    Wrapper wrapper(maxAdvance, advancePerCharacter);
    for (const MTextLine &line : lines) wrapper.Line(line);
    // Take yields one continued flag per output line.
    return wrapper.Take(continued);
}

}  // namespace qz
