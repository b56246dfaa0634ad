#pragma once

#include <QObject>
#include <chrono>

namespace mk {

// Whether a keyring service is on the session bus or can be started by it.
// Asks the bus daemon only, which answers at once.
bool keyringServiceOnBus();

// Finds out, without blocking its caller, whether a desktop keyring takes
// secrets. start() returns at once; finished() follows exactly once, possibly
// before start() returns.
class KeyringProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;

signals:
    void finished(bool answers);
};

// The real probe: a keyring service must be on the session bus and take a
// write and a delete through QtKeychain within the timeout. A keyring that
// is locked or still asking the user for a password counts as not answering
// once the timeout has passed.
class KeychainKeyringProbe final : public KeyringProbe {
    Q_OBJECT
public:
    explicit KeychainKeyringProbe(std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                  QObject* parent = nullptr);
    void start() override;

private:
    void finish(bool answers, const QString& why = {});

    std::chrono::milliseconds m_timeout;
    bool m_done = false;
};

} // namespace mk
