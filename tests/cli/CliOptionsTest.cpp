// The options of `make-movie`, `make-movie --tape` and `play` as the person
// types them wrong: each refusal names the command and the option, on the
// standard error stream with exit status 1, before any project is opened;
// --help anywhere shows the command's help instead.

#include "support/RunOrvik.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

struct Case {
    const char* args; // split at each space
    int status;
    const char* out; // the start of the standard output (a refusal prints none)
    const char* err; // the refusal after "orvik: " (null: nothing on stderr)
};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Runs the case: its exit status, the start of its output and, for a
// refusal, its one line on stderr ("orvik: " and `err`).
void Expect(const Case& c) {
    SCOPED_TRACE(c.args);
    test::ProgramResult r = test::RunOrvik(Split(c.args));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    if (c.status != 0) {
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err ? "orvik: " + std::string(c.err) + "\n" : std::string());
}

TEST(CliOptionsTest, MakeMoviesOptionsAreRefusedByNameAndHelpWinsAnywhere) {
    const Case cases[] = {
        {"make-movie --bogus a.orv a.avi", 1, "", "make-movie: unknown option --bogus"},
        {"make-movie a.orv a.avi --preset", 1, "", "make-movie: --preset needs a value"},
        {"make-movie a.orv", 1, "",
         "make-movie takes a project and an output file (orvik make-movie --help)"},
        {"make-movie --list-compressors a.orv", 1, "",
         "make-movie: --list-compressors takes no files"},
        {"make-movie --no-video --no-audio a.orv a.avi", 1, "",
         "make-movie: --no-video and --no-audio leave nothing to make"},
        {"make-movie --from --help", 0, "Usage: orvik make-movie [OPTIONS]", nullptr},
    };
    for (const Case& c : cases)
        Expect(c);
}

TEST(CliOptionsTest, TapesOptionsAreRefusedByNameAndHelpWinsAnywhere) {
    const Case cases[] = {
        {"make-movie --tape -x a.orv", 1, "", "make-movie --tape: unknown option -x"},
        {"make-movie --tape a.orv --record", 1, "", "make-movie: --record needs a file"},
        {"make-movie --journal --tape", 1, "", "make-movie: --journal needs a file"},
        {"make-movie --tape a.orv b.orv", 1, "",
         "make-movie --tape takes one project (orvik make-movie --tape --help)"},
        {"make-movie --tape -h", 0, "Usage: orvik make-movie --tape", nullptr},
    };
    for (const Case& c : cases)
        Expect(c);
}

TEST(CliOptionsTest, PlaysOptionsAreRefusedByNameAndASecondProjectWhereItStands) {
    const Case cases[] = {
        {"play --bogus a.orv", 1, "", "play: unknown option --bogus (orvik play --help)"},
        {"play a.orv --from", 1, "", "play: --from takes a time"},
        {"play a.orv --to", 1, "", "play: --to takes a time"},
        {"play a.orv --frames", 1, "", "play: --frames takes a folder"},
        {"play a.orv --audio", 1, "", "play: --audio takes RATE:BITS:CHANNELS"},
        {"play a.orv --wav", 1, "", "play: --wav takes a file"},
        {"play a.orv b.orv --bogus", 1, "", "play takes one project"},
        {"play --fast", 1, "", "play: which project? (orvik play --help)"},
        {"play --stats -h", 0, "Usage: orvik play", nullptr},
    };
    for (const Case& c : cases)
        Expect(c);
}

} // namespace
} // namespace orvik
