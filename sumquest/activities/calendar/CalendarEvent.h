#pragma once
// The calendar's application event: besides the four ints and the name it
// remembers which animation or sound a completion belongs to, and keeps a
// handled flag of its own. Every step post, timer start and playback
// completion of the calendar and its prompter fills the one shared
// gCalendarEvent just before use; the receivers keep clones.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "SEvent.h"

class CalendarEvent : public SAppEvent {
public:
    CalendarEvent() : CalendarEvent(kNotGiven) {}
    explicit CalendarEvent(int32_t id, int32_t int2 = kNotGiven, int32_t int3 = kNotGiven, int32_t int4 = kNotGiven,
                           const SString &name = SString(), APIAnimation *animation = nullptr,
                           APISounds *sound = nullptr);

    // Ints not given are 0x7ffffffe; the handled flag is cleared.
    void Set(int32_t id, int32_t int2 = kNotGiven, int32_t int3 = kNotGiven, int32_t int4 = kNotGiven,
             const SString &name = SString(), APIAnimation *animation = nullptr, APISounds *sound = nullptr);

    int32_t IsHandled() const override { return m_bHandled; }
    void SetHandled() override { m_bHandled = 1; }
    VEvent *Clone() const override;

    APIAnimation *m_pAnimation = nullptr;
    APISounds *m_pSound = nullptr;

private:
    int32_t m_bHandled = 0;
};

extern CalendarEvent gCalendarEvent;
