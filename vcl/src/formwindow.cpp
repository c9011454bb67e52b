// The Qt window behind a form: painting, closing, key preview, and coming
// back from minimised for the alarm.
#include "private/formwindow.h"

#include "private/appicon.h"
#include "private/dispatch.h"
#include "private/forms.h"
#include "private/qtsupport.h"
#include "private/x11window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <algorithm>

namespace vcl {

namespace {

// Built in, so that it is the same wherever the program runs from.
QIcon appIcon()
{
    QIcon icon;
    for (const appicon::Image &image : appicon::images) {
        // Wraps the built-in pixels: in the form a pixmap keeps, so nothing
        // is copied or converted.
        const QImage pixels(reinterpret_cast<const uchar *>(image.pixels), image.size, image.size,
                            image.size * int(sizeof *image.pixels), QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}

// Every size is rendered for the window manager when the icon is given, so
// that waits until the first window is on screen.
void giveIconAfterThisPaint()
{
    static bool given = false;
    if (given)
        return;
    given = true;
    QMetaObject::invokeMethod(
        qApp, [] { QGuiApplication::setWindowIcon(appIcon()); }, Qt::QueuedConnection);
}

// How long a hidden window may take the window manager to let go of.
constexpr int WithdrawPollMs = 10;
constexpr int WithdrawPolls = 100;

// The window manager dance and the urgency hint are X11's.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

FormWindow::FormWindow(TForm *form) : form_(form)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    qApp->installEventFilter(this);
    withdrawWait_.setInterval(WithdrawPollMs);
    QObject::connect(&withdrawWait_, &QTimer::timeout, this, [this] {
        if (x11::withdrawn(this) || ++withdrawPolls_ >= WithdrawPolls)
            showUnfocused();
    });
}

FormWindow::~FormWindow()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void FormWindow::requestAttention()
{
    if (!onX11()) {
        // Nothing to withdraw from: a Wayland client can neither un-minimise
        // itself nor learn that it was minimised, and taking the window down
        // and up again would only lose its place and size there.
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        alert();
        return;
    }
    if (!isMinimized()) {
        alert();
        return;
    }
    // Un-minimising activates the window on common window managers, taking
    // the keyboard from whatever the user is typing in. Withdrawn, and
    // shown again once the manager has let go, it comes back as a window
    // that asked not to be focused.
    hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    withdrawPolls_ = 0;
    withdrawWait_.start();
}

void FormWindow::showUnfocused()
{
    withdrawWait_.stop();
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (QWindow *w = windowHandle())
        w->setProperty("_q_showWithoutActivating", true); // what Qt's X11 code reads
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (QWindow *w = windowHandle())
        w->setProperty("_q_showWithoutActivating", QVariant());
    alert();
}

void FormWindow::alert()
{
    // Both do nothing when the user is looking at the window already.
    // Off X11 alert() is the whole request: from Qt 6.6 on, Wayland makes it
    // an xdg-activation token the compositor shows as wanting attention (6.4
    // does nothing). Asking to be activated instead would take the keyboard,
    // which the X11 path takes care not to do.
    QApplication::alert(this);
    if (onX11() && !isActiveWindow()) {
        x11::setUrgent(this, true);
        urgent_ = true;
    }
}

void FormWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && urgent_) {
        x11::setUrgent(this, false);
        urgent_ = false;
    }
    QWidget::changeEvent(event);
}

void FormWindow::setVideoFrame(const QImage &frame)
{
    const bool hadFrame = !frame_.isNull();
    const QRect before = videoRect().united(videoArea());
    frame_ = frame;
    if (hadFrame || !frame_.isNull())
        update(before.united(videoRect()).united(videoArea()));
}

QRect FormWindow::videoArea() const
{
    int bottom = height();
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisibleTo(this) && child->y() > height() / 2)
            bottom = std::min(bottom, child->y() - 8);
    }
    return QRect(0, 0, width(), std::max(0, bottom));
}

QRect FormWindow::videoRect() const
{
    if (frame_.isNull())
        return {};
    const QRect area = videoArea();
    QSize size = frame_.size();
    size.scale(area.size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(area.center());
    return r;
}

void FormWindow::showEvent(QShowEvent *event)
{
    // Before the first paint: the controls' fonts as the layout left them.
    detail::applyPendingFonts(form_);
    QWidget::showEvent(event);
}

void FormWindow::paintEvent(QPaintEvent *event)
{
    giveIconAfterThisPaint();
    QPainter p(this);
    p.setClipRegion(event->region());
    p.fillRect(rect(), qt::color(form_->Color(), palette()));
    if (!frame_.isNull()) {
        // Unsmoothed: filtering every frame costs more CPU than the picture of
        // an alarm is worth.
        p.drawImage(videoRect(), frame_);
    }
    for (const TTextOutRecord &t : form_->Canvas()->TextOuts()) {
        const QFont f = qt::font(t.Font);
        const QFontMetrics fm(f);
        const QString text = qt::str(t.Text);
        const QRect box(t.X, t.Y, fm.horizontalAdvance(text), fm.height());
        p.fillRect(box, qt::color(t.Background, palette()));
        p.setFont(f);
        p.setPen(qt::color(t.Font.Color, palette()));
        p.drawText(t.X, t.Y + fm.ascent(), text);
    }
}

void FormWindow::closeEvent(QCloseEvent *event)
{
    TCloseAction action = TCloseAction::caFree;
    if (form_->OnClose)
        Dispatch([&] { form_->OnClose(form_, action); });
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (Application->MainForm() == form_) {
        SetEnding(true);
        QCoreApplication::quit();
    }
}

bool FormWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        lastKey_ = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !form_->KeyPreview() || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w->window() != this)
        return false;
    // Qt offers an unaccepted key to each parent in turn; the form sees it once.
    if (event == lastKey_ && lastKeyReceiver_ && w->isAncestorOf(static_cast<QWidget *>(lastKeyReceiver_.data()))) {
        lastKeyReceiver_ = w;
        return false;
    }
    lastKey_ = event;
    lastKeyReceiver_ = w;
    auto *ke = static_cast<QKeyEvent *>(event);
    WORD key = qt::virtualKey(ke);
    const TShiftState shift = qt::shiftState(ke->modifiers());
    if (form_->OnKeyDown)
        Dispatch([&] { form_->OnKeyDown(form_, key, shift); });
    return false; // the key goes on to the focused control
}

} // namespace vcl
