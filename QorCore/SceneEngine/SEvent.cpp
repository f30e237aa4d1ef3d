/*
 * Builds, refills and compares events. A new or copied event takes a fresh id, while equality
 * looks only at the ints and the name, so a clone equals its source but has its own id.
 */
#include "SEvent.h"

#include "Random.h"

SAppEvent gNoneEvent("none");

VEvent::VEvent(int32_t type) : mId(NextObjectId()), mType(type) {}
// The event manager finds a queued event by its id, so a copy must not share its source's.
VEvent::VEvent(const VEvent &other) : mId(NextObjectId()), mType(other.mType) {}

SAppEvent::SAppEvent(const SString &name)
    : VEvent(kEventApp), mInt1(kNotGiven), mInt2(kNotGiven), mInt3(kNotGiven), mInt4(kNotGiven),
      mName(name) {}

SAppEvent::SAppEvent(int32_t id, const SString &name)
    : VEvent(kEventApp), mInt1(id), mInt2(kNotGiven), mInt3(kNotGiven), mInt4(kNotGiven),
      mName(name) {}

SAppEvent::SAppEvent(int32_t id, int32_t int2, int32_t int3, int32_t int4, const SString &name)
    : VEvent(kEventApp), mInt1(id), mInt2(int2), mInt3(int3), mInt4(int4), mName(name) {}

void SAppEvent::SetName(const SString &name) { SetAll(kNotGiven, kNotGiven, kNotGiven, kNotGiven, name); }
void SAppEvent::Set(int32_t id, const SString &name) { SetAll(id, kNotGiven, kNotGiven, kNotGiven, name); }
void SAppEvent::SetTwoInts(int32_t id, int32_t int2, const SString &name) {
    SetAll(id, int2, kNotGiven, kNotGiven, name);
}
void SAppEvent::SetThreeInts(int32_t id, int32_t int2, int32_t int3, const SString &name) {
    SetAll(id, int2, int3, kNotGiven, name);
}
void SAppEvent::SetAll(int32_t id, int32_t int2, int32_t int3, int32_t int4, const SString &name) {
    mInt1 = id;
    mInt2 = int2;
    mInt3 = int3;
    mInt4 = int4;
    mName = name;
    // A refilled event counts as new: Dispatch offers nothing that is already marked handled.
    mHandled = 0;
}

int32_t SAppEvent::Equals(const SAppEvent &other) const {
    if (mInt1 != other.mInt1 || mInt2 != other.mInt2 || mInt3 != other.mInt3 || mInt4 != other.mInt4)
        return 0;
    return mName == other.mName ? 1 : 0;
}

bool IsNoneEvent(const VEvent &event) {
    // The type is tested first because the cast holds only for an SAppEvent. An event named none
    // with an id of 5 does not match, since gNoneEvent is built with kNotGiven in all four ints.
    return event.GetType() == kEventApp && static_cast<const SAppEvent &>(event).Equals(gNoneEvent);
}
