// A row listener's first state over a file that is read and shaped on
// threads of their own: the caller's thread takes exactly the rows a read
// on the caller's own thread would hand over, in the same order, the
// undecodable ones told and a failing file reported after the rows read
// before it, however many runs the rows fill and wherever the damage lies.
#include "DocdbTest.h"
#include "access/AccessRules.h"
#include "cloud/docdb/RowStream.h"
#include "cloud/docdb/Storage.h"
#include "testkit/cloud/docdb/DamagedDocument.h"
#include "testkit/cloud/docdb/ForwardingStorage.h"

#include <QTemporaryDir>
#include <any>
#include <set>
#include <thread>

using namespace mk::docdb;
using mk::docdb::testkit::settle;

namespace {

const QString kCollection = QStringLiteral("mk_users/alice/tasks");
// Taken from the stream's own constant, so the sizes in the case table stay exactly on, one short
// of and one past a run if that constant changes.
constexpr int kRun = int(rowStream::runRows);

// The file, read where the engine chooses, noting the thread that reads it
// and failing, when told to, after a number of rows as a failing disk does.
class WatchedStorage final : public mk::docdb::testkit::ForwardingStorage {
public:
    WatchedStorage(std::unique_ptr<DocumentStorage> inner, int failAfter)
        : ForwardingStorage(std::move(inner)), m_failAfter(failAfter)
    {
    }
    // Answers yes whatever the wrapped storage would say, which lets the engine read away from the
    // caller's thread; the check on readBy further down depends on it.
    bool readsOnAnyThread() const override { return true; }
    Status visitAll(const QString& collection, const std::function<bool(const RowView&)>& visit) override
    {
        readBy = std::this_thread::get_id();
        int seen = 0;
        auto err = ForwardingStorage::visitAll(collection, [&](const RowView& row) {
            // The row is turned away before it is counted, so exactly m_failAfter rows reach
            // visit: with 2, the third row ends the walk while seen stays at 2.
            if (m_failAfter >= 0 && seen == m_failAfter)
                return false;
            ++seen;
            return visit(row);
        });
        // An early end of the walk becomes the error here, unless the wrapped storage reported one
        // of its own. A file of exactly m_failAfter rows fails as well, after its last row.
        if (!err && m_failAfter >= 0 && seen == m_failAfter)
            return Error::unavailable(QStringLiteral("disk I/O error"));
        return err;
    }

    std::thread::id readBy;

private:
    // Stored rows to let through before failing, damaged ones included; negative means no failure
    // is added, 0 that not even the first row gets through.
    int m_failAfter;
};

// Padded to five digits so that ids sort as their numbers do: 12 gives t00012, after t00002, while
// an unpadded t12 would come before t2.
QString docId(int n)
{
    return QStringLiteral("t%1").arg(n, 5, 10, QLatin1Char('0'));
}

struct Case {
    const char* name;
    int rows;
    std::set<int> damaged;
    int failAfter; // -1: the file reads whole
};

} // namespace

