#include "vcl/controls.h"

#include "vcl/forms.h"

namespace vcl {

struct TControl::Peer {};

TControl::TControl(TComponent *AOwner) : TComponent(AOwner) {}
TControl::~TControl() = default;

void TControl::SetParent(TForm *parent)
{
    parent_ = parent;
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    ApplyBounds();
}

void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    ApplyVisible();
}

void TControl::SetEnabled(bool enabled)
{
    enabled_ = enabled;
}
void TControl::SetTabOrder(int order)
{
    tabOrder_ = order;
}
void TControl::SetAccessibleName(const String &name)
{
    accessibleName_ = name;
}
void TControl::ApplyBounds() {}
void TControl::ApplyVisible() {}
void TControl::ApplyFont() {}
void TControl::placeHandle() {}

} // namespace vcl
