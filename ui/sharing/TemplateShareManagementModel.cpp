/*
 * Holds the state behind the template sharing sheet and runs its three service actions one at a
 * time. An action method sets m_activeTemplateId, emits changed and starts a coroutine, which
 * clears the id once the service has answered and records an error if it failed. Lists and members
 * are read from m_store, while changes go out through m_sharing and come back as store signals,
 * forwarded here as changed. The questions to the user are plain optionals: set by the ask
 * methods, emptied by confirm or cancel.
 */
#include "ui/sharing/TemplateShareManagementModel.h"

#include "platform/TextUtil.h"
#include "ui/sharing/SharingStore.h"
#include "ui/templates/TemplatesStore.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <algorithm>

namespace mk {

// The asynchronous halves of the three actions; each runs to its end after
// the sheet has gone and touches the model only while it is there.
struct TemplateShareManagementSteps {
    using Model = QPointer<TemplateShareManagementModel>;

    // Runs synchronously up to the co_await, because a QCoro task starts at once, so the model
    // needs no check before that point. The parameters are values because the caller's template
    // may be gone when the coroutine resumes.
    static QCoro::Task<> openAddUser(Model model, SharingScreenServices s, TaskTemplate t)
    {
        // An already shared template needs no service call: the running action ends and the picker
        // opens straight away.
        if (model->m_store->sharedTemplateId(t)) {
            model->m_activeTemplateId.reset();
            model->m_addingTemplate = t;
            emit model->changed();
            co_return;
        }
        QCoro::Task<bool> call = model->m_sharing->shareTemplate(t);
        const bool ok = co_await std::move(call);
        if (!model)
            co_return;
        if (ok) {
            // The picker works on the template as the service has just saved
            // it; the store shows the same once its listener delivers.
            TaskTemplate shared = t;
            shared.sharedTemplateId = t.id;
            shared.ownerId = s.accountUid;
            shared.ownerName = s.displayName ? s.displayName() : std::nullopt;
            model->m_activeTemplateId.reset();
            model->m_addingTemplate = shared;
            emit model->changed();
        } else {
            // Recorded before changed is emitted, so that listeners find the alert and the
            // released action in the same pass.
            model->fail(QStringLiteral("Failed to share template."));
            model->m_activeTemplateId.reset();
            emit model->changed();
        }
    }

