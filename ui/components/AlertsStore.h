#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace mk {

class FirestoreService;

// What the store's alert presenters need of the document store: the
// sentences it leaves for the user (a refused write, a save that failed
// with what the user typed into it, a file it could not read), and clearing
// each once shown. The app stands it on the store (FirestoreAlertsStore); a
// change to any other store operation recompiles neither presenter.
//
// Invariant: each change signal fires whenever the store sets or clears the
// sentence it stands for, so no refusal or failure goes unshown.
class AlertsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QString> permissionError() const = 0;
    virtual void setPermissionError(std::optional<QString> sentence) = 0;
    virtual std::optional<QString> storageError() const = 0;
    // What the user typed into the write that failed, to offer back.
    virtual QString storageErrorTyped() const = 0;
    virtual void setStorageError(std::optional<QString> sentence) = 0;
    virtual std::optional<QString> unreadableError() const = 0;
    virtual void setUnreadableError(std::optional<QString> sentence) = 0;

signals:
    void permissionErrorChanged();
    void storageErrorChanged();
    void unreadableErrorChanged();
};

// The alert presenters' view of the app's store.
class FirestoreAlertsStore final : public AlertsStore {
    Q_OBJECT
public:
    explicit FirestoreAlertsStore(FirestoreService& store, QObject* parent = nullptr);

    std::optional<QString> permissionError() const override;
    void setPermissionError(std::optional<QString> sentence) override;
    std::optional<QString> storageError() const override;
    QString storageErrorTyped() const override;
    void setStorageError(std::optional<QString> sentence) override;
    std::optional<QString> unreadableError() const override;
    void setUnreadableError(std::optional<QString> sentence) override;

private:
    FirestoreService& m_store;
};

} // namespace mk
