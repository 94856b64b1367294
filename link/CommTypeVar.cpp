/*
 * Swaps the channel kind atomically and wakes the receive thread on a change.
 */
#include "link/CommTypeVar.h"

#include "link/LinkInternal.h"

int CommTypeVar::exchange(int value)
{
    const int before = m_value.exchange(value);
    if (before != value)
        link_detail::WakeReceive();
    return before;
}
