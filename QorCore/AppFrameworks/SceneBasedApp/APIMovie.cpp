/*
 * Prepares Smacker movies and hands them to the movie manager. Set resolves the name and settles
 * whether the movie is a loose file or a pod entry, CreateObject wraps the result in an object,
 * and a play call starts that object and lets go of it. What remains in the handle is the movie's
 * id, from which the control calls build a temporary key for the manager to match. A stop frame
 * that finds no movie yet waits in the handle and is tried again on play and resume.
 */
#include "APIMovie.h"

#include "APISounds.h"
#include "PlatformServices.h"
#include "SCompositor.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SMovieManager.h"
#include "SPaletteManager.h"
#include "SResourceManager.h"
#include "SSmackerMovie.h"
#include "SSmackerMovieParasite.h"
#include "SSoundManager.h"
#include "host/smacker.h"

int32_t APIMovies::sPreload = 0;
int32_t APIMovies::sFlags = 0;

void APIMovies::StopAll() {
    if (SMovieManager *m = GetAppMovieManager()) m->StopAll(0);
}

APIMovie::APIMovie() = default;

APIMovie::~APIMovie() {
    Stop();
    if (mObject) {
        // Opened, never started: the object gives the file back and drops
        // its events; the movie, detached first so that closing it spares
        // the object, goes after it.
        SSmackerMovie *movie = mObject->GetMovie();
        if (movie) movie->SetCallback(nullptr);
        mObject->SetDeliverEvent(0);
        delete mObject;
        delete movie;
        mObject = nullptr;
    }
    // CreateObject clears mFile when the object takes the file over, so this releases only a file
    // that Set found and no object received.
    if (mFileKept && mFile && gResourceManager) gResourceManager->ReleaseFile(mFile);
    mFile = nullptr;
    delete mPendingStopEvent;
}

void APIMovie::Set(const SString &name, int32_t depth, int32_t scale, int32_t x, int32_t y, int32_t openFlags,
                   int32_t offscreen, int32_t extraBuffer, int32_t preOpen) {
    mDepth = depth;
    mScale = scale;
    mX = x;
    mY = y;
    // The marker must be replaced before the flags are combined: 0x7FFFFFFE has bits 1 to 30 set
    // and would switch on nearly every option.
    mOpenFlags = (openFlags == kNotGiven ? 0 : openFlags) | APIMovies::GetDefaultFlags();
    mOffscreen = offscreen == kNotGiven ? 0 : offscreen;
    // The cast in CreateObject turns -1 into 0xFFFFFFFF.
    mExtraBuffer = extraBuffer == kNotGiven ? -1 : extraBuffer;
    mPreOpen = preOpen;
    if (mPreOpen != -1) mOpenFlags |= SMACK_FRAME_RATE;
    mName = WithDefaultExtension(name, ".smk");
    // The lookup name is kept apart because mName is overwritten with the path below, and for a
    // pod entry that path is just "VFile". A replay has to search by this name.
    mEntryName = mName;
    // Set may be called again before the movie was made, so a file held from the earlier call goes
    // back before the fields are cleared.
    if (mFileKept && mFile && gResourceManager) gResourceManager->ReleaseFile(mFile);
    mFile = nullptr;
    mFileKept = 0;
    VFile *file = FindMovieFile();
    mName = file->GetPath();
    if (!(mName == "VFile")) {
        // A loose file: opened by its full path.
        gResourceManager->ReleaseFile(file);
        mFileKept = 0;
        mFile = nullptr;
    } else {
        mFileKept = 1;
        mFile = file;
    }
}

VFile *APIMovie::FindMovieFile() {
    VFile *file = gResourceManager ? gResourceManager->FindFile(mEntryName) : nullptr;
    if (!file) ShowFatalError(0, ConcatText(SString("File not found:"), mEntryName.c_str()).c_str());
    return file;
}

void APIMovie::CreateObject() {
    SPaletteManager *palettes = GetAppPaletteManager();
    // A movie in a pod played again: the file went with the last movie, so
    // the entry is opened anew.
    if (mFileKept && !mFile) mFile = FindMovieFile();
    VFile *file = mFileKept ? mFile : nullptr;
    if (file) {
        // The entry's first byte: a read of nothing puts the pod file there.
        file->Seek(0, kVFileFromStart);
        file->Read(nullptr, 0);
    }
    mObject = new SSmackerMovieParasite(mName, GetAppEventManager(), GetAppCompositor(),
                                        palettes ? &palettes->GetCurrentTable() : nullptr, GetAppSoundManager(),
                                        static_cast<uint32_t>(mOpenFlags), mOffscreen,
                                        static_cast<uint32_t>(mExtraBuffer), file, mPreOpen);
    // The object gives the file back from now on.
    mFile = nullptr;
    // The id is read at once, since the play call drops the pointer and later calls have nothing
    // else to find the movie by.
    mMovieId = mObject->GetMovieId();
}

