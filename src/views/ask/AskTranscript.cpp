/*
 * Turns a conversation into nested list models: turns, the steps of each turn and the blocks of
 * each text step, with plain maps for what the views draw. An update enters at AskTurns::update()
 * and passes down through the fill() methods. Each level compares new data with its rows, keeps
 * those that still match by id, kind or place, and signals only what differs, so views survive
 * while an answer grows. The mails, accounts and dates in the context are not part of that
 * comparison, so a change in them needs the forced path.
 */
#include "views/ask/AskTranscript.h"

#include "ask/Agent.h"
#include "ask/Chat.h"

namespace AskParts {

namespace {

QString subject(const Mail &mail)
{
    return mail.subject.isEmpty() ? QStringLiteral("(no subject)") : mail.subject;
}

int tint(const QString &account, const AskContext &context)
{
    for (const Account &known : context.accounts)
        if (known.email == account)
            return known.tint;
    // No known account has this address; the view gets -1 instead of a tint.
    return -1;
}

// AskPage::perform() takes this map apart again by the same keys.
QVariantMap act(const Gen::Act &act)
{
    return {{QStringLiteral("kind"), act.kind},
            {QStringLiteral("label"), act.label},
            {QStringLiteral("ids"), act.ids},
            {QStringLiteral("query"), act.query}};
}

} // namespace

// Holds finished text: the date is relative to context.now and stays so until the map is built
// again. label and lineLabel differ only by the date at the end.
QVariantMap mail(const Mail &mail, const AskContext &context)
{
    const QString date = context.dates->text(mail.date, context.now);
    return {{QStringLiteral("id"), mail.id()},
            {QStringLiteral("sender"), mail.senderName()},
            {QStringLiteral("email"), mail.fromEmail},
            {QStringLiteral("subject"), subject(mail)},
            {QStringLiteral("snippet"), mail.snippet},
            {QStringLiteral("date"), date},
            {QStringLiteral("tint"), tint(mail.account, context)},
            {QStringLiteral("label"), QStringLiteral("Email from ") + mail.senderName() + QStringLiteral(", ") + mail.subject
                                          + QStringLiteral(", ") + date},
            {QStringLiteral("lineLabel"), QStringLiteral("Email from ") + mail.senderName() + QStringLiteral(", ") + mail.subject}};
}

// The kind key tells the view which other keys to expect. A kind without a case gives an empty
// map.
QVariantMap part(const Gen::Part &part, const AskContext &context)
{
    switch (part.kind) {
    case Gen::Part::Kind::text:
        return {{QStringLiteral("kind"), QStringLiteral("text")}, {QStringLiteral("html"), AskText::html(part.text)}};
    case Gen::Part::Kind::messages: {
        QVariantList cards;
        // Ids that are not in the mail index are passed over and the order is kept: three ids with
        // one unknown give two cards, and the list may end up empty.
        for (const QString &id : part.ids)
            if (const Mail *found = context.mails.first(id))
                cards.append(mail(*found, context));
        return {{QStringLiteral("kind"), QStringLiteral("messages")}, {QStringLiteral("cards"), cards}};
    }
    case Gen::Part::Kind::table: {
        QVariantList rows;
        // Each row goes in as a single value, so the result is a list of lists.
        for (const QStringList &row : part.table.rows)
            rows.append(row);
        QVariantList trailing;
        for (const bool t : TableBlock::trailing(part.table))
            trailing.append(t);
        // hasTotal is needed because a table without a total and one with an empty total both give
        // an empty list.
        return {{QStringLiteral("kind"), QStringLiteral("table")},
                {QStringLiteral("columns"), part.table.columns},
                {QStringLiteral("rows"), rows},
                {QStringLiteral("total"), part.table.total.value_or(QStringList())},
                {QStringLiteral("hasTotal"), part.table.total.has_value()},
                {QStringLiteral("trailing"), trailing},
                {QStringLiteral("label"), QStringLiteral("Table: ") + part.table.columns.join(QStringLiteral(", "))}};
    }
    case Gen::Part::Kind::people: {
        QVariantList people;
        for (const Gen::Person &person : part.people) {
            const QString title = person.name.isEmpty() ? person.email : person.name;
            people.append(QVariantMap{{QStringLiteral("title"), title},
                                      {QStringLiteral("name"), person.name},
                                      {QStringLiteral("email"), person.email},
                                      {QStringLiteral("line"), PeopleBlock::line(person, context.mails)},
                                      {QStringLiteral("label"), title + u' ' + person.email}});
        }
        return {{QStringLiteral("kind"), QStringLiteral("people")}, {QStringLiteral("people"), people}};
    }
    case Gen::Part::Kind::actions: {
        QVariantList buttons;
        for (const Gen::Act &one : part.actions)
            buttons.append(QVariantMap{{QStringLiteral("title"), PartView::title(one, context.mails)},
                                       {QStringLiteral("symbol"), PartView::symbol(one.kind)},
                                       {QStringLiteral("hint"), PartView::hint(one)},
                                       {QStringLiteral("act"), act(one)}});
        return {{QStringLiteral("kind"), QStringLiteral("actions")}, {QStringLiteral("buttons"), buttons}};
    }
    }
    return {};
}

QVariantList parts(const QList<Gen::Part> &list, const AskContext &context)
{
    QVariantList out;
    for (const Gen::Part &one : list)
        out.append(part(one, context));
    return out;
}

// Describes a tool step and, nested in it, the steps it started. The result is compared as a whole
// in AskSteps::fill(), so everything the card draws has to be in the map.
QVariantMap card(const Step &step, const QList<Step> &children, bool live, const AskContext &context)
{
    const Agent::Card described = Agent::describe(step);
    QString detail = described.detail;
    // Fills in a subject from the mail index only where the description left the detail empty.
    if (step.tool == QLatin1String("read_message") && detail.isEmpty())
        detail = ToolCard::cachedSubject(step, context.mails);
    QVariantList rows;
    for (const Mail &row : ToolCard::rows(step, context.mails))
        rows.append(mail(row, context));
    QString readId;
    // Set only for a message the index holds, since AskPage::read() looks the id up in the same
    // way and would do nothing otherwise.
    if (step.tool == QLatin1String("read_message") && !step.ids.isEmpty() && context.mails.first(step.ids.first()))
        readId = step.ids.first();
    // Plain lines are the fallback for a step that has no mail rows; a card never carries both.
    const QStringList lines = rows.isEmpty() ? ToolCard::lines(step) : QStringList();
    QVariantList nested;
    // Children are passed on without children of their own, so cards nest one level deep.
    for (const Step &child : children)
        nested.append(card(child, {}, live, context));
    // -1 means no count, which keeps it apart from a real 0: 0 reads "0 results", 1 reads "1
    // result" and -1 gives no text.
    const int count = described.count.value_or(-1);
    // state is 0 while the step has no outcome, 1 when it succeeded and 2 when it failed.
    return {{QStringLiteral("id"), step.id},
            {QStringLiteral("symbol"), described.symbol},
            {QStringLiteral("title"), described.title},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("count"), count},
            {QStringLiteral("countText"),
             count < 0 ? QString() : QString::number(count) + (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"))},
            {QStringLiteral("spoken"), Agent::spoken(step)},
            {QStringLiteral("state"), !step.ok ? 0 : *step.ok ? 1 : 2},
            {QStringLiteral("live"), live},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("readId"), readId},
            {QStringLiteral("children"), nested}};
}

} // namespace AskParts

