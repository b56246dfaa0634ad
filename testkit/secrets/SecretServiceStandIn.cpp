/*
 * Answers Secret Service calls on a D-Bus connection from items kept in memory, with delays, locks
 * and prompts that a test can set. start() registers one virtual object for the whole path tree;
 * handleMessage() then picks a handler by path and interface, and the reply it builds goes out
 * through answerLater(), at once or when the sleep ends. Unlocking or storing in a locked keyring
 * may instead hand back a prompt: newPrompt() keeps the work as a closure, and promptCall() runs
 * it from a timer after the client calls Prompt. Sessions, items and prompts draw their path
 * numbers from one counter.
 */
#include "testkit/secrets/SecretServiceStandIn.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDateTime>
#include <QDebug>
#include <QTimer>

#include <functional>

namespace mk::testkit {

namespace {

const QString kServiceName = QStringLiteral("org.freedesktop.secrets");
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
// libsecret reaches the default collection through its alias's path.
const QString kDefaultAlias = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kSessionPrefix = QStringLiteral("/org/freedesktop/secrets/session/");
const QString kPromptPrefix = QStringLiteral("/org/freedesktop/secrets/prompt/");
const QString kServiceIface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionIface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemIface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptIface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");
// "/" means that there is no object to name, so it also answers an unknown alias and a CreateItem
// still waiting for its prompt.
const QString kNoPrompt = QStringLiteral("/");
const QString kControl = QStringLiteral("/org/freedesktop/secrets/control");
const QString kControlIface = QStringLiteral("org.marrowick.TestKeyring");

} // namespace

// (oayays): the session, its parameters, the value and its content type.
struct WireSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The fields go out in the order that gives (oayays); operator>> must read them in the same order,
// or the values no longer match their types.
QDBusArgument& operator<<(QDBusArgument& arg, const WireSecret& s)
{
    arg.beginStructure();
    arg << s.session << s.parameters << s.value << s.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, WireSecret& s)
{
    arg.beginStructure();
    arg >> s.session >> s.parameters >> s.value >> s.contentType;
    arg.endStructure();
    return arg;
}

} // namespace mk::testkit

Q_DECLARE_METATYPE(mk::testkit::WireSecret)

using StringMap = QMap<QString, QString>;
Q_DECLARE_METATYPE(StringMap)
using SecretMap = QMap<QDBusObjectPath, mk::testkit::WireSecret>;
Q_DECLARE_METATYPE(SecretMap)

namespace mk::testkit {

namespace {

// Complex values from the bus can arrive as a still packed QDBusArgument; a variant that already
// holds the map takes the second way. A missing argument gives an empty map.
StringMap stringMapOf(const QVariant& v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<StringMap>(v.value<QDBusArgument>());
    return v.value<StringMap>();
}

QList<QDBusObjectPath> pathsOf(const QVariant& v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>());
    return v.value<QList<QDBusObjectPath>>();
}

// Wraps the value so that it is sent as a D-Bus variant; a bare QVariant would be sent as the type
// it holds.
QVariant variantOf(const QDBusVariant& v)
{
    return QVariant::fromValue(v);
}

} // namespace

// A keyring with a delay starts asleep, but m_wakeAtMs stays 0, so the delay counts from the first
// delayed call and not from construction. The types are registered here because QtDBus can marshal
// a custom type only after its registration.
SecretServiceStandIn::SecretServiceStandIn(QDBusConnection connection, Options options)
    : m_connection(std::move(connection)),
      m_options(options),
      m_asleep(options.answerDelayMs > 0),
      m_collectionLocked(options.locked)
{
    qDBusRegisterMetaType<WireSecret>();
    qDBusRegisterMetaType<StringMap>();
    qDBusRegisterMetaType<SecretMap>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
}

