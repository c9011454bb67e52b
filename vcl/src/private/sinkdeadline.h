// Takes the processing headroom off the framework's sinks. Not part of the
// layer's interface.
#pragma once

namespace vcl::media {

// From the first call on, every sink made in this process renders each buffer
// at its own time, with no headroom for processing added to the pipeline's
// latency. Call it before the framework builds its outputs; later calls do
// nothing.
//
// A sink adds that headroom (15 ms for video, 20 ms for sound) whenever its
// upstream says it is live, and the framework's stream selectors always say
// so: a clip from a file then shows its first frame that much later, at every
// load. The data of a file are queued well ahead of the sinks, so nothing is
// lost by rendering them on time.
void RenderWithoutHeadroom();

} // namespace vcl::media
