#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>
#include <optional>

namespace mk {

// A UUID whose text form is upper-case 8-4-4-4-12 hex, as macOS Foundation
// writes it; ids made here are stored and compared as that text.
class Uuid {
public:
    // A random (version 4) UUID from the system's secure generator.
    static Uuid random();
    // Shorthand for random().toString().
    static QString randomString();

    // Accepts exactly 8-4-4-4-12 hex digits in either case: no braces, no
    // "urn:uuid:" prefix, no spaces.
    static std::optional<Uuid> parse(QStringView text);
    static bool isValid(QStringView text) { return parse(text).has_value(); }

    QString toString() const; // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    QString toLowercaseString() const; // "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"
    QUuid toQUuid() const { return m_value; }

    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    explicit Uuid(const QUuid& value) : m_value(value) {}
    QUuid m_value;
};

} // namespace mk
