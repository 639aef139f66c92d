/*
 * Builds the options dialog in code and ties its controls to the OptionsModel it holds. Values
 * move in two directions: a user's change runs a handler that passes the new value straight to the
 * model, and showValues copies the model's values back into the controls at construction, after
 * Default and after Cancel. Nothing is gathered when the dialog closes, so OK has nothing left to
 * store. List positions and radio button ids are themselves the option values, so the order of the
 * entries is part of the stored meaning. The controls must be built before showValues runs,
 * because it uses them without null checks.
 */
#include "options/ui/OptionsDialog.h"

#include "controls/ImageButton.h"
#include "controls/Look.h"
#include "options/ui/UpdateUi.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>

namespace clipmoth::options {
namespace look = controls::look;

namespace {

// The title doubles as the accessible name, so a screen reader announces the same words that are
// drawn. The box belongs to `parent`, and callers keep the pointer just long enough to fill it.
QGroupBox* group(QWidget* parent, const char* name, const QString& title, QRect place) {
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(name);
    g->setAccessibleName(title);
    g->setGeometry(place);
    return g;
}

// Items are added before any signal is connected by the caller, so filling the list reaches no
// handler. `place` holds only for a combo outside a layout; inside one the layout decides the
// position.
QComboBox* combo(QWidget* parent, const char* name, const QString& accessible, const QStringList& items,
                 QRect place) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setAccessibleName(accessible);
    c->addItems(items);
    c->setGeometry(place);
    return c;
}

} // namespace

OptionsDialog::OptionsDialog(app::Settings& settings, UpdateUi* update, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_model(settings), m_update(update) {
    setObjectName(QStringLiteral("TForm_option"));
    setWindowTitle(QStringLiteral("Option"));
    setAccessibleName(QStringLiteral("Options"));
    setFixedSize(434, 399);
    // The order matters: build() creates every control and connects its handlers, then showValues
    // fills them. By that time the handlers are live, which is why showValues raises m_showing.
    build();
    showValues(m_model.values());
    if (m_update) {
        // With `this` as the context object the connection ends with the dialog, so a later signal
        // cannot reach a deleted button. The button is greyed while a check runs and comes back
        // when it ends.
        connect(m_update, &UpdateUi::checkingChanged, this,
                [this](bool checking) { m_checkNow->setEnabled(!checking); });
    }
}

// Style and icon travel as plain ints, so the header can declare this method without including
// Look.h; they are cast back to the enums here. The size of `place` goes into the drawn picture
// strip and its corner into move(). The button is a child of the dialog, so the coordinates count
// from the dialog's own corner, unlike those of buttons placed inside a group.
controls::TZebButton* OptionsDialog::addButton(const char* name, const QString& caption,
                                               const QString& accessible, QRect place, int style, int icon) {
    auto* b = new controls::TZebButton(this);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    b->setPicture(look::buttonStrip(place.size(), caption, static_cast<look::Icon>(icon),
                                    static_cast<look::ButtonStyle>(style), devicePixelRatioF()));
    b->move(place.topLeft());
    return b;
}

// Palette, font and style sheet are set on the dialog so that the child widgets inherit them; a
// control needs its own setting only where it differs, as the smaller notes of the batch group do.
void OptionsDialog::build() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, look::qc(look::colour::kSurface));
    pal.setColor(QPalette::WindowText, look::qc(look::colour::kText));
    setPalette(pal);
    setFont(look::uiFont(12));
    setStyleSheet(QStringLiteral(
        "QGroupBox { background: #ffffff; border: 1px solid #d5dce5; border-radius: 6px; margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px;"
        "  padding: 0 4px; color: #145f99; font-weight: 600; }"
        "QLineEdit:read-only { background: #f3f5f8; border: 1px solid #d5dce5; border-radius: 4px; padding: "
        "0 4px; }"
        "QLineEdit:disabled { color: #a9b4c0; }"));

    // The groups are placed by fixed coordinates that depend on each other. Each is 414 wide at x
    // 10, which fills the 434 wide window with a margin of 10 on both sides. Vertically, priority
    // ends at 4 + 56 = 60 and batch starts at 64, batch ends at 186 and sound starts at 190, sound
    // ends at 272 and update starts at 276. Making one taller means moving all that follow, the
    // button row at 360 and the window height.
    buildPriorityGroup();
    buildBatchGroup();
    buildSoundGroup();
    buildUpdateGroup();
    buildCompletionAndButtons();
}

