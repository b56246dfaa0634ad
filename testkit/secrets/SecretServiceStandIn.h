#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>

#include <functional>
#include <vector>

namespace mk::testkit {

// A desktop keyring for tests: the part of the Secret Service API
// (org.freedesktop.secrets) that libsecret's password calls use, and so
// QtKeychain's: plain sessions, one collection under the "default" alias,
// items found by their attributes, and Prompt objects. Secrets stay in
// memory. It can be slow, as a keyring waking up is: while it sleeps, the
// calls that come in are answered only once it wakes, `answerDelayMs` after
// the first of them. It starts asleep when answerDelayMs is set, and the
// method Sleep(i ms) of interface "org.marrowick.TestKeyring" at
// /org/freedesktop/secrets/control puts it to sleep again; Lock() there
// locks every item (as a suspend does). With `promptMs` set, unlocking a
// locked item, or storing one while the keyring is locked, needs a prompt, which completes that long after the client
// asked it to show (as a person typing a password would), or is dismissed
// then with `dismissPrompts` (or after DismissPrompts(true) there).
// Prompts() there tells how many prompts were shown. With `hang` it takes calls and never answers them (a keyring
// process that is stuck), though the bus still lists it.
class SecretServiceStandIn final : public QDBusVirtualObject {
public:
    struct Options {
        int answerDelayMs = 0;
        int promptMs = 0;
        // What it stores is locked again at once (as after a suspend):
        // reading an item takes an unlock, and so a prompt when promptMs is
        // set.
        bool locked = false;
        // The person dismisses every prompt instead of typing the password.
        bool dismissPrompts = false;
        // No call but the control object's is ever answered.
        bool hang = false;
    };

    SecretServiceStandIn(QDBusConnection connection, Options options);

    // Registers the objects and takes the service's name.
    bool start(QString* why);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Item {
        QString path;
        QString label;
        QMap<QString, QString> attributes;
        QByteArray secret;
        QString contentType;
        bool locked = false;
        // The person dismisses every prompt instead of typing the password.
        bool dismissPrompts = false;
        // No call but the control object's is ever answered.
        bool hang = false;
    };

    // Sends the answer after the configured delay.
    void answerLater(const QDBusMessage& reply, bool delayed);
    QDBusMessage serviceCall(const QDBusMessage& message);
    QDBusMessage collectionCall(const QDBusMessage& message);
    QDBusMessage itemCall(const QDBusMessage& message, Item& item);
    QDBusMessage promptCall(const QDBusMessage& message);
    QDBusMessage properties(const QDBusMessage& message);
    QVariantMap propertiesOf(const QString& path) const;
    Item* itemAt(const QString& path);
    QList<QDBusObjectPath> itemPaths() const;
    // A prompt that, once shown, completes after promptMs with `done`'s
    // result, or, dismissed, with `nothing` (a result of the same type that
    // names nothing, as a keyring answers a dismissal).
    QDBusObjectPath newPrompt(std::function<QDBusVariant()> done, QDBusVariant nothing);

    QDBusConnection m_connection;
    Options m_options;
    bool m_asleep = false;
    bool m_collectionLocked = false;
    // When a sleeping keyring wakes; 0 until a call comes in.
    qint64 m_wakeAtMs = 0;
    std::vector<Item> m_items;
    struct Prompt {
        std::function<QDBusVariant()> done;
        QDBusVariant nothing;
    };
    QMap<QString, Prompt> m_prompts;
    int m_next = 1;
    int m_promptsShown = 0;
};

} // namespace mk::testkit
