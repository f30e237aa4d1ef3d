/*
 * Chooses what the kitchen says when the child does nothing. The scene's steps decide which spoken
 * prompt is armed, the first cupcake press swaps it for the keep-counting one, and Prompt plays
 * whatever falls due. Reminders run as a loop in which the end of one clip starts the wait for the
 * next, and the ambient animation asks for its next wait in the same way.
 */
#include "KitchenIdlePrompter.h"

#include <string>

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "Random.h"
#include "shell/SceneMedia.h"

namespace {

// Two sorts of number share this list. kPrompt, kIdleDue, kRearmIdle, kAmbientDue and
// kRearmAmbient travel in mInt1 and say what has happened; the others travel in mInt2 and say what
// to play.
enum : int32_t {
    kPrompt = 5001,
    kPromptFirstTray = 5002,
    kPromptSecondTray = 5003,
    kPromptAdd = 5004,
    kPromptTakeAway = 5005,
    kPromptKeepCounting = 5006,
    kRearmIdle = 5007,
    kIdleDue = 5008,
    kReminderFixed = 5009,
    kReminderList = 5010,
    kRearmAmbient = 5011,
    kAmbientDue = 5012,
    kAmbientTurn = 5013,
};

const char *const kKeepCounting[] = {"ycks1039", "ycks1040", "ycks1041", "ycks1042", nullptr};
const char *const kAdd[] = {"ycks1098", "ycks1100", "ycks1372", "ycks1373", "ycks1374", "ycks1375", nullptr};
const char *const kTakeAway[] = {"ycks1376", "ycks1377", "ycks1378", "ycks1379", "ycks1099", "ycks1101", nullptr};
const char *const kReminders[] = {"ycks1027", "ycks1028", "ycks1029", "ycks1031",
                                  "ycks1032", "ycks1034", "ycks1037", "ycks1038", nullptr};
const char *const kAmbientClips[] = {"ynvs5050", "ynvs5051", "ynvs5052", "ynvs5053",
                                     "ynvs5054", "ynvs5055", "ynvs5056", "ynvs5057", nullptr};
const char *const kAmbientAnimations[2] = {"ycka2003", "ycka2002"};
const char *const kAmbientSounds[2] = {"ycks2003", "ycks2002"};

}  // namespace

KitchenIdlePrompter::KitchenIdlePrompter()
    : IdlePrompter({kPrompt, kIdleDue, kRearmIdle, kAmbientDue, kRearmAmbient, kReminderFixed, kAmbientTurn, 0, 0},
                   {kIdleMs, Reset::kAnyInput, kAmbientMs, Reset::kClick}),
      m_cKeepCounting(kKeepCounting),
      m_cAdd(kAdd),
      m_cTakeAway(kTakeAway),
      m_cReminders(kReminders),
      m_cAmbients(kAmbientClips) {
    m_cPair.Init(0, 1, 1);
}

void KitchenIdlePrompter::OnSceneStep(int32_t id, int32_t) {
    switch (id) {
    case 3025:
        KillPrompt();
        break;
    case 3028:
    case 3029:
        // A counting prompt sets m_bArmed so that a cupcake press can replace it. The add and
        // take-away prompts clear it, and cupcake presses then leave them alone.
        RestartTimers();
        m_bArmed = 1;
        ArmPrompt(id == 3028 ? kPromptFirstTray : kPromptSecondTray);
        break;
    case 3030:
    case 3031:
        RestartTimers();
        m_bArmed = 0;
        ArmPrompt(id == 3030 ? kPromptAdd : kPromptTakeAway);
        break;
    default:
        break;
    }
}

void KitchenIdlePrompter::OnInput(VEvent &event) {
    if (event.GetType() != kEventHotspot) return;
    auto &h = static_cast<SHotspotEvent &>(event);
    if (h.mKind == kHotspotPressed && m_bArmed && h.mName.GetLength() >= 7 &&
        std::string(h.mName.c_str()).rfind("cupcake", 0) == 0) {
        // Clearing the flag makes this happen once for each counting prompt: later presses do not
        // arm the prompt again.
        m_bArmed = 0;
        ArmPrompt(kPromptKeepCounting);
    }
}

void KitchenIdlePrompter::Prompt(const SAppEvent &event) {
    GameTrace::Line("prompt %d %d", event.mInt1, event.mInt2);
    switch (event.mInt1) {
    case kPrompt:
        switch (event.mInt2) {
        case kPromptFirstTray: StreamClip(gVoiceSound, "ycks1096", nullptr); break;
        case kPromptSecondTray: StreamClip(gVoiceSound, "ycks1097", nullptr); break;
        case kPromptAdd: m_cAdd.PlayNext(nullptr); break;
        case kPromptTakeAway: m_cTakeAway.PlayNext(nullptr); break;
        case kPromptKeepCounting: m_cKeepCounting.PlayNext(nullptr); break;
        default: break;
        }
        break;
    case kRearmIdle:
        ArmIdle(kIdleMs, event.mInt2);
        break;
    case kIdleDue:
        // The two kinds of reminder take turns: the fixed clip asks for kReminderList after it, a
        // clip of the list asks for kReminderFixed, and kRearmIdle hands that choice to the next
        // idle wait.
        if (event.mInt2 == kReminderFixed) {
            SAppEvent next = Due(kRearmIdle, kReminderList);
            StreamClip(gVoiceSound, "ycks6005", &next);
        } else if (event.mInt2 == kReminderList) {
            SAppEvent next = Due(kRearmIdle, kReminderFixed);
            m_cReminders.PlayNext(&next);
        }
        break;
    case kRearmAmbient:
        ArmAmbient();
        break;
    case kAmbientDue:
        if (event.mInt2 != kAmbientTurn) break;
        if (m_bLevel3 && PickRandom(0, 1) == 1) {
            // Two draws use up one pass of the picker: the sound is always
            // the other index's.
            int32_t i = m_cPair.Next();
            // Index 0 shows ycka2003, and the second draw then gives ycks2002 as its sound. The
            // next ambient wait hangs on the end of the animation, as the sound carries no event.
            m_cAmbient.Set(SString(kAmbientAnimations[i]));
            m_cAmbient.Start(SAppEvent(kRearmAmbient, SString()), 9000);
            GameTrace::Line("ambient %s", kAmbientAnimations[i]);
            int32_t j = m_cPair.Next();
            PlayClip(gVoiceSound, kAmbientSounds[j], nullptr);
        } else {
            PlayAmbientClip(m_cAmbients);
        }
        break;
    default:
        break;
    }
}
