#include "vcl/application.h"

#include "vcl/forms.h"

#include <cstdio>

namespace vcl {

struct TApplication::Toolkit {};

namespace {
TApplication theApplication;
}
TApplication *const Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication()
{
    Done();
}

void TApplication::Initialize() {}

// No window yet: Run returns at once and the program ends.
void TApplication::Run() {}

void TApplication::ShowException(const std::exception &E)
{
    std::fprintf(stderr, "%s\n", E.what());
}
void TApplication::HandleException(const String &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
}
String TApplication::Title() const
{
    return "galvorin";
}

void TApplication::Done()
{
    DestroyComponents();
    mainForm_ = nullptr;
}

void TApplication::AddForm(TForm *form)
{
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::RemoveForm(TForm *form)
{
    if (mainForm_ == form)
        mainForm_ = nullptr;
}

} // namespace vcl