bool SecretServiceStandIn::start(QString* why)
{
    if (!m_connection.isConnected()) {
        *why = QStringLiteral("not connected to the bus");
        return false;
    }
    // SubPath routes calls for paths below kRoot here as well, so items and prompts need no
    // registration of their own when they are created.
    if (!m_connection.registerVirtualObject(kRoot, this, QDBusConnection::SubPath)) {
        *why = QStringLiteral("cannot register the objects");
        return false;
    }
    // Taken last, so a client that sees the name on the bus finds the objects already registered.
    if (!m_connection.registerService(kServiceName)) {
        *why = QStringLiteral("cannot take the name ") + kServiceName;
        return false;
    }
    return true;
}

QString SecretServiceStandIn::introspect(const QString&) const
{
    return {};
}

// Holds back the reply, not the work: the handler has already run when this is called. With
// answerDelayMs 500, a first call at 1000 sets the wake time to 1500 and waits 500 ms; one at 1200
// waits the remaining 300, so both are answered at about 1500. Replies with `delayed` false
// neither start nor end the sleep.
void SecretServiceStandIn::answerLater(const QDBusMessage& reply, bool delayed)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (delayed && m_asleep && m_wakeAtMs == 0)
        m_wakeAtMs = now + m_options.answerDelayMs;
    // The clock can pass the wake time before the timer has run; a call that comes then ends the
    // sleep itself instead of starting a timer with a negative interval.
    if (!delayed || !m_asleep || now >= m_wakeAtMs) {
        if (delayed) {
            m_asleep = false;
            m_wakeAtMs = 0;
        }
        if (qEnvironmentVariableIsSet("MK_KEYRING_TRACE"))
            qInfo().noquote() << "keyring reply" << reply.type() << reply.signature() << reply.errorName();
        m_connection.send(reply);
        return;
    }
    QDBusConnection connection = m_connection;
    QTimer::singleShot(int(m_wakeAtMs - now), [this, connection, reply]() mutable {
        m_asleep = false;
        m_wakeAtMs = 0;
        connection.send(reply);
    });
}

// The order of the tests matters: Lock, Prompts and DismissPrompts come before the check for
// `hang`, so they still work on a stuck keyring, while calls tested after it go unanswered.
// Returning true tells QtDBus that the message is taken, so it sends no error of its own and the
// caller is left waiting.
bool SecretServiceStandIn::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // For looking into what a client asks: MK_KEYRING_TRACE=1.
    if (qEnvironmentVariableIsSet("MK_KEYRING_TRACE"))
        qInfo().noquote() << "keyring call" << message.path() << message.interface() << message.member()
                          << message.signature();
    const QString path = message.path();
    const QString iface = message.interface();
    QDBusMessage reply;
    bool delayed = true;
    if (path == kControl && iface == kControlIface && message.member() == QLatin1String("Lock")) {
        for (Item& item : m_items)
            item.locked = true;
        m_collectionLocked = true;
        reply = message.createReply();
        delayed = false;
    } else if (path == kControl && iface == kControlIface && message.member() == QLatin1String("Prompts")) {
        reply = message.createReply(QVariant(m_promptsShown));
        delayed = false;
    } else if (path == kControl && iface == kControlIface && message.member() == QLatin1String("DismissPrompts")) {
        m_options.dismissPrompts = message.arguments().value(0).toBool();
        reply = message.createReply();
        delayed = false;
    } else if (m_options.hang) {
        // Taken and never answered.
        return true;
    } else if (path == kControl && iface == kControlIface && message.member() == QLatin1String("Sleep")) {
        // A delay of 0 leaves the keyring awake. Otherwise the next delayed call sets the new wake
        // time; this reply is not delayed, or Sleep itself would start the count.
        m_options.answerDelayMs = message.arguments().value(0).toInt();
        m_asleep = m_options.answerDelayMs > 0;
        m_wakeAtMs = 0;
        reply = message.createReply();
        delayed = false;
    } else if (iface == kPropertiesIface) {
        reply = properties(message);
        delayed = false;
    } else if (path == kRoot && iface == kServiceIface) {
        reply = serviceCall(message);
    } else if ((path == kCollection || path == kDefaultAlias) && iface == kCollectionIface) {
        reply = collectionCall(message);
    } else if (path.startsWith(kPromptPrefix) && iface == kPromptIface) {
        reply = promptCall(message);
    } else if (Item* item = itemAt(path); item && iface == kItemIface) {
        reply = itemCall(message, *item);
    } else {
        reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         QStringLiteral("no such method ") + iface + QLatin1Char('.') +
                                             message.member() + QStringLiteral(" at ") + path);
        delayed = false;
    }
    answerLater(reply, delayed);
    return true;
}