void OptionsDialog::buildPriorityGroup() {
    // CPU priority: six choices in one row.
    auto* prio = group(this, "grpPriority", QStringLiteral("CPU Priority"), {10, 4, 414, 56});
    auto* prioRow = new QHBoxLayout(prio);
    prioRow->setContentsMargins(10, 16, 6, 6);
    prioRow->setSpacing(0);
    m_priority = new QButtonGroup(this);
    const char* names[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
    for (int i = 0; i < 6; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(names[i]), prio);
        r->setObjectName(QStringLiteral("grpPriority_%1").arg(i));
        r->setAccessibleName(QStringLiteral("CPU priority %1").arg(QString::fromLatin1(names[i])));
        prioRow->addWidget(r);
        // The id given here is the priority value itself: "Normal" is the fourth name and gets id
        // 3, which grpPriorityClick receives and showValues looks up again. Reordering the names
        // would change what a stored number means.
        m_priority->addButton(r, i);
    }
    // idClicked comes from a user's click and not from setChecked, so showing the model's value
    // does not write it back.
    connect(m_priority, &QButtonGroup::idClicked, this, &OptionsDialog::grpPriorityClick);
}

void OptionsDialog::buildBatchGroup() {
    auto* batch = group(this, "GroupBox_batch", QStringLiteral("Batch Conversion"), {10, 64, 414, 122});
    auto* batchRows = new QVBoxLayout(batch);
    batchRows->setContentsMargins(12, 18, 12, 8);
    batchRows->setSpacing(2);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("The maximum number of batch conversion (1-10) :"), batch));
    // "Auto" takes index 0, which makes the index equal to the count: choosing "4" gives index 4,
    // and the last entry, "10", gives index 10. No conversion is needed in ComboBox2Change or
    // showValues as long as "Auto" stays first.
    QStringList counts{QStringLiteral("Auto")};
    for (int i = 1; i <= 10; ++i)
        counts << QString::number(i);
    m_batch = combo(batch, "ComboBox2", QStringLiteral("Conversions at once"), counts, {0, 0, 76, 26});
    // The row layout sets the geometry anew, so the size is fixed as well; otherwise the combo
    // could be resized to suit the row.
    m_batch->setFixedSize(76, 26);
    // activated, unlike currentIndexChanged, is not emitted by setCurrentIndex. All the combos
    // here use it, so showValues can set them without running their handlers.
    connect(m_batch, &QComboBox::activated, this, &OptionsDialog::ComboBox2Change);
    countRow->addStretch();
    countRow->addWidget(m_batch);
    batchRows->addLayout(countRow);
    batchRows->addSpacing(4);
    for (const char* text : {"For most video format, support maximum 10 tasks conversion at the same time.",
                             "For codec h264 and AVC1, maximum tasks was limited to 2 items. That means",
                             "even if you set 10 tasks that will only run 2 tasks at the same time."}) {
        auto* l = new QLabel(QString::fromLatin1(text), batch);
        l->setFont(look::uiFont(11));
        l->setStyleSheet(QStringLiteral("color: #5d6b7a;"));
        batchRows->addWidget(l);
    }
}