void APIMovie::Open() {
    if (mObject) return;
    // The flag stays in mOpenFlags for later plays of this handle too, until Set builds the flags
    // anew.
    mOpenFlags |= SMACK_PRELOAD_ALL;
    CreateObject();
}

void APIMovie::Play(const VEvent &event, int32_t depth, int32_t scale, int32_t x, int32_t y) {
    PlayWithOpenFlag(event, depth, scale, x, y, APIMovies::GetDefaultOpenFlag());
}

// An object made earlier by Open is used as it is, and then preload has no effect.
void APIMovie::PlayWithOpenFlag(const VEvent &event, int32_t depth, int32_t scale, int32_t x, int32_t y,
                                int32_t preload) {
    if (!mObject) {
        if (preload) mOpenFlags |= SMACK_PRELOAD_ALL;
        CreateObject();
    }
    // A given value is also stored and becomes the default of the next play. After a play at x 40,
    // one without x starts at 40 again; a scale that was never given becomes 100 and is stored as
    // such.
    auto pick = [](int32_t given, int32_t &stored, int32_t fallback) {
        if (given != kNotGiven) stored = given;
        if (stored == kNotGiven) stored = fallback;
        return stored;
    };
    depth = pick(depth, mDepth, 0);
    scale = pick(scale, mScale, 100);
    x = pick(x, mX, 0);
    y = pick(y, mY, 0);
    // Records the handle's last command, not the movie's state: a movie that ends by itself leaves
    // this at 1.
    mPlaying = 1;
    // Start comes before ApplyStopFrame, which can only reach a movie that the manager already
    // knows. The pointer is then cleared without a delete, because the object no longer belongs to
    // the handle.
    mObject->Start(event, x, y, depth, scale);
    ApplyStopFrame();
    mObject = nullptr;
}

void APIMovie::GoToFrame(int32_t frame) {
    if (SMovieManager *m = GetAppMovieManager()) m->GoToFrame(SSmackerMovieParasite(mMovieId), frame);
}

void APIMovie::Pause() {
    if (SMovieManager *m = GetAppMovieManager()) m->Pause(SSmackerMovieParasite(mMovieId));
    mPlaying = 0;
}

void APIMovie::Resume() {
    ApplyStopFrame();
    if (SMovieManager *m = GetAppMovieManager()) m->Resume(SSmackerMovieParasite(mMovieId));
    mPlaying = 1;
}

void APIMovie::Skip() {
    if (SMovieManager *m = GetAppMovieManager()) m->StopMatching(SSmackerMovieParasite(mMovieId), 1);
    mPlaying = 0;
}

void APIMovie::Stop() {
    if (SMovieManager *m = GetAppMovieManager()) m->StopMatching(SSmackerMovieParasite(mMovieId), 0);
    mPlaying = 0;
}

void APIMovie::StopAtFrame(int32_t frame, const VEvent &event) {
    mPendingStopFrame = frame;
    // A new request replaces one that has not reached a movie, so the old clone, still owned here,
    // is deleted.
    delete mPendingStopEvent;
    mPendingStopEvent = IsNoneEvent(event) ? nullptr : event.Clone();
    ApplyStopFrame();
}

void APIMovie::ApplyStopFrame() {
    if (mPendingStopFrame == -1) return;
    SMovieManager *m = GetAppMovieManager();
    SSmackerMovie *movie = m ? m->FindMovie(SSmackerMovieParasite(mMovieId)) : nullptr;
    // The request stays pending when no movie is found, so a stop frame may be set before the
    // movie plays.
    if (!movie || !movie->GetCallback()) return;
    static_cast<SSmackerMovieParasite *>(movie->GetCallback())->SetStopFrame(mPendingStopFrame, mPendingStopEvent);
    mPendingStopFrame = -1;
    // The clone was passed on, not copied. Clearing the pointer keeps the destructor and the next
    // StopAtFrame from deleting an event that the object now holds.
    mPendingStopEvent = nullptr;
}

int32_t APIMovie::IsStoppedAtFrame() {
    SMovieManager *m = GetAppMovieManager();
    return m ? m->IsStoppedAtFrame(SSmackerMovieParasite(mMovieId)) : 0;
}

// The answer is also 0 without a movie manager, so 0 alone does not prove that a movie is running.
int32_t APIMovie::IsFinished() {
    SMovieManager *m = GetAppMovieManager();
    return m ? m->IsFinished(SSmackerMovieParasite(mMovieId)) : 0;
}

int32_t APIMovie::GetCurrentFrame() {
    SMovieManager *m = GetAppMovieManager();
    SSmackerMovie *movie = m ? m->FindMovie(SSmackerMovieParasite(mMovieId)) : nullptr;
    return movie ? movie->GetCurrentFrame() : 0;
}
