#include "private/alarmsound.h"

#include <windows.h>

#include <mmsystem.h>

#include <cmath>
#include <cstdint>

namespace vcl {

namespace {

using PlaySoundFunction = BOOL(WINAPI *)(LPCWSTR, HMODULE, DWORD);

// Looked up at the first alarm, so that a program that never rings loads no
// sound library.
PlaySoundFunction playSound()
{
    static const PlaySoundFunction play = [] {
        const HMODULE winmm = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return winmm
            ? reinterpret_cast<PlaySoundFunction>(reinterpret_cast<void *>(GetProcAddress(winmm, "PlaySoundW")))
            : nullptr;
    }();
    return play;
}

bool isFile(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring expanded(const std::wstring &text)
{
    const DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (!n)
        return text;
    std::wstring out(n, L'\0');
    const DWORD got = ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
    out.resize(got && got <= n ? got - 1 : 0);
    return out;
}

void put16(std::string &out, std::uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string &out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

} // namespace

std::wstring SystemAlarmFile()
{
    // The user's sound scheme names the alarm's file (Windows 8 and later).
    wchar_t value[MAX_PATH * 2] = {};
    DWORD bytes = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"AppEvents\\Schemes\\Apps\\.Default\\Notification.Looping.Alarm\\.Current",
                     nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &bytes)
        == ERROR_SUCCESS) {
        const std::wstring file = expanded(value);
        if (!file.empty() && isFile(file))
            return file;
    }
    wchar_t windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n && n < MAX_PATH) {
        const std::wstring file = std::wstring(windows) + L"\\Media\\Alarm01.wav";
        if (isFile(file))
            return file;
    }
    return {};
}

std::string AlarmTone()
{
    constexpr std::uint32_t rate = 22050;
    constexpr double pi = 3.14159265358979323846;
    // Two beeps of 880 Hz, 120 ms each and 80 ms apart, then silence to the
    // second; each beep fades in and out over 5 ms, so that it does not click.
    std::string samples;
    for (std::uint32_t i = 0; i < rate; ++i) {
        const double t = double(i) / rate;
        double level = 0;
        for (const double start : {0.0, 0.2}) {
            const double in = t - start;
            if (in >= 0 && in < 0.12)
                level = std::fmin(1.0, std::fmin(in, 0.12 - in) / 0.005);
        }
        put16(samples, std::uint16_t(std::int16_t(std::lround(level * 12000 * std::sin(2 * pi * 880 * t)))));
    }
    std::string wav = "RIFF";
    put32(wav, 36 + std::uint32_t(samples.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 1); // mono
    put32(wav, rate);
    put32(wav, rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, std::uint32_t(samples.size()));
    return wav + samples;
}

struct AlarmSound::Impl {
    bool playing = false;
    std::wstring file;
    // Read by the system for as long as the tone plays.
    std::string tone;
};

AlarmSound::AlarmSound() : d_(std::make_unique<Impl>()) {}

AlarmSound::~AlarmSound()
{
    Stop();
}

void AlarmSound::Start(const String &)
{
    Stop();
    const PlaySoundFunction play = playSound();
    if (!play)
        return;
    const std::wstring file = SystemAlarmFile();
    if (!file.empty() && play(file.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_LOOP | SND_NODEFAULT)) {
        d_->file = file;
        d_->playing = true;
        return;
    }
    if (d_->tone.empty())
        d_->tone = AlarmTone();
    d_->playing = play(reinterpret_cast<LPCWSTR>(d_->tone.data()), nullptr,
                       SND_MEMORY | SND_ASYNC | SND_LOOP | SND_NODEFAULT);
}

void AlarmSound::Stop()
{
    if (!d_->playing)
        return;
    if (const PlaySoundFunction play = playSound())
        play(nullptr, nullptr, 0);
    d_->playing = false;
    d_->file.clear();
}

bool AlarmSound::Playing() const
{
    return d_->playing;
}

std::wstring AlarmSound::File() const
{
    return d_->file;
}

} // namespace vcl
