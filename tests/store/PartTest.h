#pragma once

#include "WriteTest.h"
#include "store/StoreContext.h"

#include <QSignalSpy>

namespace mk::test {

// One part of the store on its own: a context for a signed-in user of the
// test backend, whose refusals are recorded instead of shown.
class PartTest : public WriteTest {
protected:
    StoreContext& contextFor(Session& s)
    {
        StoreServices services;
        services.db = s.client->database.get();
        services.auth = s.auth.get();
        services.identity = s.identity.get();
        services.settings = s.settings.get();
        services.clock = &cloud->clock();
        services.log = log.get();
        services.notifications = s.notifications.get();
        contexts.push_back(std::make_unique<StoreContext>(services));
        StoreContext& context = *contexts.back();
        context.setRefusal([this](const QString& sentence) { refusals.append(sentence); });
        context.nextGeneration();
        return context;
    }

    void TearDown() override
    {
        settle();
        contexts.clear();
        WriteTest::TearDown();
    }

    QStringList refusals;
    std::vector<std::unique_ptr<StoreContext>> contexts;
};

} // namespace mk::test
