#pragma once

#include <QObject>

namespace mk {

// The one thread every keyring call of the process runs on, with its own
// event loop for their D-Bus answers. One for the whole process: the
// keyring library keeps its connection to the keyring, and where its
// answers are delivered, from the first call on, so calls made on any other
// thread would wait for answers that are delivered where nobody looks. The
// thread stops when the application object goes.
class KeyringThread {
public:
    // An object living on the thread: keyring jobs are made and started in
    // functions invoked on it, and parented to it. Null once the
    // application object is gone.
    static QObject* context();
};

} // namespace mk
