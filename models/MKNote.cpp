/*
 * Converts notes to and from documents and JSON, with one field table driving both directions of
 * both forms.
 */
#include "models/MKNote.h"

#include "models/FieldTable.h"

namespace mk {

namespace {

using namespace fields;

constexpr auto noteFields = table<MKNote>(
    field("id", &MKNote::id, required), field("title", &MKNote::title, required), field("body", &MKNote::body),
    field("projectId", &MKNote::projectId), field("createdAt", &MKNote::createdAt, nowWhenMissing),
    field("updatedAt", &MKNote::updatedAt, nowWhenMissing), field("createdBy", &MKNote::createdBy),
    field("sortOrder", &MKNote::sortOrder));

} // namespace

std::optional<MKNote> MKNote::from(const DocumentData& data, const Clock& clock)
{
    // No document id is passed, so a note without a stored "id" is not read. If both times are
    // missing they get the same now, since one reading asks the clock once.
    return fromDocument<noteFields>(data, clock);
}

DocumentData MKNote::toFirestoreData() const
{
    return toDocument<noteFields>(*this);
}

nlohmann::json MKNote::toJson() const
{
    return fields::toJson<noteFields>(*this);
}

MKNote MKNote::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<noteFields>(json);
}

} // namespace mk
