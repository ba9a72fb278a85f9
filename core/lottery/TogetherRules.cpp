/*
 * Maps a commission percent to the initiator's minimum share in steps; 0, 1 and 2 all give 2.
 */
#include "TogetherRules.h"

namespace kivo {

int minInitiatorPercent(qint64 commision)
{
    switch (commision) {
    case 0:
    case 1:
    case 2:
        return 2;
    case 3:
        return 5;
    case 4:
        return 10;
    case 5:
        return 30;
    case 6:
        return 40;
    default:
        return 0;
    }
}

} // namespace kivo
