// The notes screen and the template sheets over a store of 10,000 tasks,
// 5,000 unfiled notes of 2 KB and 250 templates: the notes list's derivation,
// the notes screen, the picker and a 200-line editor each to first paint.
#include "StoreBenchFixture.h"

#include "cloud/docdb/WriteBatch.h"
#include "models/MKNote.h"
#include "models/TaskTemplate.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/notes/MacNotesView.h"
#include "ui/notes/NotesScreenModel.h"
#include "ui/notes/NotesStore.h"
#include "ui/templates/TemplateDetailSheet.h"
#include "ui/templates/TemplatePickerSheet.h"

#include <QApplication>

using namespace mk;
using namespace mk::bench;

namespace {

// Has to stay a multiple of 1000, because the fixture writes whole batches of 1000: a value of
// 5,500 would write 6,000 notes.
constexpr int kNotes = 5'000;
constexpr int kTemplates = 250;

// Plain tasks without dates or priorities; they only give the store its size while notes and
// templates are measured.
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task %1").arg(i);
    t.sortOrder = i;
    t.createdAt = now;
    t.updatedAt = now;
    return t.toFirestoreData();
}

// Writes all notes and templates through the client first and starts listening afterwards, so the
// store receives them as loaded data and not as thousands of separate changes.
struct Fixture : StoreBenchFixture {
    Fixture() : StoreBenchFixture(taskDocument)
    {
        const Timestamp now = Clock::system().now();
        // Replacing one character keeps the length at 2048: a first line of 70 characters, the
        // line break, then 1977 more.
        const QString body = QString(2048, u'x').replace(70, 1, u'\n');
        for (int start = 0; start < kNotes; start += 1000) {
            docdb::WriteBatch batch = client.batch();
            for (int i = start; i < start + 1000; ++i) {
                MKNote n;
                // Padding to five digits makes the ids sort as text in the same order as their
                // numbers.
                n.id = QStringLiteral("note-%1").arg(i, 5, 10, QLatin1Char('0'));
                n.title = QStringLiteral("Note %1").arg(i);
                n.body = body;
                // Shuffled orders with ties, so the sort has work to do.
                n.sortOrder = (i * 7919) % 1000;
                // Notes with equal sortOrder differ here: notes 1, 1001 and 2001 all have order
                // 919 but are created 1, 0 and 12 seconds after now.
                n.createdAt = now.addSeconds(i % 13);
                n.updatedAt = now;
                batch.set(client.document(QStringLiteral("mk_users/bench/notes/") + n.id), n.toFirestoreData());
            }
            // Waits for each batch before filling the next, so the writes are finished when
            // listening starts.
            QCoro::waitFor(batch.commit());
        }
        docdb::WriteBatch templates = client.batch();
        for (int i = 0; i < kTemplates; ++i) {
            TaskTemplate t;
            t.id = QStringLiteral("tpl-%1").arg(i, 3, 10, QLatin1Char('0'));
            t.name = QStringLiteral("Template %1").arg(i);
            t.sortOrder = i;
            for (int j = 0; j < 5; ++j)
                t.items.append(
                    TemplateItem{QStringLiteral("%1-%2").arg(i).arg(j), QStringLiteral("Line %1").arg(j), j});
            t.createdAt = now;
            t.updatedAt = now;
            templates.set(client.document(QStringLiteral("mk_users/bench/templates/") + t.id), t.toFirestoreData());
        }
        QCoro::waitFor(templates.commit());
        listenUntilLoaded();
        // Notes and templates are waited for separately, by count. The loop ends only when both
        // counts are reached, so the constants must match what was written above.
        while (store->notes().size() < kNotes || store->templates().size() < kTemplates)
            QCoreApplication::processEvents();
    }
    ~Fixture() { store->stopListening(); }
};

// Built on first use and shared by all benchmarks here. The library may call a benchmark function
// several times to settle its iteration count, and the static keeps the costly setup to one run.
// The first call has to come after QApplication exists.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The completion is static because the widgets keep using it through a pointer after this function
// has returned.
TaskRowServices rowServices(Fixture& f)
{
    static DeferredCompletion completion;
    TaskRowServices rows;
    rows.store = f.store.get();
    rows.settings = &f.settings;
    rows.completion = &completion;
    return rows;
}

// Builds, shows and paints a widget once; deletes it outside the timing.
template <typename Make>
void timeFirstPaint(benchmark::State& state, Make make, QSize size)
{
    for (auto _ : state) {
        // The widget is built anew each round, so its construction is part of the figure; make
        // hands over ownership.
        QWidget* w = make();
        w->resize(size);
        w->show();
        // grab() lays the widget out and renders it at once, without waiting for a paint event.
        const QPixmap painted = w->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        delete w;
        // Clears events left over from the deleted widget, so the next round does not pay for
        // them.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Store adapter and model are built once; only the call that derives the list is timed.
void BM_UnfiledNotesOf5000(benchmark::State& state)
{
    Fixture& f = fixture();
    FirestoreNotesStore notes(*f.store);
    NotesScreenModel model(notes);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.unfiledNotes().size());
}

void BM_NotesScreenToFirstPaint(benchmark::State& state)
{
    Fixture& f = fixture();
    timeFirstPaint(state, [&] { return new MacNotesView(rowServices(f), nullptr); }, {900, 700});
}

void BM_PickerOf250TemplatesToFirstPaint(benchmark::State& state)
{
    Fixture& f = fixture();
    timeFirstPaint(state, [&] { return new TemplatePickerSheet(rowServices(f), std::nullopt); }, {560, 640});
}

// Works on a copy of a stored template and swaps its five lines for 200, so the store and the
// picker's templates stay as they were. first() needs at least one template, which the fixture has
// waited for.
void BM_EditorOf200LinesToFirstPaint(benchmark::State& state)
{
    Fixture& f = fixture();
    TaskTemplate t = f.store->templates().first();
    t.items.clear();
    for (int j = 0; j < 200; ++j)
        t.items.append(TemplateItem{QStringLiteral("line-%1").arg(j), QStringLiteral("Line number %1").arg(j), j});
    TemplateDetailSheet::Services services;
    services.editor.store = f.store.get();
    services.editor.clock = &Clock::system();
    timeFirstPaint(state, [&] { return new TemplateDetailSheet(services, t); }, {540, 640});
}

} // namespace

BENCHMARK(BM_UnfiledNotesOf5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesScreenToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerOf250TemplatesToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOf200LinesToFirstPaint)->Unit(benchmark::kMillisecond);

// State directory and platform are settled before QApplication starts, and the benchmarks run
// after it, since the fixture and the widgets need it.
int main(int argc, char** argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
