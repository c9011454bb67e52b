// The timer's window on the Win32 layer, under Wine on a virtual display: the
// real unit (timer/) in the window it builds, driven through the window's
// own controls and the user's input, read back from the window itself.
#include "support/pump.h"

#include "private/comctrls.h"
#include "private/dialogs.h"
#include "private/formwindow.h"
#include "private/resource.h"
#include "timer/timer.h"

#include <doctest/doctest.h>

#include <dlgs.h>
#include <richedit.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace testing;
using namespace vcl;

namespace {

HWND hwndOf(const TControl *c)
{
    return detail::ControlAccess::existingHandle(c);
}

FormWindow *window()
{
    return detail::window(Form1);
}

// The window of the unit, made once for the suite in a folder of its own
// (its list.ini goes there), shown and in front.
struct Window {
    std::wstring folder = tempFolder(L"form");
    Window()
    {
        SetCurrentDirectoryW(folder.c_str());
        Application->Initialize();
        Application->CreateForm(Form1);
        Form1->Show();
        SetForegroundWindow(window()->hwnd());
        processUntil([] { return GetForegroundWindow() == window()->hwnd(); }, 5000);
        processEvents(200);
    }
};

Window &theWindow()
{
    static Window w;
    return w;
}

// Back to the state after start-up, between cases.
void reset()
{
    theWindow();
    if (Running)
        Form1->Button1->Click();
    ClipPlaying = false;
    Form1->Edit1->SetText("1");
    if (Form1->RichEdit1->Visible())
        Form1->Button3->Click();
    processEvents(50);
}

// How many pixels of a rectangle of the client area (logical pixels) are
// much darker than the form's background: the painted text's ink.
int ink(const std::vector<std::uint32_t> &pixels, int width, RECT logical)
{
    const auto s = [](int v) { return window()->scaled(v); };
    const std::uint32_t bg = pixels.empty() ? 0 : pixels[std::size_t(s(5)) * std::size_t(width) + std::size_t(s(400))];
    const auto luma = [](std::uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };
    int count = 0;
    for (int y = s(logical.top); y < s(logical.bottom); ++y)
        for (int x = s(logical.left); x < s(logical.right); ++x)
            if (luma(bg) - luma(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]) > 200)
                ++count;
    return count;
}

// The client area as the display has it now.
std::vector<std::uint32_t> screenPixels(int &width, int &height)
{
    const HWND hwnd = window()->hwnd();
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client;
    GetClientRect(hwnd, &client);
    width = client.right;
    height = client.bottom;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC screen = GetDC(hwnd);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const auto *p = static_cast<const std::uint32_t *>(bits);
    std::vector<std::uint32_t> pixels(p, p + std::size_t(width) * std::size_t(height));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(hwnd, screen);
    return pixels;
}

// Where the remaining time is painted: below the minutes box, above
// anything else.
constexpr RECT TextArea{0, 40, 415, 100};

// An icon as drawn at 32 x 32 on white.
std::vector<std::uint32_t> iconPixels(HICON icon)
{
    std::vector<std::uint32_t> pixels;
    if (!icon)
        return pixels;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 32;
    bi.bmiHeader.biHeight = -32;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 32, 32};
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    GdiFlush();
    const auto *p = static_cast<const std::uint32_t *>(bits);
    pixels.assign(p, p + 32 * 32);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

std::string drawnText()
{
    std::string all;
    for (const TTextOutRecord &t : Form1->Canvas()->TextOuts())
        all += t.Text + "|";
    return all;
}

