#include "media/framework.h"

namespace vcl::media {

namespace {

template <class Function>
bool find(HMODULE module, const char *name, Function &out)
{
    out = module ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
    return out != nullptr;
}

struct Loaded {
    Framework api;
    bool ok = false;
    String why;

    Loaded()
    {
        // From the system folder only: never a DLL of that name beside the clip
        // or the program.
        const HMODULE plat = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        const HMODULE mf = LoadLibraryExW(L"mf.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        const HMODULE com = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!plat || !mf || !com) {
            why = "Media Foundation is not installed on this system";
            return;
        }
        ok = find(com, "CoInitializeEx", api.coInitialize) && find(com, "CoUninitialize", api.coUninitialize)
            && find(plat, "MFStartup", api.startup) && find(plat, "MFShutdown", api.shutdown)
            && find(plat, "MFCreateFile", api.createFile) && find(plat, "MFCreateMediaType", api.createMediaType)
            && find(plat, "MFCreateSourceResolver", api.createSourceResolver)
            && find(mf, "MFCreateTopology", api.createTopology)
            && find(mf, "MFCreateTopologyNode", api.createTopologyNode)
            && find(mf, "MFCreateMediaSession", api.createMediaSession)
            && find(mf, "MFCreateSampleGrabberSinkActivate", api.createSampleGrabberSinkActivate)
            && find(mf, "MFCreateAudioRendererActivate", api.createAudioRendererActivate);
        if (!ok)
            why = "this system's Media Foundation lacks what the player needs";
    }
};

const Loaded *loaded = nullptr;

} // namespace

const Framework *framework(String *why)
{
    // Only ever on the window's thread.
    static const Loaded once;
    loaded = &once;
    if (!once.ok && why)
        *why = once.why;
    return once.ok ? &once.api : nullptr;
}

bool wineFramework()
{
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

bool frameworkLoaded()
{
    return loaded && loaded->ok;
}

} // namespace vcl::media
