#pragma once

#include "models/MKTask.h"

namespace mk {

// What a save from the task editor writes when the task may have changed
// since the editor opened it (another member of a shared project, another
// device of the same user).
//
// Invariant: a save writes the fields this user changed in the editor over
// the task as the store holds it at the moment of saving; a field this user
// did not change keeps what is stored then (another member's new title, a
// completion, a note), never the copy the editor opened. A field both changed
// takes this user's value: the later save wins, field by field, and the other
// member's screen shows it arrive as it shows any edit of a shared task.
// Fields that only make sense together (the due date and time, the project
// and its board column, the assignees and their names) count as one.
//
// `opened`: the task as the editor would have saved it untouched; `edited`:
// as it saves it now; `current`: the store's copy now, changed in place.
void takeEditedFields(const MKTask& opened, const MKTask& edited, MKTask& current);

} // namespace mk
