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
} // namespace

TStringList *const ClipList = clipListStorage.get();
String StartupDir;

String ClipListPath()
{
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
    if (FileExists(ClipListPath())) {
        ClipList->LoadFromFile(ClipListPath());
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
        Button1->SetCaption("Start");
        Timer1->SetEnabled(false);
        MinutesElapsed = 0;
    } else {
        MinutesRemaining = StrToInt(Edit1->Text());
        Timer1->SetEnabled(true);
        Running = true;
        MinutesRemaining = StrToInt(Edit1->Text()) - MinutesElapsed;
        ShowRemaining();
        Button1->SetCaption("Stop");
    }
}

void TForm1::Timer1Timer(TObject *)
{
    ++MinutesElapsed;
    if (StrToInt(Edit1->Text()) == MinutesElapsed) {
        MediaPlayer1->Open();
        MediaPlayer1->Play();
        ClipPlaying = true;
        // For whoever cannot see the clip start.
        Form1->Announce("Time is up");
        MinutesElapsed = 0;
        Timer1->SetEnabled(false);
    }
    MinutesRemaining = StrToInt(Edit1->Text()) - MinutesElapsed;
    ShowRemaining();
}

void TForm1::MediaPlayer1Notify(TObject *)
{
    if (Running) {
        MediaPlayer1->Rewind();
        MediaPlayer1->Play();
    }
    Timer1->SetEnabled(false);
}

void TForm1::FormKeyDown(TObject *, WORD &Key, TShiftState)
{
    if (Key == KeyS && ClipPlaying)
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
    ClipList->SaveToFile(ClipListPath());
    Button1->SetEnabled(true);
}

void TForm1::Button3Click(TObject *)
{
    RichEdit1->SetVisible(!RichEdit1->Visible());
}
