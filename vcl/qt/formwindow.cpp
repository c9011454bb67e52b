// The Qt window behind a form: painting, where the video goes, closing, key
// preview, and coming back from minimised for the alarm.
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

// Room kept between the picture and a control.
constexpr int VideoMargin = 8;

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
    const QSize shape = frame_.size();
    frame_ = frame;
    if (hadFrame && frame_.size() == shape)
        update(videoRect_); // the next frame of the clip: where the last one was
    else if (hadFrame || !frame_.isNull())
        placeVideo(true);
}

void FormWindow::placeVideo(bool newPixels)
{
    const QRect before = videoRect_;
    videoRect_ = frame_.isNull() ? QRect() : fitVideo(frame_.size());
    if (newPixels || videoRect_ != before)
        update(before.united(videoRect_));
}

QRect FormWindow::fitVideo(const QSize &shape) const
{
    const QRect client = rect();
    const qint64 clientArea = qint64(client.width()) * client.height();
    QList<QRect> taken;
    QList<int> xs{client.left(), client.right() + 1};
    QList<int> ys{client.top(), client.bottom() + 1};
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect at = child->geometry() & client;
        if (child->isWindow() || !child->isVisibleTo(this) || at.isEmpty())
            continue;
        // A panel shown over the window (the help text) lies over the
        // picture instead: kept clear of, it would leave the picture no room.
        if (2 * qint64(at.width()) * at.height() > clientArea)
            continue;
        const QRect r = at.adjusted(-VideoMargin, -VideoMargin, VideoMargin, VideoMargin);
        taken.append(r);
        xs << std::max(r.left(), client.left()) << std::min(r.right() + 1, client.right() + 1);
        ys << std::max(r.top(), client.top()) << std::min(r.bottom() + 1, client.bottom() + 1);
    }
    // The largest free rectangles have every edge on the window's edge or
    // on a control's margin: try each, keep the one the picture fills most.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    QRect best;
    qint64 bestArea = 0;
    for (qsizetype left = 0; left < xs.size(); ++left) {
        for (qsizetype right = left + 1; right < xs.size(); ++right) {
            for (qsizetype top = 0; top < ys.size(); ++top) {
                for (qsizetype bottom = top + 1; bottom < ys.size(); ++bottom) {
                    const QRect free(QPoint(xs[left], ys[top]), QPoint(xs[right] - 1, ys[bottom] - 1));
                    // Reaching further down overlaps that control all the same.
                    if (std::any_of(taken.begin(), taken.end(), [&](const QRect &t) { return t.intersects(free); }))
                        break;
                    const QSize size = shape.scaled(free.size(), Qt::KeepAspectRatio);
                    const qint64 area = qint64(size.width()) * size.height();
                    if (area > bestArea) {
                        bestArea = area;
                        best = QRect(free.x() + (free.width() - size.width()) / 2,
                                     free.y() + (free.height() - size.height()) / 2, size.width(), size.height());
                    }
                }
            }
        }
    }
    return best;
}

void FormWindow::showEvent(QShowEvent *event)
{
    // Before the first paint: the controls' fonts as the layout left them.
    detail::applyPendingFonts(form_);
    QWidget::showEvent(event);
}

void FormWindow::resizeEvent(QResizeEvent *event)
{
    placeVideo(false);
    QWidget::resizeEvent(event);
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
        p.drawImage(videoRect_, frame_);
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
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // A control shown, hidden or moved may free room for the picture or
        // want some of it.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->parentWidget() == this)
            placeVideo(false);
        return false;
    case QEvent::ChildRemoved: // a control destroyed
        if (watched == this)
            placeVideo(false);
        return false;
    default:
        break;
    }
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