std::string fileBytes(const std::wstring &path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_CASE("the window opens in the stored layout")
{
    reset();
    const HWND hwnd = window()->hwnd();
    CHECK(IsWindowVisible(hwnd));
    CHECK(narrow(windowText(hwnd)) == "Galvorin");
    // The client area the layout gives, in logical pixels.
    CHECK(Form1->ClientWidth() == 415);
    CHECK(Form1->ClientHeight() == 407);

    struct Expected {
        TControl *control;
        const char *cls;
        const char *text;
        RECT at;
    };
    const Expected controls[] = {
        {Form1->Button1, "Button", "Start", {8, 336, 83, 361}},
        {Form1->Edit1, "Edit", "1", {32, 16, 73, 38}},
        {Form1->Button2, "Button", "Select Clip", {120, 336, 297, 361}},
        {Form1->Button3, "Button", "Help", {336, 336, 411, 361}},
    };
    for (const Expected &e : controls) {
        CAPTURE(e.text);
        const HWND h = hwndOf(e.control);
        REQUIRE(h);
        CHECK(GetParent(h) == hwnd);
        CHECK(IsWindowVisible(h));
        CHECK(className(h) == e.cls);
        CHECK(narrow(windowText(h)) == e.text);
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&r), 2);
        CHECK(r.left == window()->scaled(e.at.left));
        CHECK(r.top == window()->scaled(e.at.top));
        CHECK(r.right == window()->scaled(e.at.right));
        CHECK(r.bottom == window()->scaled(e.at.bottom));
    }
    // No clip known yet (no list.ini): Start waits for one.
    CHECK(!IsWindowEnabled(hwndOf(Form1->Button1)));
    CHECK(IsWindowEnabled(hwndOf(Form1->Button2)));
    // The help text is made only when first shown.
    CHECK(!hwndOf(Form1->RichEdit1));
}

TEST_CASE("the window gets the program's icon after its first paint")
{
    reset();
    const HWND hwnd = window()->hwnd();
    // The test's loop is no main loop: what waits for a quiet one is run here.
    runIdleWork();
    const auto given = [&](WPARAM which, int cx, int cy) {
        const HICON icon = HICON(SendMessageW(hwnd, WM_GETICON, which, 0));
        const HICON program = HICON(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(GALVORIN_ICON), IMAGE_ICON,
                                               GetSystemMetrics(cx), GetSystemMetrics(cy), LR_SHARED));
        REQUIRE(program);
        return icon && iconPixels(icon) == iconPixels(program);
    };
    CHECK(given(ICON_BIG, SM_CXICON, SM_CYICON));
    CHECK(given(ICON_SMALL, SM_CXSMICON, SM_CYSMICON));
}

TEST_CASE("the main loop runs what waits for a quiet moment after everything that came before it")
{
    reset();
    std::vector<std::string> order;
    postToUiThread([&] { order.push_back("posted"); });
    InvalidateRect(window()->hwnd(), nullptr, FALSE);
    runWhenIdle([&] {
        // Drawn by now: nothing is left to paint.
        RECT dirty;
        order.push_back(GetUpdateRect(window()->hwnd(), &dirty, FALSE) ? "idle before the paint" : "idle");
        PostQuitMessage(0);
    });
    // Ends the loop should the work never run.
    const UINT_PTR fallback = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
    Application->Run();
    KillTimer(nullptr, fallback);
    CHECK(order == std::vector<std::string>{"posted", "idle"});
}

TEST_CASE("the controls carry the layout's fonts at the window's scale")
{
    reset();
    struct Expected {
        TControl *control;
        const char *face;
        int height;
    };
    for (const Expected &e : {Expected{Form1->Button1, "Arial", -16}, Expected{Form1->Edit1, "Arial", -11}}) {
        const auto font = HFONT(SendMessageW(hwndOf(e.control), WM_GETFONT, 0, 0));
        REQUIRE(font);
        LOGFONTW lf{};
        GetObjectW(font, sizeof lf, &lf);
        CHECK(narrow(lf.lfFaceName) == e.face);
        CHECK(lf.lfHeight == window()->scaled(e.height));
    }
}

