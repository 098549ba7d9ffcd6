// Whether the desktop may open its windows: a display the environment names
// must answer, or Qt would end the program.
#include "platform/gui/Toolkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace orvik {

namespace {

// Sets the display variables for the test and puts them back afterwards.
class DisplayEnvironment {
public:
    DisplayEnvironment() {
        for (const char* name : kNames) {
            const char* v = getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    ~DisplayEnvironment() {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                             "XDG_RUNTIME_DIR"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(ToolkitTest, ADisplayMustBeNamedAndAnswer) {
    DisplayEnvironment environment;
    EXPECT_FALSE(gui::Toolkit::DisplayAvailable());
    // A local X display that nobody serves.
    setenv("DISPLAY", ":987", 1);
    EXPECT_FALSE(gui::Toolkit::DisplayAvailable());
    setenv("DISPLAY", ":987.0", 1);
    EXPECT_FALSE(gui::Toolkit::DisplayAvailable());
    // A Wayland socket that does not exist.
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    setenv("WAYLAND_DISPLAY", "wayland-9", 1);
    EXPECT_FALSE(gui::Toolkit::DisplayAvailable());
    // A platform named outright.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_TRUE(gui::Toolkit::DisplayAvailable());
}

TEST(ToolkitTest, AWaylandSocketThatAnswersIsADisplay) {
    DisplayEnvironment environment;
    char folder[] = "/tmp/orvik-wl-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/wayland-0";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(gui::Toolkit::DisplayAvailable());
    close(fd);
    unlink(path.c_str());
    rmdir(folder);
}

} // namespace

} // namespace orvik
