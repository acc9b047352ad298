#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Prefs;

// What the settings panes bind to beyond plain preferences: the list settings by name,
// the maps and sets kept per account or per label, the derived choices ("Banners for",
// the last day away) and the option tables that depend on the locale. Every setter
// stores at once through the preferences object it is given (the shared one unless a
// pane is handed another).
class PaneSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *prefs READ prefsObject WRITE setPrefs NOTIFY prefsChanged)
    Q_PROPERTY(QString readingPane READ readingPane WRITE setReadingPane NOTIFY changed)
    Q_PROPERTY(QString density READ density WRITE setDensity NOTIFY changed)
    Q_PROPERTY(QString inboxSort READ inboxSort WRITE setInboxSort NOTIFY changed)
    Q_PROPERTY(QString autoAdvance READ autoAdvance WRITE setAutoAdvance NOTIFY changed)
    Q_PROPERTY(QString dockBadge READ dockBadge WRITE setDockBadge NOTIFY changed)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    // 0 all new mail, 1 only important mail, 2 off.
    Q_PROPERTY(int banners READ banners WRITE setBanners NOTIFY changed)
    Q_PROPERTY(QString textPercent READ textPercent NOTIFY changed)
    // The percentage of the largest text size, which the value's room is measured by.
    Q_PROPERTY(QString largestTextPercent READ largestTextPercent CONSTANT)
    // The configured accounts: {email, imap}.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY accountsChanged)
    // Whether the AI sorter is on, which the category pills depend on.
    Q_PROPERTY(bool sorting READ sorting NOTIFY changed)
    // The four categories in the user's order: {name, title, shown}.
    Q_PROPERTY(QVariantList pills READ pills NOTIFY changed)
    // The ids of the templates, in list order; changes only when one comes or goes.
    Q_PROPERTY(QStringList templateIds READ templateIds NOTIFY templateIdsChanged)
    // The day shown by "Last day away": one second before the stored end.
    Q_PROPERTY(QDateTime lastDay READ lastDay WRITE setLastDay NOTIFY changed)
    // "Tidewick " and the version; this build carries no build number, so no parentheses.
    Q_PROPERTY(QString version READ version CONSTANT)
    // Bumped on every change, for bindings that call the readers below.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit PaneSettings(QObject *parent = nullptr);

    Prefs &prefs() const;
    QObject *prefsObject() const;
    void setPrefs(QObject *prefs);

    QString readingPane() const;
    void setReadingPane(const QString &raw);
    QString density() const;
    void setDensity(const QString &raw);
    QString inboxSort() const;
    void setInboxSort(const QString &raw);
    QString autoAdvance() const;
    void setAutoAdvance(const QString &raw);
    QString dockBadge() const;
    void setDockBadge(const QString &raw);
    QString theme() const;
    void setTheme(const QString &raw);
    int banners() const;
    void setBanners(int choice);
    QString textPercent() const;
    static QString largestTextPercent();
    QVariantList accounts() const;
    bool sorting() const;
    QVariantList pills() const;
    QStringList templateIds() const;
    QDateTime lastDay() const;
    void setLastDay(const QDateTime &day);
    int revision() const { return m_revision; }
    static QString version();
    // "Tidewick ", the version and, when there is one, the build number in parentheses.
    static QString versionLine(const QString &version, const QString &build);

    // The whole percentage of a text scale, halves away from zero: "115%".
    static QString percent(double scale);
    // The title of an hour of today in the locale's short time: where the hour is skipped
    // by a clock change, the next time that exists.
    static QString hourTitle(int hour, const QDate &day, const QTimeZone &zone, const QLocale &locale);
    // The 24 options of the quiet-hours menus: {value, title, icon}.
    Q_INVOKABLE QVariantList hourOptions() const;
    // The end stored for a chosen last day: the start of the next day, else the day itself.
    static QDateTime untilFor(const QDateTime &day, const QTimeZone &zone);

    Q_INVOKABLE bool notifies(const QString &address) const;
    Q_INVOKABLE void setNotifies(const QString &address, bool on);
    Q_INVOKABLE void movePill(const QString &name, int step);
    Q_INVOKABLE void setPillShown(const QString &name, bool shown);
    Q_INVOKABLE bool labelShown(const QString &id) const;
    Q_INVOKABLE void setLabelShown(const QString &id, bool shown);
    Q_INVOKABLE QString signature(const QString &address) const;
    Q_INVOKABLE void setSignature(const QString &address, const QString &html);

    // A template's "name" or "html"; empty for an id no template has.
    Q_INVOKABLE QString templateText(const QString &id, const QString &field) const;
    // Writes into the template with that id; nothing when it is gone.
    Q_INVOKABLE void setTemplateText(const QString &id, const QString &field, const QString &text);
    Q_INVOKABLE void addTemplate();
    Q_INVOKABLE void removeTemplate(const QString &id);

signals:
    void prefsChanged();
    void changed();
    void themeChanged();
    void accountsChanged();
    void templateIdsChanged();

private slots:
    void changedByPrefs();

private:
    void follow();

    QPointer<Prefs> m_prefs;
    QList<QMetaObject::Connection> m_connections;
    QStringList m_templateIds;
    int m_revision = 0;
};
