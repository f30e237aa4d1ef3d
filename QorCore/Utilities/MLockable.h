#pragma once
// Lock counting for cel data, drawables, buffers and surfaces: locks nest,
// and only the outermost Lock/Unlock pair calls the hooks.
#include <cstdint>

class MLockable {
public:
    MLockable() : m_nLockCount(0) {}
    // An object destroyed while locked loses one lock here; no hook runs.
    virtual ~MLockable() {
        if (m_nLockCount > 0) --m_nLockCount;
    }
    virtual void OnLock() = 0;
    virtual void OnUnlock() = 0;

    void Lock() {
        if (++m_nLockCount == 1) OnLock();
    }
    void Unlock() {
        if (--m_nLockCount == 0) OnUnlock();
    }
    int32_t GetLockCount() const { return m_nLockCount; }

protected:
    int32_t m_nLockCount;
};
