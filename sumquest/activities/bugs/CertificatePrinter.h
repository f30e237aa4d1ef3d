#pragma once
// The certificate page of Bug Collecting: the level's page with the
// player's name in letter pictures and the day's date in number pictures,
// a spoken praise and, with a printer, a print button. While open it is a
// handler of its own above the scene; closing it posts the event it was
// opened with. It also prints the certificate: the level's page for the
// printer's kind with the name and the date drawn on it.
#include <cstdint>

#include "APIAnimation.h"
#include "CertificateLayout.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "STimers.h"

enum : int32_t {
    kEventPraiseDone = 1001,
    kEventAfterPraiseDone = 1002,
    kEventCertificateReady = 1003,
    kEventCertificateArm = 1004,
    kEventCertificateReminder = 1005,
};

class CertificatePrinter : public VEventHandler {
public:
    CertificatePrinter() = default;
    ~CertificatePrinter() override;
    int32_t HandleEvent(VEvent &event) override;

    void Show(const SAppEvent &event, int32_t level);
    void Close();
    // Closes an open page at once, posting nothing (the scene is being
    // left).
    void CloseQuietly();
    void OnHotspotPress(const SString &name);
    void Print(int32_t level);
    int32_t IsOpen() const { return m_bRegistered; }

    // Where the glyphs of the page on screen stand (tests look).
    const GlyphLine &NameLine() const { return m_cNameLine; }
    const GlyphLine &DateLine() const { return m_cDateLine; }

private:
    void ShowName();
    void ShowDate();
    void PrintName(class APIPrintJob &job, int32_t centre);
    void PrintDate(class APIPrintJob &job);
    void Unregister();

    SAppEvent *m_pPending = nullptr;
    int32_t m_nLevel = 0;
    APIHotspotSet m_cHotspots;
    APIAnimation m_cPage;
    int32_t m_nSavedGroup = 2;
    APITimer m_cReminderTimer;
    APIAnimation m_cNameGlyphs[GlyphLine::kMaxGlyphs];
    APIAnimation m_cDateGlyphs[16];
    GlyphLine m_cNameLine;
    GlyphLine m_cDateLine;
    bool m_bRegistered = false;
    bool m_bHotspotsLoaded = false;
};
