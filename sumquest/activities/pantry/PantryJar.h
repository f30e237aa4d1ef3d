#pragma once
// A jar on the pantry shelves: its body by goods, a lid that lifts and
// wobbles while a wagon song plays and closes once the goods are in, and a
// number label that level 3 shows only on a filled jar. Step events carry
// the jar's number (0..29) as id and the step (1601..1608) as second int.
#include <cstdint>

#include "APIAnimation.h"
#include "PantryItem.h"

// Where a jar of a kind stands (body and lid) in a slot 0..9.
struct JarPlace {
    int32_t x, y, lidX, lidY;
};
JarPlace PantryJarPlace(int32_t kind, int32_t slot);

class PantryJar : public PantryItem {
public:
    ~PantryJar() override = default;
    int32_t HandleEvent(VEvent &event) override;

    void SetUp(int32_t kind, int32_t number, int32_t goods);
    // The lid goes down over the goods, with its sound; event after both.
    void CloseLid(const SAppEvent &event);
    // The lid lifts, wobbles and settles; event at the end.
    void PlayLid(const SAppEvent &event);
    // A wobbling lid stands still again at once (its sequence ends).
    void StopLid();
    void LoadLid();
    int32_t IsLidBusy() const { return m_bLidBusy; }
    void ShowNumber();
    // Lets go of every picture; a sequence under way ends without its event.
    void Release();

    APIAnimation &Lid() { return m_cLid; }
    APIAnimation &Label() { return m_cLabel; }

private:
    APIAnimation m_cLid;
    int32_t m_nLidJoin = 0;
    APIAnimation m_cLabel;
    int32_t m_bLidBusy = 0;
};
