#include "mailbox/Mailbox.h"

#include "mailbox/Selection.h"
#include "model/Address.h"
#include "model/MailOrder.h"
#include "mailbox/Demo.h"
#include "model/SearchText.h"
#include "model/Store.h"
#include "mailbox/VisibleModel.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"

#include <QJsonArray>
#include <QQmlEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace {

const QString sendAsKey = QStringLiteral("sendAs");
const QString themeKey = QStringLiteral("theme");

// The first `count` user-perceived characters of a text.
QString graphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count && finder.toNextBoundary() >= 0) {
        end = finder.position();
        ++taken;
    }
    return text.left(end);
}

Aliases readAliases()
{
    const std::optional<QByteArray> data = Defaults::standard().data(sendAsKey);
    if (!data)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        return {};
    Aliases aliases;
    const QJsonObject object = document.object();
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        if (!entry.value().isArray())
            return {};
        QList<SendAs> items;
        for (const QJsonValue &value : entry.value().toArray()) {
            const std::optional<SendAs> item = SendAs::fromJson(value);
            if (!item)
                return {};
            items.append(*item);
        }
        aliases.insert(entry.key(), items);
    }
    return aliases;
}

void writeAliases(const Aliases &aliases)
{
    QJsonObject object;
    for (auto entry = aliases.begin(); entry != aliases.end(); ++entry) {
        QJsonArray items;
        for (const SendAs &item : entry.value())
            items.append(item.toJson());
        object.insert(entry.key(), items);
    }
    Defaults::standard().set(sendAsKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

Mailbox &Mailbox::shared()
{
    static Mailbox *instance = new Mailbox; // kept for the life of the process
    return *instance;
}

void Mailbox::registerQml()
{
    qmlRegisterSingletonInstance("Tidewick.Model", 1, 0, "Mailbox", &shared());
    qmlRegisterUncreatableType<VisibleModel>("Tidewick.Model", 1, 0, "VisibleModel",
                                             QStringLiteral("the mailbox makes its visible list"));
}

Mailbox::Mailbox(QObject *parent)
    : QObject(parent)
{
    // Initial values of the table, then the three stored copies; no hook runs.
    m_folder = Folder::inbox;
    m_drafts = SavedDraft::load();
    m_aliases = readAliases();
    m_theme = Themes::from(Defaults::standard().string(themeKey).value_or(QString())).value_or(Theme::autoTheme);

    m_minute.setInterval(60 * 1000);
    connect(&m_minute, &QTimer::timeout, this, [this] {
        if (m_folder == Folder::waiting || !Address::trimmed(m_search).isEmpty())
            markStale();
    });
    // Started from the event loop: the shared mailbox is made before the application
    // object, where no timer can start.
    QMetaObject::invokeMethod(&m_minute, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

Mailbox::~Mailbox() = default;

#define TIDEWICK_MAILBOX_DEFINE(Type, name, Name, Announce)                                                            \
    void Mailbox::set##Name(const Type &value)                                                                         \
    {                                                                                                                  \
        store<Announce>(Field::name, m_##name, value, &Mailbox::name##Changed);                                        \
    }                                                                                                                  \
    void Mailbox::change##Name(const std::function<void(Type &)> &edit)                                                \
    {                                                                                                                  \
        changeInPlace(Field::name, m_##name, edit, &Mailbox::name##Changed);                                           \
    }
namespace {
constexpr bool Compare = true;
constexpr bool Always = false;
} // namespace
TIDEWICK_MAILBOX(TIDEWICK_MAILBOX_DEFINE)

template <bool compare, typename T>
void Mailbox::store(Field field, T &member, const T &value, void (Mailbox::*signal)())
{
    const SavedDraft::Drafts former = field == Field::drafts ? m_drafts : SavedDraft::Drafts();
    bool changed = true;
    if constexpr (compare)
        changed = !(member == value);
    member = value;
    if (changed) {
        announced(field);
        emit(this->*signal)();
    }
    afterSet(field, former);
}

template <typename T>
void Mailbox::changeInPlace(Field field, T &member, const std::function<void(T &)> &edit, void (Mailbox::*signal)())
{
    const SavedDraft::Drafts former = field == Field::drafts ? m_drafts : SavedDraft::Drafts();
    edit(member);
    announced(field);
    emit(this->*signal)();
    afterSet(field, former);
}

// A field's new value is out: derived values and the visible list follow it.
void Mailbox::announced(Field field)
{
    switch (field) {
    case Field::accounts:
    case Field::mails:
    case Field::snoozed:
    case Field::scheduled:
    case Field::followUps:
        markStale();
        emit countsChanged();
        break;
    case Field::accountFilter:
        markStale();
        emit countsChanged();
        emit inboxTotalChanged();
        break;
    case Field::totals:
        emit inboxTotalChanged();
        break;
    case Field::folder:
    case Field::label:
        markStale();
        emit placeTitleChanged();
        break;
    case Field::demo:
    case Field::category:
    case Field::search:
    case Field::searchHits:
        markStale();
        break;
    default:
        break;
    }
}

// The change hooks: they run on every assignment, equal or not.
void Mailbox::afterSet(Field field, const SavedDraft::Drafts &formerDrafts)
{
    switch (field) {
    case Field::mails:
        if (hooks.badgeUpdate)
            hooks.badgeUpdate();
        break;
    case Field::folder:
    case Field::category:
    case Field::accountFilter:
    case Field::label:
        reselect();
        break;
    case Field::search:
        if (m_search.isEmpty())
            setSearchHits({});
        reselect();
        break;
    case Field::drafts: {
        const SavedDraft::Drafts was = m_draftsWritten.value_or(formerDrafts);
        SavedDraft::save(m_drafts, was);
        const QString error = Defaults::standard().lastError();
        if (error.isEmpty())
            m_draftsWritten.reset();
        else if (!m_draftsWritten)
            m_draftsWritten = was;
        if (error != m_draftsError) {
            m_draftsError = error;
            emit draftsErrorChanged();
        }
        break;
    }
    case Field::aliases:
        writeAliases(m_aliases);
        break;
    case Field::theme:
        Defaults::standard().set(themeKey, Themes::raw(m_theme));
        if (hooks.applyTheme)
            hooks.applyTheme();
        break;
    default:
        break;
    }
}

void Mailbox::setSettings(const Settings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    markStale();
    emit settingsChanged();
}

void Mailbox::markStale()
{
    // The rows' own change, with the visible rows already changed alike: the list model
    // reads them, nothing is computed.
    if (std::exchange(m_visiblePatched, false)) {
        emit visibleChanged();
        return;
    }
    if (m_stale)
        return;
    m_stale = true;
    emit visibleChanged();
}

void Mailbox::attachmentsChanged()
{
    markStale();
}

const QList<Mail> &Mailbox::visible()
{
    if (m_stale) {
        ++m_visibleReads;
        m_visible = Visible::compute(*this, Clock::shared().now());
        m_stale = false;
    }
    return m_visible;
}

const SearchText &Mailbox::searchText() const
{
    if (!m_searchText)
        m_searchText = std::make_unique<SearchText>();
    m_searchText->update(m_mails);
    return *m_searchText;
}

QList<Mail> Mailbox::conversation(const Mail &mail) const
{
    return Visible::conversation(*this, mail);
}

VisibleModel *Mailbox::visibleModel()
{
    if (!m_model)
        m_model = new VisibleModel(this);
    return m_model;
}

namespace {

using RowKey = std::pair<QString, QString>; // (account, gid): no id text made per row

RowKey rowKey(const Mail &mail)
{
    return {mail.account, mail.gid};
}

// "account/gid" → (account, gid); addresses hold no "/".
RowKey rowKey(const QString &id)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    return slash < 0 ? RowKey() : RowKey{id.left(slash), id.mid(slash + 1)};
}

} // namespace

QList<Mail> Mailbox::listable(const QList<Mail> &rows, qsizetype limit) const
{
    if (m_mails.isEmpty() || m_mails.size() < limit)
        return rows;
    // A new row of the oldest listed date goes after the held ones of that date, so off
    // the end: only held ones count there.
    const qint64 last = m_mails.constLast().date.toMSecsSinceEpoch();
    std::optional<QSet<RowKey>> tied;
    QList<Mail> out;
    for (const Mail &row : rows) {
        const qint64 at = row.date.toMSecsSinceEpoch();
        if (at < last)
            continue;
        if (at == last) {
            if (!tied) {
                tied.emplace();
                for (qsizetype i = m_mails.size() - 1; i >= 0 && m_mails.at(i).date.toMSecsSinceEpoch() == last; --i)
                    tied->insert(rowKey(m_mails.at(i)));
            }
            if (!tied->contains(rowKey(row)))
                continue;
        }
        out << row;
    }
    return out;
}

void Mailbox::upsertRows(const QList<Mail> &rows, qsizetype limit)
{
    if (rows.isEmpty())
        return;
    // The batch is small and the list long (a first sync tells its rows in slices): the
    // list's rows are looked up among the batch's ids, hashing each listed row's short id
    // and making nothing for it, rather than the whole list hashed into a table for every
    // batch. A row twice in the batch goes in once, merged as the cache merges a second
    // write of it.
    QList<Mail> batch;
    batch.reserve(rows.size());
    QMultiHash<QString, qsizetype> byGid; // accounts are compared on a hit
    const auto find = [&](const Mail &mail) -> qsizetype {
        const auto [first, last] = byGid.equal_range(mail.gid);
        for (auto it = first; it != last; ++it)
            if (batch.at(*it).account == mail.account)
                return *it;
        return -1;
    };
    for (const Mail &row : rows) {
        if (const qsizetype at = find(row); at >= 0) {
            batch[at] = Store::merged(batch.at(at), row);
        } else {
            byGid.insert(row.gid, batch.size());
            batch << row;
        }
    }
    QList<bool> listed(batch.size(), false); // by batch row: already in the list

    // Rows are read with at(): the lists are shared, and a writable [] copies every row.
    QList<std::pair<qsizetype, Mail>> patches;
    for (qsizetype i = 0; i < m_mails.size(); ++i) {
        const Mail &row = m_mails.at(i);
        const qsizetype at = find(row);
        if (at < 0)
            continue;
        listed[at] = true;
        Mail next = Store::merged(row, batch.at(at));
        if (!(next == row))
            patches.append({i, std::move(next)});
    }
    QList<Mail> fresh;
    for (qsizetype i = 0; i < batch.size(); ++i)
        if (!listed.at(i))
            fresh << batch.at(i);
    // Merged newest first (MailOrder::newer, as the cache orders them); a new row goes
    // after held rows it does not come before, as it was stored after them.
    std::stable_sort(fresh.begin(), fresh.end(), &MailOrder::newer);
    const qsizetype room = std::max<qsizetype>(0, limit - m_mails.size());
    // Most often (a sync's older rows, a slice after slice) every new row goes after the
    // listed ones: they are added at the end, and the listed rows are not copied.
    const bool after = m_mails.size() <= limit
                       && (m_mails.isEmpty() || fresh.isEmpty() || !MailOrder::newer(fresh.front(), m_mails.constLast()));
    if (after) {
        if (fresh.size() > room)
            fresh.resize(room);
        if (patches.isEmpty() && fresh.isEmpty())
            return;
        changeMails([&](QList<Mail> &mails) {
            for (auto &[i, mail] : patches)
                mails[i] = std::move(mail);
            mails.append(std::move(fresh));
        });
        return;
    }
    QList<Mail> merged = m_mails;
    for (auto &[i, mail] : patches)
        merged[i] = std::move(mail);
    QList<Mail> out;
    out.reserve(std::min<qsizetype>(limit, merged.size() + fresh.size()));
    qsizetype i = 0, j = 0;
    while ((i < merged.size() || j < fresh.size()) && out.size() < limit) {
        if (j >= fresh.size() || (i < merged.size() && !MailOrder::newer(fresh[j], merged.at(i))))
            out << merged.at(i++);
        else
            out << fresh[j++];
    }
    // Handed over, not assigned: an assignment compares every listed row first.
    changeMails([&](QList<Mail> &mails) { mails = std::move(out); });
}

void Mailbox::patchRows(const QHash<QString, QVariant> &values, VisibleModel::Role role)
{
    QHash<RowKey, QVariant> byKey;
    byKey.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        byKey.insert(rowKey(it.key()), it.value());
    // Found first, then changed in place: most patches (a sync's snippets) touch few of
    // the listed rows, and copying and comparing every row for them kept a long sync's
    // window busy.
    QList<std::pair<qsizetype, Mail>> patches;
    for (qsizetype i = 0; i < m_mails.size(); ++i) {
        const auto found = byKey.constFind(rowKey(m_mails.at(i)));
        if (found == byKey.cend())
            continue;
        Mail mail = m_mails.at(i);
        switch (role) {
        case VisibleModel::SnippetRole:
            mail.snippet = found->toString();
            break;
        case VisibleModel::SubjectRole:
            mail.subject = found->toString();
            break;
        case VisibleModel::CategoryRole:
            mail.category = found->toString();
            break;
        case VisibleModel::NeedsReplyRole:
            mail.needsReply = found->toBool();
            break;
        default:
            Q_ASSERT_X(false, "Mailbox::patchRows", "a role rows are not patched by");
            return;
        }
        if (!(mail == m_mails.at(i)))
            patches.append({i, std::move(mail)});
    }
    if (patches.isEmpty())
        return;
    // Where snippets decide no row's place, the visible rows, when computed, take the same
    // change rather than being computed again from every row.
    if (!m_stale && role == VisibleModel::SnippetRole && !Visible::snippetsPlaceRows(*this)) {
        QHash<RowKey, qsizetype> patched;
        for (qsizetype k = 0; k < patches.size(); ++k)
            patched.insert(rowKey(patches[k].second), k);
        for (Mail &row : m_visible)
            if (const auto at = patched.constFind(rowKey(row)); at != patched.cend())
                row.snippet = patches[*at].second.snippet;
        m_visiblePatched = true; // taken by the announcement below
    }
    changeMails([&](QList<Mail> &mails) {
        for (auto &[i, mail] : patches)
            mails[i] = std::move(mail);
    });
    m_visiblePatched = false;
}

void Mailbox::removeRows(const QSet<QString> &keys)
{
    QSet<RowKey> gone;
    for (const QString &key : keys)
        gone.insert(rowKey(key));
    const auto isGone = [&](const Mail &mail) { return gone.contains(rowKey(mail)); };
    if (std::any_of(m_mails.cbegin(), m_mails.cend(), isGone))
        changeMails([&](QList<Mail> &mails) { mails.removeIf(isGone); });
}

std::optional<Mail> Mailbox::current() const
{
    if (!m_selected)
        return std::nullopt;
    for (const Mail &mail : m_mails)
        if (mail.id() == *m_selected)
            return mail;
    for (const Snoozed &entry : m_snoozed)
        for (const Mail &mail : entry.mails)
            if (mail.id() == *m_selected)
                return mail;
    return std::nullopt;
}

void Mailbox::reselect()
{
    if (m_holding)
        return;
    const QList<Mail> &rows = visible();
    if (rows.isEmpty()) {
        setSelected(std::nullopt);
    } else if (!m_selected || std::none_of(rows.begin(), rows.end(), [&](const Mail &m) { return m.id() == *m_selected; })) {
        setSelected(rows.first().id());
    }
    if (!m_picked.isEmpty()) {
        QSet<QString> ids;
        for (const Mail &mail : rows)
            ids.insert(mail.id());
        changePicked([&](QSet<QString> &picked) { picked.intersect(ids); });
    }
}

std::optional<Account> Mailbox::account(const QString &email) const
{
    for (const Account &account : m_accounts)
        if (account.email == email)
            return account;
    return std::nullopt;
}

QString Mailbox::label(const Account &account) const
{
    if (account.name && !Address::trimmed(*account.name).isEmpty())
        return *account.name;
    const QStringList pieces = account.email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    const QString domain = pieces.isEmpty() ? QString() : pieces.last();
    const QString suffix = QLatin1Char('@') + domain;
    const auto sameDomain = std::count_if(m_accounts.begin(), m_accounts.end(),
                                          [&](const Account &other) { return other.email.endsWith(suffix); });
    if (sameDomain < 2)
        return account.shortName();
    return graphemes(pieces.isEmpty() ? QString() : pieces.first(), 16);
}

QString Mailbox::title(Folder folder)
{
    switch (folder) {
    case Folder::inbox:
        return QStringLiteral("Inbox");
    case Folder::calendar:
        return QStringLiteral("Calendar");
    case Folder::starred:
        return QStringLiteral("Starred");
    case Folder::waiting:
        return QStringLiteral("Waiting On");
    case Folder::snoozed:
        return QStringLiteral("Snoozed");
    case Folder::scheduled:
        return QStringLiteral("Scheduled");
    case Folder::sent:
        return QStringLiteral("Sent");
    case Folder::all:
        return QStringLiteral("All Mail");
    case Folder::labels:
        return QStringLiteral("Labels");
    }
    return {};
}

QString Mailbox::placeTitle() const
{
    if (m_folder == Folder::labels && m_label)
        return m_label->name;
    return title(m_folder);
}

int Mailbox::threadCount(const Mail &mail) const
{
    if (!m_settings.conversationView)
        return 1;
    return int(std::count_if(m_mails.begin(), m_mails.end(), [&](const Mail &other) {
        return other.account == mail.account && other.thread == mail.thread;
    }));
}

std::optional<QString> Mailbox::newDraftKey() const
{
    std::optional<QString> key;
    QDateTime latest;
    for (auto entry = m_drafts.begin(); entry != m_drafts.end(); ++entry) {
        if (!entry.key().startsWith(QStringLiteral("new")))
            continue;
        // A draft without a date counts as the distant past; the first of equals wins.
        const QDateTime at = entry.value().at.value_or(QDateTime());
        if (!key || (at.isValid() && (!latest.isValid() || at > latest))) {
            key = entry.key();
            latest = at;
        }
    }
    return key;
}

QSet<QString> Mailbox::myAddresses() const
{
    QSet<QString> addresses;
    for (const Account &account : m_accounts)
        addresses.insert(account.email);
    for (const QList<SendAs> &items : m_aliases)
        for (const SendAs &item : items)
            addresses.insert(item.sendAsEmail);
    return addresses;
}

QSet<QString> Mailbox::remindedKeys() const
{
    QSet<QString> keys;
    for (const FollowUp &followUp : m_followUps) {
        if (followUp.fired)
            continue;
        if (const std::optional<QString> thread = followUp.threadIn(m_mails))
            keys.insert(followUp.account + QLatin1Char('/') + *thread);
    }
    return keys;
}

QSet<QString> Mailbox::followUpKeys() const
{
    QSet<QString> keys;
    for (const FollowUp &followUp : m_followUps)
        if (followUp.fired && followUp.thread)
            keys.insert(followUp.account + QLatin1Char('/') + *followUp.thread);
    return keys;
}

int Mailbox::railCount(Folder place) const
{
    const auto passes = [this](const QString &account) { return !m_accountFilter || *m_accountFilter == account; };
    const auto conversations = [&](const auto &test) {
        QSet<QString> keys;
        for (const Mail &mail : m_mails)
            if (test(mail) && passes(mail.account))
                keys.insert(mail.threadKey());
        return int(keys.size());
    };
    switch (place) {
    case Folder::inbox:
        return conversations([](const Mail &mail) {
            return mail.labels.contains(QStringLiteral("UNREAD")) && mail.labels.contains(Mail::inboxLabel);
        });
    case Folder::starred:
        return conversations([](const Mail &mail) { return mail.labels.contains(QStringLiteral("STARRED")); });
    case Folder::snoozed:
        return int(std::count_if(m_snoozed.begin(), m_snoozed.end(),
                                 [&](const Snoozed &entry) { return passes(entry.account); }));
    case Folder::scheduled:
        return int(std::count_if(m_scheduled.begin(), m_scheduled.end(),
                                 [&](const ScheduledMail &entry) { return passes(entry.draft.from); }));
    default:
        return 0;
    }
}

qint64 Mailbox::inboxTotal() const
{
    if (m_accountFilter)
        return m_totals.value(*m_accountFilter, 0);
    qint64 sum = 0;
    for (qint64 total : m_totals)
        sum += total;
    return sum;
}

int Mailbox::count(std::optional<Category> category) const
{
    const QString wanted = category ? Categories::raw(*category) : QString();
    return int(std::count_if(m_mails.begin(), m_mails.end(), [&](const Mail &mail) {
        return mail.labels.contains(Mail::inboxLabel) && (!m_accountFilter || *m_accountFilter == mail.account)
               && (!category || mail.category == wanted);
    }));
}

void Mailbox::rename(const QString &email, const QString &name)
{
    const auto found = std::find_if(m_accounts.begin(), m_accounts.end(),
                                    [&](const Account &account) { return account.email == email; });
    if (found == m_accounts.end())
        return;
    const qsizetype index = found - m_accounts.begin();
    changeAccounts([&](QList<Account> &accounts) {
        accounts[index].name = Address::trimmed(name).isEmpty() ? std::nullopt : std::optional(graphemes(name, 24));
    });
    if (!m_demo && hooks.saveAccounts)
        hooks.saveAccounts(m_accounts);
}

void Mailbox::click(const QString &id, bool command, bool shift)
{
    QSet<QString> result;
    if (shift) {
        QStringList ids;
        for (const Mail &mail : visible())
            ids.append(mail.id());
        const QStringList range = Selection::range(ids, m_anchor ? m_anchor : m_selected, id);
        result = QSet<QString>(range.begin(), range.end());
        if (result.size() > 1) {
            setPicked(result);
            return;
        }
    } else {
        if (command)
            result = Selection::toggle(m_picked, m_selected, id);
        setAnchor(id);
        if (result.size() > 1) {
            setPicked(result);
            return;
        }
    }
    setPicked({});
    if (!result.isEmpty())
        setSelected(*result.begin());
    else if (!command)
        setSelected(id);
}

void Mailbox::selectAll()
{
    const QList<Mail> &rows = visible();
    if (rows.size() < 2)
        return;
    QSet<QString> ids;
    for (const Mail &mail : rows)
        ids.insert(mail.id());
    setPicked(ids);
}

void Mailbox::move(int step)
{
    const QList<Mail> &rows = visible();
    if (rows.isEmpty())
        return;
    setPicked({});
    qsizetype position = -step; // no selected row: the target is the first row
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (m_selected && rows[i].id() == *m_selected) {
            position = i;
            break;
        }
    const qsizetype target = std::clamp<qsizetype>(position + step, 0, rows.size() - 1);
    setSelected(rows[target].id());
}

void Mailbox::reveal(const QString &id)
{
    for (const Mail &mail : m_mails)
        if (mail.id() == id)
            return reveal(id, mail.labels.contains(Mail::inboxLabel));
    reveal(id, false);
}

void Mailbox::reveal(const Mail &mail)
{
    reveal(mail.id(), mail.labels.contains(Mail::inboxLabel));
}

void Mailbox::reveal(const QString &id, bool inbox)
{
    m_holding = true;
    setSearch(QString());
    setAccountFilter(std::nullopt);
    setCategory(std::nullopt);
    setFolder(inbox ? Folder::inbox : Folder::all);
    setLabel(std::nullopt);
    setPicked({});
    m_holding = false;
    setSelected(id);
    if (hooks.closeChat)
        hooks.closeChat();
    if (m_settings.readingPane == ReadingPane::none)
        QTimer::singleShot(0, this, [this, id] {
            if (m_selected == id && hooks.openPane)
                hooks.openPane();
        });
}

void Mailbox::loadDemo()
{
    setDemo(true);
    setAccounts(Demo::accounts());
    setMails(Demo::mails());
    setTotals(Demo::totals());
    setSelected(m_mails.isEmpty() ? std::nullopt : std::optional(m_mails.first().id()));
}

QVariantMap Mailbox::railCounts() const
{
    QVariantMap counts;
    for (Folder place : Folders::all)
        counts.insert(Folders::raw(place), railCount(place));
    return counts;
}

QString Mailbox::folderName() const
{
    return Folders::raw(m_folder);
}

void Mailbox::setFolderName(const QString &raw)
{
    if (const std::optional<Folder> folder = Folders::from(raw))
        setFolder(*folder);
}
