// The application object: the toolkit, the forms it owns, the event loop and
// the standard error display.
#pragma once

#include "vcl/classes.h"

#include <exception>
#include <memory>

namespace vcl {

class TForm;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();

    // Constructs the form, makes the first one the main form, then raises its
    // creation event; Reference already names the form when that runs.
    template <class T>
    void CreateForm(T *&Reference)
    {
        Reference = nullptr;
        T *form = new T(this); // owned by the application object
        Reference = form;
        AddForm(form);
        form->DoCreate();
    }

    // Shows the main form and runs the event loop until it is closed; while
    // it runs, SIGTERM, SIGINT and SIGHUP close it as its close box does.
    void Run();
    // The standard error display, waiting for the user.
    void ShowException(const std::exception &E);
    // The standard error display for a failed event handler, shown once
    // control is back in the event loop.
    void HandleException(const String &message);

    // The program file's name, as the error display's title.
    String Title() const;
    TForm *MainForm() const { return mainForm_; }

    // Destroys the forms and the toolkit; a second call does nothing. A
    // program need not call it: once Initialize has made the toolkit, this
    // runs at exit, before the run-time tears down what the toolkit needs.
    void Done();

private:
    friend class TForm;
    void AddForm(TForm *form);
    void RemoveForm(TForm *form);

    struct Toolkit;
    std::unique_ptr<Toolkit> toolkit_;
    TForm *mainForm_ = nullptr;
};

extern TApplication *const Application;

} // namespace vcl