    // Common ending of stopSharing and removeMember. The service call has already started when it
    // arrives here as an argument; this only waits for it, frees the action slot and reports a
    // false result with the service's own sentence or the fallback.
    static QCoro::Task<> finish(Model model, QCoro::Task<bool> call, QString fallback)
    {
        const bool ok = co_await std::move(call);
        if (!model)
            co_return;
        model->m_activeTemplateId.reset();
        if (!ok)
            model->fail(fallback);
        emit model->changed();
    }
};

namespace {

QList<TaskTemplate> byName(QList<TaskTemplate> templates)
{
    std::stable_sort(templates.begin(), templates.end(), [](const TaskTemplate& a, const TaskTemplate& b) {
        return TextUtil::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return templates;
}

} // namespace

// Members are initialised in declaration order, so m_services must stay declared before m_store
// and m_sharing, which read it; the services parameter has been moved from by then.
TemplateShareManagementModel::TemplateShareManagementModel(SharingScreenServices services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_store(new FirestoreTemplatesStore(*m_services.store, this)),
      m_sharing(FirestoreSharingStore::over(m_services.store, m_services.share))
{
    for (auto signal : {&TemplatesStore::templatesChanged, &TemplatesStore::incomingSharedTemplatesChanged,
                        &TemplatesStore::sharedTemplateDetailsChanged, &TemplatesStore::sharedTemplateMembersChanged})
        connect(m_store, signal, this, &TemplateShareManagementModel::changed);
}

QList<TaskTemplate> TemplateShareManagementModel::ownTemplates() const
{
    return byName(m_store->templates());
}

QList<TaskTemplate> TemplateShareManagementModel::sharedWithMe() const
{
    return byName(m_store->incomingSharedTemplates());
}

TemplateCardContent TemplateShareManagementModel::card(const TaskTemplate& t, bool ownerManaged) const
{
    const TemplatesStore& store = *m_store;
    TemplateCardContent c;
    c.id = t.id;
    c.symbol = t.icon;
    c.name = t.name;
    c.itemCount = t.items.size();
    c.expanded = m_expandedTemplateId == t.id;
    c.ownerManaged = ownerManaged;
    c.isShared = store.sharedTemplateId(t).has_value();
    c.ownerName = store.templateOwnerName(t).value_or(QStringLiteral("Unknown"));
    // The signed-in account is left out of the card's members. Without an account id nobody is
    // filtered.
    for (const SharedProjectMember& m : store.templateMembers(t))
        if (!m_services.accountUid || m.userId != *m_services.accountUid)
            c.members.append(m);
    // For an owned, shared template with the account itself and two others as members the badge is
    // "2"; with the account alone it is "Shared", never "0".
    if (!ownerManaged)
        c.badgeText = QStringLiteral("Shared");
    else if (!c.isShared)
        c.badgeText = QStringLiteral("Private");
    else
        c.badgeText = c.members.isEmpty() ? QStringLiteral("Shared") : QString::number(c.members.size());
    c.isActive = m_activeTemplateId == t.id;
    return c;
}

// Unlike card(), this keeps the signed-in account in the set.
QSet<QString> TemplateShareManagementModel::existingMemberIds(const TaskTemplate& t) const
{
    QSet<QString> ids;
    for (const SharedProjectMember& m : m_store->templateMembers(t))
        ids.insert(m.userId);
    return ids;
}

QString TemplateShareManagementModel::removeConfirmationMessage() const
{
    return m_removingMember ? m_removingMember->displayName + QStringLiteral(" will lose access to this template.")
                            : QString();
}

// A single id is stored, so opening one card closes the one that was open; toggling the open card
// closes it and leaves none.
void TemplateShareManagementModel::toggle(const QString& templateId)
{
    if (m_expandedTemplateId == templateId)
        m_expandedTemplateId.reset();
    else
        m_expandedTemplateId = templateId;
    emit changed();
}

void TemplateShareManagementModel::openAddUser(const TaskTemplate& t)
{
    if (m_activeTemplateId)
        return;
    // Must be set before the coroutine starts: for a shared template that finishes within the call
    // and clears the id, and setting it afterwards would block further actions.
    m_activeTemplateId = t.id;
    emit changed();
    (void)TemplateShareManagementSteps::openAddUser(this, m_services, t);
}

// Does nothing when no picker is open, so it may be called twice for one picker, as the view does
// when the dialog finishes and is later destroyed.
void TemplateShareManagementModel::closeFriendPicker()
{
    if (!m_addingTemplate)
        return;
    m_addingTemplate.reset();
    emit changed();
}

void TemplateShareManagementModel::askToStopSharing(const TaskTemplate& t)
{
    m_stopSharingTemplate = t;
    emit changed();
}

// Copies the template and empties the question before emitting, so listeners don't see it as still
// open. If another action is running by then, stopSharing returns early and the answer is dropped.
void TemplateShareManagementModel::confirmStopSharing()
{
    if (!m_stopSharingTemplate)
        return;
    const TaskTemplate t = *m_stopSharingTemplate;
    m_stopSharingTemplate.reset();
    emit changed();
    stopSharing(t);
}

void TemplateShareManagementModel::cancelStopSharing()
{
    m_stopSharingTemplate.reset();
    emit changed();
}

void TemplateShareManagementModel::askToRemove(const SharedProjectMember& member, const TaskTemplate& t)
{
    m_removingMember = member;
    // A template received from someone else may carry a shared id different from its own id; the
    // shared one wins and the plain id is the fallback.
    m_removingMemberTemplateId = t.sharedTemplateId.value_or(t.id);
    emit changed();
}

void TemplateShareManagementModel::confirmRemove()
{
    const std::optional<SharedProjectMember> member = m_removingMember;
    const std::optional<QString> templateId = m_removingMemberTemplateId;
    m_removingMember.reset();
    m_removingMemberTemplateId.reset();
    emit changed();
    if (member && templateId)
        removeMember(*templateId, member->userId);
}

void TemplateShareManagementModel::cancelRemove()
{
    m_removingMember.reset();
    m_removingMemberTemplateId.reset();
    emit changed();
}

void TemplateShareManagementModel::stopSharing(const TaskTemplate& t)
{
    if (m_activeTemplateId)
        return;
    m_activeTemplateId = t.id;
    emit changed();
    (void)TemplateShareManagementSteps::finish(this, m_sharing->unshareTemplate(t),
                                               QStringLiteral("Failed to stop sharing template."));
}

void TemplateShareManagementModel::removeMember(const QString& templateId, const QString& memberId)
{
    // One action at a time: a removal confirmed meanwhile is dropped.
    if (m_activeTemplateId)
        return;
    m_activeTemplateId = templateId;
    emit changed();
    (void)TemplateShareManagementSteps::finish(this, m_sharing->removeMemberFromTemplate(templateId, memberId),
                                               QStringLiteral("Failed to remove person."));
}

void TemplateShareManagementModel::closeErrorAlert()
{
    if (!m_showErrorAlert)
        return;
    m_showErrorAlert = false;
    emit changed();
}

// Prefers the sentence left by the sharing service; if it has none, the caller's fallback is
// shown, such as "Failed to remove person.". It does not emit changed, which is left to the
// caller.
void TemplateShareManagementModel::fail(const QString& fallback)
{
    const std::optional<QString>& sentence = m_sharing->shareError();
    m_errorMessage = sentence ? *sentence : fallback;
    m_showErrorAlert = true;
}

} // namespace mk
