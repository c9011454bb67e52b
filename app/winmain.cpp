#include "app/winmain.h"

#include "timer/timer.h"

int WinMain(void *, void *, char *, int)
{
    try {
        vcl::Application->Initialize();
        vcl::Application->CreateForm(Form1);
        vcl::Application->Run();
    } catch (const vcl::Exception &E) {
        vcl::Application->ShowException(E);
    }
    return 0;
}
