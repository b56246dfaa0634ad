// What each key costs in Today's input bar of the signed-in main window over
// a database file of 10,000 tasks: real lines typed key by key through the
// focused field, each key timed from its press until the window has painted
// it. A line's keys are sorted by what the key does (a plain letter, the key
// that forms a chip, a key typed while a chip shows, "#" and the keys typed
// while the project picker is open, "!", Backspace taking a chip away) and
// each kind reports its p50, p90 and p99 in milliseconds. The mean would
// hide the few slow keys a user feels. The last case types whole tasks and
// enters them, for the process's CPU time per task.
#include "StoreBenchFixture.h"
#include "WindowBenchAccess.h"

#include "models/Project.h"
#include "store/FirestoreService.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/shell/MainWindow.h"
#include "ui/today/TodayView.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <vector>

using namespace mk;
using namespace mk::bench;

namespace {

constexpr int kTasks = 10'000;

// Projects for "#" to offer and narrow down: "Project 1" to "Project 12" and
// a few others, as a user with a dozen or so lists has.
void ensureProjects(FirestoreService& store)
{
    const QStringList names{QStringLiteral("Home"), QStringLiteral("Work"), QStringLiteral("Groceries"),
                            QStringLiteral("Side projects")};
    const qsizetype wanted = 12 + names.size();
    if (store.projects().size() >= wanted)
        return;
    const Timestamp now = Clock::system().now();
    for (int i = 0; i < wanted; ++i) {
        Project p;
        p.id = QStringLiteral("bench-project-%1").arg(i);
        p.name = i < 12 ? QStringLiteral("Project %1").arg(i + 1) : names[i - 12];
        p.icon = QStringLiteral("folder.fill");
        p.sortOrder = i;
        p.defaultView = ProjectViewMode::list;
        p.kanbanColumns = {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")};
        p.createdAt = now;
        p.updatedAt = now;
        store.addProject(p);
    }
    QElapsedTimer waited;
    waited.start();
    while (store.projects().size() < wanted) {
        if (waited.elapsed() > 30'000)
            qFatal("the bench projects never arrived");
        QCoreApplication::processEvents();
    }
    drainEvents();
}

// Today's input bar with its field focused and empty.
TaskInputBar& focusedBar()
{
    MainWindow& window = benchWindow(kTasks);
    ensureProjects(benchStore(kTasks));
    auto* today = window.findChild<TodayView*>();
    if (!today)
        qFatal("the window shows no Today screen");
    TaskInputBar& bar = *today->inputBar();
    bar.field()->setFocus();
    bar.field()->clear();
    drainEvents();
    return bar;
}

// Milliseconds per key, by kind.
struct KeyTimes {
    std::map<QString, std::vector<double>> byKind;
    std::vector<double> all;

    void add(const QString& kind, double ms)
    {
        byKind[kind].push_back(ms);
        all.push_back(ms);
    }

    static void report(benchmark::State& state, const QString& kind, const std::vector<double>& values)
    {
        reportPercentiles(state, kind.toStdString() + " ", "", values);
    }

    void report(benchmark::State& state, bool withAll) const
    {
        for (const auto& [kind, values] : byKind)
            report(state, kind, values);
        if (withAll)
            report(state, QStringLiteral("every key"), all);
    }
};

// One key pressed and released in the field, until the window has painted;
// its kind is read from what the bar showed before and after it.
void timedKey(TaskInputBar& bar, QChar key, KeyTimes& times)
{
    InputBarModel& model = bar.model();
    const qsizetype chipsBefore = model.visibleChips().size();
    const bool pickerBefore = model.showingProjectTagPicker();
    const bool backspace = key == QChar(u'\b');

    QElapsedTimer timer;
    timer.start();
    if (backspace)
        QTest::keyClick(bar.field(), Qt::Key_Backspace);
    else
        QTest::keyClick(bar.field(), key.toLatin1());
    drainEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;

    const qsizetype chipsAfter = model.visibleChips().size();
    const bool pickerAfter = model.showingProjectTagPicker();
    QString kind;
    if (backspace)
        kind = chipsAfter < chipsBefore ? QStringLiteral("backspace removing a chip") : QStringLiteral("backspace");
    else if (key == QLatin1Char('#'))
        kind = QStringLiteral("hash");
    else if (pickerBefore || pickerAfter)
        kind = QStringLiteral("picker open");
    else if (key == QLatin1Char('!'))
        kind = QStringLiteral("bang");
    else if (chipsAfter > chipsBefore)
        kind = QStringLiteral("forming a chip");
    else if (chipsBefore > 0)
        kind = QStringLiteral("chip shown");
    else
        kind = QStringLiteral("plain");
    times.add(kind, ms);
}

void emptyField(TaskInputBar& bar)
{
    bar.field()->clear();
    drainEvents();
}

// Types `line` key by key once per iteration; the field is emptied between
// lines, untimed.
void typeLines(benchmark::State& state, const QString& line, bool withAll)
{
    TaskInputBar& bar = focusedBar();
    KeyTimes times;
    for (auto _ : state) {
        for (const QChar key : line)
            timedKey(bar, key, times);
        state.PauseTiming();
        emptyField(bar);
        state.ResumeTiming();
    }
    times.report(state, withAll);
}

void BM_WindowKeysPlainLine(benchmark::State& state)
{
    typeLines(state, QStringLiteral("Buy milk and bread for the party"), true);
}

// "tomorrow" forms a date chip and "at 3pm" a time; the rest is typed with
// the chips showing.
void BM_WindowKeysDateLine(benchmark::State& state)
{
    typeLines(state, QStringLiteral("Dentist tomorrow at 3pm with Sam and the kids"), false);
}

// "#" opens the picker; every key after it narrows or keeps it.
void BM_WindowKeysPickerLine(benchmark::State& state)
{
    typeLines(state, QStringLiteral("Plan the trip #Project 1"), false);
}

void BM_WindowKeysPriorityLine(benchmark::State& state)
{
    typeLines(state, QStringLiteral("Pay the rent !! and water the plants !!!"), false);
}

// A whole line with a project tag, a priority and a time: every key counts.
void BM_WindowKeysTaggedLine(benchmark::State& state)
{
    typeLines(state, QStringLiteral("Call Bob #Project 1 !high at 3pm"), true);
}

// Backspace taking the last letter of "tomorrow", and its chip with it. The
// line is typed untimed before each round.
void BM_WindowKeysBackspaceChip(benchmark::State& state)
{
    TaskInputBar& bar = focusedBar();
    KeyTimes times;
    const QString line = QStringLiteral("Buy milk tomorrow");
    for (auto _ : state) {
        state.PauseTiming();
        emptyField(bar);
        for (const QChar key : line)
            QTest::keyClick(bar.field(), key.toLatin1());
        drainEvents();
        state.ResumeTiming();
        timedKey(bar, QChar(u'\b'), times);
    }
    emptyField(bar);
    times.report(state, false);
}

double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Tasks typed key by key and entered with Return, each until the store has
// it and the window has painted: the CPU time of the whole process (the
// database's threads too) per task.
void BM_WindowTypeTasks(benchmark::State& state)
{
    TaskInputBar& bar = focusedBar();
    FirestoreService& store = benchStore(kTasks);
    const QStringList lines{
        QStringLiteral("Buy milk and bread"),      QStringLiteral("Dentist tomorrow at 3pm"),
        QStringLiteral("Call Bob #Project 1 !!"),  QStringLiteral("Water the plants every monday"),
        QStringLiteral("Pay the rent friday !!!"),
    };
    QSet<QString> earlier;
    for (const MKTask& t : store.tasks())
        earlier.insert(t.id);
    int typed = 0;
    const double cpuBefore = processCpuMilliseconds();
    for (auto _ : state) {
        const qsizetype before = store.tasks().size();
        for (const QChar key : lines[typed++ % lines.size()])
            QTest::keyClick(bar.field(), key.toLatin1());
        QTest::keyClick(bar.field(), Qt::Key_Return);
        while (store.tasks().size() <= before)
            QCoreApplication::processEvents();
        drainEvents();
    }
    state.counters["CPU ms per task"] = (processCpuMilliseconds() - cpuBefore) / double(typed);

    // The typed tasks go again, so a later case over the same window finds
    // the tasks it was built with.
    for (const MKTask& t : QList<MKTask>(store.tasks()))
        if (!earlier.contains(t.id))
            store.permanentlyDeleteTask(t);
    QElapsedTimer waited;
    waited.start();
    while (store.tasks().size() > earlier.size() && waited.elapsed() < 30'000)
        QCoreApplication::processEvents();
    drainEvents();
}

} // namespace

// Lines enough for a p99 of every kind: the rarest kind of a line comes
// once ("#", Backspace taking a chip), twice (the keys forming a chip) or
// five times ("!") in it.
#define MK_KEYS_BENCH(name, lines) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(lines)
MK_KEYS_BENCH(BM_WindowKeysPlainLine, kSamplesForP99 / 30);
MK_KEYS_BENCH(BM_WindowKeysDateLine, kSamplesForP99 / 2);
MK_KEYS_BENCH(BM_WindowKeysPickerLine, kSamplesForP99);
MK_KEYS_BENCH(BM_WindowKeysPriorityLine, kSamplesForP99 / 5);
MK_KEYS_BENCH(BM_WindowKeysTaggedLine, kSamplesForP99);
MK_KEYS_BENCH(BM_WindowKeysBackspaceChip, kSamplesForP99);
MK_KEYS_BENCH(BM_WindowTypeTasks, 200);
