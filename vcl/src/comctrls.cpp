#include "vcl/comctrls.h"

#include "private/qtsupport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace vcl {

TRichEdit::TRichEdit(TComponent *AOwner) : TControl(AOwner), edit_(new QTextEdit(OwnerWindow(AOwner)))
{
    edit_->setAcceptRichText(false);
    edit_->setLineWrapMode(QTextEdit::WidgetWidth);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->document()->setDocumentMargin(2);
    // Tab moves on to the next control, as in any other box, instead of
    // typing a tab that keeps the keyboard in here.
    edit_->setTabChangesFocus(true);
    SetHandle(edit_);
}

int TRichEdit::LineCount() const
{
    return added_ || !edit_->document()->isEmpty() ? edit_->document()->blockCount() : 0;
}

String TRichEdit::Line(int index) const
{
    const QTextBlock block = edit_->document()->findBlockByNumber(index);
    if (!block.isValid())
        throw EStringListError::IndexOutOfBounds(index);
    return qt::str(block.text());
}

void TRichEdit::AddLine(const String &line)
{
    // The caret stays where it was: the edit scrolls to it when first shown,
    // and a text shows from its top.
    const int caret = edit_->textCursor().position();
    QTextCursor cursor(edit_->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has its first paragraph.
    if (added_)
        cursor.insertBlock();
    cursor.insertText(qt::str(line));
    added_ = true;
    QTextCursor kept = edit_->textCursor();
    kept.setPosition(caret);
    edit_->setTextCursor(kept);
}

bool TRichEdit::ReadOnly() const
{
    return edit_->isReadOnly();
}

void TRichEdit::SetReadOnly(bool readOnly)
{
    edit_->setReadOnly(readOnly);
}

} // namespace vcl
