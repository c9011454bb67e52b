#include "media/session.h"

#include "media/framework.h"
#include "private/winstring.h"

#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace vcl::media {

namespace {

// The framework's threads hand over through this message to the session's
// own window; the window's thread then reads the mailbox.
constexpr UINT WM_MAILBOX = WM_APP + 0x4D46;
// How long closing waits for the framework's threads to let go of the clip.
constexpr DWORD CloseWaitMs = 5000;

// What came from the framework's threads, for the session's thread.
struct Note {
    enum Kind { Resolved, Event } kind = Event;
    MediaEventType type = MEUnknown;
    HRESULT status = S_OK;
    UINT32 topology = 0;
    ComPtr<IUnknown> object;
};

// Shared by the session and the framework's callbacks, which may outlive it.
struct Mailbox {
    std::mutex lock;
    // Null once the session has gone: nothing is handed over any more.
    HWND window = nullptr;
    std::deque<Note> notes;
    Frame frame;
    bool posted = false;
    // Set when the session says it has closed.
    HANDLE closed = nullptr;

    Mailbox() : closed(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Mailbox()
    {
        if (closed)
            CloseHandle(closed);
    }

    // Under the lock.
    void wake()
    {
        if (window && !posted && PostMessageW(window, WM_MAILBOX, 0, 0))
            posted = true;
    }
    void put(Note note)
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!window)
            return;
        notes.push_back(std::move(note));
        wake();
    }
};

// The least of IUnknown for the callbacks below, which live as long as
// whoever holds them.
template <class Interface>
class Unknown : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface) || also(iid)) {
            *out = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~Unknown() = default;
    virtual bool also(REFIID) const { return false; }

private:
    std::atomic<ULONG> refs_{1};
};

// Takes the session's events as they come, on the framework's thread, and
// hands them over.
class EventPump final : public Unknown<IMFAsyncCallback> {
public:
    EventPump(std::shared_ptr<Mailbox> mailbox, ComPtr<IMFMediaSession> session)
        : mailbox_(std::move(mailbox)), session_(std::move(session))
    {}
    STDMETHODIMP GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(IMFAsyncResult *result) override
    {
        ComPtr<IMFMediaEvent> event;
        if (FAILED(session_->EndGetEvent(result, &event)))
            return S_OK; // shut down
        Note note;
        event->GetType(&note.type);
        event->GetStatus(&note.status);
        if (note.type == MESessionTopologyStatus)
            event->GetUINT32(MF_EVENT_TOPOLOGY_STATUS, &note.topology);
        if (note.type == MESessionClosed) {
            SetEvent(mailbox_->closed);
            return S_OK; // the last event
        }
        mailbox_->put(std::move(note));
        session_->BeginGetEvent(this, nullptr);
        return S_OK;
    }

private:
    std::shared_ptr<Mailbox> mailbox_;
    ComPtr<IMFMediaSession> session_;
};

// Hands over the media source made from the clip.
class Resolved final : public Unknown<IMFAsyncCallback> {
public:
    Resolved(std::shared_ptr<Mailbox> mailbox, ComPtr<IMFSourceResolver> resolver)
        : mailbox_(std::move(mailbox)), resolver_(std::move(resolver))
    {}
    STDMETHODIMP GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(IMFAsyncResult *result) override
    {
        Note note;
        note.kind = Note::Resolved;
        MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
        note.status = resolver_->EndCreateObjectFromByteStream(result, &type, &note.object);
        const std::lock_guard<std::mutex> hold(mailbox_->lock);
        if (!mailbox_->window) {
            // The session went while the clip was being opened.
            ComPtr<IMFMediaSource> source;
            if (note.object && SUCCEEDED(note.object.As(&source)))
                source->Shutdown();
            return S_OK;
        }
        mailbox_->notes.push_back(std::move(note));
        mailbox_->wake();
        return S_OK;
    }

private:
    std::shared_ptr<Mailbox> mailbox_;
    ComPtr<IMFSourceResolver> resolver_;
};