TEST(RowStreamTest, RowsReadAsideReachTheCallerAsTheFileHoldsThem)
{
    const int many = 9 * kRun + 5; // more runs than may wait at once
    const Case cases[] = {
        {"no row", 0, {}, -1},
        {"one row", 1, {}, -1},
        {"one short of a run", kRun - 1, {}, -1},
        {"one run", kRun, {}, -1},
        {"one past a run", kRun + 1, {kRun}, -1},
        {"many runs, damage at their borders", many, {0, kRun - 1, kRun, 5 * kRun + 3, many - 1}, -1},
        {"every row damaged", kRun + 3,
         [] {
             std::set<int> all;
             for (int i = 0; i < kRun + 3; ++i)
                 all.insert(i);
             return all;
         }(),
         -1},
        {"the file fails mid-way", 3 * kRun + 10, {4}, 2 * kRun + 1},
        {"the file fails at a run's end", 3 * kRun, {}, kRun},
        {"the file fails at once", 50, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("docs.db"));
        {
            // This engine is gone at the end of the block, before bits are flipped in the file and
            // it is opened again through WatchedStorage.
            auto engine = Engine::open(file);
            ASSERT_TRUE(engine.ok());
            std::vector<Mutation> writes;
            for (int i = 0; i < c.rows; ++i)
                writes.push_back({Mutation::Kind::set, ResourcePath::parse(kCollection + "/" + docId(i)),
                                  Map{{QStringLiteral("n"), Value(qint64(i))}}});
            if (!writes.empty()) {
                ASSERT_FALSE((*engine)->commit(Access{std::nullopt, true}, std::move(writes)));
            }
        }
        for (int i : c.damaged)
            ASSERT_TRUE(mk::docdb::testkit::flipBitOfStoredDocument(file, kCollection + "/" + docId(i)));
        auto storage = Storage::open(file);
        ASSERT_TRUE(storage.ok());
        auto watched = std::make_unique<WatchedStorage>(std::move(*storage), c.failAfter);
        // The engine takes ownership below; this plain pointer stays usable for as long as that
        // engine lives, which is the rest of the loop's round.
        WatchedStorage* seen = watched.get();
        auto engine = Engine::open(std::move(watched));
        ASSERT_TRUE(engine.ok());
        (*engine)->setRules(mk::AccessRules::ownTrees());

        QObject context;
        auto link = std::make_shared<ClientLink>(
            ClientLink{&context, [] {
                           return Access{CallerIdentity{QStringLiteral("alice"), {}, {}}, false};
                       }});
        const std::thread::id caller = std::this_thread::get_id();
        // What one run became, and where.
        struct Shaped {
            std::vector<int> numbers;
            bool wrongData = false;
            std::thread::id shapedBy;
        };
        std::vector<int> taken;
        bool shapedHere = false;
        bool takenElsewhere = false;
        bool wrongData = false;
        std::optional<Result<RowDelivery>> first;
        (*engine)->listenRows(link, ResourcePath::parse(kCollection), std::make_shared<ListenerFlag>(),
                              RowSink(
                                  [](const RowSink::Run& run) {
                                      // The shaping callback captures nothing and writes only to
                                      // its own Shaped, so the variables outside are changed by
                                      // the taking callback alone.
                                      Shaped shaped{{}, false, std::this_thread::get_id()};
                                      for (const DocumentRecord* row : run) {
                                          const int n = row->path.lastSegment().mid(1).toInt();
                                          // Document i was written with n = i, so id and field
                                          // must agree: t00007 with n = 8 would mean one row's
                                          // data ended up under another's path.
                                          shaped.wrongData |= !(row->data ==
                                                                Map{{QStringLiteral("n"), Value(qint64(n))}}) ||
                                                              row->version <= 0;
                                          shaped.numbers.push_back(n);
                                      }
                                      return std::any(shaped);
                                  },
                                  [&](std::any& any) {
                                      const Shaped& shaped = std::any_cast<Shaped&>(any);
                                      shapedHere |= shaped.shapedBy == caller;
                                      takenElsewhere |= std::this_thread::get_id() != caller;
                                      wrongData |= shaped.wrongData;
                                      // Appended in the order the runs are taken, so runs handed
                                      // over out of turn show up in the comparison with expected.
                                      taken.insert(taken.end(), shaped.numbers.begin(), shaped.numbers.end());
                                  }),
                              [&](const Result<RowDelivery>& r) {
                                  if (!first)
                                      first = r;
                              });
        settle();

        EXPECT_NE(seen->readBy, caller) << "the file is read on a thread of its own";
        EXPECT_FALSE(shapedHere) << "the runs are shaped on threads of their own";
        EXPECT_FALSE(takenElsewhere) << "every run is taken on the caller's thread";
        EXPECT_FALSE(wrongData);
        // The limit counts stored rows, damaged ones too. With 2 * kRun + 1 rows read and row 4
        // damaged, rows 0 to 2 * kRun are expected without row 4, which makes 2 * kRun numbers.
        const int read = c.failAfter >= 0 ? c.failAfter : c.rows;
        std::vector<int> expected;
        for (int i = 0; i < read; ++i)
            if (!c.damaged.contains(i))
                expected.push_back(i);
        EXPECT_EQ(taken, expected) << "each row once, in the file's order";
        ASSERT_TRUE(first.has_value());
        if (c.failAfter >= 0) {
            // The rows before the failure were still taken, as checked above, yet the delivery
            // itself is the storage's error with its message unchanged.
            ASSERT_FALSE(first->ok());
            EXPECT_EQ(first->error().message, QStringLiteral("disk I/O error"));
        } else {
            ASSERT_TRUE(first->ok());
            EXPECT_TRUE((*first)->first);
            EXPECT_EQ((*first)->unreadable.size(), qsizetype(c.damaged.size()));
        }
    }
}
