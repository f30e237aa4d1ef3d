#pragma once
// The credits: full-screen pictures from "slide.txt", each with its audio,
// shown until its display time has passed or its audio has ended; a mouse
// press may jump to a row the table names, Esc or space end the show, and
// its end blacks out the palette and quits the game (4024).
//
// "slide.txt" columns: "picture" ("end" ends the show; "yss_ew" and
// "yss_nw" are kept loaded), "on mouse click" (row, -1 none), "picture
// display time" (seconds, -1 until the audio ends), "audio" ("yss02" is a
// sample, any other name a track; empty plays nothing).
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "APISounds.h"
#include "shell/GameScene.h"

class SlideShowScene : public GameScene, public MPersistent {
public:
    SlideShowScene();
    ~SlideShowScene() override;
    int32_t HandleEvent(VEvent &event) override;
    void Setup() override;
    void Cleanup() override;
    MPersistent &GetPersistentPart() override { return *this; }
    void Serialize() override {}
    void StartPictureTimer();

    int32_t GetPictureIndex() const { return m_nPictureIndex; }
    int32_t GetClickTarget() const { return m_nClickTarget; }
    int32_t IsBusy() const { return m_bBusy; }

private:
    void ShowPicture(const SString &name);
    void ReleasePicture();
    void StopMedia();
    // True for an event of the show that must not act now (see the .cpp).
    bool Ignored(int32_t id) const;

    SString m_sPictureName;
    SString m_sAudioName;
    int32_t m_bBusy = 0;
    // 1 from a press's jump until its own 3002 arrives: the one 3002 taken
    // while the show is changing picture.
    int32_t m_bJumping = 0;
    // 1 once the transition into the scene has ended (the keys may end the
    // show from then on), and once Esc or the space bar is ending it.
    int32_t m_bShown = 0;
    int32_t m_bEnding = 0;
    int32_t m_nPictureIndex = 0;
    int32_t m_nClickTarget = -1;
    APICResourceList m_cSlides;
    APISounds m_cSound;
    APIAnimation m_cEast;
    APIAnimation m_cNorth;
    bool m_bRegistered = false;
};
