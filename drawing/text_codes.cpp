// Text decoding and the control codes of TEXT (text_codes.h).
//
// Every function here makes one pass over its input with a cursor that only
// moves forward, so a hostile text (a million '{', an unterminated \f, a
// paragraph of ten megabytes) costs time linear in its length.
#include "drawing/text_codes.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qzdxf.h"

namespace qz {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// windows-1252's bytes 0x80..0x9F; the five it leaves undefined keep their
// C1 code points.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string &out, char32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        AppendUtf8(out, kReplacement);
    }
}

// The UTF-8 sequence at p (n bytes available): its code point and length,
// or U+FFFD and 1 for a byte that starts no valid sequence.
char32_t NextUtf8(const unsigned char *p, size_t n, size_t &used) {
    used = 1;
    const unsigned char b = p[0];
    if (b < 0x80) return b;
    size_t length;
    char32_t c, least;
    if ((b & 0xE0) == 0xC0) length = 2, c = b & 0x1F, least = 0x80;
    else if ((b & 0xF0) == 0xE0) length = 3, c = b & 0x0F, least = 0x800;
    else if ((b & 0xF8) == 0xF0) length = 4, c = b & 0x07, least = 0x10000;
    else return kReplacement;
    if (length > n) return kReplacement;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    used = length;
    return c;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// \U+XXXX at p (n bytes): the character and 7, or 0 when it is not one.
size_t UnicodeEscape(const char *p, size_t n, char32_t &c) {
    if (n < 7 || p[0] != '\\' || (p[1] != 'U' && p[1] != 'u') || p[2] != '+') return 0;
    c = 0;
    for (size_t i = 3; i < 7; ++i) {
        const int v = HexValue(p[i]);
        if (v < 0) return 0;
        c = (c << 4) | char32_t(v);
    }
    return 7;
}

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendUtf16(std::string &out, const WCHAR *units, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char32_t c = uint16_t(units[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && uint16_t(units[i + 1]) >= 0xDC00 &&
            uint16_t(units[i + 1]) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(units[++i]) - 0xDC00);
        }
        AppendUtf8(out, c);
    }
}

// Bytes of a code page the system converts, as UTF-8; false when it
// cannot convert them.
bool AppendConverted(std::string &out, const char *bytes, size_t length, CodePage codePage) {
    if (length == 0) return true;
    if (length > 0x3FFFFFFF) return false;
    const int n = static_cast<int>(length);
    const int needed = MultiByteToWideChar(codePage, 0, bytes, n, nullptr, 0);
    if (needed <= 0) return false;
    std::vector<WCHAR> units(static_cast<size_t>(needed));
    const int got = MultiByteToWideChar(codePage, 0, bytes, n, units.data(), needed);
    if (got <= 0) return false;
    AppendUtf16(out, units.data(), size_t(got));
    return true;
}

void AppendWindows1252(std::string &out, const unsigned char *p, size_t length) {
    for (size_t i = 0; i < length; ++i)
        AppendUtf8(out, p[i] >= 0x80 && p[i] < 0xA0 ? kWindows1252High[p[i] - 0x80] : char32_t(p[i]));
}

void AppendValidUtf8(std::string &out, const unsigned char *p, size_t length) {
    for (size_t i = 0; i < length;) {
        size_t used = 1;
        AppendUtf8(out, NextUtf8(p + i, length - i, used));
        i += used;
    }
}

// The code pages of \M+n escapes, by n.
constexpr CodePage kEscapeCodePages[6] = {0, 932, 950, 949, 1361, 936};

// \M+nXXXX at p (n bytes): the double-byte character XXXX of code page n,
// appended; the escape's length, or 0 when it is not one.
size_t MultiByteEscape(const char *p, size_t n, std::string &out) {
    if (n < 8 || p[0] != '\\' || (p[1] != 'M' && p[1] != 'm') || p[2] != '+') return 0;
    if (p[3] < '1' || p[3] > '5') return 0;
    unsigned value = 0;
    for (size_t i = 4; i < 8; ++i) {
        const int v = HexValue(p[i]);
        if (v < 0) return 0;
        value = (value << 4) | unsigned(v);
    }
    const char pair[2] = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    if (!AppendConverted(out, pair, 2, kEscapeCodePages[p[3] - '0'])) AppendUtf8(out, kReplacement);
    return 8;
}

