#pragma once

// The texts a view draws, read from its item tree: their sizes before and after a change
// of the text scale, and texts cut by what holds them.

#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QStringList>

#include <cmath>
#include <limits>

namespace DrawnText {

inline bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

inline int pixels(const QQuickItem *text)
{
    return text->property("font").value<QFont>().pixelSize();
}

// How a text is named in a failure: its type, its first words and the object names of
// the items it sits in.
inline QString describe(const QQuickItem *text)
{
    QStringList names;
    for (const QQuickItem *item = text; item; item = item->parentItem())
        if (!item->objectName().isEmpty())
            names.prepend(item->objectName());
    return QStringLiteral("%1 \"%2\" in %3")
        .arg(QString::fromLatin1(text->metaObject()->className()), text->property("text").toString().left(40),
             names.join(QLatin1Char('/')));
}

struct Sized {
    QPointer<QQuickItem> text;
    int pixels = 0;
};

// Every visible text under `item` with its size now, but an avatar's initials: they are
// sized by its circle, which keeps its size.
inline void collect(QQuickItem *item, QList<Sized> &into)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (isText(child) && pixels(child) > 0 && child->objectName() != QLatin1String("initials"))
            into.append({child, pixels(child)});
        collect(child, into);
    }
}

inline QList<Sized> sizes(QQuickItem *item)
{
    QList<Sized> found;
    collect(item, found);
    return found;
}

// The texts whose size is not their size before times `factor`, one line each; a pixel
// size is whole, so one pixel either way is the same size.
inline QStringList notFollowing(const QList<Sized> &before, double factor)
{
    QStringList lines;
    for (const Sized &sized : before)
        if (sized.text && std::abs(pixels(sized.text) - sized.pixels * factor) > 1.0)
            lines.append(QStringLiteral("%1: %2 px, was %3").arg(describe(sized.text)).arg(pixels(sized.text)).arg(sized.pixels));
    return lines;
}

// True when `inner` lies within `outer`, a pixel of rounding allowed.
inline bool within(const QRectF &inner, const QRectF &outer)
{
    return outer.adjusted(-1, -1, 1, 1).contains(inner);
}

// The texts under `item` that their design does not shorten (no elide, no line limit) and
// that something holding them cuts: a clipping item shows part of the text only, or a
// scrolling view holds it outside what can be scrolled to. A text wholly outside a clip
// that is not a scrolling view counts as put away (a folded section), not as cut.
inline void cutTexts(QQuickItem *item, QStringList &into)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() == 0)
            continue;
        cutTexts(child, into);
        if (!child->inherits("QQuickText") || child->property("text").toString().trimmed().isEmpty())
            continue;
        if (child->property("elide").toInt() != Qt::ElideNone ||
            child->property("maximumLineCount").toInt() != std::numeric_limits<int>::max())
            continue;
        const QRectF drawn = child->mapRectToScene(child->boundingRect());
        for (QQuickItem *holder = child; holder; holder = holder->parentItem()) {
            if (holder->inherits("QQuickFlickable")) {
                auto *content = holder->property("contentItem").value<QQuickItem *>();
                const qreal width = holder->property("contentWidth").toReal();
                const qreal height = holder->property("contentHeight").toReal();
                const QRectF extent(holder->property("originX").toReal(), holder->property("originY").toReal(),
                                    width > 0 ? width : holder->width(), height > 0 ? height : holder->height());
                // A list's extent is an estimate from the rows made so far; its rows are
                // what it scrolls through.
                if (content && content->isAncestorOf(child) && !holder->inherits("QQuickItemView") &&
                    !within(content->mapRectFromScene(drawn), extent))
                    into.append(QStringLiteral("text beyond what its view scrolls to: ") + describe(child));
                // What holds the view clips what is scrolled away, not what is cut.
                break;
            }
            if (!holder->clip())
                continue;
            const QRectF shown = holder->mapRectToScene(holder->clipRect());
            if (shown.intersects(drawn) && !within(drawn, shown)) {
                into.append(QStringLiteral("text cut by %1: %2").arg(holder->objectName().isEmpty()
                                                                         ? QString::fromLatin1(holder->metaObject()->className())
                                                                         : holder->objectName(),
                                                                     describe(child)));
                break;
            }
        }
    }
}

} // namespace DrawnText