QDBusMessage SecretServiceStandIn::serviceCall(const QDBusMessage& message)
{
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (member == QLatin1String("OpenSession")) {
        if (args.value(0).toString() != QLatin1String("plain"))
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                            QStringLiteral("only plain sessions"));
        // The session is a fresh path and nothing more: it is not stored, and later calls copy
        // back the session path they are given. If the very first call is OpenSession it gets
        // session/1, and an item made next gets collection/login/2, as m_next is shared.
        return message.createReply({variantOf(QDBusVariant(QString())),
                                    QVariant::fromValue(QDBusObjectPath(kSessionPrefix + QString::number(m_next++)))});
    }
    if (member == QLatin1String("ReadAlias"))
        return message.createReply(QVariant::fromValue(
            QDBusObjectPath(args.value(0).toString() == QLatin1String("default") ? kCollection : kNoPrompt)));
    if (member == QLatin1String("SearchItems")) {
        const StringMap wanted = stringMapOf(args.value(0));
        QList<QDBusObjectPath> unlocked;
        QList<QDBusObjectPath> locked;
        for (const Item& item : m_items) {
            // An item matches when each wanted attribute has the same value on it; further
            // attributes do not count. An item with service "a" and user "b" is found by {service:
            // a}, and an empty query finds every item.
            bool match = true;
            for (auto it = wanted.cbegin(); it != wanted.cend() && match; ++it)
                match = item.attributes.value(it.key()) == it.value();
            if (match)
                (item.locked ? locked : unlocked).append(QDBusObjectPath(item.path));
        }
        return message.createReply({QVariant::fromValue(unlocked), QVariant::fromValue(locked)});
    }
    if (member == QLatin1String("Unlock")) {
        const QList<QDBusObjectPath> objects = pathsOf(args.value(0));
        // Captures a copy of the paths because it may run from a prompt's timer, after this call
        // has returned. It looks the items up again by path, so one deleted in the meantime is
        // passed over.
        const auto unlock = [this, objects] {
            m_collectionLocked = false;
            for (const QDBusObjectPath& p : objects)
                if (Item* item = itemAt(p.path()))
                    item->locked = false;
            return QDBusVariant(QVariant::fromValue(objects));
        };
        bool anyLocked = false;
        for (const QDBusObjectPath& p : objects) {
            if (Item* item = itemAt(p.path()); item && item->locked)
                anyLocked = true;
            if ((p.path() == kCollection || p.path() == kDefaultAlias) && m_collectionLocked)
                anyLocked = true;
        }
        // With a prompt, the reply lists nothing as unlocked, and the objects come later in the
        // Completed signal. With promptMs 0 the unlocking is done on the spot, and "/" says that
        // no prompt is needed.
        if (anyLocked && m_options.promptMs > 0)
            return message.createReply(
                {QVariant::fromValue(QList<QDBusObjectPath>()),
                 QVariant::fromValue(newPrompt(unlock, QDBusVariant(QVariant::fromValue(QList<QDBusObjectPath>()))))});
        unlock();
        return message.createReply({QVariant::fromValue(objects), QVariant::fromValue(QDBusObjectPath(kNoPrompt))});
    }
    if (member == QLatin1String("GetSecrets")) {
        const QList<QDBusObjectPath> items = pathsOf(args.value(0));
        const QDBusObjectPath session = args.value(1).value<QDBusObjectPath>();
        SecretMap out;
        // Unknown and locked items are left out instead of failing the call, so the reply can hold
        // fewer entries than were asked for. The parameters stay empty, as a plain session has
        // none.
        for (const QDBusObjectPath& p : items)
            if (Item* item = itemAt(p.path()); item && !item->locked)
                out.insert(p, WireSecret{session, {}, item->secret, item->contentType});
        return message.createReply(QVariant::fromValue(out));
    }
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
}

