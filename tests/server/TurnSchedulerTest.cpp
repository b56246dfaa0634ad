// Sessions take turns on the engine's thread. One client's gets each wait a
// few milliseconds for the database (a busy machine's round trip) and do
// almost no work; many others' requests each take several milliseconds of
// work. The cheap client must keep taking a turn after about every costly
// one, not wait its place among all of them.
#include "server/TurnScheduler.h"
#include "support/ParamNames.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

using mk::server::ThreadSpent;
using mk::server::TurnScheduler;
using mk::server::TurnSchedulerClock;
using mk::server::TurnTaker;

constexpr qint64 msNs = 1'000'000;

// The engine thread's clocks, moved only by what the takers say they did,
// so turns go the same way on any machine at any load.
struct SpentClock : TurnSchedulerClock {
    ThreadSpent now;
    ThreadSpent spent() override { return now; }
    void work(qint64 ns)
    {
        now.elapsedNs += ns;
        now.cpuNs += ns;
    }
    // Blocked, as on a database's answer.
    void wait(qint64 ns)
    {
        now.elapsedNs += ns;
        ++now.waits;
    }
    // Ready to run but kept off the cores by others (a busy machine).
    void keptOff(qint64 ns)
    {
        now.elapsedNs += ns;
        now.runDelayNs += ns;
    }
    // Counted as the thread's own time on a core though it did nothing (its
    // core taken by the machine's host, say, on a busy machine).
    void taken(qint64 ns)
    {
        now.elapsedNs += ns;
        now.cpuNs += ns;
    }
};

// A scheduler over its own clock.
struct Engine {
    SpentClock* clock = new SpentClock;
    TurnScheduler turns{std::unique_ptr<TurnSchedulerClock>(clock)};
};

// Takes turns for ever, each spending `workMs` on the core or `waitMs`
// blocked (as on a database's answer), and writes its name into the order
// turns were taken in.
struct Taker : TurnTaker {
    char name = '?';
    int workMs = 0;
    int waitMs = 0;
    SpentClock* clock = nullptr;
    std::string* order = nullptr;
    // One turn, and done; called at the start of each turn.
    bool once = false;
    std::function<void()> onTurn;
    // Requests waiting at each turn after its first, each of `workMs`; a
    // turn told to handle one handles one.
    int waiting = 1;
    // Its first request (its sign-in) costs this much instead of `workMs`
    // when set, and comes with `waiting` - 1 others when `asksWithSignIn`
    // (a client that sends its asks without waiting for its sign-in's
    // answer).
    qint64 signInNs = -1;
    bool asksWithSignIn = false;
    // The account it signed in as; empty for one that has not signed in.
    QString ownerName = QStringLiteral("someone");
    QString owner() const override { return ownerName; }
    // Written for its first turn instead of `name` when set.
    char signInName = 0;
    // A turn not told to handle one ends once it has spent this much, when
    // set.
    int turnBudgetMs = 0;
    // Its turn after its sign-in makes one answer and is held back for room.
    bool heldAfterOne = false;
    int turns = 0;
    // From this turn on it is held back (no room for its answers): each
    // turn only looks for room, handles nothing, and it looks again at once.
    int heldFrom = -1;
    int had = 0;

    mk::server::TurnTaken takeTurn(bool one) override
    {
        order->push_back(turns == 0 && signInName ? signInName : name);
        if (onTurn)
            onTurn();
        if (heldFrom >= 0 && had++ >= heldFrom) {
            clock->work(lookNs);
            return {0, !once};
        }
        if (heldAfterOne && turns == 1) {
            // One answer made, and no room for the next: it waits, requests
            // left, until room comes.
            ++turns;
            clock->work(qint64(workMs) * msNs);
            return {1, false, true};
        }
        if (waitMs > 0)
            clock->wait(waitMs * msNs);
        const bool first = turns++ == 0;
        int requests = one || (first && !asksWithSignIn) ? 1 : waiting;
        // As a session's turn ends once it has spent its budget.
        const bool filled = !one && turnBudgetMs > 0 && requests * workMs >= turnBudgetMs;
        if (filled)
            requests = (turnBudgetMs + workMs - 1) / workMs;
        const bool costsSignIn = first && signInNs >= 0;
        clock->work(qint64(workMs) * (requests - (costsSignIn ? 1 : 0)) * msNs + (costsSignIn ? signInNs : 0));
        return {requests, !once, filled && !once};
    }

