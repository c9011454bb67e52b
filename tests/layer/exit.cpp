// A program that shows a form with a running timer until the form closes,
// then ends: returning from main as it is, or after Done(). Either way the
// layer tears down what it made without touching anything already gone.
#include "vcl/extctrls.h"
#include "vcl/forms.h"

#include <cstring>

namespace {

class TTickingForm : public vcl::TForm {
public:
    explicit TTickingForm(vcl::TComponent *AOwner)
        : TForm(AOwner), Timer1(new vcl::TTimer(this)), Timer2(new vcl::TTimer(this))
    {
        // Still counting when the program ends.
        Timer1->SetInterval(60000);
        // Closes the window once the loop has painted it.
        Timer2->SetInterval(50);
        Timer2->OnTimer = [this](vcl::TObject *) { Close(); };
    }

    vcl::TTimer *Timer1;
    vcl::TTimer *Timer2;
};

TTickingForm *Form1;

} // namespace

int main(int argc, char **argv)
{
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    vcl::Application->Run();
    if (argc > 1 && std::strcmp(argv[1], "done") == 0)
        vcl::Application->Done();
    return 0;
}
