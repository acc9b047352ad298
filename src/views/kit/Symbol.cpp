/*
 * Translates the views' symbol names into the ligature names of the icon font. The constant table
 * is the single source; it is turned into a hash on first use, and both the plain functions and
 * the QML singleton read that hash. The two layers differ on a miss: the plain lookup answers with
 * an empty string, while the singleton answers with a visible fallback and logs the name once.
 */
#include "views/kit/Symbol.h"

#include <QDebug>
#include <QHash>
#include <QQmlEngine>
#include <QSet>

#include <utility>

namespace Symbols {

namespace {
// Our symbol name, then the Material Icons glyph that stands for it. Several names may
// share a glyph where the font has no filled or outlined variant of its own.
const std::pair<const char *, const char *> table[] = {
    {"archivebox", "archive"},
    {"archivebox.fill", "archive"},
    {"arrow.clockwise", "refresh"},
    {"arrow.down", "arrow_downward"},
    {"arrow.down.circle", "arrow_circle_down"},
    {"arrow.right", "arrow_forward"},
    {"arrow.up", "arrow_upward"},
    {"arrow.up.right", "north_east"},
    {"arrow.uturn.backward", "undo"},
    {"arrowshape.turn.up.left", "reply"},
    {"arrowshape.turn.up.left.2", "reply_all"},
    {"arrowshape.turn.up.left.fill", "reply"},
    {"arrowshape.turn.up.right", "forward"},
    {"bell", "notifications_none"},
    {"bell.fill", "notifications"},
    {"bell.slash", "notifications_off"},
    {"bell.slash.fill", "notifications_off"},
    {"bold", "format_bold"},
    {"bolt.horizontal", "bolt"},
    {"brain", "psychology"},
    {"bubble.left.and.text.bubble.right", "forum"},
    {"bubble.left.and.text.bubble.right.fill", "forum"},
    {"building.2", "business"},
    {"calendar", "calendar_today"},
    {"calendar.badge.clock", "pending_actions"},
    {"calendar.badge.exclamationmark", "event_busy"},
    {"calendar.badge.plus", "edit_calendar"},
    {"calendar.circle", "event"},
    {"checklist", "checklist"},
    {"checkmark", "check"},
    {"checkmark.bubble", "mark_chat_read"},
    {"checkmark.circle", "check_circle_outline"},
    {"checkmark.circle.fill", "check_circle"},
    {"checkmark.shield", "verified_user"},
    {"checkmark.square.fill", "check_box"},
    {"chevron.down", "expand_more"},
    {"chevron.left", "chevron_left"},
    {"chevron.left.forwardslash.chevron.right", "code"},
    {"chevron.right", "chevron_right"},
    {"chevron.right.2", "keyboard_double_arrow_right"},
    {"chevron.up", "expand_less"},
    {"chevron.up.chevron.down", "unfold_more"},
    {"circle", "radio_button_unchecked"},
    {"circle.lefthalf.filled", "contrast"},
    {"clock", "schedule"},
    {"clock.fill", "schedule"},
    // This desktop has no Command key: its glyph would name a key nobody can press.
    {"command", "keyboard"},
    {"doc", "insert_drive_file"},
    {"doc.on.doc", "content_copy"},
    {"doc.richtext", "article"},
    {"doc.text", "description"},
    {"doc.text.fill", "description"},
    {"doc.zipper", "folder_zip"},
    {"ellipsis.circle", "more_horiz"},
    {"envelope", "mail_outline"},
    {"envelope.badge", "mark_email_unread"},
    {"envelope.badge.fill", "mark_email_unread"},
    {"envelope.open", "drafts"},
    {"exclamationmark.circle", "error_outline"},
    {"exclamationmark.triangle", "warning_amber"},
    {"exclamationmark.triangle.fill", "warning"},
    {"eye.slash", "visibility_off"},
    {"film", "movie"},
    {"flag", "flag"},
    {"folder", "folder"},
    {"gearshape", "settings"},
    {"gearshape.fill", "settings"},
    {"hand.raised", "back_hand"},
    {"hand.raised.slash", "do_not_touch"},
    {"hourglass", "hourglass_empty"},
    {"icloud", "cloud"},
    {"info.circle", "info"},
    {"italic", "format_italic"},
    {"internaldrive", "storage"},
    {"keyboard.fill", "keyboard"},
    {"line.3.horizontal.decrease", "filter_list"},
    {"line.3.horizontal.decrease.circle", "filter_list"},
    {"link", "link"},
    {"list.bullet", "format_list_bulleted"},
    {"list.number", "format_list_numbered"},
    {"lock", "lock_outline"},
    {"lock.fill", "lock"},
    {"macwindow", "web_asset"},
    {"magnifyingglass", "search"},
    {"mappin.and.ellipse", "place"},
    {"moon", "dark_mode"},
    {"moon.fill", "dark_mode"},
    {"newspaper", "newspaper"},
    {"nosign", "block"},
    {"paperclip", "attach_file"},
    {"paperplane", "send"},
    // Scheduled mail: a clock on the plane, apart from Sent's plane and Snoozed's clock.
    {"paperplane.circle", "schedule_send"},
    {"paperplane.circle.fill", "schedule_send"},
    {"paperplane.fill", "send"},
    {"pencil", "edit"},
    {"person", "person_outline"},
    {"person.2", "people_outline"},
    {"person.2.fill", "people"},
    {"person.crop.circle", "account_circle"},
    {"photo", "image"},
    {"play", "play_arrow"},
    {"plus", "add"},
    {"point.3.connected.trianglepath.dotted", "hub"},
    {"printer", "print"},
    {"questionmark", "help_outline"},
    {"receipt", "receipt"},
    {"rectangle.grid.1x2", "view_agenda"},
    {"rectangle.split.2x1.fill", "vertical_split"},
    {"rectangle.split.3x1", "view_week"},
    {"repeat", "repeat"},
    {"server.rack", "dns"},
    {"slider.horizontal.3", "tune"},
    {"sofa", "weekend"},
    {"square", "check_box_outline_blank"},
    {"square.and.arrow.down", "download"},
    {"square.and.pencil", "edit_note"},
    {"square.grid.2x2", "grid_view"},
    {"square.grid.3x3", "apps"},
    {"square.stack", "filter_none"},
    {"star", "star_border"},
    {"star.fill", "star"},
    {"stop.fill", "stop"},
    {"sun.horizon", "wb_twilight"},
    {"sun.max", "light_mode"},
    {"sun.max.fill", "light_mode"},
    {"sunrise", "wb_twilight"},
    {"tablecells", "table_chart"},
    {"tag", "label"},
    {"tag.fill", "label"},
    {"text.alignleft", "format_align_left"},
    {"text.bubble", "chat_bubble_outline"},
    {"text.bubble.fill", "chat"},
    {"textformat", "text_fields"},
    {"timer", "timer"},
    {"trash", "delete_outline"},
    {"trash.slash", "restore_from_trash"},
    {"tray", "inbox"},
    {"tray.fill", "inbox"},
    {"underline", "format_underlined"},
    {"video.fill", "videocam"},
    {"wand.and.stars.inverse", "auto_fix_high"},
    {"waveform", "graphic_eq"},
    {"wifi.slash", "wifi_off"},
    {"wrench", "build"},
    {"xmark", "close"},
    {"xmark.circle", "highlight_off"},
    {"xmark.circle.fill", "cancel"},
    {"xmark.octagon", "report"},
};

// The returned reference stays valid for the rest of the program's normal run, as the map is a
// static local. Callers only read it, so the table can't change after it is built.
const QHash<QString, QString> &lookup()
{
    // The lambda is called on the spot and its result initialises the static, so the table is
    // walked once, on the first lookup, and the map can still be const.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> made;
        // Both columns are read as Latin-1, which the plain ASCII names satisfy. Inserting an
        // existing key replaces its value, so if a symbol name were entered twice, the later row
        // would win without notice. Repeated glyphs do no harm, as they are values and not keys.
        for (const auto &[name, glyph] : table)
            made.insert(QString::fromLatin1(name), QString::fromLatin1(glyph));
        return made;
    }();
    return map;
}
} // namespace