    // What a look for room costs on the thread.
    static constexpr qint64 lookNs = 10'000;
};

// Runs the engine thread's events until `done`, or false when the turns
// stop short of it: the time is the clock's, not the machine's, so nothing
// waits on a deadline.
bool runUntil(const std::function<bool()>& done)
{
    for (int events = 0; events < 20'000; ++events) {
        if (done())
            return true;
        QCoreApplication::processEvents();
    }
    return done();
}

// The most turns of others taken between two turns of `name`, over the
// turns after the first `skip`.
int longestGap(const std::string& order, char name, size_t skip)
{
    int longest = 0;
    int gap = 0;
    for (size_t i = skip; i < order.size(); ++i) {
        if (order[i] == name) {
            longest = std::max(longest, gap);
            gap = 0;
        } else {
            ++gap;
        }
    }
    return std::max(longest, gap);
}

// `count` sessions named `name`, each `workMs` of work a turn (one turn
// only when `once`), all made ready in that order.
std::vector<std::unique_ptr<Taker>> readyTakers(Engine& engine, std::string& order, int count, char name, int workMs,
                                                bool once = false)
{
    std::vector<std::unique_ptr<Taker>> made;
    for (int i = 0; i < count; ++i) {
        auto t = std::make_unique<Taker>();
        t->name = name;
        t->workMs = workMs;
        t->clock = engine.clock;
        t->order = &order;
        t->once = once;
        engine.turns.ready(t.get());
        made.push_back(std::move(t));
    }
    return made;
}

// The client a test watches, named 'w': one turn, then done.
void makeClient(Taker& client, Engine& engine, std::string& order)
{
    client.name = 'w';
    client.clock = engine.clock;
    client.order = &order;
    client.once = true;
}

// A client whose reads are cheap (a millisecond each), named 'g', taking
// turns for ever.
void makeCheapReader(Taker& reader, Engine& engine, std::string& order)
{
    reader.name = 'g';
    reader.workMs = 1;
    reader.clock = engine.clock;
    reader.order = &order;
}

void forgetAll(TurnScheduler& turns, const std::vector<std::unique_ptr<Taker>>& takers, Taker* also)
{
    for (const auto& t : takers)
        turns.forget(t.get());
    turns.forget(also);
}

struct Shape {
    const char* what;
    int costly;
    int costlyWorkMs;
    int cheapWaitMs;
};

MK_PRINT_ROW_AS(Shape, what)

class TurnSchedulerTest : public ::testing::TestWithParam<Shape> {};

} // namespace

TEST_P(TurnSchedulerTest, AClientWhoseTurnsOnlyWaitARoundTripGoesAfterAboutEveryCostlyTurn)
{
    const Shape shape = GetParam();
    std::string order;
    Engine engine;
    TurnScheduler& turns = engine.turns;
    const auto costly = readyTakers(engine, order, shape.costly, 'c', shape.costlyWorkMs);
    Taker cheap;
    cheap.name = 'g';
    cheap.waitMs = shape.cheapWaitMs;
    cheap.clock = engine.clock;
    cheap.order = &order;
    turns.ready(&cheap);
    const size_t enough = size_t(shape.costly) * 5 + 40;
    ASSERT_TRUE(runUntil([&] { return order.size() >= enough; })) << order;
    // The turn after its sign-in tells what it costs (it signed in behind
    // the costly ones' sign-ins); from then on it goes between about every
    // two costly turns (the costly row gets half the time).
    const size_t known = order.find('g', order.find('g') + 1);
    ASSERT_NE(known, std::string::npos) << order;
    EXPECT_LE(longestGap(order, 'g', known), 3) << shape.what << ": " << order;
    forgetAll(turns, costly, &cheap);
}

