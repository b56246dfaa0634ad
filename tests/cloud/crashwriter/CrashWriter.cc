// Writes to a database file until it is killed: alternately one document and
// a batch of 1,000, printing each write's number once its commit returned.
#include "cloud/docdb/Engine.h"

#include <cstdio>

using namespace mk::docdb;

// Has no normal end: it returns 2 for wrong arguments and 1 when opening or committing fails.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    auto engine = Engine::open(QString::fromLocal8Bit(argv[1]));
    if (!engine.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.error().message));
        return 1;
    }
    const Access admin{std::nullopt, true};
    const QString padding(200, QLatin1Char('x'));
    for (int round = 0;; ++round) {
        // Paths carry the round number, so a run never overwrites its own documents: round 3
        // writes single/3, then batch3/0 to batch3/999.
        const Mutation single{Mutation::Kind::set, ResourcePath::parse(QStringLiteral("single/%1").arg(round)),
                              Map{{"round", round}}, false};
        if (auto err = (*engine)->commit(admin, {single}))
            return 1;
        std::printf("single %d\n", round);
        // Output to a pipe is buffered, and a kill would lose lines of finished commits. A commit
        // may still have returned without its line being printed.
        std::fflush(stdout);

        std::vector<Mutation> batch;
        batch.reserve(1000);
        for (int i = 0; i < 1000; ++i)
            batch.push_back({Mutation::Kind::set, ResourcePath::parse(QStringLiteral("batch%1/%2").arg(round).arg(i)),
                             Map{{"round", round}, {"i", i}, {"padding", padding}}, false});
        // All 1,000 documents go into one commit, with 200,000 characters of padding between them.
        if (auto err = (*engine)->commit(admin, batch))
            return 1;
        std::printf("batch %d\n", round);
        std::fflush(stdout);
    }
}
