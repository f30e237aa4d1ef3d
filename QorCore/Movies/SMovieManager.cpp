#include "SMovieManager.h"

// No movie can be listed yet: nothing plays and nothing finishes.
int32_t SMovieManager::HasMovies() { return 0; }

void SMovieManager::Service() {}