// A crowd that joins one after another while a session waits in the costly
// row (its turns cost a few milliseconds): each newcomer takes one turn (its
// sign-in, of `newcomerWorkMs`) and is done, the next one joins during it.
struct Crowd {
    const char* what;
    int newcomers;
    int newcomerWorkMs;
    int waiterWorkMs;
};

MK_PRINT_ROW_AS(Crowd, what)

class TurnSchedulerCrowdTest : public ::testing::TestWithParam<Crowd> {};

TEST_P(TurnSchedulerCrowdTest, ASessionInTheCostlyRowIsNotPassedByEveryNewcomerThatJoinsAfterIt)
{
    const Crowd crowd = GetParam();
    std::string order;
    Engine engine;
    TurnScheduler& turns = engine.turns;
    std::vector<std::unique_ptr<Taker>> joined;
    std::function<void()> join;
    join = [&] {
        auto t = std::make_unique<Taker>();
        t->name = 'n';
        t->workMs = crowd.newcomerWorkMs;
        t->clock = engine.clock;
        t->order = &order;
        t->once = true;
        t->onTurn = [&] {
            if (int(joined.size()) < crowd.newcomers)
                join();
        };
        turns.ready(t.get());
        joined.push_back(std::move(t));
    };
    Taker waiter;
    waiter.name = 'w';
    waiter.workMs = crowd.waiterWorkMs;
    waiter.clock = engine.clock;
    waiter.order = &order;
    turns.ready(&waiter);
    join();
    ASSERT_TRUE(runUntil([&] { return std::count(order.begin(), order.end(), 'n') >= crowd.newcomers; })) << order;
    // Between two of its turns the newcomers take about as long as one of
    // its turns, or a newcomer's expected cost (5 ms) when that is more,
    // and one turn past it: not all those that joined while it waited.
    const int share = std::max(5, crowd.waiterWorkMs);
    EXPECT_LE(longestGap(order, 'w', 0), (share + crowd.newcomerWorkMs - 1) / crowd.newcomerWorkMs + 1)
        << crowd.what << ": " << order;
    forgetAll(turns, joined, &waiter);
}

// A client signs in (a cheap turn) as a crowd of newcomers queues to sign
// in and make a large answer each, and asks for a cheap read once one of
// them has had its turn: it goes after about one of them, not after every
// one that queued before it.
class TurnSchedulerSignInTest : public ::testing::TestWithParam<Crowd> {};

TEST_P(TurnSchedulerSignInTest, AClientWhoseSignInWasCheapReadsAheadOfTheCostlyNewcomersQueuedBeforeIt)
{
    const Crowd crowd = GetParam();
    std::string order;
    Engine engine;
    TurnScheduler& turns = engine.turns;
    Taker client;
    makeClient(client, engine, order);
    turns.ready(&client);
    ASSERT_TRUE(runUntil([&] { return !order.empty(); }));
    const auto joined = readyTakers(engine, order, crowd.newcomers, 'n', crowd.newcomerWorkMs, true);
    size_t readyAt = 0;
    joined[1]->onTurn = [&] {
        readyAt = order.size();
        client.workMs = crowd.waiterWorkMs;
        turns.ready(&client);
    };
    ASSERT_TRUE(runUntil([&] { return std::count(order.begin(), order.end(), 'w') >= 2; })) << order;
    const auto read = size_t(order.find('w', 1));
    EXPECT_LE(read - readyAt, 2u) << crowd.what << ": " << order;
    forgetAll(turns, joined, &client);
}

// Many sessions whose turns are cheap and always have more to do, one of
// whose turns held the thread for a while (a round trip on a busy machine):
// the others are then behind the time by that much. A client that joins
// now waits for about one turn of each, not until they have made up all
// the time they are behind.
struct Behind {
    const char* what;
    int sessions;
    int heldMs;
};

