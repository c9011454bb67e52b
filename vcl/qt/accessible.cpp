#include "private/accessible.h"

#include "private/forms.h"
#include "private/formwindow.h"
#include "private/qtsupport.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPointer>
#include <QWidget>

#include <array>

namespace vcl {

namespace {

// A form's text element as assistive technology sees it: static text, or a
// notification, whose name and text are what the window shows.
class TextElementAccessible : public QAccessibleObject, public QAccessibleTextInterface {
public:
    explicit TextElementAccessible(TextElement *element) : QAccessibleObject(element), element_(element) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(element_->window()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QWindow *window() const override { return element_->window()->windowHandle(); }

    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? element_->text() : QString(); }
    QAccessible::Role role() const override { return QAccessible::Role(element_->role()); }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = element_->text().isEmpty() || !element_->window()->isVisible();
        return s;
    }
    QRect rect() const override
    {
        const QWidget *w = element_->window();
        QRect r;
        const QList<QRect> boxes = element_->boxes();
        for (const QRect &box : boxes)
            r |= box;
        if (boxes.isEmpty())
            r = w->rect();
        return QRect(w->mapToGlobal(r.topLeft()), r.size());
    }

    // Read only: no caret, no selection.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return element_->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(element_->text().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint &point) const override { return rect().contains(point) ? 0 : -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    TextElement *element_;
};

// The window: its controls, then the text drawn on it and its announcement.
class FormWindowAccessible : public QAccessibleWidget {
public:
    explicit FormWindowAccessible(FormWindow *window)
        : QAccessibleWidget(window, QAccessible::Window), extras_{window->accessibility().surface(),
                                                                  window->accessibility().announcement()}
    {}

    int childCount() const override
    {
        makeControls();
        return QAccessibleWidget::childCount() + int(extras().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        makeControls();
        const int controls = QAccessibleWidget::childCount();
        if (index < controls)
            return QAccessibleWidget::child(index);
        const QList<QObject *> more = extras();
        return index - controls < more.size() ? QAccessible::queryAccessibleInterface(more[index - controls]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        makeControls();
        const QList<QObject *> more = extras();
        if (child && more.contains(child->object()))
            return QAccessibleWidget::childCount() + int(more.indexOf(child->object()));
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    // Whoever walks the window sees every control, hidden ones too, though
    // a hidden one may have had no widget yet. The window's own interface is
    // asked for whenever it is shown, screen reader or not: only the walk
    // makes them.
    void makeControls() const
    {
        if (auto *window = static_cast<FormWindow *>(widget()))
            detail::makeAllHandles(window->form());
    }

    // Gone with the window's children, before the window itself.
    QList<QObject *> extras() const
    {
        QList<QObject *> result;
        for (const QPointer<TextElement> &e : extras_) {
            if (e)
                result.append(e.data());
        }
        return result;
    }

    std::array<QPointer<TextElement>, 2> extras_;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *element = dynamic_cast<TextElement *>(object))
        return new TextElementAccessible(element);
    if (auto *window = dynamic_cast<FormWindow *>(object))
        return new FormWindowAccessible(window);
    return nullptr;
}

AccessibleEventSink eventSink = nullptr;

bool listening()
{
    return eventSink || QAccessible::isActive();
}

void send(QAccessibleEvent &&event)
{
    if (eventSink)
        eventSink(&event);
    else
        QAccessible::updateAccessibility(&event);
}

} // namespace

void SetAccessibleEventSink(AccessibleEventSink sink)
{
    eventSink = sink;
}

// ---------------------------------------------------------------- TextElement

TextElement::TextElement(QWidget *window, int role) : QObject(window), window_(window), role_(role) {}

QList<QRect> TextElement::boxes() const
{
    QList<QRect> result;
    for (const TTextOutRecord &t : lines_) {
        // As the window's paint measures it.
        const QFontMetrics fm(qt::font(t.Font));
        result.append(QRect(t.X, t.Y, fm.horizontalAdvance(qt::str(t.Text)), fm.height()));
    }
    return result;
}

void TextElement::setLines(const std::vector<TTextOutRecord> &lines)
{
    lines_ = lines;
    QStringList texts;
    for (const TTextOutRecord &t : lines_)
        texts.append(qt::str(t.Text));
    text_ = texts.join(QLatin1Char('\n'));
}

void TextElement::setText(const QString &text)
{
    lines_.clear();
    text_ = text;
}

void TextElement::publish(bool again)
{
    if (text_ == published_ && !(again && !text_.isEmpty()))
        return;
    QString before = std::exchange(published_, text_);
    if (!listening())
        return;
    if (before == text_) {
        // Said again: withdrawn and shown afresh.
        send(QAccessibleEvent(this, QAccessible::ObjectHide));
        before.clear();
    }
    if (before.isEmpty())
        send(QAccessibleEvent(this, QAccessible::ObjectShow));
    else
        send(QAccessibleTextRemoveEvent(this, 0, before));
    if (!text_.isEmpty())
        send(QAccessibleTextInsertEvent(this, 0, text_));
    send(QAccessibleEvent(this, QAccessible::NameChanged));
    if (text_.isEmpty())
        send(QAccessibleEvent(this, QAccessible::ObjectHide));
}

// ---------------------------------------------------------------- FormAccessibility

FormAccessibility::FormAccessibility(QWidget *window)
{
    // Asked before the toolkit's own factory, which a new application
    // object installs again.
    QAccessible::removeFactory(factory);
    QAccessible::installFactory(factory);

    surface_ = new TextElement(window, QAccessible::StaticText);
    surface_->setObjectName(QStringLiteral("drawn text"));
    announcement_ = new TextElement(window, QAccessible::Notification);
    announcement_->setObjectName(QStringLiteral("announcement"));
}

void FormAccessibility::surfaceChanged(const std::vector<TTextOutRecord> &lines)
{
    surface_->setLines(lines);
    if (listening())
        schedule();
    else
        surface_->publish(); // keeps count, tells nobody
}

void FormAccessibility::announce(const QString &text)
{
    announcement_->setText(text);
    announceAgain_ = true;
    schedule();
}

void FormAccessibility::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        surface_,
        [this] {
            scheduled_ = false;
            surface_->publish();
            // After the time left, so that nothing is said over it.
            announcement_->publish(std::exchange(announceAgain_, false));
        },
        Qt::QueuedConnection);
}

} // namespace vcl
