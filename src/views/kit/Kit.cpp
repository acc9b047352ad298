/*
 * Gives QML views one shared object whose calls are mostly thin bridges: they turn QML lists into
 * numbers, hand the decision to a helper namespace, and turn the answer back into something QML
 * can read. Clipboard writing, word fitting, link checking and item ancestry are worked out here
 * with Qt alone.
 */
#include "views/kit/Kit.h"

#include "views/kit/FirstFit.h"
#include "views/kit/Overflow.h"
#include "views/kit/SegmentFill.h"
#include "views/kit/ShortcutText.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

Kit *Kit::create(QQmlEngine *, QJSEngine *)
{
    static Kit *instance = new Kit;
    // Without this the QML engine would own the singleton and delete it with itself, leaving the
    // static pointer dangling for the next engine.
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

void Kit::prepareWindows()
{
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

int Kit::segmentCount() const
{
    return SegmentFill::count;
}

bool Kit::segmentFilled(int index, double share) const
{
    return SegmentFill::filled(index, share);
}

namespace {

// Keeps the order and length, so a position in the result is the position in the QML list; an
// entry that doesn't convert to a number counts as 0.
QList<double> numbers(const QVariantList &widths)
{
    QList<double> all;
    all.reserve(widths.size());
    for (const QVariant &width : widths)
        all.append(width.toDouble());
    return all;
}

} // namespace

int Kit::firstFit(const QVariantList &widths, double available) const
{
    return FirstFit::pick(numbers(widths), available);
}

QVariantMap Kit::overflow(const QVariantList &widths, double trailing, double available, double more,
                          double spacing) const
{
    const Overflow::Fit fit = Overflow::fit(numbers(widths), trailing, available, more, spacing);
    return {{QStringLiteral("shown"), fit.shown}, {QStringLiteral("more"), fit.more}, {QStringLiteral("trailing"), fit.trailing}};
}

QString Kit::shortcut(const QString &text) const
{
    return ShortcutText::inText(text);
}

void Kit::copy(const QString &text) const
{
    auto *data = new QMimeData;
    data->setText(text);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool Kit::wordsFit(const QString &text, const QFont &font, double width) const
{
    const QFontMetricsF metrics(font);
    // A pixel to spare: the drawn line rounds each glyph's advance to the pixel.
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // With a width of 100, a word of 99 fits and one of 99.5 does not. Text without words fits any
    // width.
    return std::all_of(words.cbegin(), words.cend(), [&](const QString &word) { return metrics.horizontalAdvance(word) <= width - 1; });
}

bool Kit::isWebLink(const QString &text) const
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

bool Kit::within(QQuickItem *item, QQuickItem *layer) const
{
    // The equality test is needed because an item is not its own ancestor; a null on either side
    // gives false.
    return item && layer && (item == layer || layer->isAncestorOf(item));
}
