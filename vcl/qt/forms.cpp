#include "vcl/forms.h"

#include "private/dispatch.h"
#include "private/forms.h"
#include "private/formwindow.h"
#include "private/qtsupport.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vcl {

namespace {

// The usual frame of a window: outer size less client size.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 39;

// Room left beyond the farthest control when the window is at its smallest:
// what the stored layout leaves at the right of its buttons.
constexpr int ControlRoom = 4;

// Where a window of this outer rectangle opens: where it is, when it fits
// the available area of the screen it opens on; otherwise moved just far
// enough to lie inside it, and never resized. One larger than the area keeps
// its title bar and left edge on the screen.
QPoint placeOnScreen(const QRect &outer)
{
    QScreen *screen = QGuiApplication::screenAt(outer.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return outer.topLeft();
    const QRect area = screen->availableGeometry();
    QPoint at = outer.topLeft();
    at.setX(std::max(area.left(), std::min(at.x(), area.x() + area.width() - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.y() + area.height() - outer.height())));
    return at;
}

} // namespace

TForm::TForm(TComponent *AOwner) : TControl(AOwner)
{
    detail::ControlAccess::setHandle(this, new FormWindow(this)); // owned by the form
    SetVisible(false);
    canvas_.OnDraw = [this] {
        detail::window(this)->update();
        detail::window(this)->accessibility().surfaceChanged(canvas_.TextOuts());
    };
    // The surface always carries the form's font.
    Font()->OnChange = [this] {
        ApplyFont();
        canvas_.Font()->Assign(Font()->Data());
    };
    canvas_.Font()->Assign(Font()->Data());
}

TForm::~TForm()
{
    // The controls' widgets are children of the window: destroy them first.
    DestroyComponents();
    Application->RemoveForm(this);
}

void TForm::SetCaption(const String &caption)
{
    caption_ = caption;
    detail::window(this)->setWindowTitle(qt::str(caption));
}

void TForm::SetColor(TColor color)
{
    color_ = color;
    detail::window(this)->update();
}

int TForm::ClientWidth() const
{
    return detail::window(this)->width();
}

int TForm::ClientHeight() const
{
    return detail::window(this)->height();
}

void TForm::ApplyBounds()
{
    detail::window(this)->move(placeOnScreen(QRect(Left(), Top(), Width(), Height())));
    detail::window(this)->resize(std::max(0, Width() - FrameWidth), std::max(0, Height() - FrameHeight));
}

void TForm::ApplyVisible()
{
    detail::window(this)->setVisible(Visible());
}

void TForm::Repaint()
{
    canvas_.Erase();
    detail::window(this)->accessibility().surfaceChanged(canvas_.TextOuts());
    // One paint for the whole window, shared with whatever is drawn next
    // (a tick erases and draws at once); it lands before the loop waits again.
    detail::window(this)->update();
}

void TForm::Show()
{
    SetVisible(true);
}

void TForm::Close()
{
    detail::window(this)->close();
}

void TForm::RequestAttention()
{
    detail::window(this)->requestAttention();
}

void TForm::Announce(const String &Text)
{
    detail::window(this)->accessibility().announce(qt::str(Text));
}

void TForm::DoCreate()
{
    if (OnCreate)
        Dispatch([this] { OnCreate(this); });
}

void detail::updateTabOrder(TForm *form)
{
    // Only widgets there are: one made later is put in its place then.
    std::vector<TControl *> controls;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto *c = dynamic_cast<TControl *>(form->Components(i));
        if (c && c->Parent() == form && ControlAccess::existingHandle(c) && c->TabOrder() >= 0)
            controls.push_back(c);
    }
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl *a, TControl *b) { return a->TabOrder() < b->TabOrder(); });
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(ControlAccess::existingHandle(controls[i - 1]),
                             ControlAccess::existingHandle(controls[i]));
}

void detail::applyPendingFonts(TForm *form)
{
    // The controls' first: each has a font of its own, which the window's
    // then leaves as it is, instead of each laying its text out in both.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto *c = dynamic_cast<TControl *>(form->Components(i)))
            ControlAccess::applyPendingFont(c);
    }
    ControlAccess::applyPendingFont(form);
}

void detail::fitMinimumSize(TForm *form)
{
    // Every control drawn on the form, shown now or not (the help is shown
    // later): no size of the window ever hides one. Logical pixels, so the
    // minimum scales with the screen as the controls do.
    int right = 0;
    int bottom = 0;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto *c = dynamic_cast<TControl *>(form->Components(i));
        if (c && c->Parent() == form && ControlAccess::hasWidget(c)) {
            right = std::max(right, c->Left() + c->Width() + ControlRoom);
            bottom = std::max(bottom, c->Top() + c->Height() + ControlRoom);
        }
    }
    detail::window(form)->setMinimumSize(right, bottom);
}

void detail::makeAllHandles(TForm *form)
{
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto *c = dynamic_cast<TControl *>(form->Components(i)))
            handle(c);
    }
}

} // namespace vcl
