#pragma once

#include "model/Folder.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Mailbox;
#include <QQuickItem>

// What the frame of the main window shows, computed from the shared state: the header's
// title and count, the pills, the rail's places and buttons, the account chips and the
// panel flags. The views bind to it and call its actions; every decision is here, where
// tests reach it. Main thread.
class Frame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Panels and focus.
    Q_PROPERTY(bool draftOpen READ draftOpen NOTIFY changed)
    Q_PROPERTY(bool briefing READ briefing WRITE setBriefing NOTIFY changed)
    Q_PROPERTY(bool askShowing READ askShowing NOTIFY changed)
    Q_PROPERTY(bool free READ free NOTIFY changed)
    Q_PROPERTY(bool calendar READ calendar NOTIFY changed)
    // The calendar place has been shown: its views are made then, not with the window, and
    // kept from then on.
    Q_PROPERTY(bool calendarMade READ calendarMade NOTIFY changed)
    // Header.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool countShown READ countShown NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool briefingButton READ briefingButton NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    // Pills.
    Q_PROPERTY(QVariantList pills READ pills NOTIFY pillsChanged)
    Q_PROPERTY(bool usageShown READ usageShown NOTIFY changed)
    // The Waiting On control that takes every thread off the place, after its pills.
    Q_PROPERTY(bool clearWaiting READ clearWaiting NOTIFY changed)
    // Rail.
    Q_PROPERTY(QVariantList places READ places NOTIFY placesChanged)
    Q_PROPERTY(bool askButton READ askButton NOTIFY changed)
    // Compose is offered only once the composer is installed: a button without it would do nothing.
    Q_PROPERTY(bool composeButton READ composeButton NOTIFY changed)
    Q_PROPERTY(bool askOn READ askShowing NOTIFY changed)
    Q_PROPERTY(QString themeSymbol READ themeSymbol NOTIFY changed)
    Q_PROPERTY(QString themeHelp READ themeHelp NOTIFY changed)
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY changed)
    Q_PROPERTY(QString themeHint READ themeHint NOTIFY changed)
    Q_PROPERTY(QString themeName READ themeName NOTIFY changed)

public:
    explicit Frame(QObject *parent = nullptr);
    Frame(Mailbox &box, QObject *parent = nullptr);

    bool draftOpen() const;
    bool briefing() const;
    void setBriefing(bool shown);
    bool askShowing() const;
    bool free() const;
    bool calendar() const;
    bool calendarMade() const { return m_calendarMade; }

    QString title() const;
    bool countShown() const;
    QString countText() const;
    bool briefingButton() const;
    QVariantList chips() const;

    QVariantList pills() const;
    bool usageShown() const;
    bool clearWaiting() const;

    QVariantList places() const;
    bool askButton() const;
    bool composeButton() const;
    QString themeSymbol() const;
    QString themeHelp() const;
    QString themeLabel() const;
    QString themeHint() const;
    QString themeName() const;

    // Actions of the views.
    Q_INVOKABLE void compose();
    Q_INVOKABLE void choosePill(const QString &key);
    Q_INVOKABLE void clickPlace(const QString &place);
    Q_INVOKABLE bool drop(const QString &place, const QString &text);
    Q_INVOKABLE void dragEntersLabels();
    Q_INVOKABLE void showAsk();
    Q_INVOKABLE void cycleTheme();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openBriefing();
    Q_INVOKABLE void chipClicked(const QString &email);
    Q_INVOKABLE void rename(const QString &email, const QString &name);
    // The keys of the window (the root view's handlers and the Escape monitor).
    Q_INVOKABLE void watchKeys(QQuickItem *root);
    Q_INVOKABLE void runPreview();
    // Applies the stored appearance (Themes::apply).
    Q_INVOKABLE void applyTheme();

    // Pure rules, tested directly.
    // "1,204 emails", "1 result": the count with the locale's grouping and its word.
    static QString countText(qint64 n, bool search, const QLocale &locale = QLocale());
    // The rail's narrow badge: the number up to 99, then "99+"; empty for 0 or less.
    static QString badge(int count);
    // The wide rail from this window width on.
    static constexpr int wideFrom = 1540;
    Q_INVOKABLE static bool wide(double width) { return width >= wideFrom; }
    // The search field's width in a header that leaves `room` for it and the account chips:
    // 340, giving way down to 220 before the chips have to scroll.
    static constexpr double searchWidth = 340, searchMin = 220;
    Q_INVOKABLE static double searchFieldWidth(double room, double chips);
    // The width of a chip's rename field for a text.
    Q_INVOKABLE static double renameWidth(const QString &text);
    // A rename as committed: trimmed of spaces and tabs at both ends only.
    Q_INVOKABLE static QString committedName(const QString &text);

    // Calls into parts built elsewhere; each stays empty until that part installs itself.
    struct Hooks {
        std::function<void(bool)> setChatOpen;      // opens or closes the Ask chat
        std::function<void()> showChat;             // shows the Ask chat
        std::function<bool()> asking;               // Ask can be used (Chat::asking)
        // Calls `changed` with `frame` as context whenever the Ask chat opens or closes.
        std::function<void(QObject *frame, std::function<void()> changed)> watchChat;
        std::function<void()> openBriefing;         // opens the daily briefing
    };
    static Hooks &hooks();

signals:
    void changed();
    // The lists change only when their content does, so that views keep their rows.
    void chipsChanged();
    void pillsChanged();
    void placesChanged();

private slots:
    void refresh();

private:
    bool m_calendarMade = false;
    QVariantList m_chips;
    QVariantList m_pills;
    QVariantList m_places;
    Mailbox &box() const;
    QPointer<Mailbox> m_box;
};
