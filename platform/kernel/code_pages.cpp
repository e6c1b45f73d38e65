// MultiByteToWideChar: text in a Windows code page as UTF-16, through the
// C library's iconv, which knows the Windows code pages by the names "CP"
// and their number (CP1250 ... CP1258, CP874, CP932, CP936, CP949, CP950,
// the DOS pages CP437, CP850 ...).
//
// As on Windows, a byte sequence that does not decode becomes U+FFFD unless
// the caller asks for MB_ERR_INVALID_CHARS, a wide buffer of length 0 asks
// for the length the result needs, and a code page that is not installed
// fails with ERROR_INVALID_PARAMETER. A length of -1 means the text runs to
// its NUL, which is converted too.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/win32.h"

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

class Converter {
public:
    explicit Converter(UINT codePage) {
        char name[16];
        if (codePage == CP_UTF8) std::snprintf(name, sizeof name, "UTF-8");
        else std::snprintf(name, sizeof name, "CP%u", codePage);
        cd_ = iconv_open("UTF-16LE", name);
    }
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of the text; false when a sequence does not decode and
    // `strict` asks to fail on it.
    bool Convert(const char *text, size_t length, bool strict, std::vector<uint16_t> &out) {
        char *in = const_cast<char *>(text);
        size_t left = length;
        while (left > 0) {
            char buffer[256];
            char *to = buffer;
            size_t room = sizeof buffer;
            const size_t r = iconv(cd_, &in, &left, &to, &room);
            Append(buffer, size_t(to - buffer), out);
            if (r != size_t(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut off by the end: one
            // replacement for its first byte, then on from the next.
            if (strict) return false;
            out.push_back(kReplacement);
            ++in;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    static void Append(const char *bytes, size_t n, std::vector<uint16_t> &out) {
        for (size_t i = 0; i + 1 < n; i += 2)
            out.push_back(static_cast<uint16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    }

    iconv_t cd_;
};

}  // namespace

extern "C" int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide,
                                   int wideLength) {
    if (!text || length == 0 || length < -1 || wideLength < 0 || (wideLength > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t bytes = length == -1 ? std::strlen(text) + 1 : size_t(length);
    Converter converter(codePage == CP_ACP ? 1252 : codePage);
    if (!converter.ok()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<uint16_t> units;
    try {
        if (!converter.Convert(text, bytes, (flags & MB_ERR_INVALID_CHARS) != 0, units)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (units.size() > size_t(0x7FFFFFFF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(units.size());
    if (wideLength == 0) return needed;
    if (wideLength < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, units.data(), units.size() * sizeof(uint16_t));
    return needed;
}