QDBusMessage SecretServiceStandIn::collectionCall(const QDBusMessage& message)
{
    if (message.member() != QLatin1String("CreateItem"))
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
    const QVariantList args = message.arguments();
    const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0).value<QDBusArgument>());
    WireSecret secret;
    args.value(1).value<QDBusArgument>() >> secret;
    const bool replace = args.value(2).toBool();
    Item item;
    item.label = properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString();
    item.attributes = stringMapOf(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
    item.secret = secret.value;
    item.contentType = secret.contentType;
    // Kept locked when the keyring locks what it holds: the next read
    // needs an unlock.
    auto store = [this, item, replace]() mutable {
        // Replacing asks for equal attribute maps, stricter than the search: {service: a} does not
        // replace {service: a, user: b}. A replaced item keeps its path and its locked state, so a
        // path a client holds still leads to it. Without `replace`, an item with equal attributes
        // is added beside the old one.
        if (replace) {
            for (Item& existing : m_items) {
                if (existing.attributes == item.attributes) {
                    existing.secret = item.secret;
                    existing.label = item.label;
                    existing.contentType = item.contentType;
                    return QDBusVariant(QVariant::fromValue(QDBusObjectPath(existing.path)));
                }
            }
        }
        item.path = kCollection + QLatin1Char('/') + QString::number(m_next++);
        item.locked = m_options.locked;
        m_items.push_back(item);
        return QDBusVariant(QVariant::fromValue(QDBusObjectPath(item.path)));
    };
    // A locked keyring asks the person before it takes a new item.
    if (m_collectionLocked && m_options.promptMs > 0)
        return message.createReply({QVariant::fromValue(QDBusObjectPath(kNoPrompt)),
                                    QVariant::fromValue(newPrompt(
                                        [this, store]() mutable {
                                            m_collectionLocked = false;
                                            return store();
                                        },
                                        QDBusVariant(QVariant::fromValue(QDBusObjectPath(kNoPrompt)))))});
    // The prompt's result is a variant, but CreateItem returns a plain object path, so variant()
    // unwraps it.
    const QDBusVariant made = store();
    return message.createReply({made.variant(), QVariant::fromValue(QDBusObjectPath(kNoPrompt))});
}

QDBusMessage SecretServiceStandIn::itemCall(const QDBusMessage& message, Item& item)
{
    if (message.member() == QLatin1String("Delete")) {
        // A copy, since `item` is an element of m_items and may be overwritten or destroyed while
        // erase_if is still comparing.
        const QString path = item.path;
        std::erase_if(m_items, [&path](const Item& i) { return i.path == path; });
        return message.createReply(QVariant::fromValue(QDBusObjectPath(kNoPrompt)));
    }
    if (message.member() == QLatin1String("GetSecret")) {
        const QDBusObjectPath session = message.arguments().value(0).value<QDBusObjectPath>();
        return message.createReply(QVariant::fromValue(WireSecret{session, {}, item.secret, item.contentType}));
    }
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
}

// Stores the work without starting it: `done` runs only if the client calls Prompt on the returned
// path and the prompt is not dismissed.
QDBusObjectPath SecretServiceStandIn::newPrompt(std::function<QDBusVariant()> done, QDBusVariant nothing)
{
    const QString path = kPromptPrefix + QString::number(m_next++);
    m_prompts.insert(path, Prompt{std::move(done), std::move(nothing)});
    return QDBusObjectPath(path);
}

