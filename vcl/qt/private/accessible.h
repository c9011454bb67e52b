// Internal to the layer: what assistive technology gets of a form beyond its
// controls.
#pragma once

#include "vcl/graphics.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <vector>

class QAccessibleEvent;
class QWidget;

namespace vcl {

// Where the layer's own accessibility events go: to the toolkit, and on to
// assistive technology, while the toolkit says one is listening. A test may
// hear them itself instead; null gives them back to the toolkit.
using AccessibleEventSink = void (*)(QAccessibleEvent *event);
void SetAccessibleEventSink(AccessibleEventSink sink);

// Text the window shows without a control of its own, as an element of the
// window's accessible tree. It keeps its own copy, so that it never reads a
// form that is being destroyed.
class TextElement : public QObject {
public:
    TextElement(QWidget *window, int role);

    QWidget *window() const { return window_; }
    int role() const { return role_; }
    const QString &text() const { return text_; }
    // Where the text lies, in the window's coordinates; empty for text that
    // is not drawn.
    QList<QRect> boxes() const;

    // Lines drawn on the window, one a line.
    void setLines(const std::vector<TTextOutRecord> &lines);
    void setText(const QString &text);

    // Tells assistive technology what changed since it was last told: the
    // old text removed, the new one inserted, the name changed, and the
    // element shown or hidden as it gains or loses its text. With again, an
    // unchanged text is shown afresh.
    void publish(bool again = false);

private:
    QWidget *window_;
    int role_;
    QString text_;
    std::vector<TTextOutRecord> lines_;
    QString published_;
};

// The text drawn on the form's surface, and the form's urgent announcement.
class FormAccessibility {
public:
    explicit FormAccessibility(QWidget *window);

    // The drawn text is now lines. Listeners hear of it once the current
    // handler is done, so an erase and a draw make one change.
    void surfaceChanged(const std::vector<TTextOutRecord> &lines);
    // Shown as an urgent notification until replaced; empty withdraws it.
    void announce(const QString &text);

    TextElement *surface() const { return surface_; }
    TextElement *announcement() const { return announcement_; }

private:
    void schedule();

    TextElement *surface_;
    TextElement *announcement_;
    bool scheduled_ = false;
    bool announceAgain_ = false;
};

} // namespace vcl