MK_PRINT_ROW_AS(Behind, what)

class TurnSchedulerBehindTest : public ::testing::TestWithParam<Behind> {};

TEST_P(TurnSchedulerBehindTest, AClientJoiningTheCheapRowWaitsForAboutOneTurnOfEachCheapSessionBehindTheTime)
{
    const Behind shape = GetParam();
    std::string order;
    Engine engine;
    TurnScheduler& turns = engine.turns;
    Taker client;
    makeClient(client, engine, order);
    // Its sign-in and a first read tell it is cheap.
    for (size_t had = 1; had <= 2; ++had) {
        turns.ready(&client);
        ASSERT_TRUE(runUntil([&] { return order.size() == had; }));
    }
    const auto cheap = readyTakers(engine, order, shape.sessions, 'c', 1);
    bool held = false;
    size_t readyAt = 0;
    for (auto& t : cheap)
        t->onTurn = [&] {
            // After a few rounds, once the turn that held the thread is over.
            if (held && readyAt == 0) {
                readyAt = order.size();
                turns.ready(&client);
            }
        };
    Taker* holder = cheap[0].get();
    holder->onTurn = [&] {
        holder->waitMs = !held && order.size() > size_t(shape.sessions) * 4 ? shape.heldMs : 0;
        held = held || holder->waitMs > 0;
    };
    ASSERT_TRUE(runUntil([&] { return std::count(order.begin(), order.end(), 'w') >= 3; })) << order;
    const auto read = size_t(order.find('w', 2));
    EXPECT_LE(read - readyAt, size_t(shape.sessions) + 1) << shape.what << ": " << order.substr(readyAt);
    forgetAll(turns, cheap, &client);
}

// A crowd of readers signs in at once and each has its first large answer
// made (a costly turn); then the send budget has no room for their next
// ones, so each of their turns handles nothing and they all look again for
// room, over and over. A client whose reads are cheap asks once they have
// looked about half their `looks` each: it goes after about one of their
// turns, not one of each.
struct Held {
    const char* what;
    int readers;
    int answerWorkMs;
    int looks;
};

MK_PRINT_ROW_AS(Held, what)

class TurnSchedulerHeldTest : public ::testing::TestWithParam<Held> {};

TEST_P(TurnSchedulerHeldTest, AClientWhoseReadsAreCheapGoesAheadOfACrowdHeldBackForRoom)
{
    const Held shape = GetParam();
    std::string order;
    Engine engine;
    TurnScheduler& turns = engine.turns;
    Taker client;
    makeClient(client, engine, order);
    // A read costs a millisecond: more than a turn that handles nothing.
    client.workMs = 1;
    // Its sign-in and a first read tell it is cheap.
    for (size_t had = 1; had <= 2; ++had) {
        turns.ready(&client);
        ASSERT_TRUE(runUntil([&] { return order.size() == had; }));
    }
    const auto crowd = readyTakers(engine, order, shape.readers, 'c', shape.answerWorkMs);
    for (const auto& t : crowd)
        t->heldFrom = 2;
    // However the looks fell among them.
    const auto looked = [&] {
        int looks = 0;
        for (const auto& t : crowd)
            looks += std::max(0, t->had - 2);
        return looks >= shape.readers * shape.looks / 2;
    };
    ASSERT_TRUE(runUntil(looked)) << order.size() << " turns";
    const size_t readyAt = order.size();
    turns.ready(&client);
    ASSERT_TRUE(runUntil([&] { return std::count(order.begin(), order.end(), 'w') >= 3; }))
        << shape.what << ": " << order.size() - readyAt << " turns of others and no read";
    const auto read = size_t(order.find('w', readyAt));
    EXPECT_LE(read - readyAt, 2u) << shape.what << ": " << read - readyAt << " turns of others before its read";
    forgetAll(turns, crowd, &client);
}