QString glyph(const QString &name)
{
    // For a missing key value() returns a default-constructed, empty string and adds nothing to
    // the map. Callers rely on that emptiness to tell a miss from a hit, so a row must not have an
    // empty glyph name. For example, "tray.fill" gives "inbox".
    return lookup().value(name);
}

QStringList names()
{
    QStringList all = lookup().keys();
    // A hash hands out its keys in no dependable order, which can differ between runs; sorting
    // makes the list stable.
    all.sort();
    return all;
}

} // namespace Symbols

// Every engine in the process receives the same object, made on the first call.
Symbol *Symbol::create(QQmlEngine *, QJSEngine *)
{
    static Symbol *instance = new Symbol;
    // Keeps the object out of the engine's hands: an engine that owned it would delete it on
    // shutdown, while the static pointer would still be given to the next one.
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

QString Symbol::glyph(const QString &name) const
{
    // The qualification matters: a bare glyph(name) would find this member function first and call
    // itself without end.
    const QString found = Symbols::glyph(name);
    // An empty name is taken as "no symbol" and not as a mistake, so it returns the empty result,
    // with neither the fallback glyph nor a warning.
    if (!found.isEmpty() || name.isEmpty())
        return found;
    // Shared by all calls for the life of the process. QML bindings can evaluate the same name
    // many times, and without this memory each evaluation would log the same line again.
    static QSet<QString> reported;
    if (!reported.contains(name)) {
        reported.insert(name);
        qWarning() << "no glyph for the symbol" << name;
    }
    // Returned on every miss, also when the warning was already given. The known symbol
    // "questionmark" maps to this same glyph, so comparing the result with the fallback can't show
    // whether a name is in the table; known() asks the table itself.
    return Symbols::unknownGlyph;
}
