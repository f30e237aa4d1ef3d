/*
 * Implements the calendar's event and defines the shared instance that is refilled through Set,
 * which also clears the handled flag left from its last use.
 */
#include "CalendarEvent.h"

CalendarEvent gCalendarEvent;

CalendarEvent::CalendarEvent(int32_t id, int32_t int2, int32_t int3, int32_t int4, const SString &name,
                             APIAnimation *animation, APISounds *sound)
    : SAppEvent(id, int2, int3, int4, name), m_pAnimation(animation), m_pSound(sound) {}

void CalendarEvent::Set(int32_t id, int32_t int2, int32_t int3, int32_t int4, const SString &name,
                        APIAnimation *animation, APISounds *sound) {
    SetAll(id, int2, int3, int4, name);
    m_pAnimation = animation;
    m_pSound = sound;
    m_bHandled = 0;
}

VEvent *CalendarEvent::Clone() const {
    auto *copy = new CalendarEvent(mInt1, mInt2, mInt3, mInt4, mName, m_pAnimation, m_pSound);
    // The constructor leaves the flag at 0, so it is copied separately; the animation and sound
    // are shared, not duplicated.
    copy->m_bHandled = m_bHandled;
    return copy;
}
