// Files by name through the old handle-based calls: OpenFile and the
// _l* family, over POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/faults.h"
#include "platform/win32.h"

namespace {

// Leaves a null record alone. Otherwise it zeroes the record first, so the strncpy below, capped
// one short of the field, always leaves the name terminated. The errno value is cut to a WORD.
void Describe(LPOFSTRUCT info, LPCSTR name, int error) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    info->cBytes = sizeof *info;
    info->nErrCode = static_cast<WORD>(error);
    // Only a prefix fits the record; the name used to open is the caller's own.
    std::strncpy(info->szPathName, name, OFS_MAXPATHNAME - 1);
}

// The low two bits of style pick the access mode. OF_CREATE then forces read-write with create and
// truncate: OF_CREATE | OF_WRITE gives O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC.
int OpenFlags(UINT style) {
    int flags = O_CLOEXEC;
    switch (style & 3) {
    case OF_WRITE: flags |= O_WRONLY; break;
    case OF_READWRITE: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    if (style & OF_CREATE) flags = (flags & ~O_RDONLY & ~O_WRONLY) | O_RDWR | O_CREAT | O_TRUNC;
    return flags;
}

}  // namespace

extern "C" {

HFILE OpenFile(LPCSTR name, LPOFSTRUCT info, UINT style) {
    if (!name) {
        Describe(info, "", ENOENT);
        return HFILE_ERROR;
    }
    // Deleting removes the file by name without opening it, and returns 1 on success.
    if (style & OF_DELETE) {
        int rc = ::unlink(name);
        Describe(info, name, rc == 0 ? 0 : errno);
        return rc == 0 ? 1 : HFILE_ERROR;
    }
    int fd = ::open(name, OpenFlags(style), 0644);
    if (fd < 0) {
        Describe(info, name, errno);
        return HFILE_ERROR;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder opens on POSIX but holds no bytes a reader could use.
        ::close(fd);
        Describe(info, name, EISDIR);
        return HFILE_ERROR;
    }
    Describe(info, name, 0);
    // An existence check closes the descriptor at once, so the number returned reports success but
    // no longer names an open file. It is also left out of the open-file count.
    if (style & OF_EXIST) {
        ::close(fd);
        return fd;
    }
    // Only descriptors handed back open are counted; _lclose takes them off again.
    qz::platform::Live().openFiles++;
    return fd;
}

UINT _lread(HFILE file, LPVOID buffer, UINT bytes) {
    auto *out = static_cast<unsigned char *>(buffer);
    UINT total = 0;
    // Reads until the request is filled or the file ends, retrying interrupted reads. An error
    // after some bytes returns that partial count.
    while (total < bytes) {
        ssize_t n = ::read(file, out + total, bytes - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return total ? total : static_cast<UINT>(HFILE_ERROR);
        if (n == 0) break;
        total += static_cast<UINT>(n);
    }
    return total;
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes) {
    UINT total = 0;
    while (total < bytes) {
        ssize_t n = ::write(file, buffer + total, bytes - total);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, since the loop would otherwise spin without
        // progress.
        if (n <= 0) return total ? total : static_cast<UINT>(HFILE_ERROR);
        total += static_cast<UINT>(n);
    }
    return total;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    // Origin 1 is the current position, 2 the end, and any other value the start.
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(file, offset, whence);
    // Positions past 0x7FFFFFFF do not fit the LONG result, so they are reported as errors.
    if (pos < 0 || pos > 0x7FFFFFFF) return HFILE_ERROR;
    return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE file) {
    if (::close(file) != 0) return HFILE_ERROR;
    // The count drops only when the close succeeded.
    qz::platform::Live().openFiles--;
    return 0;
}

}  // extern "C"
