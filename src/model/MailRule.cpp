/*
 * Stores mail rules as JSON, tests them against a message and merges the outcome of a whole rule
 * list. effect() runs each rule through matches(), collects what the matching ones ask for, and
 * finally cuts the label changes down to those that alter the message. Nothing here changes the
 * message itself; the caller gets an Effect to carry out.
 */
#include "model/MailRule.h"

#include "model/Address.h"
#include "model/Json.h"
#include "model/Mail.h"
#include "model/RawValue.h"

namespace {
// Both arrays follow the order of their enum's cases, which pairs name and value: Field::subject
// is 2 and fieldNames[2] is "subject". The names are also what the stored JSON holds, so changing
// one makes rules already written unreadable.
const char *const fieldNames[] = {"from", "to", "subject", "attachment"};
const char *const actionNames[] = {"archive", "read", "star", "category", "label"};
} // namespace

QString MailRule::raw(Field field) { return RawValue::name(fieldNames, field); }
QString MailRule::raw(Action action) { return RawValue::name(actionNames, action); }
std::optional<MailRule::Field> MailRule::fieldFrom(const QString &raw) { return RawValue::from<Field>(fieldNames, raw); }
std::optional<MailRule::Action> MailRule::actionFrom(const QString &raw)
{
    return RawValue::from<Action>(actionNames, raw);
}

QJsonObject MailRule::toJson() const
{
    QJsonObject object;
    Json::write(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("field"), raw(field));
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("action"), raw(action));
    object.insert(QStringLiteral("value"), value);
    return object;
}

std::optional<MailRule> MailRule::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    MailRule rule;
    QString field, action;
    // Field and action are read as plain text first; only a known case name becomes an enum value
    // below.
    if (!Json::read(object, QStringLiteral("id"), rule.id) || !Json::read(object, QStringLiteral("field"), field)
        || !Json::read(object, QStringLiteral("text"), rule.text)
        || !Json::read(object, QStringLiteral("action"), action)
        || !Json::read(object, QStringLiteral("value"), rule.value))
        return std::nullopt;
    const std::optional<Field> knownField = fieldFrom(field);
    const std::optional<Action> knownAction = actionFrom(action);
    if (!knownField || !knownAction)
        return std::nullopt;
    rule.field = *knownField;
    rule.action = *knownAction;
    return rule;
}

bool MailRule::mutes(const QString &address) const
{
    if (field != Field::from || action != Action::archive)
        return false;
    // Blanks and tabs only: a line break in the text means another address.
    return Address::trimmed(text).compare(address, Qt::CaseInsensitive) == 0;
}

QString MailRule::trimmed(const QString &text)
{
    // Separator_Space takes in the no-break space but not line breaks, so a trailing newline also
    // shields the blanks before it: " Bob \n" becomes "Bob \n".
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    // For text that is all blanks, start has reached end and the result is empty.
    return text.mid(start, end - start);
}

bool MailRule::matches(const Mail &mail, bool hasAttachment) const
{
    // Answered before the text is looked at, because an attachment rule works with an empty text.
    if (field == Field::attachment)
        return hasAttachment;
    const QString needle = trimmed(text).toLower();
    // Every string contains the empty one, so without this test a rule with blank text would match
    // all mail.
    if (needle.isEmpty())
        return false;
    QString haystack;
    switch (field) {
    case Field::from: haystack = mail.fromName + QLatin1Char(' ') + mail.fromEmail; break;
    case Field::to: haystack = mail.to; break;
    case Field::subject: haystack = mail.subject; break;
    case Field::attachment: break;
    }
    return haystack.toLower().contains(needle);
}

MailRule::Effect MailRule::effect(const QList<MailRule> &rules, const Mail &mail, bool hasAttachment, bool muted,
                                  bool imap)
{
    const QString inbox = Mail::inboxLabel;
    Effect effect;
    // Muting asks for the same removal as an archive rule; the set absorbs the repeat when both
    // apply.
    if (muted)
        effect.remove.insert(inbox);
    for (const MailRule &rule : rules) {
        if (!rule.matches(mail, hasAttachment))
            continue;
        switch (rule.action) {
        case Action::archive: effect.remove.insert(inbox); break;
        case Action::read: effect.remove.insert(QStringLiteral("UNREAD")); break;
        case Action::star: effect.add.insert(QStringLiteral("STARRED")); break;
        case Action::category:
            // Compared with the message's category, not with an earlier rule's choice; among
            // values that differ from it, the last matching rule wins.
            if (!rule.value.isEmpty() && rule.value != mail.category)
                effect.category = rule.value;
            break;
        case Action::label:
            // For an IMAP account a label rule adds nothing to the effect.
            if (!imap) {
                const QString name = trimmed(rule.value);
                if (!name.isEmpty())
                    effect.labelNames.append(name);
            }
            break;
        }
    }
    // Must come after the loop, once all requests are in. With labels INBOX and STARRED, and
    // archive, read and star all matching, add ends empty and remove holds only INBOX.
    effect.add.subtract(mail.labels);
    effect.remove.intersect(mail.labels);
    return effect;
}
