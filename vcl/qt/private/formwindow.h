// Internal to the layer: the Qt window behind a TForm.
#pragma once

#include "private/accessible.h"
#include "private/controls.h"
#include "vcl/forms.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vcl {

class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm *form);
    ~FormWindow() override;

    TForm *form() const { return form_; }

    // The media player's picture, drawn below the canvas's text; a null image
    // clears it.
    void setVideoFrame(const QImage &frame);
    const QImage &videoFrame() const { return frame_; }
    // Where the picture is drawn: centred in the free rectangle of the client
    // area that holds it largest with its shape kept. Free is clear of every
    // visible control and of a margin around it, so that the controls stay in
    // sight and usable at any size of the window; a control that takes more
    // than half of the client area (the help text) is not kept clear of and
    // lies over the picture. Empty while there is no picture, or no room.
    QRect videoRect() const { return videoRect_; }

    // Back from minimised without focus, then flagged for the user.
    void requestAttention();

    // What screen readers get of the drawn text and of announcements.
    FormAccessibility &accessibility() { return accessibility_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showUnfocused();
    void alert();
    // Places the picture again after whatever it depends on changed (the
    // frame, the window's size, a control); where it was and where it goes
    // are painted again, so no stale part of it stays behind.
    void placeVideo(bool newPixels);
    QRect fitVideo(const QSize &shape) const;

    TForm *form_;
    QImage frame_;
    QRect videoRect_;
    const QEvent *lastKey_ = nullptr;
    QPointer<QObject> lastKeyReceiver_;
    QTimer withdrawWait_;
    int withdrawPolls_ = 0;
    bool urgent_ = false;
    FormAccessibility accessibility_{this};
};

namespace detail {

// The form's window, which is its widget.
inline FormWindow *window(const TForm *form)
{
    return handleAs<FormWindow>(form);
}

} // namespace detail

} // namespace vcl
