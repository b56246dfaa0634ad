// A stored document that no longer decodes (one bit flipped on the disk,
// the file otherwise whole) never hides the others: it is left out of the
// lists, kept in the file as it is, and the user hears once how many items
// cannot be read and where the file is.
#include "Records.h"
#include "StoreTest.h"
#include "testkit/cloud/docdb/DamagedDocument.h"
#include "testkit/cloud/docdb/FaultInjector.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;

namespace {

// Which collection holds the damaged documents, and how the store shows it.
struct Kind {
    const char* name;
    // Where document `id` of this kind lives.
    std::function<QString(const QString& id)> path;
    std::function<docdb::Map(const QString& id, qint64 order, Timestamp at)> data;
    // The ids the store publishes for this kind.
    std::function<QStringList(const FirestoreService&)> shown;
};

class UnreadableDocumentsTest : public StoreTest {
protected:
    static QStringList kept(const QStringList& ids, const QList<int>& damaged)
    {
        QStringList out;
        for (int i = 0; i < ids.size(); ++i)
            if (!damaged.contains(i))
                out << ids[i];
        return out;
    }
};

const Kind kKinds[] = {
    {"tasks", [](const QString& id) { return "mk_users/ann/tasks/" + id; },
     [](const QString& id, qint64, Timestamp at) { return makeTask(id, "Task " + id, at).toFirestoreData(); },
     [](const FirestoreService& s) { return idsOf(s.tasks()); }},
    {"projects", [](const QString& id) { return "mk_users/ann/projects/" + id; },
     [](const QString& id, qint64 order, Timestamp at) {
         return makeProject(id, "Project " + id, order, at).toFirestoreData();
     },
     [](const FirestoreService& s) { return idsOf(s.projects()); }},
    {"notes", [](const QString& id) { return "mk_users/ann/notes/" + id; },
     [](const QString& id, qint64 order, Timestamp at) {
         return makeNote(id, "Note " + id, order, at).toFirestoreData();
     },
     [](const FirestoreService& s) { return idsOf(s.notes()); }},
    {"templates", [](const QString& id) { return "mk_users/ann/templates/" + id; },
     [](const QString& id, qint64 order, Timestamp at) {
         return makeTemplate(id, "Template " + id, order, at).toFirestoreData();
     },
     [](const FirestoreService& s) { return idsOf(s.templates()); }},
    {"friends", [](const QString& id) { return "mk_friends/" + id; },
     [](const QString& id, qint64, Timestamp at) {
         return docdb::Map{{"userIds", docdb::Array{QStringLiteral("ann"), "friend-" + id}},
                           {"user1Id", QStringLiteral("ann")},
                           {"user1Name", QStringLiteral("Ann")},
                           {"user2Id", "friend-" + id},
                           {"user2Name", "Friend " + id},
                           {"createdAt", at}};
     },
     [](const FirestoreService& s) { return idsOf(s.friends()); }},
    {"shared tasks", [](const QString& id) { return "mk_shared_projects/sp/tasks/" + id; },
     [](const QString& id, qint64, Timestamp at) {
         MKTask t = makeTask(id, "Shared " + id, at);
         t.projectId = QStringLiteral("sp");
         return t.toFirestoreData();
     },
     [](const FirestoreService& s) { return idsOf(s.sharedProjectTasks().value(QStringLiteral("sp"))); }},
};

} // namespace

