// The timer's alarm on the Win32 layer, under Wine: the real unit rings its
// clip (an H.264/AAC MP4, a WebM) in its window, with the pictures moving in
// their own shape and the sound on the harness's sound server, round after
// round until S stops it; a clip that cannot play gives its box and the
// alarm's own sound, until Stop; closed while it rings, the window takes
// its tray icon with it.
#include "support/media.h"
#include "support/pump.h"

#include "media/host.h"
#include "private/formwindow.h"
#include "private/notification.h"
#include "timer/timer.h"

#include <doctest/doctest.h>

#include <shellapi.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace testing;
using namespace vcl;

namespace {

FormWindow *window()
{
    return detail::window(Form1);
}

bool pump(const std::function<bool()> &done, int limitMs)
{
    return processUntil(done, limitMs);
}

// The unit's window, made once for the suite in a folder of its own, and
// shown.
struct Window {
    Window()
    {
        SetCurrentDirectoryW(tempFolder(L"alarm").c_str());
        Application->Initialize();
        Application->CreateForm(Form1);
        Form1->Show();
        processEvents(200);
    }
};

// The one window, for every case.
void showWindow()
{
    static Window once;
}

std::uint32_t hashOf(const VideoFrame &f)
{
    std::uint32_t hash = 2166136261u;
    const std::size_t count = std::size_t(f.width) * std::size_t(f.height);
    for (std::size_t i = 0; i < count; i += 7)
        hash = (hash ^ f.pixels[i]) * 16777619u;
    return hash;
}

// Reads and closes the error boxes the window shows meanwhile, so that a
// failure shows as a failed check instead of a box waiting for a click.
class BoxReader {
public:
    BoxReader()
        : thread_([this] {
              while (!done_) {
                  Sleep(50);
                  HWND box = nullptr;
                  while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr))) {
                      DWORD pid = 0;
                      GetWindowThreadProcessId(box, &pid);
                      if (pid != GetCurrentProcessId() || !IsWindowVisible(box) || !seen_.insert(box).second)
                          continue;
                      const std::string text = narrow(windowText(GetDlgItem(box, 0xFFFF)));
                      {
                          const std::lock_guard<std::mutex> hold(lock_);
                          texts_.push_back(text);
                      }
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                  }
              }
          })
    {}
    ~BoxReader()
    {
        done_ = true;
        thread_.join();
    }
    std::vector<std::string> texts() const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return texts_;
    }

private:
    std::atomic<bool> done_{false};
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
    std::set<HWND> seen_;
    std::thread thread_;
};

} // namespace

TEST_CASE("the alarm rings its clip in the window, round after round, until S")
{
    showWindow();
    int rounds = 0;
    const TNotifyEvent replay = Form1->MediaPlayer1->OnNotify;
    Form1->MediaPlayer1->OnNotify = [&](TObject *sender) {
        ++rounds;
        replay(sender);
    };
    for (const char *name : {"phone.mp4", "video-sound.webm"}) {
        const std::string clipName = name;
        CAPTURE(clipName);
        rounds = 0;
        Form1->MediaPlayer1->SetFileName(clip(name));
        Form1->Button1->SetEnabled(true);
        Form1->Edit1->SetText("1");
        Form1->Button1->Click();
        REQUIRE(Running);
        // The minute is up.
        Dispatch([] { Form1->Timer1->OnTimer(Form1->Timer1); });
        REQUIRE(ClipPlaying);

        // The pictures, in the room the controls leave, in their own shape
        // (4:3), painted, and moving.
        REQUIRE(processUntil([] { return !window()->videoFrame().empty(); }, MediaHangMs));
        const RECT at = window()->videoRect();
        const int width = at.right - at.left;
        const int height = at.bottom - at.top;
        CHECK(width > 160);
        CHECK(std::abs(width * 3 - height * 4) <= 4);
        int w = 0;
        int h = 0;
        const std::vector<std::uint32_t> painted = window()->render(w, h);
        const std::uint32_t middle = painted.at(std::size_t((at.top + at.bottom) / 2) * w + (at.left + at.right) / 2);
        CHECK(middle != painted.at(std::size_t(h - 2) * w + 2)); // not the window's own colour
        std::set<std::uint32_t> seen;
        processUntil(
            [&] {
                if (!window()->videoFrame().empty())
                    seen.insert(hashOf(window()->videoFrame()));
                return seen.size() >= 10;
            },
            MediaHangMs);
        CHECK(seen.size() >= 10);

        CHECK(heard(pump));
        CAPTURE(rounds);
        REQUIRE(processUntil([&] { return rounds >= 2; }, MediaHangMs));
        CHECK(ClipPlaying);

        // S, as the keyboard gives it to the button that has the focus:
        // posted to this window, not sent to whichever window is in front
        // (other tests share the display).
        const HWND button = detail::ControlAccess::existingHandle(Form1->Button2);
        PostMessageW(button, WM_KEYDOWN, 'S', 0x001F0001);
        PostMessageW(button, WM_KEYUP, 'S', LPARAM(0xC01F0001));
        REQUIRE(processUntil([] { return !Running; }, MediaHangMs));
        CHECK_FALSE(ClipPlaying);
        CHECK_FALSE(Form1->MediaPlayer1->IsOpen());
        // A frozen last picture would look like a hang.
        CHECK(window()->videoFrame().empty());
        CHECK(silent(pump));
    }
    Form1->MediaPlayer1->OnNotify = replay;
}

