/*
 * Builds the parameter lists and the VBR controls and carries values both ways between them and
 * the PanelBinding. reload copies the model into the controls with their signals blocked; a change
 * by the person runs through the connected handlers to the binding. Object names tie it together:
 * they are the keys of m_combos and also the names under which the model's lists and changes are
 * addressed, so renaming a control breaks its link to the model.
 */
#include "app/ui/ParameterPanel.h"

#include "app/ui/FitSizeDialog.h"
#include "app/ui/MainLayout.h"

#include <QAbstractItemView>
#include <QSignalBlocker>

namespace clipmoth::app::ui {

ParameterPanel::ParameterPanel(PanelBinding& binding, QWidget* window)
    : QObject(window), m_binding(binding), m_window(window) {
    addList("Video_size1", "Resolution:", "Output resolution", 0, 0);
    addList("Video_Encoder", "Encoder:", "Video encoder", 0, 1);
    addList("video_quality1", "Bit Rate:", "Video bit rate", 0, 2);
    addList("Video_FrameRate", "Frame Rate:", "Frame rate", 0, 3);
    addList("AspectRatio", "Aspect Ratio:", "Aspect ratio", 0, 4);
    addList("Norm", "Norm:", "TV norm", 0, 5);
    addList("Channels", "Channels:", "Audio channels", 1, 0);
    addList("Audio_Encoder", "Encoder:", "Audio encoder", 1, 1);
    addList("audio_quality1", "Bit Rate:", "Audio bit rate", 1, 2);
    addList("Audio_SampleRate", "Sample Rate:", "Sample rate", 1, 3);
    addList("Audio_Volume", "Volume:", "Volume", 1, 4);

    // The VBR level list lies exactly over the bit-rate list and covers it while VBR is on.
    auto* level = new QComboBox(window);
    level->setObjectName(QStringLiteral("Vbr_value"));
    level->setAccessibleName(tr("Video quality level"));
    // The place is copied from the bit-rate list, which therefore must have been added before;
    // combo would return null otherwise.
    level->setGeometry(combo(QStringLiteral("video_quality1"))->geometry());
    level->hide();
    m_combos[level->objectName()] = level;
    connect(level, &QComboBox::currentIndexChanged, this, [this](int i) { m_binding.vbrLevelChanged(i); });

    // The VBR box sits at the right end of the bit rate's label line.
    const QRect label = layout::panelLabel(0, 2);
    m_vbr = new QCheckBox(tr("VBR"), window);
    m_vbr->setObjectName(QStringLiteral("VBR_CHECK"));
    m_vbr->setAccessibleName(tr("Variable bit rate"));
    // The box is 54 wide and starts 52 left of the label's right edge, so with right() at 219 it
    // covers 167 to 220. It also reaches two pixels above and below the label.
    m_vbr->setGeometry(label.right() - 52, label.top() - 2, 54, label.height() + 4);
    connect(m_vbr, &QCheckBox::toggled, this, [this, level](bool on) {
        level->setVisible(on);
        if (on) level->raise();
        m_binding.vbrClicked(on);
        emit runEnabled();
    });

    askFitSize = [window] { return AskFitSize(window); };

    // Both calls need all the controls to exist, including m_vbr and Vbr_value, so they stay at
    // the end.
    setControlsEnabled(false);
    reload();
}

void ParameterPanel::addList(const char* name, const char* label, const char* accessible, int row,
                             int column) {
    auto* caption = new QLabel(tr(label), m_window);
    caption->setGeometry(layout::panelLabel(row, column));
    caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("_label"));
    auto* box = new QComboBox(m_window);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(tr(accessible));
    box->setGeometry(layout::panelControl(row, column));
    caption->setBuddy(box);
    m_combos[box->objectName()] = box;
    // The handler keeps its own copy of the name, so it does not depend on how long the caller's
    // pointer stays valid.
    const std::string control = name;
    connect(box, &QComboBox::currentIndexChanged, this, [this, control, box](int i) {
        // The fit-to-size entry is an action, not a value. It is recognised by its text, since its
        // position depends on the list, and is turned aside before the binding would take its
        // index as an ordinary choice.
        if (control == "video_quality1" && box->itemText(i) == QLatin1String(profiles::kFitToSizeItem)) {
            fitToSizeChosen();
            return;
        }
        m_binding.changed(control, i);
        emit runEnabled();
    });
    // The lists are narrow: a long choice shows whole in the tooltip and in the open list.
    connect(box, &QComboBox::currentTextChanged, box, &QComboBox::setToolTip);
}

// By now the list already displays the fit-to-size entry although the model has not changed. On
// cancel, on a size of zero or less, or with an empty askFitSize, reload puts the model's
// selection back.
void ParameterPanel::fitToSizeChosen() {
    const std::optional<int64_t> bytes = askFitSize ? askFitSize() : std::nullopt;
    if (!bytes || *bytes <= 0) {
        reload(); // back to the list's choice
        return;
    }
    m_binding.fitSizeChosen(*bytes);
    emit runEnabled();
}

// Returns null for an unknown name.
QComboBox* ParameterPanel::combo(const QString& objectName) const {
    const auto it = m_combos.find(objectName);
    return it == m_combos.end() ? nullptr : it->second;
}

void ParameterPanel::reload() {
    for (const auto& [name, box] : m_combos) {
        const profiles::PanelList* l = m_binding.model().list(name.toStdString());
        if (!l) continue;
        // Clearing, filling and selecting would each fire currentIndexChanged, and the handler
        // would write these passing states back through the binding. The block also silences
        // currentTextChanged, which is why the tooltip is set by hand below.
        const QSignalBlocker block(box);
        box->clear();
        for (const auto& s : l->items)
            box->addItem(QString::fromStdString(s));
        box->setCurrentIndex(l->index);
        box->setToolTip(box->currentText());
        // The open list may grow wider than its box: a widest entry of 150 pixels gives a minimum
        // width of 166.
        box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 16);
    }
    const QSignalBlocker block(m_vbr);
    m_vbr->setChecked(m_binding.model().VBR_CHECK);
    // With the toggled signal blocked, its handler does not show or hide the level list, so that
    // is done here.
    combo(QStringLiteral("Vbr_value"))->setVisible(m_vbr->isChecked());
}

// Vbr_value is in m_combos too, so it is switched even while hidden and has the right state when
// VBR brings it up.
void ParameterPanel::setControlsEnabled(bool on) {
    for (const auto& [name, box] : m_combos)
        box->setEnabled(on);
    m_vbr->setEnabled(on);
}

} // namespace clipmoth::app::ui
