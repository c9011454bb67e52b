// The player's side of the layer: the form's window takes the pictures, the
// layer's dispatch runs the program's handlers and brings work to the
// window's thread.
#include "media/host.h"

#include "private/dispatch.h"
#include "private/formwindow.h"

#include <windows.h>

#include <map>
#include <utility>

namespace vcl::media {

namespace {

// Work waiting for its time, by the thread timer that brings it.
std::map<UINT_PTR, std::function<void()>> &timed()
{
    static std::map<UINT_PTR, std::function<void()>> waiting;
    return waiting;
}

void CALLBACK timeUp(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    const auto it = timed().find(id);
    if (it == timed().end())
        return;
    const std::function<void()> work = std::move(it->second);
    timed().erase(it);
    work();
}

} // namespace

void showFrame(TForm *form, Frame frame)
{
    if (FormWindow *w = detail::window(form))
        w->setVideoFrame(VideoFrame{frame.width, frame.height, std::move(frame.pixels)});
}

void dispatch(const std::function<void()> &handler)
{
    Dispatch(handler);
}

bool ending()
{
    return Ending();
}

void post(std::function<void()> work, int delayMs)
{
    detail::makeWorkWindow(); // the first post may come before any timer
    if (delayMs <= 0) {
        postToUiThread(std::move(work));
        return;
    }
    // A thread timer: its message reaches timeUp from any loop on this
    // thread, a box's or the file dialog's as well.
    const UINT_PTR id = SetTimer(nullptr, 0, UINT(delayMs), timeUp);
    if (id)
        timed()[id] = std::move(work);
    else
        postToUiThread(std::move(work));
}

bool waitFor(const std::function<bool()> &done, int limitMs)
{
    return waitMessages(done, std::chrono::milliseconds(limitMs));
}

void dropInput()
{
    dropPendingInput();
}

} // namespace vcl::media
