// The main window's stored layout: every control with its place, size, tab
// order, font and content, and the events bound to the handlers.
#include "timer/timer.h"

using namespace vcl;

namespace {

void setFont(TFont *font, const char *name, int height, TFontCharset charset = TFontCharset::Default)
{
    font->SetName(name);
    font->SetHeight(height);
    font->SetColor(clWindowText);
    font->SetCharset(charset);
}

} // namespace

TForm1::TForm1(TComponent *AOwner) : TForm(AOwner)
{
    // The window
    SetBounds(192, 107, 431, 446);
    SetCaption("Galvorin");
    SetColor(clBtnFace);
    setFont(Font(), "Arial", -27);
    SetKeyPreview(true);

    // Controls, in creation order (later ones lie above earlier ones)
    // Its bounds, tab order and font are the stored layout's own data and
    // kept as such; the video is placed by the display, not by them.
    MediaPlayer1 = new TMediaPlayer(this);
    MediaPlayer1->SetParent(this);
    MediaPlayer1->SetBounds(88, 120, 253, 30);
    MediaPlayer1->SetTabOrder(0);
    MediaPlayer1->SetVisible(false);
    MediaPlayer1->SetDisplay(this);
    MediaPlayer1->Font()->Assign(Font()->Data());

    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(60000);

    Button1 = new TButton(this);
    Button1->SetParent(this);
    Button1->SetBounds(8, 336, 75, 25);
    Button1->SetTabOrder(1);
    Button1->SetCaption("Start");
    setFont(Button1->Font(), "Arial", -16);

    Edit1 = new TEdit(this);
    Edit1->SetParent(this);
    Edit1->SetBounds(32, 16, 41, 22);
    Edit1->SetTabOrder(2);
    Edit1->SetText("1");
    Edit1->SetAccessibleName("Minutes");
    setFont(Edit1->Font(), "Arial", -11);

    OpenDialog1 = new TOpenDialog(this);

    Button2 = new TButton(this);
    Button2->SetParent(this);
    Button2->SetBounds(120, 336, 177, 25);
    Button2->SetTabOrder(3);
    Button2->SetCaption("Select Clip");
    setFont(Button2->Font(), "Arial", -16);

    Button3 = new TButton(this);
    Button3->SetParent(this);
    Button3->SetBounds(336, 336, 75, 25);
    Button3->SetTabOrder(4);
    Button3->SetCaption("Help");
    setFont(Button3->Font(), "Arial", -16);

    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetParent(this);
    RichEdit1->SetBounds(24, 8, 369, 321);
    RichEdit1->SetTabOrder(5);
    RichEdit1->SetVisible(false);
    RichEdit1->SetAccessibleName("Help text");
    setFont(RichEdit1->Font(), "Arial Black", -16, TFontCharset::Ansi);
    for (int i = 0; i < HelpLineCount; ++i)
        RichEdit1->AddLine(HelpLines[i]);

    // The desktop's side of the alarm
    WakeLock1 = new TWakeLock(this);
    Notification1 = new TNotification(this);
    Notification1->SetActionCaption("Stop");

    // Events
    OnCreate = [this](TObject *Sender) { FormCreate(Sender); };
    OnKeyDown = [this](TObject *Sender, WORD &Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
    Timer1->OnTimer = [this](TObject *Sender) { Timer1Timer(Sender); };
    MediaPlayer1->OnNotify = [this](TObject *Sender) { MediaPlayer1Notify(Sender); };
    Button1->OnClick = [this](TObject *Sender) { Button1Click(Sender); };
    Button2->OnClick = [this](TObject *Sender) { Button2Click(Sender); };
    Button3->OnClick = [this](TObject *Sender) { Button3Click(Sender); };
    OnClose = [this](TObject *Sender, TCloseAction &Action) { FormClose(Sender, Action); };
    Notification1->OnAction = [this](TObject *Sender) { Notification1Action(Sender); };
}
