/*
 * Holds the editable copy of one template and carries out saving, sharing and deleting for the
 * editor. The fields start from the given template and change through setters that emit changed;
 * currentTemplate joins them with the identity and ownership of the last known version, and
 * persistCurrentTemplate writes the result and makes it the new base. Sharing calls are
 * coroutines: a method checks its conditions, sets the in-flight flag that keeps a second action
 * out, and a finish function later clears the flag and takes over the outcome. The signals
 * shareFailed and friendPickerRequested leave the dialogs to the receiver.
 */
#include "ui/templates/TemplateEditorModel.h"

#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "ui/components/AssignIfChanged.h"
#include "ui/sharing/SharingStore.h"
#include "ui/templates/TemplatesStore.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace mk {

namespace {

// Fallback sentences, shown when the sharing door has none of its own to give; see failed.
const QString kShareFailed = QStringLiteral("Failed to share template.");
const QString kStopFailed = QStringLiteral("Failed to stop sharing template.");
const QString kRemoveFailed = QStringLiteral("Failed to remove person.");

// The sharing steps hold the sharing door and only a guarded pointer to the
// editor: they finish after the editor has closed and then touch nothing of
// it.
QCoro::Task<> shareStep(QPointer<TemplateEditorModel> model, std::shared_ptr<SharingStore> share, TaskTemplate shared,
                        std::optional<QString> uid, std::function<std::optional<QString>()> displayName,
                        std::function<void(TemplateEditorModel&, bool, TaskTemplate)> finish)
{
    // The parameters are taken by value, so the template and the sharing door stay alive while the
    // call is suspended.
    QCoro::Task<bool> call = share->shareTemplate(shared);
    const bool ok = co_await std::move(call);
    // The editor may have been closed during the wait; the guarded pointer is then null and the
    // result is dropped.
    if (!model)
        co_return;
    if (ok) {
        // Stamps the local copy with the ownership of a shared template, so the editor can show
        // the owner's view at once. An unshared template takes its own id as the shared id; an
        // existing shared id or owner name is kept.
        if (!shared.sharedTemplateId)
            shared.sharedTemplateId = shared.id;
        shared.ownerId = uid;
        if (!shared.ownerName && displayName)
            shared.ownerName = displayName();
    }
    finish(*model, ok, shared);
}

QCoro::Task<> stopStep(QPointer<TemplateEditorModel> model, std::shared_ptr<SharingStore> share, TaskTemplate base,
                       std::function<void(TemplateEditorModel&, bool, TaskTemplate)> finish)
{
    QCoro::Task<bool> call = share->unshareTemplate(base);
    const bool ok = co_await std::move(call);
    if (!model)
        co_return;
    // Cleared whatever the result, which does no harm: the finish function in stopSharing ignores
    // this copy when the call failed.
    base.sharedTemplateId.reset();
    base.ownerId.reset();
    base.ownerName.reset();
    finish(*model, ok, base);
}

QCoro::Task<> removeStep(QPointer<TemplateEditorModel> model, std::shared_ptr<SharingStore> share, QString sharedId,
                         QString memberId, std::function<void(TemplateEditorModel&, bool)> finish)
{
    QCoro::Task<bool> call = share->removeMemberFromTemplate(sharedId, memberId);
    const bool ok = co_await std::move(call);
    if (!model)
        co_return;
    finish(*model, ok);
}

} // namespace

