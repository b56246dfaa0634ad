/*
 * Turns operations on one document path into calls on the client and its backend. Writes of every
 * kind meet in write(), which commits a single mutation, while reads and listeners go to the
 * backend directly. The coroutine overloads wrap the callback ones. Operations dereference the
 * client unchecked, so a default-constructed reference cannot run them.
 */
#include "cloud/docdb/DocumentReference.h"

#include "cloud/docdb/CallbackAwaiter.h"
#include "cloud/docdb/Database.h"

namespace mk::docdb {

CollectionReference DocumentReference::parent() const
{
    return CollectionReference(m_db, m_path.parent());
}

CollectionReference DocumentReference::collection(const QString& id) const
{
    return CollectionReference(m_db, m_path.collection(id));
}

// Access is taken at the time of the call. readAnswer brings the result to the client's thread and
// answers as unavailable if the client goes first.
void DocumentReference::get(DocumentCallback done) const
{
    m_db->backend()->get(m_db->access(), m_path, m_db->readAnswer<Result<DocumentSnapshot>>(std::move(done)));
}

namespace {

// Takes the reference by value, so the task does not depend on the caller's object staying alive;
// the client itself is still a raw pointer.
QCoro::Task<Result<DocumentSnapshot>> getTask(DocumentReference ref)
{
    return awaitCallback<Result<DocumentSnapshot>>([ref](std::function<void(Result<DocumentSnapshot>)> done) {
        ref.get([done](const Result<DocumentSnapshot>& r) { done(r); });
    });
}

QCoro::Task<Status> writeTask(std::function<void(WriteCallback)> start)
{
    return awaitCallback<Status>(
        [start](std::function<void(Status)> done) { start([done](const Status& s) { done(s); }); });
}

} // namespace

QCoro::Task<Result<DocumentSnapshot>> DocumentReference::get() const
{
    return getTask(*this);
}

// `kind` is cast back unchecked, so it must come from a Mutation::Kind value.
void DocumentReference::write(int kind, const Map& data, bool merge, WriteCallback done) const
{
    m_db->commit({Mutation{Mutation::Kind(kind), m_path, data, merge}}, std::move(done));
}

void DocumentReference::set(const Map& data, WriteCallback done) const
{
    write(int(Mutation::Kind::set), data, false, std::move(done));
}

void DocumentReference::set(const Map& data, SetOptions options, WriteCallback done) const
{
    write(int(Mutation::Kind::set), data, options.merging, std::move(done));
}

QCoro::Task<Status> DocumentReference::set(const Map& data, SetOptions options) const
{
    // Copies the reference, data and options, because the caller's arguments may be gone when the
    // write starts.
    return writeTask([ref = *this, data, options](WriteCallback done) { ref.set(data, options, std::move(done)); });
}

void DocumentReference::update(const Map& fields, WriteCallback done) const
{
    write(int(Mutation::Kind::update), fields, false, std::move(done));
}

QCoro::Task<Status> DocumentReference::update(const Map& fields) const
{
    return writeTask([ref = *this, fields](WriteCallback done) { ref.update(fields, std::move(done)); });
}

void DocumentReference::deleteDocument(WriteCallback done) const
{
    write(int(Mutation::Kind::remove), {}, false, std::move(done));
}

QCoro::Task<Status> DocumentReference::deleteDocument() const
{
    return writeTask([ref = *this](WriteCallback done) { ref.deleteDocument(std::move(done)); });
}

// The backend and the returned registration share one flag, and the id names the listener to that
// same backend.
ListenerRegistration DocumentReference::addSnapshotListener(DocumentCallback listener) const
{
    auto flag = std::make_shared<ListenerFlag>();
    const quint64 id = m_db->backend()->listenDocument(m_db->link(), m_path, flag, std::move(listener));
    return ListenerRegistration(m_db->backend(), id, flag);
}

} // namespace mk::docdb
