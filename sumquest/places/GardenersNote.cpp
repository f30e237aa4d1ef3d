/*
 * Plays one reading of a note as a chain of app events: each step starts a clip, an animation or a
 * movie that carries the event of the next step. Read picks the entry and starts the chain,
 * HandleEvent moves it on, and the last step posts the caller's event. The global gWorkEvent is
 * filled anew before each clip or animation that takes it. Tables stay loaded from the first Read
 * until Cleanup.
 */
#include "GardenersNote.h"

#include "APIMovie.h"
#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "SCamera.h"
#include "shell/SceneMedia.h"
#include "shell/TableLookup.h"

GardenersNote::~GardenersNote() {
    delete m_pReadEvent;
    Unregister();
}

void GardenersNote::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void GardenersNote::KeepOnScreen(APIAnimation &animation) {
    SCamera *camera = GetAppCamera();
    float pan = camera ? camera->GetPosition() : 0.0f;
    // A pan of 0.5 adds 160 to x; the cast drops any fraction, and without a camera the picture
    // stays where it is.
    animation.SetX(animation.GetX() + static_cast<int32_t>(pan * 320));
}

void GardenersNote::Read(const SAppEvent *event) {
    // Starting over drops the event of the earlier reading unposted.
    delete m_pReadEvent;
    m_pReadEvent = nullptr;
    if (event) {
        m_pReadEvent = static_cast<SAppEvent *>(event->Clone());
        if (!m_pReadEvent) ShowAssertion(0, "m_cReadEvent", "GardenersNote", 160);
    }
    if (!m_bLoaded) {
        m_cCharacters.Load(SString("GNNoteCh.txt"));
        m_cEntries.Load(SString("GNNoteEn.txt"));
        if (m_cEntries.GetRowCount() < 1) ShowFatalError(0, "Table GNNoteEn.txt has no entry");
        // The picker works on row indices, so ten entries give 0 to 9; an empty table would give a
        // range ending at -1, hence the check before it.
        m_cPicker.Init(0, m_cEntries.GetRowCount() - 1, 1);
        m_bLoaded = true;
    }
    m_nEntry = m_cPicker.Next();
    // Registered once, whatever readings came before.
    APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
    m_cPicture.Release();
    const char *character = m_cEntries.GetStr("character", m_nEntry);
    // The entry names a character, and that character's row in the other table gives the picture.
    int32_t row = FindRowChecked(m_cCharacters, "GNNoteCh.txt", "character", character ? character : "");
    m_cPicture.Set(SString(m_cCharacters.GetStr("image", row)));
    m_cPicture.ShowFrame(90, m_cEntries.GetInt("frame", m_nEntry));
    KeepOnScreen(m_cPicture);
    GameTrace::Line("note %d", m_nEntry);
    gWorkEvent.Set(kEventNoteOpened, SString());
    PlayClip(gVoiceSound, "ygns5000", &gWorkEvent);
}

void GardenersNote::Cleanup() {
    Unregister();
    delete m_pReadEvent;
    m_pReadEvent = nullptr;
    m_cPicture.Release();
    if (m_bLoaded) {
        m_cCharacters.Unload();
        m_cEntries.Unload();
        // The picker goes with the tables, because its range was taken from their row count.
        m_cPicker.Release();
    }
    m_bLoaded = false;
}

int32_t GardenersNote::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < 1900 || a.mInt1 > 1905) return 1;
    switch (a.mInt1) {
    case kEventNoteOpened: {
        gWorkEvent.Set(kEventNoteSpoken, SString());
        const char *sound = m_cEntries.GetStr("sound", m_nEntry);
        StreamClip(gVoiceSound, sound ? sound : "", &gWorkEvent);
        break;
    }
    case kEventNoteSpoken:
        m_cPicture.Release();
        m_cPicture.Set(SString("ygna2110"), 1000);
        m_cPicture.ShowFrame();
        gWorkEvent.Set(kEventNoteShown, SString());
        PlayClip(gVoiceSound, "ygns5001", &gWorkEvent);
        break;
    case kEventNoteShown:
        // Cleared before the two starts below, since the animation and the clip both report
        // kEventNoteAnimated.
        m_nArrivals = 0;
        m_cPicture.Release();
        gSkipAnimation.Set(SString("ygna2110"), 1000);
        gWorkEvent.Set(kEventNoteAnimated, SString());
        gSkipAnimation.Start(gWorkEvent);
        PlayClip(gVoiceSound, "ygns2110", &gWorkEvent);
        break;
    case kEventNoteAnimated: {
        // The first of the two to end makes the count 1 and stops here; the second makes it 2 and
        // goes on.
        if (++m_nArrivals != 2) break;
        const char *who = m_cEntries.GetStr("retrieval character", m_nEntry);
        if (who && *who) {
            int32_t row = FindRowChecked(m_cCharacters, "GNNoteCh.txt", "character", who);
            const char *movie = m_cCharacters.GetStr(IsFastMachine() ? "animation" : "animation low-end", row);
            GameTrace::Line("movie %s", movie ? movie : "");
            gMovie.Set(SString(movie ? movie : ""), 4002, kNotGiven, m_cCharacters.GetInt("x", row),
                       m_cCharacters.GetInt("y", row), kNotGiven, 1, kNotGiven, -1);
            gMovie.Play(SAppEvent(kEventNoteDone, SString()));
        } else {
            // With nobody to fetch the note, the end is posted directly, so both ways finish in
            // the same case below.
            PostAppEvent(kEventNoteDone);
        }
        break;
    }
    case kEventNoteDone: {
        // The reading is over before the caller's event goes out, so IsReading is already 0 when
        // it arrives.
        Unregister();
        SAppEvent *done = m_pReadEvent;
        m_pReadEvent = nullptr;
        if (done) {
            APIEvents::Post(*done);
            delete done;
        }
        break;
    }
    default:
        break;
    }
    event.SetHandled();
    return 1;
}