// The order counts: the first entry is the icon a new template starts with, and the form lays the
// cells out in this order.
const QStringList& TemplateEditorModel::iconOptions()
{
    static const QStringList options{
        QStringLiteral("list.clipboard"),
        QStringLiteral("suitcase.fill"),
        QStringLiteral("cart.fill"),
        QStringLiteral("box.truck.fill"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("party.popper.fill"),
        QStringLiteral("house.fill"),
        QStringLiteral("briefcase.fill"),
        QStringLiteral("heart.fill"),
        QStringLiteral("star.fill"),
        QStringLiteral("flag.fill"),
        QStringLiteral("book.fill"),
        QStringLiteral("graduationcap.fill"),
        QStringLiteral("figure.run"),
        QStringLiteral("airplane"),
        QStringLiteral("car.fill"),
        QStringLiteral("camera.fill"),
        QStringLiteral("wrench.fill"),
    };
    return options;
}

// Without an initial template the fields stay empty, apart from the first icon. The draft id is
// drawn once, so repeated calls to currentTemplate before the first save describe the same
// template.
TemplateEditorModel::TemplateEditorModel(Services services, std::optional<TaskTemplate> initial, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_template(std::move(initial)),
      m_icon(iconOptions().first()),
      m_draftTemplateId(Uuid::randomString())
{
    Q_ASSERT(m_services.store && m_services.clock);
    if (m_template) {
        m_name = m_template->name;
        m_icon = m_template->icon;
        m_items = m_template->items;
    }
    m_store = new FirestoreTemplatesStore(*m_services.store, this);
    m_sharing = FirestoreSharingStore::over(m_services.store, m_services.share);
    // Rights, members and the variant follow the store.
    for (auto signal : {&TemplatesStore::projectsChanged, &TemplatesStore::templatesChanged,
                        &TemplatesStore::sharedTemplateDetailsChanged, &TemplatesStore::sharedTemplateMembersChanged})
        connect(m_store, signal, this, &TemplateEditorModel::changed);
}

// Like the other setters, emits changed only for a real difference, so setting the same value
// again causes no redraw.
void TemplateEditorModel::setName(const QString& name)
{
    if (assignIfChanged(m_name, name))
        emit changed();
}

void TemplateEditorModel::setIcon(const QString& icon)
{
    if (assignIfChanged(m_icon, icon))
        emit changed();
}

void TemplateEditorModel::setNewItemTitle(const QString& text)
{
    if (assignIfChanged(m_newItemTitle, text))
        emit changed();
}

// The version that rights, ids and sharing data are read from: the last one saved or stamped here,
// else the one the editor was opened with. It is empty for a template not yet saved, and unsaved
// field edits do not show in it.
std::optional<TaskTemplate> TemplateEditorModel::baseTemplate() const
{
    return m_savedTemplate ? m_savedTemplate : m_template;
}

QString TemplateEditorModel::windowTitle() const
{
    return isNew() ? QStringLiteral("New Template") : QStringLiteral("Edit Template");
}

QString TemplateEditorModel::itemsHeader() const
{
    return QStringLiteral("Items (%1)").arg(m_items.size());
}

// A template with no base is new and open to change; otherwise the store decides.
bool TemplateEditorModel::canModifyExistingTemplate() const
{
    const auto base = baseTemplate();
    return !base || m_store->canManageTemplate(*base);
}

bool TemplateEditorModel::canSaveTemplate() const
{
    return !TextUtil::trimmedWhitespaces(m_name).isEmpty() && canModifyExistingTemplate();
}

bool TemplateEditorModel::canDeleteTemplate() const
{
    const auto base = baseTemplate();
    return base && m_store->isTemplateOwner(*base);
}

// True for a new template and for its owner. For others it holds only while the template is not
// shared, so someone who was given access cannot manage who else has it.
bool TemplateEditorModel::canManageSharing() const
{
    const auto base = baseTemplate();
    if (!base || m_store->isTemplateOwner(*base))
        return true;
    return !m_store->sharedTemplateId(*base);
}

bool TemplateEditorModel::canAddItem() const
{
    return !TextUtil::trimmedWhitespaces(m_newItemTitle).isEmpty();
}

// The members as the owner should see them, without the signed-in account. When no account id is
// known the list is left unfiltered.
QList<SharedProjectMember> TemplateEditorModel::sharedTemplateMembers() const
{
    const auto base = baseTemplate();
    if (!base)
        return {};
    QList<SharedProjectMember> members = m_store->templateMembers(*base);
    if (m_services.accountUid)
        members.removeIf([&](const SharedProjectMember& m) { return m.userId == *m_services.accountUid; });
    return members;
}

// Builds a full template from the fields without writing it. What the form cannot edit, such as
// group, project, ownership and creation time, comes from the base, so a save does not wipe it.
TaskTemplate TemplateEditorModel::currentTemplate() const
{
    const auto base = baseTemplate();
    const Timestamp now = m_services.clock->now();
    TaskTemplate t;
    // The draft id becomes the real one at the first save; from then on the base supplies the same
    // id.
    t.id = base ? base->id : m_draftTemplateId;
    t.name = m_name;
    t.icon = m_icon;
    t.items = m_items;
    t.sortOrder = base ? base->sortOrder : 0;
    if (base) {
        t.groupId = base->groupId;
        t.projectId = base->projectId;
        t.sharedTemplateId = base->sharedTemplateId;
        t.ownerId = base->ownerId;
        t.ownerName = base->ownerName;
    }
    t.createdAt = base ? base->createdAt : now;
    t.updatedAt = now;
    t.isDeleted = false;
    t.deletedAt.reset();
    return t;
}

void TemplateEditorModel::save()
{
    persistCurrentTemplate();
}

// Writes the template and makes it the new base before emitting changed, so listeners already see
// the saved state. The base read beforehand supplies the project it is saved under.
TaskTemplate TemplateEditorModel::persistCurrentTemplate()
{
    const TaskTemplate t = currentTemplate();
    const auto base = baseTemplate();
    m_store->saveTemplate(t, base ? base->projectId : std::nullopt);
    m_savedTemplate = t;
    emit changed();
    return t;
}

void TemplateEditorModel::addItem()
{
    const QString title = TextUtil::trimmedWhitespaces(m_newItemTitle);
    if (title.isEmpty())
        return;
    // The old count is the next free position: with items at 0, 1 and 2 the new one gets 3.
    m_items.append(TemplateItem{Uuid::randomString(), title, qint64(m_items.size())});
    m_newItemTitle.clear();
    emit changed();
}

// Removes by id and closes the gap in the order. An unknown id leaves the items as they are but
// still emits changed.
void TemplateEditorModel::removeItem(const QString& itemId)
{
    m_items.removeIf([&](const TemplateItem& i) { return i.id == itemId; });
    reindex();
    emit changed();
}

// The target index counts after the item has been taken out. For A, B, C a move from 0 to 2 takes
// A, leaving B, C, and inserts it at 2, giving B, C, A. A target out of range is clamped; a source
// out of range does nothing.
void TemplateEditorModel::moveItem(int from, int to)
{
    if (from < 0 || from >= m_items.size())
        return;
    const TemplateItem moved = m_items.takeAt(from);
    m_items.insert(qBound(0, to, int(m_items.size())), moved);
    reindex();
    emit changed();
}

// Keeps sortOrder equal to the list position, 0 to n - 1, which addItem relies on for its next
// number.
void TemplateEditorModel::reindex()
{
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i].sortOrder = i;
}

// Deletes the base, not the edited fields; a template never saved has no base and nothing happens.
void TemplateEditorModel::deleteTemplate()
{
    if (const auto base = baseTemplate())
        m_store->softDeleteTemplateWithUndo(*base);
}

TemplateEditorModel::SharingVariant TemplateEditorModel::sharingVariant() const
{
    const auto base = baseTemplate();
    return base && m_store->sharedTemplateId(*base) ? SharingVariant::shared : SharingVariant::privateTemplate;
}

bool TemplateEditorModel::isOwner() const
{
    const auto base = baseTemplate();
    return base && m_store->isTemplateOwner(*base);
}

QString TemplateEditorModel::sharingTitle() const
{
    if (sharingVariant() == SharingVariant::privateTemplate)
        return QStringLiteral("Private Template");
    if (isOwner()) {
        // The count leaves out the signed-in account: an owner with two others reads "Shared with
        // 2", and one alone reads "Shared Template".
        const auto count = sharedTemplateMembers().size();
        return count == 0 ? QStringLiteral("Shared Template") : QStringLiteral("Shared with %1").arg(count);
    }
    // The base can be dereferenced here, because a template without one counts as private and has
    // returned above.
    const auto owner = m_store->templateOwnerName(*baseTemplate());
    return QStringLiteral("Shared by ") + owner.value_or(QStringLiteral("Unknown"));
}

QString TemplateEditorModel::sharingSubtitle() const
{
    if (sharingVariant() == SharingVariant::privateTemplate)
        return QStringLiteral("Share it directly here so anyone you add can use it anywhere.");
    if (isOwner())
        return QStringLiteral("People you add can use this template in Inbox or any project.");
    return QStringLiteral("You can apply this template to Inbox or any project.");
}

QString TemplateEditorModel::shareButtonText() const
{
    if (m_shareActionInFlight)
        return QStringLiteral("Sharing...");
    return isNew() ? QStringLiteral("Save & Share Template") : QStringLiteral("Share Template");
}

bool TemplateEditorModel::shareButtonEnabled() const
{
    return !m_shareActionInFlight && canSaveTemplate();
}

// Takes the store's list unfiltered, unlike sharedTemplateMembers, so the signed-in account's id
// stays in if the store lists it.
QSet<QString> TemplateEditorModel::existingMemberIds(const TaskTemplate& t) const
{
    QSet<QString> ids;
    for (const SharedProjectMember& m : m_store->templateMembers(t))
        ids.insert(m.userId);
    return ids;
}

// Remembers the template first, so listeners to either signal find it set. It stays set until
// clearSharingTemplate.
void TemplateEditorModel::openPicker(const TaskTemplate& t)
{
    m_sharingTemplate = t;
    emit changed();
    emit friendPickerRequested(t, existingMemberIds(t));
}

void TemplateEditorModel::clearSharingTemplate()
{
    m_sharingTemplate.reset();
    emit changed();
}

void TemplateEditorModel::setInFlight(bool inFlight)
{
    m_shareActionInFlight = inFlight;
    emit changed();
}

// Prefers the sharing door's own sentence and falls back when it is missing or empty. The door
// must exist, which the callers' checks have made sure of.
void TemplateEditorModel::failed(const QString& fallback)
{
    const auto& sentence = m_sharing->shareError();
    emit shareFailed(sentence && !sentence->isEmpty() ? *sentence : fallback);
}

// Saves first and shares afterwards, so a failed share still leaves the template saved. After
// success the stamped copy becomes the base and the picker is asked for.
void TemplateEditorModel::shareFromEditor()
{
    if (m_shareActionInFlight || !canManageSharing() || !canSaveTemplate() || !m_sharing)
        return;
    const TaskTemplate shared = persistCurrentTemplate();
    setInFlight(true);
    auto finish = [](TemplateEditorModel& model, bool ok, TaskTemplate stamped) {
        // The flag is cleared before the outcome is reported, so the buttons are free again when
        // the alert or picker appears.
        model.setInFlight(false);
        if (!ok) {
            model.failed(kShareFailed);
            return;
        }
        model.m_savedTemplate = stamped;
        model.openPicker(stamped);
    };
    (void)shareStep(QPointer<TemplateEditorModel>(this), m_sharing, shared, m_services.accountUid,
                    m_services.displayName, finish);
}

// For a template that is already shared: writes the current fields and goes straight to the
// picker, with no sharing call and no in-flight flag.
void TemplateEditorModel::addUser()
{
    if (m_shareActionInFlight || !canManageSharing())
        return;
    openPicker(persistCurrentTemplate());
}

// Works on the base, so edits not yet saved are neither sent nor lost; they stay in the fields.
void TemplateEditorModel::stopSharing()
{
    const auto base = baseTemplate();
    if (m_shareActionInFlight || !base || !m_sharing)
        return;
    setInFlight(true);
    auto finish = [](TemplateEditorModel& model, bool ok, TaskTemplate privateCopy) {
        model.setInFlight(false);
        if (!ok) {
            model.failed(kStopFailed);
            return;
        }
        // setInFlight has already emitted changed, but with the old base. The second signal is
        // what makes the form show the template as private.
        model.m_savedTemplate = privateCopy;
        emit model.changed();
    };
    (void)stopStep(QPointer<TemplateEditorModel>(this), m_sharing, *base, finish);
}

void TemplateEditorModel::removeMember(const SharedProjectMember& member)
{
    const auto base = baseTemplate();
    if (m_shareActionInFlight || !base || !m_sharing)
        return;
    // A base without a shared id is addressed by its own id, the same rule shareStep uses when it
    // stamps one.
    const QString sharedId = base->sharedTemplateId.value_or(base->id);
    setInFlight(true);
    auto finish = [](TemplateEditorModel& model, bool ok) {
        model.setInFlight(false);
        if (!ok)
            model.failed(kRemoveFailed);
    };
    (void)removeStep(QPointer<TemplateEditorModel>(this), m_sharing, sharedId, member.userId, finish);
}

} // namespace mk