// Copies each picture the grabber is given, on the framework's thread, and
// hands over the latest.
class Grabber final : public Unknown<IMFSampleGrabberSinkCallback> {
public:
    Grabber(std::shared_ptr<Mailbox> mailbox, int width, int height, unsigned turn)
        : mailbox_(std::move(mailbox)), width_(width), height_(height), turn_(turn)
    {}
    STDMETHODIMP OnClockStart(MFTIME, LONGLONG) override { return S_OK; }
    STDMETHODIMP OnClockStop(MFTIME) override { return S_OK; }
    STDMETHODIMP OnClockPause(MFTIME) override { return S_OK; }
    STDMETHODIMP OnClockRestart(MFTIME) override { return S_OK; }
    STDMETHODIMP OnClockSetRate(MFTIME, float) override { return S_OK; }
    STDMETHODIMP OnSetPresentationClock(IMFPresentationClock *) override { return S_OK; }
    STDMETHODIMP OnShutdown() override { return S_OK; }
    STDMETHODIMP OnProcessSample(REFGUID, DWORD, LONGLONG, LONGLONG, const BYTE *data, DWORD size) override
    {
        const std::size_t row = std::size_t(width_) * 4;
        if (width_ <= 0 || height_ <= 0 || size < row * std::size_t(height_))
            return S_OK; // not the pictures asked for
        // The samples' buffers need not be aligned for 32-bit reads.
        const std::size_t count = std::size_t(width_) * std::size_t(height_);
        std::unique_ptr<std::uint32_t[]> copy(new std::uint32_t[count]);
        std::memcpy(copy.get(), data, row * std::size_t(height_));
        Frame frame = turn_ ? turned(copy.get(), width_, height_, turn_)
                            : Frame{width_, height_, std::shared_ptr<const std::uint32_t[]>(std::move(copy))};
        const std::lock_guard<std::mutex> hold(mailbox_->lock);
        mailbox_->frame = std::move(frame);
        mailbox_->wake();
        return S_OK;
    }

protected:
    bool also(REFIID iid) const override { return iid == __uuidof(IMFClockStateSink); }

private:
    std::shared_ptr<Mailbox> mailbox_;
    int width_;
    int height_;
    unsigned turn_;
};

const wchar_t *const WindowClass = L"GalvorinMediaSession";

HWND makeWindow(WNDPROC proc, void *session)
{
    static const ATOM atom = [proc] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = WindowClass;
        return RegisterClassW(&wc);
    }();
    if (!atom)
        return nullptr;
    return CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           session);
}

