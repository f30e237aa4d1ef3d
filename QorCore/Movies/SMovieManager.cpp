/*
 * Every lookup by key goes through a movie's callback object, so a movie without one is never
 * found, counted or stopped here. Stopping a movie only sets its finished flag; it stays listed,
 * and still matches its key, until the next Service call unlinks and deletes it. The list owns its
 * movies, and the destructor deletes those that are left.
 */
#include "SMovieManager.h"

#include "PlatformServices.h"
#include "SSmackerMovie.h"
#include "VMediaCallback.h"

namespace {
SMovieManager *sAppMovieManager = nullptr;
}  // namespace

SMovieManager *GetAppMovieManager() { return sAppMovieManager; }
void SetAppMovieManager(SMovieManager *manager) { sAppMovieManager = manager; }

SMovieManager::~SMovieManager() {
    if (!mMovies.IsEmpty()) DebugTrace("Didn't empty movie list, hope it was empty!\n");
    while (!mMovies.IsEmpty()) delete mMovies.PopHead();
    // Only the registered manager clears the pointer, so destroying another one leaves the
    // registration alone.
    if (sAppMovieManager == this) sAppMovieManager = nullptr;
}

int32_t SMovieManager::HasMovies() { return mMovies.IsEmpty() ? 0 : 1; }

void SMovieManager::AddMovie(SSmackerMovie *movie) { mMovies.AddTail(movie); }

void SMovieManager::RemoveMovie(SSmackerMovie *movie) {
    // The lookup must come before the delete, because Equals compares the player movie, which
    // deletion closes.
    mMovies.RemoveNode(mMovies.FindIf([movie](SSmackerMovie *m) { return m->Equals(*movie) != 0; }));
    delete movie;
}

void SMovieManager::Service() {
    auto *n = mMovies.GetHead();
    while (n) {
        // Read before RemoveMovie, which takes this node out of the list.
        auto *next = n->next;
        if (n->data->IsFinished()) RemoveMovie(n->data);
        n = next;
    }
}

SSmackerMovie *SMovieManager::FindMovie(const VMediaCallback &key) {
    for (auto *n = mMovies.GetHead(); n; n = n->next)
        if (n->data->GetCallback() && n->data->GetCallback()->Matches(key)) return n->data;
    return nullptr;
}

void SMovieManager::StopAll(int32_t deliver) {
    for (auto *n = mMovies.GetHead(); n; n = n->next) {
        if (!n->data->GetCallback()) continue;
        // The setting has to be in place before Service deletes the movie, since the callback
        // object acts on it at its deletion.
        n->data->GetCallback()->SetDeliverEvent(deliver);
        n->data->Stop();
    }
}

void SMovieManager::StopMatching(const VMediaCallback &key, int32_t deliver) {
    for (auto *n = mMovies.GetHead(); n; n = n->next) {
        VMediaCallback *c = n->data->GetCallback();
        if (!c || !c->Matches(key)) continue;
        c->SetDeliverEvent(deliver);
        n->data->Stop();
    }
}

int32_t SMovieManager::ForEachMatching(int32_t operation, const VMediaCallback &key, int32_t value) {
    int32_t count = 0;
    for (auto *n = mMovies.GetHead(); n; n = n->next) {
        SSmackerMovie *m = n->data;
        if (!m->GetCallback() || !m->GetCallback()->Matches(key)) continue;
        switch (operation) {
        case kPause: m->Pause(); ++count; break;
        case kResume: m->Resume(); ++count; break;
        case kGoToFrame: m->GoToFrame(value); ++count; break;
        // With three matching movies of which one is paused, this operation answers 1, whereas
        // kPause answers 3.
        case kCountPaused: count += m->IsPaused() ? 1 : 0; break;
        case kCountStoppedAtFrame: count += m->IsStoppedAtFrame() ? 1 : 0; break;
        case kCountFinished: count += m->IsFinished() ? 1 : 0; break;
        default: break;
        }
    }
    return count;
}
