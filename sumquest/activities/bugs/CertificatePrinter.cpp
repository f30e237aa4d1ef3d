/*
 * Runs the certificate page as a chain of events: Show puts up the pictures and starts the praise,
 * and each clip carries the event that makes HandleEvent start the next step. Commands are allowed
 * once the talking is over, and from then on a reminder repeats. A press closes the page, printing
 * first if it was on the print button, and Close then posts the event that Show was given.
 * Printing builds its own lines of glyphs and leaves those on screen alone.
 */
#include "CertificatePrinter.h"

#include "APIPrintJob.h"
#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "shell/PlayerFiles.h"
#include "shell/SceneMedia.h"

namespace {

const char *const kScreenPage[3] = {"ybce1689", "ybce1690", "ybce1691"};
const char *const kColourPage[3] = {"ybce1692", "ybce1693", "ybce1694"};
const char *const kGreyPage[3] = {"ybce1695", "ybce1696", "ybce1697"};
const char *const kPraise[3] = {"ybcs6002", "ybcs6003", "ybcs6004"};
const char *const kAfterPraise[3] = {"ybcs1547", "ybcs1548", "ybcs1549"};
const int32_t kDateCentre[3] = {775, 775, 800};

// Letters, months, digits and the comma: on screen and on paper.
const char *const kScreenGlyphs[3] = {"ybca1086", "ybca1088", "ybca1090"};
const char *const kPrintGlyphs[3] = {"ybca1087", "ybca1089", "ybca1091"};

// Keeps the level usable as an index into the three-entry tables: -1 becomes 0 and 7 becomes 2.
int32_t Level(int32_t level) { return level < 0 ? 0 : level > 2 ? 2 : level; }

// The width of a glyph's frame, from a handle started only to load it.
int32_t FrameWidth(const char *picture, int32_t frame) {
    APIAnimation glyph;
    glyph.Set(SString(picture), kNotGiven, frame, frame);
    glyph.Start(gNoneEvent);
    int32_t width = glyph.GetFrameWidth(frame);
    glyph.Release();
    return width;
}

}  // namespace

CertificatePrinter::~CertificatePrinter() {
    delete m_pPending;
    // The handler is removed only while an event manager still exists, as this object may outlive
    // it.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void CertificatePrinter::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void CertificatePrinter::Show(const SAppEvent &event, int32_t level) {
    delete m_pPending;
    // The page keeps its own copy, because the event is posted only at closing, when the caller's
    // may be gone. A copy left from an earlier opening is deleted first.
    m_pPending = static_cast<SAppEvent *>(event.Clone());
    if (!m_pPending) ShowAssertion(0, "mEvent", "BugCollecting", 588);
    m_nLevel = Level(level);
    GameTrace::Line("certificate %d", m_nLevel);
    m_cHotspots.Load(SString("BCCertif.hot"));
    m_bHotspotsLoaded = true;
    // The group is saved before the switch to group 0, so that CloseQuietly can end group 0 and
    // then put the scene's group back.
    m_nSavedGroup = APIAnimations::GetDefaultGroup();
    SetCurrentGroup(0);
    APIEvents::AddHandler(this, 200);
    m_bRegistered = true;
    m_cPage.Set(SString(kScreenPage[m_nLevel]), 50);
    m_cPage.ShowFrame();
    // Kind 2 stands for no printer here: the button's animation is left out and its hotspot turned
    // off.
    if (GetPrinterKind() != 2) {
        ShowPrintingAnimation(49, 331, 328);
        m_cHotspots.EnableHotspot(SString("print"));
    } else {
        m_cHotspots.DisableHotspot(SString("print"));
    }
    ShowName();
    ShowDate();
    SAppEvent next(kEventPraiseDone, SString());
    StreamClip(gVoiceSound, kPraise[m_nLevel], &next);
}

void CertificatePrinter::CloseQuietly() {
    // Makes a second call, or one with no page open, do nothing.
    if (!m_bRegistered) return;
    Unregister();
    KillGroup(0);
    for (APIAnimation &glyph : m_cNameGlyphs) glyph.Release();
    for (APIAnimation &glyph : m_cDateGlyphs) glyph.Release();
    m_cPage.Release();
    HidePrintingAnimation();
    SetCurrentGroup(m_nSavedGroup);
    if (m_bHotspotsLoaded) m_cHotspots.Unload();
    m_bHotspotsLoaded = false;
    delete m_pPending;
    m_pPending = nullptr;
    GameTrace::Line("closed certificate");
}

void CertificatePrinter::Close() {
    SetCommandsAllowed(0);
    SetNetCursor();
    SAppEvent *pending = m_pPending;
    // The event is taken out of the member first, since CloseQuietly deletes whatever it finds
    // there. It is posted last, when the page is gone and the scene's group is current again.
    m_pPending = nullptr;
    CloseQuietly();
    if (pending) {
        APIEvents::Post(*pending);
        delete pending;
    }
}

void CertificatePrinter::OnHotspotPress(const SString &name) {
    if (name == "print") {
        Print(m_nLevel);
        Close();
    } else if (!(name == "certificate")) {
        // A press on the page itself, "certificate", leaves it open; any other name closes it.
        Close();
    }
}

