// The key-and-mouse reader of the form library: keys (keys.h) and the Ui context (ui.h).
#pragma once

#include "forms/keys.h"
#include "forms/ui.h"
