#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Mailbox;
class Prefs;
class Pane;
class QQmlEngine;
class QJSEngine;

// The measures of the mail area: column widths, the split of the layout with the reader
// below, and the limits the dividers keep. Pure functions.
namespace AreaRules {

inline constexpr double minWidth = 300, maxWidth = 700, widthStep = 20;
inline constexpr double minSplit = 0.2, maxSplit = 0.8, splitStep = 0.05;
inline constexpr double gap = 16, divider = 14;
// The reader beside the list keeps as much as the list's automatic width (scaled as the
// columns are) before the list gives up width: the sender's name beside the date, and the
// toolbar's first buttons with its more button and the account's address.
inline constexpr double readerMin = 420;

// The text scale counts up to 1.2 for column widths.
double columnScale(double textScale);
// The automatic list width: 420 points at the normal scale.
double autoWidth(double textScale);
// The sender card's column: 300 points at the normal scale.
double sideWidth(double textScale);
// The list width shown: a stored width above 0 as it stands (not clamped), else automatic.
double listWidth(double stored, double textScale);
double clampWidth(double width);
// The list width drawn beside the reader in an area `offered` points wide (the sender
// card's column already taken off): `width` while the reader keeps its minimum, else
// narrower, never below 300 (a narrower width stands as it is).
double fitWidth(double width, double offered, double textScale);
double clampSplit(double fraction);
// The list's height in the layout with the reader below, given the offered height: at
// least 160 points and, where there is room, leaving the reader 200.
double listHeight(double offered, double fraction);
// The height the split divides (without the divider), never below 1.
double splitTotal(double offered);
// The place named by the back button of the full-width message.
QString backPlace(const Mailbox &box);

} // namespace AreaRules

// What the mail area's view reads and changes: the layout, the column sizes, which
// children show, and the stored divider positions. Main thread; one shared instance over
// the shared mailbox, preferences and pane.
class Area : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString layout READ layout NOTIFY changed)
    Q_PROPERTY(double autoWidth READ autoWidth NOTIFY changed)
    Q_PROPERTY(double listWidth READ listWidth NOTIFY changed)
    Q_PROPERTY(double sideWidth READ sideWidth NOTIFY changed)
    Q_PROPERTY(double split READ split NOTIFY changed)
    Q_PROPERTY(QString profile READ profile NOTIFY changed)
    Q_PROPERTY(bool showLabels READ showLabels NOTIFY changed)
    Q_PROPERTY(bool bulk READ bulk NOTIFY changed)
    Q_PROPERTY(bool fullReader READ fullReader NOTIFY changed)
    Q_PROPERTY(QString backTitle READ backTitle NOTIFY changed)
    Q_PROPERTY(QString splitValue READ splitValue NOTIFY changed)

public:
    static Area &shared();
    static Area *create(QQmlEngine *, QJSEngine *);
    Area(Mailbox &box, Prefs &prefs, Pane &pane, QObject *parent = nullptr);

    QString layout() const;
    double autoWidth() const;
    double listWidth() const;
    double sideWidth() const;
    double split() const;
    QString profile() const;
    bool showLabels() const;
    bool bulk() const;
    bool fullReader() const;
    QString backTitle() const;
    QString splitValue() const;

    // A drag of the width divider: the width it started from plus the movement, clamped.
    Q_INVOKABLE double dragWidth(double start, double translation) const;
    // The list width drawn in an area `offered` points wide (AreaRules::fitWidth).
    Q_INVOKABLE double fitWidth(double width, double offered) const;
    // The width divider's accessibility value for the list width drawn, which a narrow
    // window may hold below the stored one: "List 300 points wide".
    Q_INVOKABLE QString widthValue(double drawn) const;
    // The end of a drag, the keyboard and the accessibility actions: stored at once.
    Q_INVOKABLE void storeWidth(double width);
    Q_INVOKABLE void adjustWidth(int steps);
    // Double click: automatic width again.
    Q_INVOKABLE void resetWidth();

    Q_INVOKABLE double listHeight(double offered, double fraction) const;
    Q_INVOKABLE double dragSplit(double start, double translation, double offered) const;
    Q_INVOKABLE void storeSplit(double fraction);
    Q_INVOKABLE void adjustSplit(int steps);

    // The back button of the full-width message: an open draft is kept, then the list shows.
    Q_INVOKABLE void back();

signals:
    void changed();

private:
    Mailbox &m_box;
    Prefs &m_prefs;
    Pane &m_pane;
};