// A crowd signs in as a few accounts, each with a cheap sign-in and then a
// large answer a turn for ever, all at once or one joining at each of their
// turns; a client signs in once `before` of them have joined, then asks for
// a cheap read. Its sign-in waits for the crowd's sign-ins ahead of it and
// about one large answer per few milliseconds of them, not for every large
// answer of those that signed in before it, whether they sent their asks
// with their sign-ins or waited for its answer; its read goes after about
// one of theirs for each of their accounts (and the costly turns between),
// however many keep joining.
struct SigningIn {
    const char* what;
    int crowd;
    bool asksWithSignIn;
    // How many have joined when the client does; the rest join one at each
    // turn of theirs from then on, or all at once with it when 0.
    int before;
    int accounts;
};

MK_PRINT_ROW_AS(SigningIn, what)

class TurnSchedulerSigningInTest : public ::testing::TestWithParam<SigningIn> {};

TEST_P(TurnSchedulerSigningInTest, AClientSignsInBehindTheCrowdsSignInsNotBehindWhatTheyAskNext)
{
    const SigningIn shape = GetParam();
    constexpr qint64 signInNs = 200'000;
    constexpr int answerMs = 20;
    std::string order;
    Engine engine;
    TurnScheduler& turns = engine.turns;
    std::vector<std::unique_ptr<Taker>> crowd;
    std::function<void()> join = [&] {
        auto t = std::make_unique<Taker>();
        t->name = 'c';
        t->workMs = answerMs;
        t->signInNs = signInNs;
        t->asksWithSignIn = shape.asksWithSignIn;
        t->waiting = 2;
        t->signInName = 's';
        t->ownerName = QString::number(crowd.size() % size_t(shape.accounts));
        t->clock = engine.clock;
        t->order = &order;
        if (shape.before > 0)
            t->onTurn = [&] {
                if (int(crowd.size()) < shape.crowd)
                    join();
            };
        turns.ready(t.get());
        crowd.push_back(std::move(t));
    };
    while (int(crowd.size()) < (shape.before > 0 ? shape.before : shape.crowd))
        join();
    Taker client;
    makeClient(client, engine, order);
    client.once = false;
    client.signInNs = signInNs;
    client.ownerName = QStringLiteral("carol");
    const qint64 readyAt = engine.clock->now.elapsedNs;
    turns.ready(&client);
    qint64 signedInAt = -1;
    size_t signInTurn = 0;
    client.onTurn = [&] {
        if (signedInAt < 0) {
            signedInAt = engine.clock->now.elapsedNs;
            signInTurn = order.size();
        } else {
            client.once = true;
        }
    };
    ASSERT_TRUE(runUntil([&] { return std::count(order.begin(), order.end(), 'w') >= 2; }))
        << shape.what << ": " << order.size() << " turns, the client's sign-in at " << signedInAt;
    // Ahead of it at most every sign-in of the crowd, three times over for
    // the large answers and the reads of those just signed in that share
    // the thread with them, and a few turns of large answers.
    const qint64 bound = 3 * shape.crowd * signInNs + 4 * 2 * answerMs * msNs;
    EXPECT_LT(signedInAt - readyAt, bound)
        << shape.what << ": signed in after " << (signedInAt - readyAt) / msNs << " ms of the thread";
    const std::string before = order.substr(signInTurn, order.find('w', signInTurn) - signInTurn);
    const auto answers = size_t(std::count(before.begin(), before.end(), 'c'));
    // A turn of those just signed in for each of the crowd's accounts, each
    // with about one of the costly turns that share the thread with them,
    // and the turns under way when it asked.
    EXPECT_LE(answers, 2 * size_t(shape.accounts) + 3)
        << shape.what << ": " << answers << " large answers before its read";
    forgetAll(turns, crowd, &client);
}

