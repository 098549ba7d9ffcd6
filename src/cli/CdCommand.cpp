/*
 * Implements the cd subcommand, which looks at an audio CD or a cue-sheet image through CdDevice
 * and keeps disc titles and track data in the settings. RunCd parses the verb and options, loads
 * the settings itself and opens the device on the --image file or the configured image. It then
 * hands both to Info or Register. Register drives CdTool's own registration and answers its title
 * dialog with the given title, so the stored data matches what the tool writes. Messages the
 * settings queued during the run are printed to stderr afterwards.
 */
#include "cli/CliCommand.h"

#include "base/SettingsBase.h"
#include "cli/JsonOutput.h"
#include "edit/CdTool.h"
#include "media/CdDevice.h"
#include "platform/json/Json.h"

#include <cstdio>
#include <string>
#include <vector>

namespace orvik {

namespace {

// Maps the track kind reported through MciDevice to the word that is printed. Any other value is
// reported as "other".
const char* TypeName(uint32_t type) {
    switch (type) {
    case MciDevice::kTrackAudio:
        return "audio";
    case MciDevice::kTrackData:
        return "data";
    default:
        return "other";
    }
}

void PrintHelp() {
    printf("Usage: orvik cd [--image FILE] [--json] info\n"
           "       orvik cd [--image FILE] register TITLE\n\n"
           "Looks at the audio CD in the drive, or at the disc image FILE (a .cue sheet\n"
           "with its .bin file) instead of the one the setting \"CD image\" names.\n"
           "info lists the disc's identifier, its title and its tracks (number, kind,\n"
           "start and length in milliseconds); it fails when there is no audio CD.\n"
           "register gives a new disc its title and keeps its track count and lengths\n"
           "in the settings, as the CD tool does when it first sees the disc; a disc\n"
           "that has a title already keeps it unless TITLE differs.\n");
}

// In text mode the summary lines come first, then one line per track. In JSON mode nothing is
// printed until the whole object is built. Status is given the 1-based track number, while
// GetTrackStart is given the 0-based index.
int Info(CdDevice& device, SettingsBase& settings, bool json) {
    if (!device.MediaPresent())
        return CliFail("cd: there is no audio CD in the drive");
    const std::string id = device.GetIdentity();
    const std::string title = settings.GetCdTitle(id);
    std::vector<int32_t> lengths;
    device.GetTrackLengths(lengths);
    Json tracks = Json::Array();
    if (!json) {
        printf("identifier %s\n", id.c_str());
        printf("title %s\n", title.empty() ? "(none)" : title.c_str());
        printf("tracks %zu\n", lengths.size());
    }
    for (size_t i = 0; i < lengths.size(); ++i) {
        const int32_t number = static_cast<int32_t>(i) + 1;
        const char* type = TypeName(device.Status(MciDevice::Item::trackType, number));
        const int32_t start = device.GetTrackStart(static_cast<int32_t>(i));
        if (json)
            tracks.Push(Json::Object({{"number", number},
                                      {"type", type},
                                      {"start_ms", start},
                                      {"length_ms", lengths[i]}}));
        else
            printf("track %d %s start %d ms length %d ms\n", number, type, start, lengths[i]);
    }
    if (json) {
        Json out = Json::Object();
        out["identifier"] = id;
        out["title"] = title;
        out["tracks"] = std::move(tracks);
        PrintJson(out);
    }
    return 0;
}

int Register(CdDevice& device, SettingsBase& settings, const std::string& title) {
    if (!device.MediaPresent())
        return CliFail("cd: there is no audio CD in the drive");
    const std::string id = device.GetIdentity();
    bool asked = false;
    // The CD tool's registration, with TITLE as the user's answer.
    CdTool tool(&device, &settings, [&](CdTitleDlg& dialog) {
        asked = true;
        dialog.SetText(title);
        return true;
    });
    tool.Poll();
    const std::string stored = settings.GetCdTitle(id);
    if (stored.empty())
        return CliFail("cd: the title could not be stored");
    // A stored title that differs from TITLE is replaced. With "Old" stored and TITLE "New", the
    // title, track count and lengths are all rewritten and the rename is reported.
    if (stored != title) {
        std::vector<int32_t> lengths;
        device.GetTrackLengths(lengths);
        settings.SetCdTitle(id, title);
        settings.SetTrackCount(id, device.GetTrackCount());
        settings.SetTrackValues(id, lengths);
        printf("%s renamed from \"%s\" to \"%s\"\n", id.c_str(), stored.c_str(), title.c_str());
    } else if (asked) {
        printf("%s registered as \"%s\"\n", id.c_str(), title.c_str());
    } else {
        printf("%s is already registered as \"%s\"\n", id.c_str(), title.c_str());
    }
    return 0;
}

int RunCd(const std::vector<std::string>& args) {
    if (CliWantsHelp(args)) {
        PrintHelp();
        return 0;
    }
    std::string image, verb, title;
    bool json = false, haveImage = false;
    // Among arguments that start with '-', only "-" alone counts as an operand. The first operand
    // is the verb. A second operand is taken as the title only after register, so info with an
    // operand, or any third operand, is refused.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--image") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return CliFail("cd: --image takes a file");
            image = args[++i];
            haveImage = true;
        } else if (a == "--json") {
            json = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return CliFail("cd: unknown option " + a + " (orvik cd --help)");
        } else if (verb.empty()) {
            verb = a;
        } else if (verb == "register" && title.empty()) {
            title = a;
        } else {
            return CliFail("cd: unexpected " + a + " (orvik cd --help)");
        }
    }
    if (verb != "info" && verb != "register")
        return CliFail("cd: info or register? (orvik cd --help)");
    if (verb == "register" && title.empty())
        return CliFail("cd: register takes a TITLE");
    if (verb == "register" && json)
        return CliFail("cd: --json goes with info");

    SettingsBase settings;
    settings.Load();
    // --image, when given, replaces the image that the settings name.
    CdDevice device(haveImage ? image : settings.GetCdImage());
    const int status =
        verb == "info" ? Info(device, settings, json) : Register(device, settings, title);
    // The reports queued by the settings during Info or Register are printed whatever the status,
    // after the command's own output.
    for (const std::string& line : settings.PendingReports())
        fprintf(stderr, "orvik: %s", line.c_str());
    return status;
}

const CliCommandRegistrar registrar{{"cd", "cd [--image FILE] [--json] info|register TITLE",
                                     "show an audio CD or give it its title", &RunCd}};

} // namespace

} // namespace orvik
