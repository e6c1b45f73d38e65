// Message boxes, routed to a handler the host chooses, and the small
// printf that Win32 code uses for them.
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/win32.h"

namespace {

struct Route {
    std::mutex mutex;
    QzMessageBoxHandler handler = nullptr;
    void *context = nullptr;
};

Route &MessageRoute() {
    static Route *route = new Route;
    return *route;
}

}  // namespace

extern "C" {

void QzSetMessageBoxHandler(QzMessageBoxHandler handler, void *context) {
    std::lock_guard guard(MessageRoute().mutex);
    MessageRoute().handler = handler;
    MessageRoute().context = context;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    QzMessageBoxHandler handler;
    void *context;
    {
        std::lock_guard guard(MessageRoute().mutex);
        handler = MessageRoute().handler;
        context = MessageRoute().context;
    }
    if (handler) return handler(text ? text : "", caption ? caption : "", type, context);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}

// Windows caps the output at 1024 bytes; so do we, so that callers sized
// for that limit stay safe here too.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, 1024, format, args);
    va_end(args);
    return n < 0 ? 0 : (n > 1023 ? 1023 : n);
}

HWND GetActiveWindow(void) { return nullptr; }

}  // extern "C"
