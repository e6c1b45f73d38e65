// What the characters of a DXF text mean: bytes decoded to UTF-8 by the
// drawing's encoding, the %% control codes of TEXT, and the inline
// formatting codes of MTEXT reduced to the lines they draw.
//
// Drawings of R2007 and later hold UTF-8; older ones hold bytes of the code
// page $DWGCODEPAGE names, and any of them may spell a character as \U+XXXX.
// MTEXT mixes the text with formatting: \P ends a paragraph, {} group,
// \f...; \H...; \C...; and their kin change the look of what follows, \S
// stacks a fraction. The modern set draws the text, each paragraph as a line,
// in the entity's own style: a code that changes only the look is read and
// dropped, never drawn as characters.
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

// UTF-8 as windows-1252 bytes, for outputs that take single-byte text; a
// character the code page lacks becomes '?'.
std::string Windows1252FromUtf8(const std::string &utf8);

// TEXT's control codes on decoded text: %%c diameter, %%d degree, %%p
// plus-minus, %%% percent, %%nnn the character nnn; %%u and %%o (underline
// and overline toggles) are dropped.
std::string ExpandPercentCodes(const std::string &utf8);

// MTEXT's decoded text as the lines it draws: paragraphs split at \P (and
// column breaks \N), formatting codes dropped, stacked fractions written
// a/b, \~ a no-break space, \\ \{ \} their characters. Work and output are
// linear in the input, whatever its nesting.
std::vector<std::string> MTextLines(const std::string &utf8);

// The lines broken further at spaces so that none is longer than
// `maxAdvance` (in text heights) by the estimate of `advancePerCharacter` per character.
// A word longer than a line stands alone on it.
std::vector<std::string> WrapLines(const std::vector<std::string> &lines, double maxAdvance,
                                   double advancePerCharacter);

}  // namespace qz
