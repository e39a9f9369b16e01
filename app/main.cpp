#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "CVandrelApp.h"
#include "CVandrelView.h"
#include "DrawingResources.h"
#include "FernModel.h"

namespace {

constexpr int DEFAULT_RENDER_WIDTH = 1024;
constexpr int DEFAULT_RENDER_HEIGHT = 768;
constexpr int MAX_RENDER_SIDE = 16384;

void Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--render OUT.png [--size WxH]]\n", program);
}

// vandrel --render OUT.png [--size WxH]: the start picture into a PNG, with no window.
int Render(int argc, char** argv) {
    const char* out = nullptr;
    QSize size(DEFAULT_RENDER_WIDTH, DEFAULT_RENDER_HEIGHT);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--render") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            const QString text = QString::fromLocal8Bit(argv[++i]);
            const auto match =
                QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(text);
            const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
            const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
            if (width < 1 || height < 1 || width > MAX_RENDER_SIDE || height > MAX_RENDER_SIDE) {
                std::fprintf(stderr, "vandrel: invalid size '%s' (expected WxH, 1 to %d each)\n",
                             argv[i], MAX_RENDER_SIDE);
                return 2;
            }
            size = QSize(width, height);
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    if (out == nullptr) {
        Usage(argv[0]);
        return 2;
    }
    InitFern();
    const QImage picture = RenderStartPicture(size);
    if (!picture.save(QString::fromLocal8Bit(out), "PNG")) {
        std::fprintf(stderr, "vandrel: cannot write '%s'\n", out);
        return 1;
    }
    return 0;
}

bool HasArgument(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (HasArgument(argc, argv, "--render")) {
        return Render(argc, argv);
    }
    CVandrelApp app(argc, argv);
    if (!app.InitInstance()) {
        return 0;
    }
    return CVandrelApp::exec();
}