// ---- the blocks of a text step ----

AskPartList::AskPartList(QObject *parent) : QAbstractListModel(parent) {}

int AskPartList::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children. The other two models do
    // the same.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> AskPartList::roleNames() const
{
    return {{PartRole, "part"}};
}

QVariant AskPartList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != PartRole)
        return {};
    return m_rows[index.row()].map;
}

// Compares the rows both lists have, then removes the surplus or appends the rest. With 3 rows and
// 5 blocks, rows 0 to 2 are compared and 3 to 4 inserted; with 5 rows and 2 blocks, rows 2 to 4
// go.
void AskPartList::update(const QList<Gen::Part> &parts, const AskContext &context, bool force)
{
    // Blocks keep their place while an answer grows: block i is compared with block i.
    const qsizetype kept = std::min(parts.size(), m_rows.size());
    for (qsizetype i = 0; i < kept; ++i) {
        Row &row = m_rows[i];
        if (!force && row.part == parts[i])
            continue;
        row.part = parts[i];
        QVariantMap map = AskParts::part(parts[i], context);
        // A forced pass, or a block that differs only in something not drawn, can give the same
        // map; the view is then left alone.
        if (map == row.map)
            continue;
        row.map = std::move(map);
        emit dataChanged(index(int(i)), index(int(i)), {PartRole});
    }
    if (kept < m_rows.size()) {
        beginRemoveRows({}, int(kept), int(m_rows.size() - 1));
        m_rows.resize(kept);
        endRemoveRows();
    }
    if (kept < parts.size()) {
        beginInsertRows({}, int(kept), int(parts.size() - 1));
        for (qsizetype i = kept; i < parts.size(); ++i)
            m_rows.append({parts[i], AskParts::part(parts[i], context)});
        endInsertRows();
    }
}

