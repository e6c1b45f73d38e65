// The least any DXF reader has to do, as the yardstick of bench/speed_table.sh:
// reads the whole file with one read, then walks its groups. Text form: finds
// each line end, converts the code and the real and integer values with
// std::from_chars. Binary R12 form: one-byte codes (255 then a two-byte code),
// values stepped over by their layout, the reals loaded. Prints a checksum so
// that nothing is optimised away.
//   bare_scan FILE
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsReal(int c) {
    return (c >= 10 && c < 60) || (c >= 110 && c < 150) || (c >= 210 && c < 240) || (c >= 1010 && c < 1060);
}
bool IsInteger(int c) {
    return (c >= 60 && c < 100) || (c >= 170 && c < 180) || (c >= 270 && c < 290) || (c >= 1060 && c < 1072);
}

const char *SkipBlanks(const char *p, const char *end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

double ScanText(const char *p, const char *end) {
    double sum = 0;
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl) break;
        int code = 0;
        std::from_chars(SkipBlanks(p, nl), nl, code);
        p = nl + 1;
        nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl) nl = end;
        if (IsReal(code)) {
            double v = 0;
            std::from_chars(SkipBlanks(p, nl), nl, v);
            sum += v;
        } else if (IsInteger(code)) {
            long v = 0;
            std::from_chars(SkipBlanks(p, nl), nl, v);
            sum += double(v);
        }
        p = nl + 1;
    }
    return sum;
}

double ScanBinary(const char *p, const char *end) {
    double sum = 0;
    while (p < end) {
        int code = static_cast<unsigned char>(*p++);
        if (code == 255) {
            if (end - p < 2) break;
            code = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
            p += 2;
        }
        if (IsReal(code)) {
            if (end - p < 8) break;
            double v;
            std::memcpy(&v, p, 8);
            sum += v;
            p += 8;
        } else if ((code >= 60 && code < 80) || (code >= 170 && code < 176) || (code >= 1060 && code < 1071)) {
            p += 2;
        } else if (code == 1071) {
            p += 4;
        } else if (code == 1004) {
            if (p >= end) break;
            p += 1 + static_cast<unsigned char>(*p);
        } else {
            const void *nul = std::memchr(p, 0, size_t(end - p));
            if (!nul) break;
            p = static_cast<const char *>(nul) + 1;
        }
    }
    return sum;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    const char kSentinel[] = "AutoCAD Binary DXF\r\n\x1a";
    bool binary = got >= 22 && std::memcmp(bytes.data(), kSentinel, 22) == 0;
    double sum = binary ? ScanBinary(bytes.data() + 22, bytes.data() + got) : ScanText(bytes.data(), bytes.data() + got);
    std::printf("%s %.6g\n", binary ? "binary" : "text", sum);
    return 0;
}
