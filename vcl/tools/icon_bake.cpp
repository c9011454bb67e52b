// Turns the window icon's PNG files into C++ arrays of the pixels the window
// is given, so that the program decodes no image when it starts.
//
// usage: icon_bake OUT.cpp PNG...
#include <QByteArray>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdio>

namespace {

int cannotWrite(const char *path, const QSaveFile &out)
{
    std::fprintf(stderr, "%s: %s\n", path, qPrintable(out.errorString()));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.cpp PNG...\n", argv[0]);
        return 2;
    }
    QByteArray pixels;
    QByteArray table;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QImage image(path, "PNG");
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "%s: not a square PNG\n", argv[i]);
            return 1;
        }
        // As the window system takes a pixmap: premultiplied, so that the
        // program can hand these over without converting them.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        const int size = image.width();
        const QByteArray name = "px" + QByteArray::number(i - 2);
        pixels += "const std::uint32_t " + name + "[] = {";
        for (int y = 0; y < size; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            pixels += "\n   ";
            for (int x = 0; x < size; ++x)
                pixels += " 0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + ',';
        }
        pixels += "\n};\n";
        table += "    {" + QByteArray::number(size) + ", " + name + "},\n";
    }
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly))
        return cannotWrite(argv[1], out);
    out.write("// Made by icon_bake from the icon's PNG files when the program is built.\n"
              "#include \"private/appicon.h\"\n\n"
              "namespace vcl::appicon {\n\nnamespace {\n\n");
    out.write(pixels);
    out.write("\n} // namespace\n\nconst Image table[] = {\n");
    out.write(table);
    out.write("};\n\nconst std::span<const Image> images(table);\n\n} // namespace vcl::appicon\n");
    if (!out.commit())
        return cannotWrite(argv[1], out);
    return 0;
}