// A crowd signs in with cheap sign-ins and then, all together, asks for
// much: a large answer each, or many small ones (each as cheap as a cheap
// client's, but more than fit in a turn). A client known to read cheaply
// asks once each of them has asked: the crowd's sign-ins do not pass it off
// for cheap clients, nor does one small answer of theirs, and the client's
// read goes after about one of their turns, not one of each, however many
// signed in.
TEST(TurnSchedulerJustSignedInTest, AClientWhoseReadsAreCheapGoesAheadOfACrowdWhoseSignInsWereCheap)
{
    struct Asks {
        const char* what;
        int count;
        int answerMs;
        int waiting;
        // Held back for room after one answer, then given room.
        bool held;
        // Signed in as an account, or strangers whose sign-in failed and
        // who go on sending a few small messages.
        bool signedIn;
    };
    for (const Asks asks :
         {Asks{"a few large answers", 40, 20, 1, false, true}, Asks{"many large answers", 300, 20, 1, false, true},
          Asks{"many small answers", 300, 2, 100, false, true},
          Asks{"many small answers, held back for room after one", 300, 1, 100, true, true},
          Asks{"strangers sending a few small messages", 300, 1, 3, false, false}}) {
        SCOPED_TRACE(asks.what);
        std::string order;
        Engine engine;
        TurnScheduler& turns = engine.turns;
        Taker client;
        makeClient(client, engine, order);
        client.workMs = 1;
        for (size_t had = 1; had <= 2; ++had) {
            turns.ready(&client);
            ASSERT_TRUE(runUntil([&] { return order.size() == had; }));
        }
        auto crowd = readyTakers(engine, order, asks.count, 'c', asks.answerMs, true);
        for (const auto& t : crowd) {
            t->signInNs = 200'000;
            t->waiting = asks.waiting;
            t->turnBudgetMs = 5;
            t->heldAfterOne = asks.held;
            t->ownerName = asks.signedIn ? QStringLiteral("crowd") : QString();
        }
        ASSERT_TRUE(runUntil([&] { return order.size() == size_t(asks.count) + 2; }));
        for (const auto& t : crowd) {
            t->once = false;
            turns.ready(t.get());
        }
        // Once the turn after its sign-in told what each asks, and those
        // held back have room again.
        ASSERT_TRUE(runUntil(
            [&] { return std::all_of(crowd.begin(), crowd.end(), [](const auto& t) { return t->turns >= 2; }); }));
        if (asks.held) {
            for (const auto& t : crowd)
                turns.ready(t.get());
            ASSERT_TRUE(runUntil(
                [&] { return std::all_of(crowd.begin(), crowd.end(), [](const auto& t) { return t->turns >= 3; }); }));
        }
        const size_t readyAt = order.size();
        turns.ready(&client);
        ASSERT_TRUE(runUntil([&] { return std::count(order.begin(), order.end(), 'w') >= 3; }));
        const size_t read = order.find('w', readyAt);
        EXPECT_LE(read - readyAt, 2u) << asks.count << " signed in: " << read - readyAt
                                      << " turns of others before its read";
        forgetAll(turns, crowd, &client);
    }
}

