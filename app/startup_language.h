#pragma once

#include "ui/translations.h"

namespace carvelle {

// The language of this run, from CARVELLE_LANG and the remembered choice in
// the settings store (see startup_language(environment, remembered)).
Language startup_language();

}  // namespace carvelle
