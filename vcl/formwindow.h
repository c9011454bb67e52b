// Internal to the layer: the Qt window behind a TForm.
#pragma once

#include "vcl/forms.h"

#include <QImage>
#include <QPointer>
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
    // Where video goes unless told otherwise: the client area above the
    // lowest row of controls, so those stay usable.
    QRect defaultVideoArea() const;
    QRect videoRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm *form_;
    QImage frame_;
    const QEvent *lastKey_ = nullptr;
    QPointer<QObject> lastKeyReceiver_;
};

} // namespace vcl
