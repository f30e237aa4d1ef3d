#pragma once
// The object between a sound or movie handle and what plays: it carries the
// playing object's identity (and a sound's group), so that a manager can
// find the object again from a lookup key of the same class, and it carries
// the completion event, posted or dropped when it is deleted together with
// the finished sample or movie.
#include <cstdint>

class VMediaCallback {
public:
    VMediaCallback() = default;
    virtual ~VMediaCallback() = default;
    VMediaCallback(const VMediaCallback &) = delete;
    VMediaCallback &operator=(const VMediaCallback &) = delete;

    virtual int32_t TypeId() const = 0;
    // 1 when other (usually a lookup key) names the same object or group.
    virtual int32_t Matches(const VMediaCallback &other) const = 0;
    // 1: the completion event is posted when the object goes; 0: dropped.
    virtual void SetDeliverEvent(int32_t flag) = 0;
    virtual void OnCallback(int32_t) {}
};
