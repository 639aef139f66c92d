/*
 * Drives the options dialog through its real widgets and checks that the screen, the settings and
 * the completion-action callback stay in step. The tests build settings on a temporary folder,
 * open a dialog over them and compare two snapshots: shownValues reads the widgets, stored reads
 * the settings. Changes are stored as they are made, so Cancel has to write the old values back,
 * while OK only has to keep the new ones.
 */
#include "options/ui/OptionsDialog.h"
#include "controls/ImageButton.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace clipmoth::options {
namespace {

// Searches the whole widget tree by object name and type. A wrong name or type is recorded as a
// failure but does not stop the test, so callers that use the result at once need the widget to
// exist.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

// setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the user, so
// the signal is sent by hand.
void choose(QComboBox* c, int index) {
    c->setCurrentIndex(index);
    emit c->activated(index);
}

// What the controls show, read from the widgets themselves.
OptionValues shownValues(QWidget& d) {
    OptionValues v;
    for (int i = 0; i < 6; ++i)
        if (child<QRadioButton>(d, QStringLiteral("grpPriority_%1").arg(i).toLatin1())->isChecked())
            v.priority = i;
    v.batchCount = child<QComboBox>(d, "ComboBox2")->currentIndex();
    v.sound = child<QCheckBox>(d, "Sound_complete")->isChecked();
    v.soundFile = child<QLineEdit>(d, "Edit3")->text().toStdString();
    v.autoUpdate = child<QCheckBox>(d, "update_check")->isChecked();
    v.frequency = child<QComboBox>(d, "ComboBox3")->currentIndex();
    v.completionAction = child<QComboBox>(d, "ComboBox1")->currentIndex();
    return v;
}

// What the settings file holds.
OptionValues stored(const app::Settings& s, int completion) {
    // The completion action is passed in because it is not read from the settings here. The values
    // follow the field order of OptionValues, so a new or moved field must be matched in this
    // list.
    return {completion, s.threadMode(), s.batchCount(), s.sound(), s.soundFile(), s.updata(), s.autoUpdata()};
}

// Changes every control the way a person does; each change must be on disk at once.
void changeEverything(OptionsDialog& d, app::Settings& s) {
    // Both check boxes must be checked on entry: a click toggles, and the checks below expect them
    // to end up off.
    click(child<QRadioButton>(d, "grpPriority_5"));
    EXPECT_EQ(s.threadMode(), 5);
    choose(child<QComboBox>(d, "ComboBox2"), 7);
    EXPECT_EQ(s.batchCount(), 7);
    child<QLineEdit>(d, "Edit3")->setText(QStringLiteral("/music/ding.wav"));
    EXPECT_EQ(s.soundFile(), "/music/ding.wav");
    click(child<QCheckBox>(d, "Sound_complete"));
    EXPECT_FALSE(s.sound());
    click(child<QCheckBox>(d, "update_check"));
    EXPECT_FALSE(s.updata());
    // The box is already greyed out by the click above. choose still works because it sets the
    // index directly instead of sending mouse events.
    choose(child<QComboBox>(d, "ComboBox3"), 2);
    EXPECT_EQ(s.autoUpdata(), 2);
    // This choice goes to the model's onCompletionAction, so callers check it there and not in the
    // settings.
    choose(child<QComboBox>(d, "ComboBox1"), 5);
}

TEST(OptionsDialog, FreshSettingsShowTheDefaults) {
    test::TempDir dir;
    app::Settings s(dir.path().string());
    OptionsDialog d(s, nullptr);
    const OptionValues shown = shownValues(d);
    EXPECT_EQ(shown.priority, 3);
    EXPECT_EQ(shown.batchCount, 0);
    EXPECT_TRUE(shown.sound);
    EXPECT_EQ(shown.soundFile, dir.path().string() + "/Complete.wav");
    EXPECT_TRUE(shown.autoUpdate);
    EXPECT_EQ(shown.frequency, 1);
    // A fresh dialog shows index 2 here, while the Default button selects 0.
    EXPECT_EQ(shown.completionAction, 2);
    // Without an update check the button stays off.
    EXPECT_FALSE(child<controls::TZebButton>(d, "Button_now")->isEnabled());
}

TEST(OptionsDialog, CancelPutsBackWhatWasShown) {
    test::TempDir dir;
    app::Settings s(dir.path().string());
    // These differ from the fresh values (1 against 3, 3 against 0, 0 against 1), so a Cancel that
    // merely restored defaults would fail.
    s.setThreadMode(1);
    s.setBatchCount(3);
    s.setSoundFile("/sounds/old.wav");
    s.setAutoUpdata(0);
    OptionsDialog d(s, nullptr);
    std::vector<int> completion;
    d.model().onCompletionAction = [&](int i) { completion.push_back(i); };
    d.show();
    const OptionValues before = shownValues(d);
    EXPECT_EQ(stored(s, before.completionAction), before);

    changeEverything(d, s);
    // Unchecking the sound greys out the path and its button; the path stays.
    EXPECT_FALSE(child<QLineEdit>(d, "Edit3")->isEnabled());
    EXPECT_FALSE(child<controls::TZebButton>(d, "openfolderbutton")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(d, "ComboBox3")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(d, "Edit3")->text(), QStringLiteral("/music/ding.wav"));

    click(child<controls::TZebButton>(d, "CANCEL_BUTTON"));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(shownValues(d), before);
    EXPECT_EQ(stored(s, before.completionAction), before);
    // Exactly two reports: 5 from changeEverything, then the old index when Cancel puts it back.
    // Showing the dialog must report nothing.
    EXPECT_EQ(completion, (std::vector<int>{5, before.completionAction}));
    EXPECT_TRUE(child<QLineEdit>(d, "Edit3")->isEnabled());

    // The next showing takes a new snapshot: changes kept by OK stay after a later Cancel.
    d.show();
    // OK keeps 0, so the Cancel after choosing 4 must return to 0, not to the 1 this test began
    // with.
    click(child<QRadioButton>(d, "grpPriority_0"));
    click(child<controls::TZebButton>(d, "OK_BUTTON"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    d.show();
    click(child<QRadioButton>(d, "grpPriority_4"));
    click(child<controls::TZebButton>(d, "CANCEL_BUTTON"));
    EXPECT_EQ(s.threadMode(), 0);
    EXPECT_EQ(shownValues(d).priority, 0);
}

TEST(OptionsDialog, DefaultStoresTheDefaults) {
    test::TempDir dir;
    app::Settings s(dir.path().string());
    OptionsDialog d(s, nullptr);
    std::vector<int> completion;
    d.model().onCompletionAction = [&](int i) { completion.push_back(i); };
    d.show();
    changeEverything(d, s);
    click(child<controls::TZebButton>(d, "RESETALL_BUTTON"));
    // In field order: completion action 0, priority 3, batch count 0, sound on with its path,
    // update check on, frequency 1.
    const OptionValues expected{0, 3, 0, true, dir.path().string() + "/Complete.wav", true, 1};
    EXPECT_EQ(shownValues(d), expected);
    EXPECT_EQ(stored(s, 0), expected);
    EXPECT_EQ(completion.back(), 0);
    EXPECT_TRUE(child<QLineEdit>(d, "Edit3")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(d, "ComboBox3")->isEnabled());
    // Default then OK leaves the defaults in force.
    click(child<controls::TZebButton>(d, "OK_BUTTON"));
    EXPECT_EQ(stored(s, 0), expected);
}

TEST(OptionsDialog, EveryControlHasItsNameAndAnAccessibleName) {
    test::TempDir dir;
    app::Settings s(dir.path().string());
    OptionsDialog d(s, nullptr);
    for (const char* name :
         {"grpPriority", "ComboBox2", "Sound_complete", "Edit3", "openfolderbutton", "update_check",
          "ComboBox3", "ComboBox1", "Button_now", "RESETALL_BUTTON", "OK_BUTTON", "CANCEL_BUTTON"}) {
        QWidget* w = child<QWidget>(d, name);
        if (w) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
        }
    }
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Option"));
    EXPECT_EQ(d.size(), QSize(434, 399));
}

} // namespace
} // namespace clipmoth::options

// The tests need their own main because a QApplication must exist before any widget is made. The
// platform variable has to be set before that, since Qt picks its display plugin while
// constructing the application.
int main(int argc, char** argv) {
    // Listing the tests happens outside ctest's environment: never look for a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
