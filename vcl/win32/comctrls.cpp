#include "vcl/comctrls.h"

namespace vcl {

TRichEdit::TRichEdit(TComponent *AOwner) : TControl(AOwner) {}
int TRichEdit::LineCount() const
{
    return int(pending_.size());
}
String TRichEdit::Line(int index) const
{
    return pending_.at(std::size_t(index));
}
void TRichEdit::AddLine(const String &line)
{
    pending_.push_back(line);
}
bool TRichEdit::ReadOnly() const
{
    return true;
}

} // namespace vcl