TEST_F(UnreadableDocumentsTest, ADamagedDocumentIsLeftOutKeptAndToldWhileTheRestIsShown)
{
    const QStringList ids{"a1", "b2", "c3", "d4", "e5", "f6"};
    // Which of the documents (in id order) are damaged, and where in each
    // value the bit is flipped.
    struct Cut {
        QList<int> damaged;
        double where;
    };
    const Cut cuts[] = {{{0}, 0.0}, {{2}, 0.5}, {{5}, 1.0}, {{0, 3, 5}, 0.3}, {{1, 2, 3, 4}, 0.8}};
    int run = 0;
    for (const Kind& kind : kKinds) {
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(cut.damaged.size()) + " damaged");
            onDatabaseFile(QStringLiteral("run%1.docdb").arg(++run));
            if (QString(kind.name) == "shared tasks")
                shareProjectWith("sp", "bob", "ann", SharingPermissions::all());
            for (int i = 0; i < ids.size(); ++i)
                put(kind.path(ids[i]), kind.data(ids[i], i, now()));
            // The app has run on the file (its indexes are built) before the
            // disk flips a bit.
            listening(QStringLiteral("ann"));
            settle();
            sessions.clear();
            QHash<QString, QByteArray> damagedBytes;
            for (int i : cut.damaged) {
                ASSERT_TRUE(docdb::testkit::flipBitOfStoredDocument(databaseFile, kind.path(ids[i]), cut.where));
                damagedBytes.insert(
                    kind.path(ids[i]),
                    *cloud->engine()->rawDocument(docdb::ResourcePath::parse(kind.path(ids[i]))).value());
            }
            ASSERT_EQ(docdb::testkit::integrityCheck(databaseFile), "ok");

            Session& ann = listening(QStringLiteral("ann"));
            EXPECT_EQ(kind.shown(*ann.store), kept(ids, cut.damaged));
            ASSERT_TRUE(ann.store->unreadableError());
            const qsizetype n = cut.damaged.size();
            EXPECT_TRUE(ann.store->unreadableError()->startsWith(n == 1 ? QStringLiteral("1 item of")
                                                                        : QStringLiteral("%1 items of").arg(n)))
                << ann.store->unreadableError()->toStdString();
            EXPECT_TRUE(ann.store->unreadableError()->contains(databaseFile));
            EXPECT_TRUE(ann.store->hasLoadedInitialData());

            // Told once: later deliveries (a task added) say nothing new.
            ann.store->setUnreadableError(std::nullopt);
            ASSERT_TRUE(ann.store->addTask(makeTask("new", "Typed after", now()), false));
            settle();
            EXPECT_TRUE(idsOf(ann.store->tasks()).contains("new")) << "a new task shows";
            EXPECT_FALSE(ann.store->unreadableError());

            // The purge and every other write left the damaged values as
            // they were.
            ann.store->cleanupOldItems();
            settle();
            for (auto it = damagedBytes.cbegin(); it != damagedBytes.cend(); ++it)
                EXPECT_EQ(cloud->engine()->rawDocument(docdb::ResourcePath::parse(it.key()))->value_or(QByteArray()),
                          it.value())
                    << it.key().toStdString();
        }
    }
}

TEST_F(UnreadableDocumentsTest, AFailedTasksListenerIsNotAnEmptyLoadedList)
{
    // A listener error before anything was shown: the screens are not told
    // "no tasks" (nor does the purge run on nothing); the user hears why.
    Session& ann = open(QStringLiteral("ann"));
    put("mk_users/ann/tasks/t1", makeTask("t1", "Kept", now()).toFirestoreData());
    auto faults = std::make_shared<docdb::FaultInjector>();
    cloud->engine()->setFaultHooks(faults);
    faults->failNextListen("mk_users/ann/tasks", docdb::Error::dataLoss("the file cannot be read"));
    ann.store->startListening();
    settle();
    EXPECT_FALSE(ann.store->hasLoadedInitialData());
    ASSERT_TRUE(ann.store->unreadableError());
    EXPECT_TRUE(ann.store->unreadableError()->startsWith("Your tasks can\u2019t be read"));
    EXPECT_TRUE(logged("tasks_listener_error"));

    // The next start reads them.
    ann.store->startListening();
    settle();
    EXPECT_TRUE(ann.store->hasLoadedInitialData());
    EXPECT_EQ(idsOf(ann.store->tasks()), QStringList{"t1"});
}

