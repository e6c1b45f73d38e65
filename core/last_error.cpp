/*
 * Keeps one error number per thread in a thread-local slot and turns it into text.
 * AttachLastErrorSlot must succeed before anything is recorded. The low byte of the number picks
 * the message, and the bits above it carry a line number. Refuse shows a message and returns its
 * id as the failure status.
 */
#include "core/last_error.h"

#include <cstdio>
#include <cstring>

#include "qzdxf/errors.h"

namespace qz {
namespace {

// While no slot is held, recording does nothing and reading gives 0.
DWORD errorSlot = TLS_OUT_OF_INDEXES;

}  // namespace

bool AttachLastErrorSlot() {
    errorSlot = TlsAlloc();
    return errorSlot != TLS_OUT_OF_INDEXES;
}

void DetachLastErrorSlot() {
    if (errorSlot != TLS_OUT_OF_INDEXES) TlsFree(errorSlot);
    // Resetting the slot makes a second detach, or a later record, do nothing.
    errorSlot = TLS_OUT_OF_INDEXES;
}

void RecordLastError(uint32_t number) {
    if (errorSlot != TLS_OUT_OF_INDEXES)
        TlsSetValue(errorSlot, reinterpret_cast<void *>(static_cast<uintptr_t>(number)));
}

uint32_t ReadLastError() {
    if (errorSlot == TLS_OUT_OF_INDEXES) return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(TlsGetValue(errorSlot)));
}

int FormatLastError(char *buffer) {
    uint32_t number = ReadLastError();
    char text[64];
    // The host executable's own strings are tried first for the low-byte message number.
    if (LoadStringA(GetModuleHandleA(nullptr), number & 0xFF, text, sizeof text) <= 0) {
        // The host keeps no text of its own: say the library's.
        const char *own = QzDxfErrorText(number & 0xFF);
        // A null library text leaves the message empty.
        std::snprintf(text, sizeof text, "%s", own ? own : "");
    }
    unsigned long line = number >> 8;
    if (line)
        wsprintfA(buffer, "DXF: %lu: %s", line, text);
    else
        wsprintfA(buffer, "DXF: %s", text);
    return 1;
}

int FormatLastErrorInto(char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    char full[128];  // "DXF: " + a 10-digit line + ": " + 63 bytes of text
    FormatLastError(full);
    size_t n = std::strlen(full);
    // At most size - 1 bytes are copied so the terminator fits; with size 10, nine bytes are
    // copied and 9 is returned.
    if (n >= size_t(size)) n = size_t(size) - 1;
    std::memcpy(buffer, full, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

void ShowErrorMessage(MessageId id, int16_t showErrors) {
    // Only a value of exactly 1 shows a box.
    if (showErrors != 1) return;
    HMODULE self = GetModuleHandleA(kLibraryModuleName);
    if (!self) {
        MessageBoxA(nullptr, "Could not get module handle", "Error", MB_OK);
        return;
    }
    char text[80];
    if (LoadStringA(self, static_cast<UINT>(static_cast<uint16_t>(id)), text, sizeof text) <= 0)
        MessageBoxA(nullptr, "Could not find String", "Error", MB_OK);
    else
        MessageBoxA(nullptr, text, "Error", MB_OK);
}

int Refuse(MessageId id, int16_t showErrors) {
    ShowErrorMessage(id, showErrors);
    // The message id itself is the failure status returned to the caller.
    return static_cast<int>(id);
}

}  // namespace qz
