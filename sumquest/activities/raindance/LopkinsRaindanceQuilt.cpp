// The quilt of Lopkin's Raindance: how a round's pattern is made, how the
// filled cells are shown, how a click is judged and what follows a move.
#include <cstring>

#include "APIShuffle.h"
#include "shell/AppGlue.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "LopkinsRaindance.h"
#include "Random.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

// homeX and homeY are where a portrait is picked up and where it flies back to when it isn't
// placed. The index in the table is the kind stored in the pattern.
struct PortraitKind {
    const char *picture;
    int32_t homeX, homeY;
    const char *nameClip, *praiseClip;
};

const PortraitKind kPortraits[kPortraitKinds] = {
    {"yrde0008", 41, 47, "yrds1035", "yrds6003"},
    {"yrde0009", 42, 131, "yrds1034", "yrds6005"},
    {"yrde0010", 46, 215, "yrds1033", "yrds6009"},
    {"yrde0011", 39, 299, "yrds1032", "yrds6007"},
};

// The number after prefix when name is prefix and digits only and the
// number is below limit; else -1. A name whose number selects no cell or
// portrait is not one of ours.
int32_t NumberAfter(const char *name, const char *prefix, int32_t limit) {
    size_t n = std::strlen(prefix);
    // A bare prefix such as "quilt" is refused here, so an empty number can't pass as cell 0.
    if (std::strncmp(name, prefix, n) != 0 || !name[n]) return -1;
    int32_t value = 0;
    for (const char *c = name + n; *c; ++c) {
        // Testing the limit before the next digit is added keeps value small however long the name
        // is. With limit 16, "quilt160" stops at its last digit because value is already 16;
        // "quilt16" gets through the loop and fails the final test. Leading zeros are accepted, so
        // "quilt07" is cell 7.
        if (*c < '0' || *c > '9' || value >= limit) return -1;
        value = value * 10 + (*c - '0');
    }
    return value < limit ? value : -1;
}

}  // namespace

int32_t RaindanceCellFromHotspot(const char *name) { return NumberAfter(name, "quilt", kQuiltCells); }
int32_t RaindanceKindFromHotspot(const char *name) { return NumberAfter(name, "portrait", kPortraitKinds); }
const char *RaindanceNameClip(int32_t kind) { return kPortraits[kind].nameClip; }

// ---- patterns ----------------------------------------------------------------

void LopkinsRaindance::BuildPattern(int32_t round) {
    CurrentLevelRecord().SetRound(round);
    m_nWrongPieceCount = 0;
    m_nWrongCellCount = 0;
    const int32_t level = GetLevel();
    if (level == 2) {
        // A kind of -1 means undecided. It equals no held kind, so a portrait dropped on the
        // expected cell of the first row goes to the branch of OnQuiltClick that stores the
        // player's choice.
        for (int32_t i = 0; i < kQuiltCells; ++i) SetCell(i, -1, 0);
    } else {
        int32_t unit[4] = {0, 1, 2, 3};
        if (level == 1) {
            APIShuffle(unit, 4, 1);
            // Now and then one kind twice and another missing.
            if (PickRandom(0, 1) == 1) {
                int32_t p = PickRandom(0, 3);
                // The excluded value is the slot's own kind, so the slot does change. For example
                // 2 0 3 1 with p = 1 may become 2 2 3 1, which leaves out kind 0.
                unit[p] = PickRandomExcept(0, 3, unit[p]);
            }
        } else {
            // Rounds 1 to 3 use two kinds, twice each, which the shuffle may order as ABAB, AABB
            // or ABBA. Rounds 4 and 5 keep all four kinds.
            if (round < 4) {
                int32_t first = PickRandom(0, 3);
                int32_t second = PickRandomExcept(0, 3, first);
                unit[0] = unit[2] = first;
                unit[1] = unit[3] = second;
            }
            APIShuffle(unit, 4, 1);
        }
        // The column alone decides the kind, so each row repeats the same four portraits and the
        // hidden cells already hold their answers.
        for (int32_t i = 0; i < kQuiltCells; ++i) SetCell(i, unit[i % 4], 1);
        if (level == 1) {
            // The child continues the pattern from the first empty cell.
            int32_t from = round < 5 ? 9 - round : 10 - round;
            for (int32_t i = from; i < kQuiltCells; ++i) m_nShown[i] = 0;
        } else {
            // One or two gaps in each row below the first, never in
            // column 0.
            for (int32_t row = 1; row < 4; ++row) {
                int32_t n = PickRandom(1, 2);
                // The excluded -1 lies outside 1 to 3, so it rules out nothing. The second pick
                // excludes k1, so two gaps fall in different columns.
                int32_t k1 = PickRandomExcept(1, 3, -1);
                m_nShown[4 * row + k1] = 0;
                if (n == 2) m_nShown[4 * row + PickRandomExcept(1, 3, k1)] = 0;
            }
        }
    }
    // Three characters a cell plus the terminator. A cell prints as " 2+" when shown, " 2." when
    // hidden and " -." when undecided.
    char cells[kQuiltCells * 3 + 1];
    for (int32_t i = 0; i < kQuiltCells; ++i) {
        cells[3 * i] = ' ';
        cells[3 * i + 1] = m_nPattern[i] < 0 ? '-' : static_cast<char>('0' + m_nPattern[i]);
        cells[3 * i + 2] = m_nShown[i] ? '+' : '.';
    }
    cells[kQuiltCells * 3] = 0;
    GameTrace::Line("pattern %d %d:%s", level, round, cells);
}

