/*
 * Puts one process-wide Updater behind properties the views can bind to. The constructor starts it
 * and connects its signals only when the build is configured; from then on mirror copies its state
 * and signals real changes. Settings and manual checks are passed straight through, and only the
 * outcome of a user's own check comes back as a message. The rest words the time of the last check
 * through ICU.
 */
#include "updates/AppUpdater.h"

#include "updates/Updater.h"
#include "platform/Paths.h"

#include <QDir>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace {

// Build constants; empty unless the release build is given both.
constexpr const char *feedAddress = TIDEWICK_UPDATE_FEED;
constexpr const char *publicKey = TIDEWICK_UPDATE_KEY;

// "yesterday", "3 hours ago": the largest unit that fits, spelled out in full.
QString relative(qint64 seconds)
{
    struct Unit {
        qint64 seconds;
        URelativeDateTimeUnit unit;
    };
    // Largest first, because the loop stops at the first unit that fits.
    static constexpr Unit units[] = {
        {365 * 86400, UDAT_REL_UNIT_YEAR}, {30 * 86400, UDAT_REL_UNIT_MONTH}, {7 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},        {3600, UDAT_REL_UNIT_HOUR},        {60, UDAT_REL_UNIT_MINUTE},
    };
    // The minute is the fallback for spans under 60 seconds, which would read as zero minutes;
    // lastCheckedText handles those itself.
    Unit chosen = units[5];
    for (const Unit &unit : units)
        if (std::llabs(seconds) >= unit.seconds) {
            chosen = unit;
            break;
        }
    UErrorCode status = U_ZERO_ERROR;
    // The "C" locale has no plural rules in ICU; it reads as English.
    const QString name = QLocale().name() == QLatin1String("C") ? QStringLiteral("en_US") : QLocale().name();
    const icu::Locale locale(name.toLatin1().constData());
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    // The whole-number division drops the remainder toward zero: -5400 seconds are -1 hour, "1
    // hour ago". One status check afterwards is enough, since ICU calls do nothing once it holds a
    // failure.
    formatter.format(double(seconds / chosen.seconds), chosen.unit, text, status);
    if (U_FAILURE(status))
        return QLocale().toString(QDateTime::currentDateTime().addSecs(seconds), QLocale::ShortFormat);
    // The length is passed because ICU's buffer need not end in a null character.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
}

} // namespace

AppUpdater &AppUpdater::shared()
{
    static AppUpdater *updater = new AppUpdater; // lives as long as the process
    return *updater;
}

void AppUpdater::start()
{
    shared();
}

bool AppUpdater::isConfigured()
{
    return *feedAddress && *publicKey;
}

// The Updater is created even in a build without a feed, so the other methods can use m_updater
// without a null check. As a child of this object it is owned by it.
AppUpdater::AppUpdater()
    : m_updater(new Updater({QUrl(QString::fromLatin1(feedAddress)), QByteArray::fromBase64(publicKey),
                             QDir(Paths::configDir()).filePath(QStringLiteral("updates.ini")),
                             QDir(Paths::dataDir()).filePath(QStringLiteral("Updates"))},
                            this))
{
    if (!isConfigured())
        return; // idle for the life of the process
    m_updater->start();
    connect(m_updater, &Updater::canCheckChanged, this, &AppUpdater::mirror);
    connect(m_updater, &Updater::lastCheckedChanged, this, &AppUpdater::mirror);
    connect(m_updater, &Updater::finished, this, [this](const QString &text, bool userInitiated) {
        if (userInitiated)
            emit message(text);
    });
    // Picks up whatever start() changed before the signals were connected.
    mirror();
}

void AppUpdater::mirror()
{
    // The copy is updated before the signal goes out, so a view reading the property in response
    // gets the new value.
    if (m_canCheck != m_updater->canCheck()) {
        m_canCheck = m_updater->canCheck();
        emit canCheckChanged();
    }
    const QDateTime last = m_updater->lastChecked();
    if (m_lastChecked != last) {
        m_lastChecked = last;
        emit lastCheckedChanged();
    }
}

QString AppUpdater::lastCheckedText(const QDateTime &lastChecked, const QDateTime &now)
{
    if (!lastChecked.isValid())
        return QStringLiteral("Not checked yet");
    // Negative for a check in the past. Anything above -60 reads as just now, including a stored
    // time that lies ahead of the clock.
    const qint64 seconds = now.secsTo(lastChecked);
    if (seconds > -60)
        return QStringLiteral("Last checked just now");
    return QStringLiteral("Last checked ") + relative(seconds);
}

bool AppUpdater::automaticallyChecks() const
{
    // A build without a feed never checks, whatever the stored setting says.
    return isConfigured() && m_updater->automaticallyChecks();
}

void AppUpdater::setAutomaticallyChecks(bool on)
{
    emit settingsChanged();
    m_updater->setAutomaticallyChecks(on);
}

bool AppUpdater::automaticallyDownloads() const
{
    // Unlike automaticallyChecks, this reports the setting even in a build without a feed.
    return m_updater->automaticallyDownloads();
}

void AppUpdater::setAutomaticallyDownloads(bool on)
{
    emit settingsChanged();
    m_updater->setAutomaticallyDownloads(on);
}

void AppUpdater::checkNow()
{
    // `true` marks the check as the user's own, which lets its outcome through to `message`.
    m_updater->check(true);
}
