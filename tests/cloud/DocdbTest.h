/*
 * Test fixture that turns asynchronous database calls into blocking ones: a test starts a call
 * through one of three clients, hands the task to wait() and unwraps a snapshot with data().
 */
#pragma once

#include "cloud/docdb/Database.h"
#include "testkit/cloud/docdb/TestDatabase.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace mk::docdb::test {

// A fresh in-memory database with an administrator and two signed-in users.
class DocdbTest : public ::testing::Test {
protected:
    // Must stay first: the references below are initialised from it in declaration order.
    testkit::TestDatabase db;
    Database& admin = db.admin();
    Database& alice = db.signIn(QStringLiteral("alice"));
    Database& bob = db.signIn(QStringLiteral("bob"));

    template <typename T>
    static auto wait(QCoro::Task<T>&& task)
    {
        return QCoro::waitFor(std::move(task));
    }

    static Map data(const Result<DocumentSnapshot>& snap)
    {
        EXPECT_TRUE(snap.ok()) << (snap.ok() ? "" : snap.error().toString().toStdString());
        return snap.ok() ? snap->data() : Map{};
    }
};

inline std::string describe(const Status& s)
{
    return s ? s->toString().toStdString() : "ok";
}

} // namespace mk::docdb::test