int32_t CertificatePrinter::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotPressed) {
            APIEvents::CancelPending(kEventHotspot);
            SString name = h.mName;
            GameTrace::Line("press %s on certificate", name.c_str());
            OnHotspotPress(name);
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    // Only this page's own range of ids is dealt with; other application events go on unhandled.
    if (a.mInt1 < 1000 || a.mInt1 > 1999) return 1;
    switch (a.mInt1) {
    case kEventPraiseDone: {
        // Without a printer the second clip leads straight to ready. With one, a further clip
        // comes in between.
        SAppEvent next(GetPrinterKind() == 2 ? kEventCertificateReady : kEventAfterPraiseDone, SString());
        StreamClip(gVoiceSound, kAfterPraise[m_nLevel], &next);
        break;
    }
    case kEventAfterPraiseDone:
        if (GetPrinterKind() == 2) {
            PostAppEvent(kEventCertificateReady);
        } else {
            SAppEvent next(kEventCertificateReady, SString());
            StreamClip(gVoiceSound, "ybcs1550", &next);
        }
        break;
    case kEventCertificateReady:
        // Commands stay off until the clips are through. The fall-through then starts the first
        // wait for the reminder.
        SetCommandsAllowed(1);
        [[fallthrough]];
    case kEventCertificateArm:
        m_cReminderTimer.StartClickReset(10000, SAppEvent(kEventCertificateReminder, SString()));
        break;
    case kEventCertificateReminder: {
        // The clip's end arms the timer again, so the wait is counted from the end of the reminder
        // and not from its start.
        SAppEvent next(kEventCertificateArm, SString());
        StreamClip(gVoiceSound, "ynvs832", &next);
        break;
    }
    default:
        break;
    }
    event.SetHandled();
    return 1;
}

void CertificatePrinter::ShowName() {
    BuildNameLine(GetPlayerName().c_str(), m_cNameLine);
    for (int32_t i = 0; i < m_cNameLine.count; ++i) {
        // Gaps leave their animation slot unset; the slot number stays equal to the place in the
        // line.
        if (!m_cNameLine.frame[i]) continue;
        m_cNameGlyphs[i].Set(SString(kScreenGlyphs[0]), kNotGiven, m_cNameLine.frame[i], m_cNameLine.frame[i]);
        m_cNameGlyphs[i].ShowFrame();
    }
    LayOutGlyphLine(
        m_cNameLine,
        [](GlyphLine::Picture picture, int32_t frame) { return FrameWidth(kScreenGlyphs[picture], frame); }, 10,
        320, true);
    // The letters can be placed only now, as each x depends on the widths of the whole line.
    for (int32_t i = 0; i < m_cNameLine.count; ++i) {
        if (!m_cNameLine.frame[i]) continue;
        m_cNameGlyphs[i].SetX(m_cNameLine.x[i]);
        m_cNameGlyphs[i].SetY(210);
    }
}

void CertificatePrinter::ShowDate() {
    // The month is counted from 0, while the month pictures start at frame 1.
    BuildDateLine(GetCurrentYear(), GetCurrentMonth() + 1, GetCurrentDay(), m_cDateLine);
    LayOutGlyphLine(
        m_cDateLine,
        [](GlyphLine::Picture picture, int32_t frame) { return FrameWidth(kScreenGlyphs[picture], frame); }, 10,
        297, false);
    // A date has 10 glyphs at most: month, gap, two digits, comma, gap and four digits, well
    // within the 16 slots.
    for (int32_t i = 0; i < m_cDateLine.count && i < 16; ++i) {
        if (!m_cDateLine.frame[i]) continue;
        APIAnimation &glyph = m_cDateGlyphs[i];
        glyph.Set(SString(kScreenGlyphs[m_cDateLine.picture[i]]), 49, m_cDateLine.frame[i], m_cDateLine.frame[i]);
        glyph.ShowFrame();
        glyph.SetX(m_cDateLine.x[i]);
        glyph.SetY(303);
    }
}

void CertificatePrinter::PrintName(APIPrintJob &job, int32_t centre) {
    // A line of its own, so that NameLine keeps the positions on screen.
    GlyphLine line;
    BuildNameLine(GetPlayerName().c_str(), line);
    LayOutGlyphLine(
        line, [](GlyphLine::Picture picture, int32_t frame) { return FrameWidth(kPrintGlyphs[picture], frame); }, 25,
        centre, true);
    for (int32_t i = 0; i < line.count; ++i)
        if (line.frame[i]) job.DrawAnimationFrame(SString(kPrintGlyphs[0]), line.x[i], 400, line.frame[i]);
}

void CertificatePrinter::PrintDate(APIPrintJob &job) {
    GlyphLine line;
    BuildDateLine(GetCurrentYear(), GetCurrentMonth() + 1, GetCurrentDay(), line);
    LayOutGlyphLine(
        line, [](GlyphLine::Picture picture, int32_t frame) { return FrameWidth(kPrintGlyphs[picture], frame); }, 25,
        kDateCentre[m_nLevel], true);
    for (int32_t i = 0; i < line.count; ++i)
        if (line.frame[i])
            job.DrawAnimationFrame(SString(kPrintGlyphs[line.picture[i]]), line.x[i], 700, line.frame[i]);
}

void CertificatePrinter::Print(int32_t level) {
    // Stored before anything is drawn, because PrintDate takes the date's centre from m_nLevel.
    m_nLevel = Level(level);
    // Kind 1 gets the grey page, every other kind the colour one.
    const char *name = GetPrinterKind() == 1 ? kGreyPage[m_nLevel] : kColourPage[m_nLevel];
    GameTrace::Line("print %s", name);
    APIAnimation page;
    page.Set(SString(name), kNotGiven, 1, 1);
    // Started without an event, just so that the frame's size can be read below.
    page.Start(gNoneEvent);
    {
        // The page lies at 0, 0: its right and bottom edges are its size.
        int32_t width = page.GetFrameWidth(1), height = page.GetFrameHeight(1);
        APIPrintJob job(width, height, 2);
        // The page goes first; the name and the date are drawn over it.
        job.DrawAnimationFrame(SString(name), 0, 0, 1);
        PrintName(job, width / 2);
        PrintDate(job);
        job.Print();
    }
    // The job has ended with the inner block, so the page is let go only after it.
    page.Release();
}