void OptionsDialog::buildSoundGroup() {
    auto* sound = group(this, "GroupBox_sound", QStringLiteral("Sound"), {10, 190, 414, 82});
    m_sound = new QCheckBox(QStringLiteral("Play sound when the converting process finished."), sound);
    m_sound->setObjectName(QStringLiteral("Sound_complete"));
    m_sound->setAccessibleName(QStringLiteral("Play a sound when converting finishes"));
    m_sound->setGeometry(12, 20, 390, 22);
    connect(m_sound, &QCheckBox::clicked, this, &OptionsDialog::Sound_completeClick);
    m_soundFile = new QLineEdit(sound);
    m_soundFile->setObjectName(QStringLiteral("Edit3"));
    m_soundFile->setAccessibleName(QStringLiteral("Sound file"));
    m_soundFile->setReadOnly(true);
    m_soundFile->setGeometry(12, 46, 346, 26);
    // textChanged is also emitted by setText, and must be: the field is read-only, so its text
    // changes through openfolderbuttonClick or showValues. Edit3Change tells the two apart by
    // m_showing.
    connect(m_soundFile, &QLineEdit::textChanged, this, &OptionsDialog::Edit3Change);
    m_browse = new controls::TZebButton(sound);
    m_browse->setObjectName(QStringLiteral("openfolderbutton"));
    m_browse->setAccessibleName(QStringLiteral("Choose the sound file"));
    m_browse->setToolTip(m_browse->accessibleName());
    m_browse->setPicture(
        look::buttonStrip({36, 26}, {}, look::Icon::Folder, look::ButtonStyle::Flat, devicePixelRatioF()));
    m_browse->move(366, 46);
    connect(m_browse, &controls::TZebButton::clicked, this, &OptionsDialog::openfolderbuttonClick);
}

void OptionsDialog::buildUpdateGroup() {
    auto* upd = group(this, "GroupBox_update", QStringLiteral("Update"), {10, 276, 414, 76});
    m_autoUpdate = new QCheckBox(QStringLiteral("Check for updates automatically:"), upd);
    m_autoUpdate->setObjectName(QStringLiteral("update_check"));
    m_autoUpdate->setAccessibleName(QStringLiteral("Check for updates automatically"));
    m_autoUpdate->setGeometry(12, 22, 236, 24);
    connect(m_autoUpdate, &QCheckBox::clicked, this, &OptionsDialog::update_checkClick);
    m_frequency =
        combo(upd, "ComboBox3", QStringLiteral("How often to check for updates"),
              {QStringLiteral("Every Day"), QStringLiteral("Every Week"), QStringLiteral("Every Month")},
              {262, 20, 140, 26});
    // The index is the stored frequency: 0 for every day, 1 for every week, 2 for every month.
    connect(m_frequency, &QComboBox::activated, this, &OptionsDialog::ComboBox3Change);
    m_checkNow = new controls::TZebButton(upd);
    m_checkNow->setObjectName(QStringLiteral("Button_now"));
    m_checkNow->setAccessibleName(QStringLiteral("Check Now"));
    m_checkNow->setPicture(look::buttonStrip({110, 22}, QStringLiteral("Check Now"), look::Icon::Refresh,
                                             look::ButtonStyle::Link, devicePixelRatioF()));
    m_checkNow->move(6, 48);
    connect(m_checkNow, &controls::TZebButton::clicked, this, &OptionsDialog::Button_nowClick);
    // Without an UpdateUi the constructor makes no checkingChanged connection either, so nothing
    // enables the button again later.
    if (!m_update) {
        m_checkNow->setEnabled(false);
        m_checkNow->setToolTip(QStringLiteral("The update check is not available in this build"));
    }
}

// The completion entries are numbered by position, from 0 for "No Action" to 5 for "Shut Down",
// and that number is what the model receives. The visible buttons end at 328 + 96 = 424, in line
// with the right edge of the groups.
void OptionsDialog::buildCompletionAndButtons() {
    // Hidden: the completion action, mirrored into the main window's menu.
    m_completion =
        combo(this, "ComboBox1", QStringLiteral("Completion action"),
              {QStringLiteral("No Action"), QStringLiteral("Exit"), QStringLiteral("Open Destination Folder"),
               QStringLiteral("Exit and Open Destination Folder"), QStringLiteral("Restart Computer"),
               QStringLiteral("Shut Down")},
              {0, 0, 10, 10});
    // A hidden list gets no user input, so its activated signal does not fire by itself; choices
    // arrive through selectCompletionAction.
    m_completion->hide();
    connect(m_completion, &QComboBox::activated, this, &OptionsDialog::ComboBox1Change);

    using S = look::ButtonStyle;
    auto* reset = addButton("RESETALL_BUTTON", QStringLiteral("Default"), QStringLiteral("Default"),
                            {10, 360, 96, 30}, static_cast<int>(S::Flat));
    auto* ok = addButton("OK_BUTTON", QStringLiteral("OK"), QStringLiteral("OK"), {222, 360, 96, 30},
                         static_cast<int>(S::Accent));
    auto* cancel = addButton("CANCEL_BUTTON", QStringLiteral("Cancel"), QStringLiteral("Cancel"),
                             {328, 360, 96, 30}, static_cast<int>(S::Flat));
    connect(reset, &controls::TZebButton::clicked, this, &OptionsDialog::RESETALL_BUTTONClick);
    connect(ok, &controls::TZebButton::clicked, this, &OptionsDialog::OK_BUTTONClick);
    connect(cancel, &controls::TZebButton::clicked, this, &OptionsDialog::CANCEL_BUTTONClick);
}

