#pragma once
// Events: everything that happens in a scene reaches the game as one of these,
// queued in the event manager and offered to handlers by priority.
#include <cstdint>

#include "SString.h"

// Four-character type codes, first character in the most significant byte.
enum : int32_t {
    kEventApp = 0x41505053,      // 'APPS'
    kEventKey = 0x4B455942,      // 'KEYB'
    kEventMouse = 0x4D4F5553,    // 'MOUS'
    kEventText = 0x54455854,     // 'TEXT'
    kEventHotspot = 0x484F5453,  // 'HOTS'
};

// An int of an application event that was not given.
constexpr int32_t kNotGiven = 0x7FFFFFFE;

class VEvent {
public:
    explicit VEvent(int32_t type);
    virtual ~VEvent() {}
    virtual int32_t IsHandled() const = 0;
    virtual void SetHandled() = 0;
    // A new event of the same class and contents (handled flag included) with
    // a new unique id.
    virtual VEvent *Clone() const = 0;

    int32_t GetId() const { return mId; }
    int32_t GetType() const { return mType; }

protected:
    VEvent(const VEvent &other);  // copies the type, takes a new id
    int32_t mId;
    int32_t mType;
};

class SAppEvent : public VEvent {
public:
    explicit SAppEvent(const SString &name);
    SAppEvent(int32_t id, const SString &name);
    SAppEvent(int32_t id, int32_t int2, int32_t int3, int32_t int4, const SString &name);

    int32_t IsHandled() const override { return mHandled; }
    void SetHandled() override { mHandled = 1; }
    VEvent *Clone() const override { return new SAppEvent(*this); }

    void SetName(const SString &name);
    void Set(int32_t id, const SString &name);
    void SetTwoInts(int32_t id, int32_t int2, const SString &name);
    void SetThreeInts(int32_t id, int32_t int2, int32_t int3, const SString &name);
    void SetAll(int32_t id, int32_t int2, int32_t int3, int32_t int4, const SString &name);
    // All four ints and the names equal; the handled flags are not compared.
    int32_t Equals(const SAppEvent &other) const;

    int32_t mInt1, mInt2, mInt3, mInt4;
    SString mName;

private:
    SAppEvent(const SAppEvent &other) = default;
    int32_t mHandled = 0;
};

class SKeyEvent : public VEvent {
public:
    explicit SKeyEvent(int32_t character) : VEvent(kEventKey), mChar(character) {}
    int32_t IsHandled() const override { return mHandled; }
    void SetHandled() override { mHandled = 1; }
    VEvent *Clone() const override { return new SKeyEvent(*this); }
    int32_t GetChar() const { return mChar; }

private:
    SKeyEvent(const SKeyEvent &) = default;
    int32_t mChar;
    int32_t mHandled = 0;
};

class SMouseEvent : public VEvent {
public:
    explicit SMouseEvent(int32_t down) : VEvent(kEventMouse), mDown(down) {}
    int32_t IsHandled() const override { return mHandled; }
    void SetHandled() override { mHandled = 1; }
    VEvent *Clone() const override { return new SMouseEvent(*this); }
    int32_t IsButtonDown() const { return mDown == 1; }

private:
    SMouseEvent(const SMouseEvent &) = default;
    int32_t mHandled = 0;  // kept before the down flag
    int32_t mDown;
};

class STextEvent : public VEvent {
public:
    explicit STextEvent(const SString &text) : VEvent(kEventText), mText(text) {}
    int32_t IsHandled() const override { return mHandled; }
    void SetHandled() override { mHandled = 1; }
    VEvent *Clone() const override { return new STextEvent(*this); }
    const SString &GetText() const { return mText; }

private:
    STextEvent(const STextEvent &) = default;
    SString mText;
    int32_t mHandled = 0;
};

// Hotspot activity kinds.
enum : int32_t { kHotspotEntered = 0, kHotspotLeft = 1, kHotspotPressed = 2, kHotspotReleased = 3 };

class SHotspotEvent : public VEvent {
public:
    SHotspotEvent(int32_t value, const SString &name, const SString &text, int32_t x, int32_t y,
                  int32_t kind, int32_t setId)
        : VEvent(kEventHotspot), mValue(value), mName(name), mText(text), mX(x), mY(y),
          mKind(kind), mSetId(setId) {}
    int32_t IsHandled() const override { return mHandled; }
    void SetHandled() override { mHandled = 1; }
    VEvent *Clone() const override { return new SHotspotEvent(*this); }

    int32_t mValue;
    SString mName;
    SString mText;
    int32_t mX, mY;
    int32_t mKind;
    int32_t mSetId;

private:
    SHotspotEvent(const SHotspotEvent &) = default;
    int32_t mHandled = 0;
};

// The application event named "none": completion events equal to it are not
// kept.
extern SAppEvent gNoneEvent;

// True when event is an application event equal to gNoneEvent.
bool IsNoneEvent(const VEvent &event);
