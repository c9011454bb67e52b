// The base of every visible control: position, size, visibility, font, tab order.
#pragma once

#include "vcl/graphics.h"

#include <memory>

namespace vcl {

class TForm;
namespace detail {
struct ControlAccess;
}

class TControl : public TComponent {
public:
    explicit TControl(TComponent *AOwner);
    ~TControl() override;

    TForm *Parent() const { return parent_; }
    void SetParent(TForm *parent);

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);
    TFont *Font() { return &font_; }
    // What a screen reader says for the control. Empty leaves the toolkit's
    // own name, which for a button is its caption.
    const String &AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(const String &name);

protected:
    virtual void ApplyBounds();
    virtual void ApplyVisible();
    // Gives the widget the font, at once if the window shows, else once it does.
    void ApplyFont();

private:
    friend struct detail::ControlAccess;
    void placeHandle();
    // The toolkit's widget, once the control has one.
    struct Peer;
    std::unique_ptr<Peer> peer_;
    TForm *parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    int tabOrder_ = -1;
    TFont font_;
    String accessibleName_;
};

} // namespace vcl
