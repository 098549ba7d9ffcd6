#pragma once

#include "model/Movie.h"

#include <string>

namespace orvik {

class CdAsset;

// What the model and the engine leave to the commands to ask or tell the
// person: they answer an outcome (media an open could not unpack, a file
// that is nowhere, a CD that is not in the drive, a sound card that cannot
// play) and these put it to the person through the user interface in use.

// Opens the project at `path` into `movie` (Movie::OpenFromFile) and warns
// about embedded media the open could not unpack.
bool OpenProjectFile(Movie& movie, const std::string& path);

// Asks whether the person will look for a missing file and, if so, for the
// folder it went to; a folder without a file of that name offers a chooser
// of the file in it (empty: not found, or not looked for).
std::string AskForMissingFile(const Movie::MissingFile& missing);

// Asks for the CD until the drive holds it; false when the person gives up,
// and at once while no CD audio service is installed.
bool EnsureCdInserted(CdAsset& cd);

// Tells the person, once a run, that the sound card cannot play (the movie
// plays on without sound).
void TellSoundCannotPlay();

} // namespace orvik
