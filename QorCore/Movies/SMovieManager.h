#pragma once
// The movie manager: the list of movies that play. This first version only
// answers what the application shell asks each frame; the movies themselves
// (Smacker playback into the compositor) come with the sound and movie API.
#include <cstdint>

class SMovieManager {
public:
    SMovieManager() = default;
    virtual ~SMovieManager() = default;
    SMovieManager(const SMovieManager &) = delete;
    SMovieManager &operator=(const SMovieManager &) = delete;

    // 1 while a movie is listed (the shell's movie-priority mode reads it).
    virtual int32_t HasMovies();
    // Once per dispatch pass: removes and deletes the movies that finished.
    virtual void Service();
};
