// The board's output switch through its advanced control: any mode but 2
// is on; 1 is written for on and 2 for off; a missing or silent control is
// logged.
#include "capture/BoardOutput.h"

#include "base/DiagnosticsLog.h"
#include "platform/board/AdvancedCtrl.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

class Control : public IVelkAdvancedCtrl {
public:
    int GetOutputMode() const override { return mode; }
    bool SetOutputMode(int m) override {
        written.push_back(m);
        if (refuse)
            return false;
        mode = m;
        return true;
    }
    int mode = 2;
    bool refuse = false;
    std::vector<int> written;
};

TEST(BoardOutput, AnyModeButTwoIsOnAndFailuresAreLogged) {
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    Control c;
    bool on = true;
    for (int mode : {1, 3, 7}) {
        c.mode = mode;
        ASSERT_TRUE(GetBoardOutput(&c, on));
        EXPECT_TRUE(on) << mode;
    }
    c.mode = 2;
    ASSERT_TRUE(GetBoardOutput(&c, on));
    EXPECT_FALSE(on);
    EXPECT_TRUE(SetBoardOutput(&c, true));
    EXPECT_TRUE(SetBoardOutput(&c, false));
    EXPECT_EQ(c.written, (std::vector<int>{1, 2}));

    c.mode = 0; // no answer
    EXPECT_FALSE(GetBoardOutput(&c, on));
    EXPECT_FALSE(GetBoardOutput(nullptr, on));
    c.refuse = true;
    EXPECT_FALSE(SetBoardOutput(&c, true));
    EXPECT_FALSE(SetBoardOutput(nullptr, false));
    CloseLog();
    std::string log = test::ReadFile(test::InHome("Message.log"));
    EXPECT_NE(log.find("IVelkAdvancedCtrl::GetOutput\n"), std::string::npos) << log;
    EXPECT_NE(log.find("IVelkAdvancedCtrl::SetOutput\n"), std::string::npos) << log;
}

} // namespace
} // namespace orvik
