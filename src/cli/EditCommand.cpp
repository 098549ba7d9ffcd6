/*
 * Runs an editing script against a movie project and saves the result in place. RunEdit reads the
 * script before starting the core, so an unreadable or oversized script fails without start-up. It
 * then parses the whole script and opens the project into the application's own document, which
 * stays a new movie when the file is absent. Every line runs through an EditScriptRunner with the
 * application's undoer. Unless --dry-run is given the movie is saved to the project path, and
 * --dump or --json then print it with PrintMovie.
 */
#include "cli/CliCommand.h"
#include "cli/MovieDump.h"

#include "cli/HeadlessRun.h"
#include "edit/EditScript.h"
#include "edit/EditScriptRunner.h"
#include "edit/Questions.h"
#include "edit/Undoer.h"
#include "model/Movie.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace orvik {

namespace {

// Scripts larger than this are refused unread (no edit needs so much).
constexpr std::streamsize kMaxScriptBytes = 16 * 1024 * 1024;

// Reads the whole script into text, from standard input when name is "-". It reads in 64 KiB
// chunks and fails as soon as the running total passes kMaxScriptBytes: a script of exactly 16 MiB
// is accepted, one byte more is refused.
bool ReadScript(const std::string& name, std::string& text, std::string& error) {
    std::istream* in = &std::cin;
    std::ifstream file;
    if (name != "-") {
        file.open(name, std::ios::binary);
        if (!file) {
            error = "cannot read the script " + name;
            return false;
        }
        in = &file;
    }
    std::ostringstream out;
    char buffer[65536];
    std::streamsize total = 0;
    // The gcount test keeps the last, partial chunk: read fails on meeting end of file but still
    // reports what it copied.
    while (in->read(buffer, sizeof buffer) || in->gcount() > 0) {
        total += in->gcount();
        if (total > kMaxScriptBytes) {
            error = "the script " + (name == "-" ? std::string("on standard input") : name) +
                    " is larger than 16 MiB";
            return false;
        }
        out.write(buffer, in->gcount());
    }
    // End of file also sets failbit, so only badbit marks a real read error here.
    if (in->bad()) {
        error = "cannot read the script " + name;
        return false;
    }
    text = out.str();
    return true;
}

void PrintHelp() {
    printf("Usage: orvik edit [--dry-run] [--dump | --json] PROJECT SCRIPT\n\n"
           "Edits a movie project with a script: each line runs one of the commands a\n"
           "user's clicks and menu choices run, with the same undo history, inside the\n"
           "application core started headless. SCRIPT - reads the script from standard\n"
           "input. When every line has run, the project is saved in place (written\n"
           "beside the file and renamed over it); a PROJECT that does not exist yet is\n"
           "a new movie. The whole script is read first: a\n"
           "line that is not a command as written below stops it before any line runs.\n"
           "On the first line that fails as it runs, orvik stops with the line number\n"
           "and the reason and leaves the project file as it was (save lines before it\n"
           "have saved).\n\n"
           "  --dry-run   run the script but do not save the project\n"
           "  --dump      then print the project as orvik dump does\n"
           "  --json      then print it as orvik dump --json does\n\n"
           "The movie is shown as a storyboard of one row: clip N is the N-th clip of\n"
           "the movie's clip list (track by track), a page is 8 clips.\n\n%s",
           EditScriptHelp());
}

int RunEdit(const std::vector<std::string>& args) {
    if (CliWantsHelp(args)) {
        PrintHelp();
        return 0;
    }
    bool dryRun = false, dump = false, json = false;
    std::vector<std::string> operands;
    for (const std::string& a : args) {
        // A lone "-" is an operand, not an option, since it names standard input as the script.
        if (a == "--dry-run")
            dryRun = true;
        else if (a == "--dump")
            dump = true;
        else if (a == "--json")
            json = true;
        else if (a.size() > 1 && a[0] == '-')
            return CliFail("edit: unknown option " + a);
        else
            operands.push_back(a);
    }
    if (dump && json)
        return CliFail("edit: --dump and --json do not go together");
    if (operands.size() != 2)
        return CliFail("edit takes a project and a script (orvik edit --help)");
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(operands[0], ec);
    // When the absolute path cannot be formed, the path is used as given; otherwise "." and ".."
    // parts are removed textually.
    const std::string project = ec ? operands[0] : absolute.lexically_normal().string();
    const std::string scriptName = operands[1];
    const std::string label = scriptName == "-" ? std::string("standard input") : scriptName;

    std::string text, error;
    if (!ReadScript(scriptName, text, error))
        return CliFail(error);

    // Runs inside the application core, started headless: the same start-up,
    // settings, history and exit as the desktop program.
    HeadlessRun run;
    if (!run.Started())
        return 1; // the reason is on stderr already
    OrvikApp& app = run.App();
    auto fail = [](const std::string& message) { return CliFail(message); };
    // Times are read at the frame rate of the settings now in force.
    EditScript script;
    if (!ParseEditScript(text, script, error))
        return fail(label + ": " + error);

    Movie* movie = app.GetDocument();
    Undoer* undoer = app.GetUndoer();
    if (!movie || !undoer)
        return fail("edit: the application has no document");
    // A project that does not exist yet is a new movie, saved there.
    if (std::filesystem::exists(project, ec) && !OpenProjectFile(*movie, project))
        return fail("cannot open " + operands[0] + ": " + movie->LastError());

    bool ran = false;
    {
        // The runner lives only in this block, so it is destroyed before the result is acted on
        // and the movie saved.
        EditScriptRunner runner(*movie, *undoer, project);
        ran = runner.Run(script, error);
    }
    if (!ran)
        return fail(label + ": " + error);
    // Saved to the normalized path; the messages name the project as it was typed.
    if (!dryRun && !movie->SaveToFile(project))
        return fail("cannot save " + operands[0] + ": " + movie->LastError());

    if (dump || json) {
        if (dryRun) {
            PrintMovie(*movie, json);
        } else {
            // What was saved, read back: exactly what orvik dump shows.
            RefPtr<Movie> saved = new Movie;
            if (!OpenProjectFile(*saved, project))
                return fail("cannot read back " + operands[0] + ": " + saved->LastError());
            PrintMovie(*saved, json);
        }
    }
    return run.Finish();
}

const CliCommandRegistrar registrar{{"edit", "edit [--dry-run] [--dump | --json] PROJECT SCRIPT",
                                     "edit a movie project with a script of editing commands",
                                     &RunEdit}};

} // namespace

} // namespace orvik
