// The forms of the desktop's panels and tools on Qt, driven with the mouse
// and keys: the person's changes reach the handlers, the program's do not.
#include "DesktopDriver.h"
#include "platform/gui/Toolkit.h"
#include "platform/gui/UserInterface.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace orvik {

namespace {

template <class T> T* Control(QWidget* top, const char* name) {
    auto* w = top->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class FormTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        toolkit = gui::Toolkit::CreateQt();
        ASSERT_NE(toolkit, nullptr);
        test::SetWaitPump(&test::RunQtEvents);
    }
    void TearDown() override { test::SetWaitPump(nullptr); }
    std::unique_ptr<gui::Toolkit> toolkit;
};

TEST_F(FormTest, OnlyThePersonsChangesReachTheHandlers) {
    auto dialog = toolkit->CreateDialog("Levels", "levels");
    std::vector<std::string> told;
    dialog->AddText("caption", "Level");
    dialog->AddSlider("level", 0, 100, 50,
                      [&](int v) { told.push_back("level " + std::to_string(v)); });
    dialog->NewRow();
    dialog->AddCheck("mute", "Mute", false,
                     [&](bool on) { told.push_back(on ? "mute on" : "mute off"); });
    dialog->AddChoice("input", {"Line", "Microphone"}, 0,
                      [&](int i) { told.push_back("input " + std::to_string(i)); });
    dialog->AddField("name", "take", [&](const std::string& s) { told.push_back("name " + s); });
    dialog->AddProgress("done", 1000);
    dialog->AddButton("go", "Go", [&] { told.push_back("go"); });
    dialog->Show();
    auto* top = dynamic_cast<QWidget*>(dialog.get());
    ASSERT_NE(top, nullptr);

    // The program's settings are silent.
    dialog->SetValue("level", 80);
    dialog->SetValue("mute", 1);
    dialog->SetValue("input", 1);
    dialog->SetValue("done", 250);
    dialog->SetText("name", "voice");
    dialog->SetText("caption", "Recording level");
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(dialog->Value("level"), 80);
    EXPECT_EQ(dialog->Value("mute"), 1);
    EXPECT_EQ(dialog->Value("input"), 1);
    EXPECT_EQ(dialog->Text("input"), "Microphone");
    EXPECT_EQ(dialog->Value("done"), 250);
    EXPECT_EQ(dialog->Text("caption"), "Recording level");
    EXPECT_EQ(dialog->Value("missing"), 0);
    EXPECT_EQ(dialog->Text("missing"), "");

    // The person's are told, once each.
    QTest::keyClick(Control<QSlider>(top, "level"), Qt::Key_Right);
    QTest::mouseClick(Control<QCheckBox>(top, "mute"), Qt::LeftButton);
    auto* field = Control<QLineEdit>(top, "name");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "intro");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return); // nothing changed since
    QTest::mouseClick(Control<QPushButton>(top, "go"), Qt::LeftButton);
    EXPECT_EQ(told, (std::vector<std::string>{"level 81", "mute off", "name intro", "go"}));

    dialog->SetEnabled("go", false);
    QTest::mouseClick(Control<QPushButton>(top, "go"), Qt::LeftButton);
    EXPECT_EQ(told.size(), 4u);

    dialog->SetItems("input", {"A", "B", "C"}, 2);
    EXPECT_EQ(dialog->Text("input"), "C");
    EXPECT_EQ(told.size(), 4u);
}

TEST_F(FormTest, AToolClosesOnlyWhenItAgrees) {
    auto dialog = toolkit->CreateDialog("Tool", "tool");
    bool agree = false;
    int asked = 0;
    dialog->onClose = [&] {
        ++asked;
        return agree;
    };
    dialog->Show();
    auto* top = dynamic_cast<QWidget*>(dialog.get());
    QTest::keyClick(top, Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog->IsShown());
    agree = true;
    QTest::keyClick(top, Qt::Key_Escape);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(dialog->IsShown());
}

TEST_F(FormTest, AFormInTheMainWindowTakesItsAreaAndModesHideTheirButtons) {
    auto frame = toolkit->CreateFrame();
    frame->AddButton(gui::Frame::Bar::movie, 7, "Timeline", "timelineButton");
    gui::Form& panel = frame->AddForm(gui::Frame::Area::library, "capturePanel");
    panel.AddButton("record", "Record", nullptr);
    frame->Show();
    auto* top = dynamic_cast<QWidget*>(frame.get());
    auto* widget = top->findChild<QWidget*>("capturePanel");
    ASSERT_NE(widget, nullptr);
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    ASSERT_NE(stack, nullptr);
    frame->ShowForm(panel);
    EXPECT_EQ(stack->currentWidget(), widget);

    auto* button = Control<QPushButton>(top, "timelineButton");
    frame->SetCommandVisible(7, false);
    EXPECT_FALSE(button->isVisible());
    frame->SetCommandVisible(7, true);
    EXPECT_TRUE(button->isVisible());
}

// Calls posted from other threads run on the user-interface thread, each
// thread's in the order posted.
TEST_F(FormTest, PostedCallsRunOnTheUserInterfaceThreadInOrder) {
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<std::pair<int, int>> ran; // (thread, number), user-interface thread only
    bool elsewhere = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i)
                toolkit->Post([&, t, i] {
                    elsewhere = elsewhere || std::this_thread::get_id() != ui;
                    ran.emplace_back(t, i);
                });
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(test::WaitFor([&] { return ran.size() == 1200; }, 10000)) << ran.size();
    EXPECT_FALSE(elsewhere);
    int next[3] = {0, 0, 0};
    for (auto [t, i] : ran)
        EXPECT_EQ(i, next[t]++) << "thread " << t;
}

// Ending the toolkit (a stop signal came) ends the loop of the modal
// question that is up: it answers as nobody chose. From then on nothing is
// shown: a question answers at once as nobody chose, a warning does not go
// on, a modal dialog answers as closed, and the event loop ends at once with
// the status given.
TEST_F(FormTest, EndingClosesTheQuestionUpAndAsksNothingMore) {
    UserInterface& ui = toolkit->Interface();
    int ticks = 0, modal = 0;
    bool closedByHand = false;
    const int timer = toolkit->StartTimer(10, [&] {
        QWidget* up = QApplication::activeModalWidget();
        modal += up ? 1 : 0;
        if (up && modal == 1)
            toolkit->End(130);
        // A question still up long after the end keeps the test from
        // hanging (and fails it).
        if (up && ++ticks > 2000) {
            closedByHand = true;
            up->close();
        }
    });
    EXPECT_EQ(ui.MessageBox("Save changes to the movie?", "Orvik", UserInterface::yesNoCancel,
                            UserInterface::question),
              UserInterface::answerCancel);
    toolkit->StopTimer(timer);
    EXPECT_FALSE(closedByHand);
    EXPECT_EQ(modal, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    bool dontWarn = true;
    EXPECT_FALSE(ui.ConfirmWarning("The sound drivers may not play video.", "Orvik", &dontWarn));
    EXPECT_FALSE(dontWarn);
    EXPECT_EQ(ui.MessageBox("Replace it?", "Orvik", UserInterface::yesNo), UserInterface::answerNo);
    EXPECT_EQ(ui.ChooseOpenFile("", "*.orv", ".orv"), "");
    auto dialog = toolkit->CreateDialog("Tool", "tool");
    EXPECT_EQ(dialog->RunModal(), 0);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(toolkit->Run(), 130);
}

} // namespace

} // namespace orvik