// Costly readers take full turns for ever while a crowd keeps signing in
// beside them, one joining at each costly turn or, faster than they can be
// served, at each cheap read, each signing in and then having one full turn
// of its own. A client known to read cheaply waits for one full turn
// between two of its reads, a costly reader's or one just signed in, not
// one of each; and the costly readers are not shut out by the crowd.
TEST(TurnSchedulerJustSignedInTest, AClientWhoseReadsAreCheapWaitsForOneFullTurnWhileACrowdKeepsSigningIn)
{
    struct Joining {
        const char* what;
        int costly;
        int turnMs;
        int accounts;
        // Whose turns a newcomer joins at: the costly readers' or the
        // client's.
        char joinsAt;
    };
    for (const Joining shape :
         {Joining{"readers of one account", 20, 5, 1, 'c'}, Joining{"many accounts", 20, 5, 50, 'c'},
          Joining{"large answers", 8, 20, 1, 'c'}, Joining{"joining faster than served", 20, 5, 1, 'g'},
          Joining{"many accounts joining faster", 8, 20, 50, 'g'}}) {
        SCOPED_TRACE(shape.what);
        std::string order;
        Engine engine;
        TurnScheduler& turns = engine.turns;
        Taker client;
        makeCheapReader(client, engine, order);
        turns.ready(&client);
        ASSERT_TRUE(runUntil([&] { return order.size() == 2; }));
        std::vector<std::unique_ptr<Taker>> joined;
        const auto join = [&] {
            auto t = std::make_unique<Taker>();
            Taker* made = t.get();
            t->name = 'j';
            t->signInName = 's';
            t->signInNs = 200'000;
            t->workMs = shape.turnMs;
            t->ownerName = QString::number(joined.size() % size_t(shape.accounts));
            t->clock = engine.clock;
            t->order = &order;
            // Its sign-in, one full turn, and done.
            t->onTurn = [made] { made->once = made->turns == 1; };
            turns.ready(made);
            joined.push_back(std::move(t));
        };
        const auto joinOne = [&] {
            if (joined.size() < 300)
                join();
        };
        auto costly = readyTakers(engine, order, shape.costly, 'c', shape.turnMs);
        for (const auto& t : costly) {
            t->signInName = 's';
            if (shape.joinsAt == 'c')
                t->onTurn = joinOne;
        }
        if (shape.joinsAt == 'g')
            client.onTurn = joinOne;
        ASSERT_TRUE(runUntil([&] { return joined.size() >= 300; })) << order;
        // The full turns between two of the client's reads, from its first
        // read on.
        const size_t from = 2;
        int most = 0;
        int full = 0;
        // And the turns of those just signed in between two of the costly
        // readers'.
        int mostJoined = 0;
        int joinedTurns = 0;
        for (size_t i = from; i < order.size(); ++i) {
            if (order[i] == 'g')
                most = std::max(most, std::exchange(full, 0));
            else if (order[i] == 'c' || order[i] == 'j')
                ++full;
            if (order[i] == 'c')
                mostJoined = std::max(mostJoined, std::exchange(joinedTurns, 0));
            else if (order[i] == 'j')
                ++joinedTurns;
        }
        EXPECT_LE(most, 1) << order.substr(from);
        EXPECT_LE(mostJoined, 1) << order.substr(from);
        for (const auto& t : joined)
            turns.forget(t.get());
        forgetAll(turns, costly, &client);
    }
}

INSTANTIATE_TEST_SUITE_P(Crowds, TurnSchedulerSigningInTest,
                         ::testing::Values(SigningIn{"a crowd at once asking with its sign-ins", 600, true, 0, 1},
                                           SigningIn{"a crowd at once waiting for its sign-ins", 600, false, 0, 1},
                                           SigningIn{"a crowd joining while the client signs in", 600, true, 100, 1},
                                           SigningIn{"a crowd of many accounts joining", 600, true, 100, 20},
                                           SigningIn{"a small crowd", 40, true, 0, 4}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });

INSTANTIATE_TEST_SUITE_P(Crowds, TurnSchedulerHeldTest,
                         ::testing::Values(Held{"a crowd of readers", 150, 3, 5}, Held{"costlier readers", 40, 8, 8},
                                           Held{"readers that looked more often", 100, 3, 8}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });

INSTANTIATE_TEST_SUITE_P(Shapes, TurnSchedulerBehindTest,
                         ::testing::Values(Behind{"a few sessions", 4, 20}, Behind{"many sessions", 100, 20},
                                           Behind{"a short hold", 20, 6}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });

// Newcomers whose turns take longer than half of what a newcomer is
// expected to cost; the client's read costs nothing or a millisecond.
INSTANTIATE_TEST_SUITE_P(Crowds, TurnSchedulerSignInTest,
                         ::testing::Values(Crowd{"a hundred newcomers", 100, 3, 0}, Crowd{"a few newcomers", 12, 6, 1},
                                           Crowd{"slow newcomers", 30, 8, 0}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });

