// The steps (3001, n) of Lopkin's Raindance: the introduction with its
// dancers, movies and timed cues, the reading of the pattern and the start
// of play. Steps of a skippable sequence do nothing once the sequence was
// skipped or has ended (the skip timer no longer runs).
#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "LopkinsRaindance.h"
#include "Random.h"
#include "shell/SceneMedia.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

SAppEvent Step(int32_t n, int32_t third = kNotGiven) { return SAppEvent(3001, n, third, kNotGiven, SString()); }

}  // namespace

// Works as a chain: a step starts a movie, clip or timer and hands it the number of the step to
// follow. The steps in the first switch set up, clean up or begin play, and each returns there, so
// they work even when the skip timer is done.
void LopkinsRaindance::OnStep(int32_t step) {
    const bool running = !gSkipTimer.IsDone();
    const int32_t level = GetLevel();
    switch (step) {
    case 3002:
        StartSequence(3001, 3021);
        if (m_bIntroPending && (m_nIntroKind == 0 || m_nIntroKind == 2)) {
            // Indexed by position and giving the kind: position 0 gets kind 2, position 3 gets
            // kind 0. Placing has to come before LoadWiggle, which reads the stored kind and
            // place.
            static const int32_t kLineUp[4] = {2, 3, 1, 0};
            for (int32_t d = 0; d < 4; ++d) m_cDancers[d].Place(kLineUp[d], d, 4, 1);
            for (RaindanceDancer &dancer : m_cDancers) dancer.LoadWiggle();
            const char *movie = IsFastMachine() ? "yrda2035" : "yrdl2035";
            m_cIntroMovie.Set(SString(movie), 300, kNone, 227, 158, kNone, 0, kNone, -1);
            GameTrace::Line("movie %s", movie);
            m_cIntroMovie.Play(Step(3003));
        } else {
            StartIntroSpeech();
        }
        return;
    case 3021:
        m_cSound.Stop();
        m_nPairSync = m_nExitSync = m_nFlashStep = m_nPointStep = m_nBlinkCount = 0;
        m_cIntroMovie.Stop();
        m_cQuiltCover.Release();
        m_cUncoverSound.Stop();
        m_cInterludeMovie.Stop();
        m_cPortraitLight.Release();
        m_cMarker.Release();
        m_cBlinkPicture.Release();
        for (int32_t t : {3, 5, 7, 8, 9, 10, 11}) m_cTimers[t].Kill();
        m_bWiggleRunning = m_bInstructionsRunning = 0;
        // Clear also stops a dancer listening, so a wiggle cut short here posts no 3005.
        for (RaindanceDancer &dancer : m_cDancers) dancer.Clear();
        if (level != 2) ShowFilledCells();
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(3001, 3022);
        return;
    case 3022:
        StartSequence(3001, 3026);
        m_cBlinkPicture.Release();
        m_cTimers[3].Kill();
        if (level == 2) {
            // Level 2 has no reading: 3025 lands in the default of the second switch, which fires
            // the skip timer.
            PostAppEvent(3001, 3025);
        } else {
            m_nReadStep = 0;
            APIEvents::CancelPending(kEventHotspot);
            Speak("yrds1031", 3001, 3023);
        }
        return;
    case 3026:
        m_nPairSync = 0;
        m_cMarker.Release();
        m_cSound.Stop();
        m_cTimers[3].Kill();
        m_nReadStep = 0;
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(3001, 3027);
        return;
    case 3027:
        // Play begins.
        m_bIntroPending = 0;
        m_nIntroKind = 5;
        MarkNextCell();
        m_cTimers[0].StartIdle(30000, SAppEvent(3063, SString()), 0);
        m_cTimers[1].StartClickReset(10000, SAppEvent(3028, SString()));
        m_cTimers[2].Start(11000, SAppEvent(3030, SString()));
        SetCommandsAllowed(1);
        return;
    default:
        break;
    }
    // The rest belong to a running sequence.
    if (!running) return;
    switch (step) {
    case 3003:
        for (RaindanceDancer &dancer : m_cDancers) dancer.ShowPose();
        PostAppEvent(3001, 3006);
        break;
    case 3004: {
        // Stays set until 3005, so that 3007 can tell a wiggle is under way. The next wiggle is
        // timed from 3005, which keeps the turns from overlapping.
        m_bWiggleRunning = 1;
        int32_t r = PickRandom(0, 3);
        m_cDancers[r].Wiggle(3001, 3005, r);
        break;
    }
    case 3005:
        m_bWiggleRunning = 0;
        if (m_bIntroSpeechRunning) m_cTimers[3].Start(static_cast<uint32_t>(PickRandom(1000, 4000)), Step(3004));
        break;
    case 3006:
        StartIntroSpeech();
        break;
    case 3007:
        m_bIntroSpeechRunning = 0;
        // Timer 3 may still hold a coming 3004, which must not start another wiggle now. It then
        // repeats this step every 500 ms until the current wiggle ends: with 1200 ms left, 3008
        // follows after 1500 ms.
        m_cTimers[3].Kill();
        if (m_bWiggleRunning) m_cTimers[3].Start(500, Step(3007));
        else PostAppEvent(3001, 3008);
        break;
    case 3008:
        for (RaindanceDancer &dancer : m_cDancers) dancer.Clear();
        m_cInterludeMovie.Set(SString("yrda2039"), 300, kNone, 280, 161, kNone, 0, kNone, -1);
        GameTrace::Line("movie yrda2039");
        m_cInterludeMovie.Play(Step(3009));
        break;
    case 3009:
        PostAppEvent(3001, 3010);
        break;
    case 3010:
        m_nPairSync = 0;
        if (level != 2) ShowFilledCells();
        m_cQuiltCover.Release();
        m_cQuiltCover.Set(SString("yrda2020"), 560);
        m_cQuiltCover.Start(Step(3011), 560, kNone, kNone, kNone, 1);
        m_cUncoverSound.Play(Step(3011));
        break;
    case 3011:
        // The quilt picture and the uncovering sound both finish with 3011. The first arrival only
        // raises the count to 1, so the instructions wait for the slower of the two.
        if (++m_nPairSync < 2) break;
        m_nPairSync = 0;
        StartInstructions();
        break;
    case 3012:
    case 3015:
        if (!m_bInstructionsRunning) break;
        if (step == 3015) m_cMarker.Release();
        // Passes 1 to 4 light a portrait and the fifth hides the light. The timer repeats its own
        // step number, so a run keeps its order: 3012 with kind 0 shows frames 3, 4, 1, 2, while
        // 3015 shows 1, 2, 3, 4.
        if (++m_nFlashStep > 4) {
            m_nFlashStep = 0;
            m_cPortraitLight.Hide();
        } else {
            // The long instructions at levels 0 and 1 name the portraits in
            // another order when they flash them first.
            static const int32_t kLongOrder[4] = {3, 4, 1, 2};
            bool reordered = step == 3012 && (m_nIntroKind == 0 || m_nIntroKind == 3);
            int32_t frame = reordered ? kLongOrder[m_nFlashStep - 1] : m_nFlashStep;
            m_cPortraitLight.ShowFrame(550, frame);
            m_cTimers[9].Start(500, Step(step));
        }
        break;
    case 3013:
        if (!m_bInstructionsRunning) break;
        // Counts from 0: the marker stands at cells 0, 1, 2 and 3, and the fifth pass hides it and
        // resets the count.
        if (m_nPointStep > 3) {
            m_nPointStep = 0;
            m_cMarker.Hide();
        } else {
            ShowMarkerAt(m_nPointStep);
            m_cTimers[10].Start(500, Step(3013));
            ++m_nPointStep;
        }
        break;
    case 3014:
        if (m_bInstructionsRunning) MarkNextCell();
        break;
    case 3016:
        if (!m_bInstructionsRunning) break;
        m_cPortraitLight.Hide();
        MarkNextCell();
        break;
    case 3017:
        m_cPortraitLight.Release();
        m_cMarker.Release();
        m_bInstructionsRunning = 0;
        if (level == 2) Speak(m_cClipLists[0].NextName(), 3001, 3018);
        else PostAppEvent(3001, 3018);
        break;
    case 3018:
        if (m_nIntroKind != 0) {
            PostAppEvent(3001, 3020);
        } else {
            m_cBlinkPicture.Load();
            Speak("yrds1257", 3001, 3020);
            m_cTimers[3].Start(5000, Step(3019));
        }
        break;
    case 3019:
        // Odd counts show the picture and even ones take it away, so it appears at 1, 3 and 5 and
        // the blinking ends at 6. If the speech ends sooner, 3021 kills the timer and clears the
        // count.
        if (++m_nBlinkCount == 6) {
            m_nBlinkCount = 0;
            m_cBlinkPicture.Release();
        } else {
            if (m_nBlinkCount % 2) m_cBlinkPicture.ShowFrame();
            else m_cBlinkPicture.Release();
            m_cTimers[3].Start(500, Step(3019));
        }
        break;
    case 3023:
        m_cTimers[3].Start(500, Step(3024));
        break;
    case 3024:
        // Each clip posts 3024 again when it ends, making this a loop over the cells. The bound is
        // tested first because m_nReadStep indexes both arrays. With only cells 0 to 2 shown,
        // three names are read and the fourth pass goes on to the closing clip.
        if (m_nReadStep < kQuiltCells && m_nShown[m_nReadStep] && m_nPattern[m_nReadStep] >= 0) {
            PlayOnSceneSound(RaindanceNameClip(m_nPattern[m_nReadStep]), 3001, 3024);
            ShowMarkerAt(m_nReadStep);
            ++m_nReadStep;
        } else {
            MarkNextCell();
            m_nReadStep = 0;
            Speak(m_cClipLists[1].NextName(), 3001, 3025);
        }
        break;
    default:
        // 3020, 3025 and any other step end the sequence.
        gSkipTimer.FireNow();
        break;
    }
}
