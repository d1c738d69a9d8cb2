/*
 * Reads the mock switch from the stored preferences, off by default.
 */
#include "mock/mock_flags.h"

#include "common/preference_store.h"

namespace vexo {

bool MockFlags::load(const PreferenceStore &prefs)
{
    return prefs.getBool(kKey).value_or(false);
}

} // namespace vexo