TEST_CASE("the window cannot be made smaller than its controls")
{
    reset();
    MINMAXINFO info{};
    SendMessageW(window()->hwnd(), WM_GETMINMAXINFO, 0, LPARAM(&info));
    // The farthest control (Help, to 411 across; the buttons, to 361 down)
    // and 4 pixels more.
    RECT at;
    RECT client;
    GetWindowRect(window()->hwnd(), &at);
    GetClientRect(window()->hwnd(), &client);
    CHECK(info.ptMinTrackSize.x == window()->scaled(415) + at.right - at.left - client.right);
    CHECK(info.ptMinTrackSize.y == window()->scaled(365) + at.bottom - at.top - client.bottom);
}

TEST_CASE("Start counts down and paints the minutes; Stop stops")
{
    reset();
    Form1->Button1->SetEnabled(true);
    Form1->Edit1->SetText("5");
    int w = 0;
    int h = 0;
    CHECK(ink(window()->render(w, h), w, TextArea) == 0);

    // A real click on the button.
    clickWindow(hwndOf(Form1->Button1));
    REQUIRE(processUntil([] { return Running; }, 5000));
    CHECK(narrow(windowText(hwndOf(Form1->Button1))) == "Stop");
    CHECK(detail::timerActive(*Form1->Timer1));
    CHECK(drawnText() == "5 Minutes Remaining|");
    const TTextOutRecord &t = Form1->Canvas()->TextOuts().at(0);
    CHECK(t.X == 32);
    CHECK(t.Y == 50);
    CHECK(t.Font.Name == "Arial");
    CHECK(t.Font.Height == -27);

    // On the window as painted, and on the display.
    processEvents(100);
    const std::vector<std::uint32_t> painted = window()->render(w, h);
    CHECK(ink(painted, w, TextArea) > 200);
    // Nothing of it outside its line.
    CHECK(ink(painted, w, RECT{0, 100, 415, 330}) == 0);
    const std::vector<std::uint32_t> shown = screenPixels(w, h);
    CHECK(ink(shown, w, TextArea) > 200);

    clickWindow(hwndOf(Form1->Button1));
    REQUIRE(processUntil([] { return !Running; }, 5000));
    CHECK(narrow(windowText(hwndOf(Form1->Button1))) == "Start");
    CHECK(!detail::timerActive(*Form1->Timer1));
    // The count stays drawn until the next start repaints the window.
    CHECK(drawnText() == "5 Minutes Remaining|");
}

TEST_CASE("each minute on the timer's clock paints the count again")
{
    reset();
    FakeClock clock;
    Form1->Button1->SetEnabled(true);
    Form1->Edit1->SetText("3");
    Form1->Button1->Click();
    REQUIRE(Running);
    CHECK(drawnText() == "3 Minutes Remaining|");
    clock.advance(std::chrono::seconds(59));
    processEvents(100);
    CHECK(drawnText() == "3 Minutes Remaining|");
    clock.advance(std::chrono::seconds(1));
    CHECK(processUntil([] { return drawnText() == "2 Minutes Remaining|"; }));
    // Two minutes at once (a sleep the wake did not see): each its own tick.
    clock.advance(std::chrono::minutes(1) + std::chrono::minutes(1) / 2, false);
    SendMessageW(window()->hwnd(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    CHECK(processUntil([] { return MinutesElapsed == 2; }));
    CHECK(drawnText() == "1 Minutes Remaining|");
    Form1->Button1->Click();
}

namespace {

// A second of a 440 Hz tone as a WAV file: a clip every media framework opens.
void writeTone(const std::wstring &path)
{
    constexpr std::uint32_t Rate = 8000;
    constexpr std::uint32_t Samples = Rate;
    std::string wav = "RIFF";
    const auto put32 = [&wav](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += char((v >> (8 * i)) & 0xFF);
    };
    const auto put16 = [&wav](std::uint16_t v) {
        wav += char(v & 0xFF);
        wav += char(v >> 8);
    };
    put32(36 + Samples * 2);
    wav += "WAVEfmt ";
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(Rate);
    put32(Rate * 2);
    put16(2);
    put16(16);
    wav += "data";
    put32(Samples * 2);
    for (std::uint32_t i = 0; i < Samples; ++i)
        put16(std::uint16_t(std::int16_t(8000 * ((i * 440 * 2 / Rate) % 2 ? 1 : -1))));
    std::ofstream(std::filesystem::path(path), std::ios::binary) << wav;
}

// Closes whatever error box comes up meanwhile, so that a failure shows as
// a failed check instead of a box waiting for a click.
class BoxCloser {
public:
    BoxCloser()
        : thread_([this] {
              while (!done_) {
                  Sleep(50);
                  HWND box = nullptr;
                  while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr))) {
                      DWORD pid = 0;
                      GetWindowThreadProcessId(box, &pid);
                      if (pid == GetCurrentProcessId() && IsWindowVisible(box)) {
                          text_ = narrow(windowText(GetDlgItem(box, 0xFFFF)));
                          PostMessageW(box, WM_COMMAND, IDOK, 0);
                      }
                  }
              }
          })
    {}
    ~BoxCloser()
    {
        done_ = true;
        thread_.join();
    }
    // The last box's text; empty if none came.
    std::string text() const { return text_; }

private:
    std::atomic<bool> done_{false};
    std::string text_;
    std::thread thread_;
};

} // namespace

