#include "private/accessible.h"

#include "private/dispatch.h"
#include "private/systemdll.h"
#include "private/winstring.h"
#include "private/winsupport.h"

#include <oleacc.h>

#include <utility>

namespace vcl {

namespace {

// UI Automation's notification (Windows 10 1709 on); Wine 8 lacks it. Its
// kind and processing as uiautomationcore.h numbers them.
using HostProviderFromHwnd = HRESULT(WINAPI *)(HWND, IUnknown **);
using RaiseNotificationEvent = HRESULT(WINAPI *)(IUnknown *, int kind, int processing, BSTR text, BSTR activity);
using ClientsAreListening = BOOL(WINAPI *)();
constexpr int NotificationKindOther = 4;
constexpr int NotificationProcessingImportantMostRecent = 1;

// What the objects for screen readers are made with, in oleacc and oleaut32.
struct Oleacc {
    decltype(&CreateStdAccessibleObject) createStandard = nullptr;
    decltype(&LresultFromObject) lresultFromObject = nullptr;
    decltype(&SysAllocStringLen) allocString = nullptr;
    decltype(&SysFreeString) freeString = nullptr;
    bool usable() const { return createStandard && lresultFromObject && allocString && freeString; }
};

const Oleacc &oleacc()
{
    static const Oleacc found = [] {
        Oleacc o;
        o.createStandard = win32::systemFunction<decltype(o.createStandard)>(L"oleacc.dll",
                                                                             "CreateStdAccessibleObject");
        o.lresultFromObject = win32::systemFunction<decltype(o.lresultFromObject)>(L"oleacc.dll", "LresultFromObject");
        o.allocString = win32::systemFunction<decltype(o.allocString)>(L"oleaut32.dll", "SysAllocStringLen");
        o.freeString = win32::systemFunction<decltype(o.freeString)>(L"oleaut32.dll", "SysFreeString");
        return o;
    }();
    return found;
}

// The system's own client object for window, or null.
IAccessible *standardObject(HWND window)
{
    IAccessible *standard = nullptr;
    if (!oleacc().usable()
        || FAILED(
            oleacc().createStandard(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void **>(&standard))))
        return nullptr;
    return standard;
}

void notifyUiAutomation(HWND window, const std::wstring &text)
{
    static const auto raise = win32::systemFunction<RaiseNotificationEvent>(L"uiautomationcore.dll",
                                                                            "UiaRaiseNotificationEvent");
    static const auto host = win32::systemFunction<HostProviderFromHwnd>(L"uiautomationcore.dll",
                                                                         "UiaHostProviderFromHwnd");
    static const auto listening = win32::systemFunction<ClientsAreListening>(L"uiautomationcore.dll",
                                                                             "UiaClientsAreListening");
    if (!raise || !host || (listening && !listening()) || !oleacc().usable())
        return;
    IUnknown *provider = nullptr;
    if (FAILED(host(window, &provider)) || !provider)
        return;
    static constexpr wchar_t activityName[] = L"Galvorin.Announcement";
    const BSTR said = oleacc().allocString(text.data(), UINT(text.size()));
    const BSTR activity = oleacc().allocString(activityName, UINT(std::size(activityName) - 1));
    raise(provider, NotificationKindOther, NotificationProcessingImportantMostRecent, said, activity);
    oleacc().freeString(activity);
    oleacc().freeString(said);
    provider->Release();
}

} // namespace

// What the window shows and what has been told, shared with the client
// object, which a screen reader may hold after the window has gone.
struct FormAccessibility::State {
    HWND window;
    std::weak_ptr<State> self;
    bool alive = true;
    bool scheduled = false;
    bool announceAgain = false;
    std::vector<TTextOutRecord> lines;
    std::wstring surface, surfacePublished;
    std::wstring announcement, announcementPublished;
    IAccessible *client = nullptr;

    // The children after the controls: the drawn text, then the announcement.
    enum class Extra { None, Surface, Announcement };

    LONG controls() const
    {
        // The system's object counts the child windows as they are now.
        LONG n = 0;
        if (IAccessible *standard = standardObject(window)) {
            standard->get_accChildCount(&n);
            standard->Release();
        }
        return n;
    }
    LONG idOf(Extra e) const { return controls() + (e == Extra::Surface ? 1 : 2); }

    void schedule()
    {
        if (scheduled)
            return;
        // On the layer's own window: once the handler that changed the
        // text has returned, whatever else it changed.
        scheduled = postToUiThread([s = self] {
            if (const auto state = s.lock())
                state->publish();
        });
        if (!scheduled)
            publish();
    }

    void publish()
    {
        scheduled = false;
        if (!alive)
            return;
        publishOne(Extra::Surface, surface, surfacePublished, false);
        // After the time left, so that nothing is said over it.
        publishOne(Extra::Announcement, announcement, announcementPublished, std::exchange(announceAgain, false));
    }

