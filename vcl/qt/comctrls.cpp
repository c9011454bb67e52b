#include "vcl/comctrls.h"

#include "private/comctrls.h"
#include "private/controls.h"
#include "private/qtsupport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <utility>

namespace vcl {

namespace {

void insertLine(QTextEdit *edit, bool &added, const String &line)
{
    // The caret stays where it was: the edit scrolls to it when first shown,
    // and a text shows from its top.
    const int caret = edit->textCursor().position();
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has its first paragraph.
    if (added)
        cursor.insertBlock();
    cursor.insertText(qt::str(line));
    added = true;
    QTextCursor kept = edit->textCursor();
    kept.setPosition(caret);
    edit->setTextCursor(kept);
}

} // namespace

TRichEdit::TRichEdit(TComponent *AOwner) : TControl(AOwner)
{
    // The box starts hidden (the help text): laying out its text and loading
    // its font would only slow the window's first paint.
    detail::ControlAccess::setHandleLater(this, [this, AOwner] {
        auto *edit = new QTextEdit(detail::ownerWindow(AOwner)); // owned by the control
        edit->setAcceptRichText(false);
        edit->setLineWrapMode(QTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->document()->setDocumentMargin(2);
        // Tab moves on to the next control, as in any other box, instead of
        // typing a tab that keeps the keyboard in here.
        edit->setTabChangesFocus(true);
        for (const String &line : std::exchange(pending_, {}))
            insertLine(edit, added_, line);
        return edit;
    });
}

String TRichEdit::Line(int index) const
{
    const QTextBlock block = detail::handleAs<QTextEdit>(this)->document()->findBlockByNumber(index);
    if (!block.isValid())
        throw EStringListError::IndexOutOfBounds(index);
    return qt::str(block.text());
}

void TRichEdit::AddLine(const String &line)
{
    if (auto *edit = static_cast<QTextEdit *>(detail::ControlAccess::existingHandle(this)))
        insertLine(edit, added_, line);
    else
        pending_.push_back(line);
}

namespace detail {

struct RichEditAccess {
    static bool added(const TRichEdit &edit) { return edit.added_; }
};

int lineCount(const TRichEdit &edit)
{
    const QTextDocument *document = handleAs<QTextEdit>(&edit)->document();
    return RichEditAccess::added(edit) || !document->isEmpty() ? document->blockCount() : 0;
}

} // namespace detail

} // namespace vcl
