// Feeds arbitrary documents to the task and project decoders: whatever the
// document holds, decoding yields a record or nothing and never crashes, and
// a decoded record survives its own document form.

#include "cloud/docdb/ValueCodec.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "testkit/platform/FakeClock.h"

#include <QByteArrayView>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

void checkTask(const mk::DocumentData& data, const mk::Clock& clock)
{
    auto task = mk::MKTask::from(data, QStringLiteral("document-id"), clock);
    if (!task)
        return;
    (void)task->isOverdue();
    (void)task->subtaskProgress();
    if (task->recurringRule)
        (void)task->recurringRule->nextOccurrence(task->dueDate.value_or(task->createdAt));
    (void)task->toJson().dump();

    // Empty lists are left out on writing, so they come back absent.
    if (task->subtasks && task->subtasks->isEmpty())
        task->subtasks.reset();
    if (task->assigneeIds && task->assigneeIds->isEmpty())
        task->assigneeIds.reset();
    if (mk::MKTask::from(task->toFirestoreData(), std::nullopt, clock) != task)
        std::abort();
}

void checkProject(const mk::DocumentData& data, const mk::Clock& clock)
{
    auto project = mk::Project::from(data, clock);
    if (!project)
        return;
    (void)project->toJson().dump();

    // The member's own rights are never written.
    project->myPermissions.reset();
    project->amOwner.reset();
    if (mk::Project::from(project->toFirestoreData(), clock) != project)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const auto decoded = mk::docdb::codec::decodeDocument(
        QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(size)));
    if (!decoded)
        return 0;
    static const mk::FakeClock clock;
    checkTask(*decoded, clock);
    checkProject(*decoded, clock);
    return 0;
}
