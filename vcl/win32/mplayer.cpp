#include "vcl/mplayer.h"

#include "private/notyet.h"

namespace vcl {

struct TMediaPlayer::Impl {
    String fileName;
};

TMediaPlayer::TMediaPlayer(TComponent *AOwner) : TControl(AOwner), d_(std::make_unique<Impl>()) {}
TMediaPlayer::~TMediaPlayer() = default;

const String &TMediaPlayer::FileName() const
{
    return d_->fileName;
}
void TMediaPlayer::SetFileName(const String &name)
{
    d_->fileName = name;
}
void TMediaPlayer::SetDisplay(TForm *) {}
void TMediaPlayer::Open()
{
    win32::NotYet("TMediaPlayer::Open");
}
void TMediaPlayer::Play()
{
    win32::NotYet("TMediaPlayer::Play");
}
void TMediaPlayer::Rewind()
{
    win32::NotYet("TMediaPlayer::Rewind");
}
void TMediaPlayer::Stop() {}
void TMediaPlayer::Close() {}
bool TMediaPlayer::IsOpen() const
{
    return false;
}
int TMediaPlayer::Position() const
{
    return 0;
}
int TMediaPlayer::Length() const
{
    return 0;
}
bool TMediaPlayer::HasSound() const
{
    return false;
}
bool TMediaPlayer::BackendLoaded() const
{
    return false;
}

} // namespace vcl