TEST_CASE("the S key reaches the form before the focused box, and stops the alarm")
{
    reset();
    std::vector<WORD> seen;
    const TKeyEvent previous = Form1->OnKeyDown;
    Form1->OnKeyDown = [&](TObject *sender, WORD &key, TShiftState shift) {
        seen.push_back(key);
        previous(sender, key, shift);
    };
    SetForegroundWindow(window()->hwnd());
    SetFocus(hwndOf(Form1->Edit1));
    SendMessageW(hwndOf(Form1->Edit1), EM_SETSEL, 1, 1);
    processEvents(50);

    // Counting, no clip playing: S is only a letter in the box.
    FakeClock clock;
    const std::wstring tone = theWindow().folder + L"\\tone.wav";
    writeTone(tone);
    Form1->MediaPlayer1->SetFileName(narrow(tone));
    Form1->Button1->SetEnabled(true);
    Form1->Button1->Click();
    pressKey('S');
    REQUIRE(processUntil([&] { return !seen.empty(); }, 5000));
    CHECK(seen.front() == 0x53);
    CHECK(Running);
    CHECK(processUntil([] { return Form1->Edit1->Text() == "1s"; }, 5000));

    // The alarm ringing: S stops it, from wherever the focus is.
    Form1->Edit1->SetText("1");
    SetFocus(hwndOf(Form1->Button2));
    const BoxCloser boxes;
    clock.advance(std::chrono::minutes(1));
    REQUIRE_MESSAGE(processUntil([] { return ClipPlaying; }, 15000), boxes.text());
    // Wine shows the alarm's tray icon as a window of its own on a desktop
    // without a tray, and it takes the focus: the user comes back to the timer.
    processEvents(200);
    SetForegroundWindow(window()->hwnd());
    REQUIRE(processUntil([] { return GetForegroundWindow() == window()->hwnd(); }, 5000));
    SetFocus(hwndOf(Form1->Button2));
    seen.clear();
    pressKey('S');
    CHECK(processUntil([] { return !Running; }, 5000));
    CHECK(!ClipPlaying);
    CHECK(!Form1->MediaPlayer1->IsOpen());
    CHECK(narrow(windowText(hwndOf(Form1->Button1))) == "Start");
    CHECK(seen == std::vector<WORD>{0x53});
    Form1->OnKeyDown = previous;
    CHECK(boxes.text().empty());
}

TEST_CASE("Tab moves through the controls by their tab order")
{
    reset();
    Form1->Button1->SetEnabled(true);
    SetForegroundWindow(window()->hwnd());
    SetFocus(hwndOf(Form1->Button1));
    processEvents(50);
    const HWND order[] = {hwndOf(Form1->Edit1), hwndOf(Form1->Button2), hwndOf(Form1->Button3), hwndOf(Form1->Button1)};
    for (HWND next : order) {
        pressKey(VK_TAB);
        CHECK(processUntil([next] { return GetFocus() == next; }, 5000));
    }
}