// Only kinds are copied. The shown flags stay 0, so the player still has to place the lower rows,
// now judged against the first one.
void LopkinsRaindance::RepeatFirstRow() {
    for (int32_t i = 4; i < kQuiltCells; ++i) m_nPattern[i] = m_nPattern[i % 4];
}

void LopkinsRaindance::PrepareCell(int32_t cell, int32_t kind) {
    m_cCells[cell].Set(SString(kPortraits[kind].picture), 700, kNone, kNone, kNone, kNone,
                       m_cGrid.GetInt("x", cell), m_cGrid.GetInt("y", cell));
    m_cCells[cell].ShowFrame();
}

void LopkinsRaindance::ShowFilledCells() {
    for (int32_t i = 0; i < kQuiltCells; ++i) {
        if (!m_nShown[i] || m_nPattern[i] < 0) continue;
        // The old picture is released first, so this can run again over cells that are already on
        // screen.
        m_cCells[i].Release();
        PrepareCell(i, m_nPattern[i]);
    }
}

void LopkinsRaindance::ReleaseCells() {
    for (APIAnimation &cell : m_cCells) cell.Release();
    m_cMarker.Release();
}

void LopkinsRaindance::ShowMarkerAt(int32_t cell) {
    m_cMarker.ShowFrame(700, kNone, kNone, m_cGrid.GetInt("hx", cell), m_cGrid.GetInt("hy", cell));
}

// Picks the first gap in reading order and makes it the one cell where a new portrait is accepted.
// On a full quilt both the expected cell and the marker stay as they are.
void LopkinsRaindance::MarkNextCell() {
    for (int32_t i = 0; i < kQuiltCells; ++i)
        if (!m_nShown[i]) {
            m_nExpectedCell = i;
            ShowMarkerAt(i);
            return;
        }
}

int32_t LopkinsRaindance::IsQuiltFull() const {
    for (int32_t shown : m_nShown)
        if (!shown) return 0;
    return 1;
}

int32_t LopkinsRaindance::IsLevelDone() const { return GetRound() == kRaindanceRounds && IsQuiltFull(); }

// Works on the row of the expected cell, which remains the cell just filled until MarkNextCell
// runs. Cell 6, for instance, gives 6 / 4 * 4 = 4, so cells 4 to 7 are tested.
int32_t LopkinsRaindance::IsRowComplete() const {
    if (m_nExpectedCell < 0) return 0;
    int32_t first = m_nExpectedCell / 4 * 4;
    for (int32_t i = first; i < first + 4; ++i)
        if (!m_nShown[i]) return 0;
    return 1;
}

int32_t LopkinsRaindance::IsFirstCompletedRow() const {
    if (m_nExpectedCell < 0) return 0;
    int32_t rowStart = m_nExpectedCell / 4 * 4;
    // Level 0 has a gap in the second row every time, so that row is finished first. Level 1
    // starts at cell 8 in round 1 and inside the second row afterwards. Level 2 returns 0 because
    // event 3031 recognises its first row by expected cell 3.
    switch (GetLevel()) {
    case 0: return rowStart == 4;
    case 1: return rowStart == (GetRound() == 1 ? 8 : 4);
    default: return 0;
    }
}

// ---- clicks ------------------------------------------------------------------