TEST_CASE("a clip that cannot play gives its box, and the alarm rings all the same until Stop")
{
    showWindow();
    struct Case {
        const char *name;
        // What the box says, as on Linux.
        const char *says;
    };
    for (const Case c :
         {Case{"missing.mp4", "Resource not found."}, Case{"random.webm", "Could not determine type of stream."}}) {
        CAPTURE(c.name);
        Form1->MediaPlayer1->SetFileName(clip(c.name));
        Form1->Button1->SetEnabled(true);
        Form1->Edit1->SetText("1");
        Form1->Button1->Click();
        REQUIRE(Running);
        std::vector<std::string> boxes;
        {
            const BoxReader reader;
            Dispatch([] { Form1->Timer1->OnTimer(Form1->Timer1); });
            CHECK(processUntil([&] { return !reader.texts().empty(); }, MediaHangMs));
            processEvents(300);
            boxes = reader.texts();
        }
        // Told once, in the box and in the notification.
        REQUIRE(boxes.size() == 1);
        CHECK(boxes[0] == std::string(c.says));
        CHECK(detail::notificationShown(*Form1->Notification1));
        CHECK_FALSE(ClipPlaying);
        CHECK(Running);
        CHECK(Form1->Button1->Caption() == "Stop");

        // Heard, and still heard after a round of the alarm's sound.
        CHECK(heard(pump));
        processEvents(1500);
        CHECK(playingStreams(pump) > 0);

        Form1->Button1->Click();
        CHECK_FALSE(Running);
        CHECK_FALSE(detail::notificationShown(*Form1->Notification1));
        CHECK(silent(pump));
    }
}

TEST_CASE("a phone's picture turned upright is painted standing, in its shape")
{
    showWindow();
    // As stored: 160 x 120, white on the left; once turned, white at the top.
    std::vector<std::uint32_t> stored(160 * 120, 0);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 80; ++x)
            stored[std::size_t(y) * 160 + x] = 0xFFFFFF;
    media::showFrame(Form1, media::turned(stored.data(), 160, 120, 90));
    processEvents(200);
    const RECT at = window()->videoRect();
    const int width = at.right - at.left;
    const int height = at.bottom - at.top;
    CAPTURE(width);
    CAPTURE(height);
    CHECK(height > width);
    CHECK(std::abs(width * 4 - height * 3) <= 4);
    int pw = 0;
    int ph = 0;
    const std::vector<std::uint32_t> painted = window()->render(pw, ph);
    const int middle = (at.left + at.right) / 2;
    CHECK((painted.at(std::size_t(at.top + height / 4) * pw + middle) & 0xFFFFFF) == 0xFFFFFF);
    CHECK((painted.at(std::size_t(at.bottom - height / 4) * pw + middle) & 0xFFFFFF) == 0);
    media::showFrame(Form1, media::Frame());
    processEvents(100);
    CHECK(window()->videoFrame().empty());
}

// Last: the window does not open again.
TEST_CASE("closed while the alarm rings, the window withdraws its tray icon")
{
    showWindow();
    Form1->MediaPlayer1->SetFileName(clip("video-sound.webm"));
    Form1->Button1->SetEnabled(true);
    Form1->Edit1->SetText("1");
    Form1->Button1->Click();
    Dispatch([] { Form1->Timer1->OnTimer(Form1->Timer1); });
    REQUIRE(ClipPlaying);
    CHECK(heard(pump));
    const HWND tray = FindWindowExW(nullptr, nullptr, tray::WindowClass, nullptr);
    REQUIRE(tray);
    // The shell changes only an icon it shows.
    const auto shellShowsIcon = [tray] {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = tray;
        data.uID = tray::IconId;
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    };
    CHECK(shellShowsIcon());

    // As the close box asks.
    PostMessageW(window()->hwnd(), WM_CLOSE, 0, 0);
    REQUIRE(processUntil([] { return !IsWindowVisible(window()->hwnd()); }, MediaHangMs));
    CHECK_FALSE(detail::notificationShown(*Form1->Notification1));
    CHECK_FALSE(shellShowsIcon());
}