TEST_CASE("Help shows its text over the window and hides it again")
{
    reset();
    CHECK(!Form1->RichEdit1->Visible());
    SendMessageW(hwndOf(Form1->Button3), BM_CLICK, 0, 0);
    processEvents(50);
    const HWND help = hwndOf(Form1->RichEdit1);
    REQUIRE(help);
    CHECK(IsWindowVisible(help));
    // Class names go by any case: Windows names it RICHEDIT50W, Wine RichEdit50W.
    CHECK(_stricmp(className(help).c_str(), "RICHEDIT50W") == 0);
    CHECK(detail::lineCount(*Form1->RichEdit1) == HelpLineCount);
    CHECK(Form1->RichEdit1->Line(0) == HelpLines[0]);
    // Shown from the top of its first line.
    POINT scrolled{-1, -1};
    SendMessageW(help, EM_GETSCROLLPOS, 0, LPARAM(&scrolled));
    CHECK(scrolled.y == 0);
    CHECK(Form1->RichEdit1->Line(HelpLineCount - 1) == HelpLines[HelpLineCount - 1]);
    CHECK_THROWS_AS(Form1->RichEdit1->Line(HelpLineCount), EStringListError);
    CHECK(!(GetWindowLongPtrW(help, GWL_STYLE) & ES_READONLY));
    // It lies above the minutes box, which it covers.
    RECT box;
    GetWindowRect(hwndOf(Form1->Edit1), &box);
    POINT inside{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    CHECK((WindowFromPoint(inside) == help || IsChild(help, WindowFromPoint(inside))));

    SendMessageW(hwndOf(Form1->Button3), BM_CLICK, 0, 0);
    processEvents(50);
    CHECK(!IsWindowVisible(help));
    CHECK(!Form1->RichEdit1->Visible());
    CHECK(WindowFromPoint(inside) == hwndOf(Form1->Edit1));
}

namespace {

// A form of its own with four buttons made in order at the given places,
// shown.
struct FourButtons {
    TForm form{Application};
    TButton *made[4]{};
    explicit FourButtons(const POINT (&at)[4])
    {
        form.SetBounds(50, 50, 300, 200);
        for (int i = 0; i < 4; ++i) {
            made[i] = new TButton(&form);
            made[i]->SetParent(&form);
            made[i]->SetBounds(at[i].x, at[i].y, 100, 30);
        }
        form.Show();
        processEvents(50);
    }
    // The control on top at a point of the client area (logical pixels).
    HWND topAt(int x, int y) const
    {
        const FormWindow *w = detail::window(&form);
        return ChildWindowFromPointEx(w->hwnd(), POINT{w->scaled(x), w->scaled(y)}, CWP_SKIPINVISIBLE);
    }
};

} // namespace

TEST_CASE("of two controls that overlap, the one made later lies above")
{
    reset();
    SUBCASE("as the form is first shown")
    {
        const FourButtons f({{10, 10}, {60, 20}, {10, 100}, {150, 100}});
        CHECK(f.topAt(80, 30) == hwndOf(f.made[1]));
        CHECK(f.topAt(20, 15) == hwndOf(f.made[0]));
    }
    SUBCASE("moved over one another after the form showed apart")
    {
        const FourButtons f({{10, 10}, {150, 10}, {10, 100}, {150, 100}});
        // The first made, moved onto the later ones: beneath them.
        f.made[0]->SetBounds(100, 80, 100, 30);
        CHECK(f.topAt(160, 105) == hwndOf(f.made[3]));
        CHECK(f.topAt(105, 85) == hwndOf(f.made[0]));
        // The last made, moved onto the earlier ones: above them.
        f.made[3]->SetBounds(60, 5, 100, 30);
        CHECK(f.topAt(155, 15) == hwndOf(f.made[3]));
        CHECK(f.topAt(65, 10) == hwndOf(f.made[3]));
    }
}

namespace {
std::wstring chosenClip;

// Fills in the dialog's file name and presses Open, as the user would.
UINT_PTR CALLBACK chooseClip(HWND hook, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_NOTIFY && reinterpret_cast<const OFNOTIFYW *>(lParam)->hdr.code == CDN_INITDONE) {
        const HWND dialog = GetParent(hook);
        SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, LPARAM(chosenClip.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    return 0;
}
} // namespace

TEST_CASE("Select Clip takes the file chosen in the Windows dialog and keeps it in list.ini")
{
    reset();
    Form1->Button1->SetEnabled(false);
    chosenClip = theWindow().folder + L"\\alarm clip \u00e9t\u00e9.avi";
    std::ofstream(std::filesystem::path(chosenClip), std::ios::binary) << "not really a clip";
    SetOpenDialogHook(chooseClip);
    SendMessageW(hwndOf(Form1->Button2), BM_CLICK, 0, 0);
    SetOpenDialogHook(nullptr);
    processEvents(50);

    const std::string path = narrow(chosenClip);
    CHECK(Form1->OpenDialog1->FileName() == path);
    CHECK(Form1->MediaPlayer1->FileName() == path);
    CHECK(IsWindowEnabled(hwndOf(Form1->Button1)));
    CHECK(ClipList->Count() == 1);
    const std::string saved = fileBytes(theWindow().folder + L"\\list.ini");
    CHECK(saved.size() > 4);
    CHECK(saved.substr(saved.size() - 2) == "\r\n");
}

TEST_CASE("a failed handler's error box comes after the handler, with the ticks going on beneath it")
{
    reset();
    Form1->Button1->SetEnabled(true);
    Form1->Edit1->SetText("abc");
    std::atomic<bool> closed{false};
    std::atomic<bool> shown{false};
    bool errorIcon = false;
    std::string title;
    std::string text;
    // The box's own loop runs inside ours: something else has to read and
    // close it.
    std::thread closer([&] {
        for (int i = 0; i < 1000 && !closed; ++i) {
            Sleep(10);
            HWND box = nullptr;
            while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr))) {
                if (GetWindow(box, GW_OWNER) != window()->hwnd() || !IsWindowVisible(box))
                    continue;
                title = narrow(windowText(box));
                text = narrow(windowText(GetDlgItem(box, 0xFFFF)));
                // The box's icon looks like the system's error icon (its
                // control is number 20 on Windows, 1088 under Wine).
                HWND icon = GetDlgItem(box, 0x14);
                if (!icon)
                    icon = GetDlgItem(box, 1088);
                errorIcon = iconPixels(HICON(SendMessageW(icon, STM_GETICON, 0, 0)))
                    == iconPixels(LoadIconW(nullptr, IDI_ERROR));
                shown = true;
                Sleep(300); // ticks meanwhile
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                closed = true;
                break;
            }
        }
    });
    int ticks = 0;
    TTimer ticker(nullptr);
    ticker.SetInterval(20);
    int ticksWhenShown = -1;
    ticker.OnTimer = [&](TObject *) {
        ++ticks;
        if (shown && ticksWhenShown < 0)
            ticksWhenShown = ticks;
    };
    Form1->Button1->Click();
    // The handler has returned before the box shows.
    CHECK(!Running);
    processUntil([&] { return closed.load(); }, 15000);
    closer.join();
    ticker.SetEnabled(false);
    CHECK(closed);
    CHECK(title == "tst_form");
    CHECK(text == "'abc' is not a valid integer value.");
    CHECK(errorIcon);
    // Ticks came while the box waited.
    CHECK(ticksWhenShown > 0);
    CHECK(ticks > ticksWhenShown);
}

