/*
 * Opens the main window over a loaded task store and gives the window benchmarks their means of
 * waiting and reporting. The constructor fills the store, signs in, shows the window and drains
 * the event loop, so a case starts from a window at rest. A case can then pick task ids, write to
 * a document, and use Deliveries to wait until the write has come back and its follow-up events
 * have run. The collected times end up as percentile counters on the benchmark state.
 */
#include "BenchWindow.h"

#include "store/StoreParts.h"
#include "store/TaskLists.h"
#include "store/TaskQueries.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace mk::bench {

QString windowTaskPath(const QString& id)
{
    return QStringLiteral("mk_users/bench/tasks/") + id;
}

void drainEvents()
{
    // Handling one event often posts another, a layout asking for a paint for instance, hence
    // several passes. The count is fixed, so a widget that keeps posting can't hold the loop here.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Takes its own copy because sorting would otherwise disturb the caller's order.
double percentileOf(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    // Nearest rank: the smallest value with at least `q` of the rounds at
    // or below it.
    std::sort(values.begin(), values.end());
    // For five values and q = 0.5 this is ceil(2.5) = 3, the third smallest, at index 2. The clamp
    // below lifts the rank 0 that q = 0 gives to 1, so the subtraction can't wrap.
    const auto rank = std::size_t(std::ceil(q * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void reportPercentiles(benchmark::State& state, const std::string& prefix, const std::string& suffix,
                       const std::vector<double>& ms)
{
    if (ms.empty())
        return;
    state.counters[prefix + "p50" + suffix] = percentileOf(ms, 0.50);
    state.counters[prefix + "p90" + suffix] = percentileOf(ms, 0.90);
    // At 1000 samples the p99 is rank 990, with ten samples above it; at 100 it would be the
    // second worst.
    if (ms.size() >= kSamplesForP99)
        state.counters[prefix + "p99" + suffix] = percentileOf(ms, 0.99);
    else
        state.counters[prefix + "worst" + suffix] = *std::max_element(ms.begin(), ms.end());
    state.counters[prefix + "samples"] = double(ms.size());
}

namespace {

// What the window system says instead: the window holding the focus, if
// any, and every visible top-level window, so an abort names its cause.
QString whoHoldsTheFocus(const QWidget* expected)
{
    // Any of these objects can be null, which is printed as "none".
    const auto describe = [](const QObject* o) {
        return o ? QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName()
                 : QStringLiteral("none");
    };
    QString out = QStringLiteral("focus window ") + describe(QGuiApplication::focusWindow()) +
                  QStringLiteral(", active widget ") + describe(QApplication::activeWindow()) +
                  QStringLiteral(", expected window handle ") + describe(expected->windowHandle()) +
                  QStringLiteral(", visible top-levels:");
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out += QLatin1Char(' ') + describe(w) + QStringLiteral(" (type %1)").arg(int(w->windowType()));
    return out;
}

} // namespace

BenchWindow::BenchWindow(int tasks) : BenchWindow(tasks, Setup{}) {}

BenchWindow::BenchWindow(int tasks, const Setup& setup)
    : store(setup.document, tasks, dir.filePath(QStringLiteral("bench.db")), setup.idOf)
{
    // The order is fixed: extra documents go in before the store listens, and the wait for them
    // comes after, because having the tasks loaded doesn't promise that other collections have
    // arrived.
    if (setup.beforeLoad)
        setup.beforeLoad(store);
    store.listenUntilLoaded();
    if (setup.loaded)
        while (!setup.loaded(*store.store))
            QCoreApplication::processEvents();
    // The user id matches the one in windowTaskPath().
    auth.setAuthState(AuthState::signedIn({QStringLiteral("bench"), {}, {}}));
    ShellServices services{&auth, &account, &shellStore, &nav, &store.settings, &store.log};
    services.firestore = store.store.get();
    window = std::make_unique<MainWindow>(services);
    window->resize(1200, 800);
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        qFatal("the main window never became active: %s", qPrintable(whoHoldsTheFocus(window.get())));
    // Lets the first layouts and paints finish here, not in the first measured round.
    drainEvents();
}

BenchWindow::~BenchWindow()
{
    // The window goes first, while the store and services it points to are still alive.
    window.reset();
    store.store->stopListening();
}

MKTask BenchWindow::task(const QString& id) const
{
    const qsizetype at = store.store->parts().taskLists.ownIndex(id);
    if (at < 0)
        qFatal("a task went missing");
    return store.store->tasks().at(at);
}

QStringList BenchWindow::todayIds() const
{
    QStringList ids;
    for (const MKTask* t : store.store->parts().queries.todayTaskRefs())
        ids.append(t->id);
    return ids;
}

// The version is declared before the registration, so it is already 0 when the listener is added
// and can't overwrite a delivered value. Failed results leave it unchanged.
Deliveries::Deliveries(docdb::Database& db, const QString& path)
    : m_registration(db.document(path).addSnapshotListener([this](const docdb::Result<docdb::DocumentSnapshot>& r) {
          if (r)
              m_version = r->version();
      }))
{
    while (m_version == 0)
        QCoreApplication::processEvents();
}

Deliveries::~Deliveries()
{
    // The listener captures this object and must not outlive it.
    m_registration.remove();
}

// Pass the version read before the write. If the delivery is already in, only the draining
// remains.
void Deliveries::waitPast(qint64 version)
{
    while (m_version <= version)
        QCoreApplication::processEvents();
    drainEvents();
}

} // namespace mk::bench
