#pragma once

#include <string>
#include <vector>

namespace orvik {

class Movie;

// The projects a person opened and saved last, newest first, kept in the
// program's settings folder (one path a line).
class RecentProjects {
public:
    static constexpr size_t kMax = 4;
    static std::string ListPath();
    // The list as stored: paths that are gone stay until opened and refused.
    static std::vector<std::string> Load();
    // Puts `path` first (once); false when the list cannot be written.
    static bool Add(const std::string& path);
    static bool Remove(const std::string& path);
};

// The autosave: a copy of the movie being edited written every few minutes
// into the program's own folder. The copy names the project it was made of.
// A run that ends as it should removes it, so a copy found at start-up was
// left by a run that crashed or was killed: it is offered back.
class Autosave {
public:
    static std::string Path();
    // Writes the movie to the autosave file when it has changes nobody saved
    // (a movie without changes leaves nothing to recover: the file goes);
    // true when the file now holds the movie.
    static bool SaveNow(Movie& movie);
    // Removes the autosave file (a save, or a run ending as it should).
    static void Discard();
    // Whether a run left a copy behind.
    static bool Waiting();
    // When the waiting copy was written, as the person reads it ("" when
    // none is waiting).
    static std::string WrittenAt();
};

} // namespace orvik