// A prompt serves once: both Dismiss and Prompt take it out of m_prompts, so a further call on its
// path gets NoSuchObject.
QDBusMessage SecretServiceStandIn::promptCall(const QDBusMessage& message)
{
    const QString path = message.path();
    const auto it = m_prompts.find(path);
    if (it == m_prompts.end())
        return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"), path);
    if (message.member() == QLatin1String("Dismiss")) {
        m_prompts.erase(it);
        QDBusMessage completed = QDBusMessage::createSignal(path, kPromptIface, QStringLiteral("Completed"));
        completed << true << variantOf(QDBusVariant(QString()));
        m_connection.send(completed);
        return message.createReply();
    }
    if (message.member() != QLatin1String("Prompt"))
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
    // The person answers the prompt a while after it shows, or dismisses
    // it: nothing is unlocked or stored then.
    ++m_promptsShown;
    Prompt prompt = *it;
    m_prompts.erase(it);
    QDBusConnection connection = m_connection;
    const bool dismiss = m_options.dismissPrompts;
    // The reply to Prompt does not wait for this timer. With promptMs 200, Completed follows about
    // 200 ms after the call, as (false, result of done()) when accepted or (true, nothing) when
    // dismissed. The unlocking or storing happens inside done(), so not before the timer fires.
    QTimer::singleShot(m_options.promptMs, [connection, path, prompt, dismiss]() mutable {
        QDBusMessage completed = QDBusMessage::createSignal(path, kPromptIface, QStringLiteral("Completed"));
        if (dismiss)
            completed << true << QVariant::fromValue(prompt.nothing);
        else
            completed << false << QVariant::fromValue(prompt.done());
        connection.send(completed);
    });
    return message.createReply();
}

// The pointer leads into m_items, so it holds only until an item is added or erased. It is null
// for an unknown path, which callers must test.
SecretServiceStandIn::Item* SecretServiceStandIn::itemAt(const QString& path)
{
    for (Item& item : m_items)
        if (item.path == path)
            return &item;
    return nullptr;
}

QList<QDBusObjectPath> SecretServiceStandIn::itemPaths() const
{
    QList<QDBusObjectPath> out;
    for (const Item& item : m_items)
        out.append(QDBusObjectPath(item.path));
    return out;
}

// An unknown path gives an empty map, so GetAll on it succeeds with nothing while Get reports
// InvalidArgs.
QVariantMap SecretServiceStandIn::propertiesOf(const QString& path) const
{
    const qulonglong now = qulonglong(QDateTime::currentSecsSinceEpoch());
    if (path == kRoot)
        return {
            {QStringLiteral("Collections"), QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kCollection)})}};
    if (path == kCollection || path == kDefaultAlias)
        return {{QStringLiteral("Items"), QVariant::fromValue(itemPaths())},
                {QStringLiteral("Label"), QStringLiteral("Login")},
                {QStringLiteral("Locked"), m_collectionLocked},
                {QStringLiteral("Created"), now},
                {QStringLiteral("Modified"), now}};
    for (const Item& item : m_items)
        if (item.path == path)
            return {{QStringLiteral("Label"), item.label},
                    {QStringLiteral("Attributes"), QVariant::fromValue(item.attributes)},
                    {QStringLiteral("Locked"), item.locked},
                    {QStringLiteral("Created"), now},
                    {QStringLiteral("Modified"), now}};
    return {};
}

QDBusMessage SecretServiceStandIn::properties(const QDBusMessage& message)
{
    const QVariantMap all = propertiesOf(message.path());
    if (message.member() == QLatin1String("GetAll"))
        return message.createReply(QVariant::fromValue(all));
    if (message.member() == QLatin1String("Get")) {
        const QString name = message.arguments().value(1).toString();
        if (!all.contains(name))
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), name);
        // The Properties interface defines the result of Get as a variant, hence the wrapping,
        // whatever type the property has.
        return message.createReply(variantOf(QDBusVariant(all.value(name))));
    }
    if (message.member() == QLatin1String("Set"))
        return message.createReply();
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
}

} // namespace mk::testkit
