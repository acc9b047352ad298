#include "views/kit/IconArt.h"

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace IconArt {

namespace {

constexpr qreal canvas = 1024;
constexpr qreal tileEdge = 824;
constexpr qreal tileRadius = 185;

// A rounded square whose corners ease into the edges: each corner is a cubic curve that
// starts further along the edge than a circular arc would, so the bend has no sudden
// change of curvature where the straight edge ends.
QPainterPath tileShape(const QRectF &rect, qreal radius)
{
    const qreal reach = radius * 1.28; // where the curve leaves the straight edge
    const qreal pull = radius * 0.38;  // how close the control points come to the corner
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    QPainterPath path;
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - pull, t, r, t + pull, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - pull, r - pull, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + pull, b, l, b - pull, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + pull, l + pull, t, l + reach, t);
    path.closeSubpath();
    return path;
}

// The mark: a filled paper plane, about as large as a 400-point glyph, with a fold
// line cut from its inner corner towards the tip.
QPainterPath paperPlane()
{
    const qreal edge = 400;
    const QPointF origin((canvas - edge) / 2 - 14, (canvas - edge) / 2 + 10);
    auto at = [&](qreal x, qreal y) { return origin + QPointF(x * edge, y * edge); };
    QPainterPath upper;
    upper.moveTo(at(0.98, 0.02));
    upper.lineTo(at(0.02, 0.42));
    upper.lineTo(at(0.36, 0.58));
    upper.closeSubpath();
    QPainterPath lower;
    lower.moveTo(at(0.98, 0.02));
    lower.lineTo(at(0.43, 0.64));
    lower.lineTo(at(0.58, 0.98));
    lower.closeSubpath();
    QPainterPath keel;
    keel.moveTo(at(0.34, 0.63));
    keel.lineTo(at(0.40, 0.67));
    keel.lineTo(at(0.36, 0.82));
    keel.closeSubpath();
    return upper.united(lower).united(keel);
}

// Three box blurs in a row approximate a Gaussian of the given radius (in pixels).
void blurAlpha(QImage &image, qreal radius)
{
    const int box = int(std::lround(radius / 1.7));
    if (box < 1)
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w, length = horizontal ? w : h;
        for (int i = 0; i < count; ++i) {
            auto pixel = [&](int j) -> QRgb & {
                return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(i))[j]
                                  : reinterpret_cast<QRgb *>(image.scanLine(j))[i];
            };
            for (int j = 0; j < length; ++j)
                line[size_t(j)] = qAlpha(pixel(j));
            int sum = 0;
            for (int j = -box; j <= box; ++j)
                sum += (j >= 0 && j < length) ? line[size_t(j)] : 0;
            for (int j = 0; j < length; ++j) {
                pixel(j) = qRgba(0, 0, 0, sum / (2 * box + 1));
                const int out = j - box, in = j + box + 1;
                sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

} // namespace

const QList<Size> &sizes()
{
    static const QList<Size> table{
        {16, "16x16", "icp4"},        {32, "16x16@2x", "ic11"},   {32, "32x32", "icp5"},
        {64, "32x32@2x", "ic12"},     {128, "128x128", "ic07"},   {256, "128x128@2x", "ic13"},
        {256, "256x256", "ic08"},     {512, "256x256@2x", "ic14"}, {512, "512x512", "ic09"},
        {1024, "512x512@2x", "ic10"},
    };
    return table;
}

QImage tile(int pixels)
{
    const qreal scale = pixels / canvas;
    const QRectF tileRect((canvas - tileEdge) / 2, (canvas - tileEdge) / 2, tileEdge, tileEdge);
    const QPainterPath shape = tileShape(tileRect, tileRadius);

    // The shadow: the tile's shape in black at 22 %, blurred, 8 points lower.
    QImage shadow(pixels, pixels, QImage::Format_ARGB32);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(0, 8);
        p.fillPath(shape, QColor(0, 0, 0, int(std::lround(0.22 * 255))));
    }
    blurAlpha(shadow, 14 * scale);

    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, shadow);
    p.scale(scale, scale);

    QLinearGradient fill(tileRect.topLeft(), tileRect.bottomLeft());
    fill.setColorAt(0, QColor::fromRgbF(1, 1, 1));
    fill.setColorAt(1, QColor::fromRgbF(0.93f, 0.93f, 0.93f));
    p.fillPath(shape, fill);

    // The border lies wholly inside the tile: its path is inset by half the line width.
    QPen border(QColor::fromRgbF(0, 0, 0, 0.08f), 6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    p.strokePath(tileShape(tileRect.adjusted(3, 3, -3, -3), tileRadius - 3), border);

    p.fillPath(paperPlane(), QColor::fromRgbF(0.07f, 0.07f, 0.07f));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray pack(const QString &iconsetFolder)
{
    QByteArray body;
    for (const Size &size : sizes()) {
        QFile file(QDir(iconsetFolder).filePath(QStringLiteral("icon_%1.png").arg(QLatin1String(size.name))));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray png = file.readAll();
        body += QByteArray(size.type, 4);
        quint32 length = qToBigEndian<quint32>(quint32(png.size() + 8));
        body.append(reinterpret_cast<const char *>(&length), 4);
        body += png;
    }
    QByteArray container("icns");
    const quint32 total = qToBigEndian<quint32>(quint32(body.size() + 8));
    container.append(reinterpret_cast<const char *>(&total), 4);
    return container + body;
}

QList<Entry> unpack(const QByteArray &container)
{
    if (container.size() < 8 || !container.startsWith("icns")
        || qFromBigEndian<quint32>(container.constData() + 4) != quint32(container.size()))
        return {};
    QList<Entry> entries;
    qsizetype at = 8;
    while (at + 8 <= container.size()) {
        const quint32 length = qFromBigEndian<quint32>(container.constData() + at + 4);
        if (length < 8 || at + qsizetype(length) > container.size())
            return {};
        entries.append(Entry{container.mid(at, 4), container.mid(at + 8, qsizetype(length) - 8)});
        at += qsizetype(length);
    }
    return entries;
}

bool write(const QString &outputPath)
{
    // A fresh private folder (mode 0700) rather than a fixed name in the shared
    // temporary folder, where another user could plant a link in its place.
    QTemporaryDir iconset(QDir(Paths::tempDir()).filePath(QStringLiteral("Tidewick-XXXXXX.iconset")));
    if (!iconset.isValid())
        return false;
    for (const Size &size : sizes()) {
        // A failed PNG leaves its size out of the container, as a missing file would.
        tile(size.pixels).save(QDir(iconset.path()).filePath(QStringLiteral("icon_%1.png").arg(QLatin1String(size.name))), "PNG");
    }
    return !SafeFile::replace(outputPath, pack(iconset.path()));
}

} // namespace IconArt
