/*
 * Implements the demo subcommand. It resolves and creates a working folder, starts the application
 * headless, and prints what the resource libraries loaded. It then generates demo material and a
 * movie from it, and saves the movie as demo.orv. MakeDemoMovie does the making only after a
 * successful start-up. Its status, or 1 after a failed start, is passed to HeadlessRun::Finish.
 */
#include "cli/CliCommand.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "base/Version.h"
#include "cli/DemoMaterial.h"
#include "cli/HeadlessRun.h"
#include "model/AssetManager.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/fs/Places.h"

#include <cstdio>
#include <filesystem>

namespace orvik {

namespace {

// Lists the files that MakeDemoMaterial made (the picture only for the small material). It then
// builds the movie through BuildDemoMovie, saves it, and prints its length, its clip table and the
// commands to open or render it.
int MakeDemoMovie(const std::string& dir, bool small) {
    fprintf(stderr, "Making demo material in %s ...\n", dir.c_str());
    DemoMaterial material;
    std::string error;
    if (!MakeDemoMaterial(dir, material, error, small))
        return CliFail("cannot make the demo material: " + error);
    std::string made = material.tape + ", " + material.sound;
    for (const std::string& more : material.titles)
        made += ", " + more;
    if (!material.picture.empty())
        made += ", " + material.picture;
    printf("Material: %s\n", made.c_str());
    // Working files of this run stay in a folder of its own.
    AssetManager manager(JoinPath(dir, "work"), dir);
    RefPtr<Movie> movie = BuildDemoMovie(material);
    std::string path = JoinPath(dir, "demo.orv");
    if (!movie->SaveToFile(path))
        return CliFail("cannot save " + path + ": " + movie->LastError());
    printf("Movie saved: %s\n", path.c_str());
    printf("Duration: %d frames\n", movie->GetDuration());
    printf("%s", movie->GetClipList()->DumpText().c_str());
    printf("\nOpen it in the desktop:  orvik %s\n"
           "Make it into a movie:    orvik make-movie %s %s\n",
           path.c_str(), path.c_str(), JoinPath(dir, "demo.avi").c_str());
    return 0;
}

int RunDemo(const std::vector<std::string>& args) {
    if (CliWantsHelp(args)) {
        printf("Usage: orvik demo [--small] [DIR]\n\n"
               "Shows what Orvik can do today, working in DIR (default: a \"demo\" folder in\n"
               "the movie folder). Opens the diagnostics log, loads the resource libraries,\n"
               "makes demo material of its own (a motion-JPEG tape of five moving scenes with\n"
               "sound at the board's size, a sound effect, two titles), builds a movie of the\n"
               "scenes joined by dissolves and wipes, with the titles over the video, the sound\n"
               "effect and music, saves DIR/demo.orv, prints its clip table and how to open\n"
               "and make it.\n\n"
               "  --small   four short scenes at 320 x 240 with one dissolve and a picture over\n"
               "            them: quick to make and to check\n");
        return 0;
    }
    std::vector<std::string> rest = args;
    // --small is recognised only as the first argument. "DIR --small" leaves two entries and is
    // refused, as is any other argument that starts with '-'.
    bool small = !rest.empty() && rest[0] == "--small";
    if (small)
        rest.erase(rest.begin());
    if (rest.size() > 1 || (!rest.empty() && rest[0].starts_with("-")))
        return CliFail("demo takes --small and at most one folder");
    // The material is named by full paths, so that the movie opens from any
    // working folder.
    std::string dir = rest.empty() ? JoinPath(Places::VideosFolder(), "demo") : rest[0];
    std::error_code absent;
    // The folder is made absolute and normalised, and a trailing slash is dropped except for "/"
    // itself, so "demo/" run from /x becomes "/x/demo". If absolute fails, the name is kept as
    // given.
    if (std::filesystem::path absolute = std::filesystem::absolute(dir, absent); !absent)
        dir = absolute.lexically_normal().string();
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::string error;
    if (!Places::EnsureFolder(dir, &error))
        return CliFail("cannot make the demo folder: " + error);

    // The demo runs inside the application core, started headless: the same
    // start-up, log and exit as the desktop program.
    HeadlessRun run;
    OrvikApp& app = run.App();
    if (IsLogOpen())
        printf("Diagnostics log: %s\n", LogPath().c_str());

    int status = 1;
    // The resource lines are printed whenever resources exist, even after a failed start. The
    // palette, extensions and demo are reached only after a successful start; otherwise status
    // stays 1.
    if (const ResourceLibraries* resources = app.GetResources()) {
        printf("Resource libraries (language %s, layout %d x %d):\n", resources->Language().c_str(),
               resources->LayoutWidth(), resources->LayoutHeight());
        for (const std::string& f : resources->LoadedFiles())
            printf("  %s\n", f.c_str());
    }
    if (run.Started()) {
        const ResourceLibraries& resources = *app.GetResources();
        printf("Palette: %s\n", resources.FindPalette() ? "256 colours" : "missing");
        printf("Video files: %s, scene files: %s, sound files: %s\n",
               resources.GetText(kTextVideoExtension).c_str(),
               resources.GetText(kTextSceneExtension).c_str(),
               resources.GetText(kTextSoundExtension).c_str());
        printf("Splash line: %s %s - %s\n", kProductName, kProductVersion,
               resources.GetProductText(kTextSplashLine).c_str());
        status = MakeDemoMovie(dir, small);
    }
    // Start-up failures have shown their message on stderr.
    return run.Finish(status);
}

const CliCommandRegistrar registrar{
    {"demo", "demo [--small] [DIR]", "show what Orvik can do today, working in DIR", &RunDemo}};

} // namespace

} // namespace orvik
