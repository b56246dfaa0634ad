#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace mk {

// The shell's stand-in for the sharing service until the sharing subsystem
// provides it: the e-mail lookup entry is written by nobody yet.
class StandInShareService : public QObject {
    Q_OBJECT
public:
    explicit StandInShareService(QObject* parent = nullptr) : QObject(parent) {}
    virtual QCoro::Task<> storeEmailForLookup() { co_return; }
};

} // namespace mk
