#pragma once

// The colour roles live with the theme, whose own tables read them too; the
// screens and shared pieces keep taking them from here.
#include "ui/theme/ColorRoles.h"
