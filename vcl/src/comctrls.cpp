#include "vcl/comctrls.h"

#include "private/control.h"
#include "private/qtsupport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace vcl {

TRichEdit::TRichEdit(TComponent *AOwner) : TControl(AOwner)
{
    auto *edit = new QTextEdit(detail::ownerWindow(AOwner)); // owned by the control
    edit->setAcceptRichText(false);
    edit->setLineWrapMode(QTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->document()->setDocumentMargin(2);
    // Tab moves on to the next control, as in any other box, instead of
    // typing a tab that keeps the keyboard in here.
    edit->setTabChangesFocus(true);
    detail::ControlAccess::setHandle(this, edit);
}

int TRichEdit::LineCount() const
{
    const QTextDocument *document = detail::handleAs<QTextEdit>(this)->document();
    return added_ || !document->isEmpty() ? document->blockCount() : 0;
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
    QTextEdit *edit = detail::handleAs<QTextEdit>(this);
    // The caret stays where it was: the edit scrolls to it when first shown,
    // and a text shows from its top.
    const int caret = edit->textCursor().position();
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has its first paragraph.
    if (added_)
        cursor.insertBlock();
    cursor.insertText(qt::str(line));
    added_ = true;
    QTextCursor kept = edit->textCursor();
    kept.setPosition(caret);
    edit->setTextCursor(kept);
}

bool TRichEdit::ReadOnly() const
{
    return detail::handleAs<QTextEdit>(this)->isReadOnly();
}

void TRichEdit::SetReadOnly(bool readOnly)
{
    detail::handleAs<QTextEdit>(this)->setReadOnly(readOnly);
}

} // namespace vcl