// ---- the steps of a turn ----

namespace {

// What the row's LiveRole reads: the step still streams.
bool streams(const Step &step, bool live)
{
    // A running turn is not enough: the step must also carry the id fixed for its kind. A thinking
    // step with another id counts as finished even while the turn goes on.
    return live && step.id == (step.kind == Step::Kind::thinking ? QLatin1String("thinking") : QLatin1String("live"));
}

} // namespace

AskSteps::AskSteps(QObject *parent) : QAbstractListModel(parent) {}

int AskSteps::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> AskSteps::roleNames() const
{
    return {{IdRole, "stepId"}, {KindRole, "kind"}, {PartsRole, "parts"},
            {CardRole, "card"},  {TextRole, "text"}, {LiveRole, "live"}};
}

QVariant AskSteps::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case IdRole: return row.step.id;
    case KindRole: return Steps::raw(row.step.kind);
    // Null for a step that is not text. The list stays owned by this model.
    case PartsRole: return QVariant::fromValue(static_cast<QObject *>(row.parts));
    case CardRole: return row.card;
    case TextRole: return row.step.text;
    case LiveRole: return streams(row.step, row.live);
    }
    return {};
}

// Takes the step into the row and returns the roles that changed, leaving the signal to the
// caller, because a row being inserted needs none.
QList<int> AskSteps::fill(Row &row, const Step &step, QList<Step> children, bool live, const QStringList &known,
                          const AskContext &context, bool force)
{
    QList<int> roles;
    // These tests read the old row, so they have to stay above the assignments below.
    if (row.step.id != step.id)
        roles.append(IdRole);
    if (row.step.text != step.text)
        roles.append(TextRole);
    if (streams(row.step, row.live) != streams(step, live))
        roles.append(LiveRole);
    row.step = step;
    row.children = std::move(children);
    row.live = live;
    if (step.kind == Step::Kind::text) {
        // Remembered so that update() can tell whether the text was parsed with the same ids.
        row.known = known;
        // Created once and then kept, so views stay bound to it. PartsRole is reported only at
        // that moment; later changes to the blocks are signalled by the list itself.
        if (!row.parts) {
            row.parts = new AskPartList(this);
            roles.append(PartsRole);
        }
        // A half-written block is held back while the answer streams.
        const bool streaming = live && step.id == QLatin1String("live");
        row.parts->update(Gen::parse(Agent::shown(step.text, streaming), known, false), context, force);
    } else if (step.kind == Step::Kind::tool) {
        QVariantMap card = AskParts::card(step, row.children, live, context);
        // The card is rebuilt in full, but a view hears of it only when some value in it differs.
        if (card != row.card) {
            row.card = std::move(card);
            roles.append(CardRole);
        }
    }
    return roles;
}