    // Tells assistive technology what changed since it was last told: shown
    // as it gains its text, hidden as it loses it, its name changed. Said
    // again, an unchanged text is hidden and shown afresh.
    void publishOne(Extra which, const std::wstring &now, std::wstring &published, bool again)
    {
        if (now == published && !(again && !now.empty()))
            return;
        const std::wstring before = std::exchange(published, now);
        const LONG id = idOf(which);
        const bool fresh = before.empty() || before == now;
        if (!before.empty() && before == now)
            NotifyWinEvent(EVENT_OBJECT_HIDE, window, OBJID_CLIENT, id);
        if (!now.empty() && fresh)
            NotifyWinEvent(EVENT_OBJECT_SHOW, window, OBJID_CLIENT, id);
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, id);
        if (now.empty()) {
            NotifyWinEvent(EVENT_OBJECT_HIDE, window, OBJID_CLIENT, id);
        } else if (which == Extra::Announcement) {
            NotifyWinEvent(EVENT_SYSTEM_ALERT, window, OBJID_CLIENT, id);
            notifyUiAutomation(window, now);
        }
    }

    // Where the drawn text lies, in screen coordinates, measured as the
    // window draws it; the whole client area for the announcement.
    RECT boxOf(Extra which) const
    {
        RECT client{};
        GetClientRect(window, &client);
        RECT box = client;
        if (which == Extra::Surface && !lines.empty()) {
            box = RECT{};
            const HDC dc = GetDC(window);
            const UINT dpi = win32::dpiOf(window);
            const auto scaled = [dpi](int v) { return MulDiv(v, int(dpi), 96); };
            for (const TTextOutRecord &t : lines) {
                const LOGFONTW lf = win32::logFont(t.Font, dpi);
                const HFONT font = CreateFontIndirectW(&lf);
                const HGDIOBJ old = SelectObject(dc, font);
                const std::wstring text = win32::wide(t.Text);
                SIZE size{};
                GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
                SelectObject(dc, old);
                DeleteObject(font);
                const RECT line{scaled(t.X), scaled(t.Y), scaled(t.X) + size.cx, scaled(t.Y) + size.cy};
                UnionRect(&box, &box, &line);
            }
            ReleaseDC(window, dc);
        }
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&box), 2);
        return box;
    }
};