void LopkinsRaindance::SendPieceHome(int32_t id) {
    // The home position comes from m_nHeldKind, so callers must clear that field only after this
    // call. The 3078 in the event tells OnQuiltEvent that the flight has ended, not the sound.
    const PortraitKind &k = kPortraits[m_nHeldKind];
    m_cPiece.EndDrag();
    m_cPiece.MoveTo(k.homeX, k.homeY, kNone, 100, SAppEvent(id, 3078, kNotGiven, kNotGiven, SString()));
}

void LopkinsRaindance::MovePieceTo(int32_t cell, int32_t id, int32_t third) {
    m_cPiece.EndDrag();
    m_cPiece.MoveTo(m_cGrid.GetInt("x", cell), m_cGrid.GetInt("y", cell), 700, 100,
                    SAppEvent(id, 3078, third, kNotGiven, SString()));
}

// The portrait is let go somewhere that takes none: it flies home.
void LopkinsRaindance::DropElsewhere() {
    // Input stays off until both the sound and the flight have reported 3064.
    SetCommandsAllowed(0);
    ShowGameCursor();
    PlayNavEffect001(SAppEvent(3064, SString()));
    SendPieceHome(3064);
    m_nHeldKind = -1;
}

void LopkinsRaindance::PickUp(int32_t kind, int32_t x, int32_t y) {
    const PortraitKind &k = kPortraits[kind];
    m_nHeldKind = kind;
    m_cPortraitLight.ShowFrame(550, kind + 1);
    if (!m_cPiece.IsFinished()) m_cPiece.Stop();
    m_cPiece.Set(SString(k.picture), 90, kNone, kNone, kNone, 105, k.homeX, k.homeY);
    PlayNavClip5002NoEvent();
    m_cPiece.ShowFrame();
    // The portrait is held by its middle, so its size is asked for after Set has given it a
    // picture. It takes the place of the cursor, which is hidden next.
    m_cPiece.StartDrag(x, y, m_cPiece.GetWidth() / 2, m_cPiece.GetHeight() / 2, gUnboundedRect);
    HideGameCursor();
    GameTrace::Line("carry %d", kind);
}

void LopkinsRaindance::OnQuiltClick(int32_t n) {
    if (m_nHeldKind < 0) {
        // An empty-handed click on a filled cell only plays a clip; on a gap it does nothing.
        // Neither turns input off.
        if (m_nShown[n]) m_cClipLists[14].PlayNext(nullptr);
        return;
    }
    // Each branch below starts one sound and one flight that report the same event number. Input
    // comes back at the end of the chain of events that follows.
    SetCommandsAllowed(0);
    ShowGameCursor();
    const int32_t held = m_nHeldKind;
    if (n == m_nExpectedCell && m_nPattern[n] == held) {
        GameTrace::Line("right %d", n);
        m_nShown[n] = 1;
        MovePieceTo(n, 3067);
        PrepareCell(n, held);
        // The cell's picture is made ready but kept hidden, otherwise the portrait would be seen
        // in the cell before the flying piece gets there. Event 3067 shows it on arrival.
        m_cCells[n].Hide();
        SAppEvent said(3067, 3077, kNotGiven, kNotGiven, SString());
        PlayClip(gVoiceSound, kPortraits[held].praiseClip, &said);
        m_nHeldKind = -1;
    } else if (n == m_nExpectedCell && !m_nShown[n] && m_nExpectedCell < 4) {
        // The child's own first row (level 2): whatever it places is right;
        // its fourth portrait makes the rows below repeat the row.
        GameTrace::Line("invent %d", n);
        m_nPattern[n] = held;
        m_nShown[n] = 1;
        // This must happen before the next cell is judged: cell 4 still holds -1 until the row is
        // copied.
        if (m_nExpectedCell == 3) RepeatFirstRow();
        PlayNavClip5010(SAppEvent(3067, 3077, kNotGiven, kNotGiven, SString()));
        MovePieceTo(n, 3067);
        PrepareCell(n, held);
        m_cCells[n].Hide();
        m_nHeldKind = -1;
    } else if (n == m_nExpectedCell) {
        GameTrace::Line("wrong portrait %d", n);
        PlayNavEffect001(SAppEvent(3065, 3077, kNotGiven, kNotGiven, SString()));
        SendPieceHome(3065);
        m_nHeldKind = -1;
    } else if (GetLevel() == 2 && n < m_nExpectedCell && m_nExpectedCell < 4) {
        // A cell of the first row being made up changes its kind.
        GameTrace::Line("change %d", n);
        // m_nHeldKind is left set here, unlike in the other branches, because event 3069 needs it
        // to draw the new portrait and clears it afterwards. The expected cell doesn't move.
        m_nPattern[n] = held;
        m_nShown[n] = 1;
        PlayNavClip5010(SAppEvent(3069, 3077, n, kNotGiven, SString()));
        MovePieceTo(n, 3069, n);
    } else {
        // Any other cell ends here, even a gap the portrait would suit. With gaps at 5 and 7, the
        // right portrait for 7 is refused while 5 is expected.
        GameTrace::Line("wrong cell %d", n);
        PlayNavEffect001(SAppEvent(3066, 3077, kNotGiven, kNotGiven, SString()));
        SendPieceHome(3066);
        m_nHeldKind = -1;
    }
}

