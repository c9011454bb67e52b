// The main window of the kitchen timer and the state it works on.
//
// The controls keep their designer names (Button1, Edit1, Timer1 ...) and
// the countdown lives in file-scope variables of this unit rather than in
// the window object: that is the program's own design, and everything built
// on it, the tests included, refers to them so. Renaming them or moving the
// state into TForm1 would break that, not tidy it.
#pragma once

#include "vcl/comctrls.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/mplayer.h"
#include "vcl/notification.h"
#include "vcl/stdctrls.h"
#include "vcl/wakelock.h"

#include <cstdint>

class TForm1 : public vcl::TForm {
public:
    explicit TForm1(vcl::TComponent *AOwner);

    vcl::TMediaPlayer *MediaPlayer1;
    vcl::TTimer *Timer1;
    vcl::TButton *Button1;
    vcl::TEdit *Edit1;
    vcl::TOpenDialog *OpenDialog1;
    vcl::TButton *Button2;
    vcl::TButton *Button3;
    vcl::TRichEdit *RichEdit1;
    vcl::TWakeLock *WakeLock1;
    vcl::TNotification *Notification1;

    void Timer1Timer(vcl::TObject *Sender);
    void MediaPlayer1Notify(vcl::TObject *Sender);
    void Button1Click(vcl::TObject *Sender);
    void Button2Click(vcl::TObject *Sender);
    void FormCreate(vcl::TObject *Sender);
    void Button3Click(vcl::TObject *Sender);
    void FormKeyDown(vcl::TObject *Sender, vcl::WORD &Key, vcl::TShiftState Shift);
    void FormClose(vcl::TObject *Sender, vcl::TCloseAction &Action);
    void Notification1Action(vcl::TObject *Sender);
};

extern TForm1 *Form1;

// The countdown.
extern std::int32_t MinutesElapsed;
extern std::int32_t MinutesRemaining;
extern bool Running;
extern bool ClipPlaying;

// Line 1 is the alarm clip; further lines are carried along.
extern vcl::TStringList *const ClipList;
extern vcl::String StartupDir;

// Draws the remaining minutes on a freshly repainted window.
void ShowRemaining();
// Where the clip list lives: the start-up directory's "list.ini".
vcl::String ClipListPath();

// The help panel's text, a paragraph a line.
extern const char *const HelpLines[];
extern const int HelpLineCount;
