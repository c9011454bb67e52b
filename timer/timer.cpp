#include "timer/timer.h"

#include <memory>

using namespace vcl;

TForm1 *Form1 = nullptr;

std::int32_t MinutesElapsed = 0;
std::int32_t MinutesRemaining = 0;
bool Running = false;
bool ClipPlaying = false;

namespace {
const std::unique_ptr<TStringList> clipListStorage = std::make_unique<TStringList>();
constexpr WORD KeyS = 0x53;

// The count wraps round as 32-bit arithmetic always did here, but without
// the overflow C++ leaves undefined.
std::int32_t Wrapped(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The clip's file name without its directory, as the notification gives it.
String ClipFileName(const String &path)
{
    return path.substr(path.rfind(PathDelim) + 1);
}

// A list.ini past the list's limit is someone else's file: it is reported,
// and never read or replaced.
String NotAClipList(const String &path)
{
    return path + " is larger than " + IntToStr(TStringList::MaxFileBytes >> 20) + " MiB, so it is not a clip list";
}

String CannotPlay(const String &path, const String &reason)
{
    const String name = ClipFileName(path);
    return ErrorDisplayText(name.empty() ? reason : name + " cannot be played: " + reason);
}
} // namespace

TStringList *const ClipList = clipListStorage.get();
String StartupDir;

String ClipListPath()
{
    // Without a start-up directory the list has no place: the file system's
    // root is not one.
    if (StartupDir.empty())
        throw EFCreateError("Cannot create file list.ini: the start-up directory cannot be determined");
    return StartupDir + PathDelim + "list.ini";
}

void ShowRemaining()
{
    Form1->Repaint();
    const String text = IntToStr(MinutesRemaining) + " Minutes Remaining";
    Form1->Canvas()->TextOut(Form1->Edit1->Left(), 50, text);
}

void TForm1::FormCreate(TObject *)
{
    StartupDir = GetCurrentDir();
    Form1->Canvas()->Brush()->SetColor(Form1->Color());
    if (!StartupDir.empty() && FileExists(ClipListPath())) {
        try {
            ClipList->LoadFromFile(ClipListPath());
        } catch (const EFileTooLarge &) {
            // As without a list: no clip is known until one is chosen.
            Button1->SetEnabled(false);
            throw EFOpenError(NotAClipList(ClipListPath()) + ". It was not read, and is left as it is");
        }
        MediaPlayer1->SetFileName(ClipList->Strings(0));
    } else {
        Button1->SetEnabled(false);
    }
}

void TForm1::Button1Click(TObject *)
{
    if (Running) {
        // Stop must always stop, whatever the box holds.
        Running = false;
        if (ClipPlaying) {
            MediaPlayer1->Stop();
            MediaPlayer1->Close();
            ClipPlaying = false;
            Form1->Announce("");
        }
        Notification1->Withdraw();
        Button1->SetCaption("Start");
        Timer1->SetEnabled(false);
        MinutesElapsed = 0;
        WakeLock1->Release();
    } else {
        MinutesRemaining = StrToInt(Edit1->Text());
        Timer1->SetEnabled(true);
        Running = true;
        WakeLock1->Acquire("Counting down to an alarm");
        MinutesRemaining = Wrapped(std::int64_t(StrToInt(Edit1->Text())) - MinutesElapsed);
        ShowRemaining();
        Button1->SetCaption("Stop");
    }
}

void TForm1::Timer1Timer(TObject *)
{
    MinutesElapsed = Wrapped(std::int64_t(MinutesElapsed) + 1);
    if (StrToInt(Edit1->Text()) == MinutesElapsed) {
        try {
            MediaPlayer1->Open();
        } catch (const Exception &E) {
            // Stopped while the clip was opening: nothing is left to ring.
            if (!Running)
                return;
            // Silence is no alarm: the desktop rings instead, and says why.
            Notification1->Show("Time is up", CannotPlay(MediaPlayer1->FileName(), E.Message()), "alarm-clock-elapsed");
            throw;
        }
        if (!Running) {
            MediaPlayer1->Close();
            return;
        }
        Form1->RequestAttention(); // the alarm is going off: be seen
        MediaPlayer1->Play();
        // A clip with no sound of its own (a photo, a silent film) is no
        // alarm on its own: the desktop rings beside it.
        Notification1->Show("Time is up", "Playing " + ClipFileName(MediaPlayer1->FileName()),
                            MediaPlayer1->HasSound() ? String() : "alarm-clock-elapsed");
        ClipPlaying = true;
        // For whoever cannot see the clip start.
        Form1->Announce("Time is up");
        MinutesElapsed = 0;
        Timer1->SetEnabled(false);
    }
    MinutesRemaining = Wrapped(std::int64_t(StrToInt(Edit1->Text())) - MinutesElapsed);
    ShowRemaining();
}

void TForm1::MediaPlayer1Notify(TObject *)
{
    if (Running) {
        try {
            MediaPlayer1->Rewind();
        } catch (const EMCIDeviceError &) {
            // The clip failed while it rang: the alarm ends as one whose clip
            // would not open, counting on past the box, with Stop to end it.
            if (ClipPlaying) {
                MediaPlayer1->Close();
                ClipPlaying = false;
                MinutesElapsed = MinutesRemaining; // the count that rang
                Timer1->SetEnabled(true);
            }
            throw;
        }
        MediaPlayer1->Play();
    }
    Timer1->SetEnabled(false);
}

void TForm1::FormKeyDown(TObject *, WORD &Key, TShiftState)
{
    if (Key == KeyS && ClipPlaying)
        Button1->Click();
}

void TForm1::FormClose(TObject *, TCloseAction &)
{
    Notification1->Withdraw();
    WakeLock1->Release();
}

void TForm1::Notification1Action(TObject *)
{
    if (Running)
        Button1->Click();
}

void TForm1::Button2Click(TObject *)
{
    OpenDialog1->Execute();
    if (OpenDialog1->FileName().size() < 4)
        return;
    MediaPlayer1->SetFileName(OpenDialog1->FileName());
    if (ClipList->Count() < 1)
        ClipList->Add(OpenDialog1->FileName());
    else
        ClipList->SetStrings(0, OpenDialog1->FileName());
    try {
        ClipList->SaveToFile(ClipListPath());
    } catch (const EFileTooLarge &) {
        // Nothing of the choice is lost but the saving: the clip goes off
        // all the same.
        Button1->SetEnabled(true);
        throw EFCreateError("The clip is used until the timer is closed, but not saved: " + NotAClipList(ClipListPath())
                            + ", and is left as it is");
    }
    Button1->SetEnabled(true);
}

void TForm1::Button3Click(TObject *)
{
    RichEdit1->SetVisible(!RichEdit1->Visible());
}