// Removes the rows from this index to the end.
void AskSteps::drop(qsizetype from)
{
    // Nothing to remove; Qt does not accept an empty range in beginRemoveRows().
    if (from >= m_rows.size())
        return;
    beginRemoveRows({}, int(from), int(m_rows.size() - 1));
    for (qsizetype i = from; i < m_rows.size(); ++i)
        if (m_rows[i].parts)
            m_rows[i].parts->deleteLater(); // its views may still hold it until they go
    m_rows.resize(from);
    endRemoveRows();
}

// Matches rows to top-level steps by position and kind, refills those that differ, drops the rest
// and inserts what is new. The force flag stands for a changed context, which the row comparison
// cannot see.
void AskSteps::update(const QList<Step> &steps, bool live, const QStringList &known, const AskContext &context, bool force)
{
    static const QString fence = QStringLiteral("```");
    // Pointers into the caller's list, valid because it is not changed during this call.
    QList<const Step *> top;
    QHash<QString, QList<Step>> children;
    for (const Step &step : steps) {
        // A step with a parent gets no row of its own; it is drawn inside the parent's card, in
        // the order it came.
        if (step.parent)
            children[*step.parent].append(step);
        else
            top.append(&step);
    }
    qsizetype i = 0;
    for (; i < top.size() && i < m_rows.size(); ++i) {
        const Step &step = *top[i];
        Row &row = m_rows[i];
        // The kind is not among the roles fill() reports, so a row cannot change it. With rows
        // thinking, text and steps thinking, tool, text, row 0 stays, row 1 is dropped, and tool
        // and text are inserted.
        if (row.step.kind != step.kind)
            break;
        QList<Step> nested = children.value(step.id);
        // The known ids matter to a text only through its fenced blocks.
        const bool sameKnown = step.kind != Step::Kind::text || row.known == known || !step.text.contains(fence);
        // Covers what fill() depends on apart from the context, and spares an unchanged text from
        // being parsed again with each piece of the answer.
        const bool same = !force && row.step == step && row.children == nested && row.live == live && sameKnown;
        if (same)
            continue;
        const QList<int> roles = fill(row, step, std::move(nested), live, known, context, force);
        if (!roles.isEmpty())
            emit dataChanged(index(int(i)), index(int(i)), roles);
    }
    // i is now the number of rows that could be kept; when all of them were, this does nothing.
    drop(i);
    if (i < top.size()) {
        beginInsertRows({}, int(i), int(top.size() - 1));
        for (; i < top.size(); ++i) {
            Row row;
            row.step.kind = top[i]->kind;
            // The returned roles are not needed: views read every role of a row that is inserted.
            fill(row, *top[i], children.value(top[i]->id), live, known, context, true);
            m_rows.append(row);
        }
        endInsertRows();
    }
}

// ---- the turns ----

AskTurns::AskTurns(QObject *parent) : QAbstractListModel(parent) {}

int AskTurns::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> AskTurns::roleNames() const
{
    return {{IdRole, "turnId"},   {QuestionRole, "question"}, {AgentRole, "agent"},   {PendingRole, "pending"},
            {WorkingRole, "working"}, {ErrorRole, "error"},   {FooterRole, "footer"}, {PartsRole, "parts"},
            {NoteRole, "note"},       {StepsRole, "steps"}};
}

QVariant AskTurns::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case IdRole: return uuidText(row.turn.id);
    case QuestionRole: return row.turn.question;
    // Having a list of steps makes it an agent turn, even while that list is still empty.
    case AgentRole: return row.turn.steps.has_value();
    case PendingRole: return row.turn.pending;
    case WorkingRole: return row.working;
    case ErrorRole: return row.error;
    case FooterRole: return row.footer;
    case PartsRole: return row.parts;
    case NoteRole: return row.note;
    case StepsRole: return QVariant::fromValue(static_cast<QObject *>(row.steps));
    }
    return {};
}

