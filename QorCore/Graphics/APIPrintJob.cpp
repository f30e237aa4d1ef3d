/*
 * Composes a page in an off-screen canvas and sends it to the printer. Both constructors go
 * through Init, which opens the printer before it creates the canvas and palette; if that fails,
 * all three pointers are left null, and the later methods test for this and do nothing. Print adds
 * the closing picture through the same DrawAnimationFrame that callers use, so it lands over
 * whatever was drawn there before.
 */
#include "APIPrintJob.h"

#include "APIAnimation.h"
#include "PMemory.h"
#include "PlatformServices.h"
#include "SAnimation.h"
#include "SEventManager.h"
#include "SOSBuffer.h"
#include "SPaletteManager.h"
#include "SPrinter.h"
#include "SResourceManager.h"

APIPrintJob::APIPrintJob(int32_t width, int32_t height, int32_t orientation) { Init(width, height, orientation); }

APIPrintJob::APIPrintJob(int32_t orientation) {
    SOSBuffer *screen = GetAppBackBuffer();
    // Without a back buffer the page falls back to 640 by 480 and stays blank.
    Init(screen ? screen->GetWidth() : 640, screen ? screen->GetHeight() : 480, orientation);
    if (screen && m_pPrinter && m_pCanvas) {
        screen->Lock();
        m_pCanvas->Lock();
        screen->CopyTo(*m_pCanvas);
        m_pCanvas->Unlock();
        screen->Unlock();
    }
}

APIPrintJob::~APIPrintJob() {
    // The canvas was built on the printer, so it goes first. After a failed Init these are null
    // and delete does nothing.
    delete m_pCanvas;
    delete m_pPrinter;
    delete m_pPalette;
}

void APIPrintJob::Init(int32_t width, int32_t height, int32_t orientation) {
    ScavengeMemory(3072000);
    SOSBuffer *screen = GetAppBackBuffer();
    SFrame *frame = screen && screen->GetDevice() ? screen->GetDevice()->GetFrame() : nullptr;
    m_pPrinter = new SPrinter;
    m_pPrinter->SetOrientation(orientation);
    if (m_pPrinter->Create(frame, SRect(0, 0, 0, 0)) != 0) {
        ShowAlert(kStrCannotOpenPrinter, "");
        delete m_pPrinter;
        m_pPrinter = nullptr;
        return;
    }
    int32_t h = 0;
    {
        // The inner block destroys the temporary animation before the canvas is allocated.
        APIAnimation copyright;
        copyright.Set(SString("copyrite"));
        copyright.Load();
        h = copyright.GetFrameHeight(1);
    }
    // The extra rows make room for the "copyrite" picture: a height of 480 and a 20-row picture
    // ask for 502, two rows to spare.
    m_pCanvas = new SOSBuffer(m_pPrinter, SRect(0, 0, width, height + h + 2));
    m_pCanvas->Lock();
    m_pCanvas->Clear(255);
    m_pCanvas->Unlock();
    m_nOrientation = orientation;
    m_pPalette = new SPaletteTable(256, 0);
    if (SPaletteManager *palettes = GetAppPaletteManager()) m_pPalette->CopyFrom(palettes->GetCurrentTable());
}

void APIPrintJob::DrawAnimationFrame(const SString &name, int32_t x, int32_t y, int32_t frame) {
    if (!m_pPrinter || !m_pCanvas) return;
    SAnimationCels *cels =
        new SAnimationCels(name, frame, frame, GetAppEventManager(), nullptr, gResourceManager, m_pPalette, 0);
    cels->Load();
    cels->Play(frame, frame, 1, 0, 100, x, y, 0, 0, 1.0f, nullptr);
    cels->Tick(0, 1000);
    // The cels were given this same table, so the printer takes it after they have loaded and
    // ticked.
    m_pPrinter->SetPalette(*m_pPalette);
    SSprite *base = cels->GetBaseSprite(), *sprite = cels->GetFrameSprite();
    if (base && sprite) {
        base->Lock();
        sprite->Lock();
        m_pCanvas->Lock();
        // The sprite's origin lands on (x, y): with origin (10, 5), drawing at (100, 50) puts the
        // left edge at 90 and the top at 45.
        SRect rect(x - sprite->GetOriginX(), y - sprite->GetOriginY(), x + sprite->GetWidth() - sprite->GetOriginX(),
                   y + sprite->GetHeight() - sprite->GetOriginY());
        // The frame is cut to the canvas on every side, not only at its left
        // and top edges, so a frame reaching past the canvas writes nothing
        // outside it.
        rect.Intersect(SRect(0, 0, m_pCanvas->GetWidth() - 1, m_pCanvas->GetHeight() - 1));
        if (rect.right >= rect.left && rect.bottom >= rect.top) {
            base->DrawAll(m_pCanvas->GetBits(), m_pCanvas->GetStride(), m_pCanvas->GetHeight(), rect);
            sprite->DrawAll(m_pCanvas->GetBits(), m_pCanvas->GetStride(), m_pCanvas->GetHeight(), rect);
        }
        m_pCanvas->Unlock();
        sprite->Unlock();
        base->Unlock();
    }
    cels->Release();
    delete cels;
}

int32_t APIPrintJob::Print() {
    if (!m_pPrinter || !m_pCanvas || !SPrinter::HasDefaultPrinter()) return 0;
    int32_t b = 0, d = 0;
    {
        APIAnimation copyright;
        copyright.Set(SString("copyrite"));
        copyright.Load();
        b = copyright.GetFrameWidth(1);
        d = copyright.GetFrameHeight(1);
    }
    // On a 640-wide canvas a 100-wide picture starts at 320 - 50 = 270.
    DrawAnimationFrame(SString("copyrite"), m_pCanvas->GetWidth() / 2 - b / 2, m_pCanvas->GetHeight() - d, 1);
    if (m_pPrinter->Print(*m_pCanvas, nullptr) != 0) {
        ShowAlert(kStrCannotOpenPrinter, "");
        return 0;
    }
    return 1;
}
