// Build-time tool: draws the app's own icon artwork into a hicolor icon
// theme tree, so installed icons never drift from what the running app shows.
// Usage: render-app-icons OUTPUT_DIR ICON_NAME SIZE...
// Writes OUTPUT_DIR/hicolor/<N>x<N>/apps/ICON_NAME.png for every SIZE and
// OUTPUT_DIR/hicolor/scalable/apps/ICON_NAME.svg.

#include "ui/shell/DockIconArtwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTextStream>

#include <cstdio>

namespace {

// The artwork as the app shows it when no other icon is chosen.
constexpr mk::AppTheme kTheme = mk::AppTheme::stellar;
constexpr bool kLight = false;
constexpr int kScalableCanvas = 512;

bool fail(const QString& message)
{
    QTextStream(stderr) << "render-app-icons: " << message << '\n';
    return false;
}

bool writePng(const QString& dir, const QString& name, int size)
{
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create %1").arg(dir));
    const QImage image = mk::renderDockIconArtwork(kTheme, kLight, size, 1);
    if (image.isNull() || image.width() != size)
        return fail(QStringLiteral("cannot render %1 pixels").arg(size));
    const QString path = dir + u'/' + name + QStringLiteral(".png");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

bool writeSvg(const QString& dir, const QString& name)
{
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create %1").arg(dir));
    const QString path = dir + u'/' + name + QStringLiteral(".svg");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(path));
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(QSize(kScalableCanvas, kScalableCanvas));
    svg.setViewBox(QRect(0, 0, kScalableCanvas, kScalableCanvas));
    svg.setTitle(QStringLiteral("Marrowick"));
    {
        QPainter painter(&svg);
        if (!painter.isActive())
            return fail(QStringLiteral("cannot paint %1").arg(path));
        mk::paintDockIconArtwork(painter, kTheme, kLight, kScalableCanvas);
    }
    if (!file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Runs in the build, where there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 4) {
        fail(QStringLiteral("usage: render-app-icons OUTPUT_DIR ICON_NAME SIZE..."));
        return 2;
    }
    const QString root = args[1] + QStringLiteral("/hicolor");
    const QString& name = args[2];
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            fail(QStringLiteral("not an icon size: %1").arg(args[i]));
            return 2;
        }
        if (!writePng(QStringLiteral("%1/%2x%2/apps").arg(root).arg(size), name, size))
            return 1;
    }
    return writeSvg(root + QStringLiteral("/scalable/apps"), name) ? 0 : 1;
}
