#pragma once

#include "store/WriteTest.h"
#include "support/ComponentFakes.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/today/TodayModel.h"
#include "ui/today/TodayStore.h"

#include <memory>

namespace mk::test {

// Ann's store over the rules-checked database, pinned to a Wednesday noon
// in Berlin, with a Today model on virtual time.
class TodayTest : public WriteTest {
protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        cloud->clock().set(berlin(2026, 1, 14, 12));
    }

    void TearDown() override
    {
        model.reset();
        WriteTest::TearDown();
    }

    Session& ann()
    {
        if (!m_ann)
            m_ann = &listening("ann");
        return *m_ann;
    }

    // What a model of Ann's Today needs; a second one made from it is the
    // screen computed afresh.
    TodayModel::Services modelServices() { return servicesOf(ann()); }

    // What a model of Today needs over `s`'s store and settings.
    TodayModel::Services servicesOf(Session& s)
    {
        TodayModel::Services services;
        services.store = FirestoreTodayStore::over(*s.store);
        services.settings = s.settings.get();
        services.clock = &cloud->clock();
        services.scheduler = &scheduler;
        return services;
    }

    TodayModel& makeModel(std::function<int()> random = {})
    {
        TodayModel::Services services = modelServices();
        services.nav = &nav;
        services.random = std::move(random);
        model = std::make_unique<TodayModel>(services);
        return *model;
    }

    // A task of Ann's due `days` from today (none: undated).
    MKTask task(const QString& id, std::optional<int> days, const QString& title = {})
    {
        MKTask t = makeTask(id, title.isEmpty() ? id : title, now());
        if (days)
            t.dueDate = berlin(2026, 1, 14 + *days);
        return t;
    }

    void putOwn(const MKTask& t) { putTask("mk_users/ann/tasks/" + t.id, t); }
    void putOwn(const QList<MKTask>& list)
    {
        for (const MKTask& t : list)
            putOwn(t);
        settle();
    }
    void putProject(Project p) { put("mk_users/ann/projects/" + p.id, p.toFirestoreData()); }

    static QStringList idsOfEntries(const QList<TodayEntry>& entries)
    {
        QStringList out;
        for (const TodayEntry& e : entries)
            out.append(e.id());
        return out;
    }

    // The entries as a view showed them, with copies of their tasks, as the
    // model's lists move on.
    struct ShownEntries {
        std::vector<std::unique_ptr<MKTask>> kept;
        QList<TodayEntry> entries;

        void take(const QList<TodayEntry>& now)
        {
            entries.clear();
            kept.clear();
            for (const TodayEntry& e : now) {
                TodayEntry copy = e;
                if (e.task) {
                    kept.push_back(std::make_unique<MKTask>(*e.task));
                    copy.task = kept.back().get();
                }
                entries.append(copy);
            }
        }
    };

    ManualScheduler scheduler;
    MacNavModel nav;
    std::unique_ptr<TodayModel> model;

private:
    Session* m_ann = nullptr;
};

} // namespace mk::test
