#include "vcl/comctrls.h"

#include "private/control.h"
#include "private/qtsupport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace vcl {

namespace {

QTextEdit *textEdit(const TRichEdit *r)
{
    return static_cast<QTextEdit *>(detail::handle(r));
}

} // namespace

TRichEdit::TRichEdit(TComponent *AOwner) : TControl(AOwner)
{
    auto *edit_ = new QTextEdit(detail::ownerWindow(AOwner)); // owned by the control
    edit_->setAcceptRichText(false);
    edit_->setLineWrapMode(QTextEdit::WidgetWidth);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->document()->setDocumentMargin(2);
    // Tab moves on to the next control, as in any other box, instead of
    // typing a tab that keeps the keyboard in here.
    edit_->setTabChangesFocus(true);
    detail::ControlAccess::setHandle(this, edit_);
}

int TRichEdit::LineCount() const
{
    return added_ || !textEdit(this)->document()->isEmpty() ? textEdit(this)->document()->blockCount() : 0;
}

String TRichEdit::Line(int index) const
{
    const QTextBlock block = textEdit(this)->document()->findBlockByNumber(index);
    if (!block.isValid())
        throw EStringListError::IndexOutOfBounds(index);
    return qt::str(block.text());
}

void TRichEdit::AddLine(const String &line)
{
    // The caret stays where it was: the edit scrolls to it when first shown,
    // and a text shows from its top.
    const int caret = textEdit(this)->textCursor().position();
    QTextCursor cursor(textEdit(this)->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has its first paragraph.
    if (added_)
        cursor.insertBlock();
    cursor.insertText(qt::str(line));
    added_ = true;
    QTextCursor kept = textEdit(this)->textCursor();
    kept.setPosition(caret);
    textEdit(this)->setTextCursor(kept);
}

bool TRichEdit::ReadOnly() const
{
    return textEdit(this)->isReadOnly();
}

void TRichEdit::SetReadOnly(bool readOnly)
{
    textEdit(this)->setReadOnly(readOnly);
}

} // namespace vcl
