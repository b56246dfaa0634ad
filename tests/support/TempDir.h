#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace mk::test {

// A fresh folder per test, with the XDG folders pointed inside it so code that
// writes settings, secrets, logs or databases never touches the real home,
// nor reads what the machine's login session remembers.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& relative = {}) const;
    QString configHome() const { return path(QStringLiteral("config")); }
    QString dataHome() const { return path(QStringLiteral("data")); }
    QString stateHome() const { return path(QStringLiteral("state")); }
    // The login session's runtime folder (remembered keyring answer,
    // single-instance socket).
    QString runtimeDir() const { return path(QStringLiteral("runtime")); }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

} // namespace mk::test
