#pragma once

#include "cloud/functions/CallContext.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace mk::functions {

class Functions;

// A callable function by name, bound to a client.
class HTTPSCallable {
public:
    HTTPSCallable(Functions* functions, QString name);

    const QString& name() const { return m_name; }

    void call(docdb::Map data, std::function<void(const CallResult&)> done) const;
    QCoro::Task<CallResult> call(docdb::Map data = {}) const;

private:
    QPointer<Functions> m_functions;
    QString m_name;
};

} // namespace mk::functions
