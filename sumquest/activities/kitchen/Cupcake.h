#pragma once
// One cupcake of a kitchen tray: five pictures of one cel animation (the
// cupcake, its empty cup, and the popped, marked and topped looks) and its
// place on the table.
#include <cstdint>

#include "APIAnimation.h"
#include "SEvent.h"

class Cupcake {
public:
    // big: the larger cels ("ycka1003", for trays of seven or fewer);
    // variant picks the cupcake's colour.
    void SetUp(int32_t big, int32_t variant, int32_t x, int32_t y);
    void MoveBy(int32_t dx, int32_t duration);
    // Shows the popped look and says "pop"; the event is posted when it ends.
    void Pop(const SAppEvent &event);
    void Mark();
    void Unmark();
    void AddTopping();
    int32_t IsPopped();
    int32_t IsMarked();
    int32_t HasTopping();
    // Eaten by the level-3 helper (or never set up).
    int32_t IsEaten();
    // Eaten: only the empty cup stays.
    void Remove();
    void Release();

    APIAnimation &Body() { return m_cBody; }

private:
    static void ShowAt(APIAnimation &picture, int32_t x, int32_t y);
    static int32_t Shown(APIAnimation &picture);

    APIAnimation m_cBody;
    APIAnimation m_cCup;
    APIAnimation m_cPop;
    APIAnimation m_cTopping;
    APIAnimation m_cMark;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
};