// The escapes of decoded text replaced by their characters.
std::string ExpandEscapes(const std::string &s) {
    if (s.find('\\') == std::string::npos) return s;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t c;
        if (size_t used = UnicodeEscape(s.data() + i, s.size() - i, c)) {
            AppendUtf8(out, c);
            i += used;
        } else if (size_t taken = MultiByteEscape(s.data() + i, s.size() - i, out)) {
            i += taken;
        } else {
            out += s[i++];
        }
    }
    return out;
}

}  // namespace

char32_t DecodeUtf8At(const unsigned char *p, size_t n, size_t &used) { return NextUtf8(p, n, used); }

void AppendCodePoint(std::string &utf8, char32_t c) { AppendUtf8(utf8, c); }

bool VersionHoldsUtf8(const char *acadver) {
    // AC1021 (R2007) and every later version number sort after "AC1021".
    return acadver && std::strncmp(acadver, "AC", 2) == 0 && std::strlen(acadver) >= 6 &&
           std::strcmp(acadver, "AC1021") >= 0;
}

CodePage CodePageNamed(const char *name) {
    if (!name) return kCodePageWestern;
    std::string n;
    for (const char *p = name; *p && n.size() < 32; ++p)
        n += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    struct Alias {
        const char *name;
        CodePage page;
    };
    static constexpr Alias kAliases[] = {
        {"BIG5", 950}, {"GB2312", 936}, {"KSC5601", 949}, {"JOHAB", 1361},
        {"MACINTOSH", 10000}, {"UTF8", kCodePageUtf8}, {"UTF-8", kCodePageUtf8},
    };
    for (const Alias &a : kAliases)
        if (n == a.name) return a.page;
    // "ANSI_1251", "DOS850", "ISO8859-2" (ISO pages are 28590 + part).
    unsigned long number = 0;
    const char *digits = nullptr;
    if (n.rfind("ANSI_", 0) == 0) digits = n.c_str() + 5;
    else if (n.rfind("DOS", 0) == 0) digits = n.c_str() + 3;
    else if (n.rfind("ISO8859-", 0) == 0) digits = n.c_str() + 8;
    if (!digits || !*digits) return kCodePageWestern;
    for (const char *p = digits; *p; ++p) {
        if (*p < '0' || *p > '9' || number > 100000) return kCodePageWestern;
        number = number * 10 + unsigned(*p - '0');
    }
    if (n.rfind("ISO8859-", 0) == 0) return number >= 1 && number <= 16 ? CodePage(28590 + number) : kCodePageWestern;
    return number > 0 ? CodePage(number) : kCodePageWestern;
}

std::string DecodeDxfText(const char *bytes, size_t length, CodePage codePage) {
    std::string out;
    out.reserve(length);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    if (codePage == kCodePageUtf8) {
        AppendValidUtf8(out, p, length);
    } else if (codePage == kCodePageWestern || !AppendConverted(out, bytes, length, codePage)) {
        out.clear();
        AppendWindows1252(out, p, length);
    }
    return ExpandEscapes(out);
}

std::string Windows1252FromUtf8(const std::string &utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        size_t used = 1;
        const char32_t c = NextUtf8(p + i, utf8.size() - i, used);
        i += used;
        char byte = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = static_cast<char>(c);
        } else {
            for (unsigned k = 0; k < 32; ++k)
                if (kWindows1252High[k] == c) byte = static_cast<char>(0x80 + k);
        }
        out += byte;
    }
    return out;
}

std::string ExpandPercentCodes(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%' || i + 2 >= text.size() || text[i + 1] != '%') {
            out += text[i++];
            continue;
        }
        const char code = text[i + 2];
        switch (code) {
            case 'c': case 'C': AppendUtf8(out, 0x2300); i += 3; continue;  // diameter
            case 'd': case 'D': AppendUtf8(out, 0x00B0); i += 3; continue;  // degree
            case 'p': case 'P': AppendUtf8(out, 0x00B1); i += 3; continue;  // plus-minus
            case 'u': case 'U': case 'o': case 'O': case 'k': case 'K': i += 3; continue;
            case '%': out += '%'; i += 3; continue;
            default: break;
        }
        size_t j = i + 2;
        char32_t value = 0;
        while (j < text.size() && j < i + 5 && text[j] >= '0' && text[j] <= '9')
            value = value * 10 + char32_t(text[j++] - '0');
        if (j == i + 5) {
            AppendUtf8(out, value == 0 ? kReplacement : value);
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace qz