void LopkinsRaindance::OnHotspotPress(const SString &name, int32_t x, int32_t y) {
    GameTrace::Line("press %s in Raindance", name.c_str());
    const char *text = name.c_str();
    if (std::strncmp(text, "quilt", 5) == 0) {
        int32_t n = RaindanceCellFromHotspot(text);
        // A quilt name with an unusable number is ignored, and a carried portrait stays in hand.
        if (n >= 0) OnQuiltClick(n);
        return;
    }
    if (std::strncmp(text, "portrait", 8) == 0) {
        int32_t kind = RaindanceKindFromHotspot(text);
        if (kind < 0) return;
        if (m_nHeldKind < 0) PickUp(kind, x, y);
        else DropElsewhere();
        return;
    }
    // This test comes before the exit and the panel, so with a portrait in hand a press on either
    // only sends the portrait home.
    if (m_nHeldKind >= 0) {
        DropElsewhere();
    } else if (name == "exit scene") {
        SetCommandsAllowed(0);
        GoToScene(SCENE_NORTH_WOODS, m_cClipLists[13].NextName());
    } else if (name == "CHP") {
        SetCommandsAllowed(0);
        PostAppEvent(kEventPanelOpen, GetLevel(), IsCompleted(GetLevel()));
    }
}

// ---- what follows a move -----------------------------------------------------

