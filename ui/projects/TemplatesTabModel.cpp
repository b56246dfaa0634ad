/*
 * Turns the store's templates and groups and two settings into the content the templates tab
 * lists, and carries out the user's edits to them. Store signals and setting changes lead to
 * reviewContent, which rebuilds the content and emits contentChanged only when it differs from the
 * kept copy. Editors, sheets and confirmations are separate state, announced through stateChanged.
 * Their usual path is a begin or request call that stores a draft or copy, then a save, confirm or
 * cancel call that ends it. Edits are written to the store or settings, not into the kept content.
 */
#include "ui/projects/TemplatesTabModel.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "store/StorePaths.h"
#include "ui/projects/GroupWrites.h"
#include "ui/projects/TemplatesTabStore.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

namespace mk {

namespace {

const QString kDefaultKey = QString(TemplateGroup::defaultId);

} // namespace

// services.store is dereferenced here and must be set; settings may be null, and the methods that
// use it check for that.
TemplatesTabModel::TemplatesTabModel(const Services& services, QObject* parent)
    : QObject(parent), m_services(services), m_store(new FirestoreTemplatesTabStore(*services.store, this))
{
    for (auto signal : {&TemplatesTabStore::templatesChanged, &TemplatesTabStore::incomingSharedTemplatesChanged,
                        &TemplatesTabStore::templateGroupsChanged, &TemplatesTabStore::sharedTemplateDetailsChanged,
                        &TemplatesTabStore::sharedTemplateMembersChanged})
        connect(m_store, signal, this, &TemplatesTabModel::reviewContent);
    if (Settings* settings = services.settings)
        connect(settings, &Settings::changed, this, [this](const QString& key) {
            // Other settings do not affect the tab, so their changes skip the rebuild.
            if (key == kHiddenStarterTemplateIdsKey || key == kStarterTemplateGroupNameKey)
                reviewContent();
        });
    // Gives reviewContent a baseline, so the first signal is compared with real content and not
    // with an empty one.
    m_content = content();
}

void TemplatesTabModel::reviewContent()
{
    TemplatesTabContent next = content();
    if (next == m_content)
        return;
    // Stored before the signal, so a listener that causes another review is compared with the new
    // content.
    m_content = std::move(next);
    emit contentChanged();
}

const Clock& TemplatesTabModel::clock() const
{
    return Clock::orSystem(m_services.clock);
}

void TemplatesTabModel::notify()
{
    emit stateChanged();
}

// Creates the sections first, then files each template into its section through an index by group
// id. Equality of the result decides whether a change is announced, so whatever a row shows has to
// be part of it.
TemplatesTabContent TemplatesTabModel::content() const
{
    TemplatesTabContent out;
    out.sharedWithMe = store().incomingSharedTemplates();
    QHash<QString, qsizetype> sectionOf;
    for (const TemplateGroup& g : store().resolvedTemplateGroups()) {
        // These positions hold only while no section is removed, which is why the empty default
        // folder is dropped after the templates are placed.
        sectionOf.insert(g.id, out.sections.size());
        out.sections.append({g, g.id != kDefaultKey, {}});
    }
    for (const TaskTemplate& t : store().templates()) {
        // No group id, or one that has no section, gives -1 and sends the template to the default
        // section. That last step needs at least one resolved group to index into.
        qsizetype index = t.groupId ? sectionOf.value(*t.groupId, -1) : -1;
        if (index < 0)
            index = sectionOf.value(kDefaultKey, 0);
        out.sections[index].templates.append(t);
    }
    // An empty default folder shows nothing; every own group shows.
    out.sections.removeIf([](const TemplateSection& s) { return !s.isEditable && s.templates.isEmpty(); });
    // Sharing texts are part of the content so that a change in members alone, say from 2 others
    // to 3, makes it unequal and is announced. std::as_const gives both pointers the same type,
    // which the braced list needs.
    for (const QList<TaskTemplate>* list : {&std::as_const(out.sharedWithMe), &store().templates()})
        for (const TaskTemplate& t : *list)
            out.sharing.insert(t.id, {templateSubtitle(t), memberBadge(t)});
    out.starters = visibleStarterTemplates();
    out.starterGroupName = starterTemplateGroupName();
    return out;
}

// ---- Rows ----

int TemplatesTabModel::otherMemberCount(const TaskTemplate& t) const
{
    // Without a known user id nobody can be left out, so every member counts. With one, three
    // members including the user give 2.
    const auto uid = store().effectiveUid();
    int count = 0;
    for (const SharedProjectMember& m : store().templateMembers(t))
        if (!uid || m.userId != *uid)
            ++count;
    return count;
}

// Checks run from unshared to owner to member. A template with 4 items that its owner shares with
// two others reads "4 items - Shared with 2"; with no others it reads "4 items - Shared".
QString TemplatesTabModel::templateSubtitle(const TaskTemplate& t) const
{
    const QString items = QString::number(t.items.size());
    if (!store().sharedTemplateId(t))
        return items + QStringLiteral(" items - Private");
    if (store().isTemplateOwner(t)) {
        const int others = otherMemberCount(t);
        if (others == 0)
            return items + QStringLiteral(" items - Shared");
        return items + QStringLiteral(" items - Shared with ") + QString::number(others);
    }
    if (const auto owner = store().templateOwnerName(t))
        return items + QStringLiteral(" items - Shared by ") + *owner;
    return items + QStringLiteral(" items - Private");
}

// An owner gets the count of others, or "Shared" when that is 0. Someone else gets "Manage" only
// with the right to manage, and otherwise no badge.
std::optional<QString> TemplatesTabModel::memberBadge(const TaskTemplate& t) const
{
    if (!store().sharedTemplateId(t))
        return std::nullopt;
    if (store().isTemplateOwner(t)) {
        const int others = otherMemberCount(t);
        return others == 0 ? QStringLiteral("Shared") : QString::number(others);
    }
    if (store().canManageTemplate(t))
        return QStringLiteral("Manage");
    return std::nullopt;
}

// ---- Ordering ----

bool TemplatesTabModel::groupExists(const QString& id) const
{
    const auto& groups = store().templateGroups();
    return std::any_of(groups.cbegin(), groups.cend(), [&](const TemplateGroup& g) { return g.id == id; });
}

// Maps a missing group id, the default id and the id of a group that no longer exists to one key,
// so templates left behind by a deleted group are ordered together with the default ones.
QString TemplatesTabModel::groupKey(const TaskTemplate& t) const
{
    if (t.groupId && *t.groupId != kDefaultKey && groupExists(*t.groupId))
        return *t.groupId;
    return kDefaultKey;
}

QList<TaskTemplate> TemplatesTabModel::templatesInGroup(const QString& key) const
{
    // Filtering a copy keeps the store's order, which is the order the moves below work on.
    QList<TaskTemplate> out = store().templates();
    out.removeIf([&](const TaskTemplate& t) { return groupKey(t) != key; });
    return out;
}

QList<TaskTemplate> TemplatesTabModel::templateUpdates(const QList<TaskTemplate>& newOrder, const QString& key) const
{
    // The order covers one group, while the store's full list is passed as the current state. The
    // key goes through storedGroupId first, because it names a section and is not necessarily what
    // a record holds.
    return ManualOrder::changes(newOrder, TemplateGroup::storedGroupId(key), store().templates());
}

// step reorders the local copy and reports whether it did; on false nothing is written.
void TemplatesTabModel::moveTemplate(const TaskTemplate& t, ProjectMoveDirection direction)
{
    const QString key = groupKey(t);
    QList<TaskTemplate> list = templatesInGroup(key);
    if (ManualOrder::step(list, t.id, direction))
        store().saveTemplates(templateUpdates(list, key));
}

void TemplatesTabModel::moveTemplate(const TaskTemplate& t, ProjectMoveEdge edge)
{
    const QString key = groupKey(t);
    QList<TaskTemplate> list = templatesInGroup(key);
    if (ManualOrder::toEdge(list, t.id, edge))
        store().saveTemplates(templateUpdates(list, key));
}

void TemplatesTabModel::moveTemplate(const TaskTemplate& asked, const QString& targetGroupKey)
{
    // The row's copy may predate an edit; the batch writes whole records.
    const qsizetype at = ManualOrder::indexOf(store().templates(), asked.id);
    if (at < 0)
        return;
    const TaskTemplate t = store().templates()[at];
    const QString key = groupKey(t);
    // Going on with the same group would append the template to a list that already contains it.
    if (key == targetGroupKey)
        return;
    // Both groups get a new order. Moving b from [a, b, c] to [d] gives [a, c] and [d, b], and the
    // updates for both go out in one save, so the move is not split over two writes.
    QList<TaskTemplate> old = templatesInGroup(key);
    old.removeIf([&](const TaskTemplate& x) { return x.id == t.id; });
    QList<TaskTemplate> target = templatesInGroup(targetGroupKey);
    target.append(t);
    QList<TaskTemplate> batch = templateUpdates(old, key);
    batch.append(templateUpdates(target, targetGroupKey));
    store().saveTemplates(batch);
}

bool TemplatesTabModel::canMoveUp(const TaskTemplate& t) const
{
    // An id that is not found gives -1, which is raised to 0 and so counts as first: it cannot
    // move up.
    return std::max<qsizetype>(ManualOrder::indexOf(templatesInGroup(groupKey(t)), t.id), 0) != 0;
}

bool TemplatesTabModel::canMoveDown(const TaskTemplate& t) const
{
    const QList<TaskTemplate> list = templatesInGroup(groupKey(t));
    // Of three templates, those at 0 and 1 can move down and the one at 2 cannot.
    return std::max<qsizetype>(ManualOrder::indexOf(list, t.id), 0) != list.size() - 1;
}

QList<std::pair<QString, QString>> TemplatesTabModel::otherGroups(const TaskTemplate& t) const
{
    const QString key = groupKey(t);
    QList<std::pair<QString, QString>> out;
    // Uses the same resolved groups as content(), so the offered ids match the sections on the tab
    // and can be passed on as a targetGroupKey.
    for (const TemplateGroup& g : store().resolvedTemplateGroups())
        if (g.id != key)
            out.append({g.id, g.name});
    return out;
}

// ---- Starters ----

QSet<QString> TemplatesTabModel::decodeHiddenIds(const QByteArray& data)
{
    // The last argument turns exceptions off: malformed or empty data comes back as a discarded
    // value and is read as no hidden ids.
    const auto json = nlohmann::json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return {};
    QSet<QString> ids;
    for (const auto& element : json) {
        // One wrong element voids the whole list: ["a", 3] yields an empty set, not {"a"}.
        if (!element.is_string())
            return {};
        ids.insert(QString::fromStdString(element.get<std::string>()));
    }
    return ids;
}

QByteArray TemplatesTabModel::encodeHiddenIds(const QSet<QString>& ids)
{
    // A QSet has no fixed order; sorting makes equal sets encode to equal bytes.
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    nlohmann::json array = nlohmann::json::array();
    for (const QString& id : sorted)
        array.push_back(id.toStdString());
    return QByteArray::fromStdString(array.dump());
}

QSet<QString> TemplatesTabModel::hiddenStarterTemplateIds() const
{
    if (!m_services.settings)
        return {};
    return decodeHiddenIds(m_services.settings->get(kHiddenStarterTemplateIdsKey));
}

QList<TaskTemplate> TemplatesTabModel::visibleStarterTemplates() const
{
    const QSet<QString> hidden = hiddenStarterTemplateIds();
    QList<TaskTemplate> out;
    for (const TaskTemplate& t : TaskTemplate::builtInTemplates())
        if (!hidden.contains(t.id))
            out.append(t);
    return out;
}

void TemplatesTabModel::hideStarterTemplate(const QString& id)
{
    if (!m_services.settings)
        return;
    // Adds to the stored set, so starters hidden earlier stay hidden. The tab is not refreshed
    // here; that is left to the Settings::changed handler connected in the constructor.
    QSet<QString> hidden = hiddenStarterTemplateIds();
    hidden.insert(id);
    m_services.settings->set(kHiddenStarterTemplateIdsKey, encodeHiddenIds(hidden));
}

void TemplatesTabModel::hideAllStarterTemplates()
{
    if (!m_services.settings)
        return;
    QSet<QString> all;
    // Writes a fresh set of the built-in ids in place of the stored one.
    for (const TaskTemplate& t : TaskTemplate::builtInTemplates())
        all.insert(t.id);
    m_services.settings->set(kHiddenStarterTemplateIdsKey, encodeHiddenIds(all));
}

QString TemplatesTabModel::starterTemplateGroupName() const
{
    if (!m_services.settings)
        return kDefaultStarterGroupName;
    return m_services.settings->get(kStarterTemplateGroupNameKey);
}

TaskTemplate TemplatesTabModel::copyStarterTemplate(const TaskTemplate& starter)
{
    TaskTemplate copy = starter;
    // New ids for the template and each item keep the copy apart from the starter and from earlier
    // copies of it.
    copy.id = Uuid::randomString();
    for (TemplateItem& item : copy.items)
        item.id = Uuid::randomString();
    // One clock reading serves both fields, so a new copy has equal creation and update times.
    copy.createdAt = copy.updatedAt = clock().now();
    store().saveTemplate(copy, std::nullopt);
    setSelectedTemplate(copy);
    return copy;
}

void TemplatesTabModel::beginEditingStarterGroup()
{
    // The draft is filled before notify, so listeners find the current name when the editor opens.
    m_editStarterTemplateGroupName = starterTemplateGroupName();
    m_editingStarterTemplateGroup = true;
    notify();
}

void TemplatesTabModel::cancelStarterGroup()
{
    m_editingStarterTemplateGroup = false;
    notify();
}

void TemplatesTabModel::deleteStarterGroup()
{
    // Built-in starters cannot be removed, only hidden; the saved group name stays as it is.
    hideAllStarterTemplates();
    m_editingStarterTemplateGroup = false;
    notify();
}

void TemplatesTabModel::saveStarterGroup()
{
    const QString name = TextUtil::trimmedWhitespaces(m_editStarterTemplateGroupName);
    // A name of only whitespace trims to empty and keeps the old name, but the editor still
    // closes.
    if (!name.isEmpty() && m_services.settings)
        m_services.settings->set(kStarterTemplateGroupNameKey, name);
    m_editingStarterTemplateGroup = false;
    notify();
}

// ---- Template groups ----

void TemplatesTabModel::setShowingNewTemplateGroup(bool showing)
{
    if (m_showingNewTemplateGroup == showing)
        return;
    m_showingNewTemplateGroup = showing;
    notify();
}

void TemplatesTabModel::beginEditingTemplateGroup(const TemplateGroup& group)
{
    m_editingTemplateGroup = group;
    m_editTemplateGroupName = group.name;
    notify();
}

void TemplatesTabModel::cancelNewTemplateGroup()
{
    // Cleared before the flag changes, so listeners told of the closing already see an empty
    // draft.
    m_newTemplateGroupName.clear();
    setShowingNewTemplateGroup(false);
}

void TemplatesTabModel::createTemplateGroup()
{
    // Copied up front for the message and text given to whenNotKept; add itself receives the name
    // as typed.
    const QString typed = m_newTemplateGroupName.trimmed();
    // The draft is cleared only when add reports success, while the sheet closes either way.
    if (GroupWrites::add<TemplateGroupKind>(
            store().paths().templateGroupsCollection(), m_newTemplateGroupName, store().resolvedTemplateGroups().size(),
            clock(), store().whenNotKept(QStringLiteral("Your new group \u201c%1\u201d").arg(typed), typed)))
        m_newTemplateGroupName.clear();
    setShowingNewTemplateGroup(false);
}

void TemplatesTabModel::cancelEditTemplateGroup()
{
    m_editingTemplateGroup.reset();
    notify();
}

void TemplatesTabModel::deleteEditingTemplateGroup()
{
    if (m_editingTemplateGroup)
        store().deleteTemplateGroup(*m_editingTemplateGroup);
    m_editingTemplateGroup.reset();
    notify();
}

void TemplatesTabModel::saveEditingTemplateGroup()
{
    // With no group being edited this writes nothing and only closes and notifies. The rename
    // starts from the group as it was when editing began.
    if (m_editingTemplateGroup)
        GroupWrites::rename(
            store().paths().templateGroupsCollection(), *m_editingTemplateGroup, m_editTemplateGroupName, clock(),
            store().whenNotKept(
                QStringLiteral("The new name \u201c%1\u201d of the group").arg(m_editTemplateGroupName.trimmed()),
                m_editTemplateGroupName.trimmed()));
    m_editingTemplateGroup.reset();
    notify();
}

// ---- Sheets and confirmations ----

void TemplatesTabModel::setShowingNewTemplate(bool showing)
{
    if (m_showingNewTemplate == showing)
        return;
    m_showingNewTemplate = showing;
    notify();
}

void TemplatesTabModel::setSelectedTemplate(std::optional<TaskTemplate> t)
{
    // Notifies even when the same template is set again, unlike the setters for the sheet flags;
    // an empty value clears the selection.
    m_selectedTemplate = std::move(t);
    notify();
}

void TemplatesTabModel::requestDelete(const TaskTemplate& t)
{
    m_templateToConfirmDelete = t;
    notify();
}

void TemplatesTabModel::cancelDeleteTemplate()
{
    m_templateToConfirmDelete.reset();
    notify();
}

void TemplatesTabModel::confirmDeleteTemplate()
{
    if (m_templateToConfirmDelete) {
        const auto& current = store().templates();
        const qsizetype i = ManualOrder::indexOf(current, m_templateToConfirmDelete->id);
        if (i >= 0) {
            // Copied because current refers to the store's own list, which the delete may change
            // while the record is still in use.
            const TaskTemplate stored = current[i];
            store().softDeleteTemplateWithUndo(stored);
        }
    }
    m_templateToConfirmDelete.reset();
    notify();
}

void TemplatesTabModel::requestHideStarter(const TaskTemplate& t)
{
    m_starterToConfirmDelete = t;
    notify();
}

void TemplatesTabModel::cancelHideStarter()
{
    m_starterToConfirmDelete.reset();
    notify();
}

void TemplatesTabModel::confirmHideStarter()
{
    // The id is passed by reference from the optional, so the reset has to come after the call.
    if (m_starterToConfirmDelete)
        hideStarterTemplate(m_starterToConfirmDelete->id);
    m_starterToConfirmDelete.reset();
    notify();
}

} // namespace mk