INSTANTIATE_TEST_SUITE_P(Crowds, TurnSchedulerCrowdTest,
                         ::testing::Values(Crowd{"a hundred newcomers", 100, 1, 3}, Crowd{"a few newcomers", 12, 1, 4},
                                           Crowd{"slow newcomers", 30, 6, 3}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });

// A client whose cheap requests come one after another, the next while the
// last is handled, so that several wait at each turn, among clients that
// each ask for much: it keeps going after about every costly turn.
TEST_P(TurnSchedulerTest, AClientWhoseCheapRequestsWaitSeveralAtATimeGoesAfterAboutEveryCostlyTurn)
{
    const Shape shape = GetParam();
    std::string order;
    Engine engine;
    TurnScheduler& turns = engine.turns;
    Taker cheap;
    makeCheapReader(cheap, engine, order);
    cheap.waiting = 3;
    turns.ready(&cheap);
    ASSERT_TRUE(runUntil([&] { return !order.empty(); }));
    const auto costly = readyTakers(engine, order, shape.costly, 'c', shape.costlyWorkMs);
    const size_t enough = size_t(shape.costly) * 5 + 40;
    ASSERT_TRUE(runUntil([&] { return order.size() >= enough; })) << order;
    EXPECT_LE(longestGap(order, 'g', 1), 3) << shape.what << ": " << order;
    forgetAll(turns, costly, &cheap);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TurnSchedulerTest,
                         ::testing::Values(Shape{"a few readers", 8, 4, 3}, Shape{"many readers", 40, 3, 3},
                                           Shape{"a slow round trip", 20, 5, 10}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });

// Sessions known to be costly went idle long ago, while a costly session
// went on taking turns; then they come back one after another, each once,
// the next during the turn of the one before. Idling earned them nothing:
// they join at the time the thread has reached, not at the little time they
// had had, so the session that kept going waits for about one turn of
// theirs between two of its own, not for every one of them.
TEST(TurnSchedulerIdleTest, SessionsBackFromIdlingJoinAtTheTimeReachedNotAtTheTimeTheyHad)
{
    constexpr int kIdlers = 20;
    constexpr int kWorkMs = 5;
    std::string order;
    Engine engine;
    TurnScheduler& turns = engine.turns;
    // Each signs in and takes one full turn, which tells it is costly; then
    // it is idle.
    std::vector<std::unique_ptr<Taker>> idlers;
    for (int i = 0; i < kIdlers; ++i) {
        auto t = std::make_unique<Taker>();
        t->name = 'i';
        t->workMs = kWorkMs;
        t->clock = engine.clock;
        t->order = &order;
        Taker* raw = t.get();
        t->onTurn = [raw] { raw->once = raw->turns >= 1; };
        turns.ready(raw);
        idlers.push_back(std::move(t));
    }
    ASSERT_TRUE(runUntil([&] { return std::count(order.begin(), order.end(), 'i') >= 2 * kIdlers; })) << order;
    Taker busy;
    busy.name = 'w';
    busy.workMs = kWorkMs;
    busy.clock = engine.clock;
    busy.order = &order;
    turns.ready(&busy);
    // Far more of the thread's time than the idlers had.
    ASSERT_TRUE(runUntil([&] { return std::count(order.begin(), order.end(), 'w') >= 10 * kIdlers; })) << order;

    const size_t back = order.size();
    int rejoined = 0;
    std::function<void()> rejoin = [&] {
        Taker* next = idlers[size_t(rejoined++)].get();
        next->once = true;
        next->onTurn = [&] {
            if (rejoined < kIdlers)
                rejoin();
        };
        turns.ready(next);
    };
    rejoin();
    ASSERT_TRUE(runUntil([&] { return std::count(order.begin() + qsizetype(back), order.end(), 'i') >= kIdlers; }))
        << order.substr(back);
    // About one of theirs (a turn as long as its own) between two of its
    // turns, and one past it.
    EXPECT_LE(longestGap(order, 'w', back), 2) << order.substr(back);
    forgetAll(turns, idlers, &busy);
}