TEST_CASE("clicks and keys are dropped while the layer waits, a request to close is not")
{
    reset();
    TForm other(Application);
    other.SetBounds(50, 50, 300, 200);
    other.Show();
    int closes = 0;
    other.OnClose = [&](TObject *, TCloseAction &action) {
        ++closes;
        action = TCloseAction::caNone;
    };
    processEvents(50);
    const HWND help = hwndOf(Form1->Button3);
    const auto button = [&](UINT message) { PostMessageW(help, message, MK_LBUTTON, MAKELPARAM(5, 5)); };
    button(WM_LBUTTONDOWN);
    button(WM_LBUTTONUP);
    PostMessageW(hwndOf(Form1->Edit1), WM_CHAR, L'7', 0);
    PostMessageW(detail::window(&other)->hwnd(), WM_CLOSE, 0, 0);
    waitMessages([] { return false; }, std::chrono::milliseconds(300));
    CHECK(closes == 1);
    processEvents(100);
    CHECK(!Form1->RichEdit1->Visible());
    CHECK(Form1->Edit1->Text() == "1");
    CHECK(IsWindowVisible(detail::window(&other)->hwnd()));
}

TEST_CASE("the layer's text is UTF-8 at its calls and UTF-16 at the window's")
{
    reset();
    Form1->Edit1->SetText("\xC3\xA9t\xC3\xA9 \xE2\x8F\xB0");
    CHECK(windowText(hwndOf(Form1->Edit1)) == L"\u00e9t\u00e9 \u23f0");
    CHECK(Form1->Edit1->Text() == "\xC3\xA9t\xC3\xA9 \xE2\x8F\xB0");
    Form1->Edit1->SetText("1");
}

