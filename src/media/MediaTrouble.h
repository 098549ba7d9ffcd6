#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// What media files failed to give while a movie played or was made: the
// pictures that came out black and the sound that came out silent because
// their file could not be read there (a file damaged after it was added).
// Each file is written to the message log once, at its first failure; the
// command that ran the movie tells the person at its end. Safe from any
// thread.
class MediaTrouble {
public:
    struct File {
        std::string name;
        int64_t pictures = 0;      // pictures that could not be read
        int64_t firstPicture = -1; // the first of them, in the file's frames
        int64_t soundReads = 0;    // reads of sound that gave nothing
        std::string why;           // the first reason given
    };

    static void Picture(const std::string& file, int64_t index, const std::string& why);
    static void Sound(const std::string& file, const std::string& why);
    // What was noted since the last Take, in the order the files failed
    // first; forgets it.
    static std::vector<File> Take();
    // One line for a person, such as "3 pictures of FILE could not be read
    // (the first: picture 12, damaged JPEG); they show black".
    static std::string Describe(const File& file);
};

} // namespace orvik
