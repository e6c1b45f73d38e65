// What happens when the library enters and leaves a process: the last-error
// slot is allocated and freed; off Windows the library also registers its
// string table, which on Windows lives in the DLL's resources.
#include "core/last_error.h"
#include "core/messages.h"

#ifdef _WIN32

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return qz::AttachLastErrorSlot() ? TRUE : FALSE;
    if (reason == DLL_PROCESS_DETACH) qz::DetachLastErrorSlot();
    return TRUE;
}

#else

namespace {

HMODULE libraryModule = nullptr;

__attribute__((constructor)) void AttachLibrary() {
    qz::AttachLastErrorSlot();
    libraryModule = QzRegisterModule(QZ_LIBRARY_MODULE);
    const struct {
        UINT id;
        const char *text;
    } strings[] = {
        {QZ_MSG_NO_DIB_MEMORY, QZ_TEXT_NO_DIB_MEMORY},
        {QZ_MSG_NO_TABLE_MEMORY, QZ_TEXT_NO_TABLE_MEMORY},
        {QZ_MSG_GETDIBITS_FAILED, QZ_TEXT_GETDIBITS_FAILED},
        {QZ_MSG_REDUCE_FAILED, QZ_TEXT_REDUCE_FAILED},
        {QZ_MSG_NOT_24_BITS, QZ_TEXT_NOT_24_BITS},
    };
    for (const auto &s : strings) QzAddStringResource(libraryModule, s.id, s.text);
}

__attribute__((destructor)) void DetachLibrary() {
    QzUnregisterModule(libraryModule);
    qz::DetachLastErrorSlot();
}

}  // namespace

#endif
