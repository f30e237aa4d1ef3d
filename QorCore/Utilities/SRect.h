#pragma once
// The framework rectangle. Used two ways that no operation converts between:
// a clip rectangle names the last pixel inside it (a W x H buffer clips to
// (0, 0, W-1, H-1)); the bounds of a picture are left + width, top + height.
#include <climits>
#include <cstdint>

// A place worked out from outside data (a cel's origin, a position the game
// moved to) may lie beyond the int32 range: it is worked out in 64 bits and
// held at the range's ends, far off any screen.
inline int32_t ClampToInt32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

class SRect {
public:
    SRect() : left(0), top(0), right(0), bottom(0) {}
    SRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    SRect(const SRect &) = default;
    SRect &operator=(const SRect &) = default;
    virtual ~SRect() = default;

    virtual SRect &Assign(const SRect &other);
    // 1 when other is this very object.
    virtual int32_t IsSame(const SRect &other) const { return &other == this ? 1 : 0; }
    virtual int32_t IsValid() const { return 1; }

    void Set(int32_t l, int32_t t, int32_t r, int32_t b);
    // Copies the edges; answers the new bottom.
    int32_t Copy(const SRect &other);
    // Touching edges count as intersecting.
    int32_t Intersects(const SRect &other) const;
    void Intersect(const SRect &other);
    // 1 when width + height is 0.
    int32_t IsEmpty() const;
    void Offset(int32_t dx, int32_t dy);

    int32_t left, top, right, bottom;
};

// From -2147483647 to 2147483647 on both axes: no limits.
extern const SRect gUnboundedRect;
