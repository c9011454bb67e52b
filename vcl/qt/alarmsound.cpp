#include "private/alarmsound.h"

#include "private/mediamodule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <QTimer>

namespace vcl {

namespace {

// What a theme's index.theme says: the folders its sounds are in and the
// themes it inherits.
struct Theme {
    QStringList directories;
    QStringList inherits;
};

QStringList list(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

bool readTheme(const QString &indexFile, Theme *theme)
{
    QFile file(indexFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inTheme = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inTheme = line == QLatin1String("[Sound Theme]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inTheme || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key == QLatin1String("Directories"))
            theme->directories = list(line.mid(eq + 1));
        else if (key == QLatin1String("Inherits"))
            theme->inherits = list(line.mid(eq + 1));
    }
    return true;
}

enum class Found { Nothing, File, Disabled };

Found lookUp(const QString &name, const QString &theme, const QStringList &dataDirs, QStringList &seen, QString *file)
{
    if (theme.isEmpty() || seen.contains(theme) || theme.contains(QLatin1Char('/')))
        return Found::Nothing;
    seen << theme;
    QStringList inherits;
    for (const QString &base : dataDirs) {
        const QString dir = base + QStringLiteral("/sounds/") + theme;
        Theme index;
        if (!readTheme(dir + QStringLiteral("/index.theme"), &index))
            continue;
        for (const QString &sub : index.directories) {
            const QString stem = dir + QLatin1Char('/') + sub + QLatin1Char('/') + name;
            if (QFileInfo::exists(stem + QStringLiteral(".disabled")))
                return Found::Disabled;
            for (const char *ext : {".oga", ".ogg", ".wav"}) {
                if (QFileInfo(stem + QLatin1String(ext)).isFile()) {
                    *file = stem + QLatin1String(ext);
                    return Found::File;
                }
            }
        }
        for (const QString &parent : index.inherits)
            if (!inherits.contains(parent))
                inherits << parent;
    }
    for (const QString &parent : inherits)
        if (const Found found = lookUp(name, parent, dataDirs, seen, file); found != Found::Nothing)
            return found;
    return Found::Nothing;
}

} // namespace

QString FindThemeSound(const QString &name, const QStringList &themes, const QStringList &dataDirs)
{
    for (QString candidate = name; !candidate.isEmpty();) {
        for (const QString &theme : themes) {
            QStringList seen;
            QString file;
            switch (lookUp(candidate, theme, dataDirs, seen, &file)) {
            case Found::File:
                return file;
            case Found::Disabled:
                return {};
            case Found::Nothing:
                break;
            }
        }
        const qsizetype dash = candidate.lastIndexOf(QLatin1Char('-'));
        candidate = dash > 0 ? candidate.left(dash) : QString();
    }
    return {};
}

struct AlarmSound::Impl final : media::Listener {
    void statusChanged(media::Status status) override
    {
        if (status == media::Status::EndOfMedia) {
            const qint64 left = pipeline && pipeline->duration() > 0 ? 0 : media::MinRound.count() - round.elapsed();
            QTimer::singleShot(std::max<qint64>(left, 0), &context, [this] { replay(); });
        } else if (status == media::Status::Invalid) {
            drop();
        }
    }
    void errorOccurred(const QString &text) override
    {
        // The alarm goes silent here; whoever reads the log learns why, once.
        if (pipeline && !told)
            qWarning("The desktop's alarm sound stopped: %s", qUtf8Printable(text));
        told = true;
        drop();
    }
    bool wantsFrames() const override { return false; }
    void frameChanged(const QImage &) override {}

    void replay()
    {
        if (!pipeline || pipeline->status() != media::Status::EndOfMedia)
            return;
        media::toNextRound(*pipeline, [this] { pipeline->load(QFile::encodeName(file), {}); });
        round.start();
        pipeline->play();
    }

    // Not from inside the pipeline's own report.
    void drop()
    {
        QTimer::singleShot(0, &context, [this] {
            pipeline.reset();
            file.clear();
        });
    }

    media::Module module;
    // Not tried again once it could not be loaded.
    bool moduleFailed = false;
    bool told = false;
    QString file;
    QElapsedTimer round;
    QObject context;
    std::unique_ptr<media::Pipeline> pipeline;
};

AlarmSound::AlarmSound() : d_(std::make_unique<Impl>()) {}

AlarmSound::~AlarmSound() = default;

void AlarmSound::Start(const QString &name)
{
    Stop();
    if (d_->moduleFailed)
        return; // the player itself says why, at its Open
    // The stock theme: the one a desktop names is in its settings store,
    // whose client keeps a bus connection that ends the process when the
    // bus goes away.
    const QString file = FindThemeSound(name, {QStringLiteral("freedesktop")},
                                        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
    if (file.isEmpty())
        return;
    QString why;
    d_->pipeline = media::createPipeline(d_->module, d_.get(), &why);
    d_->moduleFailed = !d_->module.create;
    if (!d_->pipeline)
        return;
    d_->file = file;
    d_->told = false;
    d_->pipeline->load(QFile::encodeName(file), {});
    d_->round.start();
    d_->pipeline->play();
}

void AlarmSound::Stop()
{
    d_->pipeline.reset();
    d_->file.clear();
}

bool AlarmSound::Playing() const
{
    return d_->pipeline != nullptr;
}

QString AlarmSound::File() const
{
    return d_->file;
}

} // namespace vcl