// Derives what a turn shows from its state. At most one of working, error and footer has text: the
// first needs a pending turn, the second a finished one with an error, the third a finished one
// without. row.steps must already exist.
void AskTurns::fill(Row &row, const Turn &turn, const AskContext &context, bool force) const
{
    const bool agent = turn.steps.has_value();
    row.turn = turn;
    // A turn without steps shows this line for as long as it is pending; an agent turn only when
    // TurnText::working() agrees.
    row.working = turn.pending && (!agent || TurnText::working(turn)) ? TurnView::working(turn) : QString();
    row.error = !turn.pending && turn.error ? TurnText::error(*turn.error) : QString();
    row.footer = agent && !turn.pending && !turn.error ? Agent::footer(*turn.steps, turn.seconds) : QString();
    const bool answered = !agent && !turn.pending && !turn.error;
    // Only a finished turn without steps has parts here; an agent's answer is drawn from its text
    // steps.
    row.parts = answered ? AskParts::parts(turn.parts, context) : QVariantList();
    row.note = answered && !context.agentProvider;
    // A turn without steps passes an empty list, which clears any step rows. m_known is read here,
    // so update() has to renew it first.
    row.steps->update(turn.steps.value_or(QList<Step>()), turn.pending, m_known, context, force);
}

// Keeps the rows of turns that are still there, refreshes those that changed and appends new ones;
// a switch to another chat ends in a full reset.
void AskTurns::update(const Conversation &chat, const AskContext &context, bool force)
{
    // The same turns in the same order, perhaps with more at the end, keep their rows.
    qsizetype same = 0;
    // Counts the leading turns whose ids match. Rows A, B against turns A, B, C give 2, and only C
    // is added.
    while (same < m_rows.size() && same < chat.turns.size() && m_rows[same].turn.id == chat.turns[same].id)
        ++same;
    // A shown turn is gone or replaced, so all rows go, even those that matched: rows A, B against
    // turns A, C rebuild A as well.
    if (same < m_rows.size()) {
        beginResetModel();
        for (Row &row : m_rows)
            row.steps->deleteLater();
        m_rows.clear();
        endResetModel();
        // No rows are left to compare, so every turn takes the insert path below.
        same = 0;
    }
    // The ids an answer may name. Kept as it was while it stays the same, so the rows find
    // it unchanged without comparing its ids, and turns that did not change are passed over.
    const QStringList known = chat.known();
    const bool sameKnown = known == m_known;
    if (!sameKnown)
        m_known = known;
    for (qsizetype i = 0; i < same; ++i) {
        Row &row = m_rows[i];
        const Turn &turn = chat.turns[i];
        // The known ids reach only the texts of steps, so a change in them does not concern a turn
        // without steps.
        if (!force && row.turn == turn && (!turn.steps || sameKnown))
            continue;
        // Both copies point to the same step model, so its contents cannot be compared here; that
        // model signals its own changes.
        const Row before = row;
        fill(row, turn, context, force);
        QList<int> roles;
        if (row.turn.question != before.turn.question)
            roles.append(QuestionRole);
        if (row.turn.steps.has_value() != before.turn.steps.has_value())
            roles.append(AgentRole);
        if (row.turn.pending != before.turn.pending)
            roles.append(PendingRole);
        if (row.working != before.working)
            roles.append(WorkingRole);
        if (row.error != before.error)
            roles.append(ErrorRole);
        if (row.footer != before.footer)
            roles.append(FooterRole);
        if (row.parts != before.parts)
            roles.append(PartsRole);
        if (row.note != before.note)
            roles.append(NoteRole);
        // Often empty while an agent answers: when only the steps grow, the turn's own row stays
        // quiet.
        if (!roles.isEmpty())
            emit dataChanged(index(int(i)), index(int(i)), roles);
    }
    if (same < chat.turns.size()) {
        beginInsertRows({}, int(same), int(chat.turns.size() - 1));
        for (qsizetype i = same; i < chat.turns.size(); ++i) {
            Row row;
            // Has to exist before fill(), which updates it without a check. It then stays with the
            // row until a reset.
            row.steps = new AskSteps(this);
            fill(row, chat.turns[i], context, true);
            m_rows.append(row);
        }
        endInsertRows();
    }
}