void LopkinsRaindance::OnQuiltEvent(SAppEvent &a) {
    // A move reports twice under one number, once for its sound and once for its flight, in either
    // order. The sync counters let the first report pass and act on the second; picture work is
    // done as soon as the flight reports.
    const bool fromPicture = a.mInt2 == 3078;
    switch (a.mInt1) {
    case 3064:
        if (++m_nDropSync < 2) break;
        m_cPortraitLight.Release();
        m_nDropSync = 0;
        m_cPiece.Release();
        SetCommandsAllowed(1);
        break;
    case 3065:
        if (fromPicture) m_cPiece.Release();
        if (++m_nWrongPieceSync < 2) break;
        m_nWrongPieceSync = 0;
        m_cPortraitLight.Release();
        // The first wrong portrait brings a clip, the second only gives input back, and the third
        // starts a reading of the pattern with input still off. A right placement sets the count
        // back to 0.
        if (++m_nWrongPieceCount == 1) {
            m_cClipLists[12].PlayNext(nullptr);
            SetCommandsAllowed(1);
        } else if (m_nWrongPieceCount == 2) {
            SetCommandsAllowed(1);
        } else {
            m_nWrongPieceCount = 0;
            m_nRereadStep = 0;
            SAppEvent next(3070, SString());
            m_cClipLists[15].PlayNext(&next);
            // The timer gives the reading a single way out. Event 3072 fires it early when the
            // last clip ends, and steps 3070 and 3071 stop once it is done, so the clean-up in
            // 3073 serves both a finished and a skipped reading.
            gSkipTimer.Start(3600000, SAppEvent(3073, SString()));
        }
        break;
    case 3066:
        if (fromPicture) m_cPiece.Release();
        if (++m_nWrongCellSync < 2) break;
        m_nWrongCellSync = 0;
        m_cPortraitLight.Release();
        if (++m_nWrongCellCount == 1) {
            m_cClipLists[16].PlayNext(nullptr);
            SetCommandsAllowed(1);
        } else if (m_nWrongCellCount == 2) {
            SetCommandsAllowed(1);
        } else if (m_nExpectedCell > 3) {
            m_nWrongCellCount = 0;
            m_nRereadStep = 0;
            SAppEvent next(3070, SString());
            m_cClipLists[15].PlayNext(&next);
            gSkipTimer.Start(3600000, SAppEvent(3073, SString()));
        } else {
            // Nothing to read again while the child makes up the first row.
            m_nWrongCellCount = 1;
            m_cClipLists[16].PlayNext(nullptr);
            SetCommandsAllowed(1);
        }
        break;
    case 3067:
        if (fromPicture) {
            m_cPiece.Release();
            // The hidden cell appears as the flying piece is released. The expected cell is still
            // the one just filled, since MarkNextCell runs only in event 3032.
            if (m_nExpectedCell >= 0) m_cCells[m_nExpectedCell].Show();
        }
        if (++m_nRightSync < 2) break;
        m_cMarker.Hide();
        m_cPortraitLight.Release();
        m_nRightSync = 0;
        m_nWrongPieceCount = 0;
        m_nWrongCellCount = 0;
        {
            SAppEvent next(3068, SString());
            int32_t kind = m_nExpectedCell >= 0 ? m_nPattern[m_nExpectedCell] : -1;
            if (kind >= 0) PlayClip(gVoiceSound, kPortraits[kind].nameClip, &next);
            else APIEvents::Post(next);
        }
        break;
    case 3068:
        PostAppEvent(3031);
        break;
    case 3069: {
        int32_t n = a.mInt3 >= 0 && a.mInt3 < kQuiltCells ? a.mInt3 : 0;
        if (fromPicture) {
            m_cCells[n].Release();
            m_cPiece.Release();
            if (m_nHeldKind >= 0) PrepareCell(n, m_nHeldKind);
        }
        if (++m_nChangeSync < 2) break;
        m_nChangeSync = 0;
        m_nHeldKind = -1;
        m_cPortraitLight.Release();
        // The chain goes straight to 3079 and skips the row checks, because a change fills no new
        // cell.
        SAppEvent next(3079, SString());
        if (m_nPattern[n] >= 0) PlayClip(gVoiceSound, kPortraits[m_nPattern[n]].nameClip, &next);
        else APIEvents::Post(next);
        break;
    }
    case 3031:
        // The full quilt is tested first, since its last cell also completes a row and would
        // otherwise be taken for an ordinary one.
        if (IsQuiltFull()) {
            m_cMarker.Release();
            PostAppEvent(3034);
        } else if (IsRowComplete()) {
            SAppEvent next(3032, SString());
            if (m_nExpectedCell == 3) m_cClipLists[5].PlayNext(&next);
            else if (IsFirstCompletedRow()) m_cClipLists[6].PlayNext(&next);
            else PostAppEvent(3032);
        } else {
            PostAppEvent(3032);
        }
        break;
    case 3032:
        // This has to be tested before MarkNextCell moves the expected cell from 3 to 4.
        if (GetLevel() == 2 && m_nExpectedCell == 3) {
            m_cTimers[1].StartClickReset(20000, SAppEvent(3028, SString()));
            m_cTimers[2].Start(21000, SAppEvent(3030, SString()));
        }
        MarkNextCell();
        PostAppEvent(3079);
        break;
    case 3070:
        if (gSkipTimer.IsDone()) break;
        // Reads the names from cell 0 up to the first gap, one clip per event, with the marker
        // moving along. In level 1, round 1, with nothing placed yet, that is cells 0 to 7.
        if (m_nRereadStep < kQuiltCells && m_nShown[m_nRereadStep] && m_nPattern[m_nRereadStep] >= 0) {
            SAppEvent next(3070, SString());
            PlayClip(m_cSound, kPortraits[m_nPattern[m_nRereadStep]].nameClip, &next);
            ShowMarkerAt(m_nRereadStep);
            ++m_nRereadStep;
        } else {
            m_nRereadStep = 0;
            PostAppEvent(3071);
        }
        break;
    case 3071:
        if (gSkipTimer.IsDone()) break;
        // The reading moved the marker, so it is put back on the gap before the closing clip.
        MarkNextCell();
        {
            SAppEvent next(3072, SString());
            StreamClip(m_cSound, m_cClipLists[1].NextName(), &next);
        }
        break;
    case 3072:
        if (!gSkipTimer.IsDone()) gSkipTimer.FireNow();
        break;
    case 3073:
        // A skip can arrive in mid-reading, so the marker, sound and step are all reset here as
        // well.
        MarkNextCell();
        m_cSound.Stop();
        m_nRereadStep = 0;
        // Presses still waiting from the time of the reading are dropped before input is turned
        // on, so they don't act as moves.
        APIEvents::CancelPending(kEventHotspot);
        SetCommandsAllowed(1);
        break;
    case 3079:
        SetCommandsAllowed(1);
        break;
    default:
        break;
    }
}
