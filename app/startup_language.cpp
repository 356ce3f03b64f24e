/*
 * Hands the CARVELLE_LANG variable and the remembered choice to the two-argument overload.
 */
#include "app/startup_language.h"

#include "model/settings_store.h"

namespace carvelle {

Language startup_language() {
    return startup_language(qEnvironmentVariable("CARVELLE_LANG"),
                            model::SettingsStore().language());
}

}  // namespace carvelle
