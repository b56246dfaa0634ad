#pragma once

#include "cloud/docdb/Error.h"

#include <QString>

namespace mk {

// An error a store operation hands back to its caller: a domain and code the
// caller can branch on, and the sentence the screens show.
struct StoreError {
    QString domain;
    int code = 0;
    QString description;

    static inline const QString deleteProjectDomain = QStringLiteral("FirestoreService.DeleteProject");

    static StoreError deleteProject(int code, QString description)
    {
        return {deleteProjectDomain, code, std::move(description)};
    }
    // A database failure passed through as it came.
    static StoreError database(const docdb::Error& error)
    {
        return {QStringLiteral("docdb"), int(error.code), error.message};
    }
    friend bool operator==(const StoreError&, const StoreError&) = default;
};

} // namespace mk
