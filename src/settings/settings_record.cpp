/*
 * Defines the global settings record, value-initialised until a caller assigns it.
 */
#include "settings/settings.h"

SettingsRecord Settings{};