// Works for any number of calls and leaves the model untouched. The enabled states are set here
// too, because setChecked does not emit clicked, and so the handlers that normally switch the
// dependent controls do not run.
void OptionsDialog::showValues(const OptionValues& v) {
    m_showing = true;
    // An id without a button yields null, and the current selection then stays as it is.
    if (auto* b = m_priority->button(v.priority)) b->setChecked(true);
    m_batch->setCurrentIndex(v.batchCount);
    m_sound->setChecked(v.sound);
    m_soundFile->setText(QString::fromStdString(v.soundFile));
    m_soundFile->setEnabled(v.sound);
    m_browse->setEnabled(v.sound);
    m_autoUpdate->setChecked(v.autoUpdate);
    m_frequency->setCurrentIndex(v.frequency);
    m_frequency->setEnabled(v.autoUpdate);
    m_completion->setCurrentIndex(v.completionAction);
    m_showing = false;
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Only a show requested by the program activates the model.
    if (!event->spontaneous()) m_model.activate();
}

void OptionsDialog::grpPriorityClick(int index) {
    m_model.setPriority(index);
}

void OptionsDialog::ComboBox2Change(int index) {
    m_model.setBatchCount(index);
}

// The file field and its browse button are usable only while the sound is on. The chosen path
// stays in the field when they are greyed, so turning the sound on again brings it back.
void OptionsDialog::Sound_completeClick(bool checked) {
    m_soundFile->setEnabled(checked);
    m_browse->setEnabled(checked);
    m_model.setSound(checked);
}

void OptionsDialog::openfolderbuttonClick() {
    const QString file = QFileDialog::getOpenFileName(this, QString(), m_soundFile->text(),
                                                      QStringLiteral("Wave File *.wav (*.wav)"));
    // An empty result means the file box was dismissed, and the old path stays. Otherwise setText
    // emits textChanged, and Edit3Change stores the path; picking the same file again changes
    // nothing and emits nothing.
    if (!file.isEmpty()) m_soundFile->setText(file);
}

void OptionsDialog::Edit3Change(const QString& text) {
    if (!m_showing) m_model.setSoundFile(text.toStdString());
}

void OptionsDialog::update_checkClick(bool checked) {
    m_frequency->setEnabled(checked);
    m_model.setAutoUpdate(checked);
}

void OptionsDialog::ComboBox3Change(int index) {
    m_model.setFrequency(index);
}

void OptionsDialog::ComboBox1Change(int index) {
    m_model.setCompletionAction(index);
}

// setCurrentIndex does not emit activated, so the handler is called by hand; without that call the
// list would move and the model would not hear of it.
void OptionsDialog::selectCompletionAction(int index) {
    m_completion->setCurrentIndex(index);
    ComboBox1Change(index);
}

void OptionsDialog::Button_nowClick() {
    // The button is disabled when there is no UpdateUi, but this handler is public and can be
    // called directly.
    if (m_update) m_update->checkNow();
}

// The model changes first, then its values are read back into the controls. The dialog stays open,
// so the user can go on from the defaults.
void OptionsDialog::RESETALL_BUTTONClick() {
    m_model.restoreDefaults();
    showValues(m_model.values());
}

// The controls are refreshed before closing because the same dialog object is shown again later;
// otherwise it would reopen with the abandoned choices still on display.
void OptionsDialog::CANCEL_BUTTONClick() {
    m_model.cancel();
    showValues(m_model.values());
    reject();
}

void OptionsDialog::OK_BUTTONClick() {
    accept();
}

} // namespace clipmoth::options