namespace {

using Extra = FormAccessibility::State::Extra;

// The form's client object: the system's own, with the two extra children
// answered here.
class ClientAccessible final : public IAccessible {
public:
    ClientAccessible(std::shared_ptr<FormAccessibility::State> state, IAccessible *standard)
        : state_(std::move(state)), standard_(standard)
    {}
    ~ClientAccessible() { standard_->Release(); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: as the system's object
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override { return standard_->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo **t) override
    {
        return standard_->GetTypeInfo(i, l, t);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR *n, UINT c, LCID l, DISPID *d) override
    {
        return standard_->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS *p, VARIANT *v, EXCEPINFO *e,
                                     UINT *a) override
    {
        return standard_->Invoke(d, r, l, f, p, v, e, a);
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override
    {
        return gone() ? CO_E_OBJNOTCONNECTED : standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long *count) override
    {
        if (!count)
            return E_POINTER;
        if (gone())
            return CO_E_OBJNOTCONNECTED;
        const HRESULT hr = standard_->get_accChildCount(count);
        if (SUCCEEDED(hr))
            *count += 2;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        switch (extra(child)) {
        case Which::Gone:
            return CO_E_OBJNOTCONNECTED;
        case Which::Other:
            return standard_->get_accChild(child, out);
        default:
            return S_FALSE; // a simple element, answered by its parent
        }
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        switch (extra(child)) {
        case Which::Gone:
            return CO_E_OBJNOTCONNECTED;
        case Which::Surface:
            return text(state_->surface, name);
        case Which::Announcement:
            return text(state_->announcement, name);
        default:
            return standard_->get_accName(child, name);
        }
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override
    {
        return ours(child) ? none(value) : forward(child, &IAccessible::get_accValue, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *text) override
    {
        return ours(child) ? none(text) : forward(child, &IAccessible::get_accDescription, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override
    {
        if (!role)
            return E_POINTER;
        const Which w = extra(child);
        if (w == Which::Gone)
            return CO_E_OBJNOTCONNECTED;
        if (w == Which::Other)
            return standard_->get_accRole(child, role);
        role->vt = VT_I4;
        role->lVal = w == Which::Surface ? ROLE_SYSTEM_STATICTEXT : ROLE_SYSTEM_ALERT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *st) override
    {
        if (!st)
            return E_POINTER;
        const Which w = extra(child);
        if (w == Which::Gone)
            return CO_E_OBJNOTCONNECTED;
        if (w == Which::Other)
            return standard_->get_accState(child, st);
        const std::wstring &shown = w == Which::Surface ? state_->surface : state_->announcement;
        st->vt = VT_I4;
        st->lVal = STATE_SYSTEM_READONLY;
        if (shown.empty() || !IsWindowVisible(state_->window))
            st->lVal |= STATE_SYSTEM_INVISIBLE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *help) override
    {
        return ours(child) ? none(help) : forward(child, &IAccessible::get_accHelp, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, long *topic) override
    {
        if (ours(child)) {
            if (file)
                *file = nullptr;
            return DISP_E_MEMBERNOTFOUND;
        }
        return gone() ? CO_E_OBJNOTCONNECTED : standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *keys) override
    {
        return ours(child) ? none(keys) : forward(child, &IAccessible::get_accKeyboardShortcut, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *focus) override
    {
        return gone() ? CO_E_OBJNOTCONNECTED : standard_->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *selection) override
    {
        return gone() ? CO_E_OBJNOTCONNECTED : standard_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override
    {
        return ours(child) ? none(action) : forward(child, &IAccessible::get_accDefaultAction, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        if (ours(child))
            return DISP_E_MEMBERNOTFOUND;
        return gone() ? CO_E_OBJNOTCONNECTED : standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long *x, long *y, long *w, long *h, VARIANT child) override
    {
        const Which which = extra(child);
        if (which == Which::Gone)
            return CO_E_OBJNOTCONNECTED;
        if (which == Which::Other)
            return standard_->accLocation(x, y, w, h, child);
        if (!x || !y || !w || !h)
            return E_POINTER;
        const RECT r = state_->boxOf(which == Which::Surface ? Extra::Surface : Extra::Announcement);
        *x = r.left;
        *y = r.top;
        *w = r.right - r.left;
        *h = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT *end) override
    {
        if (ours(start)) {
            if (end)
                end->vt = VT_EMPTY;
            return S_FALSE;
        }
        return gone() ? CO_E_OBJNOTCONNECTED : standard_->accNavigate(dir, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT *at) override
    {
        if (!at)
            return E_POINTER;
        if (gone())
            return CO_E_OBJNOTCONNECTED;
        const HRESULT hr = standard_->accHitTest(x, y, at);
        // The window itself: on the drawn text, that text.
        if (hr == S_OK && at->vt == VT_I4 && at->lVal == CHILDID_SELF && !state_->surface.empty()) {
            const RECT r = state_->boxOf(Extra::Surface);
            if (PtInRect(&r, POINT{x, y}))
                at->lVal = state_->idOf(Extra::Surface);
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        if (ours(child))
            return DISP_E_MEMBERNOTFOUND;
        return gone() ? CO_E_OBJNOTCONNECTED : standard_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    enum class Which { Gone, Other, Surface, Announcement };

    bool gone() const { return !state_->alive; }

    Which extra(const VARIANT &child) const
    {
        if (gone())
            return Which::Gone;
        if (child.vt != VT_I4 || child.lVal <= 0)
            return Which::Other;
        if (child.lVal == state_->idOf(Extra::Surface))
            return Which::Surface;
        if (child.lVal == state_->idOf(Extra::Announcement))
            return Which::Announcement;
        return Which::Other;
    }
    bool ours(const VARIANT &child) const
    {
        const Which w = extra(child);
        return w == Which::Surface || w == Which::Announcement;
    }

    static HRESULT text(const std::wstring &s, BSTR *out)
    {
        if (s.empty())
            return S_FALSE;
        *out = oleacc().allocString(s.data(), UINT(s.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT none(BSTR *out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT forward(VARIANT child, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR *), BSTR *out)
    {
        return gone() ? CO_E_OBJNOTCONNECTED : (standard_->*get)(child, out);
    }

    std::shared_ptr<FormAccessibility::State> state_;
    IAccessible *standard_;
    LONG refs_ = 1;
};

} // namespace

FormAccessibility::FormAccessibility(HWND window) : state_(std::make_shared<State>())
{
    state_->window = window;
    state_->self = state_;
    detail::makeWorkWindow();
}

FormAccessibility::~FormAccessibility()
{
    state_->alive = false;
    if (state_->client)
        state_->client->Release();
}

void FormAccessibility::surfaceChanged(const std::vector<TTextOutRecord> &lines)
{
    state_->lines = lines;
    std::wstring text;
    for (const TTextOutRecord &t : lines) {
        if (!text.empty())
            text += L'\n';
        text += win32::wide(t.Text);
    }
    state_->surface = std::move(text);
    state_->schedule();
}

void FormAccessibility::announce(const String &text)
{
    state_->announcement = win32::wide(text);
    state_->announceAgain = true;
    state_->schedule();
}

bool FormAccessibility::getObject(WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    if (static_cast<LONG>(lParam) != OBJID_CLIENT)
        return false;
    if (!state_->client) {
        IAccessible *standard = standardObject(state_->window);
        if (!standard)
            return false;
        state_->client = new ClientAccessible(state_, standard);
    }
    result = oleacc().lresultFromObject(__uuidof(IAccessible), wParam, state_->client);
    return true;
}

const std::wstring &FormAccessibility::surfaceText() const
{
    return state_->surface;
}

const std::wstring &FormAccessibility::announcement() const
{
    return state_->announcement;
}

} // namespace vcl
