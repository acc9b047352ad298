#pragma once

// The texts a view draws, read from its item tree: their sizes before and after a change
// of the text scale, texts drawn over each other, and texts cut by what holds them; and
// where a picture of the window holds ink.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QStringList>

#include <cmath>
#include <functional>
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

// Where words `extent` long start in a box `size` long: at its start, its end or centred.
inline qreal aligned(int alignment, int end, int centre, qreal size, qreal extent)
{
    return alignment & end ? size - extent : alignment & centre ? (size - extent) / 2 : 0;
}

// Where a text's glyphs are drawn, in the scene: its words' extent placed at its
// alignment's side of its box, so words wider than the box reach past it.
inline QRectF inked(const QQuickItem *text)
{
    const qreal width = text->property("contentWidth").toReal();
    const qreal height = text->property("contentHeight").toReal();
    const int across = text->property("horizontalAlignment").toInt();
    const int down = text->property("verticalAlignment").toInt();
    return text->mapRectToScene(QRectF(aligned(across, Qt::AlignRight, Qt::AlignHCenter, text->width(), width),
                                       aligned(down, Qt::AlignBottom, Qt::AlignVCenter, text->height(), height), width, height));
}

// A text not shortened by its design: no elide, no line limit.
inline bool unshortened(const QQuickItem *text)
{
    return text->inherits("QQuickText") && !text->property("text").toString().trimmed().isEmpty() &&
           text->property("elide").toInt() == Qt::ElideNone &&
           text->property("maximumLineCount").toInt() == std::numeric_limits<int>::max();
}

// The visible children of `item` as drawn: of a list or grid, the rows it shows now, not
// the ones it keeps hidden for reuse.
inline QList<QQuickItem *> shownChildren(QQuickItem *item)
{
    QList<QQuickItem *> shown;
    QQuickItem *view = item->parentItem();
    const bool rows = view && view->inherits("QQuickItemView") && view->property("contentItem").value<QQuickItem *>() == item;
    QList<QQuickItem *> current;
    if (rows)
        for (int at = 0, count = view->property("count").toInt(); at < count; ++at) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, at));
            if (row)
                current.append(row);
        }
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() == 0)
            continue;
        if (rows && !current.contains(child) && child != view->property("headerItem").value<QQuickItem *>() &&
            child != view->property("footerItem").value<QQuickItem *>())
            continue;
        shown.append(child);
    }
    return shown;
}

// Whether an item is in a popup (a menu, a tooltip), which lies over the window by design.
inline bool inPopup(const QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickOverlay"))
            return true;
    return false;
}

// A count or a mark on an icon's or a picture's corner, drawn over it by design.
inline bool isBadge(const QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (item->objectName() == QLatin1String("badge"))
            return true;
    return false;
}

// The texts under `item`, not shortened by their design, whose words reach past the control
// (a button, a field) they label: what lies past its edge shows over or under its
// neighbours. Scrolled content is the scrolling view's, which cutTexts checks; a badge
// sits on its holder's corner by design.
inline QStringList spilling(QQuickItem *item)
{
    QStringList lines;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *under) {
        for (QQuickItem *child : shownChildren(under)) {
            walk(child);
            if (!unshortened(child) || isBadge(child))
                continue;
            QQuickItem *control = child->parentItem();
            while (control && !control->inherits("QQuickControl") && !control->inherits("QQuickFlickable"))
                control = control->parentItem();
            if (control && control->inherits("QQuickControl") &&
                !within(inked(child), control->mapRectToScene(control->boundingRect())))
                lines.append(QStringLiteral("text past its %1: %2").arg(QString::fromLatin1(control->metaObject()->className()), describe(child)));
        }
    };
    walk(item);
    return lines;
}

// A rectangle as a failure line names it.
inline QString where(const QRectF &rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// What of a text is on screen: its words within every clip that holds it; empty when
// they are scrolled or folded away.
inline QRectF showing(const QQuickItem *text)
{
    QRectF drawn = inked(text);
    // A one-line field scrolls its words within itself.
    if (text->inherits("QQuickTextInput"))
        drawn = drawn.intersected(text->mapRectToScene(QRectF(0, 0, text->width(), text->height())));
    for (const QQuickItem *holder = text; holder && !drawn.isEmpty(); holder = holder->parentItem())
        if (holder->clip())
            drawn = drawn.intersected(holder->mapRectToScene(holder->clipRect()));
    return drawn;
}

// Pairs of texts under `item` whose shown words are drawn over each other, one line each;
// a pixel of rounding is allowed. A popup lies over the window by design, and so does a
// badge over its icon.
inline QStringList overlapping(QQuickItem *item)
{
    QList<QQuickItem *> texts;
    const std::function<void(QQuickItem *)> gather = [&](QQuickItem *under) {
        for (QQuickItem *child : shownChildren(under)) {
            if (isText(child) && !child->property("text").toString().trimmed().isEmpty())
                texts.append(child);
            gather(child);
        }
    };
    gather(item);
    QStringList lines;
    for (qsizetype a = 0; a < texts.size(); ++a) {
        const QRectF first = showing(texts[a]).adjusted(1, 1, -1, -1);
        if (first.isEmpty())
            continue;
        for (qsizetype b = a + 1; b < texts.size(); ++b)
            if (inPopup(texts[a]) == inPopup(texts[b]) && !isBadge(texts[a]) && !isBadge(texts[b]) &&
                first.intersects(showing(texts[b]).adjusted(1, 1, -1, -1)))
                lines.append(QStringLiteral("%1 at %2 drawn over %3 at %4")
                                 .arg(describe(texts[a]), where(showing(texts[a])), describe(texts[b]), where(showing(texts[b]))));
    }
    return lines;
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
        if (!unshortened(child))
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

// The rows of `area` of a picture of the window that hold ink (a pixel other than the
// area's most common colour), counted from its top: where lines of text are drawn.
inline QList<int> inkedRows(const QImage &shot, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    QList<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.pixel(x, y) != background) {
                rows.append(y - area.top());
                break;
            }
    return rows;
}

} // namespace DrawnText
