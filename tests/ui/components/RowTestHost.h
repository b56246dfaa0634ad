#pragma once

#include "platform/Calendar.h"
#include "store/WriteTest.h"
#include "support/ComponentFakes.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskRow.h"
#include "ui/components/TaskRowServices.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace mk::test {

// A signed-in store with rules on, virtual time for the row's pauses, and a
// window that hosts task rows the way a list does: completing goes through
// the store's completion with undo, reopening through its reopen.
class RowTestHost : public WriteTest {
public:
    // For tables outside the fixture.
    static Timestamp berlinAt(int year, int month, int day, int hour = 0, int minute = 0)
    {
        return berlin(year, month, day, hour, minute);
    }
    static std::optional<MKTask> taskIn(const QList<MKTask>& list, const QString& id) { return find(list, id); }

protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        cloud->clock().set(berlin(2026, 3, 11, 15));
    }

    void TearDown() override
    {
        window.reset();
        WriteTest::TearDown();
    }

    TaskRowServices services(Session& s)
    {
        TaskRowServices r;
        r.store = s.store.get();
        r.settings = s.settings.get();
        r.completion = &completion;
        r.sheets = &sheets;
        r.scheduler = &time;
        r.clock = &cloud->clock();
        r.calendar = &calendar;
        return r;
    }

    // What a host list hands a row: callbacks that hold the store and the
    // task value, nothing of the row.
    void bind(TaskRow* row, Session& s, const MKTask& t, bool showProjectIndicator = true)
    {
        FirestoreService* store = s.store.get();
        int* count = &toggles;
        QStringList* tapped = &taps;
        row->setTask(
            t,
            [store, t, count] {
                ++*count;
                if (t.isCompleted)
                    store->uncompleteTask(t);
                else
                    store->completeTaskWithUndo(t);
            },
            [t, tapped] { tapped->append(t.id); }, showProjectIndicator);
    }

    // A fresh window showing one row for the store's copy of `taskId`.
    TaskRow* showRow(Session& s, const QString& taskId, AppearanceMode mode = AppearanceMode::dark)
    {
        window = std::make_unique<QWidget>();
        setEnvironmentAppearanceMode(window.get(), mode);
        auto* column = new QVBoxLayout(window.get());
        auto* row = new TaskRow(services(s), window.get());
        bind(row, s, held(s, taskId));
        column->addWidget(row);
        column->addStretch(1);
        window->resize(640, 220);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return row;
    }

    // Hands the row the store's current copy, as a list does on tasksChanged.
    void rebind(TaskRow* row, Session& s)
    {
        if (const auto t = find(s.store->tasks(), row->task().id))
            bind(row, s, *t);
    }

    // Until the host's layout has given the row the height it asks for (box
    // layouts may round a height-for-width answer by a pixel).
    static bool laidOut(TaskRow* row)
    {
        return QTest::qWaitFor([row] { return row->height() >= row->heightForWidth(row->width()) - 1; }, 2000);
    }

    MKTask held(Session& s, const QString& id)
    {
        const auto t = find(s.store->tasks(), id);
        EXPECT_TRUE(t) << "the store holds no task " << id.toStdString();
        return t.value_or(MKTask{});
    }

    // Puts an open task in ann's tree and signs her in.
    Session& annWith(const MKTask& t)
    {
        putTask("mk_users/ann/tasks/" + t.id, t);
        return listening("ann");
    }

    MKTask plainTask(const QString& id = QStringLiteral("t1"), const QString& title = QStringLiteral("Water plants"))
    {
        return makeTask(id, title, now());
    }

    ManualScheduler time;
    DeferredCompletion completion{&time};
    RecordingSheetPresenter sheets;
    Calendar calendar{QStringLiteral("Europe/Berlin"), QStringLiteral("en_US")};
    std::unique_ptr<QWidget> window;
    int toggles = 0;
    QStringList taps;
};

} // namespace mk::test