String trimmed(String text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

String errorText(long hr)
{
    wchar_t *buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, DWORD(hr), 0,
                             reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (!n) {
        // The framework's own codes are described in a file of their own.
        static const HMODULE texts = LoadLibraryExW(L"mferror.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (texts)
            n = FormatMessageW(flags | FORMAT_MESSAGE_FROM_HMODULE, texts, DWORD(hr), 0,
                               reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    }
    if (!n)
        return {};
    String text = win32::utf8(buffer, n);
    LocalFree(buffer);
    return trimmed(text);
}

unsigned uprightTurn(IMFMediaType *type)
{
    UINT32 rotation = 0;
    if (!type || FAILED(type->GetUINT32(MF_MT_VIDEO_ROTATION, &rotation)))
        return 0;
    // Turned that far counter-clockwise: turned back as far clockwise.
    switch (rotation) {
    case MFVideoRotationFormat_90:
    case MFVideoRotationFormat_180:
    case MFVideoRotationFormat_270:
        return rotation;
    default:
        return 0;
    }
}

Frame turned(const std::uint32_t *in, int width, int height, unsigned degrees)
{
    if (width <= 0 || height <= 0 || !in)
        return {};
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    std::shared_ptr<std::uint32_t[]> out(new std::uint32_t[w * h]);
    std::uint32_t *to = out.get();
    Frame frame;
    switch (degrees) {
    case 90: // the left column, from the bottom, becomes the top row
        for (std::size_t y = 0; y < w; ++y)
            for (std::size_t x = 0; x < h; ++x)
                *to++ = in[(h - 1 - x) * w + y];
        frame = Frame{height, width, std::move(out)};
        break;
    case 180:
        for (std::size_t i = 0; i < w * h; ++i)
            to[i] = in[w * h - 1 - i];
        frame = Frame{width, height, std::move(out)};
        break;
    case 270: // the right column, from the top, becomes the top row
        for (std::size_t y = 0; y < w; ++y)
            for (std::size_t x = 0; x < h; ++x)
                *to++ = in[x * w + (w - 1 - y)];
        frame = Frame{height, width, std::move(out)};
        break;
    default:
        std::memcpy(to, in, w * h * 4);
        frame = Frame{width, height, std::move(out)};
        break;
    }
    return frame;
}

struct Session::Impl {
    Impl(Listener &listener, const Framework &api) : listener(listener), api(api) {}

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    void handle();
    void resolved(const Note &note);
    void event(const Note &note);
    HRESULT build(IMFMediaSource *source);
    void fail(HRESULT hr, const char *otherwise);

    Listener &listener;
    const Framework &api;
    bool started = false;
    bool comStarted = false;
    HWND window = nullptr;
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    ComPtr<IMFByteStream> file;
    ComPtr<IMFSourceResolver> resolver;
    ComPtr<IUnknown> cancel;
    ComPtr<IMFMediaSource> source;
    ComPtr<IMFPresentationDescriptor> presentation;
    ComPtr<IMFMediaSession> session;
    ComPtr<IMFPresentationClock> clock;
    bool opening = false;
    bool audio = false;
    bool video = false;
    unsigned turn = 0;
    long long duration = 0;
};

LRESULT CALLBACK Session::Impl::windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_MAILBOX) {
        if (auto *impl = reinterpret_cast<Impl *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            impl->handle();
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

void Session::Impl::handle()
{
    // One note at a time: the listener may close the session in between.
    for (;;) {
        Note note;
        Frame picture;
        {
            const std::lock_guard<std::mutex> hold(mailbox->lock);
            if (!mailbox->notes.empty()) {
                note = std::move(mailbox->notes.front());
                mailbox->notes.pop_front();
            } else if (!mailbox->frame.empty()) {
                picture = std::exchange(mailbox->frame, Frame());
            } else {
                mailbox->posted = false;
                return;
            }
        }
        const std::weak_ptr<Mailbox> alive = mailbox;
        if (!picture.empty())
            listener.frame(std::move(picture));
        else if (note.kind == Note::Resolved)
            resolved(note);
        else
            event(note);
        // Gone with the session the listener closed: nothing more to do.
        const auto still = alive.lock();
        if (!still || !still->window)
            return;
    }
}

void Session::Impl::fail(HRESULT hr, const char *otherwise)
{
    String why = errorText(hr);
    // A code that says only that something failed says nothing.
    if (why.empty() || hr == E_FAIL || hr == E_UNEXPECTED)
        why = otherwise;
    opening = false;
    listener.failed(why);
}

void Session::Impl::resolved(const Note &note)
{
    cancel.Reset();
    if (!opening)
        return;
    HRESULT hr = note.status;
    ComPtr<IMFMediaSource> made;
    if (SUCCEEDED(hr))
        hr = note.object.As(&made);
    if (FAILED(hr)) {
        // What no media source takes (random bytes, a document) fails with
        // a code that speaks of URLs or with none of its own (Wine's); only
        // the file's own trouble (read, locked) has words worth passing on.
        if (HRESULT_FACILITY(hr) == FACILITY_WIN32)
            return fail(hr, "The clip cannot be read");
        return fail(E_FAIL, "Could not determine type of stream.");
    }
    source = made;
    hr = build(made.Get());
    if (FAILED(hr))
        return fail(hr, "The clip cannot be played");
}

HRESULT Session::Impl::build(IMFMediaSource *from)
{
    HRESULT hr = from->CreatePresentationDescriptor(&presentation);
    if (FAILED(hr))
        return hr;
    UINT64 length = 0;
    if (SUCCEEDED(presentation->GetUINT64(MF_PD_DURATION, &length)))
        duration = (long long)(length / 10000);
    ComPtr<IMFTopology> topology;
    if (FAILED(hr = api.createTopology(&topology)))
        return hr;
    DWORD streams = 0;
    presentation->GetStreamDescriptorCount(&streams);
    for (DWORD i = 0; i < streams; ++i) {
        BOOL selected = FALSE;
        ComPtr<IMFStreamDescriptor> stream;
        ComPtr<IMFMediaTypeHandler> types;
        GUID major = GUID_NULL;
        if (FAILED(hr = presentation->GetStreamDescriptorByIndex(i, &selected, &stream))
            || FAILED(hr = stream->GetMediaTypeHandler(&types)) || FAILED(hr = types->GetMajorType(&major)))
            return hr;
        ComPtr<IMFActivate> sink;
        // One picture and one sound: the first of each.
        if (major == MFMediaType_Video && !video) {
            ComPtr<IMFMediaType> native;
            if (FAILED(hr = types->GetCurrentMediaType(&native)))
                return hr;
            UINT32 width = 0, height = 0;
            MFGetAttributeSize(native.Get(), MF_MT_FRAME_SIZE, &width, &height);
            turn = uprightTurn(native.Get());
            // The pictures as a 32-bit DIB takes them, rows from the top: the
            // framework puts in whatever converts to that.
            ComPtr<IMFMediaType> wanted;
            if (FAILED(hr = api.createMediaType(&wanted)))
                return hr;
            wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
            wanted->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
            if (width && height) {
                MFSetAttributeSize(wanted.Get(), MF_MT_FRAME_SIZE, width, height);
                wanted->SetUINT32(MF_MT_DEFAULT_STRIDE, width * 4);
            }
            // Still on their side, as stored: the grabber turns them.
            UINT32 rotation = 0;
            if (SUCCEEDED(native->GetUINT32(MF_MT_VIDEO_ROTATION, &rotation)))
                wanted->SetUINT32(MF_MT_VIDEO_ROTATION, rotation);
            ComPtr<IMFSampleGrabberSinkCallback> grabber;
            grabber.Attach(new Grabber(mailbox, int(width), int(height), turn));
            if (FAILED(hr = api.createSampleGrabberSinkActivate(wanted.Get(), grabber.Get(), &sink)))
                return hr;
            video = true;
        } else if (major == MFMediaType_Audio && !audio) {
            if (FAILED(hr = api.createAudioRendererActivate(&sink)))
                return hr;
            audio = true;
        } else {
            presentation->DeselectStream(i);
            continue;
        }
        if (!selected)
            presentation->SelectStream(i);
        ComPtr<IMFTopologyNode> in, out;
        if (FAILED(hr = api.createTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, &in)))
            return hr;
        in->SetUnknown(MF_TOPONODE_SOURCE, from);
        in->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, presentation.Get());
        in->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, stream.Get());
        if (FAILED(hr = api.createTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, &out)))
            return hr;
        out->SetObject(sink.Get());
        if (FAILED(hr = topology->AddNode(in.Get())) || FAILED(hr = topology->AddNode(out.Get()))
            || FAILED(hr = in->ConnectOutput(0, out.Get(), 0)))
            return hr;
    }
    if (!audio && !video)
        return MF_E_INVALIDMEDIATYPE;

    if (FAILED(hr = api.createMediaSession(nullptr, &session)))
        return hr;
    ComPtr<IMFAsyncCallback> pump;
    pump.Attach(new EventPump(mailbox, session));
    if (FAILED(hr = session->BeginGetEvent(pump.Get(), nullptr)))
        return hr;
    return session->SetTopology(0, topology.Get());
}