TEST_CASE("moved to a denser monitor, the window scales its layout, its fonts and its text")
{
    reset();
    Form1->Button1->SetEnabled(true);
    Form1->Edit1->SetText("7");
    Form1->Button1->Click();
    const HWND hwnd = window()->hwnd();
    // Around a client area, the frame the window has (Wine leaves it to the
    // window manager, at one size).
    const auto outer = [hwnd](int width, int height, UINT) {
        RECT at;
        RECT client;
        GetWindowRect(hwnd, &at);
        GetClientRect(hwnd, &client);
        return SIZE{width + at.right - at.left - client.right, height + at.bottom - at.top - client.bottom};
    };
    const auto moveTo = [&](UINT dpi) {
        // What Windows suggests: the same client area in logical pixels.
        const SIZE size = outer(MulDiv(415, int(dpi), 96), MulDiv(407, int(dpi), 96), dpi);
        RECT at;
        GetWindowRect(hwnd, &at);
        RECT suggested{at.left, at.top, at.left + size.cx, at.top + size.cy};
        SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));
        processEvents(100);
    };
    // One and a half times: the window still fits the virtual display.
    moveTo(144);
    CHECK(window()->dpi() == 144);
    CHECK(Form1->ClientWidth() == 415);
    CHECK(Form1->ClientHeight() == 407);
    RECT r;
    GetWindowRect(hwndOf(Form1->Button2), &r);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&r), 2);
    CHECK(r.left == 180);
    CHECK(r.top == 504);
    CHECK(r.right == 446);
    CHECK(r.bottom == 542);
    LOGFONTW lf{};
    GetObjectW(HFONT(SendMessageW(hwndOf(Form1->Button2), WM_GETFONT, 0, 0)), sizeof lf, &lf);
    CHECK(lf.lfHeight == -24);
    MINMAXINFO info{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, LPARAM(&info));
    const SIZE least = outer(623, 548, 144);
    CHECK(info.ptMinTrackSize.x == least.cx);
    CHECK(info.ptMinTrackSize.y == least.cy);
    // The count is drawn at the new scale, in its place.
    int w = 0;
    int h = 0;
    const std::vector<std::uint32_t> painted = window()->render(w, h);
    CHECK(w == 623);
    CHECK(ink(painted, w, TextArea) > 400);
    CHECK(ink(painted, w, RECT{0, 100, 415, 330}) == 0);

    moveTo(96);
    CHECK(window()->dpi() == 96);
    CHECK(Form1->ClientWidth() == 415);
    GetWindowRect(hwndOf(Form1->Button2), &r);
    CHECK(r.right - r.left == 177);
    Form1->Button1->Click();
}
