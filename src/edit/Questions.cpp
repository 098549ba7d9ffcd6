#include "edit/Questions.h"

#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "base/Version.h"
#include "model/CdAsset.h"
#include "platform/fs/Places.h"
#include "platform/gui/UserInterface.h"

namespace orvik {

namespace {

// `text` with `arg` in place of its "%s" (after it when it has none).
std::string Format(const std::string& text, const std::string& arg) {
    if (text.find("%s") == std::string::npos)
        return text.empty() ? arg : text + " " + arg;
    std::string out = text;
    out.replace(out.find("%s"), 2, arg);
    return out;
}

} // namespace

bool OpenProjectFile(Movie& movie, const std::string& path) {
    if (!movie.OpenFromFile(path))
        return false;
    const std::string warning = movie.LostMediaWarning(path);
    if (!warning.empty())
        UserInterface::Current().MessageBox(warning, kProductName, UserInterface::ok,
                                            UserInterface::warning);
    return true;
}

std::string AskForMissingFile(const Movie::MissingFile& missing) {
    UserInterface& ui = UserInterface::Current();
    if (ui.MessageBox(Format(ResourceText(50369), missing.path), kProductName, UserInterface::yesNo,
                      UserInterface::question) != UserInterface::answerYes)
        return std::string();
    // Where the files went: a folder that holds the file under its name (the
    // movie then looks there for the others too); a file renamed on the way
    // is picked in that folder.
    std::string folder = ui.ChooseFolder(FolderOf(missing.startPath));
    if (folder.empty())
        return std::string();
    std::string there = JoinPath(folder, FileNameOf(missing.path));
    if (IsReadableFile(there))
        return there;
    return ui.ChooseOpenFile(there, missing.filter, missing.extension);
}

bool EnsureCdInserted(CdAsset& cd) {
    for (;;) {
        switch (cd.CheckCdInserted()) {
        case CdAsset::CdCheck::inserted:
            return true;
        case CdAsset::CdCheck::noService:
            return false;
        case CdAsset::CdCheck::notInserted:
            break;
        }
        if (UserInterface::Current().MessageBox(cd.InsertCdQuestion(), kProductName,
                                                UserInterface::okCancel,
                                                UserInterface::warning) != UserInterface::answerOk)
            return false;
    }
}

void TellSoundCannotPlay() {
    Services& services = TheServices();
    if (services.soundFailureShown)
        return;
    services.soundFailureShown = true;
    UserInterface::Current().MessageBox(ResourceText(50214), "Orvik", UserInterface::ok,
                                        UserInterface::warning);
}

} // namespace orvik
