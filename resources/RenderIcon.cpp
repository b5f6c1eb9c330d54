// Renders the program's icon as a PNG of one size for the hicolor icon theme:
// render_icon SOURCE.xpm SIZE OUTPUT.png. Whole multiples of the source keep its pixels
// sharp; other sizes are scaled smoothly.
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_icon SOURCE SIZE OUTPUT\n");
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    if (source.isNull() || size <= 0) {
        std::fprintf(stderr, "render_icon: cannot read %s or bad size %s\n", argv[1], argv[2]);
        return 1;
    }
    const bool sharp = size % source.width() == 0;
    const QImage icon = source.scaled(size, size, Qt::KeepAspectRatio,
                                      sharp ? Qt::FastTransformation : Qt::SmoothTransformation);
    if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
