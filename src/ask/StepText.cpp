/*
 * Words an agent's steps for display. describe turns a tool step into a card with icon, title,
 * detail and count, and spoken builds one sentence from that card, so both change together. The
 * other functions unpack a step's output, sum up a finished answer and trim one that is still
 * arriving. They only read their arguments and keep no state.
 */
#include "ask/Agent.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Agent {

namespace {

// An unset `ok` means running; true and false both mean finished.
bool running(const Step &step)
{
    return !step.ok.has_value();
}

// A running or failed step has no count, while a successful one without hits has 0.
std::optional<int> found(const Step &step)
{
    return step.ok == true ? std::optional<int>(int(step.ids.size())) : std::nullopt;
}

} // namespace

Card describe(const Step &step)
{
    const bool now = running(step);
    const QString &tool = step.tool;
    if (tool == QLatin1String("search_mail")) {
        const QString query = step.input.value(QStringLiteral("query"));
        return {QStringLiteral("magnifyingglass"), now ? QStringLiteral("Searching mail") : QStringLiteral("Searched mail"),
                step.input.contains(QStringLiteral("query")) ? u'\x201C' + query + u'\x201D' : QString(), found(step)};
    }
    if (tool == QLatin1String("read_message"))
        return {QStringLiteral("envelope.open"), now ? QStringLiteral("Reading message") : QStringLiteral("Read message"),
                step.title, std::nullopt};
    if (tool == QLatin1String("list_messages")) {
        // A call without a folder is described as listing the inbox.
        QString folder = step.input.value(QStringLiteral("folder"), QStringLiteral("inbox"));
        if (folder == QLatin1String("all"))
            folder = QStringLiteral("All Mail");
        QStringList detail;
        if (step.input.contains(QStringLiteral("account")))
            detail.append(step.input.value(QStringLiteral("account")));
        if (step.input.value(QStringLiteral("unread_only")) == QLatin1String("true"))
            detail.append(QStringLiteral("unread only"));
        return {QStringLiteral("tray"), (now ? QStringLiteral("Listing ") : QStringLiteral("Listed ")) + folder,
                detail.join(QStringLiteral(" · ")), found(step)};
    }
    if (tool == QLatin1String("list_accounts"))
        return {QStringLiteral("person.2"), now ? QStringLiteral("Checking accounts") : QStringLiteral("Checked accounts"),
                QString(), std::nullopt};
    // Any other tool is titled from its name: "add_label" becomes "Add label" and gets the tag
    // icon. The guards for an empty name and an empty input matter, as title[0] and first() need
    // an element.
    QString title = tool;
    title.replace(u'_', u' ');
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    // The input's keys are kept sorted: the first is the one that sorts first.
    return {tool.contains(QStringLiteral("label")) ? QStringLiteral("tag") : QStringLiteral("wrench"), title,
            step.input.isEmpty() ? QString() : step.input.first(), std::nullopt};
}

// A search speaks its query without the card's quotation marks, as in "Searched mail for invoice,
// 3 results". Running and failed steps say so at the end.
QString spoken(const Step &step)
{
    const Card card = describe(step);
    QString head = card.title;
    if (!card.detail.isEmpty()) {
        if (step.tool == QLatin1String("search_mail"))
            head += QStringLiteral(" for ") + step.input.value(QStringLiteral("query"));
        else
            head += QStringLiteral(", ") + card.detail;
    }
    QStringList parts{head};
    if (card.count)
        parts.append(QString::number(*card.count) + (*card.count == 1 ? QStringLiteral(" result") : QStringLiteral(" results")));
    if (running(step))
        parts.append(QStringLiteral("running"));
    else if (step.ok == false)
        parts.append(QStringLiteral("failed"));
    return parts.join(QStringLiteral(", "));
}

// Only a read message is unpacked. Output that is no JSON object with a string "body" is returned
// as it is.
QString readable(const Step &step)
{
    if (step.tool == QLatin1String("read_message")) {
        const QJsonDocument doc = QJsonDocument::fromJson(step.text.toUtf8());
        if (doc.isObject() && doc.object().value(QStringLiteral("body")).isString())
            return doc.object().value(QStringLiteral("body")).toString();
    }
    return step.text;
}

QString footer(const QList<Step> &steps, std::optional<int> seconds)
{
    QStringList parts{QStringLiteral("Done")};
    // Only tool steps count, not text or thinking.
    const auto tools = std::count_if(steps.cbegin(), steps.cend(), [](const Step &s) { return s.kind == Step::Kind::tool; });
    if (tools > 0)
        parts.append(QString::number(tools) + (tools == 1 ? QStringLiteral(" step") : QStringLiteral(" steps")));
    if (seconds) {
        // From 60 seconds on, minutes are split off: 125 gives "2m 5s", 60 gives "1m 0s" and 59
        // stays "59s".
        if (*seconds > 59)
            parts.append(QString::number(*seconds / 60) + QStringLiteral("m ") + QString::number(*seconds % 60) + u's');
        else
            parts.append(QString::number(*seconds) + u's');
    }
    return parts.join(QStringLiteral(" · "));
}

// While an answer is still arriving, an unfinished block is held back so its raw JSON doesn't
// show.
QString shown(const QString &text, bool live)
{
    if (!live)
        return text;
    const QString fence = QStringLiteral("```");
    qsizetype fences = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        qsizetype at = 0;
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t'))
            ++at;
        if (line.mid(at).startsWith(fence))
            ++fences;
    }
    // An even count means every fence has its partner. With an odd one the text ends before the
    // last fence: "Hi", a fence line and "{" show only "Hi" and its line break.
    if (fences % 2 == 0)
        return text;
    return text.left(text.lastIndexOf(fence));
}

} // namespace Agent
