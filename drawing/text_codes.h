// What the characters of a DXF text mean: bytes decoded to UTF-8 by the
// drawing's encoding, and the %% control codes of TEXT.
//
// Drawings of R2007 and later hold UTF-8; older ones hold bytes of the code
// page $DWGCODEPAGE names, and any of them may spell a character as \U+XXXX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz {

// A Windows code page number: how a drawing's text bytes are to be read.
using CodePage = uint32_t;
constexpr CodePage kCodePageUtf8 = 65001;
constexpr CodePage kCodePageWestern = 1252;

// The code page a $DWGCODEPAGE value names ("ANSI_1251", "DOS850",
// "BIG5"...); windows-1252 for a name it does not know.
CodePage CodePageNamed(const char *name);

// Whether a drawing of this $ACADVER holds UTF-8 (AC1021, R2007, and later).
bool VersionHoldsUtf8(const char *acadver);

// Bytes as UTF-8. A byte or sequence that does not decode becomes U+FFFD,
// so nothing is dropped silently; a code page this system cannot convert
// is read as windows-1252. The escapes \U+XXXX (a character) and \M+nXXXX
// (a double-byte character of an Asian code page, n from 1 to 5) become
// their characters.
std::string DecodeDxfText(const char *bytes, size_t length, CodePage codePage);

// The code point of the UTF-8 sequence at p (n bytes available) and its
// length in `used`; U+FFFD and 1 for a byte that starts no valid sequence.
char32_t DecodeUtf8At(const unsigned char *p, size_t n, size_t &used);

// The code point as UTF-8, appended (a surrogate or a value beyond
// U+10FFFF as U+FFFD).
void AppendCodePoint(std::string &utf8, char32_t c);

// UTF-8 as windows-1252 bytes, for outputs that take single-byte text; a
// character the code page lacks becomes '?'.
std::string Windows1252FromUtf8(const std::string &utf8);

// TEXT's control codes on decoded text: %%c diameter, %%d degree, %%p
// plus-minus, %%% percent, %%nnn the character nnn; %%u and %%o (underline
// and overline toggles) are dropped.
std::string ExpandPercentCodes(const std::string &utf8);

}  // namespace qz
