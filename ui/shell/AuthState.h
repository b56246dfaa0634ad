#pragma once

// The auth state belongs to the sign-in services; the shell includes it from
// here out of habit.
#include "session/AuthState.h"