// A stored document that decodes but is not a record of its kind (a field
// of another type, null, or missing, as another version or client may
// write): every document is either in the lists or counted in the notice,
// whichever field it is and whatever way it fails, in every collection.
TEST_F(UnreadableDocumentsTest, ARecordWithAFieldOfAnotherTypeNullOrMissingIsShownOrCounted)
{
    enum class Odd { otherType, null, missing };
    const auto oddValue = [](const docdb::Value& was, Odd odd) -> std::optional<docdb::Value> {
        switch (odd) {
        case Odd::null: return docdb::Value(nullptr);
        case Odd::missing: return std::nullopt;
        case Odd::otherType: break;
        }
        // A string becomes a number; anything else a string.
        if (was.asString())
            return docdb::Value(qint64(7));
        return docdb::Value(QStringLiteral("seven"));
    };
    int run = 0;
    for (const Kind& kind : kKinds) {
        if (QString(kind.name) == "friends")
            continue;
        SCOPED_TRACE(kind.name);
        onDatabaseFile(QStringLiteral("odd%1.docdb").arg(++run));
        if (QString(kind.name) == "shared tasks")
            shareProjectWith("sp", "bob", "ann", SharingPermissions::all());
        const docdb::Map sample = kind.data(QStringLiteral("x"), 0, now());
        QStringList ids;
        int n = 0;
        for (auto field = sample.begin(); field != sample.end(); ++field) {
            // The id a document names is its own question: a record under
            // another id is shown under that id.
            if (field->first == QLatin1String("id"))
                continue;
            for (const Odd odd : {Odd::otherType, Odd::null, Odd::missing}) {
                const QString id = QStringLiteral("d%1").arg(n++, 3, 10, QLatin1Char('0'));
                docdb::Map data = kind.data(id, n, now());
                if (const auto value = oddValue(field->second, odd))
                    data.insert_or_assign(field->first, *value);
                else
                    data.erase(field->first);
                put(kind.path(id), data);
                ids << id;
            }
        }
        Session& ann = listening(QStringLiteral("ann"));
        settle();
        const QStringList shown = kind.shown(*ann.store);
        qsizetype left = 0;
        for (const QString& id : ids)
            if (!shown.contains(id))
                ++left;
        ASSERT_GT(left, 0) << "some field is required";
        ASSERT_TRUE(ann.store->unreadableError()) << left << " left out unseen";
        const QString said = *ann.store->unreadableError();
        EXPECT_TRUE(said.startsWith(left == 1 ? QStringLiteral("1 item of") : QStringLiteral("%1 items of").arg(left)))
            << said.toStdString() << " for " << left << " left out";
    }
}

// Deleting a project for good takes its tasks and notes, but never one the
// user was told cannot be read: that stays in the file, still counted.
TEST_F(UnreadableDocumentsTest, DeletingAProjectSparesItsRecordsThatCannotBeRead)
{
    onDatabaseFile(QStringLiteral("spare.docdb"));
    put("mk_users/ann/projects/p", makeProject("p", "Errands", 0, now()).toFirestoreData());
    for (const char* id : {"fine", "odd"}) {
        MKTask t = makeTask(id, id, now());
        t.projectId = QStringLiteral("p");
        docdb::Map data = t.toFirestoreData();
        if (QString(id) == "odd")
            data.insert_or_assign(QStringLiteral("title"), docdb::Value(qint64(7)));
        put(QStringLiteral("mk_users/ann/tasks/") + id, data);
    }
    MKNote note = makeNote("n", "Note", 0, now());
    note.projectId = QStringLiteral("p");
    put("mk_users/ann/notes/n", note.toFirestoreData());
    Session& ann = listening(QStringLiteral("ann"));
    settle();
    ASSERT_TRUE(ann.store->unreadableError());
    ASSERT_EQ(idsOf(ann.store->tasks()), QStringList{"fine"});

    ann.store->permanentlyDeleteProject(ann.store->projects().front());
    settle();
    EXPECT_FALSE(stored("mk_users/ann/projects/p"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/fine"));
    EXPECT_FALSE(stored("mk_users/ann/notes/n"));
    EXPECT_TRUE(stored("mk_users/ann/tasks/odd")) << "never deleted unseen";
}
