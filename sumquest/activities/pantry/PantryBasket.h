#pragma once
// A basket of goods on a pantry wagon, labelled with its number. The child
// carries it; dropped, it goes home or pours its goods into a jar in two
// passes (over the jar and pour, then pour back and show it empty). Step
// events carry the basket's slot (number mod 10) as id and the step
// (1501..1508) as second int.
#include <cstdint>

#include "APIAnimation.h"
#include "PantryItem.h"

class PantryBasket : public PantryItem {
public:
    ~PantryBasket() override = default;
    int32_t HandleEvent(VEvent &event) override;

    // The pour picture the baskets share (owned by the scene).
    static void SetPourAnimation(APIAnimation *pour) { sPour = pour; }

    void SetUp(int32_t number, int32_t goods, int32_t x, int32_t y, int32_t guided);
    int32_t GetSlot() const { return GetNumber() % 10; }
    // Carried by the mouse; a sequence under way ends without its event.
    void PickUp(const SAppEvent *event, int32_t grabX, int32_t grabY);
    // Back to its place; event (none for null) after the move of body and
    // label and the drop sound.
    void ReturnHome(const SAppEvent *event, int32_t dropSound);
    // One pass of pouring into the jar whose pour point is x, y.
    void PourInto(const SAppEvent &event, int32_t x, int32_t y, int32_t secondPass);
    int32_t IsEmptied() const { return m_bEmptied; }
    int32_t IsBusy() const { return m_bBusy; }
    // The wagon moves from oldRowX to newRowX: so does the basket's place.
    void Shift(int32_t newRowX, int32_t oldRowX, int32_t duration);
    void Release();

    int32_t GetHomeX() const { return m_nHomeX; }
    int32_t GetHomeY() const { return m_nHomeY; }
    APIAnimation &Label() { return m_cLabel; }

private:
    void CutOff();
    void Join();

    static APIAnimation *sPour;
    int32_t m_bBusy = 0;
    APIAnimation m_cLabel;
    int32_t m_nHomeX = 0;
    int32_t m_nHomeY = 0;
    int32_t m_bGuided = 0;
    int32_t m_bEmptied = 0;
    int32_t m_nJoin = 0;
};