void Session::Impl::event(const Note &note)
{
    if (FAILED(note.status) || note.type == MEError) {
        const HRESULT hr = FAILED(note.status) ? note.status : E_FAIL;
        return fail(hr, "The clip cannot be played");
    }
    switch (note.type) {
    case MESessionTopologyStatus:
        if (note.topology == MF_TOPOSTATUS_READY && opening) {
            opening = false;
            ComPtr<IMFClock> any;
            if (SUCCEEDED(session->GetClock(&any)))
                any.As(&clock);
            listener.opened();
        }
        break;
    case MESessionEnded:
        listener.ended();
        break;
    default:
        break;
    }
}

Session::Session(Listener &listener, const Framework &api) : d_(std::make_unique<Impl>(listener, api))
{
    const HRESULT com = api.coInitialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    d_->comStarted = SUCCEEDED(com);
    d_->started = SUCCEEDED(api.startup(MF_VERSION, MFSTARTUP_FULL));
    d_->window = makeWindow(&Impl::windowProc, d_.get());
    d_->mailbox->window = d_->window;
}

Session::~Session()
{
    {
        const std::lock_guard<std::mutex> hold(d_->mailbox->lock);
        d_->mailbox->window = nullptr;
    }
    if (d_->cancel && d_->resolver)
        d_->resolver->CancelObjectCreation(d_->cancel.Get());
    if (d_->session) {
        // The framework lets go of the clip once it says it has closed.
        if (SUCCEEDED(d_->session->Close()))
            WaitForSingleObject(d_->mailbox->closed, CloseWaitMs);
    }
    if (d_->source)
        d_->source->Shutdown();
    if (d_->session)
        d_->session->Shutdown();
    if (d_->file)
        d_->file->Close();
    d_->clock.Reset();
    d_->session.Reset();
    d_->presentation.Reset();
    d_->source.Reset();
    d_->resolver.Reset();
    d_->file.Reset();
    if (d_->window)
        DestroyWindow(d_->window);
    if (d_->started)
        d_->api.shutdown();
    if (d_->comStarted)
        d_->api.coUninitialize();
}

