/*
 * Runs the preferences dialog modally and, on OK, writes the movie folder, tool tips, autosave
 * period and sound rate to the settings. The dialog is rebuilt on every Run and its button
 * callbacks capture it by reference, which holds because they can only fire inside RunModal.
 */
#include "ui/PreferencesWindow.h"

#include "base/Settings.h"
#include "model/Movie.h"
#include "platform/fs/Places.h"
#include "platform/gui/Toolkit.h"
#include "platform/gui/UserInterface.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

PreferencesWindow::PreferencesWindow(gui::Toolkit& toolkit, Settings& settings)
    : toolkit_(toolkit), settings_(settings) {}

bool PreferencesWindow::Run() {
    std::unique_ptr<gui::Dialog> d = toolkit_.CreateDialog("Preferences", "preferences");
    gui::Dialog& dialog = *d;
    const std::string folder = Movie::MovieFolder();
    dialog.AddText("", "Movie folder:");
    dialog.AddField("prefMovieFolder", folder, nullptr);
    dialog.AddButton("prefBrowseFolder", "Browse...", [&dialog] {
        std::string chosen = UserInterface::Current().ChooseFolder(dialog.Text("prefMovieFolder"));
        if (!chosen.empty())
            dialog.SetText("prefMovieFolder", chosen);
    });
    dialog.NewRow();
    dialog.AddCheck("prefToolTips", "Show tool tips", settings_.GetToolTips() != 0, nullptr);
    dialog.AddStretch();
    dialog.NewRow();
    dialog.AddText("", "Save a copy of an unsaved movie every (minutes, 0 never):");
    dialog.AddNumber("prefAutosave", 0, 120, settings_.Number(Settings::Key::autosaveMinutes),
                     nullptr);
    dialog.NewRow();
    dialog.AddText("", "Sound of made movies:");
    std::vector<std::string> rates;
    const int rate = settings_.Number(Settings::Key::makeAudioRate);
    // When the stored rate is not one of kRates the choice falls back to index 2, 44100 Hz.
    int chosen = 2;
    for (int r : kRates) {
        if (r == rate)
            chosen = static_cast<int>(rates.size());
        rates.push_back(std::to_string(r) + " Hz");
    }
    dialog.AddChoice("prefSoundRate", rates, chosen, nullptr);
    dialog.AddStretch();
    dialog.NewRow();
    dialog.AddStretch();
    dialog.AddButton("prefOk", "OK", [&dialog] { dialog.EndModal(1); });
    dialog.AddButton("prefCancel", "Cancel", [&dialog] { dialog.EndModal(0); });
    if (dialog.RunModal() != 1)
        return false;

    std::string movies = dialog.Text("prefMovieFolder");
    // An empty field or an unchanged folder leaves the movie file alone.
    if (!movies.empty() && movies != folder) {
        // The movie folder is the folder of the last movie file.
        std::string name = FileNameOf(settings_.GetMovieFile());
        if (name.empty())
            name = Movie::DefaultTitle() + ".orv";
        // The folder is saved as the movie file's path: with movies "/films" and a last file
        // ".../trip.orv" it becomes "/films/trip.orv"; with no last file, the default title plus
        // ".orv" is used.
        settings_.SetMovieFile(JoinPath(movies, name));
    }
    settings_.SetToolTips(dialog.Value("prefToolTips") ? 1 : 0);
    settings_.SetNumber(Settings::Key::autosaveMinutes,
                        std::clamp(dialog.Value("prefAutosave"), 0, 120));
    const int index = dialog.Value("prefSoundRate");
    // The index is checked against kRates, so a choice with nothing selected leaves the stored
    // rate as it was.
    if (index >= 0 && index < static_cast<int>(std::size(kRates)))
        settings_.SetNumber(Settings::Key::makeAudioRate, kRates[index]);
    return true;
}

} // namespace orvik
