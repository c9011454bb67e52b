// A sound of the desktop's sound theme, played over and over: the alarm when
// the user's clip cannot ring. Not part of the layer's interface.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace vcl {

// The file of sound name in the first of themes that has it, or in a theme
// one of them inherits, as the freedesktop sound theme specification finds
// it under dataDirs (each with its "sounds" folder below). A name that is not
// found is tried again without its last "-part"; a theme that disables the
// name ("NAME.disabled") gives none. Empty when nothing is found.
QString FindThemeSound(const QString &name, const QStringList &themes, const QStringList &dataDirs);

class AlarmSound {
public:
    AlarmSound();
    ~AlarmSound();
    AlarmSound(const AlarmSound &) = delete;
    AlarmSound &operator=(const AlarmSound &) = delete;

    // Plays sound name of the "freedesktop" sound theme (or of a theme it
    // inherits) until Stop, in place of any sound playing. Without the file,
    // the media module or a sound output nothing plays and nothing is said
    // (a module that could not be loaded is not tried again).
    void Start(const QString &name);
    void Stop();
    bool Playing() const;
    // The file being played; empty when none is.
    QString File() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace vcl
