// Modules and their resources. On Windows resources live in a module's
// image; here a module registers its string table and raw data at load,
// and the host program registers its own under the null module.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

// A resource name or type: either a number (MAKEINTRESOURCE) or a text,
// which Windows compares without regard to case.
struct ResourceKey {
    // Nonzero only for a numeric key; text stays empty then. Equality compares both fields, so a
    // number never matches a text.
    WORD number = 0;
    std::string text;

    // Text is upper-cased here, so that "Icon" and "ICON" build equal keys.
    static ResourceKey From(LPCSTR p) {
        ResourceKey k;
        if (IS_INTRESOURCE(p)) {
            k.number = static_cast<WORD>(reinterpret_cast<uintptr_t>(p));
        } else {
            k.text = p;
            std::transform(k.text.begin(), k.text.end(), k.text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        }
        return k;
    }
    bool operator==(const ResourceKey &) const = default;
};

// Held through unique_ptr, so its address stays fixed as the vector grows; that address is the
// HRSRC handed out.
struct RawResource {
    ResourceKey name, type;
    std::vector<unsigned char> data;
};

struct Module {
    std::string name;  // upper case, without extension
    std::map<WORD, std::string> strings;
    std::vector<std::unique_ptr<RawResource>> raw;
};

// Drops any directory and a ".dll" ending in any case, then upper-cases: "C:\libs\Fonts.DLL" gives
// "FONTS", while "a/b.exe" gives "B.EXE".
std::string ModuleKey(const char *name) {
    std::string key(name);
    auto slash = key.find_last_of("/\\");
    if (slash != std::string::npos) key.erase(0, slash + 1);
    auto dot = key.rfind('.');
    if (dot != std::string::npos && strcasecmp(key.c_str() + dot, ".dll") == 0) key.erase(dot);
    for (auto &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

class ModuleRegistry {
public:
    // The first entry is the host's, unnamed; Unregister never removes it and Find skips it.
    ModuleRegistry() { modules_.push_back(std::make_unique<Module>()); }  // the host

    // The handle is the Module's own address. Registering a name twice makes two modules, and Find
    // returns the earlier one.
    HMODULE Register(const char *name) {
        std::lock_guard guard(mutex_);
        auto m = std::make_unique<Module>();
        m->name = ModuleKey(name);
        auto *h = reinterpret_cast<HMODULE>(m.get());
        modules_.push_back(std::move(m));
        return h;
    }
    // An unknown handle changes nothing. Removing a module frees its resources, and with them the
    // bytes that LoadResource returned for them.
    void Unregister(HMODULE h) {
        std::lock_guard guard(mutex_);
        std::erase_if(modules_, [&](auto &m) {
            return reinterpret_cast<HMODULE>(m.get()) == h && m != modules_.front();
        });
    }
    // A null name means the host. A name no registered module has gives null.
    HMODULE Find(const char *name) {
        std::lock_guard guard(mutex_);
        if (!name) return Host();
        std::string key = ModuleKey(name);
        for (auto &m : modules_)
            if (m != modules_.front() && m->name == key) return reinterpret_cast<HMODULE>(m.get());
        return nullptr;
    }
    // Runs f on the module under the lock; the null module is the host's.
    template <class F> auto With(HMODULE h, F f) {
        std::lock_guard guard(mutex_);
        Module *m = h ? Lookup(h) : modules_.front().get();
        return f(m);
    }

private:
    HMODULE Host() { return reinterpret_cast<HMODULE>(modules_.front().get()); }
    Module *Lookup(HMODULE h) {
        for (auto &m : modules_)
            if (reinterpret_cast<HMODULE>(m.get()) == h) return m.get();
        return nullptr;
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Module>> modules_;
};

ModuleRegistry &Modules() {
    static ModuleRegistry *registry = new ModuleRegistry;
    return *registry;
}

}  // namespace

extern "C" {

HMODULE QzRegisterModule(const char *name) { return name ? Modules().Register(name) : nullptr; }
void QzUnregisterModule(HMODULE module) { Modules().Unregister(module); }

BOOL QzAddStringResource(HMODULE module, UINT id, const char *text) {
    return Modules().With(module, [&](Module *m) {
        if (!m || !text) return FALSE;
        // The id is cut to a WORD, so 0x10001 and 1 share one entry; a second string for an id
        // replaces the first.
        m->strings[static_cast<WORD>(id)] = text;
        return TRUE;
    });
}

BOOL QzAddRawResource(HMODULE module, const char *name, const char *type, const void *data,
                      DWORD size) {
    return Modules().With(module, [&](Module *m) {
        // Null data is accepted only with size 0, which makes an empty resource.
        if (!m || !name || !type || (!data && size)) return FALSE;
        auto r = std::make_unique<RawResource>();
        r->name = ResourceKey::From(name);
        r->type = ResourceKey::From(type);
        auto *bytes = static_cast<const unsigned char *>(data);
        r->data.assign(bytes, bytes + size);
        // An earlier resource of the same name and type is dropped, so each pair has at most one
        // entry.
        std::erase_if(m->raw, [&](auto &x) { return x->name == r->name && x->type == r->type; });
        m->raw.push_back(std::move(r));
        return TRUE;
    });
}

HMODULE GetModuleHandleA(LPCSTR name) { return Modules().Find(name); }

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    return Modules().With(module, [&](Module *m) {
        // The buffer is emptied before the lookup, so an unknown module or id leaves "" and
        // returns 0.
        buffer[0] = '\0';
        if (!m) return 0;
        auto it = m->strings.find(static_cast<WORD>(id));
        if (it == m->strings.end()) return 0;
        // Keeps room for the terminator and returns the characters copied: "Hello" into a 4-byte
        // buffer gives "Hel" and 3.
        size_t n = std::min(it->second.size(), size_t(size - 1));
        std::memcpy(buffer, it->second.data(), n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    });
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!name || !type) return nullptr;
    // Keys are built before taking the lock; the search returns the one entry matching both name
    // and type.
    ResourceKey n = ResourceKey::From(name), t = ResourceKey::From(type);
    return Modules().With(module, [&](Module *m) -> HRSRC {
        if (!m) return nullptr;
        for (auto &r : m->raw)
            if (r->name == n && r->type == t) return reinterpret_cast<HRSRC>(r.get());
        return nullptr;
    });
}

// A registered resource stays put until its module is unregistered, so the
// "loaded" resource is simply its bytes.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) return nullptr;
    auto *r = reinterpret_cast<RawResource *>(resource);
    // An empty resource yields null, so LoadResource cannot tell it from a missing one.
    return r->data.empty() ? nullptr : r->data.data();
}
LPVOID LockResource(HGLOBAL data) { return data; }
DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? static_cast<DWORD>(reinterpret_cast<RawResource *>(resource)->data.size())
                    : 0;
}
// The bytes belong to the module, so there is nothing to release here.
BOOL FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"
