#pragma once
// The application palette: the colours pictures and movies set (entries 10
// to 245), timed colour effects run over them every tick, and the result
// handed to the screen palette. The game drives fades through APIPaletteFade
// and single colours through APIPalette.
#include <cstdint>

#include "SPaletteTable.h"
#include "TList.h"

class SPalette;
class SEventManager;
class VEvent;
class APIPaletteFade;

class VEffect {
public:
    VEffect();
    virtual ~VEffect() = default;
    virtual void Set(int32_t duration, int32_t value);
    virtual void Pause();
    virtual void Resume();
    virtual void Disable() { m_bEnabled = 0; }
    virtual void Enable() { m_bEnabled = 1; }
    // Ends the effect now (done, finished).
    virtual void Stop();
    // Marks it for deletion at the manager's next tick.
    virtual void Remove() { m_bRemove = 1; }
    // 1 when the manager is to delete the effect.
    virtual int32_t Tick(uint32_t now, int32_t elapsed, SPaletteTable &table);
    virtual void Finish() = 0;
    virtual void Apply(SPaletteTable &table) = 0;

    bool operator==(const VEffect &other) const { return m_nId == other.m_nId; }
    int32_t GetProgress() const { return m_nProgress; }
    int32_t GetId() const { return m_nId; }
    int32_t IsDone() const { return m_bDone; }
    int32_t IsPaused() const { return m_bPaused; }
    int32_t IsRemoved() const { return m_bRemove; }

protected:
    int32_t m_nProgress = 0;
    int32_t m_nDuration = 0;
    int32_t m_nElapsed = 0;
    uint32_t m_nStartTime = 0;
    int32_t m_nId;
    int32_t m_nValue = 0;
    int32_t m_bPaused = 0;
    int32_t m_bEnabled = 1;
    int32_t m_bRemove = 0;
    int32_t m_bDone = 0;
};

// Fades the entries first..last between their own colours and a target
// colour: at p percent each channel is target + (own - target) x p / 100.
class SPaletteFade : public VEffect {
public:
    SPaletteFade() = default;
    // Detaches the handle when the fade was not removed before.
    ~SPaletteFade() override;
    using VEffect::Set;
    // event is owned from now on (null for none).
    void Set(int32_t red, int32_t green, int32_t blue, int32_t first, int32_t last, int32_t duration, int32_t from,
             int32_t to, int32_t value, VEvent *event, SEventManager *events, APIPaletteFade *handle);
    void Remove() override;
    void Finish() override;
    void Apply(SPaletteTable &table) override;
    void ForgetHandle() { m_pHandle = nullptr; }

private:
    uint8_t m_nRed = 0, m_nGreen = 0, m_nBlue = 0;
    int32_t m_nFirst = 10;
    int32_t m_nLast = 245;
    int32_t m_nFrom = 0;
    int32_t m_nTo = 100;
    VEvent *m_pEvent = nullptr;
    SEventManager *m_pEvents = nullptr;
    APIPaletteFade *m_pHandle = nullptr;
};

class SPaletteManager {
public:
    explicit SPaletteManager(SPalette *palette);
    ~SPaletteManager();
    SPaletteManager(const SPaletteManager &) = delete;
    SPaletteManager &operator=(const SPaletteManager &) = delete;

    // The manager owns the effect from now on.
    void AddEffect(VEffect *effect);
    // Unlinks the listed effect with effect's id (none: "pCurr"); the caller
    // owns it again.
    void RemoveEffect(VEffect *effect);
    // While frozen, effects run over the snapshot and new colours of the
    // current table wait for Unfreeze.
    void Freeze();
    void Unfreeze();
    void Tick(uint32_t now);
    // Hands the changed colours to the screen palette.
    void Apply();

    SPaletteTable &GetCurrentTable() { return *m_pCurrent; }
    SPaletteTable &GetOutputTable() { return *m_pOutput; }
    int32_t IsFrozen() const { return m_bFrozen; }
    int32_t GetEffectCount() const { return m_Effects.GetCount(); }
    SPalette *GetPalette() const { return m_pPalette; }

private:
    uint32_t m_nPreviousTime = 0;
    uint32_t m_nCurrentTime = 0;
    TList<VEffect *> m_Effects;
    SPaletteTable *m_pCurrent;
    SPaletteTable *m_pOutput;
    SPaletteTable *m_pSnapshot = nullptr;
    int32_t m_bFrozen = 0;
    SPalette *m_pPalette;
};

// The application's palette manager, set while it runs (null otherwise).
SPaletteManager *GetAppPaletteManager();
void SetAppPaletteManager(SPaletteManager *manager);

class APIPalette {
public:
    // One entry of the application palette (indexes outside are ignored).
    static void SetColor(int32_t index, int32_t red, int32_t green, int32_t blue);
};

class APIPaletteFade {
public:
    APIPaletteFade();
    ~APIPaletteFade();
    APIPaletteFade(const APIPaletteFade &) = delete;
    APIPaletteFade &operator=(const APIPaletteFade &) = delete;

    // Stops a running fade and stores the values; not given (0x7ffffffe)
    // takes 0, 0, 0, 10, 245, 1000, 0, 100, 0.
    void Set(int32_t red, int32_t green, int32_t blue, int32_t first, int32_t last, int32_t duration, int32_t from,
             int32_t to, int32_t value);
    // Stops a running fade and starts a new one: given values replace the
    // stored ones, values never given take 0, 0, 0, 10, 235, 1000, 0, 100, 0.
    // A clone of event is posted at the end unless it is gNoneEvent.
    void Start(const VEvent &event, int32_t red = 0x7ffffffe, int32_t green = 0x7ffffffe, int32_t blue = 0x7ffffffe,
               int32_t first = 0x7ffffffe, int32_t last = 0x7ffffffe, int32_t duration = 0x7ffffffe,
               int32_t from = 0x7ffffffe, int32_t to = 0x7ffffffe, int32_t value = 0x7ffffffe);
    // Ends a running fade without its completion event.
    void Stop();
    // Forgets the running fade (the fade calls it when it goes).
    void Detach() { m_pFade = nullptr; }
    SPaletteFade *GetFade() const { return m_pFade; }

private:
    int32_t m_nValues[9];
    SPaletteFade *m_pFade = nullptr;
};