void Session::open(const std::wstring &path)
{
    Impl &d = *d_;
    d.opening = true;
    if (!d.started || !d.window)
        return d.fail(E_FAIL, "The media framework cannot be started");
    // The file itself, by its name: nothing is ever fetched from elsewhere.
    HRESULT hr = d.api.createFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, path.c_str(),
                                  &d.file);
    // A clip that is not there is told in the Linux program's words.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
        return d.fail(E_FAIL, "Resource not found.");
    if (SUCCEEDED(hr))
        hr = d.api.createSourceResolver(&d.resolver);
    if (FAILED(hr))
        return d.fail(hr, "The clip cannot be opened");
    ComPtr<IMFAsyncCallback> done;
    done.Attach(new Resolved(d.mailbox, d.resolver));
    // The name's extension is a hint; what the file holds decides.
    hr = d.resolver->BeginCreateObjectFromByteStream(
        d.file.Get(), path.c_str(),
        MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_CONTENT_DOES_NOT_HAVE_TO_MATCH_EXTENSION_OR_MIME_TYPE, nullptr,
        &d.cancel, done.Get(), nullptr);
    if (FAILED(hr))
        return d.fail(hr, "Could not determine type of stream.");
}

void Session::play(bool fromStart)
{
    if (!d_->session)
        return;
    PROPVARIANT at;
    PropVariantInit(&at);
    if (fromStart) {
        at.vt = VT_I8;
        at.hVal.QuadPart = 0;
    }
    d_->session->Start(&GUID_NULL, &at);
}

void Session::pause()
{
    if (d_->session)
        d_->session->Pause();
}

void Session::stop()
{
    if (d_->session)
        d_->session->Stop();
}

long long Session::positionMs() const
{
    MFTIME now = 0;
    if (!d_->clock || FAILED(d_->clock->GetTime(&now)))
        return 0;
    return (long long)(now / 10000);
}

long long Session::durationMs() const
{
    return d_->duration;
}

bool Session::hasAudio() const
{
    return d_->audio;
}

bool Session::hasVideo() const
{
    return d_->video;
}

unsigned Session::turn() const
{
    return d_->turn;
}

} // namespace vcl::media
