#include "private/qtsupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>

#include <optional>

namespace vcl::qt {

namespace {

// A family named after one of its weights ("Arial Black"): the weight and the
// name without it.
struct NamedWeight {
    QFont::Weight weight;
    QString family;
};

std::optional<NamedWeight> weightInName(const QString &name)
{
    static const struct {
        const char *word;
        QFont::Weight weight;
    } words[] = {
        // Longer words first: "Extra Bold" before "Bold".
        {"Thin", QFont::Thin},
        {"ExtraLight", QFont::ExtraLight},
        {"Extra Light", QFont::ExtraLight},
        {"Light", QFont::Light},
        {"Medium", QFont::Medium},
        {"SemiBold", QFont::DemiBold},
        {"Semi Bold", QFont::DemiBold},
        {"DemiBold", QFont::DemiBold},
        {"ExtraBold", QFont::ExtraBold},
        {"Extra Bold", QFont::ExtraBold},
        {"Bold", QFont::Bold},
        {"Heavy", QFont::Black},
        {"Black", QFont::Black},
    };
    for (const auto &w : words) {
        const QLatin1String word(w.word);
        const qsizetype rest = name.size() - word.size() - 1;
        if (rest > 0 && name.endsWith(word, Qt::CaseInsensitive) && name.at(rest) == QLatin1Char(' '))
            return NamedWeight{w.weight, name.left(rest)};
    }
    return std::nullopt;
}

} // namespace

QColor color(TColor c, const QPalette &palette)
{
    switch (c) {
    case clWindow:
        return palette.color(QPalette::Base);
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clBtnFace:
        return palette.color(QPalette::Button);
    default:
        break;
    }
    const auto v = static_cast<std::uint32_t>(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QFont font(const TFontData &f)
{
    QFont qf(str(f.Name));
    // The old negative heights are character heights without internal
    // leading, which is Qt's pixel size.
    if (f.Height < 0)
        qf.setPixelSize(-f.Height);
    else if (f.Height > 0)
        qf.setPixelSize(qMax(1, f.Height * 4 / 5));
    qf.setStyleStrategy(QFont::PreferQuality);
    // Without the family itself the system would pick a face by name alone,
    // in its regular weight. Ask for the weight the name gives; heavy sans
    // faces that come in that weight go before the family's own (Arial
    // stands in as Liberation Sans, whose heaviest face is only bold).
    if (const auto named = weightInName(qf.family()); named && !QFontDatabase::hasFamily(qf.family())) {
        qf.setWeight(named->weight);
        QStringList families{qf.family()};
        if (named->weight >= QFont::ExtraBold)
            families << QStringLiteral("Lato") << QStringLiteral("Roboto");
        // By the face it resolves to: an alias in the list is never followed.
        families << QFontInfo(QFont(named->family)).family();
        qf.setFamilies(families);
    }
    return qf;
}

WORD virtualKey(const QKeyEvent *e)
{
    const int key = e->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return WORD(key); // same codes as the virtual keys
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Delete:
        return 0x2E;
    default:
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
            return WORD(0x70 + (key - Qt::Key_F1));
        return 0;
    }
}

TShiftState shiftState(Qt::KeyboardModifiers m)
{
    TShiftState s;
    if (m & Qt::ShiftModifier)
        s.insert(TShiftStateItem::ssShift);
    if (m & Qt::AltModifier)
        s.insert(TShiftStateItem::ssAlt);
    if (m & Qt::ControlModifier)
        s.insert(TShiftStateItem::ssCtrl);
    return s;
}

} // namespace vcl::qt
