/*
 * Holds one shared observer whose reports go nowhere.
 */
#include "network/PhaseObserver.h"

namespace eqnet {

PhaseObserver& silentObserver()
{
    // Built on first call, once even with concurrent callers.
    static PhaseObserver silent;
    return silent;
}

} // namespace eqnet
