/*
 * Works out how the mailbox window divides its space between list and reader, and when the reader
 * takes the full width. AreaRules holds the arithmetic as free functions of their arguments; Area
 * feeds them the stored preferences and writes new values back. Drags are computed without
 * storing, and a separate store call saves the result. Changes in the preferences, the mailbox or
 * the pane come out as one changed signal.
 */
#include "views/mailbox/Area.h"

#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "model/Category.h"
#include "mailbox/Mailbox.h"
#include "views/mailbox/Pane.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace AreaRules {

// NaN is replaced first, because std::clamp would let it through. The outer cap makes the real
// range 0.85 to 1.2: a text scale of 1.3 still gives columns scaled by 1.2.
double columnScale(double textScale)
{
    return std::min(std::clamp(std::isnan(textScale) ? 0.85 : textScale, 0.85, 1.4), 1.2);
}

// From 357 points at the smallest scale to 504 at the largest.
double autoWidth(double textScale) { return columnScale(textScale) * 420; }

double sideWidth(double textScale) { return columnScale(textScale) * 300; }

// Zero or less stands for the automatic width, which is what resetWidth() stores.
double listWidth(double stored, double textScale) { return stored > 0 ? stored : autoWidth(textScale); }

double clampWidth(double width) { return std::clamp(width, minWidth, maxWidth); }

// Shrinks the list to leave the reader its scaled minimum and the gap, but not below minWidth, or
// below the width itself if that is smaller. It never widens the list.
double fitWidth(double width, double offered, double textScale)
{
    const double room = offered - gap - readerMin * columnScale(textScale);
    return std::min(width, std::max(room, std::min(width, minWidth)));
}

double clampSplit(double fraction) { return std::clamp(std::isnan(fraction) ? 0.45 : fraction, minSplit, maxSplit); }

// At least 1, so dragSplit() can divide by it.
double splitTotal(double offered) { return std::max(offered - divider, 1.0); }

double listHeight(double offered, double fraction)
{
    const double total = splitTotal(offered);
    // Keeps 160 for the list and, where there is room, 200 for the reader. With a total of 600, a
    // fraction of 0.8 asks for 480 and gets 400; 0.1 asks for 60 and gets 160. In a short window
    // the list's 160 wins.
    return std::min(std::max(total * fraction, 160.0), std::max(total - 200, 160.0));
}

// Same order as MailList::title, but "results" is lower-case because backTitle() puts it after
// "Back to ".
QString backPlace(const Mailbox &box)
{
    if (!box.search().isEmpty())
        return QStringLiteral("results");
    if (box.category()) {
        QString name = Categories::raw(*box.category());
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        return name;
    }
    return box.placeTitle();
}

} // namespace AreaRules

Area &Area::shared()
{
    static Area *area = new Area(Mailbox::shared(), Prefs::shared(), Pane::shared());
    return *area;
}

Area *Area::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

Area::Area(Mailbox &box, Prefs &prefs, Pane &pane, QObject *parent)
    : QObject(parent)
    , m_box(box)
    , m_prefs(prefs)
    , m_pane(pane)
{
    for (auto signal : {&Prefs::readingPaneChanged, &Prefs::listWidthChanged, &Prefs::paneSplitChanged,
                        &Prefs::textScaleChanged})
        connect(&prefs, signal, this, &Area::changed);
    for (auto signal : {&Mailbox::profileChanged, &Mailbox::folderChanged, &Mailbox::labelChanged,
                        &Mailbox::searchChanged, &Mailbox::pickedChanged, &Mailbox::draftChanged,
                        &Mailbox::selectedChanged, &Mailbox::mailsChanged, &Mailbox::categoryChanged,
                        &Mailbox::accountFilterChanged})
        connect(&box, signal, this, &Area::changed);
    connect(&pane, &Pane::openChanged, this, &Area::changed);
}

QString Area::layout() const { return ListSettings::raw(m_prefs.readingPane()); }

double Area::autoWidth() const { return AreaRules::autoWidth(m_prefs.textScale()); }

double Area::listWidth() const { return AreaRules::listWidth(m_prefs.listWidth(), m_prefs.textScale()); }

double Area::sideWidth() const { return AreaRules::sideWidth(m_prefs.textScale()); }

double Area::split() const { return AreaRules::clampSplit(m_prefs.paneSplit()); }

QString Area::profile() const { return m_box.profile().value_or(QString()); }

bool Area::showLabels() const
{
    return m_box.folder() == Folder::labels && !m_box.label() && m_box.search().isEmpty();
}

bool Area::bulk() const { return m_box.picked().size() >= 2; }

// A draft takes the full reader whatever the pane's state. Otherwise the pane must be open on a
// current mail, with fewer than two rows picked.
bool Area::fullReader() const
{
    if (m_box.draft())
        return true;
    return m_pane.isOpen() && m_box.current() && m_box.picked().size() < 2;
}

QString Area::backTitle() const { return QStringLiteral("Back to ") + AreaRules::backPlace(m_box); }

// Speaks the width as drawn, which fitWidth() may have made smaller than the stored one.
QString Area::widthValue(double drawn) const
{
    return QStringLiteral("List ") + QString::number(std::lround(drawn)) + QStringLiteral(" points wide");
}

QString Area::splitValue() const
{
    return QStringLiteral("List ") + QString::number(std::lround(split() * 100)) + QStringLiteral(" percent");
}

double Area::dragWidth(double start, double translation) const { return AreaRules::clampWidth(start + translation); }

double Area::fitWidth(double width, double offered) const
{
    return AreaRules::fitWidth(width, offered, m_prefs.textScale());
}

void Area::storeWidth(double width) { m_prefs.setListWidth(AreaRules::clampWidth(width)); }

// Steps from the width in effect, so the first step away from the automatic width stores a fixed
// one.
void Area::adjustWidth(int steps) { storeWidth(listWidth() + steps * AreaRules::widthStep); }

void Area::resetWidth() { m_prefs.setListWidth(0); }

double Area::listHeight(double offered, double fraction) const { return AreaRules::listHeight(offered, fraction); }

double Area::dragSplit(double start, double translation, double offered) const
{
    return AreaRules::clampSplit(start + translation / AreaRules::splitTotal(offered));
}

void Area::storeSplit(double fraction) { m_prefs.setPaneSplit(AreaRules::clampSplit(fraction)); }

void Area::adjustSplit(int steps) { storeSplit(split() + steps * AreaRules::splitStep); }

void Area::back()
{
    // Works on a copy of the draft, which stays valid while closing it changes the mailbox. The
    // pane is shut in either case, so the reader does not stay open behind the closed draft.
    if (const std::optional<Draft> draft = m_box.draft())
        Actions::close(*draft);
    m_pane.setOpen(false);
}
