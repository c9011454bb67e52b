// Media Foundation's entry points (and COM's, which it runs on), looked up
// when the first clip is opened rather than imported, so that a program that
// never rings maps none of it.
#pragma once

#include "vcl/sysutils.h"

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>

namespace vcl::media {

struct Framework {
    decltype(&::CoInitializeEx) coInitialize = nullptr;
    decltype(&::CoUninitialize) coUninitialize = nullptr;
    decltype(&::MFStartup) startup = nullptr;
    decltype(&::MFShutdown) shutdown = nullptr;
    decltype(&::MFCreateFile) createFile = nullptr;
    decltype(&::MFCreateMediaType) createMediaType = nullptr;
    decltype(&::MFCreateSourceResolver) createSourceResolver = nullptr;
    decltype(&::MFCreateTopology) createTopology = nullptr;
    decltype(&::MFCreateTopologyNode) createTopologyNode = nullptr;
    decltype(&::MFCreateMediaSession) createMediaSession = nullptr;
    decltype(&::MFCreateSampleGrabberSinkActivate) createSampleGrabberSinkActivate = nullptr;
    decltype(&::MFCreateAudioRendererActivate) createAudioRendererActivate = nullptr;
};

// The framework, loaded once; null with why set when this system lacks it
// (Windows N without its media pack, for one).
const Framework *framework(String *why);
// Whether framework() has found it.
bool frameworkLoaded();
// Whether the framework is Wine's, which plays through the host's GStreamer:
// an MP4 started again at its start there can play its pictures and never
// end, so each round plays a fresh copy of the clip instead.
bool wineFramework();

} // namespace vcl::media
